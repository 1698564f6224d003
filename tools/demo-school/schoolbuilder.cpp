/*
 * Generates every table of the demo school in memory from one random source. makeStudents,
 * makeGroups, makeTeachers and assignTutors first build pupils with year-by-year enrolments, the
 * groups of each year, and staff sized to the lessons those groups need; each step reads what the
 * previous one left. The fill methods then turn that model into dbf::Table rows through
 * TableFiller, which checks every column name and value against the table's layout. Draws happen
 * in a fixed call order on the shared DemoRandom, so the same seed and options give the same
 * tables.
 */
#include "schoolbuilder.h"

#include "data/rutinas.h"
#include "data/schooltables.h"
#include "demorandom.h"
#include "platform/sys/error.h"
#include "platform/sys/windows1252.h"
#include "spanishnames.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <tuple>
#include <utility>

namespace tz::demo {

using namespace Qt::StringLiterals;

namespace {

// Every row that carries a centre code uses this value. The first row of centros.dbf describes
// this school with the same code, name and type as D_gene.dbf.
const QString kCentreCode = u"99000001"_s;
const QString kCentreName = u"CEIP Virgen de la Peña"_s;
const QString kRuralCentreName = u"CRA Virgen de la Peña"_s;
// Also written as the prefix of every n_ss value, as the province of residence of every pupil and
// tutor, and as the birth province of pupils born in Spain.
const QString kProvince = u"37"_s;
// Countries travel by their ISO 3166-1 numeric code.
const QString kSpain = u"724"_s;
// Enrolments, groups, timetables, evaluation dates and language settings are generated for every
// start year from the first to the current one. Only the current year has partial results.
constexpr int kFirstYear = 2023;
constexpr int kCurrentYear = 2026;
// Header date of every table: the day the demo package is dated.
const QDate kPackageDate(2026, 12, 13);

// Course numbers used throughout are positions in this list: 0 to 2 pre-school, 3 to 8 primary, 9
// and 10 lower secondary. The constants below name the positions that have rules of their own, and
// stageOf takes the first letter as the stage code.
const QStringList kCourses{u"I3"_s, u"I4"_s, u"I5"_s, u"P1"_s, u"P2"_s, u"P3"_s,
                           u"P4"_s, u"P5"_s, u"P6"_s, u"S1"_s, u"S2"_s};
constexpr int kP1 = 3;
constexpr int kP2 = 4;
constexpr int kP3 = 5;
constexpr int kP5 = 7;
constexpr int kP6 = 8;
constexpr int kS1 = 9;
constexpr int kS2 = 10;

// Ordered from lowest to highest. grade() turns an ability of 0 to 4 into an index here, so
// reordering the list changes every grade.
const QStringList kGrades{u"IN"_s, u"SU"_s, u"BI"_s, u"NT"_s, u"SB"_s};
// Origins and destinations of pupils who move are drawn from these codes, and fillCentres
// describes each of them in centros.dbf.
const QStringList kOtherCentres{u"99000002"_s, u"99000003"_s, u"99000004"_s, u"99000005"_s,
                                u"99000006"_s, u"99000007"_s, u"99000008"_s};
// Pupils who finish S2 leave for this centre, with reason "20".
const QString kSecondarySchool = u"99000003"_s;

bool isPreschool(int course) {
    return course < kP1;
}
bool isSecondary(int course) {
    return course >= kS1;
}
QString stageOf(int course) {
    return kCourses.at(course).left(1);
}
// Tables differ in the form of their year column: schoolYear gives "2026/2027" for historia, eval,
// esopromo and vdrevaluacion, while startYear gives "2026" for most of the others. Each fill
// method picks one of the two.
QString schoolYear(int year) {
    return u"%1/%2"_s.arg(year).arg(year + 1);
}
QString startYear(int year) {
    return QString::number(year);
}

// Course 1 gives "Infantil 4 años", course 5 gives "3º Primaria" and course 10 gives "2º ESO".
QString courseLiteral(int course) {
    const QString digit = kCourses.at(course).mid(1);
    if (isPreschool(course))
        return u"Infantil %1 años"_s.arg(digit);
    if (isSecondary(course))
        return u"%1º ESO"_s.arg(digit);
    return u"%1º Primaria"_s.arg(digit);
}

// The remainder of the number divided by 23 indexes the fixed letter list. For 12345678 the
// remainder is 14, which picks Z.
QString dniLetter(qint64 number) {
    static const QString letters = u"TRWAGMYFPDXBNJZSQVHLCKE"_s;
    return letters.mid(int(number % 23), 1);
}

// The last Friday on or before the date.
QDate fridayOnOrBefore(QDate date) {
    // Steps back at most six days, and a Friday is returned unchanged.
    while (date.dayOfWeek() != Qt::Friday)
        date = date.addDays(-1);
    return date;
}

// Evaluation dates of a school year: the second Friday of December, the third Friday of March, and
// the Friday before the 23rd of June for the third and the final evaluation; the extraordinary one
// a week later.
QDate evaluationDate(int year, const QString& evaluation) {
    // In 2026 the 14th of December is a Monday, so the first evaluation falls on the 11th, two
    // days before kPackageDate. Any evaluation other than "1" and "2" takes the June date, so "3"
    // and "F" share it and "R" falls a week later.
    if (evaluation == u"1")
        return fridayOnOrBefore(QDate(year, 12, 14));
    if (evaluation == u"2")
        return fridayOnOrBefore(QDate(year + 1, 3, 21));
    const QDate june = fridayOnOrBefore(QDate(year + 1, 6, 22));
    return evaluation == u"R" ? june.addDays(7) : june;
}

// The current year has only its first evaluation, the only one held by the package date. Every
// earlier year has three terms and the final one.
QStringList evaluationsOf(int year) {
    if (year == kCurrentYear)
        return {u"1"_s};
    return {u"1"_s, u"2"_s, u"3"_s, u"F"_s};
}

// Fills a table of a given layout from name/value pairs. Values are stored as the dBase reader gives
// them back (text right-trimmed, whole numbers as qlonglong...), so a table read back compares equal.
class TableFiller {
public:
    // Copies the layout's version and field list into the table header and stamps it with the
    // package date; the two listed version bytes also get a language driver name. Field names are
    // indexed in lower case, so "ENT_SS" and "ent_ss" reach the same column.
    explicit TableFiller(const QString& table) : m_layout(data::tableLayout(table)) {
        m_table.version = m_layout.version;
        m_table.lastUpdate = kPackageDate;
        m_table.fields = m_layout.fields;
        if (m_layout.version == 0x04 || m_layout.version == 0x8C)
            m_table.languageDriverName = QByteArrayLiteral("DBWINWE0");
        for (int i = 0; i < m_layout.fields.size(); ++i)
            m_index.insert(m_layout.fields[i].name.toLower(), i);
        // For the fields of this table that the package enciphers, remembers the width of the
        // plain text. convert() measures values against that width instead of the column length.
        for (const data::EncipheredField& f : data::encipheredFields()) {
            if (f.table == m_layout.name)
                m_plainWidth.insert(f.field.toLower(), f.plainWidth);
        }
    }

    // Any column not named keeps the default of its type.
    void add(std::initializer_list<std::pair<const char*, QVariant>> values) {
        QList<std::pair<QString, QVariant>> list;
        for (const auto& [name, value] : values)
            list.append({QString::fromLatin1(name), value});
        addValues(list);
    }

    // A row whose fields vary from one row to the next.
    void addRow(const QMap<QString, QVariant>& row) {
        // Used where the set of columns is built at run time, such as the eval.dbf rows, whose
        // grade and observation columns depend on the course, the pupil and the draws.
        QList<std::pair<QString, QVariant>> list;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            list.append({it.key(), it.value()});
        addValues(list);
    }

    const QString& file() const { return m_layout.file; }
    // Moves the table out. build() calls it once per filler, after every row has been added.
    dbf::Table take() { return std::move(m_table); }

private:
    // Starts every row from the type defaults and then overwrites the named columns. A name the
    // layout lacks throws tz::Error, which stops the whole generation. A name given twice keeps
    // the later value.
    void addValues(const QList<std::pair<QString, QVariant>>& values) {
        dbf::Record record;
        record.reserve(m_layout.fields.size());
        for (const dbf::Field& field : m_layout.fields)
            record.append(defaultValue(field));
        for (const auto& [name, value] : values) {
            const int column = m_index.value(name.toLower(), -1);
            if (column < 0)
                throw Error(u"La tabla %1 no tiene el campo %2."_s.arg(m_layout.file, name));
            record[column] = convert(m_layout.fields[column], value);
        }
        m_table.records.append(record);
    }

    // The defaults are empty text for character and memo fields, false for logical fields, and a
    // null QVariant for numbers, dates and any other type.
    static QVariant defaultValue(const dbf::Field& field) {
        switch (field.type) {
        case dbf::FieldType::Character:
        case dbf::FieldType::Memo:
            return QString();
        case dbf::FieldType::Logical:
            return false;
        default:
            return {};
        }
    }

    QVariant convert(const dbf::Field& field, const QVariant& value) const {
        switch (field.type) {
        case dbf::FieldType::Character:
        case dbf::FieldType::Memo: {
            QString text = value.toString();
            while (!text.isEmpty() && text.back() == u' ')
                text.chop(1);
            // Memo text has no limit, enciphered fields use their plain width and other character
            // fields use their column length. Text that is too long, or that holds a character
            // outside Windows-1252, throws instead of being cut, so a stored value never differs
            // from the one passed in.
            const int width = field.type == dbf::FieldType::Memo
                                  ? std::numeric_limits<int>::max()
                                  : m_plainWidth.value(field.name.toLower(), field.length);
            if (text.size() > width || !sys::fitsWindows1252(text))
                throw Error(
                    u"El valor «%1» no cabe en el campo %2 de %3."_s.arg(text, field.name, m_layout.file));
            return text;
        }
        // A null or invalid value stays null. A field without decimals stores a qlonglong, so the
        // int 3 passed for "orden" becomes qlonglong 3; a field with decimals stores a double.
        case dbf::FieldType::Numeric:
        case dbf::FieldType::Float:
            if (!value.isValid() || value.isNull())
                return {};
            if (field.decimals == 0)
                return QVariant(qlonglong(value.toLongLong()));
            return QVariant(value.toDouble());
        // A default QDate(), such as the empty leave date of a pupil still enrolled, is stored as
        // null rather than as an invalid date.
        case dbf::FieldType::Date:
            return value.toDate().isValid() ? QVariant(value.toDate()) : QVariant();
        // Only a null value stays null. The bools passed by the fill methods (repe, evaluaespe,
        // ACR_DIR, estado) go through toBool unchanged.
        case dbf::FieldType::Logical:
            return value.isNull() ? QVariant() : QVariant(value.toBool());
        default:
            return value;
        }
    }

    const data::TableLayout& m_layout;
    dbf::Table m_table;
    // Column position by lower-cased field name.
    QHash<QString, int> m_index;
    // Plain-text width by lower-cased name, only for this table's enciphered fields.
    QHash<QString, int> m_plainWidth;
};

struct Person {
    QString nomb;
    QString ape1;
    QString ape2;
    bool male = true;

