/*
 * Converts between QString and Windows-1252 bytes with Qt's string converters, and builds two
 * lookup tables once, on first use, for work done a byte at a time. encode() serves both
 * toWindows1252() and fitsWindows1252(), so the '?' replacement and the loss check always agree.
 * utf8Forms() is derived from windows1252Characters(), which in turn reads each byte alone through
 * fromWindows1252().
 */
#include "windows1252.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace tz::sys {

namespace {
constexpr const char* kEncoding = "windows-1252";
}

QString fromWindows1252(QByteArrayView bytes) {
    QStringDecoder decoder(kEncoding);
    return decoder.decode(bytes);
}

namespace {

// The encoder writes one byte per code point and puts the control character SUB (0x1A) where a
// character has no Windows-1252 byte. SUB would end a dBase file early, so those become '?'.
QByteArray encode(QStringView text, bool* lossless) {
    QStringEncoder encoder(kEncoding, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    bool complete = !encoder.hasError();
    qsizetype at = 0;
    // Walks code points and output bytes in step, relying on one byte per code point. For "a", a
    // surrogate pair and then "b", i takes the values 0, 1 (skipping 2) and 3, while at takes 0, 1
    // and 2. The bound on at stops the walk if the encoder wrote fewer bytes than there are code
    // points.
    for (qsizetype i = 0; i < text.size() && at < bytes.size(); ++i, ++at) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (pair)
            ++i;
        // A SUB that the text itself held is kept; only a SUB that stands for a character with no
        // byte is replaced.
        if (bytes[at] == '\x1a' && codePoint != 0x1A) {
            bytes[at] = '?';
            complete = false;
        }
    }
    if (lossless)
        *lossless = complete;
    return bytes;
}

} // namespace

QByteArray toWindows1252(QStringView text) {
    return encode(text, nullptr);
}

bool fitsWindows1252(QStringView text) {
    bool lossless = false;
    encode(text, &lossless);
    return lossless;
}

const std::array<char16_t, 256>& windows1252Characters() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const QString s = fromWindows1252(QByteArrayView(&c, 1));
            // A byte that does not decode to exactly one UTF-16 unit gets U+FFFD.
            t[b] = s.size() == 1 ? s.at(0).unicode() : char16_t(QChar::ReplacementCharacter);
        }
        return t;
    }();
    return table;
}

namespace {

// The UTF-8 bytes of each Windows-1252 byte (at most 3: every character is in the BMP).
struct Utf8Form {
    char bytes[3];
    quint8 size;
};

const std::array<Utf8Form, 256>& utf8Forms() {
    static const std::array<Utf8Form, 256> forms = [] {
        std::array<Utf8Form, 256> f{};
        for (int b = 0; b < 256; ++b) {
            const QByteArray utf8 = QString(QChar(windows1252Characters()[b])).toUtf8();
            Utf8Form& form = f[b];
            form.size = quint8(utf8.size());
            for (qsizetype i = 0; i < utf8.size(); ++i)
                form.bytes[i] = utf8[i];
        }
        return f;
    }();
    return forms;
}

} // namespace

qsizetype windows1252ToUtf8(QByteArrayView bytes, char* out) {
    const char* begin = out;
    const auto& forms = utf8Forms();
    for (const char c : bytes) {
        const auto byte = static_cast<uchar>(c);
        // Bytes below 0x80 are copied unchanged, without a table lookup.
        if (byte < 0x80) {
            *out++ = c;
            continue;
        }
        const Utf8Form& form = forms[byte];
        for (int i = 0; i < form.size; ++i)
            *out++ = form.bytes[i];
    }
    return out - begin;
}

} // namespace tz::sys
