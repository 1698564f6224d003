#pragma once

#include "data/descifrado.h"
#include "startupsteps.h"

#include <memory>

class TDMDatosPersonales;

// The program's own start-up steps, each done by the part of the program it belongs to: the centre
// login window, the DNI window, the school data download, the deciphering import, the identification
// and the personal data module.
class ProgramStartup : public StartupSteps {
public:
    ProgramStartup();
    ~ProgramStartup() override;

    std::optional<Login> login(TInicial& window) override;
    std::optional<QString> askDni(TInicial& window) override;
    Download download(TInicial& window, const QString& centre) override;
    void importSchoolData(TInicial& window) override;
    Identification identify(TInicial& window, const QString& dni, const QString& year4) override;
    void loadPersonalData(TInicial& window, const QString& role, const QString& dni,
                          const QString& year) override;
    TDMDatosPersonales* personalData() override { return m_personalData.get(); }
    tz::sftp::ConnectionParameters server() override;
    bool newVersionAvailable(TInicial& window) override;
    void storeVersion(TInicial& window) override;
    void releasePersonalData() override;

private:
    std::optional<Login> serviceCentre(TInicial& window);
    static descifrado::Importacion importScrambledDnisKnown(const QString& dataFolder);

    std::unique_ptr<TDMDatosPersonales> m_personalData;
    // Identity-number fields of the import with values readable in no form.
    QList<descifrado::RecuentoCampo> m_unreadableDnis;
    bool m_serverReached = false;
};
