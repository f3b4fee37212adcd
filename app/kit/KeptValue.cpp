#include "KeptValue.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

KeptField::~KeptField()
{
    disconnectAll();
}

void KeptField::disconnectAll()
{
    QObject::disconnect(m_edited);
    QObject::disconnect(m_changed);
    QObject::disconnect(m_chosen);
}

void KeptField::watch(QLineEdit* edit)
{
    disconnectAll();
    m_edit = edit;
    m_combo = nullptr;
    m_kept = false;
    if (!edit)
        return;
    // The user's edits, whatever text they end on.
    m_edited = QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { m_kept = false; });
    // Any other write that did not come through here.
    m_changed = QObject::connect(edit, &QLineEdit::textChanged, edit, [this] {
        if (!m_writing)
            m_kept = false;
    });
}

void KeptField::watch(QComboBox* combo)
{
    watch(combo ? combo->lineEdit() : nullptr);
    m_combo = combo;
    // A choice from the list, even of the entry already shown.
    if (combo)
        m_chosen = QObject::connect(combo, &QComboBox::activated, combo, [this] { m_kept = false; });
}

void KeptField::put(const QString& text, bool keep)
{
    // Kept before the text changes: what the field's own handlers read
    // while it does is already the new value.
    m_kept = keep;
    m_writing = true;
    if (m_combo)
        m_combo->setEditText(text);
    else if (m_edit)
        m_edit->setText(text);
    m_writing = false;
}
