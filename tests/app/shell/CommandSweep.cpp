/*
 * Sweeps one user command against refused database statements and reports where the application
 * then misbehaves. SetUp builds a small shop in the database and snapshots it. findingsOf makes a
 * clean run that records every statement sent, then one run per statement shape, chosen occurrence
 * and failure kind (busy or cancelled), each refusing just that statement. runOnce restores the
 * snapshot, swaps in print, file, message and balloon handlers, drives a FrameHost through User,
 * and collects an Outcome of data, files, printed pages, shown lists and messages. judge compares
 * each Outcome with the clean run and with the untouched snapshot, and sweep writes and asserts
 * the findings; Dialogs answers any modal widget the command opens meanwhile.
 */
#include "CommandSweep.h"
#include "AgendaView.h"
#include "AppWiring.h"
#include "ArticoliView.h"
#include "CalAppBar.h"
#include "CommandIds.h"
#include "DialogUtil.h"
#include "EventLoopHelpers.h"
#include "FileDialog.h"
#include "InfoListDialog.h"
#include "ItemTotals.h"
#include "MovArtLoader.h"
#include "PaneBase.h"
#include "PdfText.h"
#include "PrintJob.h"
#include "ProfileKeys.h"
#include "Schema.h"
#include "ToldCause.h"
#include "ViewBase.h"
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtPrintSupport/QPrinter>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QDialog>
#include <QtWidgets/QTabBar>
#include <atomic>
#include <set>

using namespace sweep;

// ---- dialogs ----

Dialogs::Dialogs() : m_timer(new QTimer)
{
    // The 10 ms timer polls for the active modal widget, so a dialog shown inside a command's own
    // nested event loop is still seen and answered; the lambda captures this, so the timer is
    // deleted with this object.
    m_timer->setInterval(10);
    QObject::connect(m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer->start();
}

Dialogs::~Dialogs()
{
    delete m_timer;
}

// Each tick looks only at the topmost modal widget: a widget not seen before is matched against
// m_actions, and the one already answered is counted as possibly stuck.
void Dialogs::tick()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible())
        return;
    // The same widget as on the last tick means its action already ran; only after 51 further
    // ticks in a row (at least about half a second at 10 ms) is it recorded and dismissed, so
    // events its action queued can finish first.
    if (w == m_current) {
        // Left open by its action: the user would be stuck there. Closed,
        // after the events its action started have had their turn.
        if (++m_stuck > 50) {
            problems << QStringLiteral("the dialog %1 stayed open").arg(QLatin1String(w->metaObject()->className()));
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        }
        return;
    }
    // The widget is remembered and the count reset before its action runs, so a dialog its action
    // leaves open is caught on the following ticks.
    m_current = w;
    m_stuck = 0;
    // Actions are tried in list order and only the first whose type the widget inherits runs, so
    // an action for a base class placed earlier hides one for a subclass.
    for (const Action& a : m_actions)
        if (w->metaObject()->inherits(a.type)) {
            a.act(w);
            return;
        }
    // A modal widget no action expects is a problem; a QDialog is rejected so its exec returns,
    // any other widget is closed.
    problems << QStringLiteral("an unexpected dialog %1 opened").arg(QLatin1String(w->metaObject()->className()));
    if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    else
        w->close();
}

// Calls press at most three times, stopping as soon as the dialog hides; a press that never closes
// it runs exactly three times, and the dialog is then rejected.
void sweep::PressUntilClosed(QDialog* d, const std::function<void()>& press)
{
    for (int i = 0; i < 3 && d->isVisible(); ++i)
        press();
    if (d->isVisible())
        d->reject();
}

// ---- the user's steps ----

void User::show(int k)
{
    // Clicks the centre of the k-th ribbon tab with the mouse, so the frame changes view through
    // its own tab handling.
    QTabBar* tabs = host.frame->ribbon()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(k).center());
}

void User::command(int id)
{
    // Command states are refreshed first so enabled reflects the current view and selection; the
    // first enabled action with this id is triggered, and when none is enabled a problem is
    // recorded and nothing runs.
    host.frame->UpdateCommandUI();
    for (QAction* a : host.frame->ribbon()->actions(id))
        if (a->isEnabled()) {
            a->trigger();
            return;
        }
    problems << QStringLiteral("the command %1 is not enabled").arg(id);
}

