#pragma once
#include "Database.h"
#include <QtCore/QString>

namespace connection {
// The per-user database file inside a given application-data folder.
QString userDatabasePath(const QString& appDataFolder);
// The template in an install folder ("Directory", ending with '/').
QString templatePath(const QString& installDir);

// Copies the template to the per-user path unless a file is already there, and
// makes the copy writable. False when the install folder is unknown or the copy fails.
bool ensureUserDatabase(const QString& appDataFolder, const QString& installDir);

// Opens the program's database: the per-user folder and file first, then
// MyConnection, Connection, and the per-user file; records Connection and
// TypeConnection as it goes. Shows nothing; false leaves both closed.
bool OpenConnection(DataSource& ds, Session& session, const QString& appDataFolder);

// Re-reads MyConnection as the readers expect it (password restored).
QString savedMyConnection();
// Stores a connection string as MyConnection, its password in the secret store.
bool saveMyConnection(const QString& connectionString);
}
