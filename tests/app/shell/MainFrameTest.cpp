/*
 * Tests of the main frame, driven through a FrameHost fixture that builds a frame over a cleared
 * profile with US English as the default locale. Tests act on the frame by clicking ribbon
 * categories, triggering ribbon actions, sending window messages through SendToMainFrame, or
 * calling OnTimer and OnCommand directly. They read results from the visible views and panes, the
 * status-bar count pane, timers, the profile, and recorders that capture messages and opened
 * addresses in place of dialogs and a browser. Application-wide state set by a test is undone in
 * TearDown (the command table) or at the end of that test (hooks, flags). Several tests reset the
 * host to destroy the frame, since that is when placement, style and list columns reach the
 * profile.
 */
#include "FrameFixture.h"
#include "EventLoopHelpers.h"
#include "AgendaView.h"
#include "AppDialog.h"
#include "AnaMovBar.h"
#include "AnagraficheView.h"
#include "AppLook.h"
#include "ArticoliListModel.h"
#include "ArticoliView.h"
#include "CommandIds.h"
#include "DialogGuard.h"
#include "FattureView.h"
#include "../online/HttpTestServer.h"
#include "InfoDlg.h"
#include "InfoPopup.h"
#include "ListViewBase.h"
#include "LocaleProvider.h"
#include "MovimentiView.h"
#include "News.h"
#include "PaneBase.h"
#include "ProfileKeys.h"
#include "RibbonTable.h"
#include "OnlineServices.h"
#include "UpdateCheck.h"
#include "WebLinks.h"
#include <QtGui/QAction>
#include <QtGui/QDesktopServices>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

namespace {
// Takes the addresses the program opens, in place of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Each URL handed to open, as a string and in order of arrival; the help test compares it with
    // the two expected pages.
    QStringList opened;
public slots:
    // QDesktopServices::setUrlHandler names this slot by the string "open", so the slot's name and
    // its single QUrl parameter must stay as they are for the handler to be found.
    void open(const QUrl& url) { opened << url.toString(); }
};
}

// Each test gets a new frame; the raw frame pointer is owned by host and is valid only until host
// is reset.
class MainFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clearing first keeps placement, style or pane settings saved by an earlier test from
        // shaping this frame.
        ClearProfile();
        // The expected English texts, and the comma grouping in counts such as "12,345", depend on
        // this default locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        host = std::make_unique<FrameHost>();
        // Asserting here ends the test at once if the frame could not be built, before any test
        // body touches frame.
        ASSERT_TRUE(host->created);
        frame = host->frame;
    }
    void TearDown() override
    {
        // The frame is destroyed before the profile is cleared, because destroying it writes
        // settings; clearing first would leave them behind for the next test.
        host.reset();
        QLocale::setDefault(QLocale::c());
        // Handlers installed by a test capture its locals by reference; clearing the table keeps
        // them from running, or enabling commands, once the test is over.
        theApp.m_commands.clear();
        ClearProfile();
    }
    // Text of the status-bar pane that shows the active list's count, read by the count and status
    // tests.
    QString status() const { return frame->statusCountPane()->text(); }
    // Views load when first shown: a reload reaches only those that did.
    void showEveryView()
    {
        // Going from the last category down to 0 shows and loads every view once and ends with the
        // items view on show, as after start-up.
        for (int k = VIEW_COUNT - 1; k >= 0; --k)
            host->clickCategory(k);
    }
    std::unique_ptr<FrameHost> host;
    CMainFrame* frame = nullptr;
};

// Checks the six category names in order, the enabled state of commands, and the F3 shortcut of
// the add-item command.
TEST_F(MainFrameTest, TheRibbonHasTheSixCategoriesAndDisablesUnbuiltCommands)
{
    CRibbonBar* ribbon = frame->ribbon();
    ASSERT_EQ(ribbon->categoryCount(), 6);
    const QStringList names{"Warehouse", "Movements / Invoices", "Other Invoices", "Orders", "Registry", "Diary"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ribbon->categoryName(i), names[i]);
    // With this flag set, a category's index is the index of its view;
    // AnOutOfRangeCategoryIsIgnored clears it to shift the mapping by one.
    EXPECT_TRUE(frame->m_bFirstCategoryAtZero);

    // Enabled states are read after UpdateCommandUI; the test calls it again once a handler is
    // installed, so a new handler takes effect there.
    frame->UpdateCommandUI();
    EXPECT_FALSE(ribbon->actions(ID_BACKUP_DATI).front()->isEnabled());
    EXPECT_FALSE(ribbon->actions(ID_VIEW_DATAZ).front()->isEnabled());
    EXPECT_TRUE(ribbon->actions(ID_VIEW_MOVARTBAR).front()->isEnabled());
    EXPECT_TRUE(ribbon->actions(ID_UPDATE).front()->isEnabled());
    EXPECT_EQ(ribbon->actions(ID_ADD_ARTICOLO).front()->shortcut(), QKeySequence(Qt::Key_F3));
    // An application command is enabled once something handles it.
    int runs = 0;
    // A handler in theApp.m_commands is a pair of a function to run and a second member, left
    // empty here.
    theApp.m_commands[ID_VIEW_DATAZ] = {[&] { ++runs; }, {}};
    frame->UpdateCommandUI();
    // Only once the handler exists does the action become enabled; triggering it must run the
    // function exactly once.
    ASSERT_TRUE(ribbon->actions(ID_VIEW_DATAZ).front()->isEnabled());
    ribbon->actions(ID_VIEW_DATAZ).front()->trigger();
    EXPECT_EQ(runs, 1);
    // A disabled command does nothing even when sent directly.
    frame->OnCommand(ID_BACKUP_DATI);
}

