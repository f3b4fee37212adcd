#pragma once
#include "DateTime.h"
#include "DialogGuard.h"
#include <QtWidgets/QDialog>

class QComboBox;
class QDateEdit;
class QRadioButton;

// The options of the item history printout: all rows of the items list or
// the selected ones, the period and the kind of movements (0 all, 1 loads,
// 2 unloads, 3 returns). The pickers show dates; both values keep the time
// of day the dialog was made at.
class CArtStoricoDialog : public QDialog {
    Q_OBJECT
public:
    explicit CArtStoricoDialog(QWidget* parent = nullptr);

    bool m_bCanSelect = true;   // false: no row is selected, so "selected rows" is off
    int m_nRows = 0;
    DateTime m_dtBegin;
    DateTime m_dtEnd;
    int m_nTipo = 0;

    int exec() override;
    void accept() override;

    QRadioButton* allRowsButton() const { return m_all; }
    QRadioButton* selectedRowsButton() const { return m_selected; }
    QDateEdit* beginEdit() const { return m_begin; }
    QDateEdit* endEdit() const { return m_end; }
    QComboBox* kindCombo() const { return m_kind; }

private:
    void loadControls();
    QRadioButton* m_all;
    QRadioButton* m_selected;
    QDateEdit* m_begin;
    QDateEdit* m_end;
    QComboBox* m_kind;
    DataDialogGuard m_guard;
};