    // Joins the three parts with single spaces; fillGroups writes the result as the tutor's name
    // of a group.
    QString fullName() const { return nomb + u' ' + ape1 + u' ' + ape2; }
};

// One school year of a pupil. estado is "A" unless makeStudents marks a former pupil's last year
// "F" or "T". promo holds "P" or "NP" for completed years and stays empty for the current one.
// group is filled in by makeGroups.
struct Enrolment {
    int year = 0;
    int course = 0;
    QString group;
    QString estado = u"A"_s;
    bool repe = false;
    QString promo;
    // Set to 8 September of the year, or to a later autumn date in the first year of a pupil who
    // arrived after the first year.
    QDate alta;
    QDate baja;
    QString mBaja;
};

// One pupil of the model, built once and then read by every fill method. Its traits decide which
// optional rows the pupil gets: support, services, second language, integration notes and honours.
struct Student {
    QString numero;
    Person person;
    Person father; // empty nomb: no father on record
    Person mother;
    QDate birth;
    int town = 0;
    bool rural = false; // from the village unit: the mixed group in P1 and P2
    int section = 0;    // preferred section letter
    int ability = 2;    // 0 (weak) .. 4 (excellent)
    bool religion = true;
    bool secondLanguage = false;
    bool support = false;
    bool acs = false;
    bool foreign = false;
    bool lunch = false;
    bool earlyMorning = false;
    QString nationality = kSpain; // numeric country code (ISO 3166-1)
    bool former = false;
    QString leaveReason; // "20" end of stage, "21" transfer, "22" other
    QString origin;      // centre of origin of a student who arrived later
    QString destination;
    QList<Enrolment> enrolments; // oldest first
    // Empty for most pre-school and primary pupils. Foreign pupils who have a document get an
    // X-prefixed number.
    QString dni;
    QString phoneFather;
    QString phoneMother;
    QString phoneHome;
};

struct Teacher {
    QString dni;
    Person person;
    QString pool; // "TUT" tutors, or the specialism
    // Written to ESP_ACC and ESP_TIT. It is fixed per pool for specialists; for tutors
    // assignTutors sets "EI" or "PR".
    QString speciality;
    QDate birth;
    int town = 0;
    QString phone;
};

struct Group {
    int year = 0;
    QString clave;
    int course = 0;
    QString literal;
    // Index into m_teachers, set by assignTutors.
    int tutor = -1;
    int ordinal = 0; // position in the year's list
    QList<int> students;
    // One more than the ordinal. It names the classroom "A01", "A02" and so on, and the room "B01"
    // and so on used for the alternative to religion in the timetable.
    int room = 0;
};

struct Slot {
    QString period;
    QString start;
    QString end;
};

// Six periods a day, with a gap from 12:00 to 12:30 that fillTimetable fills with break
// supervision ("RE"). Period "07" (14:00 to 15:00) holds only duties.
const QList<Slot>& lessonSlots() {
    static const QList<Slot> slots{{u"01"_s, u"09:00"_s, u"09:45"_s}, {u"02"_s, u"09:45"_s, u"10:30"_s},
                                   {u"03"_s, u"10:30"_s, u"11:15"_s}, {u"04"_s, u"11:15"_s, u"12:00"_s},
                                   {u"05"_s, u"12:30"_s, u"13:15"_s}, {u"06"_s, u"13:15"_s, u"14:00"_s}};
    return slots;
}

// fillGroups picks a visiting day from the first four entries.
const QStringList kWeekDays{u"lunes"_s, u"martes"_s, u"miércoles"_s, u"jueves"_s, u"viernes"_s};

// The model lives in the members below, and build() appends to them without clearing, so
// buildSchool uses a fresh builder for each school.
class SchoolBuilder {
public:
    // The random source is held by reference; every draw made here advances the caller's source.
    SchoolBuilder(int students, DemoRandom& random, bool ruralGrouped)
        : m_random(random), m_studentCount(students), m_ruralGrouped(ruralGrouped) {}

    BuiltSchool build() {
        // These four steps must run in this order. Groups are formed from enrolments, staff
        // numbers from the groups of each year, and tutors are assigned from both.
        makeStudents();
        makeGroups();
        makeTeachers();
        assignTutors();

        BuiltSchool school;
        school.centreCode = kCentreCode;
        school.centreName = centreName();
        school.schoolYear = schoolYear(kCurrentYear);

        // One filler per school table layout. The lambda below hands out references to them by
        // exact file name.
        std::vector<TableFiller> fillers;
        fillers.reserve(data::schoolTableLayouts().size());
        for (const data::TableLayout& layout : data::schoolTableLayouts())
            fillers.emplace_back(layout.file);
        // A misspelt file name throws tz::Error instead of creating a new table.
        auto filler = [&fillers](const char* file) -> TableFiller& {
            for (TableFiller& f : fillers) {
                if (f.file() == QLatin1String(file))
                    return f;
            }
            throw Error(u"Tabla desconocida: %1"_s.arg(QString::fromLatin1(file)));
        };

        // The fill calls share the random source, so their order is part of the output: moving one
        // changes everything later calls draw for the same seed. fillStudents runs twice, first
        // for current pupils and then for former ones.
        fillStudents(filler("Alumnos.dbf"), false);
        fillStudents(filler("halumnos.dbf"), true);
        fillClaves(filler("Claves.dbf"));
        fillTimetable(filler("vdrhorarios.dbf"));
        fillHistoria(filler("historia.dbf"));
        fillSupport(filler("vdraluproB.dbf"), filler("vdrapoyos.dbf"), filler("vdrapoyoseval.dbf"));
        fillGroups(filler("Grupos.dbf"));
        fillCentre(filler("D_gene.dbf"));
        fillTeachers(filler("Profedg.dbf"));
        fillEval(filler("eval.dbf"), filler("esopromo.dbf"), filler("vdrcompete4.dbf"), filler("evalre.dbf"),
                 filler("evalinso.dbf"), filler("lomcemh.dbf"));
        fillIndividualEvaluations(filler("Evaindi3.dbf"), filler("Evaindi6.dbf"));
        fillCompetenceCatalogue(filler("vdrcompetecala.dbf"), filler("Vdrcompetelit.dbf"));
        fillEvaluationDates(filler("vdrevaluacion.dbf"));
        fillPosts(filler("cargos.dbf"));
        fillObservations(filler("vdrobserva.dbf"));
        fillComplementaryLanguage(filler("Idicomconfig.dbf"), filler("Idicommatri.dbf"));
        fillPictures(filler("vdrescudologo.dbf"));
        fillPreschool(filler("vdrinfcalificaciones.dbf"), filler("vdrinfhabilidades.dbf"),
                      filler("vdrinftipohabi.dbf"), filler("vdrinfevaluacion.dbf"),
                      filler("vdrinfobserfal.dbf"));
        fillCentres(filler("centros.dbf"), filler("centroal.dbf"));
        fillServices(filler("usuaserv.dbf"));
        // vdrcompete5 holds the grades of law "5", which no year of the demo has: it arrives empty.

        for (TableFiller& f : fillers)
            school.tables.insert(f.file(), f.take());

        // These optional tables have fillers of their own and join the map by file name after the
        // school tables. lcra and letracra exist only for a rural grouped school.
        TableFiller records(u"vdrnumexp"_s);
        TableFiller books(u"vdrlibescol"_s);
        fillRecordNumbers(records, books);
        for (TableFiller* f : {&records, &books})
            school.tables.insert(f->file(), f->take());
        if (m_ruralGrouped) {
            TableFiller units(u"lcra"_s);
            TableFiller letters(u"letracra"_s);
            fillRuralUnits(units, letters);
            for (TableFiller* f : {&units, &letters})
                school.tables.insert(f->file(), f->take());
        }

        // Every teacher gets an entry, mapping their plain DNI to the form makeTeachers chose.
        describeRoles(school);
        for (const Teacher& t : m_teachers)
            school.dniForms.insert(t.dni, m_dniForms.value(t.dni));
        return school;
    }

private:
    // --- people -------------------------------------------------------------------------------

    Person person(bool male) {
        Person p;
        p.male = male;
        p.nomb = m_random.pick(male ? names::maleNames() : names::femaleNames());
        p.ape1 = m_random.pick(names::surnames());
        do {
            p.ape2 = m_random.pick(names::surnames());
        } while (p.ape2 == p.ape1);
        return p;
    }

    // Six-digit numbers are redrawn until unused and then recorded, which keeps pupil numbers
    // unique across current and former pupils.
    QString uniqueNumber() {
        QString number;
        do {
            number = QString::number(m_random.between(100000, 999999));
        } while (m_numbers.contains(number));
        m_numbers.insert(number);
        return number;
    }

    // Eight digits and their check letter, redrawn until unused. Parents, teachers and pupils with
    // a DNI all draw from here, so no two of these numbers are equal.
    QString newDni() {
        QString dni;
        do {
            const qint64 n = m_random.between(10000000, 79999999);
            dni = QString::number(n) + dniLetter(n);
        } while (m_dnis.contains(dni));
        m_dnis.insert(dni);
        return dni;
    }

    // Seven zero-padded digits after X, followed by the letter of that number; 42 becomes
    // "X0000042" plus its letter.
    QString foreignerNie() {
        const qint64 n = m_random.between(1000000, 9999999);
        return u"X%1"_s.arg(n, 7, 10, QChar(u'0')) + dniLetter(n);
    }

    // A nine-digit mobile starting with 6 or 7. Landlines are "923" plus six digits.
    QString mobile() { return QString::number(m_random.between(6, 7)) + m_random.digits(8); }
    QString landline() { return u"923"_s + m_random.digits(6); }

    int randomAbility() {
        // Maps a draw from below(100) to a level: under 10 gives 0, under 30 gives 1, under 60
        // gives 2, under 85 gives 3, and the rest give 4.
        const int r = m_random.below(100);
        return r < 10 ? 0 : r < 30 ? 1 : r < 60 ? 2 : r < 85 ? 3 : 4;
    }

    void fillFamily(Student& s) {
        s.person.male = m_random.chance(50);
        s.person.nomb = m_random.pick(s.person.male ? names::maleNames() : names::femaleNames());
        s.mother = person(false);
        // With a father on record, the pupil takes his first surname and the mother's first.
        // Otherwise the pupil takes both of the mother's surnames, and no father phone is drawn.
        if (m_random.chance(94)) {
            s.father = person(true);
            s.person.ape1 = s.father.ape1;
            s.person.ape2 = s.mother.ape1;
            s.phoneFather = mobile();
        } else {
            s.person.ape1 = s.mother.ape1;
            s.person.ape2 = s.mother.ape2;
        }
        // Only possible when both parents share a first surname. The mother's first surname is
        // replaced too, so the pupil's second surname still matches it.
        if (s.person.ape1 == s.person.ape2)
            s.mother.ape1 = s.person.ape2 = m_random.pick(names::surnames());
        s.phoneMother = mobile();
        s.phoneHome = m_random.chance(70) ? landline() : QString();
    }

    // acs can only be set for a pupil with support. A rural pupil lives in town 1, the village
    // that fillRuralUnits gives the mixed group's letter.
    Student newStudent() {
        Student s;
        s.numero = uniqueNumber();
        fillFamily(s);
        s.ability = randomAbility();
        s.section = m_random.below(4);
        s.rural = m_random.chance(12);
        s.town = s.rural ? 1 : m_random.below(int(names::towns().size()));
        s.religion = m_random.chance(70);
        s.secondLanguage = m_random.chance(45);
        s.support = m_random.chance(8);
        s.acs = s.support && m_random.chance(40);
        s.foreign = m_random.chance(8);
        if (s.foreign) {
            // Morocco, Romania, Colombia, Ecuador, Ukraine.
            static const QStringList countries{u"504"_s, u"642"_s, u"170"_s, u"218"_s, u"804"_s};
            s.nationality = m_random.pick(countries);
        }
        s.lunch = m_random.chance(35);
        s.earlyMorning = m_random.chance(10);
        return s;
    }

    // Enrolments going back from `year` in `course`; `repeatYear` repeats the course of the year before.
    void enrolBackwards(Student& s, int year, int course, int arrivalYear, int repeatYear) {
        QList<Enrolment> list;
        int k = course;
        // Walks back one year at a time from year, lowering the course in every year except the
        // repeat year. It stops at the first year, at the arrival year, or before I3. For year
        // 2026, course P3, arrival 2023 and repeat year 2025, this gives 2023 P1, 2024 P2, 2025 P2
        // (repe) and 2026 P3.
        for (int y = year; y >= kFirstYear && y >= arrivalYear && k >= 0; --y) {
            Enrolment e;
            e.year = y;
            e.course = k;
            e.repe = y == repeatYear;
            e.alta = QDate(y, 9, 8);
            list.prepend(e);
            if (y != repeatYear)
                --k;
        }
        // A completed year gets "NP" when the next year repeats and "P" otherwise, so 2024 in the
        // example gets "NP". The current year keeps an empty decision.
        for (int i = 0; i < list.size(); ++i) {
            Enrolment& e = list[i];
            if (e.year < kCurrentYear)
                e.promo = i + 1 < list.size() && list[i + 1].repe ? u"NP"_s : u"P"_s;
        }
        // Only a pupil who arrived after the first year gets an autumn arrival date, and only in
        // the year of arrival.
        if (!list.isEmpty() && arrivalYear > kFirstYear && list.first().year == arrivalYear)
            list.first().alta = m_random.dateBetween(QDate(arrivalYear, 9, 8), QDate(arrivalYear, 11, 30));
        s.enrolments = list;
        // Age follows the current course: I3 pupils are born three years before the start year,
        // and a repeater one more year earlier. In the example the birth year is 2026 − 3 − 5 − 1
        // = 2017.
        const int birthYear = year - 3 - course - (repeatYear > 0 ? 1 : 0);
        s.birth = m_random.dateBetween(QDate(birthYear, 1, 1), QDate(birthYear, 12, 31));
    }

