/*
 * Implements the shared frame of the evaluation dialogs: identification before the modal run,
 * command buttons and bars built from captions, a save button coloured by the cycle's unsaved
 * mark, an edit lock lifted by a key chord, and guarded leaving. Each exit path (exit button,
 * close button, Escape) goes through settleLeaving, which asks at most once per showing, sets
 * m_leaving and resets the cycle; done then runs closing() once. m_cycle stays null until
 * followsCycle, and the checks on it treat such a window as having nothing loaded or unsaved. When
 * the session ends, or exec returns with leaving unsettled and work unsaved, keepTypedWork stores
 * that work through keepUnsavedWork.
 */
#include "evaluationwindow.h"

#include "data/appsettings.h"
#include "data/windowopener.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/windowchannel.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"
#include "platform/ui/sessionend.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTableView>

namespace tz::evaluation {

namespace {

// Save button backgrounds chosen by paintSaveButton: the first while hasUnsentWork() is true, the
// second otherwise.
const QColor kUnsent(249, 191, 208);
const QColor kSent(184, 211, 245);

} // namespace

// The handle returned by the session-end registration is held in m_sessionEnd for the window's
// lifetime.
EvaluationWindow::EvaluationWindow(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context),
      m_sessionEnd(tz::ui::SessionEnd::onEnd([this] { keepTypedWork(); })) {}

EvaluationWindow::~EvaluationWindow() = default;

void EvaluationWindow::identifiesAs(const QString& word, const IdentificationControls& controls,
                                    std::function<QString()> startYear) {
    m_word = word;
    m_startYear = std::move(startYear);
    m_controls = controls;
    // The controls always report in this window, whatever window the caller's controls carried.
    m_controls.window = this;
}

// Returns true once the modal run ends, whatever result exec gave; false only when identification
// failed, and then the window was never shown.
bool EvaluationWindow::identifica() {
    if (!identify())
        return false;
    exec();
    return true;
}

bool EvaluationWindow::identify() {
    Identification found;
    try {
        // The hourglass that the opener may have put up goes whatever the look-up does.
        const auto cursorBack = qScopeGuard([] {
            if (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        });
        // A window's own startYear function, when set, replaces the run context's school year.
        found = identificacion::identifica(m_context.school, m_word, m_context.dni,
                                           m_startYear ? m_startYear() : m_context.startYear());
    } catch (const tz::Error& error) {
        // A failed look-up is told over the window and counts as not identified; identified() is
        // not called.
        Avisos::current().error(this, error.message());
        return false;
    }
    if (!showIdentification(found, m_controls))
        return false;
    // The hook runs only after showIdentification accepted the result, so a window's setup never
    // sees a rejected identification.
    identified(found);
    return true;
}

void EvaluationWindow::identified(const Identification&) {}

void EvaluationWindow::followsCycle(EvaluationCycle* cycle, QPushButton* save, GradeGridModel* grid) {
    m_cycle = cycle;
    m_save = save;
    if (grid) {
        // Only a change to modified is forwarded: the grid clearing its own mark leaves the
        // cycle's mark alone, which runSave clears separately after a sent save.
        connect(grid, &GradeGridModel::modifiedChanged, this, [this](bool modified) {
            if (modified)
                m_cycle->setModified(true);
        });
    }
    // The button repaints on each change of the cycle's mark, and once now so that it starts in
    // the right colour.
    connect(m_cycle, &EvaluationCycle::modifiedChanged, this, &EvaluationWindow::paintSaveButton);
    paintSaveButton();
}

bool EvaluationWindow::hayCambios() const {
    // Without a cycle, nothing counts as unsaved.
    return m_cycle && m_cycle->isModified();
}

bool EvaluationWindow::hasUnsentWork() const {
    return hayCambios();
}

tz::exchange::TransferStatus EvaluationWindow::transferStatus(QPlainTextEdit* memo, QLabel* connected) {
    // Lines append to the memo and the connection flag shows as SI or NO; the third member of
    // TransferStatus keeps its default.
    return {[memo](const QString& line) { memo->appendPlainText(line); },
            [connected](bool yes) { connected->setText(yes ? QStringLiteral("SI") : QStringLiteral("NO")); },
            {}};
}

std::unique_ptr<WindowChannel> EvaluationWindow::exchangeChannel(const tz::exchange::TransferRequest& request,
                                                                 const tz::exchange::TransferStatus& status,
                                                                 tz::exchange::ServerConnection& connection) {
    // The lock owner is the teacher's name, or the DNI when the run context has no name.
    return std::make_unique<WindowChannel>(
        request, status, connection,
        tz::exchange::LockOwner::onThisMachine(m_context.teacherName.isEmpty() ? m_context.dni
                                                                               : m_context.teacherName),
        this);
}

EvaluationWindow::CourseBox EvaluationWindow::courseBox(QChar stage, int courses) {
    // For stage 'P' and courses 3, the box holds P1, P2 and P3, named RgcursoP1 to RgcursoP3, with
    // ids 1, 2 and 3; courses of 0 or less gives an empty box. The window parents both the box and
    // the group.
    CourseBox course{tz::ui::named(new QGroupBox(QStringLiteral("Curso"), this), "Rgcurso"),
                     new QButtonGroup(this)};
    auto* row = new QHBoxLayout(course.box);
    for (int i = 1; i <= courses; ++i) {
        const QString caption = stage + QString::number(i);
        auto* option = new QRadioButton(caption, course.box);
        option->setObjectName(QStringLiteral("Rgcurso") + caption);
        course.options->addButton(option, i);
        row->addWidget(option);
    }
    return course;
}

void EvaluationWindow::clearChoice(QButtonGroup* options) {
    // An exclusive group keeps one option checked: uncheck them all with it lifted.
    options->setExclusive(false);
    for (QAbstractButton* option : options->buttons())
        option->setChecked(false);
    options->setExclusive(true);
}

void EvaluationWindow::guardsColumns(QTableView* view, const std::function<void(const QModelIndex&)>& guard) {
    // The selection model is read now; a model set on the view later brings a new selection model
    // that this connection does not watch. Invalid indexes, such as a cleared current cell, never
    // reach the guard.
    connect(view->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            [guard](const QModelIndex& current) {
                if (current.isValid())
                    guard(current);
            });
}

void EvaluationWindow::removeExchangeFiles() {
    // Uses the run context's work folder, not sys::Folders::work() as the free function
    // removeExchangeFiles does.
    tz::sys::removeMatching(m_context.workFolder, m_context.workFolder, {QStringLiteral("*.csv")});
}

void EvaluationWindow::paintSaveButton() {
    // Does nothing when followsCycle got no save button; hasUnsentWork is virtual, so a window may
    // colour the button by its own rule.
    if (m_save)
        m_save->setStyleSheet(
            QStringLiteral("background-color: %1;").arg((hasUnsentWork() ? kUnsent : kSent).name()));
}

void EvaluationWindow::locksEntry(const EntryLock& lock) {
    m_lock = lock;
    // Ctrl+Alt+D stays the chord when the settings cannot be read.
    QString keys = QStringLiteral("Ctrl+Alt+D");
    try {
        keys = tz::data::settings::editUnlockKeys();
    } catch (const tz::Error& error) {
        // The start-up checks every setting; a window opened without it keeps the usual keys.
        if (m_lock.addLine)
            m_lock.addLine(error.message());
    }
    // Each call adds another shortcut; it fires only while this window is active and runs
    // desbloquea.
    auto* unlock = new QShortcut(QKeySequence(keys), this);
    unlock->setContext(Qt::WindowShortcut);
    connect(unlock, &QShortcut::activated, this, &EvaluationWindow::desbloquea);
}

void EvaluationWindow::bloquea() {
    // Locks what locksEntry was given; before locksEntry is called, m_lock is empty and only
    // nothing is touched.
    for (QWidget* control : std::as_const(m_lock.controls))
        control->setEnabled(false);
    if (m_lock.save)
        m_lock.save->setEnabled(false);
    if (m_lock.grid)
        m_lock.grid->setEntryLocked(true);
    if (m_lock.shownWhileUnlocked)
        m_lock.shownWhileUnlocked->hide();
}

void EvaluationWindow::desbloquea() {
    if (m_lock.shownWhileUnlocked)
        m_lock.shownWhileUnlocked->show();
    else
        Avisos::current().inform(this, QStringLiteral("Activado"));
    // Saving needs a loaded selection.
    const bool loaded = m_cycle && m_cycle->isLoaded() && m_lock.grid && m_lock.grid->rowCount() > 0;
    // With onlyWhenLoaded false, the controls and the grid unlock even with no selection loaded;
    // with it true, a loaded cycle whose grid has 0 rows keeps them locked.
    const bool entry = loaded || !m_lock.onlyWhenLoaded;
    for (QWidget* control : std::as_const(m_lock.controls))
        control->setEnabled(entry);
    // The save button follows loaded alone, whatever onlyWhenLoaded says.
    if (m_lock.save)
        m_lock.save->setEnabled(loaded);
    if (m_lock.grid)
        m_lock.grid->setEntryLocked(!entry);
}

QPushButton* EvaluationWindow::commandButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = tz::ui::named(new QPushButton(caption, parent ? parent : this), name);
    // With auto-default off, the button does not become the dialog's default when it takes focus,
    // so Enter does not press it.
    button->setAutoDefault(false);
    return button;
}

QWidget* EvaluationWindow::buttonBar(const QString& name, const QStringList& captions,
                                     const std::function<void(const QString&)>& press, int minimumWidth) {
    auto* bar = tz::ui::named(new QWidget(this), name);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString& caption : captions) {
        // Buttons are named Btn plus the caption, for example BtnTODOS.
        auto* button = tz::ui::named(new QPushButton(caption, bar), QStringLiteral("Btn") + caption);
        button->setAutoDefault(false);
        button->setMinimumWidth(minimumWidth);
        if (press)
            connect(button, &QPushButton::clicked, this, [press, caption] { press(caption); });
        layout->addWidget(button);
    }
    bar->hide();
    return bar;
}

