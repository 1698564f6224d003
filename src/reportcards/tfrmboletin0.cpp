/*
 * A dialog where a tutor picks a course, group and evaluation, loads the group's students as a
 * checkable list, ticks the card options and prints the checked students' cards to a preview or to
 * one PDF per student. The course selector drives the group list, the law label and the arts
 * options; changing course, group or evaluation empties the list, so printing always follows a
 * fresh load. The group's absences are fetched from the server and remembered in m_absencesOf, and
 * a print with absences is refused unless it names the selected group.
 */
#include "tfrmboletin0.h"

#include "data/reporttitle.h"
#include "data/rutinas.h"
#include "evaluation/absences/absenceexchange.h"
#include "evaluation/absences/absenceregister.h"
#include "evaluation/common/windowchannel.h"
#include "exchange/exchangepaths.h"
#include "exchange/serverconnection.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"
#include "platform/ui/reportpreview.h"
#include "reportcards/cardabsences.h"
#include "reportcards/cardassembly.h"
#include "reportcards/cardreport.h"
#include "reportcards/cardselection.h"
#include "reportcards/cardtexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using tz::reportcards::CardScope;

namespace {

// Kept for the rest of the program's run, as the tutor expects from one opening to the next.
bool s_docx = false;
// The last folder chosen for PDFs; it is offered again only while it still exists, otherwise the
// documents folder is.
QString s_pdfFolder;

const QString kDocxOff = QStringLiteral("Exportación a DOCX deshabilitada en documentos de evaluación.\n\n"
                                        "Puede exportar a formato PDF.");

// The preview of the cards: DOCX is offered only while the window's DOCX export is on.
class BoletinPreview : public tz::ui::ReportPreview {
public:
    using ReportPreview::ReportPreview;

protected:
    // Refusing returns an empty path instead of asking for a file; other formats, and DOCX with
    // the switch on, go to the base class's chooser.
    QString chooseExportFile(tz::report::ExportFormat format) override {
        if (format == tz::report::ExportFormat::Docx && !s_docx) {
            Avisos::current().warn(this, kDocxOff);
            return {};
        }
        return ReportPreview::chooseExportFile(format);
    }
};

QPushButton* button(const QString& caption, QWidget* parent, const char* name) {
    return tz::ui::named(new QPushButton(caption, parent), name);
}

QCheckBox* option(const QString& caption, QWidget* parent, const char* name) {
    return tz::ui::named(new QCheckBox(caption, parent), name);
}

// Starts at today's date, with a popup calendar and a day/month/year display.
QDateEdit* datePicker(QWidget* parent, const char* name) {
    auto* picker = tz::ui::named(new QDateEdit(QDate::currentDate(), parent), name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return picker;
}

// The buddy ties the label to its control for focus and accessibility.
QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// The controls are built first because the preset branch fills them. Adding the course fires
// CBcursosBChange while the box is still enabled, and that clears the group list, so the group
// must be added after the course. The group keeps at most three characters; an evaluation missing
// from the list gives findText -1, leaving none selected.
TFrmboletin0::TFrmboletin0(const RunContext& context, const ReportCardRequest& request, QWidget* parent)
    : QDialog(parent), m_context(context), m_request(request) {
    setObjectName(QStringLiteral("TFrmboletin0"));
    setWindowTitle(QStringLiteral("Boletines informativos"));
    buildControls();
    m_preset = tz::reportcards::presetsSelection(m_request.preset, m_context.signIn);
    if (m_preset) {
        CBcursosB->addItem(m_request.course.toUpper());
        CBcursosB->setCurrentIndex(0);
        CBGruposB->addItem(m_request.group.left(3).toUpper());
        CBGruposB->setCurrentIndex(0);
        CBEvalB->setCurrentIndex(CBEvalB->findText(m_request.evaluation.toUpper()));
        for (QComboBox* list : {CBcursosB, CBGruposB, CBEvalB})
            list->setEnabled(false);
    }
    // Later queries read the school year and the centre code back from these two labels.
    Lanno145->setText(m_context.schoolYear);
    DBcodigo->setText(m_context.centre);
}

TFrmboletin0::~TFrmboletin0() = default;

void TFrmboletin0::buildControls() {
    Lanno145 = tz::ui::named(new QLabel(this), "Lanno145");
    CBcursosB = tz::ui::named(new QComboBox(this), "CBcursosB");
    CBGruposB = tz::ui::named(new QComboBox(this), "CBGruposB");
    CBEvalB = tz::ui::named(new QComboBox(this), "CBEvalB");
    CBEvalB->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                       QStringLiteral("F"), QStringLiteral("R")});
    // Index -1 means no evaluation chosen; selectedEvaluation then returns empty and loading the
    // list is refused.
    CBEvalB->setCurrentIndex(-1);
    DTPFechaB = datePicker(this, "DTPFechaB");
    // These hidden labels hold state rather than show it: Leyon the course's law code, DBcodigo
    // the centre code, lblconex "SI" or "NO" for the server connection.
    Leyon = tz::ui::hiddenLabel(this, "Leyon");
    DBcodigo = tz::ui::hiddenLabel(this, "DBcodigo");
    lblconex = tz::ui::hiddenLabel(this, "lblconex");
    lbltutor = tz::ui::named(new QLabel(this), "lbltutor");
    lblvisita = tz::ui::named(new QLabel(this), "lblvisita");

