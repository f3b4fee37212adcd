#pragma once
// What a read gives back: what it read, or what its failing statement met.
// Included by Database.h; kept apart so that it stays small.
#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <utility>

enum class DbFailure;

// What a statement that failed met: the kind and the engine's own words,
// taken as it failed, so that what is told later speaks of it and of no
// statement run since.
struct DbError {
    DbFailure kind;
    QString reason;

    // The calling thread's last failure (a statement of this library that
    // failed just now); Other when none was recorded.
    static DbError last();
    bool passes() const;
    // The message for a command that met it: `usual`, or what the engine ran
    // into when that was not the command's doing (the busy text, a full disk,
    // a lost connection, the server's reason for stopping a statement).
    QString text(const QString& usual) const;
    // The line a list, pane or popup shows in place of what it could not
    // read ("what": "the movements of this item").
    QString readText(const QString& what) const;
    // The server's reason alone (first line, no severity); empty when none.
    QString reasonLine() const;
    // Makes it the thread's last failure again, for code that asks there.
    void restore() const;
};

// A read's result: the value read, or the failure it met. The caller must
// look (ok(), failed() or error()) before it takes the value: a value taken
// unlooked, or taken from a failed read, stops a build with assertions and
// gives an empty value otherwise. Nothing turns a failure into an empty,
// false or zero value on the caller's behalf.
template <class T>
class [[nodiscard]] Fetched {
public:
    Fetched(T value) : m_value(std::move(value)) {}
    Fetched(DbError error) : m_error(std::move(error)), m_failed(true) {}
    // The thread's last failure, for a read that just failed.
    static Fetched failedNow() { return Fetched(DbError::last()); }

    bool ok() const
    {
        m_looked = true;
        return !m_failed;
    }
    bool failed() const { return !ok(); }
    const DbError& error() const
    {
        m_looked = true;
        Q_ASSERT_X(m_failed, "Fetched::error", "the read did not fail");
        return m_error;
    }

    T& value() &
    {
        check();
        return m_value;
    }
    const T& value() const&
    {
        check();
        return m_value;
    }
    T value() &&
    {
        check();
        return std::move(m_value);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T operator*() && { return std::move(*this).value(); }

private:
    void check() const
    {
        Q_ASSERT_X(m_looked, "Fetched::value", "the read's failure was not looked at");
        Q_ASSERT_X(!m_failed, "Fetched::value", "the value of a read that failed");
    }
    T m_value{};
    DbError m_error{};
    bool m_failed = false;
    mutable bool m_looked = false;
};
