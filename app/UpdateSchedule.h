#pragma once
#include <QtCore/QDateTime>
#include <QtCore/QString>

// When the once-a-run update check is due, and how the maker's version text
// compares with this program's.
namespace update {

// The stored moment of the last check (DtUpdShow) as written by stamp().
QString stamp(const QDateTime& moment);
// Reads a stored moment: the program's own form, then the user's locale
// forms (older profiles); invalid when none fits.
QDateTime parseStamp(const QString& text);
// True when no check was recorded, the record is unreadable, or it is more
// than a day old; a record in the future counts as two days old.
bool checkDue(const QString& stored, const QDateTime& now);

struct MakerVersion {
    QString text;     // the version as shown to the user
    int number = 0;   // the text without its dots, as an integer
    bool newer = false;
};
// The version file's text, kept up to one character after its last dot
// ("1.0.0" when it has none); newer when its number is above 542.
MakerVersion parseVersion(const QString& raw, int ownVersion = 542);

}
