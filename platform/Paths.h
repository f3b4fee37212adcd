#pragma once
#include <QtCore/QString>

namespace Paths {
// The user's application-data folder (normally ~/.local/share).
QString appDataFolder();
// The per-user data folder: appDataFolder() + "/Dorvane/Vorna".
QString userDataFolder();
// Makes appDataFolder()/Dorvane/Vorna one level at a time, readable by the
// user only (0700); false when a level cannot be made (for example a file
// stands in its place).
bool ensureUserDataFolder(const QString& appData);
}
