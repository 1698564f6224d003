/*
 * Describes the primary tutor grid whose courses cursoPorLey admits from 2022. columns lays out 31
 * columns, and the other functions refer to them by field name rather than by index. A specialist
 * table links each specialist area to the roles that own it and drives especialcolums and
 * refreshedFields. The remaining functions decide, per tutor view, which delete buttons are
 * active, what may be cleared while entry is locked, and which entry bar is shown. They also give
 * the field lists of the overview, children and promotion views and the grade and measure buttons.
 */
#include "primarygradegrid.h"

#include "evaluation/common/groupgradefile.h"

#include <QHash>

namespace tz::evaluation::primary {

namespace {

// Latin-1 conversion of the header's mark names.
QString mark(const char* name) {
    return QString::fromLatin1(name);
}

// The same lookup as the former-law grid's, taking a QString. A missing name asserts in debug
// builds and gives -1 otherwise.
int fileField(const QString& name) {
    const int at = int(GroupGradeFile::fieldNames().indexOf(name));
    Q_ASSERT(at >= 0);
    return at;
}

// The specialists' areas: the roles that own each, and its grade and measure fields.
struct SpecialistArea {
    QStringList roles;
    QString grade;
    QString measure;
};

const QList<SpecialistArea>& specialistAreas() {
    // Religion also includes "MAE", and "VEC"/"VET" own a19. Each role appears once, so the first
    // match in especialcolums is the only match.
    static const QList<SpecialistArea> areas{
        {{QStringLiteral("EFI"), QStringLiteral("EFB")}, QStringLiteral("a13c"), QStringLiteral("a13m")},
        {{QStringLiteral("MUS"), QStringLiteral("MUB")}, QStringLiteral("a21c"), QStringLiteral("a21m")},
        {{QStringLiteral("FRA"), QStringLiteral("ALE"), QStringLiteral("ITA"), QStringLiteral("ING"),
          QStringLiteral("INB")},
         QStringLiteral("a15c"),
         QStringLiteral("a15m")},
        {{QStringLiteral("FR2"), QStringLiteral("AL2"), QStringLiteral("IT2")},
         QStringLiteral("a16c"),
         QStringLiteral("a16m")},
        {{QStringLiteral("REV"), QStringLiteral("REC"), QStringLiteral("RIS"), QStringLiteral("MAE")},
         QStringLiteral("a18c"),
         QStringLiteral("a18m")},
        {{QStringLiteral("VEC"), QStringLiteral("VET")}, QStringLiteral("a19c"), QStringLiteral("a19m")},
    };
    return areas;
}

} // namespace

QList<GridColumn> columns() {
    const QString grades = mark(kMarkGrades);
    const QString measures = mark(kMarkMeasures);
    // Order: 0 numero, 1 alumno, 2 to 21 areas 10 to 19, then a20c, a21c, a22c, a23c, a23m, promo,
    // a20m, a21m, and a32c at 30.
    QList<GridColumn> list{GridColumn::key(QStringLiteral("numero")),
                           GridColumn::name(QStringLiteral("alumno"), QStringLiteral("Alumnado"))};
    const QList<std::pair<const char*, const char*>> pairs{
        {"CN", "CNM"},     {"CS", "CSM"},     {"EA", "EAM"}, {"EF", "EFM"},         {"LC", "LCM"},
        {"1ºID", "1ºI/M"}, {"2ºID", "2ºI/M"}, {"MA", "MAM"}, {"RE/MAE", "REM/MAE"}, {"VEC", "VEM"}};
    int area = 10;
    // Pairs go to the areas in order, so the ninth pair titles a18 and the tenth titles a19.
    for (const auto& [grade, measure] : pairs) {
        list.append(GridColumn::grade(QStringLiteral("a%1c").arg(area), QString::fromUtf8(grade), grades));
        list.append(
            GridColumn::measure(QStringLiteral("a%1m").arg(area), QString::fromUtf8(measure), measures));
        ++area;
    }
    list.append(GridColumn::grade(QStringLiteral("a20c"), QStringLiteral("EP"), grades));
    list.append(GridColumn::grade(QStringLiteral("a21c"), QStringLiteral("MU"), grades));
    list.append(GridColumn::text(QStringLiteral("a22c"), QStringLiteral("OBJ"), measures));
    // a23 comes after the objectives column, outside the 10 to 19 block, so the area loops here
    // never reach it.
    list.append(GridColumn::grade(QStringLiteral("a23c"), QStringLiteral("CM"), grades));
    list.append(GridColumn::measure(QStringLiteral("a23m"), QStringLiteral("CMM"), measures));
    list.append(GridColumn::promotion(QStringLiteral("promo"), QStringLiteral("PROM"), measures));
    list.append(GridColumn::measure(QStringLiteral("a20m"), QStringLiteral("EPM"), measures));
    list.append(GridColumn::measure(QStringLiteral("a21m"), QStringLiteral("MUM"), measures));
    // The entries of "Prof./Ref." set no kind of mark of their own: the grid's own mark tells that
    // they are unsaved.
    list.append(GridColumn::grade(QStringLiteral("a32c"), QStringLiteral("Prof/Ref")));
    return list;
}

const QStringList& specialistFields() {
    // The grade and measure of each specialist area, in table order.
    static const QStringList fields{QStringLiteral("a13c"), QStringLiteral("a13m"), QStringLiteral("a15c"),
                                    QStringLiteral("a15m"), QStringLiteral("a16c"), QStringLiteral("a16m"),
                                    QStringLiteral("a18c"), QStringLiteral("a18m"), QStringLiteral("a19c"),
                                    QStringLiteral("a19m"), QStringLiteral("a21c"), QStringLiteral("a21m")};
    return fields;
}

QString materiaAReligion(const QString& role) {
    // Matches the religion roles of the specialist table, with "MAE" as "17"; "VEC", "VET" and
    // every other role get an empty string.
    static const QHash<QString, QString> codes{
        {QStringLiteral("REC"), QStringLiteral("01")}, {QStringLiteral("REV"), QStringLiteral("02")},
        {QStringLiteral("ROR"), QStringLiteral("03")}, {QStringLiteral("RIS"), QStringLiteral("04")},
        {QStringLiteral("RJU"), QStringLiteral("05")}, {QStringLiteral("MAE"), QStringLiteral("17")}};
    return codes.value(role);
}

CourseChoice cursoPorLey(const QString& anno4, const QString& cursoGrupo) {
    bool ok = false;
    const int option = cursoGrupo.mid(1).toInt(&ok);
    // Needs "P" with a number from 1 to 6 and a year of at least "2022", compared as strings, so
    // four-digit years are assumed. E.g. "2021", "P1" gives the default.
    if (!cursoGrupo.startsWith(u'P') || !ok || option < 1 || option > 6 || anno4 < u"2022")
        return {};
    // In 2022 only odd years pass: "2022", "P2" is refused and "2022", "P3" gives option 3; from
    // "2023" every year passes.
    if (anno4 == u"2022" && option % 2 == 0)
        return {true, 0};
    return {false, option};
}

const QStringList& tutorGradeOrder() {
    // a12c is not in the tutor's order, matching overviewFields.
    static const QStringList order{QStringLiteral("a10c"), QStringLiteral("a11c"), QStringLiteral("a13c"),
                                   QStringLiteral("a14c"), QStringLiteral("a15c"), QStringLiteral("a16c"),
                                   QStringLiteral("a17c"), QStringLiteral("a18c"), QStringLiteral("a19c"),
                                   QStringLiteral("a20c"), QStringLiteral("a21c")};
    return order;
}

const QStringList& tutorMeasureOrder() {
    static const QStringList order{QStringLiteral("a10m"), QStringLiteral("a11m"), QStringLiteral("a13m"),
                                   QStringLiteral("a14m"), QStringLiteral("a15m"), QStringLiteral("a16m"),
                                   QStringLiteral("a17m"), QStringLiteral("a18m"), QStringLiteral("a19m"),
                                   QStringLiteral("a20m"), QStringLiteral("a21m")};
    return order;
}

RoleColumns especialcolums(const QString& role, const QString& curso) {
    // The tutor gets the whole grade and measure orders, so a12 is never among its own columns.
    if (isTutor(role))
        return {tutorGradeOrder(), tutorMeasureOrder(), true, true};
    for (const SpecialistArea& area : specialistAreas()) {
        if (!area.roles.contains(role))
            continue;
        // Civic and ethical values are graded in the sixth year only.
        if (area.grade == u"a19c" && curso != u"P6")
            return {};
        // Any other specialist sees only its own grade and measure field.
        return {{area.grade}, {area.measure}, true, false};
    }
    return {};
}

QStringList editableFields(const QString& role, const QString& curso) {
    const RoleColumns seen = especialcolums(role, curso);
    // A role may write exactly the fields it sees, plus promo and a22c for every role, even one
    // with no area.
    QStringList fields = seen.grades + seen.measures;
    fields << QStringLiteral("promo") << QStringLiteral("a22c");
    if (seen.tutorViews)
        fields.append(QStringLiteral("a32c"));
    return fields;
}

QStringList promotionViewFields(const QString& curso) {
    QStringList fields{QStringLiteral("a10c"), QStringLiteral("a11c"), QStringLiteral("a13c"),
                       QStringLiteral("a14c"), QStringLiteral("a15c"), QStringLiteral("a16c"),
                       QStringLiteral("a17c"), QStringLiteral("a18c")};
    // a19c is listed only for the sixth year, and a12c is left out as in the tutor's order.
    if (curso == u"P6")
        fields.append(QStringLiteral("a19c"));
    fields << QStringLiteral("a20c") << QStringLiteral("a21c") << QStringLiteral("promo");
    return fields;
}

// A non-tutor takes the tutor's areas from the file, including CM (a23) and the EP measure.
QList<RefreshedField> refreshedFields(const QString& role, bool bloqueoEspecialidades) {
    const bool tutor = isTutor(role);
    QList<RefreshedField> fields;
    const auto take = [&fields](const char* grid, const char* file, bool keepsNotTaken = false) {
        fields.append({QString::fromLatin1(grid), fileField(QString::fromLatin1(file)), keepsNotTaken});
    };
    if (!tutor) {
        take("a23c", "CMO");
        take("a23m", "CMM");
        take("a10c", "CNO");
        take("a10m", "CNM");
        take("a11c", "CSO");
        take("a11m", "CSM");
        take("a12c", "EAO");
        take("a12m", "EAM");
        take("a14c", "LCO");
        take("a14m", "LCM");
        take("a17c", "MAO");
        take("a17m", "MAM");
        take("a20c", "EPO");
        take("a20m", "EPM");
        take("promo", "DEC_PRM");
        take("a32c", "O1O");
    }
    // False for a field not in the table, which makes specialist() true for it.
    const auto owns = [&role](const char* gradeField) {
        for (const SpecialistArea& area : specialistAreas())
            if (area.grade == QLatin1String(gradeField))
                return area.roles.contains(role);
        return false;
    };
    const auto specialist = [&](const char* gradeField) {
        // The tutor takes specialist areas from the file only while bloqueoEspecialidades holds;
        // any other role takes every area it does not own.
        return tutor ? bloqueoEspecialidades : !owns(gradeField);
    };
    if (specialist("a13c")) {
        take("a13c", "EFO");
        take("a13m", "EFM");
    }
    if (specialist("a15c")) {
        take("a15c", "LE1O");
        take("a15m", "LE1M");
    }
    if (specialist("a16c")) {
        // Second language and religion are flagged keepsNotTaken; civic values (a19) read their
        // own O2O and O2M fields and are not flagged.
        take("a16c", "LE20", true);
        take("a16m", "LE2M", true);
    }
    if (specialist("a18c")) {
        take("a18c", "REO", true);
        take("a18m", "REM", true);
    }
    if (specialist("a19c")) {
        take("a19c", "O2O");
        take("a19m", "O2M");
    }
    if (specialist("a21c")) {
        take("a21c", "MUO");
        take("a21m", "MUM");
    }
    return fields;
}

DeleteButtons deleteButtons(TutorView view, bool entryLocked) {
    // A value outside the enumerators falls through to the final return and gets no buttons.
    switch (view) {
    case TutorView::None:
    case TutorView::Overview:
    case TutorView::Children:
        return {};
    case TutorView::Areas:
    case TutorView::Measures:
        // Areas and Measures lose both buttons while entry is locked; Promotion can keep only the
        // first, never the second.
        return {!entryLocked, !entryLocked};
    case TutorView::Promotion:
        return {!entryLocked, false};
    case TutorView::ProfRef:
    // These two views keep both buttons even when locked, and clearableWhileLocked limits what
    // they clear.
    case TutorView::ChildrenGrading:
        return {true, true};
    }
    return {};
}

QStringList clearableWhileLocked(TutorView view) {
    switch (view) {
    case TutorView::ProfRef:
        // While locked, only a32c may be cleared in ProfRef and only the four children fields in
        // ChildrenGrading; every other view clears nothing.
        return {QStringLiteral("a32c")};
    case TutorView::ChildrenGrading:
        return childrenFields();
    default:
        return {};
    }
}

ViewShape viewShape(TutorView view) {
    // Three views share the grade bar. Overview and Children show no bar and set the second value,
    // and only Overview sets the third.
    switch (view) {
    case TutorView::Areas:
    case TutorView::ProfRef:
    case TutorView::ChildrenGrading:
        return {EntryBar::Grades};
    case TutorView::Measures:
        return {EntryBar::Measures};
    case TutorView::Promotion:
        return {EntryBar::Promotion};
    case TutorView::Overview:
        return {EntryBar::None, true, 1020};
    case TutorView::Children:
        return {EntryBar::None, true};
    case TutorView::None:
        break;
    }
    return {};
}

QStringList overviewFields() {
    QStringList fields;
    // Areas 10 to 19 except 12, grade and measure each, give 18 fields; the EP and MU grades and
    // measures follow, 22 in all.
    for (int area = 10; area <= 19; ++area) {
        if (area == 12) // artistic education: its children stand for it
            continue;
        fields << QStringLiteral("a%1c").arg(area) << QStringLiteral("a%1m").arg(area);
    }
    fields << QStringLiteral("a20c") << QStringLiteral("a21c") << QStringLiteral("a20m")
           << QStringLiteral("a21m");
    return fields;
}

const QStringList& childrenFields() {
    // a10c, a11c, a20c and a21c: the fields ChildrenGrading may clear while entry is locked.
    static const QStringList fields{QStringLiteral("a10c"), QStringLiteral("a11c"), QStringLiteral("a20c"),
                                    QStringLiteral("a21c")};
    return fields;
}

QStringList gradeButtons() {
    // The former-law grid's botonesNota also offers these grades under law "4".
    return {QStringLiteral("IN"), QStringLiteral("SU"), QStringLiteral("BI"), QStringLiteral("NT"),
            QStringLiteral("SB")};
}

QStringList measureButtons() {
    // The measure buttons of this grid; the former-law grid uses its own three.
    return {QStringLiteral("RE"), QStringLiteral("PR"), QStringLiteral("PRA"), QStringLiteral("PEC"),
            QStringLiteral("ACS")};
}

} // namespace tz::evaluation::primary
