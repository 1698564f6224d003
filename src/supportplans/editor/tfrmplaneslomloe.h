#pragma once

#include "data/runcontext.h"
#include "planeditor.h"
#include "planrecord.h"
#include "planreport.h"
#include "platform/ui/limitedtextedit.h"

#include <memory>
#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The plan of one student, one school year and one plan type: its sections on tabs, the area plans
// of a recovery plan, and its model printed, previewed or exported to PDF or Word. The same window,
// read-only and fed with a plan of another file, is last year's plan viewer.
class Tfrmplaneslomloe : public QDialog {
    Q_OBJECT

public:
    using PlanEditorRequest = tz::supportplans::PlanEditorRequest;

    // The editor: finds or creates the plan in `plans`. Throws tz::Error when the file cannot be read.
    Tfrmplaneslomloe(const RunContext& context, tz::supportplans::PlanDatabase& plans,
                     const PlanEditorRequest& request, QWidget* parent = nullptr);
    ~Tfrmplaneslomloe() override;

    // True once "GUARDAR" was pressed: the hub has something to send.
    bool changesToSend() const { return m_changesToSend; }
    int keyCount() const { return m_keyCount; }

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

    // Escape and the window's close button leave as "SALIR" does.
    void reject() override;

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

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(int areaSlotsShown);
    void showPlanTabs();
    void showSections(const tz::supportplans::editor::Sections& sections);
    void showAreas(const QList<tz::supportplans::editor::AreaPlan>& areas);
    void fillTeacherList(int slot, const QString& dni);
    tz::supportplans::editor::Sections screenSections() const;
    tz::supportplans::editor::AreaSlots screenAreas() const;
    void exportTo(const QString& extension);
    void keepTypedText();
    QString& exportFolder() const;

    RunContext m_context;
    PlanEditorRequest m_request;
    bool m_viewer = false;
    std::unique_ptr<tz::supportplans::editor::PlanRecord> m_record;
    QList<tz::supportplans::editor::AreaPlan> m_viewedAreas;
    QList<tz::supportplans::editor::Teacher> m_teachers;
    tz::supportplans::editor::StudentDetails m_student;
    int m_keyCount = 0;
    bool m_changesToSend = false;
    std::shared_ptr<void> m_sessionEnd;
};
