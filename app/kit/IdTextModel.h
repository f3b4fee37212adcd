#pragma once
#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <vector>

class QComboBox;

// An entry of a picking list: the key and the text shown.
struct IdText {
    int id = 0;
    QString text;
};

// The entries of a drop-down list of records (parties, units, products): the
// text shown and the key as item data (Qt::UserRole), held in one vector so
// that a list of a hundred thousand items loads and searches fast.
class CIdTextModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CIdTextModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setEntries(std::vector<IdText> entries);
    // Appends an entry and gives its row.
    int append(const IdText& entry);
    void removeRowAt(int row);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The first row whose key is id; -1 when none.
    int indexOfId(int id) const;
    const IdText& entry(int row) const { return m_entries[size_t(row)]; }
    const std::vector<IdText>& entries() const { return m_entries; }

private:
    std::vector<IdText> m_entries;
    mutable QHash<int, int> m_rowOfId;   // built on first search
};

// Puts the model in a combo box that stays fast with very long lists.
void UseIdTextModel(QComboBox* combo, CIdTextModel* model);
// The key of the combo's current entry; 0 when none is current.
int CurrentId(const QComboBox* combo);
// The first entry after the combo's current one (from the top when fromTop,
// or when none is current) whose text begins with `text` without regard to
// case, going round; -1 when none does or text is empty.
int FindInCombo(const QComboBox* combo, const QString& text, bool fromTop);
