#pragma once
// The sweep over the commands outside the editors: each command run once as
// it goes, then once more for each statement it sent, that statement refused
// (busy, as another program's lock refuses it, and stopped, as the server's
// statement timeout stops it), every run from the same database, files and
// window. A command either ends as it ends without the refusal, or tells the
// failure with its cause once and leaves the data and the files as they were.
#include "FrameFixture.h"
#include "MessageBox.h"
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtWidgets/QTreeView>
#include <functional>
#include <map>
#include <vector>

class QTimer;

namespace sweep {

struct Message {
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
    bool operator==(const Message& o) const { return text == o.text && icon == o.icon && buttons == o.buttons; }
    bool question() const { return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel || buttons == MsgButtons::OkCancel; }
};

// What a run left behind.
struct Outcome {
    std::map<QString, QStringList> data;    // every table's rows
    std::map<QString, QString> files;       // the files folder: path -> content (a PDF by its text)
    QStringList pages;                      // each job printed or previewed, by its text
    std::vector<Message> messages;          // in the order shown
    std::map<QString, QStringList> shown;   // each list and pane of the window, the status bar
    QStringList problems;                   // dialogs the user met unexpectedly, a transaction left open
    bool hit = true;                        // the refused statement was met
};

// The modal dialogs of a command, answered as the user answers them: each
// time a dialog of a type shows, its action runs. A dialog no action answers
// is closed and noted, as is one its action left open.
class Dialogs {
public:
    Dialogs();
    ~Dialogs();
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
    template <class T>
    void on(std::function<void(T*)> act)
    {
        m_actions.push_back({&T::staticMetaObject, [act](QWidget* w) { act(static_cast<T*>(w)); }});
    }
    QStringList problems;

private:
    void tick();
    struct Action {
        const QMetaObject* type;
        std::function<void(QWidget*)> act;
    };
    std::vector<Action> m_actions;
    QTimer* m_timer;
    QPointer<QWidget> m_current;
    int m_stuck = 0;
};

// Runs a dialog's OK as the user presses it again while the dialog stays
// open (a refusal that passes), at most three times; then Cancel.
void PressUntilClosed(QDialog* d, const std::function<void()>& press);

// What a command's steps reach: the window, its dialogs and the files folder.
class User {
public:
    User(FrameHost& host, const QString& folder) : host(host), folder(folder) {}
    CMainFrame* frame() const { return host.frame; }
    template <class V>
    V* view(int k) const
    {
        return static_cast<V*>(host.frame->view(k));
    }
    // The ribbon's category of view k, clicked.
    void show(int k);
    // A ribbon command triggered as the user clicks it (the active view's, else the frame's).
    void command(int id);
    // A row of a list clicked (its first column: it only selects).
    void clickRow(QTreeView* list, int row);
    // The list of view k, as shown.
    QTreeView* list(int k) const;
    // View k shown and the first row whose column shows `text` clicked.
    void pick(int k, int column, const QString& text);
    FrameHost& host;
    const QString folder;
    Dialogs dialogs;
    QStringList problems;
};

struct UserCommand {
    QString name;
    std::function<void(User&)> prepare = {};   // what comes before: a view shown, a row selected
    std::function<void(User&)> act = {};       // the command itself
    // The files in the folder before each run (an earlier export, a file to import).
    std::map<QString, QByteArray> seeds = {};
    // How the user answers a question (Yes by default) or a message.
    std::function<int(const Message&)> answer = {};
    // The name a file is saved as in the folder (else saved.<type>).
    QString saveAs = {};
};

// One refusal's verdict.
struct Finding {
    QString command;
    QString statement;
    QString kind;   // busy or stopped
    QStringList what;
    QString occurrence;   // which time it was sent, for a text sent more than once
};

} // namespace sweep

// The main frame on a small shop, for the sweep.
class SweepTest : public EngineTest {
public:
    struct Shop {
        int unit = 0, unit2 = 0;
        int customer1 = 0, customer2 = 0, supplier1 = 0, supplier2 = 0, unusedParty = 0;
        int bolt = 0, nut = 0, washer = 0, spare = 0;
        int catBolts = 0, catNuts = 0, catSpare = 0, ward = 0, rack = 0, group = 0;
        int load = 0, sale = 0, giveBack = 0, receipt = 0;
        int saleInvoice = 0, purchaseInvoice = 0;
        int supplierOrder = 0, customerOrder = 0;
        int appointment = 0, deadline = 0;
        QDate today;
    };
    Shop shop;

protected:
    void SetUp() override;
    void TearDown() override;

    // The whole sweep of a command, its findings written for the report and
    // failed as the test's own.
    void sweep(const sweep::UserCommand& c);
    // The findings of a command without failing the test (the harness's own tests).
    std::vector<sweep::Finding> findingsOf(const sweep::UserCommand& c, int* refusals = nullptr);
    // The statements the last clean run sent, in order.
    QStringList lastStatements;

    // Runs a command once: `refuse` (when given) picks the statement refused.
    sweep::Outcome runOnce(const sweep::UserCommand& c, const std::function<bool(const QString&)>& refuse, DbFailure kind,
                           QStringList* sent, sweep::Outcome* before);
    std::map<QString, QStringList> readData(QSqlDatabase db);
    QString whenRun(const QString& value) const;
    std::map<QString, QString> readFiles(const QString& folder);
    std::map<QString, QStringList> readShown(CMainFrame* frame);
    static QStringList judge(const sweep::Outcome& before, const sweep::Outcome& clean, const sweep::Outcome& refused,
                             DbFailure kind);

    // The harness's own connection (never through the program's data layer).
    QSqlDatabase raw();
    void snapshot();
    void restore();
    void makeShop();
    int lastId(const char* table, const char* key);
    QString at(const QDate& day, const char* time = "10:00:00") const;

    QString m_rawName;
    QTemporaryDir m_work;
    std::map<QString, qlonglong> m_snapshotKeys;   // each table's last key in the snapshot
    QDateTime m_runStart;   // dates of the run are masked in what it stored
    QSet<QString> m_shopMoments;   // the values the shop holds, never masked
    int m_notMet = 0;       // refusals whose statement the run did not send
    QStringList m_cleanSummary;   // what the command did without a refusal, for the report
};
