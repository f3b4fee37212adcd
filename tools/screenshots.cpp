// Opens the screens a new user meets, on a throw-away profile and database,
// and saves a picture of the whole display for each: run under Xvfb at the
// screen sizes to check (scripts/screenshots.sh), then look at the pictures.
#include "AgendaView.h"
#include "AnagraficaDialog.h"
#include "AnagraficheView.h"
#include "ArticoloDialog.h"
#include "AppDialog.h"
#include "AppWiring.h"
#include "ArtStoricoDialog.h"
#include "CalAppBar.h"
#include "BilledSales.h"
#include "CommandIds.h"
#include "CommentiDialog.h"
#include "CompanyDialogs.h"
#include "ConnData.h"
#include "ConnDataDlg.h"
#include "DdtDataDialog.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "FileDialog.h"
#include "FattureDialog.h"
#include "ImeiDialog.h"
#include "Format.h"
#include "ImportaDlg.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "MovimentiDialog.h"
#include "NewServerDatabase.h"
#include "OfferteDialog.h"
#include "OpenConnection.h"
#include "OrdiniDialog.h"
#include "Profile.h"
#include "PrintPreview.h"
#include "ProfileKeys.h"
#include "RappMovDialog.h"
#include "RibbonBar.h"
#include "RicaricoDialog.h"
#include "SBDialog.h"
#include "ScreenFit.h"
#include "ShopGenerator.h"
#include "SharedDialogs.h"
#include "SplashWnd.h"
#include "VarArtDialog.h"
#include "WebLinks.h"
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QHelpEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeWidget>
#include <cstdio>
#include <tuple>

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
    // F1 without a configured manual opens the one the program ships with
    // (no browser here: the address is named).
    category(1);
    const WebOpener browser = SetWebOpener([](const QString& a) { std::printf("help opens %s\n", qPrintable(a)); });
    frame->OnCommand(ID_HELP);
    SetWebOpener(browser);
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

// The preview window of the next printout: its first page as it opens and
// whole, then its last page.
void previewShots(const QString& name)
{
    whenModal<PrintPreviewDialog>([name](PrintPreviewDialog* w) {
        std::printf("%s: %s\n", qPrintable(name), qPrintable(w->pageText()));
        shot(name);
        // The whole page, for its layout.
        w->action(PrintPreviewDialog::FitPage)->trigger();
        shot(name + QStringLiteral("-page"));
        if (w->pageCount() > 1) {
            w->action(PrintPreviewDialog::LastPage)->trigger();
            std::printf("%s: %s\n", qPrintable(name), qPrintable(w->pageText()));
            shot(name + QStringLiteral("-last"));
        }
        w->action(PrintPreviewDialog::Close)->trigger();
    });
}

// The next message box: its picture, then the button given.
void boxShot(const QString& name, QMessageBox::StandardButton answer = QMessageBox::Ok,
             std::function<void()> then = {})
{
    whenModal<QMessageBox>([name, answer, then](QMessageBox* box) {
        std::printf("%s: %s\n", qPrintable(name), qPrintable(box->text().replace(u'\n', u'|')));
        shot(name);
        if (then)
            then();
        if (QAbstractButton* b = box->button(answer))
            b->click();
        else
            box->accept();
    });
}

// The print options dialog of the next printout: all rows (0) or the selected ones (1).
void printOptions(int choice, const QString& name = {})
{
    whenModal<CStampaDialog>([choice, name](CStampaDialog* d) {
        d->findChildren<QRadioButton*>().at(choice)->click();
        if (!name.isEmpty())
            shot(name);
        d->okButton()->click();
    });
}

// A step that waits for a window that never comes is named, with a picture,
// while the timer lives.
void watchWaits(QTimer& watchdog)
{
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        QWidget* w = QApplication::activeModalWidget();
        std::fprintf(stderr, "waiting: %s %s\n", w ? w->metaObject()->className() : "no modal window",
                     w ? qPrintable(w->windowTitle()) : "");
        shot(QStringLiteral("99-waiting"));
    });
    watchdog.start(20000);
}

void selectFirstRows(QTreeView* list, int n)
{
    auto* m = list->model();
    list->selectionModel()->select(QItemSelection(m->index(0, 0), m->index(n - 1, 0)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->selectionModel()->setCurrentIndex(m->index(0, 0), QItemSelectionModel::NoUpdate);
    settle(50);
}

// A file name typed into a file dialog, then its Save or Open button.
void typeFileName(QFileDialog* d, const QString& path)
{
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    static_cast<QDialog*>(d)->accept();
}

bool writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toLatin1()) == text.toLatin1().size();
}

// The newest features on a small generated shop: the items' printouts,
// export, import and quick change; an order's printouts and its processing;
// the movements' transport document and list.
// A made-up shop of a year up to today on the program's connection.
void generateShop(int seed, int items, int movementRows, int customers, int suppliers, int workers)
{
    ShopOptions o;
    o.seed = seed;
    o.items = items;
    o.movementRows = movementRows;
    o.customers = customers;
    o.suppliers = suppliers;
    o.workers = workers;
    o.until = DateTime::currentDateTime();
    o.years = 1;
    ShopGenerator gen(theApp.m_session, o);
    if (!gen.run())
        std::printf("shop not generated: %s\n", qPrintable(gen.lastError()));
}

