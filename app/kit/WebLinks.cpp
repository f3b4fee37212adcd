/*
 * Resolves the program's web addresses and opens them. WebAddress pairs each link with a profile
 * key and a shipped default, and a non-empty value in section Settings wins. OpenWebAddress hands
 * the address to an installed opener when there is one, else to the desktop browser.
 */
#include "WebLinks.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace {
// Empty until SetWebOpener installs one; while empty, OpenWebAddress uses the desktop browser.
WebOpener g_opener;
}

QString WebAddress(WebLink link)
{
    const char* key = nullptr;
    QString def;
    switch (link) {
    case WebLink::Facebook: key = keys::UrlFacebook; def = LoadString(IDS_URL_FACEBOOK); break;
    case WebLink::Google: key = keys::UrlGoogle; def = LoadString(IDS_URL_GOOGLE); break;
    case WebLink::Web: key = keys::UrlWeb; def = LoadString(IDS_URL_WEB); break;
    case WebLink::Twitter: key = keys::UrlTwitter; def = QStringLiteral("https://twitter.com/DorvaneVorna"); break;
    case WebLink::Manual: key = keys::UrlManual; def = QStringLiteral("https://www.dorvane.com/vorna/manual/index.html"); break;
    case WebLink::ManualConnection:
        key = keys::UrlManualConnection;
        def = QStringLiteral("https://www.dorvane.com/vorna/manual/connection-data.html");
        break;
    }
    const QString configured = Profile::getString(keys::Settings, key);
    // An empty stored value counts as not set.
    return configured.isEmpty() ? def : configured;
}

void OpenWebAddress(const QString& address)
{
    if (g_opener) {
        g_opener(address);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl(address)))
        ShowMessage(QStringLiteral("The page %1 could not be opened: no web browser answered. "
                                   "Open the address in a browser yourself.").arg(address),
                    MsgIcon::Information);
}

WebOpener SetWebOpener(WebOpener opener)
{
    // Swapping hands back the previous opener; installing an empty function restores the browser
    // path.
    std::swap(g_opener, opener);
    return opener;
}
