/*
 * Builds the evaluation sheet of one course and group: a row per student with his grade texts,
 * average and failures, then summary rows of pass rates and averages per subject, then a row of
 * the teachers' initials. cargaSabana drives it. It counts the group, finds the law of the course,
 * loads the students with alumnosGrupo and fills their grades with leeNotas. It hands them to
 * calculaSabana or, when an earlier evaluation is requested, reads both evaluations into copies of
 * one list and hands them to calculaComparativa. leeCeldas alone decides which cells a student
 * shows and which grades count, and both calculations feed its counts into Tally and StudentTally.
 */
#include "evaluationsheet.h"

#include "data/rutinas.h"
#include "figures.h"
#include "platform/db/database.h"

#include <functional>
#include <optional>
#include <QSqlQuery>

namespace tz::statistics {

namespace {

using tz::db::run;

// The grade column of `eval` behind each sheet cell.
const QList<std::pair<QString, QString>>& evalColumns() {
    // leeNotas builds its SELECT and reads each result row by walking this list, so values 1 to 14
    // of a row follow this order and the observation codes start right after the last entry.
    static const QList<std::pair<QString, QString>> columns{
        {QStringLiteral("CN"), QStringLiteral("cno")},    {QStringLiteral("CS"), QStringLiteral("cso")},
        {QStringLiteral("EA"), QStringLiteral("eao")},    {QStringLiteral("EC"), QStringLiteral("eco")},
        {QStringLiteral("EF"), QStringLiteral("efo")},    {QStringLiteral("EP"), QStringLiteral("epo")},
        {QStringLiteral("LC"), QStringLiteral("lco")},    {QStringLiteral("ID1"), QStringLiteral("le1o")},
        {QStringLiteral("ID2"), QStringLiteral("le2o")},  {QStringLiteral("MA"), QStringLiteral("mao")},
        {QStringLiteral("MU"), QStringLiteral("muo")},    {QStringLiteral("TE"), QStringLiteral("teo")},
        {QStringLiteral("REVAL"), QStringLiteral("reo")}, {QStringLiteral("LCA"), QStringLiteral("o1o")},
    };
    return columns;
}

// The code the enrolment's bilingual list names each subject by.
QString codigoBilingue(const QString& materia) {
    // The enrolment stores the first language as "IN", so ID1 is looked up under that code; every
    // other subject keeps its own.
    return materia == u"ID1" ? QStringLiteral("IN") : materia;
}

// An empty code or "00" means no second language, or neither religion nor values; reli "15" means
// the values subject instead of religion.
bool cursaSegundaLengua(const StudentGrades& s) {
    return !s.idio2.isEmpty() && s.idio2 != u"00";
}
bool sinReligion(const StudentGrades& s) {
    return s.reli.isEmpty() || s.reli == u"00";
}
bool esValores(const StudentGrades& s) {
    return s.reli == u"15";
}

// Sums and counts of one subject over the group.
struct Tally {
    double suma = 0;
    int suspensos = 0;
    int alumnos = 0; // students counted, for the subjects taken by some
};

// A student's running figures while his cells are read.
struct StudentTally {
    double suma = 0;
    int notas = 0;
    int suspensos = 0;

