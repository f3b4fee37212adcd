#pragma once
#include "ConnData.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

// The server's database list, filled from the server each time it drops down.
class CDatabaseCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<bool()> m_beforePopup;   // false: the list stays closed
    void showPopup() override;
};

// "Connection to Database": points the program at an SQLite file or at a
// database on a PostgreSQL server. Save proves the choice with the probe
// statements and stores it as MyConnection; the application's own connection
// is not touched (the connection-data command re-opens it afterwards).
class CConnDataDlg : public QDialog {
    Q_OBJECT
public:
    enum { ResultAdvanced = 4 };
    enum Mode { ModeFile = 0, ModeServer = 1 };

    explicit CConnDataDlg(QWidget* parent = nullptr);

    // How the file is chosen; tests answer it themselves.
    using FileChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;
    static FileChooser s_chooseFile;

    int m_nMode = ModeFile;

    // Shows a connection (the one in use, when the command opens the dialog):
    // the file, or the server, port, database, user and password.
    void LoadConnection(const QString& connectionString);
    // The connection string of the entries as they stand.
    QString BuildConnectionString() const;
    conndata::ServerLogin ServerLogin() const;

    void OnOpenFile();
    void OnSave();
    void OnHelp();
    void OnInstallDatabase();
    bool FillDatabaseList();
    // What failed in our words, then the engine's own text ("Unknown error!"
    // when it gave none).
    void ShowOleDbError(const QString& what, const QString& error);

private:
    void SetMode(int mode);

    QRadioButton* m_radioFile;
    QRadioButton* m_radioServer;
    QPushButton* m_btnOpen;
    QLabel* m_filePath;
    QLabel* m_labels[5];
    QLineEdit* m_server;
    QSpinBox* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    CDatabaseCombo* m_database;
    QToolButton* m_btnInstall;
};
