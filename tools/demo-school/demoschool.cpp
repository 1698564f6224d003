/*
 * Builds the demo school from a seed and writes what a demo install reads: the centre's two table
 * archives on the server, its exchange folder of grade, subject, absence, competence, honours,
 * support-plan and pre-school files, the admission file, and the private settings and access-code
 * files. generate runs the steps in a fixed order: it builds and touches up the school, enciphers
 * personal fields into the delivered tables while the plain tables stay in the Summary, and then
 * runs writers that read the Summary's plain tables and folders. One DemoRandom serves building,
 * enciphering and the access codes, so reordering those calls changes the output. Package members
 * and most exchange files get one fixed modification time.
 */
#include "demoschool.h"

#include "admissionfile.h"
#include "data/accesscodes.h"
#include "data/appsettings.h"
#include "data/schooltables.h"
#include "demorandom.h"
#include "evaluation/absences/absencefile.h"
#include "platform/db/zippeddatabase.h"
#include "platform/sys/crypto.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"
#include "platform/zip/zip.h"
#include "schoolbuilder.h"
#include "supportplans/plandatabase.h"

#include <algorithm>
#include <functional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

namespace tz::demo {

using namespace Qt::StringLiterals;

namespace {

// Time stamp of every file of the package, so that two runs give the same archives' contents.
const QDateTime kPackageTime(QDate(2026, 12, 13), QTime(7, 30), QTimeZone::utc());

// mkpath also creates missing parents and succeeds when the folder already exists, so calls may
// repeat; only a real failure throws.
void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        throw Error(u"No se puede crear la carpeta %1."_s.arg(QDir::toNativeSeparators(path)));
}

// Characters 3 to 5 of a plain identity number are digits; the start-up takes such a value as plain.
bool readableDni(const QString& value) {
    // Takes the third to fifth characters. A value shorter than five characters yields fewer than
    // three and counts as not readable. For "12345678Z" the middle is "345", all digits, so the
    // result is true.
    const QString middle = value.mid(2, 3);
    if (middle.size() != 3)
        return false;
    return std::all_of(middle.begin(), middle.end(), [](QChar c) { return c.isDigit(); });
}

// The dBase level-7 and III headers keep the tables; the indexes are never read. The server's .mdx
// files are stood in for by a block that says what it is.
QByteArray indexPlaceholder(const QString& dbfFile) {
    // The name goes in as Latin-1, and the block is padded with zero bytes to 512 bytes.
    QByteArray block = "TIZANOVA-MDX\r\nIndice sustituto de " + dbfFile.toLatin1() +
                       ": el programa no usa los indices .mdx.\r\n";
    block.append(QByteArray(512 - block.size(), '\0'));
    return block;
}

// Declared ahead because the exchange-file writers above its definition call it.
void stampFile(const QString& path);

// The group grade file of the tutor's group for the second evaluation as the physical education
// teacher has sent it: EF graded, everything else still to do. The tutor who loads that evaluation
// finds the specialist's grades waiting on the server.
void writeSpecialistGrades(const Summary& summary) {
    // Reads the plain tables, not the delivered ones, so numbers and groups are compared
    // unenciphered. Field indexes are looked up once, before the loop.
    const dbf::Table& historia = summary.plainTables.value(u"historia.dbf"_s);
    const int numero = historia.fieldIndex(u"numero"_s);
    const int anno = historia.fieldIndex(u"anno"_s);
    const int grupo = historia.fieldIndex(u"grupo"_s);
    const int estado = historia.fieldIndex(u"estado"_s);
    const int curso = historia.fieldIndex(u"curso"_s);
    static const QStringList grades{u"SB"_s, u"NT"_s, u"BI"_s, u"NT"_s, u"SU"_s, u"IN"_s};
    constexpr int kFields = 54;
    constexpr int kCmo = 9, kCmm = 10, kEao = 15, kEam = 16, kEfo = 19;
    QString course;
    QStringList students;
    // Keeps the current year's active ("A") enrolments in the tutor's group. The course comes from
    // the last such row, so a group of mixed courses gets that row's course in every line and in
    // the file name.
    for (const dbf::Record& row : historia.records) {
        if (row[anno].toString() == summary.schoolYear && row[grupo].toString() == summary.tutorGroup &&
            row[estado].toString() == u"A") {
            students.append(row[numero].toString());
            course = row[curso].toString();
        }
    }
    // With no active student nothing is written, not even an empty file.
    if (students.isEmpty())
        return;
    // Sorting by number keeps the grade cycle stable: students 0 and 6 both get SB, and student 5
    // gets IN.
    students.sort();
    QByteArray bytes;
    for (int i = 0; i < students.size(); ++i) {
        // Each line has 54 values: the six leading ones, "**" in four fields and the EF grade at
        // index 19, with all others empty.
        QStringList values(kFields);
        values[0] = summary.centreCode;
        values[1] = students.at(i);
        values[2] = u"P"_s;
        values[3] = summary.schoolYear;
        values[4] = course;
        values[5] = u"2"_s;
        for (int field : {kCmo, kCmm, kEao, kEam})
            values[field] = u"**"_s;
        values[kEfo] = grades.at(i % grades.size());
        // Every value is followed by ';', so 54 values give 54 semicolons before CR LF; the text
        // goes out as Latin-1.
        bytes += (values.join(u';') + u";\r\n"_s).toLatin1();
    }
    // For a year starting "2026", the name is 2026, the group, the evaluation digit 2 and the
    // course, then ".csv".
    const QString path = summary.exchangeFolder + u'/' + summary.schoolYear.left(4) + summary.tutorGroup +
                         u"2"_s + course + u".csv"_s;
    // The file is written whole first and dated afterwards, since stampFile needs it to exist.
    sys::writeFileAtomically(path, bytes);
    stampFile(path);
}

// Per-subject grading: the centre's mode key says so.
void gradeBySubject(QMap<QString, dbf::Table>& tables) {
    // QMap's operator[] inserts an empty table if Claves.dbf is absent. Only rows whose key is
    // CLIENTE change; every other key keeps its value.
    dbf::Table& claves = tables[u"Claves.dbf"_s];
    const int clave = claves.fieldIndex(u"clave"_s);
    const int valor = claves.fieldIndex(u"valor"_s);
    for (dbf::Record& row : claves.records)
        if (row[clave].toString() == u"CLIENTE")
            row[valor] = u"1"_s;
}

// The area file of the tutor's group for the second evaluation as the physical education teacher has
// sent it in per-subject grading: the EF grade of every active student, a measure for some.
void writeAreaGradeFiles(const Summary& summary) {
    const dbf::Table& historia = summary.plainTables.value(u"historia.dbf"_s);
    const int numero = historia.fieldIndex(u"numero"_s);
    const int anno = historia.fieldIndex(u"anno"_s);
    const int grupo = historia.fieldIndex(u"grupo"_s);
    const int estado = historia.fieldIndex(u"estado"_s);
    const int curso = historia.fieldIndex(u"curso"_s);
    static const QStringList grades{u"SB"_s, u"NT"_s, u"BI"_s, u"NT"_s, u"SU"_s, u"IN"_s};
    QString course;
    QStringList students;
    for (const dbf::Record& row : historia.records) {
        if (row[anno].toString() == summary.schoolYear && row[grupo].toString() == summary.tutorGroup &&
            row[estado].toString() == u"A") {
            students.append(row[numero].toString());
            course = row[curso].toString();
        }
    }
    // Uses the same selection and sort as the group grade file, so a student gets the same EF
    // grade in both files, cycling SB, NT, BI, NT, SU, IN by sorted position.
    if (students.isEmpty())
        return;
    students.sort();
    QByteArray bytes;
    for (int i = 0; i < students.size(); ++i) {
        const QString grade = grades.at(i % grades.size());
        // Thirteen values: the six leading ones, five empty, the grade, and "RE" as the measure
        // only beside an IN. With six or more students, the sixth line therefore ends in "IN;RE;".
        const QStringList values{summary.centreCode,
                                 students.at(i),
                                 u"P"_s,
                                 summary.schoolYear,
                                 course,
                                 u"2"_s,
                                 QString(),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QString(),
                                 grade,
                                 grade == u"IN" ? u"RE"_s : QString()};
        bytes += (values.join(u';') + u";\r\n"_s).toLatin1();
    }
    // Each subject has its own folder under areas; makeFolder creates it if missing.
    const QString folder = summary.exchangeFolder + u"/areas/EF"_s;
    makeFolder(folder);
    // Same name as the group grade file, with the subject code EF before ".csv".
    const QString path =
        folder + u'/' + summary.schoolYear.left(4) + summary.tutorGroup + u"2"_s + course + u"EF.csv"_s;
    sys::writeFileAtomically(path, bytes);
    stampFile(path);
}

// The subject files of the first evaluation of the current year's first "S1" group for mathematics
// and Spanish language, as their teachers sent them: one line per current student, the grade at
// position 10 and the measure at 11. The subject window of either teacher finds them waiting.
void writeSecondarySubjectFiles(Summary& summary) {
    // Resolves the column by name at each use, so the loops below need no index variables.
    const auto column = [](const dbf::Table& table, const char* name) {
        return table.fieldIndex(QString::fromLatin1(name));
    };
    const QString year = summary.schoolYear.left(4);
    const dbf::Table& groups = summary.plainTables.value(u"Grupos.dbf"_s);
    // Rows are scanned in table order, and the first S1 group of the year wins. Its key and tutor
    // go into the Summary for the caller.
    for (const dbf::Record& row : groups.records) {
        if (row[column(groups, "anno")].toString() == year &&
            row[column(groups, "curso")].toString() == u"S1"_s) {
            summary.secondaryGroup = row[column(groups, "clave")].toString();
            summary.secondaryTutorDni = row[column(groups, "dni")].toString();
            break;
        }
    }
    // Without an S1 group, the Summary keeps an empty group, tutor and teacher map, and no subject
    // file is written.
    if (summary.secondaryGroup.isEmpty())
        return;
    // Maps the timetable's subject codes to the two-letter codes used in folder and file names.
    // Other subjects map to an empty code and are skipped.
    const QMap<QString, QString> subjects{{u"MAT"_s, u"MA"_s}, {u"LCL"_s, u"LC"_s}};
    const dbf::Table& timetable = summary.plainTables.value(u"vdrhorarios.dbf"_s);
    // QMap's insert replaces, so when several rows give a subject to different teachers, the last
    // row's teacher is kept.
    for (const dbf::Record& row : timetable.records) {
        const QString code = subjects.value(row[column(timetable, "materia")].toString());
        if (!code.isEmpty() && row[column(timetable, "anno")].toString() == year &&
            row[column(timetable, "grupo")].toString() == summary.secondaryGroup)
            summary.secondaryTeachers.insert(code, row[column(timetable, "profesor")].toString());
    }
    const dbf::Table& historia = summary.plainTables.value(u"historia.dbf"_s);
    QStringList students;
    for (const dbf::Record& row : historia.records) {
        if (row[column(historia, "anno")].toString() == summary.schoolYear &&
            row[column(historia, "grupo")].toString() == summary.secondaryGroup &&
            row[column(historia, "curso")].toString() == u"S1"_s &&
            row[column(historia, "estado")].toString() == u"A"_s)
            students.append(row[column(historia, "numero")].toString());
    }
    // Sorted by number so the grades fall on the same students every run.
    students.sort();
    static const QStringList grades{u"NT"_s, u"SB"_s, u"BI"_s, u"SU"_s, u"IN"_s, u"NT"_s, u"BI"_s};
    // QMap iterates by key, LC before MA, so language uses shift 0 and mathematics shift 3. The
    // first student gets NT in LC and SU in MA, and the seven-grade cycle is offset by three for
    // the second subject.
    int shift = 0;
    for (auto subject = summary.secondaryTeachers.cbegin(); subject != summary.secondaryTeachers.cend();
         ++subject) {
        QByteArray bytes;
        for (int i = 0; i < students.size(); ++i) {
            const QString grade = grades.at((i + shift) % grades.size());
            // Eleven values with a fixed evaluation date and evaluation 1; "RE" appears only
            // beside an IN.
            const QStringList values{summary.centreCode,
                                     students.at(i),
                                     u"S"_s,
                                     summary.schoolYear,
                                     u"S1"_s,
                                     u"1"_s,
                                     u"11/12/2026"_s,
                                     QString(),
                                     QString(),
                                     grade,
                                     grade == u"IN"_s ? u"RE"_s : QString()};
            bytes += (values.join(u';') + u";\r\n"_s).toLatin1();
        }
        // Writes one folder per subject code under areas. The file name carries the year, the
        // group, evaluation 1, course S1 and the code.
        const QString folder = summary.exchangeFolder + u"/areas/"_s + subject.key();
        makeFolder(folder);
        const QString path =
            folder + u'/' + year + summary.secondaryGroup + u"1S1"_s + subject.key() + u".csv"_s;
        // An empty student list still writes an empty file for each subject that has a teacher.
        sys::writeFileAtomically(path, bytes);
        stampFile(path);
        shift += 3;
    }
}

// ExistingOnly keeps open from creating a missing file, so a wrong path throws instead of leaving
// an empty file. The file closes when the QFile goes out of scope.
void stampFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) ||
        !file.setFileTime(kPackageTime, QFileDevice::FileModificationTime))
        throw Error(u"No se puede fechar el fichero %1."_s.arg(QDir::toNativeSeparators(path)));
}

