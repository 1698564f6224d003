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
    for (qsizetype i = 0; i < text.size() && at < bytes.size(); ++i, ++at) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (pair)
            ++i;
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

} // namespace tz::sys
