/*
 * Builds the report cards for some students of one school year, course and group from the school
 * database. students() reads their enrolment rows, and assemble() numbers each card and hands it
 * to primaryCard or secondaryCard. Those fill the subject rows from the student's eval row for the
 * chosen evaluation, then add earlier evaluations, observations, absences, bilingual marks,
 * competences and the other sections. Optional tables are probed once through hasTable and
 * remembered in m_tables, and observation texts are cached in m_observations. setAbsenceCounts,
 * when used, has to come before assemble. Gaps in the catalogues become notices in the CardRun.
 */
#include "cardassembly.h"

#include "platform/db/database.h"
#include "reportcards/cardtexts.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tz::reportcards {

namespace {

// A NULL (as a LEFT JOIN gives when nothing matched) and a blank column both come back as an empty
// string, so callers test only isEmpty().
QString textOf(const QSqlQuery& q, const QString& field) {
    const QVariant v = q.value(field);
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Empty, "NN" and "00" all mean "no choice"; secondarySubjects uses this to drop the
// optional-subject and religion lines, and primarySubjects to drop the second-language line.
bool none(const QString& code) {
    return code.isEmpty() || code == u"NN" || code == u"00";
}

// "CATÓLICA" -> "Católica".
QString capitalised(const QString& text) {
    const QString lower = text.toLower();
    // The guard keeps an empty text empty; otherwise only the first character is raised again
    // after the whole text was lowered.
    return lower.isEmpty() ? lower : lower.left(1).toUpper() + lower.mid(1);
}

// Empty parts are skipped, so a missing surname leaves no double space; when all three are empty
// the result is empty, which primaryCard uses to fall back to the mother's name.
QString joinedName(const QString& a, const QString& b, const QString& c) {
    QStringList parts;
    for (const QString& p : {a, b, c}) {
        if (!p.isEmpty())
            parts << p;
    }
    return parts.join(u' ');
}

// One subject line of a card: its code, printed name, grade and measure columns.
struct Line {
    // UTF-16 literals; they become QStrings only in rowOf and when the measure column is looked
    // up.
    const char16_t* code;
    QString name;
    const char16_t* grade;
    const char16_t* measure; // nullptr: the subject has no measure
};

// Only the code, printed name and grade column name are set here; the grade text and measures are
// filled by the caller from the eval row.
SubjectRow rowOf(const Line& line) {
    SubjectRow row;
    row.codigomat = QString::fromUtf16(line.code);
    row.materia = line.name;
    row.columna = QString::fromUtf16(line.grade);
    return row;
}

} // namespace

// One enrolment row as students() read it. alu is the display name "ape1 ape2, nomb". The *Found
// flags say whether the catalogue join matched a key, which is separate from whether its literal
// is empty.
struct CardAssembly::Student {
    QString numero, ape1, ape2, nomb, alu;
    QString domi, codp, loca, provi, pad, mad;
    QString grupo, promo, mascara;
    QString reli, rel, idio2, idi2, opta1, opt;
    bool relFound = false, idi2Found = false, optFound = false;
    QString bilproyecto;
    // The subject codes from matbil1..matbil4, any of which may be empty.
    QString matbil[4];
};

// Course, group and evaluation are upper-cased once, so comparisons such as == u"P6" or == u"F"
// and the query parameters do not depend on how the caller spelled them.
CardAssembly::CardAssembly(QSqlDatabase db, CardScope scope)
    : m_db(std::move(db)), m_scope(std::move(scope)) {
    m_scope.course = m_scope.course.toUpper();
    m_scope.group = m_scope.group.toUpper();
    m_scope.evaluation = m_scope.evaluation.toUpper();
}

// Once set, observationsAndAbsences prints these counts instead of the eval row's fj/fnj, and a
// student missing from the hash prints 0 and 0. It must be called before assemble to take effect.
void CardAssembly::setAbsenceCounts(QHash<QString, AbsenceCount> counts) {
    m_absences = std::move(counts);
    m_countAbsences = true;
}

// The answer is cached per table name, misses included, so each table is probed at most once per
// assembly. A table counts as present when a zero-row SELECT from it prepares, and the name goes
// through db::checkedIdentifier before it is spliced into SQL.
bool CardAssembly::hasTable(const QString& table) const {
    auto it = m_tables.constFind(table);
    if (it != m_tables.cend())
        return *it;
    QSqlQuery probe(m_db);
    const bool exists =
        probe.prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(db::checkedIdentifier(table)));
    m_tables.insert(table, exists);
    return exists;
}

