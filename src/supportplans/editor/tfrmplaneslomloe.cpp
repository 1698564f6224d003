/*
 * Builds and runs the plan window for one student, year and plan type in two modes: an editor that
 * opens or creates a PlanRecord and saves to it, and a read-only viewer fed with a ViewedPlan.
 * Both constructors call build first, which creates every section memo and all kAreaSlots area
 * slots, and then fill the widgets. m_stored holds the screen as loaded or last stored;
 * hasUnsavedText compares the live screen with it, and store and keepTypedText update it. Printing
 * and export read the screen through reportValues. openPlanEditor runs the editor modally and
 * returns whether there is anything to send.
 */
#include "tfrmplaneslomloe.h"

#include "data/reporttitle.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "platform/ui/sessionend.h"
#include "platform/ui/showreport.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace tz::supportplans::editor;

namespace {

// This cap is handed to each section's LimitedTextEdit. The note under each editable section
// states the same figure as plain text, so the two must change together.
constexpr int kSectionLimit = 10000;

// Pairs a tab page's object name with its caption.
struct SectionTab {
    const char* name;
    const char* caption;
};
// The position of each entry is the section index used by memos and Sections, and showPlanTabs
// hides tabs 5 and 6 by index, so reordering these entries changes which sections a plan type
// shows.
constexpr SectionTab kSectionTabs[kSectionCount] = {
    {"T1", "Trayectoria"},        {"T2", "Características"}, {"T3", "Circunstancias pers. fam."},
    {"T4", "Necesidades"},        {"T5", "Otra info"},       {"T6", "Plan trabajo"},
    {"T7", "Áreas objeto Recup"}, {"T8", "Seguimiento Plan"}};

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

Tfrmplaneslomloe::Tfrmplaneslomloe(const RunContext& context, tz::supportplans::PlanDatabase& plans,
                                   const PlanEditorRequest& request, QWidget* parent)
    : SectionEditor(QStringLiteral("GUARDAR"), parent), m_context(context), m_request(request) {
    // build must create every widget before anything is shown in them.
    build(kAreaSlots);
    // Opening: the plan is found, or created empty at once.
    m_record = std::make_unique<PlanRecord>(
        plans, PlanKey{request.schoolYear.left(4), request.numero, request.tipo});
    m_record->open();
    // lmemo1 is a hidden label that holds "S" when the plan existed on opening and "N" when this
    // opening created it.
    lmemo1->setText(m_record->existedOnOpening() ? QStringLiteral("S") : QStringLiteral("N"));
    // The teachers must be loaded before showAreas and the loop below call fillTeacherList.
    m_teachers = activeTeachers(context.school);
    if (m_record->existedOnOpening())
        showSections(m_record->storedSections());
    // The student's area plans of the year show even when the plan row itself had to be created:
    // saving replaces them, so they must be on screen.
    if (isRecoveryPlan(request.tipo))
        showAreas(m_record->storedAreas());
    // Slots that showAreas did not fill still get the blank entry and the active teachers,
    // whatever the number of stored area plans.
    for (int slot = 0; slot < kAreaSlots; ++slot)
        if (teacherLists[size_t(slot)]->count() == 0)
            fillTeacherList(slot, {});
    m_student = studentDetails(context.school, request.numero);
    // The snapshot is taken after every widget is filled, so opening alone never counts as an
    // unsaved change, even when showAreas had to insert an unknown area name.
    m_stored = screenPlan();
    nameIncompleteSlots();
    // The returned handle is kept for the window's lifetime. At the session's end the screen is
    // kept through keepTypedText without asking.
    m_sessionEnd = tz::ui::SessionEnd::onEnd([this] { keepTypedText(); });
}

// No PlanRecord is made here, so m_record stays null. hasUnsavedText, showEvent, btngrabarClick
// and done then skip the record, and reportValues takes area plans from m_viewedAreas.
Tfrmplaneslomloe::Tfrmplaneslomloe(const RunContext& context, const PlanEditorRequest& request,
                                   const ViewedPlan& plan, QWidget* parent)
    : SectionEditor(QStringLiteral("GUARDAR"), parent), m_context(context), m_request(request),
      m_viewer(true), m_viewedAreas(plan.areas) {
    // All slots are still built; only plan.areaSlotsShown of them get tabs.
    build(plan.areaSlotsShown);
    m_teachers = activeTeachers(context.school);
    showSections(plan.sections);
    if (isRecoveryPlan(request.tipo))
        showAreas(plan.areas);
    m_student = studentDetails(context.school, request.numero);
}

Tfrmplaneslomloe::~Tfrmplaneslomloe() = default;

void Tfrmplaneslomloe::build(int areaSlotsShown) {
    setObjectName(m_viewer ? QStringLiteral("Tfrmplaneslomloeh") : QStringLiteral("Tfrmplaneslomloe"));
    setWindowTitle(QStringLiteral("Planes LOMLOE"));
    resize(1060, 640);
    auto* layout = new QVBoxLayout(this);

    lblplan = new QLabel(m_request.programme.toUpper(), this);
    lblplan->setObjectName(QStringLiteral("lblplan"));
    QFont headingFont = lblplan->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    lblplan->setFont(headingFont);
    layout->addWidget(lblplan);

    auto* header = new QHBoxLayout;
    header->addWidget(boldLabel(QStringLiteral("Alumno:"), this));
    lblalumno = new QLabel(m_request.alumno, this);
    lblalumno->setObjectName(QStringLiteral("lblalumno"));
    header->addWidget(lblalumno, 1);
    header->addWidget(boldLabel(QStringLiteral("Año académico:"), this));
    lblanno = new QLabel(m_request.schoolYear, this);
    lblanno->setObjectName(QStringLiteral("lblanno"));
    header->addWidget(lblanno);
    auto* yearLabel = boldLabel(QStringLiteral("Curso de aplicación:"), this);
    header->addWidget(yearLabel);
    CbAnno = new QComboBox(this);
    CbAnno->setObjectName(QStringLiteral("CbAnno"));
    // The plan's own year and the one after it. An unparsable year comes back unchanged from
    // nextSchoolYear, so both items can be equal.
    CbAnno->addItems({m_request.schoolYear, nextSchoolYear(m_request.schoolYear)});
    CbAnno->setCurrentIndex(0);
    yearLabel->setBuddy(CbAnno);
    header->addWidget(CbAnno);
    // The viewer prints the year after the plan's, as its work plan was made for it.
    yearLabel->setVisible(!m_viewer);
    CbAnno->setVisible(!m_viewer);
    lmemo1 = new QLabel(this);
    lmemo1->setObjectName(QStringLiteral("lmemo1"));
    lmemo1->hide();
    layout->addLayout(header);

    Ficha = new QTabWidget(this);
    Ficha->setObjectName(QStringLiteral("Ficha"));
    for (int i = 0; i < kSectionCount; ++i) {
        auto* page = new QWidget(Ficha);
        page->setObjectName(QLatin1String(kSectionTabs[i].name));
        auto* pageLayout = new QVBoxLayout(page);
        // A section takes at most kSectionLimit characters typed or pasted: what goes beyond is
        // stopped where it is typed, never cut from the end of the text.
        auto* memo = new tz::ui::LimitedTextEdit(kSectionLimit, page);
        memo->setObjectName(QStringLiteral("DBMemo%1").arg(i + 1));
        memo->setAccessibleName(QString::fromUtf8(kSectionTabs[i].caption));
        // In the viewer every section is read-only and has no length note.
        memo->setReadOnly(m_viewer);
        memos[size_t(i)] = memo;
        pageLayout->addWidget(memo, 1);
        if (!m_viewer) {
            auto* note = new QLabel(QStringLiteral("En este apartado caben unos 10.000 caracteres."), page);
            note->setEnabled(false);
            pageLayout->addWidget(note);
        }
        Ficha->addTab(page, QString::fromUtf8(kSectionTabs[i].caption));
    }

    auto* areasPage = new QWidget(Ficha);
    areasPage->setObjectName(QStringLiteral("T9"));
    auto* areasLayout = new QVBoxLayout(areasPage);
    PC1 = new QTabWidget(areasPage);
    PC1->setObjectName(QStringLiteral("PC1"));
    areasLayout->addWidget(PC1);
    // Every slot is built, even those past areaSlotsShown, because screenAreas, showAreas and
    // fillTeacherList index all kAreaSlots entries; the slots past the count are hidden and get no
    // tab.
    for (int slot = 0; slot < kAreaSlots; ++slot) {
        auto* page = new QWidget(PC1);
        page->setObjectName(QStringLiteral("M%1").arg(slot + 1));
        auto* grid = new QGridLayout(page);
        auto* areaLabel = new QLabel(QStringLiteral("Área:"), page);
        auto* areaList = new QComboBox(page);
        areaList->setObjectName(QStringLiteral("CBareas%1").arg(slot + 1));
        // Index 0 is the blank entry. "Borrar área" returns to it, and showAreas inserts unknown
        // stored names right after it, at index 1.
        areaList->addItem(QString());
        areaList->addItems(areaNames());
        areaList->setEnabled(!m_viewer);
        areaLabel->setBuddy(areaList);
        auto* clearArea = new QPushButton(QStringLiteral("Borrar área"), page);
        connect(clearArea, &QPushButton::clicked, areaList, [areaList] { areaList->setCurrentIndex(0); });
        auto* teacherLabel = new QLabel(QStringLiteral("Maestro/a:"), page);
        auto* teacherList = new QComboBox(page);
        teacherList->setObjectName(QStringLiteral("CBProfe%1").arg(slot + 1));
        teacherList->setEnabled(!m_viewer);
        teacherLabel->setBuddy(teacherList);
        auto* clearTeacher = new QPushButton(QStringLiteral("Borrar maestro/a"), page);
        clearTeacher->setVisible(!m_viewer);
        auto* dni = new QLabel(page);
        dni->setObjectName(QStringLiteral("lbldni%1").arg(slot + 1));
        // The DNI label follows the item data of the chosen teacher. screenAreas reads the DNI
        // from this label, not from the combo box, so fillTeacherList sets the label itself while
        // signals are blocked.
        connect(teacherList, &QComboBox::currentIndexChanged, dni,
                [teacherList, dni] { dni->setText(teacherList->currentData().toString()); });
        connect(clearTeacher, &QPushButton::clicked, teacherList,
                [teacherList] { teacherList->setCurrentIndex(0); });
        auto* text = new QPlainTextEdit(page);
        text->setObjectName(QStringLiteral("RE%1").arg(slot + 1));
        text->setAccessibleName(QStringLiteral("Plan de trabajo del área %1").arg(slot + 1));
        text->setReadOnly(m_viewer);
        grid->addWidget(areaLabel, 0, 0);
        grid->addWidget(areaList, 0, 1);
        grid->addWidget(clearArea, 0, 2);
        grid->addWidget(teacherLabel, 1, 0);
        grid->addWidget(teacherList, 1, 1);
        grid->addWidget(clearTeacher, 1, 2);
        grid->addWidget(dni, 1, 3);
        grid->addWidget(text, 2, 0, 1, 4);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(2, 1);
        areaLists[size_t(slot)] = areaList;
        teacherLists[size_t(slot)] = teacherList;
        dniLabels[size_t(slot)] = dni;
        areaTexts[size_t(slot)] = text;
        // In the editor all slots are shown, so tab index equals slot minus one, which
        // nameIncompleteSlots relies on.
        if (slot < areaSlotsShown)
            PC1->addTab(page, QStringLiteral("Materia %1").arg(slot + 1));
        else
            page->hide();
    }
    // When fewer slots are shown, an extra tab points to the printed model, which holds every area
    // plan.
    if (areaSlotsShown < kAreaSlots) {
        auto* more = new QLabel(
            QStringLiteral("Para ver el detalle de más áreas encaso de haberlas, pulse el botón de "
                           "\"IMPRIMIR MODELO\"."),
            PC1);
        more->setWordWrap(true);
        more->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        PC1->addTab(more, QStringLiteral("Otras áreas.... imprimir el informe"));
    }
    Ficha->addTab(areasPage, QStringLiteral("Plan->Área"));
    layout->addWidget(Ficha, 1);
    // showPlanTabs reaches the areas page as tab 8, so it must run after all tabs are added.
    showPlanTabs();

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btngrabar = button("btngrabar", QStringLiteral("GUARDAR"));
    btngrabar->setVisible(!m_viewer);
    RzBitBtn3 = button("RzBitBtn3", QStringLiteral("Imprimir modelo"));
    RzBitBtn2 = button("RzBitBtn2", QStringLiteral("Generar PDF"));
    RzBitBtn4 = button("RzBitBtn4", QStringLiteral("Generar WORD"));
    buttons->addStretch(1);
    RzBitBtn1 = button("RzBitBtn1", QStringLiteral("SALIR"));
    layout->addLayout(buttons);
    connect(btngrabar, &QPushButton::clicked, this, &Tfrmplaneslomloe::btngrabarClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrmplaneslomloe::RzBitBtn1Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &Tfrmplaneslomloe::RzBitBtn3Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfrmplaneslomloe::RzBitBtn2Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &Tfrmplaneslomloe::RzBitBtn4Click);
}

void Tfrmplaneslomloe::showPlanTabs() {
    const bool recovery = isRecoveryPlan(m_request.tipo);
    // Indices 5 and 6 follow kSectionTabs, and 8 is the areas page added after the eight sections.
    // A recovery plan shows its areas and per-area plans in place of the single work plan.
    Ficha->setTabVisible(5, !recovery); // "Plan trabajo"
    Ficha->setTabVisible(6, recovery);  // "Áreas objeto Recup"
    Ficha->setTabVisible(8, recovery);  // "Plan->Área"
    Ficha->setCurrentIndex(0);
}

void Tfrmplaneslomloe::showSections(const Sections& sections) {
    for (int i = 0; i < kSectionCount; ++i)
        memos[size_t(i)]->setText(sections[size_t(i)]);
}

void Tfrmplaneslomloe::showAreas(const QList<AreaPlan>& areas) {
    // Stored area plans beyond kAreaSlots are not shown. With three stored plans, slots 3 to 7
    // keep their blank state.
    for (int slot = 0; slot < kAreaSlots && slot < areas.size(); ++slot) {
        const AreaPlan& area = areas.at(slot);
        QComboBox* list = areaLists[size_t(slot)];
        // A name missing from areaNames is inserted into this slot's list only, so it still shows
        // and goes back unchanged through screenAreas.
        int index = list->findText(area.materia, Qt::MatchExactly);
        if (index < 0) {
            list->insertItem(1, area.materia);
            index = 1;
        }
        list->setCurrentIndex(index);
        areaTexts[size_t(slot)]->setPlainText(area.plan);
        fillTeacherList(slot, area.profesor);
    }
}

void Tfrmplaneslomloe::fillTeacherList(int slot, const QString& dni) {
    QComboBox* list = teacherLists[size_t(slot)];
    // Signals are blocked so that clearing and refilling fire no currentIndexChanged; the DNI
    // label is set by hand at the end instead.
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItem(QString(), QString());
    bool known = false;
    for (const Teacher& teacher : std::as_const(m_teachers))
        known = known || teacher.dni == dni;
    // A teacher no longer active is shown by the DNI that the plan keeps.
    if (!dni.isEmpty() && !known)
        list->addItem(dni, dni);
    for (const Teacher& teacher : std::as_const(m_teachers))
        list->addItem(teacher.name.toUpper(), teacher.dni);
    // std::max keeps the blank entry selected if no item carries the DNI.
    list->setCurrentIndex(std::max(0, list->findData(dni)));
    dniLabels[size_t(slot)]->setText(dni);
}

Sections Tfrmplaneslomloe::screenSections() const {
    Sections sections;
    for (int i = 0; i < kSectionCount; ++i)
        sections[size_t(i)] = memos[size_t(i)]->toPlainText();
    return sections;
}

AreaSlots Tfrmplaneslomloe::screenAreas() const {
    AreaSlots areas;
    for (int slot = 0; slot < kAreaSlots; ++slot)
        areas[size_t(slot)] = {areaLists[size_t(slot)]->currentText(), areaTexts[size_t(slot)]->toPlainText(),
                               dniLabels[size_t(slot)]->text()};
    return areas;
}

bool Tfrmplaneslomloe::hasUnsavedText() const {
    // Always false in the viewer, which has no record. In the editor any difference from m_stored,
    // even a changed selection alone, counts as unsaved.
    return m_record && screenPlan() != m_stored;
}

PlanRecord::SaveResult Tfrmplaneslomloe::store() {
    const ScreenPlan screen = screenPlan();
    // m_stored takes only what the outcome says was written, so hasUnsavedText still reports the
    // parts that were not stored.
    const PlanRecord::SaveResult result = m_record->save(screen.sections, screen.areas);
    switch (result.outcome) {
    case PlanRecord::Outcome::Blank: // nothing was written
        break;
    case PlanRecord::Outcome::AreaIncomplete: // the sections were written, the area plans were not
        m_stored.sections = screen.sections;
        break;
    case PlanRecord::Outcome::Saved:
        m_stored = screen;
        break;
    }
    // Tab names come from m_stored, so after AreaIncomplete they still describe the areas stored
    // before, not the rejected ones on screen.
    nameIncompleteSlots();
    return result;
}

void Tfrmplaneslomloe::nameIncompleteSlots() {
    const QList<int> incomplete = incompleteSlots(m_stored.areas);
    // incompleteSlots gives 1-based slots, hence slot - 1 as the tab index.
    for (int slot = 1; slot <= kAreaSlots; ++slot)
        PC1->setTabText(slot - 1, incomplete.contains(slot)
                                      ? QStringLiteral("Materia %1 (sin completar)").arg(slot)
                                      : QStringLiteral("Materia %1").arg(slot));
}

void Tfrmplaneslomloe::showEvent(QShowEvent* event) {
    SectionEditor::showEvent(event);
    // Runs once per window, and only in the editor.
    if (m_shown || !m_record)
        return;
    m_shown = true;
    // Once the window stands, so that the message shows over it.
    QMetaObject::invokeMethod(this, &Tfrmplaneslomloe::tellIncompleteSlots, Qt::QueuedConnection);
}

void Tfrmplaneslomloe::tellIncompleteSlots() {
    // This reads m_stored, so it reports incomplete slots that were stored, such as those kept at
    // a session's end.
    const QList<int> incomplete = incompleteSlots(m_stored.areas);
    if (incomplete.isEmpty())
        return;
    QStringList names;
    for (int slot : incomplete)
        names << QStringLiteral("Materia %1").arg(slot);
    Avisos::current().warn(
        this,
        QStringLiteral("Hay áreas sin completar, guardadas así al cerrarse la sesión: %1.\n"
                       "Complete el área y su plan de trabajo, o bórrelos, antes de pulsar \"GUARDAR\".")
            .arg(names.join(QStringLiteral(", "))));
}

void Tfrmplaneslomloe::btngrabarClick() {
    if (!m_record)
        return;
    try {
        // A Blank result sets no flag. Every other outcome sets m_changesToSend, and so does a
        // tz::Error.
        const PlanRecord::SaveResult result = store();
        switch (result.outcome) {
        case PlanRecord::Outcome::Blank:
            Avisos::current().inform(this,
                                     QStringLiteral("Todos los apartados está vacíos, no se grabará nada."));
            return;
        case PlanRecord::Outcome::AreaIncomplete:
            m_changesToSend = true;
            Avisos::current().warn(this, PlanRecord::incompleteAreaMessage(result.slot));
            return;
        case PlanRecord::Outcome::Saved:
            m_changesToSend = true;
            Avisos::current().inform(this, QStringLiteral("Datos guardados correctamente"));
            return;
        }
    } catch (const tz::Error& error) {
        m_changesToSend = true;
        Avisos::current().error(this, error.message());
    }
}

// When the session ends nobody can press "GUARDAR", nor complete an area slot: what is on screen and
// not stored goes into the plan file whole, incomplete slots included, where the file marks it as not
// sent yet, so that the next send takes it and the next opening shows it all again.
void Tfrmplaneslomloe::keepTypedText() {
    if (!hasUnsavedText())
        return;
    const ScreenPlan screen = screenPlan();
    // Only a Saved result updates m_stored, but the flag is set whatever keep returns. Errors from
    // keep reach the caller; storeUnsavedText catches them.
    if (m_record->keep(screen.sections, screen.areas).outcome == PlanRecord::Outcome::Saved)
        m_stored = screen;
    m_changesToSend = true;
}

void Tfrmplaneslomloe::storeUnsavedText() {
    try {
        // A tz::Error becomes a message here instead of leaving this override.
        keepTypedText();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void Tfrmplaneslomloe::RzBitBtn1Click() {
    leave();
}

void Tfrmplaneslomloe::done(int result) {
    if (m_record) {
        try {
            // A failure is shown, and the dialog still closes through the base class.
            m_record->leave();
        } catch (const tz::Error& error) {
            Avisos::current().error(this, error.message());
        }
    }
    SectionEditor::done(result);
}

PlanReportValues Tfrmplaneslomloe::reportValues() const {
    PlanReportValues values;
    values.tipo = m_request.tipo;
    values.sections = screenSections();
    // The signature line uses today's date, so the same plan printed on different days differs.
    values.fechafirma = signaturePlace(m_context.school, QDate::currentDate());
    // The editor prints whichever year CbAnno holds.
    values.anno = m_viewer ? nextSchoolYear(m_request.schoolYear) : CbAnno->currentText();
    values.annoaca = m_request.schoolYear;
    values.apellidos = m_request.alumno;
    values.telefono = m_student.telefono;
    values.fecha = m_student.fecha;
    values.tutor1 = m_student.tutor1;
    values.tutor2 = m_student.tutor2;
    // Only the editor prints the request's tutor line; the viewer leaves it empty.
    values.tutor = m_viewer ? QString() : m_request.tutorLine;
    if (isRecoveryPlan(m_request.tipo))
        values.areaPages = areaPagesOf(m_record ? m_record->storedAreas() : m_viewedAreas, m_teachers);
    return values;
}

void Tfrmplaneslomloe::RzBitBtn3Click() {
    // reportValues runs inside the callback handed to showReport, not before the call.
    tz::ui::showReport([this] { return preparePlanReport(reportValues()); }, tz::ui::shortPreview(), this,
                       tz::data::reportTitle(m_request.programme + u' ' + m_request.alumno));
}

QString& Tfrmplaneslomloe::exportFolder() const {
    // The last folder of this run, the editor's and the viewer's apart.
    static QString editorFolder;
    static QString viewerFolder;
    // Being function-local statics, both folders outlast this window for the rest of the run.
    return m_viewer ? viewerFolder : editorFolder;
}

void Tfrmplaneslomloe::exportTo(const QString& extension) {
    const bool pdf = extension == u"pdf";
    QString& remembered = exportFolder();
    const QString folder = Avisos::current().folderName(
        this,
        pdf ? QStringLiteral("Seleccione una carpeta para guardar los PDF")
            : QStringLiteral("Seleccione una carpeta para guardar los archivos WORD"),
        remembered.isEmpty() || !QDir(remembered).exists() ? tz::sys::Folders::documents() : remembered);
    if (folder.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("Selección de carpeta cancelada"));
        return;
    }
    // The folder is remembered before the export, so the next export starts there even if this one
    // fails.
    remembered = folder;
    try {
        exportPlanReport(reportValues(), folder, extension);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    Avisos::current().inform(this,
                             QStringLiteral("Informe de plan generado y guardado en la carpeta ") + folder);
}

namespace tz::supportplans {

bool openPlanEditor(QWidget* parent, const RunContext& context, PlanDatabase& plans,
                    const PlanEditorRequest& request) {
    // When construction throws, for instance on a plan file that cannot be read, the error is
    // shown, the window never opens, and false means nothing to send.
    std::unique_ptr<Tfrmplaneslomloe> window;
    try {
        window = std::make_unique<Tfrmplaneslomloe>(context, plans, request, parent);
    } catch (const tz::Error& error) {
        Avisos::current().error(parent, error.message());
        return false;
    }
    // exec returns only after done has run, so the record has been left before the flag is read.
    window->exec();
    return window->changesToSend();
}

} // namespace tz::supportplans
