#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QWidget;

// What the identification writes into the window that asked for it. Each working window implements
// the parts it shows; the identification never clears what the window already holds.
class IdentificationTarget {
public:
    virtual ~IdentificationTarget() = default;

    virtual QWidget* widget() = 0;                       // parent of the messages
    virtual void setIdentified(bool identified) = 0;     // lblidentif "S" / "N"
    virtual void addStatusLine(const QString&) {}        // a line of Memo1
    virtual void setGroup(const QString&) {}             // lblgrupo
    virtual void setGroupCaption(const QString&) {}      // lblgrupo2
    virtual void setTeacherCaption(const QString&) {}    // lblprofesor
    virtual void setCourse(const QString&) {}            // lblcurso, and the course selector
    virtual void appendGroupItems(const QStringList&) {} // the group selector, enabled, nothing selected
};

// Finds the groups and subjects of a teacher for the purpose a window names by its word, in the
// personal data this teacher may see, and writes them into the window.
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

// The identification of a working window by its word ("fal", "eva6", "evaimparte"...). A word that
// is not known writes nothing.
void identifica(const QSqlDatabase& db, const QString& word, const QString& dni, const QString& anno,
                IdentificationTarget& target);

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
