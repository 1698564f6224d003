#pragma once

#include <exception>
#include <QString>

namespace tz {

// The one exception type the layers throw. Its message is already the Spanish text that the
// window shows to the user, so callers never have to translate or rephrase it.
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace tz
