#include "FrameFixture.h"
#include "AnagraficaDialog.h"
#include "ArticoloDialog.h"
#include "ArticoloOpener.h"
#include "CommandIds.h"
#include "DdtDataDialog.h"
#include "FattureDialog.h"
#include "ModalHelper.h"
#include "MovimentiDialog.h"
#include "OfferteDialog.h"
#include "OrdiniDialog.h"
#include "ProfileKeys.h"
#include "RibbonBar.h"
#include "ScreenFit.h"
#include <QtGui/QScreen>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWizard>

namespace {
QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A control the user can see whole and reach: shown, on the screen, inside
// its window and not scrolled or cut out of sight.
testing::AssertionResult InSight(const QWidget* w)
{
    if (!w)
        return testing::AssertionFailure() << "no such control";
    const QRect global = GlobalRect(w);
    const auto where = [&] {
        return QStringLiteral("%1,%2 %3x%4").arg(global.x()).arg(global.y()).arg(global.width()).arg(global.height());
    };
    if (!w->isVisible())
        return testing::AssertionFailure() << "hidden";
    if (!ScreenArea().contains(global))
        return testing::AssertionFailure() << "off the screen at " << where().toStdString();
    if (!w->window()->geometry().contains(global))
        return testing::AssertionFailure() << "outside its window at " << where().toStdString();
    if (w->visibleRegion().boundingRect() != w->rect())
        return testing::AssertionFailure() << "partly out of sight at " << where().toStdString();
    return testing::AssertionSuccess();
}

testing::AssertionResult FrameOnScreen(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    if (ScreenArea().contains(frame))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                       << frame.height() << " is not within the screen";
}

QPushButton* DefaultButton(const QWidget* window)
{
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isDefault())
            return b;
    return nullptr;
}

// A dialog whose sections alone are taller than the screen, with OK and
// Cancel below them.
class TallDialog : public QDialog {
public:
    TallDialog()
    {
        auto* layout = new QVBoxLayout(this);
        for (int i = 0; i < 10; ++i) {
            auto* section = new QLabel(QStringLiteral("Section %1").arg(i + 1), this);
            section->setFrameShape(QFrame::Box);
            section->setMinimumHeight(70);
            layout->addWidget(section);
            sections.push_back(section);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        ok = buttons->button(QDialogButtonBox::Ok);
    }
    std::vector<QLabel*> sections;
    QPushButton* ok = nullptr;
};
}

// The smallest screen the program runs on (800x600, the offscreen platform's
// screen for this test): every window opens within it with its Save in sight.
class SmallScreen : public FrameDbTest {
protected:
    void SetUp() override
    {
        FrameDbTest::SetUp();
        ASSERT_EQ(ScreenArea(), QRect(0, 0, 800, 600));
        InstallScreenFit();
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
        exec(QStringLiteral("INSERT INTO UnMis (Sigla) VALUES ('pcs')"));
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, GiacInit) "
                            "VALUES ('BOLT', 'Hex bolt M8', (SELECT MAX(IDUM) FROM UnMis), 2.5, 0.22, 0, 100)"));
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Bar Centrale', 1, 0)"));
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Grossista Nord', 0, 0)"));
    }
    void TearDown() override
    {
        InstallScreenFit(false);
        FrameDbTest::TearDown();
    }
    void start()
    {
        host = std::make_unique<FrameHost>();
        ASSERT_TRUE(host->created);
        QCoreApplication::processEvents();
    }
    // The main window within the screen, its ribbon and status bar whole.
    static void expectFrameFits(CMainFrame* frame)
    {
        EXPECT_TRUE(FrameOnScreen(frame));
        EXPECT_TRUE(InSight(frame->ribbon()));
        EXPECT_TRUE(InSight(frame->statusBar()));
    }
};

TEST_P(SmallScreen, TheMainWindowOpensWithinTheScreen)
{
    start();
    expectFrameFits(host->frame);
    // As large as the screen lets it be.
    EXPECT_EQ(host->frame->frameGeometry().size(), QSize(800, 600));
}

// A placement kept on a larger screen comes back within this one.
TEST_P(SmallScreen, AStoredPlacementFromALargerScreenComesBackWithin)
{
    for (QRect stored : {QRect(QPoint(1100, 500), QPoint(1900, 1050)), QRect(QPoint(300, 200), QPoint(1500, 1000)),
                         QRect(QPoint(-400, -300), QPoint(200, 200))}) {
        SCOPED_TRACE(stored.left());
        {
            Profile::Batch batch;
            Profile::writeInt(keys::Settings, keys::Left, stored.left());
            Profile::writeInt(keys::Settings, keys::Top, stored.top());
            Profile::writeInt(keys::Settings, keys::Right, stored.right());
            Profile::writeInt(keys::Settings, keys::Bottom, stored.bottom());
        }
        start();
        expectFrameFits(host->frame);
        host.reset();
    }
}

