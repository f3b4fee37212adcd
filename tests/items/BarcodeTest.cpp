#include "BarCodeWnd.h"
#include "Barcode.h"
#include "PrintJob.h"
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace {
// What a real decoder reads in a picture: one text per symbol found.
QStringList decode(const QString& png)
{
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    if (!p.waitForFinished(30000))
        return {QStringLiteral("zbarimg did not finish")};
    QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    out.sort();
    return out;
}

// The control as a user sees it, on a dialog-like parent.
QImage grabControl(const QString& code, QSize size = {300, 110})
{
    QWidget parent;
    auto* wnd = new CBarCodeWnd(&parent);
    wnd->resize(size);
    parent.resize(size);
    SetBarcodeText(wnd, code);
    return wnd->grab().toImage();
}

bool dark(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 128;
}
}

TEST(BarcodeRules, KindOfACode)
{
    struct Case { QString code; int kind; };
    const Case cases[] = {
        {"4006381333931", BARCODE_EAN}, {"4006381333935", BARCODE_EAN}, {"96385074", BARCODE_EAN},
        {"9638507", BARCODE_CODE39},    {"400638133393", BARCODE_CODE39}, {"12345678901234", BARCODE_CODE39},
        {"ABC", BARCODE_CODE39},        {"abc#", BARCODE_CODE39},        {"9638507A", BARCODE_CODE39},
        {QString(18, u'X'), BARCODE_CODE39}, {QString(19, u'X'), BARCODE_NONE}, {"", BARCODE_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBarcodeType(c.code), c.kind) << c.code.toStdString();
    EXPECT_TRUE(IsAllDigits(QString()));
    EXPECT_FALSE(IsAllDigits(QStringLiteral("12a")));
}

TEST(BarcodeRules, CharactersCode39CannotEncode)
{
    // Lower-case letters are escaped; "*" only frames the symbol.
    const std::pair<QString, QString> cases[] = {
        {"CODE-39 $/+%.", ""}, {"abc", ""}, {"A#B#", "#"}, {"a*b", "*"}, {QStringLiteral("caf\u00e9!"), QStringLiteral("\u00e9!")},
    };
    for (const auto& [code, bad] : cases)
        EXPECT_EQ(Code39Unencodable(code), bad) << code.toStdString();
}

TEST(BarcodeRules, CheckCharactersAndTheirProposal)
{
    // The code as ComputeCheckDigit gets it, the check character, and what a
    // user typing the code without it is offered (empty: nothing).
    struct Case { QString code; QChar check; QString typed; QString proposal; };
    const Case cases[] = {
        {"4006381333930", u'1', "400638133393", "4006381333931"},
        {"5901234123450", u'7', "590123412345", "5901234123457"},
        {"96385070", u'4', "9638507", "96385074"},
        {"CODE39", u'W', "CODE39", "CODE39W"},
        {"ABC", u'X', "ABC", "ABCX"},
        {"A", u'A', "A", "AA"},
        {"4006381333935", u'1', "96385074", ""},      // a wrong last digit is ignored; 8 typed: no proposal
        {"abc", u'0', "4006381333931", ""},           // lower case outside the alphabet; 13 typed: none
        {"", u'\0', "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeCheckDigit(c.code), c.check) << c.code.toStdString();
        EXPECT_EQ(ProposeCheckCharacter(c.typed).value_or(QString()), c.proposal) << c.typed.toStdString();
    }
}

TEST(BarcodeRules, LowerCaseEscapeBothWays)
{
    struct Case { QString plain; QString escaped; };
    const Case both[] = {{"abc", "+A+B+C"}, {"Ab1", "A+B1"}, {"ABC+1", "ABC+1"}, {"", ""}};
    for (const Case& c : both) {
        EXPECT_EQ(EncodeCode39Ext(c.plain, true), c.escaped);
        EXPECT_EQ(EncodeCode39Ext(c.escaped, false), c.plain);
    }
    // Unescaping stops at the first "+" that is not followed by a capital.
    EXPECT_EQ(EncodeCode39Ext(QStringLiteral("+A+1+B"), false), QStringLiteral("a+1+B"));
    EXPECT_EQ(EncodeCode39Ext(QStringLiteral("+A+B"), false), QStringLiteral("ab"));
    EXPECT_EQ(EncodeCode39Ext(QStringLiteral("x+"), false), QStringLiteral("x+"));
}

TEST(BarcodeLayout, Ean13ModulesOnAScanLine)
{
    // 5901234123457: leading 5 chooses A B B A A B for 9 0 1 2 3 4; 1 2 3 4 5 7 in set C.
    const QString modules = QStringLiteral(
        "101" "0001011" "0100111" "0110011" "0010011" "0111101" "0011101" "01010"
        "1100110" "1101100" "1000010" "1011100" "1001110" "1000100" "101");
    ASSERT_EQ(modules.size(), 95);
    for (int m : {1, 2}) {
        QWidget parent;
        auto* wnd = new CBarCodeWnd(&parent);
        wnd->m_nModule = m;
        wnd->resize(260, 100);
        ASSERT_TRUE(SetBarcodeText(wnd, QStringLiteral("5901234123457")));
        const QImage img = wnd->grab().toImage();
        const int dataY = 2 + 10, guardOnlyY = 100 - 15;   // above B-20; between B-20 and B-10
        QString seen, guards;
        for (int k = 0; k < 95; ++k)
            for (int p = 0; p < m; ++p) {
                if (p == 0)
                    seen += dark(img, 10 + k * m, dataY) ? u'1' : u'0';
                EXPECT_EQ(dark(img, 10 + k * m + p, dataY), modules[k] == u'1') << "module " << k << " m " << m;
            }
        for (int k : {0, 2, 46, 48, 92, 94})
            guards += dark(img, 10 + k * m, guardOnlyY) ? u'1' : u'0';
        EXPECT_EQ(seen, modules);
        EXPECT_EQ(guards, QStringLiteral("111111"));          // guard bars reach lower
        EXPECT_TRUE(dark(img, 10 + 6 * m, 79));               // data bars end at B-20
        EXPECT_FALSE(dark(img, 9, dataY));                    // quiet zone on both sides
        EXPECT_FALSE(dark(img, 10 + 95 * m, dataY));
    }
    // Below the data bars only the six guard bars go on (the digits sit there).
    const barcode::Layout layout =
        barcode::LayOut(QStringLiteral("5901234123457"), barcode::Geometry::inRect(0, 0, 260, 100, 1));
    int guardBars = 0;
    for (const barcode::Bar& b : layout.bars) {
        EXPECT_TRUE(b.bottom == 80 || b.bottom == 90);
        guardBars += b.bottom == 90;
    }
    EXPECT_EQ(guardBars, 6);
    ASSERT_EQ(layout.labels.size(), 13u);
    EXPECT_EQ(layout.labels[0].left, 2);    // the leading digit outside the symbol
    EXPECT_EQ(layout.labels[1].left, 10 + 3 + 2);   // left-half digits shifted 2 pixels
    EXPECT_EQ(layout.labels[7].left, 10 + 3 + 42 + 5);
}

TEST(BarcodeLayout, Code39ElementsEscapesAndSkippedCharacters)
{
    const barcode::Geometry g = barcode::Geometry::inRect(0, 0, 400, 100, 1);
    const barcode::Layout abc = barcode::LayOut(QStringLiteral("abc"), g);
    // *+A+B+C*: eight characters of 6 narrow and 3 wide elements, 1-pixel gaps.
    EXPECT_EQ(abc.right - g.left, 8 * (6 + 9) + 7);
    ASSERT_EQ(abc.labels.size(), 1u);
    EXPECT_EQ(abc.labels[0].text, QStringLiteral("* abc *"));
    const barcode::Layout escaped = barcode::LayOut(QStringLiteral("+A+B+C"), g);
    EXPECT_EQ(escaped.labels[0].text, QStringLiteral("* abc *"));
    ASSERT_EQ(escaped.bars.size(), abc.bars.size());
    for (size_t i = 0; i < abc.bars.size(); ++i)
        EXPECT_EQ(escaped.bars[i].x, abc.bars[i].x);

    // A character without a pattern leaves no bars and no gap, but stays in the line.
    const barcode::Layout hash = barcode::LayOut(QStringLiteral("A#B"), g);
    const barcode::Layout plain = barcode::LayOut(QStringLiteral("AB"), g);
    EXPECT_EQ(hash.right, plain.right);
    EXPECT_EQ(hash.labels[0].text, QStringLiteral("* A#B *"));

    // Bars are filled rectangles of exactly 1 or 3 pixels from T+2 to B-20.
    for (const barcode::Bar& b : plain.bars) {
        EXPECT_TRUE(b.width == 1 || b.width == 3);
        EXPECT_EQ(b.top, 2);
        EXPECT_EQ(b.bottom, 80);
    }
}

TEST(BarcodeLayout, AnEmptyControlNamesTheSupportedCodes)
{
    QWidget parent;
    auto* wnd = new CBarCodeWnd(&parent);
    EXPECT_FALSE(SetBarcodeText(wnd, QString(19, u'X')));
    EXPECT_TRUE(wnd->code().isEmpty());
    EXPECT_EQ(barcode::LayOut(QString(), barcode::Geometry::inRect(0, 0, 300, 100, 1)).kind, BARCODE_NONE);
    EXPECT_EQ(barcode::UnsupportedText(), QStringLiteral("Supported barcodes: EAN8 - EAN13 - CODE39"));
    // A wrong last digit is drawn as it stands.
    EXPECT_TRUE(SetBarcodeText(wnd, QStringLiteral("5901234123450")));
    EXPECT_EQ(barcode::LayOut(wnd->code(), barcode::Geometry::inRect(0, 0, 300, 100, 1)).labels.back().text,
              QStringLiteral("0"));
}

TEST(BarcodeDecoding, TheScreenControlIsReadBackByADecoder)
{
    QTemporaryDir dir;
    struct Case { QString code; QString read; };
    const Case cases[] = {
        {"5901234123457", "5901234123457"},
        {"96385074", "96385074"},
        {"CODE39", "CODE39"},
        {"abc", "+A+B+C"},   // the decoder does not undo the escape
    };
    for (const Case& c : cases) {
        const QString png = dir.filePath(QStringLiteral("control.png"));
        ASSERT_TRUE(grabControl(c.code).save(png));
        EXPECT_EQ(decode(png), QStringList{c.read}) << c.code.toStdString();
    }
}

namespace {
// One page with the three symbologies, 0.3 mm elements.
class StickerJob : public PrintJob {
public:
    int preparePrinting() override { return 1; }
    void printPage(PageCanvas& c, int, int) override
    {
        c.setFont(page::Font::pt(8));
        const char* codes[] = {"5901234123457", "96385074", "CODE39"};
        int y = -200;
        for (const char* code : codes) {
            const barcode::Geometry g = barcode::Geometry::inRect(0, 0, 700, 300, 3, 3);
            DrawBarcode(c, barcode::LayOut(QString::fromLatin1(code), g), 200, y);
            y -= 500;
        }
    }
};
}

TEST(BarcodeDecoding, ThePrintedPageIsReadBackByADecoder)
{
    QTemporaryDir dir;
    StickerJob job;
    // On the page every bar is a black filled rectangle of whole elements.
    const auto pages = printing::record(job);
    ASSERT_EQ(pages.size(), 1u);
    int modules = 0;
    for (const RecordingCanvas::Rect& r : pages[0].rects) {
        EXPECT_EQ(r.fill, QColor(Qt::black));
        EXPECT_FALSE(r.outlined);
        EXPECT_TRUE(r.box.width() == 3 || r.box.width() == 9) << r.box.width();
        modules += r.box.width() == 3 && r.box.top == -206 ? 1 : 0;
    }
    EXPECT_EQ(modules, 49);   // the EAN-13: one bar per dark module, 43 in the digits and 6 in the guards
    EXPECT_TRUE(pages[0].contains(QStringLiteral("* CODE39 *")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("7")));
    const QString pdf = dir.filePath(QStringLiteral("stickers.pdf"));
    ASSERT_TRUE(printing::printToPdf(job, pdf));
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                  pdf, dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(raster.waitForFinished(60000));
    ASSERT_EQ(raster.exitCode(), 0) << raster.readAllStandardError().toStdString();
    EXPECT_EQ(decode(dir.filePath(QStringLiteral("page.png"))),
              (QStringList{"5901234123457", "96385074", "CODE39"}));
}
