#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>
#include <optional>

class QMainWindow;

// The maker's news: one short message at a time, numbered, shown once per
// number in the sliding popup over the main window's bottom right corner.
namespace online {

class CInfoDlg;

struct NewsItem {
    int number = 0;
    QString title;
    QString link;      // empty: no link
    QString message;
};

// The news script's answer: "<title>..</title>" and a body "<p>number:link:message</p>".
// Anything malformed, or the "nothing to show" text, gives nullopt.
std::optional<NewsItem> parseNews(const QByteArray& answer, const QString& noMessageText);
// The address a news link opens: always https; empty when the link is unusable.
QUrl newsLinkUrl(const QString& link);

// The frame's popup, made hidden on first use as a child of the frame.
CInfoDlg* newsPopup(QMainWindow* frame);

// Shows an item newer than NewsInfo, stores its number and plays the sound.
// False when the frame is minimised or has no status bar, or the item is old.
bool presentNews(QMainWindow* frame, const NewsItem& item, int iconKind = 1);

// The frame's news timer: fetches the news script without blocking and shows
// a new message. done (optional) learns whether something was shown.
void fetchNews(QMainWindow* frame, std::function<void(bool shown)> done = {});
// The frame's WM_NEWS_INFO: fetches the news script, waiting without taking
// user input, and shows a new message with that icon kind; true when shown.
bool showNews(QMainWindow* frame, int iconKind);
}
