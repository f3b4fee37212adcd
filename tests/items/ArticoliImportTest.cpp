#include "ArticoliImport.h"
#include "CsvReader.h"
#include "FileDialog.h"
#include "ImportaDlg.h"
#include "ItemsFixture.h"
#include "ModalHelper.h"
#include "Strings.h"
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QProgressDialog>

using artimport::Report;

namespace {
const std::vector<int> kCodeDescUnit = {1, 2, 10};
}

class ArticoliImportTest : public ItemsTest {
protected:
    QString file(const QByteArray& bytes, const char* name = "items.csv")
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path;
    }
    // Imports inside a transaction of the test's own, committed when asked.
    Report import(const QByteArray& bytes, importcsv::Options options, const std::vector<int>& codes, bool commit = true)
    {
        Session s = m_session;
        TransactionGuard tx(s);
        Report r = artimport::ImportFile(m_session, file(bytes), options, codes);
        if (commit)
            EXPECT_TRUE(tx.commit());
        return r;
    }
    // The new items as "code|description|unit|price|tax|min stock|category|ward|rack|group".
    QStringList items()
    {
        QStringList out;
        Command c(m_session);
        c.open(QStringLiteral(
            "SELECT a.Matricola, a.Descrizione, u.Sigla, a.Prezzo, a.Iva, a.ScortaMin, c.Categoria, r.Reparto, "
            "s.Scaffale, g.Gruppo FROM Articoli a LEFT JOIN UnMis u ON u.IDUM = a.IDUM "
            "LEFT JOIN Categorie c ON c.IDCategoria = a.IDCategoria LEFT JOIN Reparti r ON r.IDReparto = a.IDReparto "
            "LEFT JOIN Scaffali s ON s.IDScaffale = a.IDScaffale LEFT JOIN Gruppi g ON g.IDGruppo = a.IDGruppo "
            "ORDER BY a.IDArticolo"));
        for (bool row = c.moveFirst(); row; row = c.moveNext()) {
            QStringList v;
            for (int k = 1; k <= 10; ++k)
                v << (k == 4 ? c.moneyValue(k).toInvariantString() : c.value(k).toString());
            while (!v.isEmpty() && v.last().isEmpty())
                v.removeLast();
            out << v.join(u'|');
        }
        return out;
    }
    static QStringList refusals(const Report& r)
    {
        QStringList out;
        for (const auto& f : r.refused)
            out << QStringLiteral("%1: %2").arg(f.line).arg(f.reason);
        return out;
    }
    QTemporaryDir m_dir;
};

