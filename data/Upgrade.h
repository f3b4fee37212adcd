#pragma once
#include "Database.h"
#include <QtCore/QStringList>
#include <functional>
#include <optional>

namespace upgrade {

// Busy: a statement found the database locked by another program; nothing of
// the step it was in was kept, and a later try resumes there. VersionStopped:
// the server stopped the read of the stored version (a statement timeout, an
// administrator's cancel), so whether a step is due is not known; nothing
// was changed. VersionLost: the connection to the server was lost as the
// version was read; nothing was changed either.
enum Result { Upgraded = 0, Failed = 1, TooNew = 2, Busy = 3, VersionStopped = 4, VersionLost = 5 };

// The statements of step k (version k to k + 1), in the engine's own SQL.
// Steps 1 to 17 exist only for the file engine; step 17's backup and data
// migration are not statements and run around them.
QStringList stepStatements(int step, Dialect d);

struct Hooks {
    // Makes the step-17 backup at the path; false stops the upgrade.
    std::function<bool(const QString& path)> backup;
    // Fills the figures that step 17 added; never stops the chain.
    std::function<void()> migrate;
    // Told the step just committed (the database now stands at step + 1).
    std::function<void(int step)> committed;
    QString backupPath;
};

// Brings the database of the session to the current version (see Result).
// Each step runs in its own transaction together with the version it reaches
// (step 17 with its backup made before and its migration inside), so an
// interruption at any moment resumes at the first step not yet committed.
// A database at the current version then gets any missing index and its
// statistics (maintenance::AfterUpgrade).
int UpgradeDatabase(Session& s, Dialect d, const Hooks& hooks);

// Reads the stored version; -1 when it cannot be read.
int storedVersion(Session& s);

// Builds an empty database as it stood at a version, from the base tables and
// the statements of the steps (file engine), or from the description (server
// engine, version 18 or later). Used by tests to make old databases.
bool createDatabaseAtVersion(Session& s, Dialect d, int version, QString* error = nullptr);

// A complete copy of an open file database at the path. The copy is made
// beside it under a temporary name and takes the path's place only when whole,
// so a file already there stays until then. Not made on the server engine,
// leaving no file.
struct BackupResult {
    bool made = false;
    std::optional<DbError> database;   // the copy's statement failed: what it met
    QString fileReason;                // the file could not be made or put in place: why
    explicit operator bool() const { return made; }
};
BackupResult BackupToFile(Session& s, const QString& path);

// Removes, from a folder, the temporary copies (and their journals) that an
// interrupted BackupToFile left there. Only for a folder no running copy of
// the program is writing into. Returns how many files went.
int RemoveStaleBackupCopies(const QString& folder);

}