TEST_F(MainFrameTest, EveryRibbonCommandOfTheTableIsOnItsCategory)
{
    // Walks the whole ribbon command table, so a new table entry is covered without changing the
    // test.
    for (const ribbon::Command& c : ribbon::commands()) {
        SCOPED_TRACE(c.symbol);
        bool found = false;
        for (QAction* a : frame->ribbon()->actions(c.id))
            found = found || (a->data().toInt() == c.category && a->text() == QString::fromUtf8(c.text));
        EXPECT_TRUE(found);
        // Only commands without the SubItem flag are required to have a button of their own on
        // their category.
        if (!(c.flags & ribbon::SubItem)) {
            EXPECT_NE(frame->ribbon()->button(c.category, c.id), nullptr);
        }
    }
}

TEST_F(MainFrameTest, SwitchingCategoriesShowsTheViewItsPaneAndTitle)
{
    struct Case { const char* title; const char* status; };
    const Case cases[] = {
        {"Stock - Vorna", "Number of items in the list: 0"},
        {"Stock Movement - Vorna", "Number of movements in the list: 0"},
        {"Invoices - Vorna", "Number of invoices in the list: 0"},
        {"Orders - Vorna", "Number of orders in the list: 0"},
        {"Registry - Vorna", "Number of registry items in the list: 0"},
        {"Diary - Vorna", "Events calendar"},
    };
    // Starting at 1 makes the first click a real switch away from the items view shown at
    // start-up; ending at 0 covers a return to it.
    for (int k : {1, 2, 3, 4, 5, 0}) {
        SCOPED_TRACE(k);
        host->clickCategory(k);
        EXPECT_EQ(frame->activeView(), k);
        EXPECT_TRUE(frame->view(k)->isVisible());
        for (int i = 0; i < 6; ++i) {
            // Exactly one pane is visible, the one whose index matches the active category.
            EXPECT_EQ(frame->pane(i)->isVisible(), i == k) << "pane " << i;
            if (i != k) {
                EXPECT_FALSE(frame->view(i)->isVisible());
            }
        }
        EXPECT_EQ(frame->windowTitle(), QString::fromUtf8(cases[k].title));
        // With no database every list is empty, so each count reads 0; the diary shows a fixed
        // caption instead of a count.
        EXPECT_EQ(status(), QString::fromUtf8(cases[k].status));
    }
}

TEST_F(MainFrameTest, PanesFollowTheirVisibilitySettings)
{
    // Hidden with its command: stays hidden when its category comes back.
    host->clickCategory(1);
    ASSERT_TRUE(frame->pane(1)->isVisible());
    // Triggering the command toggles the pane and stores the choice as 0 in the profile at once,
    // not only on exit.
    frame->ribbon()->actions(ID_VIEW_MOVROWBAR).front()->trigger();
    EXPECT_FALSE(frame->pane(1)->isVisible());
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::MovRowBar, -1), 0);
    // The checked state of the command follows the pane only after UpdateCommandUI.
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->ribbon()->actions(ID_VIEW_MOVROWBAR).front()->isChecked());
    // Leaving the category and coming back must honour the stored 0 and keep the pane hidden.
    host->clickCategory(0);
    host->clickCategory(1);
    EXPECT_FALSE(frame->pane(1)->isVisible());
    // Shown again with the command: remembered as 1.
    frame->ribbon()->actions(ID_VIEW_MOVROWBAR).front()->trigger();
    EXPECT_TRUE(frame->pane(1)->isVisible());
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::MovRowBar, -1), 1);

    // The pane's own close button writes 0; a switch's hide writes nothing.
    host->clickCategory(5);
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::MovRowBar, -1), 1);
    ASSERT_TRUE(frame->pane(5)->isVisible());
    // Closing the pane itself is a user choice and writes 0 under the diary pane's own key, which
    // then keeps it hidden after a round trip.
    frame->pane(5)->close();
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::CalAppBar, -1), 0);
    host->clickCategory(0);
    host->clickCategory(5);
    EXPECT_FALSE(frame->pane(5)->isVisible());
}

