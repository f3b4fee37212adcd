#include "PrintJob.h"
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QDialog>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace printing {
namespace {
PrintDialogHandler g_dialog;
PreviewHandler g_preview;

void renderPages(PrintJob& job, QPrinter& printer, int pages)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    PainterCanvas canvas(painter);
    for (int p = 1; p <= pages; ++p) {
        if (p > 1)
            printer.newPage();
        painter.save();
        job.printPage(canvas, p, pages);
        painter.restore();
    }
    painter.end();
}
}

PrintDialogHandler setPrintDialogHandler(PrintDialogHandler handler)
{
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

bool print(PrintJob& job, QWidget* parent)
{
    const int pages = job.preparePrinting();
    if (pages <= 0)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    forceA4Portrait(printer);
    bool accepted;
    if (g_dialog) {
        accepted = g_dialog(printer);
    } else {
        QPrintDialog dialog(&printer, parent);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    forceA4Portrait(printer);
    job.beginPrinting(false);
    renderPages(job, printer, pages);
    job.endPrinting(false);
    return true;
}

bool preview(PrintJob& job, QWidget* parent)
{
    const int pages = job.preparePrinting();
    if (pages <= 0)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    forceA4Portrait(printer);
    job.beginPrinting(true);
    const auto render = [&](QPrinter& p) {
        forceA4Portrait(p);
        renderPages(job, p, pages);
    };
    if (g_preview) {
        g_preview(printer, render);
    } else {
        QDialog window(parent);
        window.setWindowTitle(QStringLiteral("Print Preview - Vorna"));
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new QToolBar;
        auto* view = new QPrintPreviewWidget(&printer);
        QObject::connect(view, &QPrintPreviewWidget::paintRequested, &window, [&](QPrinter* p) { render(*p); });
        QObject::connect(bar->addAction(QObject::tr("Print")), &QAction::triggered, &window, [&] {
            // The pages the preview shows go to the printer as they are.
            QPrinter out(QPrinter::HighResolution);
            render(out);
        });
        QObject::connect(bar->addAction(QObject::tr("Zoom In")), &QAction::triggered, view, [view] { view->zoomIn(); });
        QObject::connect(bar->addAction(QObject::tr("Zoom Out")), &QAction::triggered, view, [view] { view->zoomOut(); });
        QObject::connect(bar->addAction(QObject::tr("Close")), &QAction::triggered, &window, &QDialog::accept);
        layout->addWidget(bar);
        layout->addWidget(view);
        window.resize(900, 1000);
        window.exec();
    }
    job.endPrinting(true);
    return true;
}

bool printToPdf(PrintJob& job, const QString& path)
{
    const int pages = job.preparePrinting();
    if (pages <= 0)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    forceA4Portrait(printer);
    job.beginPrinting(false);
    renderPages(job, printer, pages);
    job.endPrinting(false);
    return true;
}

std::vector<RecordingCanvas::Page> record(PrintJob& job)
{
    const int pages = job.preparePrinting();
    if (pages <= 0)
        return {};
    RecordingCanvas canvas;
    job.beginPrinting(false);
    for (int p = 1; p <= pages; ++p) {
        canvas.newPage();
        job.printPage(canvas, p, pages);
    }
    job.endPrinting(false);
    return canvas.pages();
}
}
