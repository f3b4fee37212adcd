/*
 * Plugs dialogs and services into the application's hooks. ConnectApplication fills theApp's
 * callable members and its command table. ConnectRecordDialogs hands the record editors and
 * movement helpers to the modules that call them. DisconnectRecordDialogs resets every setter
 * ConnectRecordDialogs calls, so the two must be changed together. Record editors are wrapped by
 * noticed, which tells the main frame about a saved record.
 */
#include "AppWiring.h"
#include "ArticoliView.h"
#include "ArticoloOpener.h"
#include "ArticoloTotals.h"
#include "CommandIds.h"
#include "CompanyDialogs.h"
#include "ImeiDialog.h"
#include "InfoListDialog.h"
#include "ItemTotals.h"
#include "LettoreDialog.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "Messages.h"
#include "MovementEditorLink.h"
#include "MovimentiPrint.h"
#include "MovimentoDraft.h"
#include "News.h"
#include "PartyOpener.h"
#include "RelNotesDialog.h"
#include "SerialCodes.h"
#include "SplashWnd.h"
#include <QtWidgets/QMainWindow>

namespace {
void command(int id, void (CMainApp::*handler)())
{
    // Each id maps to a lambda that calls the member handler on the global theApp; the second
    // member is left empty. Registering an id again replaces its entry.
    theApp.m_commands[id] = {[handler] { (theApp.*handler)(); }, {}};
}
}

// A record an editor made or changed shows in its list once the editor's
// work is committed; nothing shows of one whose editor was cancelled.
namespace {
template <class Saved>
std::optional<Saved> noticed(const Session& s, std::optional<Saved> saved, unsigned msg, WPARAM wParam)
{
    // Only a saved record with a positive id is announced, and the id is captured by value so the
    // message still carries it when the commit runs. The result passes through unchanged.
    if (saved && saved->id > 0)
        s.afterCommit([msg, wParam, id = saved->id] { SendToMainFrame(msg, wParam, id); });
    return saved;
}
}

void ConnectRecordDialogs()
{
    const auto partyNotice = [](const Session& s, std::optional<recorddialogs::PartySaved> saved) {
        return noticed(s, std::move(saved), WM_REFRESH_VIEW, VIEW_ANAGRAFICHE);
    };
    recorddialogs::SetPartyOpeners(
        {[partyNotice](QWidget* p, const Session& s, bool customer) {
             return partyNotice(s, clifor::NewPartyFromDialog(p, s, customer));
         },
         [partyNotice](QWidget* p, const Session& s, int id) {
             return partyNotice(s, clifor::EditPartyFromDialog(p, s, id));
         }});
    recorddialogs::SetItemOpeners(
        {[](QWidget* p, const Session& s, const QString& barcode) {
             // A new item sends 2 as the message parameter and an edited one sends 1, both
             // together with the item's id.
             return noticed(s, articoli::NewItemFromDialog(p, s, barcode), WM_UPDATE_ARTICOLO, 2);
         },
         [](QWidget* p, const Session& s, int id) {
             return noticed(s, articoli::EditItemFromDialog(p, s, id), WM_UPDATE_ARTICOLO, 1);
         }});
    theApp.m_runUnitsDialog = [](Session& s) { return articoli::RunUnitsDialog(theApp.m_pMainWindow, s); };
    serialcodes::SetSerialCodesOpener(&CImeiDialog::Run);
    itemtotals::SetUpdater(&UpdateArticoliTotals);
    movementeditor::SetOpener(&movimenti::RunDraftEditor);
    movementeditor::SetNumberer(&movimenti::ProposeDraftNumber);
    movementeditor::SetWriter(&movimenti::WriteDraft);
    saledoc::SetCollector(&movimenti::CollectDocument);
}

void DisconnectRecordDialogs()
{
    recorddialogs::SetPartyOpeners({});
    recorddialogs::SetItemOpeners({});
    theApp.m_runUnitsDialog = nullptr;
    serialcodes::SetSerialCodesOpener({});
    itemtotals::SetUpdater({});
    movementeditor::SetOpener({});
    movementeditor::SetNumberer({});
    movementeditor::SetWriter({});
    saledoc::SetCollector({});
}

void ConnectApplication()
{
    theApp.m_createMainFrame = [] {
        // The items list, shown first, is read while the window is built.
        CArticoliView::StartReadAhead();
        auto* frame = new CMainFrame;
        // A frame whose Create fails is deleted here and false is returned. On success this lambda
        // does not delete the frame.
        if (frame->Create())
            return true;
        delete frame;
        return false;
    };
    theApp.m_runCompanyWizard = [] { return RunCompanyWizard(theApp.m_pMainWindow); };
    theApp.m_showReleaseNotes = [] { CRelNotesDialog::ShowReleaseNotes(theApp.m_pMainWindow); };
    theApp.m_showSplash = [](QWidget* frame) { CSplashWnd::ShowSplashScreen(frame); };
    ConnectRecordDialogs();
    theApp.m_runReaderDialog = [](ReaderSettings& s) { return RunLettoreDialog(theApp.m_pMainWindow, s); };
    theApp.m_createPopups = [] {
        // The info list is created once, on the first call, and kept in theApp.
        if (!theApp.m_wndInfoList)
            theApp.m_wndInfoList = new CInfoListDialog;
    };
    theApp.m_startNewsFetch = [] {
        // News is fetched only when the main window is a QMainWindow; otherwise nothing happens.
        if (auto* frame = qobject_cast<QMainWindow*>(theApp.m_pMainWindow))
            online::fetchNews(frame);
    };

    command(ID_APP_ABOUT, &CMainApp::OnAppAbout);
    command(ID_AGGIORNAMENTO, &CMainApp::OnAggiornamento);
    command(ID_COMMENTI, &CMainApp::OnCommenti);
    command(ID_BACKUP_DATI, &CMainApp::OnBackupDati);
    command(ID_CONN_DATA, &CMainApp::OnConnData);
    command(ID_VIEW_DATAZ, &CMainApp::OnViewDataz);
    command(ID_VIEW_LETTORE, &CMainApp::OnViewLettore);
    command(ID_MANUALE, &CMainApp::OnManuale);
    command(ID_VIEW_FACEBOOK, &CMainApp::OnViewFacebook);
    command(ID_VIEW_GOOGLE, &CMainApp::OnViewGoogle);
    command(ID_VIEW_TWITTER, &CMainApp::OnViewTwitter);
    command(ID_VIEW_FORUM, &CMainApp::OnViewForum);
    command(ID_VIEW_WEB, &CMainApp::OnViewWeb);
}
