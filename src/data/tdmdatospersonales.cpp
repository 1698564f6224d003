/*
 * Loads the imported personal tables into memory tables that the windows query, then deletes the
 * personal files from the data folder. A load first renames each imported table aside as
 * origen_<name> and creates an empty memory table in its place. It then copies the rows the user
 * may see: all of them for a director, otherwise those tied to the user's groups and timetable.
 * Finally it drops the put-aside tables and removes the files. The constructor creates the
 * menciones view with its triggers; the FDQ methods read the memory tables once a load has run.
 */
#include "tdmdatospersonales.h"

#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "schooltables.h"

#include <algorithm>
#include <functional>
#include <QDir>
#include <QSet>
#include <QSqlField>

using tz::db::run;

namespace {

// A memory table: its name in the SQL of the windows, the imported table it is built from, and its
// fields as "NAME:type width" (C text, D date, L logical, I integer, F floating point).
struct TablaMemoria {
    // nombre is the memory table, origen the imported table it is filled from, campos its columns
    // separated by spaces, and indice its index columns separated by semicolons.
    const char* nombre;
    const char* origen;
    const char* campos;
    const char* indice;
};

// Widths are written in the text, but only the letter after the colon is used: creaTablaMemoria
// maps it to an SQL type.
const TablaMemoria kAlumnos{
    "alumnos", "alumnos",
    "AP1_MAD:C26 AP1_PAD:C26 AP2_MAD:C26 AP2_PAD:C26 APE1:C26 APE2:C26 CNTC1:C41 CNTC2:C2 CODP:C6 "
    "CODP2:C6 DNI:C10 TIPODOCU:C2 DNI_MAD:C10 DNI_PAD:C10 DOMI:C41 DOMI2:C41 EMAIL:C51 ENT_SS:C21 "
    "EST_MAD:C3 EST_PAD:C3 EXT_MAD:C7 EXT_PAD:C7 F_ALTA:D F_BAJA:D F_NACI:D LIBRE1:C16 LIBRE2:C16 "
    "LIBRE3:C16 LIBRE4:L LOC_NAC:C51 LOCA:C51 LOCA2:C51 M_BAJA:C3 N_HER:I N_MAT:F N_SS:C21 NACION:C4 "
    "NAC_MAD:C4 NAC_PAD:C4 NOM_MAD:C26 NOM_PAD:C26 NOMB:C26 NUMERO:C7 OBSERVA:C76 PAI_NAC:C4 PAI_RES:C4 "
    "PRF_MAD:C26 PRF_PAD:C26 PRV_NAC:C3 PRV_RES:C3 PTS_HER:I SEXO:C2 SIT_MAD:C3 SIT_PAD:C3 TFN_MAD:C10 "
    "TFN_PAD:C10 TFNO:C10 TFNO2:C10 XCORREOALU:C51 XCIE:C17 XLOCARES:C10 XLOCANAC:C10 XFOTOSN:C2 "
    "XTIPODOMI:C3 TIPOTUT1:C2 TIPOTUT2:C2 TIPODOCU1:C2 TIPODOCU2:C2 CORREO1:C51 CORREO2:C51 NOTIFICA:C2 "
    "TT1DOMI:C41 TT2DOMI:C41 TT1PROV:C3 TT2PROV:C3 TT1LOCA:C51 TT2LOCA:C51 TT1CP:C6 TT2CP:C6 "
    "TT1DERINFO:C2 TT2DERINFO:C2 TT1CUSTO:C2 TT2CUSTO:C2",
    "NUMERO"};
// halumnos reuses the alumnos column list, so both memory tables get identical columns.
const TablaMemoria kHalumnos{"halumnos", "halumnos", kAlumnos.campos, "NUMERO"};
// profesores is filled from profedg and indexed on DNI, the column that the group and timetable
// queries join on.
const TablaMemoria kProfesores{
    "profesores", "profedg",
    "ACR_DIR:L APE1:C26 APE2:C26 CODIGO:C9 CODP:C6 CUERPO:C5 DEDI:C3 TIPODOCU:C2 DNI:C10 DOMI:C36 "
    "EMAIL:C51 ESP_ACC:C3 ESP_TIT:C3 EST_ACC:C3 F_BAJA:D F_ICUE:D F_NACI:D F_NBT:D F_POS:D FOR_ACC:C3 "
    "LIBRE1:C16 LIBRE2:C16 LIBRE3:C16 LIBRE4:L LOC_NAC:C51 LOCA:C51 M_BAJA:C3 NACION:C4 NOMB:C26 NRGP:C16 "
    "OBSERVA:C76 OTR_EST:C3 PAI_NAC:C4 PRV_NAC:C3 PRV_RES:C3 PTS_ADS:C3 RELI:C3 SEXO:C2 SIT_ADM:C3 "
    "T_NBT:C3 TFNO:C10 TFNO2:C10 COMPAR:C2 JCOM:C2 ESTADO:C2",
    "DNI"};
const TablaMemoria kGrupos{"grupos", "grupos",
                           "ANNO:C4 CLAVE:C4 CODIGO:C9 CURSO:C3 ETAPA:C3 LITERAL:C50 TURNO:C2 XTUTOR:C100 "
                           "XTUTOR2:C100 DNI:C10 XHORASVISITA:C50 EVALUAESPE:L",
                           "ANNO;CLAVE;ETAPA"};
const TablaMemoria kHorarios{"vdrhorarios", "vdrhorarios",
                             "CODIGO:C8 ANNO:C4 PROFESOR:C9 DIA:C1 PERIODO:C2 H_INI:C5 H_FIN:C5 ORDENPE:C1 "
                             "CURSO:C2 GRUPO:C3 MATERIA:C3 AULA:C5 TAREA:C10 OBSERVA:C40 ANOTA:C8",
                             "PROFESOR;ANNO;CURSO;GRUPO;DIA;H_FIN;H_INI"};

// Every loop over the memory tables (renaming, creating and dropping) walks this array.
const TablaMemoria* const kTablas[] = {&kAlumnos, &kHalumnos, &kProfesores, &kGrupos, &kHorarios};

QString nombre(const char* texto) {
    return QString::fromLatin1(texto);
}

// While a load runs, the imported table of each memory table waits under this name.
QString apartada(const TablaMemoria& t) {
    // For example, profesores gets origen_profedg, which is the name the copy queries select from.
    return QStringLiteral("origen_") + nombre(t.origen);
}

QStringList columnas(const TablaMemoria& t) {
    QStringList out;
    // Each entry such as NUMERO:C7 yields the lower-case column name numero; the type part is
    // ignored here.
    for (const QString& campo : nombre(t.campos).split(u' ', Qt::SkipEmptyParts))
        out.append(campo.section(u':', 0, 0).toLower());
    return out;
}

QString tipoSql(QChar tipo) {
    switch (tipo.unicode()) {
    case 'L':
    case 'I':
        return QStringLiteral("INTEGER");
    case 'F':
        return QStringLiteral("REAL");
    default:
        return QStringLiteral("TEXT");
    }
}

// Any table of the same name is dropped first, so a repeated load starts from an empty memory
// table. Every name passes checkedIdentifier before it enters the SQL.
void creaTablaMemoria(const QSqlDatabase& db, const TablaMemoria& t) {
    QStringList definicion;
    for (const QString& campo : nombre(t.campos).split(u' ', Qt::SkipEmptyParts))
        definicion.append(tz::db::checkedIdentifier(campo.section(u':', 0, 0).toLower()) + u' ' +
                          tipoSql(campo.section(u':', 1).at(0)));
    const QString tabla = tz::db::checkedIdentifier(nombre(t.nombre));
    run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(tabla));
    run(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(tabla, definicion.join(QStringLiteral(", "))));
    // The index is named after the table plus _indice; for example, grupos_indice covers (anno,
    // clave, etapa).
    QStringList claves;
    for (const QString& c : nombre(t.indice).split(u';'))
        claves.append(tz::db::checkedIdentifier(c.toLower()));
    run(db, QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                .arg(tz::db::checkedIdentifier(nombre(t.nombre) + QStringLiteral("_indice")), tabla,
                     claves.join(QStringLiteral(", "))));
}

