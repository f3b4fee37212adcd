/*
 * Scripts the document editors for movements, orders and invoices as a user works them from the
 * main frame's views, while recording every SQL text the test thread sends. StatementLog hooks the
 * statement observer, tags each text with the label of the current step, and follows BEGIN, COMMIT
 * and savepoints, noting statements that run in a transaction with no savepoint open. UserAnswers
 * answers every message box and counts those that only inform; UserRun repeats each step up to
 * three times until its own check holds. EditorScenarioTest builds a small shop, lists the
 * scenarios, and runScenario reads the stored facts before and after one run, returning texts,
 * faults, messages and problems.
 */
#pragma once
// The document editors driven on the main frame as a user drives them (the
// views' own commands, the editors' buttons and fields), with every text the
// program's thread sends to the database heard as it goes.
#include "AnagraficaDialog.h"
#include "AppWiring.h"
#include "ArticoloDialog.h"
#include "FattureDialog.h"
#include "FattureView.h"
#include "FrameFixture.h"
#include "ItemTotals.h"
#include "MessageBox.h"
#include "ModalHelper.h"
#include "MovementEditorLink.h"
#include "MovimentiDialog.h"
#include "MovimentiView.h"
#include "OrdiniDialog.h"
#include "OrdiniView.h"
#include "ProfileKeys.h"
#include "RecordDialogs.h"
#include "SaleDocumentPrint.h"
#include "SerialCodes.h"
#include "SharedDialogs.h"
#include "ValutaDialog.h"
#include "Typing.h"
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <functional>
#include <map>

