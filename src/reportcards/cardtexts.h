#pragma once

#include <QSqlDatabase>
#include <QString>

namespace tz::reportcards {

// The words of the card: grades, evaluation titles, the template of a run.

// "NE" "No Evaluable", "NP" "No Presentado", "IN" "Insuficiente" ... "SB" "Sobresaliente"; any other
// text gives the empty one.
QString literalbol(const QString& grade);
// The numeric scale: "0" to "4" "Insuficiente", "5" "Suficiente", "6" "Bien", "7" and "8" "Notable",
// "9" and "10" "Sobresaliente", "NP", "NE"; exact ("05" is no grade), anything else empty.
QString literalbol2(const QString& grade);

// "Informe de la PRIMERA evaluación" ...; the extraordinary one has a title on secondary cards only.
QString tituloEvaluacion(const QString& evaluation, bool secondary);

// The template a run prints, by stage and the two options that change the layout: "frxPrimaria",
// "frxprimaria2", "frxPrimaria3", "frxPrimariaSINANT", "frxESO", "frxESO1", "frxeso2", "frxeso3".
QString plantilla(bool secondary, bool competencias, bool sinAnteriores);

// The centre's free-configuration area (claves "OPTAST"): on unless its value is exactly "NO"; its
// name is the value from the third character, 23 characters, trimmed. Off without the row.
struct AreaLibre {
    bool activa = false;
    QString nombre;
};
AreaLibre areaLibre(const QSqlDatabase& db);
AreaLibre areaLibreDe(const QString& valor);

// A PDF file name for a card, "ape1 ape2, nomb.pdf", with every character that a file name cannot
// hold replaced and never a path: no "/", "\\", "..", control characters or leading dots.
QString nombrePdf(const QString& ape1, const QString& ape2, const QString& nomb);

} // namespace tz::reportcards
