/*
 * Writes the two kinds of code the program reads: one centre's entry in an access-codes file, or
 * the service-code line for the settings file. `main` picks the mode from the options.
 * `writeCentre` loads any existing file, takes the centre code from `--centro` or from input, and
 * gets each of the centre's codes through `askCode`. It passes each code through
 * `CodigosAcceso::cifra` and saves the whole file. `writeServiceCode` prints one such entry to
 * standard output. Both modes read through a single `LineInput`, whose `interactive()` decides
 * whether codes are confirmed and whether empty codes are asked again.
 */
#include "data/accesscodes.h"
#include "lineinput.h"
#include "platform/sys/error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

// tizanova-codigos writes what the program reads: the access-codes file of the centres (one centre
// at a time, its four yearly codes hashed) and the service code for the settings file. The codes
// are read without echo on a terminal and asked twice there; from a pipe each is read once.

using tz::data::CodigosAcceso;

namespace {

// Exit status for bad options or arguments, kept apart from 1, which `main` returns for a
// `tz::Error`.
constexpr int kUsage = 2;

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// The school years whose code has index n: the next two that start this year or later.
QString schoolYears(int index, const QDate& today) {
    // Steps forward from the start year until its remainder by 4 equals the index. With a start
    // year of 2025, index 0 reaches 2028 and gives "2028/2029, 2032/2033", while index 1 stays at
    // 2025 and gives "2025/2026, 2029/2030".
    int start = tz::data::annoInicioCurso(today);
    while (start % 4 != index)
        ++start;
    return QStringLiteral("%1/%2, %3/%4").arg(start).arg(start + 1).arg(start + 4).arg(start + 5);
}

// A code as typed; on a terminal typed twice until both agree. Throws tz::Error on an empty code
// or the end of the input.
QString askCode(LineInput& input, const QString& prompt) {
    for (;;) {
        const std::optional<QString> code = input.readSecret(prompt);
        // End of input stops the whole run by throwing, so a partial set of codes is never saved.
        if (!code)
            throw tz::Error(QStringLiteral("La entrada terminó antes de tener todos los códigos; no se ha "
                                           "guardado nada."));
        // On a terminal an empty code is reported and asked again; from a pipe it aborts, since
        // re-reading would take the next line as a different answer.
        if (code->isEmpty()) {
            if (!input.interactive())
                throw tz::Error(
                    QStringLiteral("Un código de acceso no puede estar vacío; no se ha guardado nada."));
            err() << "Un código de acceso no puede estar vacío.\n";
            err().flush();
            continue;
        }
        if (!input.interactive())
            return *code;
        // Comparing optionals means a repeat that hits end of input never matches, so the loop
        // asks again and the next read then throws.
        if (input.readSecret(QStringLiteral("Repita el código: ")) == code)
            return *code;
        err() << "Los dos códigos no coinciden; escríbalo otra vez.\n";
        err().flush();
    }
}

int writeCentre(LineInput& input, const QString& file, QString centre) {
    // A file that exists is read first: a file that cannot be read is not overwritten.
    CodigosAcceso codes = QFileInfo::exists(file) ? CodigosAcceso(file) : CodigosAcceso();
    if (centre.isEmpty()) {
        const std::optional<QString> typed = input.read(QStringLiteral("Código del centro: "));
        if (!typed)
            throw tz::Error(QStringLiteral("Falta el código del centro; no se ha guardado nada."));
        // A typed centre is trimmed, but one given with `--centro` is checked exactly as passed.
        centre = typed->trimmed();
    }
    // The error message quotes at most 40 characters of the rejected input.
    if (!CodigosAcceso::codigoCentroValido(centre))
        throw tz::Error(QStringLiteral("«%1» no es un código de centro: sólo letras y cifras, hasta 20.")
                            .arg(centre.left(40)));

    const QDate today = QDate::currentDate();
    QStringList entries;
    // Each prompt names the years for index n and a 1-based "codigoN" label, so the first code is
    // shown as codigo1.
    for (int n = 0; n < CodigosAcceso::kCodigosPorCentro; ++n)
        entries.append(CodigosAcceso::cifra(
            askCode(input, QStringLiteral("Código de acceso de los cursos %1 (codigo%2): ")
                               .arg(schoolYears(n, today))
                               .arg(n + 1))));
    // Checked before `ponCentro`, because afterwards the centre is always present and the message
    // could not tell a replacement from a new entry.
    const bool replaced = codes.centros().contains(centre);
    codes.ponCentro(centre, entries);
    codes.guarda(file);
    QTextStream(stdout) << (replaced ? "Sustituidos" : "Guardados") << " los códigos del centro " << centre
                        << " en " << QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()) << ".\n";
    return 0;
}

int writeServiceCode(LineInput& input) {
    const QString entry =
        CodigosAcceso::cifra(askCode(input, QStringLiteral("Código del acceso de servicio: ")));
    // Only the line for the settings file goes to standard output, so piped output holds just that
    // line. The instruction goes to standard error and only on a terminal, and the flush puts it
    // ahead of the line there.
    if (input.interactive())
        err() << "Añada esta línea a la sección [Centros] del fichero de configuración:\n";
    err().flush();
    QTextStream(stdout) << "CodigoServicio=" << entry << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tizanova-codigos"));

    const QString usage = QStringLiteral(
        "Uso: tizanova-codigos [--centro CÓDIGO] FICHERO\n"
        "     tizanova-codigos --servicio\n"
        "\n"
        "Escribe el fichero de códigos de acceso de los centros de Tizanova (ajuste Centros/CodigosAcceso):\n"
        "pide el código del centro y sus cuatro códigos anuales sin mostrarlos y los guarda cifrados en\n"
        "FICHERO, que se crea si no existe; los demás centros del fichero se conservan.\n"
        "\n"
        "  --centro CÓDIGO  el código del centro (si no, se pregunta)\n"
        "  --servicio       pide el código del acceso de servicio y escribe la línea del ajuste\n"
        "                   Centros/CodigoServicio para el fichero de configuración\n"
        "  --ayuda, -h      muestra esta ayuda\n"
        "\n"
        "En un terminal cada código se escribe dos veces; desde una tubería se lee una línea por\n"
        "pregunta: el centro (si no se da --centro) y los cuatro códigos.\n");
    QCommandLineParser parser;
    const QCommandLineOption centreOption(QStringLiteral("centro"), QString(), QStringLiteral("CÓDIGO"));
    const QCommandLineOption serviceOption(QStringLiteral("servicio"));
    const QCommandLineOption helpOption(
        QStringList{QStringLiteral("ayuda"), QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({centreOption, serviceOption, helpOption});
    if (!parser.parse(QCoreApplication::arguments())) {
        err() << "Opciones no válidas.\n\n" << usage;
        return kUsage;
    }
    if (parser.isSet(helpOption)) {
        QTextStream(stdout) << usage;
        return 0;
    }
    const bool service = parser.isSet(serviceOption);
    const QStringList files = parser.positionalArguments();
    // `--servicio` must come alone, with no file and no `--centro`; otherwise exactly one file is
    // required.
    if (service ? !files.isEmpty() || parser.isSet(centreOption) : files.size() != 1) {
        err() << usage;
        return kUsage;
    }

    LineInput input;
    try {
        // Both writers throw `tz::Error` for every refusal, which becomes a message on standard
        // error and exit status 1.
        return service ? writeServiceCode(input)
                       : writeCentre(input, files.first(), parser.value(centreOption));
    } catch (const tz::Error& e) {
        err() << e.message() << "\n";
        return 1;
    }
}
