#include "PrintJob.h"
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtPrintSupport/QPrinter>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace printing {
namespace {
PrintDialogHandler g_dialog;
PreviewHandler g_preview;

// The preview window: the pages one at a time, with buttons to move between
// them, zoom and print, sized to the screen it opens on.
void runPreviewWindow(QPrinter& printer, const std::function<void(QPrinter&)>& render, QWidget* parent)
{
    QDialog window(parent);
    window.setObjectName(QStringLiteral("PrintPreview"));
    window.setWindowTitle(QStringLiteral("Print Preview - Vorna"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(&window);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* view = new QPrintPreviewWidget(&printer, &window);
    view->setViewMode(QPrintPreviewWidget::SinglePageView);
    view->setZoomMode(QPrintPreviewWidget::FitInView);
    QObject::connect(view, &QPrintPreviewWidget::paintRequested, &window, [&](QPrinter* p) { render(*p); });
    QStyle* st = window.style();
    const auto add = [&](const char* name, QStyle::StandardPixmap icon, const QString& text) {
        QAction* a = bar->addAction(st->standardIcon(icon), text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QAction* print = add("PreviewPrint", QStyle::SP_DialogSaveButton, QStringLiteral("&Print"));
    bar->addSeparator();
    QAction* first = add("PreviewFirst", QStyle::SP_MediaSkipBackward, QStringLiteral("First"));
    QAction* previous = add("PreviewPrevious", QStyle::SP_MediaSeekBackward, QStringLiteral("Previous"));
    auto* page = new QLabel(&window);
    page->setObjectName(QStringLiteral("PreviewPage"));
    page->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(page);
    QAction* next = add("PreviewNext", QStyle::SP_MediaSeekForward, QStringLiteral("Next"));
    QAction* last = add("PreviewLast", QStyle::SP_MediaSkipForward, QStringLiteral("Last"));
    bar->addSeparator();
    QAction* zoomIn = add("PreviewZoomIn", QStyle::SP_ArrowUp, QStringLiteral("Zoom In"));
    QAction* zoomOut = add("PreviewZoomOut", QStyle::SP_ArrowDown, QStringLiteral("Zoom Out"));
    QAction* whole = add("PreviewFit", QStyle::SP_TitleBarMaxButton, QStringLiteral("Whole Page"));
    bar->addSeparator();
    QAction* close = add("PreviewClose", QStyle::SP_DialogCloseButton, QStringLiteral("&Close"));

    const auto showPage = [=] {
        const int n = view->currentPage(), count = view->pageCount();
        page->setText(QStringLiteral("Page %1 of %2").arg(n).arg(count));
        first->setEnabled(n > 1);
        previous->setEnabled(n > 1);
        next->setEnabled(n < count);
        last->setEnabled(n < count);
    };
    const auto go = [=](auto target) {
        return [=] {
            view->setCurrentPage(std::clamp(target(), 1, std::max(1, view->pageCount())));
            showPage();
        };
    };
    QObject::connect(print, &QAction::triggered, &window, [&] {
        // The pages the preview shows go to the printer as they are.
        QPrinter out(QPrinter::HighResolution);
        render(out);
    });
    QObject::connect(first, &QAction::triggered, &window, go([] { return 1; }));
    QObject::connect(previous, &QAction::triggered, &window, go([view] { return view->currentPage() - 1; }));
    QObject::connect(next, &QAction::triggered, &window, go([view] { return view->currentPage() + 1; }));
    QObject::connect(last, &QAction::triggered, &window, go([view] { return view->pageCount(); }));
    QObject::connect(zoomIn, &QAction::triggered, view, [view] { view->zoomIn(); });
    QObject::connect(zoomOut, &QAction::triggered, view, [view] { view->zoomOut(); });
    QObject::connect(whole, &QAction::triggered, view, [view] { view->fitInView(); });
    QObject::connect(close, &QAction::triggered, &window, &QDialog::accept);
    QObject::connect(view, &QPrintPreviewWidget::previewChanged, &window, showPage);
    layout->addWidget(bar);
    layout->addWidget(view, 1);
    // Fits the screen the window opens on, whatever its size.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize size(std::min(900, avail.width() * 9 / 10), avail.height() * 9 / 10);
    window.resize(size);
    window.move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    view->updatePreview();
    showPage();
    window.exec();
}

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
    const int pages = job.prepare();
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
    const int pages = job.prepare();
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
        runPreviewWindow(printer, render, parent);
    }
    job.endPrinting(true);
    return true;
}

bool printToPdf(PrintJob& job, const QString& path)
{
    const int pages = job.prepare();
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
    const int pages = job.prepare();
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
