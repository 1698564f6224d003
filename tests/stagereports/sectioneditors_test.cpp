// The section editors offscreen on a real report file: what the user types, where it goes.
#include "platform/ui/avisos.h"
#include "platform/ui/limitedtextedit.h"
#include "stagereports/competenceeditor.h"
#include "stagereports/reportsections.h"
#include "stagereports/singletexteditor.h"
#include "stagereports/tdminfotapa.h"
#include "stagereports/tfrmtexto1.h"
#include "support/fieldwidth.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace tz::stagereports;

namespace {

// Each test opens a fresh report file. ScriptedAvisos records the messages and questions the
// editors raise, and answers questions from questionAnswers.
class Editors : public ::testing::Test {
protected:
    void SetUp() override { dm.open(dir.filePath(QStringLiteral("inforgrupo6/INFOR_P6A.ABS"))); }

    QTemporaryDir dir;
    TDMinfotapa dm;
    ScriptedAvisos avisos;
    const SectionStudent student{QStringLiteral("000101"), QStringLiteral("2026/2027"),
                                 QStringLiteral("Gil Sanz, Ana"), QStringLiteral("P6")};
};

// The evolution-text editor TFrmTexto1. Its rows are added with RzButton1 and cleared with
// BtnBorra; the typed text is posted when the grid's current row changes.
TEST_F(Editors, EvolutionTextsPostTheEditedRowWhenTheUserMovesOn) {
    TFrmTexto1 editor(dm.database(), student);
    EXPECT_FALSE(editor.Btn_Valorar->isEnabled()) << "nothing to edit yet";
    // With no row selected, RzButton2 only shows a warning.
    editor.RzButton2->click();
    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("No hay carácter seleccionado")});
    // The second click adds nothing more: there are still three rows, one per character.
    editor.RzButton1->click();
    editor.RzButton1->click();
    ASSERT_EQ(editor.Gojo->rowCount(), 3);
    EXPECT_TRUE(editor.Btn_Valorar->isEnabled());

    editor.Gojo->setCurrentCell(1, 1);
    editor.DBMemo1->setFocus();
    QTest::keyClicks(editor.DBMemo1, QStringLiteral("Asma leve"));
    // Changing the current cell both writes the text to the report file and copies it into the
    // grid cell.
    editor.Gojo->setCurrentCell(2, 1); // moving on stores the text
    EXPECT_EQ(evolutionTexts(dm.database(), student.anno(), student.numero).at(1).observa,
              QStringLiteral("Asma leve"));
    EXPECT_EQ(editor.Gojo->item(1, 1)->text(), QStringLiteral("Asma leve"));

    editor.Gojo->setCurrentCell(1, 1);
    // Clearing keeps the row and nulls its text, as in the data-level test.
    editor.BtnBorra->click();
    const QList<EvolutionText> rows = evolutionTexts(dm.database(), student.anno(), student.numero);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows.at(1).observa.has_value());

    QTest::keyClicks(editor.DBMemo1, QStringLiteral("sin grabar"));
    // The scripted Yes answers the single leaving question, so the typed text is dropped.
    avisos.questionAnswers = {true};
    editor.BtnSalir->click(); // not posted: the user chose to leave without saving
    EXPECT_EQ(avisos.questionsAsked.size(), 1);
    EXPECT_FALSE(evolutionTexts(dm.database(), student.anno(), student.numero).at(1).observa.has_value());
}

// The limit stops new characters from being added but never cuts text set from outside. Here 15
// x's stay whole, 'y' is refused, two backspaces leave 13, and "zz" is refused because 13 is still
// over the limit of 10.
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

// The first editor sits in its own block, so it is destroyed before the second one reloads from
// the file.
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
    // The padded text comes back trimmed, and the box with only blanks stays empty because no row
    // was stored for it.
    EXPECT_EQ(again.textos.at(2)->text(), QStringLiteral("Resuelve problemas."));
    EXPECT_TRUE(again.textos.at(4)->text().isEmpty());
}

// The same pre-existing medidasyorga row as in the data test, so the stage-measures box is
// disabled.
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

// --- Leaving an editor with text typed and not stored ---