void User::clickRow(QTreeView* list, int row)
{
    // The row is scrolled into view first, because visualRect of a row outside the viewport gives
    // no point a click could reach; the click lands on column 0 in viewport coordinates.
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

QTreeView* User::list(int k) const
{
    // Returns the first tree view under view k, in findChildren order, that is not hidden, or null
    // when there is none.
    for (QTreeView* l : host.frame->view(k)->findChildren<QTreeView*>())
        if (!l->isHidden())
            return l;
    return nullptr;
}

void User::pick(int k, int column, const QString& text)
{
    // Shows view k, then clicks the first row whose text in that column equals text exactly; a
    // null list or no matching row records a problem.
    show(k);
    QTreeView* l = list(k);
    for (int row = 0; l && row < l->model()->rowCount(); ++row)
        if (l->model()->index(row, column).data().toString() == text) {
            clickRow(l, row);
            return;
        }
    problems << QStringLiteral("no row shows %1").arg(text);
}

// ---- the shop ----

void SweepTest::SetUp()
{
    // A fatal failure in the base setup stops here; otherwise the shop is built and the snapshot
    // taken last is what every later run restores.
    EngineTest::SetUp();
    if (HasFatalFailure())
        return;
    ClearProfile();
    theApp.m_session = m_session;
    ConnectRecordDialogs();
    // Only these two commands get handlers here, each calling theApp directly; TearDown erases the
    // same two ids.
    theApp.m_commands[ID_BACKUP_DATI] = {[] { theApp.OnBackupDati(); }, {}};
    theApp.m_commands[ID_VIEW_DATAZ] = {[] { theApp.OnViewDataz(); }, {}};
    // The items list's quick-info popup, as the application makes it.
    theApp.m_wndInfoList = new CInfoListDialog;
    shop.today = QDate::currentDate();
    const QDate today = shop.today;
    // The agenda's clock is pinned to 09:00 of the captured day, so the day it shows and its
    // entries stay the same for the whole test, even across midnight.
    CAgendaView::s_now = [today] { return QDateTime(today, QTime(9, 0)); };
    makeShop();
    // ASSERT in SetUp only returns from SetUp, so a failed makeShop skips the snapshot as well.
    ASSERT_FALSE(HasFatalFailure());
    snapshot();
}

void SweepTest::TearDown()
{
    // Teardown undoes SetUp: record dialogs, the two commands, the popup, the clock, the session
    // and the profile; the raw connection is closed through a temporary handle before it is
    // removed by name.
    DisconnectRecordDialogs();
    theApp.m_commands.erase(ID_BACKUP_DATI);
    theApp.m_commands.erase(ID_VIEW_DATAZ);
    // Nulled after deleting, so nothing later reaches the freed popup through theApp.
    delete theApp.m_wndInfoList;
    theApp.m_wndInfoList = nullptr;
    CAgendaView::s_now = nullptr;
    theApp.m_session = Session();
    ClearProfile();
    if (!m_rawName.isEmpty()) {
        QSqlDatabase::database(m_rawName, false).close();
        QSqlDatabase::removeDatabase(m_rawName);
    }
    EngineTest::TearDown();
}

int SweepTest::lastId(const char* table, const char* key)
{
    // Table and key are pasted into the statement text, so only fixed names from this file belong
    // here; an empty table gives a null MAX, which toInt turns into 0.
    return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
}

QString SweepTest::at(const QDate& day, const char* time) const
{
    // Gives the ISO date, one space, then the time text, the form DateTime::fromSqlText reads; for
    // example a day with "10:00:00" gives that day's date followed by " 10:00:00".
    return day.toString(Qt::ISODate) + u' ' + QLatin1String(time);
}

void SweepTest::makeShop()
{
    // The lowest and highest IDUM already in UnMis; when only one unit exists both fields hold the
    // same key.
    shop.unit = scalar(QStringLiteral("SELECT MIN(IDUM) FROM UnMis")).toInt();
    shop.unit2 = scalar(QStringLiteral("SELECT MAX(IDUM) FROM UnMis")).toInt();
    // Each helper inserts one row and takes its key as the MAX of the key column, which holds only
    // while keys rise with each insert and nothing else writes meanwhile.
    auto name = [&](const char* table, const char* column, const char* key, const char* value) {
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(QLatin1String(table), QLatin1String(column)),
             {QString::fromLatin1(value)});
        return lastId(table, key);
    };
    shop.catBolts = name("Categorie", "Categoria", "IDCategoria", "FIXINGS");
    shop.catNuts = name("Categorie", "Categoria", "IDCategoria", "NUTS");
    shop.catSpare = name("Categorie", "Categoria", "IDCategoria", "SPARE");
    shop.ward = name("Reparti", "Reparto", "IDReparto", "HARDWARE");
    shop.rack = name("Scaffali", "Scaffale", "IDScaffale", "R1");
    shop.group = name("Gruppi", "Gruppo", "IDGruppo", "METAL");
    // CliFor gets 1 for a customer and 0 for a supplier; Operaio is 0 for every party and all
    // share one address.
    auto party = [&](const char* code, const char* partyName, bool customer) {
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, Codice, CliFor, Operaio, Indirizzo, Comune) "
                            "VALUES (?, ?, ?, 0, 'Via Roma 1', 'Milano')"),
             {QString::fromLatin1(partyName), QString::fromLatin1(code), customer ? 1 : 0});
        return lastId("CliFor", "IDCliFor");
    };
    shop.customer1 = party("C1", "Rossi", true);
    shop.customer2 = party("C2", "Bianchi", true);
    shop.supplier1 = party("S1", "Acme", false);
    shop.supplier2 = party("S2", "Beta", false);
    shop.unusedParty = party("C9", "Verdi", true);
    // A cat of 0 passes 0 for ward, rack and group as well, a supplier of 0 leaves CodForn null,
    // and a null barcode gives a null text cell; the price text is read in invariant form, so
    // "2.50" does not depend on the locale.
    auto item = [&](const char* code, const char* itemName, const char* price, const char* barcode, int cat, int supplier) {
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, UnMis, Prezzo, Iva, IncIva, GiacInit, "
                            "ScortaMin, CodBarre, IDCategoria, IDReparto, IDScaffale, IDGruppo, IDFornitore, CodForn, "
                            "Ricarico) VALUES (?, ?, ?, 'PZ', ?, 0.22, 0, 50, 20, ?, ?, ?, ?, ?, ?, ?, 30)"),
             {QString::fromLatin1(code), QString::fromLatin1(itemName), shop.unit,
              Money::fromInvariantString(QString::fromLatin1(price)),
              barcode ? SqlParam(QString::fromLatin1(barcode)) : SqlParam::null(schema::ColKind::Text), KeyOrNull(cat),
              KeyOrNull(cat ? shop.ward : 0), KeyOrNull(cat ? shop.rack : 0), KeyOrNull(cat ? shop.group : 0),
              KeyOrNull(supplier), supplier ? SqlParam(QStringLiteral("F-") + QLatin1String(code)) : SqlParam::null(schema::ColKind::Text)});
        return lastId("Articoli", "IDArticolo");
    };
    // Every item starts with GiacInit 50, ScortaMin 20 and Ricarico 30; the washer alone has no
    // barcode, category or supplier.
    shop.bolt = item("BOLT", "Bolt M8", "10", "8001234567895", shop.catBolts, shop.supplier1);
    shop.nut = item("NUT", "Nut M8", "2.50", "4006381333931", shop.catNuts, shop.supplier2);
    shop.washer = item("WASH", "Washer", "0.75", nullptr, 0, 0);
    shop.spare = item("SPARE", "Spare part", "5", "12345670", shop.catSpare, shop.supplier2);

    const QDate today = shop.today;
    // Contabilizzato is 0 only for Tipo 1 and 1 for every other type; each row is priced 10 at
    // 0.22 with no discount, in the first unit.
    auto movement = [&](const char* number, int tipo, int partyId, const char* partyName, const QDate& day,
                        std::initializer_list<std::pair<int, double>> rows) {
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, IDCliFor, CliFor, Contabilizzato, Causale) "
                            "VALUES (?, ?, ?, ?, ?, ?, 'Sale')"),
             {QString::fromLatin1(number), DateTime::fromSqlText(at(day)), tipo, KeyOrNull(partyId),
              QString::fromLatin1(partyName), tipo == 1 ? 0 : 1});
        const int id = lastId("Movimenti", "IDMovimento");
        for (const auto& [itemId, qt] : rows)
            exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                                "VALUES (?, ?, ?, ?, 10, 0.22, 0)"),
                 {id, itemId, shop.unit, qt});
        return id;
    };
    // The load is dated the first of the current month and the other three movements today, so on
    // the first of a month all four share one day.
    const QDate first = QDate(today.year(), today.month(), 1);
    shop.load = movement("1/L", 0, shop.supplier1, "Acme", first, {{shop.bolt, 40}, {shop.nut, 30}});
    shop.sale = movement("1/S", 1, shop.customer1, "Rossi", today, {{shop.bolt, 2}, {shop.washer, 5}});
    shop.giveBack = movement("1/R", 2, shop.customer2, "Bianchi", today, {{shop.nut, 1}});
    // The receipt has party key 0 and an empty party name.
    shop.receipt = movement("2/S", 3, 0, "", today, {{shop.washer, 1}});

    // Every invoice row is priced 20 at 0.22 with Inps and RitAcc 0; the invoice date is today.
    auto invoice = [&](const char* number, int tipo, int partyId, std::initializer_list<const char*> rows) {
        exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES (?, ?, ?, ?)"),
             {QString::fromLatin1(number), DateTime::fromSqlText(at(today)), partyId, tipo});
        const int id = lastId("Fatture", "IDFattura");
        for (const char* what : rows)
            exec(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc) "
                                "VALUES (?, ?, 20, 0.22, 0, 0)"),
                 {id, QString::fromLatin1(what)});
        return id;
    };
    shop.saleInvoice = invoice("1/F", 0, shop.customer1, {"Repair", "Visit"});
    shop.purchaseInvoice = invoice("7/A", 1, shop.supplier2, {"Rent"});

    // Evaso is 0, so both orders start open; CliFor tells a customer's order (1) from a supplier's
    // (0).
    auto order = [&](const char* number, int partyId, bool customer, std::initializer_list<std::pair<int, double>> rows) {
        exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES (?, ?, ?, ?, 0)"),
             {QString::fromLatin1(number), DateTime::fromSqlText(at(today)), partyId, customer ? 1 : 0});
        const int id = lastId("Ordini", "IDOrdine");
        for (const auto& [itemId, qt] : rows)
            exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) "
                                "VALUES (?, ?, ?, ?, 10, 0.22)"),
                 {id, itemId, shop.unit, qt});
        return id;
    };
    shop.supplierOrder = order("1/O", shop.supplier1, false, {{shop.bolt, 5}, {shop.nut, 6}});
    shop.customerOrder = order("2/O", shop.customer2, true, {{shop.washer, 3}});

    // The bolt's offer runs from midnight on the first of this month to midnight on the first of
    // next month, with Sconto 0.1.
    exec(QStringLiteral("INSERT INTO Offerte (IDArticolo, DataInit, DataEnd, Attivo, Sempre, TreXDue, DueXUno, Sconto) "
                        "VALUES (?, ?, ?, 1, 0, 0, 0, 0.1)"),
         {shop.bolt, DateTime::fromSqlText(at(first, "00:00:00")), DateTime::fromSqlText(at(first.addMonths(1), "00:00:00"))});

    auto entry = [&](const QDate& day, const char* from, const char* to, const char* subject, int tipo) {
        exec(QStringLiteral("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, ?, 'Notes', ?)"),
             {DateTime::fromSqlText(at(day, from)), DateTime::fromSqlText(at(day, to)), QString::fromLatin1(subject), tipo});
        return lastId("Scadenze", "IDScadenza");
    };
    shop.appointment = entry(today, "10:00:00", "11:00:00", "Visit Rossi", 0);
    // The deadline stays inside the current month: day 16 or later moves back three days (16 gives
    // 13), day 15 or earlier moves forward three (15 gives 18).
    const QDate other = today.day() > 15 ? today.addDays(-3) : today.addDays(3);
    shop.deadline = entry(other, "09:00:00", "09:30:00", "Pay rent", 1);

    // The items' stored figures as the program keeps them.
    ASSERT_TRUE(itemtotals::Update(m_session, {shop.bolt, shop.nut, shop.washer, shop.spare}));
}

