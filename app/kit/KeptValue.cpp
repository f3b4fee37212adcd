#include "KeptValue.h"
#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QLineEdit>

namespace {
// Watches the events of a combo box and its edit that start its taking Enter
// or the focus leaving for a choice (`confirming`), and those that end it
// (`other`: any other key, a click, the wheel). On its list every key and
// click is `other`: an entry picked there is a choice.
class ConfirmWatch : public QObject {
public:
    ConfirmWatch(QObject* parent, bool list, std::function<void()> confirming, std::function<void()> other)
        : QObject(parent), m_list(list), m_confirming(std::move(confirming)), m_other(std::move(other))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(e)->key();
            (!m_list && (key == Qt::Key_Return || key == Qt::Key_Enter) ? m_confirming : m_other)();
            break;
        }
        case QEvent::FocusOut:
            if (!m_list)
                m_confirming();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            m_other();
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool m_list;
    std::function<void()> m_confirming, m_other;
};
}

KeptField::~KeptField()
{
    disconnectAll();
}

void KeptField::disconnectAll()
{
    QObject::disconnect(m_edited);
    QObject::disconnect(m_changed);
    QObject::disconnect(m_chosen);
    QObject::disconnect(m_finished);
    QObject::disconnect(m_completed);
    delete m_keys.data();
    m_confirming = false;
}

void KeptField::watch(QLineEdit* edit)
{
    disconnectAll();
    m_edit = edit;
    m_combo = nullptr;
    m_onChosen = {};
    m_kept = false;
    m_typed = false;
    m_told.clear();
    if (!edit)
        return;
    // The user's edits, whatever text they end on.
    m_edited = QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString& text) {
        m_kept = false;
        m_typed = true;
        m_completing = false;
        m_told = text;
    });
    // Any other write that did not come through here.
    m_changed = QObject::connect(edit, &QLineEdit::textChanged, edit, [this] {
        if (m_writing)
            return;
        m_kept = false;
        if (m_completing) {
            m_completing = false;
            tellCompletion();
        }
    });
}

void KeptField::watch(QComboBox* combo, std::function<void(int index)> chosen)
{
    watch(combo ? combo->lineEdit() : nullptr);
    m_combo = combo;
    m_onChosen = std::move(chosen);
    if (!combo)
        return;
    // A combo box takes Enter, and the focus leaving, for a choice of the
    // list entry its text matches (and, with all of the text selected, may
    // complete it to another): while it handles either, nothing it "chooses"
    // is the user's. The handling ends with the edit's editingFinished,
    // connected after the combo box's own; should the edit not send it, with
    // the next key, click or turn of the wheel, or once the events queued
    // meanwhile have been handled.
    const auto confirming = [this] {
        m_confirming = true;
        QMetaObject::invokeMethod(m_keys.data(), [this] { m_confirming = false; }, Qt::QueuedConnection);
    };
    const auto other = [this] { m_confirming = false; };
    auto* keys = new ConfirmWatch(combo, false, confirming, other);
    m_keys = keys;
    combo->installEventFilter(keys);
    if (combo->lineEdit())
        combo->lineEdit()->installEventFilter(keys);
    // Installed after the list's own watch, so seen before it takes a pick.
    auto* list = new ConfirmWatch(keys, true, confirming, other);
    combo->view()->installEventFilter(list);
    combo->view()->viewport()->installEventFilter(list);
    // Once the user has typed, the box's completion is the text read, as
    // the box shows it while the user types ("1" shown "10%"), and on Enter
    // or leaving: what follows the value follows it, even where the box
    // sends no choice (the entry it completes to was already current).
    if (QLineEdit* edit = combo->lineEdit()) {
        // The completer proposes before the edit takes the proposal (the
        // edit connects to it afresh each time it gets the focus): told once
        // the edit's text has changed, if the proposal changes it at all.
        if (QCompleter* completer = edit->completer())
            m_completed = QObject::connect(completer, qOverload<const QString&>(&QCompleter::highlighted), keys,
                                           [this, edit](const QString& proposal) {
                                               const QString text = edit->text();
                                               const int at = edit->cursorPosition();
                                               m_completing = text.left(at) + proposal.mid(at) != text;
                                           });
        m_finished = QObject::connect(edit, &QLineEdit::editingFinished, keys, [this] {
            m_confirming = false;
            tellCompletion();
        });
    }
    // A choice from the list, even of the entry already shown; on Enter or
    // leaving, only a completion of what the user typed.
    m_chosen = QObject::connect(combo, &QComboBox::activated, keys, [this](int index) {
        if (m_confirming && (!m_typed || m_combo->currentText() == m_told))
            return;
        m_kept = false;
        m_told = m_combo->currentText();
        if (m_onChosen)
            m_onChosen(index);
    });
}

void KeptField::tellCompletion()
{
    const QString text = m_combo ? m_combo->currentText() : QString();
    if (!m_combo || !m_typed || text == m_told)
        return;
    m_told = text;
    if (m_onChosen)
        m_onChosen(m_combo->findText(text, Qt::MatchFixedString));
}

void KeptField::put(const QString& text, bool keep)
{
    // Kept before the text changes: what the field's own handlers read
    // while it does is already the new value.
    m_kept = keep;
    m_typed = false;
    m_completing = false;
    m_told = text;
    m_writing = true;
    if (m_combo)
        m_combo->setEditText(text);
    else if (m_edit)
        m_edit->setText(text);
    // Enter with all of the text selected (the focus came by Tab) takes the
    // edit's completion of what was last typed: now of the text written, so
    // the text stays as it is.
    if (m_edit && m_edit->completer())
        m_edit->completer()->setCompletionPrefix(text);
    m_writing = false;
}
