/*
 * Formats dataset values as printed text with day-first dates and a decimal comma. It also reads
 * printed text back as numbers or as ticked check boxes.
 */
#include "valueformat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace tz::report {

namespace {

bool isNumericType(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

QString displayText(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    case QMetaType::Double:
    case QMetaType::Float: {
        // Six decimals and then stripping: 2.5 gives "2.500000", then "2.5", then "2,5"; 3.0 gives
        // "3." and then "3". A value below 0.0000005 prints as "0".
        QString text = QString::number(value.toDouble(), 'f', 6);
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        return text.replace(u'.', u',');
    }
    case QMetaType::QByteArray:
        return {};
    default:
        return value.toString();
    }
}

std::optional<double> numberIn(const QVariant& value, const QString& text) {
    // Numeric types are taken as they are, so a Double reaches the sheet without passing through
    // its printed form.
    if (isNumericType(value) && !value.isNull())
        return value.toDouble();
    // At most fifteen integer digits and nine decimals. A leading zero is allowed only on its own,
    // so "0,5" is a number and "007" is not; the length test rejects long text before the match.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]{0,14})([.,][0-9]{1,9})?$"));
    if (text.size() > 26 || !number.match(text).hasMatch())
        return std::nullopt;
    QString plain = text;
    return plain.replace(u',', u'.').toDouble();
}

bool isTicked(const QString& text) {
    const QString t = text.trimmed().toLower();
    return t == u"1" || t == u"true" || t == u"s" || t == u"sí" || t == u"si" || t == u"x" ||
           (!t.isEmpty() && t.toDouble() != 0);
}

} // namespace tz::report
