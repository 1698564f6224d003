// The student records on the demo school, each window opened from the main window's command on a
// teacher's own computer: the tutor looks up, edits and prints a student; prints the group's cards
// and photo authorisations; the director looks through the former students. Personal data edited
// in the window stay in memory: no file of the computer ever holds them.
#include "data/schooldatabase.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "students/records/enrolmentmodel.h"
#include "students/records/fieldform.h"
#include "students/records/formerstudents.h"
#include "students/records/recordcards.h"
#include "students/records/studentrecords.h"
#include "students/records/tfrmaluficha.h"
#include "students/records/tfrmalumnado.h"
#include "students/records/tfrmasignaalugru.h"
#include "students/records/tfrmhistorico.h"
#include "support/endtoend.h"
#include "support/previewwatcher.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSqlQuery>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

using tz::test::sftpServer;

namespace {

// Every PNG and PDF this file saves goes into this single documentation folder.
QString shots() {
    return tz::test::docsShots(QStringLiteral("students"));
}

// This function-local static is built on first use and shared by every test in the file. The demo
// school and its SFTP server are therefore set up once, and any data a test changes is seen by the
// tests that follow.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

// Each document is saved as a PDF and as a PNG of its first page. ASSERT_TRUE inside a void helper
// returns only from this helper: a missing PDF skips the PNG, but the calling test keeps running.
void savePage(const tz::report::ReportDocument& document, const QString& name) {
    const QString path = shots() + u'/' + name;
    tz::report::exportDocument(document, tz::report::ExportFormat::Pdf, path + QStringLiteral(".pdf"));
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".pdf")));
    tz::test::saveFirstPage(document, path + QStringLiteral(".png"));
}

// The files under `folder` whose bytes hold the text (as UTF-8 or Windows-1252).
QStringList filesHolding(const QString& folder, const QString& text) {
    QStringList found;
    // Hidden and system files are included, and subfolders are searched recursively, so caches and
    // settings under the folder are checked too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is skipped, so the result covers only the files that could
        // be read.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // For plain ASCII text such as "ZZMARCA", both encodings give the same bytes.
        if (bytes.contains(text.toUtf8()) || bytes.contains(text.toLatin1()))
            found.append(file.fileName());
    }
    return found;
}

class RecordsEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    // Before each test, the end-to-end base is pointed at the shared served school.
    void SetUp() override { useSchool(school()); }
};

// The rows of one of the demo school's tables as generated, whose `field` holds `value`, by
// lower-case field name.
QList<QVariantMap> plainRows(const QString& file, const char* field, const QString& value) {
    // Values are compared by their text form, so a record matches only when its field converts to
    // exactly `value`. Each match becomes a map keyed by the lower-cased field name, so callers
    // write "nacion" or "n_exp" whatever case the table uses.
    const tz::dbf::Table& table = school().summary().plainTables.value(file);
    const int column = table.fieldIndex(QString::fromLatin1(field));
    QList<QVariantMap> rows;
    for (const tz::dbf::Record& record : table.records) {
        if (record.at(column).toString() != value)
            continue;
        QVariantMap row;
        // Every column of the matching record is copied, so callers can read any field of the same
        // row.
        for (int c = 0; c < table.fields.size(); ++c)
            row.insert(table.fields.at(c).name.toLower(), record.at(c));
        rows.append(row);
    }
    return rows;
}

// The countries of the demo school by their numeric code, as the program must name them.
QString countryOf(const QString& code) {
    // Only these six codes are named. Any other code comes back as "<code>", for example "999" as
    // "<999>", which no card prints, so an unmapped nationality makes the per-country counts
    // differ instead of matching by accident.
    static const QMap<QString, QString> names{{QStringLiteral("724"), QStringLiteral("España")},
                                              {QStringLiteral("504"), QStringLiteral("Marruecos")},
                                              {QStringLiteral("642"), QStringLiteral("Rumanía")},
                                              {QStringLiteral("170"), QStringLiteral("Colombia")},
                                              {QStringLiteral("218"), QStringLiteral("Ecuador")},
                                              {QStringLiteral("804"), QStringLiteral("Ucrania")}};
    return names.value(code, QStringLiteral("<%1>").arg(code));
}

// What a record-number grid shows, one "law text|number|stage" line per row.
QStringList gridLines(const QTableView* grid) {
    // Columns 0, 1 and 3 are read and column 2 is skipped, so each line is law text, number and
    // stage, as in "LOMCE|21...|...".
    const QAbstractItemModel* model = grid->model();
    QStringList lines;
    for (int r = 0; r < model->rowCount(); ++r)
        lines.append(QStringList{model->index(r, 0).data().toString(), model->index(r, 1).data().toString(),
                                 model->index(r, 3).data().toString()}
                         .join(u'|'));
    return lines;
}

