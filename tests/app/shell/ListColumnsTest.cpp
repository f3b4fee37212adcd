#include "FrameFixture.h"
#include "BilledSales.h"
#include "CommandIds.h"
#include "EventLoopHelpers.h"
#include "ListViewBase.h"
#include "ModalHelper.h"
#include "ProfileKeys.h"
#include "ViewBase.h"
#include <QtGui/QHelpEvent>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <tuple>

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

namespace {
const QString kSupplier = QStringLiteral("Northern Hardware Wholesale Distributors Limited");
const QString kCustomer = QStringLiteral("Abernathy-Whitcombe Property Maintenance Services");
const QString kPhone = QStringLiteral("Smartphone X200 128GB Midnight Blue Dual SIM");

// The tooltip the user gets resting the mouse on a cell; empty when none.
QString tipOf(QAbstractItemView* view, const QModelIndex& cell)
{
    // The last cell's tooltip goes at once (hideText lets it linger).
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel"))
            w->hide();
    const QPoint at = view->visualRect(cell).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Every cell of a list in sight: whole while the view has width to spare
// (unless the user set the widths), else its tooltip holds its whole text; a
// whole cell has no tooltip. The texts of the cells found cut.
QStringList checkCells(QTreeView* view, bool userWidths = false)
{
    QStringList cut;
    const QAbstractItemModel* m = view->model();
    const int spare = view->viewport()->width() - view->header()->length();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            const QModelIndex cell = m->index(r, c);
            const QString text = cell.data().toString();
            if (text.isEmpty() || !view->viewport()->rect().contains(view->visualRect(cell).center()))
                continue;
            SCOPED_TRACE(text.toStdString());
            if (view->sizeHintForIndex(cell).width() > view->columnWidth(c)) {
                if (!userWidths)
                    EXPECT_LE(spare, 0) << view->objectName().toStdString() << " cuts it with room to spare";
                EXPECT_EQ(tipOf(view, cell), text);
                cut << text;
            } else {
                EXPECT_NE(tipOf(view, cell), text);
            }
        }
    return cut;
}
}

// A shop's real names, long ones, in every list, pane and rows grid at 1024x768.
class LongNamesFit : public FrameDbTest {
protected:
    void SetUp() override
    {
        FrameDbTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The longest long date of the year: a Wednesday in September.
        const DateTime date = DateTime::fromSqlText(QStringLiteral("2026-09-30 10:00:00"));
        exec(QStringLiteral("INSERT INTO UnMis (Sigla) VALUES ('pcs')"));
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES (?, 0, 0)"), {kSupplier});
        const int supplier = scalar(QStringLiteral("SELECT MAX(IDCliFor) FROM CliFor")).toInt();
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES (?, 1, 0)"), {kCustomer});
        const int customer = scalar(QStringLiteral("SELECT MAX(IDCliFor) FROM CliFor")).toInt();
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, GiacInit) "
                            "VALUES ('X200', ?, (SELECT MAX(IDUM) FROM UnMis), 249, 0.22, 0, 5)"),
             {kPhone});
        const int phone = scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
        const auto lastId = [&](const char* table, const char* key) {
            return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
        };
        for (auto [numero, party, name, tipo] :
             {std::tuple{"11/2026", supplier, kSupplier, 0}, std::tuple{"12/2026", customer, kCustomer, 1}}) {
            exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, CliFor, Tipo, Contabilizzato, Prezzo, "
                                "Imposta, Totale) VALUES (?, ?, ?, ?, ?, 0, 249, 54.78, 303.78)"),
                 {QString::fromLatin1(numero), date, party, name, tipo});
            exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                                "VALUES (?, ?, (SELECT MAX(IDUM) FROM UnMis), 1, 249, 0.22, 0)"),
                 {lastId("Movimenti", "IDMovimento"), phone});
        }
        exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('7/2026', ?, ?, 0)"),
             {date, customer});
        exec(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc) "
                            "VALUES (?, ?, 249, 0.22, 0, 0)"),
             {lastId("Fatture", "IDFattura"), billedsales::ReferenceText(true, QStringLiteral("12/2026"), date)});
        exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES ('3/2026', ?, ?, 1, 0)"),
             {date, customer});
        exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) "
                            "VALUES (?, ?, (SELECT MAX(IDUM) FROM UnMis), 1, 249, 0.22)"),
             {lastId("Ordini", "IDOrdine"), phone});
    }
    void TearDown() override
    {
        QToolTip::hideText();
        QLocale::setDefault(QLocale::c());
        FrameDbTest::TearDown();
    }
    void start(int width = 1024, int height = 768)
    {
        host = std::make_unique<FrameHost>();
        ASSERT_TRUE(host->created);
        host->frame->resize(width, height);
    }
    // The lists and panes in sight on view k's tab, its first row selected.
    std::vector<QTreeView*> shownLists(int k)
    {
        host->clickCategory(k);
        QTreeView* list = nullptr;
        ProcessEventsUntil([&] {
            for (QTreeView* v : host->frame->view(k)->findChildren<QTreeView*>())
                if (v->isVisible() && v->model() && v->model()->rowCount() > 0)
                    list = v;
            return list != nullptr;
        });
        if (!list)
            return {};
        list->setCurrentIndex(list->model()->index(0, 0));
        // The pane fills from the selection (the items' pane reads in the background).
        std::vector<QTreeView*> shown;
        ProcessEventsUntil([&] {
            shown.clear();
            for (QTreeView* v : host->frame->findChildren<QTreeView*>())
                if (v->isVisible() && v->model() && v->model()->rowCount() > 0)
                    shown.push_back(v);
            return shown.size() >= 2 || k == VIEW_ANAGRAFICHE;
        });
        return shown;
    }
    // The rows grid of the editor the view's open command shows.
    void checkEditor(int k, int openCommand)
    {
        bool checked = false;
        auto dialog = WhenModal<QDialog>([&](QDialog* d) {
            for (QTreeWidget* grid : d->findChildren<QTreeWidget*>())
                if (grid->isVisible() && grid->topLevelItemCount() > 0) {
                    checkCells(grid);
                    checked = true;
                }
            d->reject();
        });
        host->frame->view(k)->OnCommand(openCommand);
        EXPECT_TRUE(checked) << k;
    }
};

