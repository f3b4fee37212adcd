#pragma once
#include <QtCore/QString>

// The user's profile values (organisation "Dorvane", application "Vorna"),
// read afresh on every call so that a value written anywhere is seen at once.
// A write outside a Batch reaches the file at once.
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

// Moves whenever a value may have changed: a write or removal made here, or
// any change of the settings file by someone else. Whoever keeps values read
// from the profile (the company formats) reads them again when it moves.
// A change by someone else is noticed by a watcher of the file, a moment
// after it was made; costs no system call.
quint64 changeStamp();
// For a writer in this program that goes around the profile (its own
// QSettings object): its change is then seen at once, not a moment later.
void noteOutsideWrite();

// Gathers the writes made while it lives (on any thread) and writes the file
// once when the outermost batch ends, as a dialog that stores many values
// does: the file is rewritten once, not once per value. Reads see the
// gathered values at once. Values written before the batch are on disk
// already, and the file is replaced whole or not at all, so a crash loses at
// most the values of the batch still open.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};
}

// The machine-wide settings written by the install step; read-only to the program.
// Found beside the program (build tree) or in its share folder (installed).
namespace MachineSettings {
QString iniPath();
QString directory();   // install folder, ending with '/'; empty when unknown
int version();         // 0 when unknown
}
