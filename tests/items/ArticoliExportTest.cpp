/*
 * Tests the item export to semicolon-separated ISO 8859-1 CSV and to XML with a picture folder,
 * and runs each fixture test once per database engine. The free helpers for number text, picture
 * names, the XML path check and the tax word are checked directly. The fixture seeds three items:
 * one with NULL columns, one with every column holding quotes and markup characters, and one with
 * a photo, a code that climbs folders and a euro sign. Outputs are compared byte for byte with
 * golden files and also parsed by external python3 and xmllint processes. Later tests cover list
 * order and deleted items across large lists, per-value encoding, read and folder failures that
 * keep earlier files, the interactive command's messages and a re-import round trip.
 */
#include "ArticoliExport.h"
#include "ArticoliImport.h"
#include "FileDialog.h"
#include "ItemsFixture.h"
#include "LocaleProvider.h"
#include "ModalHelper.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QPushButton>

using namespace artexport;

namespace {
// Returns the file's bytes, or the fixed text "(missing)" when it cannot be opened, so a missing
// output shows up as readable text in a failed comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// True only when the file opened for writing and every byte went out, so a short write counts as
// failure; opening WriteOnly truncates an existing file.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString golden(const char* name)
{
    // VORNA_ITEMS_GOLDEN must expand to a string literal, since it is joined to "/%1" by literal
    // concatenation at compile time.
    return QStringLiteral(VORNA_ITEMS_GOLDEN "/%1").arg(QLatin1String(name));
}

// The records Python's csv module reads in the file.
QJsonArray pythonCsv(const QString& path)
{
    QProcess p;
    // The inline script reads the file as Latin-1 with ";" as delimiter and prints the rows as
    // JSON, so quoting and doubled quotes are judged by an independent CSV reader.
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, json, sys\n"
                            "with open(sys.argv[1], encoding='latin-1', newline='') as f:\n"
                            "    print(json.dumps(list(csv.reader(f, delimiter=';'))))"),
             path});
    // Waits at most 30 seconds; if python3 is absent or prints no valid JSON, the array comes back
    // empty and the callers' size assertions fail.
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// What xmllint finds at an XPath of the file; the exit code tells whether it parsed.
QString xpath(const QString& file, const QString& path, int* exitCode = nullptr)
{
    QProcess p;
    // xmllint exits non-zero when the file does not parse, which the optional exit code lets a
    // caller check.
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), path, file});
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitCode();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(u'\n'))
        out.chop(1);   // xmllint ends what it prints with a line break
    return out;
}
}