QSet<QString> columnasDe(const QSqlDatabase& db, const QString& tabla) {
    QSet<QString> out;
    QSqlQuery info = run(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {tabla});
    while (info.next())
        out.insert(info.value(0).toString().toLower());
    return out;
}

// Copies the rows of `select` into the memory table, column by column by name: the columns of the
// memory table that its source has.
void copia(const QSqlDatabase& db, const TablaMemoria& t, const QString& select,
           const QVariantList& valores = {}) {
    // Source columns are read from the put-aside table, not from `select`, so the select must
    // return columns under their original names.
    const QSet<QString> fuente = columnasDe(db, apartada(t));
    QStringList comunes;
    // Only columns present in both tables take part, in the memory table's order. A field the
    // package lacks stays null in the memory table instead of failing the insert.
    for (const QString& c : columnas(t))
        if (fuente.contains(c))
            comunes.append(tz::db::checkedIdentifier(c));
    const QString lista = comunes.join(QStringLiteral(", "));
    // The same list names both the target columns and the columns read from the subquery, so each
    // value lands in the column of its own name. With no shared column the list is empty and the
    // statement fails, and paso reports it.
    run(db,
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM (%3)")
            .arg(tz::db::checkedIdentifier(nombre(t.nombre)), lista, select),
        valores);
}

