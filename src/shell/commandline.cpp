/*
 * Answers the command line before the application object exists. firstUnknown walks every
 * argument, letting the program's own flags through and checking the rest against a table of Qt's
 * options, and consumes a Qt option's value when it comes as the next argument. answerCommandLine
 * reports the first unknown argument with the usage and status 2. Otherwise it answers the first
 * help or version flag, or gives nothing so that start-up goes on.
 */
#include "commandline.h"

#include "data/rutinas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tz::shell {

namespace {

// The version the main window shows and updates compare, then the file version the package
// name carries: "tizanova 8.9.1 (8.0.9.1)".
void printVersion(std::FILE* out) {
    // Each qUtf8Printable temporary lives until the end of the fprintf call.
    std::fprintf(out, "tizanova %s (%s)\n", qUtf8Printable(rutinas::versionMostrada()),
                 qUtf8Printable(rutinas::versionCompleta()));
}

void printUsage(std::FILE* out) {
    std::fputs("Uso: tizanova [--help | --version]\n"
               "\n"
               "Evaluación del centro: calificaciones, observaciones, faltas, competencias, boletines\n"
               "e informes, con los datos del centro traídos del servidor SFTP de la administración.\n"
               "Sin opciones abre el programa, que pide el centro, su código de acceso y el DNI.\n"
               "\n"
               "  -h, --help     muestra esta ayuda y termina\n"
               "  --version      muestra la versión y termina\n"
               "\n"
               "Configuración: ~/.config/Tizanova/Tizanova.conf, o el fichero que indique la\n"
               "variable de entorno TIZANOVA_CONFIG.\n"
               "Guía para el personal informático: /usr/share/doc/tizanova/admin.md\n"
               "Guía para el profesorado: /usr/share/doc/tizanova/guia-docente.md\n",
               out);
}

// The options that Qt's application object and its display plugins read, and whether a value
// follows; each also spelt with two dashes.
struct QtOption {
    // Stored without dashes; one or two leading dashes are stripped before the lookup.
    std::string_view name;
    // A value may come after "=" or as the following argument.
    bool takesValue;
};
constexpr std::array kQtOptions{
    QtOption{"platform", true},        QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},   QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true}, QtOption{"geometry", true},
    QtOption{"qwindowtitle", true},    QtOption{"title", true},
    QtOption{"qwindowicon", true},     QtOption{"icon", true},
    QtOption{"style", true},           QtOption{"stylesheet", true},
    QtOption{"display", true},         QtOption{"name", true},
    QtOption{"visual", true},          QtOption{"session", true},
    QtOption{"reverse", false},        QtOption{"widgetcount", false},
    QtOption{"testability", false},    QtOption{"sync", false},
    QtOption{"nograb", false},         QtOption{"dograb", false},
    QtOption{"cmap", false},
};

// The first argument that is neither one of ours nor one of Qt's (with its value); null when all are.
const char* firstUnknown(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // These are only let through here; answerCommandLine acts on them afterwards.
        if (argument == "--help" || argument == "-h" || argument == "--version")
            continue;
        // A lone "-" and anything not starting with a dash count as unknown.
        if (argument.size() < 2 || argument[0] != '-')
            return argv[i]; // the program reads no files or other arguments
        // E.g. "--platform=offscreen" leaves "platform=offscreen", so `equals` is 8, `name` is
        // "platform" and `valueGiven` is true; "-reverse" leaves "reverse" with no value.
        argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
        const size_t equals = argument.find('=');
        const bool valueGiven = equals != std::string_view::npos;
        // With no "=", substr(0, npos) keeps the whole name.
        const std::string_view name = argument.substr(0, equals);
        const auto option = std::find_if(kQtOptions.begin(), kQtOptions.end(),
                                         [name](const QtOption& o) { return o.name == name; });
        // An unknown name is rejected, and so is a value given to a flag, as in "--reverse=1".
        if (option == kQtOptions.end() || (valueGiven && !option->takesValue))
            return argv[i];
        // For "-platform offscreen" the index skips "offscreen"; when "-platform" is the last
        // argument the index reaches argc and the option itself is reported.
        if (option->takesValue && !valueGiven && ++i >= argc)
            return argv[i - 1];
    }
    return nullptr;
}

} // namespace

std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    // Unknown arguments are checked before help, so "tizanova --help foo" ends with status 2, not
    // 0.
    if (const char* unknown = firstUnknown(argc, argv)) {
        std::fprintf(err, "tizanova: no se reconoce «%s».\n\n", unknown);
        printUsage(err);
        return 2;
    }
    // The first of the two flags in order wins: "--version --help" prints only the version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(out);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            printVersion(out);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace tz::shell