QList<CardAssembly::Student> CardAssembly::students(const QStringList& numeros, CardRun& run) const {
    // Without lprovinc, a one-row dummy joined ON 0 keeps l.literal in the select list as NULL, so
    // the same SELECT works either way.
    const QString provinces =
        hasTable(QStringLiteral("lprovinc"))
            ? QStringLiteral("LEFT JOIN lprovinc l ON l.clave = a.prv_res")
            : QStringLiteral("LEFT JOIN (SELECT NULL AS clave, NULL AS literal) l ON 0");
    // The same dummy join for the religion, language and optional-subject catalogues. Its NULL
    // clave leaves relclave, idiclave and optclave NULL, which later sets the *Found flags to
    // false.
    auto catalogue = [this](const char* table, const char* alias, const char* on) {
        return hasTable(QString::fromLatin1(table))
                   ? QStringLiteral(" LEFT JOIN %1 %2 ON %2.clave = %3")
                         .arg(QLatin1String(table), QLatin1String(alias), QLatin1String(on))
                   : QStringLiteral(" LEFT JOIN (SELECT NULL AS clave, NULL AS literal) %1 ON 0")
                         .arg(QLatin1String(alias));
    };
    // Enrolments with estado 'T' or 'O' are left out. Students are sorted by surnames and name
    // under the Spanish collation, with numero breaking ties, and this order becomes the card
    // order.
    const QString sql =
        QStringLiteral(
            "SELECT a.numero, a.ape1, a.ape2, a.nomb, a.domi, a.codp, a.loca, l.literal AS provi, "
            "a.nom_pad, a.ap1_pad, a.ap2_pad, a.nom_mad, a.ap1_mad, a.ap2_mad, h.grupo, h.promo, "
            "h.mascara, h.reli, r.clave AS relclave, r.literal AS rel, h.idio2, i.clave AS idiclave, "
            "i.literal AS idi2, h.opta1, o.clave AS optclave, o.literal AS opt, h.bilproyecto, "
            "h.matbil1, h.matbil2, h.matbil3, h.matbil4 "
            "FROM alumnos a JOIN historia h ON h.numero = a.numero %1%2%3%4 "
            "WHERE h.estado NOT IN ('T', 'O') AND h.anno = ? AND h.curso = ? AND h.grupo = ? "
            "ORDER BY a.ape1 COLLATE %5, a.ape2 COLLATE %5, a.nomb COLLATE %5, a.numero")
            .arg(provinces, catalogue("religion", "r", "h.reli"), catalogue("idiomas", "i", "h.idio2"),
                 catalogue("optativa", "o", "h.opta1"), QLatin1String(db::kSpanishCollation));
    QSqlQuery q = db::run(m_db, sql, {m_scope.schoolYear, m_scope.course, m_scope.group});
    const QSet<QString> wanted(numeros.cbegin(), numeros.cend());
    QSet<QString> found;
    QList<Student> list;
    while (q.next()) {
        Student s;
        s.numero = textOf(q, QStringLiteral("numero"));
        // Rows for students not asked for are skipped. A second row for the same number is also
        // skipped, so each student gets one card, built from the first row in sort order.
        if (!wanted.contains(s.numero) || found.contains(s.numero))
            continue;
        found.insert(s.numero);
        s.ape1 = textOf(q, QStringLiteral("ape1"));
        s.ape2 = textOf(q, QStringLiteral("ape2"));
        s.nomb = textOf(q, QStringLiteral("nomb"));
        // For example, "García", "López" and "Ana" give "García López, Ana".
        s.alu = s.ape1 + u' ' + s.ape2 + QStringLiteral(", ") + s.nomb;
        s.domi = textOf(q, QStringLiteral("domi"));
        s.codp = textOf(q, QStringLiteral("codp"));
        s.loca = textOf(q, QStringLiteral("loca"));
        s.provi = textOf(q, QStringLiteral("provi"));
        s.pad = joinedName(textOf(q, QStringLiteral("nom_pad")), textOf(q, QStringLiteral("ap1_pad")),
                           textOf(q, QStringLiteral("ap2_pad")));
        s.mad = joinedName(textOf(q, QStringLiteral("nom_mad")), textOf(q, QStringLiteral("ap1_mad")),
                           textOf(q, QStringLiteral("ap2_mad")));
        s.grupo = textOf(q, QStringLiteral("grupo"));
        s.promo = textOf(q, QStringLiteral("promo"));
        // The mask is not trimmed because its characters are read by position; trimming a leading
        // blank would shift the mark that primaryCard and secondaryCard read at index 1.
        s.mascara = q.value(QStringLiteral("mascara")).toString();
        s.reli = textOf(q, QStringLiteral("reli"));
        s.rel = textOf(q, QStringLiteral("rel"));
        // Found is judged by the catalogue key, so a catalogue row with an empty literal still
        // counts as found.
        s.relFound = !q.value(QStringLiteral("relclave")).isNull();
        s.idio2 = textOf(q, QStringLiteral("idio2"));
        s.idi2 = textOf(q, QStringLiteral("idi2"));
        s.idi2Found = !q.value(QStringLiteral("idiclave")).isNull();
        s.opta1 = textOf(q, QStringLiteral("opta1"));
        s.opt = textOf(q, QStringLiteral("opt"));
        s.optFound = !q.value(QStringLiteral("optclave")).isNull();
        s.bilproyecto = textOf(q, QStringLiteral("bilproyecto"));
        for (int i = 0; i < 4; ++i)
            s.matbil[i] = textOf(q, QStringLiteral("matbil%1").arg(i + 1));
        list.append(s);
    }
    // Each requested number with no usable enrolment row gets a notice and no card, and the run
    // carries on.
    for (const QString& numero : numeros) {
        if (!found.contains(numero))
            run.notices << QStringLiteral(
                               "El alumno/a %1 no está matriculado en %2 %3 este curso: no tiene boletín.")
                               .arg(numero, m_scope.course, m_scope.group);
    }
    return list;
}

// The cards follow the students() order rather than the order of `numeros`, and orden counts from
// 1. The competence scale legend is built once per run, not per card.
CardRun CardAssembly::assemble(const QStringList& numeros) {
    CardRun run;
    const QList<Student> list = students(numeros, run);
    if (m_scope.options.competencias)
        run.escala = competenceScale();
    int orden = 0;
    for (const Student& s : list) {
        ReportCard card;
        card.orden = ++orden;
        card.numero = s.numero;
        card.ape1 = s.ape1;
        card.ape2 = s.ape2;
        card.nomb = s.nomb;
        card.alumno = s.alu;
        card.cursin = m_scope.course;
        card.grupo = s.grupo;
        card.eval = m_scope.evaluation;
        card.escudo = m_scope.options.logotipo ? QStringLiteral("L") : QStringLiteral("E");
        // Cards whose scope secondary() reports true get the ESO layout; all others are built as
        // primary cards.
        if (m_scope.secondary())
            secondaryCard(s, card, run);
        else
            primaryCard(s, card, run);
        run.cards.append(card);
    }
    return run;
}

