/*
 * Describes, field by field, the dBase files of the school tables and the optional tables that the
 * import reads into the school database. Small helpers build each Field with its dBase type and
 * width, and table() turns a file name and its fields into a layout, deriving the lower-case table
 * name and the header version. The two layout lists are built on first use and kept in
 * function-local statics. The file lists and the lookup by name read from those statics, while the
 * list of enciphered fields is written out separately. cipherFieldWidth() sizes the text columns
 * that hold enciphered values.
 */
#include "schooltables.h"

#include "platform/sys/error.h"

#include <algorithm>

namespace tz::data {

namespace {

using dbf::Field;
using dbf::FieldType;

// A Character field of the given width with no decimals; the braces fill name, type, width and
// decimals in that order.
Field text(const char* name, int width) {
    return {QString::fromLatin1(name), FieldType::Character, width, 0};
}
Field number(const char* name, int width, int decimals = 0) {
    return {QString::fromLatin1(name), FieldType::Numeric, width, decimals};
}
Field floating(const char* name, int width, int decimals) {
    return {QString::fromLatin1(name), FieldType::Float, width, decimals};
}
// Dates take the dBase width of 8 characters (YYYYMMDD), logicals 1, and memos 10, the width of a
// memo block reference.
Field date(const char* name) {
    return {QString::fromLatin1(name), FieldType::Date, 8, 0};
}
Field logical(const char* name) {
    return {QString::fromLatin1(name), FieldType::Logical, 1, 0};
}
Field memo(const char* name) {
    return {QString::fromLatin1(name), FieldType::Memo, 10, 0};
}
// A field that the server delivers enciphered: wide enough for the cipher text of its plain width.
Field enciphered(const char* name, int plainWidth) {
    // The layout carries the cipher width, not the plain one: ape1 (25) becomes 132 characters,
    // numero (6) 68, and xtutor (99) reaches the cap of 254.
    return text(name, cipherFieldWidth(plainWidth));
}

// Level 7 when a name does not fit the 10 characters of a dBase III descriptor.
quint8 versionFor(const QList<Field>& fields) {
    // Picks the header version byte: 0x03 or 0x83 (with memos) for dBase III, 0x04 or 0x8C for
    // level 7. For example, historia has "bilproyecto" (11 characters) and gets 0x04;
    // vdrescudologo has memos and short names and gets 0x83; the student tables, whose longest
    // names have 10 characters, get 0x03.
    const bool longNames =
        std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.name.size() > 10; });
    const bool memos =
        std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == FieldType::Memo; });
    if (longNames)
        return memos ? 0x8C : 0x04;
    return memos ? 0x83 : 0x03;
}

