// Build step: writes the template database that every new per-user file is
// copied from.
#include "Database.h"
#include "Schema.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtSql/QSqlQuery>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorna_mktemplate <output.db>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString tmp = out + QStringLiteral(".tmp");
    QDir().mkpath(QFileInfo(out).absolutePath());
    QFile::remove(tmp);
    {
        QFile f(tmp);   // an empty file is an empty SQLite database
        if (!f.open(QIODevice::WriteOnly))
            return 1;
    }
    bool ok = true;
    {
        DataSource ds;
        Session s;
        if (!ds.openFromInitializationString(ConnectionString::sqlite(tmp)) || !s.open(ds)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(tmp));
            return 1;
        }
        Command c(s);
        // The template ships in rollback-journal mode so it needs no side files.
        c.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        s.startTransaction();
        for (const QString& sql : schema::createDatabaseSql(Dialect::SQLite)) {
            if (!c.execute(sql)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(c.lastError()));
                ok = false;
                break;
            }
        }
        ok = ok ? s.commit() : (s.abort(), false);
        s.close();
        ds.close();
    }
    if (!ok)
        return 1;
    QFile::remove(out);
    return QFile::rename(tmp, out) ? 0 : 1;
}