// The primary card.

void CardAssembly::primaryCard(const Student& s, ReportCard& card, CardRun& run) const {
    // The grade digit is the course code's second character, so "P3" gives "3º Primaria".
    card.curso = m_scope.course.mid(1, 1) + QStringLiteral("º Primaria");

    // The addressee and the address, by the second character of the enrolment's mask.
    const QString mask = s.mascara;
    // The mask's second character picks the addressee: "M" the mother, "X" neither addressee nor
    // address, anything else the father, falling back to the mother when the father's name is
    // empty. A blank mask leaves both addressee and address empty.
    const QString mark = mask.mid(1, 1).toUpper();
    if (!mask.trimmed().isEmpty()) {
        if (mark == u"M")
            card.pama = s.mad;
        else if (mark != u"X")
            card.pama = s.pad.isEmpty() ? s.mad : s.pad;
        if (mark != u"X") {
            card.domi = s.domi;
            card.codp = s.codp;
            card.loca = s.loca;
            card.provi = s.provi;
        }
    }
    if (s.promo == u"P")
        card.prom = QStringLiteral("PROMOCIONA");
    else if (s.promo == u"NP")
        card.prom = QStringLiteral("NO PROMOCIONA");

    // reco stays "NN" unless the code is one listed here. Codes 11, 15 and 17 get fixed
    // alternative names. Codes 01, 02 and 04 print the catalogue name capitalised, so "CATÓLICA"
    // gives "Religión Católica", or the bare code when the catalogue lacks it.
    QString reco = QStringLiteral("NN");
    QString relit;
    if (s.reli == u"11") {
        reco = s.reli;
        relit = QStringLiteral("Atención educativa");
    } else if (s.reli == u"15") {
        reco = s.reli;
        relit = QStringLiteral("Valores sociales y cívicos");
    } else if (s.reli == u"17") {
        reco = s.reli;
        relit = QStringLiteral("Medidas de atención educativa");
    } else if (s.reli == u"01" || s.reli == u"02" || s.reli == u"04") {
        reco = s.reli;
        relit = QStringLiteral("Religión ") + (s.relFound ? capitalised(s.rel) : s.reli);
    }
    // The notice goes out for any code missing from the catalogue, including the alternatives
    // above that print a fixed name anyway.
    if (!s.reli.isEmpty() && !s.relFound)
        run.notices << QStringLiteral(
                           "%1: la religión o alternativa «%2» no está en el catálogo; se imprime su código.")
                           .arg(s.alu, s.reli);
    // An empty language code becomes "NN", so none() drops the L2 line. A code missing from the
    // catalogue prints as itself.
    const QString idico = s.idio2.isEmpty() ? QStringLiteral("NN") : s.idio2;
    QString idilit = s.idi2;
    if (!s.idio2.isEmpty() && !s.idi2Found) {
        idilit = s.idio2;
        run.notices << QStringLiteral(
                           "%1: la segunda lengua «%2» no está en el catálogo; se imprime su código.")
                           .arg(s.alu, s.idio2);
    }

    // The subject rows must exist before previousEvaluations fills their earlier columns and
    // bilingual marks them. honours needs the language and religion texts worked out above.
    card.subjects = primarySubjects(s.numero, reco, relit, idico, idilit);
    previousEvaluations(s.numero, card.subjects);
    // The individual evaluation appears only on the final ("F") card of 3rd and 6th grade.
    if (m_scope.evaluation == u"F" && (m_scope.course == u"P3" || m_scope.course == u"P6"))
        individualEvaluation(card);
    observationsAndAbsences(s.numero, card, true);
    if (m_scope.options.competencias)
        card.competences = competences(s.numero);
    bilingual(s, card, QStringLiteral("(B*) Área cursada bilingüe en "));
    if (m_scope.options.idiomaComplementario)
        complementaryLanguage(card);
    assessments(card);
    // The same card is passed as both input and output: honours reads the student number from it
    // and writes the honours list into it.
    if (m_scope.course == u"P6" && m_scope.evaluation == u"F")
        honours(card, idilit, relit, card);
}

