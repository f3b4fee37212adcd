#pragma once
#include "CmdUI.h"
#include "Messages.h"
#include <QtWidgets/QWidget>

class QKeyEvent;


// One of the main frame's six views. The frame talks to it only through
// private messages and the command hooks below.
class CViewBase : public QWidget, public CMsgTarget {
    Q_OBJECT
public:
    explicit CViewBase(QWidget* parent = nullptr);

    // The frame's messages; the default answers 0.
    LRESULT SendMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0) override;
    virtual LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam);

    // Ribbon commands routed to the active view first. OnCommand returns
    // false for a command the view does not handle.
    virtual bool OnCommand(int id) { return false; }
    virtual void OnUpdateCommand(CCmdUI& cmd) {}
    // Key-downs of Enter that reach the frame are offered here first; a view
    // that translates them into a command returns true.
    virtual bool PreTranslateKey(QKeyEvent* event) { return false; }

    // The detail control of this view's docking pane (list or calendar).
    QWidget* m_pPaneList = nullptr;

    // A view reads its rows the first time it is shown (the frame also asks
    // just before it switches to a view), not when the frame makes it: start-up
    // reads only the view it shows. A request to reload a view that was never
    // loaded waits for that first showing.
    void EnsureLoaded();
    bool isLoaded() const { return m_bLoaded; }

protected:
    // The first load.
    virtual void OnFirstLoad() {}
    // A load the view makes itself also counts as its first.
    void markLoaded() { m_bLoaded = true; }
    void showEvent(QShowEvent* event) override;

    // Sets the main window's title.
    void SetFrameTitle(const QString& title);
    // Tells the frame how many rows the list holds, while this view is the one shown;
    // no figure while its list could not be read.
    LRESULT ReportListCount(int kind, int count);
    // The last read of the list failed: what it shows is not what is stored.
    bool m_bListUnread = false;

private:
    bool m_bLoaded = false;
};
