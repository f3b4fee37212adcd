/*
 * Implements the shared online plumbing: configuration lookup, hooks, the internet flag and HTTP
 * GETs. Configuration values come from the profile's Online section, with a machine-wide INI file
 * as fallback. Both request forms go through httpGetAsync. It checks the address, sends the
 * request through a per-thread QNetworkAccessManager, and lets collect gather the reply under a
 * size cap and a timer. httpGet wraps the same path in a local event loop. The hooks are a
 * function-local static built from defaultHooks, and resetHooks restores them.
 */
#include "OnlineServices.h"
#include "AppContext.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QStringDecoder>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkInformation>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QNetworkProxyFactory>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtWidgets/QApplication>

namespace online {

namespace config {
namespace {
QString value(const char* key)
{
    const QString user = Profile::getString(keys::Online, key);
    // A non-empty profile value wins even when it is only blanks, which then trims to empty.
    if (!user.isEmpty())
        return user.trimmed();
    const QString ini = MachineSettings::iniPath();
    if (ini.isEmpty())
        return {};
    QSettings machine(ini, QSettings::IniFormat);
    // The INI key is the Online group name, a slash, and the key.
    return machine.value(QLatin1String(keys::Online) + u'/' + QLatin1String(key)).toString().trimmed();
}
}

QString webServer() { return value(keys::WebServer); }
QString versionFileUrl() { return value(keys::VersionFile); }
QString newsNoMessage() { return value(keys::NewsNoMessage); }
QString ftpServer() { return value(keys::FtpServer); }
int ftpPort()
{
    bool ok = false;
    const int port = value(keys::FtpPort).toInt(&ok);
    // Anything that is not a number from 1 to 65535 gives 21: "0", "70000" and "abc" all do.
    return ok && port > 0 && port < 65536 ? port : 21;
}
QString ftpUser() { return value(keys::FtpUser); }
QString ftpPassword()
{
    // Read untrimmed: blanks may belong to a password.
    const QString user = Profile::getString(keys::Online, keys::FtpPassword);
    if (!user.isEmpty())
        return user;
    const QString ini = MachineSettings::iniPath();
    if (ini.isEmpty())
        return {};
    QSettings machine(ini, QSettings::IniFormat);
    return machine.value(QLatin1String(keys::Online) + u'/' + QLatin1String(keys::FtpPassword)).toString();
}
QString setupPackage() { return value(keys::SetupPackage); }
QString setupPublicKey() { return value(keys::SetupPublicKey); }

QUrl webUrl(const QString& path, const QString& query)
{
    const QString server = webServer();
    if (server.isEmpty())
        return {};
    // StrictMode rejects malformed encodings instead of repairing them.
    QUrl url(server, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + path);
    url.setQuery(query, QUrl::StrictMode);
    // Any fragment in the configured address is discarded.
    url.setFragment({});
    return url.isValid() ? url : QUrl();
}
}

namespace {
bool defaultInternetConnected()
{
    // The backend is loaded once. Any known state other than Disconnected counts as connected,
    // Local and Site included; Unknown falls through to the interface scan.
    if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend()) {
        const auto r = QNetworkInformation::instance()->reachability();
        if (r != QNetworkInformation::Reachability::Unknown)
            return r != QNetworkInformation::Reachability::Disconnected;
    }
    // No network service to ask: any running interface other than loopback.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto f = i.flags();
        if (f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning)
            && !f.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

Hooks defaultHooks()
{
    Hooks h;
    h.internetConnected = defaultInternetConnected;
    h.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    h.endProgram = [](int code) { QCoreApplication::exit(code); };
    h.playNewsSound = [] { QApplication::beep(); };
    return h;
}

QNetworkAccessManager* manager()
{
    // One manager per thread; requests are made on the interface thread.
    static thread_local QNetworkAccessManager* nam = nullptr;
    if (!nam) {
        // System proxy settings are switched on before the first manager exists.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        nam = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return nam;
}

QNetworkRequest makeRequest(const QUrl& url, const char* agent)
{
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(agent));
    // Requests bypass the cache in both directions and follow only redirects that do not go from
    // https to http.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt's own transfer timeout is disabled, because collect applies its own deadline.
    req.setTransferTimeout(0);
    return req;
}

// Collects a reply with a size cap and a deadline; calls done exactly once.
void collect(QNetworkReply* reply, qint64 maxBytes, int timeoutMs,
             std::function<void(const FetchResult&)> done)
{
    // The three handlers share result and finished, so whichever fires first completes the call
    // and the others return early.
    auto result = std::make_shared<FetchResult>();
    auto finished = std::make_shared<bool>(false);
    auto finish = [reply, result, finished, done](const QString& failure) {
        if (*finished)
            return;
        *finished = true;
        if (failure.isEmpty()) {
            result->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A network error wins first, then a status of 400 or above. Only then is the rest of
            // the body read and ok set.
            if (reply->error() != QNetworkReply::NoError) {
                result->error = reply->errorString();
            } else if (result->status >= 400) {
                result->error = QStringLiteral("HTTP status %1").arg(result->status);
            } else {
                result->body += reply->readAll();
                result->ok = true;
            }
        } else {
            result->error = failure;
        }
        // A failed result never carries a partial body.
        if (!result->ok)
            result->body.clear();
        // Disconnecting first keeps the signals that abort emits away from the handlers;
        // deleteLater also removes the timer, which is the reply's child.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
        done(*result);
    };
    // The body grows as data arrives. With maxBytes 65536, a chunk taking it to 65537 bytes ends
    // the call.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, result, maxBytes, finish] {
        result->body += reply->readAll();
        if (result->body.size() > maxBytes)
            finish(QStringLiteral("answer too long"));
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [finish] { finish({}); });
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    // Both the timer and this connection belong to the reply, so a timeout cannot fire after the
    // reply is gone.
    QObject::connect(timer, &QTimer::timeout, reply, [finish] { finish(QStringLiteral("timed out")); });
    timer->start(timeoutMs);
}
}

Hooks& hooks()
{
    // Built on the first call.
    static Hooks h = defaultHooks();
    return h;
}

void resetHooks()
{
    hooks() = defaultHooks();
}

bool checkInternet()
{
    // Only a false flag is tested again; once true, it stays set. A missing hook leaves the flag
    // as it is.
    if (!App().m_bInternet && hooks().internetConnected && hooks().internetConnected())
        App().m_bInternet = true;
    return App().m_bInternet;
}

FetchResult httpGet(const QUrl& url, const char* agent, qint64 maxBytes, int timeoutMs)
{
    FetchResult out;
    bool done = false;
    QEventLoop loop;
    // For a bad address the callback runs before exec. The done flag then skips the loop, since a
    // quit called before exec does not end it.
    httpGetAsync(url, agent, maxBytes, [&](const FetchResult& r) {
        out = r;
        done = true;
        loop.quit();
    }, timeoutMs);
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return out;
}

void httpGetAsync(const QUrl& url, const char* agent, qint64 maxBytes,
                  std::function<void(const FetchResult&)> done, int timeoutMs)
{
    const QString scheme = url.scheme().toLower();
    // A hostless or non-http(s) address calls done at once, with an error and no body.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        FetchResult r;
        r.error = QStringLiteral("not a web address");
        done(r);
        return;
    }
    collect(manager()->get(makeRequest(url, agent)), maxBytes, timeoutMs, std::move(done));
}

QString decodeText(const QByteArray& bytes)
{
    // The whole buffer is decoded at once. Any invalid UTF-8 sequence sets hasError, and the bytes
    // are then read as Latin-1, one character per byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}
}
