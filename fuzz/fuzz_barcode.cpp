// The serial barcode joiner: the same codes, and the same count of over-long
// lines, however the reader's bytes are split between reads; every code is
// whole (no line end, no blanks around, within the reader's buffer).
#include "FuzzInit.h"
#include "FuzzInput.h"
#include "SerialReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const size_t seed = in.ConsumeIntegral<uint16_t>();
    const QByteArray bytes = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());

    BarcodeLineBuffer whole;
    int wholeLong = 0;
    const QStringList codes = whole.feed(bytes, &wholeLong);
    for (const QString& c : codes) {
        FUZZ_CHECK(!c.isEmpty() && c == c.trimmed(), c);
        FUZZ_CHECK(!c.contains(u'\r') && !c.contains(u'\n'), c);
        FUZZ_CHECK(c.size() <= BarcodeLineBuffer::kMaxCode, QString::number(c.size()));
    }

    // The same bytes in reads of 1 to 254 bytes (the reader's most), sizes from the seed.
    BarcodeLineBuffer split;
    int splitLong = 0;
    QStringList splitCodes;
    size_t state = seed * 2654435761u + 1;
    for (qsizetype at = 0; at < bytes.size();) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const qsizetype n = std::min<qsizetype>(bytes.size() - at, 1 + qsizetype((state >> 33) % 254));
        splitCodes += split.feed(bytes.mid(at, n), &splitLong);
        at += n;
    }
    FUZZ_CHECK(splitCodes == codes, QStringLiteral("%1 codes whole, %2 split").arg(codes.size()).arg(splitCodes.size()));
    FUZZ_CHECK(splitLong == wholeLong, QStringLiteral("%1 vs %2 too long").arg(wholeLong).arg(splitLong));
    FUZZ_CHECK(split.hasPending() == whole.hasPending(), QString());
    return 0;
}
