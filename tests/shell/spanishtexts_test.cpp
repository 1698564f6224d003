// Qt's own texts in the program's dialogs speak Spanish whatever the locale: these tests run under
// the C locale (LC_ALL=C.UTF-8), where Qt alone would speak English.
#include "platform/report/reportdocument.h"
#include "platform/ui/avisos.h"
#include "platform/ui/reportpreview.h"
#include "platform/ui/spanishtexts.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

namespace {

// Runs `open`, which shows a modal window; once `inspect` says it has seen what it needs in that
// window (asked every 20 ms), the window is closed.
void onNextModal(const std::function<void()>& open, const std::function<bool(QWidget&)>& inspect) {
    bool done = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || done)
            return;
        done = inspect(*modal);
        if (done)
            modal->close();
    });
    driver.start(20);
    open();
}

// What a window says: its title, the captions of its labels, buttons, boxes and tabs and the items
// of its lists; with `allPages`, also what shows on its tabs other than the current one.
QStringList captionsOf(const QWidget& window, bool allPages = false) {
    QStringList captions{window.windowTitle()};
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (allPages || label->isVisibleTo(&window))
            captions << label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (allPages || button->isVisibleTo(&window))
            captions << button->text();
    for (const QGroupBox* box : window.findChildren<QGroupBox*>())
        captions << box->title();
    for (const QTabWidget* tabs : window.findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
    for (const QComboBox* list : window.findChildren<QComboBox*>())
        for (int i = 0; i < list->count(); ++i)
            captions << list->itemText(i);
    return captions;
}

// The captions of the first modal window that opens while `open` runs; that window is then closed.
QStringList captionsOfNextModal(const std::function<void()>& open) {
    QStringList captions;
    onNextModal(open, [&](QWidget& modal) {
        captions = captionsOf(modal);
        return true;
    });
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

// The file chooser's "Tipo" column: a folder is a "Carpeta".
TEST(SpanishTexts, TheFileChoosersTypeColumnIsSpanish) {
    ASSERT_TRUE(tz::ui::useSpanishQtTexts(*qApp));
    QTemporaryDir place;
    ASSERT_TRUE(QDir(place.path()).mkdir(QStringLiteral("Boletines")));
    QString header, type;
    onNextModal(
        [&] {
            Avisos::current().saveFileName(nullptr, QStringLiteral("Exportar a PDF"),
                                           place.filePath(QStringLiteral("Listado.pdf")),
                                           QStringLiteral("Documento PDF (*.pdf)"));
        },
        [&](QWidget& chooser) {
            const auto* list = chooser.findChild<QTreeView*>();
            if (!list || !list->model())
                return true;
            const QAbstractItemModel& model = *list->model();
            for (int row = 0; row < model.rowCount(list->rootIndex()); ++row) {
                if (model.index(row, 0, list->rootIndex()).data().toString() != u"Boletines")
                    continue;
                header = model.headerData(2, Qt::Horizontal).toString();
                type = model.index(row, 2, list->rootIndex()).data().toString();
                return true;
            }
            return false; // the folder is read in the background
        });
    EXPECT_EQ(header, QStringLiteral("Tipo"));
    EXPECT_EQ(type, QStringLiteral("Carpeta"));
}

// The print dialog of a report's preview: Spanish captions, and printing to a file offers the
// report's name in the folder an export would use, not "print.pdf" in the current folder.
TEST(SpanishTexts, ThePrintDialogIsSpanishAndOffersTheReportsFile) {
    ASSERT_TRUE(tz::ui::useSpanishQtTexts(*qApp));
    tz::report::ReportDocument document;
    document.title = QStringLiteral("Boletines P3A 1ª evaluación");
    document.pages().resize(2);
    tz::ui::ReportPreview preview(document);
    QStringList captions;
    QString file;
    onNextModal([&] { preview.print(); },
                [&](QWidget& dialog) {
                    // The options show once the user asks for them.
                    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
                        if (button->text() == u"&Opciones >>") {
                            button->click();
                            return false;
                        }
                    captions = captionsOf(dialog, true);
                    if (const auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
                        file = name->text();
                    return true;
                });
    ASSERT_FALSE(captions.isEmpty()) << "no print dialog opened";
    for (const char* spanish :
         {"Imprimir", "Páginas", "Impresión a doble cara", "No", "Encuadernación por el lado largo",
          "Encuadernación por el lado corto", "Imprimir a archivo (PDF)", "Cancelar"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(spanish)))
            << spanish << " not in " << captions.join(u'|').toStdString();
    for (const char* english :
         {"Pages", "Double Sided Printing", "Off", "Long side binding", "Short side binding", "Cancel"})
        EXPECT_FALSE(captions.contains(QString::fromLatin1(english))) << english;
    EXPECT_EQ(file, QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                        .filePath(QStringLiteral("Boletines P3A 1ª evaluación.pdf")));
}
