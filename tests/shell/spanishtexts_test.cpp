// Qt's own texts in the program's dialogs speak Spanish whatever the locale: these tests run under
// the C locale (LC_ALL=C.UTF-8), where Qt alone would speak English.
#include "platform/ui/avisos.h"
#include "platform/ui/spanishtexts.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

namespace {

// The captions of the labels and buttons of the first modal window that opens while `open` runs;
// that window is then closed.
QStringList captionsOfNextModal(const std::function<void()>& open) {
    QStringList captions;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !captions.isEmpty())
            return;
        captions << modal->windowTitle();
        for (const QLabel* label : modal->findChildren<QLabel*>())
            if (label->isVisibleTo(modal))
                captions << label->text();
        for (const QAbstractButton* button : modal->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(modal))
                captions << button->text();
        modal->close();
    });
    driver.start(20);
    open();
    return captions;
}

} // namespace

TEST(SpanishTexts, QtsOwnCaptionsInTheProgramsDialogsAreSpanishUnderTheCLocale) {
    ASSERT_EQ(QLocale::system().language(), QLocale::C) << QLocale::system().name().toStdString();
    ASSERT_TRUE(tz::ui::useSpanishQtTexts(*qApp)) << "qt6-translations-l10n is not installed";

    // The file chooser of an export, as the report preview asks for it.
    const QStringList chooser = captionsOfNextModal([] {
        Avisos::current().saveFileName(
            nullptr, QStringLiteral("Exportar a PDF"),
            QDir::temp().filePath(QStringLiteral("Boletines P3A 1ª evaluación.pdf")),
            QStringLiteral("Documento PDF (*.pdf)"));
    });
    ASSERT_FALSE(chooser.isEmpty()) << "no file chooser opened";
    EXPECT_EQ(chooser.first(), QStringLiteral("Exportar a PDF"));
    for (const char* spanish :
         {"Ver en:", "&Nombre de fichero:", "Ficheros de tipo:", "&Guardar", "Cancelar"})
        EXPECT_TRUE(chooser.contains(QString::fromUtf8(spanish)))
            << spanish << " not in " << chooser.join(u'|').toStdString();
    for (const char* english : {"Look in:", "File &name:", "Files of type:", "&Save", "Cancel"})
        EXPECT_FALSE(chooser.contains(QString::fromLatin1(english))) << english;

    // A message box of the program: its own "Aceptar", and Qt's buttons where a box has them.
    const QStringList message = captionsOfNextModal(
        [] { Avisos::current().error(nullptr, QStringLiteral("No se puede guardar el fichero.")); });
    EXPECT_TRUE(message.contains(QStringLiteral("Aceptar"))) << message.join(u'|').toStdString();
    const QStringList standard = captionsOfNextModal([] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tizanova"), QStringLiteral("¿Seguro?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        box.setDetailedText(QStringLiteral("Detalle"));
        box.exec();
    });
    for (const char* spanish : {"&Sí", "&No", "Aceptar", "Cancelar", "Mostrar los detalles..."})
        EXPECT_TRUE(standard.contains(QString::fromUtf8(spanish)))
            << spanish << " not in " << standard.join(u'|').toStdString();
}
