#include "exchange/databasesyncstate.h"
#include "planfixture.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/ui/avisos.h"
#include "platform/ui/sessionend.h"
#include "supportplans/editor/tfrmplaneslomloe.h"
#include "typedareaslots.h"

#include <functional>
#include <gtest/gtest.h>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tz::supportplans::editor;
using tz::test::SlotState;

namespace {

class PlanEditorWindowTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    tz::test::PlanFile file{folder.path()};
    tz::test::PlanSchool school;
    ScriptedAvisos avisos;

    RunContext context() const {
        RunContext run;
        run.school = school.db();
        run.schoolYear = QStringLiteral("2025/2026");
        return run;
    }
    Tfrmplaneslomloe::PlanEditorRequest request(const QString& tipo) const {
        Tfrmplaneslomloe::PlanEditorRequest r;
        r.schoolYear = QStringLiteral("2025/2026");
        r.numero = QStringLiteral("100201");
        r.tipo = tipo;
        r.programme = QStringLiteral("Plan de recuperación");
        r.alumno = QStringLiteral("García López, Ana");
        r.tutorLine = QStringLiteral("Tutor autorizado: Pedro Gómez Sanz");
        return r;
    }
};

// The recovery plan of the fixture student: sections typed, two area plans, saved, reopened.
TEST_F(PlanEditorWindowTest, TypesSavesAndReopensARecoveryPlan) {
    {
        Tfrmplaneslomloe window(context(), file.plans(), request(QStringLiteral("104")));
        window.show();
        EXPECT_EQ(window.lmemo1->text(), QStringLiteral("N"));
        EXPECT_EQ(window.lblplan->text(), QStringLiteral("PLAN DE RECUPERACIÓN"));
        EXPECT_FALSE(window.Ficha->isTabVisible(5)); // "Plan trabajo"
        EXPECT_TRUE(window.Ficha->isTabVisible(6));  // "Áreas objeto Recup"
        EXPECT_TRUE(window.Ficha->isTabVisible(8));  // "Plan->Área"
        EXPECT_EQ(window.CbAnno->count(), 2);
        EXPECT_EQ(window.CbAnno->itemText(1), QStringLiteral("2026/2027"));

        QTest::keyClicks(window.memos[0], QStringLiteral("Repite segundo"));
        window.areaLists[0]->setCurrentText(QStringLiteral("Matemáticas"));
        window.teacherLists[0]->setCurrentIndex(
            window.teacherLists[0]->findData(QStringLiteral("22222222B")));
        EXPECT_EQ(window.dniLabels[0]->text(), QStringLiteral("22222222B"));
        window.areaTexts[0]->setPlainText(QStringLiteral("Tablas de multiplicar"));
        window.areaLists[2]->setCurrentText(QStringLiteral("Música"));
        window.areaTexts[2]->setPlainText(QStringLiteral("Ritmo"));
        QTest::mouseClick(window.btngrabar, Qt::LeftButton);
        EXPECT_EQ(avisos.texts().value(0), QStringLiteral("Datos guardados correctamente"));
        EXPECT_TRUE(window.changesToSend());
        QTest::mouseClick(window.RzBitBtn1, Qt::LeftButton);
        EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    }
    EXPECT_EQ(file.count(QStringLiteral("planeslomloe"), QStringLiteral("T1 = 'Repite segundo'")), 1);

    Tfrmplaneslomloe again(context(), file.plans(), request(QStringLiteral("104")));
    EXPECT_EQ(again.lmemo1->text(), QStringLiteral("S"));
    EXPECT_EQ(again.memos[0]->toPlainText(), QStringLiteral("Repite segundo"));
    EXPECT_EQ(again.areaLists[1]->currentText(), QStringLiteral("Música")); // slot 2 was empty
    EXPECT_EQ(again.teacherLists[0]->currentText(), QStringLiteral("ÑÚÑEZ ALBA, LUCÍA"));
    EXPECT_EQ(again.dniLabels[0]->text(), QStringLiteral("22222222B"));
}