    // Counts a grade in the student's and the subject's figures.
    void cuenta(int valor, Tally& materia) {
        // A grade below 5 is a failure for both the student and the subject: grades 4 and 7 leave
        // suma 11, notas 2 and suspensos 1.
        suma += valor;
        ++notas;
        materia.suma += valor;
        if (valor < 5) {
            ++suspensos;
            ++materia.suspensos;
        }
    }
};

QString mediaDe(double suma, int n) {
    // With no grades the cell is empty rather than a division by zero; otherwise the quotient is
    // rounded by redondea and formatted by cifra.
    return n > 0 ? cifra(redondea(suma / n)) : QString();
}
QString aprobadosDe(int suspensos, int n) {
    // The pass rate is the share not failed: 3 failures over 20 passes 85 to porcentaje, and n of
    // zero gives an empty cell.
    return n > 0 ? porcentaje((1.0 - double(suspensos) / n) * 100.0) : QString();
}

void marcaBilingues(SheetRow& row, const StudentGrades& s) {
    // Each sheet subject is checked against the student's four matbil codes, so only subjects on
    // the sheet can be marked bilingual.
    for (const QString& materia : materiasSabana()) {
        if (s.bilingues.contains(codigoBilingue(materia)))
            row.bilingues.insert(materia);
    }
}

SheetRow filaAlumno(const StudentGrades& s) {
    SheetRow row;
    row.numero = s.numero;
    row.alumno = s.alumno;
    // A plain sheet keeps the variation at "0"; calculaComparativa overwrites it.
    row.variacion = QStringLiteral("0");
    marcaBilingues(row, s);
    row.obs = s.observaciones;
    return row;
}

SheetRow filaResumen(RowKind kind, const QString& alumno) {
    SheetRow row;
    row.kind = kind;
    row.alumno = alumno;
    return row;
}

// The subject that a student's religion-or-values cell belongs to.
QString materiaReligion(const StudentGrades& s) {
    return esValores(s) ? QStringLiteral("VAL") : QStringLiteral("RE");
}

// Where one evaluation's cells of a student go and how they count. `cuenta` is called for every
// counted grade with its subject; `destino` receives the texts.
void leeCeldas(const StudentGrades& s, const QString& ley, QHash<QString, QString>& destino,
               const std::function<void(const QString&, int)>& cuenta) {
    // Only laws "5" and "6" are read; under any other law the row gets no cells and the callback
    // never runs, so the student adds no grade to any figure.
    if (ley != u"5" && ley != u"6")
        return; // another law: no grade is read
    for (const QString& materia : materiasComunes()) {
        const QString texto = s.eval.value(materia);
        if (texto.isEmpty())
            continue;
        destino.insert(materia, texto);
        // valorNota may yield no value for a text; that text is then shown but neither averaged
        // nor counted as a failure.
        if (const auto valor = valorNota(texto, ley))
            cuenta(materia, *valor);
    }
    // A student without a second language gets "**" in the ID2 cell and adds nothing to its
    // figures.
    if (cursaSegundaLengua(s)) {
        const QString texto = s.eval.value(QStringLiteral("ID2"));
        if (!texto.isEmpty()) {
            destino.insert(QStringLiteral("ID2"), texto);
            if (const auto valor = valorNota(texto, ley))
                cuenta(QStringLiteral("ID2"), *valor);
        }
    } else {
        destino.insert(QStringLiteral("ID2"), QStringLiteral("**"));
    }
    // Without religion both RE and VAL show "**". With one, the REVAL grade goes to RE or VAL by
    // the reli code and the other cell gets "**". An empty REVAL leaves both cells unset.
    if (sinReligion(s)) {
        destino.insert(QStringLiteral("RE"), QStringLiteral("**"));
        destino.insert(QStringLiteral("VAL"), QStringLiteral("**"));
    } else if (const QString texto = s.eval.value(QStringLiteral("REVAL")); !texto.isEmpty()) {
        const QString materia = materiaReligion(s);
        destino.insert(materia, texto);
        destino.insert(materia == u"VAL" ? QStringLiteral("RE") : QStringLiteral("VAL"),
                       QStringLiteral("**"));
        if (const auto valor = valorNota(texto, ley))
            cuenta(materia, *valor);
    }
    // An LCA text of "**" is skipped like an empty one, so it is neither shown nor counted.
    if (const QString texto = s.eval.value(QStringLiteral("LCA")); !texto.isEmpty() && texto != u"**") {
        destino.insert(QStringLiteral("LCA"), texto);
        if (const auto valor = valorNota(texto, ley))
            cuenta(QStringLiteral("LCA"), *valor);
    }
}

// The subjects whose figures are over their own students rather than over the whole group.
bool deAlgunos(const QString& materia) {
    return materia == u"ID2" || materia == u"RE" || materia == u"VAL";
}

QString textoObservacion(const QHash<QString, QString>& textos, const QString& codigo) {
    // An empty code gives no text, and so does a code missing from vdrobserva.
    return codigo.isEmpty() ? QString() : textos.value(codigo);
}

} // namespace

const QStringList& materiasSabana() {
    // The sheet's column order; the summary rows and materiasCurso walk this list, so a subject
    // added here gets a figure in every summary row.
    static const QStringList materias{QStringLiteral("CN"),  QStringLiteral("CS"),  QStringLiteral("EA"),
                                      QStringLiteral("EC"),  QStringLiteral("EF"),  QStringLiteral("LC"),
                                      QStringLiteral("ID1"), QStringLiteral("ID2"), QStringLiteral("MA"),
                                      QStringLiteral("EP"),  QStringLiteral("MU"),  QStringLiteral("TE"),
                                      QStringLiteral("RE"),  QStringLiteral("VAL"), QStringLiteral("LCA")};
    return materias;
}

const QStringList& materiasComunes() {
    // The subjects read for every student; ID2, RE, VAL and LCA are left to leeCeldas, which reads
    // them according to the student's options.
    static const QStringList materias{QStringLiteral("CN"), QStringLiteral("CS"),  QStringLiteral("EA"),
                                      QStringLiteral("EC"), QStringLiteral("EF"),  QStringLiteral("EP"),
                                      QStringLiteral("LC"), QStringLiteral("ID1"), QStringLiteral("MA"),
                                      QStringLiteral("MU"), QStringLiteral("TE")};
    return materias;
}

QStringList materiasCurso(const QString& curso, bool libreConfiguracion) {
    // S1 and S2 each hide four subjects and any other course hides EC and TE; LCA is hidden unless
    // libreConfiguracion is set. For "P4" without it the result is CN, CS, EA, EF, LC, ID1, ID2,
    // MA, EP, MU, RE, VAL, in materiasSabana's order.
    QStringList hidden;
    if (curso == u"S1")
        hidden = {QStringLiteral("EA"), QStringLiteral("EC"), QStringLiteral("ID2"), QStringLiteral("MU")};
    else if (curso == u"S2")
        hidden = {QStringLiteral("EA"), QStringLiteral("ID2"), QStringLiteral("EP"), QStringLiteral("TE")};
    else
        hidden = {QStringLiteral("EC"), QStringLiteral("TE")};
    if (!libreConfiguracion)
        hidden.append(QStringLiteral("LCA"));
    QStringList shown;
    for (const QString& materia : materiasSabana()) {
        if (!hidden.contains(materia))
            shown.append(materia);
    }
    return shown;
}

QString tituloMateria(const QString& materia, const QString& curso) {
    // The science and social columns take secondary names only for S1 and S2; any code not listed
    // here comes back unchanged.
    if (materia == u"CN")
        return curso == u"S1" ? QStringLiteral("B & G") : curso == u"S2" ? QStringLiteral("F & Q") : materia;
    if (materia == u"CS")
        return curso == u"S1" || curso == u"S2" ? QStringLiteral("G & H") : materia;
    if (materia == u"EC")
        return QStringLiteral("C. Clásica");
    if (materia == u"ID1")
        return QStringLiteral("1º ID");
    if (materia == u"ID2")
        return QStringLiteral("2º ID");
    return materia;
}

// The UNION takes a student from halumnos only when his number is not in alumnos. It keeps rows of
// the year, group and course with estado 'A' or 'F', sorted by surnames and then name. Grades are
// left empty for leeNotas to fill.
QList<StudentGrades> alumnosGrupo(const QSqlDatabase& db, const SheetRequest& request) {
    // Students of earlier years may have left the school: their names are among the former ones.
    QSqlQuery q = run(
        db,
        QStringLiteral(
            "SELECT h.numero, a.ape1, a.ape2, a.nomb, h.idio2, h.reli, h.matbil1, h.matbil2, h.matbil3, "
            "h.matbil4 FROM historia h JOIN (SELECT numero, ape1, ape2, nomb FROM alumnos UNION ALL "
            "SELECT numero, ape1, ape2, nomb FROM halumnos WHERE numero NOT IN (SELECT numero FROM alumnos)) "
            "a "
            "ON a.numero = h.numero WHERE h.anno = ? AND h.grupo = ? AND h.curso = ? "
            "AND h.estado IN ('A', 'F') ORDER BY a.ape1 COLLATE ES, a.ape2 COLLATE ES, a.nomb COLLATE ES"),
        {request.anno, request.grupo, request.curso});
    QList<StudentGrades> alumnos;
    while (q.next()) {
        StudentGrades s;
        s.numero = q.value(0).toString().trimmed();
        s.alumno = q.value(1).toString().trimmed() + u' ' + q.value(2).toString().trimmed() +
                   QStringLiteral(", ") + q.value(3).toString().trimmed();
        s.idio2 = q.value(4).toString().trimmed();
        s.reli = q.value(5).toString().trimmed();
        // Columns 6 to 9 are the four matbil codes, kept even when empty.
        for (int i = 6; i < 10; ++i)
            s.bilingues.append(q.value(i).toString().trimmed());
        alumnos.append(std::move(s));
    }
    return alumnos;
}

void leeNotas(const QSqlDatabase& db, const SheetRequest& request, const QString& evaluacion,
              QList<StudentGrades>& alumnos) {
    QHash<QString, QString> textos;
    // The observation codes and their texts are loaded once for the whole group.
    QSqlQuery observa = run(db, QStringLiteral("SELECT codigo, texto FROM vdrobserva"));
    while (observa.next())
        textos.insert(observa.value(0).toString().trimmed(), observa.value(1).toString().trimmed());

    QStringList columns;
    for (const auto& [field, column] : evalColumns())
        columns.append(column);
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT numero, %1, loo, lom, lvo, lvm FROM eval "
                                     "WHERE curso = ? AND n_eval = ? AND anno = ?")
                          .arg(columns.join(QStringLiteral(", "))),
                      {request.curso, evaluacion, request.anno});
    // Every student is reset before the rows are read. A student without an eval row thus ends
    // with no grades and four empty observations, and the same list can be read again for another
    // evaluation.
    QHash<QString, qsizetype> byNumero;
    for (qsizetype i = 0; i < alumnos.size(); ++i) {
        alumnos[i].eval.clear();
        alumnos[i].observaciones = QStringList(4);
        byNumero.insert(alumnos.at(i).numero, i);
    }
    while (q.next()) {
        const auto found = byNumero.constFind(q.value(0).toString().trimmed());
        // Rows of students not on the list are skipped.
        if (found == byNumero.constEnd())
            continue;
        StudentGrades& s = alumnos[*found];
        // Value 0 is numero, so grades start at 1; after the fourteen grade columns, at is 15,
        // where the observation codes loo, lom, lvo and lvm follow.
        int at = 1;
        for (const auto& [field, column] : evalColumns()) {
            const QString texto = q.value(at++).toString().trimmed();
            if (!texto.isEmpty())
                s.eval.insert(field, texto);
        }
        for (int i = 0; i < 4; ++i)
            s.observaciones[i] = textoObservacion(textos, q.value(at++).toString().trimmed());
    }
}

