#pragma once

#include "platform/dbf/dbf.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tz::demo {

// The demo school: a realistic data package of one school exactly as the central server delivers it
// (all school tables and the optional ones it has, personal fields enciphered, zipped with a traditional
// password and with WinZip AES-256), with the settings file and the access-code file that let the program
// sign in.

struct Options {
    // Receives server/<centre>/ (the server tree), Data/ (the data folder), admision/ (the
    // external admission file), tizanova.conf and codigos-acceso.ini.
    QString outputFolder;
    int students = 300; // current students, 20 to 10000
    quint32 seed = 1;   // the same seed gives the same tables, byte for byte
    // The school grades per subject (`claves` "CLIENTE" "1"): every teacher sends the area files of
    // what they teach, and the physical education teacher's file of the tutor's group waits on the
    // server.
    bool perSubjectGrading = false;
    // A rural grouped school (centre type "021", "CRA Virgen de la Peña"): the package also holds its
    // units and the group letters each teaches (`lcra`, `letracra`).
    bool ruralGrouped = false;
};

// The secrets that the demo's central server and the program share. They are the demo's own fixed
// values (tools/demo-school/README.md lists them), never those of a real server.
struct DemoSecrets {
    QString zipPassword;     // Paquete/ClaveZip (the program's default)
    QString aesPassword;     // Paquete/ClaveAes, 30 characters
    QString passPhrase;      // Cifrado/FraseClave, 32 characters
    QByteArray salt;         // Cifrado/Sal, 16 bytes
    quint8 scrambleConstant; // Cifrado/ConstanteDni
    QStringList accessCodes; // [n]: the code of the school years whose start year leaves n when divided by 4
};
const DemoSecrets& demoSecrets();

// The access code that signs in on `today` (school years start on 1 September).
QString accessCodeFor(const DemoSecrets& secrets, const QDate& today);

// How a teacher's identity number travels in the delivered `profedg` and `grupos`.
enum class DniForm { Enciphered, Plain, Scrambled };

struct Summary {
    QString centreCode;
    QString centreName;
    QString schoolYear;

    QString outputFolder;
    QString serverFolder;   // <out>/server: the root of the server tree
    QString centreFolder;   // <out>/server/<centre>
    QString zipPackage;     // <centre folder>/<centre>DIA.zip
    QString aesPackage;     // <centre folder>/<centre>DIA.enc
    QString exchangeFolder; // <centre folder>/ENV
    QString settingsFile;   // <out>/tizanova.conf
    QString accessCodesFile;
    QString dataFolder;
    // <out>/admision/<centre>_admision_externa.txt: the pupils admitted for the next school year.
    QString admissionFile;

    // Teachers to sign in with.
    QString tutorDni;
    QString tutorGroup;
    QString mixedGroup;
    QString mixedGroupTutorDni;
    QString preschoolTutorDni;
    QString preschoolGroup;
    QString specialistDni; // physical education
    // A lower-secondary group of the current year (the first "S1" group), its tutor, and two of its
    // subject teachers by subject code ("MA", "LC"), whose files of the first evaluation wait on the
    // server.
    QString secondaryGroup;
    QString secondaryTutorDni;
    QMap<QString, QString> secondaryTeachers;
    QString directorDni;
    QString headOfStudiesDni;
    QString secretaryDni;
    QMap<QString, DniForm> dniForms; // every teacher's plain DNI -> how it is delivered

    DemoSecrets secrets;

    // By file name of the school table list or the optional table list ("Alumnos.dbf",
    // "vdrnumexp.dbf"): the tables before enciphering, and as they stand in the package.
    QMap<QString, dbf::Table> plainTables;
    QMap<QString, dbf::Table> deliveredTables;
    // The optional table files the packages hold after the 72 school table files: the .dbf files,
    // then their .mdx files, in the order of the optional table list.
    QStringList optionalMembers;
    // Members of the packages after those (the memo file of the pictures).
    QStringList extraMembers;
};

// Writes the demo school under options.outputFolder. Throws tz::Error on bad options or any
// failure to write.
Summary generate(const Options& options);

// The key of the personal fields: the first 32 bytes of PBKDF2-HMAC-SHA256 of the UTF-8 pass phrase
// with the salt, 10000 iterations, 48 bytes.
QByteArray fieldKey(const QString& passPhrase, const QByteArray& salt);

// One enciphered value: Base64 of the vector followed by AES-256-CBC (PKCS #7) of the UTF-8 text,
// with the "ENC:" prefix or without it.
QString encipherField(const QString& plain, const QByteArray& key, const QByteArray& iv, bool prefixed);

// The old one-byte scramble of identity numbers: every UTF-16 unit combined with the constant by
// exclusive or. Its own inverse.
QString scramble(const QString& text, quint8 constant);

} // namespace tz::demo
