#pragma once
#include "Database.h"
#include "MessageBox.h"
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

// Serial (IMEI) codes of the units a movement row moves, table Imei. Each row
// is one code on one movement row; a load (type 0) and a return (type 2)
// record it with Scaricato false, a sale (types 1 and 3) with Scaricato true.
// The rows of a code are its history: a unit comes in once, then goes out
// and comes back in turn.
namespace imei {

inline constexpr int kMaxCodeLength = 30;

bool IsSale(int tipo);

// Whether code c may be recorded by a movement type.
enum class Check { Ok, AlreadyLoaded, NotLoaded, NotUnloaded };
// Load: no row holds the code. Sale: the code came in (loads and returns)
// more often than it went out. Return: it went out, and no return has
// brought it back since. Codes compare without regard to case; excludeId
// leaves out the row being changed.
Fetched<Check> CheckCode(const Session& s, const QString& code, int tipo, int excludeId = 0);
// The refusal message of a check; empty for Ok.
QString CheckMessage(Check c, const QString& code);

struct Row {
    int id = 0;
    int idSottoMovimento = 0;
    QString code;
    bool scaricato = false;
};
// The codes of a movement row in the order written.
Fetched<std::vector<Row>> RowsOf(const Session& s, int idSottoMovimento);
// Nothing when no row has the key.
Fetched<std::optional<Row>> Read(const Session& s, int idImei);
// Writes a new row and returns its key, 0 on failure.
int Insert(const Session& s, const Row& row);
bool Update(const Session& s, const Row& row);
bool Delete(const Session& s, int idImei);

// For the movement editor: after it wrote a row, the codes entered for it
// (IDSottoMovimento 0 until then) are linked to it; deleting the row deletes
// its codes.
bool AttachToRow(const Session& s, const QList<int>& ids, int idSottoMovimento);
bool DeleteForRow(const Session& s, int idSottoMovimento);
}

// The codes of one movement row while the IMEI dialog edits them: the list,
// the count still missing, the caller's two out-lists, and every change
// written at once to table Imei, each alone: one the database refuses leaves
// the others as they were. Cancel takes every change back.
class CImeiCodes {
public:
    struct Entry {
        QString code;
        int id = 0;
    };
    // What an operation did: done, or the message that says why not (an
    // empty message: nothing to do and nothing to say).
    struct Outcome {
        bool done = false;
        QString message;
        MsgIcon icon = MsgIcon::Information;
    };

    // codes and ids are the caller's lists (may be null), extended as codes
    // are entered and changed.
    CImeiCodes(const Session& s, int tipo, int idSottoMovimento, int remaining, QStringList* codes = nullptr,
               QList<int>* ids = nullptr);

    // Lists the codes of an existing row, each one counted as entered; failed
    // when they cannot be read.
    Fetched<bool> LoadExisting();
    Outcome Insert(const QString& code);
    // Replaces the code of entry `index`.
    Outcome Save(int index, const QString& code);
    // A delete asks the user in between: first whether it may happen, then
    // the delete itself.
    Outcome CheckDelete(int index);
    Outcome Delete(int index);
    // Save closes the dialog only when the row holds one code per unit,
    // none missing and none left over.
    Outcome CheckComplete() const;
    // Takes back every insert, change and delete made since construction.
    bool Rollback();
    bool hasChanges() const { return !m_journal.empty(); }

    const std::vector<Entry>& entries() const { return m_entries; }
    int remaining() const { return m_remaining; }
    int indexOf(const QString& code) const;   // without regard to case; -1 when absent

private:
    // The movement type's check; `usual` tells a check the database refused
    // for a reason that passes.
    Outcome checkType(const QString& code, int excludeId, const QString& usual) const;
    // Whether the code of row id may go; `read` receives the row as it is.
    Outcome checkDelete(int id, std::optional<imei::Row>* read) const;
    void dropFromLists(const QString& code);

    struct Change {
        enum Kind { Inserted, Updated, Deleted } kind;
        imei::Row before;   // Updated, Deleted: the row as it was; Inserted: its key
    };
    Session m_session;
    int m_tipo;
    int m_idSottoMovimento;
    int m_remaining;
    QStringList* m_codes;
    QList<int>* m_ids;
    QStringList m_codesAtStart;
    QList<int> m_idsAtStart;
    std::vector<Entry> m_entries;
    std::vector<Change> m_journal;
};
