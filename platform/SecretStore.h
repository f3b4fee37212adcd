#pragma once
#include <QtCore/QString>
#include <optional>

// Where saved passwords live: the desktop keyring when one answers on the
// session bus, else a file in the per-user data folder that only the user can
// read. Never the settings file.
namespace SecretStore {
enum class Backend { Keyring, File };
Backend backend();
bool store(const QString& name, const QString& secret);
std::optional<QString> load(const QString& name);
void remove(const QString& name);
// Tests pin the file backend so no desktop keyring is touched.
void forceFileBackend(bool on);
}
