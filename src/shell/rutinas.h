#pragma once

#include <QDate>
#include <QString>

// The plain routines that many windows share: dates and month names in Spanish, grade words,
// the education-law code of a course, the one-byte scramble of short texts, memory trimming.
namespace rutinas {

// "5  de  enero  de  2024": the day without a leading zero, the month in lower case, two blanks
// around each "de". Spanish names whatever the machine's locale.
QString fechaLarga(const QDate& fecha);

// Upper-case name of a school month (September to June); empty for July, August and others.
QString nombreMes(int mes);

// "IN", "SU", "BI", "NT", "SB" for the numeric grades "0" to "10"; empty for anything else.
QString literalNota(const QString& nota);

// The law code ("3", "4", "5", "6") of a course in the school year starting in `anno`
// (four digits); empty when the course has none.
QString leyCurso(const QString& curso, const QString& anno);

// Every UTF-16 unit combined with the one-byte constant by exclusive or; applied twice it gives
// the text back.
QString encriptaCadena(const QString& texto, quint8 constante);

// Gives memory the program no longer uses back to the system (after a window closes).
void liberaMemoria();

} // namespace rutinas
