/*
 * Runs the honour-marks window for one group: it lists the group's students with a column for each
 * area, loads the group's marks file from the server through the evaluation cycle, and lets the
 * teacher give or clear the honour mark in the current cell and save. HonourMarks works on the
 * same grid model the table shows, so building rows, reading the file, restoring unsent marks and
 * preparing the save steps all happen through that one grid. Marking stays off until a load
 * succeeds, and any load that does not end in a download or a file not yet on the server resets
 * the cycle, which keeps it off. The exchange files are removed before each load and again on
 * closing and destruction.
 */
#include "tfrmmencionh.h"

#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/other/competences/honourmarks.h"
#include "exchange/serverconnection.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using tz::competences::HonourMarks;
using tz::competences::HonoursFile;
using tz::evaluation::ExchangeSave;

namespace {

// The grid's columns by index: the hidden number, the name, the religion, then the areas.
constexpr int kNameColumn = 1;
constexpr int kReligionColumn = 2;
// Area columns run from here to the grid's last column; FormShow gives each a width of 42 and puts
// the first selection here.
constexpr int kFirstArea = 3;

} // namespace

// The grid is created before HonourMarks because the marks object is bound to it, and the cycle
// before followsCycle so the window can track its loaded state.
TFrmMencionH::TFrmMencionH(const RunContext& context, QWidget* parent) : EvaluationWindow(context, parent) {
    setObjectName(QStringLiteral("TFrmMencionH"));
    setWindowTitle(QStringLiteral("Menciones honoríficas (LOMCE)"));
    // No close box: the window is left through "SALIR".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(1000, 640);

    m_grid = new tz::evaluation::GradeGridModel(this);
    m_marks = std::make_unique<HonourMarks>(m_context.school, *m_grid);
    m_cycle = new tz::evaluation::EvaluationCycle(m_context.school, {}, this);
    followsCycle(m_cycle);
    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);

    Lanno190 = tz::ui::named(new QLabel(m_context.schoolYear, this), "Lanno190");
    // The hidden labels hold the context values that later steps read: lblconex starts as "SI" and
    // goes with Memo1 to transferStatus in FormShow.
    lblDniProfesor = tz::ui::hiddenLabel(this, QStringLiteral("lblDniProfesor"), m_context.dni);
    lblidentif = tz::ui::hiddenLabel(this, "lblidentif");
    lblgrupo = tz::ui::hiddenLabel(this, "lblgrupo");
    DBCODIGO = tz::ui::hiddenLabel(this, QStringLiteral("DBCODIGO"), m_context.centre);
    lblconex = tz::ui::hiddenLabel(this, QStringLiteral("lblconex"), QStringLiteral("SI"));
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    for (QLabel* shown : {Lanno190, lblgrupo2}) {
        QFont font = shown->font();
        font.setBold(true);
        shown->setFont(font);
    }
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Curso académico"), this));
    cabecera->addWidget(Lanno190);
    cabecera->addSpacing(20);
    cabecera->addWidget(lblgrupo2);
    cabecera->addSpacing(20);
    cabecera->addWidget(lblprofesor, 1);

    RzButton1 = commandButton(QStringLiteral("ASIGNAR"), "RzButton1");
    RzButton2 = commandButton(QStringLiteral("BORRAR"), "RzButton2");
    BtnGrabar = commandButton(QStringLiteral("GRABAR DATOS"), "BtnGrabar");
    BtnSalir = commandButton(QStringLiteral("SALIR"), "BtnSalir");
    auto* comandos = new QHBoxLayout;
    for (QPushButton* b : {RzButton1, RzButton2, BtnGrabar})
        comandos->addWidget(b);
    comandos->addStretch(1);
    comandos->addWidget(BtnSalir);

    // Typing in a cell also edits it, beside the buttons, but only while setMarking has lifted the
    // grid's entry lock.
    GMMHH = tz::ui::named(new QTableView(this), "GMMHH");
    GMMHH->setModel(m_grid);
    GMMHH->setSelectionMode(QAbstractItemView::SingleSelection);
    GMMHH->setSelectionBehavior(QAbstractItemView::SelectItems);
    GMMHH->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    GMMHH->setStyleSheet(
        QStringLiteral("QTableView::item:selected { background: rgb(202, 251, 208); color: black; }"));

    // Label4 is shown while a load runs and Label5 while a save sends, each inside the shared
    // panel P1.
    m_notices = busyNotices("Label4", "Label5");
    P1 = m_notices.panel;
    Label4 = m_notices.loading;
    Label5 = m_notices.sending;

    Memo1 = statusMemo();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addLayout(comandos);
    layout->addWidget(P1);
    layout->addWidget(GMMHH, 1);
    layout->addWidget(Memo1);

    connect(RzButton1, &QPushButton::clicked, this, &TFrmMencionH::RzButton1Click);
    connect(RzButton2, &QPushButton::clicked, this, &TFrmMencionH::RzButton2Click);
    connect(BtnGrabar, &QPushButton::clicked, this, &TFrmMencionH::BtnGrabarClick);
    connect(BtnSalir, &QPushButton::clicked, this, &TFrmMencionH::BtnSalirClick);
    connect(GMMHH, &QTableView::clicked, this, &TFrmMencionH::GMMHHCellClick);
    connect(GMMHH->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFrmMencionH::GMMHHColEnter);
    // Buttons and grid entry start locked; FormShow unlocks them only after a successful load.
    setMarking(false);
    // The identification gets the group, caption, teacher and result labels and writes its status
    // lines to Memo1; FormShow later takes the group from lblgrupo.
    identifiesAs(QStringLiteral("mencion"),
                 {.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); },
                  .group = lblgrupo,
                  .groupCaption = lblgrupo2,
                  .teacherCaption = lblprofesor,
                  .resultMark = lblidentif});
}

