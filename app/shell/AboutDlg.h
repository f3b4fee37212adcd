#pragma once
#include <QtWidgets/QDialog>

// "Information about ...": the program's picture, its name and version.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
