/*
 * Serves the demo school's fixed word pools (given names, surnames, streets, professions, pupil
 * notes and towns) and turns text into lower-case ASCII. Each pool is a function-local static
 * list, built on the first call and then handed out by const reference for the rest of the run, so
 * callers index one shared list without copying it. Because the lists are literal and fixed, the
 * same random draws against them always give the same words. asciiLower needs none of the pools
 * and works on any text.
 */
#include "spanishnames.h"

namespace tz::demo::names {

using namespace Qt::StringLiterals;

const QStringList& maleNames() {
    // C++ initialises a function-local static once, even when several threads make the first call
    // together, so no caller can see a half-built list.
    static const QStringList list{
        u"José Ángel"_s, u"Íñigo"_s,   u"Álvaro"_s,  u"Sergio"_s,   u"Hugo"_s,   u"Lucas"_s,
        u"Mateo"_s,      u"Daniel"_s,  u"Pablo"_s,   u"Adrián"_s,   u"Rubén"_s,  u"Óscar"_s,
        u"Jesús"_s,      u"Andrés"_s,  u"Nicolás"_s, u"Víctor"_s,   u"Raúl"_s,   u"Iván"_s,
        u"Julián"_s,     u"Joaquín"_s, u"Ramón"_s,   u"Tomás"_s,    u"Héctor"_s, u"Germán"_s,
        u"Sebastián"_s,  u"Fermín"_s,  u"Diego"_s,   u"Javier"_s,   u"Carlos"_s, u"Miguel Ángel"_s,
        u"Juan José"_s,  u"Gonzalo"_s, u"Rodrigo"_s, u"Bruno"_s,    u"Iker"_s,   u"Aitor"_s,
        u"Unai"_s,       u"Álex"_s,    u"Ismael"_s,  u"Ezequiel"_s, u"Damián"_s, u"Cristóbal"_s,
    };
    return list;
}

const QStringList& femaleNames() {
    static const QStringList list{
        u"Begoña"_s,    u"María José"_s, u"Lucía"_s,   u"Sofía"_s,     u"Martina"_s,  u"Paula"_s,
        u"Valeria"_s,   u"Jimena"_s,     u"Inés"_s,    u"Irene"_s,     u"Noelia"_s,   u"Ángela"_s,
        u"Míriam"_s,    u"Raquel"_s,     u"Leire"_s,   u"Ainhoa"_s,    u"Nerea"_s,    u"Marina"_s,
        u"Rocío"_s,     u"Verónica"_s,   u"Mónica"_s,  u"Sonia"_s,     u"Beatriz"_s,  u"Lorena"_s,
        u"Estíbaliz"_s, u"Maite"_s,      u"Araceli"_s, u"Nuria"_s,     u"Judith"_s,   u"Itziar"_s,
        u"Ana Belén"_s, u"Celia"_s,      u"Daniela"_s, u"Olivia"_s,    u"Triana"_s,   u"Eugenia"_s,
        u"Zuriñe"_s,    u"Amaia"_s,      u"Yolanda"_s, u"Ascensión"_s, u"Remedios"_s, u"Inmaculada"_s,
    };
    return list;
}

// Several entries carry accents or ñ, such as "Núñez" and "Oñate". Any word used in an e-mail
// address goes through asciiLower, which strips these marks.
const QStringList& surnames() {
    static const QStringList list{
        u"García"_s,     u"Fernández"_s, u"González"_s, u"Rodríguez"_s, u"López"_s,     u"Martínez"_s,
        u"Sánchez"_s,    u"Pérez"_s,     u"Gómez"_s,    u"Jiménez"_s,   u"Ruiz"_s,      u"Hernández"_s,
        u"Díaz"_s,       u"Moreno"_s,    u"Muñoz"_s,    u"Álvarez"_s,   u"Romero"_s,    u"Alonso"_s,
        u"Gutiérrez"_s,  u"Navarro"_s,   u"Torres"_s,   u"Domínguez"_s, u"Vázquez"_s,   u"Ramos"_s,
        u"Gil"_s,        u"Ramírez"_s,   u"Serrano"_s,  u"Blanco"_s,    u"Molina"_s,    u"Morales"_s,
        u"Suárez"_s,     u"Ortega"_s,    u"Delgado"_s,  u"Castro"_s,    u"Ortiz"_s,     u"Rubio"_s,
        u"Marín"_s,      u"Sanz"_s,      u"Núñez"_s,    u"Iglesias"_s,  u"Medina"_s,    u"Garrido"_s,
        u"Cortés"_s,     u"Castillo"_s,  u"Santos"_s,   u"Lozano"_s,    u"Guerrero"_s,  u"Cano"_s,
        u"Prieto"_s,     u"Méndez"_s,    u"Calvo"_s,    u"Gallego"_s,   u"Vidal"_s,     u"León"_s,
        u"Márquez"_s,    u"Herrera"_s,   u"Peña"_s,     u"Flores"_s,    u"Cabrera"_s,   u"Campos"_s,
        u"Fuentes"_s,    u"Carrasco"_s,  u"Díez"_s,     u"Caballero"_s, u"Reyes"_s,     u"Nieto"_s,
        u"Aguilar"_s,    u"Pascual"_s,   u"Herrero"_s,  u"Montero"_s,   u"Hidalgo"_s,   u"Giménez"_s,
        u"Ibáñez"_s,     u"Ferrer"_s,    u"Durán"_s,    u"Benítez"_s,   u"Vargas"_s,    u"Arias"_s,
        u"Carmona"_s,    u"Crespo"_s,    u"Román"_s,    u"Pastor"_s,    u"Soto"_s,      u"Sáez"_s,
        u"Velasco"_s,    u"Moya"_s,      u"Soler"_s,    u"Parra"_s,     u"Bravo"_s,     u"Gallardo"_s,
        u"Rojas"_s,      u"Pardo"_s,     u"Merino"_s,   u"Espinosa"_s,  u"Izquierdo"_s, u"Rivas"_s,
        u"Casado"_s,     u"Arroyo"_s,    u"Redondo"_s,  u"Camacho"_s,   u"Otero"_s,     u"Galán"_s,
        u"Montes"_s,     u"Ríos"_s,      u"Segura"_s,   u"Carrillo"_s,  u"Soriano"_s,   u"Robles"_s,
        u"Echeverría"_s, u"Oñate"_s,     u"Ibarra"_s,   u"Zúñiga"_s,    u"Mañero"_s,    u"Cañete"_s,
        u"Patiño"_s,     u"Avendaño"_s,  u"Briones"_s,  u"Urquijo"_s,   u"Ezquerra"_s,  u"Barañano"_s,
    };
    return list;
}

// Each entry is a full street name with its abbreviation ("C/ ", "Avda. "), ready to be written as
// an address without further formatting.
const QStringList& streets() {
    static const QStringList list{
        u"C/ Real"_s,
        u"C/ Mayor"_s,
        u"Avda. de la Constitución"_s,
        u"C/ Las Eras"_s,
        u"Plaza de España"_s,
        u"C/ del Pozo"_s,
        u"C/ Nueva"_s,
        u"Travesía del Molino"_s,
        u"C/ La Fragua"_s,
        u"Camino de la Ermita"_s,
        u"C/ Los Tilos"_s,
        u"C/ Cantarranas"_s,
        u"C/ Ancha"_s,
        u"C/ del Horno"_s,
        u"Ronda del Ferial"_s,
        u"C/ Las Bodegas"_s,
    };
    return list;
}

// Both profession lists give each trade in its own grammatical gender, such as "Enfermero" here
// and "Enfermera" in the women's list.
const QStringList& professionsOfMen() {
    static const QStringList list{u"Agricultor"_s, u"Camionero"_s, u"Mecánico"_s,     u"Ganadero"_s,
                                  u"Autónomo"_s,   u"Cocinero"_s,  u"Electricista"_s, u"Funcionario"_s,
                                  u"Albañil"_s,    u"Comercial"_s, u"Ingeniero"_s,    u"Enfermero"_s};
    return list;
}

const QStringList& professionsOfWomen() {
    static const QStringList list{u"Administrativa"_s, u"Enfermera"_s, u"Maestra"_s,     u"Dependienta"_s,
                                  u"Peluquera"_s,      u"Ingeniera"_s, u"Agricultora"_s, u"Funcionaria"_s,
                                  u"Farmacéutica"_s,   u"Autónoma"_s,  u"Cocinera"_s,    u"Veterinaria"_s};
    return list;
}

// Each note is a whole sentence ending in a full stop, so it can go into an observations field as
// it stands.
const QStringList& observationsOfStudents() {
    static const QStringList list{
        u"Alergia a los frutos secos."_s,         u"Intolerancia a la lactosa."_s,
        u"Lleva gafas: sentarle delante."_s,      u"Celíaco: menú sin gluten en el comedor."_s,
        u"Asma leve: inhalador en la mochila."_s,
    };
    return list;
}

// Each town's name, post code and locality code travel together in one entry, so a single pick
// gives a matching set of all three.
const QList<Town>& towns() {
    static const QList<Town> list{
        {u"Villanueva de la Peña"_s, u"37510"_s, u"370850001"_s},
        {u"Valdehuesa"_s, u"37511"_s, u"370850002"_s},
        {u"Castrillo de Arriba"_s, u"37512"_s, u"370910001"_s},
        {u"Torremocha del Río"_s, u"37515"_s, u"371020001"_s},
        {u"Carbajosa de la Sierra"_s, u"37520"_s, u"370880001"_s},
        {u"Ciudad de Valdoria"_s, u"37001"_s, u"372740001"_s},
    };
    return list;
}

// Builds the text one character at a time. Letters and digits are kept only when they are ASCII,
// and they are lower-cased. Each space becomes a dot. Everything else is dropped, including '/',
// '-' and any combining accent. For example, "José Ángel" gives "jose.angel" and "C/ Real" gives
// "c.real".
QString asciiLower(const QString& text) {
    QString out;
    // Canonical decomposition (form D) splits a precomposed letter such as "é" into "e" followed
    // by a combining acute accent. The check below then keeps the "e" and drops the accent.
    // Without this step the whole "é" would fail the ASCII check and be lost.
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        // A letter that has no decomposition and lies outside ASCII is dropped entirely rather
        // than replaced.
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c.toLower();
        else if (c == u' ')
            out += u'.';
    }
    return out;
}

} // namespace tz::demo::names
