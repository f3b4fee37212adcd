/*
 * Checks how CsvReader splits bytes into records of fields: every case feeds raw bytes through a
 * QBuffer, a trickling device or a real file and loops on readRecord until it returns false. The
 * tables cover separators, an optional quote delimiter (0 means none), line ends, byte-order mark
 * and Latin-1 fallback, refills of the read buffer, line numbers and the per-record byte limit. A
 * false from readRecord means either the end of input or an error, and hasError tells which, so
 * most tests check both.
 */
#include "CsvReader.h"
#include "TrickleDevice.h"
#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Reads every record of the bytes with the caller's reader, or a local one when none is given, and
// fails the test if the loop ended on an error rather than at the end of input.
QList<QStringList> readAll(const QByteArray& bytes, char sep, char quote, CsvReader* reader = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvReader own(sep, quote);
    CsvReader& r = reader ? *reader : own;
    r.setDevice(&buffer);
    QList<QStringList> out;
    QStringList fields;
    while (r.readRecord(fields))
        out << fields;
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}
}

TEST(CsvReader, SplitsRecordsAndFieldsAsTheImportReadsThem)
{
    struct Case {
        const char* name;
        QByteArray input;
        char sep, quote;
        QList<QStringList> records;
    };
    const QString caffe = QStringLiteral("caff\u00E8");
    // An empty input and an input that is only a byte-order mark give no record at all, while an
    // empty line gives one record with a single empty field.
    const Case cases[] = {
        {"plain lines", "a;b;c\n1;2;3\n", ';', 0, {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"CR LF, no final line end", "a;b\r\nc;d", ';', 0, {{"a", "b"}, {"c", "d"}}},
        {"lone CR ends a line", "a\rb", ';', 0, {{"a"}, {"b"}}},
        {"empty fields and a trailing separator", ";a;;\n", ';', 0, {{"", "a", "", ""}}},
        {"an empty line is one empty field", "a\n\nb\n", ';', 0, {{"a"}, {""}, {"b"}}},
        {"ragged lines", "a;b;c\nd\ne;f\n", ';', 0, {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
        {"blanks are kept", " a ; b\n", ';', '"', {{" a ", " b"}}},
        {"separator inside quotes", "\"a;b\";c\n", ';', '"', {{"a;b", "c"}}},
        {"doubled quote", "\"say \"\"hi\"\"\";x", ';', '"', {{"say \"hi\"", "x"}}},
        {"line end inside quotes", "\"l1\r\nl2\";x\ny\n", ';', '"', {{"l1\nl2", "x"}, {"y"}}},
        {"empty quoted field", "\"\";\"\"\n", ';', '"', {{"", ""}}},
        {"no delimiter: quotes are text", "\"a;b\"", ';', 0, {{"\"a", "b\""}}},
        {"single quote delimiter", "'a,b',c", ',', '\'', {{"a,b", "c"}}},
        {"quote inside an unquoted field", "ab\"c;d", ';', '"', {{"abc", "d"}}},
        {"blanks before an opening quote", "a, \"b,c\" ,d", ',', '"', {{"a", "b,c ", "d"}}},
        {"text after the closing quote", "\"ab\"cd;e", ';', '"', {{"abcd", "e"}}},
        {"quote left open at the end", "\"abc;d\ne", ';', '"', {{"abc;d\ne"}}},
        {"point separator", "1.2.3", '.', 0, {{"1", "2", "3"}}},
        {"byte-order mark skipped, UTF-8", "\xEF\xBB\xBF" "caff\xC3\xA8;1\n", ';', 0, {{caffe, "1"}}},
        {"UTF-8 without mark", "caff\xC3\xA8\n", ';', 0, {{caffe}}},
        {"Latin-1, euro as Windows writes it", "caff\xE8;\x80 5\n", ';', 0, {{caffe, QStringLiteral("\u20AC 5")}}},
        {"a UTF-8 pair split by a separator is Latin-1", "\xC3;\xA9\n", ';', 0,
         {{QStringLiteral("\u00C3"), QStringLiteral("\u00A9")}}},
        {"only a byte-order mark", "\xEF\xBB\xBF", ';', 0, {}},
        {"empty file", "", ';', 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records are compared whole, so a missing, extra or differently split field fails the
        // case.
        EXPECT_EQ(readAll(c.input, c.sep, c.quote), c.records);
    }
}

// The delimiter inside a field: a well-formed quoted field keeps its doubled
// delimiters as one, as the export writes them; in any other field every
// delimiter is dropped and the rest of the text kept.
TEST(CsvReader, DelimitersInsideFieldsAreOneQuoteOnlyWhenDoubledInAQuotedField)
{
    struct Case {
        const char* name;
        QByteArray input;
        char quote;
        QStringList fields;
    };
    const Case cases[] = {
        {"doubled inside a quoted field", "\"A6\";\"Bolt \"\"M8\"\"\";\"pcs\"", '"', {"A6", "Bolt \"M8\"", "pcs"}},
        {"single inside a quoted field", "\"A4\";\"Bolt \"M8\"\";\"pcs\"", '"', {"A4", "Bolt M8", "pcs"}},
        {"inside an unquoted field", "A5;Bolt \"M8\";pcs", '"', {"A5", "Bolt M8", "pcs"}},
        {"doubled inside an unquoted field", "A7;Bolt \"\"M8\"\";pcs", '"', {"A7", "Bolt M8", "pcs"}},
        {"doubled, then a single one", "\"a \"\"b\"\" \"c\";d", '"', {"a b c", "d"}},
        {"blanks after the closing one", "\"ab\"  ;c", '"', {"ab  ", "c"}},
        {"only a doubled one", "\"\"\"\";x", '"', {"\"", "x"}},
        {"left open at the end", "\"a\"\"b", '"', {"ab"}},
        {"single quote delimiter, doubled", "'it''s';x", '\'', {"it's", "x"}},
        {"single quote delimiter, unquoted", "it's;x", '\'', {"its", "x"}},
        {"the other quote is text", "5\" screen;'x'", '\'', {"5\" screen", "x"}},
        {"no delimiter chosen", "\"A\";Bolt \"M8\"", 0, {"\"A\"", "Bolt \"M8\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each input is a single line with ';' as separator, so each case expects exactly one
        // record.
        EXPECT_EQ(readAll(c.input, ';', c.quote), QList<QStringList>{c.fields});
    }
}

TEST(CsvReader, RecordsAcrossTheReadBufferStayWhole)
{
    // A doubled quote, a CR LF and a quoted line end each straddle the point
    // where the reader refills its buffer.
    for (const QByteArray& straddling : {QByteArray("\"\""), QByteArray("\r\n")}) {
        // With the 64 KiB refill point the test names, the opening quote plus the x's end at byte
        // 65535 minus shift. At shift 0 the two straddling bytes fall on either side of the
        // refill; at shifts 1 and 2 they close the first buffer and the rest of the record follows
        // after the refill.
        for (int shift = 0; shift < 3; ++shift) {
            const int boundary = 64 * 1024;
            QByteArray input = "\"" + QByteArray(boundary - 2 - shift, 'x');
            const int before = input.size();
            input += straddling + "y\";z\n" + "last\n";
            ASSERT_GT(input.size(), boundary);
            ASSERT_LE(before, boundary);
            // Inside quotes a doubled quote becomes one quote and a CR LF becomes a single "\n",
            // as in the splitting table.
            const QString expected = QString(boundary - 2 - shift, u'x') + (straddling == "\"\"" ? "\"" : "\n") + "y";
            const QList<QStringList> records = readAll(input, ';', '"');
            ASSERT_EQ(records.size(), 2);
            EXPECT_EQ(records[0], QStringList({expected, "z"}));
            EXPECT_EQ(records[1], QStringList{"last"});
        }
    }
}

// The mark makes the file UTF-8 even where a byte is not (the Latin-1 "\xE8"
// here), so it must be seen though it comes two bytes a read, as from a pipe.
TEST(CsvReader, AByteOrderMarkInPiecesStillMarksUtf8)
{
    // Two bytes a read split the three-byte mark across reads; with the mark seen, the lone "\xE8"
    // is invalid UTF-8 and reads as U+FFFD rather than as Latin-1.
    TrickleDevice device("\xEF\xBB\xBF" "caff\xE8;1\n", 2);
    CsvReader r(';', 0);
    r.setDevice(&device);
    QStringList fields;
    ASSERT_TRUE(r.readRecord(fields));
    EXPECT_EQ(fields, QStringList({QStringLiteral("caff\uFFFD"), "1"}));
}

TEST(CsvReader, CountsLinesAndRefusesARunawayQuote)
{
    QBuffer buffer;
    buffer.setData("a\n\"two\nlines\"\nb\n");
    buffer.open(QIODevice::ReadOnly);
    CsvReader r(';', '"');
    r.setDevice(&buffer);
    QStringList fields;
    std::vector<int> lines;
    while (r.readRecord(fields))
        lines.push_back(r.lineNumber());
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 4}));

    // A delimiter left open in a large file would swallow it whole: the
    // reader stops with the line where the record began.
    QByteArray big = "ok\n\"open";
    // The x's alone fill the limit, so the still-open quoted record goes past it; the first record
    // "ok" is still returned before the failure.
    big += QByteArray(CsvReader::kMaxRecordBytes, 'x');
    CsvReader runaway(';', '"');
    QBuffer b2(&big);
    b2.open(QIODevice::ReadOnly);
    runaway.setDevice(&b2);
    EXPECT_TRUE(runaway.readRecord(fields));
    EXPECT_FALSE(runaway.readRecord(fields));
    EXPECT_TRUE(runaway.hasError());
    EXPECT_TRUE(runaway.errorString().startsWith(QStringLiteral("Line 2:"))) << runaway.errorString().toStdString();
}

// The limit holds for every byte of a record: 64 MiB of separators once made
// one record of 67 million fields.
TEST(CsvReader, EveryByteCountsTowardTheRecordLimit)
{
    constexpr int kMax = CsvReader::kMaxRecordBytes;
    struct Case { const char* what; QByteArray record; bool read; };
    // Only the first case stays within the limit: kMax separators make kMax + 1 empty fields. Each
    // other case needs more than kMax bytes, although blanks, empty quoted fields or doubled
    // quotes leave little or nothing in the fields, e.g. kMax / 3 + 1 copies of three bytes always
    // exceed kMax.
    const Case cases[] = {
        {"separators at the limit", QByteArray(kMax, ';'), true},
        {"separators past the limit", QByteArray(kMax + 1, ';'), false},
        {"blanks before a delimiter", QByteArray(kMax, ' ') + "\"x\"", false},
        {"empty quoted fields", QByteArray("\"\";").repeated(kMax / 3 + 1), false},
        {"doubled delimiters", "\"" + QByteArray("\"\"").repeated(kMax / 2) + "\"", false},
    };
    for (const Case& c : cases) {
        QByteArray data = "ok\n" + c.record + "\nlast\n";
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        CsvReader r(';', '"');
        r.setDevice(&buffer);
        QStringList fields;
        ASSERT_TRUE(r.readRecord(fields)) << c.what;
        EXPECT_EQ(r.readRecord(fields), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(fields.size(), kMax + 1) << c.what;
            EXPECT_TRUE(r.readRecord(fields)) << c.what;
            EXPECT_EQ(fields, QStringList{"last"}) << c.what;
        } else {
            // After the refusal the reader stays failed: the record "last" on the next line is
            // never returned.
            EXPECT_TRUE(r.errorString().startsWith(QStringLiteral("Line 2:"))) << c.what;
            EXPECT_FALSE(r.readRecord(fields)) << c.what;
        }
    }
}

TEST(CsvReader, OpensFilesAndSaysWhyNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.csv"));
    CsvReader r(';', 0);
    // Opening a path that does not exist yet fails and sets the error; after the file is written,
    // the same reader opens it, and reaching its end shows no error.
    EXPECT_FALSE(r.open(path));
    EXPECT_TRUE(r.hasError());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("A1;Bolt\n");
    f.close();
    ASSERT_TRUE(r.open(path));
    QStringList fields;
    ASSERT_TRUE(r.readRecord(fields));
    EXPECT_EQ(fields, QStringList({"A1", "Bolt"}));
    EXPECT_FALSE(r.readRecord(fields));
    EXPECT_FALSE(r.hasError());
}