bool existeTabla(const QSqlDatabase& db, const QString& tabla) {
    // Only main is searched, so a temporary table of the same name does not count.
    return run(db, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?"),
               {tabla})
        .next();
}

// The imported personal tables put aside for one load, and dropped when it ends however it ends.
class Origenes {
public:
    // Every imported table must exist before anything is renamed. A second load, after the first
    // has dropped the put-aside tables, stops here with this error.
    explicit Origenes(const QSqlDatabase& db) : m_db(db) {
        for (const TablaMemoria* t : kTablas)
            if (!existeTabla(db, nombre(t->origen)))
                throw tz::Error(QStringLiteral("Los datos personales ya están cargados o no se importaron "
                                               "(falta la tabla %1).")
                                    .arg(nombre(t->origen)));
        // Renamed without rewriting the views that name them: those views are meant for the memory
        // tables that take their names.
        run(db, QStringLiteral("PRAGMA legacy_alter_table = ON"));
        try {
            // The renames and the creation of the memory tables share one transaction, which
            // commits only after every table has been renamed and created.
            tz::db::Transaction transaction(db);
            for (const TablaMemoria* t : kTablas) {
                const QString aparte = tz::db::checkedIdentifier(apartada(*t));
                // A leftover origen_ table from an earlier load is dropped so that the rename
                // cannot clash with it.
                run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(aparte));
                run(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                            .arg(tz::db::checkedIdentifier(nombre(t->origen)), aparte));
            }
            for (const TablaMemoria* t : kTablas)
                creaTablaMemoria(db, *t);
            transaction.commit();
        } catch (...) {
            run(db, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
            throw;
        }
        run(db, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    }
    // When carga leaves early by an exception, this drops the put-aside tables that suelta() did
    // not reach. Errors are swallowed because a destructor must not throw.
    ~Origenes() {
        try {
            suelta();
        } catch (const tz::Error&) {
            // Dropping an in-memory table does not fail; nothing to report from here.
        }
    }
    Origenes(const Origenes&) = delete;
    Origenes& operator=(const Origenes&) = delete;

    void suelta() {
        // m_sueltas makes a second call do nothing, so after the explicit call in carga the
        // destructor issues no more drops.
        if (m_sueltas)
            return;
        m_sueltas = true;
        for (const TablaMemoria* t : kTablas)
            run(m_db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(tz::db::checkedIdentifier(apartada(*t))));
    }

private:
    QSqlDatabase m_db;
    bool m_sueltas = false;
};

// "ape1 ape2, nomb", leaving out what is missing (blank texts count as missing, as blank dBase fields
// were).
QString sqlAlumno(const QString& a) {
    // nullif turns a blank into null, which makes the whole ' ' || or ', ' || term vanish. For
    // example, ape1 "Gil", ape2 "" and nomb "Eva" give "Gil, Eva". The argument is a column prefix
    // such as "a." or an empty string.
    return QStringLiteral("coalesce(%1ape1, '') || coalesce(' ' || nullif(%1ape2, ''), '') || "
                          "coalesce(', ' || nullif(%1nomb, ''), '')")
        .arg(a);
}
// "nomb ape1 ape2".
QString sqlNombreCompleto(const QString& a) {
    // Only ape2 is dropped when blank. A missing nomb still leaves the separating space, so null,
    // "Gil", null gives " Gil".
    return QStringLiteral("coalesce(%1nomb, '') || ' ' || coalesce(%1ape1, '') || "
                          "coalesce(' ' || nullif(%1ape2, ''), '')")
        .arg(a);
}

// This is appended after ORDER BY terms; ES is not a built-in SQLite collation, so it has to be
// registered on the connection for these queries to run.
const QString kCollate = QStringLiteral(" COLLATE ES");

// Runs one copy step of a load. Its error, as the user reads it, goes into `fallos` and the load goes on.
void paso(QStringList& fallos, const QString& tabla, const std::function<void()>& copia) {
    QString tipo;
    QString texto;
    try {
        copia();
        return;
    } catch (const tz::db::DbError& e) {
        tipo = QStringLiteral("DbError");
        texto = e.message();
    } catch (const tz::Error& e) {
        tipo = QStringLiteral("Error");
        texto = e.message();
    } catch (const std::exception& e) {
        tipo = QStringLiteral("Exception");
        texto = QString::fromUtf8(e.what());
    }
    // For example: "DbError Error al recuperar los datos de grupos : " followed by the database
    // message.
    fallos.append(tipo + QStringLiteral(" Error al recuperar los datos de ") + tabla + QStringLiteral(" : ") +
                  texto);
}

} // namespace