// The record-number lines the demo school holds for the student, in the grid's order (stage, law).
QStringList expectedRecordLines(const QString& numero) {
    // The demo rows are sorted by the (stage, law) string pair, comparing the stage first and the
    // law only on a tie. The law code then goes through leyTexto, so each line carries the same
    // text the grid shows.
    QList<QVariantMap> rows = plainRows(QStringLiteral("vdrnumexp.dbf"), "numero", numero);
    std::sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return std::pair(a.value(QStringLiteral("etapa")).toString(),
                         a.value(QStringLiteral("ley")).toString()) <
               std::pair(b.value(QStringLiteral("etapa")).toString(),
                         b.value(QStringLiteral("ley")).toString());
    });
    QStringList lines;
    for (const QVariantMap& row : rows)
        lines.append(QStringList{tz::students::records::leyTexto(row.value(QStringLiteral("ley")).toString()),
                                 row.value(QStringLiteral("n_exp")).toString(),
                                 row.value(QStringLiteral("etapa")).toString()}
                         .join(u'|'));
    return lines;
}

// The n_lbr of the first school-book row of the student is returned. With no such row, value(0)
// gives an empty map and the result is an empty string, which the tests read as "no book".
QString expectedBook(const QString& numero) {
    return plainRows(QStringLiteral("vdrlibescol.dbf"), "numero", numero)
        .value(0)
        .value(QStringLiteral("n_lbr"))
        .toString();
}

// "<no list>" is returned when the control is missing or is not a combo box, so a comparison with
// a country name fails with a readable value instead of a null dereference.
QString shownChoice(const tz::students::FieldForm* form, const char* field) {
    const auto* combo = qobject_cast<const QComboBox*>(form->control(QString::fromLatin1(field)));
    return combo ? combo->currentText() : QStringLiteral("<no list>");
}

} // namespace

// The tutor opens "Alumnado" with the main window's BtnAlumnos button. Everything below runs
// inside the window's callback, and the file search after it runs once the window has closed.
TEST_F(RecordsEndToEnd, TutorLooksUpEditsAndPrintsAStudent) {
    const tz::demo::Summary& demo = school().summary();
    // The marker has an apostrophe so that the later search has to handle quoting. Its "ZZMARCA"
    // part is what the file searches look for.
    const QString marker = QStringLiteral("D'ZZMARCA");
    // Each print preview's document is collected in order, so seen.size() counts the prints made
    // so far.
    tz::test::PreviewWatcher previews;
    fromMainWindow<TFrmAlumnado>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("BtnAlumnos"), [&](TFrmAlumnado& window) {
            ASSERT_GT(window.filas(), 0) << window.lblDniProfesor->text().toStdString();
            // Spanish collation places Ñ between N and O. Each adjacent pair of first surnames
            // must compare less than or equal, so the whole list is non-decreasing.
            QCollator spanish(QLocale(QLocale::Spanish, QLocale::Spain));
            for (int r = 1; r < window.filas(); ++r) {
                EXPECT_LE(spanish.compare(window.fila(r - 1).value(QStringLiteral("ape1")).toString(),
                                          window.fila(r).value(QStringLiteral("ape1")).toString()),
                          0);
            }
            bool tutorGroup = false;
            // This is true as soon as any row belongs to the tutor's own group.
            for (int r = 0; r < window.filas(); ++r)
                tutorGroup =
                    tutorGroup || window.fila(r).value(QStringLiteral("grupo")).toString() == demo.tutorGroup;
            EXPECT_TRUE(tutorGroup);
            EXPECT_TRUE(window.Laviso->text().contains(QStringLiteral("solo duran")));
            EXPECT_GT(window.matriculas()->rowCount(), 0);
            EXPECT_TRUE(window.DBmascara->isEnabled());
            // Opening the window must raise no warning. On failure, every warning text is printed.
            EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();

            // The pictures of the documentation: the window as it opens on the laptop's screen, and the
            // card of a student as they stand.
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/alumnado.png")));
            // The first print is the current student's unedited card, which becomes the
            // documentation page "ficha-alumno".
            window.RzBitBtn1->click();
            ASSERT_EQ(previews.seen.size(), 1u) << avisos.texts().join(u'\n').toStdString();
            savePage(previews.seen.front().document, QStringLiteral("ficha-alumno"));

            // The personal data change in memory, a name with an apostrophe is found again.
            const QString numero = window.numeroActual();
            auto* ape1 = qobject_cast<QLineEdit*>(window.datos()->control(QStringLiteral("ape1")));
            ASSERT_NE(ape1, nullptr);
            ape1->setText(marker);
            // setText clears the modified flag and does not emit editingFinished. Both are set by
            // hand so the window handles the change as it would after real typing.
            ape1->setModified(true);
            Q_EMIT ape1->editingFinished();
            const QSqlDatabase db = tz::data::SchoolDatabase::database();
            // The record is read back through the program's own connection to show that the edit
            // reached the tables at once, with no save step.
            EXPECT_EQ(tz::students::records::student(db, numero).value(QStringLiteral("ape1")).toString(),
                      marker);
            // The prefix includes the apostrophe. Every listed row must be this one student, who
            // can appear more than once.
            window.Buscalu->setText(QStringLiteral("D'ZZ"));
            ASSERT_GE(window.filas(), 1);
            for (int r = 0; r < window.filas(); ++r) // listed once per enrolment of the year
                EXPECT_EQ(window.fila(r).value(QStringLiteral("numero")).toString(), numero);
            EXPECT_EQ(window.numeroActual(), numero);
            // No file under the temporary home may hold the new surname, even while the window is
            // still open.
            EXPECT_TRUE(filesHolding(home.path(), QStringLiteral("ZZMARCA")).isEmpty());

            // The current enrolment's promotion goes to the school's tables at once.
            tz::students::EnrolmentModel* matriculas = window.matriculas();
            ASSERT_GT(matriculas->rowCount(), 0);
            // The last row is taken as the current enrolment. Its anno and curso, together with
            // the number, pick out the historia row checked below.
            const int last = matriculas->rowCount() - 1;
            // setData must succeed, and the query that follows reads promo straight from historia,
            // so the value has to be written to the tables during this call.
            EXPECT_TRUE(
                matriculas->setData(matriculas->index(last, matriculas->columnOf(QStringLiteral("promo"))),
                                    QStringLiteral("NP")));
            QSqlQuery q = tz::db::run(
                db, QStringLiteral("SELECT promo FROM historia WHERE numero = ? AND anno = ? AND curso = ?"),
                {numero, matriculas->value(last, QStringLiteral("anno")),
                 matriculas->value(last, QStringLiteral("curso"))});
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("NP"));

            // The record card prints what the window shows.
            window.RzBitBtn1->click();
            ASSERT_EQ(previews.seen.size(), 2u) << avisos.texts().join(u'\n').toStdString();
            const tz::report::ReportDocument& card = previews.seen.back().document;
            ASSERT_EQ(card.pageCount(), 1);
            EXPECT_TRUE(card.pageText(0).contains(marker));
            EXPECT_TRUE(card.pageText(0).contains(QStringLiteral("FICHA DE")));
            // This export only keeps the edited card for the documentation; nothing checks it.
            tz::report::exportDocument(card, tz::report::ExportFormat::Pdf,
                                       shots() + QStringLiteral("/ficha-editada.pdf"));
            // Clearing the search must bring back the whole list, more than one row, with
            // enrolments loaded and the mask control enabled again.
            window.Buscalu->clear();
            EXPECT_GT(window.filas(), 1);
            EXPECT_GT(window.matriculas()->rowCount(), 0);
            EXPECT_TRUE(window.DBmascara->isEnabled());
            // Closing the window ends the callback. The same file search is then repeated outside
            // it.
            window.BtnSalirA->click();
        });
    EXPECT_TRUE(filesHolding(home.path(), QStringLiteral("ZZMARCA")).isEmpty());
}

