#include "data/appsettings.h"
#include "exchange/serverconnection.h"
#include "exchangetest.h"
#include "platform/sys/settings.h"

#include <gtest/gtest.h>
#include <QSettings>

using tz::exchange::ServerConnection;
using tz::test::ExchangeTest;

class ConnectionFailureTest : public ExchangeTest {};

TEST_F(ConnectionFailureTest, TheLongestWaitForTheServerIsASetting) {
    const struct {
        QVariant setting; // invalid: not in the file
        int seconds;      // 0: refused, naming the setting
    } cases[] = {{{}, 30}, {5, 5}, {3600, 3600}, {0, 0}, {3601, 0}, {QStringLiteral("medio minuto"), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.toString().toStdString());
        QSettings settings(tz::sys::Settings::filePath(), QSettings::IniFormat);
        if (c.setting.isValid())
            settings.setValue(QLatin1String(tz::data::settings::kServerMaxWait), c.setting);
        else
            settings.remove(QLatin1String(tz::data::settings::kServerMaxWait));
        settings.sync();
        if (c.seconds > 0) {
            EXPECT_EQ(ServerConnection::parametersFromSettings().timeoutSeconds, c.seconds);
            continue;
        }
        try {
            ServerConnection::parametersFromSettings();
            ADD_FAILURE() << "accepted";
        } catch (const tz::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Servidor/EsperaMaxima"))) << e.what();
        }
    }
}