QList<SubjectRow> CardAssembly::primarySubjects(const QString& numero, const QString& reco,
                                                const QString& relit, const QString& idico,
                                                const QString& idilit) const {
    // The law code ("4", "5" or "6") decides which areas appear, and the order of the appends is
    // the order they print in.
    const QString& law = m_scope.law;
    QList<Line> lines;
    if (law == u"4")
        lines.append(
            {u"CM", QStringLiteral("Conocimiento del medio natural, social y cultural"), u"cmo", u"cmm"});
    lines.append({u"CN", QStringLiteral("Ciencias de la Naturaleza"), u"cno", u"cnm"});
    lines.append({u"CS", QStringLiteral("Ciencias Sociales"), u"cso", u"csm"});
    if (law == u"5") {
        lines.append({u"EA", QStringLiteral("Educación Artística"), u"eao", u"eam"});
        // With areasHijas, Plastic Arts and Music are printed as indented sub-areas under Artistic
        // Education.
        if (m_scope.options.areasHijas) {
            lines.append({u"EP", QStringLiteral("       ·Educación Plástica"), u"epo", u"epm"});
            lines.append({u"MU", QStringLiteral("       ·Música"), u"muo", u"mum"});
        }
    }
    if (law == u"6") {
        lines.append({u"EP", QStringLiteral("Educación Plástica y Visual"), u"epo", u"epm"});
        lines.append({u"MU", QStringLiteral("Música y Danza"), u"muo", u"mum"});
    }
    lines.append({u"EF", QStringLiteral("Educación Física"), u"efo", u"efm"});
    lines.append({u"LC", QStringLiteral("Lengua Castellana y Literatura"), u"lco", u"lcm"});
    lines.append({u"IN", QStringLiteral("Lengua extranjera: INGLÉS"), u"le1o", u"le1m"});
    if (!none(idico))
        lines.append({u"L2", QStringLiteral("Segunda Lengua Extranjera: ") + idilit, u"le2o", u"le2m"});
    lines.append({u"MA", QStringLiteral("Matemáticas"), u"mao", u"mam"});
    // The free-configuration area has no measure column; rowOf's caller leaves its measures empty.
    if (m_scope.areaLibre)
        lines.append({u"LA",
                      m_scope.areaLibreNombre.isEmpty() ? QStringLiteral("Libre conf. Autonómica")
                                                        : m_scope.areaLibreNombre,
                      u"o1o", nullptr});
    // A religion line is printed only for a real religion or a named alternative: "NN" (no or
    // unlisted code) and "11" get none, while 15 and 17 do.
    if (reco != u"NN" && reco != u"11")
        lines.append({u"RE", relit, u"reo", u"rem"});
    if (law == u"6" && m_scope.course == u"P6")
        lines.append({u"VE", QStringLiteral("Valores cívicos y éticos"), u"o2o", u"o2m"});

    // Grades come from the current evaluation's eval row, restricted to the student's enrolment in
    // this group; with no row every grade is empty.
    const QHash<QString, QString> grades = evalRow(numero, m_scope.evaluation, true);
    QList<SubjectRow> rows;
    for (const Line& line : lines) {
        SubjectRow row = rowOf(line);
        const QString value = grades.value(row.columna);
        if (!value.isEmpty()) {
            const bool naturalSocial = row.codigomat == u"CN" || row.codigomat == u"CS";
            // Law 6 prints literalbol's text. Law 5 prints literalbol2's text followed by the raw
            // grade, so "7" gives literalbol2("7") + " : 7". Law 4 prints literalbol's text except
            // for CN and CS, which stay blank, and any other law prints no grade text.
            if (law == u"6")
                row.califica = literalbol(value);
            else if (law == u"5")
                row.califica = literalbol2(value) + QStringLiteral(" : ") + value;
            else if (law == u"4" && !naturalSocial)
                row.califica = literalbol(value);
        }
        // The measures are read even when the grade is empty.
        if (line.measure)
            row.medidas = grades.value(QString::fromUtf16(line.measure));
        rows.append(row);
    }
    return rows;
}

// The secondary card.

void CardAssembly::secondaryCard(const Student& s, ReportCard& card, CardRun& run) const {
    // The grade digit again comes from the course code, so "S2" gives "2º ESO".
    card.curso = m_scope.course.mid(1, 1) + QStringLiteral("º ESO");
    if (!s.mascara.trimmed().isEmpty())
        card.pama = s.mascara.mid(1, 1).toUpper() == u"M" ? s.mad : s.pad;
    // The address is always copied, whatever the mask says.
    card.domi = s.domi;
    card.codp = s.codp;
    card.loca = s.loca;
    card.provi = s.provi;

    // Here any non-empty code is kept as is, so "00" reaches secondarySubjects and none() drops it
    // there.
    const QString reco = s.reli.isEmpty() ? QStringLiteral("NN") : s.reli;
    QString relit;
    if (!s.reli.isEmpty()) {
        const QString name = s.relFound ? s.rel : s.reli;
        static const QStringList religions{QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("02"),
                                           QStringLiteral("03"), QStringLiteral("04"), QStringLiteral("05")};
        // Codes 00 to 05 print as "Religión " plus the lowered name, so "01" with "CATÓLICA" gives
        // "Religión católica". Any other code prints its catalogue name, or its bare code when the
        // catalogue lacks it.
        relit = religions.contains(s.reli) ? QStringLiteral("Religión ") + name.toLower() : name;
        if (!s.relFound)
            run.notices
                << QStringLiteral(
                       "%1: la religión o alternativa «%2» no está en el catálogo; se imprime su código.")
                       .arg(s.alu, s.reli);
    }
    const QString optaco = s.opta1.isEmpty() ? QStringLiteral("NN") : s.opta1;
    QString optalit;
    // No optional-subject text or notice is produced for a "none" code, matching the OP line that
    // secondarySubjects leaves out.
    if (!none(s.opta1)) {
        optalit = s.optFound ? s.opt : s.opta1;
        if (!s.optFound)
            run.notices << QStringLiteral(
                               "%1: la optativa «%2» no está en el catálogo; se imprime su código.")
                               .arg(s.alu, s.opta1);
    }

    card.subjects = secondarySubjects(s.numero, reco, relit, optaco, optalit);
    previousEvaluations(s.numero, card.subjects);
    bilingual(s, card, QStringLiteral("(B*) Materia cursada bilingüe en "));
    // Secondary cards take their promotion from esopromo rather than from the enrolment's promo
    // field. observationsAndAbsences reads the eval row without the group restriction.
    card.prom = secondaryPromotion(s.numero);
    observationsAndAbsences(s.numero, card, false);
    if (m_scope.options.competencias)
        card.competences = competences(s.numero);
}

