#pragma once

#include <optional>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>

namespace tz::test {

// A member written as given, name included: archives that the program's own zip layer refuses to
// write (names that climb out, links).
struct RawMember {
    QByteArray name;
    QByteArray data;
    std::optional<mode_t> unixMode;
};

inline void writeRawArchive(const QString& path, const QList<RawMember>& members) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw std::runtime_error("cannot create " + path.toStdString());
    for (const RawMember& m : members) {
        zip_source_t* source = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        const zip_int64_t index = zip_file_add(za, m.name.constData(), source, ZIP_FL_ENC_RAW);
        if (index < 0)
            throw std::runtime_error("cannot add " + m.name.toStdString());
        if (m.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(*m.unixMode) << 16);
    }
    if (zip_close(za) != 0)
        throw std::runtime_error(zip_strerror(za));
}

} // namespace tz::test
