#pragma once
#include "Database.h"
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace connection {
// The per-user database file inside a given application-data folder.
QString userDatabasePath(const QString& appDataFolder);
// The template in an install folder ("Directory", ending with '/').
QString templatePath(const QString& installDir);

// Copies the template to the per-user path unless a file is already there, and
// makes the copy writable. False when the install folder is unknown or the copy fails.
bool ensureUserDatabase(const QString& appDataFolder, const QString& installDir);

// What the opening met that the user should be told.
struct OpenReport {
    // A database that opened but is not this program's (its Informazioni and
    // UnMis tables are missing) or a file that is no database: each was left
    // unchanged and the next connection was tried. One line each, naming it.
    QStringList refused;
    // The database was locked by another program: opening stopped there
    // rather than fall back to another database.
    bool busy = false;
};

// Opens the program's database: the per-user folder and file first, then
// MyConnection, Connection, and the per-user file; records Connection and
// TypeConnection as it goes. Shows nothing; false leaves both closed.
bool OpenConnection(DataSource& ds, Session& session, const QString& appDataFolder,
                    OpenReport* report = nullptr);

// "the database file "…"" or "the database "…" on the server …", for messages.
QString DescribeDatabase(const QString& connectionString);

// Whether changes to the open database can be saved; when not, why (the
// system's or the server's reason). Asks without changing or locking anything.
bool CanWrite(const DataSource& ds, const Session& session, QString* why);

// Re-reads MyConnection as the readers expect it (password restored).
QString savedMyConnection();
// Stores a connection string as MyConnection, its password in the secret store.
bool saveMyConnection(const QString& connectionString);
}
