#pragma once
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <memory>
#include <vector>

class QFontMetricsF;
class QPainter;

// Printed pages are laid out in tenths of a millimetre on an A4 portrait page:
// x grows to the right from the left edge, y is negative below the top edge,
// and text is placed by the top-left corner of its cell.
//
// How a printout draws (one PageCanvas per job, the same calls on paper, in
// the preview, in a PDF and on the recording canvas that tests read):
//   c.setFont(page::Font::pt(9));              // "F9": Arial 9 points
//   c.setFont(page::Font::bold(40));           // "B40": bold, cell 40 units high
//   c.drawText(450, -50, name);                // text's top-left corner at a point
//   c.drawTextInBox({55, -435, 445, -495}, number, page::CentredLine);
//   c.drawBox({50, -400, 1247, -747});         // white-filled and outlined: hides what it covers
//   c.drawLine(50, -500, 1247, -500);
//   c.setPen(QColor(196, 196, 196));  c.drawRoundBox(outline, 100, 100);
//   c.setPen(Qt::black, 3, page::Cap::Flat);  c.drawLine(x, top, x, bottom);   // a 3-unit bar
//   c.fillRect({x, top, x + 3, bottom}, Qt::black);                            // the same bar
//   c.drawImage({50, -50, 430, -270}, logo);   // stretched to fill the box
// Measures (textWidth, ascent, descent, lineHeight) are in page units and are
// taken at one fixed resolution on every canvas, so a fit decision made in a
// test is the one made on a printer.
namespace page {
inline constexpr int kWidth = 2100;
inline constexpr int kHeight = 2970;

// A font by point size (made for the printer) or by character cell height in
// page units (the cell holds ascent and descent, as a font height does on paper).
struct Font {
    QString family = QStringLiteral("Arial");
    double points = 10;      // used when height is 0
    int height = 0;          // character cell height in page units
    int weight = 400;
    bool italic = false;

    static Font pt(double p, int weight = 400) { Font f; f.points = p; f.weight = weight; return f; }
    static Font units(int h, int weight = 400) { Font f; f.height = h; f.weight = weight; return f; }
    static Font bold(int h) { return units(h, 700); }
    bool operator==(const Font&) const = default;
};

// A rectangle in page units: left < right, top > bottom (y is negative downwards).
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return top - bottom; }
    bool operator==(const Box&) const = default;
};

// Text placement in a box. Without SingleLine a text is cut at its line
// breaks and each line is aligned on its own; WordWrap also breaks lines at
// blanks to fit the width. The block of lines starts at the top of the box
// unless VCenter or Bottom is given. EndEllipsis ends a line that is too wide,
// or the last line that fits when lines are left over, with "...". Lines are
// clipped to the box unless NoClip. VCenter and Bottom place any block of
// lines; a layout whose vertical centring only ever applied to single lines
// takes its named mode below (wrapped texts and free text start at the top).
enum TextFlag {
    AlignLeft = 0x0, AlignCenter = 0x1, AlignRight = 0x2,
    VCenter = 0x4, Bottom = 0x8, WordWrap = 0x10, EndEllipsis = 0x20, SingleLine = 0x40, NoClip = 0x80,
};
// The combinations printed pages use, by the names their layouts give them.
inline constexpr int CentredLine = AlignCenter | VCenter | SingleLine | EndEllipsis;
inline constexpr int LeftLine = AlignLeft | VCenter | SingleLine | EndEllipsis;
inline constexpr int RightLine = AlignRight | VCenter | SingleLine | EndEllipsis;
inline constexpr int CentredTopLine = AlignCenter | SingleLine | EndEllipsis;
inline constexpr int LeftTopLine = AlignLeft | SingleLine | EndEllipsis;
inline constexpr int RightTopLine = AlignRight | SingleLine | EndEllipsis;
inline constexpr int CentredBottomLine = AlignCenter | Bottom | SingleLine;
inline constexpr int Caption = AlignCenter | VCenter | SingleLine;   // also "header cell"
inline constexpr int CentredPlainLine = AlignCenter | SingleLine;
inline constexpr int PlainLine = AlignLeft | SingleLine;
// Wrapped texts start at the top of their box, as they do on paper.
inline constexpr int WrappedCentred = AlignCenter | WordWrap | EndEllipsis;
inline constexpr int WrappedLeft = AlignLeft | WordWrap | EndEllipsis;
// Lines as they are (each centred, or left), clipped to the box.
inline constexpr int CentredLines = AlignCenter;
inline constexpr int FreeText = AlignLeft | EndEllipsis;
// Text at the box's top-left corner, never cut: as drawText(left, top, text).
inline constexpr int LeftText = AlignLeft | SingleLine | NoClip;

enum class Cap { Round, Square, Flat };
struct Pen {
    QColor color = Qt::black;
    int width = 1;              // page units
    Cap cap = Cap::Round;
    bool operator==(const Pen&) const = default;
};

// A device-independent Qt font for a page font: "Arial" is Liberation Sans,
// metric-compatible; a cell height becomes the point size that gives it.
QFont qtFont(const Font& f);
}

// Something printed pages are drawn on.
class PageCanvas {
public:
    PageCanvas();
    virtual ~PageCanvas();

