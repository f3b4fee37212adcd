#pragma once
#include "Database.h"
#include <QtCore/QStringList>
#include <functional>

namespace upgrade {

enum Result { Upgraded = 0, Failed = 1, TooNew = 2 };

// The statements of step k (version k to k + 1), in the engine's own SQL.
// Steps 1 to 17 exist only for the file engine; step 17's backup and data
// migration are not statements and run around them.
QStringList stepStatements(int step, Dialect d);

struct Hooks {
    // Makes the step-17 backup at the path; false stops the upgrade.
    std::function<bool(const QString& path)> backup;
    // Fills the figures that step 17 added; never stops the chain.
    std::function<void()> migrate;
    QString backupPath;
};

// Brings the database of the session to the current version: 0, 1 or 2 (see Result).
// Each step runs in its own transaction, so a failing step leaves nothing of
// itself behind; the version is written once, after the last step. A database
// at the current version then gets any missing index and its statistics
// (maintenance::AfterUpgrade).
int UpgradeDatabase(Session& s, Dialect d, const Hooks& hooks);

// Reads the stored version; -1 when it cannot be read.
int storedVersion(Session& s);

// Builds an empty database as it stood at a version, from the base tables and
// the statements of the steps (file engine), or from the description (server
// engine, version 18 or later). Used by tests to make old databases.
bool createDatabaseAtVersion(Session& s, Dialect d, int version, QString* error = nullptr);

// A complete copy of an open file database at the path (replaced if present).
// False on the server engine, leaving no file.
bool BackupToFile(Session& s, const QString& path);

}
