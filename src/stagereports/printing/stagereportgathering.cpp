/*
 * Gathers what one student's report prints. It reads the school database and the group file, then
 * writes into the group file's work tables (GLOBAL, GLOBALPROP, BILIN) and into a map of report
 * variables. emptyWorkTables() clears those tables. beginStudent() resets the tables and the
 * centre, tutor, director and date variables, and inserts the student's GLOBAL rows.
 * gatherStudent() then fills those rows. setFirstRow() and setCourseRow() only UPDATE, so a
 * gatherer writes nothing unless beginStudent() made the row. variable() answers the report's
 * variable requests from the map and the request.
 */
#include "stagereportgathering.h"

#include "data/rutinas.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "stagereports/groupreportfile.h"

#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tz::stagereports {

using namespace Qt::StringLiterals;

namespace {

// Reads by column name and trims; a NULL column gives an empty string.
QString text(const QSqlQuery& q, const QString& column) {
    return q.value(column).toString().trimmed();
}

// Of each (`source`, `target`) pair, the source value when present.
void copyPresent(const QSqlQuery& q, const QString& source, const QString& target, QVariantMap& into) {
    const QString value = text(q, source);
    if (!value.isEmpty())
        into.insert(target, value);
}

} // namespace

StageReportGathering::StageReportGathering(QSqlDatabase school, QSqlDatabase group,
                                           StageReportRequest request)
    : m_school(std::move(school)), m_group(std::move(group)), m_request(std::move(request)) {}

// --- Work tables -------------------------------------------------------------------------------

void StageReportGathering::VaciarGlobal() {
    db::run(m_group, u"DELETE FROM \"GLOBAL\""_s);
}

void StageReportGathering::Vaciar_BILIN() {
    db::run(m_group, u"DELETE FROM BILIN"_s);
}

void StageReportGathering::VACIAR_Propuesta() {
    db::run(m_group, u"DELETE FROM GLOBALPROP"_s);
}

void StageReportGathering::emptyWorkTables() {
    VaciarGlobal();
    VACIAR_Propuesta();
    Vaciar_BILIN();
}

void StageReportGathering::insertWorkRow(const QString& orden, const QString& course) {
    db::run(m_group, u"INSERT INTO \"GLOBAL\" (ORDEN, NUMERO, ALU, CURSO) VALUES (?, ?, ?, ?)"_s,
            {orden, m_numero, m_alu, course});
}

// Each student starts from empty work tables, because these DELETEs remove every row and not only
// this student's. Datos_centro() runs before FechaImpre(), which reads cenloca from it. For a
// six-course report, P1 to P4 take orden 12 to 15 and the first row is orden 12. Otherwise the
// first row is the previous course's, at k + 16. With k = 0 and six courses, the orden values are
// 12 to 15, then 16 for the previous course and 17 for the current one.
void StageReportGathering::beginStudent(const QString& numero, const QString& alu, int k) {
    m_numero = numero;
    m_alu = alu;
    VaciarGlobal();
    Datos_centro();
    Datos_Tutor();
    Datos_Director();
    FechaImpre();
    VACIAR_Propuesta();
    Vaciar_BILIN();
    if (m_request.sixCourses()) {
        m_firstOrden = u"12"_s;
        for (int course = 1; course <= 4; ++course)
            insertWorkRow(QString::number(11 + course), u"P"_s + QString::number(course));
    } else {
        m_firstOrden = QString::number(k + 16);
    }
    insertWorkRow(QString::number(k + 16), m_request.previousCourse());
    insertWorkRow(QString::number(k + 17), m_request.course);
}

// Each gatherer UPDATEs rows that beginStudent() inserted, so beginStudent() must run first for
// the same student.
void StageReportGathering::gatherStudent() {
    Datos_personales();
    medidas1();
    Niveles();
    Calificaciones(m_request.course);
    Segundoidioma(m_request.course);
    Competencias();
    Competencias_textos();
    Evaindi();
    Propuesta();
    Evaindi_cali();
    Bilinguismo();
}

