#pragma once
#include "Database.h"
#include "DialogGuard.h"
#include <QtWidgets/QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// Renames one category, department (ward) or rack. The dialog checks the
// new name; the caller stores it (RunOtherValues does both).
class CVarOtherDialog : public QDialog {
    Q_OBJECT
public:
    explicit CVarOtherDialog(const Session& session, QWidget* parent = nullptr);

    int m_nField = 0;      // 0 category, 1 department, 2 rack
    int m_nIdValue = 0;    // the value to rename; 0 until one is chosen
    QString m_strNewValue;

    void accept() override;
    void OnHelp();
    void OnField();

    QComboBox* fieldCombo() const { return m_field; }
    QComboBox* valueCombo() const { return m_values; }
    QLineEdit* newValueEdit() const { return m_newValue; }
    QPushButton* helpButton() const { return m_help; }
    // False when the list of values shown could not be read.
    bool valuesRead() const { return m_valuesRead; }
    const QString& valuesFailure() const { return m_valuesFailure; }

private:
    Session m_session;
    bool m_valuesRead = false;   // the list shown was read
    QString m_valuesFailure;     // why it was not, with the cause as it was met
    QComboBox* m_field;
    QComboBox* m_values;
    QLineEdit* m_newValue;
    QPushButton* m_help;
    DataDialogGuard m_guard;
};

// The items view's "Other Values" command: the dialog, a last question, the
// rename. True when a category was renamed (the items list shows them).
bool RunOtherValues(QWidget* parent, const Session& session);

