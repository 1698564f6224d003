/*
 * Drives the DNI sign-in dialog as a user would, with notices scripted: an empty field is refused
 * with one message and the dialog stays open, while a typed DNI is accepted with Return.
 */
#include "platform/ui/avisos.h"
#include "shell/tfrmidentif.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

TEST(Tfrmidentif, KeepsTheDniTrimmedInUpperCaseAndRefusesAnEmptyField) {
    ScriptedAvisos avisos;
    Tfrmidentif window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Identificación - DNI"));
    window.show();
    window.RzBitBtn1->click();
    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("DNI vacío")});
    EXPECT_TRUE(window.isVisible());

    window.edit1->setFocus();
    QTest::keyClicks(window.edit1, QStringLiteral(" 12345678z "));
    // The field upper-cases as it is typed but keeps the spaces; only dni() trims them.
    EXPECT_EQ(window.edit1->text(), QStringLiteral(" 12345678Z "));
    QTest::keyClick(window.edit1, Qt::Key_Return);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.dni(), QStringLiteral("12345678Z"));
}
