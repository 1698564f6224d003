/*
 * Tests the blank printable forms and the help pop-up Tfrmayuda2. For each form,
 * BlankForms::prepare builds a report document, which is exported into the fixture's temporary
 * directory and read back as text, so that its page count and its labels, in order, can be checked
 * against formCases. The fixture sets the centre record, the school year and print mode "0" before
 * each test. Menu handlers are called with a null parent: PreviewWatcher captures the documents
 * and button sets they preview, and ScriptedAvisos gathers any messages, so a test can require
 * that none appeared. The Tfrmayuda2 tests run the modal pop-up from a zero-delay timer that reads
 * its lines and accessible name, then clicks "Cerrar".
 */
#include "evaluation/common/tfrmevalorigen.h"
#include "platform/report/exportformat.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporttesttools.h"
#include "platform/ui/avisos.h"
#include "shell/blankforms.h"
#include "shell/tfrmayuda2.h"
#include "support/previewwatcher.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace tz::test;
using tz::report::ExportFormat;
using tz::report::ReportDocument;

namespace {

// Centre name and town, passed to setCentre under the keys DENO and LOCA; they reappear in the
// "Centro:" and "Localidad:" labels of the religion and photo forms, and the empty-centre test
// checks that the name then vanishes.
const QString kCentre = QStringLiteral("CEIP Nuestra Señora de la Peña");
const QString kTown = QStringLiteral("Peñaranda de Bracamonte");
// School year; the absence note must print it as "Curso académico: 2024-2025" once on each half of
// its page.
const QString kYear = QStringLiteral("2024-2025");
// Blank place-and-date line shared by the religion, photo and both absence forms.
const QString kPlaceDate =
    QStringLiteral("En ________________________________, a ____ de ______________________ 20___");

// Concatenates labels `times` times; zero times gives an empty list. kAbsenceNote has 19 labels,
// so repeated(kAbsenceNote, 2) expects 38, because the one-page note prints the same text twice.
QStringList repeated(const QStringList& labels, int times) {
    QStringList out;
    for (int i = 0; i < times; ++i)
        out += labels;
    return out;
}

// Fourteen labels per guardian: the title, three relation choices, then ten personal fields. The
// full data sheet lists it twice with different titles.
QStringList guardian(const QString& title) {
    return QStringList{title, " Padre", " Madre", "  Otro"} +
           QStringList{"1º  Apellido",       "2º  Apellido",      "Nombre",
                       "Nacionalidad",       "D.N.I. / N.I.E.",   "Teléfono",
                       "Correo electrónico", "Nivel de estudios", "Profesión",
                       "Situación laboral"};
}

// Eight labels per parent on the reduced sheet, which has a block for the mother and one for the
// father.
QStringList parent(const QString& title) {
    return {title,          "1º  Apellido", "2º  Apellido", "Nombre", "D.N.I. / N.I.E.", "País de nacimiento",
            "Nacionalidad", "Teléfono"};
}

// Home address, then the notification address; "Localidad" and "Provincia" are listed twice
// because the labels are checked in order.
const QStringList kAddresses{"Domicilio de residencia",
                             "Localidad",
                             "Provincia",
                             "C. Postal",
                             "Teléfono",
                             "Correo electrónico",
                             "Otro domicilio a efecto de notificaciones",
                             "Nombre y apellidos",
                             "Dirección",
                             "Localidad",
                             "Provincia",
                             "C.P."};
// Services block shared by both data sheets, listed in print order.
const QStringList kServices{"SERVICIOS que solicita:",
                            "Comedor",
                            "Transporte",
                            "Madrugadores",
                            "Tardes en el cole",
                            "Observaciones de interés para una mejor atención del alumno/a."};
const QString kProtection = QStringLiteral(
    "Los datos recogidos en el presente cuestionario pasarán a formar parte de un fichero automatizado");

// Religion request page; the guardian line differs between the two-page form and the one-page
// form, so the caller supplies it.
QStringList religion(const QString& guardianLine) {
    return {"SOLICITUD  PARA  LA  ELECCIÓN  DE  LA  ENSEÑANZA  DE  RELIGIÓN",
            "D./Dña.",
            guardianLine,
            "SOLICITA:",
            "Que mi hijo/a, a partir del curso académico ",
            ", y mientras no modifique la decisión",
            "SÍ",
            "curse enseñanza de religión.",
            "NO",
            "curse enseñanza de religión.",
            "Escriba una X en el recuadro de la opción seleccionada",
            "Católica",
            "Evangélica",
            "Islámica",
            "Otra    (                                                   )",
            "Historia y cultura de las religiones   (Sólo alumnos de E.S.O.)",
            "Valores sociales y cívicos",
            "La oferta de la religión solicitada, está condicionada al número de alumnos/as que la "
            "solicitan, y a las "
            "posibilidades de organización del centro.",
            kPlaceDate,
            "Firma del padre/madre o tutor/a legal",
            "Estos datos se recogen con la finalidad de asignar la preferencia"};
}

// Image and data authorization, which follows the religion part on both religion/photo forms.
const QStringList kPhotos{"AUTORIZACIÓN  DEL USO DE DATOS PERSONALES E IMÁGENES DEL ALUMNADO",
                          "D./Dña.",
                          "representante legal del alumno/a",
                          "con D.N.I. / N.I.E.",
                          "Autorizo",
                          "NO   autorizo",
                          "expresamente a este centro educativo:",
                          "artículo 5.1 de la Ley Orgánica 15/1999",
                          kPlaceDate,
                          "Fdo:"};

const QStringList kAbsenceNote{"COMUNICACIÓN  DE  FALTA  DE  ASISTENCIA",
                               "Curso académico: 2024-2025",
                               "D./Dª",
                               " con ",
                               "DNI/NIE",
                               "padre/madre o tutor/a legal del alumno/a",
                               "del  grupo",
                               " y ",
                               "curso ",
                               "comunica que ha faltado los días y horas detallados",
                               "a continuación:",
                               "por motivos de:",
                               "Firma del padre/madre /tutor/a",
                               "Fecha de entrega en el centro:",
                               "A cumplimentar por el maestro/a tutor/a del alumno/a",
                               "Aporta justificante.",
                               "Observaciones:",
                               "Justificada",
                               "NO  justificada"};

// Closing assessment block of both absence forms; "El/la Director/a" is listed twice, so it must
// appear twice after the earlier labels.
const QStringList kAssessment{"Recibida la comunicación",
                              "Fecha:",
                              "El/La  Jefe/a de estudios",
                              "Valoración de la justificación",
                              "JUSTIFICADA",
                              "NO   JUSTIFICADA",
                              "El/la Director/a",
                              "El/la Director/a"};

// One expectation per form: the form, its PDF page count, and the labels its text must show in
// this order.
struct FormCase {
    BlankForm form;
    int pages;
    QStringList labels;
};

// Built anew on each call; the Office test keeps the result in a named local because it stores
// pointers into it.
std::vector<FormCase> formCases() {
    return {
        {BlankForm::frxrecogida, 2,
         QStringList{"FICHA  PARA  LA  RECOGIDA  DE  DATOS",
                     "( Foto )",
                     "Datos del alumno",
                     "1º  Apellido",
                     "2º  Apellido",
                     "Nombre",
                     "Sexo",
                     "H",
                     "M",
                     "Fecha de nacimiento",
                     "     /    /    ",
                     "D.N.I. / N.I.E.",
                     "País de nacimiento",
                     "Nacionalidad",
                     "Localidad de nacimiento",
                     "Provincia de nacimiento",
                     "Número de hermanos",
                     "Lugar que ocupa entre ellos",
                     "DATOS ACADÉMICOS",
                     "Se matricula en:",
                     "INFANTIL",
                     "PRIMARIA",
                     "E.S.O.",
                     "CURSO:",
                     "Bilingüe:",
                     "Sí",
                     "NO",
                     "Idioma",
                     "bilingüe",
                     "INGLÉS",
                     "FRANCÉS",
                     "ALEMÁN",
                     "PORTUGUÉS"} +
             guardian("TUTOR  LEGAL  1") + guardian("  TUTOR  LEGAL  2") + kAddresses +
             QStringList{kProtection} +
             QStringList{"Otros datos de interés", "Entidad de seguro médico", "Núm. de asegurado",
                         "Persona de contacto en circuntancias especiales"} +
             kServices +
             QStringList{
                 "EN ELCASO DE QUE EL ALUMNO HAYA ESTADO MATRICULADO PREVIAMENTE EN OTRO CENTRO (TRASLADO)",
                 "Centro de procedencia", "Localidad", "Provincia", "Dirección",
                 "   AVISOS  DE  SALUD (Enfermedad, alergias e intolerancias a medicamentos y/o alimentos)",
                 "(Adjuntar informe que lo acredite)"}},
        {BlankForm::frxrecogidaredu, 1,
         QStringList{"FICHA  PARA  LA  RECOGIDA  DE  DATOS", "Datos del alumno", "1º  Apellido",
                     "2º  Apellido", "Nombre", "Sexo", "H", "M", "Fecha de nacimiento", "País de nacimiento",
                     "Nacionalidad", "Localidad de nacimiento", "Provincia de nacimiento", "D.N.I. / N.I.E.",
                     "Número de hermanos", "Lugar que ocupa entre ellos"} +
             kAddresses +
             QStringList{"DATOS ACADÉMICOS", "Se matricula en:", "INFANTIL", "PRIMARIA", "E.S.O.", "CURSO:"} +
             parent("Datos de la madre") + parent("Datos del  padre") +
             QStringList{"Otros datos de interés"} + kServices + QStringList{kProtection}},
        {BlankForm::frxRelifotos, 2,
         religion("padre/madre o tutor/a legal del alumno/a") + kPhotos +
             QStringList{"Centro: " + kCentre, "Localidad: " + kTown}},
        {BlankForm::frxRelifotos1, 1,
         religion("representante legal del alumno/a") + kPhotos +
             QStringList{"Centro: " + kCentre + "         Localidad: " + kTown}},
        {BlankForm::frxjustifaltaalu, 1, repeated(kAbsenceNote, 2)},
        {BlankForm::frxfaltasprofe, 1,
         QStringList{
             "COMUNICACIÓN DE AUSENCIAS Y RETRASOS DEL PROFESORADO",
             "(*) Una comunicación por cada período de ausencia", "Fechas", "Horario de ausencia",
             "(Desde/ Hasta)", "Tipo de actividades (Tipo de horas)", "Docencia directa",
             "Reducción por cargos", "Horas", "Complementarias", "Profesor/a que ha realizado la sustitución",
             "(A cumplimentar por el Jefe/a de estudios)",
             "Por los motivos que se citan a continuación:", "Enfermedad de más de tres días de duración.",
             "Participación en huelga.", kPlaceDate, "El/la  profesor/a", "Fdo:"} +
             kAssessment},
        {BlankForm::frxfaltasalu, 1,
         QStringList{"Comunicación de faltas de asistencia del alumnado", "D./Dña.", "con D.N.I.",
                     "padre/madre/tutor/a legal del alumno/a", "Días", "Mes", "Desde",
                     "Por los motivos que se citan a continuación:",
                     "En el caso de ausencias prolongadas, aportar la documentación", kPlaceDate,
                     "El/la  profesor/a"} +
             kAssessment},
        {BlankForm::frxactamodel,
         1,
         {"Acta SESIÓN DE EVALUACIÓN", "ASISTENTES", "En ",
          "siendo las          horas del día de la fecha, se reúnen los/as profesores/as que al margen se "
          "relacionan, en sesión de evaluación y toman los siguientes acuerdos:",
          "Y sin más asuntos que tratar, se levanta la sesión a las              horas.", "EL PROFESORADO"}},
    };
}

// Each test gets its own BlankForms, temporary directory, message collector and preview watcher.
class BlankFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Centre record as field code to value: DENO holds the name and LOCA the town.
        forms.setCentre({{QStringLiteral("DENO"), kCentre}, {QStringLiteral("LOCA"), kTown}});
        forms.setSchoolYear(kYear);
        // Mode "0" is the one Doshojas1Click leaves, and it goes with the two-page religion/photo
        // form.
        forms.setPrintMode(QStringLiteral("0"));
    }
    // Exports as <name>.pdf inside the temporary directory and returns the path; the files are
    // removed together with the fixture.
    QString pdf(const ReportDocument& document, const QString& name) {
        const QString path = dir.filePath(name + QStringLiteral(".pdf"));
        tz::report::exportDocument(document, ExportFormat::Pdf, path);
        return path;
    }
    BlankForms forms;
    QTemporaryDir dir;
    // Collects the messages the code under test shows; read back through shown and texts().
    ScriptedAvisos avisos;
    PreviewWatcher previews; // the menu handlers' previews, closed once seen
};

} // namespace