// ---- the harness's own connection, snapshot and restore ----

QSqlDatabase SweepTest::raw()
{
    // Made on first use under a unique connection name: SQLite opens the engine's own file,
    // PostgreSQL connects as the admin user to the same database. A failed open is only an EXPECT,
    // and busy_timeout lets this connection wait up to 10 s for the application's locks.
    if (m_rawName.isEmpty()) {
        m_rawName = testpg::uniqueName("sweep_raw");
        QSqlDatabase db;
        if (GetParam() == Engine::SQLite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_rawName);
            db.setDatabaseName(m_db->sqliteFile());
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_rawName);
            db.setHostName(testpg::host());
            db.setPort(testpg::port());
            db.setUserName(testpg::adminUser());
            db.setDatabaseName(m_db->name());
        }
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        if (GetParam() == Engine::SQLite)
            QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = 10000"));
    }
    // database(name, false) hands back the existing connection without opening it again.
    return QSqlDatabase::database(m_rawName, false);
}

namespace {
// Executes one statement, recording a failure without stopping the test; the returned bool lets a
// caller skip a step that depends on it.
bool run(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    const bool ok = q.exec(sql);
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return ok;
}
}

void SweepTest::snapshot()
{
    // Every cell as the shop stands is remembered, so whenRun never masks a shop date. Here
    // m_runStart is still invalid and m_snapshotKeys still empty, so readData neither masks nor
    // renumbers anything.
    QSqlDatabase db = raw();
    // The shop's own dates are never a run's moment, whenever the run is.
    for (const auto& [table, rows] : readData(db))
        for (const QString& row : rows)
            for (const QString& cell : row.split(QLatin1String(" | ")))
                m_shopMoments.insert(cell);
    // Highest key per keyed table, 0 for an empty one; readData treats larger keys as rows made by
    // a run.
    for (const schema::TableDef& t : schema::tables())
        if (const schema::ColumnDef* key = t.key()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(QLatin1String(key->name), QLatin1String(t.name))) && q.next())
                m_snapshotKeys[QLatin1String(t.name)] = q.value(0).toLongLong();
        }
    // SQLite: VACUUM INTO writes a full copy beside the work files, attached as snap so restore
    // can copy each table back on this one connection.
    if (GetParam() == Engine::SQLite) {
        const QString file = m_work.filePath(QStringLiteral("snapshot.db"));
        run(db, QStringLiteral("VACUUM INTO '%1'").arg(file));
        run(db, QStringLiteral("ATTACH DATABASE '%1' AS snap").arg(file));
        return;
    }
    // PostgreSQL: each public table is copied into sweep_snap, and a plpgsql function is built
    // that empties and refills every table, then resets each public sequence.
    run(db, QStringLiteral("CREATE SCHEMA sweep_snap"));
    QStringList body;
    for (const schema::TableDef& t : schema::tables()) {
        const QString name = QLatin1String(t.name);
        run(db, QStringLiteral("CREATE TABLE sweep_snap.%1 AS TABLE public.%1").arg(name));
        body << QStringLiteral("DELETE FROM public.%1; INSERT INTO public.%1 SELECT * FROM sweep_snap.%1;").arg(name);
    }
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT schemaname || '.' || sequencename, last_value FROM pg_sequences "
                                      "WHERE schemaname = 'public'")));
    // A sequence never used (null last_value) is set so its next value is 1; otherwise it is set
    // to its last value, so the next one is that value plus 1.
    while (q.next())
        body << (q.value(1).isNull()
                     ? QStringLiteral("PERFORM setval('%1', 1, false);").arg(q.value(0).toString())
                     : QStringLiteral("PERFORM setval('%1', %2, true);").arg(q.value(0).toString(), q.value(1).toString()));
    run(db, QStringLiteral("CREATE FUNCTION sweep_snap.restore() RETURNS void LANGUAGE plpgsql AS $$BEGIN %1 END$$")
                .arg(body.join(u' ')));
}