QList<SubjectRow> CardAssembly::secondarySubjects(const QString& numero, const QString& reco,
                                                  const QString& relit, const QString& optaco,
                                                  const QString& optalit) const {
    const QString& law = m_scope.law;
    const bool s1 = m_scope.course == u"S1";
    const bool s2 = m_scope.course == u"S2";
    // graded is true only when an eval row exists for this evaluation. The codes and names chosen
    // below differ with it, while each grade column stays the same, for example cno for both CN
    // and FQ.
    const QHash<QString, QString> grades = evalRow(numero, m_scope.evaluation, true);
    const bool graded = !grades.isEmpty();
    QList<Line> lines;
    // Law 4 adds course-specific lines only for S1 and S2; other courses get only the common
    // lines.
    if (law == u"4") {
        if (graded || s1)
            lines.append({u"CN", QStringLiteral("Ciencias de la naturaleza"), u"cno", u"cnm"});
        else
            lines.append({u"FQ", QStringLiteral("Física y Química"), u"cno", u"cnm"});
        lines.append({u"CS", QStringLiteral("Ciencias sociales, geografía e historia"), u"cso", u"csm"});
        lines.append({u"EF", QStringLiteral("Educación física"), u"efo", u"efm"});
        if (s1)
            lines.append({u"EP", QStringLiteral("Educación plástica y visual"), u"epo", u"epm"});
        if (s2) {
            if (graded)
                lines.append({u"EC", QStringLiteral("Educación para la ciudadanía y los derechos humanos"),
                              u"eco", u"ecm"});
            else
                lines.append({u"CC", QStringLiteral("Cultura Clásica"), u"eco", u"ecm"});
        }
        lines.append({u"LC", QStringLiteral("Lengua castellana y literatura"), u"lco", u"lcm"});
        lines.append({u"IN", QStringLiteral("Lengua extranjera: INGLÉS"), u"le1o", u"le1m"});
        lines.append({u"MA", QStringLiteral("Matemáticas"), u"mao", u"mam"});
        if (s2)
            lines.append({u"MU", QStringLiteral("Música"), u"muo", u"mum"});
        if (s1)
            lines.append({u"TE", QStringLiteral("Tecnologías"), u"teo", u"tem"});
    } else if (law == u"5" || law == u"6") {
        // With law 5 or 6, the cno line prints as "Biología y geología" unless the card is graded
        // and in S2, where it prints as "Física y Química".
        if (!graded)
            lines.append({u"CN", QStringLiteral("Biología y geología"), u"cno", u"cnm"});
        else if (s2)
            lines.append({u"FQ", QStringLiteral("Física y Química"), u"cno", u"cnm"});
        else
            lines.append({u"BG", QStringLiteral("Biología y geología"), u"cno", u"cnm"});
        lines.append({graded ? u"GH" : u"CS", QStringLiteral("Geografía e historia"), u"cso", u"csm"});
        lines.append({u"LC", QStringLiteral("Lengua castellana y literatura"), u"lco", u"lcm"});
        lines.append({u"MA", QStringLiteral("Matemáticas"), u"mao", u"mam"});
        lines.append({u"IN", QStringLiteral("Lengua extranjera: INGLÉS"), u"le1o", u"le1m"});
        lines.append({u"EF", QStringLiteral("Educación física"), u"efo", u"efm"});
        if (s1) {
            lines.append({u"EP",
                          graded ? QStringLiteral("Educación plástica, visual y audiovisual")
                                 : QStringLiteral("Educación plástica y visual"),
                          u"epo", u"epm"});
            lines.append({u"TE",
                          graded && law == u"5" ? QStringLiteral("Tecnología")
                                                : QStringLiteral("Tecnología y digitalización"),
                          u"teo", u"tem"});
        }
        if (s2) {
            lines.append({u"MU", QStringLiteral("Música"), u"muo", u"mum"});
            // Both codes print "Cultura clásica" and read the eco column; only the code, which
            // bilingual matches against, changes with graded.
            lines.append({graded ? u"CC" : u"EC", QStringLiteral("Cultura clásica"), u"eco", u"ecm"});
        }
    } else {
        // Any other law gives a card with no subject lines.
        return {};
    }
    // Optional subject and religion always come last, after the stage-specific lines.
    if (!none(optaco))
        lines.append({u"OP", optalit, u"o1o", u"o1m"});
    if (!none(reco))
        lines.append({u"RE", relit, u"reo", u"rem"});

    QList<SubjectRow> rows;
    for (const Line& line : lines) {
        SubjectRow row = rowOf(line);
        // An ungraded card keeps every row's grade and measure empty. A "**" grade is also left
        // blank.
        if (graded) {
            const QString value = grades.value(row.columna);
            if (!value.isEmpty() && value != u"**")
                row.califica =
                    law == u"6" ? literalbol(value) : literalbol2(value) + QStringLiteral(" : ") + value;
            // Every secondary line has a measure column, so no null check is needed here as it is
            // in primarySubjects.
            row.medidas = grades.value(QString::fromUtf16(line.measure));
        }
        rows.append(row);
    }
    return rows;
}