// Each window a user opens from the ribbon, opened as the user does: within
// the screen, its Save (the button Enter presses) whole and in sight.
TEST_P(SmallScreen, EveryWindowOpensWithinTheScreenWithItsSaveInSight)
{
    start();
    struct Opening {
        const char* name;
        int category;
        int command;
        std::function<bool(QDialog*)> is;
        const char* save;
    };
    const Opening openings[] = {
        {"sale", VIEW_MOVIMENTI, ID_NEW_SCARICO, [](QDialog* d) { return dynamic_cast<CMovimentiDialog*>(d); },
         "Save (F2)"},
        {"invoice", VIEW_FATTURE, ID_NEW_FATTCLI, [](QDialog* d) { return dynamic_cast<CFattureDialog*>(d); },
         "Save"},
        {"order", VIEW_ORDINI, ID_NEW_ORDINE, [](QDialog* d) { return dynamic_cast<COrdiniDialog*>(d); },
         "Save (F2)"},
        {"item", VIEW_ARTICOLI, ID_ADD_ARTICOLO, [](QDialog* d) { return dynamic_cast<CArticoloDialog*>(d); },
         "Save (F2)"},
        {"party", VIEW_ANAGRAFICHE, ID_NEW_CLIENTE, [](QDialog* d) { return dynamic_cast<CAnagraficaDialog*>(d); },
         "Save"},
        // Its fields are wider than the screen: they scroll, its buttons stay below them.
        {"promotions", VIEW_ARTICOLI, ID_BUTTON_OFFERTE,
         [](QDialog* d) { return dynamic_cast<COfferteDialog*>(d); }, "Save (F2)"},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        host->clickCategory(o.category);
        bool seen = false;
        auto armed = WhenModal<QDialog>([&](QDialog* d) {
            seen = true;
            const auto* box = qobject_cast<QMessageBox*>(d);
            EXPECT_TRUE(o.is(d)) << d->metaObject()->className() << " " << (box ? box->text().toStdString() : "");
            EXPECT_TRUE(FrameOnScreen(d));
            QPushButton* save = DefaultButton(d);
            ASSERT_NE(save, nullptr);
            EXPECT_EQ(save->text(), QString::fromLatin1(o.save));
            EXPECT_TRUE(InSight(save));
            d->reject();
        });
        host->frame->OnCommand(o.command);
        EXPECT_TRUE(seen);
    }
}

// The movement's other data, opened from the sale editor over it.
TEST_P(SmallScreen, TheMovementDataOpensWithinTheScreenOverTheEditor)
{
    start();
    host->clickCategory(VIEW_MOVIMENTI);
    bool seen = false;
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* editor) {
        auto inner = WhenModal<CDdtDataDialog>([&](CDdtDataDialog* d) {
            seen = true;
            EXPECT_TRUE(FrameOnScreen(d));
            EXPECT_TRUE(InSight(d->button(1)));   // Close
            d->reject();
        });
        editor->commandButton(1927)->click();
        editor->reject();
    });
    host->frame->OnCommand(ID_NEW_SCARICO);
    EXPECT_TRUE(seen);
}

VORNA_INSTANTIATE_ENGINES(SmallScreen);

// A dialog whose sections cannot shrink to the screen: they scroll, and every
// one can be brought into sight, while OK stays below them, in sight, and works.
TEST(SmallScreenFit, ContentTallerThanTheScreenScrollsWithItsButtonsInSight)
{
    ASSERT_EQ(ScreenArea(), QRect(0, 0, 800, 600));
    InstallScreenFit();
    TallDialog dlg;
    ASSERT_GT(dlg.minimumSizeHint().height(), 600);
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FrameOnScreen(&dlg));
    EXPECT_TRUE(InSight(dlg.ok));
    auto* scroll = dlg.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isAncestorOf(dlg.sections.front()));
    EXPECT_FALSE(scroll->isAncestorOf(dlg.ok));
    EXPECT_TRUE(InSight(dlg.sections.front()));
    for (QLabel* section : dlg.sections) {
        scroll->ensureWidgetVisible(section);
        EXPECT_TRUE(InSight(section));
    }
    dlg.ok->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    InstallScreenFit(false);
}