// PostgreSQL restores with one call, which runs the whole function as one statement; SQLite
// restores table by table inside one transaction.
void SweepTest::restore()
{
    QSqlDatabase db = raw();
    if (GetParam() == Engine::PostgreSQL) {
        run(db, QStringLiteral("SELECT sweep_snap.restore()"));
        return;
    }
    // BEGIN IMMEDIATE takes the write lock up front; a table is refilled only if its delete
    // succeeded, and sqlite_sequence is copied back so AUTOINCREMENT keys continue as right after
    // the snapshot.
    run(db, QStringLiteral("BEGIN IMMEDIATE"));
    for (const schema::TableDef& t : schema::tables())
        run(db, QStringLiteral("DELETE FROM main.%1; ").arg(QLatin1String(t.name)))
            && run(db, QStringLiteral("INSERT INTO main.%1 SELECT * FROM snap.%1").arg(QLatin1String(t.name)));
    run(db, QStringLiteral("DELETE FROM main.sqlite_sequence"));
    run(db, QStringLiteral("INSERT INTO main.sqlite_sequence SELECT * FROM snap.sqlite_sequence"));
    run(db, QStringLiteral("COMMIT"));
}

// ---- what a run left ----

QString SweepTest::whenRun(const QString& value) const
{
    // A moment of the run itself (a movement dated as it is saved) is no
    // difference between two runs.
    static const QRegularExpression moment(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}:\\d{2}"));
    // A value is masked only while a run is timed, when it starts with a date and time, and when
    // it is not a shop value, so stored dates of the shop always pass unchanged.
    if (!m_runStart.isValid() || !moment.match(value).hasMatch() || m_shopMoments.contains(value))
        return value;
    // Only the first 19 characters are read, with the space turned into T; the window runs from 2
    // s before the run's start to 2 s after now, so a row saved one second into the run reads as
    // the marker.
    const QDateTime t = QDateTime::fromString(value.left(19).replace(u' ', u'T'), Qt::ISODate);
    if (t.isValid() && t >= m_runStart.addSecs(-2) && t <= QDateTime::currentDateTime().addSecs(2))
        return QStringLiteral("<the moment of the run>");
    return value;
}

std::map<QString, QStringList> SweepTest::readData(QSqlDatabase db)
{
    // The keys of rows made since the snapshot are numbered afresh in the
    // order of their keys, wherever a column of that name holds them: a
    // server's sequence does not go back with a transaction undone, so a
    // save done again takes a later key than the same save done once.
    std::map<QString, std::map<qlonglong, qlonglong>> renumbered;   // key column (lower case) -> old -> new
    // Rows per table in values and lower-case column names in names, filled in a first pass and
    // turned into text in a second.
    std::map<QString, std::vector<std::vector<QVariant>>> values;
    std::map<QString, QStringList> names;
    std::map<QString, QStringList> out;
    for (const schema::TableDef& t : schema::tables()) {
        const QString table = QLatin1String(t.name);
        QSqlQuery q(db);
        // Rows sorted by their first column, so both engines list them alike; an unreadable table
        // becomes one line with the error and gets no renumbering.
        if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table))) {
            out[table] << QStringLiteral("<unreadable: %1>").arg(q.lastError().text());
            continue;
        }
        for (int i = 0; i < q.record().count(); ++i)
            names[table] << q.record().fieldName(i).toLower();
        while (q.next()) {
            std::vector<QVariant> row;
            for (int i = 0; i < q.record().count(); ++i)
                row.push_back(q.value(i));
            values[table].push_back(std::move(row));
        }
        // The first column is taken as the key. Example: snapshot key 7 and rows 3, 9 and 12 give
        // 9 as new 8 and 12 as new 9, while 3 stays; with no snapshot key (-1) nothing is
        // renumbered.
        if (const schema::ColumnDef* key = t.key()) {
            const QString k = QString::fromLatin1(key->name).toLower();
            const qlonglong last = m_snapshotKeys.count(table) ? m_snapshotKeys.at(table) : -1;
            qlonglong next = last;
            if (last >= 0)
                for (const auto& row : values[table])
                    if (const qlonglong id = row[0].toLongLong(); id > last)
                        renumbered[k][id] = ++next;
        }
    }
    // Text is made only after every table is read, so a column referring to a table that sorts
    // later still finds its renumbering.
    for (auto& [table, rows] : values) {
        const QStringList& columns = names[table];
        for (const auto& row : rows) {
            QStringList cells;
            for (int i = 0; i < int(row.size()); ++i) {
                const QVariant& v = row[size_t(i)];
                if (v.isNull()) {
                    cells << QStringLiteral("NULL");
                    continue;
                }
                // Any column with the same lower-case name as a renumbered key is matched, so a
                // row referring to a new row shows the same "new n" as that row; an old key passes
                // on to whenRun.
                const auto map = renumbered.find(columns[i]);
                if (map != renumbered.end())
                    if (const auto it = map->second.find(v.toLongLong()); it != map->second.end()) {
                        cells << QStringLiteral("new %1").arg(it->second);
                        continue;
                    }
                cells << whenRun(v.toString());
            }
            out[table] << cells.join(QLatin1String(" | "));
        }
    }
    return out;
}

