#pragma once
#include "OnlineServices.h"
#include <QtCore/QDateTime>
#include <QtCore/QList>

class QWidget;

// Whether the maker has a newer program version, asked interactively (the
// "Check for updates" command) or silently once per run from the frame's
// first timer.
namespace online {

// "5.4.10" -> {5, 4, 10}; nullopt for anything that is not a dotted version.
std::optional<QList<int>> parseVersion(const QString& text);
// The version text of the maker's file: its first line, trimmed.
QString versionTextOf(const QByteArray& body);
// Component by component; missing components count as 0 (6.0 == 6.0.0).
bool isNewerVersion(const QString& text, const QString& current = QLatin1String(kProgramVersionText));

// DtUpdShow: the user locale's short date (with a four-digit year) and the
// time, the time left out at midnight.
QString formatCheckMoment(const QDateTime& moment);
std::optional<QDateTime> parseCheckMoment(const QString& text);
// Missing or unreadable: due. A moment in the future counts as two days ago.
bool isUpdateCheckDue(const QString& stored, const QDateTime& now);

enum class VersionResult { Error, Latest, Newer };
struct VersionCheck {
    VersionResult result = VersionResult::Error;
    QString versionText;
};
// Fetches the version file (empty address: Error).
VersionCheck checkVersion();

// Asks whether to install versionText; on Yes downloads and starts the setup
// and, when that worked, ends the program.
void offerUpdate(const QString& versionText, QWidget* parent);

// The ribbon command: tells the user the outcome.
void runInteractiveUpdateCheck(QWidget* parent);
// The frame's first timer: quiet unless a newer version exists.
void runSilentUpdateCheck(QWidget* parent, const QDateTime& now = QDateTime::currentDateTime());
}