    auto* top = new QGridLayout;
    top->addWidget(caption(QStringLiteral("Curso"), CBcursosB, this), 0, 0);
    top->addWidget(CBcursosB, 0, 1);
    top->addWidget(caption(QStringLiteral("Grupo"), CBGruposB, this), 0, 2);
    top->addWidget(CBGruposB, 0, 3);
    top->addWidget(caption(QStringLiteral("Evaluación"), CBEvalB, this), 0, 4);
    top->addWidget(CBEvalB, 0, 5);
    top->addWidget(caption(QStringLiteral("Fecha de impresión"), DTPFechaB, this), 0, 6);
    top->addWidget(DTPFechaB, 0, 7);
    top->addWidget(Lanno145, 0, 8);
    top->addWidget(new QLabel(QStringLiteral("Tutor/a :"), this), 1, 0);
    top->addWidget(lbltutor, 1, 1, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Horario de visita:"), this), 1, 4);
    top->addWidget(lblvisita, 1, 5, 1, 4);
    top->setColumnStretch(9, 1);

    Btn_ver = button(QStringLiteral("Mostrar datos del grupo"), this, "Btn_ver");
    Btn_todos = button(QStringLiteral("Seleccionar  TODOS"), this, "Btn_todos");
    Btn_ninguno = button(QStringLiteral("Borrar selección"), this, "Btn_ninguno");
    auto* listButtons = new QHBoxLayout;
    for (QPushButton* b : {Btn_ver, Btn_todos, Btn_ninguno})
        listButtons->addWidget(b);
    listButtons->addStretch(1);

    // One column; each row carries the student number in Qt::UserRole and a check box that
    // seleccionados reads.
    alumnos = new QStandardItemModel(0, 1, this);
    alumnos->setHorizontalHeaderLabels({QStringLiteral("Alumnado")});
    GBOL = tz::ui::named(new QTableView(this), "GBOL");
    GBOL->setModel(alumnos);
    GBOL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GBOL->setSelectionMode(QAbstractItemView::NoSelection);
    GBOL->horizontalHeader()->setStretchLastSection(true);
    GBOL->setAccessibleName(QStringLiteral("Alumnado"));
    lblNoHayDatos = tz::ui::named(new QLabel(QStringLiteral("NO HAY DATOS"), this), "lblNoHayDatos");

    // The card's options.
    auto* config =
        tz::ui::named(new QGroupBox(QStringLiteral("CONFIGURACIÓN DEL BOLETÍN"), this), "GBconfig");
    cbplasmu = option(QStringLiteral("Con calificaciones de áreas hijas"), config, "cbplasmu");
    cbplasbil = option(QStringLiteral("Ed. Plástica bilingüe en Educación artística"), config, "cbplasbil");
    cbMusbil = option(QStringLiteral("Música bilingüe en Educación artística"), config, "cbMusbil");
    hc = option(QStringLiteral("SIN evaluaciones anteriores"), config, "hc");
    Cidioxx = option(QStringLiteral(" Idioma complementario"), config, "Cidioxx");
    clogo = option(QStringLiteral(" Logotipo del centro"), config, "clogo");
    ctutor = option(QStringLiteral(" Datos del tutor en la cabecera"), config, "ctutor");
    cvalor = option(QStringLiteral(" Valoración del rendimiento escolar (Prim.)"), config, "cvalor");
    cintegra = option(QStringLiteral(" Integración socieducativa (Prim.)"), config, "cintegra");
    Ccompete = option(QStringLiteral("CON COMPETENCIAS"), config, "Ccompete");
    chekfor = option(QStringLiteral("Insertar pie de confirmación"), config, "chekfor");
    // The confirmation footer exists only on the competence cards.
    chekfor->setEnabled(false);
    // Not part of CardOptions: BtnImprimirClick reads it to choose between the preview and PDF
    // files.
    PDF = option(QStringLiteral("Directo a PDF"), config, "PDF");
    chFaltas = option(QStringLiteral("Faltas de asistencia"), config, "chFaltas");
    auto* options = new QGridLayout(config);
    int row = 0;
    for (QCheckBox* box : {cbplasmu, cbplasbil, cbMusbil, hc, Cidioxx, clogo, ctutor, cvalor, cintegra})
        options->addWidget(box, row++, 0, 1, 2);
    options->addWidget(Ccompete, row, 0);
    options->addWidget(new QLabel(QStringLiteral(" ( No lleva pie de confirmación )"), config), row++, 1);
    options->addWidget(chekfor, row++, 0, 1, 2);
    options->addWidget(PDF, row++, 0, 1, 2);
    options->addWidget(chFaltas, row++, 0, 1, 2);
    // Shown only while chFaltas is ticked, though scope() reads its two dates either way.
    periodo = tz::ui::named(new QGroupBox(config), "periodo");
    fechaIni = datePicker(periodo, "fechaIni");
    fechaFin = datePicker(periodo, "fechaFin");
    auto* period = new QHBoxLayout(periodo);
    period->addWidget(caption(QStringLiteral("Fecha de inicio"), fechaIni, periodo));
    period->addWidget(fechaIni);
    period->addWidget(caption(QStringLiteral("Fecha de fin"), fechaFin, periodo));
    period->addWidget(fechaFin);
    periodo->hide();
    options->addWidget(periodo, row++, 0, 1, 2);

    auto* middle = new QHBoxLayout;
    auto* list = new QVBoxLayout;
    list->addWidget(GBOL, 1);
    list->addWidget(lblNoHayDatos);
    middle->addLayout(list, 1);
    middle->addWidget(config);

    LPDF = tz::ui::named(new QLabel(QStringLiteral("Generando PDF, espere por favor..."), this), "LPDF");
    LPDF->hide();
    BtnImprimir = button(QStringLiteral("IMPRIMIR"), this, "BtnImprimir");
    BtnImprimir->setDefault(true);
    Btnsalirbol = button(QStringLiteral("SALIR"), this, "Btnsalirbol");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LPDF);
    bottom->addStretch(1);
    bottom->addWidget(BtnImprimir);
    bottom->addWidget(Btnsalirbol);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(listButtons);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(980, 640);