QString CardAssembly::secondaryPromotion(const QString& numero) const {
    // Only the ordinary final ("F") and the extraordinary ("R") evaluations carry a promotion,
    // read from the column of the same name; other evaluations, or a missing esopromo table, print
    // nothing.
    const bool ordinaria = m_scope.evaluation == u"F";
    if ((!ordinaria && m_scope.evaluation != u"R") || !hasTable(QStringLiteral("esopromo")))
        return {};
    QSqlQuery q = db::run(m_db,
                          QStringLiteral("SELECT ordinaria, extraordinaria FROM esopromo WHERE anno = ? AND "
                                         "curso = ? AND numero = ?"),
                          {m_scope.schoolYear, m_scope.course, numero});
    QString prom;
    // When several rows match, each row overrides the last: an empty decision clears it and an
    // unknown code leaves the previous value. For example, rows "P" then "" give an empty
    // promotion.
    while (q.next()) {
        const QString decision =
            textOf(q, ordinaria ? QStringLiteral("ordinaria") : QStringLiteral("extraordinaria"));
        if (decision.isEmpty())
            prom.clear();
        else if (decision == u"P")
            prom = QStringLiteral("PROMOCIONA");
        else if (decision == u"NP")
            prom = QStringLiteral("NO PROMOCIONA");
    }
    return prom;
}

// What both cards share.

QHash<QString, QString> CardAssembly::evalRow(const QString& numero, const QString& nEval,
                                              bool withGroup) const {
    // withGroup joins historia so that only the row of the student's enrolment in this scope's
    // group counts. Without it, the eval row for the year and course is taken whatever the group.
    // LIMIT 1 keeps one row either way.
    QSqlQuery q =
        withGroup
            ? db::run(
                  m_db,
                  QStringLiteral("SELECT e.* FROM historia h JOIN eval e ON e.numero = h.numero AND "
                                 "e.anno = h.anno AND e.curso = h.curso WHERE h.anno = ? AND h.curso = ? AND "
                                 "h.grupo = ? AND e.n_eval = ? AND h.numero = ? LIMIT 1"),
                  {m_scope.schoolYear, m_scope.course, m_scope.group, nEval, numero})
            : db::run(m_db,
                      QStringLiteral("SELECT * FROM eval WHERE anno = ? AND curso = ? AND n_eval = ? AND "
                                     "numero = ? LIMIT 1"),
                      {m_scope.schoolYear, m_scope.course, nEval, numero});
    QHash<QString, QString> row;
    // No row gives an empty hash, which secondarySubjects reads as "not graded".
    if (!q.next())
        return row;
    const QSqlRecord record = q.record();
    // Keys are lower-cased field names so that lookups such as "cno" or "fj" work whatever case
    // the driver reports. NULL becomes empty, and other values are trimmed.
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i).toLower(),
                   q.value(i).isNull() ? QString() : q.value(i).toString().trimmed());
    return row;
}

void CardAssembly::previousEvaluations(const QString& numero, QList<SubjectRow>& rows) const {
    // sinAnteriores hides the earlier-evaluation columns entirely.
    if (m_scope.options.sinAnteriores)
        return;
    // The number of earlier evaluations follows the current one: "2" reads 1, "3" reads 1 and 2,
    // and "F" reads 1 to 3, while any other evaluation reads none. The raw stored values are
    // copied without literalbol formatting, and only primary cards restrict the lookup to the
    // group.
    int earlier = 0;
    if (m_scope.evaluation == u"2")
        earlier = 1;
    else if (m_scope.evaluation == u"3")
        earlier = 2;
    else if (m_scope.evaluation == u"F")
        earlier = 3;
    for (int n = 1; n <= earlier; ++n) {
        const QHash<QString, QString> grades = evalRow(numero, QString::number(n), m_scope.primary());
        for (SubjectRow& row : rows) {
            const QString value = grades.value(row.columna);
            (n == 1 ? row.califica1 : n == 2 ? row.califica2 : row.califica3) = value;
        }
    }
}

QString CardAssembly::observation(const QString& code) const {
    // Each code is looked up at most once per assembly, because misses are cached as their
    // "(code)" text too.
    auto it = m_observations.constFind(code);
    if (it != m_observations.cend())
        return *it;
    QString text;
    // Without the vdrobserva table every code prints in the "(code)" form.
    if (hasTable(QStringLiteral("vdrobserva"))) {
        QSqlQuery q = db::run(m_db, QStringLiteral("SELECT texto FROM vdrobserva WHERE codigo = ?"), {code});
        if (q.next())
            text = textOf(q, QStringLiteral("texto"));
    }
    // A code the catalogue lacks prints as itself rather than as another code's text.
    if (text.isEmpty())
        text = QStringLiteral("(%1)").arg(code);
    m_observations.insert(code, text);
    return text;
}

void CardAssembly::observationsAndAbsences(const QString& numero, ReportCard& card, bool withGroup) const {
    // The stored fj/fnj counts are read first and then replaced when register counts were set, so
    // a student with no absences in the register prints "0" rather than the stored number.
    const QHash<QString, QString> row = evalRow(numero, m_scope.evaluation, withGroup);
    card.faltaJ = row.value(QStringLiteral("fj"));
    card.faltaNJ = row.value(QStringLiteral("fnj"));
    // The four observation columns fill obs[0] to obs[3] in this order, and an empty column leaves
    // its slot empty.
    static const char16_t* const codes[] = {u"loo", u"lom", u"lvo", u"lvm"};
    for (int i = 0; i < 4; ++i) {
        const QString code = row.value(QString::fromUtf16(codes[i]));
        card.obs[i] = code.isEmpty() ? QString() : observation(code);
    }
    if (m_countAbsences) {
        const AbsenceCount count = m_absences.value(numero);
        card.faltaJ = QString::number(count.justificadas);
        card.faltaNJ = QString::number(count.injustificadas);
    }
}

