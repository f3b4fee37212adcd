#pragma once
#include "Fetched.h"
#include <QtCore/QString>
#include <optional>
#include <vector>

class Session;

// Changes to many items at once: one price or rate of every item of a
// category, ward or rack (quick change), and the renaming of a category,
// ward or rack (other values). Values travel to the database as bound
// numbers and texts, never as statement text.
namespace quickchange {

enum What { Price = 0, Tax = 1, Raise = 2, Discount = 3 };
enum Operation { Increase = 0, Decrease = 1, Fixed = 2 };
// Which lookup table: the group an item belongs to.
enum Group { Category = 0, Ward = 1, Rack = 2 };

struct GroupValue {
    int id = 0;
    QString name;
};
// The values of a group in name order, without those with an empty name.
Fetched<std::vector<GroupValue>> LoadGroupValues(const Session& s, int group);
// Width of the group's name column.
int GroupNameWidth(int group);

// The value as typed read for a change: a rate (tax, markup, discount) is a
// percentage, so 22.5 gives 0.225; a price change by a percentage (percent
// set) gives the fraction too; any other price change the amount. The text
// is read as the company number format writes numbers (a trailing "%"
// allowed). Nothing when it is empty, unreadable or holds a minus sign (a
// decrease is chosen with the operation, not the sign).
std::optional<double> ReadValue(const QString& text, int what, int operation, bool percent);
// The text holds "%" after its first character.
bool HasPercent(const QString& text);

struct Change {
    int what = Price;
    int operation = Increase;
    double value = 0;       // as ReadValue gives it
    bool percent = false;   // a price change by a percentage
    int group = Category;
    int idValue = 0;        // the category, ward or rack
};

struct Outcome {
    enum Status { Done, Negative, Beyond, Failed };
    Status status = Failed;
    int items = 0;          // Done: the items changed; Negative, Beyond: the items that would leave the bounds
    QString error;
    bool passing = false;   // Failed for a reason that passes (LastFailurePasses)
};
// Why the value itself is refused (a discount above 100 %, a price beyond the
// largest amount), naming the allowed range; empty when it is allowed.
QString ValueRefusal(const Change& c);
// How many items of the group an increase would take beyond the bound of
// the column (a discount above 100 %, a price beyond the largest amount).
Fetched<int> CountBeyond(const Session& s, const Change& c);
// How many items of the group the change would take below zero.
Fetched<int> CountNegative(const Session& s, const Change& c);
// Applies the change in one transaction (joining the caller's when one is
// active): refused whole (Negative) when any item would go below zero, or
// (Beyond) above its bound;
// items whose value is NULL keep it under an increase or decrease. A
// statement refused stops it there: nothing is changed.
Outcome Apply(const Session& s, const Change& c);

// A failure's message with the engine's reason on a line of its own, when
// there is one.
QString WithReason(const QString& text, const QString& reason);

// Renames a category, ward or rack. The name is stored as typed. Refused,
// passing tells whether for a reason that passes (LastFailurePasses).
bool Rename(const Session& s, int group, int id, const QString& name, QString* error = nullptr,
            bool* passing = nullptr);
// Whether another value of the group (not id) already has this name, in any
// letter case.
Fetched<bool> IsNameTaken(const Session& s, int group, int id, const QString& name);
}
