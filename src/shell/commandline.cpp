#include "commandline.h"

#include "data/rutinas.h"

#include <cstring>

namespace tz::shell {

namespace {

// The version the main window shows and updates compare, then the file version the package
// name carries: "tizanova 8.9.1 (8.0.9.1)".
void printVersion(std::FILE* out) {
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

} // namespace

std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out) {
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
