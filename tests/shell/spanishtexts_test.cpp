// Qt's own texts in the program's dialogs speak Spanish whatever the locale: these tests run under
// the C locale (LC_ALL=C.UTF-8), where Qt alone would speak English.
#include "platform/report/reportdocument.h"
#include "platform/ui/avisos.h"
#include "platform/ui/reportpreview.h"
#include "platform/ui/spanishtexts.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

namespace {

// A home folder of the test's own while it lives, so that what the program proposes there (the
// documents folder) is made there and not in the user's.
class TemporaryHome {
public:
    TemporaryHome() : m_home(qgetenv("HOME")), m_configHome(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~TemporaryHome() {
        qputenv("HOME", m_home);
        if (!m_configHome.isEmpty())
            qputenv("XDG_CONFIG_HOME", m_configHome);
    }
    QString path() const { return m_dir.path(); }

private:
    QByteArray m_home;
    QByteArray m_configHome;
    QTemporaryDir m_dir;
};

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
    const TemporaryHome home;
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
    // A fresh home: its Spanish documents folder, made for it.
    EXPECT_EQ(file, home.path() + QStringLiteral("/Documentos/Boletines P3A 1ª evaluación.pdf"));
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/Documentos")).exists());
}

namespace {

// A text as the user reads it: without the "&" that marks a shortcut key, rich text as plain text.
QString asRead(QString text) {
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(u'&')
        .replace(u'\x01', u'&')
        .simplified();
}

// Asked for every text that Qt puts on a widget: keeps those that neither of the program's Spanish
// catalogues translates (so that they show in English), and gives no translation itself.
class UntranslatedTexts : public QTranslator {
public:
    UntranslatedTexts() : m_catalogues(tz::ui::spanishCatalogues(this)) {}

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        for (const QTranslator* catalogue : m_catalogues)
            if (!catalogue->translate(context, sourceText, disambiguation, n).isEmpty())
                return {};
        const QString text = asRead(QString::fromUtf8(sourceText));
        if (!text.isEmpty())
            m_texts.insert(text, QString::fromLatin1(context));
        return {};
    }
    bool isEmpty() const override { return false; }

    // The context of an untranslated text, empty when it is not one.
    QString contextOf(const QString& shown) const { return m_texts.value(shown); }
    int catalogues() const { return int(m_catalogues.size()); }

private:
    QList<QTranslator*> m_catalogues;
    mutable QHash<QString, QString> m_texts;
};

// Words of Qt's dialogs that are English and no Spanish word: a second net for a text that reaches a
// widget without passing through a catalogue.
const QSet<QString>& englishWords() {
    static const QSet<QString> words = [] {
        QSet<QString> w;
        for (const char* word :
             {"about",       "add",     "advanced", "all",      "and",        "apply",     "back",
              "binding",     "bottom",  "cancel",   "choose",   "close",      "collate",   "copies",
              "create",      "current", "custom",   "date",     "delete",     "detail",    "directory",
              "double",      "drive",   "duplex",   "even",     "file",       "files",     "folder",
              "forward",     "from",    "height",   "hidden",   "job",        "landscape", "layout",
              "left",        "list",    "location", "long",     "look",       "margins",   "modified",
              "name",        "new",     "odd",      "off",      "open",       "options",   "order",
              "orientation", "output",  "page",     "pages",    "paper",      "parent",    "per",
              "portrait",    "print",   "printer",  "printing", "properties", "range",     "recent",
              "remove",      "rename",  "reverse",  "right",    "save",       "selection", "settings",
              "sheet",       "short",   "show",     "side",     "sided",      "size",      "source",
              "the",         "top",     "type",     "unknown",  "view",       "width",     "with",
              "yes"})
            w.insert(QString::fromLatin1(word));
        return w;
    }();
    return words;
}

// What a dialog shows, each text with the kind of widget that shows it: its title, its visible labels,
// buttons (a tool button's only where it shows its text), group boxes, tabs, the items of its lists
// and the headers of its views; a tab widget's every page, each in turn.
QMap<QString, QString> shownTexts(QWidget& dialog) {
    QMap<QString, QString> shown;
    const auto add = [&](const QString& text, const QObject* widget) {
        const QString read = asRead(text);
        if (!read.isEmpty() && !shown.contains(read))
            shown.insert(read, QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                                   widget->objectName());
    };
    const auto collect = [&] {
        add(dialog.windowTitle(), &dialog);
        for (const QWidget* w : dialog.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&dialog))
                continue;
            if (const auto* label = qobject_cast<const QLabel*>(w))
                add(label->text(), w);
            else if (const auto* tool = qobject_cast<const QToolButton*>(w)) {
                if (tool->toolButtonStyle() != Qt::ToolButtonIconOnly || tool->icon().isNull())
                    add(tool->text(), w);
            } else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
                add(button->text(), w);
            else if (const auto* box = qobject_cast<const QGroupBox*>(w))
                add(box->title(), w);
            else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    add(tabs->tabText(i), w);
            } else if (const auto* list = qobject_cast<const QComboBox*>(w)) {
                for (int i = 0; i < list->count(); ++i)
                    add(list->itemText(i), w);
            } else if (const auto* header = qobject_cast<const QHeaderView*>(w)) {
                if (header->model())
                    for (int i = 0; i < header->count(); ++i)
                        if (!header->isSectionHidden(i))
                            add(header->model()->headerData(i, header->orientation()).toString(), w);
            }
        }
    };
    collect();
    for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(&dialog))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            collect();
        }
        tabs->setCurrentIndex(current);
    }
    return shown;
}