void newFeatures(CMainFrame* frame)
{
    QTemporaryDir tmp;
    watchWaits(*new QTimer);
    const auto category = [&](int k) {
        frame->ribbon()->setActiveCategory(k);
        settle();
    };
    generateShop(7, 60, 600, 8, 3, 2);
    theApp.RefreshAllViews();

    // The items list's printouts: options, then each preview.
    category(0);
    auto* items = frame->findChild<QTreeView*>(QStringLiteral("ArticoliList"));
    selectFirstRows(items, 3);
    printOptions(0, QStringLiteral("31-items-print-options"));
    previewShots(QStringLiteral("32-items-list-preview"));
    frame->OnCommand(ID_PREVIEW_LISTA);
    printOptions(0);
    previewShots(QStringLiteral("33-warehouse-value-preview"));
    frame->OnCommand(ID_PREVIEW_VALORI);
    printOptions(1);
    previewShots(QStringLiteral("34-stickers-preview"));
    frame->OnCommand(ID_PREVIEW_ETICHETTA);
    whenModal<CArtStoricoDialog>([](CArtStoricoDialog* d) {
        d->selectedRowsButton()->click();
        d->beginEdit()->setDate(QDate::currentDate().addYears(-1));
        shot(QStringLiteral("35-item-history-options"));
        d->accept();
    });
    previewShots(QStringLiteral("36-item-history-preview"));
    frame->OnCommand(ID_PREVIEW_STORICO);
    printOptions(0);
    previewShots(QStringLiteral("37-price-list-preview"));
    frame->OnCommand(ID_PREVIEW_PREZZI);

    // Export: the options, the save dialog, the message.
    const QString exported = tmp.filePath(QStringLiteral("Warehouse Items"));
    printOptions(0, QStringLiteral("38-export-options"));
    // Web file data chosen in the chooser and a name typed without a type.
    whenModal<QFileDialog>([exported](QFileDialog* d) {
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types->setCurrentIndex(1);
        emit types->activated(1);
        shot(QStringLiteral("39-export-save-dialog"));
        typeFileName(d, exported);
    });
    boxShot(QStringLiteral("40-export-done"));
    frame->OnCommand(ID_EXPORT);

    // Import of a small file with refused lines: the mapping, the question, the end.
    const QString small = tmp.filePath(QStringLiteral("garden.csv"));
    const auto n = [](double v) { return FormatNumber(v, 2); };
    writeFile(small, QStringLiteral("Code;Description;Unit;Price;Tax;Category;Init Stock\r\n"
                                    "GRD-001;Garden hose 15 m;PZ;%1;%2;Garden;12\r\n"
                                    "GRD-002;;PZ;%3;%2;Garden;5\r\n"
                                    "GRD-003;Watering can 10 l;PZ;-4;%2;Garden;3\r\n"
                                    "GRD-004;Pruning shears;PZ;12x;%2;Garden;8\r\n"
                                    "GRD-005;Plant pots (set of 5);PZ;%4;22;Garden;20\r\n"
                                    "GRD-006;Rake, steel, 14 teeth;PZ;%5;%2;Garden;6\r\n")
                         .arg(n(24.9), n(0.22), n(3.5), n(9.9), n(15.4)));
    // More refusals than the message lists, one with a long name.
    QString more = QStringLiteral("GRD-007;Bird feeder;PZ;%1;%2;Garden furniture, outdoor decorations and "
                                  "accessories for balconies and terraces;2\r\n")
                       .arg(n(19), n(0.22));
    for (int i = 10; i < 28; ++i)
        more += QStringLiteral("GRD-%1;Seed packet %1;;%2;%3;Garden;1\r\n").arg(i, 3, 10, QLatin1Char('0')).arg(n(1.2), n(0.1));
    QFile append(small);
    if (append.open(QIODevice::Append))
        append.write(more.toLatin1());
    append.close();
    const auto openFile = [](const QString& path) {
        whenModal<QFileDialog>([path](QFileDialog* d) {
            typeFileName(d, path);
        });
    };
    // The file's columns as the import dialog maps them.
    const auto mapColumns = [](CImportaDlg* d) {
        d->headerBox()->click();
        const int codes[] = {importcsv::Matricola, importcsv::Descrizione, importcsv::UnMis, importcsv::Prezzo,
                             importcsv::Iva, importcsv::Categoria, importcsv::GiacInit};
        for (int k = 0; k < 7; ++k) {
            d->fieldCombo(k)->setCurrentIndex(codes[k]);
            d->OnOptionChanged();
        }
    };
    openFile(small);
    whenModal<CImportaDlg>([mapColumns](CImportaDlg* d) {
        mapColumns(d);
        shot(QStringLiteral("41-import-mapping"));
        d->accept();
    });
    boxShot(QStringLiteral("42-import-refused-lines"), QMessageBox::Yes,
            [] { boxShot(QStringLiteral("43-import-done")); });
    frame->OnCommand(ID_IMPORT);

    // The same file again: every line is refused now, and the question comes
    // at once. Left open for longer than a progress window waits before it
    // shows: none comes up over the question.
    openFile(small);
    whenModal<CImportaDlg>([mapColumns](CImportaDlg* d) {
        mapColumns(d);
        d->accept();
    });
    whenModal<QMessageBox>([](QMessageBox* box) {
        settle(4500);
        int progress = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
                ++progress;
        std::printf("42-import-second-question: %s (progress windows shown: %d)\n",
                    qPrintable(box->text().left(60).replace(u'\n', u'|')), progress);
        shot(QStringLiteral("42-import-second-question"));
        box->button(QMessageBox::No)->click();
    });
    frame->OnCommand(ID_IMPORT);

    // A file whose first record has long fields: the mapping still fits the screen.
    const QString wide = tmp.filePath(QStringLiteral("wide.csv"));
    writeFile(wide, QStringLiteral("LNG-001;%1;PZ;%2;%3\r\n")
                        .arg(QStringLiteral("Extendable aluminium garden hose reel with wall bracket, 30 metres of "
                                            "reinforced hose, spray gun with seven patterns and quick connectors "
                                            "for taps of every common size"),
                             n(89.9), QStringLiteral("Imported from the supplier's spring catalogue, page 14, "
                                                     "offer valid while stocks last")));
    openFile(wide);
    whenModal<CImportaDlg>([](CImportaDlg* d) {
        d->fieldCombo(1)->setCurrentIndex(importcsv::Descrizione);
        d->OnOptionChanged();
        std::printf("41-import-mapping-long-fields: %d x %d\n", d->frameGeometry().width(), d->frameGeometry().height());
        shot(QStringLiteral("41-import-mapping-long-fields"));
        d->reject();
    });
    frame->OnCommand(ID_IMPORT);

    // A long file: the progress, then Cancel.
    const QString big = tmp.filePath(QStringLiteral("catalogue.csv"));
    QString lines;
    for (int i = 1; i <= 60000; ++i)
        lines += QStringLiteral("CAT%1;Catalogue item %1;PZ;%2\r\n").arg(i, 6, 10, QLatin1Char('0')).arg(n(i % 97 + 0.5));
    writeFile(big, lines);
    openFile(big);
    whenModal<CImportaDlg>([](CImportaDlg* d) {
        const int codes[] = {importcsv::Matricola, importcsv::Descrizione, importcsv::UnMis, importcsv::Prezzo};
        for (int k = 0; k < 4; ++k)
            d->fieldCombo(k)->setCurrentIndex(codes[k]);
        d->accept();
    });
    whenModal<QProgressDialog>([](QProgressDialog* p) {
        shot(QStringLiteral("44-import-progress"));
        boxShot(QStringLiteral("45-import-cancelled"));
        p->cancel();
    });
    frame->OnCommand(ID_IMPORT);

    // Quick change: a decrease that would take prices below zero, then a signed value.
    whenModal<CVarArtDialog>([](CVarArtDialog* d) {
        d->operationCombo()->setCurrentIndex(1);
        d->valueEdit()->setText(QStringLiteral("100000"));
        shot(QStringLiteral("46-quick-change"));
        boxShot(QStringLiteral("47-quick-change-below-zero"));
        d->accept();
        d->valueEdit()->setText(QStringLiteral("-5"));
        d->accept();
        shot(QStringLiteral("48-quick-change-signed-value"));
        d->reject();
    });
    frame->OnCommand(ID_BUTTON_VARIAZIONI);

    // A customer's order of three items: its two previews, then Do Processed with its invoice.
    category(3);
    whenModal<COrdiniDialog>([](COrdiniDialog* d) {
        for (int i = 0; i < 3; ++i) {
            d->combo(1018)->setCurrentIndex(i);
            d->OnCbnSelendokArticolo();
            d->edit(1020)->setText(QString::number(i + 2));
            d->OnInsertRow();
        }
        d->accept();
    });
    frame->OnCommand(ID_NEW_CLIORD);
    previewShots(QStringLiteral("49-order-preview"));
    frame->OnCommand(ID_PREVIEW_ORDINE);
    previewShots(QStringLiteral("50-order-without-prices-preview"));
    frame->OnCommand(ID_PREVIEW_ORDEX);
    whenModal<CMovimentiDialog>([](CMovimentiDialog* d) {
        auto* invoice = static_cast<QCheckBox*>(d->control(1093));
        if (!invoice->isChecked())
            invoice->click();
        shot(QStringLiteral("51-order-processed-sale"));
        d->accept();
    });
    const QString pdf = QStringLiteral("%1/52-order-processed-invoice-%2.pdf").arg(g_dir, g_size);
    auto old = printing::setPrintDialogHandler([pdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    const auto logBoxes = new QTimer;   // any message on the way is named, then answered
    QObject::connect(logBoxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("message: %s\n", qPrintable(box->text()));
            shot(QStringLiteral("51-order-processed-message"));
            box->accept();
        }
    });
    logBoxes->start(100);
    frame->OnCommand(ID_EVADI_ORDINE);
    delete logBoxes;
    printing::setPrintDialogHandler(old);
    if (QFile::exists(pdf))
        std::printf("%s\n", qPrintable(pdf));

    // The movements: the selected sale's transport document and the list.
    category(1);
    previewShots(QStringLiteral("53-transport-document-preview"));
    frame->OnCommand(ID_PREVIEW_DDT);
    previewShots(QStringLiteral("54-movements-list-preview"));
    frame->OnCommand(ID_PREVIEW_LISTMOV);
}