TEST_F(MainFrameTest, OnlyTheRegistryPaneIsMarkedShownAndSavesItsColumns)
{
    // Panes 1 to 4 are list panes; frame->pane returns the base type, hence the cast.
    auto listPane = [&](int k) { return static_cast<CListPane*>(frame->pane(k)); };
    host->clickCategory(4);
    host->clickCategory(0);
    // Categories 1 to 3 are never shown in this test, so only the registry pane, shown once and
    // then left, has m_bShown set.
    EXPECT_TRUE(listPane(4)->m_bShown);
    for (int k : {1, 2, 3})
        EXPECT_FALSE(listPane(k)->m_bShown) << k;
    // Column keys are taken before the frame is destroyed, since the panes go with it.
    const QString anaKey = listPane(4)->columnKey(0);
    const QString ordKey = listPane(3)->columnKey(0);
    // Destroying the frame is when a shown list pane writes its columns; the orders pane, never
    // shown, must write none.
    host.reset();
    EXPECT_TRUE(Profile::contains(keys::List, anaKey.toLatin1().constData()));
    EXPECT_FALSE(Profile::contains(keys::List, ordKey.toLatin1().constData()));
}

TEST_F(MainFrameTest, AnOutOfRangeCategoryIsIgnored)
{
    host->clickCategory(2);
    // With the flag cleared, the frame maps category k to view k - 1, so the click on category 0
    // names view -1.
    frame->m_bFirstCategoryAtZero = false;   // as if the ribbon had an extra first category
    host->clickCategory(0);                   // names view -1
    // The out-of-range view is ignored: the invoices view and its pane stay as they were.
    EXPECT_EQ(frame->activeView(), 2);
    EXPECT_TRUE(frame->pane(2)->isVisible());
}

TEST_F(MainFrameTest, RefreshViewReachesOnlyTheNamedView)
{
    // A reload reaches only loaded views, so every view is shown first for the counts to move.
    showEveryView();
    // Views 0 to 4 are list views with a reload counter; view 5 is the diary and is left out.
    auto reloads = [&](int k) { return static_cast<CListViewBase*>(frame->view(k))->reloadCount(); };
    std::vector<int> before;
    for (int k = 0; k < 5; ++k)
        before.push_back(reloads(k));
    // Out-of-range view numbers answer 0 and reload nothing.
    EXPECT_EQ(SendToMainFrame(WM_REFRESH_VIEW, 6, 0), 0);
    EXPECT_EQ(SendToMainFrame(WM_REFRESH_VIEW, -1, 0), 0);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(reloads(k), before[k]);
    EXPECT_EQ(SendToMainFrame(WM_REFRESH_VIEW, 2, 0), 0);   // the invoices view ignores it
    EXPECT_EQ(reloads(2), before[2]);
    // A view that handles the refresh answers 1 and reloads once.
    EXPECT_EQ(SendToMainFrame(WM_REFRESH_VIEW, 0, 0), 1);
    EXPECT_EQ(reloads(0), before[0] + 1);
    EXPECT_EQ(SendToMainFrame(WM_REFRESH_VIEW, 4, 0), 1);
    EXPECT_EQ(reloads(4), before[4] + 1);
    // A refresh that names one party reaches the registry without a reload.
    EXPECT_EQ(SendToMainFrame(WM_REFRESH_VIEW, 4, 12345), 1);
    EXPECT_EQ(reloads(4), before[4] + 1);
}

TEST_F(MainFrameTest, ViewsLoadWhenFirstShownAndNotBefore)
{
    // Both casts rely on the fixed view order: the registry is a list view and the diary an agenda
    // view.
    auto* registry = static_cast<CListViewBase*>(frame->view(VIEW_ANAGRAFICHE));
    auto* diary = static_cast<CAgendaView*>(frame->view(VIEW_AGENDA));
    // Start-up shows the items view only.
    EXPECT_TRUE(frame->view(VIEW_ARTICOLI)->isLoaded());
    // Every view after the items view must still be unloaded right after start-up.
    for (int k = VIEW_ARTICOLI + 1; k < VIEW_COUNT; ++k)
        EXPECT_FALSE(frame->view(k)->isLoaded()) << k;
    EXPECT_EQ(diary->loadCount(), 0);
    // A reload asked of a view never shown waits for its first showing.
    EXPECT_EQ(SendToMainFrame(WM_REFRESH_ALL_VIEWS), 1);
    EXPECT_EQ(SendToMainFrame(WM_REFRESH_VIEW, VIEW_ANAGRAFICHE, 0), 1);
    EXPECT_FALSE(registry->isLoaded());
    EXPECT_EQ(diary->loadCount(), 0);

    // The first showing loads the registry; the diary stays unloaded until it is shown itself.
    host->clickCategory(VIEW_ANAGRAFICHE);
    EXPECT_TRUE(registry->isLoaded());
    EXPECT_FALSE(diary->isLoaded());
    host->clickCategory(VIEW_AGENDA);
    EXPECT_EQ(diary->loadCount(), 1);
    // Leaving the diary and showing another view must not load the diary again; its load count
    // stays 1.
    host->clickCategory(VIEW_ANAGRAFICHE);   // shown again: no second first load
    EXPECT_EQ(diary->loadCount(), 1);
}

