/*
 * Holds the fixed texts of a support plan and maps a plan type code to what it prints and exports
 * as. outputFileName builds an export name from the student, a type suffix and the extension, then
 * passes it through sanitisedFileName, so every name it returns can stand as one file name.
 * nextSchoolYear derives the following "first/second" course label.
 */
#include "plantexts.h"

#include "supportplans/plantypes.h"

namespace tz::supportplans::editor {

// Only the exact text "104" counts; any other code, an empty one included, is not a recovery plan.
bool isRecoveryPlan(const QString& tipo) {
    return tipo == u"104";
}

// Built on the first call as a function-local static and returned by reference, so every caller
// shares one list, in this order.
const QStringList& areaNames() {
    static const QStringList names{
        QStringLiteral("Alemán 2º idioma"),
        QStringLiteral("Biología y Geología"),
        QStringLiteral("Ciencias de la naturaleza"),
        QStringLiteral("Ciencias de la naturaleza (BIL)"),
        QStringLiteral("Ciencias Sociales"),
        QStringLiteral("Ciencias Sociales (BIL)"),
        QStringLiteral("Ciencias sociales, geografía e historia"),
        QStringLiteral("Ciencias sociales, geog. e hist. (BIL)"),
        QStringLiteral("Conoc. de las matemáticas"),
        QStringLiteral("Conoc. del lenguaje"),
        QStringLiteral("Conoc. del lenguaje y de las matemáticas"),
        QStringLiteral("Cultura Clásica"),
        QStringLiteral("Educación artística"),
        QStringLiteral("Educación artística (BIL)"),
        QStringLiteral("Educación física"),
        QStringLiteral("Educación física (BIL)"),
        QStringLiteral("Educación plástica"),
        QStringLiteral("Educación plástica (BIL)"),
        QStringLiteral("Física y Química"),
        QStringLiteral("Francés 2º idioma"),
        QStringLiteral("Inglés (BIL)"),
        QStringLiteral("Inglés 1º idioma"),
        QStringLiteral("Lengua Castellana y Literatura"),
        QStringLiteral("Lengua y cultura portuguesa"),
        QStringLiteral("Matemáticas"),
        QStringLiteral("Medidas de atención educativa"),
        QStringLiteral("Música"),
        QStringLiteral("Música (BIL)"),
        QStringLiteral("Refuerzo"),
        QStringLiteral("Religión católica"),
        QStringLiteral("Religión evangélica"),
        QStringLiteral("Tecnología"),
        QStringLiteral("Valores Éticos"),
        QStringLiteral("Valores sociales y cívicos (6º)"),
    };
    return names;
}

QString reportTemplateName(const QString& tipo) {
    // An unknown code falls through to an empty string.
    if (tipo == u"102")
        return QStringLiteral("supportplans/frxRefuerzo");
    if (tipo == u"103")
        return QStringLiteral("supportplans/frxEnriquecimiento");
    if (tipo == u"104")
        return QStringLiteral("supportplans/frxRecuperacion");
    return {};
}

QString outputFileName(const QString& alumno, const QString& tipo, const QString& extension) {
    // An unknown type leaves the suffix empty: "Ana" with "999" and "pdf" gives "Ana.pdf", while
    // "102" gives "Ana_REF.pdf".
    QString suffix;
    if (tipo == u"102")
        suffix = QStringLiteral("_REF");
    else if (tipo == u"103")
        suffix = QStringLiteral("_ENR");
    else if (tipo == u"104")
        suffix = QStringLiteral("_REC");
    return sanitisedFileName(alumno + suffix + u'.' + extension);
}

QString sanitisedFileName(const QString& name) {
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    safe.reserve(name.size());
    // Each control unit below 0x20, 0x7f and each of the nine reserved characters is replaced one
    // for one, so "A/B:C" becomes "A_B_C".
    for (const QChar c : name)
        safe += (c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c)) ? u'_' : c;
    // Stripping happens after replacement, so "notas. ." ends as "notas".
    while (!safe.isEmpty() && (safe.back() == u'.' || safe.back() == u' '))
        safe.chop(1);
    // Only blanks are removed at the front; leading dots stay, so ".oculto" is kept as it is.
    while (!safe.isEmpty() && safe.front() == u' ')
        safe.remove(0, 1);
    // "." and ".." are gone with the trailing dots; a name of dots alone would name a folder.
    if (safe.isEmpty())
        safe = QStringLiteral("plan");
    return safe;
}

QString nextSchoolYear(const QString& schoolYear) {
    // Anything other than two integer halves, such as "2024" or "2024/25/26", comes back
    // unchanged.
    const QStringList halves = schoolYear.split(u'/');
    bool firstOk = false;
    bool secondOk = false;
    const int first = halves.value(0).toInt(&firstOk);
    const int second = halves.value(1).toInt(&secondOk);
    if (halves.size() != 2 || !firstOk || !secondOk)
        return schoolYear;
    // Each half is increased on its own, so "2024/25" gives "2025/26".
    return QStringLiteral("%1/%2").arg(first + 1).arg(second + 1);
}

} // namespace tz::supportplans::editor