// The memory copy of the student tables is one character wider than each text field here.
QList<Field> studentFields() {
    // Alumnos.dbf and halumnos.dbf both take this list, and each call returns a fresh copy. The
    // fields marked enciphered are the eight that encipheredFields() lists for alumnos.
    return {
        text("ap1_mad", 25),
        text("ap1_pad", 25),
        text("ap2_mad", 25),
        text("ap2_pad", 25),
        enciphered("ape1", 25),
        enciphered("ape2", 25),
        text("cntc1", 40),
        text("cntc2", 1),
        text("codp", 5),
        text("codp2", 5),
        text("dni", 9),
        text("tipodocu", 1),
        text("dni_mad", 9),
        text("dni_pad", 9),
        text("domi", 40),
        text("domi2", 40),
        text("email", 50),
        text("ENT_SS", 20),
        text("est_mad", 2),
        text("est_pad", 2),
        text("ext_mad", 6),
        text("ext_pad", 6),
        date("f_alta"),
        date("f_baja"),
        date("f_naci"),
        text("LIBRE1", 15),
        text("LIBRE2", 15),
        text("LIBRE3", 15),
        logical("libre4"),
        text("loc_nac", 50),
        text("loca", 50),
        text("loca2", 50),
        text("m_baja", 2),
        number("N_HER", 2),
        number("n_mat", 10),
        text("n_ss", 20),
        text("nacion", 3),
        text("nac_mad", 3),
        text("nac_pad", 3),
        enciphered("nom_mad", 25),
        enciphered("nom_pad", 25),
        enciphered("nomb", 25),
        enciphered("numero", 6),
        text("observa", 75),
        text("pai_nac", 3),
        text("PAI_RES", 3),
        text("prf_mad", 25),
        text("prf_pad", 25),
        text("prv_nac", 2),
        text("prv_res", 2),
        number("PTS_HER", 3),
        text("sexo", 1),
        text("sit_mad", 2),
        text("sit_pad", 2),
        enciphered("tfn_mad", 9),
        enciphered("tfn_pad", 9),
        text("tfno", 9),
        text("tfno2", 9),
        text("xcorreoalu", 50),
        text("xcie", 16),
        text("xlocares", 9),
        text("XLOCANAC", 9),
        text("xfotosn", 1),
        text("XTIPODOMI", 2),
        text("tipotut1", 1),
        text("tipotut2", 1),
        text("tipodocu1", 1),
        text("tipodocu2", 1),
        text("correo1", 50),
        text("correo2", 50),
        text("notifica", 1),
        text("tt1domi", 40),
        text("tt2domi", 40),
        text("TT1PROV", 2),
        text("TT2PROV", 2),
        text("tt1loca", 50),
        text("tt2loca", 50),
        text("TT1CP", 5),
        text("TT2CP", 5),
        text("tt1derinfo", 1),
        text("tt2derinfo", 1),
        text("tt1custo", 1),
        text("tt2custo", 1),
    };
}

// Written four fields to a line, read left to right; that is the field order. dni and ape1 are
// enciphered, as encipheredFields() lists them for profedg.
QList<Field> teacherFields() {
    return {
        logical("ACR_DIR"),   enciphered("ape1", 25), text("ape2", 25),    text("codigo", 8),
        text("CODP", 5),      text("CUERPO", 4),      text("DEDI", 2),     text("TIPODOCU", 1),
        enciphered("dni", 9), text("DOMI", 35),       text("EMAIL", 50),   text("ESP_ACC", 2),
        text("ESP_TIT", 2),   text("EST_ACC", 2),     date("F_BAJA"),      date("F_ICUE"),
        date("F_NACI"),       date("F_NBT"),          date("F_POS"),       text("FOR_ACC", 2),
        text("LIBRE1", 15),   text("LIBRE2", 15),     text("LIBRE3", 15),  logical("LIBRE4"),
        text("LOC_NAC", 50),  text("LOCA", 50),       text("M_BAJA", 2),   text("NACION", 3),
        text("nomb", 25),     text("NRGP", 15),       text("OBSERVA", 75), text("OTR_EST", 2),
        text("PAI_NAC", 3),   text("PRV_NAC", 2),     text("PRV_RES", 2),  text("PTS_ADS", 2),
        text("RELI", 2),      text("sexo", 1),        text("SIT_ADM", 2),  text("T_NBT", 2),
        text("TFNO", 9),      text("TFNO2", 9),       text("COMPAR", 1),   text("JCOM", 1),
        text("estado", 1),
    };
}