// The newest key of a table.
int lastKey(const char* table, const char* column)
{
    Command k(theApp.m_session);
    return k.open(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(column), QLatin1String(table)))
               && k.moveFirst()
           ? k.intValue(1).value_or(0)
           : 0;
}

// The serial codes dialog in the case that once trapped the user: a sold
// phone's row raised to two units when no second unit is in stock. No code
// can be entered and Save refuses; Esc (like Cancel and the close button)
// leaves, and the row is as it was.
void imeiShots(CMainFrame* frame)
{
    QTimer watchdog;
    watchWaits(watchdog);
    Session& s = theApp.m_session;
    Command c(s);
    // The figures say five in stock; the codes table holds no unit to sell.
    c.execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, Imei, GiacInit, "
                             "Giacenza) VALUES ('PH-A5', 'Smartphone A5 128 GB', (SELECT MIN(IDUM) FROM UnMis), 249, "
                             "0.22, 0, 1, 5, 5)"));
    const int phone = lastKey("Articoli", "IDArticolo");
    const auto movement = [&](int tipo, const QStringList& codes) {
        c.execute(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, IDCliFor, Contabilizzato) "
                                 "VALUES ('9/2026', ?, ?, (SELECT MIN(IDCliFor) FROM CliFor WHERE CliFor <> 0), 0)"),
                  {DateTime::currentDateTime(), tipo});
        const int mov = lastKey("Movimenti", "IDMovimento");
        c.execute(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                                 "VALUES (?, ?, (SELECT MIN(IDUM) FROM UnMis), ?, 249, 0.22, 0)"),
                  {mov, phone, double(codes.size())});
        const int row = lastKey("SottoMovimenti", "IDSottoMovimento");
        for (const QString& code : codes)
            c.execute(QStringLiteral("INSERT INTO Imei (IDSottoMovimento, CodImei, Scaricato) VALUES (?, ?, ?)"),
                      {row, code, tipo == 0 ? 0 : 1});
        return row;
    };
    movement(0, {QStringLiteral("356938035643809")});
    const int saleRow = movement(1, {QStringLiteral("356938035643809")});
    theApp.RefreshAllViews();

    // The editor on one stored row of a sale, its quantity typed anew.
    const auto editRow = [&](int row, const char* quantity, std::function<void(CMovimentiDialog*)> then) {
        s.startTransaction();
        std::vector<int> righe = {row};
        QStringList ddt = movimenti::NewDdtData(movimenti::Vendita);
        CMovimentiDialog editor(frame);
        editor.m_session = s;
        editor.m_nTipo = movimenti::Vendita;
        editor.m_bExisting = true;
        editor.m_strNumero = QStringLiteral("9/2026");
        Command party(s);
        if (party.open(QStringLiteral("SELECT MIN(IDCliFor) FROM CliFor WHERE CliFor <> 0")) && party.moveFirst())
            editor.m_nIDCliFor = party.intValue(1).value_or(0);
        editor.m_pRighe = &righe;
        editor.m_pDdtData = &ddt;
        whenModal<CMovimentiDialog>([quantity, then](CMovimentiDialog* d) {
            d->grid()->setCurrentItem(d->grid()->topLevelItem(0));
            QLineEdit* qt = d->edit(1190);
            qt->setFocus();
            qt->selectAll();
            QTest::keyClicks(qt, QString::fromLatin1(quantity));
            then(d);
            d->reject();
        });
        editor.exec();
        s.abort();
    };
    editRow(saleRow, "2", [](CMovimentiDialog* d) {
        whenModal<CImeiDialog>([](CImeiDialog* dlg) {
            shot(QStringLiteral("55-imei-raised-row"));
            // A code not in stock is refused; Save refuses one code short.
            whenModal<QMessageBox>([](QMessageBox* box) {
                shot(QStringLiteral("56-imei-code-refused"));
                box->accept();
            });
            QTest::keyClicks(dlg->codeField(), QStringLiteral("356938035643817"));
            QTest::keyClick(dlg->codeField(), Qt::Key_Return);
            whenModal<QMessageBox>([](QMessageBox* box) {
                shot(QStringLiteral("57-imei-save-refused"));
                box->accept();
            });
            dlg->findChild<QPushButton*>(QStringLiteral("OK"))->click();
            // The way out: Cancel stands enabled, and Esc leaves too.
            dlg->cancelButton()->setFocus();
            shot(QStringLiteral("58-imei-way-out"));
            QTest::keyClick(dlg->codeField(), Qt::Key_Escape);
        });
        d->commandButton(1926)->click();
        shot(QStringLiteral("59-imei-row-as-it-was"));
    });

    // A sale of two phones lowered to one: the user picks the code to give back.
    movement(0, {QStringLiteral("356938035643825"), QStringLiteral("356938035643833")});
    const int twoRow = movement(1, {QStringLiteral("356938035643825"), QStringLiteral("356938035643833")});
    editRow(twoRow, "1", [](CMovimentiDialog* d) {
        whenModal<CImeiDialog>([](CImeiDialog* dlg) {
            shot(QStringLiteral("60-imei-lowered-row"));
            whenModal<QMessageBox>([](QMessageBox* box) {
                shot(QStringLiteral("61-imei-give-back-refused"));
                box->accept();
            });
            dlg->findChild<QPushButton*>(QStringLiteral("OK"))->click();
            dlg->codeList()->setCurrentRow(1);
            whenModal<QMessageBox>([](QMessageBox* box) {
                shot(QStringLiteral("62-imei-give-back-question"));
                box->button(QMessageBox::Yes)->click();
            });
            dlg->OnDeleteCode();
            shot(QStringLiteral("63-imei-given-back"));
            dlg->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        });
        d->commandButton(1926)->click();
        shot(QStringLiteral("64-imei-row-lowered"));
    });

    Command(s).execute(QStringLiteral("DELETE FROM Imei WHERE IDSottoMovimento IN "
                                      "(SELECT IDSottoMovimento FROM SottoMovimenti WHERE IDArticolo = ?)"),
                       {phone});
    Command(s).execute(QStringLiteral("DELETE FROM Movimenti WHERE IDMovimento IN "
                                      "(SELECT IDMovimento FROM SottoMovimenti WHERE IDArticolo = ?)"),
                       {phone});
    Command(s).execute(QStringLiteral("DELETE FROM SottoMovimenti WHERE IDArticolo = ?"), {phone});
    Command(s).execute(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo = ?"), {phone});
    theApp.RefreshAllViews();
}