// One of the six editors, opened on the student, with the box the test types into.
struct OpenEditor {
    std::unique_ptr<QDialog> window;
    QPlainTextEdit* box = nullptr;
    QPushButton* save = nullptr;
    QPushButton* exit = nullptr;
};

// One row of the table that drives the parameterized tests below.
struct EditorCase {
    const char* name;
    // Caption of the save button, from which the leaving question is built.
    QString saveCaption;
    int width; // what the box's field takes
    // Opens the editor with its box ready to type in. For TFrmTexto1 this includes adding the
    // rows.
    std::function<OpenEditor(const QSqlDatabase&, const SectionStudent&)> open;
    // The text of that box as the report file holds it.
    std::function<QString(const QSqlDatabase&, const SectionStudent&)> stored;
};

// The widget pointers are read from the concrete editor before ownership moves into the QDialog
// pointer.
OpenEditor openSingleText(SingleText kind, const QSqlDatabase& db, const SectionStudent& student) {
    auto editor = std::make_unique<SingleTextEditor>(db, kind, student);
    OpenEditor open{nullptr, editor->texto, editor->grabar, editor->BtnSalir};
    open.window = std::move(editor);
    return open;
}

QString storedSingleText(SingleText kind, const QSqlDatabase& db, const SectionStudent& student) {
    // No row and a row with a null text both read as an empty string.
    return singleText(db, kind, student.anno(), student.numero).value_or(std::nullopt).value_or(QString());
}

OpenEditor openCompetences(CompetenceReport kind, const QSqlDatabase& db, const SectionStudent& student) {
    auto editor = std::make_unique<CompetenceEditor>(db, kind, student);
    // Uses box 3, the same index the stored-text reader takes from competenceTexts.
    OpenEditor open{nullptr, editor->textos.at(3), editor->BtnGrabCom, editor->BtnSalir};
    open.window = std::move(editor);
    return open;
}

// Built once on first use. Its six entries are the indexes 0 to 5 used by every suite below, and
// the order must stay in step with PrintTo and the test names.
const QList<EditorCase>& editorCases() {
    static const QList<EditorCase> cases = {
        {"TFrmTexto1", QStringLiteral("GRABAR MODIFICACIONES"), kLimiteEvolucion,
         [](const QSqlDatabase& db, const SectionStudent& student) {
             auto editor = std::make_unique<TFrmTexto1>(db, student);
             editor->RzButton1->click(); // the three characters' rows, the first one in the box
             OpenEditor open{nullptr, editor->DBMemo1, editor->Btn_Valorar, editor->BtnSalir};
             open.window = std::move(editor);
             return open;
         },
         [](const QSqlDatabase& db, const SectionStudent& student) {
             const QList<EvolutionText> rows = evolutionTexts(db, student.anno(), student.numero);
             // Reads the first character's text, or an empty string when there are no rows or the
             // text is null.
             return rows.isEmpty() ? QString() : rows.first().observa.value_or(QString());
         }},
        {"TFrmevaindi", QStringLiteral("GRABAR"), kLimiteTextoUnico,
         [](const QSqlDatabase& db, const SectionStudent& s) {
             return openSingleText(SingleText::OtherAspects, db, s);
         },
         [](const QSqlDatabase& db, const SectionStudent& s) {
             return storedSingleText(SingleText::OtherAspects, db, s);
         }},
        {"TFrmPropuesta", QStringLiteral("GRABAR MODIFICACIONES"), kLimiteTextoUnico,
         [](const QSqlDatabase& db, const SectionStudent& s) {
             return openSingleText(SingleText::CycleMeasures, db, s);
         },
         [](const QSqlDatabase& db, const SectionStudent& s) {
             return storedSingleText(SingleText::CycleMeasures, db, s);
         }},
        {"TFrmPropuesta1", QStringLiteral("GRABAR MODIFICACIONES"), kLimiteTextoUnico,
         [](const QSqlDatabase& db, const SectionStudent& s) {
             return openSingleText(SingleText::StageMeasures, db, s);
         },
         [](const QSqlDatabase& db, const SectionStudent& s) {
             return storedSingleText(SingleText::StageMeasures, db, s);
         }},
        {"Tfrmniveladcomp", QStringLiteral("GRABAR  DATOS"), kLimiteCompetencia,
         [](const QSqlDatabase& db, const SectionStudent& s) {
             return openCompetences(CompetenceReport::Cycle, db, s);
         },
         [](const QSqlDatabase& db, const SectionStudent& s) {
             // value(3) gives an empty string if the list is shorter than four.
             return competenceTexts(db, CompetenceReport::Cycle, s.anno(), s.numero).value(3);
         }},
        {"Tfrmniveladcomp1", QStringLiteral("GRABAR  DATOS"), kLimiteCompetencia,
         [](const QSqlDatabase& db, const SectionStudent& s) {
             return openCompetences(CompetenceReport::Stage, db, s);
         },
         [](const QSqlDatabase& db, const SectionStudent& s) {
             return competenceTexts(db, CompetenceReport::Stage, s.anno(), s.numero).value(3);
         }},
    };
    return cases;
}

