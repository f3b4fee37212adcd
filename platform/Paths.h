#pragma once
#include <QtCore/QString>

namespace Paths {
// The user's application-data folder (normally ~/.local/share).
QString appDataFolder();
// The per-user data folder: appDataFolder() + "/Dorvane/Vorna".
QString userDataFolder();
// Makes appDataFolder()/Dorvane/Vorna one level at a time; false when a level
// cannot be made (for example a file stands in its place), with the folder
// and the system's reason in why.
bool ensureUserDataFolder(const QString& appData, QString* why = nullptr);
}
