#pragma once

#include "startupsteps.h"

// The program's own start-up steps, each done by the part of the program it belongs to.
class ProgramStartup : public StartupSteps {
public:
    bool login(TInicial& window) override;
    std::optional<QString> askDni(TInicial& window) override;
    Download download(TInicial& window, const QString& centre) override;
    void importSchoolData(TInicial& window) override;
    Identification identify(TInicial& window, const QString& dni, const QString& year4) override;
    void loadPersonalData(TInicial& window, const QString& role, const QString& dni,
                          const QString& year) override;
    bool newVersionAvailable(TInicial& window) override;
    void storeVersion(TInicial& window) override;
    void releasePersonalData() override;
};
