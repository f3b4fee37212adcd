/*
 * Fetches, parses and presents the numbered news message. fetchNews and showNews both take the
 * script address from newsUrl, which is empty unless the frame has a popup, can show it, and
 * passes the internet check. fetchNews fetches without waiting, showNews waits in a local event
 * loop, and both hand the answer to showAnswer. showAnswer parses the body and calls presentNews.
 * presentNews refuses numbers not above the stored NewsInfo, records the new number and slides the
 * frame's single reusable popup into place above the status bar.
 */
#include "News.h"
#include "InfoDlg.h"
#include "OnlineServices.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStatusBar>

namespace online {

namespace {
// The text between two markers (case-insensitive), or nullopt.
std::optional<QString> between(const QString& text, QLatin1String open, QLatin1String close)
{
    // The close marker is searched for only after the open marker. Example: "a<b>x</b>" with "<b>"
    // and "</b>" gives "x".
    const qsizetype a = text.indexOf(open, 0, Qt::CaseInsensitive);
    if (a < 0)
        return std::nullopt;
    const qsizetype from = a + open.size();
    const qsizetype b = text.indexOf(close, from, Qt::CaseInsensitive);
    if (b < 0)
        return std::nullopt;
    return text.mid(from, b - from);
}

QStatusBar* statusBarOf(QMainWindow* frame)
{
    // Only a status bar that is a direct child of the frame counts.
    return frame ? frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool frameCanShow(QMainWindow* frame)
{
    // Placement needs a status bar to sit above and a window that is not minimised.
    return frame && statusBarOf(frame) && !frame->isMinimized();
}
}

namespace {
// The news script's address when the frame can show news now, else empty.
QUrl newsUrl(QMainWindow* frame)
{
    // newsPopup runs first, so the popup is created on first use even when a later check refuses.
    if (!newsPopup(frame) || !frameCanShow(frame) || !checkInternet())
        return {};
    return config::webUrl(QStringLiteral("/script/zurerudo.php"), QStringLiteral("idprod=1"));
}

bool showAnswer(QMainWindow* frame, const FetchResult& r, int iconKind)
{
    // A failed fetch, or a frame destroyed while the request ran (the QPointer then converts to
    // null), shows nothing.
    if (!frame || !r.ok)
        return false;
    const auto item = parseNews(r.body, config::newsNoMessage());
    return item && presentNews(frame, *item, iconKind);
}
}

std::optional<NewsItem> parseNews(const QByteArray& answer, const QString& noMessageText)
{
    const QString text = decodeText(answer);
    // Only the text between the first <body> and the next </body> is used.
    auto inner = between(text, QLatin1String("<body>"), QLatin1String("</body>"));
    if (!inner)
        return std::nullopt;
    QString body = inner->trimmed();
    // The message stands in one paragraph.
    if (body.startsWith(QLatin1String("<p>"), Qt::CaseInsensitive)
        && body.endsWith(QLatin1String("</p>"), Qt::CaseInsensitive) && body.size() >= 7)
        body = body.mid(3, body.size() - 7);
    body = body.trimmed();
    // An empty configured "nothing to show" text matches no body.
    if (body.isEmpty() || (!noMessageText.isEmpty() && body == noMessageText))
        return std::nullopt;

    const qsizetype c1 = body.indexOf(u':');
    // A link written with its scheme ("https://...") keeps the colon after it.
    qsizetype from = c1 + 1;
    if (c1 >= 0) {
        const qsizetype scheme = body.indexOf(QLatin1String("://"), c1 + 1);
        const qsizetype next = body.indexOf(u':', c1 + 1);
        if (scheme >= 0 && scheme == next)
            from = scheme + 3;
    }
    const qsizetype c2 = c1 < 0 ? -1 : body.indexOf(u':', from);
    // Without a second colon, the link cannot be told apart from the message.
    if (c2 < 0)
        return std::nullopt;
    bool ok = false;
    NewsItem item;
    item.number = body.left(c1).trimmed().toInt(&ok);
    // The number must be a positive integer; "0" or non-numeric text before the first colon
    // rejects the answer.
    if (!ok || item.number <= 0)
        return std::nullopt;
    item.link = body.mid(c1 + 1, c2 - c1 - 1).trimmed();
    // "nolink" in any letter case means no link.
    if (item.link.compare(QLatin1String("nolink"), Qt::CaseInsensitive) == 0)
        item.link.clear();
    item.message = body.mid(c2 + 1).trimmed();
    if (item.message.isEmpty())
        return std::nullopt;
    // The title is taken from the whole decoded answer, not the body; when its tags are missing,
    // the title is empty.
    item.title = between(text, QLatin1String("<title>"), QLatin1String("</title>")).value_or(QString()).trimmed();
    return item;
}

QUrl newsLinkUrl(const QString& link)
{
    const QString l = link.trimmed();
    if (l.isEmpty())
        return {};
    // The server names a place on the web; whatever scheme it wrote, https it is.
    QString rest = l;
    const qsizetype sep = rest.indexOf(QLatin1String("://"));
    if (sep >= 0)
        rest = rest.mid(sep + 3);
    QUrl url(QStringLiteral("https://") + rest, QUrl::StrictMode);
    // Rejects text that does not parse strictly, has no host, or carries user information such as
    // "name@host".
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != u"https" || !url.userInfo().isEmpty())
        return {};
    return url;
}

CInfoDlg* newsPopup(QMainWindow* frame)
{
    if (!frame)
        return nullptr;
    // A new popup is parented to the frame, which then owns it.
    if (auto* p = frame->findChild<CInfoDlg*>(QString(), Qt::FindDirectChildrenOnly))
        return p;
    return new CInfoDlg(frame);
}

bool presentNews(QMainWindow* frame, const NewsItem& item, int iconKind)
{
    CInfoDlg* popup = newsPopup(frame);
    if (!popup || !frameCanShow(frame))
        return false;
    // A missing key reads as 0, so any positive number shows the first time.
    if (item.number <= Profile::getInt(keys::Application, keys::NewsInfo, 0))
        return false;
    popup->setNews(item.title, item.message, item.link, iconKind);
    // The number is stored before the slide, so the item is not shown again even if it is closed
    // at once.
    Profile::writeInt(keys::Application, keys::NewsInfo, item.number);

    const QRect outer = frame->frameGeometry();
    const QRect inner = frame->geometry();
    // Half the difference between the outer and inner widths is taken as the side border.
    const int border = std::max(0, (outer.width() - inner.width()) / 2);
    // At least 350 by 150 pixels, otherwise a third of the frame's width and a quarter of its
    // height: a 1200x800 frame gives 400x200.
    const int w = std::max(outer.width() / 3, 350);
    const int h = std::max(outer.height() / 4, 150);
    QStatusBar* bar = statusBarOf(frame);
    const int statusTop = bar->mapToGlobal(QPoint(0, 0)).y();
    // In screen coordinates, the right edge lies at the frame's outer right minus the border, and
    // the bottom sits one pixel above the status bar's top.
    const QRect place(outer.right() + 1 - w, statusTop - h, w - border, h);

    if (hooks().playNewsSound)
        hooks().playNewsSound();
    popup->slideIn(place);
    return true;
}

void fetchNews(QMainWindow* frame, std::function<void(bool)> done)
{
    auto finish = [done](bool shown) {
        if (done)
            done(shown);
    };
    const QUrl url = newsUrl(frame);
    if (url.isEmpty()) {
        finish(false);
        return;
    }
    // If the frame is destroyed before the reply arrives, showAnswer receives null.
    QPointer<QMainWindow> guard(frame);
    httpGetAsync(url, kAgentInfo, 64 * 1024,
                 [guard, finish](const FetchResult& r) { finish(showAnswer(guard, r, 1)); });
}

bool showNews(QMainWindow* frame, int iconKind)
{
    const QUrl url = newsUrl(frame);
    if (url.isEmpty())
        return false;
    QPointer<QMainWindow> guard(frame);
    // Waits while user input is held back; other events run meanwhile, which is why the frame is
    // guarded.
    const FetchResult r = httpGet(url, kAgentInfo, 64 * 1024);
    return showAnswer(guard, r, iconKind);
}
}