TEST_P(ArticoliImportTest, LinesBecomeItemsBySeparatorDelimiterAndEncoding)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        importcsv::Options options;
        std::vector<int> codes;
        QStringList items;
    };
    const Case cases[] = {
        {"quoted fields, units found in any case and created once",
         "\"A1\";\"Bolt\";\"PCS\"\r\n\"A2\";\"Nut\";\"crate\"\r\n\"A3\";\"Washer\";\"Crate\"", {0, 1, false},
         kCodeDescUnit, {"A1|Bolt|pcs", "A2|Nut|crate", "A3|Washer|crate"}},
        {"a separator inside quotes stays in its field", "A1,\"Bolt, M8\",pcs\nA2,'Nut',pcs", {1, 1, false},
         kCodeDescUnit, {"A1|Bolt, M8|pcs", "A2|'Nut'|pcs"}},
        {"a doubled quote is one quote, a line break inside quotes is kept",
         "'A1';'Bolt ''M8''';'pcs'\n'A2';'two\nlines';'pcs'", {0, 2, false}, kCodeDescUnit,
         {"A1|Bolt 'M8'|pcs", "A2|two\nlines|pcs"}},
        {"quotes inside fields: a doubled one is a quote, any other is dropped",
         "\"A4\";\"Bolt \"M8\"\";\"pcs\"\nA5;Bolt \"M8\";pcs\n\"A6\";\"Bolt \"\"M8\"\"\";\"pcs\"", {0, 1, false},
         kCodeDescUnit, {"A4|Bolt M8|pcs", "A5|Bolt M8|pcs", "A6|Bolt \"M8\"|pcs"}},
        {"the heading line is skipped", "Code.Name.Unit\r\nA1.Bolt.pcs", {2, 0, true}, kCodeDescUnit, {"A1|Bolt|pcs"}},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" "A1;Caff\xC3\xA8;pcs", {0, 0, false}, kCodeDescUnit,
         {QStringLiteral("A1|Caff\u00e8|pcs")}},
        {"ISO 8859-1", "A1;Caff\xE8;pcs", {0, 0, false}, kCodeDescUnit, {QStringLiteral("A1|Caff\u00e8|pcs")}},
        {"numbers and lookups, names matched in any case",
         "A1;Bolt;pcs;1,234.50;0.22;5;screws;Front;R1;Iron\nA2;Nut;pcs;0;0;0;NUTS;front;r1;IRON\n"
         "A3;Washer;pcs;;;;Nuts;;;",
         {0, 0, false}, {1, 2, 10, 4, 5, 11, 7, 8, 9, 14},
         {"A1|Bolt|pcs|1234.5000|0.22|5|Screws|Front|R1|Iron", "A2|Nut|pcs|0.0000|||NUTS|Front|R1|Iron",
          "A3|Washer|pcs||||NUTS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM Articoli"));
        exec(QStringLiteral("DELETE FROM UnMis WHERE Sigla = 'crate'"));
        exec(QStringLiteral("DELETE FROM Categorie"));
        lookup("Categorie", "Categoria", QStringLiteral("Screws"));
        const Report r = import(c.bytes, c.options, c.codes);
        EXPECT_EQ(r.status, Report::Done) << r.error.toStdString();
        EXPECT_EQ(refusals(r), QStringList());
        EXPECT_EQ(int(r.inserted.size()), c.items.size());
        EXPECT_EQ(items(), c.items);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE lower(Sigla) IN ('pcs', 'crate')")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie")), 2);
}

TEST_P(ArticoliImportTest, RefusedLinesAreCountedWithTheirLineAndReason)
{
    const QByteArray bytes = "A1;Good;pcs;12.50;0.22;5;0.5\n"
                             ";No code;pcs\n"
                             "\n"
                             "A4;Negative;pcs;;;-5\n"
                             "A5;Tax;pcs;;22\n"
                             "A6;Price;pcs;12,50\n"
                             "A7;Unit;%3long\n"   // a placeholder in a text stays as typed
                             "A8;Short\n"
                             "A9;Price;pcs;-3\n"
                             "A10;Markup;pcs;;;;12\n"
                             "A11;Zero;pcs;0;0;0;0\n"
                             + QByteArray(35, 'C') + ";Long code;pcs";
    const Report r = import(bytes, {0, 0, false}, {1, 2, 10, 4, 5, 11, 6});
    EXPECT_EQ(r.status, Report::Done);
    EXPECT_EQ(refusals(r), (QStringList{
                               "2: the internal code is missing",
                               "3: the line is empty",
                               "4: the Min.Stock -5 is negative",
                               "5: the tax rate 22 is not a fraction (write 0.22 for 22 per cent)",
                               "6: the price \"12,50\" is not an amount as the company writes amounts",
                               "7: the Unit of Meas. \"%3long\" is longer than 5 characters",
                               "8: the unit of measurement is missing",
                               "9: the price -3 is negative",
                               "10: the markup 12 is not a fraction (write 0.5 for 50 per cent)",
                           }));
    // A zero rate or stock is stored as nothing, a zero price as a price; a
    // code longer than its column is cut and said so.
    EXPECT_EQ(items(), (QStringList{"A1|Good|pcs|12.5000|0.22|5", "A11|Zero|pcs|0.0000", QString(30, u'C') + "|Long code|pcs"}));
    EXPECT_TRUE(r.cut);

    // The examples of a fraction are written as the company writes numbers.
    Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral(","));
    Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral("."));
    const Report comma = import("B1;Tax;pcs;;22\nB2;Markup;pcs;;;;12\n", {0, 0, false}, {1, 2, 10, 4, 5, 11, 6});
    EXPECT_EQ(refusals(comma), (QStringList{"1: the tax rate 22 is not a fraction (write 0,22 for 22 per cent)",
                                            "2: the markup 12 is not a fraction (write 0,5 for 50 per cent)"}));
}

