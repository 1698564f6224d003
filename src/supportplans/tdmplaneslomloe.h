#pragma once

#include "plandatabase.h"

#include <QObject>
#include <QString>

// The data module of the support plans: the current group's plan file (`BASEDATOS`) and, while a
// student's plans of last year are looked at, that year's file of the student's former group
// (`BASEDATOSHIST`, read only). Created by the main window's command together with the support hub
// and freed after it; the hub prepares the group, the plan editor and last year's copy work on the
// files it holds.
class TDMplaneslomloe : public QObject {
    Q_OBJECT

public:
    explicit TDMplaneslomloe(QObject* parent = nullptr);
    ~TDMplaneslomloe() override;

    // Sets the group's file name and local path from the data folder and creates the local folder
    // when missing. Throws tz::Error "Existe un problema con la base de datos y no podemos
    // continuar" when the group code is not valid or the folder cannot be created.
    void preparaGrupo(const QString& carpetaDatos, const QString& grupo);
    // "PLAN_" + group + ".ABS"; empty before preparaGrupo.
    const QString& nombreFicheroPlan() const { return m_nombreFicheroPlan; }
    // The group file's full local path; empty before preparaGrupo.
    const QString& rutaFicheroPlan() const { return m_rutaFicheroPlan; }

    // Opens `BASEDATOS` on the group file unless it is open already; a missing file is created with
    // the empty tables. Throws tz::Error.
    void conectaABS();
    // Closes every file of the module (before a file is replaced or sent, and when the hub closes).
    void desconecta();

    tz::supportplans::PlanDatabase BASEDATOS;
    tz::supportplans::PlanDatabase BASEDATOSHIST;

private:
    QString m_nombreFicheroPlan;
    QString m_rutaFicheroPlan;
};
