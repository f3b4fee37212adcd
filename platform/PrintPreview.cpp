#include "PrintPreview.h"
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace {
// The window height at which a whole A4 page shows 8-point text readably.
constexpr int kReadableHeight = 1000;
}

PrintPreviewDialog::PrintPreviewDialog(QPrinter& printer, std::function<void(QPrinter&)> render, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Print Preview - Vorna"));
    auto* bar = new QToolBar(this);
    m_view = new QPrintPreviewWidget(&printer, this);
    m_page = new QLabel(this);
    m_page->setContentsMargins(8, 0, 8, 0);
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, [render](QPrinter* p) { render(*p); });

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
    const auto go = [this](int page) {
        m_view->setCurrentPage(page);
        updateState();
    };
    connect(m_actions[FirstPage], &QAction::triggered, this, [go] { go(1); });
    connect(m_actions[PreviousPage], &QAction::triggered, this, [this, go] { go(currentPage() - 1); });
    connect(m_actions[NextPage], &QAction::triggered, this, [this, go] { go(currentPage() + 1); });
    connect(m_actions[LastPage], &QAction::triggered, this, [this, go] { go(pageCount()); });
    connect(m_actions[ZoomIn], &QAction::triggered, m_view, [this] { m_view->zoomIn(); });
    connect(m_actions[ZoomOut], &QAction::triggered, m_view, [this] { m_view->zoomOut(); });
    connect(m_actions[FitWidth], &QAction::triggered, m_view, &QPrintPreviewWidget::fitToWidth);
    connect(m_actions[FitPage], &QAction::triggered, m_view, &QPrintPreviewWidget::fitInView);
    connect(m_actions[Print], &QAction::triggered, this, [this] {
        m_print = true;
        accept();
    });
    connect(m_actions[Close], &QAction::triggered, this, &QDialog::reject);
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewDialog::updateState);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(m_view);
    // A page fills most of the screen's height, also on a small screen.
    const QRect screen = this->screen()->availableGeometry();
    resize(std::min(900, screen.width() * 9 / 10), std::min(kReadableHeight, screen.height() * 9 / 10));
    // Shorter, a whole page draws the rows of a list too small to read: the
    // page then opens at its width, and Whole Page shows it all.
    if (height() < kReadableHeight)
        m_view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    // Lay the pages out now, so the page count is known before the window shows.
    m_view->updatePreview();
    updateState();
}

int PrintPreviewDialog::currentPage() const
{
    return m_view->currentPage();
}

int PrintPreviewDialog::pageCount() const
{
    return m_view->pageCount();
}

QString PrintPreviewDialog::pageText() const
{
    return m_page->text();
}

void PrintPreviewDialog::updateState()
{
    const int page = currentPage(), count = pageCount();
    m_page->setText(tr("Page %1 of %2").arg(page).arg(count));
    m_actions[FirstPage]->setEnabled(page > 1);
    m_actions[PreviousPage]->setEnabled(page > 1);
    m_actions[NextPage]->setEnabled(page < count);
    m_actions[LastPage]->setEnabled(page < count);
}