QWidget* EvaluationWindow::promotionBar(const QString& name, const std::function<void()>& promotes,
                                        const std::function<void()>& doesNot,
                                        const std::function<void()>& everyone, int minimumWidth) {
    return buttonBar(
        name, {QStringLiteral("P"), QStringLiteral("NP"), QStringLiteral("TODOS")},
        [promotes, doesNot, everyone](const QString& caption) {
            if (caption == u"P")
                promotes();
            else if (caption == u"NP")
                doesNot();
            else
                everyone();
        },
        minimumWidth);
}

QPlainTextEdit* EvaluationWindow::statusMemo(const char* name) {
    auto* memo = tz::ui::named(new QPlainTextEdit(this), name);
    memo->setReadOnly(true);
    // The height is capped at 90 pixels so that the memo stays a footer.
    memo->setMaximumHeight(90);
    return memo;
}

EvaluationWindow::Notices EvaluationWindow::busyNotices(const char* loadingName, const char* sendingName) {
    Notices notices;
    notices.panel = tz::ui::named(new QWidget(this), "P1");
    auto* row = new QHBoxLayout(notices.panel);
    notices.loading =
        tz::ui::named(new QLabel(QStringLiteral("Cargando datos..."), notices.panel), loadingName);
    notices.sending =
        tz::ui::named(new QLabel(QStringLiteral("Enviando datos..."), notices.panel), sendingName);
    // Both labels get the same red-on-yellow bold look; showNotice picks which one is visible.
    for (QLabel* label : {notices.loading, notices.sending}) {
        label->setStyleSheet(
            QStringLiteral("color: red; background: yellow; font-weight: bold; font-size: 14pt;"));
        row->addWidget(label);
    }
    notices.panel->hide();
    return notices;
}

