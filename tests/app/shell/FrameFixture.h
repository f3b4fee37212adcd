#pragma once
#include "DbFixture.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "Profile.h"
#include "RibbonBar.h"
#include <QtWidgets/QTabBar>
#include <QtTest/QTest>
#include <memory>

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

// A frame on a database: the program works on the test's session, on a
// profile cleared before and after; the frame, once started, goes first.
class FrameDbTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ClearProfile();
        theApp.m_session = m_session;
    }
    void TearDown() override
    {
        host.reset();
        theApp.m_session = Session();
        ClearProfile();
        EngineTest::TearDown();
    }
    std::unique_ptr<FrameHost> host;
};