// Figures at the edges of the money type: an item is stored true or its line
// refused with the bound; a 15-digit price once wrapped to a negative one and
// passed the "negative" refusal.
TEST_P(ArticoliImportTest, FiguresBeyondTheBoundsAreRefusedNeverWrapped)
{
    const QByteArray bytes = "P1;Wrapped;pcs;922337203685479\n"
                             "P2;Rounded;pcs;922337203685477\n"
                             "P3;Largest;pcs;900719925474.0992\n"
                             "P4;Stock;pcs;;;1000000000000000\n"
                             "P5;Stock;pcs;;;922337203685477\n"
                             "P6;Digits;pcs;99999999999999999999999999\n";
    const Report r = import(bytes, {0, 0, false}, {1, 2, 10, 4, 5, 11});
    EXPECT_EQ(r.status, Report::Done) << r.error.toStdString();
    const QStringList refused = refusals(r);
    ASSERT_EQ(refused.size(), 4) << refused.join(u'\n').toStdString();
    EXPECT_EQ(refused[0], "1: the price 922337203685479 is beyond the largest amount");
    EXPECT_EQ(refused[1], "2: the price 922337203685477 is beyond the largest amount");
    EXPECT_TRUE(refused[2].startsWith("4: the Min.Stock 1000000000000000 is beyond the largest quantity"))
        << refused[2].toStdString();
    EXPECT_EQ(refused[3], "6: the price 99999999999999999999999999 is beyond the largest amount");
    const QStringList stored = items();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0], "P3|Largest|pcs|900719925474.0992");
    EXPECT_EQ(scalar(QStringLiteral("SELECT ScortaMin FROM Articoli WHERE Matricola = 'P5'")).toDouble(), 922337203685477.0);
}

TEST_P(ArticoliImportTest, AnOverlongLineStopsTheImportWithItsLineNumber)
{
    const QByteArray bytes = "A1;Bolt;pcs\n" + QByteArray(CsvReader::kMaxRecordBytes + 1, ';') + "\nA3;Nut;pcs\n";
    const Report r = import(bytes, {0, 0, false}, kCodeDescUnit);
    EXPECT_EQ(r.status, Report::Failed);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Line 2: the record is longer than"))) << r.error.toStdString();
}

TEST_P(ArticoliImportTest, ALineTheDatabaseRefusesLeavesTheOthersIn)
{
    // Supplier codes made unique by the database itself (the import does not
    // look at them): a repeated one is refused by it, and on the server the
    // transaction goes on for the lines after it, in the same batch of lines
    // and in later ones.
    exec(QStringLiteral("CREATE UNIQUE INDEX UX_Test_CodForn ON Articoli (CodForn)"));
    QByteArray bytes = "C1;First;crate;S1\nC2;Again;box2;S1\n";
    for (int i = 3; i <= 450; ++i)
        bytes += "C" + QByteArray::number(i) + ";Item;pcs;S" + QByteArray::number(i == 301 ? 300 : i) + "\n";
    const Report r = import(bytes, {0, 0, false}, {1, 2, 10, 13});
    EXPECT_EQ(r.status, Report::Done);
    ASSERT_EQ(r.refused.size(), 2u);
    EXPECT_EQ(r.refused[0].line, 2);
    EXPECT_EQ(r.refused[1].line, 301);
    EXPECT_TRUE(r.refused[0].reason.startsWith(QStringLiteral("the database refused the item")));
    EXPECT_EQ(r.inserted.size(), 448u);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli")), 448);
    EXPECT_EQ(items().first(), QStringLiteral("C1|First|crate"));
    // The unit of the refused line went with it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'box2'")), 0);
}