// The nine leading fields include the columns of the eval_clave index (numero, anno, curso,
// n_eval), which the merges look rows up by.
QList<Field> evalFields() {
    QList<Field> fields{text("codigo", 8), text("numero", 6), text("etapa", 1),
                        text("anno", 9),   text("curso", 2),  text("n_eval", 1),
                        date("f_eval"),    date("F_SOB"),     number("FAL_AST", 3)};
    // A grade and a measure per column; the LO and LV pairs hold observation codes.
    static const char* const columns[] = {"cm", "cn", "cs", "ea", "ec", "ef", "ep", "lc", "le1", "le2",
                                          "lo", "lv", "ma", "mu", "re", "te", "o1", "o2", "o3"};
    // Each area gives two fields, a 2-wide grade and a 3-wide measure: "cm" gives "cmo" and "cmm".
    // The 19 areas add 38 fields, and with the 9 before and 7 after the table has 54.
    for (const char* column : columns) {
        fields << Field{QString::fromLatin1(column) + u'o', FieldType::Character, 2, 0}
               << Field{QString::fromLatin1(column) + u'm', FieldType::Character, 3, 0};
    }
    fields << text("dec_prm", 2) << text("OBSERVA1", 75) << text("OBSERVA2", 75) << text("OBSERVA3", 75)
           << text("fj", 3) << text("fnj", 3) << text("retra", 3);
    return fields;
}

// Four key fields, then C1 to Cn, each 2 wide: vdrcompete5 gets C1 to C7, and vdrcompete4 gets C1
// to C8.
QList<Field> competenceFields(int competences) {
    QList<Field> fields{text("numero", 6), text("anno", 4), text("curso", 2), text("eval", 1)};
    for (int i = 1; i <= competences; ++i)
        fields << Field{QStringLiteral("C%1").arg(i), FieldType::Character, 2, 0};
    return fields;
}

// The table name is the file name without its extension, in lower case: "vdraluproB.dbf" becomes
// "vdraluprob".
TableLayout table(const char* file, QList<Field> fields) {
    const QString name = QString::fromLatin1(file);
    // Computed before `fields` is moved into the layout.
    const quint8 version = versionFor(fields);
    return {name, name.left(name.lastIndexOf(u'.')).toLower(), version, std::move(fields)};
}