// Escape and the close button of the window's frame leave as "SALIR" does: with nothing typed they
// leave at once; after typing they ask first, "No" keeps the window and the text, "Yes" leaves and the
// unsaved new plan goes.
TEST_F(PlanEditorWindowTest, EscapeAndTheCloseButtonAskAsSalirDoes) {
    for (const bool closeButton : {false, true}) {
        SCOPED_TRACE(closeButton ? "the close button" : "Escape");
        avisos.questionsAsked.clear();
        Tfrmplaneslomloe window(context(), file.plans(), request(QStringLiteral("102")));
        window.show();
        const auto leave = [&] {
            if (closeButton) {
                QCloseEvent event; // as the window system sends it
                QCoreApplication::sendEvent(window.windowHandle(), &event);
            } else {
                QTest::keyClick(window.memos[1], Qt::Key_Escape);
            }
        };
        avisos.questionAnswers = {false, true};
        leave(); // nothing typed: leaves at once, as "SALIR" would
        EXPECT_TRUE(avisos.questionsAsked.isEmpty());
        EXPECT_FALSE(window.isVisible());

        window.show();
        QTest::keyClicks(window.memos[1], QStringLiteral("Lee despacio"));
        leave();
        EXPECT_EQ(
            avisos.questionsAsked,
            QStringList{QStringLiteral("No ha pulsado el botón \"GUARDAR\".\n¿Desea salir sin guardar?")});
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.memos[1]->toPlainText(), QStringLiteral("Lee despacio"));
        leave();
        EXPECT_EQ(avisos.questionsAsked.size(), 2);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 0);
    }
}

// Everything on screen that "GUARDAR" stores: the sections, and each area slot's area, text and teacher.
QStringList screenOf(const Tfrmplaneslomloe& window) {
    QStringList screen;
    for (const QPlainTextEdit* memo : window.memos)
        screen << memo->toPlainText();
    for (size_t slot = 0; slot < window.areaLists.size(); ++slot)
        screen << window.areaLists[slot]->currentText() << window.areaTexts[slot]->toPlainText()
               << window.dniLabels[slot]->text();
    return screen;
}

const QString kPasted = QStringLiteral("Necesita apoyo en la lectura comprensiva. ").repeated(100);

void dropText(QPlainTextEdit* box, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPoint at = box->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box->viewport(), &drop);
}

// A way something gets onto the screen of a plan, new unless `stored`; returns the widget it went into.
struct WayIn {
    const char* name;
    const char* tipo;
    bool differs; // whether the screen then differs from what was loaded or last stored
    std::function<QWidget*(Tfrmplaneslomloe&)> enter;
    bool stored = false; // the plan is stored before the editor opens (storeRecoveryPlan)
};

// A recovery plan stored before the editor opens: two sections and two area slots.
void storeRecoveryPlan(tz::supportplans::PlanDatabase& plans) {
    tz::supportplans::Plan plan{QStringLiteral("2025"), QStringLiteral("100201"), QStringLiteral("104"), {}};
    plan.textos[0] = QStringLiteral("Repite segundo");
    plan.textos[6] = QStringLiteral("Matemáticas y Música");
    plans.guardaPlan(plan);
    plans.guardaMaterias(
        QStringLiteral("2025"), QStringLiteral("100201"),
        {{QStringLiteral("Matemáticas"), QStringLiteral("Tablas"), QStringLiteral("22222222B")},
         {QStringLiteral("Música"), QStringLiteral("Ritmo"), QString()}});
}

// Every row of the plan file's plans and area plans, to compare the file before and after.
QStringList planRows(const QSqlDatabase& db) {
    QStringList rows;
    for (const char* sql :
         {"SELECT anno, numero, tipo, T1, T2, T3, T4, T5, T6, T7, T8 FROM planeslomloe "
          "ORDER BY rowid",
          "SELECT anno, numero, materia, plan, profesor FROM planmatelomloe ORDER BY rowid"}) {
        QSqlQuery q = tz::db::run(db, QLatin1String(sql));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << values.join(u'|');
        }
    }
    return rows;
}

