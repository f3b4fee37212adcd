#pragma once
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

// Printed pages are laid out in tenths of a millimetre on an A4 portrait page:
// x grows to the right from the left edge, y is negative below the top edge,
// and text is placed by the top-left corner of its box.
namespace page {
inline constexpr int kWidth = 2100;
inline constexpr int kHeight = 2970;

// A font by point size (for the printer) or by height in page units.
struct Font {
    QString family = QStringLiteral("Arial");
    double points = 10;      // used when height is 0
    int height = 0;          // character cell height in page units
    int weight = 400;
    bool italic = false;

    static Font pt(double p, int weight = 400) { Font f; f.points = p; f.weight = weight; return f; }
    static Font units(int h, int weight = 400) { Font f; f.height = h; f.weight = weight; return f; }
    bool operator==(const Font&) const = default;
};

// A rectangle in page units: left < right, top > bottom (y is negative downwards).
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return top - bottom; }
    bool operator==(const Box&) const = default;
};

enum TextFlag {
    AlignLeft = 0x0, AlignCenter = 0x1, AlignRight = 0x2,
    VCenter = 0x4, WordWrap = 0x10, EndEllipsis = 0x20, SingleLine = 0x40,
};

// The fonts of the page: "Arial" is Liberation Sans, metric-compatible.
QFont qtFont(const Font& f, double unitsPerPagePixel = 1.0);
}

// Something printed pages are drawn on.
class PageCanvas {
public:
    virtual ~PageCanvas() = default;

    void setFont(const page::Font& f) { m_font = f; fontChanged(); }
    const page::Font& font() const { return m_font; }
    void setTextColor(const QColor& c) { m_textColor = c; }
    QColor textColor() const { return m_textColor; }
    void setPen(const QColor& c, int width = 1) { m_penColor = c; m_penWidth = width; }

    // Width and height of a text in the current font, in page units.
    virtual double textWidth(const QString& text) const = 0;
    virtual double lineHeight() const = 0;

    virtual void drawText(int x, int y, const QString& text) = 0;
    // Text inside a box with flags: wrapped at words, clipped to the box, the
    // last visible line ended with "..." when the text does not fit.
    void drawTextInBox(const page::Box& box, const QString& text, int flags);
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    virtual void drawRect(const page::Box& box) = 0;
    virtual void fillRect(const page::Box& box, const QColor& c) = 0;
    virtual void drawImage(const page::Box& box, const QImage& image) = 0;

    // Lines as drawInBox lays them out (wrapped and elided); exposed for tests.
    std::vector<QString> layoutLines(const page::Box& box, const QString& text, int flags) const;

protected:
    virtual void fontChanged() {}
    // One laid-out line, clipped to the box.
    virtual void drawClippedText(const page::Box& clip, int x, int y, const QString& text) = 0;

    page::Font m_font;
    QColor m_textColor = Qt::black;
    QColor m_penColor = Qt::black;
    int m_penWidth = 1;
};

// Draws on a QPainter whose device is a printer, a PDF writer or an image.
class PainterCanvas : public PageCanvas {
public:
    explicit PainterCanvas(QPainter& painter);
    double textWidth(const QString& text) const override;
    double lineHeight() const override;
    void drawText(int x, int y, const QString& text) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void drawRect(const page::Box& box) override;
    void fillRect(const page::Box& box, const QColor& c) override;
    void drawImage(const page::Box& box, const QImage& image) override;

protected:
    void fontChanged() override;
    void drawClippedText(const page::Box& clip, int x, int y, const QString& text) override;

private:
    QPointF map(double x, double y) const { return {x * m_scale, -y * m_scale}; }
    QRectF map(const page::Box& b) const;
    QPainter& m_painter;
    double m_scale;   // device pixels per page unit
};

// Keeps what each page shows, so tests can read printed pages.
class RecordingCanvas : public PageCanvas {
public:
    struct Text {
        QString text;
        page::Box box;   // where the line's text sits
        page::Font font;
        QColor color;
    };
    struct Line { int x1, y1, x2, y2; };
    struct Page {
        std::vector<Text> texts;
        std::vector<Line> lines;
        int images = 0;
        // Every text of the page in drawing order, for quick checks.
        QStringList strings() const;
        bool contains(const QString& s) const;
    };

    RecordingCanvas();
    ~RecordingCanvas() override;
    void newPage() { m_pages.emplace_back(); }
    const std::vector<Page>& pages() const { return m_pages; }

    double textWidth(const QString& text) const override;
    double lineHeight() const override;
    void drawText(int x, int y, const QString& text) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void drawRect(const page::Box& box) override;
    void fillRect(const page::Box& box, const QColor& c) override;
    void drawImage(const page::Box& box, const QImage& image) override;

protected:
    void drawClippedText(const page::Box& clip, int x, int y, const QString& text) override;

private:
    Page& current();
    std::vector<Page> m_pages;
    std::unique_ptr<QImage> m_metricsDevice;   // measures as a 600 dpi printer does
};
