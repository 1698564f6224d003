/*
 * Reads and writes the sections of one student's report in the group report file, each query keyed
 * by the student's numero and anno. Evolution texts keep one atenduca row per codi. Single texts
 * map a SingleText kind through tableOf to a table, a field and a row condition. Competences keep
 * up to eight rows per student, and a save replaces them all. Writes that check or delete before
 * inserting run in one db::Transaction that commits only at the end, so an early return or a throw
 * leaves it uncommitted.
 */
#include "reportsections.h"

#include <QSqlQuery>

namespace tz::stagereports {

using db::run;

namespace {

bool isBlank(QChar c) {
    // Code points up to 0x20 cover the control characters and the plain space; isSpace() adds
    // other Unicode whitespace such as the no-break space.
    return c.unicode() <= 0x20 || c.isSpace();
}

QVariant nullable(const std::optional<QString>& text) {
    // An empty optional binds as a null QVariant typed as QString, so the column gets SQL NULL
    // rather than an empty string.
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

std::optional<QString> textOf(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

struct SingleTextTable {
    QString table;
    QString field;
    // Appended verbatim after the key conditions, so it must be empty or start with " AND ".
    QString rowCondition; // which of the student's rows the editor works on
};

SingleTextTable tableOf(SingleText kind) {
    switch (kind) {
    case SingleText::OtherAspects:
        return {QStringLiteral("Evaindi_infor"), QStringLiteral("infor"), QString()};
    case SingleText::CycleMeasures:
        return {QStringLiteral("medipropuesta"), QStringLiteral("texto"), QString()};
    case SingleText::StageMeasures:
        break;
    }
    return {QStringLiteral("medidasyorga"), QStringLiteral("observa"), QStringLiteral(" AND numedi = '1'")};
}

QString competenceTable(CompetenceReport kind) {
    return kind == CompetenceReport::Cycle ? QStringLiteral("compe") : QStringLiteral("competapa");
}

} // namespace

QString trimmedText(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    // Both ends are scanned inward; an all-blank text ends with start == end and gives an empty
    // string, and " \tab\n" gives "ab".
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QList<EvolutionText> evolutionTexts(const QSqlDatabase& db, const QString& anno, const QString& numero) {
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT a.codi, l.texto, a.observa FROM atenduca a "
                                     "LEFT JOIN atenducalit l ON l.codi = a.codi "
                                     "WHERE a.numero = ? AND a.anno = ? ORDER BY a.codi"),
                      {numero, anno});
    QList<EvolutionText> rows;
    // The left join keeps a row whose codi has no atenducalit text; its caracter then reads as an
    // empty string.
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), textOf(q.value(2))});
    return rows;
}

bool addEvolutionText(const QSqlDatabase& db, const QString& anno, const QString& numero,
                      const QString& codi) {
    db::Transaction transaction(db);
    QSqlQuery q = run(db, QStringLiteral("SELECT 1 FROM atenduca WHERE anno = ? AND numero = ? AND codi = ?"),
                      {anno, numero, codi});
    if (q.next())
        return false;
    run(db, QStringLiteral("INSERT INTO atenduca (anno, numero, codi, observa) VALUES (?, ?, ?, '')"),
        {anno, numero, codi});
    transaction.commit();
    return true;
}

void saveEvolutionText(const QSqlDatabase& db, const QString& anno, const QString& numero,
                       const QString& codi, const std::optional<QString>& observa) {
    run(db, QStringLiteral("UPDATE atenduca SET observa = ? WHERE anno = ? AND numero = ? AND codi = ?"),
        {nullable(observa), anno, numero, codi});
}

