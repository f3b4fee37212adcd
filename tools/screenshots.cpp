// Opens the screens a new user meets, on a throw-away profile and database,
// and saves a picture of the whole display for each: run under Xvfb at the
// screen sizes to check (scripts/screenshots.sh), then look at the pictures.
#include "AgendaView.h"
#include "AnagraficaDialog.h"
#include "AnagraficheView.h"
#include "AppDialog.h"
#include "AppWiring.h"
#include "CommandIds.h"
#include "CommentiDialog.h"
#include "CompanyDialogs.h"
#include "ConnDataDlg.h"
#include "DialogUtil.h"
#include "FattureDialog.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MovimentiDialog.h"
#include "OrdiniDialog.h"
#include "Profile.h"
#include "PrintPreview.h"
#include "ProfileKeys.h"
#include "RappMovDialog.h"
#include "RibbonBar.h"
#include "SBDialog.h"
#include "SharedDialogs.h"
#include "SplashWnd.h"
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <cstdio>

namespace {
QString g_dir;
QString g_size;

void settle(int ms = 250)
{
    QApplication::processEvents();
    QTest::qWait(ms);
}

void shot(const QString& name)
{
    settle();
    const QString file = QStringLiteral("%1/%2-%3.png").arg(g_dir, name, g_size);
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    std::printf("%s\n", qPrintable(file));
    std::fflush(stdout);
}

// Runs action on the next modal window of type T (and name, when given) once it shows.
template <class T>
void whenModal(std::function<void(T*)> action, const QString& name = {})
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action, name] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (w && w->isVisible() && (name.isEmpty() || w->objectName() == name)) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

void sampleData()
{
    Command c(theApp.m_session);
    const char* names[][3] = {{"C001", "Alimentari Bianchi", "1"}, {"C002", "Ferramenta Verdi S.r.l.", "1"},
                              {"F001", "Grossista Nord S.p.A.", "0"}, {"C003", "Bar Centrale", "1"}};
    for (const auto& n : names)
        c.execute(QStringLiteral("INSERT INTO CliFor (Codice, RagSoc, Indirizzo, Comune, CliFor, Operaio) "
                                 "VALUES (?, ?, 'Via Roma 1', 'Torino', ?, 0)"),
                  {QString::fromLatin1(n[0]), QString::fromLatin1(n[1]), QString::fromLatin1(n[2]).toInt()});
}