TEST(ArticoliExportRules, NumbersNamesAndFormats)
{
    // The pin lasts as long as this object, so everything below runs with "." as decimal point
    // unless re-pinned.
    LocaleProvider::Pinned us(QLocale(QLocale::English, QLocale::UnitedStates));
    // Currency text keeps only the digits the amount has and groups nothing: 12.5 stays "12.5",
    // not "12.50", 1234567.25 gets no commas, and a tiny negative keeps all four decimals.
    const std::pair<const char*, const char*> amounts[] = {
        {"12.5", "12.5"}, {"10", "10"}, {"-0.0001", "-0.0001"}, {"1234567.25", "1234567.25"}, {"0", "0"}};
    for (const auto& [amount, text] : amounts)
        EXPECT_EQ(CurrencyText(Money::fromInvariantString(QString::fromLatin1(amount))), QString::fromLatin1(text));
    {
        // German is pinned only inside this block; the decimal point becomes ",", still with no
        // grouping, giving "-1234,5".
        LocaleProvider::Pinned de(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(CurrencyText(Money::fromInvariantString(QStringLiteral("-1234.5"))), QStringLiteral("-1234,5"));
    }
    // Picture names never leave the folder.
    const std::pair<const char*, const char*> names[] = {
        {"AB-12", "ab-12"}, {"../../etc/x", "______etc_x"}, {"a/b c", "a_b_c"}, {"Foo_9", "foo_9"}, {"", ""}};
    // Codes are lowercased and each "/", "." and space becomes "_": "../../etc/x" has six such
    // characters before "etc", giving "______etc_x"; "-" and "_" stay, and an empty code gives an
    // empty name.
    for (const auto& [code, name] : names)
        EXPECT_EQ(PictureName(QString::fromLatin1(code)), QString::fromLatin1(name));
    // The check ignores case and looks only at the last suffix, so "items.xml.csv" is not XML.
    EXPECT_TRUE(IsXmlPath(QStringLiteral("/tmp/items.XML")));
    EXPECT_TRUE(IsXmlPath(QStringLiteral("items.xml")));
    EXPECT_FALSE(IsXmlPath(QStringLiteral("items.xml.csv")));
    EXPECT_FALSE(IsXmlPath(QStringLiteral("items.txt")));
    const std::pair<const char*, const char*> words[] = {
        {"Australia", "GST"}, {"new zealand", "GST"}, {"CANADA", "HST"}, {"United States", "Tax"},
        {"United Kingdom", "VAT"}, {"", "VAT"}};
    // Country names match regardless of case; an unlisted country and an empty one both fall back
    // to "VAT".
    for (const auto& [country, word] : words)
        EXPECT_EQ(TaxWord(QString::fromLatin1(country)), QString::fromLatin1(word));
}

// Each test starts with three items whose ids sit in m_ids in creation order, a folder of its own
// for output, and US English pinned.
class ArticoliExportTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        // Kept in a member so the pin lasts for the whole test; TearDown drops it before the base
        // class tears down.
        m_locale = std::make_unique<LocaleProvider::Pinned>(QLocale(QLocale::English, QLocale::UnitedStates));
        Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("Italy"));
        // An item with every optional column NULL.
        m_ids.push_back(item(QStringLiteral("N1")));
        // One with every column, a quote in its description and a "&" in its category.
        const int cat = lookup("Categorie", "Categoria", QStringLiteral("Nuts & Bolts"));
        const int grp = lookup("Gruppi", "Gruppo", QStringLiteral("Metal <hard>"));
        const int ward = lookup("Reparti", "Reparto", QStringLiteral("Hardware"));
        const int rack = lookup("Scaffali", "Scaffale", QStringLiteral("R1"));
        // B-12 gets its barcode at creation; the UPDATE fills the rest, with a double quote in the
        // description and lookup names holding "&" and "<>" to exercise CSV quoting and XML
        // escaping.
        m_ids.push_back(item(QStringLiteral("B-12"), QStringLiteral("8001234567890")));
        exec(QStringLiteral("UPDATE Articoli SET Descrizione = ?, CodForn = 'F-9', IDCategoria = ?, IDGruppo = ?, "
                            "IDReparto = ?, IDScaffale = ?, Prezzo = ?, Iva = 0.22, UnMis = 'pcs', ScortaMin = 10, "
                            "Carichi = 1234.5, Scarichi = 3, Giacenza = 1231.5 WHERE IDArticolo = ?"),
             {QStringLiteral("Bolt 3/4\" steel"), cat, grp, ward, rack, Money::fromInvariantString(QStringLiteral("12.5")),
              m_ids.back()});
        // One with a photo, a code that would climb out of the folder, and
        // texts in and outside ISO 8859-1.
        m_ids.push_back(item(QStringLiteral("../Top")));
        // Arbitrary bytes, not a real image: the XML tests compare the written picture file with
        // m_photo byte for byte.
        m_photo = QByteArray("\xFF\xD8\xFF\xE0 not really a JPEG \xFF\xD9", 24);
        // "è" exists in ISO 8859-1 and the euro sign does not, so the CSV must replace the latter
        // while the XML keeps it.
        exec(QStringLiteral("UPDATE Articoli SET Descrizione = ?, Foto = ?, Prezzo = 10 WHERE IDArticolo = ?"),
             {QStringLiteral("Caff\u00e8 \u20ac5"), m_photo, m_ids.back()});
    }
    void TearDown() override
    {
        m_locale.reset();
        ItemsTest::TearDown();
    }
    std::unique_ptr<LocaleProvider::Pinned> m_locale;
    std::vector<int> m_ids;
    QByteArray m_photo;
    // A fresh folder per test, removed with the fixture.
    QTemporaryDir m_dir;
};

