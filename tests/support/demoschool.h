#pragma once

#include "demo-school/demoschool.h"
#include "platform/zip/zip.h"

#include <QTemporaryDir>

namespace tz::test {

// A demo school generated once per test binary in a temporary folder (the first size asked for
// wins), with its .enc package unpacked as the download leaves the data folder.
class GeneratedSchool {
public:
    explicit GeneratedSchool(int students) {
        demo::Options options;
        options.outputFolder = m_dir.filePath(QStringLiteral("demo"));
        options.students = students;
        m_summary = demo::generate(options);
    }

    const demo::Summary& summary() const { return m_summary; }
    QString folder() const { return m_dir.path(); }
    // A table as generated, before enciphering ("Alumnos.dbf").
    const dbf::Table& plain(const QString& file) const { return *m_summary.plainTables.constFind(file); }

    // The package's tables unpacked into a folder of their own (done on first use).
    QString unpacked() const {
        const QString folder = m_dir.filePath(QStringLiteral("unpacked"));
        if (!QFileInfo::exists(folder))
            zip::extractAll(m_summary.aesPackage, m_summary.secrets.aesPassword, folder);
        return folder;
    }

private:
    QTemporaryDir m_dir;
    demo::Summary m_summary;
};

inline const GeneratedSchool& demoSchool(int students = 40) {
    static const GeneratedSchool school(students);
    return school;
}

} // namespace tz::test
