// The maker's online texts: the news script's answer and the version file,
// and the moment of the last update check kept in the settings. A news item
// has a positive number and a message, its link opens only https on a named
// host with no user in it, and the item written back in the script's form
// reads as itself; a version compares as a strict order; a stored check
// moment reads back as written.
#include "FuzzInit.h"
#include "FuzzInput.h"
#include "News.h"
#include "UpdateCheck.h"

namespace {
void news(const QByteArray& answer, const QString& noMessage)
{
    const std::optional<online::NewsItem> item = online::parseNews(answer, noMessage);
    if (!item)
        return;
    const QString where = QString::fromUtf8(answer.left(300).toPercentEncoding(" <>:/"));
    FUZZ_CHECK(item->number > 0 && !item->message.isEmpty(), where);
    FUZZ_CHECK(item->message == item->message.trimmed() && item->link == item->link.trimmed(), where);
    const QUrl url = online::newsLinkUrl(item->link);
    if (!url.isEmpty())
        FUZZ_CHECK(url.scheme() == u"https" && !url.host().isEmpty() && url.userInfo().isEmpty(), where);
    // The item in the script's own form. A title that holds the body's
    // opening marker, or a message that begins with "//" (after the link's
    // colon it reads as the rest of a "scheme://" link), is not one the
    // script can write.
    if (item->title.contains(QLatin1String("<body>"), Qt::CaseInsensitive) || item->message.startsWith(QLatin1String("//")))
        return;
    const QString again = QStringLiteral("<title>%1</title><body><p>%2:%3:%4</p></body>")
                              .arg(item->title, QString::number(item->number),
                                   item->link.isEmpty() ? QStringLiteral("nolink") : item->link, item->message);
    const std::optional<online::NewsItem> back = online::parseNews(again.toUtf8(), noMessage);
    FUZZ_CHECK(back && back->number == item->number && back->link == item->link && back->message == item->message
                   && back->title == item->title,
               where + QStringLiteral(" -> ") + again);
}

void versions(const QByteArray& body, const QString& other)
{
    const QString v = online::versionTextOf(body);
    FUZZ_CHECK(!v.contains(u'\r') && !v.contains(u'\n') && v == v.trimmed(), v);
    if (const auto parts = online::parseVersion(v)) {
        FUZZ_CHECK(parts->size() >= 2 && parts->size() <= 4, v);
        for (int p : *parts)
            FUZZ_CHECK(p >= 0 && p <= 999999, v);
    }
    FUZZ_CHECK(!online::isNewerVersion(v, v), v);
    FUZZ_CHECK(!(online::isNewerVersion(v, other) && online::isNewerVersion(other, v)), v + u' ' + other);
}

void moment(FuzzInput& in, const QString& stored)
{
    static const QLocale locales[] = {QLocale(QStringLiteral("C")), QLocale(QStringLiteral("en_US")),
                                      QLocale(QStringLiteral("it_IT")), QLocale(QStringLiteral("de_DE")),
                                      QLocale(QStringLiteral("ja_JP"))};
    QLocale::setDefault(in.PickValueInArray(locales));
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    online::isUpdateCheckDue(stored, now);
    const QDateTime m(QDate(in.ConsumeIntegralInRange(1900, 2200), in.ConsumeIntegralInRange(1, 12),
                            in.ConsumeIntegralInRange(1, 28)),
                      QTime(in.ConsumeIntegralInRange(0, 23), in.ConsumeIntegralInRange(0, 59), in.ConsumeIntegralInRange(0, 59)));
    const QString written = online::formatCheckMoment(m);
    const std::optional<QDateTime> back = online::parseCheckMoment(written);
    FUZZ_CHECK(back && *back == m, written);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: {
        const QString noMessage = in.ConsumeBool() ? QStringLiteral("No news") : QString();
        news(QByteArray::fromStdString(in.ConsumeRemainingBytesAsString()), noMessage);
        break;
    }
    case 1: {
        const QString other = QString::fromUtf8(in.ConsumeRandomLengthString(24)).trimmed();
        versions(QByteArray::fromStdString(in.ConsumeRemainingBytesAsString()), other);
        break;
    }
    default:
        moment(in, QString::fromUtf8(in.ConsumeRandomLengthString(40)));
        break;
    }
    return 0;
}
