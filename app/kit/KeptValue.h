#pragma once
#include <QtCore/QString>
#include <optional>
#include <utility>

// An edit shows a stored or proposed value rounded to the format in use: a
// price of 0.9760 reads "0.98", a rate of 5.5 % reads "6%" without decimals.
// Kept with the text written for it, the value itself is what a save takes
// back for as long as the edit still reads that text; only a text the user
// changed is read as typed. Every dialog that shows a number it did not get
// from the user keeps it this way.
template <class T>
class KeptValue {
public:
    // Keeps `value` behind `text` and gives the text, to write into the edit.
    const QString& keep(T value, QString text)
    {
        m_value = std::move(value);
        m_text = std::move(text);
        m_kept = true;
        return m_text;
    }
    // Nothing is kept any more: every text is read as typed.
    void forget() { m_kept = false; }

    // The kept value while `shown` is still the text written for it.
    std::optional<T> behind(const QString& shown) const
    {
        if (m_kept && shown == m_text)
            return m_value;
        return std::nullopt;
    }
    // The kept value while `shown` is unchanged, else what `read` makes of it.
    template <class Read>
    auto take(const QString& shown, Read&& read) const -> decltype(read(shown))
    {
        if (m_kept && shown == m_text)
            return m_value;
        return read(shown);
    }

private:
    T m_value{};
    QString m_text;
    bool m_kept = false;
};
