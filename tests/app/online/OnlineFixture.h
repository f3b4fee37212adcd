/*
 * Shared base for the online-service tests: each test starts and ends with an empty profile, the
 * internet and dialog flags cleared and the online hooks reset. While a test runs, the hooks
 * report m_online as the connection state and record opened addresses, exit codes and sound plays
 * in the fields below.
 */
#pragma once
#include "DbFixture.h"
#include "HttpTestServer.h"
#include "AppContext.h"
#include "OnlineServices.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QUrl>

// A clean profile, an online computer by default, and every outside effect
// of the online services recorded instead of done.
class OnlineTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        App().m_bInternet = false;
        App().m_bDialogOpen = false;
        online::resetHooks();
        auto& h = online::hooks();
        h.internetConnected = [this] { return m_online; };
        h.openUrl = [this](const QUrl& u) { m_opened << u; return m_openSucceeds; };
        h.endProgram = [this](int code) { m_exitCodes << code; };
        h.playNewsSound = [this] { ++m_sounds; };
    }
    void TearDown() override
    {
        online::resetHooks();
        App().m_bInternet = false;
        App().m_bDialogOpen = false;
        ClearProfile();
    }
    void setOnline(const char* key, const QString& value) { Profile::writeString(keys::Online, key, value); }

    bool m_online = true;
    // Returned by the open hook, so a test can make the desktop refuse the file.
    bool m_openSucceeds = true;
    QList<QUrl> m_opened;
    QList<int> m_exitCodes;
    int m_sounds = 0;
};
