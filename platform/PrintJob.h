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
};

namespace printing {
// How a print, a preview or a PDF ended. Only Failed is the caller's to report
// (reportFailure): the other ends were the user's choice or had nothing to print.
struct Outcome {
    enum Status { Printed, Previewed, Cancelled, NothingToPrint, Failed };
    Status status = Printed;
    QString error;   // why it failed, for the message
    explicit operator bool() const { return status == Printed || status == Previewed; }
    bool failed() const { return status == Failed; }
};

// A4 portrait, whatever the printer's own settings were.
void forceA4Portrait(QPrinter& printer);
// The print dialog (with the job's page range offered), then the chosen pages
// on the chosen printer, each still counted against the whole job ("Page 2 of 3").
Outcome print(PrintJob& job, QWidget* parent);
// The preview window (pages, zoom, Print, Close). Its Print button closes the
// preview, ends the job, then runs onPrint: by default print(job, parent),
// which asks for the printer but not the printout's own questions again. The
// result is onPrint's when Print was pressed, Previewed otherwise.
Outcome preview(PrintJob& job, QWidget* parent, const std::function<Outcome()>& onPrint = {});
// Every page into a PDF file; a file that cannot be written is a failure.
Outcome printToPdf(PrintJob& job, const QString& path);
// Every page as drawn, for tests.
std::vector<RecordingCanvas::Page> record(PrintJob& job);
// "Printing failed: <reason>" in a message box, when the outcome failed.
void reportFailure(const Outcome& outcome, QWidget* parent);

// Tests answer the print dialog (true = print; they may set a page range or a
// PDF file on the printer) and see the preview instead of a window (returning
// true to press its Print button).
using PrintDialogHandler = std::function<bool(QPrinter& printer)>;
PrintDialogHandler setPrintDialogHandler(PrintDialogHandler handler);
using PreviewHandler = std::function<bool(QPrinter& printer, const std::function<void(QPrinter&)>& render)>;
PreviewHandler setPreviewHandler(PreviewHandler handler);
}