// Failure messages carry the template name and the whole extracted text, so a misplaced label can
// be located.
TEST_F(BlankFormsTest, EveryFormPrintsItsLabelsInOrder) {
    for (const FormCase& c : formCases()) {
        const QString name = BlankForms::templateName(c.form);
        const QString file = pdf(forms.prepare(c.form), name);
        EXPECT_EQ(pdfPages(file), c.pages) << name.toStdString();
        const QString text = pdfText(file);
        // firstLabelOutOfOrder returns an empty string when every label is found in order.
        EXPECT_EQ(firstLabelOutOfOrder(text, c.labels), QString()) << name.toStdString() << ":\n"
                                                                   << text.toStdString();
    }
}

// The reduced data sheet lacks the "( Foto )" box of the full sheet; the teacher form's first page
// has 25 check items.
TEST_F(BlankFormsTest, ReducedSheetHasNoPhotoBoxAndTheTeacherFormTwentyThreeReasons) {
    EXPECT_EQ(occurrences(pdfText(pdf(forms.prepare(BlankForm::frxrecogidaredu), "redu")), "( Foto )"), 0);
    int boxes = 0;
    // Items are variants; only CheckItem alternatives are counted, and only on page 0.
    for (const auto& item : forms.prepare(BlankForm::frxfaltasprofe).pages()[0].items)
        boxes += std::holds_alternative<tz::report::CheckItem>(item) ? 1 : 0;
    EXPECT_EQ(boxes, 23 + 2); // the reasons, then "JUSTIFICADA" and "NO   JUSTIFICADA"
}