// Both windows are opened from the tutor's menu items and are the same TFrmAsignaAlugru class:
// MenuItem29 prints cards, and MenuItem30 prints photo authorisations.
TEST_F(RecordsEndToEnd, TutorPrintsTheGroupsCardsAndPhotoAuthorisations) {
    const tz::demo::Summary& demo = school().summary();
    tz::test::PreviewWatcher previews;
    fromMainWindow<TFrmAsignaAlugru>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("MenuItem29"), [&](TFrmAsignaAlugru& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Fichas del alumnado"));
            ASSERT_GE(window.CBgrupo->findText(demo.tutorGroup), 0);
            window.CBgrupo->setCurrentIndex(window.CBgrupo->findText(demo.tutorGroup));
            // The change handler is called right after the group is chosen, so the grid is filled
            // before any button is pressed.
            window.CBgrupoChange();
            // With nothing ticked, printing must only warn, and the warning must be exactly the
            // text compared below.
            window.BtnImprifi->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("No hay alumnso seleccionados"));
            ASSERT_GT(window.filas(), 2);
            // Rows 2 and 0 are ticked, so the preview must have exactly one page per ticked
            // student, two in all.
            window.marca(2, true);
            window.marca(0, true);
            window.BtnImprifi->click();
            ASSERT_EQ(previews.seen.size(), 1u) << avisos.texts().join(u'\n').toStdString();
            EXPECT_EQ(previews.seen.back().document.pageCount(), 2);
            // BtnTOClick ticks every row, so the next print must have as many pages as the grid
            // has rows.
            window.BtnTOClick();
            window.BtnImprifi->click();
            ASSERT_EQ(previews.seen.size(), 2u);
            EXPECT_EQ(previews.seen.back().document.pageCount(), window.filas());
            // Each card names the student's nationality from the numeric code the tables carry.
            QMap<QString, int> cardsOf; // country name -> cards naming it
            const tz::report::ReportDocument& cards = previews.seen.back().document;
            // A page is counted once for each of the six country names its text contains.
            for (int page = 0; page < cards.pageCount(); ++page)
                for (const char* code : {"724", "504", "642", "170", "218", "804"})
                    if (cards.pageText(page).contains(countryOf(QString::fromLatin1(code))))
                        ++cardsOf[countryOf(QString::fromLatin1(code))];
            QMap<QString, int> students;
            // The expected counts come from historia.dbf: rows of the tutor's group in the current
            // year, skipping estado "T" and "O", with each student's nacion looked up in
            // Alumnos.dbf and named through countryOf.
            for (const QVariantMap& enrolment :
                 plainRows(QStringLiteral("historia.dbf"), "grupo", demo.tutorGroup)) {
                if (enrolment.value(QStringLiteral("anno")).toString() != demo.schoolYear ||
                    QStringList{"T", "O"}.contains(enrolment.value(QStringLiteral("estado")).toString()))
                    continue;
                const auto alumno = plainRows(QStringLiteral("Alumnos.dbf"), "numero",
                                              enrolment.value(QStringLiteral("numero")).toString());
                if (!alumno.isEmpty())
                    ++students[countryOf(alumno.first().value(QStringLiteral("nacion")).toString())];
            }
            // The two maps must have the same countries with the same counts, so each card has to
            // name the country of its own student.
            EXPECT_EQ(cardsOf, students);
            // At least one Spanish card is required, so the equality above cannot pass on two
            // empty maps.
            EXPECT_GT(cardsOf.value(QStringLiteral("España")), 0);
            savePage(previews.seen.back().document, QStringLiteral("fichas-grupo"));
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/fichas-alumnado.png")));
            // After SpeedButton6Click, the next print is expected to ask for a group instead of
            // printing.
            window.SpeedButton6Click();
            window.BtnImprifi->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Seleccione un grupo"));
            window.BtnSal->click();
        });
    fromMainWindow<TFrmAsignaAlugru>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("MenuItem30"), [&](TFrmAsignaAlugru& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Asignar permiso del uso de foto"));
            window.CBgrupo->setCurrentIndex(window.CBgrupo->findText(demo.tutorGroup));
            window.CBgrupoChange();
            // The previews are shared with the first window and already hold its documents, so the
            // new print is counted from this size.
            const size_t before = previews.seen.size();
            window.BtnImprifo->click();
            ASSERT_EQ(previews.seen.size(), before + 1);
            const tz::report::ReportDocument& fotos = previews.seen.back().document;
            // The photo sheet's first page must name the chosen group.
            EXPECT_TRUE(fotos.pageText(0).contains(QStringLiteral("Grupo: ") + demo.tutorGroup));
            savePage(fotos, QStringLiteral("autorizacion-fotos"));
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/autorizacion-fotos-ventana.png")));
            window.BtnSal->click();
        });
}