// Codes and barcodes stay unique, as the item dialog keeps them: a line
// naming one that an item holds, or that an earlier line of the file brought,
// is refused with its line, in the same batch of lines and in later ones.
TEST_P(ArticoliImportTest, ALineWhoseCodeOrBarcodeIsTakenIsRefused)
{
    item(QStringLiteral("HAM01"), QStringLiteral("8001234567895"));
    QByteArray bytes = "ham01;Ham;pcs\n"                        // 1: the stored item's code, other letters
                       "HAM02;Ham 2;pcs;8001234567895\n"        // 2: the stored item's barcode
                       "HAM03;Ham 3;pcs;40000001\n"             // 3
                       "Ham03;Again;pcs\n"                      // 4: line 3's code
                       "HAM05;Five;pcs;40000001\n"              // 5: line 3's barcode
                       "HAM06;Six;pcs\nHAM07;Seven;pcs;\n"      // 6, 7: no barcode is no clash
                       "HAM02;Two;pcs\n";                       // 8: line 2's code, but line 2 was refused
    for (int i = 9; i <= 300; ++i)
        bytes += "F" + QByteArray::number(i) + ";Filler;pcs\n";
    bytes += "HAM03;Late;pcs\n"                                 // 301: line 3's code, a batch later
             "HAM302;Late;pcs;40000001\n"                       // 302: line 3's barcode
             "f9;Late;pcs\n";                                   // 303: line 9's code
    const Report r = import(bytes, {0, 0, false}, {1, 2, 10, 3});
    EXPECT_EQ(r.status, Report::Done) << r.error.toStdString();
    EXPECT_EQ(refusals(r), (QStringList{
                               "1: the internal code \"ham01\" is already used by an existing item",
                               "2: the barcode \"8001234567895\" is already used by an existing item",
                               "4: the internal code \"Ham03\" is already used by line 3",
                               "5: the barcode \"40000001\" is already used by line 3",
                               "301: the internal code \"HAM03\" is already used by line 3",
                               "302: the barcode \"40000001\" is already used by line 3",
                               "303: the internal code \"f9\" is already used by line 9",
                           }));
    EXPECT_EQ(r.inserted.size(), 296u);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE lower(Matricola) = 'ham03'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE Matricola = 'HAM02'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE CodBarre = '40000001'")), 1);
}

TEST_P(ArticoliImportTest, ANameTheDatabaseRefusesIsReportedWithTheDatabasesReason)
{
    if (dialect() == Dialect::SQLite) {
        exec(QStringLiteral("CREATE TRIGGER refuse_unit BEFORE INSERT ON UnMis WHEN NEW.Sigla = 'nope' "
                            "BEGIN SELECT RAISE(ABORT, 'units are closed'); END"));
        exec(QStringLiteral("CREATE TRIGGER refuse_rack BEFORE INSERT ON Scaffali "
                            "BEGIN SELECT RAISE(ABORT, 'racks are closed'); END"));
    } else {
        exec(QStringLiteral("CREATE FUNCTION refuse_name() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RAISE EXCEPTION '% are closed', TG_ARGV[0]; END $$"));
        exec(QStringLiteral("CREATE TRIGGER refuse_unit BEFORE INSERT ON UnMis FOR EACH ROW "
                            "WHEN (NEW.Sigla = 'nope') EXECUTE FUNCTION refuse_name('units')"));
        exec(QStringLiteral("CREATE TRIGGER refuse_rack BEFORE INSERT ON Scaffali FOR EACH ROW "
                            "EXECUTE FUNCTION refuse_name('racks')"));
    }
    const Report r = import("A1;Bolt;nope;\nA2;Nut;pcs;Top\nA3;Washer;pcs;\n", {0, 0, false}, {1, 2, 10, 9});
    EXPECT_EQ(r.status, Report::Done);
    ASSERT_EQ(r.refused.size(), 2u);
    EXPECT_EQ(r.refused[0].line, 1);
    EXPECT_TRUE(r.refused[0].reason.contains(QStringLiteral("units are closed"))) << r.refused[0].reason.toStdString();
    EXPECT_EQ(r.refused[1].line, 2);
    EXPECT_TRUE(r.refused[1].reason.contains(QStringLiteral("racks are closed"))) << r.refused[1].reason.toStdString();
    EXPECT_EQ(items(), QStringList{QStringLiteral("A3|Washer|pcs")});
}