    void makeStudents() {
        // Courses are dealt in turn by index, so 300 pupils give 27 or 28 per course.
        for (int i = 0; i < m_studentCount; ++i) {
            Student s = newStudent();
            const int course = i % kCourses.size();
            // Only pupils from P2 on can repeat, and the repeat year lies between the second and
            // the current year.
            const int repeatYear =
                course >= kP2 && m_random.chance(6) ? m_random.between(kFirstYear + 1, kCurrentYear) : 0;
            int arrival = kFirstYear;
            // A pupil who arrives after the first year also gets a centre of origin.
            if (m_random.chance(12)) {
                arrival = m_random.between(kFirstYear + 1, kCurrentYear);
                s.origin = m_random.pick(kOtherCentres);
            }
            enrolBackwards(s, kCurrentYear, course, arrival, repeatYear);
            // A repetition shows only when the year before it is on record too.
            if (repeatYear && s.enrolments.first().year >= repeatYear)
                enrolBackwards(s, kCurrentYear, course, arrival, 0);
            // Whoever starts here after pre-school's first year came from another school.
            if (s.origin.isEmpty() && s.enrolments.first().year > kFirstYear &&
                s.enrolments.first().course > 0)
                s.origin = m_random.pick(kOtherCentres);
            // Every secondary pupil has a document, and some of the others do; foreign pupils get
            // an X number instead of a DNI.
            if (isSecondary(course) || m_random.chance(30))
                s.dni = s.foreign ? foreignerNie() : newDni();
            m_students.append(s);
        }
        // The mixed group needs pupils of both courses this year.
        for (int wanted : {kP1, kP2}) {
            for (Student& s : m_students) {
                // Makes the first current-year pupil of each course rural, after newStudent drew
                // the pupil's town, so the mixed group always has pupils of both P1 and P2.
                if (s.enrolments.last().course == wanted && s.enrolments.last().year == kCurrentYear) {
                    s.rural = true;
                    s.town = 1;
                    break;
                }
            }
        }

        // At least four former pupils, otherwise one for every twelve current ones (25 for 300).
        // They cycle through three kinds: kind 0 finished S2 and went to the secondary school,
        // kind 1 moved to another listed centre, and kind 2 left with no destination.
        const int formerCount = std::max(4, m_studentCount / 12);
        for (int j = 0; j < formerCount; ++j) {
            Student s = newStudent();
            s.former = true;
            const int kind = j % 3;
            int leaveYear = 0;
            int course = 0;
            if (kind == 0) {
                leaveYear = m_random.between(kFirstYear, kCurrentYear - 1);
                course = kS2;
                s.leaveReason = u"20"_s;
                s.destination = kSecondarySchool;
            } else {
                leaveYear = m_random.between(kFirstYear, kCurrentYear);
                course = m_random.below(kCourses.size());
                s.leaveReason = kind == 1 ? u"21"_s : u"22"_s;
                if (kind == 1)
                    s.destination = m_random.pick(kOtherCentres);
            }
            enrolBackwards(s, leaveYear, course, kFirstYear, 0);
            Enrolment& last = s.enrolments.last();
            last.mBaja = s.leaveReason;
            // A finisher leaves on 30 June after the year, with a pass. The others leave between
            // October and the end of May, or by 4 December in the current year, so fillEval skips
            // every evaluation dated on or after their leave date.
            if (kind == 0) {
                last.estado = u"F"_s;
                last.promo = u"P"_s;
                last.baja = QDate(leaveYear + 1, 6, 30);
            } else {
                last.estado = u"T"_s;
                last.promo.clear();
                const QDate latest =
                    leaveYear == kCurrentYear ? QDate(2026, 12, 4) : QDate(leaveYear + 1, 5, 31);
                last.baja = m_random.dateBetween(QDate(leaveYear, 10, 1), latest);
            }
            // Former pupils have a DNI only when their last course was secondary.
            s.dni = isSecondary(course) ? newDni() : QString();
            m_students.append(s);
        }
    }

    // --- groups and teachers -------------------------------------------------------------------

    static QString mixedGroupCode() { return u"P1M"_s; }

    // For each year, a course's pupils are split into ceil(n / 25) sections by their section
    // trait, and rural pupils of P1 and P2 go to the one mixed group, filed under P1. With 30
    // pupils in P3 there are two sections: traits 0 and 2 go to P3A, traits 1 and 3 to P3B.
    // Because the trait comes from below(4), a course never gets more than four letters.
    void makeGroups() {
        for (int year = kFirstYear; year <= kCurrentYear; ++year) {
            QMap<QString, Group> groups; // ordered by code
            for (int course = 0; course < kCourses.size(); ++course) {
                QList<int> members;
                QList<int> mixed;
                for (int i = 0; i < m_students.size(); ++i) {
                    for (const Enrolment& e : m_students[i].enrolments) {
                        if (e.year == year && e.course == course)
                            (m_students[i].rural && (course == kP1 || course == kP2) ? mixed : members)
                                .append(i);
                    }
                }
                const int sections = std::max(1, int(std::ceil(members.size() / 25.0)));
                for (int i : members) {
                    const QString code = kCourses[course] + QChar(u'A' + m_students[i].section % sections);
                    Group& g = groups[code];
                    g.clave = code;
                    g.course = course;
                    g.literal = courseLiteral(course) + u' ' + code.right(1);
                    g.students.append(i);
                }
                for (int i : mixed) {
                    Group& g = groups[mixedGroupCode()];
                    g.clave = mixedGroupCode();
                    g.course = kP1;
                    g.literal = u"1º-2º Primaria (aula mixta de Valdehuesa)"_s;
                    g.students.append(i);
                }
            }
            // Course order, then the code.
            QList<Group> list = groups.values();
            // Sorting by course and then by code gives I3A, I3B, ..., P1A, P1B, P1M, P2A and so
            // on. The ordinal and room follow this order, and every enrolment of that year takes
            // its group's code.
            std::stable_sort(list.begin(), list.end(), [](const Group& a, const Group& b) {
                return a.course != b.course ? a.course < b.course : a.clave < b.clave;
            });
            for (int i = 0; i < list.size(); ++i) {
                list[i].year = year;
                list[i].ordinal = i;
                list[i].room = i + 1;
                for (int s : list[i].students) {
                    for (Enrolment& e : m_students[s].enrolments) {
                        if (e.year == year)
                            e.group = list[i].clave;
                    }
                }
            }
            m_groups.insert(year, list);
        }
    }

    // Weekly plan of a group: 30 lessons, by subject key.
    static QStringList weeklyPlan(int course) {
        // Every plan has exactly 30 lessons, which fillTimetable lays out as five days of six
        // periods. P5 and P6 end with the second language plus one more language lesson (P5) or
        // VAL (P6); earlier primary courses end with one more LCL and MAT.
        auto repeat = [](const QString& key, int times) {
            QStringList list;
            for (int i = 0; i < times; ++i)
                list << key;
            return list;
        };
        QStringList plan;
        if (isPreschool(course)) {
            plan << repeat(u"GLO"_s, 24) << repeat(u"ING"_s, 2) << u"MUS"_s << repeat(u"REC"_s, 2)
                 << u"PSI"_s;
        } else if (isSecondary(course)) {
            const bool first = course == kS1;
            plan << repeat(u"LCL"_s, 5) << repeat(u"MAT"_s, 5) << repeat(u"GEH"_s, 3)
                 << repeat(first ? u"BYG"_s : u"FYQ"_s, 3) << repeat(u"ING"_s, 4) << repeat(u"EFI"_s, 2)
                 << repeat(first ? u"EPV"_s : u"MUS"_s, 2) << repeat(first ? u"TEC"_s : u"CCL"_s, 2)
                 << u"REC"_s << repeat(u"FR2"_s, 2) << u"TUT"_s;
        } else {
            plan << repeat(u"LCL"_s, 6) << repeat(u"MAT"_s, 6) << repeat(u"CNA"_s, 2) << repeat(u"CSO"_s, 2)
                 << repeat(u"ING"_s, 3) << repeat(u"EFI"_s, 3) << u"MUS"_s << u"EPL"_s << repeat(u"REC"_s, 2)
                 << u"TAL"_s << u"TUT"_s;
            if (course >= kP5)
                plan << u"FR2"_s << (course == kP6 ? u"VAL"_s : u"LCL"_s);
            else
                plan << u"LCL"_s << u"MAT"_s;
        }
        return plan;
    }

    static QString poolOf(const QString& subject, int course) {
        static const QHash<QString, QString> pools{
            {u"EFI"_s, u"EFI"_s}, {u"PSI"_s, u"EFI"_s}, {u"MUS"_s, u"MUS"_s}, {u"ING"_s, u"ING"_s},
            {u"REC"_s, u"REC"_s}, {u"FR2"_s, u"FRA"_s}, {u"BYG"_s, u"CIE"_s}, {u"FYQ"_s, u"CIE"_s},
            {u"TEC"_s, u"TEC"_s}, {u"EPV"_s, u"TEC"_s}, {u"CCL"_s, u"TEC"_s}, {u"MAE"_s, u"PT"_s},
            {u"VAL"_s, u"TEC"_s}};
        // Secondary mathematics goes to the CIE pool, and primary VAL goes to the tutor. No
        // subject maps to the AL pool, so its teachers only get the duties fillTimetable adds.
        if (subject == u"MAT" && isSecondary(course))
            return u"CIE"_s;
        if (subject == u"VAL" && !isSecondary(course))
            return u"TUT"_s;
        return pools.value(subject, u"TUT"_s);
    }

    // Sizes the staff. There are as many tutors as the busiest year has groups, and each
    // specialism gets enough teachers for its busiest year at 24 lessons each, with at least one.
    // Each religion lesson also counts one alternative lesson for TEC in secondary and PT
    // otherwise, matching the extra timetable row. For example, 70 EFI lessons in the busiest year
    // need ceil(70 / 24) = 3 teachers.
    void makeTeachers() {
        int tutors = 0;
        QMap<QString, int> lessons; // pool -> most lessons in one year
        for (const QList<Group>& groups : std::as_const(m_groups)) {
            tutors = std::max(tutors, int(groups.size()));
            QMap<QString, int> year;
            for (const Group& g : groups) {
                for (const QString& subject : weeklyPlan(g.course)) {
                    const QString pool = poolOf(subject, g.course);
                    if (pool != u"TUT")
                        ++year[pool];
                    if (subject == u"REC")
                        ++year[isSecondary(g.course) ? u"TEC"_s : u"PT"_s];
                }
            }
            for (auto it = year.cbegin(); it != year.cend(); ++it)
                lessons[it.key()] = std::max(lessons.value(it.key()), it.value());
        }
        // Teachers are created in order, tutors first, and that order fixes the indices that the
        // DNI forms, pools and posts rely on.
        auto add = [this](const QString& pool, const QString& speciality) {
            Teacher t;
            t.pool = pool;
            t.speciality = speciality;
            t.person = person(m_random.chance(35));
            t.dni = newDni();
            t.birth = m_random.dateBetween(QDate(1962, 1, 1), QDate(1996, 12, 31));
            t.town = m_random.below(int(names::towns().size()));
            t.phone = mobile();
            m_teachers.append(t);
        };
        for (int i = 0; i < tutors; ++i)
            add(u"TUT"_s, QString());
        static const QList<std::pair<QString, QString>> specialisms{
            {u"EFI"_s, u"EF"_s}, {u"MUS"_s, u"MU"_s}, {u"ING"_s, u"FI"_s},
            {u"REC"_s, u"RE"_s}, {u"FRA"_s, u"FF"_s}, {u"PT"_s, u"PT"_s},
            {u"AL"_s, u"AL"_s},  {u"CIE"_s, u"MA"_s}, {u"TEC"_s, u"TE"_s}};
        for (const auto& [pool, speciality] : specialisms) {
            const int count = std::max(1, int(std::ceil(lessons.value(pool) / 24.0)));
            for (int i = 0; i < count; ++i)
                add(pool, speciality);
        }
        // Most identity numbers arrive enciphered; some plain, some in the old scramble.
        for (int i = 0; i < m_teachers.size(); ++i) {
            // Forms repeat every seven teachers, counting tutors first: positions 2, 9, 16 and so
            // on are plain, positions 5, 12, 19 and so on are scrambled, and the rest are
            // enciphered.
            const DniForm form = i % 7 == 2   ? DniForm::Plain
                                 : i % 7 == 5 ? DniForm::Scrambled
                                              : DniForm::Enciphered;
            m_dniForms.insert(m_teachers[i].dni, form);
        }
    }