// The page for putting students into groups opens with no command: its hidden command shows it on
// the director's "Fichas del alumnado" window with the whole year's groups and students, and the
// course labels narrow both.
TEST_F(RecordsEndToEnd, TheAssignmentPageListsTheYearAndItsCourseLabelsNarrowIt) {
    const tz::demo::Summary& demo = school().summary();
    fromMainWindow<TFrmAsignaAlugru>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("MenuItem29"),
        [&](TFrmAsignaAlugru& window) {
            // Before muestraAsignacion, the assignment tab is hidden, the course labels are hidden
            // and the group box still shows: the window opens as the ordinary cards window.
            EXPECT_FALSE(window.PG99->isTabVisible(0)) << "the page is built with its tab hidden";
            for (const QPushButton* label : std::as_const(window.cursos))
                EXPECT_FALSE(label->isVisible()) << label->objectName().toStdString();
            EXPECT_TRUE(window.GBgrupo->isVisible());

            // One student of the tutor's group has no group in this run.
            const QSqlDatabase db = tz::data::SchoolDatabase::database();
            // coalesce is needed because a NULL estado would make NOT IN yield NULL and drop the
            // row. With it, a student with no state counts as enrolled.
            QSqlQuery one =
                tz::db::run(db,
                            QStringLiteral("SELECT numero FROM historia WHERE anno = ? AND grupo = ? AND "
                                           "coalesce(estado, '') NOT IN ('T', 'O') LIMIT 1"),
                            {demo.schoolYear, demo.tutorGroup});
            ASSERT_TRUE(one.next());
            const QString sinGrupo = one.value(0).toString();
            // This student's group is blanked for the current year so that "SIN GRUPO" has someone
            // to list. The group is put back near the end of the test, because the served school
            // is shared with the other tests.
            tz::db::run(db, QStringLiteral("UPDATE historia SET grupo = '' WHERE anno = ? AND numero = ?"),
                        {demo.schoolYear, sinGrupo});

            // After this call, only tab 0 shows, the group box is hidden, both tick buttons show
            // and the assign button gets its own text.
            window.muestraAsignacion();
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Asignación de alumnos a grupos"));
            EXPECT_EQ(window.PG99->currentIndex(), 0);
            EXPECT_TRUE(window.PG99->isTabVisible(0));
            EXPECT_FALSE(window.PG99->isTabVisible(1));
            EXPECT_FALSE(window.PG99->isTabVisible(2));
            EXPECT_FALSE(window.GBgrupo->isVisible());
            EXPECT_TRUE(window.BtnTO->isVisible());
            EXPECT_TRUE(window.BtnNin->isVisible());
            // Column 4 is hidden and column 2 shows: the assignment grid drops the photo column
            // but keeps the course.
            EXPECT_TRUE(window.Gasigna->isColumnHidden(4)) << "no photo authorisation";
            EXPECT_FALSE(window.Gasigna->isColumnHidden(2)) << "the course shows";
            EXPECT_EQ(window.BtnAsigna->text(), QStringLiteral("Asignar  grupo"));
            // There are 16 course labels plus bosg, and none of them starts yellow.
            ASSERT_EQ(window.cursos.size(), 16);
            EXPECT_EQ(window.bosg->text(), QStringLiteral("SIN\nGRUPO"));
            for (const QPushButton* label : std::as_const(window.cursos)) {
                EXPECT_TRUE(label->isVisible()) << label->objectName().toStdString();
                EXPECT_FALSE(window.amarilla(label));
            }

            // The year's groups by code, and every student of the year, not only the tutor's group.
            QStringList grupos;
            // grupos stores only the first four characters of the school year, so the year is cut
            // with left(4). The codes are trimmed before being compared with the window's list.
            QSqlQuery g =
                tz::db::run(db, QStringLiteral("SELECT clave FROM grupos WHERE anno = ? ORDER BY clave"),
                            {demo.schoolYear.left(4)});
            while (g.next())
                grupos << g.value(0).toString().trimmed();
            ASSERT_GT(grupos.size(), 1);
            EXPECT_EQ(window.gruposMostrados(), grupos);
            const int todos = window.filas();
            // The page lists the whole year, as many rows as yearStudents gives without a group,
            // spread over more than two groups.
            EXPECT_EQ(todos, tz::students::cards::yearStudents(db, demo.schoolYear).size());
            const QStringList deTodos = window.columna("grupo");
            EXPECT_GT(QSet<QString>(deTodos.begin(), deTodos.end()).size(), 2);

            // The tutor group's course: yellow alone; its students, and the groups from that course on.
            const QString curso = QStringLiteral("P") + demo.tutorGroup.mid(1, 1);
            QPushButton* label = window.findChild<QPushButton*>(QStringLiteral("bo") + curso.toLower());
            ASSERT_NE(label, nullptr);
            // A group row is selected first, so the label click can be seen undoing that choice.
            window.Ggru->selectRow(0);
            ASSERT_TRUE(window.Ggru->selectionModel()->hasSelection());
            label->click();
            EXPECT_TRUE(window.amarilla(label));
            EXPECT_FALSE(window.Ggru->selectionModel()->hasSelection()) << "the group's choice is undone";
            for (const QPushButton* other : std::as_const(window.cursos))
                EXPECT_EQ(window.amarilla(other), other == label) << other->objectName().toStdString();
            ASSERT_GT(window.filas(), 0);
            ASSERT_LT(window.filas(), todos);
            // Every listed row must be of the chosen course, and the student with no group must
            // still appear among them.
            for (const QString& c : window.columna("curso"))
                EXPECT_EQ(c, curso);
            EXPECT_TRUE(window.columna("numero").contains(sinGrupo))
                << "of the course, with or without group";
            QStringList desde;
            // curso >= ? compares text. With "P3", courses such as "P4" and "P5" pass while "P1"
            // and "P2" do not, and the window's groups must match that list.
            QSqlQuery d = tz::db::run(
                db, QStringLiteral("SELECT clave FROM grupos WHERE anno = ? AND curso >= ? ORDER BY clave"),
                {demo.schoolYear.left(4), curso});
            while (d.next())
                desde << d.value(0).toString().trimmed();
            EXPECT_EQ(window.gruposMostrados(), desde);
            EXPECT_TRUE(window.gruposMostrados().contains(demo.tutorGroup));

            // A ticked student stays ticked while the list is narrowed and widened again.
            const int fila = window.columna("numero").indexOf(sinGrupo);
            // The blanked student is ticked. Pressing BtnAsigna must leave the ticks exactly as
            // they were.
            window.marca(fila, true);
            window.BtnAsigna->click();
            EXPECT_EQ(window.seleccionados(), QStringList{sinGrupo}) << "the button does nothing";
            // A second click on the same label turns it off. All rows and all groups come back,
            // and the tick is kept.
            label->click();
            EXPECT_FALSE(window.amarilla(label)) << "pressed again, the label turns back";
            EXPECT_EQ(window.filas(), todos);
            EXPECT_EQ(window.gruposMostrados(), grupos);
            EXPECT_EQ(window.seleccionados(), QStringList{sinGrupo});

            // "SIN GRUPO": the students without a group; every group.
            label->click();
            window.bosg->click();
            EXPECT_TRUE(window.amarilla(window.bosg));
            EXPECT_FALSE(window.amarilla(label));
            EXPECT_EQ(window.columna("numero"), QStringList{sinGrupo});
            EXPECT_EQ(window.gruposMostrados(), grupos);

            // BtnTOClick ticks only the visible rows, so just that student is ticked. It stays
            // that way when bosg is turned off and all rows return, and BtnNinClick then clears
            // every tick.
            window.BtnTOClick();
            EXPECT_EQ(window.seleccionados(), QStringList{sinGrupo});
            window.bosg->click();
            EXPECT_EQ(window.filas(), todos);
            window.BtnNinClick();
            EXPECT_TRUE(window.seleccionados().isEmpty());

            // The picture the documentation shows: one course chosen.
            label->click();
            EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/asignacion-grupos.png")));
            // The group taken away above is given back, so later tests on the shared school see
            // the demo data unchanged.
            tz::db::run(db, QStringLiteral("UPDATE historia SET grupo = ? WHERE anno = ? AND numero = ?"),
                        {demo.tutorGroup, demo.schoolYear, sinGrupo});
            window.BtnSal->click();
        });
}

