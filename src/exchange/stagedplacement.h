#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

namespace tz::exchange {

// Moves everything a staging folder holds into a target folder as one change. Whatever a file
// replaces (a file of the same name, or of the same name in other letter case) is first moved aside,
// so that a failure part way puts back everything done so far and the target ends either wholly new
// or as it was. The staging folder must lie on the target's file system (every move is a rename).
class StagedPlacement {
public:
    // `target` is the folder that receives the files; `description` names it for the user, in lower
    // case and with its article ("la carpeta de datos"). Folders new in the target get
    // `folderPermissions` (by default the user's only).
    StagedPlacement(QString target, QString description,
                    QFileDevice::Permissions folderPermissions = QFileDevice::ReadOwner |
                                                                 QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner);

    // Places every entry of `staging`, parents before their contents. Refuses, before anything
    // changes, a file that would land on a folder or a folder on a file. Returns the files placed,
    // relative to the target, in name order. Throws tz::Error saying whether the target is as it was.
    QStringList place(const QString& staging) const;

    // The message for a temporary folder that cannot be made in `folder`.
    static QString noTemporaryFolder(const QString& folder, const QString& reason);

private:
    QString m_target;
    QString m_description;
    QFileDevice::Permissions m_folderPermissions;
};

} // namespace tz::exchange
