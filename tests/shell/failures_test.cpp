// The program's application object (its own main, as the program's): a failure thrown in any window's
// event handler is reported and stops that handler only.
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "shell/application.h"
#include "support/testenvironment.h"

#include <clocale>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// A window with work typed in it and a button that runs `click`.
struct Window : QDialog {
    explicit Window(const std::function<void()>& click) {
        typed = new QLineEdit(QStringLiteral("nota sin guardar"), this);
        button = new QPushButton(QStringLiteral("Hacer"), this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(typed);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, click);
    }
    QLineEdit* typed;
    QPushButton* button;
};

} // namespace

// Each kind of failure, thrown by a window's own button or by a window opened from it: the user reads
// it in Spanish, the failing window and the window below it stay open with what was typed in them,
// and their buttons go on working.
TEST(ProgramApplication, AFailureInAWindowIsReportedAndEveryWindowStaysWithItsWork) {
    const struct {
        const char* name;
        std::function<void()> fail;
        QString message;
    } cases[] = {
        {"the program's error", [] { throw tz::Error(QStringLiteral("No se puede leer la tabla eval.")); },
         QStringLiteral("No se puede leer la tabla eval.")},
        {"a standard exception", [] { throw std::runtime_error("vector::at"); },
         QStringLiteral(
             "Se ha producido un error inesperado (vector::at). La operación no se ha completado.")},
        {"memory exhausted", [] { throw std::bad_alloc(); },
         QStringLiteral(
             "No queda memoria libre para terminar la operación. La operación no se ha completado.")},
        {"anything else", [] { throw 42; },
         QStringLiteral("Se ha producido un error inesperado. La operación no se ha completado.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAvisos avisos;
        int innerClicks = 0;
        Window inner([&] {
            if (++innerClicks == 1)
                c.fail();
        });
        bool innerStayed = false;
        const auto useInner = [&] {
            QTest::mouseClick(inner.button, Qt::LeftButton); // fails in the window opened from the other
            innerStayed = inner.isVisible() && inner.typed->text() == u"nota sin guardar";
            QTest::mouseClick(inner.button, Qt::LeftButton);
            inner.accept();
        };
        int outerClicks = 0;
        Window outer([&] {
            ++outerClicks;
            if (outerClicks == 1) {
                c.fail();
            } else if (outerClicks == 2) {
                QTimer::singleShot(0, &inner, useInner);
                inner.exec();
            }
        });
        QTimer::singleShot(0, &outer, [&] {
            QTest::mouseClick(outer.button, Qt::LeftButton); // fails in the window itself
            QTest::mouseClick(outer.button, Qt::LeftButton);
            QTest::mouseClick(outer.button, Qt::LeftButton);
            outer.accept();
        });
        EXPECT_EQ(outer.exec(), QDialog::Accepted)
            << "the window was closed by its own button, not the failure";
        EXPECT_EQ(outerClicks, 3);
        EXPECT_EQ(innerClicks, 2);
        EXPECT_TRUE(innerStayed);
        EXPECT_EQ(outer.typed->text(), QStringLiteral("nota sin guardar"));
        ASSERT_EQ(avisos.shown.size(), 2);
        for (const ScriptedAvisos::Shown& shown : avisos.shown) {
            EXPECT_EQ(shown.icon, Avisos::Icon::Error);
            EXPECT_EQ(shown.text, c.message);
        }
    }
}

int main(int argc, char** argv) {
    const tz::test::TestEnvironment environment;
    tz::shell::ProgramApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
