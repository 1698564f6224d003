/*
 * Describes the tutor grade grid for groups loaded under law "4" or "5". columns builds 27
 * columns, and the other functions work on their indices (0 to 25 in the main grid, a32c at 26) or
 * on field names. A specialist table ties each area's grade and measure columns to the roles that
 * own it; especialcolums, specialistFields and refreshedFields read it, so its hard-coded indices
 * must follow any change to columns(). The cursor functions pick the next cell from the row's
 * current values and skip areas marked not taken. The only state is tables built on first use.
 */
#include "formerlawgrid.h"

#include "data/codetables.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/primary/primarygradegrid.h"

namespace tz::evaluation::primary::formerlaw {

namespace {

// The cursor functions compare cells against this marker, the same one the store's loader puts in
// areas a student does not take.
const QString kNotTaken = tz::data::codes::notTaken();

// Finds a named field's position in the group grade file's record. Q_ASSERT checks only in debug
// builds, so a missing name gives -1 in release.
int fileField(const char* name) {
    const int at = int(GroupGradeFile::fieldNames().indexOf(QString::fromLatin1(name)));
    Q_ASSERT(at >= 0);
    return at;
}

// The specialists' areas: the roles that own each, and its grade and measure columns.
struct SpecialistArea {
    QStringList roles;
    // Index in columns(): area a's grade sits at 2 + 2 × (a − 10), so a13c is at 8.
    int grade = 0;
    int measure = -1; // music has no measure column here
};

const QList<SpecialistArea>& specialistAreas() {
    // Each role appears in only one entry, so the first match in especialcolums is the only match.
    // "VAL" owns a19 (columns 20 and 21).
    static const QList<SpecialistArea> areas{
        {{QStringLiteral("EFI"), QStringLiteral("EFB")}, 8, 9},
        {{QStringLiteral("MUS"), QStringLiteral("MUB")}, kMuColumn, -1},
        {{QStringLiteral("FRA"), QStringLiteral("ALE"), QStringLiteral("ITA"), QStringLiteral("ING"),
          QStringLiteral("INB")},
         12,
         13},
        {{QStringLiteral("FR2"), QStringLiteral("AL2"), QStringLiteral("IT2")}, 14, 15},
        {{QStringLiteral("REV"), QStringLiteral("REC"), QStringLiteral("RIS")}, 18, 19},
        {{QStringLiteral("VAL")}, 20, 21},
    };
    return areas;
}

// Grade or measure columns from `first` to `last`, two apart.
QList<int> everyOther(int first, int last) {
    QList<int> list;
    // everyOther(2, 16) gives 2, 4, …, 16, the grades a10c to a17c, and everyOther(3, 17) gives
    // their measures; the list is empty when `first` exceeds `last`.
    for (int c = first; c <= last; c += 2)
        list.append(c);
    return list;
}

QString fieldAt(int column) {
    // Built once from columns() on the first call; `column` must be a valid index into its 27
    // entries.
    static const QList<GridColumn> all = columns();
    return all.at(column).field;
}

} // namespace

QString leyCarga(const QString& anno4, const QString& curso) {
    // Compares strings, which orders as years only for four-digit values: "2015" gives "5" and
    // "2013" gives "4".
    if (anno4 > u"2014")
        return kLey5;
    if (anno4 < u"2014")
        return kLey4;
    // 2014/2015: the odd years changed law first.
    return curso == u"P1" || curso == u"P3" || curso == u"P5" ? kLey5 : kLey4;
}

CourseRule reglaCurso(const QString& cursoGrupo) {
    bool ok = false;
    // Accepts only "P" followed by one digit from 1 to 6. Anything else, e.g. "P7" or "E1",
    // returns the default: not refused, option 0.
    const int option = cursoGrupo.mid(1).toInt(&ok);
    if (!cursoGrupo.startsWith(u'P') || cursoGrupo.size() != 2 || !ok || option < 1 || option > 6)
        return {};
    // Odd years are refused with option 0: "P3" gives {true, 0}, while "P4" gives {false, 4}.
    if (!cursoOfrecido(option))
        return {true, 0};
    return {false, option};
}

bool cursoOfrecido(int option) {
    return option == 2 || option == 4 || option == 6;
}

QList<GridColumn> columns() {
    const QString grades = QString::fromLatin1(kMarkGrades);
    const QString measures = QString::fromLatin1(kMarkMeasures);
    QList<GridColumn> list{GridColumn::key(QStringLiteral("numero")),
                           GridColumn::name(QStringLiteral("alumno"), QStringLiteral("Alumnado"))};
    // Areas 10 to 19 fill columns 2 to 21, grade then measure; their titles start empty and are
    // set below.
    for (int area = 10; area <= 19; ++area) {
        list.append(GridColumn::grade(QStringLiteral("a%1c").arg(area), {}, grades));
        list.append(GridColumn::measure(QStringLiteral("a%1m").arg(area), {}, measures));
    }
    list.append(GridColumn::grade(QStringLiteral("a20c"), QStringLiteral("EP"), grades));
    list.append(GridColumn::grade(QStringLiteral("a21c"), QStringLiteral("MU"), grades));
    list.append(GridColumn::text(QStringLiteral("a22c"), QStringLiteral("OBJ"), measures));
    list.append(GridColumn::promotion(QStringLiteral("promo"), QStringLiteral("PROM"), measures));
    // a32c has no mark text and lands at 26, after the 26 main columns.
    list.append(GridColumn::grade(QStringLiteral("a32c"), QStringLiteral("LCA")));
    // Every value is written by a button, which also moves the cursor on.
    for (GridColumn& column : list)
        column.typed = false;
    // Fields absent from the title table (numero, alumno, a32c) keep the titles given above
    // through value()'s default.
    const QHash<QString, QString> titles = cabeceraGrid(kLey5);
    for (GridColumn& column : list)
        column.title = titles.value(column.field, column.title);
    return list;
}

QHash<QString, QString> cabeceraGrid(const QString& ley) {
    // Any law other than "4" gets the law "5" titles.
    const bool ley4 = ley == kLey4;
    const QList<std::pair<const char*, const char*>> ley5Pairs{
        {"CN", "CNM"},     {"CS", "CSM"},     {"EA", "EAM"}, {"EF", "EFM"}, {"LC", "LCM"},
        {"1ºID", "1ºI/M"}, {"2ºID", "2ºI/M"}, {"MA", "MAM"}, {"RE", "REM"}, {"VAL", "VAM"}};
    const QList<std::pair<const char*, const char*>> ley4Pairs{
        {"CM", "CMM"},     {"EA", "EAM"},     {"EF", "EFM"}, {"EC", "ECM"}, {"LC", "LCM"},
        {"1ºID", "1ºI/M"}, {"2ºID", "2ºI/M"}, {"MA", "MAM"}, {"RE", "REM"}, {"", ""}};
    QHash<QString, QString> titles;
    int area = 10;
    // Pairs go to the areas in order, so the tenth pair titles a19c and a19m; fromUtf8 keeps the
    // "º" of the language titles.
    for (const auto& [grade, measure] : ley4 ? ley4Pairs : ley5Pairs) {
        titles.insert(QStringLiteral("a%1c").arg(area), QString::fromUtf8(grade));
        titles.insert(QStringLiteral("a%1m").arg(area), QString::fromUtf8(measure));
        ++area;
    }
    titles.insert(QStringLiteral("a20c"), QStringLiteral("EP"));
    titles.insert(QStringLiteral("a21c"), QStringLiteral("MU"));
    titles.insert(QStringLiteral("a22c"), QStringLiteral("OBJ"));
    titles.insert(QStringLiteral("promo"), QStringLiteral("PROM"));
    return titles;
}

QStringList botonesNota(const QString& ley) {
    // Law "4" uses the word grades of the other primary grid; any other law, empty included, gets
    // "1" to "10".
    if (ley == kLey4)
        return gradeButtons();
    QStringList numbers;
    for (int n = 1; n <= 10; ++n)
        numbers.append(QString::number(n));
    return numbers;
}

QStringList botonesMedida() {
    return {QStringLiteral("RE"), QStringLiteral("ACS"), QStringLiteral("PA")};
}

bool medidaPermitida(const QString& ley, const QString& medida) {
    // Only "PA" depends on the law; every other measure is allowed under both laws.
    return medida != u"PA" || ley == kLey5;
}

const QStringList& specialistFields() {
    // Built once from columns 8, 9 (a13), 12 to 15 (a15, a16), 18 to 21 (a18, a19) and 23 (a21c,
    // music, which has no measure column).
    static const QStringList fields = [] {
        QStringList list;
        for (int column : {8, 9, 12, 13, 14, 15, 18, 19, 20, 21, kMuColumn})
            list.append(fieldAt(column));
        return list;
    }();
    return fields;
}

QString religionDelRol(const QString& role) {
    // The "15" of "VAL" is the code Cargardatos treats as social values. "ROR" and "RJU" have
    // codes here but no specialist entry, so especialcolums gives them nothing.
    static const QHash<QString, QString> codes{
        {QStringLiteral("REC"), QStringLiteral("01")}, {QStringLiteral("REV"), QStringLiteral("02")},
        {QStringLiteral("ROR"), QStringLiteral("03")}, {QStringLiteral("RIS"), QStringLiteral("04")},
        {QStringLiteral("RJU"), QStringLiteral("05")}, {QStringLiteral("VAL"), QStringLiteral("15")}};
    return codes.value(role);
}

RoleColumns especialcolums(const QString& role) {
    if (isTutor(role)) {
        // The tutor sees every area: grades a10c to a17c plus 18 (a18c) and 20 (a19c), measures
        // one column over, and all three views.
        RoleColumns tutor{everyOther(2, 16), everyOther(3, 17), true, true, true};
        tutor.grades << 18 << 20;
        tutor.measures << 19 << 21;
        return tutor;
    }
    for (const SpecialistArea& area : specialistAreas()) {
        if (!area.roles.contains(role))
            continue;
        // Music has a grade but no measure column, so it gets no measures view, only the EA view.
        if (area.measure < 0)
            return {{area.grade}, {}, false, true, false};
        return {{area.grade}, {area.measure}, true, false, false};
    }
    // A role found in no entry sees no columns and no views.
    return {};
}

QStringList editableFields(const QString& role) {
    const RoleColumns seen = especialcolums(role);
    QStringList fields;
    // Columns become field names through fieldAt. Promotion and objectives are open to every role,
    // even one that sees no area.
    for (int column : seen.grades + seen.measures)
        fields.append(fieldAt(column));
    fields << QStringLiteral("promo") << QStringLiteral("a22c");
    if (seen.tutorViews)
        fields << QStringLiteral("a20c") << QStringLiteral("a21c") << QStringLiteral("a32c");
    return fields;
}

QList<int> promotionViewColumns(const QString& ley) {
    QList<int> shown = everyOther(2, 16);
    shown.append(18);
    // Under "4" column 20 (a19c) is left out, since that law has no a19 area.
    if (ley == kLey5)
        shown.append(20);
    shown.append(kPromotionColumn);
    return shown;
}

QList<int> overviewColumns(const QString& ley, const QString& curso) {
    QList<int> shown = everyOther(2, 16) + everyOther(3, 17);
    if (ley == kLey4) {
        if (curso == u"P5")
            shown.removeIf([](int c) { return c == 8 || c == 9; });
        shown << 18 << 19;
    } else {
        shown << 18 << 19 << 20 << 21;
    }
    shown << kObjectivesColumn << kPromotionColumn;
    // The two everyOther lists come out interleaved (2 … 16, then 3 … 17), so sorting restores
    // grid order.
    std::sort(shown.begin(), shown.end());
    return shown;
}

QList<int> eaViewColumns(const QString& ley) {
    // EA is a11c (column 4) under "4" and a12c (column 6) under "5", matching the store's
    // lawColumns.
    return {ley == kLey4 ? 4 : 6, kEpColumn, kMuColumn};
}

CellMove siguienteNota(const QString& ley, int column, const RowValue& value) {
    const bool ley4 = ley == kLey4;
    // Grades are on even columns. The last area is religion (18) under "4" and social values (20)
    // under "5".
    const int last = ley4 ? 18 : 20;
    if (column >= last)
        return {true, 2};
    int next = column + 2;
    // Only one step is skipped: e.g. from 12, a not-taken a16c sends the cursor to 16.
    if (next == 14 && value(QStringLiteral("a16c")) == kNotTaken)
        next += 2;
    if (ley4) {
        if (next == 8 && value(QStringLiteral("a13c")) == kNotTaken)
            next += 2;
        const QString religion = value(QStringLiteral("a18c"));
        // A religion marked not taken or "NE" ends the row, since religion is the last area under
        // "4".
        if (next == 18 && (religion == kNotTaken || religion == u"NE"))
            return {true, 2};
    } else {
        // Under "5", e.g. from 16 with a18c not taken and a19c "7": next is 18, then 20, giving
        // {false, 20}.
        if (next == 18 && value(QStringLiteral("a18c")) == kNotTaken)
            next += 2;
        if (next == 20 && value(QStringLiteral("a19c")) == kNotTaken)
            return {true, 2};
    }
    return {false, next};
}

CellMove siguienteMedida(const QString& ley, int column, const RowValue& value) {
    const bool ley4 = ley == kLey4;
    const int last = ley4 ? 19 : 21;
    if (column >= last)
        return {true, 3};
    // Measures are on odd columns and mirror siguienteNota one column over; the a13m skip applies
    // under both laws.
    int next = column + 2;
    if (next == 15 && value(QStringLiteral("a16m")) == kNotTaken)
        next += 2;
    if (next == 9 && value(QStringLiteral("a13m")) == kNotTaken)
        next += 2;
    // Religion is judged from its grade cell a18c, not from a18m.
    const QString religion = value(QStringLiteral("a18c"));
    if (ley4) {
        if (next == 19 && (religion == kNotTaken || religion == u"NE"))
            return {true, 3};
    } else {
        if (next == 19 && religion == kNotTaken)
            next += 2;
        if (next == 21 && value(QStringLiteral("a19c")) == kNotTaken)
            return {true, 3};
    }
    return {false, next};
}

CellMove siguienteEpMu(int column) {
    // EP (22) moves to MU (23), and MU returns to EP for the next student.
    if (column >= kMuColumn)
        return {true, kEpColumn};
    return {false, column + 1};
}

QList<RefreshedField> refreshedFields(const QString& ley, const QString& role, bool bloqueoEspecialidades) {
    const bool tutor = isTutor(role);
    const bool ley4 = ley == kLey4;
    QList<RefreshedField> fields;
    // Each entry pairs a grid field with its position in the file record. The third value,
    // keepsNotTaken, is set only for second language, religion and social values.
    const auto take = [&fields](const char* grid, const char* file, bool keepsNotTaken = false) {
        fields.append({QString::fromLatin1(grid), fileField(file), keepsNotTaken});
    };
    // A non-tutor takes the tutor's own columns from the file, since it cannot write them.
    if (!tutor) {
        take("a10c", ley4 ? "CMO" : "CNO");
        take("a10m", ley4 ? "CMM" : "CNM");
        take("a11c", ley4 ? "EAO" : "CSO");
        take("a11m", ley4 ? "EAM" : "CSM");
        take("a12c", ley4 ? "EFO" : "EAO");
        take("a12m", ley4 ? "EFM" : "EAM");
        take("a14c", "LCO");
        take("a14m", "LCM");
        take("a17c", "MAO");
        take("a17m", "MAM");
        take("a20c", "EPO");
        take("promo", "DEC_PRM");
        take("a32c", "O1O");
    }
    // True when the area must come from the file. For the tutor this holds only while specialists
    // grade their own areas; for any other role it holds unless the role owns the area.
    const auto specialist = [&](int gradeColumn) {
        if (tutor)
            return bloqueoEspecialidades;
        for (const SpecialistArea& area : specialistAreas())
            if (area.grade == gradeColumn)
                return !area.roles.contains(role);
        return true;
    };
    // Column 8 stands for a13, whose file fields follow the law: "ECO" under "4", "EFO" under "5".
    if (specialist(8)) {
        take("a13c", ley4 ? "ECO" : "EFO");
        take("a13m", ley4 ? "ECM" : "EFM");
    }
    if (specialist(12)) {
        take("a15c", "LE1O");
        take("a15m", "LE1M");
    }
    if (specialist(14)) {
        take("a16c", "LE20", true);
        take("a16m", "LE2M", true);
    }
    // Social values read the religion file fields, as in Cargardatos, so a18 and a19 both take REO
    // and REM.
    if (specialist(18)) {
        take("a18c", "REO", true);
        take("a18m", "REM", true);
    }
    if (specialist(20)) {
        take("a19c", "REO", true);
        take("a19m", "REM", true);
    }
    // Music takes only its grade, as this grid has no a21m.
    if (specialist(kMuColumn))
        take("a21c", "MUO");
    // A tutor with bloqueoEspecialidades false gets an empty list.
    return fields;
}

} // namespace tz::evaluation::primary::formerlaw