// The pre-school exchange files of the current school year's first evaluation, as the tutors' grade
// and observation windows sent them: one grade file per group and course from `vdrinfevaluacion`, one
// observation file beside it from `vdrinfobserfal`. Lines in table order, every value followed by
// ";", CR LF; the texts are plain ASCII codes.
void writePreschoolExchangeFiles(const QMap<QString, dbf::Table>& tables, const QString& startYear,
                                 const QString& folder) {
    // operator[] creates an empty entry on first use, so every name touched below becomes a file,
    // and the map yields them in name order.
    QMap<QString, QByteArray> files; // by file name, in name order
    const auto value = [](const dbf::Table& table, const dbf::Record& row, const char* field) {
        return row.at(table.fieldIndex(QString::fromLatin1(field))).toString();
    };
    const dbf::Table& grades = tables.value(u"vdrinfevaluacion.dbf"_s);
    for (const dbf::Record& row : grades.records) {
        // Only rows of the starting year and first evaluation count. Group and course pick the
        // file, so each group-course pair gets one grade file.
        if (value(grades, row, "anno") != startYear || value(grades, row, "eval") != u"1")
            continue;
        // The name is the start year, the group, the evaluation digit 1 and the course; the
        // observation file adds "_O" before ".csv".
        const QString name = startYear + value(grades, row, "grupo") + u"1"_s + value(grades, row, "curso");
        QByteArray& bytes = files[name + u".csv"_s];
        // Nine values in this order, each followed by ';'.
        for (const char* field :
             {"numero", "anno", "curso", "grupo", "tipohabi", "habilidad", "eval", "nota", "tipoinforme"})
            bytes += value(grades, row, field).toLatin1() + ';';
        bytes += "\r\n";
        files[name + u"_O.csv"_s]; // every grade file has its observation file, maybe without lines
    }
    const dbf::Table& observations = tables.value(u"vdrinfobserfal.dbf"_s);
    for (const dbf::Record& row : observations.records) {
        // Rows with an empty first observation are left out. A row with observations still creates
        // its _O file even when its group has no grade file.
        if (value(observations, row, "anno") != startYear || value(observations, row, "eval") != u"1" ||
            value(observations, row, "ob1").isEmpty())
            continue;
        const QString name = startYear + value(observations, row, "grupo") + u"1"_s +
                             value(observations, row, "curso") + u"_O.csv"_s;
        QByteArray& bytes = files[name];
        for (const char* field : {"numero", "curso", "grupo", "anno", "eval", "ob1", "ob2", "ob3", "ob4"})
            bytes += value(observations, row, field).toLatin1() + ';';
        // After the nine values, three more empty values follow, so each line ends in ob4 and then
        // four semicolons before CR LF.
        bytes += ";;;\r\n";
    }
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString path = folder + u'/' + file.key();
        // Permissions are 0644: owner read and write, group and others read.
        sys::writeFileAtomically(path, file.value(),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ReadOther);
        stampFile(path);
    }
}