const std::vector<WayIn>& waysIn() {
    static const std::vector<WayIn> ways{
        {"ThreeKeys", "102", true,
         [](Tfrmplaneslomloe& w) {
             QTest::keyClicks(w.memos[1], QStringLiteral("abc"));
             return w.memos[1];
         }},
        {"CtrlV", "102", true,
         [](Tfrmplaneslomloe& w) {
             QGuiApplication::clipboard()->setText(kPasted);
             QTest::keyClick(w.memos[1], Qt::Key_V, Qt::ControlModifier);
             return w.memos[1];
         }},
        {"PasteWithoutKeys", "102", true,
         [](Tfrmplaneslomloe& w) {
             QGuiApplication::clipboard()->setText(kPasted);
             w.memos[1]->paste(); // the context menu's paste, or a middle click
             return w.memos[1];
         }},
        {"Drop", "102", true,
         [](Tfrmplaneslomloe& w) {
             dropText(w.memos[1], kPasted);
             return w.memos[1];
         }},
        {"TypedAndDeletedBack", "102", false,
         [](Tfrmplaneslomloe& w) {
             QTest::keyClicks(w.memos[1], QStringLiteral("xyz"));
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(w.memos[1], Qt::Key_Backspace);
             return w.memos[1];
         }},
        {"AreaPlanPasted", "104", true,
         [](Tfrmplaneslomloe& w) {
             QGuiApplication::clipboard()->setText(kPasted);
             w.areaTexts[0]->paste();
             return w.areaTexts[0];
         }},
        {"AreaChosen", "104", true,
         [](Tfrmplaneslomloe& w) {
             w.areaLists[0]->setCurrentIndex(w.areaLists[0]->findText(QStringLiteral("Música")));
             return w.areaLists[0];
         }},
        {"TeacherChosen", "104", true,
         [](Tfrmplaneslomloe& w) {
             w.teacherLists[0]->setCurrentIndex(w.teacherLists[0]->findData(QStringLiteral("22222222B")));
             return w.teacherLists[0];
         }},
        {"StoredPlanLoaded", "104", false,
         [](Tfrmplaneslomloe& w) {
             // The lists of a loaded slot are entered and left without a change.
             w.areaLists[1]->setCurrentIndex(w.areaLists[1]->currentIndex());
             return w.areaTexts[1];
         },
         true},
        {"StoredPlanAreaTyped", "104", true,
         [](Tfrmplaneslomloe& w) {
             w.areaTexts[1]->moveCursor(QTextCursor::End);
             QTest::keyClicks(w.areaTexts[1], QStringLiteral(" y canto"));
             return w.areaTexts[1];
         },
         true},
        {"TypedAgainAfterGuardar", "104", true,
         [](Tfrmplaneslomloe& w) {
             QTest::keyClicks(w.memos[0], QStringLiteral("Guardado"));
             w.areaLists[0]->setCurrentIndex(w.areaLists[0]->findText(QStringLiteral("Música")));
             w.areaTexts[0]->setPlainText(QStringLiteral("Ritmo"));
             QTest::mouseClick(w.btngrabar, Qt::LeftButton);
             QTest::keyClicks(w.areaTexts[0], QStringLiteral(" y canto"));
             return w.areaTexts[0];
         }},
    };
    return ways;
}

enum class WayOut { Salir, Escape, CloseButton };

class LeavingThePlanEditor : public PlanEditorWindowTest,
                             public ::testing::WithParamInterface<std::tuple<int, WayOut>> {
protected:
    static void leave(Tfrmplaneslomloe& window, QWidget* box) {
        switch (std::get<1>(GetParam())) {
        case WayOut::Salir:
            QTest::mouseClick(window.RzBitBtn1, Qt::LeftButton);
            break;
        case WayOut::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case WayOut::CloseButton: {
            QCloseEvent event; // as the window system sends it
            QCoreApplication::sendEvent(window.windowHandle(), &event);
            break;
        }
        }
    }
};