TEST_F(RecordsEndToEnd, DirectorLooksThroughTheFormerStudents) {
    const tz::demo::Summary& demo = school().summary();
    tz::test::PreviewWatcher previews;
    fromMainWindow<TFrmHistorico>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("MenuItem3"),
        [&](TFrmHistorico& window) {
            ASSERT_GT(window.filas(), 0);
            // The year list has seven entries. On the entry the window opens with, printing asks
            // for a school year instead of printing.
            EXPECT_EQ(window.CBfa->count(), 7);
            window.RzButton1->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Por favor, seleccione un curso académico"));
            // The latest school year with leavers that have an enrolment of that year.
            const QSqlDatabase db = tz::data::SchoolDatabase::database();
            // The loop walks down from the last year and stops at the first one with leavers. It
            // never goes below item 1, since item 0 is the entry that has no year.
            int item = window.CBfa->count() - 1;
            while (item > 0 && tz::students::former::leavers(db, window.CBfa->itemText(item)).isEmpty())
                --item;
            ASSERT_GT(item, 0) << "the demo school has leavers";
            window.CBfa->setCurrentIndex(item);
            // filtrado is called after the index changes so the list is rebuilt for that year
            // before printing.
            window.filtrado();
            EXPECT_GT(window.filas(), 0);
            window.RzButton1->click();
            ASSERT_EQ(previews.seen.size(), 1u) << avisos.texts().join(u'\n').toStdString();
            savePage(previews.seen.back().document, QStringLiteral("bajas"));
            // The list goes back to the first entry for the documentation picture.
            window.CBfa->setCurrentIndex(0);
            window.filtrado();
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/historico.png")));
            window.RzBitBtn1->click();
        });
}

