/*
 * Shows the record card of a former student in a modal dialog. It has one page with personal data,
 * enrolment dates, the school-book number and the record numbers, and nothing on it can be edited.
 * The constructor builds a FieldForm from the field descriptions and puts it read-only. Only then
 * does it read the student through formerStudent, the book number through records::bookNumber and
 * the record numbers through records::recordNumbers. A tz::Error from any of these reads is
 * reported with Avisos, and the card stays partly filled. The COPIAR button puts the student's CIE
 * on the clipboard.
 */
#include "tfrmaluficha.h"

#include "fieldform.h"
#include "formerstudents.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "recordtablemodel.h"
#include "recordwidgets.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

using tz::students::FieldSpec;
using tz::students::RecordColumn;

namespace {

// Builds one field description. By default the field is of the Shown kind.
FieldSpec field(const char* name, const QString& label, FieldSpec::Kind kind = FieldSpec::Kind::Shown) {
    FieldSpec s;
    s.field = QString::fromLatin1(name);
    s.label = label;
    s.kind = kind;
    return s;
}

// A coded field of the Fixed kind. Its value is shown through the reference table, which is
// lpaises unless another is given.
FieldSpec country(const char* name, const QString& label, const char* table = "lpaises") {
    FieldSpec s = field(name, label, FieldSpec::Kind::Fixed);
    s.table = QString::fromLatin1(table);
    return s;
}

} // namespace

TFrmAluficha::TFrmAluficha(const RunContext& context, const QString& numero, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("TFrmAluficha"));
    setModal(true);
    // A hidden label keeps the student number the card was opened for.
    Ln = tz::ui::hiddenLabel(this, QStringLiteral("Ln"), numero);
    m_form = new tz::students::FieldForm(m_context.school, this);
    paginas = new QTabWidget(this);
    auto* page = new QWidget(paginas);
    auto* datos = new QGroupBox(QStringLiteral("DATOS  PERSONALES"), page);
    auto* form = new QFormLayout(datos);
    m_form->add(form, field("numero", QStringLiteral("Número")));
    m_form->add(form, field("ape1", QStringLiteral("1ºApellido")));
    m_form->add(form, field("ape2", QStringLiteral("2ºApellido")));
    m_form->add(form, field("nomb", QStringLiteral("Nombre")));
    m_form->add(form, field("f_naci", QStringLiteral("Fecha de nacimiento"), FieldSpec::Kind::Date));
    m_form->add(form, field("dni", QStringLiteral("DNI/NIE")));
    m_form->add(form, country("nacion", QStringLiteral("Nacionalidad")));
    m_form->add(form, country("pai_nac", QStringLiteral("País")));
    m_form->add(form, field("loc_nac", QStringLiteral("Lugar de nacimiento")));
    // An empty label places this value on a row of its own.
    m_form->add(form, field("xlocanac", QString()));
    m_form->add(form, country("prv_nac", QStringLiteral("Provincia de nacimiento"), "lprovinc"));
    m_form->add(form, field("xcorreoalu", QStringLiteral("Correo electrónico (alumno)")));
    m_form->add(form, field("n_her", QStringLiteral("Número de hermanos (Sin contar el alumno)")));
    m_form->add(form, field("pts_her", QStringLiteral("Puesto que ocupa")));
    m_form->add(form, field("xcie", QStringLiteral("CIE")));
    // The name btn_copiar_cie is the same as that of the copy button in the student records
    // window.
    btnCopiar = tz::ui::named(new QPushButton(QStringLiteral("COPIAR"), datos), "btn_copiar_cie");
    form->addRow(QString(), btnCopiar);
    FieldSpec sexo = field("sexo", QStringLiteral("Sexo"), FieldSpec::Kind::Radio);
    sexo.options = {{QStringLiteral("Hombre"), QStringLiteral("H")},
                    {QStringLiteral("Mujer"), QStringLiteral("M")}};
    m_form->add(form, sexo);

    auto* matricula = new QGroupBox(QStringLiteral("Matrícula"), page);
    auto* form2 = new QFormLayout(matricula);
    m_form->add(form2, field("n_mat", QStringLiteral("Número matrícula")));
    N_LBR = tz::ui::named(new QLineEdit(matricula), "N_LBR");
    N_LBR->setReadOnly(true);
    form2->addRow(QStringLiteral("Libro escolaridad"), N_LBR);
    form2->addRow(QString(),
                  new QLabel(QStringLiteral("Serie, un espacio y seis dígitos (AA 123456)"), matricula));
    m_form->add(form2, field("f_alta", QStringLiteral("Fecha de ALTA"), FieldSpec::Kind::Date));
    m_form->add(form2, field("f_baja", QStringLiteral("Fecha de BAJA"), FieldSpec::Kind::Date));
    // Adds libre1 to libre3. The Latin-1 buffer lasts until the end of the statement, and field()
    // copies the name out of it before then.
    for (int i = 1; i <= 3; ++i)
        m_form->add(form2, field(QStringLiteral("libre%1").arg(i).toLatin1().constData(),
                                 QStringLiteral("Libre%1").arg(i)));
    m_form->add(form2, field("libre4", QStringLiteral("Libre 4"), FieldSpec::Kind::Check));
    // The same four columns as the record grid of the student records window. recordNumbers adds
    // leytexto to each row.
    m_expedientes = new tz::students::RecordTableModel(
        {{QStringLiteral("leytexto"), QStringLiteral("Enseñ.")},
         {QStringLiteral("n_exp"), QStringLiteral("Nº exp.")},
         {QStringLiteral("f_exp"), QStringLiteral("Fecha exp."), RecordColumn::Kind::Date},
         {QStringLiteral("etapa"), QStringLiteral("Etapa")}},
        this);
    auto* expediente = new QGroupBox(QStringLiteral("EXPEDIENTE"), page);
    Texpe = tz::ui::named(new QTableView(expediente), "Texpe");
    Texpe->setModel(m_expedientes);
    tz::students::setUpGrid(Texpe);
    (new QVBoxLayout(expediente))->addWidget(Texpe);
    form2->addRow(expediente);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->addWidget(datos, 1);
    pageLayout->addWidget(matricula, 1);
    paginas->addTab(page, QStringLiteral("DATOS  PERSONALES"));
    // The form is put read-only once all of its fields have been added.
    m_form->setReadOnly(true);

    btnSalir = tz::ui::named(new QPushButton(QStringLiteral("&SALIR"), this), "btnSalir");
    connect(btnSalir, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paginas, 1);
    layout->addWidget(btnSalir, 0, Qt::AlignRight);

    // When formerStudent throws, the title, book number and record numbers are never set. The
    // dialog then opens with empty controls, after the error has been shown.
    try {
        const QVariantMap alumno = tz::students::former::formerStudent(m_context.school, numero);
        m_form->show(alumno);
        // The title adds the row's aluh value after the fixed text.
        setWindowTitle(QStringLiteral("Ficha del alumno   ") +
                       alumno.value(QStringLiteral("aluh")).toString());
        N_LBR->setText(tz::students::records::bookNumber(m_context.school, numero));
        m_expedientes->setRows(tz::students::records::recordNumbers(m_context.school, numero));
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
    connect(btnCopiar, &QPushButton::clicked, this, [this] {
        // The xcie control, which is made by the Shown kind, is taken as a QLabel. The COPIAR
        // button copies that label's text.
        QApplication::clipboard()->setText(
            static_cast<QLabel*>(m_form->control(QStringLiteral("xcie")))->text());
    });
    resize(900, 560);
}
