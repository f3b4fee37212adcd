#pragma once
#include "DateTime.h"
#include "DialogGuard.h"
#include <QtWidgets/QDialog>

class QButtonGroup;
class QDateEdit;
class QRadioButton;

// "Movements Report": the period and the grouping of the movement report.
// The period starts a week before the moment the dialog is made and ends at
// that moment; the pickers show dates and keep that time of day. "Continue"
// is refused until the end falls at least one whole day after the start.
class CRappMovDialog : public QDialog {
    Q_OBJECT
public:
    explicit CRappMovDialog(QWidget* parent = nullptr);

    DateTime m_dtStart;
    DateTime m_dtEnd;
    int m_nGroup = 0;   // 0 category, 1 product, 2 customer and supplier, 3 ward, 4 rack

    void accept() override;

    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }
    QRadioButton* groupButton(int group) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnHelp();
    QDateEdit* m_start;
    QDateEdit* m_end;
    QButtonGroup* m_groups;
    DataDialogGuard m_guard;
};
