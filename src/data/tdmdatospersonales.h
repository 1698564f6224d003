#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

// The personal data that the identified teacher may see (students, former students, teachers, groups,
// timetable, the year's grades), in memory tables of the in-memory school database under the names
// the windows' SQL uses: `alumnos`, `halumnos`, `profesores`, `grupos`, `vdrhorarios`, and `memeval`
// for the grades viewer. Beside them the school tables stay reachable by their own names (`eval`,
// `historia`, `cargos`, `vdraluprob`...) and `menciones` stands for `lomcemh`.
//
// Until a load runs, `alumnos`, `halumnos`, `grupos` and `vdrhorarios` are the whole imported tables
// (the start-up identifies the teacher against them). A load puts the imported tables aside, builds
// the memory tables from them with the rows this teacher may see, drops them, and deletes the ten
// personal table files of the data folder: afterwards no unrestricted copy is left anywhere.
//
// Created by the start-up after the import; freed when the main window closes; the windows reach it
// through the run context (RunContext::personal).
class TDMDatosPersonales : public QObject {
    Q_OBJECT

public:
    TDMDatosPersonales(const QSqlDatabase& db, const QString& carpetaDatos, QObject* parent = nullptr);
    // Drops the memory tables: nothing of them outlives the module.
    ~TDMDatosPersonales() override;

    // Teacher scope: the students of that school year ("2026/2027") in the groups the teacher tutors
    // or teaches that year, the groups of any year the teacher tutors or teaches, every teacher, the
    // whole timetable, the former students and the year's grades of those students. A copy step that
    // fails does not stop the load: it returns the errors of those steps, one per step, for the
    // caller to show ("<kind> Error al recuperar los datos de <table> : <text>"). anadeGruposInfantil
    // and borraTablasPersonales throw tz::Error.
    [[nodiscard]] QStringList cargaDatoPersonales(const QString& dni, const QString& anno);
    // Management scope: the same with every student and every group.
    [[nodiscard]] QStringList cargaDatoPersonalesDirector(const QString& dni, const QString& anno);

    // A tutor whose groups of that school year hold both primary and pre-school pupils gets a
    // pre-school ("I") copy of each of their primary groups of the year, for the pre-school windows.
    void anadeGruposInfantil(const QString& dni, const QString& anno);
    // Deletes the ten personal table files from the data folder, whatever their letter case. Throws
    // tz::Error naming every file that could not be deleted (after trying all of them).
    void borraTablasPersonales();

    // `memeval`: the grade rows of the current school year (claves "LASTOPI1") of the active and
    // finished students in `alumnos`, for the grades viewer.
    void cargaevaltoda();
    // `memeval` with the rows of one course and evaluation (no command uses it).
    void cargaeval(const QString& xcurso, const QString& xanno, const QString& xn_eval);

    // The display name of a former student: ape1, then " " ape2 and ", " nomb when present.
    static QString FDQHalumnosCalcFields(const QSqlRecord& fila);

    // The shared queries on the memory tables, run with their values bound.
    QSqlQuery FDQTutor(const QString& paramgrupo, const QString& paramanno) const;
    QSqlQuery FDQPrin(const QString& panno) const;
    QSqlQuery FDQHalumnos() const;
    QSqlQuery FDQHalumno(const QString& numero) const;
    QSqlQuery FDQAlumno(const QString& panno) const;
    QSqlQuery FDQAlumnoXAnnoGrupo(const QString& pannoh, const QString& pgrupo, const QString& pcurso) const;
    QSqlQuery FDQalupartiSI(const QString& pannoh, const QString& pclave, const QString& panno,
                            const QString& pgrupo) const;
    QSqlQuery FDQalupartiNO(const QString& pannoh, const QString& pgrupo, const QString& pclave,
                            const QString& panno) const;
    QSqlQuery FDQProfesores(const QString& pgrupo, const QString& panno) const;
    QSqlQuery FDQGruposUsuario(const QString& dni, const QString& anno) const;
    QSqlQuery FDQGruposAnno(const QString& anno) const;
    QSqlQuery FDQCursosInfUsuario(const QString& dni, const QString& anno) const;
    QSqlQuery FDQGruposProfesor(const QString& dni, const QString& anno) const;

    QSqlDatabase database() const { return m_db; }
    const QString& carpetaDatos() const { return m_carpetaDatos; }

private:
    QStringList carga(bool director, const QString& dni, const QString& anno);
    void cargaAlumnos(const QString& dni, const QString& anno);
    void cargaAlumnosTodos();
    void cargaProfesores();
    void cargaGrupos(const QString& dni);
    void cargaGruposTodos();
    void cargaHorarios();
    void cargaHalumnos();
    void creaMenciones();

    QSqlDatabase m_db;
    QString m_carpetaDatos;
};
