#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <stdexcept>

namespace tz::test {

// Every entry under `folder` (hidden ones too) by path relative to it: a file's contents, "<carpeta>"
// for a folder, "-> target" for a link. Two snapshots compare equal only when nothing changed.
inline QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray value;
        if (info.isSymLink()) {
            value = "-> " + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            value = "<carpeta>";
        } else {
            QFile file(path);
            value = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<ilegible>");
        }
        entries.insert(QDir(folder).relativeFilePath(path), value);
    }
    return entries;
}

inline void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

} // namespace tz::test