// A profile value of section Azienda for a few shots, put back afterwards as
// it was (removed when it was not there).
class CompanyValue {
public:
    CompanyValue(const char* key, const QString& value)
        : m_key(key), m_had(Profile::contains(keys::Azienda, key)), m_old(Profile::getString(keys::Azienda, key))
    {
        Profile::writeString(keys::Azienda, key, value);
    }
    ~CompanyValue()
    {
        if (m_had)
            Profile::writeString(keys::Azienda, m_key, m_old);
        else
            Profile::remove(keys::Azienda, m_key);
    }
    CompanyValue(const CompanyValue&) = delete;
    CompanyValue& operator=(const CompanyValue&) = delete;

private:
    const char* m_key;
    bool m_had;
    QString m_old;
};

// A click on a row of a list, where the user would click it.
void clickRow(QTreeWidget* list, QTreeWidgetItem* row)
{
    list->scrollToItem(row);
    settle(50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
}

// A field typed over, as the user selects what it shows and types.
void typeOver(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

// Fields of stored values left empty, and a markup the calculator refuses:
// a sale's row stored without a price, VAT or discount, selected after a
// priced one; a promotion without a discount selected after one of 12.5 %,
// on a number format without decimals; an item's markup typed with a comma
// where "." is the decimal separator, then the calculator's button.
void emptyValueShots(CMainFrame* frame)
{
    QTimer watchdog;
    watchWaits(watchdog);
    frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    const auto category = [&](int k) {
        frame->ribbon()->setActiveCategory(k);
        settle();
    };
    Session& s = theApp.m_session;
    Command c(s);
    const QString hinge = QStringLiteral("Brass hinge 60 mm");
    const QString plug = QStringLiteral("Wall plug 8 mm (free sample)");
    c.execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, Imei, GiacInit) "
                             "VALUES ('HNG-60', ?, (SELECT MIN(IDUM) FROM UnMis), 1.8, 0.22, 0, 0, 50)"),
              {hinge});
    const int idHinge = lastKey("Articoli", "IDArticolo");
    c.execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, Imei, GiacInit) "
                             "VALUES ('PLG-8', ?, (SELECT MIN(IDUM) FROM UnMis), 0.05, 0.22, 0, 0, 500)"),
              {plug});
    const int idPlug = lastKey("Articoli", "IDArticolo");

    // The sale: ten hinges at 1.80, then the plugs given away, stored without
    // a price, a VAT or a discount.
    const QString numero = QStringLiteral("9065/2026");
    c.execute(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, CliFor, Tipo, Contabilizzato, Prezzo, "
                             "Imposta, Totale) SELECT ?, ?, IDCliFor, RagSoc, 1, 0, 18, 3.96, 21.96 FROM CliFor "
                             "WHERE Codice = 'C003'"),
              {numero, DateTime::currentDateTime()});
    const int idMov = lastKey("Movimenti", "IDMovimento");
    c.execute(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                             "VALUES (?, ?, (SELECT MIN(IDUM) FROM UnMis), 10, 1.8, 0.22, 0)"),
              {idMov, idHinge});
    c.execute(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                             "VALUES (?, ?, (SELECT MIN(IDUM) FROM UnMis), 20, NULL, NULL, NULL)"),
              {idMov, idPlug});
    theApp.RefreshAllViews();
    category(1);
    auto* movements = frame->findChild<QTreeView*>(QStringLiteral("MovimentiList"));
    const QModelIndexList sale = movements->model()->match(movements->model()->index(0, 1), Qt::DisplayRole, numero, 1,
                                                           Qt::MatchExactly);
    if (!sale.isEmpty())
        movements->setCurrentIndex(sale.front());
    settle();
    whenModal<CMovimentiDialog>([](CMovimentiDialog* d) {
        QTreeWidget* grid = d->grid();
        if (grid->topLevelItemCount() > 1)
            clickRow(grid, grid->topLevelItem(1));
        std::printf("65-movement-row-without-price: price \"%s\", incl. tax \"%s\", VAT \"%s\", discount \"%s\"\n",
                    qPrintable(d->edit(1105)->text()), qPrintable(d->edit(1198)->text()),
                    qPrintable(d->combo(1106)->currentText()), qPrintable(d->combo(1108)->currentText()));
        shot(QStringLiteral("65-movement-row-without-price"));
        // The hinges' row (1.80 at 22 %): "1" typed in its VAT box, which
        // completes it to "10%", then Tab: the price incl. VAT follows 10 %.
        if (grid->topLevelItemCount() > 1) {
            clickRow(grid, grid->topLevelItem(0));
            QComboBox* vat = d->combo(1106);
            vat->setFocus(Qt::TabFocusReason);
            vat->lineEdit()->selectAll();
            QTest::keyClicks(vat->lineEdit(), QStringLiteral("1"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            std::printf("68-movement-vat-completed: VAT \"%s\", price \"%s\", incl. tax \"%s\"\n",
                        qPrintable(vat->currentText()), qPrintable(d->edit(1105)->text()),
                        qPrintable(d->edit(1198)->text()));
            shot(QStringLiteral("68-movement-vat-completed"));
        }
        d->reject();
    });
    frame->OnCommand(ID_OPEN_MOVIMENTO);

    // The number format with "." as the decimal separator (the company's
    // decimals count only with both separators set).
    const CompanyValue point(keys::DecValNum, QStringLiteral("."));
    const CompanyValue comma(keys::MigValNum, QStringLiteral(","));
    // The promotions: 12.5 % off the hinges, shown as 13 % without decimals,
    // then three for two on the plugs.
    {
        const CompanyValue noDecimals(keys::NDecValNum, QStringLiteral("0"));
        const DateTime today = DateTime::fromDate(QDate::currentDate(), QTime(0, 0));
        const auto lastDay = [](int days) {
            return DateTime::fromDate(QDate::currentDate().addDays(days), QTime(23, 59, 59));
        };
        c.execute(QStringLiteral("INSERT INTO Offerte (IDArticolo, DataInit, DataEnd, Attivo, Sempre, TreXDue, "
                                 "DueXUno, Sconto) VALUES (?, ?, ?, 1, 0, 0, 0, 0.125)"),
                  {idHinge, today, lastDay(15)});
        c.execute(QStringLiteral("INSERT INTO Offerte (IDArticolo, DataInit, DataEnd, Attivo, Sempre, TreXDue, "
                                 "DueXUno, Sconto) VALUES (?, ?, ?, 1, 0, 1, 0, NULL)"),
                  {idPlug, today, lastDay(30)});
        category(0);
        whenModal<COfferteDialog>([&hinge, &plug](COfferteDialog* d) {
            for (const auto& [name, picture] : {std::pair{hinge, "66-promotion-discount-shown-first"},
                                                std::pair{plug, "66-promotion-without-discount"}}) {
                const QList<QTreeWidgetItem*> rows = d->list()->findItems(name, Qt::MatchExactly, 0);
                if (!rows.isEmpty())
                    clickRow(d->list(), rows.front());
                std::printf("%s: discount \"%s\"%s\n", picture, qPrintable(d->discountEdit()->text()),
                            d->discountEdit()->isEnabled() ? "" : " (disabled)");
                shot(QString::fromLatin1(picture));
            }
            d->reject();
        });
        frame->OnCommand(ID_BUTTON_OFFERTE);
    }

    // An item's markup typed as "12,5%" where "." is the decimal separator:
    // the calculator does not open on it; the balloon stays on the field.
    whenModal<CArticoloDialog>([](CArticoloDialog* d) {
        typeOver(d->edit(1001), QStringLiteral("Brass hinge 80 mm"));
        typeOver(d->edit(1003), QStringLiteral("2.40"));
        typeOver(d->edit(1009), QStringLiteral("12,5%"));
        // The calculator, should it open, is named and closed.
        QTimer calculator;
        QObject::connect(&calculator, &QTimer::timeout, [] {
            if (auto* r = qobject_cast<CRicaricoDialog*>(QApplication::activeModalWidget())) {
                std::printf("67-calculator-refuses-raise: THE CALCULATOR OPENED\n");
                shot(QStringLiteral("67-calculator-opened"));
                r->reject();
            }
        });
        calculator.start(100);
        QTest::mouseClick(d->toolbar(1)->button(3124), Qt::LeftButton);
        calculator.stop();
        const auto balloon = [d] {
            const CBalloonTip* b = BalloonTipOf(d);
            return b && b->isVisible() ? QStringLiteral("\"%1\" on %2").arg(b->title(), b->control()->objectName())
                                       : QStringLiteral("none");
        };
        // The sale price's label lies under the balloon: named here.
        std::printf("67-calculator-refuses-raise: balloon %s; labels \"%s\", \"%s\"\n", qPrintable(balloon()),
                    qPrintable(d->label(1184)->text()), qPrintable(d->label(1186)->text()));
        shot(QStringLiteral("67-calculator-refuses-raise"));
        settle(3000);
        std::printf("67-calculator-refuses-raise-later: balloon %s\n", qPrintable(balloon()));
        shot(QStringLiteral("67-calculator-refuses-raise-later"));
        d->reject();
    });
    frame->OnCommand(ID_ADD_ARTICOLO);

    Command(s).execute(QStringLiteral("DELETE FROM Offerte WHERE IDArticolo IN (?, ?)"), {idHinge, idPlug});
    Command(s).execute(QStringLiteral("DELETE FROM SottoMovimenti WHERE IDMovimento = ?"), {idMov});
    Command(s).execute(QStringLiteral("DELETE FROM Movimenti WHERE IDMovimento = ?"), {idMov});
    Command(s).execute(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo IN (?, ?)"), {idHinge, idPlug});
    theApp.RefreshAllViews();
}

// The lists, their panes and the editors' rows grids with the long names a
// shop has, on the long date of the year; then a cut name's tooltip.
void longNameShots(CMainFrame* frame)
{
    frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    const QString supplier = QStringLiteral("Northern Hardware Wholesale Distributors Limited");
    const QString customer = QStringLiteral("Abernathy-Whitcombe Property Maintenance Services");
    const QString phone = QStringLiteral("Smartphone X200 128GB Midnight Blue Dual SIM");
    Command c(theApp.m_session);
    const DateTime date = DateTime::fromSqlText(QStringLiteral("2026-09-30 10:00:00"));
    c.execute(QStringLiteral("INSERT INTO CliFor (RagSoc, Indirizzo, Comune, CliFor, Operaio) "
                             "VALUES (?, 'Harbour Road 14', 'Aberdeen', 0, 0)"),
              {supplier});
    const int idSupplier = lastKey("CliFor", "IDCliFor");
    c.execute(QStringLiteral("INSERT INTO CliFor (RagSoc, Indirizzo, Comune, CliFor, Operaio) "
                             "VALUES (?, 'Mill Lane 3', 'Leeds', 1, 0)"),
              {customer});
    const int idCustomer = lastKey("CliFor", "IDCliFor");
    c.execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, Imei, GiacInit) "
                             "VALUES ('X200', ?, (SELECT MIN(IDUM) FROM UnMis), 249, 0.22, 0, 0, 5)"),
              {phone});
    const int idPhone = lastKey("Articoli", "IDArticolo");
    for (auto [numero, party, name, tipo] :
         {std::tuple{"11/2026", idSupplier, supplier, 0}, std::tuple{"12/2026", idCustomer, customer, 1}}) {
        c.execute(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, CliFor, Tipo, Contabilizzato, Prezzo, "
                                 "Imposta, Totale) VALUES (?, ?, ?, ?, ?, 0, 249, 54.78, 303.78)"),
                  {QString::fromLatin1(numero), date, party, name, tipo});
        c.execute(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                                 "VALUES (?, ?, (SELECT MIN(IDUM) FROM UnMis), 1, 249, 0.22, 0)"),
                  {lastKey("Movimenti", "IDMovimento"), idPhone});
    }
    c.execute(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('7/2026', ?, ?, 0)"),
              {date, idCustomer});
    c.execute(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc) "
                             "VALUES (?, ?, 249, 0.22, 0, 0)"),
              {lastKey("Fatture", "IDFattura"), billedsales::ReferenceText(true, QStringLiteral("12/2026"), date)});
    c.execute(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES ('3/2026', ?, ?, 1, 0)"),
              {date, idCustomer});
    c.execute(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) "
                             "VALUES (?, ?, (SELECT MIN(IDUM) FROM UnMis), 1, 249, 0.22)"),
              {lastKey("Ordini", "IDOrdine"), idPhone});
    theApp.RefreshAllViews();

    struct List {
        int category;
        const char* list;
        QString name;
        int open;
        const char* shot;
    };
    const List lists[] = {{0, "ArticoliList", phone, 0, "70-items-long-names"},
                          {1, "MovimentiList", supplier, ID_OPEN_MOVIMENTO, "71-movements-long-names"},
                          {2, "FattureList", customer, ID_OPEN_FATTURA, "72-invoices-long-names"},
                          {3, "OrdiniList", customer, ID_OPEN_ORDINE, "73-orders-long-names"},
                          {4, "AnagraficheList", supplier, 0, "74-registry-long-names"}};
    for (const List& l : lists) {
        frame->ribbon()->setActiveCategory(l.category);
        settle();
        auto* list = frame->findChild<QTreeView*>(QLatin1String(l.list));
        // The row with the long name selected: its pane shows its rows.
        const QModelIndexList found = list->model()->match(list->model()->index(0, l.category == 0 ? 1 : 2),
                                                           Qt::DisplayRole, l.name, 1, Qt::MatchExactly);
        const QModelIndexList named = found.isEmpty() ? list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                                            l.name, 1, Qt::MatchExactly)
                                                      : found;
        if (!named.isEmpty())
            list->setCurrentIndex(named.front());
        settle(600);
        shot(QString::fromLatin1(l.shot));
        if (l.open) {
            whenModal<QDialog>([&l](QDialog* d) {
                shot(QString::fromLatin1(l.shot) + QStringLiteral("-editor"));
                d->reject();
            });
            frame->OnCommand(l.open);
        }
        // A cut name shows whole as the tooltip of its cell.
        for (const QModelIndex& cell : named) {
            const QRect rect = list->visualRect(cell);
            if (list->sizeHintForIndex(cell).width() > rect.width()) {
                QHelpEvent help(QEvent::ToolTip, rect.center(), list->viewport()->mapToGlobal(rect.center()));
                QApplication::sendEvent(list->viewport(), &help);
                shot(QString::fromLatin1(l.shot) + QStringLiteral("-tooltip"));
                std::printf("%s: cut, tooltip \"%s\"\n", l.shot, qPrintable(QToolTip::text()));
            }
        }
    }
}
}