// Lists every file below folder, recursively, by path relative to folder: a .pdf by its extracted
// text, a SQLite file by its data, a file holding a NUL byte by its SHA-1 hex, any other as
// Latin-1 text. A file that cannot be opened counts as the bytes "<unreadable>".
std::map<QString, QString> SweepTest::readFiles(const QString& folder)
{
    std::map<QString, QString> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        QFile f(path);
        QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        if (path.endsWith(QLatin1String(".pdf"))) {
            out[name] = QStringLiteral("PDF: ") + PdfText(path);
        } else if (bytes.startsWith("SQLite format 3")) {
            // A database copy, by what it holds.
            const QString conn = testpg::uniqueName("sweep_copy");
            QString content;
            {
                QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
                copy.setDatabaseName(path);
                copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                if (copy.open())
                    for (const auto& [table, rows] : readData(copy))
                        content += table + QStringLiteral(": ") + rows.join(QLatin1String("; ")) + u'\n';
                copy.close();
            }
            QSqlDatabase::removeDatabase(conn);
            out[name] = QStringLiteral("DB: ") + content;
        } else if (bytes.contains('\0')) {
            out[name] = QStringLiteral("binary ") + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        } else {
            out[name] = QString::fromLatin1(bytes);
        }
    }
    return out;
}

namespace {
// One line per top-level row, cells joined by " | ", with "> " before a selected row; a null
// selection model marks none.
QStringList modelLines(const QAbstractItemModel* m, const QItemSelectionModel* selection)
{
    QStringList lines;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data(Qt::DisplayRole).toString();
        const bool selected = selection && selection->isRowSelected(r, QModelIndex());
        lines << (selected ? QStringLiteral("> ") : QString()) + cells.join(QLatin1String(" | "));
    }
    return lines;
}
}

std::map<QString, QStringList> SweepTest::readShown(CMainFrame* frame)
{
    std::map<QString, QStringList> out;
    // The status count is read on every call; the popup only when theApp holds a CInfoListDialog,
    // its texts joined by spaces.
    out[QStringLiteral("status bar")] = {frame->statusCountPane()->text()};
    if (auto* popup = qobject_cast<CInfoListDialog*>(theApp.m_wndInfoList)) {
        QStringList texts;
        for (const CInfoListDialog::Text& t : popup->texts())
            texts << t.text;
        out[QStringLiteral("quick-info popup")] = {texts.join(u' ')};
    }
    // Labels are indexed by view number and name the "list" and "pane" entries.
    static const char* const names[VIEW_COUNT] = {"items", "movements", "invoices", "orders", "registry", "diary"};
    for (int k = 0; k < VIEW_COUNT; ++k) {
        const QString name = QLatin1String(names[k]);
        CViewBase* v = frame->view(k);
        // The agenda gives its shown day, then each entry with start, end, subject, description
        // and type, "> " marking the selected key; in other views each visible list with a model
        // writes the same entry, so the last one found is kept.
        if (auto* agenda = qobject_cast<CAgendaView*>(v)) {
            QStringList lines{QStringLiteral("day ") + agenda->day().shownDate().toSqlText().left(10)};
            for (const CAppuntamento& a : agenda->day().entries())
                lines << QStringLiteral("%1%2 %3 %4 %5 (%6)")
                             .arg(a.key == agenda->day().selectedKey ? QStringLiteral("> ") : QString(), a.start.toSqlText(),
                                  a.end.toSqlText(), a.subject, a.description)
                             .arg(a.type);
            out[name + QStringLiteral(" list")] = lines;
        } else {
            for (QTreeView* list : v->findChildren<QTreeView*>())
                if (!list->isHidden() && list->model())
                    out[name + QStringLiteral(" list")] = modelLines(list->model(), list->selectionModel());
        }
        CPaneBase* pane = frame->pane(k);
        if (!pane)
            continue;
        // The calendar pane lists each date drawn at Bold weight or heavier, in ascending date
        // order, then its unread text when that is not empty; any other pane is read only when its
        // list control is a tree view with a model.
        if (auto* calendar = qobject_cast<CCalAppBar*>(pane)) {
            QStringList bold;
            const auto formats = calendar->calendar()->dateTextFormat();
            for (auto it = formats.begin(); it != formats.end(); ++it)
                if (it.value().fontWeight() >= QFont::Bold)
                    bold << it.key().toString(Qt::ISODate);
            // What it says under the calendar in place of the marks it could not read.
            if (!calendar->unreadText().isEmpty())
                bold << calendar->unreadText();
            out[name + QStringLiteral(" pane")] = bold;
        } else if (auto* list = qobject_cast<QTreeView*>(pane->ListControl()); list && list->model()) {
            out[name + QStringLiteral(" pane")] = modelLines(list->model(), nullptr);
        }
    }
    return out;
}

// ---- a run ----

