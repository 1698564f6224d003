/*
 * Command-line front end of the demo generator. It reads the output folder, the pupil count, the
 * seed and the two school-kind switches into tz::demo::Options, hands them to generate(), and
 * prints in Spanish the centre, today's access code, the four yearly codes, the identity numbers
 * to sign in with, and the package and settings paths. The exit status is 2 when the arguments do
 * not parse, 1 when generation throws tz::Error and 0 on success.
 */
#include "demoschool.h"
#include "platform/sys/error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTextStream>

// demo-school --out DIR [--students N] [--seed S] [--por-areas] [--cra]: writes the demo school and tells
// how to sign in.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo-school"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Genera el paquete de datos de una escuela de demostración tal como lo entrega el servidor."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Carpeta de salida."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption students(QStringLiteral("students"), QStringLiteral("Número de alumnos (300)."),
                                      QStringLiteral("N"), QStringLiteral("300"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Semilla (1)."), QStringLiteral("S"),
                                  QStringLiteral("1"));
    const QCommandLineOption perSubject(
        QStringLiteral("por-areas"), QStringLiteral("El centro califica por áreas: cada docente las suyas."));
    const QCommandLineOption rural(
        QStringLiteral("cra"),
        QStringLiteral(
            "El centro es un colegio rural agrupado, con sus unidades escolares (lcra, letracra)."));
    parser.addOptions({out, students, seed, perSubject, rural});
    // process() handles --help and rejects unknown options itself, so the code below only reads
    // options that parsed.
    parser.process(app);

    QTextStream err(stderr);
    tz::demo::Options options;
    options.outputFolder = parser.value(out);
    // Both flags start false, so a non-numeric --students or --seed, for which toInt or toUInt
    // report failure, falls through to the help text below. The 20 to 10000 range of --students is
    // not checked here; generate() throws tz::Error for bad options.
    bool studentsOk = false;
    bool seedOk = false;
    options.students = parser.value(students).toInt(&studentsOk);
    options.seed = parser.value(seed).toUInt(&seedOk);
    options.perSubjectGrading = parser.isSet(perSubject);
    options.ruralGrouped = parser.isSet(rural);
    // An empty --out also lands here, since that option has no default value, unlike --students
    // and --seed.
    if (options.outputFolder.isEmpty() || !studentsOk || !seedOk) {
        err << parser.helpText();
        return 2;
    }

    // Any tz::Error from generation is reported on stderr with its message alone; nothing has been
    // printed to stdout yet when generate() throws.
    try {
        const tz::demo::Summary s = tz::demo::generate(options);
        QTextStream o(stdout);
        // The access code depends on the day the tool runs. accessCodeFor picks one of the four
        // codes by the school year that contains today, so the same output folder shows a
        // different code once a new school year starts on 1 September.
        o << "Escuela de demostración en " << QDir::toNativeSeparators(s.outputFolder) << "\n"
          << "Centro: " << s.centreCode << " (" << s.centreName << "), curso " << s.schoolYear << "\n"
          << "Código de acceso de hoy: " << tz::demo::accessCodeFor(s.secrets, QDate::currentDate())
          << "  (contrasena0..3: " << s.secrets.accessCodes.join(QStringLiteral(", ")) << ")\n"
          << "DNI de tutor (" << s.tutorGroup << "): " << s.tutorDni << "\n"
          << "DNI de tutor del grupo mixto (" << s.mixedGroup << "): " << s.mixedGroupTutorDni << "\n"
          << "DNI de tutor de infantil (" << s.preschoolGroup << "): " << s.preschoolTutorDni << "\n"
          << "DNI de especialista (Educación Física): " << s.specialistDni << "\n"
          << "DNI de tutor de secundaria (" << s.secondaryGroup << "): " << s.secondaryTutorDni << "\n"
          << "DNI de profesor de secundaria (Matemáticas, " << s.secondaryGroup
          << "): " << s.secondaryTeachers.value(QStringLiteral("MA")) << "\n"
          << "DNI del director: " << s.directorDni << "\n"
          << "DNI del jefe de estudios: " << s.headOfStudiesDni << "\n"
          << "DNI del secretario: " << s.secretaryDni << "\n"
          << "Paquetes: " << QDir::toNativeSeparators(s.zipPackage) << ", "
          << QDir::toNativeSeparators(s.aesPackage) << "\n"
          << "Ajustes: TIZANOVA_CONFIG=" << QDir::toNativeSeparators(s.settingsFile) << "\n";
        return 0;
    } catch (const tz::Error& e) {
        err << e.message() << "\n";
        return 1;
    }
}