// The school's record numbers and school-book numbers reach the student records: a student who began
// primary in 2021 has a LOMCE record; the nationality and country of birth are named from the
// numeric codes the school tables carry, a foreign student's too.
TEST_F(RecordsEndToEnd, DirectorSeesRecordNumbersSchoolBookAndNationality) {
    const tz::demo::Summary& demo = school().summary();
    fromMainWindow<TFrmAlumnado>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("BtnAlumnos"),
        [&](TFrmAlumnado& window) {
            // The "P6" label is found by its text and clicked, which narrows the list to that
            // course.
            QPushButton* p6 = nullptr;
            for (QPushButton* label : std::as_const(window.cursos))
                if (label->text() == u"P6")
                    p6 = label;
            ASSERT_NE(p6, nullptr);
            p6->click();
            int lomce = -1; // not a repeater, who began primary a year later
            for (int r = 0; r < window.filas() && lomce < 0; ++r)
                if (expectedRecordLines(window.fila(r).value(QStringLiteral("numero")).toString())
                        .value(0)
                        .startsWith(QStringLiteral("LOMCE|")))
                    lomce = r;
            ASSERT_GE(lomce, 0);
            window.muestraAlumno(lomce);
            const QString numero = window.numeroActual();
            // The record-number grid must match the demo rows in the same order. The first line
            // must be the LOMCE record whose number starts with "21".
            const QStringList lines = gridLines(window.Gexpa);
            EXPECT_EQ(lines, expectedRecordLines(numero));
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_TRUE(lines.first().startsWith(QStringLiteral("LOMCE|21"))) << lines.first().toStdString();
            // The school book must show, and its number must be the one the demo school holds for
            // this student.
            EXPECT_FALSE(window.N_LBR->text().isEmpty());
            EXPECT_EQ(window.N_LBR->text(), expectedBook(numero));
            const QVariantMap alumno = plainRows(QStringLiteral("Alumnos.dbf"), "numero", numero).value(0);
            // The nationality list must show the country named from the student's numeric code.
            EXPECT_EQ(shownChoice(window.datos(), "nacion"),
                      countryOf(alumno.value(QStringLiteral("nacion")).toString()));

            // A foreign student of the school, found without a filter.
            p6->click();
            int foreign = -1;
            for (int r = 0; r < window.filas() && foreign < 0; ++r) {
                const QString n = window.fila(r).value(QStringLiteral("numero")).toString();
                if (plainRows(QStringLiteral("Alumnos.dbf"), "numero", n)
                        .value(0)
                        .value(QStringLiteral("nacion"))
                        .toString() != u"724")
                    foreign = r;
            }
            ASSERT_GE(foreign, 0) << "the demo school has foreign students";
            window.muestraAlumno(foreign);
            const QVariantMap extranjero =
                plainRows(QStringLiteral("Alumnos.dbf"), "numero", window.numeroActual()).value(0);
            EXPECT_EQ(shownChoice(window.datos(), "nacion"),
                      countryOf(extranjero.value(QStringLiteral("nacion")).toString()));
            // The country of birth is checked the same way as the nationality, through its own
            // code.
            EXPECT_EQ(shownChoice(window.datos(), "pai_nac"),
                      countryOf(extranjero.value(QStringLiteral("pai_nac")).toString()));
            EXPECT_NE(shownChoice(window.datos(), "nacion"), QStringLiteral("España"));
            // The record-number grid must also follow this student, not keep the previous one.
            EXPECT_EQ(gridLines(window.Gexpa), expectedRecordLines(window.numeroActual()));
            window.BtnSalirA->click();
        });
}