// Order matters: PrintTo indexes its names array by this enum's value.
enum class Way { Exit, Escape, CloseButton };

struct LeavingCase {
    int editor; // in editorCases()
    Way way;
};

// Google Test calls this to print a case in failure messages, as editor name and way of leaving.
void PrintTo(const LeavingCase& c, std::ostream* out) {
    static const char* const ways[] = {"SALIR", "Escape", "close button"};
    *out << editorCases().at(c.editor).name << " by " << ways[int(c.way)];
}

class Leaving : public Editors, public ::testing::WithParamInterface<LeavingCase> {
protected:
    const EditorCase& editor() const { return editorCases().at(GetParam().editor); }

    // Shows the window and focuses the box so that key clicks reach it.
    OpenEditor shown() {
        OpenEditor open = editor().open(dm.database(), student);
        open.window->show();
        open.box->setFocus();
        return open;
    }

    // Leaves as the teacher would: the window's "SALIR", Escape in the text box, or the close button
    // of the window's frame (a close that comes from the window system).
    void leave(const OpenEditor& open) {
        switch (GetParam().way) {
        case Way::Exit:
            open.exit->click();
            break;
        case Way::Escape:
            QTest::keyClick(open.box, Qt::Key_Escape);
            break;
        // The close event goes to the QWindow, as one from the window system would, not through
        // QWidget::close(), which the SessionEnd test covers.
        case Way::CloseButton: {
            QCloseEvent event;
            QCoreApplication::sendEvent(open.window->windowHandle(), &event);
            break;
        }
        }
    }

    QString stored() const { return editor().stored(dm.database(), student); }
};

// The four phases share one report file. Phase three reopens the editor on the text that phase two
// saved.
TEST_P(Leaving, AsksBeforeTypedTextIsDroppedAndOnlyThen) {
    const QString question = tz::ui::SectionEditor::leavingQuestion(editor().saveCaption);
    {
        SCOPED_TRACE("nothing changed: leaves at once");
        OpenEditor open = shown();
        leave(open);
        EXPECT_FALSE(open.window->isVisible());
        EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    }
    {
        SCOPED_TRACE("typed, then \"No\": the window and the text stay");
        // No answer is scripted here, so the question gets No and the window stays open.
        OpenEditor open = shown();
        QTest::keyClicks(open.box, QStringLiteral("Lee con soltura"));
        leave(open);
        EXPECT_EQ(avisos.questionsAsked, QStringList{question});
        EXPECT_TRUE(open.window->isVisible());
        EXPECT_EQ(open.box->toPlainText(), QStringLiteral("Lee con soltura"));
        EXPECT_EQ(stored(), QString());

        SCOPED_TRACE("then saved: leaves at once");
        // Cleared so the checks after saving see only questions asked from here on.
        avisos.questionsAsked.clear();
        open.save->click();
        leave(open);
        EXPECT_FALSE(open.window->isVisible());
        EXPECT_TRUE(avisos.questionsAsked.isEmpty());
        EXPECT_EQ(stored(), QStringLiteral("Lee con soltura"));
    }
    {
        SCOPED_TRACE("changed again, then \"Yes\": leaves without storing");
        OpenEditor open = shown();
        ASSERT_EQ(open.box->toPlainText(), QStringLiteral("Lee con soltura"));
        open.box->moveCursor(QTextCursor::End);
        QTest::keyClicks(open.box, QStringLiteral(" y escribe"));
        // Yes: leave and drop the change, so the stored text stays as phase two saved it.
        avisos.questionAnswers = {true};
        leave(open);
        EXPECT_EQ(avisos.questionsAsked, QStringList{question});
        EXPECT_FALSE(open.window->isVisible());
        EXPECT_EQ(stored(), QStringLiteral("Lee con soltura"));
    }
    {
        SCOPED_TRACE("typed and deleted again: nothing changed");
        // Phase three asked one question; it is cleared so that this phase can check for none.
        avisos.questionsAsked.clear();
        OpenEditor open = shown();
        open.box->moveCursor(QTextCursor::End);
        QTest::keyClicks(open.box, QStringLiteral("xy"));
        // The two backspaces bring the box back to the stored text, so no question follows: the
        // change check compares content, not key presses.
        QTest::keyClick(open.box, Qt::Key_Backspace);
        QTest::keyClick(open.box, Qt::Key_Backspace);
        leave(open);
        EXPECT_FALSE(open.window->isVisible());
        EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    }
}