// However the screen came to differ from the plan as loaded or last stored, leaving asks: "No" keeps
// the window and what it holds, "Sí" leaves and stores nothing more. A screen that holds the plan as
// loaded or stored leaves at once.
TEST_P(LeavingThePlanEditor, AsksExactlyWhenTheScreenDiffersFromTheLoadedPlan) {
    const WayIn& way = waysIn().at(size_t(std::get<0>(GetParam())));
    if (way.stored)
        storeRecoveryPlan(file.plans());
    const QStringList before = planRows(file.db());
    Tfrmplaneslomloe window(context(), file.plans(), request(QLatin1String(way.tipo)));
    window.show();
    EXPECT_EQ(window.Ficha->isTabVisible(8), isRecoveryPlan(QLatin1String(way.tipo))); // "Plan->Área"
    const QStringList loaded = screenOf(window);
    if (way.stored) {
        EXPECT_EQ(loaded.mid(0, 1), QStringList{QStringLiteral("Repite segundo")});
        EXPECT_EQ(loaded.mid(8, 6), (QStringList{QStringLiteral("Matemáticas"), QStringLiteral("Tablas"),
                                                 QStringLiteral("22222222B"), QStringLiteral("Música"),
                                                 QStringLiteral("Ritmo"), QString()}));
    }
    QWidget* box = way.enter(window);
    const QStringList entered = screenOf(window);
    ASSERT_EQ(entered != loaded, way.differs);
    const QStringList storedBeforeLeaving = planRows(file.db());
    const bool guardar = avisos.texts() == QStringList{QStringLiteral("Datos guardados correctamente")};
    ASSERT_TRUE(guardar || avisos.shown.isEmpty()) << avisos.texts().join(u'|').toStdString();
    avisos.shown.clear();

    avisos.questionAnswers = {false, true};
    leave(window, box);
    if (way.differs) {
        EXPECT_EQ(
            avisos.questionsAsked,
            QStringList{QStringLiteral("No ha pulsado el botón \"GUARDAR\".\n¿Desea salir sin guardar?")});
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(screenOf(window), entered);
        leave(window, box);
        EXPECT_EQ(avisos.questionsAsked.size(), 2);
    } else {
        EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    }
    EXPECT_FALSE(window.isVisible());
    // What was stored before leaving stays; a new plan in which nothing was stored goes.
    EXPECT_EQ(planRows(file.db()), way.stored || guardar ? storedBeforeLeaving : before);
    EXPECT_EQ(window.changesToSend(), guardar);
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'|').toStdString();
}