TEST_P(ArticoliExportTest, CsvMatchesItsGoldenFileAndReadsBackInPython)
{
    const QString path = m_dir.filePath(QStringLiteral("items.csv"));
    std::vector<int> ids = m_ids;
    // An id with no row, placed second: the export skips it without error, so three items are
    // counted and the rest keep their order.
    ids.insert(ids.begin() + 1, 999999);   // deleted meanwhile: left out
    const Result r = ExportCsv(m_session, ids, path);
    ASSERT_EQ(r.status, Result::Done) << r.error.toStdString();
    EXPECT_EQ(r.items, 3);
    // The euro sign is not in ISO 8859-1: written as "?" and reported.
    EXPECT_EQ(r.replaced, 1);
    EXPECT_EQ(r.replacedCodes, QStringList{QStringLiteral("../Top")});
    // With VORNA_WRITE_GOLDEN set, the output first overwrites the golden file, so the comparison
    // below holds by construction.
    if (qEnvironmentVariableIsSet("VORNA_WRITE_GOLDEN"))
        writeAll(golden("items.csv"), readAll(path));
    EXPECT_EQ(readAll(path), readAll(golden("items.csv")));

    const QJsonArray rows = pythonCsv(path);
    ASSERT_EQ(rows.size(), 4);
    // The header names 17 columns.
    EXPECT_EQ(rows[0].toArray().size(), 17);
    const QJsonArray bolt = rows[2].toArray();
    // A data line ends with ";": one more, empty, field than the header.
    ASSERT_EQ(bolt.size(), 18);
    // Quantities get two decimals and US grouping, such as "1,234.50", while price and VAT rate
    // keep their own digits ("12.5", "0.22"); the NULL columns at 14 and 16 and the trailing field
    // are empty.
    const QStringList expected = {"B-12", "Bolt 3/4\" steel", "8001234567890", "F-9", "Nuts & Bolts", "Metal <hard>",
                                  "Hardware", "R1", "12.5", "0.22", "pcs", "10.00", "1,234.50", "3.00", "",
                                  "1,231.50", "", ""};
    for (int i = 0; i < bolt.size(); ++i)
        EXPECT_EQ(bolt[i].toString(), expected[i]) << i;
    // SetUp never sets N1's description, yet "Item N1" comes out and its NULL columns still fill a
    // full row.
    EXPECT_EQ(rows[1].toArray()[1].toString(), QStringLiteral("Item N1"));
    // Latin-1 keeps "è"; the euro sign reads back as "?".
    EXPECT_EQ(rows[3].toArray()[1].toString(), QStringLiteral("Caff\u00e8 ?5"));
}