// The three religion/photo commands set the print mode and preview the two-page form; "Una hoja"
// always prints its one combined page, whatever was chosen before.
TEST_F(BlankFormsTest, PrintModeChoosesTheReligionAndPhotoPages) {
    const QString religionTitle = QStringLiteral("ENSEÑANZA  DE  RELIGIÓN");
    const QString photosTitle = QStringLiteral("IMÁGENES DEL ALUMNADO");
    // One menu command: the handler, the print mode it must leave, the page count of its preview,
    // and whether each title appears.
    struct Step {
        void (BlankForms::*handler)(QWidget*);
        const char* mode;
        int pages;
        bool religion, photos;
    };
    // Order matters. SifotosClick leaves "2"; Unahoja1Click must then keep "2" and print both
    // titles on one page; Doshojas1Click sets "0" with two pages; the final opcireliClick returns
    // to "1" with religion only.
    const Step steps[] = {
        {&BlankForms::opcireliClick, "1", 1, true, false}, {&BlankForms::SifotosClick, "2", 1, false, true},
        {&BlankForms::Unahoja1Click, "2", 1, true, true},  {&BlankForms::Doshojas1Click, "0", 2, true, true},
        {&BlankForms::opcireliClick, "1", 1, true, false},
    };
    for (const Step& step : steps) {
        (forms.*step.handler)(nullptr);
        // A message means no preview was made, so the step stops before reading previews.seen.
        ASSERT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
        EXPECT_EQ(forms.printMode(), QString::fromLatin1(step.mode));
        // Each handler adds one preview; the last one is this step's.
        const ReportDocument& shown = previews.seen.back().document;
        // Numbered by the preview count, so each step writes its own PDF.
        const QString file = pdf(shown, QStringLiteral("relifotos%1").arg(previews.seen.size()));
        EXPECT_EQ(pdfPages(file), step.pages) << step.mode;
        const QString text = pdfText(file);
        EXPECT_EQ(occurrences(text, religionTitle) > 0, step.religion) << step.mode;
        EXPECT_EQ(occurrences(text, photosTitle) > 0, step.photos) << step.mode;
        EXPECT_EQ(previews.seen.back().buttons, tz::ui::shortPreview());
    }
}

