#pragma once
#include "Barcode.h"
#include <QtWidgets/QWidget>

class PageCanvas;
class QPainter;

// Draws a laid-out barcode: bars as filled black rectangles (never lines with
// caps, so a bar is exactly as wide as its elements), texts in the painter's
// current font.
void PaintBarcode(QPainter& painter, const barcode::Layout& layout);
// The same on a printed page: layout units are page units, x from originX to
// the right and y from originY downwards (page y falls as the layout's grows).
// Texts take the canvas's current font.
void DrawBarcode(PageCanvas& canvas, const barcode::Layout& layout, int originX, int originY);

// The barcode preview control: shows the code set with SetBarcodeText, or a
// line naming the supported symbologies. Draws with its parent's font.
class CBarCodeWnd : public QWidget {
    Q_OBJECT
public:
    explicit CBarCodeWnd(QWidget* parent = nullptr);

    QString code() const { return m_strCode; }
    // Width of one EAN module in pixels; every owner sets 1.
    int m_nModule = 1;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    friend bool SetBarcodeText(CBarCodeWnd* wnd, const QString& code);
    QString m_strCode;
};

// Shows a supported code (true) and repaints; otherwise empties the control
// and returns false without repainting: the caller repaints it.
bool SetBarcodeText(CBarCodeWnd* wnd, const QString& code);