SheetRow filaProfesores(const QSqlDatabase& db, const QString& grupo, const QString& anno4) {
    // numero "2" follows the "0" and "1" that the calculations give their summary rows.
    SheetRow row = filaResumen(RowKind::Profesores, QStringLiteral("Profesores del grupo"));
    row.numero = QStringLiteral("2");
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT DISTINCT p.nomb, p.ape1, p.ape2, h.materia FROM vdrhorarios h, "
                                     "profesores p WHERE h.profesor = p.dni AND h.grupo = ? AND h.anno = ? "
                                     "ORDER BY h.materia"),
                      {grupo, anno4});
    static const QStringList firstLanguage{QStringLiteral("ING"), QStringLiteral("INB"),
                                           QStringLiteral("FRA"), QStringLiteral("ALE"),
                                           QStringLiteral("ITA")};
    static const QStringList secondLanguage{QStringLiteral("FR2"), QStringLiteral("AL2"),
                                            QStringLiteral("IT2")};
    while (q.next()) {
        const QString ape2 = q.value(2).toString().trimmed();
        // Initials take the first letter of the name, the first surname and the second surname, so
        // names starting with A, R and G give "ARG".
        const QString iniciales =
            q.value(0).toString().trimmed().left(1) + q.value(1).toString().trimmed().left(1) + ape2.left(1);
        const QString materia = q.value(3).toString().trimmed();
        const QString two = materia.left(2);
        QString column;
        // Most codes map to a column by their first two letters. LCA is told apart from other LC
        // codes, languages are matched whole (ING gives ID1, FR2 gives ID2), and values codes are
        // matched by their first three letters.
        if (QStringList{QStringLiteral("CN"), QStringLiteral("CS"), QStringLiteral("EA"),
                        QStringLiteral("EC"), QStringLiteral("EF"), QStringLiteral("EP")}
                .contains(two))
            column = two;
        else if (two == u"LC")
            column = materia == u"LCA" ? QStringLiteral("LCA") : QStringLiteral("LC");
        else if (firstLanguage.contains(materia))
            column = QStringLiteral("ID1");
        else if (secondLanguage.contains(materia))
            column = QStringLiteral("ID2");
        else if (QStringList{QStringLiteral("MA"), QStringLiteral("MU"), QStringLiteral("TE"),
                             QStringLiteral("RE")}
                     .contains(two))
            column = two;
        else if (materia.left(3) == u"VAL")
            column = QStringLiteral("VAL");
        // A subject matching no column is dropped, and a later row for the same column replaces
        // the earlier initials.
        if (!column.isEmpty())
            row.notas.insert(column, iniciales);
    }
    return row;
}

