/*
 * The constructor opens the data source and a session on it, ensures the schema and runs the shop
 * generator, stopping at the first failure; callers check ok before timing anything.
 */
#pragma once
#include "ShopGenerator.h"
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdio>

// The shop a benchmark runs on: a temporary SQLite file, or the empty
// database that VORNA_BENCH_CONNECTION names, filled by the shop generator.
struct BenchShop {
    QTemporaryDir dir;
    DataSource ds;
    Session session;
    // Stays false on any failure, whose message goes to standard error.
    bool ok = false;

    explicit BenchShop(const ShopOptions& options)
    {
        QString cs = qEnvironmentVariable("VORNA_BENCH_CONNECTION");
        if (cs.isEmpty()) {
            const QString file = dir.path() + QStringLiteral("/bench.db");
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.close();
            cs = ConnectionString::sqlite(file);
        }
        QString error;
        // Each step runs only if the one before succeeded.
        if (!ds.openFromInitializationString(cs) || !session.open(ds) || !ShopGenerator::ensureSchema(session, &error)) {
            std::fprintf(stderr, "cannot open %s: %s %s\n", qPrintable(cs), qPrintable(ds.lastError()), qPrintable(error));
            return;
        }
        ShopGenerator g(session, options);
        ok = g.run();
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(g.lastError()));
    }
    ~BenchShop()
    {
        // The session closes before the data source it was opened on.
        session.close();
        ds.close();
    }
};
