/*
 * A small dialog with a title bar but no window buttons asks for a DNI in a centred, bold field of
 * at most 12 characters, kept in upper case. "Aceptar" is the default button, so Enter presses it;
 * it stores the trimmed text and accepts. "Cancelar" rejects.
 */
#include "tfrmidentif.h"

#include "platform/ui/avisos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tfrmidentif::Tfrmidentif(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfrmidentif"));
    setWindowTitle(QStringLiteral("Identificación - DNI"));
    // The customize hint together with only the title hint gives a title bar without the close or
    // minimise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* prompt = new QLabel(QStringLiteral("Introduzca su DNI"), this);
    QFont bold = prompt->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    prompt->setFont(bold);
    prompt->setAlignment(Qt::AlignCenter);

    edit1 = new QLineEdit(this);
    edit1->setObjectName(QStringLiteral("edit1"));
    edit1->setAlignment(Qt::AlignCenter);
    edit1->setMaxLength(12);
    edit1->setFont(bold);
    prompt->setBuddy(edit1);
    // Letters are shown and kept in upper case as they are typed.
    connect(edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires only on the user's edits, so the setText below does not re-enter this
        // handler. setText would move the cursor to the end, which is why the cursor is saved and
        // restored.
        const int cursor = edit1->cursorPosition();
        edit1->setText(text.toUpper());
        edit1->setCursorPosition(cursor);
    });

    RzBitBtn1 = new QPushButton(QStringLiteral("Aceptar"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setDefault(true);
    RzBitBtn2 = new QPushButton(QStringLiteral("Cancelar"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrmidentif::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(RzBitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(edit1);
    layout->addLayout(buttons);
    setFixedWidth(320);
    edit1->setFocus();
}

void Tfrmidentif::RzBitBtn1Click() {
    // When nothing was typed, the dialog stays open and the field gets the focus back for another
    // try.
    if (edit1->text().isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("DNI vacío"));
        edit1->setFocus();
        return;
    }
    m_dni = edit1->text().trimmed().toUpper();
    accept();
}