    // Indices in creation order. Callers that take first() or index the list rely on makeTeachers
    // giving every listed specialism at least one member.
    QList<int> pool(const QString& name) const {
        QList<int> list;
        for (int i = 0; i < m_teachers.size(); ++i) {
            if (m_teachers[i].pool == name)
                list << i;
        }
        return list;
    }

    // The group at ordinal o in a year gets tutor (o + years before the current one) modulo the
    // tutor count, so a tutor's group moves one place along the list each year. Tutors of a
    // current pre-school group become "EI" and the rest "PR", whatever they taught in earlier
    // years.
    void assignTutors() {
        const QList<int> tutors = pool(u"TUT"_s);
        for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
            for (Group& g : it.value())
                g.tutor = tutors[(g.ordinal + (kCurrentYear - it.key())) % tutors.size()];
        }
        for (Group& g : m_groups[kCurrentYear]) {
            if (isPreschool(g.course))
                m_teachers[g.tutor].speciality = u"EI"_s;
        }
        for (int t : tutors) {
            if (m_teachers[t].speciality.isEmpty())
                m_teachers[t].speciality = u"PR"_s;
        }
    }

    // The first teacher of the CIE, ING and MUS pools holds each management post. fillTeachers,
    // fillTimetable and fillPosts all call these, so they agree on who holds which post.
    int director() const { return pool(u"CIE"_s).first(); }
    int headOfStudies() const { return pool(u"ING"_s).first(); }
    int secretary() const { return pool(u"MUS"_s).first(); }

    // Picks sign-in teachers from the current year's groups in course order: the mixed group's
    // tutor, the tutor of the first P3 group and the tutor of the first pre-school group in the
    // list.
    void describeRoles(BuiltSchool& school) const {
        const QList<Group>& groups = m_groups[kCurrentYear];
        for (const Group& g : groups) {
            if (g.clave == mixedGroupCode()) {
                school.mixedGroup = g.clave;
                school.mixedGroupTutorDni = m_teachers[g.tutor].dni;
            } else if (school.tutorDni.isEmpty() && g.course == kP3) {
                school.tutorGroup = g.clave;
                school.tutorDni = m_teachers[g.tutor].dni;
            } else if (school.preschoolTutorDni.isEmpty() && isPreschool(g.course)) {
                school.preschoolGroup = g.clave;
                school.preschoolTutorDni = m_teachers[g.tutor].dni;
            }
        }
        school.specialistDni = m_teachers[pool(u"EFI"_s).first()].dni;
        school.directorDni = m_teachers[director()].dni;
        school.headOfStudiesDni = m_teachers[headOfStudies()].dni;
        school.secretaryDni = m_teachers[secretary()].dni;
    }

    // --- tables --------------------------------------------------------------------------------

    void fillStudents(TableFiller& table, bool former) {
        // Writes current pupils to Alumnos.dbf and, in the second call, former pupils to
        // halumnos.dbf, with the same columns; only former pupils get a leave date and reason. The
        // street, parents' DNIs, e-mail and many codes are drawn per row and kept nowhere in the
        // model.
        for (const Student& s : std::as_const(m_students)) {
            if (s.former != former)
                continue;
            const names::Town& town = names::towns().at(s.town);
            const QString street =
                u"%1, %2"_s.arg(m_random.pick(names::streets())).arg(m_random.between(1, 60));
            // Without a father, every father column stays empty and the mother becomes the only
            // guardian: her e-mail moves to correo1, tipotut1 becomes "2" and notifica "2".
            const bool hasFather = !s.father.nomb.isEmpty();
            const QString mail1 =
                hasFather ? names::asciiLower(s.father.nomb + u' ' + s.father.ape1) + u"@ejemplo.es"_s
                          : QString();
            const QString mail2 = names::asciiLower(s.mother.nomb + u' ' + s.mother.ape1) + u"@ejemplo.es"_s;
            const Enrolment& first = s.enrolments.first();
            const Enrolment& last = s.enrolments.last();
            const bool bornHere = !s.foreign;
            // Pupils born in Spain are born in one of the first six towns. Foreign pupils have no
            // locality or province of birth, and their birth country is their nationality.
            const QString localityOfBirth = bornHere ? names::towns().at(m_random.below(6)).name : QString();
            table.add({
                {"ap1_mad", s.mother.ape1},
                {"ap1_pad", hasFather ? s.father.ape1 : QString()},
                {"ap2_mad", s.mother.ape2},
                {"ap2_pad", hasFather ? s.father.ape2 : QString()},
                {"ape1", s.person.ape1},
                {"ape2", s.person.ape2},
                {"cntc1", m_random.chance(40) ? u"Abuelos %1"_s.arg(landline()) : QString()},
                {"cntc2", m_random.chance(40) ? u"S"_s : QString()},
                {"codp", town.postCode},
                {"dni", s.dni},
                {"tipodocu", s.dni.isEmpty()          ? QString()
                             : s.dni.startsWith(u'X') ? u"2"_s
                                                      : u"1"_s},
                {"dni_mad", newDni()},
                {"dni_pad", hasFather ? newDni() : QString()},
                {"domi", street},
                {"email", mail2},
                {"ENT_SS", m_random.chance(85) ? u"INSS"_s : u"MUFACE"_s},
                {"est_mad", u"0%1"_s.arg(m_random.between(1, 6))},
                {"est_pad", hasFather ? u"0%1"_s.arg(m_random.between(1, 6)) : QString()},
                {"f_alta", first.alta},
                {"f_baja", former ? last.baja : QDate()},
                {"f_naci", s.birth},
                {"libre4", false},
                {"loc_nac", localityOfBirth},
                {"loca", town.name},
                {"m_baja", former ? s.leaveReason : QString()},
                {"N_HER", m_random.below(4)},
                {"n_mat", m_numbers.size() + 1000 + m_random.below(9000)},
                {"n_ss", u"%1/%2"_s.arg(kProvince, m_random.digits(10))},
                {"nacion", s.nationality},
                {"nac_mad", s.nationality},
                {"nac_pad", hasFather ? s.nationality : QString()},
                {"nom_mad", s.mother.nomb},
                {"nom_pad", s.father.nomb},
                {"nomb", s.person.nomb},
                {"numero", s.numero},
                {"observa", m_random.chance(8) ? m_random.pick(names::observationsOfStudents()) : QString()},
                {"pai_nac", s.nationality},
                {"PAI_RES", kSpain},
                {"prf_mad", m_random.pick(names::professionsOfWomen())},
                {"prf_pad", hasFather ? m_random.pick(names::professionsOfMen()) : QString()},
                {"prv_nac", bornHere ? kProvince : QString()},
                {"prv_res", kProvince},
                {"PTS_HER", 0},
                {"sexo", s.person.male ? u"H"_s : u"M"_s},
                {"sit_mad", u"0%1"_s.arg(m_random.between(1, 4))},
                {"sit_pad", hasFather ? u"0%1"_s.arg(m_random.between(1, 4)) : QString()},
                {"tfn_mad", s.phoneMother},
                {"tfn_pad", s.phoneFather},
                {"tfno", s.phoneHome},
                {"tfno2", m_random.chance(50) ? mobile() : QString()},
                {"xcorreoalu", isSecondary(last.course) ? names::asciiLower(s.person.nomb) + u'.' +
                                                              s.numero.right(3) + u"@alumnos.valdoria.es"_s
                                                        : QString()},
                {"xcie", u"VALD"_s + m_random.digits(12)},
                {"xlocares", town.localityCode},
                {"XLOCANAC", bornHere ? names::towns().at(m_random.below(6)).localityCode : QString()},
                {"xfotosn", m_random.chance(90) ? u"S"_s : u"N"_s},
                {"XTIPODOMI", u"01"_s},
                {"tipotut1", hasFather ? u"1"_s : u"2"_s},
                {"tipotut2", hasFather ? u"2"_s : QString()},
                {"tipodocu1", u"1"_s},
                {"tipodocu2", hasFather ? u"1"_s : QString()},
                {"correo1", hasFather ? mail1 : mail2},
                {"correo2", hasFather ? mail2 : QString()},
                {"notifica", hasFather ? u"3"_s : u"2"_s},
                {"tt1domi", street},
                {"tt2domi", hasFather ? street : QString()},
                {"TT1PROV", kProvince},
                {"TT2PROV", hasFather ? kProvince : QString()},
                {"tt1loca", town.name},
                {"tt2loca", hasFather ? town.name : QString()},
                {"TT1CP", town.postCode},
                {"TT2CP", hasFather ? town.postCode : QString()},
                {"tt1derinfo", u"S"_s},
                {"tt2derinfo", hasFather ? u"S"_s : QString()},
                {"tt1custo", u"S"_s},
                {"tt2custo", hasFather ? u"S"_s : QString()},
            });
        }
    }

    // Settings rows as name and value pairs. LASTOPI1 holds the current school year in the
    // "2026/2027" form and XNUM holds the centre code. The backup and update entries are fixed
    // text close to the package date.
    void fillClaves(TableFiller& table) {
        table.add({{"clave", u"LASTOPI1"_s},
                   {"valor", schoolYear(kCurrentYear)},
                   {"descrip", u"Curso académico actual"_s}});
        table.add({{"clave", u"XNUM"_s}, {"codigo", kCentreCode}, {"descrip", u"Código del centro"_s}});
        table.add({{"clave", u"OPTAST"_s},
                   {"valor", u"SI Taller de lectura"_s},
                   {"descrip", u"Área de libre configuración"_s}});
        table.add({{"clave", u"AMBITO"_s}, {"valor", u"NO"_s}, {"descrip", u"Ámbito opcional"_s}});
        table.add(
            {{"clave", u"CLIENTE"_s}, {"valor", u"0"_s}, {"descrip", u"Modo de calificación: tutor"_s}});
        table.add(
            {{"clave", u"VERFTP"_s}, {"valor", u"N"_s}, {"descrip", u"Copias automáticas en el servidor"_s}});
        table.add(
            {{"clave", u"LASTBCK"_s}, {"valor", u"12/12/2026"_s}, {"descrip", u"Última copia diaria"_s}});
        table.add(
            {{"clave", u"LASTBCK2"_s}, {"valor", u"01/12/2026"_s}, {"descrip", u"Última copia completa"_s}});
        table.add({{"clave", u"LASTUPD"_s},
                   {"valor", u"13/12/2026"_s},
                   {"descrip", u"Última actualización de datos"_s}});
    }