// A former student's card shows the records and the school book the school sent.
TEST_F(RecordsEndToEnd, FormerStudentsCardShowsRecordNumbersAndSchoolBook) {
    const tz::demo::Summary& demo = school().summary();
    fromMainWindow<TFrmHistorico>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("MenuItem3"),
        [&](TFrmHistorico& window) {
            // The first former student with any record-number rows in the demo school is picked.
            int row = -1;
            for (int r = 0; r < window.filas() && row < 0; ++r)
                if (!expectedRecordLines(window.fila(r).value(QStringLiteral("numero")).toString()).isEmpty())
                    row = r;
            ASSERT_GE(row, 0) << "a former student who reached primary";
            window.muestraAlumno(row);
            const QString numero = window.fila(row).value(QStringLiteral("numero")).toString();
            // The click opens the card as a modal dialog. The second lambda runs on that dialog,
            // and the helper's result must be true.
            EXPECT_TRUE(tz::test::onNextModal<TFrmAluficha>(
                [&] { window.BtnVerficha->click(); },
                [&](TFrmAluficha& card) {
                    EXPECT_EQ(card.Ln->text(), numero);
                    EXPECT_EQ(gridLines(card.Texpe), expectedRecordLines(numero));
                    EXPECT_EQ(card.N_LBR->text(), expectedBook(numero));
                    EXPECT_FALSE(card.N_LBR->text().isEmpty());
                    const QVariantMap alumno =
                        plainRows(QStringLiteral("halumnos.dbf"), "numero", numero).value(0);
                    EXPECT_EQ(shownChoice(card.datos(), "nacion"),
                              countryOf(alumno.value(QStringLiteral("nacion")).toString()));
                    card.btnSalir->click();
                }));
            window.RzBitBtn1->click();
        });
}