    // Back to a page's starting state: 10-point Arial, black text, a black
    // pen 1 unit wide, white brush. Every page starts so.
    void reset();
    void setFont(const page::Font& f);
    const page::Font& font() const { return m_font; }
    void setTextColor(const QColor& c) { m_textColor = c; }
    QColor textColor() const { return m_textColor; }
    void setPen(const QColor& c, int width = 1, page::Cap cap = page::Cap::Round) { m_pen = {c, width, cap}; }
    const page::Pen& pen() const { return m_pen; }
    // Boxes are filled with the brush: white unless set; an invalid colour fills nothing.
    void setBrush(const QColor& c) { m_brush = c; }
    QColor brush() const { return m_brush; }

    // Measures of the current font, in page units.
    double textWidth(const QString& text) const;
    // Whether the text is at most `width` wide: as textWidth(text) <= width,
    // answered without shaping the text when even its widest possible form
    // fits (a printout asks it of every cell, most of them short).
    bool fitsWithin(const QString& text, double width) const;
    double ascent() const;
    double descent() const;
    double lineHeight() const;   // ascent + descent: the cell height

    // One line with its top-left corner at (x, y), never cut or clipped.
    void drawText(int x, int y, const QString& text);
    void drawTextInBox(const page::Box& box, const QString& text, int flags);
    // The lines drawTextInBox draws, after breaking, dropping what does not fit and eliding.
    std::vector<QString> layoutLines(const page::Box& box, const QString& text, int flags) const;

    void drawLine(int x1, int y1, int x2, int y2);
    // Filled with the brush, then outlined with the pen: a box drawn later hides what it covers.
    void drawBox(const page::Box& box);
    // The same with round corners, each an ellipse quarter of the given width and height.
    void drawRoundBox(const page::Box& box, int ellipseWidth, int ellipseHeight);
    // Filled only, without an outline.
    void fillRect(const page::Box& box, const QColor& c);
    // The whole image stretched to fill the box.
    void drawImage(const page::Box& box, const QImage& image);

protected:
    // One laid-out line at (x, y); clip is null for text that is never clipped.
    virtual void paintText(double x, double y, const QString& line, const page::Box* clip) = 0;
    virtual void paintLine(int x1, int y1, int x2, int y2) = 0;
    virtual void paintBox(const page::Box& box, int ellipseWidth, int ellipseHeight) = 0;
    virtual void paintFill(const page::Box& box, const QColor& c) = 0;
    virtual void paintImage(const page::Box& box, const QImage& image) = 0;

    page::Font m_font;
    QColor m_textColor = Qt::black;
    page::Pen m_pen;
    QColor m_brush = Qt::white;

private:
    struct Measure;
    std::shared_ptr<Measure> m_measure;   // the current font's, shared by canvases of this thread
};

// Draws on a QPainter whose device is a printer, a PDF writer or an image.
class PainterCanvas : public PageCanvas {
public:
    explicit PainterCanvas(QPainter& painter);

protected:
    void paintText(double x, double y, const QString& line, const page::Box* clip) override;
    void paintLine(int x1, int y1, int x2, int y2) override;
    void paintBox(const page::Box& box, int ellipseWidth, int ellipseHeight) override;
    void paintFill(const page::Box& box, const QColor& c) override;
    void paintImage(const page::Box& box, const QImage& image) override;

private:
    QPointF map(double x, double y) const { return {x * m_scale, -y * m_scale}; }
    QRectF map(const page::Box& b) const;
    void applyPen();
    QPainter& m_painter;
    double m_scale;   // device pixels per page unit
    page::Font m_qtFontOf;
    QFont m_qtFont;
    bool m_qtFontMade = false;
};

// Keeps what each page shows, so tests can read printed pages. Every element
// carries its drawing order on the page: what comes later covers what it overlaps.
class RecordingCanvas : public PageCanvas {
public:
    struct Text {
        QString text;
        page::Box box;     // the line's cell: top-left where it was drawn, its width and height
        page::Font font;
        QColor color;
        bool clipped = false;
        page::Box clip;    // the box it was drawn into, when clipped
        int order = 0;
    };
    struct Line {
        int x1, y1, x2, y2;
        page::Pen pen;
        int order = 0;
    };
    struct Rect {
        page::Box box;
        QColor fill;       // invalid: not filled
        bool outlined = true;
        page::Pen pen;     // the outline's pen
        int ellipseWidth = 0, ellipseHeight = 0;   // round corners
        int order = 0;
    };
    struct Image {
        page::Box box;
        QSize size;
        int order = 0;
    };
    struct Page {
        std::vector<Text> texts;
        std::vector<Line> lines;
        std::vector<Rect> rects;
        std::vector<Image> images;
        // Every text of the page in drawing order, for quick checks.
        QStringList strings() const;
        bool contains(const QString& s) const;
        // The first text drawn with exactly these characters, or null.
        const Text* find(const QString& s) const;
    };

    RecordingCanvas();
    ~RecordingCanvas() override;
    void newPage() { m_pages.emplace_back(); }
    const std::vector<Page>& pages() const { return m_pages; }

protected:
    void paintText(double x, double y, const QString& line, const page::Box* clip) override;
    void paintLine(int x1, int y1, int x2, int y2) override;
    void paintBox(const page::Box& box, int ellipseWidth, int ellipseHeight) override;
    void paintFill(const page::Box& box, const QColor& c) override;
    void paintImage(const page::Box& box, const QImage& image) override;

private:
    Page& current();
    int next() { return m_order++; }
    std::vector<Page> m_pages;
    int m_order = 0;
};