// The smallest screen the program runs on (800x600): the main window as it
// opens on a fresh profile, then each editor and dialog as it opens from the
// ribbon. Each one's frame and its Save (the button Enter presses) are printed,
// with whether they lie within the screen.
void smallScreenShots(CMainFrame* frame)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto report = [screen](QWidget* w, const char* what) {
        const QRect f = w->frameGeometry();
        std::printf("%s: frame %d,%d %dx%d %s the screen", what, f.x(), f.y(), f.width(), f.height(),
                    screen.contains(f) ? "within" : "NOT WITHIN");
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->isDefault()) {
                const QRect g(b->mapToGlobal(QPoint(0, 0)), b->size());
                std::printf(", \"%s\" at %d,%d %s", qPrintable(QString(b->text()).remove(u'&')), g.x(), g.y(),
                            screen.contains(g) && b->isVisible() ? "in sight" : "OFF THE SCREEN");
            }
        if (w->findChild<QScrollArea*>(QStringLiteral("screenFitScroll")))
            std::printf(", content scrolls");
        std::printf("\n");
        std::fflush(stdout);
    };
    Command(theApp.m_session)
        .execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, GiacInit) "
                                "VALUES ('A001', 'Hex bolt M8', (SELECT MIN(IDUM) FROM UnMis), 2.5, 0.22, 0, 100)"));
    theApp.RefreshAllViews();
    frame->ribbon()->setActiveCategory(0);
    settle();
    report(frame, "main window");
    shot(QStringLiteral("91-small-main-window"));
    struct Window {
        int category;
        int command;
        const char* name;
    };
    const Window windows[] = {{1, ID_NEW_SCARICO, "92-small-sale-editor"}, {2, ID_NEW_FATTCLI, "93-small-invoice-editor"},
                              {3, ID_NEW_ORDINE, "94-small-order-editor"}, {0, ID_ADD_ARTICOLO, "95-small-item"},
                              {4, ID_NEW_CLIENTE, "96-small-party"}, {0, ID_BUTTON_OFFERTE, "97-small-promotions"}};
    for (const Window& w : windows) {
        frame->ribbon()->setActiveCategory(w.category);
        settle();
        whenModal<QDialog>([&w, &report](QDialog* d) {
            settle();
            report(d, w.name);
            shot(QString::fromLatin1(w.name));
            // The sale's other data, over its editor.
            if (auto* sale = qobject_cast<CMovimentiDialog*>(d)) {
                whenModal<CDdtDataDialog>([&report](CDdtDataDialog* data) {
                    settle();
                    report(data, "98-small-movement-data");
                    shot(QStringLiteral("98-small-movement-data"));
                    data->reject();
                });
                sale->commandButton(1927)->click();   // Other Data
            }
            d->reject();
        });
        frame->OnCommand(w.command);
    }
    // A message longer than the screen: the sales another user is working on.
    QStringList sales;
    for (int i = 1; i <= 40; ++i)
        sales << QStringLiteral("stock movement number %1/2023 of 12/30/2023").arg(i);
    whenModal<QDialog>([&report](QDialog* d) {
        settle();
        report(d, "99-small-long-message");
        shot(QStringLiteral("99-small-long-message"));
        if (auto* scroll = d->findChild<QScrollArea*>()) {
            QScrollBar* bar = scroll->verticalScrollBar();
            std::printf("  text scrolls: %d of %d pixels out of sight\n", bar->maximum(),
                        d->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->height());
            bar->setValue(bar->maximum());
            shot(QStringLiteral("99-small-long-message-end"));
        }
        if (auto* buttons = d->findChild<QDialogButtonBox*>())
            buttons->button(QDialogButtonBox::Ok)->click();
    });
    ShowMessage(CFattureDialog::SalesInUseText(sales), MsgIcon::Warning, MsgButtons::Ok, frame);
}

