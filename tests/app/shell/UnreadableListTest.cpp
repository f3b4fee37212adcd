#include "FrameFixture.h"
#include "CommandIds.h"
#include "PaneBase.h"
#include "ViewBase.h"
#include <QtCore/QScopeGuard>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeWidget>

// Every list of the main frame, refreshed with the ribbon's Update while its
// read fails. The user is told; behind the message and after it the status
// bar shows no count (neither the last one over the emptied list nor the 0
// of a read that found nothing), and the rows pane nothing of the record
// the list no longer holds.
class UnreadableListTest : public FrameDbTest {
protected:
    void SetUp() override
    {
        FrameDbTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Two of everything each list shows; the movements and orders have a row each.
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Rossi', 1, 0)"));
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Verdi', 0, 0)"));
        const int party = last("CliFor", "IDCliFor");
        for (const char* code : {"A1", "B1"})
            exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, GiacInit) "
                                "VALUES (?, ?, (SELECT MAX(IDUM) FROM UnMis), 10, 0.22, 0, 5)"),
                 {QString::fromLatin1(code), QStringLiteral("Item %1").arg(QLatin1String(code))});
        const int item = last("Articoli", "IDArticolo");
        for (const char* date : {"2026-03-02 10:00:00", "2026-03-03 10:00:00"}) {
            const DateTime when = DateTime::fromSqlText(QString::fromLatin1(date));
            exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, CliFor, Tipo, Contabilizzato) "
                                "VALUES ('1/2026', ?, ?, 'Verdi', 0, 0)"),
                 {when, party});
            exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                                "VALUES (?, ?, (SELECT MAX(IDUM) FROM UnMis), 1, 10, 0.22, 0)"),
                 {last("Movimenti", "IDMovimento"), item});
            exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('1/2026', ?, ?, 0)"),
                 {when, party});
            exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES ('1/2026', ?, ?, 0, 0)"),
                 {when, party});
            exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) "
                                "VALUES (?, ?, (SELECT MAX(IDUM) FROM UnMis), 1, 10, 0.22)"),
                 {last("Ordini", "IDOrdine"), item});
        }
        host = std::make_unique<FrameHost>();
        ASSERT_TRUE(host->created);
    }
    void TearDown() override
    {
        FrameDbTest::TearDown();
        QLocale::setDefault(QLocale::c());
    }
    int last(const char* table, const char* key)
    {
        return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
    }
    QString status() const { return host->frame->statusCountPane()->text(); }
    // The first column of view k's rows pane, one text a line.
    QStringList pane(int k) const
    {
        QStringList lines;
        if (auto* list = qobject_cast<QTreeWidget*>(host->frame->pane(k)->ListControl()))
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                lines << list->topLevelItem(i)->text(0);
        return lines;
    }

    // The ribbon's Update on view k, shown: the messages it gave, with what
    // the status bar and the rows pane showed behind each one.
    struct Refresh {
        QStringList messages;
        QStringList statusBehind;
        QList<QStringList> paneBehind;
    };
    Refresh refresh(int k)
    {
        Refresh r;
        const MessageHandler previous = SetMessageHandler([&](const QString& text, MsgIcon, MsgButtons) {
            r.messages << text;
            r.statusBehind << status();
            r.paneBehind << pane(k);
            return int(IDOK);
        });
        host->frame->OnCommand(ID_UPDATE);
        SetMessageHandler(previous);
        return r;
    }

    // The lists, each with the table its read needs and the count it shows.
    struct Case {
        int view;
        const char* table;
        const char* count;
    };
    static constexpr Case kCases[] = {
        {VIEW_ARTICOLI, "Articoli", "Number of items in the list: 2"},
        {VIEW_MOVIMENTI, "Movimenti", "Number of movements in the list: 2"},
        {VIEW_FATTURE, "Fatture", "Number of invoices in the list: 2"},
        {VIEW_ORDINI, "Ordini", "Number of orders in the list: 2"},
        {VIEW_ANAGRAFICHE, "CliFor", "Number of registry items in the list: 2"},
    };
};

TEST_P(UnreadableListTest, AListThatCouldNotBeReadShowsNoCountAndItsPaneNothing)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.table);
        host->clickCategory(c.view);
        ASSERT_EQ(status(), QString::fromLatin1(c.count));
        const QString away = QStringLiteral("ALTER TABLE %1 RENAME TO %1Away").arg(QLatin1String(c.table));
        const QString back = QStringLiteral("ALTER TABLE %1Away RENAME TO %1").arg(QLatin1String(c.table));
        exec(away);
        // A failed assertion ends the case early: the next cases need the table.
        auto restore = qScopeGuard([&] { exec(back); });
        const Refresh failed = refresh(c.view);
        EXPECT_EQ(failed.messages, QStringList{"Unable to read the list from the database!"});
        EXPECT_EQ(failed.statusBehind, QStringList{QString()});
        EXPECT_EQ(failed.paneBehind, QList<QStringList>{QStringList()});
        EXPECT_EQ(status(), QString());
        EXPECT_EQ(pane(c.view), QStringList());
        // Switched away and back, the view still has no count to give.
        host->clickCategory(c.view == VIEW_ARTICOLI ? VIEW_MOVIMENTI : VIEW_ARTICOLI);
        host->clickCategory(c.view);
        EXPECT_EQ(status(), QString());

        restore.dismiss();
        exec(back);
        const Refresh read = refresh(c.view);
        EXPECT_TRUE(read.messages.empty()) << read.messages.join(u'\n').toStdString();
        EXPECT_EQ(status(), QString::fromLatin1(c.count));
    }
}
VORNA_INSTANTIATE_ENGINES(UnreadableListTest);

// The server stops at once (as a crash or a power cut stops it), starts
// again and stops again, the program's connection idle all along: its first
// refresh already says why it cannot read, and shows no count.
class UnreadableListOnServerTest : public OnPrivateServer<UnreadableListTest> {};

TEST_P(UnreadableListOnServerTest, TheFirstFailedReadAfterARestartTellsWhy)
{
    const QString lost = QStringLiteral("Unable to read the list: the connection to the database server was lost");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.table);
        host->clickCategory(c.view);
        ASSERT_EQ(status(), QString::fromLatin1(c.count));
        ASSERT_TRUE(s_server->halt());
        ASSERT_TRUE(s_server->resume());
        // A failed assertion ends the test early: the suite's next tests still need the server.
        auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
        ASSERT_TRUE(s_server->halt());
        const Refresh first = refresh(c.view);
        EXPECT_EQ(first.messages, QStringList{lost});
        EXPECT_EQ(first.statusBehind, QStringList{QString()});
        EXPECT_EQ(status(), QString());
        EXPECT_EQ(refresh(c.view).messages, QStringList{lost});
        resumeAnyway.dismiss();
        ASSERT_TRUE(s_server->resume());
        const Refresh read = refresh(c.view);
        EXPECT_TRUE(read.messages.empty()) << read.messages.join(u'\n').toStdString();
        EXPECT_EQ(status(), QString::fromLatin1(c.count));
    }
}
VORNA_INSTANTIATE_ENGINES(UnreadableListOnServerTest);
