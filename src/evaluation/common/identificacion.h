#pragma once

#include <optional>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::evaluation {

// What the identification of a working window found: whether the teacher may use the window, and
// what the window shows of it. A caption left unset is one the window keeps as it is: identification
// never clears what the window holds unless it says so here.
struct Identification {
    bool identified = false;               // the window opens only when true
    QString statusLine;                    // a line for the status memo; empty for none
    QString message;                       // a warning the window shows first; empty for none
    std::optional<QString> group;          // the tutored group's code
    std::optional<QString> groupCaption;   // "Grupo: P3A", or the bare code
    std::optional<QString> teacherCaption; // "Tutor autorizado: ...", "Docente: ..."
    std::optional<QString> course;         // the tutored group's course ("P4")
    QStringList items;                     // for the group selector: "P3A-TUT", "P5A-MUS", "P3A"
    bool fillsSelector = false;            // the selector takes `items` and is enabled, nothing chosen
    bool tutor = false;                    // found as a tutor, not only as a subject teacher
};

} // namespace tz::evaluation

// Finds the groups and subjects of a teacher for the purpose a window names by its word, in the
// personal data this teacher may see.
namespace identificacion {

// The subjects whose grades a specialist gives rather than the tutor.
const QStringList& materiasEspecialista();

// The start-up identification on the school tables: role "S" (tutor or teacher), "A" (management:
// director, head of studies or secretary) or "N", and the teacher's name.
struct StartupResult {
    QString role;
    QString name;
};
StartupResult inicial(const QSqlDatabase& db, const QString& dni, const QString& anno);

// The identification of a working window by its word ("fal", "eva6", "evaimparte"...), for the
// school year starting in `anno`. A word that is not known finds nothing and says nothing.
tz::evaluation::Identification identifica(const QSqlDatabase& db, const QString& word, const QString& dni,
                                          const QString& anno);

// Groups of the year: all of them for the management (role "A"), else the first group the teacher
// tutors (one empty entry when none).
QStringList gruposUsuario(const QSqlDatabase& db, const QString& role, const QString& dni,
                          const QString& anno);
// One entry per specialist subject the teacher teaches in a group.
QStringList gruposEspecialista(const QSqlDatabase& db, const QString& dni, const QString& anno);
// The bilingual primary subjects the teacher teaches (third character "B", three characters).
QStringList gruposBilingue(const QSqlDatabase& db, const QString& dni, const QString& anno);
// Those subjects quoted and joined by ", "; empty when none.
QString gruposBilingueString(const QSqlDatabase& db, const QString& dni, const QString& anno);
// Sorts the list (case-insensitive) and tells whether it holds the text (case-insensitive).
bool existeCadena(QStringList& lista, const QString& cadena);

} // namespace identificacion