// importSchoolTables() walks this order, and a table that fails stops the ones after it, so the
// position of an entry decides what is still imported when an earlier file is damaged.
QList<TableLayout> buildLayouts() {
    return {
        table("Alumnos.dbf", studentFields()),
        table("halumnos.dbf", studentFields()),
        table("Claves.dbf", {text("clave", 10), text("codigo", 10), text("valor", 100), text("descrip", 60)}),
        table("vdrhorarios.dbf", {text("codigo", 8), text("anno", 4), text("profesor", 9), text("dia", 1),
                                  text("PERIODO", 2), text("h_ini", 5), text("h_fin", 5), text("ORDENPE", 1),
                                  text("curso", 2), text("grupo", 3), text("materia", 3), text("AULA", 5),
                                  text("tarea", 10), text("observa", 40), text("anota", 8)}),
        table("historia.dbf",
              {enciphered("numero", 6), text("anno", 9),      text("codigo", 8),      text("etapa", 1),
               text("curso", 2),        text("grupo", 3),     text("estado", 1),      logical("repe"),
               text("idio1", 2),        text("idio2", 2),     text("reli", 2),        text("opta1", 2),
               text("OPTA2", 2),        text("promo", 2),     text("objetivos", 2),   date("f_supobj"),
               text("mascara", 10),     text("historial", 1), text("bilproyecto", 6), text("matbil1", 2),
               text("matbil2", 2),      text("matbil3", 2),   text("matbil4", 2),     text("apsbhr", 1),
               date("f_alta"),          date("f_baja"),       text("m_baja", 2),      text("observa", 75),
               text("tutor", 75),       text("t_apoyo", 75)}),
        table("vdraluproB.dbf", {text("anno", 4), text("numero", 6), text("clave", 3), text("observa", 30)}),
        // The memory copy is one character wider than each text field, but for `anno`.
        table("Grupos.dbf",
              {text("anno", 4), text("clave", 3), text("codigo", 8), text("curso", 2), text("etapa", 2),
               text("literal", 49), text("turno", 1), enciphered("xtutor", 99), text("XTUTOR2", 99),
               enciphered("dni", 9), text("XHORASVISITA", 49), logical("evaluaespe")}),
        table("D_gene.dbf", {text("codigo", 8),      text("deno", 50),  text("domi", 35),    text("codp", 5),
                             text("loca", 50),       text("muni", 50),  text("prov", 2),     text("cloc", 9),
                             text("cmun", 5),        text("CRCT", 1),   text("tfno", 9),     text("tfno2", 9),
                             text("fax", 9),         text("email", 50), text("web", 60),     text("nif", 9),
                             date("F_CES"),          text("t_dir", 2),  text("T_JES", 2),    text("T_NBD", 2),
                             text("tipocen", 1),     text("tipo", 3),   text("bilin", 1),    text("idio2", 2),
                             text("idio2ciclo3", 1), date("F_AUTID2"),  text("PRACTICUM", 1)}),
        table("Profedg.dbf", teacherFields()),
        table("eval.dbf", evalFields()),
        table("esopromo.dbf", {text("numero", 6), text("anno", 9), text("curso", 2), text("ordinaria", 2),
                               text("extraordinaria", 2)}),
        table("vdrapoyos.dbf",
              {text("Numero", 6), text("anno", 4), text("AL", 1), text("PT", 1), text("CO", 1),
               text("REFU", 1), text("Usabol", 1), text("Usaobserva", 1), text("Observacion", 100)}),
        table("Evaindi3.dbf",
              {text("numero", 6), text("anno", 4), text("cali", 2), text("cuali", 15), date("fecha")}),
        table("Evaindi6.dbf", {text("anno", 4), text("numero", 6), text("cali", 2), date("fecha"),
                               text("CMAT", 4), text("CLEN", 4), text("CCT", 4)}),
        table("vdrcompetecala.dbf", {text("expresion", 2), text("descripcion", 60), text("etapa", 1),
                                     text("ley", 1), number("orden", 2), text("utilizado", 1)}),
        table("vdrcompete5.dbf", competenceFields(7)),
        table("vdrcompete4.dbf", competenceFields(8)),
        table("Vdrcompetelit.dbf", {text("Clave", 2), text("Deno", 80), text("Etapa", 1), text("Ley", 1)}),
        table("vdrapoyoseval.dbf", {text("numero", 6), text("anno", 4), text("curso", 2), text("eval", 1),
                                    text("apoyo", 4), text("area", 2), text("nota", 2), text("observa", 75)}),
        table("vdrevaluacion.dbf",
              {text("anno", 9), text("etapa", 1), text("curso", 2), text("evaluacion", 1), date("fecha")}),
        table("cargos.dbf", {text("clave", 3), text("dni", 9), text("codigo", 8), floating("H_REDU", 5, 1),
                             date("f_ini"), date("f_fin"), text("sector", 2)}),
        table("vdrobserva.dbf", {text("codigo", 2), text("texto", 100), text("tipo", 1)}),
        table("evalre.dbf",
              {text("numero", 6), text("anno", 4), text("curso", 2), text("eval", 1), text("valren", 254)}),
        table("evalinso.dbf",
              {text("numero", 6), text("anno", 4), text("curso", 2), text("eval", 1), text("integra", 254)}),
        table("Idicomconfig.dbf", {text("anno", 4), text("curso", 2), text("idioma", 2)}),
        table("Idicommatri.dbf", {text("numero", 6), text("anno", 4), text("curso", 2), text("ev1", 2),
                                  text("ev2", 2), text("ev3", 2), text("evf", 2)}),
        // The pictures travel as Base64 text of PNG files: the memo fields hold text only.
        table("vdrescudologo.dbf", {text("codigo", 8), memo("escudo"), memo("logo")}),
        table("vdrinfcalificaciones.dbf",
              {text("literal_corto", 3), text("literal_largo", 60), number("orden", 2), logical("estado")}),
        table("vdrinfhabilidades.dbf",
              {text("tipo", 2), text("codihabi", 3), text("literal", 100), number("orden", 3),
               text("utilizado", 1), text("evaluacion", 1), text("b1", 1), text("b2", 1), text("b3", 1),
               text("b4", 1), text("b5", 1), text("b6", 1)}),
        table("vdrinftipohabi.dbf", {text("tipo", 2), number("orden", 2), text("litcort", 15),
                                     text("literal", 100), text("utilizado", 1)}),
        table("vdrinfevaluacion.dbf",
              {text("numero", 6), text("anno", 4), text("curso", 2), text("grupo", 3), text("tipohabi", 2),
               text("habilidad", 3), text("eval", 1), text("nota", 3), text("tipoinforme", 1)}),
        table("vdrinfobserfal.dbf", {text("numero", 6), text("curso", 2), text("grupo", 3), text("anno", 4),
                                     text("eval", 1), text("ob1", 3), text("ob2", 3), text("ob3", 3),
                                     text("ob4", 3), text("fj", 3), text("fnj", 3), text("retra", 3)}),
        table("centros.dbf", {text("c_ofic", 8), text("deno", 60), text("domi", 40), text("loca", 50),
                              text("prov", 2), text("tipo", 3)}),
        table("centroal.dbf",
              {text("NUMERO", 6), text("CLAVE", 1), text("CENTRO", 8), text("CODIGO", 8), text("CUR_ALTA", 2),
               text("CUR_BAJA", 2), date("F_ALTA"), date("F_BAJA"), text("M_BAJA", 2), text("OBSERVA", 75)}),
        table("usuaserv.dbf", {text("numero", 6), text("anno", 4), text("clave", 2)}),
        table("lomcemh.dbf", {text("numero", 6), text("anno", 4), text("CN", 2), text("CS", 2), text("EA", 2),
                              text("EF", 2), text("LC", 2), text("ID1", 2), text("ID2", 2), text("MA", 2),
                              text("RE", 2), text("VAL", 2), text("LCA", 2)}),
    };
}