QMap<QString, dbf::Table> encipher(const BuiltSchool& school, const DemoSecrets& secrets,
                                   DemoRandom& random) {
    // The key is derived once. Every enciphered value then draws its own 16 IV bytes from the
    // shared generator, so the number of enciphered values shifts all later draws.
    const QByteArray key = fieldKey(secrets.passPhrase, secrets.salt);
    // Works on a copy, leaving school.tables plain for the Summary.
    QMap<QString, dbf::Table> tables = school.tables;
    for (const data::EncipheredField& field : data::encipheredFields()) {
        // A field that its table lacks ends generation with an error instead of leaving the values
        // plain.
        dbf::Table& table = tables[data::tableLayout(field.table).file];
        const int column = table.fieldIndex(field.field);
        if (column < 0)
            throw Error(u"Falta el campo %1 en la tabla %2."_s.arg(field.field, field.table));
        for (dbf::Record& record : table.records) {
            const QString value = record[column].toString();
            // Blank and space-only values stay as they are, so empty fields never carry cipher
            // text.
            if (value.trimmed().isEmpty())
                continue;
            if (field.rule == data::CipherRule::Field) {
                // One value in five without the prefix, so that both forms travel.
                record[column] = encipherField(value, key, random.bytes(16), !random.chance(20));
                continue;
            }
            // Values under the other rules follow the form the builder chose for that exact value;
            // values it did not list default to Enciphered.
            const DniForm form = school.dniForms.value(value, DniForm::Enciphered);
            if (form == DniForm::Plain)
                continue;
            if (form == DniForm::Scrambled) {
                const QString scrambled = scramble(value, secrets.scrambleConstant);
                // A scrambled value is kept only if every character has a Windows-1252 byte and
                // its third to fifth characters are not all digits. Otherwise it falls through to
                // prefixed enciphering below.
                if (sys::fitsWindows1252(scrambled) && !readableDni(scrambled)) {
                    record[column] = scrambled;
                    continue;
                }
            }
            // Always prefixed: a bare Base64 text could pass for a plain number.
            record[column] = encipherField(value, key, random.bytes(16), true);
        }
    }
    return tables;
}