// Builds one UPDATE with a "column = ?" for each map key. Keys pass checkedIdentifier() before
// being spliced into the SQL, and values are bound. A QVariantMap iterates in key order, so `sets`
// and `bound` line up. An empty map would give an invalid SET clause, hence the early return. The
// row is matched by student and m_firstOrden.
void StageReportGathering::setFirstRow(const QVariantMap& values) {
    if (values.isEmpty())
        return;
    QStringList sets;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << db::checkedIdentifier(it.key()) + u" = ?"_s;
        bound << it.value();
    }
    bound << m_numero << m_firstOrden;
    db::run(m_group, u"UPDATE \"GLOBAL\" SET %1 WHERE NUMERO = ? AND ORDEN = ?"_s.arg(sets.join(u", ")),
            bound);
}

// Same as setFirstRow(), but it updates every GLOBAL row of this student with the given CURSO.
void StageReportGathering::setCourseRow(const QString& course, const QVariantMap& values) {
    if (values.isEmpty())
        return;
    QStringList sets;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << db::checkedIdentifier(it.key()) + u" = ?"_s;
        bound << it.value();
    }
    bound << m_numero << course;
    db::run(m_group, u"UPDATE \"GLOBAL\" SET %1 WHERE NUMERO = ? AND CURSO = ?"_s.arg(sets.join(u", ")),
            bound);
}

// --- Report variables --------------------------------------------------------------------------

void StageReportGathering::DC_vacios() {
    // Reset before each student, so a field missing from the database prints empty rather than
    // carrying over an earlier value.
    for (const char* name : {"optast", "cendeno", "cencodi", "centipo", "cenloca", "cenprovi", "cencp",
                             "cendomi", "centel", "jefe", "jefe_cab", "tutor", "tutor_cab", "fecha2"})
        m_variables.insert(QString::fromLatin1(name), QString());
}

void StageReportGathering::Datos_centro() {
    DC_vacios();
    // The check uses the trimmed value, but the untrimmed value is stored.
    QSqlQuery optast = db::run(m_school, u"SELECT valor FROM claves WHERE clave = ?"_s, {u"OPTAST"_s});
    if (optast.next() && !text(optast, u"valor"_s).isEmpty())
        m_variables.insert(u"optast"_s, optast.value(0).toString());
    QSqlQuery centre = db::run(
        m_school,
        u"SELECT deno, domi, loca, codp, tfno, codigo, tipo FROM d_gene WHERE codigo <> '' AND codigo IS NOT NULL"_s);
    // Every d_gene row with a code is read, so later rows overwrite earlier ones. The five copied
    // fields are overwritten only by non-empty values, while cencodi, centipo and cenprovi always
    // are.
    while (centre.next()) {
        for (const auto& [field, name] :
             {std::pair{"deno", "cendeno"}, std::pair{"domi", "cendomi"}, std::pair{"loca", "cenloca"},
              std::pair{"codp", "cencp"}, std::pair{"tfno", "centel"}}) {
            const QString value = text(centre, QString::fromLatin1(field));
            if (!value.isEmpty())
                m_variables.insert(QString::fromLatin1(name), value);
        }
        const QString codigo = text(centre, u"codigo"_s);
        m_variables.insert(u"cencodi"_s, codigo);
        const QString tipo = text(centre, u"tipo"_s);
        // A tipo starting with "0" gives "Público", with "1" gives "Privado", and anything else
        // gives an empty string.
        m_variables.insert(u"centipo"_s, tipo.startsWith(u'0')   ? u"Público"_s
                                         : tipo.startsWith(u'1') ? u"Privado"_s
                                                                 : QString());
        // The province comes from the code's first two characters: a code starting "47" gives
        // "VALLADOLID".
        m_variables.insert(u"cenprovi"_s, DC_provi(codigo.left(2)));
    }
}

