#pragma once

#include "platform/sftp/session.h"

#include <QSqlDatabase>
#include <QString>

class TDataModuleAlumnos;
class TDMalnew;
class TDMDatosPersonales;
class WindowOpener;

// How the run was signed in: with the centre's own access code (typed, or remembered on this
// computer), or with the service sign-in of the settings (Centros/UsuarioServicio), which then names
// the centre to work on.
enum class SignInKind { Centre, Service };

// What a run knows once the start-up has ended: the school database with its data modules, the
// school year and centre, the signed-in teacher, the folders and the central server. The main window builds
// it at the end of the start-up and hands a copy to every window it opens; windows read the run's state here,
// never from another window's labels. The data modules belong to the program and outlive every
// window that is given the context.
struct RunContext {
    QSqlDatabase school;
    TDataModuleAlumnos* alumnos = nullptr;
    TDMalnew* evaluacion = nullptr;
    TDMDatosPersonales* personal = nullptr;

    QString schoolYear;  // "2026/2027" (claves "LASTOPI1")
    QString centre;      // the centre code of the data (d_gene)
    QString centreName;  // its name, as the header shows it
    QString loginCentre; // the centre code the user signed in with
    SignInKind signIn = SignInKind::Centre;
    QString dni;  // the teacher's DNI, trimmed and in upper case
    QString role; // "S" tutor or teacher, "A" management
    QString teacherName;

    QString workFolder; // the program's own folder: exchange files, temporary folders
    QString dataFolder; // the school tables

    // The central server of the settings, as the start-up's download reached it; a window's
    // connection connects to it.
    tz::sftp::ConnectionParameters server;

    // The windows one window opens from another (windowopener.h), provided by the main window; none
    // for a window built on its own.
    WindowOpener* windows = nullptr;

    // The start year of the school year ("2026"): the key of the tables that keep years in four
    // characters and of the exchange file names.
    QString startYear() const { return schoolYear.left(4); }
    bool isManagement() const { return role == u"A"; }
};