TEST_P(ArticoliExportTest, CsvNumbersStayNumbersInLocalesWithSignsOutsideLatin1)
{
    // Swedish writes a minus sign (U+2212), Swiss German groups with U+2019:
    // the file gets the ISO 8859-1 forms Windows writes, not "?".
    exec(QStringLiteral("UPDATE Articoli SET ScortaMin = 1234.5, Giacenza = -3 WHERE IDArticolo = ?"), {m_ids[0]});
    // Each case lists a locale with the exact bytes expected for 1234.5 and -3 as quantities; the
    // minus sign always comes out as ASCII "-".
    const struct { QLocale locale; const char* minStock; const char* stock; } cases[] = {
        {QLocale(QLocale::Swedish, QLocale::Sweden), "1\xA0" "234,50", "-3,00"},
        {QLocale(QLocale::German, QLocale::Switzerland), "1'234.50", "-3.00"},
        {QLocale(QLocale::French, QLocale::France), "1\xA0" "234,50", "-3,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        LocaleProvider::Pinned pinned(c.locale);
        const QString path = m_dir.filePath(QStringLiteral("locale.csv"));
        const Result r = ExportCsv(m_session, {m_ids[0]}, path);
        ASSERT_EQ(r.status, Result::Done) << r.error.toStdString();
        // These signs are mapped to Latin-1 forms rather than lost, so nothing counts as replaced.
        EXPECT_EQ(r.replaced, 0);
        // The data row is the last line; taking last() works only because the file has no line
        // break after it.
        const QList<QByteArray> fields = readAll(path).split('\n').last().split(';');
        ASSERT_EQ(fields.size(), 18);
        EXPECT_EQ(fields[11], QByteArray(c.minStock));
        EXPECT_EQ(fields[15], QByteArray(c.stock));
    }
}

TEST_P(ArticoliExportTest, CsvWritesEachValueAsTheDatabaseHoldsIt)
{
    const int named = lookup("Categorie", "Categoria", QStringLiteral("\u0141\u00f3d\u017a"));
    // What ISO 8859-1 lacks is "?" for each UTF-16 unit (two for a character
    // beyond the basic plane), counted against the item's code.
    const struct {
        // The SET clause applied to a fresh item; its "?" placeholders take values first.
        QString set;
        SqlParams values;
        int field;
        // Exact field bytes: text is quoted with inner quotes doubled, so Caffè "doppio" becomes
        // "Caffè ""doppio""", while numbers such as the price 1234567.8912 go unquoted with all
        // four decimals.
        QByteArray written;
        // The case whose text has two letters outside ISO 8859-1 gives two; the category case
        // counts against the item's code although its text lives in another table.
        int replaced;
        // These cases rely on SQLite storing invalid UTF-8 and text in a numeric column; other
        // engines skip them.
        bool sqliteOnly;
    } cases[] = {
        {"Descrizione = ?", {QStringLiteral("Caff\u00e8 \"doppio\"")}, 1, "\"Caff\xE8 \"\"doppio\"\"\"", 0, false},
        {"Descrizione = ?", {QStringLiteral("\u0141\u00f3d\u017a")}, 1, "\"?\xF3" "d?\"", 2, false},
        {"CodBarre = ?", {QString::fromUtf8("a\xF0\x9F\x98\x80" "b")}, 2, "\"a??b\"", 2, false},
        {"CodForn = ''", {}, 3, "\"\"", 0, false},   // empty, not NULL
        {"IDCategoria = ?", {named}, 4, "\"?\xF3" "d?\"", 2, false},
        {"IDReparto = 987654", {}, 6, "\"\"", 0, false},   // a key that names no row
        {"Prezzo = ?", {Money::fromInvariantString(QStringLiteral("1234567.8912"))}, 8, "1234567.8912", 0, false},
        {"UnMis = ?", {QStringLiteral("m\u00b2")}, 10, "\"m\xB2\"", 0, false},
        {"Riordino = -0.5", {}, 16, "-0.50", 0, false},
        // A file written by another program: bytes that are not UTF-8 are
        // decoded as the driver decodes them, a text where a number belongs
        // is read as the driver's value converts.
        {"Descrizione = CAST(X'41C3' AS TEXT)", {}, 1, "\"A?\"", 1, true},
        {"Giacenza = '12abc'", {}, 15, "0.00", 0, true},
    };
    // Codes run T1, T2 and so on; n advances only for cases that run, so skipped cases leave no
    // gap.
    int n = 0;
    for (const auto& c : cases) {
        if (c.sqliteOnly && GetParam() != Engine::SQLite)
            continue;
        SCOPED_TRACE(c.set.toStdString());
        const QString code = QStringLiteral("T%1").arg(++n);
        const int id = item(code);
        SqlParams values = c.values;
        // The item's id binds to the trailing "IDArticolo = ?" after the case's own parameters.
        values.push_back(id);
        exec(QStringLiteral("UPDATE Articoli SET %1 WHERE IDArticolo = ?").arg(c.set), values);
        const QString path = m_dir.filePath(QStringLiteral("values.csv"));
        const Result r = ExportCsv(m_session, {id}, path);
        ASSERT_EQ(r.status, Result::Done) << r.error.toStdString();
        const QList<QByteArray> fields = readAll(path).split('\n').last().split(';');
        ASSERT_EQ(fields.size(), 18);
        EXPECT_EQ(fields[c.field], c.written);
        EXPECT_EQ(r.replaced, c.replaced);
        // The item's code is reported only when something in it was replaced; a clean export
        // leaves the list empty.
        EXPECT_EQ(r.replacedCodes, c.replaced ? QStringList{code} : QStringList());
    }
}

TEST_P(ArticoliExportTest, CsvKeepsTheListOrderAcrossWindowsAndLeavesOutDeletedItems)
{
    // More items than one statement reads, listed against key order.
    manyItems(1500);
    std::vector<int> ids;
    Command c(m_session);
    // Descending key order runs the list against the order a plain query returns, so the export
    // has to follow the list, not the keys.
    ASSERT_TRUE(c.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE Matricola LIKE 'X%' ORDER BY IDArticolo DESC")));
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        ids.push_back(*c.intValue(1));
    ASSERT_EQ(ids.size(), 1500u);
    // Two items far apart in the list gain an unmappable euro sign each.
    exec(QStringLiteral("UPDATE Articoli SET Descrizione = ? WHERE Matricola IN ('X3', 'X1400')"), {QStringLiteral("\u20ac")});
    // Deleted after the ids were collected, so the list holds one id with no row.
    exec(QStringLiteral("DELETE FROM Articoli WHERE Matricola = 'X700'"));   // after the list was made

    const QString path = m_dir.filePath(QStringLiteral("many.csv"));
    const Result r = ExportCsv(m_session, ids, path);
    ASSERT_EQ(r.status, Result::Done) << r.error.toStdString();
    // 1500 listed minus the deleted one.
    EXPECT_EQ(r.items, 1499);
    EXPECT_EQ(r.replaced, 2);
    // Codes are reported in file order: X1400 comes before X3 in a descending list.
    EXPECT_EQ(r.replacedCodes, (QStringList{"X1400", "X3"}));
    const QList<QByteArray> lines = readAll(path).split('\n');
    // Header plus 1499 rows, with no line break after the last.
    ASSERT_EQ(lines.size(), 1500);
    int line = 1;
    // Walks the codes from X1500 down, skipping X700; each line must start with its quoted code
    // and ";".
    for (int i = 1500; i >= 1; --i) {
        if (i == 700)
            continue;
        ASSERT_TRUE(lines[line++].startsWith(QStringLiteral("\"X%1\";").arg(i).toLatin1())) << i;
    }
}

TEST_P(ArticoliExportTest, ACsvExportWhoseReadFailsSaysWhyAndKeepsTheOldFile)
{
    const QString path = m_dir.filePath(QStringLiteral("items.csv"));
    ASSERT_TRUE(writeAll(path, "earlier"));
    // Renaming a column the export selects makes the item query fail on every engine.
    exec(QStringLiteral("ALTER TABLE Articoli RENAME COLUMN CodForn TO Elsewhere"));
    const Result r = ExportCsv(m_session, m_ids, path);
    // The database's failure, not the file's.
    EXPECT_EQ(r.status, Result::ReadFailed);
    // error names what was being read; reason carries the engine's message, whose wording and case
    // differ, hence the case-insensitive search for the column.
    EXPECT_EQ(r.error, QStringLiteral("the items"));
    EXPECT_TRUE(r.readFailure.reason.contains(QStringLiteral("codforn"), Qt::CaseInsensitive))
        << r.readFailure.reason.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("earlier"));
}

TEST_P(ArticoliExportTest, XmlMatchesItsGoldenFileWithItsPictures)
{
    const QString path = m_dir.filePath(QStringLiteral("catalogue.XML"));
    // Upper-case extension.
    ASSERT_TRUE(IsXmlPath(path));
    const Result r = ExportXml(m_session, m_ids, path);
    ASSERT_EQ(r.status, Result::Done) << r.error.toStdString();
    if (qEnvironmentVariableIsSet("VORNA_WRITE_GOLDEN"))
        writeAll(golden("items.xml"), readAll(path));
    EXPECT_EQ(readAll(path), readAll(golden("items.xml")));

    int exitCode = -1;
    // "&" is escaped, so xmllint parses the file and returns the name unchanged with exit code 0.
    EXPECT_EQ(xpath(path, QStringLiteral("string(/ITEMS/ITEM[2]/CATEGORY)"), &exitCode), QStringLiteral("Nuts & Bolts"));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(xpath(path, QStringLiteral("string(/ITEMS/ITEM[2]/DESCRIPTION)")), QStringLiteral("Bolt 3/4\" steel"));
    EXPECT_EQ(xpath(path, QStringLiteral("string(/ITEMS/ITEM[3]/DESCRIPTION)")), QStringLiteral("Caff\u00e8 \u20ac5"));
    // N1's NULL price comes out as "0.00".
    EXPECT_EQ(xpath(path, QStringLiteral("string(/ITEMS/ITEM[1]/PRICE)")), QStringLiteral("0.00"));
    // IMAGE is relative to the XML file's folder; "../Top" becomes "___top" by the PictureName
    // rule.
    EXPECT_EQ(xpath(path, QStringLiteral("string(/ITEMS/ITEM[3]/IMAGE)")), QStringLiteral("images/___top.jpg"));
    // The picture is the stored bytes, inside the folder whatever the code.
    const QDir images(m_dir.filePath(QStringLiteral("images")));
    // Only two files exist: the photo's and noimage.jpg, an image of 120 by 160 pixels the export
    // creates.
    EXPECT_EQ(images.entryList(QDir::Files, QDir::Name), (QStringList{"___top.jpg", "noimage.jpg"}));
    EXPECT_EQ(readAll(images.filePath(QStringLiteral("___top.jpg"))), m_photo);
    EXPECT_EQ(QImage(images.filePath(QStringLiteral("noimage.jpg"))).size(), QSize(120, 160));
}

TEST_P(ArticoliExportTest, ASecondXmlExportKeepsEarlierFilesAndAFailureKeepsTheOldFile)
{
    const QString path = m_dir.filePath(QStringLiteral("items.xml"));
    const QString images = m_dir.filePath(QStringLiteral("images"));
    // The folder exists beforehand, holding files the export must not touch.
    ASSERT_TRUE(QDir().mkdir(images));
    // A placeholder of the user's own and a picture of another item stay.
    ASSERT_TRUE(writeAll(images + QStringLiteral("/noimage.jpg"), "mine"));
    ASSERT_TRUE(writeAll(images + QStringLiteral("/other.jpg"), "other"));
    // Two codes that differ only in case never share a picture file.
    const int twin = item(QStringLiteral("../TOP"));
    exec(QStringLiteral("UPDATE Articoli SET Foto = ? WHERE IDArticolo = ?"), {QByteArray("second"), twin});
    std::vector<int> ids = m_ids;
    ids.push_back(twin);
    ASSERT_EQ(ExportXml(m_session, ids, path).status, Result::Done);
    // A second run keeps the same names: neither "-3" files nor changed contents appear.
    ASSERT_EQ(ExportXml(m_session, ids, path).status, Result::Done);
    EXPECT_EQ(readAll(images + QStringLiteral("/noimage.jpg")), QByteArray("mine"));
    EXPECT_EQ(readAll(images + QStringLiteral("/other.jpg")), QByteArray("other"));
    EXPECT_EQ(readAll(images + QStringLiteral("/___top.jpg")), m_photo);
    EXPECT_EQ(readAll(images + QStringLiteral("/___top-2.jpg")), QByteArray("second"));
    EXPECT_EQ(xpath(path, QStringLiteral("string(/ITEMS/ITEM[4]/IMAGE)")), QStringLiteral("images/___top-2.jpg"));

    // A folder that cannot hold the pictures: the earlier file is left whole.
    const QByteArray before = readAll(path);
    ASSERT_TRUE(QDir(images).removeRecursively());
    // A plain file named images blocks the folder, so the pictures have nowhere to go.
    ASSERT_TRUE(writeAll(images, "a file, not a folder"));
    const Result r = ExportXml(m_session, ids, path);
    // The XML file is not rewritten when the folder fails.
    EXPECT_EQ(r.status, Result::FolderFailed);
    EXPECT_EQ(readAll(path), before);
    // A file that cannot be made says why.
    const Result csv = ExportCsv(m_session, ids, m_dir.filePath(QStringLiteral("gone/items.csv")));
    EXPECT_EQ(csv.status, Result::FileFailed);
    EXPECT_TRUE(csv.error.contains(QStringLiteral("gone"))) << csv.error.toStdString();
}

TEST_P(ArticoliExportTest, TheCommandAsksForRowsAndFileAndReports)
{
    QStringList requests;
    QString answer = m_dir.filePath(QStringLiteral("Warehouse Items.csv"));
    // Records each initial path offered and answers with a fixed file; the previous handler is
    // restored at the end.
    auto previous = SetFileDialogHandler([&](const FileDialogRequest& r) {
        requests << r.initialPath;
        return answer;
    });
    {
        // An empty list: nothing to export, and no file chooser.
        auto armed = WhenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
        MessageRecorder messages;
        // An empty id list only reports IDS_NOTHING_TO_PRINT and asks for no file.
        RunExport(nullptr, m_session, {}, {});
        EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_NOTHING_TO_PRINT)});
        EXPECT_TRUE(requests.isEmpty());
    }
    auto armed = WhenModal<CStampaDialog>([](CStampaDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Export"));
        d->okButton()->click();
    });
    MessageRecorder messages;
    // All three ids, with only N1 as the fourth argument; the warning then names "../Top", which
    // is not N1, so OK on the dialog's default exports the whole list.
    RunExport(nullptr, m_session, m_ids, {m_ids[0]});
    ASSERT_EQ(requests.size(), 1);
    // The suggested path is the base name without extension.
    EXPECT_TRUE(requests[0].endsWith(QStringLiteral("Warehouse Items")));
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);   // the euro sign
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("../Top")));
    // The success message shows the path with native separators.
    EXPECT_EQ(messages.messages[1].text,
              QStringLiteral("The file %1 was successfully created!").arg(QDir::toNativeSeparators(answer)));
    SetFileDialogHandler(previous);
}

