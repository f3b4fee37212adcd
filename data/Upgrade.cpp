#include "Upgrade.h"
#include "Maintenance.h"
#include "Schema.h"
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace upgrade {
namespace {
using schema::ColKind;

QString typeOf(ColKind kind, int width, Dialect d)
{
    return schema::columnType(schema::ColumnDef{"", kind, width, 0}, d);
}

QString addColumn(const char* table, const char* column, ColKind kind, int width, Dialect d)
{
    // The server form omits COLUMN, as its statements always did.
    return QStringLiteral("ALTER TABLE %1 ADD %2%3 %4")
        .arg(QLatin1String(table), d == Dialect::SQLite ? QStringLiteral("COLUMN ") : QString(),
             QLatin1String(column), typeOf(kind, width, d));
}

// A column as the description has it.
QString addColumn(const char* table, const char* column, Dialect d)
{
    const schema::ColumnDef* c = schema::table(QLatin1String(table))->column(QLatin1String(column));
    return addColumn(table, column, c->kind, c->width, d);
}

// A table as it was when the step made it.
QString createTable(const char* table, Dialect d)
{
    const schema::TableDef* t = schema::table(QLatin1String(table));
    return schema::createTableSql(*t, d, t->step + 1);
}

// An index as the description has it.
QString createIndex(const char* name, Dialect d)
{
    for (const schema::IndexDef& i : schema::indexes())
        if (qstrcmp(i.name, name) == 0)
            return schema::createIndexSql(i, d);
    return {};
}

QStringList addColumns(const char* table, std::initializer_list<const char*> columns, Dialect d)
{
    QStringList out;
    for (const char* c : columns)
        out << addColumn(table, c, d);
    return out;
}

const char* const kCurrencyColumns[] = {"SimbVal", "DecVal", "SepDecVal", "SepMigVal",
                                        "DecNum", "SepDecNum", "SepMigNum", "ValCambio"};
}

QStringList stepStatements(int step, Dialect d)
{
    const Dialect f = Dialect::SQLite;
    QStringList s;
    switch (step) {
    case 1:
        s << addColumn("Articoli", "Categoria", ColKind::Text, 30, f) << addColumn("Articoli", "Foto", f);
        break;
    case 2: s << createTable("Fatture", f) << createTable("SottoFatture", f); break;
    case 3: s << addColumn("CliFor", "Codice", f); break;
    case 4: s << createTable("Scadenze", f); break;
    case 5: s << addColumn("CliFor", "Operaio", f) << QStringLiteral("UPDATE CliFor SET Operaio = 0"); break;
    case 6:
        s << addColumns("Movimenti", {"Causale", "Vettore", "Aspetto", "Colli", "Peso"}, f)
          << addColumn("SottoMovimenti", "Sconto", f);
        break;
    case 7:
        s << createTable("ArtProd", f) << createTable("MacchProd", f) << createTable("OpeProd", f)
          << createTable("Produzione", f);
        break;
    case 8: s << addColumn("Articoli", "Iva", f); break;
    case 9: s << addColumn("Articoli", "IncIva", f) << QStringLiteral("UPDATE Articoli SET IncIva = 0"); break;
    case 10:
        s << addColumn("Articoli", "Reparto", ColKind::Text, 20, f)
          << addColumn("Articoli", "Scaffale", ColKind::Text, 20, f)
          << addColumns("Articoli", {"Sconto", "Ricarico"}, f) << addColumn("CliFor", "Sconto", f)
          << addColumn("SottoFatture", "Notes", f) << addColumn("SottoMovimenti", "Notes", f);
        break;
    case 11: s << createTable("Offerte", f); break;
    case 12: break;   // widening CodBarre changes nothing where text has no width
    case 13:
        s << addColumn("Articoli", "Imei", f) << QStringLiteral("UPDATE Articoli SET Imei = 0")
          << createTable("Imei", f);
        break;
    case 14:
        s << addColumn("Articoli", "GiacInit", f)
          << addColumns("Movimenti", {"Riga1SX", "Riga1DX", "Riga2", "Riga3", "Riga4", "Riga1Min",
                                      "Riga2Min", "Riga3Min"}, f);
        break;
    case 15:
        s << createTable("PrimaNota", f) << addColumn("Movimenti", "Contabilizzato", f)
          << QStringLiteral("UPDATE Movimenti SET Contabilizzato = 1");
        break;
    case 16: break;   // widening PartIva, as step 12
    case 17:
        s << addColumns("Articoli", {"UnMis", "Carichi", "Scarichi", "Resi", "Giacenza", "Riordino",
                                     "Ordinato", "LastMov"}, f)
          << addColumns("Movimenti", {"CliFor", "Prezzo", "Imposta", "Totale"}, f)
          << createTable("Categorie", f) << createTable("Reparti", f) << createTable("Scaffali", f)
          << addColumns("Articoli", {"IDCategoria", "IDReparto", "IDScaffale"}, f);
        break;
    case 18:
        s << createTable("Gruppi", d)
          << addColumns("Articoli", {"IDGruppo", "Notes"}, d) << addColumn("CliFor", "Notes", d)
          << addColumn("SottoOrdini", "Notes", d) << addColumns("Articoli", {"IDFornitore", "CodForn"}, d)
          << addColumns("CliFor", {"Banca", "IBAN"}, d) << addColumns("Fatture", {"Banca", "IBAN"}, d);
        for (const char* t : {"Fatture", "Movimenti", "Ordini"})
            for (const char* c : kCurrencyColumns)
                s << addColumn(t, c, d);
        s << addColumn("Movimenti", "Porto", d) << addColumn("Fatture", "CondPag", d);
        break;
    case 19:
        s << addColumn("Fatture", "Titolo", d)
          << addColumns("Movimenti", {"Banca", "IBAN", "CondPag", "Titolo", "RagSocDiv", "IndirizzoDiv",
                                      "ComuneDiv"}, d);
        break;
    case 20: {
        // Invoice rows keep the key of the sale they bill. Rows imported
        // before kept it only in their note: a note that still names a sale
        // of a sale invoice gives it, while that sale exists.
        const bool pg = d == Dialect::PostgreSQL;
        const QString noteNamesASale =
            pg ? QStringLiteral("Notes ~ '^Imported from stock movement ID [1-9][0-9]{0,9}$'")
               : QStringLiteral("Notes GLOB 'Imported from stock movement ID [1-9]*' AND length(Notes) <= 42 "
                                "AND substr(Notes, 33) NOT GLOB '*[^0-9]*'");
        s << addColumn("SottoFatture", "IDMovimento", d)
          << createIndex("IX_SottoFatture_IDMovimento", d) << createIndex("IX_SottoFatture_OldImports", d)
          << QStringLiteral("UPDATE SottoFatture SET IDMovimento = (SELECT m.IDMovimento FROM Movimenti m "
                            "WHERE m.Tipo = 1 AND m.IDMovimento = CAST(substr(SottoFatture.Notes, 33) AS %1)) "
                            "WHERE %2 AND EXISTS (SELECT 1 FROM Fatture f WHERE f.IDFattura = SottoFatture.IDFattura "
                            "AND f.Tipo = 0)")
                 .arg(pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"), noteNamesASale);
        break;
    }
    }
    return s;
}

int storedVersion(Session& s)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT Versione FROM Informazioni")) || !c.moveFirst())
        return -1;
    // A value that is not a whole number counts as version 0.
    const QVariant v = c.value(1);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok || v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::QString)
        return 0;
    return int(n);
}