// Tables the data folder may lack. The import drops them from the database when they are absent,
// instead of creating them empty.
QList<TableLayout> buildOptionalLayouts() {
    return {
        table("vdrnumexp.dbf",
              {text("NUMERO", 6), text("ETAPA", 1), text("LEY", 1), date("F_EXP"), text("N_EXP", 6)}),
        // The school-book number: a series, a blank and six digits ("AB 123456").
        table("vdrlibescol.dbf", {text("NUMERO", 6), text("N_LBR", 10)}),
        table("lcra.dbf", {text("IDloca", 2), text("LOCA", 50), text("Util", 1)}),
        table("letracra.dbf", {text("idloca", 2), text("letra", 1)}),
    };
}

// All .dbf names come first, then their index files in the same order. chopped(4) removes ".dbf",
// so "Alumnos.dbf" gives "Alumnos.mdx".
QStringList filesOf(const QList<TableLayout>& layouts) {
    QStringList names;
    for (const TableLayout& t : layouts)
        names << t.file;
    for (const TableLayout& t : layouts)
        names << t.file.chopped(4) + QStringLiteral(".mdx");
    return names;
}

} // namespace

int cipherFieldWidth(int plainWidth) {
    // Allows three bytes for each plain character.
    const int plainBytes = 3 * plainWidth;
    // A 16-byte vector plus whole 16-byte blocks. PKCS #7 always adds at least one byte, so a
    // length that is a multiple of 16 takes a further full block. For 25 characters: 75 bytes,
    // 75/16 = 4, giving 5 blocks of 80 bytes, plus the vector = 96.
    const int cipherBytes = 16 + 16 * (plainBytes / 16 + 1); // vector + PKCS #7 padded blocks
    // Base64 takes 4 characters for every 3 bytes, rounded up: 96 bytes give 4 × 32 = 128.
    const int base64 = 4 * ((cipherBytes + 2) / 3);
    // Four characters more, with the total held to 254, the widest dBase character field: 128
    // gives 132, while 99 plain characters (320 bytes, 428 in Base64) give 254.
    return std::min(254, 4 + base64);
}

