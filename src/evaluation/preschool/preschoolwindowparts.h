#pragma once

#include "evaluation/common/evaluationwindow.h"
#include "evaluation/common/exchangesave.h"
#include "evaluation/common/groupselection.h"
#include "exchange/transferrequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tz::evaluation {
class EvaluationCycle;
class ExchangeChannel;
class GradeGridModel;
struct DiscardQuestions;
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}

// What the pre-school grade and observation windows have alike.
namespace tz::preschool {

// The course selector: a box with one radio button per pre-school course ("I0" to "I5"), in one row.
struct CourseSelector {
    QWidget* box = nullptr;
    QList<QRadioButton*> buttons;
    QButtonGroup* group = nullptr;

    // Builds the box (object name `Rgcurso`) in `parent`.
    static CourseSelector create(QWidget* parent);
    // Offers only the group's courses: every other one disabled, the last of them checked (the first
    // course when there is none); the box is hidden when there is exactly one. Returns the index checked.
    int offer(const QStringList& courses);
    QString checked() const;
    void check(int index);
};

// The pre-school tutor's windows: the tutor's group, the choice of its course and of the
// evaluation, the captions of the identification, the status memo and the notice panel, and the
// load and save of the group's exchange file behind that notice. Each window keeps its grid, its
// file and its rules.
class PreschoolTutorWindow : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    ~PreschoolTutorWindow() override;

    // The identification alone: the window's captions and group; true when the teacher tutors a
    // pre-school group this school year.
    bool identificaTutor();
    bool isModified() const;

    QWidget* Rgcurso = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* P1 = nullptr;

protected:
    // The group and evaluation choices are named `groupName` and `evalName`; the identification is
    // that of `word`.
    PreschoolTutorWindow(const RunContext& context, QWidget* parent,
                         const tz::evaluation::DiscardQuestions& questions, const QString& word,
                         const char* groupName, const char* evalName);

    // The status memo, the captions that the identification fills and the notice panel, created
    // where the window's order of controls wants them.
    void addCaptions();

    // Edits since the load, or work saved here and not sent yet.
    virtual bool hasWorkToSend() const = 0;
    bool hasUnsentWork() const override;
    // Whatever was loaded belongs to another selection now: nothing of it may be saved.
    virtual void forgetLoad() = 0;

    // The first show: the centre checked (the identification's captions kept), then `enabled` enabled
    // and the tutor's group with its courses offered. False when there is no group to offer.
    bool checkCentre();
    bool offerGroup(const QList<QWidget*>& enabled);

    QString selectedCourse() const;
    QComboBox* groupChoice() const { return m_group; }
    QComboBox* evaluationChoice() const { return m_evaluation; }
    // A change of course or evaluation, asked first when it discards work; false when refused.
    void chooseCourse(int index);
    bool chooseEvaluation(int index);
    // The chosen selection; "Falta algún dato" told when part of it is missing.
    std::optional<tz::evaluation::GroupSelection> chosenSelection();

    void addLine(const QString& line);
    // The transfer status that writes into the memo.
    tz::exchange::TransferStatus status();
    // Loads the group's file `fileName` (transfers of `word`) into the cycle behind "Cargando
    // datos...", the exchange files of an earlier load removed first; `merge` takes the file as it
    // came. Throws tz::Error.
    tz::exchange::TransferResult load(const QString& word, const QString& fileName,
                                      const std::function<void(const QString& localFile)>& merge);
    // After "Los datos actuales se grabarán", runs `save` behind "Enviando datos...": a sent file
    // leaves the grid unmodified, one not sent says why, an error is told. False when the teacher
    // declined or the save failed with an error.
    bool askAndSave(const std::function<tz::evaluation::ExchangeSave::Result()>& save);
    // However the window closes, no exchange file stays behind.
    void closing() override;

    std::unique_ptr<tz::evaluation::GradeGridModel> m_grid;
    std::unique_ptr<tz::exchange::ServerConnection> m_connection;
    std::unique_ptr<tz::evaluation::EvaluationCycle> m_cycle;

private:
    QString m_word;
    CourseSelector m_courses;
    QComboBox* m_group = nullptr;
    QComboBox* m_evaluation = nullptr;
    int m_lastCourse = -1;
    int m_lastEval = -1;
    bool m_restoring = false;
};

} // namespace tz::preschool