int UpgradeDatabase(Session& s, Dialect d, const Hooks& hooks)
{
    auto failed = [] { return LastFailureWasBusy() ? Busy : Failed; };
    int version = storedVersion(s);
    if (version < 0) {
        switch (LastFailure()) {
        case DbFailure::Cancelled: return VersionStopped;
        case DbFailure::ConnectionLost: return VersionLost;
        default: return failed();
        }
    }
    if (version > schema::kCurrentVersion)
        return TooNew;
    if (version == schema::kCurrentVersion) {
        maintenance::AfterUpgrade(s, false);
        return Upgraded;
    }
    if (version < 18 && d != Dialect::SQLite)
        return Failed;
    if (version < 1)
        version = 1;

    for (int step = version; step < schema::kCurrentVersion; ++step) {
        // The backup copies the database as it stands before step 17, outside
        // any transaction; it replaces an older backup only once it is whole.
        if (step == 17 && (!hooks.backup || !hooks.backup(hooks.backupPath)))
            return Failed;
        {
            TransactionGuard tx(s);
            if (!tx.owns())
                return failed();   // a write lock of another program is met here
            Command c(s);
            for (const QString& sql : stepStatements(step, d))
                if (!c.execute(sql))
                    return failed();   // the guard discards the whole step
            // The migration belongs to step 17: if the step cannot be kept,
            // neither are its figures, and the next start runs both again.
            if (step == 17 && hooks.migrate)
                hooks.migrate();
            // The version the step reaches commits with it, never apart.
            if (!c.execute(QStringLiteral("UPDATE Informazioni SET Versione = %1").arg(step + 1)))
                return failed();
            if (!tx.commit())
                return failed();
        }
        if (hooks.committed)
            hooks.committed(step);
    }
    maintenance::AfterUpgrade(s, true);
    return Upgraded;
}