TEST_F(MainFrameTest, RefreshAllViewsReloadsEveryView)
{
    // Every view is shown first so that all are loaded and each responds to the refresh.
    showEveryView();
    auto* diary = static_cast<CAgendaView*>(frame->view(5));
    const int diaryLoads = diary->loadCount();
    std::vector<int> before;
    for (int k = 0; k < 5; ++k)
        before.push_back(static_cast<CListViewBase*>(frame->view(k))->reloadCount());
    // One refresh-all message adds one reload to each list view and one load to the diary.
    EXPECT_EQ(SendToMainFrame(WM_REFRESH_ALL_VIEWS), 1);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(static_cast<CListViewBase*>(frame->view(k))->reloadCount(), before[k] + 1);
    EXPECT_EQ(diary->loadCount(), diaryLoads + 1);
    // Calling the application's RefreshAllViews must add exactly one more diary load, as the
    // message did.
    theApp.RefreshAllViews();   // the application's hook goes the same way
    EXPECT_EQ(diary->loadCount(), diaryLoads + 2);
}

TEST_F(MainFrameTest, ListCountTexts)
{
    // kind is WM_SET_LIST_COUNT's wParam and is not a view index: 1 items, 2 movements, 3 orders,
    // 4 invoices, 5 registry, 7 diary.
    struct Case { int kind; qintptr count; const char* text; };
    const Case cases[] = {
        {1, 12345, "Number of items in the list: 12,345"},
        {2, 3, "Number of movements in the list: 3"},
        {3, 1000, "Number of orders in the list: 1,000"},
        {4, 0, "Number of invoices in the list: 0"},
        {5, 250, "Number of registry items in the list: 250"},
        {7, 99, "Events calendar"},
        // A list that could not be read has no count; the diary never has one.
        {2, kUnknownListCount, ""},
        {7, kUnknownListCount, "Events calendar"},
    };
    // Pins the locale for this scope, so grouping follows US English: 12345 shows as "12,345" and
    // 1000 as "1,000".
    LocaleProvider::Pinned english(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases) {
        // Each message answers 1 whatever the kind; an unknown count clears the text for a list,
        // while the diary keeps its caption even when a count is given.
        EXPECT_EQ(SendToMainFrame(WM_SET_LIST_COUNT, c.kind, c.count), 1);
        EXPECT_EQ(status(), QString::fromUtf8(c.text));
    }
    // The company's grouping separator wins over the user's locale.
    Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral("."));
    EXPECT_EQ(SendToMainFrame(WM_SET_LIST_COUNT, 1, 12345), 1);
    EXPECT_EQ(status(), QStringLiteral("Number of items in the list: 12.345"));
    Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral("'"));
    EXPECT_EQ(SendToMainFrame(WM_SET_LIST_COUNT, 5, 1234567), 1);
    EXPECT_EQ(status(), QStringLiteral("Number of registry items in the list: 1'234'567"));
}

TEST_F(MainFrameTest, TheStatusBarSpeaksOfTheViewOnShow)
{
    // Expected status texts, indexed by view number.
    const char* const texts[] = {"Number of items in the list: 0", "Number of movements in the list: 0",
                                 "Number of invoices in the list: 0", "Number of orders in the list: 0",
                                 "Number of registry items in the list: 0", "Events calendar"};
    // Right after start the items view has replaced the start-up text.
    EXPECT_EQ(status(), QString::fromLatin1(texts[0]));
    for (int k : {0, 5, 4, 2}) {
        SCOPED_TRACE(k);
        host->clickCategory(k);
        // The company data (or a wizard, or a dialog) reloads every view: each
        // reports while it reloads, the last one the orders view.
        theApp.RefreshAllViews();
        EXPECT_EQ(status(), QString::fromLatin1(texts[k]));
        // A view reloading behind the one on show says nothing.
        static_cast<CListViewBase*>(frame->view(k == 3 ? 1 : 3))->Reload();
        EXPECT_EQ(status(), QString::fromLatin1(texts[k]));
    }
}

