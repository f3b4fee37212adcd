#pragma once
#include "Database.h"
#include <functional>
#include <optional>
#include <utility>

class QWidget;

// The flows the views of movements, orders and invoices share.

// A new document's start, once the view's own checks passed: the
// transaction its editor holds while the user works, begun, and the number
// proposed for it. Where either cannot be had it is told (the number's
// failure as numberUnread words it) and nothing is begun: no editor opens
// without its number, whose Save could never store it.
class NewDocument {
public:
    NewDocument(QWidget* parent, Session& s, const std::function<Fetched<QString>()>& propose,
                const std::function<QString(const DbError&)>& numberUnread);
    NewDocument(const NewDocument&) = delete;
    NewDocument& operator=(const NewDocument&) = delete;
    bool ok() const { return m_ok; }
    TransactionGuard& guard() { return m_guard; }
    const QString& number() const { return m_number; }

private:
    TransactionGuard m_guard;
    QString m_number;
    bool m_ok = false;
};

// The save asked again. A document's save refused for a reason that passes (another program's
// lock, a statement the server stopped) leaves the document whole in the
// transaction its editor held: it is told once with its cause and asked
// again ("... is not saved yet. Try again? (No discards it.)"), Yes storing
// the same work once and whole, No none of it. The views of movements,
// orders and invoices and the processing of an order save through this.
namespace saveagain {

// The question, put to the user: true for Yes.
bool Ask(QWidget* parent, const DbError& why, const QString& what);

template <class Result>
struct Outcome {
    Result result;          // what the last attempt came to
    bool givenUp = false;   // the user answered No to a refusal that passes
};

// attempt() runs; while refusal(result) gives a refusal that passes and
// ask(that refusal) answers yes, it runs again.
template <class Attempt, class Refusal, class AskFn>
auto Run(Attempt attempt, Refusal refusal, AskFn ask) -> Outcome<decltype(attempt())>
{
    for (;;) {
        auto result = attempt();
        const std::optional<DbError> refused = refusal(result);
        if (!refused)
            return {std::move(result), false};
        if (!ask(*refused))
            return {std::move(result), true};
    }
}

}