void ensureSingleText(const QSqlDatabase& db, SingleText kind, const QString& anno, const QString& numero) {
    const SingleTextTable t = tableOf(kind);
    db::Transaction transaction(db);
    // The student's rows of the year, whatever numedi: a stage-measures student with other rows
    // gets no new one.
    QSqlQuery q =
        run(db, QStringLiteral("SELECT count(*) FROM %1 WHERE numero = ? AND anno = ?").arg(t.table),
            {numero, anno});
    if (q.next() && q.value(0).toInt() > 0)
        return;
    // Only medidasyorga gets numedi '1', so the new row matches the StageMeasures row condition
    // when read back.
    if (kind == SingleText::StageMeasures)
        run(db, QStringLiteral("INSERT INTO medidasyorga (anno, numedi, numero) VALUES (?, '1', ?)"),
            {anno, numero});
    else
        run(db, QStringLiteral("INSERT INTO %1 (anno, numero) VALUES (?, ?)").arg(t.table), {anno, numero});
    transaction.commit();
}

std::optional<std::optional<QString>> singleText(const QSqlDatabase& db, SingleText kind, const QString& anno,
                                                 const QString& numero) {
    const SingleTextTable t = tableOf(kind);
    QSqlQuery q =
        run(db,
            QStringLiteral("SELECT %1 FROM %2 WHERE numero = ? AND anno = ?%3 ORDER BY rowid LIMIT 1")
                .arg(t.field, t.table, t.rowCondition),
            {numero, anno});
    // No row gives the outer nullopt; a row whose field is NULL gives an engaged optional holding
    // nullopt.
    if (!q.next())
        return std::nullopt;
    return textOf(q.value(0));
}

bool saveSingleText(const QSqlDatabase& db, SingleText kind, const QString& anno, const QString& numero,
                    const std::optional<QString>& text) {
    const SingleTextTable t = tableOf(kind);
    QSqlQuery q = run(db,
                      QStringLiteral("UPDATE %1 SET %2 = ? WHERE numero = ? AND anno = ?%3")
                          .arg(t.table, t.field, t.rowCondition),
                      {nullable(text), numero, anno});
    // Every matching row takes the text; false means none matched, such as a stage-measures
    // student without a numedi '1' row.
    return q.numRowsAffected() > 0;
}

QStringList competenceTexts(const QSqlDatabase& db, CompetenceReport kind, const QString& anno,
                            const QString& numero) {
    // Eight empty strings, so codes 1 to 8 have a slot even without a row.
    QStringList texts(8);
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT codi, texto FROM %1 WHERE numero = ? AND anno = ? ORDER BY codi")
                          .arg(competenceTable(kind)),
                      {numero, anno});
    while (q.next()) {
        const int code = q.value(0).toInt();
        // Codes outside 1 to 8, or not numeric (toInt gives 0), are skipped; codi "3" fills index
        // 2, and a repeated code keeps the last row read.
        if (code >= 1 && code <= 8)
            texts[code - 1] = q.value(1).toString();
    }
    return texts;
}

void saveCompetenceTexts(const QSqlDatabase& db, CompetenceReport kind, const QString& anno,
                         const QString& numero, const QStringList& texts) {
    const QString table = competenceTable(kind);
    db::Transaction transaction(db);
    try {
        // Old rows go first so a text the user emptied leaves no row; whileDeleting is true only
        // for a failure here.
        run(db, QStringLiteral("DELETE FROM %1 WHERE numero = ? AND anno = ?").arg(table), {numero, anno});
    } catch (const db::DbError& error) {
        throw CompetenceSaveError(error.message(), true);
    }
    try {
        // Only the first eight texts are used, and index i is stored as codi i + 1, so texts[0]
        // becomes codi "1".
        for (int i = 0; i < texts.size() && i < 8; ++i) {
            const QString text = trimmedText(texts.at(i));
            // A text that trims to nothing gets no row, which competenceTexts reads back as an
            // empty slot.
            if (!text.isEmpty())
                run(db,
                    QStringLiteral("INSERT INTO %1 (anno, numero, codi, texto) VALUES (?, ?, ?, ?)")
                        .arg(table),
                    {anno, numero, QString::number(i + 1), text});
        }
    } catch (const db::DbError& error) {
        throw CompetenceSaveError(error.message(), false);
    }
    transaction.commit();
}

} // namespace tz::stagereports