std::shared_ptr<void> EvaluationWindow::showNotice(const Notices& notices, QLabel* notice) {
    // A label that is neither notice hides both and leaves an empty busy panel.
    notices.loading->setVisible(notice == notices.loading);
    notices.sending->setVisible(notice == notices.sending);
    return tz::ui::showBusy(notices.panel);
}

void EvaluationWindow::runSave(const std::function<ExchangeSave::Result()>& save, GradeGridModel* grid,
                               const std::function<void(const QString&)>& addLine) {
    try {
        // A tz::Error thrown by the save, such as EvaluationCycle::save with nothing loaded, lands
        // in the catch below and leaves both unsaved marks as they were.
        const ExchangeSave::Result result = save();
        // Only Sent clears the marks; any other outcome with an empty message passes silently, and
        // the work stays unsaved.
        if (result.outcome == ExchangeSave::Outcome::Sent) {
            if (grid)
                grid->setModified(false);
            // Clearing the cycle's mark is what repaints the save button, through the connection
            // made in followsCycle, when the mark changes.
            m_cycle->setModified(false);
        } else if (!result.message.isEmpty()) {
            // A busy lock is already among the save's own lines, as it stands.
            if (result.outcome != ExchangeSave::Outcome::Busy)
                addLine(result.message);
            Avisos::current().warn(this, result.message);
        }
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

bool EvaluationWindow::confirmChange(DiscardingChange change) {
    // Without a cycle nothing can be lost, so every change may go on.
    return !m_cycle || confirmDiscard(*m_cycle, change, this);
}

bool EvaluationWindow::mayLeave() {
    return confirmChange(DiscardingChange::Leave);
}

bool EvaluationWindow::settleLeaving() {
    // Settles once per showing: leave() followed by closeEvent, or reject after a settled exit,
    // passes without asking again until showEvent clears m_leaving.
    if (m_leaving)
        return true;
    // Once the session ends nobody is there to answer, and the work has been kept.
    if (!tz::ui::SessionEnd::underway() && !mayLeave())
        return false;
    m_leaving = true;
    // Reset drops the loaded channel and the unsaved mark, so exec's fallback then finds nothing
    // to keep.
    if (m_cycle)
        m_cycle->reset();
    return true;
}

void EvaluationWindow::keepTypedWork() {
    // Open cell editors are committed first, so the value being typed counts as work.
    tz::ui::SessionEnd::commitOpenEditors(this);
    if (tz::ui::BusyWindow::isBusy(this))
        return;
    keepUnsavedWork();
}

int EvaluationWindow::exec() {
    const int result = QDialog::exec();
    // The loop ended without settled leaving (the window hidden or the program's loops quit) and
    // work remains: keep it rather than lose it. A session end has already kept it through the
    // hook, hence the underway check.
    if (!m_leaving && !tz::ui::SessionEnd::underway() && hayCambios()) {
        try {
            keepTypedWork();
        } catch (const tz::Error& error) {
            // No parent is given because the window's loop is over and it may already be hidden.
            Avisos::current().error(nullptr, error.message());
        }
    }
    return result;
}

void EvaluationWindow::leave() {
    // close() then reaches closeEvent, where settleLeaving returns true at once because m_leaving
    // is set.
    if (settleLeaving())
        close();
}

void EvaluationWindow::showHelp(const QString& subject, const QStringList& lines) {
    // Without a window opener in the run context, help, report cards and competences do nothing.
    if (m_context.windows)
        m_context.windows->showHelp(this, subject, lines);
}

void EvaluationWindow::openReportCards(const ReportCardRequest& request) {
    if (m_context.windows)
        m_context.windows->openReportCards(this, m_context, request);
}

void EvaluationWindow::openCompetences() {
    if (m_context.windows)
        m_context.windows->openCompetences(this, m_context);
}

void EvaluationWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, such as the window restored from minimized, is not a new showing and
    // keeps the flags.
    if (event->spontaneous())
        return;
    // Each programmatic show starts a new showing: leaving must be settled again and closing() may
    // run again.
    m_leaving = false;
    m_closed = false;
    // FormShow runs on the first show only, even when the dialog is shown again later.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void EvaluationWindow::closeEvent(QCloseEvent* event) {
    // A refused question keeps the window open.
    if (!settleLeaving()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape, and the close button through closeEvent, end here.
void EvaluationWindow::reject() {
    if (settleLeaving())
        QDialog::reject();
}

void EvaluationWindow::done(int result) {
    // The closing step may ask how the window ends.
    setResult(result);
    // done may be called more than once in a showing; m_closed keeps closing() to one run until
    // showEvent clears it.
    if (!m_closed) {
        m_closed = true;
        closing();
    }
    QDialog::done(result);
}

} // namespace tz::evaluation