TEST_F(MainFrameTest, HelpAnswersOnEveryViewEvenWithoutAManual)
{
    frame->UpdateCommandUI();
    // Each category has its own help action, found by the category number in its data.
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        host->clickCategory(k);
        frame->UpdateCommandUI();
        QAction* help = nullptr;
        for (QAction* a : frame->ribbon()->actions(ID_HELP))
            if (a->data().toInt() == k)
                help = a;
        ASSERT_TRUE(help);
        EXPECT_TRUE(help->isEnabled());
        EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
        // A fresh install: the manual the program ships with.
        QStringList opened;
        // SetWebOpener returns the opener it replaces, and that one is put back right after the
        // trigger so later code opens addresses as before.
        const WebOpener previous = SetWebOpener([&](const QString& a) { opened << a; });
        MessageRecorder messages;
        help->trigger();
        SetWebOpener(previous);
        // With no help address in the profile, help opens one address under the shipped manual's
        // prefix and shows no message.
        EXPECT_TRUE(messages.messages.empty());
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].startsWith("https://www.dorvane.com/vorna/manual/")) << opened[0].toStdString();
    }
    // With an address: the view's own page, or a word when no browser answers.
    Profile::writeString(keys::Settings, keys::HelpUrl, "https://manual.example/vorna");
    UrlCatcher catcher;
    // https addresses opened through QDesktopServices go to catcher's open slot until the handler
    // is unset.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    host->clickCategory(0);
    frame->OnCommand(ID_HELP);
    host->clickCategory(5);
    frame->OnCommand(ID_HELP);
    // The handler is removed before the next help call, so that call goes to the platform.
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.opened, (QStringList{"https://manual.example/vorna/items.html",
                                           "https://manual.example/vorna/diary.html"}));
    MessageRecorder messages;
    // With no browser, the frame shows one message that includes the page's address.
    frame->OnCommand(ID_HELP);   // the offscreen platform has no browser
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("https://manual.example/vorna/diary.html"));
}

TEST_F(MainFrameTest, EveryStyleKeepsTextLegibleAndDisabledFieldsGreyed)
{
    // WCAG contrast of two colours.
    const auto contrast = [](const QColor& a, const QColor& b) {
        const auto lum = [](const QColor& c) {
            // Converts a 0..1 gamma-encoded channel to linear light: 0.5 gives about 0.214, while
            // values at or under 0.03928 are divided by 12.92.
            const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
        };
        const double x = lum(a), y = lum(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    // Every look id from 205 to 219 is checked; ids without an entry of their own fall back to
    // another look, as VisualStylesLookDistinct shows.
    for (int id = 205; id <= 219; ++id) {
        SCOPED_TRACE(id);
        const QPalette p = AppLookFor(id).palette;
        // Pane titles and the status bar stand on the window colour.
        EXPECT_GE(contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)), 4.5);
        EXPECT_GE(contrast(p.color(QPalette::Text), p.color(QPalette::Base)), 4.5);
        EXPECT_GE(contrast(p.color(QPalette::ButtonText), p.color(QPalette::Button)), 4.5);
        // Disabled fields must differ from active ones in both background and text, and still
        // reach a ratio of 2.5.
        EXPECT_NE(p.color(QPalette::Disabled, QPalette::Base), p.color(QPalette::Active, QPalette::Base));
        EXPECT_NE(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Active, QPalette::Text));
        EXPECT_GE(contrast(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Disabled, QPalette::Base)), 2.5);
        EXPECT_GE(contrast(p.color(QPalette::Disabled, QPalette::WindowText), p.color(QPalette::Window)), 2.5);
    }
}

TEST_F(MainFrameTest, RelayedMessagesReturnTheViewsResult)
{
    // No database: the movement cannot be read.
    EXPECT_EQ(SendToMainFrame(WM_SELECT_MOVIMENTO, 0, 12), 0);
    EXPECT_EQ(SendToMainFrame(WM_UPDATE_ARTICOLO, 0, 0), 0);
    EXPECT_EQ(SendToMainFrame(WM_VIEW_ACTIVATE), 0);
}

TEST_F(MainFrameTest, NewsMessageShowsTheMakersNewsOnce)
{
    // With no news server in the profile the request answers 0.
    EXPECT_EQ(SendToMainFrame(WM_NEWS_INFO, 1, 0), 0);   // no news server configured
    HttpTestServer http;
    // The page's paragraph carries the item number 8 and, after it, the text the popup must show.
    http.route("/script/zurerudo.php", 200,
               "<html><head><title>Vorna news</title></head><body><p>8:nolink:Version 6 is out.</p></body></html>");
    Profile::writeString(keys::Online, keys::WebServer, http.baseUrl());
    // The hooks force a connection and silence the news sound; they are reset at the end because
    // they outlive the test.
    online::hooks().internetConnected = [] { return true; };
    online::hooks().playNewsSound = [] {};
    // Asked with wParam 2, the frame fetches, answers 1 and shows the news in the popup.
    EXPECT_EQ(SendToMainFrame(WM_NEWS_INFO, 2, 0), 1);
    auto* popup = online::newsPopup(frame);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->text(), QStringLiteral("Version 6 is out."));
    EXPECT_EQ(popup->iconKind(), 2);
    // A second request still reaches the server, making two requests in all, but answers 0 because
    // item 8 has already been shown.
    EXPECT_EQ(SendToMainFrame(WM_NEWS_INFO, 1, 0), 0);   // number 8 has been shown
    EXPECT_EQ(http.requests.size(), 2);
    online::resetHooks();
    // The fetch sets the application's connection flag; it is cleared here since TearDown leaves
    // it alone.
    App().m_bInternet = false;
}