// Six editors times three ways gives 18 cases.
std::vector<LeavingCase> leavingCases() {
    std::vector<LeavingCase> cases;
    for (int editor = 0; editor < editorCases().size(); ++editor)
        for (Way way : {Way::Exit, Way::Escape, Way::CloseButton})
            cases.push_back({editor, way});
    return cases;
}

// Each case prints through PrintTo.
INSTANTIATE_TEST_SUITE_P(SixEditorsThreeWays, Leaving, ::testing::ValuesIn(leavingCases()));

class SessionEnd : public Editors, public ::testing::WithParamInterface<int> {};

// When the session ends, the program closes every window open, the top one first (QWidget::close()
// from the program, not from the window system): nothing may be asked then, and the typed text waits
// in the report file for the next send.
TEST_P(SessionEnd, ClosesWithoutAQuestionAndKeepsTheTypedText) {
    // Closed through QWidget::close(), so close() must return true, with no question and no
    // message. The typed text must be found stored afterwards.
    const EditorCase& editor = editorCases().at(GetParam());
    OpenEditor open = editor.open(dm.database(), student);
    open.window->show();
    QTest::keyClicks(open.box, QStringLiteral("Escrito antes de apagar"));
    EXPECT_TRUE(open.window->close());
    EXPECT_FALSE(open.window->isVisible());
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    // On failure, the messages that were shown are printed joined with '|'.
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'|').toStdString();
    EXPECT_EQ(editor.stored(dm.database(), student), QStringLiteral("Escrito antes de apagar"));
}

class Widths : public Editors, public ::testing::WithParamInterface<int> {};

// What is typed or pasted past the width of a box's field is stopped there, in every editor: what
// the teacher sees is what is stored.
TEST_P(Widths, TypingAndPastingStopAtTheFieldsWidth) {
    const EditorCase& editor = editorCases().at(GetParam());
    OpenEditor open = editor.open(dm.database(), student);
    open.window->show();
    // The helper types and then pastes past the width, and reports how many characters each way
    // kept. Both counts must equal the width, and the saved text must equal countingText of that
    // width.
    const tz::test::Kept kept = tz::test::typeAndPastePast(open.box, editor.width);
    EXPECT_EQ(kept.typed, editor.width);
    EXPECT_EQ(kept.pasted, editor.width);
    open.save->click();
    EXPECT_EQ(editor.stored(dm.database(), student), tz::test::countingText(editor.width));
}

// Each instance is named after its editor instead of its index.
INSTANTIATE_TEST_SUITE_P(SixEditors, Widths, ::testing::Range(0, 6),
                         [](const auto& info) { return std::string(editorCases().at(info.param).name); });

INSTANTIATE_TEST_SUITE_P(SixEditors, SessionEnd, ::testing::Range(0, 6),
                         [](const auto& info) { return std::string(editorCases().at(info.param).name); });

} // namespace
