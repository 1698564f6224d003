#pragma once

#include "shell/startupsteps.h"

// Start-up steps for a main window that is built but never started: each step refuses or does
// nothing.
struct NoSteps : StartupSteps {
    std::optional<Login> login(TInicial&) override { return std::nullopt; }
    std::optional<QString> askDni(TInicial&) override { return std::nullopt; }
    Download download(TInicial&, const QString&) override { return Download::Failed; }
    void importSchoolData(TInicial&) override {}
    Identification identify(TInicial&, const QString&, const QString&) override { return {}; }
    void loadPersonalData(TInicial&, const QString&, const QString&, const QString&) override {}
    bool newVersionAvailable(TInicial&) override { return false; }
    void storeVersion(TInicial&) override {}
    void releasePersonalData() override {}
};
