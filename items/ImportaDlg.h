#pragma once
#include "ImportFormat.h"
#include <QtWidgets/QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The layout of a CSV file of items to import: separator, text delimiter,
// title line and the item field of each of the first fourteen columns, with
// the file's first data record shown as the import will read it. The caller
// sets the path and an empty array; after Import it reads the options and
// the array, which then holds fourteen codes in file order.
class CImportaDlg : public QDialog {
    Q_OBJECT
public:
    explicit CImportaDlg(QWidget* parent = nullptr);

    QString m_strPath;
    std::vector<int>* m_pFields = nullptr;
    int m_nSeparator = 0;
    int m_nDelimiter = 0;
    bool m_bHeader = false;

    int exec() override;
    void accept() override;
    void OnHelp();
    // Takes the options from the controls and shows the preview again.
    void OnOptionChanged();

    QRadioButton* separatorButton(int choice) const { return m_separator[choice]; }
    QRadioButton* delimiterButton(int choice) const { return m_delimiter[choice]; }
    QCheckBox* headerBox() const { return m_header; }
    QComboBox* fieldCombo(int column) const { return m_field[column]; }
    QLabel* previewLabel(int column) const { return m_preview[column]; }
    QPushButton* helpButton() const { return m_help; }

private:
    void loadControls();
    void readOptions();
    void showPreview();
    QRadioButton* m_separator[3];
    QRadioButton* m_delimiter[3];
    QCheckBox* m_header;
    QComboBox* m_field[importcsv::kColumns];
    QLabel* m_preview[importcsv::kColumns];
    QPushButton* m_help;
};
