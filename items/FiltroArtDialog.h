#pragma once
#include "DialogGuard.h"
#include <QtWidgets/QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// The options of the items list filter. It always opens empty; after Filter
// the caller reads the patterns ("*" for any run of characters) and the
// stock condition: 0 any value, 1 stock above zero, 2 below zero, 3 equal to
// zero, 4 reorder quantity above zero.
class CFiltroArtDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFiltroArtDialog(QWidget* parent = nullptr);

    QString m_strMatricola;
    QString m_strDescrizione;
    QString m_strCategoria;
    int m_nGiacenza = 0;

    void accept() override;
    void OnHelp();

    QLineEdit* codeEdit() const { return m_code; }
    QLineEdit* descriptionEdit() const { return m_description; }
    QLineEdit* categoryEdit() const { return m_category; }
    QComboBox* stockCombo() const { return m_stock; }
    QPushButton* helpButton() const { return m_help; }

private:
    QLineEdit* m_code;
    QLineEdit* m_description;
    QLineEdit* m_category;
    QComboBox* m_stock;
    QPushButton* m_help;
    DataDialogGuard m_guard;
};