Outcome SweepTest::runOnce(const UserCommand& c, const std::function<bool(const QString&)>& refuse, DbFailure kind,
                           QStringList* sent, Outcome* before)
{
    // The start is taken before the restore, so anything written while this run lasts falls inside
    // whenRun's window.
    Outcome o;
    m_runStart = QDateTime::currentDateTime();
    // Each run starts from the snapshot, a files folder holding only the command's seeds and an
    // empty pages folder, so two runs differ only by their refusal.
    restore();
    const QString folder = m_work.filePath(QStringLiteral("files"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const auto& [name, bytes] : c.seeds) {
        QFile f(folder + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const QString pagesFolder = m_work.filePath(QStringLiteral("pages"));
    QDir(pagesFolder).removeRecursively();
    QDir().mkpath(pagesFolder);
    ClearProfile();
    // State theApp keeps across frames is reset: no current item, and the popup hidden, in mode 0
    // for item 0, reloaded.
    theApp.m_nCurArticolo = 0;
    if (theApp.m_wndInfoList) {
        theApp.m_wndInfoList->hide();
        theApp.m_wndInfoList->m_nMode = 0;
        theApp.m_wndInfoList->m_nIDArticolo = 0;
        theApp.m_wndInfoList->LoadFromData();
    }

    QStringList pdfs;
    // Jobs become 0.pdf, 1.pdf and so on in the order printed or previewed; each path is listed
    // before printing, so a job that writes nothing later reads "<no file>".
    auto nextPdf = [&] {
        pdfs << pagesFolder + QStringLiteral("/%1.pdf").arg(pdfs.size());
        return pdfs.back();
    };
    // The print dialog is accepted with output sent to the next PDF; each previous handler is kept
    // and put back once the frame is gone.
    const auto previousDialog = printing::setPrintDialogHandler([&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(nextPdf());
        return true;
    });
    const auto previousPreview = printing::setPreviewHandler([&](QPrinter& p, const std::function<void(QPrinter&)>& render) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(nextPdf());
        render(p);
        return false;   // closed without printing
    });
    // An open dialog returns the first seed's path, or empty with no seeds; a save returns saveAs
    // when set, otherwise saved.db, saved.csv or saved.out, chosen by the filter text.
    const auto previousFiles = SetFileDialogHandler([&](const FileDialogRequest& r) {
        // Saved as the command's one file of that type; opened: the file seeded first.
        if (!r.save)
            return c.seeds.empty() ? QString() : folder + u'/' + c.seeds.begin()->first;
        if (!c.saveAs.isEmpty())
            return folder + u'/' + c.saveAs;
        const QString suffix = r.filter.contains(QLatin1String("*.db")) ? QStringLiteral("db")
                               : r.filter.contains(QLatin1String("*.csv")) ? QStringLiteral("csv")
                                                                            : QStringLiteral("out");
        return folder + QStringLiteral("/saved.") + suffix;
    });
    // A balloon is recorded as an Ok message whose text starts with "(balloon)".
    const BalloonHandler previousBalloons = SetBalloonHandler([&](QWidget*, const QString& title, const QString& text, MsgIcon icon) {
        o.messages.push_back({QStringLiteral("(balloon) %1: %2").arg(title, text), icon, MsgButtons::Ok});
    });
    // Every message is recorded; the command's answer decides when given, otherwise a question
    // gets OK under OkCancel and Yes under any other buttons, and a plain message gets OK.
    const MessageHandler previousMessages = SetMessageHandler([&](const QString& text, MsgIcon icon, MsgButtons buttons) {
        const Message m{text, icon, buttons};
        o.messages.push_back(m);
        if (c.answer)
            return c.answer(m);
        return m.question() ? (buttons == MsgButtons::OkCancel ? int(IDOK) : int(IDYES)) : int(IDOK);
    });

    {
        // The frame and every window the command left open belong to this scope and go before
        // handlers are restored and files are read.
        FrameHost host;
        EXPECT_TRUE(host.created);
        sweep::User r(host, folder);
        auto* items = static_cast<CArticoliView*>(host.frame->view(VIEW_ARTICOLI));
        // Waits until the items loader has nothing pending, then gives three more event passes to
        // work it queued.
        auto settle = [&] {
            ProcessEventsUntil([&] { return !items->loader()->pending(); });
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        };
        if (c.prepare)
            c.prepare(r);
        settle();
        // What shows after prepare is the run's "before"; its messages are then cleared, so
        // o.messages keeps only those of the command itself.
        if (before) {
            before->shown = readShown(host.frame);
            before->messages = o.messages;
        }
        o.messages.clear();
        std::atomic<bool> hit{false};
        // The hook sees every statement sent while the command acts: it records it into sent when
        // asked, and refuses it with the given kind when refuse says so.
        RefuseStatementsForTest(
            [&](const QString& sql) {
                if (sent)
                    sent->push_back(sql);
                if (refuse && refuse(sql)) {
                    hit = true;
                    return true;
                }
                return false;
            },
            kind);
        c.act(r);
        settle();
        // The hook goes right after settling, so the reads below are never refused.
        RefuseStatementsForTest(nullptr);
        o.hit = hit;
        // A transaction left open is a problem, and it is aborted so the restore of the next run
        // is not blocked by it.
        if (m_session.isTransactionActive()) {
            o.problems << QStringLiteral("a transaction was left open");
            m_session.abort();
        }
        o.shown = readShown(host.frame);
        o.problems << r.problems << r.dialogs.problems;
        // Windows the command left open (a preview, a popup) go with the frame.
    }
    SetMessageHandler(previousMessages);
    SetBalloonHandler(previousBalloons);
    SetFileDialogHandler(previousFiles);
    printing::setPreviewHandler(previousPreview);
    printing::setPrintDialogHandler(previousDialog);
    // Pages and data are read only after the frame is gone and the handlers are back.
    for (const QString& pdf : pdfs)
        o.pages << (QFileInfo::exists(pdf) ? PdfText(pdf) : QStringLiteral("<no file>"));
    o.data = readData(raw());
    o.files = readFiles(folder);
    return o;
}

// ---- the verdict ----

namespace {
// A statement's text with the literals written into it left out.
QString Shape(const QString& sql)
{
    // Each single-quoted literal becomes '...', so two statements that differ only in a value or
    // file name get one shape; a doubled quote inside a literal just splits it into two, both
    // replaced.
    static const QRegularExpression literal(QStringLiteral("'[^']*'"));
    return QString(sql).replace(literal, QStringLiteral("'...'"));
}

bool tellsCause(const QString& text, DbFailure kind)
{
    return TellsCause(text, kind);
}

QString firstDifference(const QStringList& a, const QStringList& b)
{
    for (int i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QStringLiteral("<none>");
        const QString y = i < b.size() ? b[i] : QStringLiteral("<none>");
        if (x != y)
            return QStringLiteral("row %1 \"%2\" instead of \"%3\"").arg(i + 1).arg(y.left(160), x.left(160));
    }
    return {};
}

// Keys of both maps, sorted: a key only in got "appeared", only in expected "went"; for row lists
// the first differing row is named, for file texts their lengths.
template <class Map>
QStringList differences(const Map& expected, const Map& got)
{
    QStringList out;
    std::set<QString> keys;
    for (const auto& [k, v] : expected)
        keys.insert(k);
    for (const auto& [k, v] : got)
        keys.insert(k);
    for (const QString& k : keys) {
        const auto e = expected.find(k);
        const auto g = got.find(k);
        if (e == expected.end())
            out << QStringLiteral("%1 appeared").arg(k);
        else if (g == got.end())
            out << QStringLiteral("%1 went").arg(k);
        else if (e->second != g->second) {
            if constexpr (std::is_same_v<typename Map::mapped_type, QStringList>)
                out << QStringLiteral("%1: %2").arg(k, firstDifference(e->second, g->second));
            else
                out << QStringLiteral("%1 differs (%2 characters, not %3)").arg(k).arg(g->second.size()).arg(e->second.size());
        }
    }
    return out;
}

QString ordinal(int n)
{
    // 11, 12 and 13 take "th" in every hundred, so 12 gives "12th time", 21 "21st time", 112
    // "112th time".
    const char* suffix = n % 100 >= 11 && n % 100 <= 13 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return QStringLiteral("%1%2 time").arg(n).arg(QLatin1String(suffix));
}

QString said(const Message& m)
{
    // Quoted, with line breaks as " / ", cut to 220 characters.
    return QStringLiteral("\"%1\"").arg(QString(m.text).replace(u'\n', QLatin1String(" / ")).left(220));
}
}

// A refusal passes when the command ends exactly as in the clean run (same data, files, pages,
// shown lists, other messages in order, no problems) and says the cause at most once, so a refusal
// the command gets past unseen passes too.
QStringList SweepTest::judge(const Outcome& before, const Outcome& clean, const Outcome& got, DbFailure kind)
{
    int told = 0;
    std::vector<Message> others;
    for (const Message& m : got.messages)
        (tellsCause(m.text, kind) ? void(++told) : others.push_back(m));
    bool toldInPlace = false;
    for (const auto& [name, lines] : got.shown)
        for (const QString& l : lines)
            if (tellsCause(l, kind))
                toldInPlace = true;

    const bool sameData = got.data == clean.data && got.files == clean.files && got.pages == clean.pages;
    if (sameData && got.shown == clean.shown && others == clean.messages && got.problems.isEmpty() && told <= 1)
        return {};

    QStringList what;
    // The cause was said neither in a message nor in any shown line; what differs from the clean
    // run on screen is listed with it.
    if (told == 0 && !toldInPlace) {
        what << QStringLiteral("not told");
        // What differs from the run without the refusal, said nowhere.
        for (const QString& d : differences(clean.shown, got.shown))
            what << QStringLiteral("shown: ") + d;
    } else if (told > 1) {
        what << QStringLiteral("told %1 times").arg(told);
    }
    // Untouched means data and files as before the command and nothing printed; changes are
    // reported only when the result matches neither the clean run nor untouched.
    const bool untouched = got.data == before.data && got.files == before.files && got.pages.isEmpty();
    if (!sameData && !untouched) {
        if (got.data != before.data)
            what << QStringLiteral("data changed: ") + differences(before.data, got.data).join(QLatin1String("; "))
                        + (got.data != clean.data && clean.data != before.data
                               ? QStringLiteral(" (the clean run: ") + differences(before.data, clean.data).join(QLatin1String("; ")) + u')'
                               : QString());
        if (got.files != before.files)
            what << QStringLiteral("files changed: ") + differences(before.files, got.files).join(QLatin1String("; "));
        if (!got.pages.isEmpty())
            what << QStringLiteral("%1 job(s) printed%2")
                        .arg(got.pages.size())
                        .arg(got.pages != clean.pages ? QStringLiteral(", not as in the clean run") : QString());
    }
    for (const Message& m : others) {
        // A question the command asks without the refusal too is the user's
        // own step; a message of the clean run is right only where the
        // command ended as it does.
        const bool inClean = std::find(clean.messages.begin(), clean.messages.end(), m) != clean.messages.end();
        if (inClean && (m.question() || sameData))
            continue;
        what << QStringLiteral("also said %1").arg(said(m));
    }
    // A list or pane shows what it showed, what it shows after the command,
    // nothing, or why it could not be read; never rows read in part.
    for (const auto& [name, lines] : got.shown) {
        // Lists are judged only once the cause was told somewhere; the status bar is never judged.
        if (name == QLatin1String("status bar") || (told == 0 && !toldInPlace))
            continue;
        const auto c = clean.shown.find(name);
        const auto b = before.shown.find(name);
        const bool fine = (c != clean.shown.end() && c->second == lines) || (b != before.shown.end() && b->second == lines)
            || lines.isEmpty() || std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return tellsCause(l, kind); })
            || (name.endsWith(QLatin1String(" list")) && lines.size() == 1 && lines.front().startsWith(QLatin1String("day ")));
        if (!fine)
            what << QStringLiteral("the %1 shows %2").arg(name,
                        c != clean.shown.end() ? firstDifference(c->second, lines) : lines.join(QLatin1String(" / ")).left(200));
    }
    // The run's own problems count as findings too, and every message it said is added only when
    // something was found.
    what << got.problems;
    if (!what.isEmpty())
        what << QStringLiteral("messages: ")
                    + (got.messages.empty() ? QStringLiteral("none") : [&] {
                          QStringList all;
                          for (const Message& m : got.messages)
                              all << said(m);
                          return all.join(QLatin1String(", "));
                      }());
    return what;
}