// Only one preview is expected, and its text must show the year twice, once per half of the page.
TEST_F(BlankFormsTest, AbsenceNoteShowsTheSchoolYearOnEachHalf) {
    forms.Justificantefaltasdelalumnado1Click(nullptr);
    ASSERT_EQ(previews.seen.size(), 1u);
    const QString text = pdfText(pdf(previews.seen[0].document, QStringLiteral("justif")));
    EXPECT_EQ(occurrences(text, QStringLiteral("Curso académico: 2024-2025")), 2);
}

// With an empty centre record, the "Centro:" label still prints but the fixture's centre name does
// not.
TEST_F(BlankFormsTest, EmptyCentreRecordStillPrints) {
    forms.setCentre({});
    // Runs for both the two-page and the one-page religion/photo forms.
    for (BlankForm form : {BlankForm::frxRelifotos, BlankForm::frxRelifotos1}) {
        const QString text = pdfText(pdf(forms.prepare(form), BlankForms::templateName(form)));
        EXPECT_GT(occurrences(text, QStringLiteral("Centro:")), 0);
        EXPECT_EQ(occurrences(text, kCentre), 0);
    }
}

// Four handlers in this order; the seen indexes below follow it.
TEST_F(BlankFormsTest, PreviewsOfferTheButtonsOfEachForm) {
    forms.alucompleClick(nullptr);
    forms.Justificanteausencia1Click(nullptr);
    forms.modelactaClick(nullptr);
    forms.Justificantefaltasdelalumnado1Click(nullptr);
    ASSERT_EQ(previews.seen.size(), 4u);
    EXPECT_EQ(previews.seen[0].buttons, tz::ui::shortPreview());
    EXPECT_EQ(previews.seen[1].buttons, tz::ui::fullPreview());
    EXPECT_EQ(previews.seen[2].buttons, tz::ui::fullPreview());
    // The absence note's buttons are only checked in part: Find absent, Print present.
    EXPECT_FALSE(previews.seen[3].buttons.testFlag(tz::ui::PreviewButton::Find));
    EXPECT_TRUE(previews.seen[3].buttons.testFlag(tz::ui::PreviewButton::Print));
    // The "caca" value is built from the school year set in SetUp, while frxRelifotosGetValue
    // answers nothing for "anno".
    EXPECT_EQ(forms.frxlistodoGetValue(QStringLiteral("caca")),
              QVariant(QStringLiteral("Curso académico 2024-2025")));
    EXPECT_FALSE(forms.frxRelifotosGetValue(QStringLiteral("anno")).has_value());
}

