// Runs the schema upgrade of a database file as start-up does, for the tests
// that interrupt it. Each moment is told on stdout ("backup", "copying" once
// the backup's copy is under way, "progress N", "committed N", then
// "result N"); at the moment named on the command line the child waits for a
// line on stdin, so the test can kill it right there.
//
// usage: vorna_upgrade_child <database> <backup> [pause-at-moment]
#include "Database.h"
#include "Migration.h"
#include "Upgrade.h"
#include <QtCore/QCoreApplication>
#include <QtSql/QSqlDriver>
#include <cstdio>
#include <iostream>
#include <sqlite3.h>
#include <string>

namespace {
std::string g_pauseAt;

void say(const std::string& moment)
{
    std::printf("%s\n", moment.c_str());
    std::fflush(stdout);
    if (moment == g_pauseAt) {
        std::string go;
        std::getline(std::cin, go);
    }
}

// Told from inside the engine's copy, between two of its steps.
int copying(void* told)
{
    if (!*static_cast<bool*>(told)) {
        *static_cast<bool*>(told) = true;
        say("copying");
    }
    return 0;
}

struct Progress : migration::Progress {
    int pos = 1;
    void setPosition(int p) override { say("progress " + std::to_string(pos = p)); }
    void step() override { say("progress " + std::to_string(++pos)); }
};
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: vorna_upgrade_child <database> <backup> [pause-at-moment]\n");
        return 2;
    }
    if (argc > 3)
        g_pauseAt = argv[3];
    DataSource ds;
    Session s;
    if (!ds.openFromInitializationString(ConnectionString::sqlite(QString::fromLocal8Bit(argv[1]))) || !s.open(ds)) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], qPrintable(ds.lastError()));
        return 2;
    }
    Progress progress;
    upgrade::Hooks h;
    h.backupPath = QString::fromLocal8Bit(argv[2]);
    h.backup = [&](const QString& path) {
        say("backup");
        const QVariant v = s.database().driver()->handle();
        sqlite3* db = v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(v.constData())
                                                                             : nullptr;
        bool told = false;
        if (db)
            sqlite3_progress_handler(db, 1, copying, &told);
        const bool made = bool(upgrade::BackupToFile(s, path));
        if (db)
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
        return made;
    };
    h.migrate = [&] { migration::MigrateData(s, &progress); };
    h.committed = [](int step) { say("committed " + std::to_string(step)); };
    const int result = upgrade::UpgradeDatabase(s, Dialect::SQLite, h);
    say("result " + std::to_string(result));
    return 0;
}