    // For each year, every group's plan is shuffled with the shared source and laid over the week.
    // Duties are added after that: break supervision for every teacher, a family hour for each
    // tutor, daily management hours for the director and head of studies, and daily sessions for
    // each AL teacher.
    void fillTimetable(TableFiller& table) {
        const QList<Slot>& slots = lessonSlots();
        for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
            const int year = it.key();
            // Writes one timetable row. A null group leaves course and group blank, which is how
            // the duty rows are told apart from lessons.
            auto row = [&](int teacher, int day, const QString& period, const QString& start,
                           const QString& end, const Group* g, const QString& subject, const QString& room,
                           const QString& task) {
                table.add({{"codigo", kCentreCode},
                           {"anno", startYear(year)},
                           {"profesor", m_teachers[teacher].dni},
                           {"dia", QString::number(day)},
                           {"PERIODO", period},
                           {"h_ini", start},
                           {"h_fin", end},
                           {"ORDENPE", u"1"_s},
                           {"curso", g ? kCourses[g->course] : QString()},
                           {"grupo", g ? g->clave : QString()},
                           {"materia", subject},
                           {"AULA", room},
                           {"tarea", task}});
            };
            for (const Group& g : it.value()) {
                QStringList plan = weeklyPlan(g.course);
                for (int i = int(plan.size()) - 1; i > 0; --i) // Fisher-Yates on our own source
                    plan.swapItemsAt(i, m_random.below(i + 1));
                const QString room = u"A%1"_s.arg(g.room, 2, 10, QChar(u'0'));
                for (int lesson = 0; lesson < plan.size(); ++lesson) {
                    const QString& subject = plan[lesson];
                    // With six slots a day, lesson 13 falls on day 3 in period "02", from 09:45 to
                    // 10:30.
                    const int day = lesson / int(slots.size()) + 1;
                    const Slot& slot = slots[lesson % slots.size()];
                    const QString poolName = poolOf(subject, g.course);
                    // Tutor subjects go to the group's tutor. Any other subject goes to a pool
                    // member chosen by the group's ordinal, which spreads the groups over the
                    // pool.
                    const int teacher = poolName == u"TUT" ? g.tutor : teacherOf(poolName, g.ordinal);
                    const QString where = subject == u"EFI" || subject == u"PSI" ? u"GIMN"_s
                                          : subject == u"MUS"                    ? u"MUSIC"_s
                                                                                 : room;
                    row(teacher, day, slot.period, slot.start, slot.end, &g, subject, where, u"LEC"_s);
                    // Those who do not take religion have its alternative at the same hour.
                    if (subject == u"REC") {
                        // The religion hour gets a second row at the same time: VAL taught by a
                        // TEC teacher in secondary, MAE by a PT teacher otherwise, in the group's
                        // B room.
                        const bool secondary = isSecondary(g.course);
                        row(teacherOf(secondary ? u"TEC"_s : u"PT"_s, g.ordinal), day, slot.period,
                            slot.start, slot.end, &g, secondary ? u"VAL"_s : u"MAE"_s,
                            u"B%1"_s.arg(g.room, 2, 10, QChar(u'0')), u"LEC"_s);
                    }
                }
            }
            // Duties outside the lessons: break supervision, visits of families, management.
            for (int t = 0; t < m_teachers.size(); ++t) {
                // The break duty falls on day t % 5 + 1. The tutor's family hour falls on day t %
                // 4 + 1, the same weekday fillGroups prints in XHORASVISITA.
                row(t, t % 5 + 1, u"RE"_s, u"12:00"_s, u"12:30"_s, nullptr, QString(), u"PATIO"_s, u"VRE"_s);
                if (m_teachers[t].pool == u"TUT")
                    row(t, t % 4 + 1, u"07"_s, u"14:00"_s, u"15:00"_s, nullptr, QString(), QString(),
                        u"ATF"_s);
            }
            for (int day = 1; day <= 5; ++day) {
                row(director(), day, u"07"_s, u"14:00"_s, u"15:00"_s, nullptr, QString(), u"DIREC"_s,
                    u"DIR"_s);
                row(headOfStudies(), day, u"07"_s, u"14:00"_s, u"15:00"_s, nullptr, QString(), u"JEFAT"_s,
                    u"JEF"_s);
            }
            for (int t : pool(u"AL"_s)) {
                for (int day = 1; day <= 5; ++day)
                    row(t, day, u"03"_s, u"10:30"_s, u"11:15"_s, nullptr, QString(), u"AUDIC"_s, u"APO"_s);
            }
        }
    }

    // With two teachers in a pool, groups with an even ordinal get the first and odd ones the
    // second.
    int teacherOf(const QString& poolName, int ordinal) const {
        const QList<int> list = pool(poolName);
        return list[ordinal % list.size()];
    }

    // Returns null when the pupil has no enrolment that year.
    const Enrolment* enrolment(const Student& s, int year) const {
        for (const Enrolment& e : s.enrolments) {
            if (e.year == year)
                return &e;
        }
        return nullptr;
    }

    QString religionCode(const Student& s, int course) const {
        if (s.religion)
            return u"01"_s;
        return isSecondary(course) ? u"16"_s : u"17"_s;
    }

    // A second language counts only from P5 on, so a pupil with the trait shows "00" in idio2 for
    // earlier courses.
    bool takesSecondLanguage(const Student& s, int course) const { return s.secondLanguage && course >= kP5; }

    void fillHistoria(TableFiller& table) {
        for (const Student& s : std::as_const(m_students)) {
            for (const Enrolment& e : s.enrolments) {
                // Only primary enrolments of pupils with an even section trait belong to the
                // bilingual project.
                const bool bilingual = !isPreschool(e.course) && !isSecondary(e.course) && s.section % 2 == 0;
                table.add({{"numero", s.numero},
                           {"anno", schoolYear(e.year)},
                           {"codigo", kCentreCode},
                           {"etapa", stageOf(e.course)},
                           {"curso", kCourses[e.course]},
                           {"grupo", e.group},
                           {"estado", e.estado},
                           {"repe", e.repe},
                           {"idio1", u"01"_s},
                           {"idio2", takesSecondLanguage(s, e.course) ? u"02"_s : u"00"_s},
                           {"reli", religionCode(s, e.course)},
                           {"opta1", isSecondary(e.course) && s.secondLanguage ? u"02"_s : QString()},
                           {"promo", e.promo},
                           {"bilproyecto", bilingual ? u"ING001"_s : QString()},
                           {"matbil1", bilingual ? u"CN"_s : QString()},
                           {"matbil2", bilingual ? u"EP"_s : QString()},
                           {"f_alta", e.alta},
                           {"f_baja", e.baja},
                           {"m_baja", e.mBaja},
                           {"observa", e.repe ? u"Repite curso."_s : QString()},
                           {"t_apoyo", s.support ? u"Apoyo de PT y AL"_s : QString()}});
            }
        }
    }

    // Only pupils with the support trait get rows here, and years they left during the course
    // ("T") are skipped. Every other year gets a programme row and a support row. Only completed
    // primary and secondary years also get final LC and MA grades.
    void fillSupport(TableFiller& programmes, TableFiller& supports, TableFiller& supportGrades) {
        for (const Student& s : std::as_const(m_students)) {
            if (!s.support)
                continue;
            for (const Enrolment& e : s.enrolments) {
                if (e.estado == u"T")
                    continue;
                programmes.add(
                    {{"anno", startYear(e.year)},
                     {"numero", s.numero},
                     {"clave", s.acs ? u"002"_s : u"001"_s},
                     {"observa", s.acs ? u"Adaptación curricular"_s : u"Refuerzo de lectoescritura"_s}});
                supports.add({{"Numero", s.numero},
                              {"anno", startYear(e.year)},
                              {"AL", s.acs ? u"S"_s : u"N"_s},
                              {"PT", u"S"_s},
                              {"CO", s.foreign ? u"S"_s : u"N"_s},
                              {"REFU", u"S"_s},
                              {"Usabol", u"S"_s},
                              {"Usaobserva", u"S"_s},
                              {"Observacion", u"Apoyo dentro del aula dos sesiones semanales."_s}});
                if (e.year == kCurrentYear || isPreschool(e.course))
                    continue;
                for (const QString& area : {u"LC"_s, u"MA"_s}) {
                    supportGrades.add({{"numero", s.numero},
                                       {"anno", startYear(e.year)},
                                       {"curso", kCourses[e.course]},
                                       {"eval", u"F"_s},
                                       {"apoyo", u"PT"_s},
                                       {"area", area},
                                       {"nota", grade(s.ability)},
                                       {"observa", u"Avanza con ayuda en las tareas adaptadas."_s}});
                }
            }
        }
    }

    void fillGroups(TableFiller& table) {
        for (const QList<Group>& groups : std::as_const(m_groups)) {
            for (const Group& g : groups) {
                const Teacher& tutor = m_teachers[g.tutor];
                // The tutor's index modulo 4 picks the visiting day, so it matches the tutor's
                // family hour: tutor 6 gives index 2, "miércoles", and the timetable puts that
                // hour on day 3.
                const int visitDay = int(g.tutor % 4);
                table.add({{"anno", startYear(g.year)},
                           {"clave", g.clave},
                           {"codigo", kCentreCode},
                           {"curso", kCourses[g.course]},
                           {"etapa", stageOf(g.course)},
                           {"literal", g.literal},
                           {"turno", u"M"_s},
                           {"xtutor", tutor.person.fullName()},
                           {"dni", tutor.dni},
                           {"XHORASVISITA", u"Los %1 de 14:00 a 15:00"_s.arg(kWeekDays[visitDay])},
                           {"evaluaespe", isPreschool(g.course)}});
            }
        }
    }

    // The rural option changes only the centre's name and type, plus the lcra and letracra tables
    // build() adds.
    QString centreName() const { return m_ruralGrouped ? kRuralCentreName : kCentreName; }
    // A rural grouped school is of type "021"; the ordinary one keeps the generic "CEI".
    QString centreType() const { return m_ruralGrouped ? u"021"_s : u"CEI"_s; }

    // A single row; only the name and type follow the rural option.
    void fillCentre(TableFiller& table) {
        table.add({{"codigo", kCentreCode},
                   {"deno", centreName()},
                   {"domi", u"C/ Real, 14"_s},
                   {"codp", u"37510"_s},
                   {"loca", u"Villanueva de la Peña"_s},
                   {"muni", u"Villanueva de la Peña"_s},
                   {"prov", kProvince},
                   {"cloc", u"370850001"_s},
                   {"cmun", u"37085"_s},
                   {"CRCT", u"N"_s},
                   {"tfno", u"923451200"_s},
                   {"fax", u"923451201"_s},
                   {"email", u"99000001@educa.valdoria.es"_s},
                   {"web", u"https://ceipvirgendelapena.centros.valdoria.es"_s},
                   {"nif", u"Q3768001J"_s},
                   {"tipocen", u"P"_s},
                   {"tipo", centreType()},
                   {"bilin", u"S"_s},
                   {"idio2", u"02"_s},
                   {"idio2ciclo3", u"S"_s},
                   {"F_AUTID2", QDate(2019, 9, 1)},
                   {"PRACTICUM", u"N"_s}});
    }

    // One row per teacher in creation order; the CIE and TEC pools get the other body code in both
    // CUERPO and NRGP. The entry date lies between 1 September of the year the teacher turns 23
    // (never before 1990) and 1 September 2024. F_POS is 1 September of that entry year, never
    // before 2018.
    void fillTeachers(TableFiller& table) {
        for (int i = 0; i < m_teachers.size(); ++i) {
            const Teacher& t = m_teachers[i];
            const names::Town& town = names::towns().at(t.town);
            const bool secondaryBody = t.pool == u"CIE" || t.pool == u"TEC";
            const QDate joined =
                m_random.dateBetween(QDate(std::max(t.birth.year() + 23, 1990), 9, 1), QDate(2024, 9, 1));
            table.add(
                {{"ACR_DIR", i == director()},
                 {"ape1", t.person.ape1},
                 {"ape2", t.person.ape2},
                 {"codigo", kCentreCode},
                 {"CODP", town.postCode},
                 {"CUERPO", secondaryBody ? u"0590"_s : u"0597"_s},
                 {"DEDI", u"01"_s},
                 {"TIPODOCU", u"1"_s},
                 {"dni", t.dni},
                 {"DOMI", u"%1, %2"_s.arg(m_random.pick(names::streets())).arg(m_random.between(1, 40))},
                 {"EMAIL", names::asciiLower(t.person.nomb + u' ' + t.person.ape1) + u"@educa.valdoria.es"_s},
                 {"ESP_ACC", t.speciality},
                 {"ESP_TIT", t.speciality},
                 {"EST_ACC", u"01"_s},
                 {"F_ICUE", joined},
                 {"F_NACI", t.birth},
                 {"F_POS", QDate(std::max(joined.year(), 2018), 9, 1)},
                 {"FOR_ACC", u"01"_s},
                 {"LIBRE4", false},
                 {"LOC_NAC", names::towns().at((t.town + 2) % 6).name},
                 {"LOCA", town.name},
                 {"NACION", kSpain},
                 {"nomb", t.person.nomb},
                 {"NRGP", t.dni.left(8) + u"02A"_s + (secondaryBody ? u"0590"_s : u"0597"_s)},
                 {"PAI_NAC", kSpain},
                 {"PRV_NAC", kProvince},
                 {"PRV_RES", kProvince},
                 {"sexo", t.person.male ? u"H"_s : u"M"_s},
                 {"SIT_ADM", m_random.chance(75) ? u"01"_s : u"02"_s},
                 {"TFNO", t.phone},
                 {"COMPAR", u"N"_s},
                 {"JCOM", u"N"_s},
                 {"estado", u"A"_s}});
        }
    }