TDMDatosPersonales::TDMDatosPersonales(const QSqlDatabase& db, const QString& carpetaDatos, QObject* parent)
    : QObject(parent), m_db(db), m_carpetaDatos(carpetaDatos) {
    // Sorts and temporary indexes over personal data stay in memory, never in temporary files.
    run(m_db, QStringLiteral("PRAGMA temp_store = MEMORY"));
    // The view is rebuilt on every construction and needs the lomcemh table to exist already.
    creaMenciones();
}

TDMDatosPersonales::~TDMDatosPersonales() {
    // With the connection closed there is nothing to drop.
    if (!m_db.isOpen())
        return;
    try {
        // Both the memory tables and any origen_ tables left behind are dropped, and memeval after
        // them.
        for (const TablaMemoria* t : kTablas) {
            run(m_db,
                QStringLiteral("DROP TABLE IF EXISTS %1").arg(tz::db::checkedIdentifier(nombre(t->nombre))));
            run(m_db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(tz::db::checkedIdentifier(apartada(*t))));
        }
        run(m_db, QStringLiteral("DROP TABLE IF EXISTS memeval"));
    } catch (const tz::Error&) {
        // The database is going away with the program; nothing left to free.
    }
}

void TDMDatosPersonales::creaMenciones() {
    // `menciones` is `lomcemh` under the name the windows use, writable through its triggers. Rows
    // are matched by all their values: identical rows are the same row to the windows.
    const QList<tz::dbf::Field> campos = tz::data::layout(QStringLiteral("lomcemh"));
    // The four lists are built in the same lomcemh field order, so the column list, the NEW
    // values, the SET pairs and the match condition stay aligned.
    QStringList lista, nuevos, asignaciones, iguales;
    for (const tz::dbf::Field& f : campos) {
        const QString c = tz::db::checkedIdentifier(f.name.toLower());
        lista.append(c);
        nuevos.append(QStringLiteral("NEW.") + c);
        asignaciones.append(c + QStringLiteral(" = NEW.") + c);
        // IS makes two nulls match, so a row with null fields can still be updated or deleted
        // through the view.
        iguales.append(c + QStringLiteral(" IS OLD.") + c);
    }
    const QString columnas = lista.join(QStringLiteral(", "));
    const QString donde = iguales.join(QStringLiteral(" AND "));
    // In SQLite, dropping the view also drops its INSTEAD OF triggers, so they can be created
    // again below without a name clash.
    run(m_db, QStringLiteral("DROP VIEW IF EXISTS menciones"));
    run(m_db, QStringLiteral("CREATE VIEW menciones AS SELECT %1 FROM lomcemh").arg(columnas));
    run(m_db, QStringLiteral("CREATE TRIGGER menciones_alta INSTEAD OF INSERT ON menciones BEGIN "
                             "INSERT INTO lomcemh (%1) VALUES (%2); END")
                  .arg(columnas, nuevos.join(QStringLiteral(", "))));
    // The update applies to every lomcemh row whose values all equal the old row.
    run(m_db, QStringLiteral("CREATE TRIGGER menciones_cambio INSTEAD OF UPDATE ON menciones BEGIN "
                             "UPDATE lomcemh SET %1 WHERE %2; END")
                  .arg(asignaciones.join(QStringLiteral(", ")), donde));
    run(m_db, QStringLiteral("CREATE TRIGGER menciones_baja INSTEAD OF DELETE ON menciones BEGIN "
                             "DELETE FROM lomcemh WHERE %1; END")
                  .arg(donde));
}

QStringList TDMDatosPersonales::cargaDatoPersonales(const QString& dni, const QString& anno) {
    return carga(false, dni, anno);
}

