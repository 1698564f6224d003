#include "exchange/databasesyncstate.h"
#include "planfixture.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/ui/avisos.h"
#include "platform/ui/sessionend.h"
#include "supportplans/editor/tfrmplaneslomloe.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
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
        EXPECT_EQ(window.keyCount(), 14);
        QTest::mouseClick(window.btngrabar, Qt::LeftButton);
        EXPECT_EQ(avisos.texts().value(0), QStringLiteral("Datos guardados correctamente"));
        EXPECT_TRUE(window.changesToSend());
        EXPECT_EQ(window.keyCount(), 0);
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

TEST_F(PlanEditorWindowTest, LeavingAfterTypingAsksAndDropsTheUnsavedNewPlan) {
    Tfrmplaneslomloe window(context(), file.plans(), request(QStringLiteral("102")));
    window.show();
    EXPECT_FALSE(window.Ficha->isTabVisible(8));
    QTest::keyClicks(window.memos[1], QStringLiteral("abc"));
    QTest::mouseClick(window.RzBitBtn1, Qt::LeftButton); // 3 key presses: no question
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 0);

    Tfrmplaneslomloe second(context(), file.plans(), request(QStringLiteral("102")));
    second.show();
    QTest::keyClicks(second.memos[1], QStringLiteral("abcd"));
    avisos.questionAnswers = {false, true};
    QTest::mouseClick(second.RzBitBtn1, Qt::LeftButton); // 4: asks; No stays
    EXPECT_EQ(avisos.questionsAsked.size(), 1);
    EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 1);
    QTest::mouseClick(second.RzBitBtn1, Qt::LeftButton); // Yes: leaves, the unsaved plan goes
    EXPECT_EQ(avisos.questionsAsked.value(1),
              QStringLiteral("No ha pulsado el botón \"GUARDAR\".\n¿Desea salir sin guardar?"));
    EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 0);
}

// Escape and the close button of the window's frame leave as "SALIR" does: after typing they ask
// first, "No" keeps the window and the text, "Yes" leaves and the unsaved new plan goes.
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
        QTest::keyClicks(window.memos[1], QStringLiteral("abc"));
        avisos.questionAnswers = {false, true};
        leave(); // three keys: leaves at once, as "SALIR" would
        EXPECT_TRUE(avisos.questionsAsked.isEmpty());
        EXPECT_FALSE(window.isVisible());

        window.show();
        QTest::keyClicks(window.memos[1], QStringLiteral("Lee despacio"));
        leave();
        EXPECT_EQ(
            avisos.questionsAsked,
            QStringList{QStringLiteral("No ha pulsado el botón \"GUARDAR\".\n¿Desea salir sin guardar?")});
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.memos[1]->toPlainText(), QStringLiteral("abcLee despacio"));
        leave();
        EXPECT_EQ(avisos.questionsAsked.size(), 2);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 0);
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