    // Moves ability up or down by at most one and clamps it: ability 0 gives IN or SU, ability 4
    // gives NT or SB, and ability 2 gives SU, BI or NT.
    QString grade(int ability) {
        const int value = std::clamp(ability + m_random.between(-1, 1), 0, 4);
        return kGrades[value];
    }

    // Both lists draw from the catalogue fillObservations writes. The codes they share, 01, 07 and
    // 12, are exactly the type C rows there.
    QString observationCode(bool preschool) {
        static const QStringList school{u"01"_s, u"02"_s, u"03"_s, u"04"_s, u"05"_s, u"06"_s,
                                        u"07"_s, u"08"_s, u"09"_s, u"10"_s, u"11"_s, u"12"_s};
        static const QStringList infant{u"01"_s, u"07"_s, u"12"_s, u"20"_s,
                                        u"21"_s, u"22"_s, u"23"_s, u"24"_s};
        return m_random.pick(preschool ? infant : school);
    }

    // The grade columns that a student takes in a course; "**" for an area not taken.
    QList<std::pair<const char*, QString>> areaGrades(const Student& s, int course) {
        // Secondary grades the seven core areas, the two subjects that differ between S1 and S2,
        // and o1o only with the second language. Primary grades eight areas, reo only for religion
        // pupils, le2o from P5 for language pupils, o2o in P6 and o1o from P3. Any area a pupil
        // does not take gets "**".
        QList<std::pair<const char*, QString>> grades;
        auto graded = [&](const char* field) { grades.append({field, grade(s.ability)}); };
        auto notTaken = [&](const char* field) { grades.append({field, u"**"_s}); };
        if (isSecondary(course)) {
            for (const char* f : {"cno", "cso", "lco", "mao", "le1o", "efo", "reo"})
                graded(f);
            graded(course == kS1 ? "epo" : "muo");
            graded(course == kS1 ? "teo" : "eco");
            s.secondLanguage ? graded("o1o") : notTaken("o1o");
        } else {
            for (const char* f : {"cno", "cso", "efo", "lco", "le1o", "mao", "epo", "muo"})
                graded(f);
            s.religion ? graded("reo") : notTaken("reo");
            if (course >= kP5)
                takesSecondLanguage(s, course) ? graded("le2o") : notTaken("le2o");
            if (course == kP6)
                graded("o2o");
            if (course >= kP3)
                graded("o1o");
        }
        return grades;
    }

    static QString measureField(const char* gradeField) {
        // A grade column's measure column has the same name with its last letter changed to m:
        // "lco" gives "lcm", "le1o" gives "le1m".
        QString name = QString::fromLatin1(gradeField);
        name.back() = u'm';
        return name;
    }

    void fillEval(TableFiller& eval, TableFiller& promotions, TableFiller& competences,
                  TableFiller& performance, TableFiller& integration, TableFiller& honours) {
        static const QStringList remarks{u"Debe reforzar la lectura comprensiva."_s,
                                         u"Ha mejorado su hábito de estudio."_s,
                                         u"Conviene revisar la agenda a diario."_s};
        // For every non-pre-school enrolment and every evaluation held before any leave date,
        // writes an eval.dbf row plus the competence, performance and integration rows. Completed
        // years then also get promotion and recovery rows in secondary, and honours in P6.
        for (const Student& s : std::as_const(m_students)) {
            for (const Enrolment& e : s.enrolments) {
                if (isPreschool(e.course))
                    continue;
                const QString course = kCourses[e.course];
                const QStringList evaluations = evaluationsOf(e.year);
                QHash<QString, QString> finalGrades;
                for (const QString& n : evaluations) {
                    // A student who left has the evaluations held before leaving.
                    if (e.baja.isValid() && evaluationDate(e.year, n) >= e.baja)
                        continue;
                    // Grades are drawn again for each evaluation, so terms differ from one
                    // another. The final ones are kept for the recovery and honours rows.
                    const auto grades = areaGrades(s, e.course);
                    QMap<QString, QVariant> row;
                    row.insert(u"codigo"_s, kCentreCode);
                    row.insert(u"numero"_s, s.numero);
                    row.insert(u"etapa"_s, stageOf(e.course));
                    row.insert(u"anno"_s, schoolYear(e.year));
                    row.insert(u"curso"_s, course);
                    row.insert(u"n_eval"_s, n);
                    row.insert(u"f_eval"_s, evaluationDate(e.year, n));
                    for (const auto& [field, value] : grades) {
                        row.insert(QString::fromLatin1(field), value);
                        // A failed area gets the measure "RE" about half the time.
                        if (value == u"IN" && m_random.chance(50))
                            row.insert(measureField(field), u"RE"_s);
                        if (n == u"F")
                            finalGrades.insert(QString::fromLatin1(field), value);
                    }
                    // ACS pupils get ACS in the language and mathematics measure columns,
                    // replacing any RE set just above.
                    if (s.acs) {
                        row.insert(u"lcm"_s, u"ACS"_s);
                        row.insert(u"mam"_s, u"ACS"_s);
                    }
                    if (m_random.chance(40)) {
                        // Two or four codes are drawn. removeDuplicates keeps the first of each
                        // repeat and closes the gaps, so only the leading fields are filled, and
                        // never more than the four listed.
                        QStringList codes{observationCode(false), observationCode(false)};
                        if (m_random.chance(50))
                            codes << observationCode(false) << observationCode(false);
                        // A teacher gives a student each observation once, the codes packed in front.
                        codes.removeDuplicates();
                        const char* const fields[] = {"loo", "lom", "lvo", "lvm"};
                        for (qsizetype i = 0; i < codes.size(); ++i)
                            row.insert(QString::fromLatin1(fields[i]), codes.at(i));
                    }
                    if (n == u"F")
                        row.insert(u"dec_prm"_s, e.promo);
                    if (m_random.chance(10))
                        row.insert(u"OBSERVA1"_s, m_random.pick(remarks));
                    // fj, fnj and retra are stored as digit strings, not numbers.
                    row.insert(u"fj"_s, QString::number(m_random.below(7)));
                    row.insert(u"fnj"_s, QString::number(m_random.chance(80) ? 0 : m_random.between(1, 3)));
                    row.insert(u"retra"_s, QString::number(m_random.below(4)));
                    eval.addRow(row);

                    // Competence rows come from the final evaluation of past years and from the
                    // first evaluation of the current year, its only one.
                    const bool competenceRow = n == u"F" || e.year == kCurrentYear;
                    if (competenceRow) {
                        QMap<QString, QVariant> c{{u"numero"_s, s.numero},
                                                  {u"anno"_s, startYear(e.year)},
                                                  {u"curso"_s, course},
                                                  {u"eval"_s, n}};
                        for (int i = 1; i <= 8; ++i)
                            c.insert(u"C%1"_s.arg(i), grade(s.ability));
                        competences.addRow(c);
                    }
                    if (m_random.chance(8)) {
                        performance.add(
                            {{"numero", s.numero},
                             {"anno", startYear(e.year)},
                             {"curso", course},
                             {"eval", n},
                             {"valren",
                              s.ability >= 2
                                  ? u"Rendimiento satisfactorio; progresa adecuadamente."_s
                                  : u"Rendimiento bajo; necesita más constancia en el estudio."_s}});
                    }
                    // Integration notes go only to foreign pupils who came from another school, in
                    // about half of their evaluations.
                    if (!s.origin.isEmpty() && s.foreign && m_random.chance(50)) {
                        integration.add(
                            {{"numero", s.numero},
                             {"anno", startYear(e.year)},
                             {"curso", course},
                             {"eval", n},
                             {"integra",
                              u"Buena integración en el grupo; participa en las actividades del centro."_s}});
                    }
                }
                // Promotion, recovery and honours rows need a completed year that the pupil did
                // not leave.
                if (e.year == kCurrentYear || e.estado == u"T")
                    continue;

                if (isSecondary(e.course)) {
                    const bool repeats = e.promo == u"NP";
                    // There are three outcomes. A repeater fails both calls. A few others fail the
                    // ordinary call and pass the extraordinary one. The rest pass the ordinary
                    // call and leave the extraordinary one blank.
                    const bool recovers = !repeats && m_random.chance(10);
                    promotions.add({{"numero", s.numero},
                                    {"anno", schoolYear(e.year)},
                                    {"curso", course},
                                    {"ordinaria", repeats || recovers ? u"NP"_s : u"P"_s},
                                    {"extraordinaria", repeats    ? u"NP"_s
                                                       : recovers ? u"P"_s
                                                                  : QString()}});
                    // The recovery row copies only the final IN grades, which stay IN for a
                    // repeater and become SU for a pupil who recovers. It is dated a week after
                    // the final evaluation.
                    if (repeats || recovers) {
                        QMap<QString, QVariant> row{{u"codigo"_s, kCentreCode},
                                                    {u"numero"_s, s.numero},
                                                    {u"etapa"_s, u"S"_s},
                                                    {u"anno"_s, schoolYear(e.year)},
                                                    {u"curso"_s, course},
                                                    {u"n_eval"_s, u"R"_s},
                                                    {u"f_eval"_s, evaluationDate(e.year, u"R"_s)}};
                        for (auto it = finalGrades.cbegin(); it != finalGrades.cend(); ++it) {
                            if (it.value() == u"IN")
                                row.insert(it.key(), repeats ? u"IN"_s : u"SU"_s);
                        }
                        row.insert(u"dec_prm"_s, repeats ? u"NP"_s : u"P"_s);
                        eval.addRow(row);
                    }
                }
                // Only P6 pupils of top ability get an honours row. Each area is marked "S" only
                // if its final grade was SB.
                if (e.course == kP6 && s.ability == 4) {
                    honours.add({{"numero", s.numero},
                                 {"anno", startYear(e.year)},
                                 {"CN", finalGrades.value(u"cno"_s) == u"SB" ? u"S"_s : QString()},
                                 {"LC", finalGrades.value(u"lco"_s) == u"SB" ? u"S"_s : QString()},
                                 {"MA", finalGrades.value(u"mao"_s) == u"SB" ? u"S"_s : QString()},
                                 {"ID1", finalGrades.value(u"le1o"_s) == u"SB" ? u"S"_s : QString()}});
                }
            }
        }
    }

    void fillIndividualEvaluations(TableFiller& third, TableFiller& sixth) {
        static const QStringList words{u"INSUFICIENTE"_s, u"SUFICIENTE"_s, u"BIEN"_s, u"NOTABLE"_s,
                                       u"SOBRESALIENTE"_s};
        // Only completed years the pupil did not leave count. P3 gets a word and P6 a mark out of
        // 10, both dated 20 May of the year after the start year. Level 2 gives a mark of 6 or 7,
        // and level 4 gives 10 after clamping.
        for (const Student& s : std::as_const(m_students)) {
            for (const Enrolment& e : s.enrolments) {
                if (e.year == kCurrentYear || e.estado == u"T")
                    continue;
                const QDate date = QDate(e.year + 1, 5, 20);
                const int level = std::clamp(s.ability + m_random.between(-1, 1), 0, 4);
                if (e.course == kP3) {
                    third.add({{"numero", s.numero},
                               {"anno", startYear(e.year)},
                               {"cuali", words[level]},
                               {"fecha", date}});
                } else if (e.course == kP6) {
                    const int mark = std::clamp(2 * level + m_random.between(2, 3), 0, 10);
                    // A partial result is a whole 0 to 10 or one digit with one decimal.
                    auto partial = [this, level] {
                        // For level 2 the whole part is 5 to 7, giving for example "6,4". A whole
                        // part of 10 is written as "10", with no decimals.
                        const int whole = std::clamp(2 * level + m_random.between(1, 3), 1, 10);
                        const int tenth = m_random.below(10);
                        return whole == 10 ? u"10"_s : u"%1,%2"_s.arg(whole).arg(tenth);
                    };
                    sixth.add({{"anno", startYear(e.year)},
                               {"numero", s.numero},
                               {"cali", QString::number(mark)},
                               {"fecha", date},
                               {"CMAT", partial()},
                               {"CLEN", partial()},
                               {"CCT", partial()}});
                }
            }
        }
    }