// However the window ends, the exchange files it fetched go with it.
TFrmMencionH::~TFrmMencionH() {
    try {
        removeExchangeFiles();
    } catch (...) {
        // Nothing may leave a destructor; the next window that loads removes them.
    }
}

bool TFrmMencionH::isLoaded() const {
    return m_cycle->isLoaded();
}

// The three command buttons and the grid's entry lock always change together; SALIR stays enabled
// so the window can always be left.
void TFrmMencionH::setMarking(bool enabled) {
    for (QPushButton* b : {RzButton1, RzButton2, BtnGrabar})
        b->setEnabled(enabled);
    m_grid->setEntryLocked(!enabled);
}

void TFrmMencionH::FormShow() {
    // The start year is the first four characters of the school-year text; with the group it names
    // the marks file and picks the students.
    const QString startYear = Lanno190->text().left(4);
    const QString fileName = HonoursFile::archivoMenciones(startYear, lblgrupo->text());
    try {
        // The rows are built before the load, so the marks read from the file have students to
        // land on.
        m_marks->build(
            startYear, lblgrupo->text(),
            tz::competences::honoursStudents(m_context.school, Lanno190->text(), lblgrupo->text()));
        // Column 0 holds the hidden number.
        GMMHH->setColumnHidden(0, true);
        GMMHH->setColumnWidth(kNameColumn, 260);
        GMMHH->setColumnWidth(kReligionColumn, 150);
        for (int c = kFirstArea; c < m_grid->columnCount(); ++c)
            GMMHH->setColumnWidth(c, 42);
        // Leftover exchange files are removed first so a stale copy is never read as the server's.
        removeExchangeFiles();

        const tz::exchange::TransferStatus status = transferStatus(Memo1, lblconex);
        auto channel = exchangeChannel({QStringLiteral("menciones"), fileName, m_context.centre, {}, false},
                                       status, *m_connection);
        const QString localFile = channel->localFile();
        const auto notice = showNotice(m_notices, Label4);
        // The load runs the lambda on the fetched local file, reading its marks into the grid; a
        // file missing on the server simply leaves the built rows empty.
        const tz::exchange::TransferResult result = m_cycle->load(
            std::move(channel), [&] { m_marks->actualizamenciones(HonoursFile::read(localFile), false); });
        // Whatever came from the server, the marks this computer has not sent stay as they were given.
        if (const int unsent = m_marks->restoreUnsent(); unsent > 0)
            Memo1->appendPlainText(tz::evaluation::unsentLine(unsent));
        if (result.outcome != tz::exchange::TransferOutcome::Downloaded &&
            result.outcome != tz::exchange::TransferOutcome::NotOnServer) {
            // Without the server's copy a save would replace everyone's marks by this list's.
            m_cycle->reset();
        }
    } catch (const tz::Error& error) {
        // Any error also resets the cycle, so isLoaded is false and setMarking below keeps the
        // grid locked.
        m_cycle->reset();
        Avisos::current().error(this, error.message());
    }
    // The changes made by the load and the restore do not count as the teacher's edits, so
    // keepUnsavedWork will not record them again.
    m_grid->setModified(false);
    setMarking(m_cycle->isLoaded());
    // Starts on the first area cell of the first row; with no students select does nothing.
    select(0, kFirstArea);
}

