/*
 * Runs a print job to a printer, a preview window, a PDF file or a recording canvas. Each entry
 * point first asks the job for its page count and returns NothingToPrint when it is zero or less.
 * Drawing happens between beginPrinting and endPrinting, whose argument is true only for the
 * preview. renderPages draws the chosen pages on one PainterCanvas, resetting it before each page.
 * The two handlers, when set, take the place of the Qt print dialog and the preview window.
 */
#include "PrintJob.h"
#include "MessageBox.h"
#include "PrintPreview.h"
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

namespace printing {
namespace {
// When set, it is called with the printer instead of showing QPrintDialog, and its result says
// whether printing goes on.
PrintDialogHandler g_dialog;
// When set, it gets the printer and a function that renders every page, and returns whether print
// was pressed.
PreviewHandler g_preview;

// Collecting and counting may read much: a wait cursor meanwhile, and only then.
int prepare(PrintJob& job)
{
    // Only a QGuiApplication has an override cursor; without one the job is prepared with no
    // cursor change.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const int pages = job.preparePrinting();
    if (gui)
        QGuiApplication::restoreOverrideCursor();
    return pages;
}

Outcome failure(const QString& reason)
{
    return {Outcome::Failed, reason};
}

// A file printer opens its file only when painting starts, and says nothing of
// why it could not: try the file first, for a reason the user can act on.
QString checkOutputFile(const QString& path)
{
    // Opening for writing creates or truncates the file; it is closed at once so the printer can
    // open it itself.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    file.close();
    return {};
}

// Pages first..last of a job of `pages` pages.
Outcome renderPages(PrintJob& job, QPrinter& printer, int pages, int first, int last)
{
    // Only a PDF printer with a file name is checked; a printer that is not writing a file skips
    // this.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        if (const QString why = checkOutputFile(printer.outputFileName()); !why.isEmpty())
            return failure(why);
    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString name = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        return failure(QStringLiteral("the printer %1 could not be opened").arg(name));
    }
    PainterCanvas canvas(painter);
    for (int p = first; p <= last; ++p) {
        // The first page is already open after begin, so newPage is asked for only from the second
        // page on.
        if (p > first && !printer.newPage()) {
            painter.end();
            return failure(QStringLiteral("the printer %1 refused a new page").arg(printer.printerName()));
        }
        // save and restore keep painter state set by one page from reaching the next, and reset
        // does the same for the canvas.
        painter.save();
        canvas.reset();
        job.printPage(canvas, p, pages);
        painter.restore();
    }
    // end can succeed while the printer is in its error state, so both are checked.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return failure(QStringLiteral("the printer %1 reported an error").arg(printer.printerName()));
    return {};
}
}

PrintDialogHandler setPrintDialogHandler(PrintDialogHandler handler)
{
    // The swap hands back the previous handler, so a caller can put it back later.
    std::swap(g_dialog, handler);
    return handler;
}

PreviewHandler setPreviewHandler(PreviewHandler handler)
{
    std::swap(g_preview, handler);
    return handler;
}

void forceA4Portrait(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
}

Outcome print(PrintJob& job, QWidget* parent)
{
    const int pages = prepare(job);
    if (pages <= 0)
        return {Outcome::NothingToPrint, {}};
    QPrinter printer(QPrinter::HighResolution);
    forceA4Portrait(printer);
    // With from and to cleared, a fromPage of 0 after the dialog means no range was chosen.
    printer.setFromTo(0, 0);
    bool accepted;
    if (g_dialog) {
        accepted = g_dialog(printer);
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, pages);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, pages > 1);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return {Outcome::Cancelled, {}};
    int first = 1, last = pages;
    // The range is clamped to the job: with 5 pages, 3 to 0 prints 3..5, and 7 to 9 prints 5..5.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage(), 1, pages);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages, first, pages);
    }
    // The user's paper and orientation give way to the page the layouts are made for.
    forceA4Portrait(printer);
    job.beginPrinting(false);
    const Outcome result = renderPages(job, printer, pages, first, last);
    job.endPrinting(false);
    return result;
}

Outcome preview(PrintJob& job, QWidget* parent, const std::function<Outcome()>& onPrint)
{
    const int pages = prepare(job);
    if (pages <= 0)
        return {Outcome::NothingToPrint, {}};
    QPrinter printer(QPrinter::HighResolution);
    forceA4Portrait(printer);
    job.beginPrinting(true);
    // The preview handler calls this to draw all pages on its printer; the render outcome is not
    // used.
    const auto render = [&](QPrinter& p) {
        forceA4Portrait(p);
        renderPages(job, p, pages, 1, pages);
    };
    bool printPressed;
    if (g_preview) {
        printPressed = g_preview(printer, render);
    } else {
        // Only the page on show is drawn, as the printer would draw it.
        const auto paintPage = [&](QPainter& painter, int page) {
            PainterCanvas canvas(painter);
            painter.save();
            canvas.reset();
            job.printPage(canvas, page, pages);
            painter.restore();
        };
        // The printable area's top-left corner in millimetres is passed to the preview window as
        // its offset.
        const QPointF offset = printer.pageLayout().paintRect(QPageLayout::Millimeter).topLeft();
        PrintPreviewDialog window(pages, paintPage, offset, parent);
        window.exec();
        printPressed = window.printRequested();
    }
    job.endPrinting(true);
    if (!printPressed)
        return {Outcome::Previewed, {}};
    // Without onPrint, print runs afresh: the job is prepared again and the print dialog is shown.
    return onPrint ? onPrint() : print(job, parent);
}

Outcome printToPdf(PrintJob& job, const QString& path)
{
    const int pages = prepare(job);
    if (pages <= 0)
        return {Outcome::NothingToPrint, {}};
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    forceA4Portrait(printer);
    job.beginPrinting(false);
    const Outcome result = renderPages(job, printer, pages, 1, pages);
    job.endPrinting(false);
    return result;
}

std::vector<RecordingCanvas::Page> record(PrintJob& job)
{
    // No wait cursor here; every page from 1 on gets a fresh recorded page and a reset canvas.
    const int pages = job.preparePrinting();
    if (pages <= 0)
        return {};
    RecordingCanvas canvas;
    job.beginPrinting(false);
    for (int p = 1; p <= pages; ++p) {
        canvas.newPage();
        canvas.reset();
        job.printPage(canvas, p, pages);
    }
    job.endPrinting(false);
    return canvas.pages();
}

void reportFailure(const Outcome& outcome, QWidget* parent)
{
    // Only a failed outcome shows a message; cancelled or previewed jobs stay silent.
    if (outcome.failed())
        ShowMessage(QStringLiteral("Printing failed: %1").arg(outcome.error), MsgIcon::Error, MsgButtons::Ok, parent);
}
}