TEST_P(ArticoliImportTest, AUtf16FileIsRefusedLineByLineOnBothEngines)
{
    // A spreadsheet's "Unicode text" is UTF-16: its NUL bytes would become
    // items with NULs in their texts on SQLite, while the server refuses them.
    const QString text = QStringLiteral("A1;Bolt;kg\r\nA2;Nut;kg\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const Report r = import(bytes, {0, 0, false}, kCodeDescUnit);
    EXPECT_EQ(r.status, Report::Done);
    EXPECT_TRUE(r.inserted.empty());
    ASSERT_FALSE(r.refused.empty());
    for (const auto& f : r.refused)
        EXPECT_TRUE(f.reason.contains(QStringLiteral("UTF-16"))) << f.line << ": " << f.reason.toStdString();
    EXPECT_TRUE(items().isEmpty());
}

TEST_P(ArticoliImportTest, FilesWithoutDataAndACancelImportNothing)
{
    const auto failed = [&](const QByteArray& bytes, bool header) {
        const Report r = import(bytes, {0, 0, header}, kCodeDescUnit);
        return r.status == Report::Failed && !r.error.isEmpty();
    };
    EXPECT_TRUE(failed("", false));
    EXPECT_TRUE(failed("Code;Description;Unit\r\n", true));
    EXPECT_TRUE(failed("A1;Bolt;pcs", true));   // its one line is the heading
    EXPECT_TRUE(items().isEmpty());

    QByteArray many;
    for (int i = 0; i < 1000; ++i)
        many += QByteArray("B") + QByteArray::number(i) + ";Bolt;pcs\n";
    Session s = m_session;
    TransactionGuard tx(s);
    int calls = 0;
    const Report r = artimport::ImportFile(m_session, file(many), {0, 0, false}, kCodeDescUnit,
                                           [&](qint64 done, qint64 size) {
                                               EXPECT_LE(done, size);
                                               return ++calls < 2;
                                           });
    EXPECT_EQ(r.status, Report::Cancelled);
    tx.abort();
    EXPECT_TRUE(items().isEmpty());
}

TEST_P(ArticoliImportTest, TheCommandAsksBeforeKeepingAnImportWithRefusedLines)
{
    const QString path = file("A1;Bolt;crate;3\n;Nameless;pcs\nA3;Nut;crate;0\n");
    QString chosen = path;
    auto previous = SetFileDialogHandler([&](const FileDialogRequest&) { return chosen; });
    const auto mapOnImport = [] {
        return WhenModal<CImportaDlg>([](CImportaDlg* d) {
            const int codes[] = {1, 2, 10, 12};
            for (int k = 0; k < 4; ++k)
                d->fieldCombo(k)->setCurrentIndex(codes[k]);
            d->accept();
        });
    };
    {
        // No keeps nothing, not even the unit the kept lines created.
        auto mapping = mapOnImport();
        MessageRecorder messages;
        messages.answer(IDNO);
        EXPECT_FALSE(artimport::RunImport(nullptr, m_session));
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].icon, MsgIcon::Question);
        EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("Line 2: the internal code is missing")));
        EXPECT_TRUE(items().isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'crate'")), 0);
    }
    {
        auto mapping = mapOnImport();
        MessageRecorder messages;
        messages.answer(IDYES);
        EXPECT_TRUE(artimport::RunImport(nullptr, m_session));
        ASSERT_EQ(messages.messages.size(), 2u);
        EXPECT_EQ(messages.messages[1].text, QStringLiteral("They have been successfully imported 2 products!"));
        EXPECT_EQ(items(), (QStringList{"A1|Bolt|crate", "A3|Nut|crate"}));
        // The new items carry their stored totals: stock from the initial stock, the unit symbol.
        EXPECT_EQ(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE Matricola = 'A1'")).toDouble(), 3.0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT UnMis FROM Articoli WHERE Matricola = 'A3'")).toString(),
                  QStringLiteral("crate"));
        EXPECT_FALSE(m_session.isTransactionActive());
    }
    {
        chosen = file("A1;Bolt;pcs", "items.XML");
        MessageRecorder messages;
        EXPECT_FALSE(artimport::RunImport(nullptr, m_session));
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Not implemented yet!")});
    }
    SetFileDialogHandler(previous);
}

