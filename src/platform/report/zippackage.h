#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tz::report {

// The parts of an Office Open XML package, zipped in memory with libzip (deflate).
class ZipPackage {
public:
    void add(const QString& name, QByteArray data);
    // The whole archive; throws ReportError naming `forFile` when libzip fails.
    QByteArray bytes(const QString& forFile) const;

private:
    QList<std::pair<QString, QByteArray>> m_parts;
};

} // namespace tz::report
