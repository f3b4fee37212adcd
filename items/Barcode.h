#pragma once
#include <QtCore/QChar>
#include <QtCore/QString>
#include <optional>
#include <vector>

// The barcode rules every barcode user shares: which symbology a code gets,
// its check character, the escape of lower-case letters for Code 39, and the
// layout of the drawn symbol. Nothing here draws; see BarcodePainter.h.

// Kinds of a code text.
enum BarcodeKind : int { BARCODE_NONE = 0, BARCODE_EAN = 1, BARCODE_CODE39 = 2 };

// 8 or 13 digits: EAN; else 1 to 18 characters (UTF-16 units): Code 39; else none.
int GetBarcodeType(const QString& code);
// Every character is 0..9; an empty text is true.
bool IsAllDigits(const QString& text);
// EAN: the GS1 check digit of every character but the last (whose place it
// takes). Code 39: the modulo-43 check character of the whole text, a
// character outside the check alphabet counting 0. Kind 0: the NUL character.
QChar ComputeCheckDigit(const QString& code);
// Escape (true): each a..z becomes "+" and the capital. Unescape (false): each
// "+" followed by a capital becomes the lower-case letter, stopping at the
// first "+" that is not followed by a capital.
QString EncodeCode39Ext(const QString& text, bool escape);
// The characters of a text that Code 39 cannot draw, even with lower-case
// letters escaped, each once in order of appearance; empty when it can draw all.
QString Code39Unencodable(const QString& text);

// The check character proposed while a user types a code: the typed text
// with its check character appended, the appended part to be selected from
// position text.size(). Only for 1 to 12 characters other than 8.
std::optional<QString> ProposeCheckCharacter(const QString& typed);

namespace barcode {

// Where the parts of a symbol go, in any unit with y growing downwards.
struct Geometry {
    int left = 0;          // x of the first element
    int barTop = 0;
    int dataBottom = 0;    // EAN data bars and Code 39 bars end here (excluded)
    int guardBottom = 0;   // EAN guard bars
    int digitTop = 0;      // EAN human-readable digits: box top and bottom
    int digitBottom = 0;
    int leadLeft = 0;      // EAN-13 leading digit: box left and right
    int leadRight = 0;
    int leftShift = 0;     // EAN-13 digits 2 to 7 sit this far right of their bars
    int module = 1;        // EAN module width
    int narrow = 1;        // Code 39 narrow and wide elements
    int wide = 3;
    int textTop = 0;       // Code 39 human-readable line: box top and bottom
    int textBottom = 0;

    // The layout of the drawing control inside a rectangle: left + 10, bars
    // from top + 2, EAN data to bottom - 20 and guards to bottom - 10, digits
    // from bottom - 20 to bottom - 5, the leading digit from left + 2 to
    // left + 10, the Code 39 line from bottom - 20 to bottom. unit scales
    // these offsets and the Code 39 elements (1 for a screen in pixels).
    static Geometry inRect(int left, int top, int right, int bottom, int module, int unit = 1);
    // The quick-info popup's fixed layout.
    static Geometry popup();
};

struct Bar {
    int x, top, width, bottom;   // bottom excluded
};
struct Label {
    int left, top, right, bottom;
    QString text;
    bool centredLine;   // centred on one line; otherwise centred horizontally at the top
};
struct Layout {
    int kind = BARCODE_NONE;
    std::vector<Bar> bars;
    std::vector<Label> labels;
    int right = 0;   // x after the last element
};

// The bars and texts of a code drawn with a geometry. EAN codes are drawn as
// they stand (the last digit is never checked); Code 39 text is escaped,
// framed by "*", and characters without a pattern are left out of the bars.
Layout LayOut(const QString& code, const Geometry& g);

// Text shown when a control holds no supported code.
QString UnsupportedText();
}
