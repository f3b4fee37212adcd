#include "PrintPreview.h"
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// The window height at which a whole A4 page shows 8-point text readably.
constexpr int kReadableHeight = 1000;
// A4 in millimetres, and the screen resolution a zoom of 1 stands for.
constexpr double kSheetWidthMm = 210.0, kSheetHeightMm = 297.0;
constexpr double kScreenDpi = 96.0;
constexpr double kZoomStep = 1.25, kZoomMin = 0.1, kZoomMax = 8.0;
// The grey around the sheet.
constexpr int kMargin = 12;

double sheetWidth(double zoom)
{
    return kSheetWidthMm / 25.4 * kScreenDpi * zoom;
}
}

PrintPreviewDialog::PrintPreviewDialog(int pageCount, PagePainter paint, QPointF paperOffset, QWidget* parent)
    : QDialog(parent), m_paint(std::move(paint)), m_offset(paperOffset), m_count(std::max(pageCount, 1))
{
    setWindowTitle(QStringLiteral("Print Preview - Vorna"));
    auto* bar = new QToolBar(this);
    m_page = new QLabel(this);
    m_page->setContentsMargins(8, 0, 8, 0);
    m_sheet = new QLabel;
    m_sheet->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_sheet);

    struct CommandDef { Command id; const char* text; QKeySequence key; };
    const CommandDef commands[] = {
        {Print, "&Print...", QKeySequence::Print},
        {FirstPage, "First Page", QKeySequence(Qt::CTRL | Qt::Key_Home)},
        {PreviousPage, "Previous Page", QKeySequence(Qt::Key_PageUp)},
        {NextPage, "Next Page", QKeySequence(Qt::Key_PageDown)},
        {LastPage, "Last Page", QKeySequence(Qt::CTRL | Qt::Key_End)},
        {ZoomIn, "Zoom In", QKeySequence::ZoomIn},
        {ZoomOut, "Zoom Out", QKeySequence::ZoomOut},
        {FitWidth, "Fit Width", QKeySequence()},
        {FitPage, "Whole Page", QKeySequence()},
        {Close, "&Close", QKeySequence()},
    };
    for (const CommandDef& c : commands) {
        QAction* a = bar->addAction(tr(c.text));
        a->setShortcut(c.key);
        m_actions[c.id] = a;
        if (c.id == LastPage)
            bar->addWidget(m_page);
        if (c.id == Print || c.id == LastPage || c.id == FitPage)
            bar->addSeparator();
    }
    connect(m_actions[FirstPage], &QAction::triggered, this, [this] { goTo(1); });
    connect(m_actions[PreviousPage], &QAction::triggered, this, [this] { goTo(m_current - 1); });
    connect(m_actions[NextPage], &QAction::triggered, this, [this] { goTo(m_current + 1); });
    connect(m_actions[LastPage], &QAction::triggered, this, [this] { goTo(m_count); });
    connect(m_actions[ZoomIn], &QAction::triggered, this, [this] { setZoom(Zoom::Custom, m_zoom * kZoomStep); });
    connect(m_actions[ZoomOut], &QAction::triggered, this, [this] { setZoom(Zoom::Custom, m_zoom / kZoomStep); });
    connect(m_actions[FitWidth], &QAction::triggered, this, [this] { setZoom(Zoom::FitWidth); });
    connect(m_actions[FitPage], &QAction::triggered, this, [this] { setZoom(Zoom::WholePage); });
    connect(m_actions[Print], &QAction::triggered, this, [this] {
        m_print = true;
        accept();
    });
    connect(m_actions[Close], &QAction::triggered, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll);
    // A page fills most of the screen's height, also on a small screen.
    const QRect screen = this->screen()->availableGeometry();
    resize(std::min(900, screen.width() * 9 / 10), std::min(kReadableHeight, screen.height() * 9 / 10));
    layout->activate();
    // Shorter, a whole page draws the rows of a list too small to read: the
    // page then opens at its width, and Whole Page shows it all.
    setZoom(height() < kReadableHeight ? Zoom::FitWidth : Zoom::WholePage);
    updateState();
}

QString PrintPreviewDialog::pageText() const
{
    return m_page->text();
}

void PrintPreviewDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_zoomMode != Zoom::Custom)
        setZoom(m_zoomMode);
}

double PrintPreviewDialog::fittedZoom(Zoom mode) const
{
    // The room inside the scroll area, less the grey border and a scroll bar.
    const QSize room = m_scroll->size() - QSize(2 * kMargin + m_scroll->verticalScrollBar()->sizeHint().width(),
                                                2 * kMargin);
    const double byWidth = room.width() / sheetWidth(1.0);
    if (mode == Zoom::FitWidth)
        return byWidth;
    return std::min(byWidth, room.height() / (sheetWidth(1.0) * kSheetHeightMm / kSheetWidthMm));
}

void PrintPreviewDialog::setZoom(Zoom mode, double factor)
{
    m_zoomMode = mode;
    const double zoom = std::clamp(mode == Zoom::Custom ? factor : fittedZoom(mode), kZoomMin, kZoomMax);
    if (std::abs(zoom - m_zoom) < 1e-9 && m_drawn > 0)
        return;
    m_zoom = zoom;
    redraw();
}

void PrintPreviewDialog::goTo(int page)
{
    page = std::clamp(page, 1, m_count);
    if (page == m_current)
        return;
    m_current = page;
    redraw();
    m_scroll->verticalScrollBar()->setValue(0);
    updateState();
}

void PrintPreviewDialog::redraw()
{
    // The sheet at the zoom, in device pixels for a sharp page on any screen.
    // Devices tell whole dots per inch: the sheet is sized from one, so that
    // the page's scale across and down is exactly the device's.
    const double ratio = devicePixelRatioF();
    const int dpi = std::max(1, int(std::lround(kScreenDpi * m_zoom * ratio)));
    const QSize size(int(std::lround(dpi * kSheetWidthMm / 25.4)), int(std::lround(dpi * kSheetHeightMm / 25.4)));
    QImage sheet(size, QImage::Format_RGB32);
    sheet.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    sheet.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(m_offset * (dpi / 25.4));
        m_paint(painter, m_current);
    }
    ++m_drawn;
    sheet.setDevicePixelRatio(ratio);
    m_sheet->setPixmap(QPixmap::fromImage(sheet));
    m_sheet->setFixedSize(sheet.deviceIndependentSize().toSize() + QSize(2 * kMargin, 2 * kMargin));
}

void PrintPreviewDialog::updateState()
{
    m_page->setText(tr("Page %1 of %2").arg(m_current).arg(m_count));
    m_actions[FirstPage]->setEnabled(m_current > 1);
    m_actions[PreviousPage]->setEnabled(m_current > 1);
    m_actions[NextPage]->setEnabled(m_current < m_count);
    m_actions[LastPage]->setEnabled(m_current < m_count);
}
