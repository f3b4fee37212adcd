#pragma once
#include <QtWidgets/QDialog>
#include <functional>

class QAction;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;

// The print preview window: moves between pages, zooms, and closes either
// with Close or with Print (printRequested), which its caller then runs.
class PrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    enum Command { FirstPage, PreviousPage, NextPage, LastPage, ZoomIn, ZoomOut, FitWidth, FitPage, Print, Close };

    PrintPreviewDialog(QPrinter& printer, std::function<void(QPrinter&)> render, QWidget* parent = nullptr);
    QAction* action(Command c) const { return m_actions[c]; }
    QPrintPreviewWidget* view() const { return m_view; }
    int currentPage() const;
    int pageCount() const;
    QString pageText() const;
    bool printRequested() const { return m_print; }

private:
    void updateState();
    QPrintPreviewWidget* m_view;
    QLabel* m_page;
    QAction* m_actions[Close + 1] = {};
    bool m_print = false;
};
