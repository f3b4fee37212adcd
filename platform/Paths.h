#pragma once
#include <QtCore/QString>

namespace Paths {
// The user's application-data folder (normally ~/.local/share).
QString appDataFolder();
// The per-user data folder: appDataFolder() + "/Dorvane/Vorna".
QString userDataFolder();
// Makes appDataFolder()/Dorvane/Vorna one level at a time, the last two
// readable by the user only (0700); false when a level cannot be made (for
// example a file stands in its place), with the folder and the system's
// reason in why.
bool ensureUserDataFolder(const QString& appData, QString* why = nullptr);
// Takes every right of group and others from a file or folder of the user's,
// leaving the owner's as they are; false when the mode could not be changed.
bool keepPrivate(const QString& path);
}