TEST_F(MainFrameTest, CalendarPanePicksTheDiaryDay)
{
    host->clickCategory(5);
    auto* diary = static_cast<CAgendaView*>(frame->view(5));
    const QDate day(2026, 3, 14);
    // lParam carries the address of a QDate that only needs to live for the call; a valid date is
    // taken and answers 1.
    EXPECT_EQ(diary->SendMessage(WM_CALENDAR_DATE, 0, reinterpret_cast<LPARAM>(&day)), 1);
    EXPECT_EQ(diary->shownDay(), day);
    const QDate bad;
    // An invalid date answers 0 and leaves the shown day unchanged.
    EXPECT_EQ(diary->SendMessage(WM_CALENDAR_DATE, 0, reinterpret_cast<LPARAM>(&bad)), 0);
    EXPECT_EQ(diary->shownDay(), day);
}

TEST_F(MainFrameTest, EnterThatReachesTheFrameNeverReachesTheList)
{
    auto* items = static_cast<CArticoliView*>(frame->view(0));
    // Two rows with ids 1 and 2 give the list something to open and to move down to.
    for (int id : {1, 2}) {
        artlist::Row r;
        r.id = id;
        items->model()->appendRow(r);
    }
    QTreeView* list = items->listView();
    items->selectOnly(0);
    // The frame takes Return and Enter, so the list's activated signal must never fire.
    QSignalSpy activated(list, &QAbstractItemView::activated);
    list->setFocus();
    // The frame opens the item; with no database it is told it cannot be
    // read, once for each key, and no dialog opens blank.
    MessageRecorder told;
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(activated.count(), 0);
    // One "cannot read" message per key, the same text both times, and no blank dialog.
    ASSERT_EQ(told.texts().size(), 2);
    EXPECT_TRUE(told.texts()[0].startsWith(QStringLiteral("Unable to read the items"))) << told.texts()[0].toStdString();
    EXPECT_EQ(told.texts()[1], told.texts()[0]);
    // Keys other than Return and Enter still reach the list: Down moves the current row from 0 to
    // 1.
    QTest::keyClick(list, Qt::Key_Down);   // other keys still arrive
    EXPECT_EQ(list->currentIndex().row(), 1);
}

TEST_F(MainFrameTest, VisualStylesLookDistinct)
{
    std::vector<QImage> shots;
    QStringList sheets;
    for (int id = 215; id <= 219; ++id) {
        // Triggering a look action stores the id both in theApp and under the workspace key of the
        // profile.
        frame->ribbon()->actions(id).front()->trigger();
        EXPECT_EQ(theApp.m_nAppLook, id);
        EXPECT_EQ(Profile::getInt(keys::Workspace, keys::ApplicationLook, 0), id);
        // Only look 219 switches the ribbon to its Windows 7 look.
        EXPECT_EQ(frame->ribbon()->windows7Look(), id == 219);
        frame->UpdateCommandUI();
        // After UpdateCommandUI exactly one look action, the current one, is checked.
        for (int other = 215; other <= 219; ++other)
            EXPECT_EQ(frame->ribbon()->actions(other).front()->isChecked(), other == id);
        sheets << AppLookFor(id).ribbonStyleSheet;
        shots.push_back(frame->ribbon()->grab().toImage());
    }
    // Every pair of looks must differ in both the ribbon style sheet and the ribbon's rendered
    // image.
    for (size_t i = 0; i < shots.size(); ++i)
        for (size_t j = i + 1; j < shots.size(); ++j) {
            EXPECT_NE(sheets[int(i)], sheets[int(j)]);
            EXPECT_NE(shots[i], shots[j]) << 215 + i << " and " << 215 + j;
        }
    // A stored value outside the table falls back to the Office 2007 look.
    EXPECT_EQ(AppLookFor(230).name, AppLookFor(215).name);
    EXPECT_EQ(AppLookFor(212).name, AppLookFor(215).name);
    EXPECT_NE(AppLookFor(205).name, AppLookFor(206).name);
    // The saved style comes back with the next frame.
    host.reset();
    FrameHost next;
    EXPECT_EQ(theApp.m_nAppLook, 219);
    EXPECT_TRUE(next.frame->ribbon()->windows7Look());
    // Screenshots are only saved when this environment variable names a folder; otherwise the
    // block is skipped.
    const QString dir = qEnvironmentVariable("VORNA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        next.frame->resize(1200, 760);
        for (int id : {215, 216, 217, 218, 219}) {
            next.frame->OnApplicationLook(id);
            next.frame->grab().save(QStringLiteral("%1/frame-%2.png").arg(dir).arg(id));
        }
        for (int k = 1; k < 6; ++k) {
            next.clickCategory(k);
            next.frame->grab().save(QStringLiteral("%1/category-%2.png").arg(dir).arg(k));
        }
    }
}