bool createDatabaseAtVersion(Session& s, Dialect d, int version, QString* error)
{
    auto fail = [&](const Command& c, const QString& sql) {
        if (error)
            *error = sql + QStringLiteral(": ") + c.lastError();
        return false;
    };
    Command c(s);
    QStringList sql;
    if (d == Dialect::SQLite) {
        // The oldest database: the base tables with their base columns.
        for (const auto& t : schema::tables())
            if (t.step == 0)
                sql << schema::createTableSql(t, d, 1);
        for (int step = 1; step < version; ++step) {
            sql << stepStatements(step, d);
            if (step == 17)   // what the migration of an empty database leaves
                for (const char* c : {"Categoria", "Reparto", "Scaffale"})
                    sql << QStringLiteral("ALTER TABLE Articoli DROP COLUMN %1").arg(QLatin1String(c));
        }
    } else {
        if (version < 18) {
            if (error)
                *error = QStringLiteral("the server engine starts at version 18");
            return false;
        }
        for (const auto& t : schema::tables())
            if (t.step < version)
                sql << schema::createTableSql(t, d, version);
    }
    sql << QStringLiteral("INSERT INTO Informazioni (Versione) VALUES (%1)").arg(version);
    for (const QString& stmt : sql)
        if (!c.execute(stmt))
            return fail(c, stmt);
    return true;
}

namespace {
const QString kBackupCopyPrefix = QStringLiteral(".vorna-backup-");

// Makes what was written to the file or folder survive a power cut.
bool syncPath(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
}

BackupResult BackupToFile(Session& s, const QString& path)
{
    BackupResult r;
    // Nothing is touched unless a copy can be made: the user's old file stays.
    if (s.dialect() != Dialect::SQLite || s.isTransactionActive())
        return r;
    // The copy goes to a new name beside the target and replaces it only when whole.
    const QString folder = QFileInfo(path).absolutePath();
    // VACUUM INTO fills the empty temporary file, which keeps its owner-only
    // mode: the copy holds the customers' data and is never readable by others.
    QString temp;
    {
        QTemporaryFile t(folder + u'/' + kBackupCopyPrefix + QStringLiteral("XXXXXX"));
        if (!t.open()) {
            r.fileReason = t.errorString();
            return r;
        }
        t.setAutoRemove(false);
        temp = t.fileName();
    }
    QString quoted = temp;
    quoted.replace(u'\'', QStringLiteral("''"));
    Command c(s);
    if (!c.execute(QStringLiteral("VACUUM INTO '%1'").arg(quoted))) {
        r.database = c.error();
        QFile::remove(temp);
        return r;
    }
    if (!syncPath(temp, false)) {
        r.fileReason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp);
        return r;
    }
    // rename() puts the whole copy in the old one's place in one step: at no
    // moment is there no backup at the path.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        r.fileReason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp);
        return r;
    }
    syncPath(folder, true);
    r.made = true;
    return r;
}

int RemoveStaleBackupCopies(const QString& folder)
{
    // QTemporaryFile's six letters or digits, then nothing or a journal suffix.
    static const QRegularExpression pattern(QStringLiteral("^\\.vorna-backup-[A-Za-z0-9]{6}(-journal|-wal|-shm)?$"));
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({kBackupCopyPrefix + u'*'}, QDir::Files | QDir::Hidden))
        if (pattern.match(name).hasMatch() && QFile::remove(dir.filePath(name)))
            ++removed;
    return removed;
}

}