QStringList TDMDatosPersonales::cargaDatoPersonalesDirector(const QString& dni, const QString& anno) {
    return carga(true, dni, anno);
}

// Steps run in a fixed order because later steps read what earlier ones filled:
// anadeGruposInfantil reads grupos, and cargaevaltoda reads alumnos.
QStringList TDMDatosPersonales::carga(bool director, const QString& dni, const QString& anno) {
    // Built first: it puts the imported tables aside and creates the empty memory tables. If it
    // throws, no step runs and the exception reaches the caller.
    Origenes origenes(m_db);
    QStringList fallos;
    // A director gets every student and group; any other user gets only those tied to dni.
    if (director)
        paso(fallos, QStringLiteral("alumnos"), [this] { cargaAlumnosTodos(); });
    else
        paso(fallos, QStringLiteral("alumnos"), [&] { cargaAlumnos(dni, anno); });
    paso(fallos, QStringLiteral("profesores"), [this] { cargaProfesores(); });
    if (director)
        paso(fallos, QStringLiteral("grupos"), [this] { cargaGruposTodos(); });
    else
        paso(fallos, QStringLiteral("grupos"), [&] { cargaGrupos(dni); });
    paso(fallos, QStringLiteral("horarios"), [this] { cargaHorarios(); });
    // This step is not wrapped in paso, so an error here ends the load. Origenes' destructor then
    // drops the put-aside tables, and the personal files stay in the folder.
    anadeGruposInfantil(dni, anno);
    paso(fallos, QStringLiteral("halumnos"), [this] { cargaHalumnos(); });
    // This must come after alumnos, because memeval joins the alumnos memory table.
    paso(fallos, QStringLiteral("EVAL"), [this] { cargaevaltoda(); });
    // The put-aside tables are dropped before the files are removed. An error from
    // borraTablasPersonales is thrown to the caller rather than added to fallos.
    origenes.suelta();
    borraTablasPersonales();
    return fallos;
}

// Selects students with a historia row of year anno in a group the user teaches in vdrhorarios or
// tutors in grupos. The timetable and group tables are matched on the first four characters of
// anno, and historia on the whole value. The parameters bind in that order: dni, anno4, dni,
// anno4, anno.
void TDMDatosPersonales::cargaAlumnos(const QString& dni, const QString& anno) {
    // The groups are those of that school year: a group code names other pupils in other years.
    copia(
        m_db, kAlumnos,
        QStringLiteral("SELECT DISTINCT a.* FROM origen_alumnos a JOIN historia h ON a.numero = h.numero "
                       "AND (h.grupo IN (SELECT DISTINCT c.grupo FROM origen_vdrhorarios c, origen_profedg p "
                       "WHERE c.profesor = p.dni AND c.profesor = ? AND c.grupo <> '' AND c.anno = ?) "
                       "OR h.grupo IN (SELECT g.clave FROM origen_grupos g, origen_profedg p2 "
                       "WHERE g.dni = p2.dni AND g.dni = ? AND g.anno = ?)) "
                       "WHERE h.anno = ?"),
        {dni, anno.left(4), dni, anno.left(4), anno});
}

void TDMDatosPersonales::cargaAlumnosTodos() {
    copia(m_db, kAlumnos, QStringLiteral("SELECT * FROM origen_alumnos"));
}

void TDMDatosPersonales::cargaProfesores() {
    copia(m_db, kProfesores, QStringLiteral("SELECT * FROM origen_profedg"));
}

void TDMDatosPersonales::cargaGrupos(const QString& dni) {
    // Takes the groups the user tutors in any year, plus the groups in the user's timetable, but
    // the latter only when the profedg estado is A.
    copia(m_db, kGrupos,
          QStringLiteral("SELECT * FROM origen_grupos WHERE dni = ? OR clave IN ("
                         "SELECT DISTINCT c.grupo FROM origen_vdrhorarios c, origen_profedg p "
                         "WHERE c.profesor = p.dni AND p.estado = 'A' AND p.dni = ? AND c.grupo <> '')"),
          {dni, dni});
}

void TDMDatosPersonales::cargaGruposTodos() {
    copia(m_db, kGrupos, QStringLiteral("SELECT * FROM origen_grupos"));
}

void TDMDatosPersonales::cargaHorarios() {
    copia(m_db, kHorarios, QStringLiteral("SELECT * FROM origen_vdrhorarios"));
}

void TDMDatosPersonales::cargaHalumnos() {
    copia(m_db, kHalumnos, QStringLiteral("SELECT * FROM origen_halumnos"));
}

