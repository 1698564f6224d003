#pragma once

#include "platform/db/database.h"

#include <optional>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::stagereports {

// The texts of one student's report, section by section, read from and written into the group
// report file. `anno` is always the four-digit start year of the school year. Every write is one
// transaction; database faults throw tz::db::DbError.

// The student a section editor works on, as the hub hands it over.
struct SectionStudent {
    QString numero;
    QString schoolYear; // "2026/2027"
    QString alumno;     // the name shown after "Alumno/a:"
    QString curso;

    QString anno() const { return schoolYear.left(4); }
};

// How many characters the editors let the user type; a longer text written elsewhere is shown and
// saved whole.
inline constexpr int kLimiteEvolucion = 200; // atenduca.observa
inline constexpr int kLimiteTextoUnico =
    2500; // Evaindi_infor.infor, medipropuesta.texto, medidasyorga.observa
inline constexpr int kLimiteCompetencia = 1000; // compe.texto, competapa.texto

// The text with leading and trailing blanks and control characters removed.
QString trimmedText(const QString& text);

// --- Evolution texts: one row per character ("1" to "3") that the user adds ---

struct EvolutionText {
    QString codi;
    QString caracter;               // the character's text, from atenducalit
    std::optional<QString> observa; // null after "BORRAR  TEXTO"
};
// The student's rows, by code.
QList<EvolutionText> evolutionTexts(const QSqlDatabase& db, const QString& anno, const QString& numero);
// Adds the character's row with no text unless the student has it already; true when added.
bool addEvolutionText(const QSqlDatabase& db, const QString& anno, const QString& numero,
                      const QString& codi);
// Stores the text of the character's row (a null text clears it; the row stays).
void saveEvolutionText(const QSqlDatabase& db, const QString& anno, const QString& numero,
                       const QString& codi, const std::optional<QString>& observa);

// --- Single texts: one row and one text per student ---

enum class SingleText {
    OtherAspects,  // Evaindi_infor.infor (cycle report)
    CycleMeasures, // medipropuesta.texto (cycle report)
    StageMeasures, // medidasyorga.observa, the row with numedi "1" (stage report)
};

// Makes sure the student's row exists: creates it when the student has no row of the year. For
// the stage measures a student who has rows of the year but none with numedi "1" gets none.
void ensureSingleText(const QSqlDatabase& db, SingleText kind, const QString& anno, const QString& numero);
// The row's text: nullopt when there is no row to edit, a null text when it was cleared.
std::optional<std::optional<QString>> singleText(const QSqlDatabase& db, SingleText kind, const QString& anno,
                                                 const QString& numero);
// Stores the text in the student's row, if there is one (a null text clears it). True when a row took it.
bool saveSingleText(const QSqlDatabase& db, SingleText kind, const QString& anno, const QString& numero,
                    const std::optional<QString>& text);

// --- Competences: eight texts per student, one row per non-empty text ---

enum class CompetenceReport {
    Cycle, // compe
    Stage, // competapa
};

// The eight texts in code order ("1" to "8"); empty where the student has no row.
QStringList competenceTexts(const QSqlDatabase& db, CompetenceReport kind, const QString& anno,
                            const QString& numero);
// A failed save of the competences: nothing was changed. `whileDeleting` tells the removal of the
// old rows from the insertion of the new ones.
class CompetenceSaveError : public tz::db::DbError {
public:
    CompetenceSaveError(const QString& message, bool whileDeleting)
        : tz::db::DbError(message), m_whileDeleting(whileDeleting) {}
    bool whileDeleting() const { return m_whileDeleting; }

private:
    bool m_whileDeleting;
};

// Replaces the student's rows of the year by one row per text that is not empty once trimmed
// (stored trimmed), in one transaction: when any statement fails nothing changes and
// CompetenceSaveError says which step failed.
void saveCompetenceTexts(const QSqlDatabase& db, CompetenceReport kind, const QString& anno,
                         const QString& numero, const QStringList& texts);

} // namespace tz::stagereports
