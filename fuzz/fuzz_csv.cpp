// The CSV reader of the item import, on any bytes, with each separator and
// delimiter the import offers. The same records come out however the device
// hands the bytes over; no record holds more than the record limit (every
// byte counts, separators too); no text is made up.
//
// Input: a byte of options, then the file. In the file, the byte 0xFF
// followed by a count byte c and a byte b stands for b written (c + 1) x 32 KiB
// times, so a small input can describe a file past the record limit.
#include "CsvReader.h"
#include "FuzzInit.h"
#include "TrickleDevice.h"
#include <QtCore/QBuffer>

namespace {
QByteArray expand(const uint8_t* data, size_t size)
{
    QByteArray out;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size && out.size() < 8 * 1024 * 1024) {
            out.append(qsizetype(data[i + 1] + 1) * 32 * 1024, char(data[i + 2]));
            i += 2;
        } else {
            out.append(char(data[i]));
        }
    }
    return out;
}

struct Result {
    QList<QStringList> records;
    QList<int> lines;
    bool error = false;
};

// The first this many records: a run of line ends makes millions of empty
// ones, which tell nothing more and would take the harness past its time.
constexpr qsizetype kMaxRecords = 100000;

Result readAll(QIODevice* device, char sep, char quote)
{
    Result r;
    CsvReader reader(sep, quote);
    reader.setDevice(device);
    QStringList fields;
    while (r.records.size() < kMaxRecords && reader.readRecord(fields)) {
        r.records << fields;
        r.lines << reader.lineNumber();
    }
    r.error = reader.hasError();
    return r;
}

QString firstDifference(const Result& a, const Result& b)
{
    if (a.error != b.error)
        return QStringLiteral("error %1 vs %2").arg(a.error).arg(b.error);
    for (qsizetype i = 0; i < std::min(a.records.size(), b.records.size()); ++i)
        if (a.records[i] != b.records[i] || a.lines[i] != b.lines[i])
            return QStringLiteral("record %1 (line %2 vs %3): [%4] vs [%5]")
                .arg(i).arg(a.lines[i]).arg(b.lines[i]).arg(a.records[i].join(u'|').left(200), b.records[i].join(u'|').left(200));
    return QStringLiteral("%1 records vs %2").arg(a.records.size()).arg(b.records.size());
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char sep = CsvSeparatorOf(data[0] % 3);
    const char quote = CsvQuoteOf((data[0] / 3) % 3);
    const qint64 step = 1 + (data[0] >> 4);   // 1..16 bytes a read
    const QByteArray file = expand(data + 1, size - 1);

    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    const Result whole = readAll(&buffer, sep, quote);

    // Outside a file marked UTF-8, a replacement character is only ever one
    // the file itself wrote in UTF-8; Latin-1 has none.
    const bool noReplacement = !file.startsWith("\xEF\xBB\xBF") && !file.contains("\xEF\xBF\xBD");
    int previousLine = 0;
    for (qsizetype i = 0; i < whole.records.size(); ++i) {
        const QStringList& f = whole.records[i];
        FUZZ_CHECK(!f.isEmpty(), QStringLiteral("record %1").arg(i));
        qint64 chars = f.size() - 1;   // the separators
        for (const QString& s : f)
            chars += s.size();
        // A character comes from at least one byte: a record within the limit
        // in bytes is within it in characters.
        FUZZ_CHECK(chars <= CsvReader::kMaxRecordBytes,
                   QStringLiteral("record %1 on line %2: %3 fields, %4 characters").arg(i).arg(whole.lines[i]).arg(f.size()).arg(chars));
        FUZZ_CHECK(whole.lines[i] > previousLine, QStringLiteral("record %1 on line %2").arg(i).arg(whole.lines[i]));
        previousLine = whole.lines[i];
        if (noReplacement)
            for (const QString& s : f)
                FUZZ_CHECK(!s.contains(QChar(0xFFFD)), QStringLiteral("record %1 on line %2: [%3]").arg(i).arg(whole.lines[i]).arg(f.join(u'|').left(200)));
    }

    // Small files also through a device that trickles: the same records.
    if (file.size() <= 64 * 1024) {
        TrickleDevice trickle(file, step);
        const Result split = readAll(&trickle, sep, quote);
        FUZZ_CHECK(split.records == whole.records && split.lines == whole.lines && split.error == whole.error,
                   QStringLiteral("read %1 bytes at a time: %2").arg(step).arg(firstDifference(whole, split)));
    }
    return 0;
}