// Runs on the memory grupos table that the load has just filled. The query collects the historia
// courses of year anno in groups the user tutors in that year.
void TDMDatosPersonales::anadeGruposInfantil(const QString& dni, const QString& anno) {
    const QString anno4 = anno.left(4);
    QSqlQuery cursos =
        run(m_db,
            QStringLiteral("SELECT DISTINCT curso FROM historia h WHERE h.anno = ? AND grupo IN "
                           "(SELECT DISTINCT clave FROM grupos g WHERE g.dni = ? AND g.anno = ?)"),
            {anno, dni, anno4});
    bool primaria = false;
    bool infantil = false;
    while (cursos.next()) {
        const QString curso = cursos.value(0).toString();
        primaria = primaria || curso.startsWith(u'P');
        infantil = infantil || curso.startsWith(u'I');
    }
    if (!primaria || !infantil)
        return;
    tz::db::Transaction transaction(m_db);
    run(m_db,
        QStringLiteral(
            "INSERT INTO grupos (anno, etapa, dni, clave, codigo, literal, turno, curso, xtutor, evaluaespe) "
            "SELECT ?, 'I', ?, clave, codigo, literal, turno, curso, xtutor, evaluaespe FROM grupos "
            "WHERE anno = ? AND dni = ? AND etapa = 'P'"),
        {anno4, dni, anno4, dni});
    transaction.commit();
}

void TDMDatosPersonales::borraTablasPersonales() {
    // These are the names of the ten personal files, compared with the folder listing without
    // regard to case.
    const QStringList& nombres = tz::data::personalTableFiles();
    const QDir carpeta(m_carpetaDatos);
    QStringList fallos;
    // Every letter-case variant goes: on this system "Alumnos.dbf" and "ALUMNOS.DBF" are two files.
    const QStringList entradas =
        carpeta.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entrada : entradas) {
        const bool personal = std::any_of(nombres.cbegin(), nombres.cend(), [&](const QString& n) {
            return n.compare(entrada, Qt::CaseInsensitive) == 0;
        });
        if (!personal)
            continue;
        try {
            // Each matching entry is tried even after an earlier one failed; the messages are
            // gathered in fallos.
            tz::sys::removeInside(m_carpetaDatos, carpeta.filePath(entrada));
        } catch (const tz::Error& e) {
            fallos.append(e.message());
        }
    }
    // The error is thrown only after every entry has been tried, and it carries all the messages
    // joined by spaces.
    if (!fallos.isEmpty())
        throw tz::Error(
            QStringLiteral("No se han podido borrar los datos personales de la carpeta de datos %1. %2")
                .arg(QDir::toNativeSeparators(m_carpetaDatos), fallos.join(u' ')));
}

void TDMDatosPersonales::cargaevaltoda() {
    // The year is read again from the claves row LASTOPI1 rather than passed in; without that row
    // it binds an empty string and memeval comes out empty.
    QSqlQuery anno =
        run(m_db, QStringLiteral("SELECT valor FROM claves WHERE clave = ?"), {QStringLiteral("LASTOPI1")});
    const QString annoAcademico = anno.next() ? anno.value(0).toString() : QString();
    run(m_db, QStringLiteral("DROP TABLE IF EXISTS memeval"));
    // Joins eval, the alumnos memory table and historia for students in state A or F in that year,
    // ordered by the two surnames under ES. The aliases such as CN or IDI1 are the column names
    // the windows read.
    run(m_db,
        QStringLiteral("CREATE TABLE memeval AS SELECT a.numero, a.ape1 AS Apellido1, a.ape2 AS Apellido2, "
                       "a.nomb AS Nombre, "
                       "h.grupo, e.numero AS numero_1, e.anno, e.curso, e.n_eval, e.cno AS CN, e.cso AS CS, "
                       "e.efo AS EF, "
                       "e.epo AS EP, e.muo AS MU, e.lco AS LC, e.le1o AS IDI1, e.le2o AS IDI2, e.mao AS MA, "
                       "e.reo AS REMAE, "
                       "e.o1o AS REF, e.o2o AS VEC6, e.o3o AS AMB FROM eval e, alumnos a, historia h "
                       "WHERE a.numero = e.numero AND a.numero = h.numero AND e.anno = ? AND (h.estado = 'A' "
                       "OR h.estado = 'F') "
                       "AND e.anno = h.anno ORDER BY a.ape1") +
            kCollate + QStringLiteral(", a.ape2") + kCollate,
        {annoAcademico});
}

