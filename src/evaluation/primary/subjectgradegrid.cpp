/*
 * Describes the grid of the per-subject grade window and decides which of its cells a teacher's
 * item shows and may write. subjectColumns lists every column read-only, with failing grades
 * marked. bloqueacolumnas starts from an area, which defaults to areaOfSubject, matches it against
 * the area table to pick a grade and measure pair, then lets subject-specific rules for languages,
 * religion, values, the promotion and LCA add or replace fields, the area, titles and the first
 * selection. subjectEditableFields narrows that set-up to the cells that may be graded.
 * religionCode and shadedRow decide which rows do not belong to a subject.
 */
#include "subjectgradegrid.h"

#include "data/codetables.h"
#include "evaluation/primary/primarygradegrid.h"

namespace tz::evaluation::primary {

namespace {

// Two-level header text: ("Música", "Nota") gives "Música\nNota".
QString twoLevels(const QString& area, const QString& part) {
    return area + u'\n' + part;
}

// One entry of the area table: the area code, its grade and measure grid fields, and the upper
// header line.
struct AreaColumns {
    const char* area;
    const char* grade;
    const char* measure;
    const char* caption;
};

// The areas shown by the item's own area code, in the order the set-up tests them.
const QList<AreaColumns>& areaRules() {
    // The area codes are all distinct, so at most one entry matches a given area.
    static const QList<AreaColumns> rules{
        {"CM", "a23c", "a23m", "Conocimiento del medio"},
        {"CN", "a10c", "a10m", "Ciencias naturales"},
        {"CS", "a11c", "a11m", "Ciencias sociales"},
        {"EF", "a13c", "a13m", "Ed. Físca"},
        {"EA", "a12c", "a12m", "Ed. Artística"},
        {"EP", "a20c", "a20m", "Ed. Plástica"},
        {"MU", "a21c", "a21m", "Música"},
        {"LC", "a14c", "a14m", "Lengua castellana"},
        {"MA", "a17c", "a17m", "Matemáticas"},
    };
    return rules;
}

} // namespace

QList<GridColumn> subjectColumns() {
    const QString grades = QString::fromLatin1(kMarkGrades);
    const QString measures = QString::fromLatin1(kMarkMeasures);
    QList<GridColumn> list{GridColumn::key(QStringLiteral("numero")),
                           GridColumn::name(QStringLiteral("alumno"), QStringLiteral("Alumno"))};
    // Areas 10 to 19 each add a grade and a measure column, a10c and a10m through a19c and a19m,
    // which makes 20 columns.
    for (int area = 10; area <= 19; ++area) {
        list.append(GridColumn::grade(QStringLiteral("a%1c").arg(area), QString(), grades));
        list.append(GridColumn::measure(QStringLiteral("a%1m").arg(area), QString(), measures));
    }
    list.append(GridColumn::grade(QStringLiteral("a20c"), QString(), grades));
    list.append(GridColumn::grade(QStringLiteral("a21c"), QString(), grades));
    for (const char* field : {"a22c", "obs1", "obs2", "obs3", "obs4", "sel"})
        list.append(GridColumn::text(QString::fromLatin1(field), QString()));
    list.append(GridColumn::promotion(QStringLiteral("promo"), QStringLiteral("Promoción"), measures));
    for (const char* field : {"Fjus", "FNjus", "a30c", "a30m", "a31c", "a31m", "valren", "integra"})
        list.append(GridColumn::text(QString::fromLatin1(field), QString()));
    list.append(GridColumn::grade(QStringLiteral("a32c"), QStringLiteral("Prof./Refzo"), grades));
    list.append(GridColumn::grade(QStringLiteral("a23c"), QString(), grades));
    list.append(GridColumn::measure(QStringLiteral("a23m"), QString(), measures));
    list.append(GridColumn::measure(QStringLiteral("a21m"), QString(), measures));
    list.append(GridColumn::measure(QStringLiteral("a20m"), QString(), measures));
    // "NP" is added to the failing grades so that a negative promotion is marked as well.
    QStringList red = failingGrades();
    red.append(QStringLiteral("NP"));
    // editable is cleared on every column. The failing list goes to every column except the key
    // and the name.
    for (GridColumn& column : list) {
        column.editable = false;
        if (column.kind != ColumnKind::Key && column.kind != ColumnKind::Name)
            column.failing = red;
    }
    return list;
}

// Fifteen measure fields: a10m to a19m, then a30m, a31m, a23m, a21m and a20m.
const QStringList& subjectMeasureFields() {
    static const QStringList fields{QStringLiteral("a10m"), QStringLiteral("a11m"), QStringLiteral("a12m"),
                                    QStringLiteral("a13m"), QStringLiteral("a14m"), QStringLiteral("a15m"),
                                    QStringLiteral("a16m"), QStringLiteral("a17m"), QStringLiteral("a18m"),
                                    QStringLiteral("a19m"), QStringLiteral("a30m"), QStringLiteral("a31m"),
                                    QStringLiteral("a23m"), QStringLiteral("a21m"), QStringLiteral("a20m")};
    return fields;
}

QString religionCode(const QString& subject) {
    // "VAL" maps to "15"; any other subject goes through materiaAReligion.
    return subject == u"VAL" ? QStringLiteral("15") : materiaAReligion(subject);
}

bool shadedRow(const QString& subject, const GridRow& row) {
    // For "VAL", a row whose a19c holds the not-taken marker is shaded before the religion test.
    if (subject == u"VAL" && row.values.value(QStringLiteral("a19c")) == tz::data::codes::notTaken())
        return true;
    const QString religion = religionCode(subject);
    const QString reli = row.values.value(QStringLiteral("reli"));
    // A row with an empty `reli` is never shaded. Example: for "VAL" the religion is "15", so a
    // row with reli "02" is shaded and a row with reli "15" is not.
    return !religion.isEmpty() && !reli.isEmpty() && reli != religion;
}

QString areaOfSubject(const QString& subject) {
    // Checked before isTutor. Any other subject keeps its first two letters, so "FR2" gives "FR"
    // and "ING" gives "IN".
    if (subject == u"MAE")
        return QStringLiteral("RE");
    if (isTutor(subject))
        return QStringLiteral("PR");
    return subject.left(2);
}

ColumnSetup bloqueacolumnas(const QString& subject, const QString& curso, const QString& nEval,
                            bool conOptast) {
    return bloqueacolumnas(subject, areaOfSubject(subject), curso, nEval, conOptast);
}

ColumnSetup bloqueacolumnas(const QString& subject, const QString& area, const QString& curso,
                            const QString& nEval, bool conOptast) {
    ColumnSetup setup;
    setup.area = area;
    // The promotion flag comes from the area passed in, before the rules below rewrite setup.area.
    const bool promotion = setup.area == u"PR";
    setup.promotionBar = promotion;
    setup.gradeBar = !promotion;
    // Each call appends a grade and a measure, titles them, and moves the selection to the new
    // grade. A later call therefore overrides the selection but keeps the earlier fields.
    const auto show = [&setup](const QString& grade, const QString& measure, const QString& area,
                               const QString& measureTitle = {}) {
        setup.fields << grade << measure;
        setup.titles.insert(grade, twoLevels(area, QStringLiteral("Nota")));
        setup.titles.insert(measure, measureTitle.isEmpty() ? twoLevels(area, QStringLiteral("Medida"))
                                                            : measureTitle);
        setup.selected = grade;
    };
    for (const AreaColumns& rule : areaRules()) {
        if (setup.area != QLatin1String(rule.area))
            continue;
        const QString caption = QString::fromUtf8(rule.caption);
        // The two children of artistic education title their measure on one level.
        const bool oneLevelMeasure = setup.area == u"EP" || setup.area == u"MU";
        show(QString::fromLatin1(rule.grade), QString::fromLatin1(rule.measure), caption,
             oneLevelMeasure ? QStringLiteral("Medida") : QString());
    }
    const auto among = [&subject](std::initializer_list<const char*> subjects) {
        for (const char* s : subjects)
            if (subject == QLatin1String(s))
                return true;
        return false;
    };
    // The subject lists are applied after the area table. "FR2" gets area "FR" from areaOfSubject,
    // matches no table entry, and so shows only a16c and a16m, with the area rewritten to "I2".
    if (among({"FR2", "AL2", "IT2", "PO2"})) {
        show(QStringLiteral("a16c"), QStringLiteral("a16m"), QStringLiteral("2º idioma"));
        setup.area = QStringLiteral("I2");
    }
    if (among({"ING", "FRA", "INB", "ALE", "ITA"})) {
        show(QStringLiteral("a15c"), QStringLiteral("a15m"), QStringLiteral("1er idioma"));
        setup.area = QStringLiteral("I1");
    }
    if (among({"REC", "REV", "RJU", "RIS", "ROR"})) {
        show(QStringLiteral("a18c"), QStringLiteral("a18m"), QStringLiteral("Religión"));
        setup.area = QStringLiteral("RE");
    }
    // "MAE" arrives with area "RE", which has no table entry, so only this rule shows its columns,
    // a18c and a18m.
    if (subject == u"MAE") {
        show(QStringLiteral("a18c"), QStringLiteral("a18m"), QStringLiteral("Medidas atención educativa"));
        setup.area = QStringLiteral("RE");
    }
    // "VEC" outside P5 and P6 matches nothing, leaving no fields shown and an empty selection.
    if (subject == u"VEC" && (curso == u"P5" || curso == u"P6")) {
        show(QStringLiteral("a19c"), QStringLiteral("a19m"), QStringLiteral("Valores cívicos y éticos"));
        setup.area = QStringLiteral("VA");
    }
    if (among({"VAL", "VET"})) {
        show(QStringLiteral("a19c"), QStringLiteral("a19m"), QStringLiteral("Valores"));
        setup.area = QStringLiteral("VA");
    }
    // The promotion is appended last and selected. Outside evaluation "F" it stays shown but
    // greyed, and both bars are off because gradeBar was already false.
    if (promotion) {
        setup.fields << QStringLiteral("promo");
        setup.titles.insert(QStringLiteral("promo"), QStringLiteral("Promoción"));
        setup.selected = QStringLiteral("promo");
        if (nEval != u"F") {
            setup.promotionGreyed = true;
            setup.promotionBar = false;
        }
    }
    // "LCA" arrives with area "LC", so the table first adds a14c and a14m, which are removed here.
    // Without conOptast nothing is shown and the area stays "LC". With it, only a32c is shown and
    // the area becomes "CA".
    if (subject == u"LCA") {
        setup.fields.removeAll(QStringLiteral("a14c"));
        setup.fields.removeAll(QStringLiteral("a14m"));
        setup.selected.clear();
        if (conOptast) {
            setup.fields << QStringLiteral("a32c");
            setup.titles.insert(QStringLiteral("a32c"), QStringLiteral("Prof./Refzo"));
            setup.selected = QStringLiteral("a32c");
            setup.area = QStringLiteral("CA");
        }
    }
    return setup;
}

QStringList subjectEditableFields(const ColumnSetup& setup) {
    // Works on a copy, so the set-up keeps "promo" for display while it is left out of the
    // writable cells.
    QStringList fields = setup.fields;
    if (setup.promotionGreyed)
        fields.removeAll(QStringLiteral("promo"));
    return fields;
}

} // namespace tz::evaluation::primary
