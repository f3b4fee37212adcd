/*
 * Tests the CSV item import dialog and its helpers: the preview of one field as the import would
 * store it, the preview of the first data record under each header, separator and delimiter
 * choice, the layout with a long field, and the mapping check that refuses an import. The fixture
 * writes an Italian company's formats into the profile before each test and clears them after.
 * Each test writes its CSV into a temporary directory, sets the dialog's path and runs the dialog
 * modally with an action queued on its event loop, so the checks run while the dialog is shown.
 */
#include "DbFixture.h"
#include "ImportaDlg.h"
#include "LocaleProvider.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>

namespace {
class ImportaDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Cleared first so keys left by an earlier test cannot change the formats below.
        ClearProfile();
        // An Italian company: comma decimals, point grouping.
        Profile::writeString(keys::Azienda, keys::SimbVal, QStringLiteral("\u20AC"));
        // Amounts use NDecVal, DecVal and MigVal with the symbol; plain numbers use the Num keys.
        // The preview test expects "€ 12,50" for a price and "-5,00" for a minimum stock from
        // these.
        Profile::writeInt(keys::Azienda, keys::NDecVal, 2);
        Profile::writeString(keys::Azienda, keys::DecVal, QStringLiteral(","));
        Profile::writeString(keys::Azienda, keys::MigVal, QStringLiteral("."));
        Profile::writeInt(keys::Azienda, keys::NDecValNum, 2);
        Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral(","));
        Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral("."));
    }
    void TearDown() override { ClearProfile(); }

    QString file(const QByteArray& bytes)
    {
        // Each call numbers a new name (items1.csv, items2.csv, ...), so several files in one test
        // never overwrite each other; QTemporaryDir removes them all with the fixture.
        const QString path = m_dir.filePath(QStringLiteral("items%1.csv").arg(++m_files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Runs the dialog, lets the test act on it while it is shown, then
    // cancels it when the action left it open.
    static int run(CImportaDlg& d, const std::function<void()>& action)
    {
        // A zero-delay shot with the dialog as context fires only once exec has started its loop,
        // so the action sees a shown dialog.
        QTimer::singleShot(0, &d, [&] {
            action();
            // An action that accepted or rejected has already hidden the dialog; otherwise
            // rejecting it here lets exec return instead of blocking the test.
            if (d.isVisible())
                d.reject();
        });
        return d.exec();
    }
    // The texts of the first count preview labels, in column order.
    static QStringList previews(const CImportaDlg& d, int count = importcsv::kColumns)
    {
        QStringList out;
        for (int k = 0; k < count; ++k)
            out << d.previewLabel(k)->text();
        return out;
    }
    static void choose(CImportaDlg& d, int column, int code)
    {
        // The list index is the field code, so setting index code selects that field.
        d.fieldCombo(column)->setCurrentIndex(code);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is emitted here to reach the dialog's handler as a click would.
        emit d.fieldCombo(column)->activated(code);
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};
}

// The preview reads a field strictly, as the import does: with the company's
// grouping left to the locale the locale's format applies, so "2.5" is not 25.
TEST_F(ImportaDlgTest, PreviewReadsAFieldAsTheImportStoresIt)
{
    // With the company grouping blanked, the pinned en_US format decides what is a number; an
    // empty expected text means the line is refused.
    LocaleProvider::Pinned pin{QLocale(QStringLiteral("en_US"))};
    Profile::writeString(keys::Azienda, keys::MigVal, QString());
    Profile::writeString(keys::Azienda, keys::MigValNum, QString());
    struct Case { const char* field; int code; QString shown; };
    const Case cases[] = {
        {"2.5", importcsv::ScortaMin, "2.50"},
        {"1,234.5", importcsv::GiacInit, "1,234.50"},
        {"2,5", importcsv::ScortaMin, ""},   // not a number in this format: the line is refused
        {"0.22", importcsv::Iva, "22.00%"},
        {"12.50", importcsv::Prezzo, "$12.50"},
        {"12,50", importcsv::Prezzo, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(importcsv::PreviewText(QString::fromLatin1(c.field), c.code), c.shown) << c.field;
}

TEST_F(ImportaDlgTest, PreviewShowsTheFirstDataRecordAsTheImportReadsIt)
{
    CImportaDlg d;
    // A title line, then a record whose second field is quoted and holds a ';'.
    d.m_strPath = file("Code;Name;Tax;Price;Min\n"
                       "\"A1\";\"Bolt; M8\";0,22;12,50;-5\n");
    run(d, [&] {
        // Opening: every list at <Nothing>, the first line split at ';'.
        for (int k = 0; k < importcsv::kColumns; ++k)
            EXPECT_EQ(d.fieldCombo(k)->currentText(), QStringLiteral("<Nothing>"));
        // With the header off the title line is the one previewed: five titles, then an empty
        // sixth column.
        EXPECT_EQ(previews(d, 6), QStringList({"Code", "Name", "Tax", "Price", "Min", ""}));

        // Clicked near the left edge at mid-height to land on the check box indicator.
        QTest::mouseClick(d.headerBox(), Qt::LeftButton, {}, QPoint(5, d.headerBox()->height() / 2));
        EXPECT_TRUE(d.m_bHeader);
        // Without a delimiter the quotes are text and every ';' splits.
        EXPECT_EQ(previews(d, 7), QStringList({"\"A1\"", "\"Bolt", "M8\"", "0,22", "12,50", "-5", ""}));

        // By the preview expected below, delimiter 1 makes the double quotes enclose a field, so
        // "Bolt; M8" stays whole.
        d.delimiterButton(1)->click();
        EXPECT_EQ(d.m_nDelimiter, 1);
        EXPECT_EQ(previews(d, 6), QStringList({"A1", "Bolt; M8", "0,22", "12,50", "-5", ""}));

        // Rates are fractions in the file; amounts and numbers in the company formats.
        choose(d, 2, importcsv::Iva);
        choose(d, 3, importcsv::Prezzo);
        choose(d, 4, importcsv::ScortaMin);
        // 0,22 as a rate becomes 22,00%; 12,50 as a price gets the euro symbol; -5 as a number
        // gets two comma decimals.
        EXPECT_EQ(previews(d, 5), QStringList({"A1", "Bolt; M8", "22,00%", "\u20AC 12,50", "-5,00"}));
        // A screenshot is saved only when the variable names a directory.
        if (const QByteArray shot = qgetenv("VORNA_ITEMS_SHOT"); !shot.isEmpty())
            d.grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/import.png"));

        // Another separator: one field, and no column keeps an old text. Its
        // quotes are no longer a quoted field's, so they go.
        d.separatorButton(2)->click();
        // Separator 2 does not split at ';', so the whole line lands in the first column.
        EXPECT_EQ(d.m_nSeparator, 2);
        const QStringList now = previews(d);
        EXPECT_EQ(now[0], QStringLiteral("A1;Bolt; M8;0,22;12,50;-5"));
        // Every other column must be empty, not left with the previous split's text.
        EXPECT_EQ(now.mid(1), QStringList(importcsv::kColumns - 1, QString()));
    });
}

TEST_F(ImportaDlgTest, ALongFieldKeepsTheDialogOnTheScreenAndShowsWholeAsTheTip)
{
    // Long enough to be wider than any preview label the dialog can fit on screen.
    const QString longText = QStringLiteral("Extendable aluminium garden hose reel with wall bracket, 30 metres of "
                                            "reinforced hose and a spray gun with seven patterns");
    CImportaDlg d;
    d.m_strPath = file(QStringLiteral("A1;%1;pcs\n").arg(longText).toLatin1());
    run(d, [&] {
        // The box is narrower than the text: it ends in "..." and the tip holds it all.
        EXPECT_LT(d.previewLabel(1)->width(), d.previewLabel(1)->fontMetrics().horizontalAdvance(longText));
        // The dialog must not grow past the screen's usable width to fit the field.
        EXPECT_LE(d.frameGeometry().width(), d.screen()->availableGeometry().width());
        EXPECT_EQ(d.previewLabel(1)->toolTip(), longText);
        EXPECT_EQ(d.previewLabel(2)->toolTip(), QStringLiteral("pcs"));
    });
}

TEST_F(ImportaDlgTest, NothingToPreviewLeavesTheFieldsEmpty)
{
    // Three inputs with no data record: a header-only file read with the header on, an empty file,
    // and a path that does not exist.
    struct Case { const char* name; QString path; bool header; };
    const Case cases[] = {
        {"a title line only", file("Code;Name\n"), true},
        {"an empty file", file(""), false},
        {"no such file", m_dir.filePath(QStringLiteral("missing.csv")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog per case, so no path or header choice carries over.
        CImportaDlg d;
        d.m_strPath = c.path;
        d.m_bHeader = c.header;
        run(d, [&] { EXPECT_EQ(previews(d), QStringList(importcsv::kColumns, QString())); });
    }
}

TEST_F(ImportaDlgTest, MappingNeedsCodeDescriptionAndUnitOnceEach)
{
    using namespace importcsv;
    struct Case {
        std::vector<int> codes;   // the first lists; the rest stay <Nothing>
        const char* problem;
    };
    const Case cases[] = {
        {{Matricola, Descrizione, UnMis}, nullptr},
        {{Nothing, Matricola, Nothing, Descrizione, Nothing, UnMis, Nothing}, nullptr},
        // A duplicate is reported before any missing field.
        {{Descrizione, Descrizione}, "There can not be two equal fields!"},
        {{Prezzo, Descrizione, UnMis}, "Internal code field must be entered!"},
        {{Matricola, UnMis}, "Description field must be entered!"},
        {{Matricola, Descrizione, Gruppo}, "Unit of measurement field must be entered!"},
        {{}, "Internal code field must be entered!"},
    };
    for (const Case& c : cases) {
        // Zero-filled, so the columns past the listed codes keep 0, as the dialog hands back for
        // columns left at <Nothing>.
        int codes[kColumns] = {};
        std::copy(c.codes.begin(), c.codes.end(), codes);
        const std::optional<QString> problem = CheckMapping(codes);
        // No problem (nullopt) becomes an empty string and matches a null expected text.
        EXPECT_EQ(problem.value_or(QString()), QString::fromLatin1(c.problem ? c.problem : ""));
    }
}

TEST_F(ImportaDlgTest, ImportIsRefusedUntilTheMappingIsCompleteThenHandsItBack)
{
    // Records the messages the dialog shows, in order, instead of showing them.
    MessageRecorder messages;
    CImportaDlg d;
    d.m_strPath = file("A1;Bolt;pcs\n");
    std::vector<int> fields;
    // The dialog writes one code per column into this vector when the import is accepted.
    d.m_pFields = &fields;
    const int result = run(d, [&] {
        choose(d, 0, importcsv::Matricola);
        choose(d, 1, importcsv::Matricola);
        // Two columns as internal code: refused with a message, so the dialog stays open.
        d.accept();
        EXPECT_TRUE(d.isVisible());
        choose(d, 1, importcsv::Descrizione);
        // Unit of measurement still missing: refused again.
        d.accept();
        EXPECT_TRUE(d.isVisible());
        choose(d, 5, importcsv::UnMis);
        d.separatorButton(1)->click();
        d.delimiterButton(2)->click();
        // The mapping is now complete, so this accept closes the dialog and run returns Accepted.
        d.accept();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(messages.texts(), QStringList({"There can not be two equal fields!", "Unit of measurement field must be entered!"}));
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
    // Column 0 hands back 1, column 1 hands back 2 and column 5 hands back 10; the other eleven
    // columns hand back 0.
    EXPECT_EQ(fields, (std::vector<int>{1, 2, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(d.m_nSeparator, 1);
    EXPECT_EQ(d.m_nDelimiter, 2);
    // The header box was never clicked in this run.
    EXPECT_FALSE(d.m_bHeader);
}
