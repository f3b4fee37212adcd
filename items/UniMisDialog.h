#pragma once
#include "ArticoloStore.h"
#include "Database.h"
#include "DialogGuard.h"
#include <QtWidgets/QDialog>
#include <optional>
#include <vector>

class CDialogToolbar;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Units of Measurement": lists the units and inserts, changes and deletes
// them one at a time, each written at once on the caller's session. The
// caller runs it inside a transaction and commits after Save or aborts after
// Cancel; inside a transaction the dialog did not start (a document being
// composed), Cancel undoes every change made here all the same. A change the
// database refuses is undone alone, the ones before it kept.
class CUniMisDialog : public QDialog {
    Q_OBJECT
public:
    explicit CUniMisDialog(QWidget* parent = nullptr);
    ~CUniMisDialog() override;

    Session m_session;
    // In: the unit to select (0 none). Out: the unit selected last (0 none).
    int m_nIDUM = 0;
    bool m_bNotify = true;

    void done(int r) override;
    // Reads the units before the dialog opens: failed when they cannot be
    // read, and the dialog must not open then, as if there were none. One
    // shown without them reads them as it opens, and closes, told, when that
    // fails.
    Fetched<bool> ReadUnits();

    void OnInsert();
    void OnSave();
    void OnDelete();

    QTreeWidget* list() const { return m_list; }
    QLineEdit* edit(int id) const;
    CDialogToolbar* toolbar() const { return m_toolbar; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void OnSelectionChanged(const QList<QTreeWidgetItem*>& deselected, const QList<QTreeWidgetItem*>& selected);
    void ShowUnit(QTreeWidgetItem* row);
    void SelectOnly(QTreeWidgetItem* row, bool notify);
    QTreeWidgetItem* selectedRow() const;
    void StoreColumnWidths();
    // A write or a check that failed: said, unless the caller tells.
    void failed(const QString& text);

    DataDialogGuard m_guard;
    bool m_initialised = false;
    // Everything written while the dialog is up, undone on Cancel.
    std::optional<Savepoint> m_written;
    std::optional<std::vector<articoli::Unit>> m_units;
    QTreeWidget* m_list;
    QLineEdit* m_sigla;
    QLineEdit* m_descrizione;
    CDialogToolbar* m_toolbar;
};