// Replaces memeval with one course, year and evaluation, using a column set different from
// cargaevaltoda's. historia's course is kept as curso and eval's as curso_1.
void TDMDatosPersonales::cargaeval(const QString& xcurso, const QString& xanno, const QString& xn_eval) {
    run(m_db, QStringLiteral("DROP TABLE IF EXISTS memeval"));
    run(m_db,
        QStringLiteral(
            "CREATE TABLE memeval AS SELECT h.numero, h.reli, h.idio2, h.curso, e.numero AS numero_1, "
            "e.anno, e.curso AS curso_1, e.n_eval, e.cmo, e.cno, e.cso, e.eao, e.efo, e.epo, e.o1o, "
            "e.o2o, e.muo, e.eco, e.lco, e.le1o, e.le2o, e.mao, e.reo FROM historia h, eval e "
            "WHERE h.anno = ? AND e.anno = h.anno AND h.numero = e.numero AND h.estado IN ('A', 'F') "
            "AND h.curso = ? AND h.curso = e.curso AND e.n_eval = ?"),
        {xanno, xcurso, xn_eval});
}

QString TDMDatosPersonales::FDQHalumnosCalcFields(const QSqlRecord& fila) {
    // Gives the same result as sqlAlumno, built in C++ from a fetched row: a blank ape2 or nomb is
    // left out. For example, "Gil", "", "Eva" gives "Gil, Eva".
    QString aluh = fila.value(QStringLiteral("ape1")).toString();
    const QString ape2 = fila.value(QStringLiteral("ape2")).toString();
    const QString nomb = fila.value(QStringLiteral("nomb")).toString();
    if (!ape2.isEmpty())
        aluh += u' ' + ape2;
    if (!nomb.isEmpty())
        aluh += QStringLiteral(", ") + nomb;
    return aluh;
}

QSqlQuery TDMDatosPersonales::FDQTutor(const QString& paramgrupo, const QString& paramanno) const {
    // The join on dni means the group's tutor appears only while that teacher is in the profesores
    // memory table.
    return run(
        m_db,
        QStringLiteral("SELECT %1 AS tutor, p.sexo, g.xhorasvisita AS visita FROM profesores p, grupos g "
                       "WHERE p.dni = g.dni AND g.clave = ? AND g.anno = ?")
            .arg(sqlNombreCompleto(QStringLiteral("p."))),
        {paramgrupo, paramanno});
}

QSqlQuery TDMDatosPersonales::FDQPrin(const QString& panno) const {
    return run(m_db,
               QStringLiteral(
                   "SELECT a.ape1, a.ape2, a.nomb, a.sexo, a.numero, a.f_naci, h.etapa, h.curso, h.grupo, "
                   "h.numero, h.anno FROM alumnos a, historia h WHERE a.numero = h.numero AND h.anno = ? "
                   "AND (h.promo = 'P' OR h.promo = 'NP' OR h.promo IS NULL OR h.promo = '') "
                   "ORDER BY a.ape1%1, a.ape2%1, a.nomb%1")
                   .arg(kCollate),
               {panno});
}

QSqlQuery TDMDatosPersonales::FDQHalumnos() const {
    // sqlAlumno with an empty prefix reads the unprefixed halumnos columns.
    return run(m_db, QStringLiteral(
                         "SELECT ape1, ape2, nomb, %1 AS aluh, numero, f_baja, f_alta, f_naci FROM halumnos "
                         "ORDER BY ape1%2, ape2%2, nomb%2")
                         .arg(sqlAlumno({}), kCollate));
}

QSqlQuery TDMDatosPersonales::FDQHalumno(const QString& numero) const {
    return run(m_db, QStringLiteral("SELECT *, %1 AS aluh FROM halumnos WHERE numero = ?").arg(sqlAlumno({})),
               {numero});
}

QSqlQuery TDMDatosPersonales::FDQAlumno(const QString& panno) const {
    // Students in state T or O are left out, as in qryContaralumnos. Rows are ordered by the
    // composed name under ES.
    return run(m_db,
               QStringLiteral("SELECT %1 AS alu, a.xfotosn, h.etapa, h.curso, h.grupo, h.numero, h.anno "
                              "FROM alumnos a, historia h WHERE a.numero = h.numero AND h.anno = ? "
                              "AND h.estado NOT IN ('T', 'O') ORDER BY alu%2")
                   .arg(sqlAlumno(QStringLiteral("a.")), kCollate),
               {panno});
}