void CardAssembly::bilingual(const Student& s, ReportCard& card, const QString& prefix) const {
    // Without a bilingual project there is neither a language line nor any (B*) mark.
    if (s.bilproyecto.isEmpty())
        return;
    if (hasTable(QStringLiteral("vdrdgbil"))) {
        QSqlQuery q = db::run(m_db, QStringLiteral("SELECT idioma FROM vdrdgbil WHERE identifica = ?"),
                              {s.bilproyecto});
        // When several language rows match, the last non-empty one wins.
        while (q.next()) {
            const QString language = textOf(q, QStringLiteral("idioma"));
            if (!language.isEmpty())
                card.idioma = prefix + language;
        }
    }
    // Every row with the given code is marked, and a code with no row on this card marks nothing.
    auto mark = [&card](const QString& code) {
        for (SubjectRow& row : card.subjects) {
            if (row.codigomat == code)
                row.bilin = QStringLiteral("(B*)");
        }
    };
    for (const QString& code : s.matbil) {
        if (code.isEmpty())
            continue;
        mark(code);
        // On primary cards, a bilingual Artistic Education can also mark its Plastic Arts and
        // Music sub-areas, each by its own option.
        if (m_scope.primary() && code == u"EA") {
            if (m_scope.options.plasticaBilingue)
                mark(QStringLiteral("EP"));
            if (m_scope.options.musicaBilingue)
                mark(QStringLiteral("MU"));
        }
    }
}

QList<CompetenceRow> CardAssembly::competences(const QString& numero) const {
    const QString& law = m_scope.law;
    // The stage is the course code's first letter, for example "P" or "S", and filters both the
    // competence names and the scale descriptions.
    const QString stage = m_scope.course.left(1);
    QList<CompetenceRow> rows;
    if (!hasTable(QStringLiteral("vdrcompetelit")))
        return rows;
    QSqlQuery names =
        db::run(m_db,
                QStringLiteral("SELECT clave, deno FROM vdrcompetelit WHERE ley = ? AND etapa = ? "
                               "ORDER BY clave"),
                {law, stage});
    // Rows are numbered from 1 in clave order, and the keys are upper-cased so they match the
    // "C1".."C8" keys built below.
    while (names.next())
        rows.append({int(rows.size()) + 1,
                     textOf(names, QStringLiteral("clave")).toUpper(),
                     textOf(names, QStringLiteral("deno")),
                     {}});
    // Laws 4 and 6 read vdrcompete4 with eight columns c1..c8; law 5 reads vdrcompete5 with seven.
    // Any other law keeps the names without grades.
    const QString table = law == u"4" || law == u"6" ? QStringLiteral("vdrcompete4")
                          : law == u"5"              ? QStringLiteral("vdrcompete5")
                                                     : QString();
    if (table.isEmpty() || !hasTable(table))
        return rows;
    QSqlQuery grades =
        db::run(m_db,
                QStringLiteral("SELECT * FROM %1 WHERE numero = ? AND anno = ? AND curso = ? AND "
                               "eval = ?")
                    .arg(table),
                {numero, m_scope.startYear(), m_scope.course, m_scope.evaluation});
    const int count = table == u"vdrcompete4" ? 8 : 7;
    const bool scale = hasTable(QStringLiteral("vdrcompetecala"));
    // When several grade rows match, later rows overwrite earlier ones for each competence they
    // grade.
    while (grades.next()) {
        for (int i = 1; i <= count; ++i) {
            const QString key = QStringLiteral("C%1").arg(i);
            const QString value = textOf(grades, key.toLower());
            if (value.isEmpty())
                continue;
            for (CompetenceRow& row : rows) {
                if (row.clave != key)
                    continue;
                // The raw grade is never printed: it is replaced by its description from
                // vdrcompetecala, and stays empty when that table or a matching description is
                // missing.
                row.comcali.clear();
                if (scale) {
                    QSqlQuery d =
                        db::run(m_db,
                                QStringLiteral("SELECT descripcion FROM vdrcompetecala WHERE expresion = ? "
                                               "AND etapa = ? AND ley = ?"),
                                {value, stage, law});
                    while (d.next()) {
                        const QString text = textOf(d, QStringLiteral("descripcion"));
                        if (!text.isEmpty())
                            row.comcali = text;
                    }
                }
            }
        }
    }
    return rows;
}

QString CardAssembly::competenceScale() const {
    if (!hasTable(QStringLiteral("vdrcompetecala")))
        return {};
    // Only the levels flagged utilizado = 'S' are taken, in their orden, and joined with " — ".
    QSqlQuery q =
        db::run(m_db,
                QStringLiteral("SELECT descripcion FROM vdrcompetecala WHERE etapa = ? AND ley = ? AND "
                               "utilizado = 'S' ORDER BY orden ASC"),
                {m_scope.course.left(1), m_scope.law});
    QStringList parts;
    while (q.next())
        parts << textOf(q, QStringLiteral("descripcion"));
    // Under law 6 a fixed five-level legend replaces the stored descriptions, but only when at
    // least one used level exists; an empty catalogue still gives an empty legend.
    if (!parts.isEmpty() && m_scope.law == u"6")
        return QStringLiteral("Insuficiente;Suficiente;Bien;Notable;Sobresaliente");
    return parts.join(QStringLiteral(" — "));
}