std::string caseName(const ::testing::TestParamInfo<LeavingThePlanEditor::ParamType>& info) {
    static const char* const waysOut[] = {"Salir", "Escape", "CloseButton"};
    return std::string(waysIn().at(size_t(std::get<0>(info.param))).name) + "_" +
           waysOut[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(WaysInByWaysOut, LeavingThePlanEditor,
                         ::testing::Combine(::testing::Range(0, int(waysIn().size())),
                                            ::testing::Values(WayOut::Salir, WayOut::Escape,
                                                              WayOut::CloseButton)),
                         caseName);

// Only what "GUARDAR" did store stops counting as different: a store the file refused, an area slot
// left incomplete (the sections are stored, the area plans are not) and a plan emptied on screen
// (nothing is stored) still ask on the way out.
TEST_F(PlanEditorWindowTest, WhatGuardarCouldNotStoreStillAsks) {
    struct Case {
        const char* name;
        const char* tipo;
        std::function<void(Tfrmplaneslomloe&)> edit;
        QString told; // what "GUARDAR" says, or part of it
        bool asks;
    };
    const std::vector<Case> cases{
        {"stored", "104",
         [](Tfrmplaneslomloe& w) {
             QGuiApplication::clipboard()->setText(kPasted);
             w.memos[0]->paste();
             w.areaLists[0]->setCurrentIndex(w.areaLists[0]->findText(QStringLiteral("Música")));
             w.areaTexts[0]->paste();
         },
         QStringLiteral("Datos guardados correctamente"), false},
        {"refused by the file", "102",
         [this](Tfrmplaneslomloe& w) {
             tz::db::run(file.db(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON planeslomloe "
                                                   "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
             w.memos[0]->setPlainText(QStringLiteral("Lee despacio"));
         },
         QStringLiteral("disco lleno"), true},
        {"an area slot incomplete", "104",
         [](Tfrmplaneslomloe& w) {
             w.memos[0]->setPlainText(QStringLiteral("Lee despacio"));
             w.areaLists[0]->setCurrentIndex(w.areaLists[0]->findText(QStringLiteral("Música")));
         },
         PlanRecord::incompleteAreaMessage(1), true},
        {"emptied", "102", [](Tfrmplaneslomloe& w) { w.memos[2]->clear(); },
         QStringLiteral("Todos los apartados está vacíos, no se grabará nada."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file.plans().guardaPlan({QStringLiteral("2025"),
                                 QStringLiteral("100201"),
                                 QStringLiteral("102"),
                                 {{{}, {}, QStringLiteral("Vive con sus abuelos")}}});
        avisos.shown.clear();
        avisos.questionsAsked.clear();
        Tfrmplaneslomloe window(context(), file.plans(), request(QLatin1String(c.tipo)));
        window.show();
        c.edit(window);
        QTest::mouseClick(window.btngrabar, Qt::LeftButton);
        ASSERT_EQ(avisos.shown.size(), 1);
        EXPECT_TRUE(avisos.shown.front().text.contains(c.told)) << avisos.texts().join(u'|').toStdString();
        avisos.questionAnswers = {false};
        QTest::mouseClick(window.RzBitBtn1, Qt::LeftButton);
        EXPECT_EQ(avisos.questionsAsked.size(), c.asks ? 1 : 0);
        EXPECT_EQ(window.isVisible(), c.asks);
        tz::db::run(file.db(), QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
        tz::db::run(file.db(), QStringLiteral("DELETE FROM planeslomloe"));
        tz::db::run(file.db(), QStringLiteral("DELETE FROM planmatelomloe"));
    }
}

// When the session ends nobody can press "GUARDAR": the typed text goes into the plan file, marked
// there as not sent yet, and the window then closes without a question.
TEST_F(PlanEditorWindowTest, ASessionEndKeepsTheTypedTextForTheNextSend) {
    Tfrmplaneslomloe window(context(), file.plans(), request(QStringLiteral("104")));
    window.show();
    QTest::keyClicks(window.memos[1], QStringLiteral("Escrito antes de apagar"));
    window.areaLists[0]->setCurrentText(QStringLiteral("Matemáticas"));
    window.teacherLists[0]->setCurrentIndex(window.teacherLists[0]->findData(QStringLiteral("22222222B")));
    window.areaTexts[0]->setPlainText(QStringLiteral("Tablas"));
    tz::exchange::DatabaseSyncState{false, {}, {}}.write(file.plans().db());

    tz::ui::SessionEnd::keepNow();
    EXPECT_EQ(file.count(QStringLiteral("planeslomloe"), QStringLiteral("T2 = 'Escrito antes de apagar'")),
              1);
    EXPECT_EQ(file.count(QStringLiteral("planmatelomloe")), 1);
    EXPECT_TRUE(tz::exchange::DatabaseSyncState::read(file.plans().db()).unsent);
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'|').toStdString();

    EXPECT_TRUE(window.close());
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    EXPECT_EQ(file.count(QStringLiteral("planeslomloe"), QStringLiteral("T2 = 'Escrito antes de apagar'")),
              1);
}

// The two ways a session's end reaches the editor: the keeper that the end runs, after which the
// program closes the window; or "SALIR" pressed while the end is under way, on text typed after the
// keepers ran.
enum class EndPath { Keeper, SalirDuringTheEnd };

class SessionEndInThePlanEditor : public PlanEditorWindowTest,
                                  public ::testing::WithParamInterface<std::tuple<int, EndPath>> {
protected:
    static constexpr const char* kSessionFolder = "TZ_PLAN_SESSION_FOLDER";
    const SlotState& state() const { return tz::test::slotStates().at(size_t(std::get<0>(GetParam()))); }

    static void type(Tfrmplaneslomloe& window, const SlotState& state) {
        QTest::keyClicks(window.memos[0], QStringLiteral("Trayectoria escrita antes de apagar"));
        tz::test::typeSlots(window, state);
    }

    // The session, in a process of its own: once begun, a session's end lasts for the rest of the run.
    void endTheSession(const QString& folder) {
        tz::test::PlanFile plans(folder);
        Tfrmplaneslomloe window(context(), plans.plans(), request(QStringLiteral("104")));
        window.show();
        // The new plan row is in the file: from here on the file is as the last send left it.
        tz::exchange::DatabaseSyncState{false, {}, {}}.write(plans.db());
        if (std::get<1>(GetParam()) == EndPath::Keeper) {
            type(window, state());
            tz::ui::SessionEnd::begin();
            window.close(); // as the program closes every window open
        } else {
            tz::ui::SessionEnd::begin();
            type(window, state());
            QTest::mouseClick(window.RzBitBtn1, Qt::LeftButton);
        }
        EXPECT_FALSE(window.isVisible());
    }
};

// At a session's end nobody can complete an area slot: every slot typed is stored, complete or not, in
// its place, and the file is marked unsent. The next opening shows every typed text, names the
// incomplete slots, and "GUARDAR" keeps its rule for them.
TEST_P(SessionEndInThePlanEditor, KeepsEveryAreaPlanTypedForTheNextOpening) {
    if (const QString folder = qEnvironmentVariable(kSessionFolder); !folder.isEmpty()) {
        endTheSession(folder);
        return;
    }
    QTemporaryDir session;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kSessionFolder), session.path());
    child.setProcessEnvironment(environment);
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(test.test_suite_name()), QLatin1String(test.name()))});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    // The session's end asks nothing and has nothing to tell.
    EXPECT_FALSE(output.contains(QStringLiteral("fin de sesión"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Al cerrar la sesión"))) << output.toStdString();

    // The file: the typed section, every typed slot in its place, the complete ones among them, unsent.
    tz::test::PlanFile reopened(session.path());
    EXPECT_EQ(reopened.count(QStringLiteral("planeslomloe"),
                             QStringLiteral("T1 = 'Trayectoria escrita antes de apagar'")),
              1);
    const QList<AreaPlan> rows = reopened.plans().materias(QStringLiteral("2025"), QStringLiteral("100201"));
    EXPECT_EQ(rows, state().slots);
    EXPECT_TRUE(tz::exchange::DatabaseSyncState::read(reopened.db()).unsent);

    Tfrmplaneslomloe window(context(), reopened.plans(), request(QStringLiteral("104")));
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.memos[0]->toPlainText(), QStringLiteral("Trayectoria escrita antes de apagar"));
    QStringList names;
    for (int slot = 1; slot <= kAreaSlots; ++slot) {
        SCOPED_TRACE(slot);
        const AreaPlan typed = state().slots.value(slot - 1);
        EXPECT_EQ(window.areaLists[size_t(slot - 1)]->currentText(), typed.materia);
        EXPECT_EQ(window.areaTexts[size_t(slot - 1)]->toPlainText(), typed.plan);
        EXPECT_EQ(window.dniLabels[size_t(slot - 1)]->text(), typed.profesor);
        const bool incomplete = state().incomplete.contains(slot);
        EXPECT_EQ(window.PC1->tabText(slot - 1), incomplete
                                                     ? QStringLiteral("Materia %1 (sin completar)").arg(slot)
                                                     : QStringLiteral("Materia %1").arg(slot));
        if (incomplete)
            names << QStringLiteral("Materia %1").arg(slot);
    }
    if (names.isEmpty()) {
        EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'|').toStdString();
    } else {
        ASSERT_EQ(avisos.shown.size(), 1) << avisos.texts().join(u'|').toStdString();
        EXPECT_EQ(avisos.shown.front().icon, Avisos::Icon::Warning);
        EXPECT_TRUE(avisos.shown.front().text.contains(QStringLiteral(": ") +
                                                       names.join(QStringLiteral(", ")) + u'.'))
            << avisos.shown.front().text.toStdString();
    }

    // "GUARDAR" keeps its rule: an incomplete slot is named and stops the area plans.
    avisos.shown.clear();
    QTest::mouseClick(window.btngrabar, Qt::LeftButton);
    EXPECT_EQ(avisos.texts(),
              QStringList{state().incomplete.isEmpty()
                              ? QStringLiteral("Datos guardados correctamente")
                              : PlanRecord::incompleteAreaMessage(state().incomplete.front())});
    EXPECT_EQ(reopened.plans().materias(QStringLiteral("2025"), QStringLiteral("100201")), state().slots);
}

INSTANTIATE_TEST_SUITE_P(SlotStatesByPaths, SessionEndInThePlanEditor,
                         ::testing::Combine(::testing::Range(0, int(tz::test::slotStates().size())),
                                            ::testing::Values(EndPath::Keeper, EndPath::SalirDuringTheEnd)),
                         [](const auto& info) {
                             return std::string(
                                        tz::test::slotStates().at(size_t(std::get<0>(info.param))).name) +
                                    (std::get<1>(info.param) == EndPath::Keeper ? "_Keeper"
                                                                                : "_SalirDuringTheEnd");
                         });

// A section takes 10,000 characters: what is typed or pasted past that stops where it goes in, and
// the end of the text is never cut to make room.
TEST_F(PlanEditorWindowTest, ASectionStopsTypingAtItsLimitAndKeepsItsEnd) {
    constexpr int kLimit = 10000;
    Tfrmplaneslomloe window(context(), file.plans(), request(QStringLiteral("102")));
    window.show();
    QPlainTextEdit* memo = window.memos[1];
    const QString full = QString(kLimit - 3, u'a') + QStringLiteral("FIN");
    QGuiApplication::clipboard()->setText(full + QStringLiteral("sobra"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), full) << "pasted up to the limit";
    memo->setPlainText(full);
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(10);
    memo->setTextCursor(cursor);
    QTest::keyClicks(memo, QStringLiteral("xyz"));
    QGuiApplication::clipboard()->setText(QStringLiteral("pegado"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), full) << "nothing typed into a full section, its end kept";
}

// What the docs show: the editor on a recovery plan's area tab, and the model's first page; the
// PDF goes under the student's name into the folder chosen.
TEST_F(PlanEditorWindowTest, ExportsThePdfAndDrawsTheWindowAndTheFirstPage) {
    const QString docs = qEnvironmentVariable("TIZANOVA_DOCS", folder.filePath(QStringLiteral("docs")));
    ASSERT_TRUE(QDir().mkpath(docs));
    Tfrmplaneslomloe window(context(), file.plans(), request(QStringLiteral("104")));
    window.resize(1060, 600);
    window.show();
    window.memos[0]->setPlainText(QStringLiteral("Promociona a tercero con Matemáticas pendiente."));
    window.memos[6]->setPlainText(QStringLiteral("Matemáticas"));
    window.areaLists[0]->setCurrentText(QStringLiteral("Matemáticas"));
    window.teacherLists[0]->setCurrentIndex(window.teacherLists[0]->findData(QStringLiteral("11111111A")));
    window.areaTexts[0]->setPlainText(QStringLiteral("Repaso semanal de las tablas y del cálculo mental."));
    QTest::mouseClick(window.btngrabar, Qt::LeftButton);
    window.Ficha->setCurrentIndex(8);
    QTest::qWait(50);
    EXPECT_TRUE(window.grab().toImage().save(docs + QStringLiteral("/plan-editor.png")));

    const QString out = folder.filePath(QStringLiteral("pdf"));
    ASSERT_TRUE(QDir().mkpath(out));
    avisos.fileAnswers = {QString(), out};
    QTest::mouseClick(window.RzBitBtn2, Qt::LeftButton);
    EXPECT_EQ(avisos.texts().last(), QStringLiteral("Selección de carpeta cancelada"));
    QTest::mouseClick(window.RzBitBtn2, Qt::LeftButton);
    EXPECT_EQ(avisos.texts().last(),
              QStringLiteral("Informe de plan generado y guardado en la carpeta ") + out);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/García López, Ana_REC.pdf")));

    const tz::report::ReportDocument document = preparePlanReport(window.reportValues());
    ASSERT_EQ(document.pageCount(), 2); // the plan and the page of its one area
    constexpr double kDpi = 90;
    const auto& page = document.pages().front();
    QImage image(int(page.width / 25.4 * kDpi), int(page.height / 25.4 * kDpi), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(kDpi / 0.0254));
    image.setDotsPerMeterY(int(kDpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    tz::report::PagePainter(document).paint(painter, 0);
    painter.end();
    EXPECT_TRUE(image.save(docs + QStringLiteral("/plan-recovery-page1.png")));
}

} // namespace
