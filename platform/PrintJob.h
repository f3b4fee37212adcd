#pragma once
#include "PageCanvas.h"
#include <QtCore/QString>
#include <functional>
#include <vector>

class QPrinter;
class QWidget;

// A printout in the way the list views print: prepare (collect what to print
// and count the pages; 0 pages starts nothing), begin, one call per page, end.
class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual int preparePrinting() = 0;
    virtual void beginPrinting(bool preview) { (void)preview; }
    virtual void printPage(PageCanvas& canvas, int page, int pageCount) = 0;
    virtual void endPrinting(bool preview) { (void)preview; }

    // Runs preparePrinting and keeps its page count, so that a caller can tell
    // "nothing to print" from a cancelled print dialog.
    int prepare() { return m_nPreparedPages = preparePrinting(); }
    int preparedPages() const { return m_nPreparedPages; }

private:
    int m_nPreparedPages = -1;
};

namespace printing {
// A4 portrait, whatever the printer's own settings were.
void forceA4Portrait(QPrinter& printer);
// The print dialog, then the pages on the chosen printer. False when cancelled
// or when there was nothing to print.
bool print(PrintJob& job, QWidget* parent);
// The preview window; its Print button prints the pages it shows on the
// current printer without asking again.
bool preview(PrintJob& job, QWidget* parent);
bool printToPdf(PrintJob& job, const QString& path);
// Every page as drawn, for tests.
std::vector<RecordingCanvas::Page> record(PrintJob& job);

// Tests answer the print dialog (true = print) and see the preview instead of a window.
using PrintDialogHandler = std::function<bool(QPrinter& printer)>;
PrintDialogHandler setPrintDialogHandler(PrintDialogHandler handler);
using PreviewHandler = std::function<void(QPrinter& printer, const std::function<void(QPrinter&)>& render)>;
PreviewHandler setPreviewHandler(PreviewHandler handler);
}
