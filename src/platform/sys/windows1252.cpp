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

QByteArray toWindows1252(QStringView text) {
    QStringEncoder encoder(kEncoding);
    return encoder.encode(text);
}

bool fitsWindows1252(QStringView text) {
    QStringEncoder encoder(kEncoding, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return false;
    // The encoder replaces what it cannot hold with '?': compare the question marks.
    return bytes.count('?') == text.count(u'?');
}

} // namespace tz::sys
