#pragma once
#include <QtCore/QPointF>
#include <QtWidgets/QDialog>
#include <functional>

class QAction;
class QLabel;
class QPainter;
class QScrollArea;

// The print preview window: moves between pages, zooms, and closes either
// with Close or with Print (printRequested), which its caller then runs.
// Only the page on show is drawn, when it is shown: a printout of thousands
// of pages opens as fast as one of a single page, in the memory of one.
class PrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    enum Command { FirstPage, PreviousPage, NextPage, LastPage, ZoomIn, ZoomOut, FitWidth, FitPage, Print, Close };
    enum class Zoom { FitWidth, WholePage, Custom };
    // Draws page n (from 1) on a painter whose device is the sheet: origin at
    // the printable area's corner, as on the printer.
    using PagePainter = std::function<void(QPainter& painter, int page)>;

    // paperOffset: where the printer's printable area starts on the sheet, in millimetres.
    PrintPreviewDialog(int pageCount, PagePainter paint, QPointF paperOffset, QWidget* parent = nullptr);
    QAction* action(Command c) const { return m_actions[c]; }
    int currentPage() const { return m_current; }
    int pageCount() const { return m_count; }
    QString pageText() const;
    bool printRequested() const { return m_print; }
    Zoom zoomMode() const { return m_zoomMode; }
    // Screen pixels of the sheet's width per pixel of a sheet at 96 dpi.
    double zoomFactor() const { return m_zoom; }
    // How many times a page was drawn since the window opened.
    int pagesDrawn() const { return m_drawn; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void goTo(int page);
    void setZoom(Zoom mode, double factor = 1.0);
    void redraw();
    void updateState();
    double fittedZoom(Zoom mode) const;

    PagePainter m_paint;
    QPointF m_offset;
    int m_count;
    int m_current = 1;
    Zoom m_zoomMode = Zoom::WholePage;
    double m_zoom = 1.0;
    int m_drawn = 0;
    QScrollArea* m_scroll;
    QLabel* m_sheet;
    QLabel* m_page;
    QAction* m_actions[Close + 1] = {};
    bool m_print = false;
};
