#pragma once

#include "data/runcontext.h"
#include "planeditor.h"
#include "planrecord.h"
#include "planreport.h"
#include "platform/ui/limitedtextedit.h"
#include "platform/ui/sectioneditor.h"

#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The plan of one student, one school year and one plan type: its sections on tabs, the area plans
// of a recovery plan, and its model printed, previewed or exported to PDF or Word. The same window,
// read-only and fed with a plan of another file, is last year's plan viewer.
//
// Leaving asks first whenever the sections or the area plans on screen differ from what was loaded
// or last stored, however they got there; nothing differs once "GUARDAR" has stored them. A session's
// end stores the screen whole, incomplete area slots included; the area tabs name the stored slots
// that are incomplete, and opening such a plan says so.
class Tfrmplaneslomloe : public tz::ui::SectionEditor {
    Q_OBJECT

public:
    using PlanEditorRequest = tz::supportplans::PlanEditorRequest;

    // The editor: finds or creates the plan in `plans`. Throws tz::Error when the file cannot be read.
    Tfrmplaneslomloe(const RunContext& context, tz::supportplans::PlanDatabase& plans,
                     const PlanEditorRequest& request, QWidget* parent = nullptr);
    ~Tfrmplaneslomloe() override;

    // True once "GUARDAR" was pressed: the hub has something to send.
    bool changesToSend() const { return m_changesToSend; }

    // The report values of the current screen (and of the saved area plans).
    tz::supportplans::editor::PlanReportValues reportValues() const;

    // Controls, by the names the hub's and the tests' code use.
    QLabel* lblplan = nullptr;
    QLabel* lblalumno = nullptr;
    QLabel* lblanno = nullptr;
    QLabel* lmemo1 = nullptr;
    QComboBox* CbAnno = nullptr;
    QTabWidget* Ficha = nullptr;
    std::array<tz::ui::LimitedTextEdit*, tz::supportplans::editor::kSectionCount> memos{};
    QTabWidget* PC1 = nullptr;
    std::array<QComboBox*, tz::supportplans::editor::kAreaSlots> areaLists{};
    std::array<QComboBox*, tz::supportplans::editor::kAreaSlots> teacherLists{};
    std::array<QLabel*, tz::supportplans::editor::kAreaSlots> dniLabels{};
    std::array<QPlainTextEdit*, tz::supportplans::editor::kAreaSlots> areaTexts{};
    QPushButton* btngrabar = nullptr; // "GUARDAR"
    QPushButton* RzBitBtn1 = nullptr; // "SALIR"
    QPushButton* RzBitBtn3 = nullptr; // "Imprimir modelo"
    QPushButton* RzBitBtn2 = nullptr; // "Generar PDF"
    QPushButton* RzBitBtn4 = nullptr; // "Generar WORD"

    void btngrabarClick();
    void RzBitBtn1Click();
    void RzBitBtn3Click();
    void RzBitBtn2Click() { exportTo(QStringLiteral("pdf")); }
    void RzBitBtn4Click() { exportTo(QStringLiteral("docx")); }

protected:
    // The viewer: the plan's texts and area plans as read from last year's file, shown read-only;
    // `areaSlotsShown` slots on screen, every area plan in print.
    struct ViewedPlan {
        tz::supportplans::editor::Sections sections;
        QList<tz::supportplans::editor::AreaPlan> areas;
        int areaSlotsShown = 5;
    };
    Tfrmplaneslomloe(const RunContext& context, const PlanEditorRequest& request, const ViewedPlan& plan,
                     QWidget* parent);

    bool hasUnsavedText() const override;
    void storeUnsavedText() override;
    void showEvent(QShowEvent* event) override;
    // Every way out ends here: the plan this opening created goes again when nothing was stored in it.
    void done(int result) override;

private:
    // What the screen holds of the plan: what "GUARDAR" stores.
    struct ScreenPlan {
        tz::supportplans::editor::Sections sections;
        tz::supportplans::editor::AreaSlots areas;
        friend bool operator==(const ScreenPlan&, const ScreenPlan&) = default;
    };

    void build(int areaSlotsShown);
    void showPlanTabs();
    void showSections(const tz::supportplans::editor::Sections& sections);
    void showAreas(const QList<tz::supportplans::editor::AreaPlan>& areas);
    void fillTeacherList(int slot, const QString& dni);
    tz::supportplans::editor::Sections screenSections() const;
    tz::supportplans::editor::AreaSlots screenAreas() const;
    ScreenPlan screenPlan() const { return {screenSections(), screenAreas()}; }
    // Saves the screen and records what of it is stored now. Throws tz::Error.
    tz::supportplans::editor::PlanRecord::SaveResult store();
    void exportTo(const QString& extension);
    void keepTypedText();
    // The area tabs of the stored slots that are incomplete say so.
    void nameIncompleteSlots();
    void tellIncompleteSlots();
    QString& exportFolder() const;

    RunContext m_context;
    PlanEditorRequest m_request;
    bool m_viewer = false;
    std::unique_ptr<tz::supportplans::editor::PlanRecord> m_record;
    QList<tz::supportplans::editor::AreaPlan> m_viewedAreas;
    QList<tz::supportplans::editor::Teacher> m_teachers;
    tz::supportplans::editor::StudentDetails m_student;
    ScreenPlan m_stored; // the screen as loaded or last stored
    bool m_changesToSend = false;
    bool m_shown = false;
    std::shared_ptr<void> m_sessionEnd;
};