    void fillCompetenceCatalogue(TableFiller& scale, TableFiller& texts) {
        static const QStringList words{u"Insuficiente"_s, u"Suficiente"_s, u"Bien"_s, u"Notable"_s,
                                       u"Sobresaliente"_s};
        // For each stage, writes the law "6" scale taken from kGrades, the three levels of law "5"
        // and one unused expression of law "4". The competence names follow: eight under law "6"
        // and seven under law "5", keyed "01" onward.
        for (const QString& stage : {u"P"_s, u"S"_s}) {
            for (int i = 0; i < kGrades.size(); ++i) {
                scale.add({{"expresion", kGrades[i]},
                           {"descripcion", words[i]},
                           {"etapa", stage},
                           {"ley", u"6"_s},
                           {"orden", i + 1},
                           {"utilizado", u"S"_s}});
            }
            const QList<std::pair<QString, QString>> former{
                {u"I"_s, u"Iniciado"_s}, {u"M"_s, u"Medio"_s}, {u"A"_s, u"Avanzado"_s}};
            for (int i = 0; i < former.size(); ++i) {
                scale.add({{"expresion", former[i].first},
                           {"descripcion", former[i].second},
                           {"etapa", stage},
                           {"ley", u"5"_s},
                           {"orden", i + 1},
                           {"utilizado", u"S"_s}});
            }
            scale.add({{"expresion", u"PA"_s},
                       {"descripcion", u"Poco adecuado"_s},
                       {"etapa", stage},
                       {"ley", u"4"_s},
                       {"orden", 1},
                       {"utilizado", u"N"_s}});
        }
        const QStringList current{
            u"Competencia en comunicación lingüística"_s,
            u"Competencia plurilingüe"_s,
            u"Competencia matemática y competencia en ciencia, tecnología e ingeniería"_s,
            u"Competencia digital"_s,
            u"Competencia personal, social y de aprender a aprender"_s,
            u"Competencia ciudadana"_s,
            u"Competencia emprendedora"_s,
            u"Competencia en conciencia y expresión culturales"_s};
        const QStringList former{u"Comunicación lingüística"_s,
                                 u"Competencia matemática y competencias básicas en ciencia y tecnología"_s,
                                 u"Competencia digital"_s,
                                 u"Aprender a aprender"_s,
                                 u"Competencias sociales y cívicas"_s,
                                 u"Sentido de iniciativa y espíritu emprendedor"_s,
                                 u"Conciencia y expresiones culturales"_s};
        for (const QString& stage : {u"P"_s, u"S"_s}) {
            for (int i = 0; i < current.size(); ++i)
                texts.add({{"Clave", u"%1"_s.arg(i + 1, 2, 10, QChar(u'0'))},
                           {"Deno", current[i]},
                           {"Etapa", stage},
                           {"Ley", u"6"_s}});
            for (int i = 0; i < former.size(); ++i)
                texts.add({{"Clave", u"%1"_s.arg(i + 1, 2, 10, QChar(u'0'))},
                           {"Deno", former[i]},
                           {"Etapa", stage},
                           {"Ley", u"5"_s}});
        }
    }

    void fillEvaluationDates(TableFiller& table) {
        // Dates for every evaluation of every year and course, the current year included, even
        // though eval.dbf holds only the first evaluation of the current year. Secondary courses
        // also get the extraordinary "R".
        for (int year = kFirstYear; year <= kCurrentYear; ++year) {
            for (int course = 0; course < kCourses.size(); ++course) {
                QStringList evaluations{u"1"_s, u"2"_s, u"3"_s, u"F"_s};
                if (isSecondary(course))
                    evaluations << u"R"_s;
                for (const QString& n : evaluations) {
                    table.add({{"anno", schoolYear(year)},
                               {"etapa", stageOf(course)},
                               {"curso", kCourses[course]},
                               {"evaluacion", n},
                               {"fecha", evaluationDate(year, n)}});
                }
            }
        }
    }

    void fillPosts(TableFiller& table) {
        // The three posts are keyed "001" to "003", with reduction hours of 10, 7.5 and 5 and the
        // same term of office.
        const QList<std::pair<QString, int>> posts{
            {u"001"_s, director()}, {u"002"_s, headOfStudies()}, {u"003"_s, secretary()}};
        const QList<double> hours{10.0, 7.5, 5.0};
        for (int i = 0; i < posts.size(); ++i) {
            table.add({{"clave", posts[i].first},
                       {"dni", m_teachers[posts[i].second].dni},
                       {"codigo", kCentreCode},
                       {"H_REDU", hours[i]},
                       {"f_ini", QDate(2024, 7, 1)},
                       {"f_fin", QDate(2028, 6, 30)},
                       {"sector", u"01"_s}});
        }
    }

    void fillObservations(TableFiller& table) {
        // The catalogue that observationCode draws from. Codes 20 to 24, of type I, are drawn only
        // for pre-school.
        static const QList<std::tuple<QString, QString, QString>> rows{
            {u"01"_s, u"Muestra interés y participa activamente en clase."_s, u"C"_s},
            {u"02"_s, u"Trabaja con constancia y presenta sus tareas con orden."_s, u"A"_s},
            {u"03"_s, u"Debe mejorar la atención y la concentración."_s, u"A"_s},
            {u"04"_s, u"Necesita reforzar la lectura comprensiva."_s, u"A"_s},
            {u"05"_s, u"Progresa adecuadamente en cálculo y resolución de problemas."_s, u"A"_s},
            {u"06"_s, u"Debe entregar las tareas en la fecha indicada."_s, u"A"_s},
            {u"07"_s, u"Se relaciona bien con sus compañeros y compañeras."_s, u"C"_s},
            {u"08"_s, u"Sus faltas de asistencia dificultan su progreso."_s, u"A"_s},
            {u"09"_s, u"Ha mejorado notablemente respecto a la evaluación anterior."_s, u"A"_s},
            {u"10"_s, u"Se recomienda leer en casa al menos veinte minutos diarios."_s, u"A"_s},
            {u"11"_s, u"Se expresa oralmente con claridad y vocabulario adecuado."_s, u"A"_s},
            {u"12"_s, u"Necesita ayuda para organizar su material escolar."_s, u"C"_s},
            {u"20"_s, u"Se adapta con facilidad a la rutina del aula."_s, u"I"_s},
            {u"21"_s, u"Muestra autonomía en los hábitos de higiene y alimentación."_s, u"I"_s},
            {u"22"_s, u"Participa con gusto en las actividades de grupo."_s, u"I"_s},
            {u"23"_s, u"Está adquiriendo el control del trazo."_s, u"I"_s},
            {u"24"_s, u"Le cuesta respetar el turno de palabra."_s, u"I"_s},
        };
        for (const auto& [code, text, type] : rows)
            table.add({{"codigo", code}, {"texto", text}, {"tipo", type}});
    }

    void fillComplementaryLanguage(TableFiller& config, TableFiller& enrolled) {
        // P3 and P4 are configured for the language in every year. Pupils with the second-language
        // trait get a row for each P3 or P4 year they did not leave, with marks of 3 to 10 around
        // 5 plus their ability; in the current year only ev1 is filled.
        for (int year = kFirstYear; year <= kCurrentYear; ++year) {
            for (const QString& course : {u"P3"_s, u"P4"_s})
                config.add({{"anno", startYear(year)}, {"curso", course}, {"idioma", u"02"_s}});
        }
        for (const Student& s : std::as_const(m_students)) {
            for (const Enrolment& e : s.enrolments) {
                if ((e.course != kP3 && e.course != kP3 + 1) || e.estado == u"T" || !s.secondLanguage)
                    continue;
                auto mark = [this, &s] {
                    return QString::number(std::clamp(5 + s.ability + m_random.between(-1, 1), 3, 10));
                };
                const bool past = e.year < kCurrentYear;
                enrolled.add({{"numero", s.numero},
                              {"anno", startYear(e.year)},
                              {"curso", kCourses[e.course]},
                              {"ev1", mark()},
                              {"ev2", past ? mark() : QString()},
                              {"ev3", past ? mark() : QString()},
                              {"evf", past ? mark() : QString()}});
            }
        }
    }

    // A small picture as Base64 PNG: the shield (a mountain under a sky) and the logo (stripes).
    static QString picture(int width, int height, bool shield) {
        // Draws pixel by pixel into a transparent image, leaving pixels outside the outline
        // transparent, and returns the PNG as Base64 text for the vdrescudologo memo columns.
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        const QColor sky(38, 84, 160), rock(120, 96, 70), gold(220, 170, 40), red(178, 34, 52);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                QColor colour;
                if (shield) {
                    // The outline narrows in the lower third to a point.
                    const int inset =
                        y > height * 2 / 3 ? (y - height * 2 / 3) * width / (height * 2 / 3) : 0;
                    // For the 64 by 72 shield the lower third starts at row 48. At row 71 the
                    // inset is 23 × 64 / 48 = 30, which leaves columns 30 to 33.
                    if (x < inset || x >= width - inset)
                        continue;
                    const int peak = std::abs(x - width / 2);
                    // Rows below a line that is highest at the centre column are rock, which draws
                    // the mountain. Above that line, the top eighth is gold and the rest is sky.
                    colour = y > height / 3 + peak / 2 ? rock : (y < height / 8 ? gold : sky);
                } else {
                    // Horizontal bands a quarter of the height each, alternating red and gold,
                    // with a sky square as tall as the image on the left. For 160 by 40 that gives
                    // bands of ten rows, and columns 0 to 39 are sky.
                    colour = (y * 4 / height) % 2 == 0 ? red : gold;
                    if (x < height)
                        colour = sky;
                }
                image.setPixelColor(x, y, colour);
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QString::fromLatin1(png.toBase64());
    }

    void fillPictures(TableFiller& table) {
        table.add(
            {{"codigo", kCentreCode}, {"escudo", picture(64, 72, true)}, {"logo", picture(160, 40, false)}});
    }