// Only the row is checked; callers pass known column constants.
void TFrmMencionH::select(int row, int column) {
    if (row < 0 || row >= m_grid->rowCount())
        return;
    GMMHH->setCurrentIndex(m_grid->index(row, column));
}

// Writes the honour mark into the field behind the current column; it does nothing without rows, a
// current cell or a loaded cycle, and it returns focus to the grid so keyboard work goes on.
void TFrmMencionH::RzButton1Click() {
    const QModelIndex current = GMMHH->currentIndex();
    if (m_grid->rowCount() == 0 || !current.isValid() || !m_cycle->isLoaded())
        return;
    m_grid->setValue(current.row(), m_grid->columnAt(current.column()).field, HonourMarks::kHonour);
    GMMHH->setFocus();
}

// Clears the current cell under the same conditions as ASIGNAR.
void TFrmMencionH::RzButton2Click() {
    const QModelIndex current = GMMHH->currentIndex();
    if (m_grid->rowCount() == 0 || !current.isValid() || !m_cycle->isLoaded())
        return;
    m_grid->clearValue(current.row(), m_grid->columnAt(current.column()).field);
    GMMHH->setFocus();
}

// The marks a save would record as unsent before its upload, recorded the same way.
void TFrmMencionH::keepUnsavedWork() {
    // Runs only for a loaded, edited grid; the steps are built without a status line or empty-list
    // prompt because they are only used to record the unsent marks, with no upload.
    if (m_marks && m_cycle->isLoaded() && m_grid->isModified())
        m_marks->saveSteps(*m_cycle->channel(), {}, {}).recordUnsent();
}

// After the confirmation, the sending notice stays up for the whole save; only a Sent outcome
// clears the modified flag, other outcomes show their message if there is one, and errors are
// reported, not thrown.
void TFrmMencionH::BtnGrabarClick() {
    if (m_grid->rowCount() == 0 || !m_cycle->isLoaded())
        return;
    if (!Avisos::current().ask(this, QStringLiteral("Atención"),
                               QStringLiteral("Los datos actuales se grabarán.\r¿Desea continuar?")))
        return;
    const auto notice = showNotice(m_notices, Label5);
    try {
        // The save steps log their progress to Memo1 and ask askSendEmpty before sending an empty
        // list.
        const ExchangeSave::Result result = m_cycle->save(m_marks->saveSteps(
            *m_cycle->channel(), [this](const QString& line) { Memo1->appendPlainText(line); },
            [this] { return tz::evaluation::askSendEmpty(this); }));
        if (result.outcome == ExchangeSave::Outcome::Sent)
            m_grid->setModified(false);
        else if (!result.message.isEmpty())
            Avisos::current().warn(this, result.message);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void TFrmMencionH::BtnSalirClick() {
    leave();
}

// Leaving discards nothing: every mark given is in the tables, kept as unsent work until a save
// sends it.
bool TFrmMencionH::mayLeave() {
    return true;
}

// A click on the name or religion moves the cursor to the first area cell of that row.
void TFrmMencionH::GMMHHCellClick(const QModelIndex& index) {
    if (index.isValid() && (index.column() == kNameColumn || index.column() == kReligionColumn))
        select(index.row(), kFirstArea);
}

// Entering the name column by keyboard moves on to religion; on a mouse click this runs first and
// the click handler then moves to the first area.
void TFrmMencionH::GMMHHColEnter(const QModelIndex& index) {
    if (index.isValid() && index.column() == kNameColumn)
        select(index.row(), kReligionColumn);
}

// However the window closes, the exchange files it fetched go with it.
void TFrmMencionH::closing() {
    // The cycle is reset first so the window no longer counts as loaded; a failed removal is shown
    // rather than thrown.
    m_cycle->reset();
    try {
        removeExchangeFiles();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}
