#pragma once
// A demo school written by the demo-school program in its own process, so that the benchmark that
// uses it carries none of the generator's memory.
#include "support/childprocess.h"

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <stdexcept>

namespace tz::bench {

struct GeneratedSchool {
    QString folder;       // the generator's output folder
    QString aesPackage;   // <centre>DIA.enc
    QString settingsFile; // tizanova.conf
    QString centre;
    QString schoolYear;
    QString tutorDni;
};

inline GeneratedSchool generateSchool(const QString& generator, const QString& folder, int students) {
    const ChildRun run = runChild({generator, QStringLiteral("--out"), folder, QStringLiteral("--students"),
                                   QString::number(students)});
    const QString out = QString::fromUtf8(run.output);
    const auto field = [&](const char* pattern) {
        const QString value = QRegularExpression(QString::fromLatin1(pattern)).match(out).captured(1);
        if (value.isEmpty())
            throw std::runtime_error(std::string("demo-school did not print ") + pattern);
        return value;
    };
    GeneratedSchool school;
    school.folder = folder;
    school.aesPackage = field("Paquetes: .*, (\\S+\\.enc)");
    school.settingsFile = field("Ajustes: TIZANOVA_CONFIG=(\\S+)");
    school.centre = field("Centro: (\\d+)");
    school.schoolYear = field("curso (\\d{4}/\\d{4})");
    school.tutorDni = field("DNI de tutor \\(\\w+\\): (\\S+)");
    return school;
}

} // namespace tz::bench