namespace editorscenarios {

// One text sent, with the user's command it belongs to.
struct SentText {
    // The text exactly as sent; it may hold several statements separated by semicolons.
    QString sql;
    // The label set by setCommand at the moment the text was heard.
    QString command;
    // Whether a transaction was open before this text's own statements were followed: a BEGIN text
    // is recorded as outside, its COMMIT as inside.
    bool inTransaction;
};

// Hears every text the thread that made it sends (other threads' readers
// are left out) and follows the transaction and its savepoints from the
// texts alone: "SAVEPOINT x", "RELEASE [SAVEPOINT] x" (which also ends what
// was made after x), "ROLLBACK TO [SAVEPOINT] x", several in one text, and
// BEGIN, COMMIT, ROLLBACK.
class StatementLog {
public:
    // Remembers the thread that builds the log, whose texts alone are kept, so it must be built on
    // the thread that drives the editors; the observer lambda captures this, which is why copying
    // is deleted.
    StatementLog() : m_thread(QThread::currentThread())
    {
        ObserveStatements([this](const QString& sql, const QVariantList&) { heard(sql); });
    }
    // Clearing the observer stops the hook from calling into a log that no longer exists.
    ~StatementLog() { ObserveStatements(nullptr); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // Labels every text heard from now on, until the next call.
    void setCommand(const QString& command) { m_command = command; }
    QString command() const { return m_command; }
    bool onOwnThread() const { return QThread::currentThread() == m_thread; }
    bool inTransaction() const { return m_inTransaction; }

    // Every text heard, in order, each with its label and transaction state.
    std::vector<SentText> texts;
    // Statements run inside a transaction with no savepoint open, and
    // savepoint texts that name none open: "command: text".
    QStringList faults;

    // Counts the texts heard under one label, inside a transaction or not.
    int countFor(const QString& command) const
    {
        return int(std::count_if(texts.begin(), texts.end(), [&](const SentText& t) { return t.command == command; }));
    }

private:
    void heard(const QString& text)
    {
        // Texts from other threads return before anything is recorded or followed.
        if (!onOwnThread())
            return;
        texts.push_back({text, m_command, m_inTransaction});
        // Each piece between semicolons is followed on its own, so a text holding several
        // statements updates the state once per statement.
        for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString p = part.trimmed();
            // Pieces that trim to nothing, such as whitespace after the last semicolon, are
            // skipped.
            if (!p.isEmpty())
                follow(p);
        }
    }
    void follow(const QString& p)
    {
        // The patterns are anchored at both ends and case-insensitive, so only a whole statement
        // of that form matches and the savepoint name is captured as one word.
        static const QRegularExpression make(QStringLiteral("^SAVEPOINT\\s+(\\w+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression release(QStringLiteral("^RELEASE\\s+(?:SAVEPOINT\\s+)?(\\w+)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression undo(QStringLiteral("^ROLLBACK\\s+TO\\s+(?:SAVEPOINT\\s+)?(\\w+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
        // Upper-cased once, for the exact comparisons with the transaction keywords.
        const QString upper = p.toUpper();
        // A BEGIN starts with no savepoints open, whatever was left before it.
        if (upper == QLatin1String("BEGIN") || upper == QLatin1String("BEGIN IMMEDIATE")) {
            m_inTransaction = true;
            m_points.clear();
            return;
        }
        // Only a bare ROLLBACK matches here; ROLLBACK TO a savepoint is not this exact text and is
        // handled below.
        if (upper == QLatin1String("COMMIT") || upper == QLatin1String("ROLLBACK")) {
            m_inTransaction = false;
            m_points.clear();
            return;
        }
        // Outside a transaction nothing is tracked or reported as a fault.
        if (!m_inTransaction)
            return;
        if (const auto m = make.match(p); m.hasMatch()) {
            // Names are kept lower-cased so a later release or undo matches whatever its case; the
            // list is in the order the savepoints were made, and repeats are allowed.
            m_points.push_back(m.captured(1).toLower());
            return;
        }
        const auto r = release.match(p);
        const auto u = undo.match(p);
        if (r.hasMatch() || u.hasMatch()) {
            const QString name = (r.hasMatch() ? r : u).captured(1).toLower();
            // Searched from the newest, so when a name is repeated the latest savepoint of that
            // name is meant.
            auto at = std::find(m_points.rbegin(), m_points.rend(), name);
            if (at == m_points.rend()) {
                faults << m_command + QStringLiteral(": names no open savepoint: ") + p;
                return;
            }
            // A release ends the savepoint and every one made after it; an
            // undo keeps the savepoint itself.
            const auto first = at.base() - (r.hasMatch() ? 1 : 0);
            m_points.erase(first, m_points.end());
            return;
        }
        // The commit's own question, asked just before the COMMIT.
        if (upper == QLatin1String("SELECT PG_CURRENT_XACT_ID_IF_ASSIGNED()"))
            return;
        // Any other statement in a transaction must run under at least one savepoint; otherwise it
        // is noted with its label.
        if (m_points.empty())
            faults << m_command + QStringLiteral(": runs with no savepoint open: ") + p;
    }

    // The thread that built the log; onOwnThread compares the calling thread with it.
    QThread* m_thread;
    QString m_command;
    bool m_inTransaction = false;
    // Savepoints open in the current transaction, oldest first, lower-cased; emptied on BEGIN,
    // COMMIT and ROLLBACK.
    std::vector<QString> m_points;
};

// Every message shown, answered as a user who wants the work done answers:
// Yes to a question (try again, go on), OK to the rest.
class UserAnswers {
public:
    explicit UserAnswers(const StatementLog& log) : m_log(log)
    {
        // Keeps the handler that was installed before, for restoring; each message is logged with
        // the label current in the log when it appears.
        m_previous = SetMessageHandler([this](const QString& text, MsgIcon, MsgButtons buttons) {
            shown << m_log.command() + QStringLiteral(": ") + text;
            // Only Yes/No and Yes/No/Cancel boxes count as questions and are answered Yes; every
            // other box gets OK and is counted in told.
            const bool question = buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel;
            if (!question)
                ++told;
            return question ? IDYES : IDOK;
        });
    }
    // Restores the earlier handler so answers end with this object.
    ~UserAnswers() { SetMessageHandler(m_previous); }
    QStringList shown;
    int told = 0;   // the messages that only tell (no question)

private:
    // Held by reference: the log must outlive these answers, as it does when both are locals and
    // the log is declared first.
    const StatementLog& m_log;
    MessageHandler m_previous;
};

// The fixture's records: two parties of each side, three products.
struct Shop {
    // Party ids filled by makeShop; zero until it runs.
    int customer1 = 0, customer2 = 0, supplier1 = 0, supplier2 = 0;
    int bolt = 0, nut = 0, washer = 0;
    // The unit of measure every product and row uses, the smallest id in UnMis.
    int unit = 0;
};

// A dialog's OK (or Save) button.
template <class Dlg>
QPushButton* OkOf(Dlg* d)
{
    // Chosen at compile time: a dialog with okButton() uses it, any other must offer saveButton().
    if constexpr (requires { d->okButton(); })
        return d->okButton();
    else
        return d->saveButton();
}

// One run of a scenario: the user's commands, each done again while the
// database refused it (a refused statement is refused once), and what went
// wrong on the way.
class UserRun {
public:
    // Keeps references, so the log, the answers and the shop must outlive the run.
    UserRun(StatementLog& log, const UserAnswers& answers, const Shop& shop, int pass)
        : log(log), answers(answers), shop(shop), pass(pass)
    {
    }
    StatementLog& log;
    const UserAnswers& answers;
    const Shop& shop;
    const int pass;   // tells apart what each run names anew (a new party's code)
    // One line per step that failed after all its tries; collected rather than asserted, so a run
    // goes on to its end.
    QStringList problems;
    int tries = 0;    // every step the user took, the ones done again included

    // The command, done again (at most twice more) until `done` holds.
    bool attempt(const QString& label, const std::function<void()>& act, const std::function<bool()>& done)
    {
        // The label is set before acting, so every text the action sends is tagged with this step.
        log.setCommand(label);
        // Three tries in all, the first and two repeats; each is counted in tries.
        for (int i = 0; i < 3; ++i) {
            ++tries;
            act();
            if (done())
                return true;
        }
        // Recorded once all three tries failed; the caller may go on to the next step.
        problems << label + QStringLiteral(": not done after three tries");
        return false;
    }
    // A command without a result of its own to look at: done when nothing
    // was told (a refusal is always told; a question is not a refusal).
    bool attemptTold(const QString& label, const std::function<void()>& act)
    {
        // The label is set once here because no step inside act changes it.
        log.setCommand(label);
        for (int i = 0; i < 3; ++i) {
            // The told count taken before each try; a try succeeds when it adds no message that
            // only informs. Example: told is 4 before and 5 after, so a refusal was shown and the
            // step is done again.
            const int before = answers.told;
            ++tries;
            act();
            if (answers.told == before)
                return true;
        }
        // Three refusals in a row end the step as a problem.
        problems << label + QStringLiteral(": told a failure three times");
        return false;
    }
    // A view's command that opens the editor `Dlg` (run again when the
    // editor did not open); `drive` works in it and saves.
    template <class Dlg>
    bool inEditor(const QString& label, const std::function<void()>& command, const std::function<void(Dlg*)>& drive)
    {
        for (int i = 0; i < 3; ++i) {
            // Reset on every try because drive runs steps of its own inside the editor, each
            // setting its own label.
            log.setCommand(label);
            ++tries;
            bool opened = false;
            // The hook is held in armed for the rest of this try, so it acts on the editor the
            // command below opens.
            auto armed = WhenModal<Dlg>([&](Dlg* d) {
                opened = true;
                drive(d);
                // If drive's saving did not close the editor, it is rejected so the modal loop
                // returns and the view's command can finish.
                if (d->isVisible()) {
                    problems << log.command() + QStringLiteral(": the editor stayed open; cancelled");
                    d->reject();
                }
            });
            command();
            // A try counts once the editor opened, whatever drive achieved inside it; failures
            // inside are already in problems.
            if (opened)
                return true;
        }
        // The command was run three times without the editor appearing.
        problems << label + QStringLiteral(": the editor never opened");
        return false;
    }
    // A dialog a command of the editor opens: `fill` writes its fields,
    // then OK, pressed again while it stays open.
    template <class Dlg>
    bool inDialog(const QString& label, const std::function<void()>& command, const std::function<void(Dlg*)>& fill)
    {
        // Set by the modal hook and read by the done check; a try that never reaches the dialog
        // leaves the earlier value.
        bool accepted = false;
        return attempt(
            label,
            [&] {
                auto armed = WhenModal<Dlg>([&](Dlg* d) {
                    fill(d);
                    // OK is pressed up to three times while the dialog stays open, so a press that
                    // leaves it showing is repeated.
                    for (int i = 0; i < 3 && d->isVisible(); ++i)
                        OkOf(d)->click();
                    // Counts only a dialog that closed with the Accepted result; one closed
                    // another way, or still open, is not accepted.
                    accepted = !d->isVisible() && d->result() == QDialog::Accepted;
                    // A dialog still open after three presses is rejected so the command's modal
                    // loop can return.
                    if (d->isVisible())
                        d->reject();
                });
                command();
            },
            [&] { return accepted; });
    }
};

// Picks an entry of a combo as the user does from its list.
inline bool Pick(QComboBox* combo, int id)
{
    // findData looks for the record id among the entries' data; -1 when that id is not listed, and
    // then nothing is picked.
    const int i = combo->findData(id);
    if (i < 0)
        return false;
    combo->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, the signal of a user's choice, so it is
    // emitted here for the editor to react as to a pick.
    emit combo->activated(i);
    return true;
}

// The editor's Save button, found by its text.
inline QPushButton* SaveButton(QWidget* editor)
{
    // Mnemonic ampersands are removed before comparing; the first button whose text begins with
    // Save is returned, null when none does.
    for (QPushButton* b : editor->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Save")))
            return b;
    return nullptr;
}

// Top-level items only, which is how the editors' grids hold their rows.
inline int LineCount(QTreeWidget* grid) { return grid->topLevelItemCount(); }

inline void SelectLine(QTreeWidget* grid, int line)
{
    // Chosen afresh even when it is the current line: its values are read again.
    grid->setCurrentItem(nullptr);
    // The selection is cleared as well, so choosing the same line again fires the change signals.
    grid->clearSelection();
    // An index past the end leaves the grid with no current line.
    if (line < grid->topLevelItemCount())
        grid->setCurrentItem(grid->topLevelItem(line));
}

} // namespace editorscenarios

// The main frame on a small shop, every editor reached through its view.
class EditorScenarioTest : public EngineTest {
protected:
    using UserRun = editorscenarios::UserRun;
    // A scenario: what it stores before each run (the id of the document a
    // stored one opens on), and the user's work. A new document is the last
    // of its table.
    struct Scenario {
        // Names the kind of editor; the scenarios use movement, order or invoice.
        const char* editor;   // movement, order or invoice
        // The label the round-trip bounds are looked up by and the trace shows.
        const char* name;
        // The table facts() reads the document from; it also picks the key column.
        const char* table;   // Movimenti, Ordini or Fatture
        // Run before each pass; returns the id of the stored document the run opens, or 0 for a
        // new one.
        std::function<int()> prepare;
        // The user's work, given the id prepare returned.
        std::function<void(UserRun&, int stored)> run;
    };

    void SetUp() override
    {
        EngineTest::SetUp();
        // Stops when the base setup failed fatally, so nothing below runs without a database.
        if (HasFatalFailure())
            return;
        ClearProfile();
        // theApp works on the fixture's session, so the editors use the connection whose texts the
        // log hears.
        theApp.m_session = m_session;
        ConnectRecordDialogs();
        // A keyboard-wedge reader: Enter after a code adds its row.
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
        makeShop();
        // A second connection, used only by facts(), reads what is stored apart from the editors'
        // session and any transaction it holds open.
        ASSERT_TRUE(m_apartSource.openFromInitializationString(m_db->connectionString()) && m_apart.open(m_apartSource));
        host = std::make_unique<FrameHost>();
        ASSERT_TRUE(host->created);
        // Each view is cast from the frame by its identifier; the scenarios rely on each
        // identifier giving that view's type.
        movements = static_cast<CMovimentiView*>(host->frame->view(VIEW_MOVIMENTI));
        orders = static_cast<COrdiniView*>(host->frame->view(VIEW_ORDINI));
        invoices = static_cast<CFattureView*>(host->frame->view(VIEW_FATTURE));
    }
    void TearDown() override
    {
        // The frame goes first, while the session and the record-dialog wiring it may use are
        // still in place.
        host.reset();
        DisconnectRecordDialogs();
        // theApp is given an empty session so it keeps no hold on the fixture's connection.
        theApp.m_session = Session();
        m_apart.close();
        m_apartSource.close();
        ClearProfile();
        EngineTest::TearDown();
    }

    // The highest key of a table, taken as the row just inserted.
    int lastId(const char* table, const char* key)
    {
        return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
    }
    void makeShop()
    {
        // The smallest unit id is used for every product and row.
        shop.unit = scalar(QStringLiteral("SELECT MIN(IDUM) FROM UnMis")).toInt();
        // Inserts a party with the given code and name, CliFor 1 for a customer and 0 for a
        // supplier, and returns its new id.
        auto party = [&](const char* code, const char* name, bool customer) {
            exec(QStringLiteral("INSERT INTO CliFor (RagSoc, Codice, CliFor, Operaio) VALUES (?, ?, ?, 0)"),
                 {QString::fromLatin1(name), QString::fromLatin1(code), customer ? 1 : 0});
            return lastId("CliFor", "IDCliFor");
        };
        shop.customer1 = party("C1", "Rossi", true);
        shop.customer2 = party("C2", "Bianchi", true);
        shop.supplier1 = party("S1", "Acme", false);
        shop.supplier2 = party("S2", "Beta", false);
        auto item = [&](const char* code, const char* name, const char* price) {
            // Each product starts with stock 100000, below its minimum of 200000, with VAT 0.22;
            // the price is parsed from an invariant string so it does not depend on the locale.
            exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, GiacInit, "
                                "Giacenza, ScortaMin) VALUES (?, ?, ?, ?, 0.22, 0, 100000, 100000, 200000)"),
                 {QString::fromLatin1(code), QString::fromLatin1(name), shop.unit,
                  Money::fromInvariantString(QString::fromLatin1(price))});
            return lastId("Articoli", "IDArticolo");
        };
        shop.bolt = item("BOLT", "Bolt", "10");
        shop.nut = item("NUT", "Nut", "99");
        shop.washer = item("WASH", "Washer", "5");
    }
    // At the day's start: a stored document is never later than the moment a
    // test runs, whatever the hour.
    QString today(int daysBack = 0) const
    {
        // Midnight of today minus daysBack, as SQL date-time text.
        return QDate::currentDate().addDays(-daysBack).toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
    }
    // A stored movement of two rows (bolt, nut; one each).
    int storedMovement(int tipo, int party)
    {
        // Each call adds another movement numbered S/1, marked Contabilizzato 1, dated today at
        // midnight.
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, IDCliFor, Contabilizzato) VALUES ('S/1', ?, ?, ?, 1)"),
             {DateTime::fromSqlText(today()), tipo, party});
        const int id = lastId("Movimenti", "IDMovimento");
        // One row per product, quantity 1 at price 10.
        for (int item : {shop.bolt, shop.nut})
            exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                                "VALUES (?, ?, ?, 1, 10, 0.22, 0)"),
                 {id, item, shop.unit});
        return id;
    }
    int storedOrder()
    {
        // An order to the first supplier with Evaso 0, also numbered S/1.
        exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES ('S/1', ?, ?, 0, 0)"),
             {DateTime::fromSqlText(today()), shop.supplier1});
        const int id = lastId("Ordini", "IDOrdine");
        for (int item : {shop.bolt, shop.nut})
            exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) "
                                "VALUES (?, ?, ?, 1, 10, 0.22)"),
                 {id, item, shop.unit});
        return id;
    }
    int storedInvoice()
    {
        // An invoice to the first customer with Tipo 0, rows of description and price only.
        exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('S/1', ?, ?, 0)"),
             {DateTime::fromSqlText(today()), shop.customer1});
        const int id = lastId("Fatture", "IDFattura");
        for (const char* what : {"Repair", "Visit"})
            exec(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc) "
                                "VALUES (?, ?, 20, 0.22, 0, 0)"),
                 {id, QString::fromLatin1(what)});
        return id;
    }
    // A sale of the first customer left to bill, in the month before today:
    // the only one (those of earlier runs are marked paid).
    void saleToBill()
    {
        // Earlier runs' B/1 sales are marked Contabilizzato first, so the one inserted next is the
        // only B/1 still at 0.
        exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 1 WHERE Numero = 'B/1'"));
        const QDate lastMonth = QDate::currentDate().addMonths(-1);
        // Dated the 15th of the previous month at 10:00, a day every month has.
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, IDCliFor, Contabilizzato) VALUES ('B/1', ?, 1, ?, 0)"),
             {DateTime::fromSqlText(QDate(lastMonth.year(), lastMonth.month(), 15).toString(Qt::ISODate)
                                    + QStringLiteral(" 10:00:00")),
              shop.customer1});
        // Two washers at price 10 on the newest movement, taken by MAX(IDMovimento): the sale just
        // inserted.
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                            "SELECT MAX(IDMovimento), ?, ?, 2, 10, 0.22, 0 FROM Movimenti"),
             {shop.washer, shop.unit});
    }

    // ---- the editors' commands ----
    // The party commands the editors share: a new party made from the
    // editor, then edited, one chosen from the list, the first typed by code.
    template <class Dlg>
    void partyCommands(UserRun& r, Dlg* d, int codeField, int comboField, int newCommand, int editCommand,
                       int listed, int typed, const char* typedCode)
    {
        // A party's code may stay empty: none is typed.
        r.inDialog<CAnagraficaDialog>(
            QStringLiteral("party: new"), [&] { d->commandButton(newCommand)->click(); },
            [&](CAnagraficaDialog* a) { TypeOver(a->edit(116), QStringLiteral("Verdi")); });
        // Edits the party current in the editor, which after the step before is the one just made.
        r.inDialog<CAnagraficaDialog>(
            QStringLiteral("party: edit"), [&] { d->commandButton(editCommand)->click(); },
            [&](CAnagraficaDialog* a) { TypeOver(a->edit(116), QStringLiteral("Neri")); });
        // Done when the combo shows the listed id.
        r.attempt(
            QStringLiteral("party: list"), [&] { editorscenarios::Pick(d->combo(comboField), listed); },
            [&] { return d->combo(comboField)->currentData().toInt() == listed; });
        // Typing a code must make the combo select the party that has it; done when the combo
        // shows that id.
        r.attempt(
            QStringLiteral("party: typed code"), [&] { TypeOver(d->edit(codeField), QString::fromLatin1(typedCode)); },
            [&] { return d->combo(comboField)->currentData().toInt() == typed; });
    }
    // "Update Product" on a product of the list, and a new product.
    template <class Dlg>
    void productCommands(UserRun& r, Dlg* d, int comboField, int newCommand, int editCommand)
    {
        // The nut is picked before the edit command so the update works on it; its description
        // ends with the pass's last digit, so pass 12 gives Nut M2 and each run changes it.
        r.inDialog<CArticoloDialog>(
            QStringLiteral("product: update"),
            [&] {
                editorscenarios::Pick(d->combo(comboField), shop.nut);
                d->commandButton(editCommand)->click();
            },
            [&](CArticoloDialog* a) { TypeOver(a->edit(1001), QStringLiteral("Nut M%1").arg(r.pass % 10)); });
        // The new product's code is the pass in base 36 padded to two characters: pass 5 gives 05,
        // pass 40 gives 14.
        r.inDialog<CArticoloDialog>(
            QStringLiteral("product: new"), [&] { d->commandButton(newCommand)->click(); },
            [&](CArticoloDialog* a) {
                // A code of its own in each run, as short as the runs allow.
                TypeOver(a->edit(1000), QString::number(r.pass, 36).rightJustified(2, QLatin1Char('0')));
                // Every new product gets the same description; only its code differs between runs.
                TypeOver(a->edit(1001), QStringLiteral("Pin"));
            });
    }
    // The document's currency changed (the rate 2) and its rows restated.
    template <class Dlg>
    static void currency(UserRun& r, Dlg* d, int command)
    {
        // Accepted only when the dialog closes accepted; up to three tries.
        r.inDialog<CValutaDialog>(
            QStringLiteral("currency"), [&] { d->commandButton(command)->click(); },
            [&](CValutaDialog* v) {
                // Types the rate 2; the Refresh box is ticked when it exists and is not yet
                // ticked, so the rows are restated at that rate.
                TypeOver(v->findChild<QLineEdit*>(QStringLiteral("ValCambio")), QStringLiteral("2"));
                if (auto* refresh = v->findChild<QCheckBox*>(QStringLiteral("Refresh")); refresh && !refresh->isChecked())
                    refresh->click();
            });
    }
    // Each price source of the movement editor's menu on a product chosen.
    static void priceSources(UserRun& r, CMovimentiDialog* d, int item)
    {
        // The product is picked first, so each menu entry acts on it.
        editorscenarios::Pick(d->combo(1188), item);
        // Separators are skipped; each entry's label, mnemonic removed, names its step.
        for (QAction* a : d->priceMenu()->actions())
            if (!a->isSeparator())
                r.attemptTold(QStringLiteral("price source: ") + a->text().remove(QLatin1Char('&')), [&] { a->trigger(); });
    }
    // The receipt switch on and off again: the party comes back.
    static void receipt(UserRun& r, CMovimentiDialog* d, int party)
    {
        r.attemptTold(QStringLiteral("receipt on"), [&] {
            // Clicked only while off, so a repeated try does not switch it back off.
            if (!d->commandButton(1935)->isChecked())
                d->commandButton(1935)->click();
        });
        r.attempt(
            QStringLiteral("receipt off"),
            [&] {
                // Switches the receipt off; if it is already off but the party is not back, the
                // party is picked by hand on the next try.
                if (d->commandButton(1935)->isChecked())
                    d->commandButton(1935)->click();
                else if (d->combo(1104)->currentData().toInt() != party)
                    editorscenarios::Pick(d->combo(1104), party);
            },
            [&] { return !d->commandButton(1935)->isChecked() && d->combo(1104)->currentData().toInt() == party; });
    }
    static void save(UserRun& r, QDialog* d, QPushButton* ok)
    {
        // Done when the editor is hidden, that is, saving closed it.
        r.attempt(QStringLiteral("Save"), [&] { ok->click(); }, [&] { return !d->isVisible(); });
    }

    // The movement editor's rows: a product's code typed (as far as it names
    // one product: the editor completes it) and Enter.
    static void typedMovementRow(UserRun& r, CMovimentiDialog* d, const char* code, const QString& label)
    {
        // The count is taken once before the tries; success is exactly one row more than that.
        const int before = editorscenarios::LineCount(d->grid());
        r.attempt(
            label,
            [&] {
                TypeOver(d->edit(1098), QString::fromLatin1(code));
                // Return on the code field, as a reader in keyboard mode sends after a code (the
                // hardware setting made in SetUp).
                QTest::keyClick(d->edit(1098), Qt::Key_Return);
            },
            [&] { return editorscenarios::LineCount(d->grid()) == before + 1; });
    }
    // A product chosen, its quantity typed, Insert.
    void chosenMovementRow(UserRun& r, CMovimentiDialog* d, int item, const char* qt)
    {
        // The count before the tries; success is exactly one row more.
        const int before = editorscenarios::LineCount(d->grid());
        r.attempt(
            QStringLiteral("chosen row"),
            [&] {
                editorscenarios::Pick(d->combo(1188), item);
                TypeOver(d->edit(1190), QString::fromLatin1(qt));
                // Insert adds the chosen product with the typed quantity.
                d->commandButton(1924)->click();
            },
            [&] { return editorscenarios::LineCount(d->grid()) == before + 1; });
    }
    static void changeMovementRow(UserRun& r, CMovimentiDialog* d, int line, const char* qt)
    {
        // Changing a row adds no line, so success is only that no informing message was shown.
        r.attemptTold(QStringLiteral("row change"), [&] {
            editorscenarios::SelectLine(d->grid(), line);
            TypeOver(d->edit(1190), QString::fromLatin1(qt));
            d->commandButton(1926)->click();
        });
    }
    static void deleteMovementRow(UserRun& r, CMovimentiDialog* d, int line)
    {
        // The count before the tries; success is exactly one row fewer.
        const int before = editorscenarios::LineCount(d->grid());
        r.attempt(
            QStringLiteral("row delete"),
            [&] {
                editorscenarios::SelectLine(d->grid(), line);
                d->commandButton(1925)->click();
            },
            [&] { return editorscenarios::LineCount(d->grid()) == before - 1; });
    }

    // ---- the scenarios ----
    std::vector<Scenario> scenarios()
    {
        // Built anew on each call, with lambdas capturing this for the fixture's shop and views.
        std::vector<Scenario> out;
        // prepare returns 0: a new sale, found afterwards as the last row of Movimenti.
        out.push_back({"movement", "new sale", "Movimenti", [] { return 0; }, [this](UserRun& r, int) {
                           r.inEditor<CMovimentiDialog>(QStringLiteral("open new"), [&] { movements->OnNewScarico(); },
                                                        [&](CMovimentiDialog* d) {
                               // Arguments in order: code field, party combo, new and edit
                               // commands, then customer2 picked from the list and C1 typed to
                               // bring customer1 back.
                               partyCommands(r, d, 1107, 1104, 1928, 1930, shop.customer2, shop.customer1, "C1");
                               // The code B is typed and the editor completes it to the product it
                               // names.
                               typedMovementRow(r, d, "B", QStringLiteral("typed row"));
                               chosenMovementRow(r, d, shop.nut, "3");
                               typedMovementRow(r, d, "W", QStringLiteral("typed row (another)"));
                               changeMovementRow(r, d, 0, "2");
                               deleteMovementRow(r, d, 2);
                               priceSources(r, d, shop.washer);
                               // The receipt must give back customer1, the party after the typed
                               // code.
                               receipt(r, d, shop.customer1);
                               currency(r, d, 1945);
                               productCommands(r, d, 1188, 1929, 1931);
                               save(r, d, d->okButton());
                           });
                       }});
        // prepare stores a sale (Tipo 1) to customer1 with two rows; the run opens it by its id.
        out.push_back({"movement", "stored sale", "Movimenti", [this] { return storedMovement(1, shop.customer1); },
                       [this](UserRun& r, int stored) {
                           r.inEditor<CMovimentiDialog>(
                               QStringLiteral("open stored"),
                               [&] {
                                   // The list is read again so the stored movement is in it before
                                   // it is selected.
                                   movements->OnUpdateList();
                                   movements->selectOnly(movements->FindMovimentoIndex(stored));
                                   movements->OnOpenMovimento();
                               },
                               [&](CMovimentiDialog* d) {
                                   // Row 1, the nut, to quantity 4; then row 0, the bolt, deleted;
                                   // then a washer typed.
                                   changeMovementRow(r, d, 1, "4");
                                   deleteMovementRow(r, d, 0);
                                   typedMovementRow(r, d, "W", QStringLiteral("typed row"));
                                   save(r, d, d->okButton());
                               });
                       }});
        // A new load for the second supplier, chosen from the list only.
        out.push_back({"movement", "new load", "Movimenti", [] { return 0; }, [this](UserRun& r, int) {
                           r.inEditor<CMovimentiDialog>(QStringLiteral("open new"), [&] { movements->OnNewCarico(); },
                                                        [&](CMovimentiDialog* d) {
                               r.attempt(
                                   QStringLiteral("party: list"), [&] { editorscenarios::Pick(d->combo(1104), shop.supplier2); },
                                   [&] { return d->combo(1104)->currentData().toInt() == shop.supplier2; });
                               typedMovementRow(r, d, "B", QStringLiteral("typed row"));
                               chosenMovementRow(r, d, shop.nut, "5");
                               productCommands(r, d, 1188, 1929, 1931);
                               save(r, d, d->okButton());
                           });
                       }});
        // A new order: supplier2 listed, then S1 typed to bring supplier1 back.
        out.push_back({"order", "new order", "Ordini", [] { return 0; }, [this](UserRun& r, int) {
                           r.inEditor<COrdiniDialog>(QStringLiteral("open new"), [&] { orders->OnNewOrdine(); },
                                                     [&](COrdiniDialog* d) {
                               partyCommands(r, d, 1027, 1015, 2027, 2029, shop.supplier2, shop.supplier1, "S1");
                               typedOrderRow(r, d, "B", QStringLiteral("typed row"));
                               chosenOrderRow(r, d, shop.nut, "3");
                               typedOrderRow(r, d, "W", QStringLiteral("typed row (another)"));
                               // The filter is switched on and then off, each switch reading its
                               // list again.
                               underStockFilter(r, d, true);
                               underStockFilter(r, d, false);
                               changeOrderRow(r, d, 0, "2");
                               deleteOrderRow(r, d, 2);
                               currency(r, d, 2035);
                               productCommands(r, d, 1018, 2028, 2030);
                               save(r, d, d->okButton());
                           });
                       }});
        // prepare stores an order to the first supplier with two rows.
        out.push_back({"order", "stored order", "Ordini", [this] { return storedOrder(); }, [this](UserRun& r, int stored) {
                           r.inEditor<COrdiniDialog>(
                               QStringLiteral("open stored"),
                               [&] {
                                   // The order list is read again before the stored order is
                                   // selected by its row.
                                   orders->OnUpdate();
                                   orders->selectOnly(orders->rowOfOrder(stored));
                                   orders->OnOpenOrdine();
                               },
                               [&](COrdiniDialog* d) {
                                   changeOrderRow(r, d, 1, "4");
                                   deleteOrderRow(r, d, 0);
                                   typedOrderRow(r, d, "W", QStringLiteral("typed row"));
                                   save(r, d, d->okButton());
                               });
                       }});
        // prepare adds a sale left to bill last month, which Acquire should bring into the
        // invoice.
        out.push_back({"invoice", "new invoice", "Fatture", [this] { saleToBill(); return 0; }, [this](UserRun& r, int) {
                           r.inEditor<CFattureDialog>(QStringLiteral("open new"), [&] { invoices->OnNewFattCli(); },
                                                      [&](CFattureDialog* d) {
                               partyCommands(r, d, 1064, 1059, 2928, 2929, shop.customer2, shop.customer1, "C1");
                               typedInvoiceRow(r, d, "Repair", "12.50", QStringLiteral("typed row"));
                               typedInvoiceRow(r, d, "Visit", "30", QStringLiteral("typed row (another)"));
                               changeInvoiceRow(r, d, 0, "15");
                               deleteInvoiceRow(r, d, 1);
                               // Acquire after the row edits, so the acquired rows join what is
                               // left.
                               acquire(r, d);
                               currency(r, d, 2931);
                               // The invoice editor's Save button is found by its text.
                               save(r, d, editorscenarios::SaveButton(d));
                           });
                       }});
        out.push_back({"invoice", "stored invoice", "Fatture", [this] { return storedInvoice(); }, [this](UserRun& r, int stored) {
                           r.inEditor<CFattureDialog>(
                               QStringLiteral("open stored"),
                               [&] {
                                   invoices->OnUpdate();
                                   // The stored invoice's row is found by id; when none matches,
                                   // nothing is selected before the open command.
                                   for (int i = 0; i < invoices->rowCount(); ++i)
                                       if (invoices->model()->row(i).id == stored)
                                           invoices->selectOnly(i);
                                   invoices->OnOpenFattura();
                               },
                               [&](CFattureDialog* d) {
                                   changeInvoiceRow(r, d, 1, "25");
                                   deleteInvoiceRow(r, d, 0);
                                   typedInvoiceRow(r, d, "Parts", "7", QStringLiteral("typed row"));
                                   save(r, d, editorscenarios::SaveButton(d));
                               });
                       }});
        return out;
    }

    // The order editor's rows.
    static void typedOrderRow(UserRun& r, COrdiniDialog* d, const char* code, const QString& label)
    {
        // The count before the tries; success is exactly one row more.
        const int before = editorscenarios::LineCount(d->rowList());
        r.attempt(
            label,
            [&] {
                TypeOver(d->edit(1017), QString::fromLatin1(code));
                // Order rows typed by code are added with the same button the chosen row uses.
                d->commandButton(2024)->click();
            },
            [&] { return editorscenarios::LineCount(d->rowList()) == before + 1; });
    }
    void chosenOrderRow(UserRun& r, COrdiniDialog* d, int item, const char* qt)
    {
        const int before = editorscenarios::LineCount(d->rowList());
        r.attempt(
            QStringLiteral("chosen row"),
            [&] {
                editorscenarios::Pick(d->combo(1018), item);
                TypeOver(d->edit(1020), QString::fromLatin1(qt));
                // The same add button as the typed row, now with a product picked and a quantity
                // typed.
                d->commandButton(2024)->click();
            },
            [&] { return editorscenarios::LineCount(d->rowList()) == before + 1; });
    }
    static void changeOrderRow(UserRun& r, COrdiniDialog* d, int line, const char* qt)
    {
        // Success is only that no informing message was shown.
        r.attemptTold(QStringLiteral("row change"), [&] {
            editorscenarios::SelectLine(d->rowList(), line);
            TypeOver(d->edit(1020), QString::fromLatin1(qt));
            d->commandButton(2026)->click();
        });
    }
    static void deleteOrderRow(UserRun& r, COrdiniDialog* d, int line)
    {
        // The count before the tries; success is exactly one row fewer.
        const int before = editorscenarios::LineCount(d->rowList());
        r.attempt(
            QStringLiteral("row delete"),
            [&] {
                editorscenarios::SelectLine(d->rowList(), line);
                d->commandButton(2025)->click();
            },
            [&] { return editorscenarios::LineCount(d->rowList()) == before - 1; });
    }

    // The order editor's under-stock filter switched; told a failure, it is
    // switched off and on again (or on and off) to read its list again.
    static void underStockFilter(UserRun& r, COrdiniDialog* d, bool on)
    {
        // If the filter is already in the wanted state it is clicked once to leave it, then
        // clicked back, so every try switches it and reads the list again. Example: wanting on
        // while on gives off, then on.
        r.attemptTold(on ? QStringLiteral("under-stock filter on") : QStringLiteral("under-stock filter off"), [&] {
            if (d->underStockFilter() == on)
                d->commandButton(2034)->click();
            d->commandButton(2034)->click();
        });
    }

    // The invoice editor's rows: a description and a price typed, Insert.
    static void typedInvoiceRow(UserRun& r, CFattureDialog* d, const char* what, const char* price, const QString& label)
    {
        // The count before the tries; success is exactly one row more.
        const int before = editorscenarios::LineCount(d->rowsList());
        r.attempt(
            label,
            [&] {
                TypeOver(d->edit(1056), QString::fromLatin1(what));
                TypeOver(d->edit(1057), QString::fromLatin1(price));
                // The invoice editor reaches its buttons through button(), not commandButton().
                d->button(2924)->click();
            },
            [&] { return editorscenarios::LineCount(d->rowsList()) == before + 1; });
    }
    static void changeInvoiceRow(UserRun& r, CFattureDialog* d, int line, const char* price)
    {
        // A changed price adds no line, so success is only that no informing message was shown.
        r.attemptTold(QStringLiteral("row change"), [&] {
            editorscenarios::SelectLine(d->rowsList(), line);
            TypeOver(d->edit(1057), QString::fromLatin1(price));
            d->button(2926)->click();
        });
    }
    static void deleteInvoiceRow(UserRun& r, CFattureDialog* d, int line)
    {
        // The count before the tries; success is exactly one row fewer.
        const int before = editorscenarios::LineCount(d->rowsList());
        r.attempt(
            QStringLiteral("row delete"),
            [&] {
                editorscenarios::SelectLine(d->rowsList(), line);
                d->button(2925)->click();
            },
            [&] { return editorscenarios::LineCount(d->rowsList()) == before - 1; });
    }
    // "Acquire": the sale of last month billed in the invoice.
    static void acquire(UserRun& r, CFattureDialog* d)
    {
        const int before = editorscenarios::LineCount(d->rowsList());
        // Done when the rows grew at all, since a sale may bring several.
        r.attempt(
            QStringLiteral("Acquire"),
            [&] {
                // The filter dialog Acquire opens is accepted as it stands.
                auto armed = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* f) { f->accept(); });
                d->button(2927)->click();
            },
            [&] { return editorscenarios::LineCount(d->rowsList()) > before; });
    }

    // ---- what is stored ----
    // Read on a connection of its own: the counts of every table the editors
    // write, the document's rows, party and total, the products' figures.
    std::map<QString, QVariant> facts(const Scenario& s, int stored)
    {
        // Keys name each fact; counts and figures are doubles, the rest text.
        std::map<QString, QVariant> f;
        // Reads the first column of the first row on the separate connection; columns count from
        // 1. A failed query or no row gives the text <unreadable>, which shows as a difference
        // instead of stopping the test.
        auto one = [&](const QString& sql, const SqlParams& p = {}) {
            Command c(m_apart);
            return c.open(sql, p) && c.moveFirst() ? c.value(1) : QVariant(QStringLiteral("<unreadable>"));
        };
        // Every row, its cells joined by spaces and the rows by comma and space; no rows give an
        // empty string.
        auto all = [&](const QString& sql, const SqlParams& p = {}) {
            Command c(m_apart);
            QStringList lines;
            if (!c.open(sql, p))
                return QStringLiteral("<unreadable>");
            for (bool on = c.moveFirst(); on; on = c.moveNext()) {
                QStringList cells;
                for (int i = 1; i <= c.columnCount(); ++i)
                    cells << c.value(i).toString();
                lines << cells.join(QLatin1Char(' '));
            }
            return lines.join(QStringLiteral(", "));
        };
        // Counts are stored as doubles so change() reports them as differences.
        for (const char* t : {"Movimenti", "SottoMovimenti", "PrimaNota", "Ordini", "SottoOrdini", "Fatture",
                              "SottoFatture", "CliFor", "Articoli"})
            f[QStringLiteral("count %1").arg(QLatin1String(t))] = one(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toDouble();
        // Rows whose parent key is null or zero.
        f[QStringLiteral("rows of no movement")] =
            one(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento IS NULL OR IDMovimento = 0")).toDouble();
        f[QStringLiteral("rows of no order")] =
            one(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine IS NULL OR IDOrdine = 0")).toDouble();
        f[QStringLiteral("rows of no invoice")] =
            one(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura IS NULL OR IDFattura = 0")).toDouble();
        // The four stock figures of each product, NULL read as 0.
        for (const auto& [id, code] : {std::pair{shop.bolt, "BOLT"}, {shop.nut, "NUT"}, {shop.washer, "WASH"}})
            for (const char* figure : {"Giacenza", "Carichi", "Scarichi", "Ordinato"})
                f[QStringLiteral("%1 %2").arg(QLatin1String(figure), QLatin1String(code))] =
                    one(QStringLiteral("SELECT COALESCE(%1, 0) FROM Articoli WHERE IDArticolo = ?").arg(QLatin1String(figure)),
                        {id}).toDouble();
        const QString table = QLatin1String(s.table);
        const QString key = table == QLatin1String("Movimenti") ? QStringLiteral("IDMovimento")
                            : table == QLatin1String("Ordini")  ? QStringLiteral("IDOrdine")
                                                                : QStringLiteral("IDFattura");
        // A new document is taken as the highest key of its table.
        const int doc = stored > 0 ? stored : one(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toInt();
        // LEFT JOIN keeps the row when the party is missing, giving an empty code rather than
        // <unreadable>.
        f[QStringLiteral("document party")] =
            one(QStringLiteral("SELECT c.Codice FROM %1 d LEFT JOIN CliFor c ON c.IDCliFor = d.IDCliFor WHERE d.%2 = ?")
                    .arg(table, key),
                {doc}).toString();
        if (table == QLatin1String("Movimenti")) {
            f[QStringLiteral("document rows")] =
                all(QStringLiteral("SELECT a.Matricola, s.Qt FROM SottoMovimenti s JOIN Articoli a ON a.IDArticolo = "
                                   "s.IDArticolo WHERE s.IDMovimento = ? ORDER BY a.Matricola, s.Qt"),
                    {doc});
            f[QStringLiteral("document total")] =
                one(QStringLiteral("SELECT Totale FROM Movimenti WHERE IDMovimento = ?"), {doc}).toString();
        } else if (table == QLatin1String("Ordini")) {
            f[QStringLiteral("document rows")] =
                all(QStringLiteral("SELECT a.Matricola, s.Qt FROM SottoOrdini s JOIN Articoli a ON a.IDArticolo = "
                                   "s.IDArticolo WHERE s.IDOrdine = ? ORDER BY a.Matricola, s.Qt"),
                    {doc});
        } else {
            // The third column is 0 for a row with no IDMovimento, 1 for one tied to a movement.
            f[QStringLiteral("document rows")] =
                all(QStringLiteral("SELECT Descrizione, Prezzo, CASE WHEN IDMovimento IS NULL THEN 0 ELSE 1 END "
                                   "FROM SottoFatture WHERE IDFattura = ? ORDER BY Descrizione"),
                    {doc});
        }
        return f;
    }
    // What a run changed: counts and figures by how much, the document as it is.
    static std::map<QString, QVariant> change(const std::map<QString, QVariant>& before,
                                              const std::map<QString, QVariant>& after)
    {
        std::map<QString, QVariant> out;
        for (const auto& [k, v] : after) {
            const QVariant was = before.count(k) ? before.at(k) : QVariant();
            // Doubles become after minus before; a key missing before reads as 0. Example:
            // Movimenti counted 3 before and 4 after gives 1. Other values are kept as they are
            // after the run.
            if (v.typeId() == QMetaType::Double)
                out[k] = v.toDouble() - was.toDouble();
            else
                out[k] = v;
        }
        return out;
    }
    static QStringList differences(const std::map<QString, QVariant>& expected, const std::map<QString, QVariant>& got)
    {
        QStringList out;
        // Only keys present in both maps are compared; a key missing from got is not reported.
        for (const auto& [k, v] : expected)
            if (got.count(k) && got.at(k) != v)
                out << QStringLiteral("%1 is %2, not %3").arg(k, got.at(k).toString(), v.toString());
        return out;
    }

    // One run of a scenario by the user, with every text heard; `arm` runs
    // once the texts are heard (a test's refusal set up on the log) and
    // gives what ends it before the log goes.
    struct Outcome {
        std::map<QString, QVariant> change;   // what the run changed in the database
        // The facts read after the run.
        std::map<QString, QVariant> after;
        // The steps that failed, every message shown with its label, and the log's savepoint
        // faults.
        QStringList problems, shown, faults;
        std::vector<editorscenarios::SentText> texts;
        // Every step taken, repeats included.
        int tries = 0;
    };
    Outcome runScenario(const Scenario& s, int pass,
                        const std::function<std::function<void()>(editorscenarios::StatementLog&)>& arm = {})
    {
        Outcome o;
        // prepare runs before the first facts, so its inserts are not counted as the run's change.
        const int stored = s.prepare();
        const auto before = facts(s, stored);
        {
            // The log, the answers and the run live in this block so their handlers are gone
            // before the facts are read again; answers is declared after log because it holds a
            // reference to it.
            editorscenarios::StatementLog log;
            editorscenarios::UserAnswers answers(log);
            // arm receives the log once it is listening and returns the action that undoes its
            // setup, run just before the log goes.
            const std::function<void()> disarm = arm ? arm(log) : std::function<void()>();
            UserRun r(log, answers, shop, pass);
            s.run(r, stored);
            if (disarm)
                disarm();
            o.problems = r.problems;
            o.tries = r.tries;
            o.shown = answers.shown;
            o.faults = log.faults;
            o.texts = log.texts;
        }
        // A transaction left open is reported and aborted so it does not carry into the facts read
        // next or the next run.
        if (m_session.isTransactionActive()) {
            o.problems << QStringLiteral("the editor's transaction was left open");
            m_session.abort();
        }
        o.after = facts(s, stored);
        o.change = change(before, o.after);
        return o;
    }

    editorscenarios::Shop shop;
    // The main frame; reset first in TearDown.
    std::unique_ptr<FrameHost> host;
    CMovimentiView* movements = nullptr;
    COrdiniView* orders = nullptr;
    CFattureView* invoices = nullptr;
    // The separate data source and session facts() reads through.
    DataSource m_apartSource;
    Session m_apart;
};
