/*
 * A frameless, fixed-size help pop-up: a white window with a boxed border that holds a navy text
 * memo and a centred "Cerrar" button, which accepts it. The constructor loads the default lines
 * and subject. `muestra` builds one on the stack, swaps in the caller's text and subject when they
 * are given, runs it modally and destroys it on return. On each showing, `showEvent` places it
 * over the centre of the owner's top-level window.
 */
#include "tfrmayuda2.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kClientWidth = 537;
constexpr int kClientHeight = 247;

} // namespace

Tfrmayuda2::Tfrmayuda2(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Tfrmayuda2"));
    setWindowTitle(defaultSubject());
    // Fixed at 537 by 247 pixels. The border frame fills all of it because the outer layout has no
    // margins.
    setFixedSize(kClientWidth, kClientHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // Without a title bar the window keeps a plain border of its own.
    auto* border = new QFrame(this);
    border->setFrameShape(QFrame::Box);
    border->setLineWidth(1);

    Memo1 = new QPlainTextEdit(border);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameShape(QFrame::NoFrame);
    // A caller's line longer than the window goes on in the next line rather than past the edge.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont font(QStringLiteral("Calibri"));
    font.setPixelSize(15);
    Memo1->setFont(font);
    QPalette navy = Memo1->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    navy.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(navy);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Cerrar"),
                              border);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrmayuda2::BitBtn1Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    auto* inner = new QVBoxLayout(border);
    inner->addWidget(Memo1, 1);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(border);

    // The memo starts with the default text, so a caller that passes no lines still gets it.
    setLines(defaultLines());
    setSubject(defaultSubject());
}

QString Tfrmayuda2::defaultSubject() {
    return QStringLiteral("Ayuda sobre inclusión de faltas en boletines");
}

void Tfrmayuda2::setSubject(const QString& subject) {
    setAccessibleName(subject);
}

QStringList Tfrmayuda2::defaultLines() {
    return {
        QStringLiteral("Para que aparezcan las faltas de asistencia en los boletines, en una determinada "),
        QStringLiteral("evaluación hay que proceder:"),
        QString(),
        QStringLiteral("1.- Que estén incluidas, en \"Evaluación->Faltas de asistencia de "),
        QStringLiteral("alumnos->Introducir faltas de asistencia\"."),
        QString(),
        QStringLiteral("2.- Calcularlas y asignarlas, en \"Evaluación->Primaria->Calificación "),
        QStringLiteral("Observ\\Faltas\\Rendimiento\\Integración\" o más fácilmente en \"Evaluación-"),
        QStringLiteral(">Faltas "),
        QStringLiteral("de asistencia de alumnos->Calcular faltas por grupos para boletines\"."),
    };
}

QStringList Tfrmayuda2::lines() const {
    // Splits on newlines, the inverse of setLines. An empty memo gives a list holding one empty
    // string, not an empty list.
    return Memo1->toPlainText().split(u'\n');
}

void Tfrmayuda2::setLines(const QStringList& lines) {
    // Each item becomes one line of the memo. An empty item leaves a blank line, as the default
    // text's paragraph breaks do.
    Memo1->setPlainText(lines.join(u'\n'));
}

void Tfrmayuda2::muestra(QWidget* owner, const QStringList& lines, const QString& subject) {
    Tfrmayuda2 popUp(owner);
    // An empty argument keeps the default that the constructor loaded.
    if (!lines.isEmpty())
        popUp.setLines(lines);
    if (!subject.isEmpty())
        popUp.setSubject(subject);
    popUp.exec();
}

void Tfrmayuda2::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget()) {
        const QWidget* window = owner->window();
        // The top-left corner is the owner window's centre in global coordinates minus this
        // dialog's own centre. For example, an 800×600 window at (100,100) has its centre at
        // (499,399), and this 537×247 dialog's centre is (268,123), so the dialog moves to
        // (231,276). Without an owner it stays where the system puts it.
        move(window->mapToGlobal(window->rect().center()) - rect().center());
    }
    QDialog::showEvent(event);
}

void Tfrmayuda2::BitBtn1Click() {
    // Accepting ends the exec() that muestra started.
    accept();
}
