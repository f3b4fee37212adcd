// A computer that vanishes (its power or its network gone) with a movement
// open in its editor: the server lets the movement go within three minutes
// (about two), and the computer, should it live on, is told within four that
// its connection is gone (two and a half, give or take the retries of its
// unanswered read). The computer is the movement child in a network
// namespace of its own, on a link to a server of the test's own that then
// drops every packet both ways, so that neither end hears a word from the
// other. The link's addresses come from 198.18.0.0/15, which no real network
// uses, so that the machine running the test keeps every route it has.
#include "DbFixture.h"
#include "DocumentStore.h"
#include "MovimentiStore.h"
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <iostream>
#include <unistd.h>

namespace {
QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QLatin1String(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Runs a command to its end; false, with what it said, when it failed.
bool Run(const QString& program, const QStringList& arguments, QString* said = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // Bounds for a hung command only.
    const bool ended = p.waitForStarted(60000) && p.waitForFinished(60000);
    if (said)
        *said = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromLocal8Bit(p.readAll()).trimmed();
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The run a namespace's or link's name was made for (vorna_vanish_<pid>,
// vv<pid>h); 0 for another name.
uint RunOf(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^(?:vorna_vanish_|vv)([0-9]+)h?$"));
    const QRegularExpressionMatch m = form.match(name);
    return m.hasMatch() ? m.captured(1).toUInt() : 0;
}

// A namespace or link left by an earlier run that was killed before its end
// (its process is gone, or its number is now this run's) goes, and with the
// link its queue and addresses; another run's, still going, stays.
void RemoveLeftovers(const QString& ip)
{
    const auto left = [](uint run) {
        return run != 0 && (run == uint(getpid()) || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(run)));
    };
    QProcess p;
    p.start(ip, {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show")});
    p.waitForFinished(60000);
    static const QRegularExpression linkName(QStringLiteral("^[0-9]+: (vv[0-9]+h)[@:]"), QRegularExpression::MultilineOption);
    for (auto it = linkName.globalMatch(QString::fromLocal8Bit(p.readAllStandardOutput())); it.hasNext();)
        if (const QString name = it.next().captured(1); left(RunOf(name)))
            Run(ip, {QStringLiteral("link"), QStringLiteral("del"), name});
    p.start(ip, {QStringLiteral("netns"), QStringLiteral("list")});
    p.waitForFinished(60000);
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        if (const QString name = line.section(u' ', 0, 0);
            name.startsWith(QLatin1String("vorna_vanish_")) && left(RunOf(name)))
            Run(ip, {QStringLiteral("netns"), QStringLiteral("del"), name});
}

// A network namespace joined to this one by a link of its own, with names
// and addresses of this run's own; gone again however the test ends.
class Link {
public:
    Link()
    {
        if (geteuid() != 0) {
            m_unavailable = QStringLiteral("a network namespace needs root");
            return;
        }
        if (m_ip.isEmpty() || m_tc.isEmpty()) {
            m_unavailable = QStringLiteral("ip or tc (iproute2) is not installed");
            return;
        }
        RemoveLeftovers(m_ip);
        const uint pid = uint(getpid());
        m_namespace = QStringLiteral("vorna_vanish_%1").arg(pid);
        m_hostEnd = QStringLiteral("vv%1h").arg(pid);
        m_clientEnd = QStringLiteral("vv%1c").arg(pid);
        // One of the 32768 networks of four addresses in 198.18.0.0/15.
        const uint base = (pid % 32768) * 4;
        const QString net = QStringLiteral("198.%1.%2.").arg(18 + (base >> 16)).arg((base >> 8) & 255);
        hostAddress = net + QString::number((base & 255) + 1);
        clientAddress = net + QString::number((base & 255) + 2);
        QString said;
        if (!Run(m_ip, {QStringLiteral("netns"), QStringLiteral("add"), m_namespace}, &said)) {
            m_unavailable = said;
            return;
        }
        m_made = true;
        const QStringList ns{QStringLiteral("-n"), m_namespace};
        const QList<QStringList> steps = {
            {QStringLiteral("link"), QStringLiteral("add"), m_hostEnd, QStringLiteral("type"), QStringLiteral("veth"),
             QStringLiteral("peer"), QStringLiteral("name"), m_clientEnd, QStringLiteral("netns"), m_namespace},
            {QStringLiteral("addr"), QStringLiteral("add"), hostAddress + QStringLiteral("/30"), QStringLiteral("dev"), m_hostEnd},
            {QStringLiteral("link"), QStringLiteral("set"), m_hostEnd, QStringLiteral("up")},
            ns + QStringList{QStringLiteral("addr"), QStringLiteral("add"), clientAddress + QStringLiteral("/30"),
                             QStringLiteral("dev"), m_clientEnd},
            ns + QStringList{QStringLiteral("link"), QStringLiteral("set"), m_clientEnd, QStringLiteral("up")},
            ns + QStringList{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
        };
        for (const QStringList& step : steps)
            if (!Run(m_ip, step, &said)) {
                m_unavailable = said;
                return;
            }
        // The queue that drops every packet it is given and tells the sender
        // it was sent: what a peer that is gone looks like.
        const QStringList blackhole{QStringLiteral("qdisc"), QStringLiteral("add"), QStringLiteral("dev"), m_hostEnd,
                                    QStringLiteral("root"), QStringLiteral("blackhole")};
        if (!Run(m_tc, blackhole, &said)) {
            m_unavailable = said;
            return;
        }
        Run(m_tc, {QStringLiteral("qdisc"), QStringLiteral("del"), QStringLiteral("dev"), m_hostEnd, QStringLiteral("root")});
    }
    ~Link()
    {
        if (!m_made)
            return;
        Run(m_ip, {QStringLiteral("link"), QStringLiteral("del"), m_hostEnd});   // both ends go
        Run(m_ip, {QStringLiteral("netns"), QStringLiteral("del"), m_namespace});
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Why there is no link; empty when there is one.
    QString unavailable() const { return m_unavailable; }
    // A program run inside the namespace.
    void start(QProcess& p, const QString& program, const QStringList& arguments) const
    {
        p.start(m_ip, QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_namespace, program} + arguments);
    }
    // From now on every packet is dropped, both ways, without a word to either end.
    testing::AssertionResult cut() const
    {
        QString said;
        for (const QStringList& where : {QStringList{}, QStringList{QStringLiteral("-n"), m_namespace}}) {
            const QString end = where.isEmpty() ? m_hostEnd : m_clientEnd;
            if (!Run(m_tc, where + QStringList{QStringLiteral("qdisc"), QStringLiteral("add"), QStringLiteral("dev"), end,
                                               QStringLiteral("root"), QStringLiteral("blackhole")},
                     &said))
                return testing::AssertionFailure() << said.toStdString();
        }
        return testing::AssertionSuccess();
    }

    QString hostAddress, clientAddress;

private:
    QString m_ip = Tool("ip"), m_tc = Tool("tc");
    QString m_namespace, m_hostEnd, m_clientEnd;
    QString m_unavailable;
    bool m_made = false;
};

// Whether another user can open the movement in the editor now, as the editor tries it.
docstore::RowLock TryOpen(Session& s, int id)
{
    TransactionGuard g(s);
    const docstore::RowLock got = movimenti::LockForEditor(s, id);
    g.abort();
    return got;
}
}

TEST(VanishedComputer, ItsOpenMovementIsFreeWithinThreeMinutesAndItIsToldItsConnectionIsGoneWithinFour)
{
    const Link link;
    if (!link.unavailable().isEmpty())
        GTEST_SKIP() << "no network namespace with a link of its own to test over: " << link.unavailable().toStdString();
    testpg::PrivateServer server(link.hostAddress + QStringLiteral("/30"));
    ASSERT_TRUE(server.ok());
    TestDatabase db(Engine::PostgreSQL, true, server.port());
    ASSERT_TRUE(db.ok());
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && s.open(ds)) << ds.lastError().toStdString();
    Command c(s);
    ASSERT_TRUE(c.execute(QStringLiteral("INSERT INTO Movimenti (Data, Tipo) VALUES (?, ?)"),
                          {DateTime(2026, 5, 4, 10, 0, 0), int(movimenti::Vendita)}));
    ASSERT_TRUE(c.open(QStringLiteral("SELECT MAX(IDMovimento) FROM Movimenti")) && c.moveFirst());
    const int id = c.intValue(1).value_or(0);
    c.close();

    // The other computer opens the movement in its editor, over the link.
    QProcess computer;
    link.start(computer, QStringLiteral(VORNA_MOVEMENT_CHILD),
               {ConnectionString::postgres(link.hostAddress, server.port(), db.name(), testpg::adminUser(), QString()),
                QStringLiteral("hold"), QString::number(id)});
    const auto gone = qScopeGuard([&computer] {
        computer.kill();   // SIGKILL
        computer.waitForFinished(60000);
    });
    ASSERT_TRUE(computer.waitForStarted(60000));
    QElapsedTimer started;
    started.start();
    while (!computer.canReadLine() && computer.state() != QProcess::NotRunning && started.elapsed() < 120000)
        computer.waitForReadyRead(1000);   // a bound for a hung child only
    ASSERT_EQ(QString::fromLocal8Bit(computer.readLine()).trimmed(), QStringLiteral("held"))
        << QString::fromLocal8Bit(computer.readAllStandardError()).toStdString();
    ASSERT_EQ(TryOpen(s, id), docstore::RowLock::Held);

    // The link goes silent; the computer, still there, then reads on its
    // connection and waits for an answer that never comes.
    ASSERT_TRUE(link.cut());
    QElapsedTimer sinceCut;
    sinceCut.start();
    computer.write("read\n");
    qint64 freed = -1, told = -1;
    QString answer;
    // Polled every two seconds or so; watched for somewhat longer than the
    // bounds, so that a failure shows how far off it was. The bounds leave a
    // loaded machine of two cores room: the server lets go after two minutes
    // of silence, and the computer is told when its read's last retry,
    // within its two minutes unanswered, comes back with nothing (two
    // minutes and a quarter to two and three quarters seen).
    while (sinceCut.elapsed() < 260000 && (freed < 0 || told < 0)) {
        if (freed < 0 && TryOpen(s, id) == docstore::RowLock::Taken)
            freed = sinceCut.elapsed();
        if (told < 0 && computer.canReadLine()) {
            answer = QString::fromLocal8Bit(computer.readLine()).trimmed();
            told = sinceCut.elapsed();
        }
        if (told < 0 && computer.state() == QProcess::NotRunning)
            break;
        computer.waitForReadyRead(2000);
    }
    const auto seconds = [](qint64 ms) { return ms < 0 ? std::string("never") : std::to_string(ms / 1000.0) + " s"; };
    std::cout << "after the cut: the movement free again " << seconds(freed) << ", the computer told "
              << seconds(told) << "\n";
    EXPECT_GE(freed, 0) << "the movement is still locked";
    EXPECT_LE(freed, 180000);
    EXPECT_EQ(answer, QStringLiteral("read failed"));
    EXPECT_GE(told, 0) << "the computer's read still waits";
    EXPECT_LE(told, 240000);
}