QString StageReportGathering::DC_provi(const QString& provinceCode) {
    static const QHash<QString, QString> provinces{
        {u"05"_s, u"ÁVILA"_s},    {u"09"_s, u"BURGOS"_s},     {u"24"_s, u"LEÓN"_s},
        {u"34"_s, u"PALENCIA"_s}, {u"37"_s, u"SALAMANCA"_s},  {u"40"_s, u"SEGOVIA"_s},
        {u"42"_s, u"SORIA"_s},    {u"47"_s, u"VALLADOLID"_s}, {u"49"_s, u"ZAMORA"_s}};
    // A code missing from the table gives an empty string.
    return provinces.value(provinceCode);
}

void StageReportGathering::Datos_Tutor() {
    QSqlQuery tutor =
        db::run(m_school,
                u"SELECT p.sexo, trim(ifnull(p.nomb, '') || ' ' || ifnull(p.ape1, '') || ' ' || "
                "ifnull(p.ape2, '')) AS profe FROM profesores p, grupos g WHERE g.anno = ? AND "
                "g.clave = ? AND g.dni = p.dni AND p.dni <> '' AND p.dni IS NOT NULL"_s,
                {m_request.startYear(), m_request.group});
    // Reads the group's tutor for the start year; with several rows the last one wins. tutor_cab
    // is set for every row, using the neutral form for any sexo other than "H" or "M".
    while (tutor.next()) {
        const QString profe = text(tutor, u"profe"_s);
        if (!profe.isEmpty())
            m_variables.insert(u"tutor"_s, u"Fdo: "_s + profe);
        const QString sexo = text(tutor, u"sexo"_s);
        m_variables.insert(u"tutor_cab"_s, sexo == u"H"   ? u"El tutor"_s
                                           : sexo == u"M" ? u"La tutora"_s
                                                          : u"El/La tutor/a"_s);
    }
}

// acting with "M" gives "Vº. Bº\nLa Directora en funciones".
QString StageReportGathering::jefeCabecera(bool acting, const QString& sexo) {
    QString line = sexo == u"H" ? u"El Director"_s : sexo == u"M" ? u"La Directora"_s : u"El/La Director/a"_s;
    if (acting)
        line += u" en funciones"_s;
    return u"Vº. Bº\n"_s + line;
}

void StageReportGathering::Datos_Director() {
    const rutinas::TDirector director = rutinas::cargaDirector(m_school);
    // Index 0 prints as the name. A non-empty index 2 marks the director as acting, and index 3 is
    // the sex code that jefeCabecera() reads.
    m_variables.insert(u"jefe"_s, u"Fdo.: "_s + director.value(0));
    m_variables.insert(u"jefe_cab"_s, jefeCabecera(!director.value(2).isEmpty(), director.value(3)));
}

QString StageReportGathering::fechaLinea(const QString& locality, const QDate& date) {
    // The month name comes from the Spanish locale, lower-cased, so month 3 gives "marzo". The
    // double spaces belong to the printed line.
    const QString month = QLocale(QLocale::Spanish, QLocale::Spain).monthName(date.month()).toLower();
    return u"En  %1  a, %2 de  %3  de  %4"_s.arg(locality, QString::number(date.day()), month,
                                                 QString::number(date.year()));
}

void StageReportGathering::FechaImpre() {
    // Depends on cenloca, which Datos_centro() sets; it is empty when the centre has no locality.
    m_variables.insert(u"fecha2"_s, fechaLinea(m_variables.value(u"cenloca"_s).toString(), m_request.date));
}