TEST_F(MainFrameTest, PlacementAndModeAreSavedAndRestored)
{
    frame->setGeometry(40, 50, 1100, 720);
    // The frame's actual geometry is kept, since the window system may adjust what was asked for.
    const QRect saved = frame->geometry();
    host.reset();
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::Left, -1), saved.left());
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::Top, -1), saved.top());
    // Right and Bottom are stored as edges past the frame: at 40, 50 with 1100x720 they are 1140
    // and 770.
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::Right, -1), saved.left() + saved.width());
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::Bottom, -1), saved.top() + saved.height());
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::Style, -1), 1);
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::FindBarcode, -1), 0);
    FrameHost next;
    // For the restored frame only the size is compared.
    EXPECT_EQ(next.frame->geometry().size(), saved.size());
}

TEST_F(MainFrameTest, TheFrameStaysHiddenWhileStarting)
{
    // The fixture's frame is destroyed first, so this is the only frame.
    host.reset();
    theApp.m_bStarting = true;
    CMainFrame hidden;
    ASSERT_TRUE(hidden.Create());
    // While the application is starting, show() leaves the frame hidden; once the flag is cleared,
    // show() works.
    hidden.show();
    EXPECT_FALSE(hidden.isVisible());
    theApp.m_bStarting = false;
    hidden.show();
    EXPECT_TRUE(hidden.isVisible());
}

// ---- timers ----

TEST_F(MainFrameTest, TimersStartWithTheFrame)
{
    EXPECT_TRUE(frame->isTimerActive(1));
    // Timer 1 runs every 300000 ms (five minutes) and timer 6 every 420000 ms (seven minutes);
    // timer 4 is not started with the frame.
    EXPECT_EQ(frame->timerInterval(1), 300000);
    EXPECT_TRUE(frame->isTimerActive(6));
    EXPECT_EQ(frame->timerInterval(6), 420000);
    EXPECT_FALSE(frame->isTimerActive(4));
}

TEST_F(MainFrameTest, UpdateTimerChecksOnceWhenDueAndNoDialogIsOpen)
{
    theApp.m_bInternet = false;
    online::hooks().internetConnected = [] { return true; };

    {   // nested data dialogs: closing the inner one does not let the check run
        // m_bDialogOpen counts open data dialogs, so closing the inner guard leaves it at 1 while
        // the outer one is alive.
        DataDialogGuard outer;
        { DataDialogGuard inner; }
        EXPECT_EQ(theApp.m_bDialogOpen, 1);
        // With a dialog open the tick stops timer 1 and marks the connection as up, but writes no
        // check time.
        frame->OnTimer(1);
    }
    EXPECT_EQ(theApp.m_bDialogOpen, 0);
    EXPECT_TRUE(theApp.m_bInternet);
    EXPECT_FALSE(frame->isTimerActive(1));
    EXPECT_FALSE(Profile::contains(keys::Settings, keys::DtUpdShow));

    // With no dialog open the check runs (no version file is configured here,
    // so it finds nothing to offer) and records when it ran.
    MessageRecorder messages;
    // The next tick, with no dialog open, records the time of the check, which must be within a
    // minute of now.
    frame->OnTimer(1);
    const auto recorded = online::parseCheckMoment(Profile::getString(keys::Settings, keys::DtUpdShow));
    ASSERT_TRUE(recorded.has_value());
    EXPECT_LE(qAbs(recorded->secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_TRUE(messages.messages.empty());

    online::resetHooks();
    theApp.m_bInternet = false;
}

TEST_F(MainFrameTest, NewsTimerStartsTheFetchOnceWhenIdle)
{
    int fetches = 0;
    // The fetch function lives on theApp, so it is set back to nullptr before the test's counter
    // goes away.
    theApp.m_startNewsFetch = [&] { ++fetches; };
    frame->OnTimer(6);
    EXPECT_EQ(fetches, 1);
    // One tick starts one fetch and stops timer 6.
    EXPECT_FALSE(frame->isTimerActive(6));
    theApp.m_startNewsFetch = nullptr;
}

// ---- quick-info popup ----

struct TestPopup : CInfoPopup {
    int loads = 0;
    void LoadFromData() override { ++loads; }
};

TEST_F(MainFrameTest, QuickInfoPopupIsPlacedBelowTheRowAndReloadsOnlyForANewItem)
{
    // With no popup registered in theApp the message answers 0.
    EXPECT_EQ(SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 0, 7), 0);   // no popup yet
    TestPopup popup;
    // The popup is made a top-level tooltip window, so its position is in global coordinates.
    popup.setWindowFlags(Qt::ToolTip);
    // theApp keeps a plain pointer to this stack object; it is cleared at the end, before the
    // popup is destroyed.
    theApp.m_wndInfoList = &popup;
    auto* items = static_cast<CArticoliView*>(frame->view(0));
    for (int i = 0; i < 3; ++i) {
        artlist::Row r;
        r.id = i + 1;
        items->model()->appendRow(r);
    }

    // Item 2 is new, so the popup loads once, takes mode 1 and item id 2, gets a size of 400x150,
    // sits at the bottom-left of row 1's label, and timer 5 starts at 3500 ms.
    EXPECT_EQ(SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 1, 2), 1);
    EXPECT_EQ(popup.loads, 1);
    EXPECT_EQ(popup.m_nMode, 1);
    EXPECT_EQ(popup.m_nIDArticolo, 2);
    EXPECT_EQ(popup.size(), QSize(400, 150));
    const QRect row = items->RowLabelRect(1);
    EXPECT_EQ(popup.pos(), items->listView()->viewport()->mapToGlobal(row.bottomLeft()));
    EXPECT_TRUE(frame->isTimerActive(5));
    EXPECT_EQ(frame->timerInterval(5), 3500);

    // The same item again only moves the popup, to row 2's label, with no new load.
    EXPECT_EQ(SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 2, 2), 1);   // same item: only moves
    EXPECT_EQ(popup.loads, 1);
    EXPECT_EQ(popup.pos(), items->listView()->viewport()->mapToGlobal(items->RowLabelRect(2).bottomLeft()));
    EXPECT_EQ(SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 0, 3), 1);
    EXPECT_EQ(popup.loads, 2);

    // Timer 5 waits while the pointer is on the popup, then fades it out.
    QCursor::setPos(popup.frameGeometry().center());
    frame->OnTimer(5);
    EXPECT_TRUE(frame->isTimerActive(5));
    QCursor::setPos(popup.frameGeometry().bottomRight() + QPoint(50, 50));
    frame->OnTimer(5);
    EXPECT_FALSE(frame->isTimerActive(5));
    QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 60000);   // the fade runs on the clock

    EXPECT_EQ(SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 0, 1), 1);
    EXPECT_TRUE(popup.isVisible());
    // lParam 0 hides the popup at once.
    EXPECT_EQ(SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 1, 0), 1);   // hide
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 0, 1), 1);
    host->clickCategory(1);   // the view switch hides it too
    EXPECT_FALSE(popup.isVisible());
    // A minimized frame shows no popup and answers 0.
    frame->showMinimized();
    EXPECT_EQ(SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 0, 1), 0);
    theApp.m_wndInfoList = nullptr;
}