// The files hold the package and field passwords and the access codes: their owner alone reads
// them. They start empty and private, and both QSettings and the access codes keep an existing
// file's permissions.
void startPrivateFile(const QString& path) {
    // Removing first matters: QFile applies the given permissions only when it creates the file,
    // and NewOnly refuses an existing one. The file is left empty, readable and writable by its
    // owner only.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw Error(u"No se puede reemplazar el fichero %1."_s.arg(QDir::toNativeSeparators(path)));
    QFile privateFile(path);
    if (!privateFile.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw Error(u"No se puede escribir el fichero %1."_s.arg(QDir::toNativeSeparators(path)));
}

void writeSettings(const QString& path, const std::function<void(QSettings&)>& fill) {
    // The empty private file exists before QSettings writes into it, so its permissions stay.
    startPrivateFile(path);
    QSettings settings(path, QSettings::IniFormat);
    fill(settings);
    // sync writes the file now, so the status reflects the write; any error throws.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Error(u"No se puede escribir el fichero %1."_s.arg(QDir::toNativeSeparators(path)));
}

// The tutor's group has its absence file on the server: a few absences of the first school weeks
// for about half of its students, some not justified, some late arrivals. Drawn from a generator of
// its own, so that the tables stay as they were.
void writeAbsenceFile(const Summary& summary, quint32 seed) {
    const dbf::Table& historia = summary.plainTables.value(u"historia.dbf"_s);
    const int numero = historia.fieldIndex(u"numero"_s), anno = historia.fieldIndex(u"anno"_s),
              grupo = historia.fieldIndex(u"grupo"_s), estado = historia.fieldIndex(u"estado"_s);
    QStringList students;
    // Collects the current year's active students of the tutor's group, sorted so the draws reach
    // them in number order.
    for (const dbf::Record& row : historia.records)
        if (row.value(anno).toString() == summary.schoolYear &&
            row.value(grupo).toString() == summary.tutorGroup && row.value(estado).toString() == u"A"_s)
            students.append(row.value(numero).toString());
    std::sort(students.begin(), students.end());

    // The seed arithmetic is unsigned and wraps modulo 2^32; seed 1 gives 7944.
    DemoRandom random(seed * 7919u + 25u);
    // Two of the five reasons are empty, so a justified absence has no reason two times in five.
    const QStringList reasons = {u"Cita médica"_s, u"Enfermedad"_s, u"Asuntos familiares"_s, QString(),
                                 QString()};
    // Period "1" fills three of the six entries, so half the absences fall in it.
    const QStringList periods = {u"1"_s, u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"R"_s};
    QList<evaluation::Absence> absences;
    for (const QString& student : std::as_const(students)) {
        // Each student has an even chance of having absences. Further draws happen only on
        // success, so the stream depends on every earlier outcome.
        if (!random.chance(50))
            continue;
        QList<QDate> days;
        const int count = random.between(1, 5);
        // Draws until count distinct weekdays are found. Weekends (dayOfWeek 6 and 7) and repeats
        // are drawn again, and the range holds far more than five weekdays.
        while (days.size() < count) {
            const QDate day = random.dateBetween(QDate(2026, 9, 14), QDate(2026, 12, 4));
            if (day.dayOfWeek() <= 5 && !days.contains(day))
                days.append(day);
        }
        std::sort(days.begin(), days.end());
        for (const QDate& day : std::as_const(days)) {
            // Justified seven times in ten. The braced list is evaluated left to right, so the
            // period is drawn before the reason, and a reason is drawn only for a justified
            // absence.
            const bool justified = random.chance(70);
            absences.append({summary.schoolYear, student, day, justified, random.pick(periods),
                             justified ? random.pick(reasons) : QString()});
        }
    }
    evaluation::AbsenceFile::write(
        absences, summary.exchangeFolder + u'/' +
                      evaluation::AbsenceFile::archivoFaltas(summary.schoolYear, summary.tutorGroup));
}

// The tutor's group has its support-plan file on the server: its first student enrolled in a
// reinforcement plan, filled in; its second in a recovery plan with two area plans; its third in an
// enrichment plan not written yet.
void writePlanFile(const Summary& summary) {
    const dbf::Table& historia = summary.plainTables.value(u"historia.dbf"_s);
    const int numero = historia.fieldIndex(u"numero"_s), anno = historia.fieldIndex(u"anno"_s),
              grupo = historia.fieldIndex(u"grupo"_s), estado = historia.fieldIndex(u"estado"_s);
    QStringList students;
    for (const dbf::Record& row : historia.records)
        if (row.value(anno).toString() == summary.schoolYear &&
            row.value(grupo).toString() == summary.tutorGroup && row.value(estado).toString() == u"A"_s)
            students.append(row.value(numero).toString());
    std::sort(students.begin(), students.end());
    // With fewer than three active students no plan file is written, since three enrolments are
    // made below.
    if (students.size() < 3)
        return;
    const QString year = summary.schoolYear.left(4);
    // The database is built in a temporary folder that QTemporaryDir removes when the function
    // returns; only the packed file reaches the exchange folder.
    QTemporaryDir scratch;
    const QString database = scratch.filePath(u"PLAN_"_s + summary.tutorGroup + u".ABS"_s);
    {
        // Scoped inside the block, so the plan database object is destroyed before packDatabase
        // reads its file.
        supportplans::PlanDatabase plans;
        plans.abre(database);
        // Plan type codes, paired by index with the first three sorted students.
        const QStringList types = {u"102"_s, u"104"_s, u"103"_s};
        for (int i = 0; i < 3; ++i)
            plans.inscribe({year, students[i], types[i]});
        // Only some text slots are filled. The third student is enrolled but gets no saved plan.
        supportplans::Plan reinforcement{year, students[0], types[0], {}};
        reinforcement.textos[0] = u"Repitió primero. Lectura silábica todavía insegura."_s;
        reinforcement.textos[1] = u"Atento y trabajador; se cansa en las tareas largas."_s;
        reinforcement.textos[5] = u"Lectura diaria guiada de diez minutos y fichas de cálculo mental."_s;
        plans.guardaPlan(reinforcement);
        supportplans::Plan recovery{year, students[1], types[1], {}};
        recovery.textos[0] = u"Promociona con Matemáticas y Lengua pendientes."_s;
        recovery.textos[6] = u"Matemáticas y Lengua Castellana y Literatura."_s;
        plans.guardaPlan(recovery);
        // Both area plans name the tutor as their teacher.
        plans.guardaMaterias(
            year, students[1],
            {{u"Matemáticas"_s, u"Problemas de dos operaciones con apoyo visual."_s, summary.tutorDni},
             {u"Lengua Castellana y Literatura"_s, u"Comprensión lectora de textos breves."_s,
              summary.tutorDni}});
    }
    // The program's default password of the single-file databases.
    const QString path = summary.exchangeFolder + u"/PLAN_"_s + summary.tutorGroup + u".ABS"_s;
    // The temporary database is packed with that password into the exchange folder, then dated.
    db::packDatabase(database, path, u"pupitresmadrugador"_s);
    stampFile(path);
}

// The tutor's group has the competence file of its first evaluation on the server, as the tutor sent
// it from the grades in `vdrcompete4`; the first year-6 group of the year has its honours file, with
// honours for its first two students. Twelve and thirteen values per line, CR LF.
void writeCompetenceAndHonoursFiles(const Summary& summary) {
    const QString startYear = summary.schoolYear.left(4);
    const dbf::Table& historia = summary.plainTables.value(u"historia.dbf"_s);
    const int numero = historia.fieldIndex(u"numero"_s), anno = historia.fieldIndex(u"anno"_s),
              curso = historia.fieldIndex(u"curso"_s), grupo = historia.fieldIndex(u"grupo"_s),
              estado = historia.fieldIndex(u"estado"_s);
    QString course;
    QMap<QString, QStringList> yearSix; // group -> students
    QStringList tutored;
    // One pass collects two sets: the tutor group's active students, with the course from the last
    // row, and every year-six group's active students keyed by group.
    for (const dbf::Record& row : historia.records) {
        if (row.value(anno).toString() != summary.schoolYear || row.value(estado).toString() != u"A"_s)
            continue;
        if (row.value(grupo).toString() == summary.tutorGroup) {
            tutored.append(row.value(numero).toString());
            course = row.value(curso).toString();
        }
        if (row.value(curso).toString() == u"P6"_s)
            yearSix[row.value(grupo).toString()].append(row.value(numero).toString());
    }

    const dbf::Table& grades = summary.plainTables.value(u"vdrcompete4.dbf"_s);
    // Resolves the column by name for each read.
    const auto value = [&grades](const dbf::Record& row, const QString& field) {
        return row.value(grades.fieldIndex(field)).toString();
    };
    QByteArray competences;
    // Keeps only first-evaluation rows of the starting year, for the tutor's course and for
    // students of the group.
    for (const dbf::Record& row : grades.records) {
        if (value(row, u"anno"_s) != startYear || value(row, u"eval"_s) != u"1"_s ||
            value(row, u"curso"_s) != course || !tutored.contains(value(row, u"numero"_s)))
            continue;
        // Number, year, course and evaluation 1, plus the eight grades C1 to C8, make the twelve
        // values.
        QStringList values{value(row, u"numero"_s), startYear, course, u"1"_s};
        for (int i = 1; i <= 8; ++i)
            values.append(value(row, u"C%1"_s.arg(i)));
        competences += (values.join(u';') + u";\r\n"_s).toLatin1();
    }
    // With no competence rows, no competence file is written.
    if (!competences.isEmpty()) {
        const QString path =
            summary.exchangeFolder + u'/' + startYear + summary.tutorGroup + u"1"_s + course + u"_C.csv"_s;
        sys::writeFileAtomically(path, competences);
        stampFile(path);
    }

    if (yearSix.isEmpty())
        return;
    // QMap orders by key, so first() is the year-six group with the smallest key, and firstKey()
    // names its file.
    QStringList students = yearSix.first();
    std::sort(students.begin(), students.end());
    // CN CS EA EF LC ID1 ID2 MA RE VAL LCA
    const QList<QStringList> marks{{u"MH"_s, {}, {}, {}, {}, {}, {}, u"MH"_s, {}, {}, {}},
                                   {{}, {}, {}, {}, u"MH"_s, {}, {}, {}, {}, {}, {}}};
    QByteArray honours;
    // At most two lines, one per mark row; a group with one student gets only the first. The first
    // student gets MH in CN and MA, the second in LC.
    for (int i = 0; i < std::min<qsizetype>(students.size(), marks.size()); ++i)
        honours +=
            ((QStringList{students.at(i), startYear} + marks.at(i)).join(u';') + u";\r\n"_s).toLatin1();
    // The name is the start year, the group, then "MH.csv".
    const QString path = summary.exchangeFolder + u'/' + startYear + yearSix.firstKey() + u"MH.csv"_s;
    sys::writeFileAtomically(path, honours);
    stampFile(path);
}
} // namespace