    // Only a course change rebuilds other selectors; group and evaluation changes just empty the
    // student list.
    connect(CBcursosB, &QComboBox::currentIndexChanged, this, [this] { CBcursosBChange(); });
    connect(CBGruposB, &QComboBox::currentIndexChanged, this, [this] { closeStudentList(); });
    connect(CBEvalB, &QComboBox::currentIndexChanged, this, [this] { closeStudentList(); });
    connect(Btn_ver, &QPushButton::clicked, this, &TFrmboletin0::Btn_verClick);
    connect(Btn_todos, &QPushButton::clicked, this, &TFrmboletin0::Btn_todosClick);
    connect(Btn_ninguno, &QPushButton::clicked, this, &TFrmboletin0::Btn_ningunoClick);
    connect(Ccompete, &QCheckBox::clicked, this, &TFrmboletin0::CcompeteClick);
    connect(chekfor, &QCheckBox::clicked, this, &TFrmboletin0::chekforClick);
    connect(chFaltas, &QCheckBox::clicked, this, &TFrmboletin0::chFaltasClick);
    connect(BtnImprimir, &QPushButton::clicked, this, &TFrmboletin0::BtnImprimirClick);
    // SALIR closes the dialog as rejected.
    connect(Btnsalirbol, &QPushButton::clicked, this, &QDialog::reject);
    // The DOCX export's two key chords, heard whichever control has the focus.
    auto* on = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_D), this);
    connect(on, &QShortcut::activated, this, &TFrmboletin0::activaDocx);
    auto* off = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_N), this);
    connect(off, &QShortcut::activated, this, &TFrmboletin0::desactivaDocx);
}

