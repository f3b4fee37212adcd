/*
 * Decides whether a newer program version exists and offers to install it. The version file
 * fetched over HTTP is cut to its first line, parsed as two to four dot-separated numbers and
 * compared part by part with the running version. The moment of the last check is kept in the
 * profile as locale-formatted text and read back by parseCheckMoment. The interactive path reports
 * every outcome; the silent one runs only when more than a day has passed since that moment and
 * speaks only of a newer version. Both end in offerUpdate.
 */
#include "UpdateCheck.h"
#include "AppContext.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "SetupDownload.h"
#include "Strings.h"
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

namespace online {

std::optional<QList<int>> parseVersion(const QString& text)
{
    // The pattern allows two to four parts of one to six digits each, so toInt cannot overflow,
    // and a lone "5" or "5.4.3.2.1" is rejected.
    static const QRegularExpression re(QStringLiteral("^\\d{1,6}(\\.\\d{1,6}){1,3}$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    QList<int> parts;
    for (const QString& p : t.split(u'.'))
        parts.append(p.toInt());
    return parts;
}

QString versionTextOf(const QByteArray& body)
{
    QString text = decodeText(body);
    // Only the first line counts: "5.4.10\r\nnotes" gives "5.4.10".
    const qsizetype eol = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (eol >= 0)
        text.truncate(eol);
    return text.trimmed();
}

bool isNewerVersion(const QString& text, const QString& current)
{
    const auto theirs = parseVersion(text);
    const auto ours = parseVersion(current);
    // An unreadable version on either side never counts as newer, so checkVersion reports Latest
    // for a body that does not parse.
    if (!theirs || !ours)
        return false;
    const qsizetype n = std::max(theirs->size(), ours->size());
    for (qsizetype i = 0; i < n; ++i) {
        // Worked: "6.0" against "5.9.9" stops at the first part, where 6 > 5 gives true. "6.0"
        // against "6.0.0" compares 6,0,0 with 6,0,0 and falls through to false.
        const int a = i < theirs->size() ? theirs->at(i) : 0;
        const int b = i < ours->size() ? ours->at(i) : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

namespace {
QString dateFormat()
{
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // A two-digit year would read back a century early.
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
}

QString formatCheckMoment(const QDateTime& moment)
{
    const QLocale loc;
    const QString date = loc.toString(moment.date(), dateFormat());
    // Exactly midnight drops the time, and parseCheckMoment reads it back through its date-only
    // branch as midnight again.
    if (moment.time() == QTime(0, 0))
        return date;
    return date + u' ' + loc.toString(moment.time(), kTimeFormat);
}

std::optional<QDateTime> parseCheckMoment(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QLocale loc;
    const QString df = dateFormat();
    // Three readings are tried in turn: the locale date with the time, the locale date alone at
    // midnight, then ISO 8601 text.
    QDateTime dt = loc.toDateTime(t, df + u' ' + kTimeFormat);
    if (!dt.isValid()) {
        const QDate d = loc.toDate(t, df);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

bool isUpdateCheckDue(const QString& stored, const QDateTime& now)
{
    auto last = parseCheckMoment(stored);
    if (!last)
        return true;
    if (*last > now)
        last = now.addDays(-2);
    // Stored 09:00 yesterday: at 10:00 today the check is due, at 08:00 it is not.
    return now > last->addDays(1);
}

VersionCheck checkVersion()
{
    VersionCheck out;
    const QUrl url(config::versionFileUrl());
    if (url.isEmpty())
        return out;
    const FetchResult r = httpGet(url, kAgentUpdate, 4096);
    if (!r.ok)
        return out;
    out.versionText = versionTextOf(r.body);
    out.result = isNewerVersion(out.versionText) ? VersionResult::Newer : VersionResult::Latest;
    return out;
}

void offerUpdate(const QString& versionText, QWidget* parent)
{
    const int answer = ShowMessage(LoadString(IDS_UPD_AVAILABLE).arg(versionText),
                                   MsgIcon::Question, MsgButtons::YesNo, parent);
    if (answer != IDYES)
        return;
    // The program ends only when downloadSetup reports the installer started and an endProgram
    // hook is set.
    if (downloadSetup(parent) && hooks().endProgram)
        hooks().endProgram(0);
}

void runInteractiveUpdateCheck(QWidget* parent)
{
    if (!checkInternet()) {
        ShowMessage(LoadString(IDS_UPD_NEED_INTERNET), MsgIcon::Information, MsgButtons::Ok, parent);
        return;
    }
    if (App().m_bDialogOpen)
        return;
    if (config::versionFileUrl().isEmpty()) {
        ShowMessage(LoadString(IDS_UPD_NOT_CONFIGURED), MsgIcon::Information, MsgButtons::Ok, parent);
        return;
    }
    const VersionCheck v = checkVersion();
    if (v.result == VersionResult::Error) {
        // An unanswered request is no proof of being up to date.
        ShowMessage(LoadString(IDS_UPD_CHECK_FAILED), MsgIcon::Warning, MsgButtons::Ok, parent);
        return;
    }
    if (v.result != VersionResult::Newer) {
        ShowMessage(LoadString(IDS_UPD_LATEST), MsgIcon::Information, MsgButtons::Ok, parent);
        return;
    }
    // The moment is stored only when a newer version is offered, so the silent check then waits a
    // day.
    Profile::writeString(keys::Settings, keys::DtUpdShow, formatCheckMoment(QDateTime::currentDateTime()));
    offerUpdate(v.versionText, parent);
}

void runSilentUpdateCheck(QWidget* parent, const QDateTime& now)
{
    if (!checkInternet() || App().m_bDialogOpen)
        return;
    if (!isUpdateCheckDue(Profile::getString(keys::Settings, keys::DtUpdShow), now))
        return;
    // Stored before the fetch, so a failed check also waits a day before the next try.
    Profile::writeString(keys::Settings, keys::DtUpdShow, formatCheckMoment(now));
    const VersionCheck v = checkVersion();
    if (v.result == VersionResult::Newer)
        offerUpdate(v.versionText, parent);
}
}