// The same file imported twice: the second time every line is refused (its
// codes are taken) and the question comes at once. The import's progress
// window, never shown for so quick an import, is gone by then: left behind,
// it came up over the question a moment later and took its keys.
TEST_P(ArticoliImportTest, NoProgressWindowIsLeftToShowOverTheQuestionOfASecondImport)
{
    const QString path = file("A1;Bolt;pcs\nA2;Nut;pcs\n");
    QWidget parent;
    parent.show();
    int asked = 0;
    QStringList leftBehind;
    const MessageHandler previous = SetMessageHandler([&](const QString& text, MsgIcon, MsgButtons buttons) {
        if (buttons != MsgButtons::YesNo)
            return int(IDOK);
        ++asked;
        QCoreApplication::processEvents();
        for (const QProgressDialog* p : parent.findChildren<QProgressDialog*>())
            leftBehind << p->labelText() + (p->isVisible() ? QStringLiteral(" (shown)") : QString());
        EXPECT_TRUE(text.startsWith(QStringLiteral("2 of the lines were not imported"))) << text.toStdString();
        return int(IDNO);
    });
    EXPECT_TRUE(artimport::ImportWithProgress(&parent, m_session, path, {0, 0, false}, kCodeDescUnit));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(artimport::ImportWithProgress(&parent, m_session, path, {0, 0, false}, kCodeDescUnit));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(leftBehind, QStringList());
    EXPECT_TRUE(parent.findChildren<QProgressDialog*>().isEmpty());
    SetMessageHandler(previous);
    EXPECT_EQ(items(), (QStringList{"A1|Bolt|pcs", "A2|Nut|pcs"}));
}

