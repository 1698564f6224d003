/*
 * Turns a lower-secondary timetable item such as "S1A-MAT" into the subject code, grid fields and
 * title it stands for. It also holds the fixed tables the subject window and its files use: where
 * each code's grade and measure live in `eval` and in the grid, the law and grade bar of a school
 * year and course, the grid's columns and the listing titles. Every table is a function-local
 * static, built once on first call, so each caller gets the same list. materia reads the two item
 * tables, and noCursa and materiaAReligion decide which rows a subject does not apply to.
 */
#include "secondarysubjects.h"

#include <QHash>

namespace tz::evaluation::secondary {

namespace {

// One table entry: `code` may differ from the item's own two letters (the key "ING" gives "I1"),
// and `field` is the stem from which both grid fields are built.
struct SubjectRow {
    QString code;
    QString field; // "a13": the grid's grade and measure are field + "c" and field + "m"
    QString title;
};

// Items found by their two-letter code.
const QHash<QString, SubjectRow>& byCode() {
    // Keys are the two letters after the dash. BY and FY share a10, EP and MU share a18, and TE
    // and CC share a19, so each of these pairs fills the same grid columns.
    static const QHash<QString, SubjectRow> rows{
        {QStringLiteral("BY"),
         {QStringLiteral("BY"), QStringLiteral("a10"), QStringLiteral("Biología y Geología")}},
        {QStringLiteral("FY"),
         {QStringLiteral("FY"), QStringLiteral("a10"), QStringLiteral("Física y Química")}},
        {QStringLiteral("GE"),
         {QStringLiteral("GE"), QStringLiteral("a11"), QStringLiteral("Geografía e Historia")}},
        {QStringLiteral("LC"),
         {QStringLiteral("LC"), QStringLiteral("a12"), QStringLiteral("Lengua castellana y Literatura")}},
        {QStringLiteral("MA"), {QStringLiteral("MA"), QStringLiteral("a13"), QStringLiteral("Matemáticas")}},
        {QStringLiteral("EF"), {QStringLiteral("EF"), QStringLiteral("a15"), QStringLiteral("Ed. Físca")}},
        {QStringLiteral("EP"), {QStringLiteral("EP"), QStringLiteral("a18"), QStringLiteral("Ed. Plástica")}},
        {QStringLiteral("MU"), {QStringLiteral("MU"), QStringLiteral("a18"), QStringLiteral("Música")}},
        {QStringLiteral("TE"), {QStringLiteral("TE"), QStringLiteral("a19"), QStringLiteral("Tecnología")}},
        {QStringLiteral("CC"),
         {QStringLiteral("CC"), QStringLiteral("a19"), QStringLiteral("Cultura Clásica")}},
    };
    return rows;
}

// Items found by their subject key.
const QHash<QString, SubjectRow>& byKey() {
    // Built by a lambda that runs once, so the loops can fill it. Several keys share one row: all
    // five religion keys and "MAE" give code "RE" on a16, and five keys give the
    // free-configuration code "CA" on a30.
    static const QHash<QString, SubjectRow> rows = [] {
        QHash<QString, SubjectRow> r;
        r.insert(QStringLiteral("ING"),
                 {QStringLiteral("I1"), QStringLiteral("a14"), QStringLiteral("1er idioma")});
        for (const char* key : {"REC", "REV", "RJU", "RIS", "ROR"})
            r.insert(QString::fromLatin1(key),
                     {QStringLiteral("RE"), QStringLiteral("a16"), QStringLiteral("Religión")});
        r.insert(QStringLiteral("MAE"), {QStringLiteral("RE"), QStringLiteral("a16"),
                                         QStringLiteral("Medidas de atención educativa")});
        for (const char* key : {"VAL", "VET"})
            r.insert(QString::fromLatin1(key),
                     {QStringLiteral("VA"), QStringLiteral("a17"), QStringLiteral("Valores")});
        for (const char* key : {"LCA", "FR2", "CLE", "CLM", "CMA"})
            r.insert(QString::fromLatin1(key),
                     {QStringLiteral("CA"), QStringLiteral("a30"), QStringLiteral("L.C. Auton.")});
        return r;
    }();
    return rows;
}

} // namespace

// Trace "S1A-MAT": group "S1A", key "MAT", code "MA", found by code, giving "a13c", "a13m" and
// "Matemáticas". For "S1A-ING", "IN" is not a code, so the key "ING" gives "I1" on a14. "S2B-TUT"
// has no row: at evaluation "F" or "R" it becomes code "PR" with promotion set, while at "1" it
// keeps "TU" with empty fields and title, so no column shows for it.
Subject materia(const QString& item, const QString& evaluation) {
    Subject subject;
    // Positions are fixed: the group is characters 0 to 2, a separator is at 3, and the key is 4
    // to 6. A shorter item gives shorter or empty parts rather than failing.
    subject.group = item.left(3);
    subject.key = item.mid(4, 3);
    subject.code = item.mid(4, 2);
    // "MAE" and "LCA" would otherwise be taken for Matemáticas and Lengua castellana.
    const bool byItsKey = subject.key == u"MAE" || subject.key == u"LCA";
    std::optional<SubjectRow> row;
    if (!byItsKey && byCode().contains(subject.code))
        row = byCode().value(subject.code);
    else if (byKey().contains(subject.key))
        row = byKey().value(subject.key);
    if (row) {
        subject.code = row->code;
        subject.grade = row->field + u'c';
        subject.measure = row->field + u'm';
        subject.title = row->title;
    } else if ((subject.code == u"PR" || subject.code == u"TU") &&
               (evaluation == u"F" || evaluation == u"R")) {
        subject.code = QStringLiteral("PR");
        subject.promotion = true;
    }
    return subject;
}

// Checks run in order and the first hit wins. First, a "VAL" item whose a17c is "**". Second, any
// key with a religion code (including "VAL" "16" and "MAE" "17") when the row has an a16c grade
// and `reli` differs. Third, for "CA" items, "FR2" is greyed unless `opta1` is "02", and every
// other "CA" key is greyed when it is. A field missing from `values` reads as empty.
bool noCursa(const Subject& subject, const QHash<QString, QString>& values) {
    if (subject.key == u"VAL" && values.value(QStringLiteral("a17c")) == u"**")
        return true;
    const QString religion = materiaAReligion(subject.key);
    if (!religion.isEmpty() && !values.value(QStringLiteral("a16c")).isEmpty() &&
        values.value(QStringLiteral("reli")) != religion)
        return true;
    if (subject.code == u"CA") {
        const bool secondLanguage = values.value(QStringLiteral("opta1")) == u"02";
        return subject.key == u"FR2" ? !secondLanguage : secondLanguage;
    }
    return false;
}

// Only these seven keys map. "VET", "ING" or any other key returns an empty string, which noCursa
// takes as no religion rule.
QString materiaAReligion(const QString& key) {
    static const QHash<QString, QString> codes{
        {QStringLiteral("REC"), QStringLiteral("01")}, {QStringLiteral("REV"), QStringLiteral("02")},
        {QStringLiteral("ROR"), QStringLiteral("03")}, {QStringLiteral("RIS"), QStringLiteral("04")},
        {QStringLiteral("RJU"), QStringLiteral("05")}, {QStringLiteral("VAL"), QStringLiteral("16")},
        {QStringLiteral("MAE"), QStringLiteral("17")}};
    return codes.value(key);
}

// Examples: "7" gives 7, and " 5 " gives 5 after trimming. "IN", "" and "**" give 100 because none
// of them is a whole number.
int traduceNota(const QString& nota) {
    bool whole = false;
    const int value = nota.trimmed().toInt(&whole);
    return whole && nota != u"**" ? value : 100;
}

// "PR" is in this list but has no entry in subjectColumns, so columnsOf returns nothing for it.
const QStringList& codigosAreas() {
    static const QStringList codes{QStringLiteral("BY"), QStringLiteral("FY"), QStringLiteral("GE"),
                                   QStringLiteral("CC"), QStringLiteral("EF"), QStringLiteral("EP"),
                                   QStringLiteral("LC"), QStringLiteral("I1"), QStringLiteral("MA"),
                                   QStringLiteral("MU"), QStringLiteral("RE"), QStringLiteral("VA"),
                                   QStringLiteral("TE"), QStringLiteral("CA"), QStringLiteral("PR")};
    return codes;
}

const QList<SubjectColumns>& subjectColumns() {
    static const QList<SubjectColumns> columns = [] {
        // Builds one entry from two stems. The eval stem plus "o"/"m" names the `eval` columns
        // ("ma" gives "mao" and "mam"), and the grid stem plus "c"/"m" names the grid fields
        // ("a13" gives "a13c" and "a13m"). Course and religion codes default to empty.
        const auto row = [](const char* code, const char* eval, const char* grid, const char* course = "",
                            QStringList religions = {}) {
            const QString e = QString::fromLatin1(eval);
            const QString g = QString::fromLatin1(grid);
            return SubjectColumns{QString::fromLatin1(code),
                                  e + u'o',
                                  e + u'm',
                                  g + u'c',
                                  g + u'm',
                                  QString::fromLatin1(course),
                                  std::move(religions)};
        };
        // "RE" and "VA" both take the eval stem "re", so they write the same `reo`/`rem`. Their
        // religion lists do not overlap, so a student's code matches at most one of them.
        return QList<SubjectColumns>{
            row("BY", "cn", "a10"),
            row("FY", "cn", "a10"),
            row("GE", "cs", "a11"),
            row("LC", "lc", "a12"),
            row("MA", "ma", "a13"),
            row("I1", "le1", "a14"),
            row("EF", "ef", "a15"),
            row("EP", "ep", "a18", "S1"),
            row("MU", "mu", "a18", "S2"),
            row("TE", "te", "a19", "S1"),
            row("CC", "ec", "a19", "S2"),
            row("RE", "re", "a16", "",
                {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("04"),
                 QStringLiteral("05"), QStringLiteral("17")}),
            row("VA", "re", "a17", "", {QStringLiteral("15"), QStringLiteral("16")}),
            row("CA", "o1", "a30"),
        };
    }();
    return columns;
}

// Linear search of the fourteen entries. An unknown code or "PR" gives nullopt, and a found entry
// is returned as a copy.
std::optional<SubjectColumns> columnsOf(const QString& code) {
    for (const SubjectColumns& columns : subjectColumns())
        if (columns.code == code)
            return columns;
    return std::nullopt;
}

// Compares the first four characters as strings, which orders correctly for four-digit years.
// "2016/2017" gives "5", "2014/2015" gives "4", and "2015/2016" gives "5" only for "S1". An empty
// year sorts before "2015" and gives "4".
QString leyCurso(const QString& anno, const QString& curso) {
    const QString year = anno.left(4);
    if (year > u"2015")
        return QStringLiteral("5");
    if (year < u"2015")
        return QStringLiteral("4");
    return curso == u"S1" ? QStringLiteral("5") : QStringLiteral("4");
}

// String comparison of the first four characters: "2022/2023" gives Words in S1 ("2022" > "2021")
// but Numeric in S2. Any course other than "S1" or "S2" gives None, whatever the year.
GradeBar barras(const QString& anno, const QString& curso) {
    const QString year = anno.left(4);
    if (curso == u"S1")
        return year <= u"2021" ? GradeBar::Numeric : GradeBar::Words;
    if (curso == u"S2")
        return year <= u"2022" ? GradeBar::Numeric : GradeBar::Words;
    return GradeBar::None;
}

const QStringList& gradeFields() {
    static const QStringList fields{QStringLiteral("a10c"), QStringLiteral("a11c"), QStringLiteral("a12c"),
                                    QStringLiteral("a13c"), QStringLiteral("a14c"), QStringLiteral("a15c"),
                                    QStringLiteral("a16c"), QStringLiteral("a17c"), QStringLiteral("a18c"),
                                    QStringLiteral("a19c"), QStringLiteral("a30c")};
    return fields;
}

// Derived from gradeFields by swapping the trailing "c" for "m" ("a10c" becomes "a10m"), so both
// lists stay index-aligned; columns() pairs them by index.
const QStringList& measureFields() {
    static const QStringList fields = [] {
        QStringList m;
        for (const QString& grade : gradeFields())
            m.append(grade.left(3) + u'm');
        return m;
    }();
    return fields;
}

// Builds 25 columns: number and name, then eleven grade and measure pairs in gradeFields order,
// then `promo`. Each call returns a fresh list, which bloqueacolumnas retitles before setting it.
QList<GridColumn> columns() {
    const QStringList failing{QStringLiteral("NP"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3"), QStringLiteral("4")};
    QList<GridColumn> list{GridColumn::key(QStringLiteral("numero")),
                           GridColumn::name(QStringLiteral("alumno"), QStringLiteral("Alumno"))};
    for (int i = 0; i < gradeFields().size(); ++i) {
        GridColumn grade =
            GridColumn::grade(gradeFields().at(i), QStringLiteral("Nota"), QStringLiteral("notas"));
        grade.failing = failing;
        list.append(grade);
        list.append(
            GridColumn::measure(measureFields().at(i), QStringLiteral("Medida"), QStringLiteral("medidas")));
    }
    list.append(GridColumn::promotion(QStringLiteral("promo"), QStringLiteral("Promoción"),
                                      QStringLiteral("medidas")));
    return list;
}

ListingSubject listingSubject(const QString& code) {
    static const QHash<QString, ListingSubject> subjects{
        {QStringLiteral("BY"),
         {QStringLiteral("a10c"), QStringLiteral("a10m"), QStringLiteral("Área:Biología y Geología")}},
        {QStringLiteral("FY"),
         {QStringLiteral("a10c"), QStringLiteral("a10m"), QStringLiteral("Área: Física y Química")}},
        {QStringLiteral("GE"),
         {QStringLiteral("a11c"), QStringLiteral("a11m"), QStringLiteral("Área: Geografía e Historia")}},
        {QStringLiteral("LC"),
         {QStringLiteral("a12c"), QStringLiteral("a12m"),
          QStringLiteral("Área: Lengua castellana y Literatura")}},
        {QStringLiteral("MA"),
         {QStringLiteral("a13c"), QStringLiteral("a13m"), QStringLiteral("Área: Matemáticas")}},
        {QStringLiteral("I1"),
         {QStringLiteral("a14c"), QStringLiteral("a14m"), QStringLiteral("Área: Primer Idioma")}},
        {QStringLiteral("EF"),
         {QStringLiteral("a15c"), QStringLiteral("a15m"), QStringLiteral("Área: Educación Física")}},
        {QStringLiteral("EP"),
         {QStringLiteral("a18c"), QStringLiteral("a18m"), QStringLiteral("Área: Educación Plástica")}},
        {QStringLiteral("MU"),
         {QStringLiteral("a18c"), QStringLiteral("a18m"), QStringLiteral("Área: Música ")}},
        {QStringLiteral("TE"),
         {QStringLiteral("a19c"), QStringLiteral("a19m"), QStringLiteral("Área: Tecnología")}},
        {QStringLiteral("CC"),
         {QStringLiteral("a19c"), QStringLiteral("a19m"), QStringLiteral("Área:Cultura Clásica")}},
        {QStringLiteral("RE"),
         {QStringLiteral("a16c"), QStringLiteral("a16m"), QStringLiteral("Área: Religión")}},
        {QStringLiteral("VA"),
         {QStringLiteral("a17c"), QStringLiteral("a17m"), QStringLiteral("Área: Valores éticos")}},
        {QStringLiteral("PR"), {QStringLiteral("promo"), QString(), QStringLiteral("PROMOCIÓN")}},
        {QStringLiteral("CA"), {QStringLiteral("a30c"), QString(), QStringLiteral("Libre Configuración")}},
    };
    // An unknown code gives a default ListingSubject with all three strings empty. "PR" and "CA"
    // have no measure field.
    return subjects.value(code);
}

} // namespace tz::evaluation::secondary
