// Every caption or message that the guides quote («…») is one the program shows: found in the
// program's sources (its string literals, where "%1" stands for a value and the guide writes "…"
// for it) or in its running main window. Quotes of the guides' own sections, and what stands in code
// (commands, file names, settings examples), are not the program's captions.
#include "nosteps.h"
#include "platform/ui/spanishtexts.h"
#include "shell/tinicial.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Line breaks and runs of blanks count as one space: the guides wrap their lines, messages break
// theirs.
QString oneSpaced(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).replace(blanks, QStringLiteral(" "));
}

bool identifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The string literals of a C++ source, adjacent ones joined as the compiler joins them, escapes
// read. Comments and character literals are skipped.
QStringList literalsOf(const QString& source) {
    QStringList literals;
    bool joinNext = false; // only blanks and comments since the last literal's end
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = source.at(i);
        if (c == u'/' && i + 1 < n && source.at(i + 1) == u'/') {
            i = source.indexOf(u'\n', i);
            if (i < 0)
                break;
            continue;
        }
        if (c == u'/' && i + 1 < n && source.at(i + 1) == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == u'\'') {
            // A digit separator (1'000), not a character literal (u'x').
            if (i > 0 && source.at(i - 1).isDigit() && i + 1 < n && source.at(i + 1).isLetterOrNumber()) {
                ++i;
                continue;
            }
            for (++i; i < n && source.at(i) != u'\''; ++i)
                if (source.at(i) == u'\\')
                    ++i;
            ++i;
            joinNext = false;
            continue;
        }
        if (c == u'"') {
            QString text;
            const bool raw = i > 0 && source.at(i - 1) == u'R' &&
                             (i < 2 || !identifierChar(source.at(i - 2)) || source.at(i - 2) == u'u' ||
                              source.at(i - 2) == u'8' || source.at(i - 2) == u'L');
            if (raw) {
                const qsizetype open = source.indexOf(u'(', i);
                const QString close = u')' + source.mid(i + 1, open - i - 1) + u'"';
                const qsizetype end = source.indexOf(close, open);
                text = source.mid(open + 1, end - open - 1);
                i = end + close.size();
            } else {
                for (++i; i < n && source.at(i) != u'"'; ++i) {
                    QChar ch = source.at(i);
                    if (ch == u'\\' && i + 1 < n) {
                        const QChar escaped = source.at(++i);
                        ch = escaped == u'n'   ? QChar(u'\n')
                             : escaped == u'r' ? QChar(u'\r')
                             : escaped == u't' ? QChar(u'\t')
                                               : escaped;
                    }
                    text.append(ch);
                }
                ++i;
            }
            if (joinNext && !literals.isEmpty())
                literals.last().append(text);
            else
                literals.append(text);
            joinNext = true;
            continue;
        }
        if (!c.isSpace())
            joinNext = false;
        ++i;
    }
    return literals;
}

// What the program can show. Each literal is cut where a value goes ("%1") into pieces; a caption's
// fragment (a part between two "…") is shown when it lies within one piece, or when it is pieces put
// together at those places: the end of a piece that a value follows, then that value (a literal of
// its own, whole or up to where one of its own values goes), then the piece after the value, and so
// on. The texts of the running windows count as literals.
class ProgramTexts {
public:
    void addLiteral(const QString& literal) {
        static const QRegularExpression placeholder(QStringLiteral("%L?\\d+"));
        const QStringList pieces = literal.split(placeholder);
        const qsizetype last = pieces.size() - 1;
        for (qsizetype i = 0; i <= last; ++i) {
            const QString piece = oneSpaced(pieces.at(i));
            if (piece.trimmed().isEmpty())
                continue;
            add(m_pieces, piece);
            add(i == 0 ? m_starts : m_afterValue, piece);
            add(i < last ? m_beforeValue : m_ends, piece);
            // Whole pieces by what stands on their two sides.
            (i == 0 ? (i < last ? m_wholeStartBeforeValue : m_wholeLiterals)
                    : (i < last ? m_wholeBetweenValues : m_wholeAfterValueToEnd))
                .insert(piece);
        }
    }

    bool shows(const QString& fragment) const {
        for (const QString& piece : m_pieces.list)
            if (piece.contains(fragment))
                return true;
        // beforeValue[k]: fragment[0, k) is put together and ends where a value goes;
        // valueEnded[k]: it ends where a literal (a value) ends.
        const qsizetype n = fragment.size();
        std::vector<bool> beforeValue(size_t(n) + 1, false), valueEnded(size_t(n) + 1, false);
        for (qsizetype k = 1; k < n; ++k) {
            const QStringView head = QStringView(fragment).left(k);
            beforeValue[size_t(k)] = m_beforeValue.anyEndsWith(head);
            valueEnded[size_t(k)] = m_ends.anyEndsWith(head);
        }
        for (qsizetype k = 1; k < n; ++k) {
            const QStringView rest = QStringView(fragment).mid(k);
            if (beforeValue[size_t(k)]) { // a value starts here
                for (qsizetype j = k + 1; j < n; ++j) {
                    const QString piece = fragment.mid(k, j - k);
                    beforeValue[size_t(j)] =
                        beforeValue[size_t(j)] || m_wholeStartBeforeValue.contains(piece);
                    valueEnded[size_t(j)] = valueEnded[size_t(j)] || m_wholeLiterals.contains(piece);
                }
                if (m_starts.anyStartsWith(rest))
                    return true;
            }
            if (valueEnded[size_t(k)]) { // the literal goes on after a value
                for (qsizetype j = k + 1; j < n; ++j) {
                    const QString piece = fragment.mid(k, j - k);
                    beforeValue[size_t(j)] = beforeValue[size_t(j)] || m_wholeBetweenValues.contains(piece);
                    valueEnded[size_t(j)] = valueEnded[size_t(j)] || m_wholeAfterValueToEnd.contains(piece);
                }
                if (m_afterValue.anyStartsWith(rest))
                    return true;
            }
        }
        return false;
    }