void run(CMainFrame* frame)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    frame->setGeometry(avail);
    const auto category = [&](int k) {
        frame->ribbon()->setActiveCategory(k);
        settle();
    };
    // How wide each category's buttons are against the ribbon: wider scrolls.
    for (int k = 0; k < 6; ++k) {
        frame->ribbon()->setActiveCategory(k);
        settle(50);
        std::printf("ribbon category %d: %d of %d pixels%s\n", k,
                    frame->ribbon()->findChild<QStackedWidget*>()->minimumWidth(), frame->ribbon()->width(),
                    frame->ribbon()->pageScrolls() ? " (scrolls)" : "");
    }
    frame->ribbon()->setActiveCategory(0);
    shot(QStringLiteral("01-items-after-start"));
    category(1);
    shot(QStringLiteral("02-movements"));
    category(3);
    shot(QStringLiteral("03-orders"));
    category(4);
    theApp.RefreshAllViews();   // as after the company data: the registry keeps its own count
    shot(QStringLiteral("04-registry-after-refresh"));
    frame->OnApplicationLook(216);
    shot(QStringLiteral("05-registry-black"));
    frame->OnApplicationLook(215);

    // A party: Save with an empty name, then a click elsewhere.
    {
        CAnagraficaDialog dlg(frame);
        dlg.m_bSkipCodeCheck = false;
        dlg.m_bEnableSconto = true;
        dlg.show();
        settle();
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QTest::mouseClick(dlg.edit(157), Qt::LeftButton);
        shot(QStringLiteral("06-party-name-balloon-after-click"));
        dlg.edit(116)->setText(QStringLiteral("Bar Sport"));
        dlg.edit(1191)->setText(QStringLiteral("5,5"));
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        shot(QStringLiteral("07-party-discount-balloon"));
    }
    // A supplier: the discount field is disabled and looks it.
    {
        CAnagraficaDialog dlg(frame);
        dlg.m_strRagSoc = QStringLiteral("Grossista Nord S.p.A.");
        dlg.m_fSconto = 0.05;
        dlg.show();
        shot(QStringLiteral("08-supplier-disabled-discount"));
    }
    // The first-run wizard: Next with no name; the format page with a letter as separator.
    {
        CCompanySheet sheet(CCompanySheet::Mode::Wizard, frame);
        sheet.companyPage()->findChild<QLineEdit*>(QLatin1String(keys::RagSoc))->clear();
        sheet.show();
        settle();
        QTest::mouseClick(sheet.nextButton(), Qt::LeftButton);
        shot(QStringLiteral("09-wizard-name-balloon"));
        sheet.companyPage()->findChild<QLineEdit*>(QLatin1String(keys::RagSoc))->setText(QStringLiteral("Bottega"));
        QTest::mouseClick(sheet.nextButton(), Qt::LeftButton);
        auto* dec = sheet.formatPage()->findChild<QLineEdit*>(QLatin1String(keys::DecVal));
        dec->setText(QStringLiteral("F"));
        QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
        shot(QStringLiteral("10-wizard-separator-balloon"));
    }
    // The appointment dialog: Save with no subject.
    {
        CAppDialog dlg(frame);
        whenModal<CAppDialog>([&](CAppDialog* d) {
            d->accept();
            shot(QStringLiteral("11-appointment-subject-balloon"));
            d->reject();
        });
        dlg.exec();
    }
    // The connection data on the connection in use, and on a server connection.
    {
        CConnDataDlg dlg(frame);
        dlg.LoadConnection(theApp.m_dataSource.connectionString());
        dlg.show();
        shot(QStringLiteral("12-connection-file"));
        dlg.LoadConnection(ConnectionString::postgres(QStringLiteral("db.shop.lan"), 5433, QStringLiteral("vorna"),
                                                      QStringLiteral("cashier"), QStringLiteral("secret")));
        shot(QStringLiteral("13-connection-server"));
        whenModal<QMessageBox>([](QMessageBox* box) {
            shot(QStringLiteral("14-connection-server-error"));
            box->accept();
        });
        dlg.FillDatabaseList();
    }
    // Comments: the suggestion field is disabled until its answer is chosen.
    {
        CCommentiDialog dlg(frame);
        dlg.show();
        shot(QStringLiteral("15-comments-disabled-field"));
    }
    // The registry list preview.
    category(4);
    whenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
    whenModal<PrintPreviewDialog>([](PrintPreviewDialog* w) {
        shot(QStringLiteral("16-print-preview"));
        w->action(PrintPreviewDialog::Close)->trigger();
    });
    frame->OnCommand(ID_PREVIEW_LISTANA);
    // F1 without a configured manual.
    category(1);
    whenModal<QMessageBox>([](QMessageBox* box) {
        shot(QStringLiteral("17-help-without-manual"));
        box->accept();
    });
    frame->OnCommand(ID_HELP);
    // The diary: a new entry in the evening scrolls into sight.
    category(5);
    auto* diary = static_cast<CAgendaView*>(frame->view(VIEW_AGENDA));
    diary->setScrollPos(0);
    CAgendaView::s_runDialog = [](CAppDialog& d) {
        const QDate day = d.m_dtStart.date();
        d.m_dtStart = DateTime::fromDate(day, QTime(21, 0));
        d.m_dtEnd = DateTime::fromDate(day, QTime(22, 0));
        d.m_strOggetto = QStringLiteral("Inventory");
        d.m_strDescrizione = QStringLiteral("Count the back room");
        return true;
    };
    diary->OnCommand(ID_NEW_SCADENZA);
    CAgendaView::s_runDialog = nullptr;
    shot(QStringLiteral("18-diary-evening-entry"));
    // A sale invoice with one row, then the invoices list with it.
    category(2);
    whenModal<CFattureDialog>([](CFattureDialog* d) {
        static_cast<QLineEdit*>(d->control(1056))->setText(QStringLiteral("Shelf fitting, March"));
        static_cast<QLineEdit*>(d->control(1057))->setText(QStringLiteral("1250"));
        d->OnInsertRow();
        shot(QStringLiteral("19-invoice-editor"));
        d->accept();
    });
    frame->OnCommand(ID_NEW_FATTCLI);
    shot(QStringLiteral("20-invoices-list"));
    // The invoice's preview; the business budget's period and its preview.
    whenModal<PrintPreviewDialog>([](PrintPreviewDialog* w) {
        shot(QStringLiteral("21-invoice-preview"));
        w->action(PrintPreviewDialog::Close)->trigger();
    });
    frame->OnCommand(ID_PREVIEW_FATTURA);
    whenModal<CSBDialog>([](CSBDialog* d) {
        shot(QStringLiteral("22-budget-period"));
        d->okButton()->click();
    });
    whenModal<PrintPreviewDialog>([](PrintPreviewDialog* w) {
        shot(QStringLiteral("23-budget-preview"));
        w->action(PrintPreviewDialog::Close)->trigger();
    });
    frame->OnCommand(ID_PREVIEW_BILANCIO);
    // A sale of two items, then the movements list with the sale's rows.
    Command c(theApp.m_session);
    for (const char* name : {"Hex bolt M8", "Wing nut M8"})
        c.execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, Imei, GiacInit) "
                                 "VALUES (?, ?, (SELECT MIN(IDUM) FROM UnMis), 2.5, 0.22, 0, 0, 100)"),
                  {QString::fromLatin1(name).left(4), QString::fromLatin1(name)});
    category(1);
    whenModal<CMovimentiDialog>([](CMovimentiDialog* d) {
        for (int i = 0; i < 2; ++i) {
            d->combo(1188)->setCurrentIndex(i);
            d->OnCbnSelendokArticolo();
            d->edit(1190)->setText(QStringLiteral("12"));
            d->OnInsertRow();
        }
        shot(QStringLiteral("24-movement-editor"));
        d->accept();
    });
    frame->OnCommand(ID_NEW_SCARICO);
    shot(QStringLiteral("25-movements-list"));
    // An order to a supplier with one row, then the orders list with it and its rows.
    Command(theApp.m_session)
        .execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, CodBarre, Prezzo, Iva, IDUM, GiacInit, "
                                "ScortaMin) VALUES ('VT-10', 'Wood screws 4x40 (box of 200)', '8001234567897', 6.9, "
                                "0.22, 1, 2, 10)"));
    category(3);
    whenModal<COrdiniDialog>([](COrdiniDialog* d) {
        d->edit(1020)->setText(QStringLiteral("12"));
        d->OnInsertRow();
        shot(QStringLiteral("26-order-editor"));
        d->accept();
    });
    frame->OnCommand(ID_NEW_ORDINE);
    shot(QStringLiteral("27-orders-list"));
    category(1);
    // The sale's invoice in the preview (its currency asked when it has one),
    // then the movement report's options and its preview.
    Command own(theApp.m_session);
    if (own.open(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE SimbVal IS NOT NULL")) && own.moveFirst()
        && own.intValue(1).value_or(0) > 0)
        whenModal<CSceltaValuta>([](CSceltaValuta* d) { d->okButton()->click(); });
    whenModal<PrintPreviewDialog>([](PrintPreviewDialog* w) {
        shot(QStringLiteral("28-sale-invoice-preview"));
        w->action(PrintPreviewDialog::Close)->trigger();
    });
    frame->OnCommand(ID_PREVIEW_MOVFATT);
    whenModal<CRappMovDialog>([](CRappMovDialog* d) {
        d->groupButton(1)->click();
        shot(QStringLiteral("29-movement-report-options"));
        d->accept();
    });
    whenModal<PrintPreviewDialog>([](PrintPreviewDialog* w) {
        shot(QStringLiteral("30-movement-report-preview"));
        w->action(PrintPreviewDialog::Close)->trigger();
    });
    frame->OnCommand(ID_PREVIEW_RAPPMOV);
}
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    QApplication::setStyle(CreateAppStyle());
    if (argc < 2) {
        std::fprintf(stderr, "usage: vorna_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_dir);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    g_size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    CSplashWnd::s_bEnabled = false;
    InstallFieldGuards();
    ConnectApplication();
    Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Bottega Rossi"));
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        return 1;
    }
    sampleData();
    theApp.RefreshAllViews();
    run(static_cast<CMainFrame*>(theApp.m_pMainWindow));
    theApp.ExitInstance();
    return 0;
}