TEST_P(ArticoliExportTest, AnExportedFileImportsBackToTheSameItems)
{
    // The stored unit symbol goes out; the import finds the unit by it.
    exec(QStringLiteral("UPDATE Articoli SET UnMis = 'pcs', IDUM = (SELECT MIN(IDUM) FROM UnMis WHERE Sigla = 'pcs')"));
    const QString path = m_dir.filePath(QStringLiteral("items.csv"));
    ASSERT_EQ(ExportCsv(m_session, m_ids, path).status, Result::Done);
    // Reads the twelve exported columns joined with "|", the price through moneyValue in invariant
    // form so formatting cannot hide a difference.
    const auto rowsOf = [&](const QString& where) {
        QStringList out;
        Command c(m_session);
        c.open(QStringLiteral("SELECT Matricola, Descrizione, CodBarre, CodForn, IDCategoria, IDGruppo, IDReparto, "
                              "IDScaffale, Prezzo, Iva, UnMis, ScortaMin FROM Articoli WHERE %1 ORDER BY IDArticolo")
                   .arg(where));
        for (bool r = c.moveFirst(); r; r = c.moveNext()) {
            QStringList v;
            for (int k = 1; k <= 12; ++k)
                v << (k == 9 ? c.moneyValue(k).toInvariantString() : c.value(k).toString());
            out << v.join(u'|');
        }
        return out;
    };
    // Everything comes back as it was but the euro sign, which the file could not hold.
    QStringList expected = rowsOf(QStringLiteral("IDArticolo <= %1").arg(m_ids.back()));
    ASSERT_EQ(expected.size(), 3);
    expected.last().replace(QStringLiteral("\u20ac"), QStringLiteral("?"));
    // Codes and barcodes are unique: the stored items give theirs up first.
    exec(QStringLiteral("UPDATE Articoli SET Matricola = 'old' || Matricola, CodBarre = NULL"));
    Session s = m_session;
    // Import and totals run in one transaction on a copy of the session; nothing is kept unless
    // commit succeeds.
    TransactionGuard tx(s);
    const artimport::Report report = artimport::ImportFile(m_session, path, {0, 1, true},
                                                            {1, 2, 3, 13, 7, 14, 8, 9, 4, 5, 10, 11, 0, 0});
    ASSERT_EQ(report.status, artimport::Report::Done) << report.error.toStdString();
    EXPECT_TRUE(report.refused.empty());
    ASSERT_TRUE(artimport::SetNewItemTotals(m_session, report.inserted));
    ASSERT_TRUE(tx.commit());
    // Lookup ids match too, so the import found the existing categories, groups, wards and racks
    // by their names.
    EXPECT_EQ(rowsOf(QStringLiteral("IDArticolo > %1").arg(m_ids.back())), expected);
}