QSqlQuery TDMDatosPersonales::FDQAlumnoXAnnoGrupo(const QString& pannoh, const QString& pgrupo,
                                                  const QString& pcurso) const {
    // alu is the surname-first form and alux the first-name-first form of the same student.
    return run(
        m_db,
        QStringLiteral("SELECT a.numero, %1 AS alu, %2 AS alux, h.reli, h.idio1, h.idio2 "
                       "FROM alumnos a, historia h WHERE a.numero = h.numero AND h.anno = ? AND h.grupo = ? "
                       "AND h.curso = ? AND h.estado IN ('A', 'F') ORDER BY alu%3")
            .arg(sqlAlumno(QStringLiteral("a.")), sqlNombreCompleto(QStringLiteral("a.")), kCollate),
        {pannoh, pgrupo, pcurso});
}

QSqlQuery TDMDatosPersonales::FDQalupartiSI(const QString& pannoh, const QString& pclave,
                                            const QString& panno, const QString& pgrupo) const {
    // Lists the group's students who are in vdraluprob for clave and year. With no ORDER BY, the
    // row order is not fixed.
    return run(m_db,
               QStringLiteral("SELECT h.etapa, h.curso, h.grupo, %1 AS alumno, a.numero, x.clave "
                              "FROM vdraluprob x, alumnos a, historia h WHERE a.numero = x.numero "
                              "AND a.numero = h.numero AND h.anno = ? AND x.clave = ? AND x.anno = ? "
                              "AND h.estado IN ('A', 'F') AND h.grupo = ?")
                   .arg(sqlAlumno(QStringLiteral("a."))),
               {pannoh, pclave, panno, pgrupo});
}

QSqlQuery TDMDatosPersonales::FDQalupartiNO(const QString& pannoh, const QString& pgrupo,
                                            const QString& pclave, const QString& panno) const {
    // The counterpart of FDQalupartiSI, limited to stage P: the group's students not in vdraluprob
    // for clave and year. Note that the parameter order differs from FDQalupartiSI.
    return run(
        m_db,
        QStringLiteral("SELECT h.curso, h.grupo, h.grupo, %1 AS alumno, a.numero FROM alumnos a, historia h "
                       "WHERE h.etapa = 'P' AND a.numero = h.numero AND h.anno = ? "
                       "AND h.estado IN ('A', 'F') AND h.grupo = ? AND h.numero NOT IN "
                       "(SELECT numero FROM vdraluprob WHERE clave = ? AND anno = ?) ORDER BY alumno%2")
            .arg(sqlAlumno(QStringLiteral("a.")), kCollate),
        {pannoh, pgrupo, pclave, panno});
}

QSqlQuery TDMDatosPersonales::FDQProfesores(const QString& pgrupo, const QString& panno) const {
    // DISTINCT over name and subject gives one row per teacher and subject of the group.
    return run(
        m_db,
        QStringLiteral("SELECT DISTINCT p.nomb, p.ape1, p.ape2, h.materia FROM vdrhorarios h, profesores p "
                       "WHERE h.profesor = p.dni AND h.grupo = ? AND h.anno = ? ORDER BY h.materia"),
        {pgrupo, panno});
}

QSqlQuery TDMDatosPersonales::FDQGruposUsuario(const QString& dni, const QString& anno) const {
    return run(m_db, QStringLiteral("SELECT * FROM grupos WHERE dni = ? AND anno = ?"), {dni, anno});
}

QSqlQuery TDMDatosPersonales::FDQGruposAnno(const QString& anno) const {
    return run(m_db, QStringLiteral("SELECT * FROM grupos WHERE anno = ?"), {anno});
}

QSqlQuery TDMDatosPersonales::FDQCursosInfUsuario(const QString& dni, const QString& anno) const {
    // Returns only the courses whose code begins with I, in course order.
    return run(
        m_db,
        QStringLiteral(
            "SELECT DISTINCT curso FROM grupos WHERE dni = ? AND anno = ? AND substr(curso, 1, 1) = 'I' "
            "ORDER BY curso"),
        {dni, anno});
}

QSqlQuery TDMDatosPersonales::FDQGruposProfesor(const QString& dni, const QString& anno) const {
    // This reads the vdrhorarios memory table, so it returns no rows until a load has filled it.
    return run(m_db, QStringLiteral("SELECT DISTINCT grupo FROM vdrhorarios WHERE profesor = ? AND anno = ?"),
               {dni, anno});
}