// Word, spreadsheet and RTF exports of every form open in LibreOffice and show the labels.
TEST_F(BlankFormsTest, OfficeOpensTheExportsOfEveryForm) {
    // Kept in step: cases[i] is the form whose labels files[i] must show.
    QStringList files;
    // Pointers into `all`, which outlives the loops below.
    std::vector<const FormCase*> cases;
    const std::vector<FormCase> all = formCases();
    for (const FormCase& c : all) {
        const ReportDocument document = forms.prepare(c.form);
        for (ExportFormat format : {ExportFormat::Docx, ExportFormat::Xlsx, ExportFormat::Rtf}) {
            files.append(
                dir.filePath(QStringLiteral("%1-%2.%2")
                                 .arg(BlankForms::templateName(c.form), tz::report::suffix(format))));
            tz::report::exportDocument(document, format, files.last());
            cases.push_back(&c);
        }
    }
    // Converted in one batch; the loop pairs pdfs[i] with files[i] and cases[i], relying on the
    // results coming back in the order of files.
    const QStringList pdfs = officeToPdf(files, dir.path());
    for (qsizetype i = 0; i < pdfs.size(); ++i) {
        // Several texts of one PDF; showsLabel is given all of them for each label.
        const QStringList texts = pdfTextEveryWay(pdfs[i]);
        // Only presence is checked here, not order as in the PDF test.
        for (const QString& label : cases[size_t(i)]->labels)
            EXPECT_TRUE(showsLabel(texts, label))
                << files[i].toStdString() << " lacks «" << label.toStdString() << "»";
    }
}

