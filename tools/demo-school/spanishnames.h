#pragma once

#include <QStringList>

namespace tz::demo::names {

// Word pools for the demo school. Given names and surnames never share a word, so that a given name
// found in a table's bytes can only come from a name field.
const QStringList& maleNames();
const QStringList& femaleNames();
const QStringList& surnames();
const QStringList& streets();
const QStringList& professionsOfMen();
const QStringList& professionsOfWomen();
const QStringList& observationsOfStudents();

struct Town {
    QString name;
    QString postCode;
    QString localityCode; // 9 digits
};
const QList<Town>& towns();

// Lower-case ASCII of a text, for e-mail addresses ("Núñez" -> "nunez").
QString asciiLower(const QString& text);

} // namespace tz::demo::names