void CardAssembly::complementaryLanguage(ReportCard& card) const {
    // The language name is printed only when exactly one language is configured for the year and
    // course.
    if (hasTable(QStringLiteral("idicomconfig")) && hasTable(QStringLiteral("idiomas"))) {
        QSqlQuery q =
            db::run(m_db,
                    QStringLiteral("SELECT p.literal FROM idicomconfig z JOIN idiomas p ON z.idioma = "
                                   "p.clave WHERE z.anno = ? AND z.curso = ?"),
                    {m_scope.startYear(), m_scope.course});
        QStringList found;
        while (q.next())
            found << textOf(q, QStringLiteral("literal"));
        if (found.size() == 1 && !found.first().isEmpty())
            card.idiomaCom = found.first();
    }
    // Evaluations 1, 2, 3 and F map to the columns ev1, ev2, ev3 and evf; any other evaluation,
    // such as "R", gets no complementary-language grade.
    static const QHash<QString, QString> columns{{QStringLiteral("1"), QStringLiteral("ev1")},
                                                 {QStringLiteral("2"), QStringLiteral("ev2")},
                                                 {QStringLiteral("3"), QStringLiteral("ev3")},
                                                 {QStringLiteral("F"), QStringLiteral("evf")}};
    const QString column = columns.value(m_scope.evaluation);
    if (column.isEmpty() || !hasTable(QStringLiteral("idicommatri")))
        return;
    QSqlQuery q = db::run(
        m_db,
        QStringLiteral("SELECT %1 AS job FROM idicommatri WHERE numero = ? AND anno = ? AND curso = ?")
            .arg(column),
        {card.numero, m_scope.startYear(), m_scope.course});
    QStringList found;
    while (q.next())
        found << textOf(q, QStringLiteral("job"));
    // As with the name, the grade is used only when exactly one enrolment row gives a non-empty
    // value. It prints as literalbol2's text, a dash, then the raw value.
    if (found.size() == 1 && !found.first().isEmpty())
        card.kalicon = literalbol2(found.first()) + QStringLiteral("–") + found.first();
}

void CardAssembly::assessments(ReportCard& card) const {
    // A missing table or row yields an empty text rather than an error. The table and field names
    // are fixed literals, which is why they are spliced into the SQL.
    auto first = [&](const char* table, const char* field) {
        if (!hasTable(QString::fromLatin1(table)))
            return QString();
        QSqlQuery q =
            db::run(m_db,
                    QStringLiteral("SELECT %1 FROM %2 WHERE numero = ? AND anno = ? AND eval = ? LIMIT 1")
                        .arg(QLatin1String(field), QLatin1String(table)),
                    {card.numero, m_scope.startYear(), m_scope.evaluation});
        return q.next() ? textOf(q, QString::fromLatin1(field)) : QString();
    };
    card.valor = first("evalre", "valren");
    card.integra = first("evalinso", "integra");
}

void CardAssembly::honours(const ReportCard& card, const QString& id2, const QString& religion,
                           ReportCard& out) const {
    // Only a student with a lomcemh row for the starting year gets an honours list; otherwise
    // menciones is left as it was.
    if (!hasTable(QStringLiteral("lomcemh")))
        return;
    QSqlQuery q = db::run(m_db, QStringLiteral("SELECT * FROM lomcemh WHERE numero = ? AND anno = ? LIMIT 1"),
                          {card.numero, m_scope.startYear()});
    if (!q.next())
        return;
    const QList<std::pair<const char*, QString>> areas{
        {"cn", QStringLiteral("Ciencias de la naturaleza")},
        {"cs", QStringLiteral("Ciencias sociales")},
        {"ea", QStringLiteral("Educación artística")},
        {"ef", QStringLiteral("Educación Física")},
        {"lc", QStringLiteral("Lengua castellana y literatura")},
        {"id1", QStringLiteral("Lengua extranjera: INGLÉS")},
        {"id2", id2},
        {"ma", QStringLiteral("Matemáticas")},
        {"re", religion},
        {"val", QStringLiteral("Valores sociales y cívicos")},
        {"lca", m_scope.areaLibreNombre},
    };
    QStringList list;
    // An area marked "MH" is listed by its printed name, in the order above. An area whose name is
    // empty, such as no second language, no religion text or an unnamed free area, is skipped even
    // when it is marked.
    for (const auto& [field, text] : areas) {
        if (textOf(q, QString::fromLatin1(field)) == u"MH" && !text.isEmpty())
            list << text;
    }
    out.menciones = list.join(QStringLiteral(", "));
}

void CardAssembly::individualEvaluation(ReportCard& card) const {
    // Sixth grade reads evaindi6.cali and prints literalbol2's text followed by the raw grade;
    // third grade reads evaindi3.cuali and prints it as stored.
    const bool sixth = m_scope.course == u"P6";
    const QString table = sixth ? QStringLiteral("evaindi6") : QStringLiteral("evaindi3");
    if (!hasTable(table))
        return;
    const QString field = sixth ? QStringLiteral("cali") : QStringLiteral("cuali");
    QSqlQuery q = db::run(m_db,
                          QStringLiteral("SELECT x.%1 FROM historia h JOIN %2 x ON x.numero = h.numero WHERE "
                                         "h.anno = ? AND x.anno = ? AND h.numero = ? LIMIT 1")
                              .arg(field, table),
                          {m_scope.schoolYear, m_scope.startYear(), card.numero});
    if (!q.next())
        return;
    const QString value = textOf(q, field);
    if (value.isEmpty())
        return;
    card.evalin = sixth ? literalbol2(value) + QStringLiteral(" : ") + value : value;
}

} // namespace tz::reportcards
