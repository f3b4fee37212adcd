#pragma once
#include <QtCore/QString>

// The user's profile values (organisation "Dorvane", application "Vorna"),
// read afresh on every call so that a value written anywhere is seen at once.
namespace Profile {
QString getString(const char* section, const char* key, const QString& def = {});
int getInt(const char* section, const char* key, int def);
void writeString(const char* section, const char* key, const QString& value);
void writeInt(const char* section, const char* key, int value);
bool contains(const char* section, const char* key);
void remove(const char* section, const char* key);
void sync();
// The file the profile lives in (shown to a user who must edit a setting).
QString fileName();
}

// The machine-wide settings written by the install step; read-only to the program.
// Found beside the program (build tree) or in its share folder (installed).
namespace MachineSettings {
QString iniPath();
QString directory();   // install folder, ending with '/'; empty when unknown
int version();         // 0 when unknown
}