// The texts of `shown` that are English: those that no catalogue translated, and those with a word of
// the English list; each with the widget that shows it.
QStringList englishIn(const QString& dialog, const QMap<QString, QString>& shown,
                      const UntranslatedTexts& untranslated) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    QStringList english;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const QString& text = it.key();
        QString why;
        if (const QString context = untranslated.contextOf(text); !context.isEmpty())
            why = QStringLiteral("untranslated in ") + context;
        for (auto words = word.globalMatch(text); why.isEmpty() && words.hasNext();) {
            const QString w = words.next().captured().toLower();
            if (englishWords().contains(w))
                why = QStringLiteral("English word \"") + w + u'"';
        }
        if (!why.isEmpty())
            english << QStringLiteral("%1: «%2» (%3; %4)").arg(dialog, text, it.value(), why);
    }
    return english;
}

} // namespace

// Every text that the print dialog, its printer properties, the page setup and the three file choosers
// show is Spanish, under the C locale: none left in English, by Qt's catalogue, ours, or a list of
// English words. Numbers take the decimal comma: the margins read "3,53", not "3.53".
TEST(SpanishTexts, QtsDialogsShowNoEnglish) {
    ASSERT_EQ(QLocale::system().language(), QLocale::C) << QLocale::system().name().toStdString();
    auto* untranslated = new UntranslatedTexts;
    ASSERT_EQ(untranslated->catalogues(), 2) << "a Spanish catalogue is missing";
    QCoreApplication::installTranslator(untranslated);
    ASSERT_TRUE(tz::ui::useSpanishQtTexts(*qApp));
    const TemporaryHome home;

    QStringList english;
    QStringList seen;
    const auto inspect = [&](const QString& name, QWidget& dialog) {
        seen << name;
        english << englishIn(name, shownTexts(dialog), *untranslated);
    };

    // The print dialog of a report's preview, its options shown, and from it the printer properties.
    tz::report::ReportDocument document;
    document.title = QStringLiteral("Boletines P3A 1ª evaluación");
    document.pages().resize(2);
    tz::ui::ReportPreview preview(document);
    QStringList margins;
    bool propertiesAsked = false;
    bool propertiesSeen = false;
    onNextModal([&] { preview.print(); },
                [&](QWidget& modal) {
                    if (qobject_cast<QPrintDialog*>(&modal) == nullptr) {
                        // The printer properties, opened from the print dialog.
                        inspect(QStringLiteral("Propiedades de impresora"), modal);
                        for (const QAbstractSpinBox* box : modal.findChildren<QAbstractSpinBox*>())
                            if (box->objectName().contains(QStringLiteral("Margin")))
                                margins << box->text();
                        propertiesSeen = true;
                        modal.close();
                        return false;
                    }
                    for (QAbstractButton* button : modal.findChildren<QAbstractButton*>())
                        if (button->text() == u"&Opciones >>") {
                            button->click();
                            return false;
                        }
                    if (!propertiesAsked) {
                        auto* properties = modal.findChild<QAbstractButton*>(QStringLiteral("properties"));
                        if (!properties || !properties->isEnabled())
                            return true;
                        propertiesAsked = true;
                        QTimer::singleShot(0, properties, &QAbstractButton::click);
                        return false;
                    }
                    if (!propertiesSeen)
                        return false;
                    inspect(QStringLiteral("Imprimir"), modal);
                    return true;
                });
    EXPECT_TRUE(propertiesSeen) << "the printer properties did not open";
    ASSERT_FALSE(margins.isEmpty()) << "the printer properties show no margins";
    for (const QString& margin : margins)
        EXPECT_TRUE(margin.contains(QStringLiteral("3,53"))) << margin.toStdString();

    onNextModal([&] { preview.pageSetup(); },
                [&](QWidget& modal) {
                    inspect(QStringLiteral("Configurar página"), modal);
                    return true;
                });

    // The three file choosers: save, open, choose a folder.
    QTemporaryDir place;
    ASSERT_TRUE(QDir(place.path()).mkdir(QStringLiteral("Boletines")));
    const std::pair<const char*, std::function<void()>> choosers[] = {
        {"Guardar",
         [&] {
             Avisos::current().saveFileName(nullptr, QStringLiteral("Exportar a PDF"),
                                            place.filePath(QStringLiteral("Listado.pdf")),
                                            QStringLiteral("Documento PDF (*.pdf)"));
         }},
        {"Abrir",
         [&] {
             Avisos::current().openFileName(nullptr, QStringLiteral("Abrir un informe"), place.path(),
                                            QStringLiteral("Informe (*.tzr)"));
         }},
        {"Carpeta",
         [&] {
             Avisos::current().folderName(
                 nullptr, QStringLiteral("Seleccione una carpeta para guardar los PDF"), place.path());
         }},
    };
    for (const auto& [name, open] : choosers)
        onNextModal(open, [&, name = name](QWidget& modal) {
            // The folder's entries are read in the background: its "Carpeta" row first.
            const auto* list = modal.findChild<QTreeView*>();
            if (list && list->model() && list->model()->rowCount(list->rootIndex()) == 0)
                return false;
            inspect(QString::fromLatin1(name), modal);
            return true;
        });

    EXPECT_EQ(seen.size(), 6) << seen.join(u'|').toStdString();
    EXPECT_TRUE(english.isEmpty()) << "English in Qt's dialogs:\n" << english.join(u'\n').toStdString();
}