std::optional<QVariant> StageReportGathering::variable(const QString& name) const {
    // Names are lower-cased, so the report's spelling of a name does not matter. anx and fecha1
    // come from the request, not the map. memo1-memo8 and escalacompete always answer, empty
    // before they are gathered. Any other unknown name gives nullopt, so the caller can tell it
    // from an empty value.
    const QString key = name.toLower();
    if (key == u"anx")
        return m_request.schoolYear;
    if (key == u"fecha1")
        return m_request.date.toString(u"dd/MM/yyyy"_s);
    if (key.size() == 5 && key.startsWith(u"memo") && key.at(4) >= u'1' && key.at(4) <= u'8')
        return m_variables.value(key, QString());
    if (key == u"escalacompete")
        return m_variables.value(key, QString());
    const auto it = m_variables.constFind(key);
    if (it != m_variables.cend())
        return *it;
    return std::nullopt;
}

// --- Look-ups ----------------------------------------------------------------------------------

QString StageReportGathering::lookup(const QString& table, const QString& keyColumn,
                                     const QString& code) const {
    // An empty code runs no query. Only the first match is used.
    if (code.isEmpty())
        return {};
    QSqlQuery q = db::run(m_school,
                          u"SELECT literal FROM %1 WHERE %2 = ?"_s.arg(db::checkedIdentifier(table),
                                                                       db::checkedIdentifier(keyColumn)),
                          {code});
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

QString StageReportGathering::Tipotutor_literal(const QString& code) const {
    return lookup(u"vdrtipotut"_s, u"idtutor"_s, code);
}

QString StageReportGathering::Provincia_literal(const QString& code) const {
    return lookup(u"lprovinc"_s, u"clave"_s, code);
}

QString StageReportGathering::Nacion_literal(const QString& code) const {
    return lookup(u"lpaises"_s, u"clave"_s, code);
}

// "7" gives "Notable-7".
QString StageReportGathering::Cali_literal(const QString& grade) {
    static const QHash<QString, QString> words{{u"1"_s, u"Insuficiente-"_s},  {u"2"_s, u"Insuficiente-"_s},
                                               {u"3"_s, u"Insuficiente-"_s},  {u"4"_s, u"Insuficiente-"_s},
                                               {u"5"_s, u"Suficiente-"_s},    {u"6"_s, u"Bien-"_s},
                                               {u"7"_s, u"Notable-"_s},       {u"8"_s, u"Notable-"_s},
                                               {u"9"_s, u"Sobresaliente-"_s}, {u"10"_s, u"Sobresaliente-"_s}};
    const auto it = words.constFind(grade);
    // A grade without a word ("NP", "NE"...) prints as stored.
    return it == words.cend() ? grade : *it + grade;
}

// Levels "1" to "3" become words; any other value prints as stored.
QString StageReportGathering::Aprendizaje(const QString& level) {
    if (level == u"1")
        return u"No adquiridos"_s;
    if (level == u"2")
        return u"En vías de adquisición"_s;
    if (level == u"3")
        return u"Adquiridos"_s;
    return level;
}

// --- Gatherers ---------------------------------------------------------------------------------

void StageReportGathering::Datos_personales() {
    QSqlQuery q =
        db::run(m_school,
                u"SELECT ape1, ape2, nomb, dni, f_naci, prv_nac, pai_nac, nacion, loc_nac, "
                "trim(ifnull(ap1_mad, '') || ' ' || ifnull(ap2_mad, '')) AS mad, "
                "trim(ifnull(ap1_pad, '') || ' ' || ifnull(ap2_pad, '')) AS pad, nom_pad, nom_mad, "
                "dni_mad, dni_pad, loca, domi, prv_res, codp, tfno, tfno2, tipotut1, tipotut2, xcie "
                "FROM alumnos WHERE numero = ?"_s,
                {m_numero});
    // A student with no alumnos row gets no personal fields.
    if (!q.next())
        return;
    QVariantMap row;
    for (const auto& [source, target] :
         {std::pair{"xcie", "CIE"}, std::pair{"ape1", "ape1"}, std::pair{"ape2", "ape2"},
          std::pair{"nomb", "nomb"}, std::pair{"dni", "dni"}, std::pair{"f_naci", "f_naci"},
          std::pair{"loc_nac", "loc_nac"}, std::pair{"loca", "loc_res"}, std::pair{"domi", "domi_res"},
          std::pair{"codp", "cp_res"}, std::pair{"tfno", "tfno1"}, std::pair{"tfno2", "tfno2"},
          std::pair{"pad", "T1ape"}, std::pair{"mad", "T2ape"}, std::pair{"nom_pad", "T1nom"},
          std::pair{"nom_mad", "T2nom"}, std::pair{"dni_pad", "T1dni"}, std::pair{"dni_mad", "T2dni"}})
        copyPresent(q, QString::fromLatin1(source), QString::fromLatin1(target), row);
    // Calls a lookup through a member pointer, so one lambda serves all three lookups. The literal
    // is stored only when a code is present; a code that is not in its table stores an empty
    // string.
    const auto looked = [&](const char* source, const char* target, auto lookupOf) {
        const QString code = text(q, QString::fromLatin1(source));
        if (!code.isEmpty())
            row.insert(QString::fromLatin1(target), (this->*lookupOf)(code));
    };
    looked("tipotut1", "T1tipo", &StageReportGathering::Tipotutor_literal);
    looked("tipotut2", "T2tipo", &StageReportGathering::Tipotutor_literal);
    looked("prv_nac", "prv_nac", &StageReportGathering::Provincia_literal);
    looked("prv_res", "prv_res", &StageReportGathering::Provincia_literal);
    looked("pai_nac", "pai_nac", &StageReportGathering::Nacion_literal);
    looked("nacion", "nacionalidad", &StageReportGathering::Nacion_literal);
    setFirstRow(row);
}

void StageReportGathering::medidas1() {
    const QVariantList key{m_numero, m_request.startYear()};
    QSqlQuery ate = db::run(
        m_group, u"SELECT codi, observa FROM atenduca WHERE numero = ? AND anno = ? ORDER BY codi"_s, key);
    QVariantMap row;
    while (ate.next()) {
        const QString codi = text(ate, u"codi"_s);
        // Only codes 1 to 3 fill ATE1 to ATE3. observa is stored untrimmed.
        if (codi == u"1" || codi == u"2" || codi == u"3")
            row.insert(u"ATE"_s + codi, ate.value(u"observa"_s));
    }
    QSqlQuery measures = db::run(
        m_group,
        u"SELECT tipo, cursos, observa FROM medidasyorga WHERE numero = ? AND anno = ? ORDER BY numedi"_s,
        key);
    // The first four measures in numedi order fill MED1A to MED4C (tipo, cursos, observa); any
    // further measures are dropped.
    for (int position = 1; position <= 4 && measures.next(); ++position) {
        const QString prefix = u"MED"_s + QString::number(position);
        row.insert(prefix + u'A', measures.value(0));
        row.insert(prefix + u'B', measures.value(1));
        row.insert(prefix + u'C', measures.value(2));
    }
    setFirstRow(row);
}

void StageReportGathering::Niveles() {
    QSqlQuery q = db::run(m_group, u"SELECT * FROM aprendicali WHERE numero = ? AND anno = ?"_s,
                          {m_numero, m_request.startYear()});
    if (!q.next())
        return;
    QVariantMap row;
    const QSqlRecord record = q.record();
    // Only the areaColumns() that this file's table actually has are read, so a file lacking a
    // column just skips it.
    for (const QString& column : areaColumns()) {
        if (record.indexOf(column) < 0)
            continue;
        const QString level = text(q, column);
        if (!level.isEmpty())
            row.insert(column, Aprendizaje(level));
    }
    setFirstRow(row);
}

void StageReportGathering::Calificaciones(const QString& course) {
    QString sql =
        u"SELECT idio2, reli, cno, cso, eao, efo, lco, le1o, le2o, mao, reo, o1o FROM eval e, historia h "
        "WHERE e.numero = h.numero AND h.numero = ? AND e.n_eval = 'F' AND h.anno = ? AND "
        "e.anno = h.anno AND h.curso = e.curso AND h.curso = ? AND h.estado IN ('A', 'F')"_s;
    // In the last course the final grades go in only once the student has been promoted.
    if (course == u"P6")
        sql += u" AND substr(h.promo, 1, 1) = 'P'"_s;
    QSqlQuery q = db::run(m_school, sql, {m_numero, m_request.schoolYear, course});
    if (!q.next())
        return;
    QVariantMap row;
    const bool values = text(q, u"reli"_s) == u"15";
    // Column names are upper-cased into GLOBAL, so "cno" becomes "CNO"; with reli "15", reo goes
    // to VSO instead.
    for (const char* column : {"cno", "cso", "eao", "efo", "lco", "le1o", "le2o", "mao", "reo", "o1o"}) {
        const QString grade = text(q, QString::fromLatin1(column));
        if (grade.isEmpty())
            continue;
        QString target = QString::fromLatin1(column).toUpper();
        if (target == u"REO" && values)
            target = u"VSO"_s;
        row.insert(target, Cali_literal(grade));
    }
    setFirstRow(row);
}

void StageReportGathering::Segundoidioma(const QString& course) {
    QSqlQuery q =
        db::run(m_school,
                u"SELECT x.literal FROM historia h, idiomas x WHERE h.numero = ? AND h.anno = ? AND "
                "h.idio2 = x.clave AND h.curso = ? AND h.estado = 'F' AND substr(h.promo, 1, 1) = 'P' AND "
                "h.idio2 IS NOT NULL AND h.idio2 <> '' AND h.idio2 <> '00'"_s,
                {m_numero, m_request.schoolYear, course});
    // With several matches, each UPDATE overwrites the last, so the last literal wins.
    while (q.next()) {
        const QString literal = text(q, u"literal"_s);
        if (!literal.isEmpty())
            setFirstRow({{u"idio2"_s, literal}});
    }
}

// A value that is not on the scale prints "--". A scale value that is an integer from 0 to 10
// prints literalNota()'s word for it, and any other scale value prints as is.
QString StageReportGathering::competenceText(const QString& value, const QHash<QString, bool>& scale) const {
    if (!scale.contains(value))
        return u"--"_s;
    bool number = false;
    const int grade = value.toInt(&number);
    if (!number || grade < 0 || grade > 10)
        return value;
    return rutinas::literalNota(QString::number(grade));
}

void StageReportGathering::competencesOf(const QString& year, const QString& course,
                                         const QHash<QString, bool>& scale) {
    QSqlQuery q = db::run(
        m_school, u"SELECT * FROM vdrcompete4 WHERE numero = ? AND anno = ? AND curso = ? AND eval = 'F'"_s,
        {m_numero, year, course});
    if (!q.next())
        return;
    QVariantMap row;
    for (int i = 1; i <= 8; ++i) {
        const QString column = u"C"_s + QString::number(i);
        const QString value = text(q, column);
        if (!value.isEmpty())
            row.insert(column, competenceText(value, scale));
    }
    // Writes to the student's GLOBAL rows for `course`, so the current and the previous course
    // each fill their own row.
    setCourseRow(course, row);
}

void StageReportGathering::Competencias() {
    QSqlQuery scaleRows =
        db::run(m_school, u"SELECT expresion, descripcion FROM vdrcompetecala WHERE ley = '6' AND "
                          "etapa = 'P' AND utilizado = 'S' ORDER BY orden"_s);
    QHash<QString, bool> scale;
    QStringList descriptions;
    // The scale holds the expressions in use for law "6" in primary, in orden. Their descriptions
    // are joined with en dashes into escalacompete.
    while (scaleRows.next()) {
        scale.insert(text(scaleRows, u"expresion"_s), true);
        descriptions << text(scaleRows, u"descripcion"_s);
    }
    competencesOf(m_request.startYear(), m_request.course, scale);

    QSqlQuery previous =
        db::run(m_school, u"SELECT anno FROM historia WHERE numero = ? AND promo = 'P' AND curso = ?"_s,
                {m_numero, m_request.previousCourse()});
    // The year is the first four characters of anno from a promoted enrolment in the previous
    // course, or empty when there is none.
    const QString previousYear = previous.next() ? previous.value(0).toString().left(4) : QString();
    competencesOf(previousYear, m_request.previousCourse(), scale);

    m_variables.insert(u"escalacompete"_s,
                       u"Escala par el grado de adquisición de competencias: "_s + descriptions.join(u"–"_s));
}

void StageReportGathering::Competencias_textos() {
    for (int i = 1; i <= 8; ++i)
        m_variables.insert(u"memo"_s + QString::number(i), QString());
    // Kind "C" reads compe; any other kind reads competapa. The table name comes from this fixed
    // pair, so it is spliced in directly.
    const QString table = m_request.kind == u"C" ? u"compe"_s : u"competapa"_s;
    QSqlQuery q(m_group);
    q.prepare(u"SELECT codi, texto FROM %1 WHERE numero = ? AND anno = ? ORDER BY rowid"_s.arg(table));
    q.addBindValue(m_numero);
    q.addBindValue(m_request.startYear());
    // A failed query throws a tz::Error carrying this Spanish message.
    if (!q.exec())
        throw Error(u"Error al abrir los datos de competencias."_s);
    // The first eight rows only, whatever they hold.
    for (int read = 0; read < 8 && q.next(); ++read) {
        const QString codi = text(q, u"codi"_s);
        // Only the single-character codes "1" to "8" count, and a repeated code overwrites the
        // earlier text.
        if (codi.size() == 1 && codi.at(0) >= u'1' && codi.at(0) <= u'8')
            m_variables.insert(u"memo"_s + codi, q.value(u"texto"_s).toString());
    }
}

void StageReportGathering::Evaindi() {
    QSqlQuery q = db::run(m_group, u"SELECT infor FROM Evaindi_infor WHERE numero = ? AND anno = ?"_s,
                          {m_numero, m_request.startYear()});
    // Every row updates the same course row, so the last infor wins.
    while (q.next())
        setCourseRow(m_request.course, {{u"EVAINFOR"_s, q.value(0)}});
}

void StageReportGathering::Propuesta() {
    QSqlQuery q = db::run(m_group, u"SELECT texto FROM medipropuesta WHERE numero = ? AND anno = ?"_s,
                          {m_numero, m_request.startYear()});
    // The student has exactly one proposal row, empty without a text, the last text when several.
    QVariant propu;
    while (q.next())
        propu = q.value(0);
    db::run(m_group, u"DELETE FROM GLOBALPROP WHERE NUMERO = ?"_s, {m_numero});
    db::run(m_group, u"INSERT INTO GLOBALPROP (NUMERO, propu) VALUES (?, ?)"_s, {m_numero, propu});
}

void StageReportGathering::Evaindi_cali() {
    // The first two evaluations in year order become Eva61/F_eva61 and Eva62/F_eva62. A date whose
    // first ten characters are not ISO is stored as null.
    QSqlQuery q =
        db::run(m_school, u"SELECT cali, fecha FROM evaindi6 WHERE numero = ? ORDER BY anno"_s, {m_numero});
    QVariantMap row;
    for (int i = 1; i <= 2 && q.next(); ++i) {
        const QString cali = text(q, u"cali"_s);
        if (!cali.isEmpty())
            row.insert(u"Eva6"_s + QString::number(i), Cali_literal(cali));
        const QDate fecha = QDate::fromString(text(q, u"fecha"_s).left(10), Qt::ISODate);
        row.insert(u"F_eva6"_s + QString::number(i),
                   fecha.isValid() ? QVariant(fecha.toString(u"dd/MM/yyyy"_s)) : QVariant());
    }
    setFirstRow(row);
}

void StageReportGathering::Bilinguismo() {
    // The subjects' law: "5" up to 2022, "6" afterwards.
    const QString law = m_request.startYear() > u"2022" ? u"6"_s : u"5"_s;
    QStringList parts;
    for (int i = 1; i <= 4; ++i) {
        const QString column = u"h.matbil"_s + QString::number(i);
        // The third subject of a project is taken whatever its law.
        const QString lawCondition = i == 3 ? QString() : u" AND (w.codiley = ? OR w.codiley = 'T')"_s;
        // Builds one SELECT for each subject column, matbil1 to matbil4, joined with UNION ALL.
        // The placeholders therefore run: number, law, number, law, number, number, law.
        parts
            << u"SELECT DISTINCT w.largo, h.curso, h.bilproyecto, %1 AS xx, x.idioma, x.publi, x.tipobil, "
               "z.ordenp FROM historia h, vdrdgbil x, vdrdgbilpubli z, vdrmaterias w WHERE h.numero = ? AND "
               "%1 <> '' AND x.identifica = h.bilproyecto AND x.publi = z.publi AND %1 = w.clave AND "
               "w.etapa = 'P'%2"_s.arg(column, lawCondition);
    }
    QVariantList bound;
    // The bound list must follow the placeholders exactly: the third part has no law condition and
    // so takes no law value.
    for (int i = 1; i <= 4; ++i) {
        bound << m_numero;
        if (i != 3)
            bound << law;
    }
    QSqlQuery q = db::run(m_school, parts.join(u" UNION ALL "_s) + u" ORDER BY xx, curso"_s, bound);
    int position = 0;
    QString lastKey;
    while (q.next()) {
        ++position;
        const QString largo = text(q, u"largo"_s);
        const QString proyecto = text(q, u"bilproyecto"_s);
        const QString curso = text(q, u"curso"_s);
        // Rows are sorted by subject and then course, so only adjacent duplicates of subject,
        // project and course are skipped. position counts them before the check, so ORDEN can skip
        // numbers.
        const QString key = text(q, u"xx"_s) + u'\x1f' + proyecto + u'\x1f' + curso;
        if (key == lastKey)
            continue;
        lastKey = key;
        // "P5" gives "5º".
        const QString mark = curso.mid(1, 1) + u"º"_s;
        QSqlQuery found = db::run(
            m_group, u"SELECT rowid, CURSOS FROM BILIN WHERE NUMERO = ? AND MATERIA = ? AND BILPRO = ?"_s,
            {m_numero, largo, proyecto});
        // When the same subject and project are already in BILIN for this student, the course is
        // appended, so "5º" becomes "5º/6º".
        if (found.next()) {
            db::run(m_group, u"UPDATE BILIN SET CURSOS = ? WHERE rowid = ?"_s,
                    {found.value(1).toString() + u"/"_s + mark, found.value(0)});
        } else {
            db::run(m_group,
                    u"INSERT INTO BILIN (ORDEN, MATERIA, NORMA, CURSOS, IDIOMA, BILPRO, NUMERO) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                    {position, largo,
                     text(q, u"tipobil"_s) == u"S" ? u"Sección Bilingüe"_s : u"British Council"_s, mark,
                     text(q, u"idioma"_s), proyecto, m_numero});
        }
    }
    // position counts every row read, duplicates included, so any match leaves out the blank
    // lines.
    if (position == 0) {
        // Four blank lines on the report.
        for (int orden = 1; orden <= 4; ++orden)
            db::run(m_group, u"INSERT INTO BILIN (ORDEN, NUMERO) VALUES (?, ?)"_s, {orden, m_numero});
    }
}

} // namespace tz::stagereports