// A list of names the file shows, or the items themselves, that cannot be
// read (another program holds the table, the server stops the read) leave
// no file with a column blank: nothing is written, an earlier file and its
// pictures stay as they were, and the failure is what is told, with its
// cause: never that the file was created, nor that it could not be written.
TEST_P(ArticoliExportTest, AReadThatFailsLeavesTheEarlierFilesAndIsTold)
{
    const QString images = m_dir.filePath(QStringLiteral("images"));
    ASSERT_TRUE(QDir().mkdir(images));
    ASSERT_TRUE(writeAll(images + QStringLiteral("/___top.jpg"), "earlier picture"));
    const auto pictures = [&] {
        return QDir(images).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    };
    // Each table paired with the words the error must name.
    struct Case { const char* table; const char* what; };
    const Case cases[] = {{"Categorie", "the categories"}, {"Gruppi", "the groups"}, {"Reparti", "the wards"},
                          {"Scaffali", "the racks"}, {"Articoli", "the items"}};
    // Clears the refusal hook even when an ASSERT leaves the test early.
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    // Two kinds by five tables by two formats gives 20 exports, each starting from "earlier" and
    // the earlier picture.
    for (const DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled})
        for (const Case& c : cases)
            for (const bool xml : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.table)).arg(int(kind)).arg(xml).toStdString());
                const QString path = m_dir.filePath(xml ? QStringLiteral("items.xml") : QStringLiteral("items.csv"));
                ASSERT_TRUE(writeAll(path, "earlier"));
                // The trailing space keeps the match to statements reading that very table name.
                const QString from = QStringLiteral("FROM %1 ").arg(QLatin1String(c.table));
                RefuseStatementsForTest([from](const QString& sql) { return sql.contains(from); }, kind);
                const Result r = xml ? ExportXml(m_session, m_ids, path) : ExportCsv(m_session, m_ids, path);
                // Cleared at once so the checks and the next round's setup are not refused.
                RefuseStatementsForTest(nullptr);
                EXPECT_EQ(r.status, Result::ReadFailed);
                EXPECT_EQ(r.error, QLatin1String(c.what));
                EXPECT_EQ(r.readFailure.kind, kind);
                EXPECT_EQ(readAll(path), QByteArray("earlier"));
                // Hidden entries are listed too, so a leftover temporary file would show.
                EXPECT_EQ(pictures(), QStringList{"___top.jpg"});
                EXPECT_EQ(readAll(images + QStringLiteral("/___top.jpg")), QByteArray("earlier picture"));
            }
    // A folder the failed export would have made is not left behind.
    ASSERT_TRUE(QDir(images).removeRecursively());
    RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("FROM Articoli ")); });
    EXPECT_EQ(ExportXml(m_session, m_ids, m_dir.filePath(QStringLiteral("items.xml"))).status, Result::ReadFailed);
    RefuseStatementsForTest(nullptr);
    // The failed export created no images folder.
    EXPECT_FALSE(QFileInfo::exists(images));

    // A table another program holds whole, on the server (a SQLite file's
    // writer keeps no reader out).
    if (dialect() == Dialect::PostgreSQL) {
        // Holds Reparti through its own connection, so reading the wards reports Busy.
        HeldWrites held;
        ASSERT_TRUE(held.hold(m_session, m_db->connectionString(), "Reparti"));
        const QString path = m_dir.filePath(QStringLiteral("items.csv"));
        const Result r = ExportCsv(m_session, m_ids, path);
        EXPECT_EQ(r.status, Result::ReadFailed);
        EXPECT_EQ(r.readFailure.kind, DbFailure::Busy);
        EXPECT_EQ(readAll(path), QByteArray("earlier"));
        held.release();
    }
    // Once the cause is gone, the same export writes every column.
    ASSERT_EQ(ExportXml(m_session, m_ids, m_dir.filePath(QStringLiteral("items.xml"))).status, Result::Done);
    EXPECT_EQ(readAll(images + QStringLiteral("/___top.jpg")), m_photo);
    EXPECT_EQ(xpath(m_dir.filePath(QStringLiteral("items.xml")), QStringLiteral("string(/ITEMS/ITEM[2]/WARD)")),
              QStringLiteral("Hardware"));
}