TEST_F(MainFrameTest, UnitsCommandWithoutADatabaseReportsTheArchive)
{
    MessageRecorder messages;
    frame->ribbon()->actions(ID_VIEW_UNMIS).front()->trigger();
    // With no database, the units command shows one warning naming the units archive.
    EXPECT_EQ(messages.texts(), QStringList{"Failed to open archive of the units!"});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
}

TEST_F(MainFrameTest, ShortcutsBelongToTheShownCategory)
{
    std::vector<int> ran;
    for (int id : {ID_NEW_SCARICO, ID_NEW_SCADENZA})
        theApp.m_commands[id] = {[&ran, id] { ran.push_back(id); }, {}};
    // The invoices view handles its own new-purchase command: without a
    // database it refuses with its message.
    MessageRecorder messages;
    // The diary handles its own new-entry command: it opens the entry dialog.
    CAgendaView::s_runDialog = [&ran](CAppDialog&) { ran.push_back(ID_NEW_SCADENZA); return false; };
    frame->UpdateCommandUI();
    // The frame must be the active window for F3 to reach the shown view's shortcut.
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(ActivateAndWait(frame));
    const std::pair<int, int> cases[] = {{1, 0}, {2, 0}, {5, ID_NEW_SCADENZA}};
    for (auto [category, id] : cases) {
        host->clickCategory(category);
        ran.clear();
        QTest::keyClick(frame->view(category), Qt::Key_F3);
        // On categories 1 and 2 the views handle F3 themselves, so no application command runs; on
        // the diary only its entry dialog runs.
        EXPECT_EQ(ran, id ? std::vector<int>{id} : std::vector<int>{}) << "category " << category;
    }
    // So does the movements view with its new sale.
    EXPECT_EQ(messages.texts(), QStringList({"Unable to insert an unload!", "Can not insert a new invoice!"}));
    // The items view handles its own: F5 reloads it.
    host->clickCategory(0);
    auto* items = static_cast<CArticoliView*>(frame->view(0));
    const int reloads = items->reloadCount();
    // F5 on the items view reloads it exactly once.
    QTest::keyClick(items, Qt::Key_F5);
    EXPECT_EQ(items->reloadCount(), reloads + 1);
    // The dialog hook is static and outlives the test, so it is cleared here.
    CAgendaView::s_runDialog = nullptr;
}

#include "MainFrameTest.moc"