QList<SheetRow> calculaSabana(const QList<StudentGrades>& alumnos, int n, const QString& ley,
                              const SheetRow& profesores) {
    QHash<QString, Tally> materias;
    QList<SheetRow> rows;
    double sumaMedias = 0;
    int suspensosTotal = 0;
    int notasTotal = 0;
    for (const StudentGrades& s : alumnos) {
        SheetRow row = filaAlumno(s);
        StudentTally student;
        // For ID2, RE and VAL each counted grade also counts its student, so those subjects'
        // figures are over their own students.
        leeCeldas(s, ley, row.notas, [&](const QString& materia, int valor) {
            Tally& tally = materias[materia];
            if (deAlgunos(materia))
                ++tally.alumnos;
            student.cuenta(valor, tally);
        });
        // The average is over the student's counted grades; a student with none keeps an empty
        // average and adds nothing to sumaMedias.
        if (student.notas > 0) {
            const double media = student.suma / student.notas;
            row.media = cifra(redondea(media));
            // sumaMedias adds the unrounded averages, which are rounded only once the group mean
            // is taken.
            sumaMedias += media;
        }
        row.suspensos = QString::number(student.suspensos);
        suspensosTotal += student.suspensos;
        notasTotal += student.notas;
        rows.append(std::move(row));
    }

    SheetRow aprobados = filaResumen(RowKind::Aprobados, QStringLiteral("Medias, % aprobados"));
    aprobados.numero = QStringLiteral("0");
    aprobados.suspensos = QString::number(suspensosTotal);
    // The overall pass rate is over every counted grade of the group, not over students.
    aprobados.media = aprobadosDe(suspensosTotal, notasTotal);
    SheetRow medias = filaResumen(RowKind::Medias, QStringLiteral("Notas medias"));
    medias.numero = QStringLiteral("1");
    // The group mean divides by n, the count passed in, so students without grades lower it.
    medias.media = mediaDe(sumaMedias, n);
    for (const QString& materia : materiasSabana()) {
        const Tally tally = materias.value(materia);
        // A student without a grade in a subject every student takes counts as passed.
        const int over = deAlgunos(materia) ? tally.alumnos : n;
        aprobados.notas.insert(materia, aprobadosDe(tally.suspensos, over));
        medias.notas.insert(materia, mediaDe(tally.suma, over));
    }
    // The rows end with the pass-rate row, then the averages row, then the teachers.
    rows.append(aprobados);
    rows.append(medias);
    rows.append(profesores);
    return rows;
}