TEST_P(ArticoliExportTest, TheCommandTellsTheReadThatFailedNotTheFile)
{
    const QString path = m_dir.filePath(QStringLiteral("Warehouse Items.csv"));
    ASSERT_TRUE(writeAll(path, "earlier"));
    auto previous = SetFileDialogHandler([&](const FileDialogRequest&) { return path; });
    const auto stopRefusing = qScopeGuard([&] {
        RefuseStatementsForTest(nullptr);
        SetFileDialogHandler(previous);
    });
    struct Case { const char* table; DbFailure kind; QString told; };
    // Each told message ends with this line naming the file in native form.
    const QString not_written = QStringLiteral("\nThe file %1 was not written.").arg(QDir::toNativeSeparators(path));
    const Case cases[] = {
        {"Categorie", DbFailure::Busy,
         QStringLiteral("Unable to read the categories: the database is in use by another user or program") + not_written},
        {"Articoli", DbFailure::Cancelled,
         QStringLiteral("Unable to read the items: the database server stopped the read (canceling statement due to "
                        "statement timeout)") + not_written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto armed = WhenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
        const QString from = QStringLiteral("FROM %1 ").arg(QLatin1String(c.table));
        RefuseStatementsForTest([from](const QString& sql) { return sql.contains(from); }, c.kind);
        MessageRecorder messages;
        RunExport(nullptr, m_session, m_ids, {});
        RefuseStatementsForTest(nullptr);
        // After the file chooser's question whether to replace the earlier file.
        ASSERT_EQ(messages.texts().size(), 2);
        // The last message joins the table's words, the cause for its kind and the not-written
        // line; for Cancelled the server's own text sits in parentheses.
        EXPECT_EQ(messages.texts().back(), c.told);
        EXPECT_EQ(readAll(path), QByteArray("earlier"));
    }
}

// Runs every TEST_P once per engine; GetParam() tells which.
VORNA_INSTANTIATE_ENGINES(ArticoliExportTest);
