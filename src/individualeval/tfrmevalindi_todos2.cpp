/*
 * Builds the year-6 entry window for one enrolment: a record date, a global grade box and a
 * partial results box, one of which the caller hides. Before exec() the caller fills the hidden
 * labels lblnumero and Lcccc, the name, the year label and any stored values. Each GRABAR first
 * asks a refusal function for a message over the typed values, the date and the year; a non-empty
 * message is shown and nothing is written, otherwise the save runs on m_db and refresca lets the
 * caller reload. On screen the date kUnset means no date, and fechaActa turns it into an invalid
 * QDate.
 */
#include "tfrmevalindi_todos2.h"

#include "individualeval/consultation.h"
#include "individualeval/individualevaluation.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "resultfields.h"

#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using tz::individualeval::ResultValidator;

namespace {

// The date edit's lowest date stands for "unset" and shows blank.
const QDate kUnset(1900, 1, 1);

// Buttons are made non-autoDefault so that none becomes the dialog's default on focus and Enter in
// a field does not fire one.
QPushButton* button(const QString& caption, QWidget* parent, const QString& name) {
    auto* b = tz::ui::named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

// A field and the button beside it that empties it: keys never delete, the button does.
QLineEdit* field(QWidget* parent, const QString& name, int maxLength, ResultValidator::Kind kind,
                 QHBoxLayout* row, QPushButton** clear = nullptr) {
    // maxLength and the ResultValidator of the given kind limit what can be typed; the X button
    // empties the field through QLineEdit::clear. When clear is given it receives the button so
    // the caller can keep it.
    auto* edit = tz::ui::named(new QLineEdit(parent), name);
    edit->setMaxLength(maxLength);
    edit->setMaximumWidth(60);
    edit->setValidator(new ResultValidator(kind, edit));
    auto* b = button(QStringLiteral("X"), parent, QStringLiteral("BtnBorrar") + name);
    b->setToolTip(QStringLiteral("Vaciar"));
    b->setAccessibleName(QStringLiteral("Vaciar"));
    b->setMaximumWidth(28);
    QObject::connect(b, &QPushButton::clicked, edit, &QLineEdit::clear);
    row->addWidget(edit);
    row->addWidget(b);
    row->addStretch(1);
    if (clear)
        *clear = b;
    return edit;
}

} // namespace

TFrmEvalindi_todos2::TFrmEvalindi_todos2(QSqlDatabase db, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)) {
    setObjectName(QStringLiteral("TFrmEvalindi_todos2"));
    setWindowTitle(QStringLiteral("CALIFICACIÓN Y FECHA"));

    lblnumero = tz::ui::hiddenLabel(this, "lblnumero");
    Lcccc = tz::ui::hiddenLabel(this, "Lcccc");
    Lalu = tz::ui::named(new QLabel(this), "Lalu");
    Lcursoyy = tz::ui::named(new QLabel(this), "Lcursoyy");
    for (QLabel* l : {Lalu, Lcursoyy}) {
        QFont font = l->font();
        font.setBold(true);
        l->setFont(font);
    }
    Laviso = tz::ui::named(new QLabel(tz::individualeval::stayOnThisComputer(), this), "Laviso");
    Laviso->setWordWrap(true);
    Laviso->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); font-weight: bold;"));

    // A QDateEdit shows its special value text when its value equals the minimum, so setting both
    // to kUnset makes the unset date look blank.
    DTPeva = tz::ui::named(new QDateEdit(this), "DTPeva");
    DTPeva->setCalendarPopup(true);
    DTPeva->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DTPeva->setMinimumDate(kUnset);
    DTPeva->setSpecialValueText(QStringLiteral(" "));
    DTPeva->setDate(kUnset);
    BtnBorrarFecha = button(QStringLiteral("X"), this, QStringLiteral("BtnBorrarFecha"));
    BtnBorrarFecha->setToolTip(QStringLiteral("Sin fecha"));
    BtnBorrarFecha->setAccessibleName(QStringLiteral("Sin fecha"));
    BtnBorrarFecha->setMaximumWidth(28);
    // An invalid QDate maps to kUnset in setFechaActa, so this clears the date.
    connect(BtnBorrarFecha, &QPushButton::clicked, this, [this] { setFechaActa({}); });
    auto* fecha = new QHBoxLayout;
    fecha->addWidget(DTPeva);
    fecha->addWidget(BtnBorrarFecha);
    fecha->addStretch(1);

    GBglobal = tz::ui::named(new QGroupBox(this), "GBglobal");
    auto* global = new QFormLayout(GBglobal);
    Ltipocali = tz::ui::named(new QLabel(QStringLiteral("Calificación"), GBglobal), "Ltipocali");
    auto* filaGlobal = new QHBoxLayout;
    // The global grade allows up to 2 characters; the partial fields below allow up to 3.
    xx6 = field(GBglobal, QStringLiteral("xx6"), 2, ResultValidator::Kind::Global, filaGlobal, &BtnBorrarxx6);
    Ltipocali->setBuddy(xx6);
    global->addRow(Ltipocali, filaGlobal);
    BtnGrabarGlobal = button(QStringLiteral("GRABAR"), GBglobal, QStringLiteral("BtnGrabarGlobal"));
    global->addRow(BtnGrabarGlobal);

    GBparciales = tz::ui::named(new QGroupBox(this), "GBparciales");
    auto* parciales = new QFormLayout(GBparciales);
    const auto partial = [&](const QString& caption, const QString& name) {
        auto* fila = new QHBoxLayout;
        QLineEdit* edit = field(GBparciales, name, 3, ResultValidator::Kind::Partial, fila);
        // The dialog watches each partial field so eventFilter can move its caret.
        edit->installEventFilter(this);
        auto* label = new QLabel(caption, GBparciales);
        label->setBuddy(edit);
        parciales->addRow(label, fila);
        return edit;
    };
    calimat = partial(QStringLiteral("Competencia matemática  "), QStringLiteral("calimat"));
    calilen = partial(QStringLiteral("Competencia lingüística  "), QStringLiteral("calilen"));
    calicct = partial(QStringLiteral("Competencia en ciencia y tecnología  "), QStringLiteral("calicct"));
    BtnParciales = button(QStringLiteral("GRABAR"), GBparciales, QStringLiteral("BtnParciales"));
    parciales->addRow(BtnParciales);

    BtnSalir = button(QStringLiteral("SALIR"), this, QStringLiteral("BtnSalir"));

    auto* cabecera = new QFormLayout;
    cabecera->addRow(QStringLiteral("Alumno/a:"), Lalu);
    cabecera->addRow(QStringLiteral("Curso académico"), Lcursoyy);
    auto* lfecha = new QLabel(QStringLiteral("Fecha del acta"), this);
    lfecha->setBuddy(DTPeva);
    cabecera->addRow(lfecha, fecha);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addWidget(GBglobal);
    layout->addWidget(GBparciales);
    layout->addWidget(Laviso);
    auto* salir = new QHBoxLayout;
    salir->addStretch(1);
    salir->addWidget(BtnSalir);
    layout->addLayout(salir);

    connect(BtnGrabarGlobal, &QPushButton::clicked, this, &TFrmEvalindi_todos2::BtnGrabarGlobalClick);
    connect(BtnParciales, &QPushButton::clicked, this, &TFrmEvalindi_todos2::BtnParcialesClick);
    connect(BtnSalir, &QPushButton::clicked, this, &QDialog::close);
}