// Defaults of a help pop-up created directly, without a caller's text.
TEST(Tfrmayuda2, ShowsTheDefaultTextWithoutTitleBar) {
    Tfrmayuda2 help;
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Ayuda sobre inclusión de faltas en boletines"));
    EXPECT_TRUE(help.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(help.size(), QSize(537, 247));
    const QStringList lines = help.lines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(
        lines[0],
        QStringLiteral("Para que aparezcan las faltas de asistencia en los boletines, en una determinada "));
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(lines[4], QStringLiteral("alumnos->Introducir faltas de asistencia\"."));
    EXPECT_TRUE(lines[5].isEmpty());
    EXPECT_EQ(lines[7],
              QStringLiteral("Observ\\Faltas\\Rendimiento\\Integración\" o más fácilmente en \"Evaluación-"));
    EXPECT_EQ(lines[8], QStringLiteral(">Faltas "));
    // Navy text, and the memo stays editable.
    EXPECT_EQ(help.Memo1->palette().color(QPalette::Text), QColor(0, 0, 128));
    EXPECT_FALSE(help.Memo1->isReadOnly());
    EXPECT_EQ(help.BitBtn1->text(), QStringLiteral("Cerrar"));
}

// A caller replaces the text and shows the pop-up modally; "Cerrar" closes it and it is released.
TEST(Tfrmayuda2, CerrarClosesThePopUpShownByACaller) {
    // Parent for the pop-up; the test later checks that no Tfrmayuda2 is left among its children.
    QWidget owner;
    owner.resize(800, 600);
    QStringList seen;
    // muestra blocks in a modal loop, so this zero-delay timer runs inside that loop: it finds the
    // pop-up as the active modal widget, records its lines and clicks "Cerrar". An ASSERT here
    // only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto* popUp = qobject_cast<Tfrmayuda2*>(QApplication::activeModalWidget());
        ASSERT_NE(popUp, nullptr);
        seen = popUp->lines();
        popUp->BitBtn1->click();
    });
    Tfrmayuda2::muestra(&owner, {QStringLiteral("Texto propio"), QStringLiteral("de la ventana")});
    EXPECT_EQ(seen, (QStringList{"Texto propio", "de la ventana"}));
    // No Tfrmayuda2 remains under the owner once muestra returns.
    EXPECT_TRUE(owner.findChildren<Tfrmayuda2*>().isEmpty());
}

// The pop-up shows no title, so a screen reader announces its name: each help's own subject, never
// another help's. The report cards show the default text; the grade windows tell where the server's
// grades come from.
TEST(Tfrmayuda2, EachHelpIsNamedAfterItsOwnSubject) {
    // An empty subject and empty lines ask for the defaults.
    const struct {
        const char* caller;
        QString subject; // as the caller gives it; empty: the default
        QStringList lines;
        QString announced;
    } cases[] = {
        {"report cards: the default text",
         {},
         {},
         QStringLiteral("Ayuda sobre inclusión de faltas en boletines")},
        {"grade windows: the server's grades", Tfrmevalorigen::temaAyuda(), Tfrmevalorigen::textoAyuda(),
         QStringLiteral("Ayuda sobre las notas del servidor TIZANOVA")},
    };
    // One owner is shared by both cases; each pop-up is closed before the next opens.
    QWidget owner;
    owner.resize(800, 600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        QString announced;
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* popUp = qobject_cast<Tfrmayuda2*>(QApplication::activeModalWidget());
            ASSERT_NE(popUp, nullptr);
            // Without a title bar, the accessible name is what a reader announces; if no interface
            // is returned, announced stays empty and the check below fails.
            if (QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(popUp))
                announced = reader->text(QAccessible::Name);
            shown = popUp->lines();
            popUp->BitBtn1->click();
        });
        Tfrmayuda2::muestra(&owner, c.lines, c.subject);
        EXPECT_EQ(announced, c.announced);
        // Empty lines mean the pop-up shows defaultLines().
        EXPECT_EQ(shown, c.lines.isEmpty() ? Tfrmayuda2::defaultLines() : c.lines);
    }
    // The server grades' help says nothing about absences.
    EXPECT_FALSE(Tfrmevalorigen::textoAyuda().join(u' ').contains(QStringLiteral("faltas")));
}
