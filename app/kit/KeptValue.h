#pragma once
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QLineEdit;

// A field shows a value it did not get from the user (a stored row, a
// proposal, a recomputed price) rounded to the format in use: a price of
// 0.9760 reads "0.98", a rate of 5.5 % reads "6%" without decimals. The value
// itself stands behind the field until the user edits that field: a
// keystroke, a paste, undo or a choice from its list (the list opened and an
// entry picked) means "read what I typed", even when the text ends as it was.
// So does any write of the field that does not come through here: nothing
// kept for one text can stand behind another. Enter on the text shown, or
// leaving the field, edits nothing: a combo box that takes either for its
// matching list entry, or completes the text to another entry, is held to
// the text shown. Once the user has typed in a combo box, though, its
// completion of the typed text (shown as the user types, confirmed on Enter
// or on leaving) is the text read, and is told to the owner as a choice.
// The value may be empty (a column stored NULL): a row saved unchanged
// keeps it empty. Every dialog that shows a number it did not get
// from the user writes it through one of these.
class KeptField {
public:
    KeptField() = default;
    ~KeptField();
    KeptField(const KeptField&) = delete;
    KeptField& operator=(const KeptField&) = delete;

    // The field the value stands behind. Without one (a document class
    // driven without a window) its owner says when the user edited it.
    void watch(QLineEdit* edit);
    // A combo box with an edit; `chosen` (when given) runs on every choice
    // from its list, after what was kept is dropped, and never on the Enter
    // or the leaving the combo box takes for a choice of the entry shown
    // while nothing was typed. In a box the user typed in, it also runs
    // when the box completes what was typed (as the user types, or on Enter
    // or leaving), so that the owner learns every text the box shows:
    // `index` is then the entry that text matches, or -1.
    void watch(QComboBox* combo, std::function<void(int index)> chosen = {});

    // The user edited the field: its text is read as typed from now on.
    void forget() { m_kept = false; }
    // Writes a text with nothing behind it (an empty field): read as typed.
    void showText(const QString& text) { put(text, false); }

protected:
    bool isKept() const { return m_kept; }
    // Writes the text into the field, if one is watched, and keeps.
    void write(const QString& text) { put(text, true); }

private:
    void put(const QString& text, bool keep);
    void disconnectAll();
    // A text the combo box made of what the user typed, not yet told.
    void tellCompletion();

    QLineEdit* m_edit = nullptr;
    QComboBox* m_combo = nullptr;
    QMetaObject::Connection m_edited, m_changed, m_chosen, m_finished, m_completed;
    std::function<void(int)> m_onChosen;
    // The text the owner last learnt of: typed, chosen or written here.
    QString m_told;
    // Sees Enter and the focus leaving the combo box, whose handling may
    // "choose" the entry shown (confirming): no choice of the user's.
    QPointer<QObject> m_keys;
    bool m_confirming = false;
    bool m_kept = false;
    bool m_typed = false;        // the user typed since the program last wrote
    bool m_completing = false;   // the completer proposed a text the edit is taking
    bool m_writing = false;
};

// The value kept behind a field. Of an optional type (std::optional<double>
// for a column that may be NULL), a value stored empty is kept empty, not as
// the 0 its text reads.
template <class T>
class KeptValue : public KeptField {
public:
    // Writes `text` into the field and keeps `value` behind it.
    void show(T value, const QString& text)
    {
        m_value = std::move(value);
        write(text);
    }
    // The value behind the field while the user has not edited it.
    std::optional<T> kept() const { return isKept() ? std::optional<T>(m_value) : std::nullopt; }

private:
    T m_value{};
};
