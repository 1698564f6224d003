// The section editors offscreen on a real report file: what the user types, where it goes.
#include "platform/ui/avisos.h"
#include "stagereports/competenceeditor.h"
#include "stagereports/limitedtextedit.h"
#include "stagereports/reportsections.h"
#include "stagereports/singletexteditor.h"
#include "stagereports/tdminfotapa.h"
#include "stagereports/tfrmtexto1.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tz::stagereports;

namespace {

class Editors : public ::testing::Test {
protected:
    void SetUp() override { dm.open(dir.filePath(QStringLiteral("inforgrupo6/INFOR_P6A.ABS"))); }

    QTemporaryDir dir;
    TDMinfotapa dm;
    ScriptedAvisos avisos;
    const SectionStudent student{QStringLiteral("000101"), QStringLiteral("2026/2027"),
                                 QStringLiteral("Gil Sanz, Ana"), QStringLiteral("P6")};
};

TEST_F(Editors, EvolutionTextsPostTheEditedRowWhenTheUserMovesOn) {
    TFrmTexto1 editor(dm.database(), student);
    EXPECT_FALSE(editor.Btn_Valorar->isEnabled()) << "nothing to edit yet";
    editor.RzButton2->click();
    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("No hay carácter seleccionado")});
    editor.RzButton1->click();
    editor.RzButton1->click();
    ASSERT_EQ(editor.Gojo->rowCount(), 3);
    EXPECT_TRUE(editor.Btn_Valorar->isEnabled());

    editor.Gojo->setCurrentCell(1, 1);
    editor.DBMemo1->setFocus();
    QTest::keyClicks(editor.DBMemo1, QStringLiteral("Asma leve"));
    editor.Gojo->setCurrentCell(2, 1); // moving on stores the text
    EXPECT_EQ(evolutionTexts(dm.database(), student.anno(), student.numero).at(1).observa,
              QStringLiteral("Asma leve"));
    EXPECT_EQ(editor.Gojo->item(1, 1)->text(), QStringLiteral("Asma leve"));

    editor.Gojo->setCurrentCell(1, 1);
    editor.BtnBorra->click();
    const QList<EvolutionText> rows = evolutionTexts(dm.database(), student.anno(), student.numero);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows.at(1).observa.has_value());

    QTest::keyClicks(editor.DBMemo1, QStringLiteral("sin grabar"));
    editor.BtnSalir->click(); // not posted
    EXPECT_FALSE(evolutionTexts(dm.database(), student.anno(), student.numero).at(1).observa.has_value());
}

TEST_F(Editors, TypingStopsAtTheLimitButALongerStoredTextStaysWhole) {
    LimitedTextEdit box(10);
    QTest::keyClicks(&box, QStringLiteral("0123456789abc"));
    EXPECT_EQ(box.text(), QStringLiteral("0123456789"));
    box.setText(QString(15, u'x'));
    QTest::keyClicks(&box, QStringLiteral("y"));
    EXPECT_EQ(box.text(), QString(15, u'x'));
    box.moveCursor(QTextCursor::End);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, QStringLiteral("zz"));
    EXPECT_EQ(box.text().size(), 13) << "a shortened text cannot grow again past the limit";
}

TEST_F(Editors, CompetenceTextsAreSavedTogether) {
    {
        CompetenceEditor editor(dm.database(), CompetenceReport::Cycle, student);
        EXPECT_EQ(editor.objectName(), QStringLiteral("Tfrmniveladcomp"));
        ASSERT_EQ(editor.textos.size(), 8);
        editor.textos.at(2)->setPlainText(QStringLiteral("  Resuelve problemas.\n"));
        editor.textos.at(4)->setPlainText(QStringLiteral(" \n "));
        editor.BtnGrabCom->click();
        EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Datos grabados correctamente")});
    }
    CompetenceEditor again(dm.database(), CompetenceReport::Cycle, student);
    EXPECT_EQ(again.textos.at(2)->text(), QStringLiteral("Resuelve problemas."));
    EXPECT_TRUE(again.textos.at(4)->text().isEmpty());
}

TEST_F(Editors, AStageMeasuresStudentWithOtherRowsHasNothingToEdit) {
    tz::db::run(
        dm.database(),
        QStringLiteral("INSERT INTO medidasyorga (anno, numero, numedi) VALUES ('2026', '000101', '2')"));
    SingleTextEditor editor(dm.database(), SingleText::StageMeasures, student);
    EXPECT_FALSE(editor.texto->isEnabled());
    SingleTextEditor other(dm.database(), SingleText::OtherAspects, student);
    EXPECT_EQ(other.objectName(), QStringLiteral("TFrmevaindi"));
    EXPECT_EQ(other.grabar->text(), QStringLiteral("GRABAR"));
    other.texto->setPlainText(QStringLiteral("Muy participativa."));
    other.grabar->click();
    EXPECT_EQ(singleText(dm.database(), SingleText::OtherAspects, student.anno(), student.numero),
              std::optional<std::optional<QString>>(QStringLiteral("Muy participativa.")));
}

} // namespace