QDate fechaEvaluacion(const QSqlDatabase& db, const QString& anno, const QString& curso,
                      const QString& evaluacion) {
    QSqlQuery q = run(
        db, QStringLiteral("SELECT fecha FROM vdrevaluacion WHERE curso = ? AND evaluacion = ? AND anno = ?"),
        {curso, evaluacion, anno});
    // With no row for the evaluation the date is null.
    return q.next() ? q.value(0).toDate() : QDate();
}

QString relacionAprobados(int n, int suspensosPosterior, int suspensosAnterior) {
    // The change in the number passing, as a percentage of those who passed before. n 20 with 5
    // failures before and 2 now gives (18 / 15 - 1) × 100 = 20. If nobody passed before, the cell
    // is empty.
    const int antes = n - suspensosAnterior;
    if (antes <= 0)
        return {};
    return porcentaje((double(n - suspensosPosterior) / antes - 1.0) * 100.0);
}

QList<SheetRow> calculaComparativa(const QList<StudentGrades>& posterior,
                                   const QList<StudentGrades>& anterior, int n, const QString& ley,
                                   const SheetRow& profesores) {
    // The pointers point into anterior and are used only within this call.
    QHash<QString, const StudentGrades*> earlierOf;
    for (const StudentGrades& s : anterior)
        earlierOf.insert(s.numero, &s);
    QHash<QString, Tally> later, earlier;
    QList<SheetRow> rows;
    for (const StudentGrades& s : posterior) {
        SheetRow row = filaAlumno(s);
        StudentTally now, before;
        leeCeldas(s, ley, row.notas, [&](const QString& materia, int valor) {
            Tally& tally = later[materia];
            // RE and VAL figures are over the students graded in the later evaluation, while ID2
            // students are counted only in the earlier one below.
            if (deAlgunos(materia) && materia != u"ID2")
                ++tally.alumnos;
            now.cuenta(valor, tally);
        });
        if (const StudentGrades* e = earlierOf.value(s.numero)) {
            row.obsAnterior = e->observaciones;
            leeCeldas(*e, ley, row.anteriores, [&](const QString& materia, int valor) {
                Tally& tally = earlier[materia];
                if (materia == u"ID2")
                    ++tally.alumnos;
                before.cuenta(valor, tally);
            });
        } else {
            // A student missing from the earlier list gets four empty earlier observations and no
            // earlier cells, so his variation is minus his current failures.
            row.obsAnterior = QStringList(4);
        }
        // Fewer failures now gives a positive variation: 3 before and 1 now is "+2", and 1 before
        // and 3 now is "-2".
        const int d = before.suspensos - now.suspensos;
        row.variacion = d > 0 ? QStringLiteral("+%1").arg(d) : QString::number(d);
        row.suspensos = QStringLiteral("0");
        rows.append(std::move(row));
    }

    SheetRow variacion = filaResumen(RowKind::Aprobados, QStringLiteral("Variación % aprobados"));
    variacion.numero = QStringLiteral("0");
    for (const QString& materia : materiasSabana()) {
        // Each subject is compared over one divisor for both evaluations: ID2 over its earlier
        // students, RE and VAL over their later ones, the rest over n. A subject with no such
        // students gets no cell.
        int over = n;
        if (materia == u"ID2")
            over = earlier.value(materia).alumnos;
        else if (deAlgunos(materia))
            over = later.value(materia).alumnos;
        if (over > 0)
            variacion.notas.insert(materia, relacionAprobados(over, later.value(materia).suspensos,
                                                              earlier.value(materia).suspensos));
    }
    // Unlike calculaSabana, no averages row is added.
    rows.append(variacion);
    rows.append(profesores);
    return rows;
}