    qsizetype size() const { return m_pieces.list.size(); }

private:
    struct Pieces {
        QStringList list;
        QSet<QString> set;
        bool anyEndsWith(QStringView text) const {
            return std::any_of(list.cbegin(), list.cend(),
                               [text](const QString& p) { return p.endsWith(text); });
        }
        bool anyStartsWith(QStringView text) const {
            return std::any_of(list.cbegin(), list.cend(),
                               [text](const QString& p) { return p.startsWith(text); });
        }
    };
    static void add(Pieces& pieces, const QString& piece) {
        if (!pieces.set.contains(piece)) {
            pieces.set.insert(piece);
            pieces.list.append(piece);
        }
    }

    Pieces m_pieces, m_starts, m_afterValue, m_beforeValue, m_ends;
    QSet<QString> m_wholeLiterals, m_wholeStartBeforeValue, m_wholeBetweenValues, m_wholeAfterValueToEnd;
};

// The captions of a window as the user reads them (a "&" marks the shortcut key, "&&" is a "&").
void addWindowTexts(const QWidget& window, ProgramTexts& texts) {
    const auto shown = [](QString text) {
        return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    };
    texts.addLiteral(window.windowTitle());
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts.addLiteral(label->text());
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        texts.addLiteral(shown(button->text()));
    for (const QGroupBox* box : window.findChildren<QGroupBox*>())
        texts.addLiteral(shown(box->title()));
    for (const QMenu* menu : window.findChildren<QMenu*>())
        texts.addLiteral(shown(menu->title()));
    for (const QAction* action : window.findChildren<QAction*>())
        texts.addLiteral(shown(action->text()));
}

const ProgramTexts& programTexts() {
    static const ProgramTexts texts = [] {
        ProgramTexts t;
        for (const char* folder : {"src", "tools"}) {
            QDirIterator files(QStringLiteral(TZ_SOURCE_DIR "/") + QLatin1String(folder),
                               {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                               QDirIterator::Subdirectories);
            while (files.hasNext())
                for (const QString& literal : literalsOf(readText(files.next())))
                    t.addLiteral(literal);
        }
        // What only the running program puts together: the main window's captions and version, and
        // the standard buttons as Qt's Spanish catalogue gives them.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        {
            NoSteps steps;
            const TInicial window(&steps);
            addWindowTexts(window, t);
        }
        if (dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
        tz::ui::useSpanishQtTexts(*QCoreApplication::instance());
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        addWindowTexts(box, t);
        return t;
    }();
    return texts;
}

struct Quote {
    QString guide;
    QString text;
};

// The «…» quotes of a guide outside code, nested ones inside the quote that holds them, and the
// titles of its sections.
void readGuide(const QString& name, QList<Quote>& quotes, QSet<QString>& sections) {
    const QString text = readText(QStringLiteral(TZ_SOURCE_DIR "/docs/") + name);
    ASSERT_FALSE(text.isEmpty()) << name.toStdString();
    QString prose;
    bool inBlock = false;
    for (const QString& line : text.split(u'\n')) {
        if (line.trimmed().startsWith(QStringLiteral("```"))) {
            inBlock = !inBlock;
            continue;
        }
        if (inBlock)
            continue;
        if (line.startsWith(u'#'))
            sections.insert(
                oneSpaced(QString(line).remove(QRegularExpression(QStringLiteral("^#+"))).trimmed()));
        // Inline code is not quoted text.
        prose += QString(line).remove(QRegularExpression(QStringLiteral("`[^`]*`"))) + u'\n';
    }
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < prose.size(); ++i) {
        if (prose.at(i) == u'«' && depth++ == 0)
            start = i + 1;
        else if (prose.at(i) == u'»' && depth > 0 && --depth == 0)
            quotes.append({name, oneSpaced(prose.mid(start, i - start)).trimmed()});
    }
    EXPECT_EQ(depth, 0) << name.toStdString() << ": a «…» is not closed";
}

} // namespace

TEST(GuideCaptions, EveryQuotedCaptionIsTheProgramsOwn) {
    QList<Quote> quotes;
    QSet<QString> sections;
    for (const char* guide : {"guia-docente.md", "admin.md"})
        readGuide(QString::fromLatin1(guide), quotes, sections);

    const ProgramTexts& texts = programTexts();
    ASSERT_GT(texts.size(), 1000);
    // The comparison is not vacuous: what the program never says is not found.
    EXPECT_FALSE(texts.shows(QStringLiteral("El programa se ha actualizado correctamente y sin problemas")));
    EXPECT_FALSE(texts.shows(QStringLiteral("DNI no registrado. Inténtelo de nuevo más tarde.")));
    EXPECT_FALSE(texts.shows(QStringLiteral("Centro o contraseña incorrectos")));
    EXPECT_TRUE(texts.shows(QStringLiteral("Versión: 8.9.1")));

    int checked = 0;
    QStringList notShown;
    for (const Quote& quote : quotes) {
        if (sections.contains(quote.text))
            continue;
        ++checked;
        for (const QString& part : quote.text.split(u'…')) {
            const QString fragment = part.trimmed();
            if (!fragment.isEmpty() && !texts.shows(fragment)) {
                notShown << quote.guide + QStringLiteral(": «") + quote.text + QStringLiteral("» (") +
                                fragment + u')';
                break;
            }
        }
    }
    EXPECT_GT(checked, 40);
    EXPECT_TRUE(notShown.isEmpty()) << "captions the program does not show:\n"
                                    << notShown.join(u'\n').toStdString();
}