// Built once on the first call; every caller gets the same object.
const DemoSecrets& demoSecrets() {
    static const DemoSecrets secrets{
        u"r_o_t_u_l_a_r_cuadernito"_s,
        u"Paquete-AES_demo-2026-Valdoria"_s,
        u"Demostración Tizanova, año 2026."_s,
        QByteArray::fromHex("a3f1c2d4e5b60718293a4b5c6d7e8f90"),
        // Digits become ° ± ² ³ ´ µ ¶ · ¸ ¹ and capitals Á to Ú: all printable Windows-1252 characters.
        0x80,
        {u"482915"_s, u"730264"_s, u"159837"_s, u"604172"_s},
    };
    return secrets;
}

QString accessCodeFor(const DemoSecrets& secrets, const QDate& today) {
    // School years start in September. 10 March 2027 falls in start year 2026 and picks code index
    // 2026 % 4 = 2, as does any day from September 2026 to August 2027.
    const int startYear = today.month() < 9 ? today.year() - 1 : today.year();
    return secrets.accessCodes.at(startYear % 4);
}

QByteArray fieldKey(const QString& passPhrase, const QByteArray& salt) {
    // PBKDF2 with HMAC-SHA256 and 10000 iterations yields 48 bytes, of which only the first 32
    // become the AES-256 key. The passphrase enters as UTF-8.
    return sys::crypto::pbkdf2Sha256(passPhrase.toUtf8(), salt, 10000, 48).left(32);
}

