/*
 * Picks a symbology for a code text, computes its check character, escapes lower-case letters for
 * Code 39 and lays the symbol out as bars and text boxes. GetBarcodeType decides the kind.
 * ComputeCheckDigit and LayOut both branch on it, and LayOut hands the text to layOutEan or
 * layOutCode39. Each of those walks x from the geometry's left edge and appends to one shared
 * Layout. Nothing here draws.
 */
#include "Barcode.h"
#include <cstring>

namespace {
// EAN number sets, seven modules a digit, '1' a bar.
constexpr const char* kSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr const char* kSetB[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                   "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr const char* kSetC[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                   "1001110", "1010000", "1000100", "1001000", "1110100"};
// The leading digit of an EAN-13 chooses set A or B for each left-hand digit.
constexpr const char* kParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                     "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};

// Code 39: nine elements, bars and spaces alternating from a bar, '1' wide.
struct Code39Pattern { char c; const char* elements; };
constexpr Code39Pattern kCode39[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"},
    {'4', "000110001"}, {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"},
    {'8', "100100100"}, {'9', "001100100"}, {'A', "100001001"}, {'B', "001001001"},
    {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"}, {'F', "001011000"},
    {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"},
    {'O', "100010010"}, {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"},
    {'S', "001000110"}, {'T', "000010110"}, {'U', "110000001"}, {'V', "011000001"},
    {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"}, {'Z', "011010000"},
    {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'*', "010010100"},
    {'$', "010101000"}, {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"},
};
constexpr char kCheckAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

const char* code39Pattern(QChar c)
{
    // Characters above 0x7F are refused before the cast to char, which would keep only the low
    // byte and could match an ASCII entry.
    if (c.unicode() > 0x7F)
        return nullptr;
    for (const auto& p : kCode39)
        if (p.c == char(c.unicode()))
            return p.elements;
    return nullptr;
}

int digit(QChar c) { return c.unicode() - u'0'; }
}

bool IsAllDigits(const QString& text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int GetBarcodeType(const QString& code)
{
    const qsizetype n = code.size();
    // A 13-digit text is EAN. Eight letters or 14 digits fall to Code 39. An empty text, or one of
    // 19 units, is none.
    if ((n == 8 || n == 13) && IsAllDigits(code))
        return BARCODE_EAN;
    if (n >= 1 && n <= 18)
        return BARCODE_CODE39;
    return BARCODE_NONE;
}

QChar ComputeCheckDigit(const QString& code)
{
    switch (GetBarcodeType(code)) {
    case BARCODE_EAN: {
        const bool ean13 = code.size() == 13;
        int sum = 0;
        // The last character is skipped because the check digit takes its place. For EAN-13
        // 1234567890128 the sum is 1+6+3+12+5+18+7+24+9+0+1+6 = 92, and (10 - 2) % 10 gives 8. For
        // EAN-8 1234567x it is 3+2+9+4+15+6+21 = 60, which gives 0.
        for (qsizetype i = 0; i + 1 < code.size(); ++i) {
            const bool oddPlace = i % 2 == 0;   // places counted from 1 on the left
            const int weight = ean13 ? (oddPlace ? 1 : 3) : (oddPlace ? 3 : 1);
            sum += digit(code[i]) * weight;
        }
        return QChar(u'0' + (10 - sum % 10) % 10);
    }
    case BARCODE_CODE39: {
        int sum = 0;
        for (QChar c : code) {
            // A NUL is excluded because strchr would find the string's terminator and count it as
            // 43. Example: A1 sums 10 + 1 = 11, which gives B.
            const char* at = c.unicode() > 0 && c.unicode() <= 0x7F
                ? std::strchr(kCheckAlphabet, char(c.unicode())) : nullptr;
            if (at)
                sum += int(at - kCheckAlphabet);
        }
        return QChar::fromLatin1(kCheckAlphabet[sum % 43]);
    }
    default:
        return QChar(u'\0');
    }
}

QString EncodeCode39Ext(const QString& text, bool escape)
{
    if (escape) {
        QString out;
        out.reserve(text.size() * 2);
        for (QChar c : text) {
            if (c >= u'a' && c <= u'z') {
                out += u'+';
                out += c.toUpper();
            } else {
                out += c;
            }
        }
        return out;
    }
    QString out = text;
    for (;;) {
        // replace swaps every occurrence of the found pair at once, and the search then restarts
        // from the beginning of the text.
        const qsizetype plus = out.indexOf(u'+');
        if (plus < 0 || plus + 1 >= out.size())
            break;
        const QChar letter = out[plus + 1];
        if (letter < u'A' || letter > u'Z')
            break;
        out.replace(QString(u'+') + letter, QString(letter.toLower()));
    }
    return out;
}

QString Code39Unencodable(const QString& text)
{
    QString out;
    for (QChar c : EncodeCode39Ext(text, true))
        if ((c == u'*' || !code39Pattern(c)) && !out.contains(c))
            out += c;
    return out;
}

std::optional<QString> ProposeCheckCharacter(const QString& typed)
{
    const qsizetype n = typed.size();
    if (n < 1 || n > 12 || n == 8)
        return std::nullopt;
    QString copy = typed;
    // A 7- or 12-digit text gets a placeholder 0 so that it has EAN length and its last place is
    // ignored in the sum. For example, 1234567 becomes 12345670, whose check is 0, and the
    // proposal is 12345670. Other lengths take the Code 39 check of the whole text.
    if ((n == 7 || n == 12) && IsAllDigits(typed))
        copy += u'0';
    return typed + ComputeCheckDigit(copy);
}

namespace barcode {

Geometry Geometry::inRect(int left, int top, int right, int bottom, int module, int unit)
{
    (void)right;
    Geometry g;
    g.left = left + 10 * unit;
    g.barTop = top + 2 * unit;
    g.dataBottom = bottom - 20 * unit;
    g.guardBottom = bottom - 10 * unit;
    g.digitTop = bottom - 20 * unit;
    g.digitBottom = bottom - 5 * unit;
    g.leadLeft = left + 2 * unit;
    g.leadRight = left + 10 * unit;
    g.leftShift = 2 * unit;
    g.module = module;
    g.narrow = unit;
    g.wide = 3 * unit;
    g.textTop = bottom - 20 * unit;
    g.textBottom = bottom;
    return g;
}

Geometry Geometry::popup()
{
    // narrow and wide keep their defaults of 1 and 3. The leading digit's box ends at 145, where
    // the bars begin.
    Geometry g;
    g.left = 145;
    g.barTop = 1;
    g.dataBottom = 60;
    g.guardBottom = 75;
    g.digitTop = 60;
    g.digitBottom = 80;
    g.leadLeft = 137;
    g.leadRight = 145;
    g.leftShift = 2;
    g.module = 1;
    g.textTop = 61;
    g.textBottom = 80;
    return g;
}

namespace {
void layOutEan(const QString& code, const Geometry& g, Layout& out)
{
    const int m = g.module;
    int x = g.left;
    auto guard = [&](int at) { out.bars.push_back({at, g.barTop, m, g.guardBottom}); };
    auto digitAt = [&](int i, const char* pattern, int shift) {
        const int first = x;
        // x advances seven modules per digit whether or not a module is set, and the label box
        // spans exactly those seven, moved right by shift.
        for (int k = 0; k < 7; ++k, x += m)
            if (pattern[k] == '1')
                out.bars.push_back({x, g.barTop, m, g.dataBottom});
        out.labels.push_back({first + shift, g.digitTop, x + shift, g.digitBottom, QString(code[i]), false});
    };
    // Start and end guards take three modules each and the centre guard five. EAN-13 thus spans 3
    // + 42 + 5 + 42 + 3 = 95 modules and EAN-8 spans 67: with module 1 from left 10, an EAN-13
    // ends at right 105.
    auto startGuard = [&] { guard(x); guard(x + 2 * m); x += 3 * m; };
    auto centreGuard = [&] { x += m; guard(x); x += 2 * m; guard(x); x += 2 * m; };
    auto endGuard = [&] { guard(x); x += 2 * m; guard(x); x += m; };

    if (code.size() == 13) {
        out.labels.push_back({g.leadLeft, g.digitTop, g.leadRight, g.digitBottom, QString(code[0]), false});
        // The first digit appears only as the leading label, and its value picks set A or B for
        // digits 2 to 7.
        const char* parity = kParity[digit(code[0])];
        startGuard();
        for (int i = 1; i <= 6; ++i)
            digitAt(i, parity[i - 1] == 'A' ? kSetA[digit(code[i])] : kSetB[digit(code[i])], g.leftShift);
        centreGuard();
        for (int i = 7; i <= 12; ++i)
            digitAt(i, kSetC[digit(code[i])], 0);
    } else {
        startGuard();
        for (int i = 0; i < 4; ++i)
            digitAt(i, kSetA[digit(code[i])], 0);
        centreGuard();
        for (int i = 4; i < 8; ++i)
            digitAt(i, kSetC[digit(code[i])], 0);
    }
    endGuard();
    out.right = x;
}

void layOutCode39(const QString& code, const Geometry& g, Layout& out)
{
    // Escaping turns lower-case letters into drawable pairs before the start and stop stars are
    // added.
    const QString symbol = u'*' + EncodeCode39Ext(code, true) + u'*';
    int x = g.left;
    for (qsizetype i = 0; i < symbol.size(); ++i) {
        const char* pattern = code39Pattern(symbol[i]);
        if (!pattern)
            continue;
        for (int e = 0; e < 9; ++e) {
            const int w = pattern[e] == '1' ? g.wide : g.narrow;
            // Even elements are bars, and odd ones are spaces that only advance x.
            if (e % 2 == 0)
                out.bars.push_back({x, g.barTop, w, g.dataBottom});
            x += w;
        }
        // One narrow gap separates characters and none follows the last, so right is the end of
        // the final element.
        if (i + 1 < symbol.size())
            x += g.narrow;
    }
    out.right = x;
    // The label spans every element and shows the text with any plus-capital pairs already in it
    // turned to lower case.
    out.labels.push_back({g.left, g.textTop, x, g.textBottom,
                          QStringLiteral("* %1 *").arg(EncodeCode39Ext(code, false)), true});
}
}

Layout LayOut(const QString& code, const Geometry& g)
{
    Layout out;
    // An unsupported code leaves bars and labels empty and right at 0, and paintEvent checks kind
    // before drawing.
    out.kind = GetBarcodeType(code);
    if (out.kind == BARCODE_EAN)
        layOutEan(code, g, out);
    else if (out.kind == BARCODE_CODE39)
        layOutCode39(code, g, out);
    return out;
}

QString UnsupportedText()
{
    return QStringLiteral("Supported barcodes: EAN8 - EAN13 - CODE39");
}
}
