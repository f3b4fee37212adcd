#pragma once
#include "DbFixture.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "Profile.h"
#include "RibbonBar.h"
#include <QtWidgets/QTabBar>
#include <QtTest/QTest>

// A shown main frame on a clean profile, as after start-up.
class FrameHost {
public:
    FrameHost()
    {
        theApp.m_bStarting = false;
        frame = new CMainFrame;
        created = frame->Create();
        frame->show();
    }
    ~FrameHost()
    {
        delete frame;
    }
    // Clicks the category's tab, as a user would.
    void clickCategory(int index)
    {
        QTabBar* tabs = frame->ribbon()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }
    CMainFrame* frame;
    bool created;
};