    void fillPreschool(TableFiller& gradesTable, TableFiller& abilities, TableFiller& types,
                       TableFiller& stored, TableFiller& observations) {
        // Writes the pre-school grade words, the three areas with four abilities and one overall
        // ability each, and an unused fourth area. Then, for every pre-school enrolment and
        // evaluation, it writes one grade row per ability and one observation row.
        const QList<std::tuple<QString, QString, bool>> gradeWords{
            {u"NI"_s, u"No iniciado"_s, true},
            {u"EP"_s, u"En proceso"_s, true},
            {u"C"_s, u"Conseguido"_s, true},
            {u"CA"_s, u"Conseguido ampliamente"_s, true},
            {u"NE"_s, u"No evaluado"_s, false}};
        for (int i = 0; i < gradeWords.size(); ++i) {
            const auto& [code, text, offered] = gradeWords[i];
            gradesTable.add(
                {{"literal_corto", code}, {"literal_largo", text}, {"orden", i + 1}, {"estado", offered}});
        }
        struct Area {
            QString code, shortName, name;
            QStringList abilities;
        };
        const QList<Area> areas{
            {u"01"_s,
             u"Crecimiento"_s,
             u"Crecimiento en armonía"_s,
             {u"Conoce su cuerpo y sus posibilidades de movimiento."_s,
              u"Identifica y expresa sus emociones."_s,
              u"Adquiere hábitos de higiene, alimentación y descanso."_s,
              u"Colabora en las tareas del aula."_s}},
            {u"02"_s,
             u"Entorno"_s,
             u"Descubrimiento y exploración del entorno"_s,
             {u"Observa y describe los elementos del entorno."_s,
              u"Agrupa y ordena objetos por sus cualidades."_s, u"Cuenta y reconoce cantidades."_s,
              u"Muestra curiosidad por los animales y las plantas."_s}},
            {u"03"_s,
             u"Comunicación"_s,
             u"Comunicación y representación de la realidad"_s,
             {u"Se expresa oralmente con claridad."_s, u"Escucha y comprende cuentos y relatos."_s,
              u"Se inicia en la lectura y la escritura."_s,
              u"Disfruta con la música, el dibujo y la dramatización."_s}},
        };
        QList<std::pair<QString, QString>> catalogue; // (type, ability code) offered to I3..I5
        for (int a = 0; a < areas.size(); ++a) {
            const Area& area = areas[a];
            types.add({{"tipo", area.code},
                       {"orden", a + 1},
                       {"litcort", area.shortName},
                       {"literal", area.name},
                       {"utilizado", u"S"_s}});
            for (int i = 0; i < area.abilities.size(); ++i) {
                // Ability codes join the area number with a two-digit position, so area 01 gets
                // "101" to "104". Its overall judgement is "199", asked for only at F.
                const QString code = u"%1%2"_s.arg(a + 1).arg(i + 1, 2, 10, QChar(u'0'));
                abilities.add({{"tipo", area.code},
                               {"codihabi", code},
                               {"literal", area.abilities[i]},
                               {"orden", i + 1},
                               {"utilizado", u"S"_s},
                               {"b1", u"S"_s},
                               {"b2", u"S"_s},
                               {"b3", u"S"_s},
                               {"b4", u"N"_s},
                               {"b5", u"N"_s},
                               {"b6", u"N"_s}});
                catalogue.append({area.code, code});
            }
            // An overall judgement asked for at the final evaluation only.
            const QString overall = u"%1%2"_s.arg(a + 1).arg(99);
            abilities.add({{"tipo", area.code},
                           {"codihabi", overall},
                           {"literal", u"Valoración global del área."_s},
                           {"orden", 99},
                           {"utilizado", u"S"_s},
                           {"evaluacion", u"F"_s},
                           {"b1", u"S"_s},
                           {"b2", u"S"_s},
                           {"b3", u"S"_s},
                           {"b4", u"N"_s},
                           {"b5", u"N"_s},
                           {"b6", u"N"_s}});
        }
        types.add({{"tipo", u"04"_s},
                   {"orden", 4},
                   {"litcort", u"Religión"_s},
                   {"literal", u"Religión / Atención educativa"_s},
                   {"utilizado", u"N"_s}});

        static const QStringList words{u"NI"_s, u"EP"_s, u"C"_s, u"CA"_s};
        for (const Student& s : std::as_const(m_students)) {
            for (const Enrolment& e : s.enrolments) {
                if (!isPreschool(e.course) || e.estado == u"T")
                    continue;
                const QString report = QString::number(e.course + 1); // I3 "1", I4 "2", I5 "3"
                for (const QString& n : evaluationsOf(e.year)) {
                    // At F the overall codes are added, built from the last digit of the area
                    // code: "01" gives "199", matching what the abilities table holds.
                    QList<std::pair<QString, QString>> items = catalogue;
                    if (n == u"F") {
                        for (const Area& area : areas)
                            items.append({area.code, area.code.right(1) + u"99"_s});
                    }
                    for (const auto& [type, ability] : items) {
                        // ability × 3 / 4 squeezes 0 to 4 into 0 to 3 (4 gives 3, 2 gives 1). The
                        // result is then moved by at most one and clamped to the four words.
                        const int level = std::clamp(s.ability * 3 / 4 + m_random.between(-1, 1), 0, 3);
                        stored.add({{"numero", s.numero},
                                    {"anno", startYear(e.year)},
                                    {"curso", kCourses[e.course]},
                                    {"grupo", e.group},
                                    {"tipohabi", type},
                                    {"habilidad", ability},
                                    {"eval", n},
                                    {"nota", words[level]},
                                    {"tipoinforme", report}});
                    }
                    QStringList codes;
                    // Draws zero to four codes. resize(4) pads with empty strings, so ob1 to ob4
                    // can always be indexed.
                    const int count = m_random.below(5);
                    for (int i = 0; i < count; ++i)
                        codes << observationCode(true);
                    codes.resize(4);
                    observations.add({{"numero", s.numero},
                                      {"curso", kCourses[e.course]},
                                      {"grupo", e.group},
                                      {"anno", startYear(e.year)},
                                      {"eval", n},
                                      {"ob1", codes[0]},
                                      {"ob2", codes[1]},
                                      {"ob3", codes[2]},
                                      {"ob4", codes[3]},
                                      {"fj", QString::number(m_random.below(8))},
                                      {"fnj", QString::number(m_random.chance(85) ? 0 : 1)},
                                      {"retra", QString::number(m_random.below(3))}});
                }
            }
        }
    }

    void fillCentres(TableFiller& centres, TableFiller& moves) {
        // The school itself comes first, with the same name and type as D_gene.dbf, followed by
        // the seven other centres.
        const QList<std::tuple<QString, QString, QString, QString>> schools{
            {kCentreCode, centreName(), u"Villanueva de la Peña"_s, centreType()},
            {u"99000002"_s, u"CEIP Río Tormes"_s, u"Ciudad de Valdoria"_s, u"CEI"_s},
            {u"99000003"_s, u"IES Valle del Duero"_s, u"Ciudad de Valdoria"_s, u"IES"_s},
            {u"99000004"_s, u"CRA Tierra de Campos"_s, u"Castrillo de Arriba"_s, u"CRA"_s},
            {u"99000005"_s, u"CEIP Las Eras"_s, u"Torremocha del Río"_s, u"CEI"_s},
            {u"99000006"_s, u"IES Sierra de Francia"_s, u"Carbajosa de la Sierra"_s, u"IES"_s},
            {u"99000007"_s, u"CEIP Los Almendros"_s, u"Ciudad de Valdoria"_s, u"CEI"_s},
            {u"99000008"_s, u"Colegio El Pinar"_s, u"Ciudad de Valdoria"_s, u"CPR"_s},
        };
        for (const auto& [code, name, town, type] : schools) {
            centres.add({{"c_ofic", code},
                         {"deno", name},
                         {"domi", m_random.pick(names::streets())},
                         {"loca", town},
                         {"prov", kProvince},
                         {"tipo", type}});
        }
        // A move row with key "1" goes to each pupil with an origin and one with key "2" to each
        // former pupil with a destination. Kind 2 leavers ("22") have no destination and get no
        // "2" row.
        for (const Student& s : std::as_const(m_students)) {
            if (!s.origin.isEmpty()) {
                const Enrolment& first = s.enrolments.first();
                moves.add({{"NUMERO", s.numero},
                           {"CLAVE", u"1"_s},
                           {"CENTRO", s.origin},
                           {"CODIGO", kCentreCode},
                           {"CUR_ALTA", kCourses[first.course]},
                           {"F_ALTA", first.alta},
                           {"OBSERVA", u"Expediente recibido del centro de origen."_s}});
            }
            if (s.former && !s.destination.isEmpty()) {
                const Enrolment& last = s.enrolments.last();
                moves.add({{"NUMERO", s.numero},
                           {"CLAVE", u"2"_s},
                           {"CENTRO", s.destination},
                           {"CODIGO", kCentreCode},
                           {"CUR_BAJA", kCourses[last.course]},
                           {"F_BAJA", last.baja},
                           {"M_BAJA", s.leaveReason}});
            }
        }
    }

    void fillServices(TableFiller& table) {
        // One row per service and enrolment year, including the years of former pupils. Service
        // "02" follows the rural trait, which makeStudents may have set after newStudent.
        for (const Student& s : std::as_const(m_students)) {
            for (const Enrolment& e : s.enrolments) {
                if (s.lunch)
                    table.add({{"numero", s.numero}, {"anno", startYear(e.year)}, {"clave", u"01"_s}});
                if (s.rural)
                    table.add({{"numero", s.numero}, {"anno", startYear(e.year)}, {"clave", u"02"_s}});
                if (s.earlyMorning)
                    table.add({{"numero", s.numero}, {"anno", startYear(e.year)}, {"clave", u"03"_s}});
            }
        }
    }

    // The year in which the student began the stage whose first course is `firstCourse` (P1, S1),
    // counted back from the first enrolment on record; 0 when the student never reached it.
    static int stageStart(const Student& s, int firstCourse) {
        // A first enrolment in P2 in 2023 gives a primary start of 2022, before the first year on
        // record. A pupil whose enrolments all lie below firstCourse gives 0.
        for (const Enrolment& e : s.enrolments) {
            if (e.course >= firstCourse)
                return e.year - (e.course - firstCourse);
        }
        return 0;
    }

    // One record number per student and stage begun (primary, lower secondary), opened under the
    // law of the stage's first year; numbered per year ("21" + four digits for 2021). Every student
    // who reached primary has a school-book number.
    void fillRecordNumbers(TableFiller& records, TableFiller& books) const {
        // N_EXP counts records per start year, so the third record opened for 2024 is "240003".
        // Book numbers step by seven in pupil order: "SA 403107", "SA 403114" and so on.
        QMap<int, int> opened; // records opened per year
        int book = 0;
        for (const Student& s : std::as_const(m_students)) {
            // Pupils who never reached P1 get neither a record nor a book. Any pupil who reached
            // S1 also reached P1, so secondary pupils always pass this check.
            if (stageStart(s, kP1) == 0)
                continue;
            for (const auto& [stage, first] : {std::pair{u"P"_s, kP1}, std::pair{u"S"_s, kS1}}) {
                const int year = stageStart(s, first);
                if (year == 0)
                    continue;
                // LEY comes from rutinas::leyCurso for the stage's first course and start year.
                records.add({{"NUMERO", s.numero},
                             {"ETAPA", stage},
                             {"LEY", rutinas::leyCurso(kCourses[first], QString::number(year))},
                             {"F_EXP", QDate(year, 9, 8)},
                             {"N_EXP", u"%1%2"_s.arg(year % 100, 2, 10, QChar(u'0'))
                                           .arg(++opened[year], 4, 10, QChar(u'0'))}});
            }
            books.add(
                {{"NUMERO", s.numero}, {"N_LBR", u"SA %1"_s.arg(403100 + 7 * ++book, 6, 10, QChar(u'0'))}});
        }
    }

    // The units of the rural grouped school: the head town teaches the groups A to D, the village
    // of the mixed group its letter, and a closed unit keeps a letter no group has.
    void fillRuralUnits(TableFiller& units, TableFiller& letters) const {
        // Unit "02" takes its letter from the mixed group code ("P1M" gives "M"), so the two stay
        // in step. The village is towns()[1], the town makeStudents gives every rural pupil.
        const struct {
            const char* id;
            QString town;
            const char* inUse;
            QStringList letters;
        } rows[] = {
            {"01", names::towns().at(0).name, "S", {u"A"_s, u"B"_s, u"C"_s, u"D"_s}},
            {"02", names::towns().at(1).name, "S", {mixedGroupCode().right(1)}},
            {"03", names::towns().at(2).name, "N", {u"R"_s}},
        };
        for (const auto& row : rows) {
            units.add({{"IDloca", QString::fromLatin1(row.id)},
                       {"LOCA", row.town},
                       {"Util", QString::fromLatin1(row.inUse)}});
            for (const QString& letter : row.letters)
                letters.add({{"idloca", QString::fromLatin1(row.id)}, {"letra", letter}});
        }
    }

    DemoRandom& m_random;
    int m_studentCount;
    bool m_ruralGrouped;
    QList<Student> m_students;
    QList<Teacher> m_teachers;
    // Each year's groups in course-then-code order, so a group's ordinal is its index in the list.
    QMap<int, QList<Group>> m_groups; // by start year
    // Every pupil number issued so far; uniqueNumber checks against it, and fillStudents reads its
    // size for n_mat.
    QSet<QString> m_numbers;
    // Every DNI issued by newDni, so none is repeated.
    QSet<QString> m_dnis;
    QMap<QString, DniForm> m_dniForms;
};

} // namespace

// Each call uses a fresh builder. The random source keeps advancing, so calling again with the
// same source gives a different school.
BuiltSchool buildSchool(int students, DemoRandom& random, bool ruralGrouped) {
    return SchoolBuilder(students, random, ruralGrouped).build();
}

} // namespace tz::demo
