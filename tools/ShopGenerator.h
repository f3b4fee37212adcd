#pragma once
#include "Database.h"
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <random>

// Fills a database of either engine with a made-up shop, through the record
// classes. The same seed and sizes give the same data on every machine: the
// generator draws from std::mt19937_64 with its own distributions.
struct ShopOptions {
    std::uint64_t seed = 42;
    int items = 1000;
    int movementRows = 10000;
    int customers = -1;        // -1: sized from the items
    int suppliers = -1;
    int workers = -1;
    int batch = 20000;         // writes per transaction
    DateTime until = DateTime(2026, 11, 30, 19, 0, 0);   // the last day of the history
    int years = 2;             // length of the history
};

struct ShopStats {
    int units = 0, categories = 0, wards = 0, racks = 0, groups = 0;
    int items = 0, customers = 0, suppliers = 0, workers = 0;
    int movements = 0, movementRows = 0, imei = 0, journal = 0;
    int promotions = 0, orders = 0, orderRows = 0, invoices = 0, invoiceRows = 0, diary = 0;
};

// A fixed pseudo-random sequence with distributions of our own (the standard
// library's distributions differ between implementations).
class ShopRandom {
public:
    explicit ShopRandom(std::uint64_t seed) : m_engine(seed) {}
    std::uint64_t next() { return m_engine(); }
    int range(int lo, int hi);             // lo..hi inclusive
    double unit();                         // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }
    template <class T, size_t N> const T& pick(const T (&a)[N]) { return a[size_t(range(0, int(N) - 1))]; }

private:
    std::mt19937_64 m_engine;
};

// The EAN-13 check digit of the first twelve digits.
int Ean13CheckDigit(const QString& twelveDigits);

class ShopGenerator {
public:
    ShopGenerator(const Session& session, const ShopOptions& options);
    bool run();
    QString lastError() const { return m_error; }
    const ShopStats& stats() const { return m_stats; }
    // Called with a short line as each part is done.
    std::function<void(const QString&)> progress;

    // Creates the current schema when the database has no tables yet.
    static bool ensureSchema(const Session& session, QString* error);

private:
    struct Party {
        int key;
        QString name;
    };
    struct Item {
        int key = 0;
        int unit = 0;   // index into m_units
        Money price;
        double vat = 0.22;
        bool imei = false;
        int supplier = 0;
        double carichi = 0, scarichi = 0, resi = 0, ordinato = 0;
        double lastMov = -1;
    };
    bool lookups();
    bool contacts();
    bool items();
    bool movements();
    bool promotions();
    bool orders();
    bool invoices();
    bool diary();
    bool totals();
    bool fail(const QString& what, const QString& detail);
    bool tick();          // counts a write; commits and starts a new batch when full
    bool endBatch();
    void report(const QString& text);

    Session m_session;
    ShopOptions m_opt;
    ShopRandom m_rng;
    ShopStats m_stats;
    QString m_error;
    std::unique_ptr<TransactionGuard> m_guard;
    int m_pending = 0;
    DateTime m_from;

    std::vector<int> m_units;          // keys
    std::vector<QString> m_unitSigla;
    std::vector<int> m_categories, m_wards, m_racks, m_groups;
    std::vector<Party> m_customers, m_suppliers;
    std::vector<Item> m_items;
};