// FormShow runs on the first show only, so hiding and showing the dialog again keeps the user's
// choices.
void TFrmboletin0::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// A combo at index -1 reads as empty whatever text it holds; values are upper-cased like the
// stored codes.
QString TFrmboletin0::selectedCourse() const {
    return CBcursosB->currentIndex() < 0 ? QString() : CBcursosB->currentText().toUpper();
}
QString TFrmboletin0::selectedGroup() const {
    return CBGruposB->currentIndex() < 0 ? QString() : CBGruposB->currentText().toUpper();
}
QString TFrmboletin0::selectedEvaluation() const {
    return CBEvalB->currentIndex() < 0 ? QString() : CBEvalB->currentText().toUpper();
}

void TFrmboletin0::FormShow() {
    for (QDateEdit* picker : {DTPFechaB, fechaIni, fechaFin})
        picker->setDate(QDate::currentDate());
    lbltutor->clear();
    lblvisita->clear();
    try {
        // Blocks currentIndexChanged while courses are added, so filling the list does not run
        // CBcursosBChange.
        const QSignalBlocker block(CBcursosB);
        for (const QString& course : tz::reportcards::cursosBoletin(m_context.school, Lanno145->text())) {
            // findText keeps the preset course from being listed twice.
            if (CBcursosB->findText(course) < 0)
                CBcursosB->addItem(course);
        }
        // Free selectors start with nothing chosen: the user picks the course, then its group.
        if (!m_preset)
            CBcursosB->setCurrentIndex(-1);
        // The area's state is copied into members because scope() needs it at print time without
        // another query.
        const tz::reportcards::AreaLibre area = tz::reportcards::areaLibre(m_context.school);
        m_areaLibre = area.activa;
        m_areaLibreNombre = area.nombre;
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    // Runs even if the courses failed to load; with free selectors no group is chosen yet, so it
    // returns at once.
    descargaFaltas();
    calculaley();
    setArtsOptions();
    // Syncs the footer box with the competence box, which starts unticked.
    chekfor->setEnabled(Ccompete->isChecked());
}

void TFrmboletin0::setArtsOptions() {
    // The three arts options are enabled only for a primary course whose law label is not "6".
    const bool primary = selectedCourse().startsWith(u'P');
    for (QCheckBox* box : {cbplasmu, cbplasbil, cbMusbil})
        box->setEnabled(primary && Leyon->text() != u"6");
}

void TFrmboletin0::calculaley() {
    // The start year is the first four characters of the school year, "2026" from "2026/2027".
    Leyon->setText(rutinas::leyCurso(selectedCourse(), Lanno145->text().left(4)));
}

// Empties the model and marks the list unloaded; printing and the selection buttons check
// m_listLoaded.
void TFrmboletin0::closeStudentList() {
    alumnos->removeRows(0, alumnos->rowCount());
    m_listLoaded = false;
    lblNoHayDatos->show();
}

void TFrmboletin0::CBcursosBChange() {
    closeStudentList();
    lbltutor->clear();
    lblvisita->clear();
    // With a preset the course box is disabled and the groups it holds are kept.
    if (!CBcursosB->isEnabled())
        return;
    // With free selectors the groups, the law and the arts options follow the course chosen.
    const QSignalBlocker block(CBGruposB);
    CBGruposB->clear();
    try {
        CBGruposB->addItems(
            tz::reportcards::gruposCurso(m_context.school, Lanno145->text(), selectedCourse()));
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    // No group is chosen after a course change, so the user must pick one before loading.
    CBGruposB->setCurrentIndex(-1);
    calculaley();
    setArtsOptions();
}

void TFrmboletin0::Btn_verClick() {
    if (selectedCourse().isEmpty() || selectedGroup().isEmpty() || selectedEvaluation().isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta algún dato: el curso, el grupo o la evaluación"));
        return;
    }
    // The list and the group's absences load as one: nothing else starts meanwhile.
    const tz::ui::BusyWindow busy(this);
    lbltutor->clear();
    lblvisita->clear();
    closeStudentList();
    try {
        // The tutor is looked up by group and start year before the students; the labels later
        // fill the card header.
        const tz::reportcards::GroupTutor tutor =
            tz::reportcards::tutorGrupo(m_context.school, selectedGroup(), Lanno145->text().left(4));
        lbltutor->setText(tutor.tutor);
        lblvisita->setText(tutor.visita);
        for (const tz::reportcards::CardStudent& s : tz::reportcards::alumnosGrupo(
                 m_context.school, Lanno145->text(), selectedCourse(), selectedGroup())) {
            auto* item = new QStandardItem(s.alu);
            // The student number travels in UserRole; the shown text is only the name.
            item->setData(s.numero, Qt::UserRole);
            item->setCheckable(true);
            item->setCheckState(Qt::Unchecked);
            alumnos->appendRow(item);
        }
    } catch (const tz::Error& error) {
        // On a query error the list stays marked unloaded, so printing is refused, though rows
        // already appended stay visible.
        Avisos::current().error(this, error.message());
        return;
    }
    m_listLoaded = true;
    lblNoHayDatos->setVisible(alumnos->rowCount() == 0);
    // Absences are fetched again only when those held are not this group's, as after a failed
    // download or a group change.
    if (m_absencesOf != selectedGroup())
        descargaFaltas();
}

void TFrmboletin0::Btn_todosClick() {
    // Ticks every row; refused when no list is loaded or it is empty.
    if (!m_listLoaded || alumnos->rowCount() == 0) {
        Avisos::current().warn(this, QStringLiteral("No hay alumnos en la lista"));
        return;
    }
    for (int row = 0; row < alumnos->rowCount(); ++row)
        alumnos->item(row)->setCheckState(Qt::Checked);
    GBOL->scrollToTop();
}

void TFrmboletin0::Btn_ningunoClick() {
    // Unticks every row, with the same refusal as selecting all.
    if (!m_listLoaded || alumnos->rowCount() == 0) {
        Avisos::current().warn(this, QStringLiteral("No hay alumnos en la lista"));
        return;
    }
    for (int row = 0; row < alumnos->rowCount(); ++row)
        alumnos->item(row)->setCheckState(Qt::Unchecked);
    GBOL->scrollToTop();
}

void TFrmboletin0::CcompeteClick() {
    // The footer box can stay ticked while disabled, so scope() also requires competences for the
    // footer.
    chekfor->setEnabled(Ccompete->isChecked());
}

// The footer excludes four options: ticking it unticks and disables them; unticking it enables
// them again without restoring their ticks.
void TFrmboletin0::chekforClick() {
    const bool footer = chekfor->isChecked();
    for (QCheckBox* box : {Cidioxx, ctutor, cvalor, cintegra}) {
        if (footer)
            box->setChecked(false);
        box->setEnabled(!footer);
    }
}

void TFrmboletin0::chFaltasClick() {
    periodo->setVisible(chFaltas->isChecked());
}

bool TFrmboletin0::docxActivado() {
    // Reads the process-wide switch, so every instance of the dialog sees the same value.
    return s_docx;
}

void TFrmboletin0::activaDocx() {
    // Set by the Ctrl+Alt+Shift+D chord; it lasts until the N chord or the end of the program.
    s_docx = true;
    Avisos::current().inform(this, QStringLiteral("Activada la exportación a DOCX"));
}

void TFrmboletin0::desactivaDocx() {
    s_docx = false;
    Avisos::current().inform(this, QStringLiteral("Desactivada la exportación a DOCX"));
}

// Student numbers of the ticked rows, in list order, which is the name order of the loaded list.
QStringList TFrmboletin0::seleccionados() const {
    QStringList numeros;
    for (int row = 0; row < alumnos->rowCount(); ++row) {
        if (alumnos->item(row)->checkState() == Qt::Checked)
            numeros << alumnos->item(row)->data(Qt::UserRole).toString();
    }
    return numeros;
}

// Reads every control at the moment of printing; nothing is cached between prints except the area
// settings.
CardScope TFrmboletin0::scope() const {
    CardScope s;
    s.schoolYear = Lanno145->text();
    s.course = selectedCourse();
    s.group = selectedGroup();
    s.evaluation = selectedEvaluation();
    s.law = Leyon->text();
    s.areaLibre = m_areaLibre;
    s.areaLibreNombre = m_areaLibreNombre;
    s.faltasDesde = fechaIni->date();
    s.faltasHasta = fechaFin->date();
    tz::reportcards::CardOptions& o = s.options;
    o.areasHijas = cbplasmu->isChecked();
    o.plasticaBilingue = cbplasbil->isChecked();
    o.musicaBilingue = cbMusbil->isChecked();
    o.sinAnteriores = hc->isChecked();
    o.idiomaComplementario = Cidioxx->isChecked();
    o.logotipo = clogo->isChecked();
    o.datosTutor = ctutor->isChecked();
    o.valoracion = cvalor->isChecked();
    o.integracion = cintegra->isChecked();
    o.competencias = Ccompete->isChecked();
    // The footer counts only with competences, since chekfor may stay ticked while disabled.
    o.pieConfirmacion = Ccompete->isChecked() && chekfor->isChecked();
    o.faltas = chFaltas->isChecked();
    return s;
}

// Downloads the group's absences through the server exchange. m_absencesOf is cleared first so a
// failed or partial load leaves no group marked as loaded; it is set again only when the load
// replaced the local copy.
void TFrmboletin0::descargaFaltas() {
    const QString group = selectedGroup();
    if (group.isEmpty())
        return;
    const tz::ui::BusyWindow busy(this);
    m_absencesOf.clear();
    lblconex->setText(QStringLiteral("SI"));
    try {
        tz::evaluation::AbsenceExchange exchange(m_context.school, Lanno145->text(), CBGruposB->currentText(),
                                                 DBcodigo->text());
        // The connection is made on the first download and reused for later ones while the dialog
        // lives.
        if (!m_connection)
            m_connection = std::make_unique<tz::exchange::ServerConnection>(m_context.server, this);
        tz::exchange::removeExchangeCopies();
        tz::exchange::TransferRequest request;
        request.word = QStringLiteral("faltasbol");
        request.fileName = exchange.fileName();
        request.centre = DBcodigo->text();
        tz::exchange::TransferStatus status;
        // The channel reports the connection state through this callback, which keeps lblconex
        // current.
        status.setConnected = [this](bool connected) {
            lblconex->setText(connected ? QStringLiteral("SI") : QStringLiteral("NO"));
        };
        auto channel = std::make_unique<tz::evaluation::WindowChannel>(
            request, status, *m_connection,
            tz::exchange::LockOwner::onThisMachine(m_context.teacherName.isEmpty() ? m_context.dni
                                                                                   : m_context.teacherName),
            this);
        // Lets the busy window paint before the blocking load, while user input stays ignored.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // load takes ownership of the channel; the returned Loaded says whether the copy was
        // replaced and lists any faults.
        const tz::evaluation::AbsenceExchange::Loaded loaded = exchange.load(std::move(channel));
        // The group's absences are those of the server's copy (or there is none yet).
        if (loaded.replaced)
            m_absencesOf = group;
        // The days this computer has not sent are kept and counted; a copy that could not be read
        // whole is a fault of the server's file, told as one.
        if (!loaded.faults.isEmpty())
            Avisos::current().warn(this, tz::evaluation::loadLines(loaded).join(u'\n'));
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void TFrmboletin0::BtnImprimirClick() {
    // Returns silently with no list loaded; then the selectors, the ticked students and the
    // absences guard are checked in that order.
    if (!m_listLoaded || alumnos->rowCount() == 0)
        return;
    if (selectedCourse().isEmpty() || selectedGroup().isEmpty() || selectedEvaluation().isEmpty()) {
        Avisos::current().warn(this,
                               QStringLiteral("Falta algún dato.\n\nRevisar curso, grupo y evaluación"));
        return;
    }
    if (seleccionados().isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("No hay alumnos seleccionados"));
        return;
    }
    // Cards never count absences that the group's file did not bring.
    if (chFaltas->isChecked() && m_absencesOf != selectedGroup()) {
        Avisos::current().warn(
            this,
            QStringLiteral("No se han podido traer del servidor las faltas del grupo %1: no se imprimen "
                           "boletines con faltas de asistencia. Pulse «Mostrar datos del grupo» para "
                           "traerlas de nuevo, o quite «Faltas de asistencia».")
                .arg(selectedGroup()));
        return;
    }
    // Only courses starting with "P" or "S" print; any other stage skips printing and only resets
    // the arts boxes below.
    const QString stage = selectedCourse().left(1);
    const tz::ui::BusyWindow busy(this);
    if (stage == u"P" || stage == u"S")
        printCards(PDF->isChecked());
    // The three arts boxes are unticked after every print attempt that got this far, whether it
    // succeeded or not.
    for (QCheckBox* box : {cbplasmu, cbplasbil, cbMusbil})
        box->setChecked(false);
}

void TFrmboletin0::printCards(bool toPdf) {
    QString folder;
    // The folder is asked for first, so a cancel happens before any database work.
    if (toPdf) {
        folder = Avisos::current().folderName(
            this, QStringLiteral("Seleccione una carpeta para guardar los PDF"),
            QDir(s_pdfFolder).exists() ? s_pdfFolder : tz::sys::Folders::documents());
        if (folder.isEmpty()) {
            Avisos::current().inform(this, QStringLiteral("Selección de carpeta cancelada"));
            return;
        }
        // Remembered even if writing the files later fails.
        s_pdfFolder = folder;
        LPDF->show();
        // Lets the "Generando PDF" label paint before the long run starts.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    const CardScope cardScope = scope();
    tz::reportcards::CardRun run;
    tz::reportcards::CardHeader header;
    try {
        tz::reportcards::CardAssembly assembly(m_context.school, cardScope);
        // Absence counts come from the local register for the group over the chosen period and
        // must be set before assemble.
        if (cardScope.options.faltas) {
            tz::evaluation::AbsenceRegister registro(m_context.school);
            assembly.setAbsenceCounts(
                tz::reportcards::countAbsences(registro.ofGroup(cardScope.schoolYear, cardScope.group),
                                               cardScope.faltasDesde, cardScope.faltasHasta));
        }
        run = assembly.assemble(seleccionados());
        header = tz::reportcards::CardHeader::fromSchool(m_context.school);
    } catch (const tz::Error& error) {
        LPDF->hide();
        Avisos::current().error(this, error.message());
        return;
    }
    // Falls back on the context's centre name when the school tables give none.
    if (header.deno.isEmpty())
        header.deno = m_context.centreName;
    // Tutor and visiting hours come from the labels filled by the last list load.
    header.tutor = lbltutor->text();
    header.visita = lblvisita->text();
    header.fecha = DTPFechaB->date();
    const QString notices = run.notices.join(u'\n');

    if (toPdf) {
        const tz::reportcards::PdfRun written =
            tz::reportcards::writeCardPdfs(run, cardScope, header, folder);
        LPDF->hide();
        // Notices are added to the closing message; any failed card turns it from information into
        // a warning.
        QString message = tz::reportcards::pdfRunMessage(written, folder);
        if (!notices.isEmpty())
            message += QStringLiteral("\n\n") + notices;
        if (written.failed.isEmpty())
            Avisos::current().inform(this, message);
        else
            Avisos::current().warn(this, message);
        // The PDF box is unticked after a secondary run only; primary runs keep it ticked.
        if (cardScope.secondary())
            PDF->setChecked(false);
        return;
    }
    // For the preview the notices are shown before the document is prepared.
    if (!notices.isEmpty())
        Avisos::current().warn(this, notices);
    tz::report::ReportDocument document;
    try {
        document = tz::reportcards::prepareCards(run, cardScope, header);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    // The document is still shown when it has problems; they are listed as a warning first.
    if (!document.problems.isEmpty())
        Avisos::current().warn(
            this,
            QStringLiteral("El informe se ha preparado, pero:\n\n%1").arg(document.problems.join(u'\n')));
    document.title =
        tz::data::reportTitle(QStringLiteral("Boletines"), cardScope.group, cardScope.evaluation);
    // The preview runs modally and takes the document by move.
    BoletinPreview preview(std::move(document), this, tz::ui::fullPreview());
    preview.exec();
}