// The README's first steps on a fresh start, taken as a new shop owner takes
// them: the wizard (armed before start-up), the first items, a supplier and a
// customer, the first load, the first sale with its invoice, and the sale
// billed later from the other invoices. Each screen's names are printed.
void armFirstWizard()
{
    whenModal<CCompanySheet>([](CCompanySheet* w) {
        std::printf("wizard: \"%s\", buttons \"%s\" \"%s\"\n", qPrintable(w->windowTitle()),
                    qPrintable(w->nextButton()->text()), qPrintable(w->okButton()->text()));
        shot(QStringLiteral("80-first-wizard-company"));
        w->companyPage()->findChild<QLineEdit*>(QLatin1String(keys::RagSoc))->setText(QStringLiteral("Bottega Rossi"));
        w->nextButton()->click();
        shot(QStringLiteral("81-first-wizard-numbers"));
        std::printf("wizard last page: \"%s\"\n", qPrintable(w->okButton()->text()));
        w->okButton()->click();
    });
}

void firstStepShots(CMainFrame* frame)
{
    QTimer watchdog;
    watchWaits(watchdog);
    frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    const auto category = [&](int k) {
        frame->ribbon()->setActiveCategory(k);
        settle();
        std::printf("tab \"%s\"\n", qPrintable(frame->ribbon()->categoryName(k)));
    };
    const auto command = [&](int id) {
        for (QAction* a : frame->ribbon()->actions(id))
            std::printf("  button \"%s\" (%s)\n", qPrintable(QString(a->text()).remove(u'&')), qPrintable(a->toolTip()));
        frame->OnCommand(id);
    };
    const auto texts = [](QWidget* d, const char* what) {
        QStringList names;
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->text().isEmpty())
                names << QString(b->text()).remove(u'&');
        std::printf("%s \"%s\": %s\n", what, qPrintable(d->windowTitle()), qPrintable(names.join(QStringLiteral(" | "))));
    };

    // The first items: the code field of the first is empty; the second's
    // code is proposed from the first's once its first letter is typed.
    category(0);
    shot(QStringLiteral("82-first-warehouse"));
    for (const char* code : {"A001", "A"}) {
        whenModal<CArticoloDialog>([code, &texts](CArticoloDialog* d) {
            texts(d, "item dialog");
            std::printf("  code field on opening: \"%s\"\n", qPrintable(d->edit(1000)->text()));
            QTest::keyClicks(d->edit(1000), QString::fromLatin1(code));
            std::printf("  code field after typing \"%s\": \"%s\"\n", code, qPrintable(d->edit(1000)->text()));
            d->edit(1001)->setText(code[1] ? QStringLiteral("Hex bolt M8") : QStringLiteral("Wing nut M8"));
            d->edit(1003)->setText(QStringLiteral("0.20"));
            d->edit(1009)->setText(QStringLiteral("50"));
            shot(QStringLiteral("83-first-item-") + QString::fromLatin1(code));
            d->okButton()->click();
        });
        command(ID_ADD_ARTICOLO);
    }
    // A supplier and a customer.
    category(4);
    for (auto [id, name] : {std::pair{ID_NEW_FORNITORE, "Grossista Nord"}, std::pair{ID_NEW_CLIENTE, "Bar Centrale"}}) {
        whenModal<CAnagraficaDialog>([name, &texts](CAnagraficaDialog* d) {
            texts(d, "party dialog");
            d->edit(116)->setText(QString::fromLatin1(name));
            shot(QStringLiteral("84-first-party-") + QString::fromLatin1(name).left(3));
            d->okButton()->click();
        });
        command(id);
    }
    // The first load and the first sale: the party, a row by its code and
    // Enter, a second row by its quantity and Insert; then Save.
    category(1);
    const auto document = [&](int id, const char* name, bool printInvoice) {
        whenModal<CMovimentiDialog>([name, printInvoice, &texts](CMovimentiDialog* d) {
            texts(d, "movement editor");
            d->combo(1104)->setCurrentIndex(0);
            QTest::keyClicks(d->edit(1098), QStringLiteral("A001"));
            QTest::keyClick(d->edit(1098), Qt::Key_Return);
            std::printf("  rows after the code and Enter: %d\n", d->grid()->topLevelItemCount());
            d->combo(1188)->setCurrentIndex(1);
            d->OnCbnSelendokArticolo();
            d->edit(1190)->setText(QStringLiteral("12"));
            d->commandButton(1924)->click();   // Insert
            std::printf("  rows after Insert: %d\n", d->grid()->topLevelItemCount());
            // A sale to bill later is left unpaid (a new sale comes paid).
            if (printInvoice) {
                static_cast<QCheckBox*>(d->control(1093))->click();
                std::printf("  Paid ticked on a new sale: %d\n", static_cast<QCheckBox*>(d->control(1094))->isChecked());
                static_cast<QCheckBox*>(d->control(1094))->setChecked(false);
            }
            shot(QString::fromLatin1(name));
            d->okButton()->click();
        });
        command(id);
        shot(QString::fromLatin1(name) + QStringLiteral("-saved"));
    };
    const QString pdf = QStringLiteral("%1/87-first-sale-invoice-%2.pdf").arg(g_dir, g_size);
    auto old = printing::setPrintDialogHandler([pdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    document(ID_NEW_CARICO, "85-first-load", false);
    document(ID_NEW_SCARICO, "86-first-sale", true);
    printing::setPrintDialogHandler(old);
    std::printf("sale's invoice printed: %s\n", QFile::exists(pdf) ? qPrintable(pdf) : "no");
    category(0);
    shot(QStringLiteral("88-first-stock"));

    // The sale billed later: a new sale invoice, its customer, Acquire.
    category(2);
    whenModal<CFattureDialog>([&texts](CFattureDialog* d) {
        texts(d, "invoice editor");
        static_cast<QComboBox*>(d->control(1059))->setCurrentIndex(0);
        whenModal<CFiltroMovDialog>([&texts](CFiltroMovDialog* f) {
            texts(f, "period dialog");
            for (QDateEdit* e : f->findChildren<QDateEdit*>())
                std::printf("  period field: %s\n", qPrintable(e->date().toString(Qt::ISODate)));
            f->findChildren<QDateEdit*>().at(0)->setDate(QDate::currentDate().addDays(-1));
            f->findChildren<QDateEdit*>().at(1)->setDate(QDate::currentDate().addDays(1));
            shot(QStringLiteral("89-first-billing-period"));
            f->okButton()->click();
        });
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (QString(b->text()).remove(u'&') == u"Acquire")
                b->click();
        std::printf("  invoice rows after Acquire: %d\n", d->rowsList()->topLevelItemCount());
        shot(QStringLiteral("90-first-billed-sale"));
        d->reject();
    });
    command(ID_NEW_FATTCLI);
}

// What reads another program's lock refused show: the diary's calendar
// says in place of its marks that it could not read them, and the backup
// says why it made no copy.
void refusedShots(CMainFrame* frame)
{
    frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    const auto refuse = [](const char* text) {
        RefuseStatementsForTest([text](const QString& sql) { return sql.contains(QLatin1String(text)); },
                                DbFailure::Busy);
    };
    frame->ribbon()->setActiveCategory(VIEW_AGENDA);
    settle();
    if (auto* pane = qobject_cast<CCalAppBar*>(frame->pane(VIEW_AGENDA))) {
        refuse("FROM Scadenze WHERE DataInit >=");
        pane->calendar()->showNextMonth();
        RefuseStatementsForTest(nullptr);
        std::printf("72-diary-calendar-unread: %s\n", qPrintable(pane->unreadText()));
        shot(QStringLiteral("72-diary-calendar-unread"));
        pane->calendar()->showPreviousMonth();
    }
    const QString backup = g_dir + QStringLiteral("/refused-backup.db");
    const FileDialogHandler files = SetFileDialogHandler([backup](const FileDialogRequest&) { return backup; });
    refuse("VACUUM INTO");
    boxShot(QStringLiteral("73-backup-refused"));
    frame->ribbon()->actions(ID_BACKUP_DATI).front()->trigger();
    settle();
    RefuseStatementsForTest(nullptr);
    SetFileDialogHandler(files);
    std::printf("73-backup-refused: file %s\n", QFileInfo::exists(backup) ? "WRITTEN" : "not written");
}

// The lists after the database server stopped and started again, the
// program's connection idle meanwhile: on a throw-away server that
// scripts/screenshots.sh starts (VORNA_SHOTS_PG_DIR, VORNA_SHOTS_PG_PORT).
void restartShots(CMainFrame* frame)
{
    const QString dir = qEnvironmentVariable("VORNA_SHOTS_PG_DIR");
    const int port = qEnvironmentVariableIntValue("VORNA_SHOTS_PG_PORT");
    const QString script = qEnvironmentVariable("VORNA_SHOTS_PG_SCRIPT");
    if (dir.isEmpty() || port <= 0 || script.isEmpty()) {
        std::printf("restart: no server given\n");
        return;
    }
    const conndata::ServerLogin login{QStringLiteral("127.0.0.1"), port, QStringLiteral("vorna_admin"), QString()};
    const QString name = QStringLiteral("vorna_shots");
    const newdb::BuildResult built = newdb::buildServerDatabase(
        connection::templatePath(Profile::getString(keys::Settings, keys::Directory)), login, name);
    if (built.status != newdb::BuildResult::Created) {
        std::printf("restart: no database on the server (%d): %s\n", int(built.status), qPrintable(built.error));
        return;
    }
    frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    theApp.m_session.close();
    theApp.m_dataSource.close();
    if (!theApp.m_dataSource.openFromInitializationString(conndata::serverString(login, name))
        || !theApp.m_session.open(theApp.m_dataSource)) {
        std::printf("restart: not opened: %s\n", qPrintable(theApp.m_dataSource.lastError()));
        return;
    }
    sampleData();
    generateShop(11, 40, 300, 6, 2, 1);
    frame->ribbon()->setActiveCategory(0);
    theApp.RefreshAllViews();
    settle();
    const auto server = [&](const char* command) {
        QProcess p;
        p.start(script, {QString::fromLatin1(command), dir});
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        std::printf("restart: server %s: %s\n", command, ok ? "done" : "failed");
    };
    // "Acquire" while another program holds the sales table in share mode
    // (as CREATE INDEX does), its transaction open: told busy after a moment.
    {
        Command c(theApp.m_session);
        c.execute(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, CliFor, Tipo, Contabilizzato) "
                                 "SELECT '9053/2026', ?, IDCliFor, RagSoc, 1, 0 FROM CliFor WHERE Codice = 'C001'"),
                  {DateTime::currentDateTime().addDays(-1)});
        c.execute(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                                 "SELECT MAX(IDMovimento), (SELECT MIN(IDArticolo) FROM Articoli), "
                                 "(SELECT MIN(IDUM) FROM UnMis), 2, 10, 0.22, 0 FROM Movimenti"));
        DataSource otherDs;
        Session other;
        const bool held = otherDs.openFromInitializationString(conndata::serverString(login, name)) && other.open(otherDs)
            && other.startTransaction()
            && Command(other).execute(QStringLiteral("LOCK TABLE Movimenti IN SHARE MODE"));
        std::printf("53-acquire-beside-a-held-table: table %s\n", held ? "held" : "NOT HELD");
        frame->ribbon()->setActiveCategory(2);
        settle();
        whenModal<CFattureDialog>([](CFattureDialog* d) {
            auto* party = static_cast<QComboBox*>(d->control(1059));
            party->setCurrentIndex(party->findText(QStringLiteral("Alimentari Bianchi")));
            whenModal<CFiltroMovDialog>([](CFiltroMovDialog* f) {
                f->findChildren<QDateEdit*>().at(0)->setDate(QDate::currentDate().addDays(-2));
                f->findChildren<QDateEdit*>().at(1)->setDate(QDate::currentDate().addDays(1));
                f->okButton()->click();
            });
            boxShot(QStringLiteral("53-acquire-beside-a-held-table"));
            QElapsedTimer took;
            took.start();
            for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
                if (QString(b->text()).remove(u'&') == u"Acquire")
                    b->click();
            std::printf("53-acquire-beside-a-held-table: %lld ms, %d invoice rows\n", qint64(took.elapsed()),
                        d->rowsList()->topLevelItemCount());
            shot(QStringLiteral("53-acquire-beside-a-held-table-after"));
            d->reject();
        });
        frame->OnCommand(ID_NEW_FATTCLI);
        other.abort();
        other.close();
        otherDs.close();
    }
    // "Acquire" while another program holds the sales table against reads
    // too (as VACUUM FULL does): told to try again after the usual wait; once
    // that program is done, "Acquire" in the same editor bills the sale and
    // the invoice saves. Then a read the server stops (a statement timeout
    // of 100 ms, as a database may set for every connection): told with the
    // server's reason.
    {
        DataSource otherDs;
        Session other;
        const bool opened = otherDs.openFromInitializationString(conndata::serverString(login, name)) && other.open(otherDs);
        const auto hold = [&] {
            return opened && other.startTransaction()
                && Command(other).execute(QStringLiteral("LOCK TABLE Movimenti IN ACCESS EXCLUSIVE MODE"));
        };
        frame->ribbon()->setActiveCategory(2);
        settle();
        whenModal<CFattureDialog>([&](CFattureDialog* d) {
            auto* party = static_cast<QComboBox*>(d->control(1059));
            party->setCurrentIndex(party->findText(QStringLiteral("Alimentari Bianchi")));
            const auto acquire = [d] {
                whenModal<CFiltroMovDialog>([](CFiltroMovDialog* f) {
                    f->findChildren<QDateEdit*>().at(0)->setDate(QDate::currentDate().addDays(-2));
                    f->findChildren<QDateEdit*>().at(1)->setDate(QDate::currentDate().addDays(1));
                    f->okButton()->click();
                });
                for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
                    if (QString(b->text()).remove(u'&') == u"Acquire")
                        b->click();
            };
            // First the read stopped by the server, while the editor holds
            // nothing of the sales table yet.
            Command(theApp.m_session).execute(QStringLiteral("SET LOCAL statement_timeout = '100ms'"));
            std::printf("70-acquire-stopped-by-the-server: table %s\n", hold() ? "held" : "NOT HELD");
            boxShot(QStringLiteral("70-acquire-stopped-by-the-server"));
            acquire();
            other.abort();
            Command(theApp.m_session).execute(QStringLiteral("SET LOCAL statement_timeout = DEFAULT"));
            std::printf("69-acquire-refused-read: table %s\n", hold() ? "held" : "NOT HELD");
            boxShot(QStringLiteral("69-acquire-refused-read"));
            acquire();
            other.abort();
            acquire();
            std::printf("69-acquire-refused-read-after: %d invoice rows\n", d->rowsList()->topLevelItemCount());
            shot(QStringLiteral("69-acquire-refused-read-after"));
            // Its save while another program holds the invoices table past
            // the usual wait: asked to save again, its rows kept; Yes once
            // that program is done stores it.
            const bool invoicesHeld = opened && other.startTransaction()
                && Command(other).execute(QStringLiteral("LOCK TABLE Fatture IN EXCLUSIVE MODE NOWAIT"));
            std::printf("71-invoice-save-asked-again: table %s\n", invoicesHeld ? "held" : "NOT HELD");
            if (invoicesHeld)
                boxShot(QStringLiteral("71-invoice-save-asked-again"), QMessageBox::Yes, [&] { other.abort(); });
            else
                other.abort();
            d->accept();
        });
        frame->OnCommand(ID_NEW_FATTCLI);
        settle();
        Command invoices(theApp.m_session);
        const bool counted = invoices.open(QStringLiteral("SELECT COUNT(*) FROM Fatture")) && invoices.moveFirst();
        std::printf("69-acquire-refused-read-saved: %d invoices\n", counted ? invoices.intValue(1).value_or(-1) : -1);
        invoices.close();
        shot(QStringLiteral("69-acquire-refused-read-saved"));
        other.close();
        otherDs.close();
    }
    server("halt");
    server("resume");
    // Anything said on the way is pictured too.
    whenModal<QMessageBox>([](QMessageBox* box) {
        std::printf("52-movements-after-restart-message: %s\n", qPrintable(box->text()));
        shot(QStringLiteral("52-movements-after-restart-message"));
        box->accept();
    });
    // The first switch to the tab after the restart.
    frame->ribbon()->setActiveCategory(1);
    settle();
    auto* list = frame->findChild<QTreeView*>(QStringLiteral("MovimentiList"));
    std::printf("52-movements-after-restart: %d rows\n", list && list->model() ? list->model()->rowCount() : -1);
    shot(QStringLiteral("52-movements-after-restart"));
    theApp.m_session.close();
    theApp.m_dataSource.close();
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    QApplication::setStyle(CreateAppStyle());
    if (argc < 2) {
        std::fprintf(stderr, "usage: vorna_screenshots OUTPUT-FOLDER "
                             "[imei|longnames|emptyvalues|firststeps|smallscreen|restart|refused]\n");
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_dir);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    g_size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    CSplashWnd::s_bEnabled = false;
    InstallFieldGuards();
    InstallScreenFit();
    ConnectApplication();
    // A second argument names one group of pictures: "imei", "longnames",
    // "emptyvalues" (fields of stored values left empty, a markup the
    // calculator refuses), "firststeps" (from the wizard of a fresh start on),
    // "smallscreen" (the windows as they open, on a screen of 800x600) or
    // "restart" (the lists after a restart of a database server, see
    // restartShots) or "refused" (reads another program's lock refused).
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (only == u"firststeps")
        armFirstWizard();
    else
        Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Bottega Rossi"));
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        return 1;
    }
    auto* frame = static_cast<CMainFrame*>(theApp.m_pMainWindow);
    if (only == u"firststeps") {
        firstStepShots(frame);
        theApp.ExitInstance();
        return 0;
    }
    sampleData();
    theApp.RefreshAllViews();
    if (only == u"smallscreen") {
        smallScreenShots(frame);
        theApp.ExitInstance();
        return 0;
    }
    if (only.isEmpty()) {
        run(frame);
        newFeatures(frame);
    }
    if (only.isEmpty() || only == u"imei") {
        frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        imeiShots(frame);
    }
    if (only.isEmpty() || only == u"longnames")
        longNameShots(frame);
    if (only.isEmpty() || only == u"emptyvalues")
        emptyValueShots(frame);
    if (only == u"restart")
        restartShots(frame);
    if (only == u"refused")
        refusedShots(frame);
    theApp.ExitInstance();
    return 0;
}