// Built on the first call and kept for the run, so the reference returned stays valid; it follows
// the layouts' order.
const QStringList& schoolTableFiles() {
    static const QStringList files = filesOf(schoolTableLayouts());
    return files;
}

const QList<TableLayout>& optionalTableLayouts() {
    static const QList<TableLayout> layouts = buildOptionalLayouts();
    return layouts;
}

const QStringList& optionalTableFiles() {
    static const QStringList files = filesOf(optionalTableLayouts());
    return files;
}

// Written out by hand, not derived from the layouts: the five tables that hold personal data and
// their index files. A new personal table has to be added here as well.
const QStringList& personalTableFiles() {
    static const QStringList files{
        QStringLiteral("Alumnos.dbf"),     QStringLiteral("Halumnos.dbf"),    QStringLiteral("Profedg.dbf"),
        QStringLiteral("Grupos.dbf"),      QStringLiteral("vdrhorarios.dbf"), QStringLiteral("Alumnos.mdx"),
        QStringLiteral("Halumnos.mdx"),    QStringLiteral("Profedg.mdx"),     QStringLiteral("Grupos.mdx"),
        QStringLiteral("vdrhorarios.mdx"),
    };
    return files;
}

// Table names are the lower-case database names, and the width is the plain width, the one the
// layouts pass to enciphered(). The dni fields use IdentityNumber and every other field uses
// Field. The list is built once by the lambda on first call.
const QList<EncipheredField>& encipheredFields() {
    static const QList<EncipheredField> fields = [] {
        QList<EncipheredField> list;
        auto add = [&list](const char* table, const char* field, CipherRule rule, int width) {
            list.append({QString::fromLatin1(table), QString::fromLatin1(field), rule, width});
        };
        add("profedg", "dni", CipherRule::IdentityNumber, 9);
        add("profedg", "ape1", CipherRule::Field, 25);
        add("grupos", "dni", CipherRule::IdentityNumber, 9);
        for (const char* f : {"tfn_mad", "tfn_pad"})
            add("alumnos", f, CipherRule::Field, 9);
        for (const char* f : {"nom_pad", "nom_mad", "nomb", "ape1", "ape2"})
            add("alumnos", f, CipherRule::Field, 25);
        add("alumnos", "numero", CipherRule::Field, 6);
        for (const char* f : {"nom_pad", "nom_mad", "nomb", "ape1", "ape2"})
            add("halumnos", f, CipherRule::Field, 25);
        add("halumnos", "numero", CipherRule::Field, 6);
        add("grupos", "xtutor", CipherRule::Field, 99);
        add("historia", "numero", CipherRule::Field, 6);
        return list;
    }();
    return fields;
}

// schoolTableFiles() and tableLayout() both read this static, which is built on whichever call
// comes first.
const QList<TableLayout>& schoolTableLayouts() {
    static const QList<TableLayout> layouts = buildLayouts();
    return layouts;
}

// Accepts the table name or the file name in any case, so "eval", "EVAL" and "Eval.dbf" all give
// the eval layout. The school layouts are searched before the optional ones. The reference points
// into the static lists and stays valid for the run.
const TableLayout& tableLayout(const QString& table) {
    for (const QList<TableLayout>* layouts : {&schoolTableLayouts(), &optionalTableLayouts()}) {
        for (const TableLayout& t : *layouts) {
            if (t.name.compare(table, Qt::CaseInsensitive) == 0 ||
                t.file.compare(table, Qt::CaseInsensitive) == 0)
                return t;
        }
    }
    // Any other name throws, so callers never get an empty layout.
    throw Error(QStringLiteral("«%1» no es una de las tablas del centro.").arg(table));
}

// Returns a copy of the fields, so the caller may change it without touching the shared layout.
QList<dbf::Field> layout(const QString& table) {
    return tableLayout(table).fields;
}

} // namespace tz::data
