#include "FrameFixture.h"
#include "CommandIds.h"
#include "ListViewBase.h"
#include "ProfileKeys.h"
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

// What a shop sees at 1024x768 on a fresh profile: no list cuts its dates,
// its headings or its party names.
class ListColumnsFit : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ClearProfile();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        theApp.m_session = m_session;
        // The longest long date of the year: a Wednesday in September.
        const DateTime date = DateTime::fromSqlText(QStringLiteral("2026-09-30 10:00:00"));
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Grossista Nord S.r.l.', 0, 0)"));
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Ferramenta Verdi S.n.c.', 1, 0)"));
        const int party = scalar(QStringLiteral("SELECT MAX(IDCliFor) FROM CliFor")).toInt();
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo) VALUES ('12/2026', ?, ?, 1)"),
             {date, party});
        exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('7/2026', ?, ?, 1)"), {date, party});
        exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES ('3/2026', ?, ?, 1, 0)"),
             {date, party});
    }
    // The list of view k, shown by its category's tab as a user shows it.
    static QTreeView* shownList(FrameHost& host, int k)
    {
        host.clickCategory(k);
        QCoreApplication::processEvents();
        for (QTreeView* v : host.frame->view(k)->findChildren<QTreeView*>())
            if (v->model() && v->model()->rowCount() > 0)
                return v;
        return nullptr;
    }
    void TearDown() override
    {
        theApp.m_session = Session();
        QLocale::setDefault(QLocale::c());
        ClearProfile();
        EngineTest::TearDown();
    }
};

TEST_P(ListColumnsFit, NoDefaultColumnCutsItsContentAt1024x768)
{
    FrameHost host;
    ASSERT_TRUE(host.created);
    host.frame->resize(1024, 768);
    for (int k : {VIEW_MOVIMENTI, VIEW_FATTURE, VIEW_ORDINI, VIEW_ANAGRAFICHE}) {
        SCOPED_TRACE(k);
        QTreeView* list = shownList(host, k);
        ASSERT_NE(list, nullptr);
        const QHeaderView* header = list->header();
        for (int c = 0; c < header->count(); ++c) {
            SCOPED_TRACE(list->model()->headerData(c, Qt::Horizontal).toString().toStdString());
            EXPECT_GE(list->columnWidth(c), header->sectionSizeHint(c));
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                const QModelIndex cell = list->model()->index(r, c);
                EXPECT_GE(list->columnWidth(c), list->sizeHintForIndex(cell).width())
                    << cell.data().toString().toStdString();
            }
        }
    }
}

// A width the user set is kept, however narrow.
TEST_P(ListColumnsFit, AStoredWidthWins)
{
    Profile::writeInt(keys::List, "ColMov1", 60);
    Profile::writeInt(keys::List, "ColAna1", 70);
    FrameHost host;
    ASSERT_TRUE(host.created);
    host.frame->resize(1024, 768);
    for (auto [k, width] : {std::pair{VIEW_MOVIMENTI, 60}, std::pair{VIEW_ANAGRAFICHE, 70}}) {
        QTreeView* list = shownList(host, k);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->columnWidth(0), width) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ListColumnsFit, testing::Values(Engine::SQLite), EngineName);