// A set date comes back unchanged, while kUnset comes back as a null QDate, which is what the
// refusal and save functions receive.
QDate TFrmEvalindi_todos2::fechaActa() const {
    return DTPeva->date() == kUnset ? QDate() : DTPeva->date();
}

void TFrmEvalindi_todos2::setFechaActa(const QDate& date) {
    DTPeva->setDate(date.isValid() ? date : kUnset);
}

// The caret move is queued with a zero timer so it runs after the line edit's own handling of the
// focus or click, which would place the caret again. The event is always passed on, never
// consumed.
bool TFrmEvalindi_todos2::eventFilter(QObject* watched, QEvent* event) {
    // A click in, or entering, a partial result puts the caret at its start.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, edit, [edit] { edit->setCursorPosition(0); });
    }
    return QDialog::eventFilter(watched, event);
}

// The dialog stays open after a save, so further changes can be saved; a refusal or a failed save
// returns before refresca.
void TFrmEvalindi_todos2::BtnGrabarGlobalClick() {
    const QString refused = tz::individualeval::globalRefusal(xx6->text(), fechaActa(), Lcursoyy->text());
    if (!refused.isEmpty()) {
        Avisos::current().inform(this, refused);
        return;
    }
    try {
        tz::individualeval::saveGlobal(m_db, lblnumero->text(), Lcursoyy->text(), xx6->text(), fechaActa());
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    if (refresca)
        refresca();
}

// Same order as the global save: the refusal check over the three values, then the write, then
// refresca only on success.
void TFrmEvalindi_todos2::BtnParcialesClick() {
    const QString refused = tz::individualeval::partialRefusal(
        fechaActa(), Lcursoyy->text(), {calimat->text(), calilen->text(), calicct->text()});
    if (!refused.isEmpty()) {
        Avisos::current().inform(this, refused);
        return;
    }
    try {
        tz::individualeval::savePartials(m_db, lblnumero->text(), Lcursoyy->text(), calimat->text(),
                                         calilen->text(), calicct->text(), fechaActa());
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    if (refresca)
        refresca();
}