// Inside a transaction of the caller's, the import keeps a savepoint of its
// own around its batch and line savepoints: declined, it goes alone; kept, it
// waits for the caller's commit.
TEST_P(ArticoliImportTest, InsideTheCallersTransactionTheImportIsUndoneAlone)
{
    exec(QStringLiteral("CREATE UNIQUE INDEX UX_Test_CodForn ON Articoli (CodForn)"));
    const QString path = file("A1;Bolt;crate;S1\nA2;Again;crate;S1\nA3;Nut;crate;S3\n");
    auto previous = SetFileDialogHandler([&](const FileDialogRequest&) { return path; });
    const auto import = [&](int answer) {
        auto armed = WhenModal<CImportaDlg>([](CImportaDlg* d) {
            const int codes[] = {1, 2, 10, 13};
            for (int k = 0; k < 4; ++k)
                d->fieldCombo(k)->setCurrentIndex(codes[k]);
            d->accept();
        });
        MessageRecorder messages;
        messages.answer(answer);
        const bool kept = artimport::RunImport(nullptr, m_session);
        EXPECT_TRUE(messages.messages.at(0).text.contains(QStringLiteral("Line 2: the database refused the item")));
        return kept;
    };
    ASSERT_TRUE(m_session.startTransaction());
    exec(QStringLiteral("INSERT INTO Categorie (Categoria) VALUES ('Mine')"));
    EXPECT_FALSE(import(IDNO));
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'crate'")), 0);
    EXPECT_TRUE(import(IDYES));
    EXPECT_EQ(items(), (QStringList{"A1|Bolt|crate", "A3|Nut|crate"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie WHERE Categoria = 'Mine'")), 1);
    ASSERT_TRUE(m_session.isTransactionActive());
    m_session.abort();
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie WHERE Categoria = 'Mine'")), 0);
    SetFileDialogHandler(previous);
}

// Another program holds what the import writes for the whole command: the
// import meets its lock once, stores nothing and tells the busy text, with
// no line blamed. On SQLite a write transaction on the file; on the server
// the items or the units held against writes, or the units held whole. The
// waits are the statements observed that need the held lock.
TEST_P(ArticoliImportTest, AnotherProgramsLockStopsTheImportAtOnceWithNoLineBlamed)
{
    struct Case { const char* table; const char* mode; const char* waits; int expected; };
    const std::vector<Case> cases = dialect() == Dialect::SQLite
        ? std::vector<Case>{{"the file", nullptr, "^(BEGIN|INSERT|UPDATE|DELETE)", 1}}
        : std::vector<Case>{{"Articoli", "EXCLUSIVE", "^INSERT INTO Articoli", 1},
                            {"UnMis", "EXCLUSIVE", "^INSERT INTO UnMis", 1},
                            // The wait is the read of the units: nothing of the
                            // items runs after it.
                            {"UnMis", "ACCESS EXCLUSIVE", "Articoli|UnMis", 1},
                            {"Categorie", "ACCESS EXCLUSIVE", "Categorie", 1}};
    QByteArray bytes;
    for (int i = 1; i <= 20; ++i)
        bytes += "A" + QByteArray::number(i) + ";Item;crate;Tools\n";
    const QString path = file(bytes);
    if (dialect() == Dialect::SQLite)
        exec(QStringLiteral("PRAGMA busy_timeout = 300"));
    else
        exec(QStringLiteral("SET lock_timeout = '200ms'"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " " << (c.mode ? c.mode : ""));
        OtherUser other(m_db->connectionString());
        if (c.mode) {
            ASSERT_TRUE(Command(other.session())
                            .execute(QStringLiteral("LOCK TABLE %1 IN %2 MODE").arg(QLatin1String(c.table),
                                                                                    QLatin1String(c.mode))));
        }
        int waits = 0;
        const QRegularExpression waiting(QString::fromLatin1(c.waits), QRegularExpression::CaseInsensitiveOption);
        ObserveStatements([&](const QString& sql, const QVariantList&) {
            if (waiting.match(sql).hasMatch())
                ++waits;
        });
        MessageRecorder messages;
        EXPECT_FALSE(artimport::ImportWithProgress(nullptr, m_session, path, {0, 0, false}, {1, 2, 10, 7}));
        ObserveStatements(nullptr);
        EXPECT_EQ(waits, c.expected);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Failed to import data!\n") + LoadString(IDS_DATABASE_BUSY)});
        EXPECT_FALSE(m_session.isTransactionActive());
        other.session().abort();
        EXPECT_TRUE(items().isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'crate'")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie")), 0);
    }
}

// A stored name list that cannot be read stops the import with its cause,
// though the lists after it are read: the import never goes on to add again
// a name it could not see stored. On the server no list is read whole (each
// name is looked up), and the stored name is found.
TEST_P(ArticoliImportTest, ANameListThatCannotBeReadStopsTheImportWithItsCause)
{
    lookup("Categorie", "Categoria", QStringLiteral("Tools"));
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    RefuseStatementsForTest(
        [](const QString& sql) { return sql.contains(QLatin1String("FROM Categorie WHERE IDCategoria > ?")); },
        DbFailure::Busy);
    const Report r = import("A1;Bolt;crate;Tools\n", {0, 0, false}, {1, 2, 10, 7});
    RefuseStatementsForTest(nullptr);
    if (dialect() == Dialect::SQLite) {
        EXPECT_EQ(r.status, Report::Failed);
        EXPECT_EQ(r.error, LoadString(IDS_DATABASE_BUSY));
        EXPECT_TRUE(items().isEmpty());
    } else {
        EXPECT_EQ(r.status, Report::Done);
        EXPECT_EQ(items(), QStringList{"A1|Bolt|crate||||Tools"});
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie")), 1);
}

VORNA_INSTANTIATE_ENGINES(ArticoliImportTest);