Sheet cargaSabana(const QSqlDatabase& db, const SheetRequest& request) {
    Sheet sheet;
    QSqlQuery count = run(db,
                          QStringLiteral("SELECT count(*) FROM historia WHERE anno = ? AND curso = ? "
                                         "AND grupo = ? AND estado NOT IN ('T', 'O')"),
                          {request.anno, request.curso, request.grupo});
    // Students with estado 'T' or 'O' are left out of n; if n is zero, the sheet comes back empty
    // without reading grades or the law.
    sheet.alumnos = count.next() ? count.value(0).toInt() : 0;
    if (sheet.alumnos == 0)
        return sheet;
    // The law comes from the course and the first four characters of the year, such as "2026" for
    // "2026/2027".
    sheet.ley = rutinas::leyCurso(request.curso, request.anno.left(4));
    QList<StudentGrades> alumnos = alumnosGrupo(db, request);
    const SheetRow profesores = filaProfesores(db, request.grupo, request.anno.left(4));
    if (request.anterior.isEmpty()) {
        leeNotas(db, request, request.evaluacion, alumnos);
        sheet.rows = calculaSabana(alumnos, sheet.alumnos, sheet.ley, profesores);
    } else {
        // The copy is taken before any grades are read, so both evaluations cover the same
        // students and leeNotas fills each list with its own evaluation.
        QList<StudentGrades> antes = alumnos;
        leeNotas(db, request, request.evaluacion, alumnos);
        leeNotas(db, request, request.anterior, antes);
        sheet.rows = calculaComparativa(alumnos, antes, sheet.alumnos, sheet.ley, profesores);
    }
    return sheet;
}

} // namespace tz::statistics
