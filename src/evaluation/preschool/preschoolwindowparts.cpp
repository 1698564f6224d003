/*
 * Provides the course radio buttons and the shared base of the pre-school tutor windows.
 * CourseSelector makes one radio button per pre-school course, with each button's id equal to its
 * index in preschoolCourses(), and enables only the courses of the teacher's group.
 * PreschoolTutorWindow identifies the teacher, offers the one group, and asks before a course or
 * evaluation change discards work. m_lastCourse and m_lastEval hold the choices to fall back to.
 * Loading and saving run through the EvaluationCycle and the server connection, with P1 shown as a
 * busy notice meanwhile.
 */
#include "preschoolwindowparts.h"

#include "evaluation/common/compruebacentro.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "exchange/serverconnection.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>

namespace tz::preschool {

CourseSelector CourseSelector::create(QWidget* parent) {
    CourseSelector selector;
    selector.box = new QGroupBox(parent);
    selector.box->setObjectName(QStringLiteral("Rgcurso"));
    auto* row = new QHBoxLayout(selector.box);
    // The button group is parented to the window, not the box. Each button's id is its index, so
    // idClicked hands chooseCourse an index into buttons.
    selector.group = new QButtonGroup(parent);
    for (const QString& curso : preschoolCourses()) {
        auto* radio = new QRadioButton(curso, selector.box);
        radio->setObjectName(QStringLiteral("Rgcurso") + curso);
        selector.group->addButton(radio, int(selector.buttons.size()));
        row->addWidget(radio);
        selector.buttons.append(radio);
    }
    return selector;
}

// Disables every course and then enables each listed course that preschoolCourses() knows,
// skipping unknown names. The highest known index is checked and returned. If the listed courses
// sit at indexes 1 and 2, index 2 is checked. If no course is known, index 0 is checked while it
// stays disabled.
int CourseSelector::offer(const QStringList& courses) {
    for (QRadioButton* radio : std::as_const(buttons))
        radio->setEnabled(false);
    int last = 0;
    for (const QString& curso : courses) {
        const int index = int(preschoolCourses().indexOf(curso));
        if (index < 0)
            continue;
        buttons[index]->setEnabled(true);
        last = index;
    }
    check(last);
    // The box is hidden when exactly one name was offered, since there is nothing to choose.
    box->setVisible(courses.size() != 1);
    return last;
}

// The caption is returned in upper case. With nothing checked it returns an empty string, which
// chosenSelection reports as missing data.
QString CourseSelector::checked() const {
    for (QRadioButton* radio : buttons) {
        if (radio->isChecked())
            return radio->text().toUpper();
    }
    return {};
}

void CourseSelector::check(int index) {
    // An index outside the buttons is ignored.
    if (index >= 0 && index < buttons.size())
        buttons[index]->setChecked(true);
}

PreschoolTutorWindow::PreschoolTutorWindow(const RunContext& context, QWidget* parent,
                                           const tz::evaluation::DiscardQuestions& questions,
                                           const QString& word, const char* groupName, const char* evalName)
    : EvaluationWindow(context, parent), m_grid(std::make_unique<tz::evaluation::GradeGridModel>()),
      m_connection(std::make_unique<tz::exchange::ServerConnection>(context.server, this)),
      m_cycle(std::make_unique<tz::evaluation::EvaluationCycle>(context.school, questions)) {
    m_courses = CourseSelector::create(this);
    Rgcurso = m_courses.box;
    connect(m_courses.group, &QButtonGroup::idClicked, this, &PreschoolTutorWindow::chooseCourse);
    m_group = tz::ui::named(new QComboBox(this), groupName);
    m_group->setEnabled(false);
    m_evaluation = tz::ui::named(new QComboBox(this), evalName);
    m_evaluation->addItems(preschoolEvaluations());
    // Starts with no evaluation chosen, so chosenSelection warns until the teacher picks one.
    m_evaluation->setCurrentIndex(-1);
    m_word = word;
}

PreschoolTutorWindow::~PreschoolTutorWindow() = default;

void PreschoolTutorWindow::addCaptions() {
    Memo1 = statusMemo();
    lblcurso = tz::ui::named(new QLabel(this), "lblcurso");
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    lblgrupo = tz::ui::hiddenLabel(this, "lblgrupo");
    P1 = tz::ui::named(new QLabel(this), "P1");
    P1->setAlignment(Qt::AlignCenter);
    P1->setStyleSheet(
        QStringLiteral("background: #fff8c0; border: 1px solid gray; padding: 8px; font-weight: bold"));
    // P1 stays hidden until load or askAndSave shows it through showBusy.
    P1->hide();
    identifiesAs(m_word, {.addStatusLine = [this](const QString& line) { addLine(line); },
                          .group = lblgrupo,
                          .groupCaption = lblgrupo2,
                          .teacherCaption = lblprofesor});
}

bool PreschoolTutorWindow::identificaTutor() {
    return identify();
}

bool PreschoolTutorWindow::isModified() const {
    return m_cycle->isModified();
}

bool PreschoolTutorWindow::hasUnsentWork() const {
    return hasWorkToSend();
}

bool PreschoolTutorWindow::checkCentre() {
    // The captions are saved and cleared while the centre is checked. They come back only when the
    // check passes, so after a failure they stay empty.
    const QString teacher = lblprofesor->text();
    const QString group = lblgrupo2->text();
    lblprofesor->clear();
    lblgrupo2->clear();
    lblcurso->clear();
    if (!tz::evaluation::compruebaCentro(this, m_context.school, m_context.centre))
        return false;
    // The identification's captions stay visible: the window shows whom it works as.
    lblprofesor->setText(teacher);
    lblgrupo2->setText(group);
    return true;
}

bool PreschoolTutorWindow::offerGroup(const QList<QWidget*>& enabled) {
    const QString grupo = lblgrupo->text();
    // Without an identified group nothing is enabled and the caller gets false.
    if (grupo.isEmpty())
        return false;
    for (QWidget* w : enabled)
        w->setEnabled(true);
    m_group->clear();
    m_group->addItem(grupo);
    m_group->setCurrentIndex(0);
    try {
        // If the courses cannot be read, the teacher is told they are not a pre-school teacher.
        // The group is still offered and true is returned.
        m_lastCourse = m_courses.offer(coursesOfGroup(m_context.school, m_context.schoolYear, grupo));
        lblcurso->setText(QStringLiteral("Curso: ") + selectedCourse());
    } catch (const tz::Error&) {
        Avisos::current().error(this, QStringLiteral("Profesor que no es de Infantil"));
    }
    return true;
}

QString PreschoolTutorWindow::selectedCourse() const {
    return m_courses.checked();
}

void PreschoolTutorWindow::chooseCourse(int index) {
    // Calls that arrive while the previous course is being put back are ignored.
    if (m_restoring)
        return;
    // Clicking the current course again does nothing when there are changes. Without changes it
    // falls through to forgetLoad.
    if (index == m_lastCourse && m_cycle->isModified())
        return;
    // A different course asks first. A refusal checks the previous course again with m_restoring
    // raised.
    if (index != m_lastCourse && !confirmChange(tz::evaluation::DiscardingChange::Course)) {
        m_restoring = true;
        m_courses.check(m_lastCourse);
        m_restoring = false;
        return;
    }
    m_lastCourse = index;
    lblcurso->setText(QStringLiteral("Curso: ") + selectedCourse());
    forgetLoad();
}

bool PreschoolTutorWindow::chooseEvaluation(int index) {
    if (index != m_lastEval && !confirmChange(tz::evaluation::DiscardingChange::Evaluation)) {
        // On refusal the combo goes back to the previous evaluation and false tells the caller to
        // stop.
        m_evaluation->setCurrentIndex(m_lastEval);
        return false;
    }
    m_lastEval = index;
    forgetLoad();
    return true;
}

std::optional<tz::evaluation::GroupSelection> PreschoolTutorWindow::chosenSelection() {
    // The group is uppercased. The course and evaluation come from the current choices, either of
    // which may be empty.
    const tz::evaluation::GroupSelection selection{m_context.schoolYear, m_group->currentText().toUpper(),
                                                   selectedCourse(), m_evaluation->currentText()};
    if (selection.curso.isEmpty() || selection.grupo.isEmpty() || selection.nEval.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta algún dato\r\nGrupo\r\nCurso\r\nEvaluación"));
        return std::nullopt;
    }
    return selection;
}

void PreschoolTutorWindow::addLine(const QString& line) {
    Memo1->appendPlainText(line);
}

tz::exchange::TransferStatus PreschoolTutorWindow::status() {
    tz::exchange::TransferStatus status;
    status.addLine = [this](const QString& line) { addLine(line); };
    return status;
}

tz::exchange::TransferResult PreschoolTutorWindow::load(const QString& word, const QString& fileName,
                                                        const std::function<void(const QString&)>& merge) {
    // Exchange files left from earlier work are removed before a new transfer.
    removeExchangeFiles();
    auto channel = exchangeChannel(tz::exchange::TransferRequest{word, fileName, m_context.centre}, status(),
                                   *m_connection);
    // The raw pointer is taken before channel is moved into the cycle, so the merge callback can
    // still ask it for the local file's path.
    tz::evaluation::ExchangeChannel* raw = channel.get();
    P1->setText(QStringLiteral("Cargando datos..."));
    const auto notice = tz::ui::showBusy(P1);
    // notice lives until this return, so P1 shows while the whole load runs.
    return m_cycle->load(std::move(channel), [raw, &merge] { merge(raw->localFile()); });
}

bool PreschoolTutorWindow::askAndSave(const std::function<tz::evaluation::ExchangeSave::Result()>& save) {
    if (!Avisos::current().ask(this, QStringLiteral("Atención"),
                               QStringLiteral("Los datos actuales se grabarán.\n¿Desea continuar?")))
        return false;
    P1->setText(QStringLiteral("Enviando datos..."));
    // Declared before notice, so notice is destroyed first and the save button is repainted on
    // every exit, including an exception.
    const auto after = qScopeGuard([this] { paintSaveButton(); });
    const auto notice = tz::ui::showBusy(P1);
    try {
        const tz::evaluation::ExchangeSave::Result result = save();
        // Only a sent save clears the grid's modified state. Any other outcome shows its message,
        // if it has one, and still returns true.
        if (result.outcome == tz::evaluation::ExchangeSave::Outcome::Sent)
            m_grid->setModified(false);
        else if (!result.message.isEmpty())
            Avisos::current().warn(this, result.message);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return false;
    }
    return true;
}

void PreschoolTutorWindow::closing() {
    // The cycle is reset first. A failure to remove the files is shown to the teacher rather than
    // thrown out of closing.
    m_cycle->reset();
    try {
        removeExchangeFiles();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

} // namespace tz::preschool