// On the school laptop's screen (1280x720), every column title of "Alumnado" shows whole in its
// column («Nombre del centro» of «PROCEDENCIA» and «ESCOLARIZACIÓN COMBINADA», not "ombre del
// centr"), and the longest place of birth of the school shows whole in its box, from its first
// letter.
TEST_F(RecordsEndToEnd, TitlesAndPlaceOfBirthShowWholeOnTheLaptop) {
    const tz::demo::Summary& demo = school().summary();
    fromMainWindow<TFrmAlumnado>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("BtnAlumnos"),
        [&](TFrmAlumnado& window) {
            // The checks below only hold at this screen size, so a different screen stops the
            // test.
            ASSERT_EQ(window.screen()->size(), QSize(1280, 720));
            auto* place = qobject_cast<QLineEdit*>(window.datos()->control(QStringLiteral("loc_nac")));
            ASSERT_NE(place, nullptr);
            // The student whose place of birth is the widest.
            int widest = -1;
            QString longest;
            for (int r = 0; r < window.filas(); ++r) {
                const QString n = window.fila(r).value(QStringLiteral("numero")).toString();
                const QString town = plainRows(QStringLiteral("Alumnos.dbf"), "numero", n)
                                         .value(0)
                                         .value(QStringLiteral("loc_nac"))
                                         .toString()
                                         .trimmed();
                if (place->fontMetrics().horizontalAdvance(town) >
                    place->fontMetrics().horizontalAdvance(longest)) {
                    widest = r;
                    longest = town;
                }
            }
            ASSERT_GE(widest, 0);
            // The first tab is shown and the box gets time to lay out before its text and cursor
            // are read.
            window.PC1->setCurrentIndex(0);
            window.muestraAlumno(widest);
            QTest::qWait(20); // laid out
            EXPECT_EQ(place->text(), longest);
            // A cursor at position 0 means the box shows the text from its first letter.
            EXPECT_EQ(place->cursorPosition(), 0);
            QStyleOptionFrame frame;
            // The inner text rectangle is built the way QLineEdit itself builds it: a frame option
            // sized to the box, a line width taken from the style only when the box has a frame,
            // then SE_LineEditContents.
            frame.initFrom(place);
            frame.rect = place->rect();
            frame.lineWidth = place->hasFrame()
                                  ? place->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, place)
                                  : 0;
            const QRect contents = place->style()->subElementRect(QStyle::SE_LineEditContents, &frame, place);
            constexpr int kLineEditMargin = 2; // QLineEdit's own, each side
            // The whole town must fit in the contents width minus the margin on both sides. On
            // failure, the town and the box width are printed.
            EXPECT_LE(place->fontMetrics().horizontalAdvance(longest), contents.width() - 2 * kLineEditMargin)
                << longest.toStdString() << " in a box of " << place->width();
            // Shown from its first letter: the start of the text at the start of the box, and its end
            // inside it.
            EXPECT_LE(place->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(),
                      contents.left() + kLineEditMargin + 1);
            // end(false) moves the cursor to the end without selecting. Its rectangle must then
            // still lie inside the contents.
            place->end(false);
            EXPECT_LE(place->inputMethodQuery(Qt::ImCursorRectangle).toRect().right(), contents.right());

            // Every column title of every grid, on every tab, drawn in bold as the current row's are.
            for (int tab = 0; tab < window.PC1->count(); ++tab) {
                window.PC1->setCurrentIndex(tab);
                QTest::qWait(20);
                for (const QTableView* grid : window.findChildren<QTableView*>()) {
                    // isVisibleTo(&window) skips grids that sit on other tabs or are hidden, since
                    // their sizes are not laid out.
                    if (!grid->isVisibleTo(&window))
                        continue;
                    const QHeaderView* header = grid->horizontalHeader();
                    QFont bold = header->font();
                    bold.setBold(true);
                    const QFontMetrics metrics(bold);
                    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                    for (int section = 0; section < header->count(); ++section) {
                        if (header->isSectionHidden(section))
                            continue;
                        const QString title = grid->model()->headerData(section, Qt::Horizontal).toString();
                        int width = 0;
                        // A multi-line title counts by its widest line; "Nombre del\ncentro", for
                        // instance, is measured by "Nombre del".
                        for (const QString& line : title.split(u'\n'))
                            width = std::max(width, metrics.horizontalAdvance(line));
                        // The title plus the header margin on both sides must fit in the section.
                        // On failure, the tab, the grid and the title are named.
                        EXPECT_LE(width + 2 * margin, header->sectionSize(section))
                            << window.PC1->tabText(tab).toStdString() << " > "
                            << grid->objectName().toStdString() << ": «" << title.toStdString() << "»";
                    }
                }
            }
            window.BtnSalirA->click();
        });
}

// A box whose edits "Alumnado" keeps nowhere takes no typing: the school book's number, like the
// window's other values that come from the school's data and are only shown.
TEST_F(RecordsEndToEnd, WhatIsKeptNowhereTakesNoTyping) {
    const tz::demo::Summary& demo = school().summary();
    fromMainWindow<TFrmAlumnado>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("BtnAlumnos"),
        [&](TFrmAlumnado& window) {
            // The first student with a school book in the demo data is picked, so the box holds a
            // value before the typing.
            int withBook = -1;
            for (int r = 0; r < window.filas() && withBook < 0; ++r)
                if (!expectedBook(window.fila(r).value(QStringLiteral("numero")).toString()).isEmpty())
                    withBook = r;
            ASSERT_GE(withBook, 0);
            window.muestraAlumno(withBook);
            const QString book = expectedBook(window.numeroActual());
            ASSERT_EQ(window.N_LBR->text(), book);
            EXPECT_TRUE(window.N_LBR->isReadOnly());
            window.N_LBR->setFocus();
            // Typing into the read-only box must leave the number exactly as it was.
            QTest::keyClicks(window.N_LBR, QStringLiteral("ZZ 999999"));
            EXPECT_EQ(window.N_LBR->text(), book);

            // The other values shown and never kept: the school's read-only fields and the detail
            // grids.
            const tz::students::FieldForm* form = window.datos();
            // Each of these fields must be a QLabel, which cannot be typed into.
            for (const char* field : {"numero", "dni", "n_mat", "prf_pad", "prf_mad", "dni_pad", "dni_mad"})
                EXPECT_NE(qobject_cast<QLabel*>(form->control(QString::fromLatin1(field))), nullptr)
                    << field << " is not shown as a plain text";
            auto* cie = qobject_cast<QLineEdit*>(form->control(QStringLiteral("xcie")));
            ASSERT_NE(cie, nullptr);
            EXPECT_TRUE(cie->isReadOnly());
            // These lists must be disabled, so no other entry can be chosen.
            for (const char* field : {"tipodocu", "tipodocu1", "tipodocu2", "tipotut1", "tipotut2"}) {
                const QWidget* list = form->control(QString::fromLatin1(field));
                ASSERT_NE(list, nullptr) << field;
                EXPECT_FALSE(list->isEnabled()) << field;
            }
            // Each detail grid must refuse to start any cell editor.
            for (const QTableView* grid : {window.Gexpa, window.Gevalpri, window.Gevaleso, window.Gpromoeso,
                                           window.DBgp, window.Gcombi})
                EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers)
                    << grid->objectName().toStdString();
            window.BtnSalirA->click();
        });
}
