#pragma once

#include <array>
#include <optional>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::supportplans {

// One student's plan of one type and school year: the row of `planeslomloe`. `anno` is the
// four-digit start year of the school year; `textos[0]` to `textos[10]` are the columns T1 to T11
// (T1..T8 the editor's sections; T9..T11 are carried whole and never edited).
struct Plan {
    QString anno;
    QString numero;
    QString tipo;
    std::array<QString, 11> textos;

    // T1 to T8 hold nothing but blanks.
    bool seccionesEnBlanco() const;
    friend bool operator==(const Plan&, const Plan&) = default;
};

// One area's work plan of a recovery plan: a row of `planmatelomloe`. `profesor` is the area
// teacher's DNI, empty when none was chosen.
struct AreaPlan {
    QString materia;
    QString plan;
    QString profesor;
    friend bool operator==(const AreaPlan&, const AreaPlan&) = default;
};

// One enrolment of a student in a plan type: a row of `vdraluproB`.
struct Inscripcion {
    QString anno;
    QString numero;
    QString clave;
    friend bool operator==(const Inscripcion&, const Inscripcion&) = default;
};

// One group's plan file: an SQLite database, kept enciphered with the databases' password
// (tz::db::EncryptedDatabase: deciphered into memory while open, written back after every commit; a
// plain file of an older version is enciphered in place), holding the group's plans (`planeslomloe`), the
// area plans of recovery plans (`planmatelomloe`) and the enrolment in plan types (`vdraluproB`), every
// column text.
//
// Beside them the file keeps `cambiosplan`: for each plan, each student's set of area plans and each
// enrolment, the time (UTC, to the millisecond) of its last change here or in the copy it came from,
// deletions and withdrawals included. Triggers of the schema keep it, whatever writes the tables, so
// that merging two copies of the file (PlanMerge) can tell which side changed a row last and a
// withdrawn student is not enrolled again by an older copy.
//
// The file also keeps its own record of changes not sent yet (exchange::DatabaseSyncState): triggers
// mark it unsent in the same statement as every change of the three tables, so no write can leave it
// unmarked. A file opened for writing declares it (a new file starts with nothing unsent; an older
// one takes over its side file).
//
// A connection is used by the thread that opened it only. Every write is one transaction. Errors throw
// tz::Error with the Spanish text to show.
class PlanDatabase {
public:
    enum class Modo {
        Escritura,  // the file is created with the schema when missing or empty
        SoloLectura // the file must exist and be a plan file; nothing is written
    };

    PlanDatabase() = default;
    ~PlanDatabase();
    PlanDatabase(const PlanDatabase&) = delete;
    PlanDatabase& operator=(const PlanDatabase&) = delete;

    // Opens the file (closing any other first). Throws when it cannot be opened, is not an SQLite
    // database or is not a plan file of a version this program knows.
    void abre(const QString& ruta, Modo modo = Modo::Escritura);
    void cierra();
    bool abierta() const { return m_db.isOpen(); }
    const QString& ruta() const { return m_ruta; }
    // For the callers' own queries: bind every value.
    QSqlDatabase db() const { return m_db; }

    // --- plans -------------------------------------------------------------------------------
    // The plan of that key, or none (Localizarmemo).
    std::optional<Plan> plan(const QString& anno, const QString& numero, const QString& tipo) const;
    // Inserts the plan, or replaces the texts of the plan of its key.
    void guardaPlan(const Plan& plan);
    // Deletes the plan of that key (elimina_registro); false when there was none.
    bool borraPlan(const QString& anno, const QString& numero, const QString& tipo);
    // The plans of a student, every year and type, in the file's order.
    QList<Plan> planesAlumno(const QString& numero) const;

    // --- area plans of recovery plans ---------------------------------------------------------
    // The area plans of a student and year in the file's order (Qmaterias).
    QList<AreaPlan> materias(const QString& anno, const QString& numero) const;
    // Replaces every area plan of that student and year by `areas`, in one transaction.
    void guardaMaterias(const QString& anno, const QString& numero, const QList<AreaPlan>& areas);

    // --- enrolment in plan types ----------------------------------------------------------------
    QList<Inscripcion> inscripciones() const;
    bool estaInscrito(const Inscripcion& inscripcion) const;
    // Enrols the student unless already enrolled; true when a row was added.
    bool inscribe(const Inscripcion& inscripcion);
    // Withdraws the student from the type; true when a row was removed. The plan stays.
    bool daDeBaja(const Inscripcion& inscripcion);
    // Makes the file's enrolment equal to `filas` (sentinel rows, key 100, skipped; duplicates
    // once), touching only the rows that differ, in one transaction (actualizaABS).
    void actualizaInscripciones(const QList<Inscripcion>& filas);

    // The schema's version, kept in the file's user_version.
    static constexpr int kVersionEsquema = 1;

private:
    QSqlDatabase m_db;
    QString m_ruta;
    QString m_conexion;
};

} // namespace tz::supportplans
