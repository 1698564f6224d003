#include "exchange/databasesyncstate.h"
#include "planfixture.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/ui/avisos.h"
#include "platform/ui/sessionend.h"
#include "supportplans/editor/tfrmplaneslomloe.h"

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
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tz::supportplans::editor;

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

// A way something gets onto the screen of a new plan; returns the widget it went into.
struct WayIn {
    const char* name;
    const char* tipo;
    bool differs; // whether the screen then differs from what was loaded
    std::function<QWidget*(Tfrmplaneslomloe&)> enter;
};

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

// However the screen came to differ from the plan as loaded, leaving asks: "No" keeps the window and
// what it holds, "Sí" leaves and stores nothing. A screen that holds the plan as loaded leaves at once.
TEST_P(LeavingThePlanEditor, AsksExactlyWhenTheScreenDiffersFromTheLoadedPlan) {
    const WayIn& way = waysIn().at(size_t(std::get<0>(GetParam())));
    Tfrmplaneslomloe window(context(), file.plans(), request(QLatin1String(way.tipo)));
    window.show();
    EXPECT_EQ(window.Ficha->isTabVisible(8), isRecoveryPlan(QLatin1String(way.tipo))); // "Plan->Área"
    const QStringList loaded = screenOf(window);
    QWidget* box = way.enter(window);
    const QStringList entered = screenOf(window);
    ASSERT_EQ(entered != loaded, way.differs);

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
    EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 0);
    EXPECT_EQ(file.count(QStringLiteral("planmatelomloe")), 0);
    EXPECT_FALSE(window.changesToSend());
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