// A main window whose content cannot shrink to the screen keeps its own
// layout, with its bars: only a dialog's content moves into a scroll area.
TEST(SmallScreenFit, AMainWindowTooLargeKeepsItsBars)
{
    QMainWindow window;
    auto* central = new QLabel(QStringLiteral("wide"));
    central->setMinimumSize(1000, 900);
    window.setCentralWidget(central);
    window.statusBar()->showMessage(QStringLiteral("ready"));
    QLayout* own = window.layout();
    window.resize(1000, 900);
    FitWindowToArea(&window, QRect(0, 0, 800, 600), QMargins(1, 24, 1, 4));
    EXPECT_EQ(window.layout(), own);
    EXPECT_EQ(window.centralWidget(), central);
    EXPECT_EQ(window.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(window.statusBar()->parentWidget(), &window);
}

// A message box and a wizard size themselves from their own layout each
// time they show: one taller than the screen keeps that layout, and its
// height, rather than shrinking to nothing around a scroll area.
TEST(SmallScreenFit, DialogsThatSizeThemselvesKeepTheirOwnLayout)
{
    InstallScreenFit();
    QMessageBox box;
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("Barcode %1 cannot be printed as Code 39").arg(i);
    box.setText(lines.join(u'\n'));
    QWizard wizard;
    auto* page = new QWizardPage;
    auto* tall = new QLabel(QStringLiteral("tall"), page);
    tall->setMinimumHeight(900);
    (new QVBoxLayout(page))->addWidget(tall);
    wizard.addPage(page);
    for (QDialog* d : std::initializer_list<QDialog*>{&box, &wizard}) {
        SCOPED_TRACE(d->metaObject()->className());
        QLayout* own = d->layout();
        d->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(d->layout(), own);
        EXPECT_EQ(d->findChild<QScrollArea*>(QStringLiteral("screenFitScroll")), nullptr);
        EXPECT_GT(d->height(), 600);
        d->hide();
    }
    InstallScreenFit(false);
}

// Where a window goes, given the area and the frame around it.
TEST(SmallScreenFit, WindowRects)
{
    const QRect large(0, 0, 1024, 768), small(0, 0, 800, 600);
    const QMargins wm(1, 24, 1, 4);
    struct Case {
        QRect area;
        QRect client;
        QRect fitted;
    };
    const Case cases[] = {
        // Within the area: as it is.
        {large, QRect(132, 64, 760, 640), QRect(132, 64, 760, 640)},
        // The main window as wide as the screen keeps its width; its borders overhang.
        {large, QRect(0, 24, 1024, 700), QRect(0, 24, 1024, 700)},
        // Too tall and too wide: as large as the area less the frame, inside it.
        {small, QRect(0, 24, 1024, 700), QRect(1, 24, 798, 572)},
        {small, QRect(20, 0, 760, 640), QRect(20, 24, 760, 572)},
        // A placement on a larger screen, or partly off this one: moved in, as little as it takes.
        {small, QRect(1100, 500, 700, 500), QRect(99, 96, 700, 500)},
        {small, QRect(-400, -300, 600, 500), QRect(1, 24, 600, 500)},
        {small, QRect(150, 100, 300, 200), QRect(150, 100, 300, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client.x());
        const QRect fitted = FitWindowRect(c.client, wm, c.area);
        EXPECT_EQ(fitted, c.fitted);
        if (fitted.width() < c.area.width()) {
            EXPECT_TRUE(c.area.contains(fitted.marginsAdded(wm)));
        }
    }
}

// On a screen of 1024x768 every window opens as it always has.
class LargerScreen : public FrameDbTest {};

TEST_P(LargerScreen, TheFitKeepsTodaysSizes)
{
    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
    theApp.m_bStarting = false;
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    std::vector<int> rows;
    std::vector<std::unique_ptr<QDialog>> dialogs;
    {
        auto d = std::make_unique<CMovimentiDialog>();
        d->m_session = m_session;
        d->m_nTipo = 1;
        d->m_pRighe = &rows;
        dialogs.push_back(std::move(d));
    }
    {
        auto d = std::make_unique<CFattureDialog>();
        d->m_session = m_session;
        d->m_pRighe = &rows;
        dialogs.push_back(std::move(d));
    }
    {
        auto d = std::make_unique<COrdiniDialog>();
        d->m_session = m_session;
        d->m_pRighe = &rows;
        dialogs.push_back(std::move(d));
    }
    {
        auto d = std::make_unique<CArticoloDialog>();
        ASSERT_TRUE(articoli::PrepareDialog(*d, m_session, 0));
        dialogs.push_back(std::move(d));
    }
    dialogs.push_back(std::make_unique<CAnagraficaDialog>());
    dialogs.push_back(std::make_unique<COfferteDialog>(m_session));
    dialogs.push_back(std::make_unique<CDdtDataDialog>());
    std::vector<QWidget*> windows{&frame};
    for (const auto& d : dialogs)
        windows.push_back(d.get());
    for (const QMargins& wm : {QMargins(), QMargins(2, 2, 2, 2), QMargins(1, 24, 1, 4), QMargins(4, 30, 4, 4)}) {
        for (QWidget* w : windows) {
            SCOPED_TRACE(w->metaObject()->className());
            const QSize today = w->size();
            FitWindowToArea(w, QRect(0, 0, 1024, 768), wm);
            EXPECT_EQ(w->size(), today);
            EXPECT_FALSE(w->testAttribute(Qt::WA_Moved));   // left to place itself
            EXPECT_EQ(w->findChild<QScrollArea*>(QStringLiteral("screenFitScroll")), nullptr);
        }
    }
}

VORNA_INSTANTIATE_ENGINES(LargerScreen);
