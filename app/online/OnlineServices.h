#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>
#include <optional>

class QWidget;

// Shared plumbing of the maker's online services: where they are, how a
// request is made, and the few outside effects tests replace.
namespace online {

// The program's own version; the update check compares the maker's against it.
inline constexpr int kProgramVersion = 542;
inline constexpr char kProgramVersionText[] = "5.4.2";

inline constexpr char kAgentUpdate[] = "DVNUpdate";
inline constexpr char kAgentInfo[] = "DVNInfo";
inline constexpr char kAgentSugg[] = "DVNSugg";
inline constexpr char kAgentSetup[] = "VornSetup";

// Configuration of the installation, section "Online": the user's profile
// first, then the machine-wide settings file. Empty means "not configured".
namespace config {
QString webServer();        // scheme and host of the news and suggestion scripts
QString versionFileUrl();   // full address of the version text file
QString newsNoMessage();    // the news script's "nothing to show" text
QString ftpServer();
int ftpPort();              // 21 unless configured
QString ftpUser();
QString ftpPassword();
QString setupPackage();     // file name of the setup package on the FTP server
QString setupPublicKey();   // PEM file with the maker's public key
// The web server's address with a path and query, or an empty URL when the
// server is not configured or not an http(s) address.
QUrl webUrl(const QString& path, const QString& query);
}

// Replaceable outside effects. Each has a working default.
struct Hooks {
    // Does the computer have a network connection at all?
    std::function<bool()> internetConnected;
    // Hands a file or web address to the desktop.
    std::function<bool(const QUrl&)> openUrl;
    // Ends the program after the installer was started.
    std::function<void(int exitCode)> endProgram;
    // The news popup's sound.
    std::function<void()> playNewsSound;
};
Hooks& hooks();
void resetHooks();

// The application's cached "internet reachable" flag: once a test succeeds
// it stays set for the run.
bool checkInternet();

struct FetchResult {
    bool ok = false;
    QByteArray body;
    int status = 0;
    QString error;
};
// A GET with the given user agent and the system's proxy settings, never
// cached. Runs a local event loop, so the window stays alive. Fails on any
// network error, an HTTP error status, a timeout or a body above maxBytes.
FetchResult httpGet(const QUrl& url, const char* agent, qint64 maxBytes = 1 << 20,
                    int timeoutMs = 30000);
// The same request without waiting; done runs on the caller's thread.
void httpGetAsync(const QUrl& url, const char* agent, qint64 maxBytes,
                  std::function<void(const FetchResult&)> done, int timeoutMs = 30000);

// Network text in UTF-8, or Latin-1 when it is not valid UTF-8.
QString decodeText(const QByteArray& bytes);
}