// The clean run passes no refusal, so its kind does not matter; it records every statement sent
// and what showed before the command acted.
std::vector<Finding> SweepTest::findingsOf(const UserCommand& c, int* refusals)
{
    std::vector<Finding> out;
    QStringList sent;
    Outcome before;
    const Outcome clean = runOnce(c, {}, DbFailure::Cancelled, &sent, &before);
    // before.data is read from the restored snapshot, not from the clean run, and before.files
    // from the seeds written afresh under the same relative names.
    restore();
    before.data = readData(raw());   // the snapshot
    before.files.clear();
    {
        // The files as seeded.
        const QString folder = m_work.filePath(QStringLiteral("seeds"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const auto& [name, bytes] : c.seeds) {
            QFile f(folder + u'/' + name);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        before.files = readFiles(folder);
    }
    // A one-line account of the clean run for the report: its messages, data and file changes, and
    // print jobs.
    m_cleanSummary.clear();
    for (const Message& m : clean.messages)
        m_cleanSummary << QStringLiteral("said ") + said(m);
    if (clean.data != before.data)
        m_cleanSummary << QStringLiteral("changed ") + differences(before.data, clean.data).join(QLatin1String("; "));
    if (clean.files != before.files)
        m_cleanSummary << QStringLiteral("wrote ") + differences(before.files, clean.files).join(QLatin1String("; "));
    if (!clean.pages.isEmpty())
        m_cleanSummary << QStringLiteral("printed %1 job(s)").arg(clean.pages.size());
    // A problem met without any refusal fails the test directly, since every refused run would
    // show it too.
    if (!clean.problems.isEmpty())
        ADD_FAILURE() << c.name.toStdString() << ": the clean run met " << clean.problems.join(u'\n').toStdString();
    lastStatements = sent;
    // Each text by the order it was first sent, and how often; a literal
    // written into a text (a temporary file's name) does not tell statements apart.
    QStringList distinct;
    std::map<QString, int> times;
    // Shapes in the order each was first sent, with how many times each was sent.
    for (const QString& text : sent) {
        const QString s = Shape(text);
        if (times[s]++ == 0)
            distinct << s;
    }
    m_notMet = 0;
    if (refusals)
        *refusals = 0;
    for (const QString& statement : distinct) {
        // Each time a text is sent, up to four; of a text sent more often
        // (once a row) the first two and the last.
        const int count = times[statement];
        std::vector<int> occurrences;
        for (int n = 1; n <= count; ++n)
            if (count <= 4 || n <= 2 || n == count)
                occurrences.push_back(n);
        // Each chosen occurrence is run once as busy and once as cancelled; the predicate counts
        // matching shapes in that run and refuses only the chosen one, and every run counts as a
        // refusal.
        for (int occurrence : occurrences)
            for (DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled}) {
                int seen = 0;
                const Outcome got = runOnce(
                    c, [&](const QString& sql) { return Shape(sql) == statement && ++seen == occurrence; }, kind, nullptr,
                    nullptr);
                if (refusals)
                    ++*refusals;
                // The statement was not sent that many times in this run, so there is nothing to
                // judge.
                if (!got.hit) {
                    ++m_notMet;   // not met this time (a read the newest selection dropped)
                    continue;
                }
                const QStringList what = judge(before, clean, got, kind);
                if (!what.isEmpty())
                    out.push_back({c.name, statement,
                                   kind == DbFailure::Busy ? QStringLiteral("busy") : QStringLiteral("stopped"), what,
                                   count > 1 ? QStringLiteral(" (sent %1 times; refused the %2)").arg(count).arg(ordinal(occurrence)) : QString()});
            }
    }
    return out;
}

void SweepTest::sweep(const UserCommand& c)
{
    // The findings are formatted one per entry with their complaints indented; with the report
    // variable set, one file per command and engine is written before the assertions.
    int refusals = 0;
    const std::vector<Finding> found = findingsOf(c, &refusals);
    QStringList lines;
    for (const Finding& f : found)
        lines << QStringLiteral("- %1 | %2 | `%3`%4\n    %5").arg(f.command, f.kind, f.statement, f.occurrence, f.what.join(QLatin1String("\n    ")));
    const QString engine = GetParam() == Engine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    // Written for whoever gathers the findings of every command.
    if (const QString dir = qEnvironmentVariable("VORNA_SWEEP_REPORT"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        // Each run of characters other than letters and digits becomes one underscore, so "Save
        // item" gives "Save_item".
        const QString base = QString(c.name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        QFile f(dir + QStringLiteral("/%1.%2.txt").arg(base, engine));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        {
            QStringList distinct;
            for (const QString& s : lastStatements)
                if (!distinct.contains(Shape(s)))
                    distinct << Shape(s);
            // The texts go in whole, never through arg(): a statement may hold "%1".
            const QString head = QStringLiteral("# %1 on %2: %3 statements, %4 refusals (%5 not met), %6 findings\n")
                                     .arg(c.name, engine)
                                     .arg(distinct.size())
                                     .arg(refusals)
                                     .arg(m_notMet)
                                     .arg(found.size());
            f.write((head + QStringLiteral("## without a refusal: ") + m_cleanSummary.join(QLatin1String(" | "))
                     + QStringLiteral("\n## statements:\n##   ") + distinct.join(QLatin1String("\n##   ")) + u'\n'
                     + lines.join(u'\n') + u'\n')
                        .toUtf8());
        }
    }
    // A command that sends no statement is a failure, since nothing in it was swept; any finding
    // fails the test with the whole list.
    EXPECT_FALSE(lastStatements.isEmpty()) << c.name.toStdString() << " sent no statement";
    EXPECT_TRUE(found.empty()) << found.size() << " of " << refusals << " refusals of " << c.name.toStdString()
                               << " broke the rule:\n"
                               << lines.join(u'\n').toStdString();
}
