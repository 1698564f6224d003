#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tz::reportcards {

// One subject line of a card: the grade of the chosen evaluation in words, the stored grades of the
// earlier evaluations of the year, the reinforcement measure and the bilingual mark. `columna` is the
// `eval` column the grades come from ("cno"), which the earlier evaluations read too.
struct SubjectRow {
    QString codigomat;
    QString materia;
    QString columna;
    QString califica;
    QString califica1, califica2, califica3;
    QString medidas;
    QString bilin;
};

// One key competence of a card: its name and the description of its grade.
struct CompetenceRow {
    int orden = 0;
    QString clave;
    QString comlit;
    QString comcali;
};

// Everything one student's card prints.
struct ReportCard {
    int orden = 0; // the place of the card in the run (surname order)
    QString numero;
    QString ape1, ape2, nomb;
    QString alumno; // "ape1 ape2, nomb"
    QString pama;   // the addressee
    QString curso;  // as printed: "3º Primaria", "1º ESO"
    QString cursin; // the course code: "P3"
    QString grupo;
    QString domi, loca, codp, provi;
    QString faltaJ, faltaNJ;
    QString obs[4];
    QString prom;
    QString eval;
    QString escudo; // "L" prints the centre's logo, "E" none
    QString idioma; // the bilingual-programme note
    QString evalin; // the individualised evaluation
    QString kalicon, idiomaCom;
    QString valor, integra;
    QString menciones; // the areas with honours, or empty
    QList<SubjectRow> subjects;
    QList<CompetenceRow> competences;
};

// The options of the card as the tutor ticks them.
struct CardOptions {
    bool areasHijas = false;           // "Con calificaciones de áreas hijas"
    bool plasticaBilingue = false;     // "Ed. Plástica bilingüe en Educación artística"
    bool musicaBilingue = false;       // "Música bilingüe en Educación artística"
    bool sinAnteriores = false;        // "SIN evaluaciones anteriores"
    bool idiomaComplementario = false; // " Idioma complementario"
    bool logotipo = false;             // " Logotipo del centro"
    bool datosTutor = false;           // " Datos del tutor en la cabecera"
    bool valoracion = false;           // " Valoración del rendimiento escolar (Prim.)"
    bool integracion = false;          // " Integración socieducativa (Prim.)"
    bool competencias = false;         // "CON COMPETENCIAS"
    bool pieConfirmacion = false;      // "Insertar pie de confirmación"
    bool faltas = false;               // "Faltas de asistencia"
};

// What one run of cards is about.
struct CardScope {
    QString schoolYear;     // "2026/2027"
    QString course;         // "P3", "S1"
    QString group;          // three characters
    QString evaluation;     // "1", "2", "3", "4", "F", "R"
    QString law;            // the law code of the course in the year: "3" ... "6"
    bool areaLibre = false; // the centre's free-configuration area ("OPTAST")
    QString areaLibreNombre;
    CardOptions options;
    QDate faltasDesde, faltasHasta; // the absence period

    QString startYear() const { return schoolYear.left(4); }
    bool primary() const { return course.startsWith(u'P'); }
    bool secondary() const { return course.startsWith(u'S'); }
};

// The cards of a run, in print order, with what the run could not take as it stood: students whose
// enrolment names a code missing from a catalogue (printed with the code) and selected students
// without an enrolment in the course and group (no card).
struct CardRun {
    QList<ReportCard> cards;
    QString escala; // the competence scale text
    QStringList notices;
};

} // namespace tz::reportcards