QString encipherField(const QString& plain, const QByteArray& key, const QByteArray& iv, bool prefixed) {
    // The UTF-8 bytes are enciphered with AES-256 in CBC mode. An empty result counts as failure
    // and throws.
    const QByteArray cipher = sys::crypto::aes256CbcEncrypt(plain.toUtf8(), key, iv);
    if (cipher.isEmpty())
        throw Error(u"No se puede cifrar un campo personal."_s);
    // The 16-byte IV travels in front of the cipher text inside one Base64 string. Base64 is
    // ASCII, so the Latin-1 conversion loses nothing.
    const QString text = QString::fromLatin1((iv + cipher).toBase64());
    // "ENC:" marks the value as enciphered; without it the value is the bare Base64 text.
    return prefixed ? u"ENC:"_s + text : text;
}

QString scramble(const QString& text, quint8 constant) {
    // XOR with the same constant undoes itself, so scramble also unscrambles. Each UTF-16 unit
    // changes and the length stays the same.
    QString out = text;
    for (QChar& c : out)
        c = QChar(char16_t(c.unicode() ^ constant));
    return out;
}

namespace {

// Three children of one family in the tutor's group and two groups of other courses, and a mask mark
// on some enrolments of the year, so that the sibling and mask listings have something to show.
void addFamilyAndMasks(BuiltSchool& school) {
    dbf::Table& students = school.tables[u"Alumnos.dbf"_s];
    dbf::Table& enrolments = school.tables[u"historia.dbf"_s];
    const int numero = students.fieldIndex(u"numero"_s);
    const int ape1 = students.fieldIndex(u"ape1"_s);
    const int ape2 = students.fieldIndex(u"ape2"_s);
    const int hNumero = enrolments.fieldIndex(u"numero"_s);
    const int anno = enrolments.fieldIndex(u"anno"_s);
    const int grupo = enrolments.fieldIndex(u"grupo"_s);
    const int curso = enrolments.fieldIndex(u"curso"_s);
    const int mascara = enrolments.fieldIndex(u"mascara"_s);
    // The first current student of the tutor's group, then one of each other course.
    QStringList family;
    QStringList courses;
    // Walks the year's active enrolments in table order. The first one in the tutor's group starts
    // the family; after it, the first P5 and the first I4 enrolment join, up to three members. P5
    // or I4 enrolments met before the tutor-group row are passed over.
    for (dbf::Record& e : enrolments.records) {
        if (e[anno].toString() != school.schoolYear ||
            e[enrolments.fieldIndex(u"estado"_s)].toString() != u"A"_s)
            continue;
        const QString course = e[curso].toString();
        const bool first = family.isEmpty() && e[grupo].toString() == school.tutorGroup;
        const bool other = !family.isEmpty() && family.size() < 3 && !courses.contains(course) &&
                           (course == u"P5"_s || course == u"I4"_s);
        if (first || other) {
            family.append(e[hNumero].toString());
            courses.append(course);
        }
        // The mask goes on every active P4 and S1 enrolment of the year, family or not.
        if (course == u"P4"_s || course == u"S1"_s)
            e[mascara] = u"++++++++B+"_s;
    }
    // The first family member met in Alumnos order gives its surnames, and the others take them
    // over. A family of one member changes nothing.
    QVariant surname1, surname2;
    for (dbf::Record& r : students.records) {
        if (!family.contains(r[numero].toString()))
            continue;
        if (surname1.isNull()) {
            surname1 = r[ape1];
            surname2 = r[ape2];
        } else {
            r[ape1] = surname1;
            r[ape2] = surname2;
        }
    }
}

} // namespace

