#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace tz::data {

// The reference tables installed with the program (provinces, countries, languages, religion and
// values options, optional subjects, studies, professions, services, centre types...). They are
// read-only data compiled into the program from resources/reference/*.csv.
//
// File format (UTF-8): the first line names the columns with their dBase type and width,
// "clave:C2;clave2:C3;literal:C15"; every further line is one row of values separated by ';'.
// Types: C text, N number (N3.1 with decimals), D date (yyyy-MM-dd), L logical (T/F).
QStringList referenceTableNames();

// Creates and fills the reference tables in the database. Throws tz::Error naming a bad file.
void loadReferenceTables(const QSqlDatabase& db);

} // namespace tz::data