TEST_P(LongNamesFit, NamesAreWholeWhileTheViewHasRoomAndACutOneIsItsTooltip)
{
    start();
    for (int k : {VIEW_ARTICOLI, VIEW_MOVIMENTI, VIEW_FATTURE, VIEW_ORDINI, VIEW_ANAGRAFICHE}) {
        SCOPED_TRACE(k);
        const std::vector<QTreeView*> lists = shownLists(k);
        ASSERT_FALSE(lists.empty());
        for (QTreeView* v : lists)
            checkCells(v);
    }
    checkEditor(VIEW_MOVIMENTI, ID_OPEN_MOVIMENTO);
    checkEditor(VIEW_FATTURE, ID_OPEN_FATTURA);
    checkEditor(VIEW_ORDINI, ID_OPEN_ORDINE);

    // In a narrow window the names are cut, and their tooltips hold them.
    host->frame->resize(640, 480);
    QStringList cut;
    for (QTreeView* v : shownLists(VIEW_MOVIMENTI))
        cut << checkCells(v);
    EXPECT_TRUE(cut.contains(kSupplier) && cut.contains(kCustomer)) << cut.join(u'|').toStdString();
}

// The names' width is fitted anew at each start, not kept from the last one;
// a width the user stored, or gives by hand, is kept.
TEST_P(LongNamesFit, TheFittedWidthIsFittedAnewAtEachStartTheUsersIsKept)
{
    start();
    ASSERT_FALSE(shownLists(VIEW_ANAGRAFICHE).empty());
    host.reset();
    EXPECT_FALSE(Profile::contains(keys::List, "ColAna1"));
    EXPECT_TRUE(Profile::contains(keys::List, "ColAna2"));

    // Wider this time, and longer than the view: the names take the new room
    // beside the scroll bar, with none to scroll sideways.
    for (int i = 0; i < 60; ++i)
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES (?, 1, 0)"),
             {QStringLiteral("Customer %1").arg(i)});
    Profile::writeInt(keys::List, "ColMov3", 60);
    start(1280, 800);
    ASSERT_FALSE(shownLists(VIEW_ANAGRAFICHE).empty());
    QTreeView* registry = host->frame->findChild<QTreeView*>(QStringLiteral("AnagraficheList"));
    ASSERT_NE(registry, nullptr);
    EXPECT_TRUE(registry->verticalScrollBar()->isVisible());
    EXPECT_EQ(registry->header()->length(), registry->viewport()->width());
    EXPECT_FALSE(registry->horizontalScrollBar()->isVisible());
    checkCells(registry);
    // The user narrows the names by their heading's edge.
    QWidget* heading = registry->header()->viewport();
    const int edge = registry->header()->sectionViewportPosition(0) + registry->columnWidth(0) - 1;
    const int y = heading->height() / 2;
    const int dragged = registry->columnWidth(0) - 100;
    QTest::mousePress(heading, Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(heading, QPoint(edge - 100, y));
    QTest::mouseRelease(heading, Qt::LeftButton, {}, QPoint(edge - 100, y));
    EXPECT_EQ(registry->columnWidth(0), dragged);
    host->frame->resize(1024, 768);
    QCoreApplication::processEvents();
    EXPECT_EQ(registry->columnWidth(0), dragged);

    // A stored width is kept however narrow; the cut names are their tooltips.
    ASSERT_FALSE(shownLists(VIEW_MOVIMENTI).empty());
    QTreeView* movements = host->frame->findChild<QTreeView*>(QStringLiteral("MovimentiList"));
    ASSERT_NE(movements, nullptr);
    EXPECT_EQ(movements->columnWidth(2), 60);
    const QStringList cut = checkCells(movements, true);
    EXPECT_TRUE(cut.contains(kSupplier) && cut.contains(kCustomer)) << cut.join(u'|').toStdString();
    host.reset();
    EXPECT_EQ(Profile::getInt(keys::List, "ColAna1", 0), dragged);
    EXPECT_EQ(Profile::getInt(keys::List, "ColMov3", 0), 60);
}

INSTANTIATE_TEST_SUITE_P(Engines, LongNamesFit, testing::Values(Engine::SQLite), EngineName);