Summary generate(const Options& options) {
    // Both checks run before any file is touched.
    if (options.outputFolder.isEmpty())
        throw Error(u"Falta la carpeta de salida de la escuela de demostración."_s);
    if (options.students < 20 || options.students > 10000)
        throw Error(
            u"El número de alumnos debe estar entre 20 y 10000 (se pidieron %1)."_s.arg(options.students));

    // One generator serves building, enciphering and the access codes, in that order; its first
    // draws go to buildSchool.
    DemoRandom random(options.seed);
    const DemoSecrets& secrets = demoSecrets();
    BuiltSchool school = buildSchool(options.students, random, options.ruralGrouped);
    // Runs before the tables are copied and enciphered, so both forms carry the shared surnames
    // and masks.
    addFamilyAndMasks(school);

    Summary summary;
    summary.centreCode = school.centreCode;
    summary.centreName = school.centreName;
    summary.schoolYear = school.schoolYear;
    summary.tutorDni = school.tutorDni;
    summary.tutorGroup = school.tutorGroup;
    summary.mixedGroup = school.mixedGroup;
    summary.mixedGroupTutorDni = school.mixedGroupTutorDni;
    summary.preschoolTutorDni = school.preschoolTutorDni;
    summary.preschoolGroup = school.preschoolGroup;
    summary.specialistDni = school.specialistDni;
    summary.directorDni = school.directorDni;
    summary.headOfStudiesDni = school.headOfStudiesDni;
    summary.secretaryDni = school.secretaryDni;
    summary.dniForms = school.dniForms;
    summary.secrets = secrets;
    // Also runs before encipher, so the key change reaches both forms.
    if (options.perSubjectGrading)
        gradeBySubject(school.tables);
    // Must come before the move on the next line, which empties school.tables.
    summary.deliveredTables = encipher(school, secrets, random);
    summary.plainTables = std::move(school.tables);

    // A relative output folder becomes absolute here, so every path in the Summary is absolute.
    const QString out = QDir(options.outputFolder).absolutePath();
    summary.outputFolder = out;
    summary.serverFolder = out + u"/server"_s;
    summary.centreFolder = summary.serverFolder + u'/' + summary.centreCode;
    summary.zipPackage = summary.centreFolder + u'/' + summary.centreCode + u"DIA.zip"_s;
    summary.aesPackage = summary.centreFolder + u'/' + summary.centreCode + u"DIA.enc"_s;
    summary.exchangeFolder = summary.centreFolder + u"/ENV"_s;
    summary.settingsFile = out + u"/tizanova.conf"_s;
    summary.accessCodesFile = out + u"/codigos-acceso.ini"_s;
    summary.dataFolder = out + u"/Data"_s;
    summary.admissionFile = out + u"/admision/"_s + summary.centreCode + u"_admision_externa.txt"_s;
    // mkpath makes server, the centre folder, ENV and areas in one call.
    makeFolder(summary.exchangeFolder + u"/areas"_s);
    makeFolder(summary.dataFolder);
    // The writers below read summary.plainTables and the folders set above.
    // writeSecondarySubjectFiles also fills the secondary group, its tutor and its teachers in the
    // Summary.
    writeSpecialistGrades(summary);
    if (options.perSubjectGrading)
        writeAreaGradeFiles(summary);
    writeSecondarySubjectFiles(summary);
    makeFolder(out + u"/admision"_s);
    // The admission file depends only on centre and year, not on the seed.
    sys::writeFileAtomically(summary.admissionFile, admissionFile(summary.centreCode, summary.schoolYear));
    writeAbsenceFile(summary, options.seed);
    writeCompetenceAndHonoursFiles(summary);
    writePlanFile(summary);
    writePreschoolExchangeFiles(summary.plainTables, summary.schoolYear.left(4), summary.exchangeFolder);

    // The package's files are written to a staging folder, zipped, and the folder removed.
    QTemporaryDir staging(out + u"/.paquete-XXXXXX"_s);
    // The staging folder sits inside the output folder and is removed when staging goes out of
    // scope at the end of generate.
    if (!staging.isValid())
        throw Error(u"No se puede crear una carpeta temporal en %1."_s.arg(QDir::toNativeSeparators(out)));
    for (const QString& file : data::optionalTableFiles()) {
        // chopped(4) drops the four-character extension, so an optional Name.mdx is kept only when
        // Name.dbf is among the tables.
        if (summary.plainTables.contains(file.chopped(4) + u".dbf"_s))
            summary.optionalMembers.append(file);
    }
    const QStringList files = data::schoolTableFiles() + summary.optionalMembers;
    for (const QString& file : files) {
        const QString path = staging.filePath(file);
        // Table files come from the delivered, enciphered tables. Every other listed file gets the
        // 512-byte placeholder naming its table.
        if (file.endsWith(u".dbf"_s))
            dbf::write(path, summary.deliveredTables.value(file));
        else
            sys::writeFileAtomically(path, indexPlaceholder(file.chopped(4) + u".dbf"_s));
    }
    QList<zip::Source> sources;
    for (const QString& file : files)
        sources.append({file, staging.filePath(file)});
    // Memo files travel beside their tables, after the table files.
    for (const QString& file : QDir(staging.path()).entryList(QDir::Files, QDir::Name)) {
        // Files that dbf::write left beside the tables but that are not in the list are appended
        // in name order and reported in extraMembers.
        if (!files.contains(file)) {
            summary.extraMembers.append(file);
            sources.append({file, staging.filePath(file)});
        }
    }
    // Every member gets kPackageTime before zipping, so both archives carry the same times on
    // every run.
    for (const zip::Source& source : std::as_const(sources))
        stampFile(source.filePath);
    // The same sources go into both archives: one with traditional zip encryption and one with
    // AES-256, each under its own password.
    zip::create(summary.zipPackage, sources, secrets.zipPassword, zip::Encryption::Traditional);
    zip::create(summary.aesPackage, sources, secrets.aesPassword, zip::Encryption::Aes256);

    namespace keys = data::settings;
    QStringList entries;
    // Each code is enciphered with 16 fresh bytes from the main generator, its last draws in the
    // run.
    for (const QString& code : secrets.accessCodes)
        entries.append(data::CodigosAcceso::cifra(code, random.bytes(16)));
    data::CodigosAcceso codes;
    codes.ponCentro(summary.centreCode, entries);
    // The empty private file is made first, so saving keeps its owner-only permissions.
    startPrivateFile(summary.accessCodesFile);
    codes.guarda(summary.accessCodesFile);
    // The salt is stored as hex text and the scramble constant as an int.
    writeSettings(summary.settingsFile, [&](QSettings& settings) {
        settings.setValue(QLatin1String(keys::kDataFolder), summary.dataFolder);
        settings.setValue(QLatin1String(keys::kServerHost), u"127.0.0.1"_s);
        settings.setValue(QLatin1String(keys::kPackageAesPassword), secrets.aesPassword);
        settings.setValue(QLatin1String(keys::kFieldPassPhrase), secrets.passPhrase);
        settings.setValue(QLatin1String(keys::kFieldSalt), QString::fromLatin1(secrets.salt.toHex()));
        settings.setValue(QLatin1String(keys::kScrambleConstant), int(secrets.scrambleConstant));
        settings.setValue(QLatin1String(keys::kAccessCodesFile), summary.accessCodesFile);
    });
    // The staging folder is removed here, as staging goes out of scope; the archives stay.
    return summary;
}

} // namespace tz::demo
