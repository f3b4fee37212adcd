#pragma once
#include <QtWidgets/QDialog>

class QComboBox;
class QTableWidget;

// The connection's every option, for the connection-data command's "Advanced"
// path: the provider and the values of its keys, the password masked. OK only
// when the choice opens; the caller then proves it is a database of ours.
class CConnOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConnOptionsDlg(QWidget* parent = nullptr);

    // The chosen connection string, with its password, once the dialog ended with OK.
    QString m_connectionString;

    QString BuildConnectionString() const;
    void SetProvider(const QString& provider);
    // Opens on a connection: its provider and the values of its keys.
    void LoadConnection(const QString& connectionString);
    void SetValue(const QString& key, const QString& value);
    void OnTestConnection();
    void accept() override;

private:
    bool TryOpen(QString* error) const;
    void ShowOpenError(const QString& error);
    QComboBox* m_provider;
    QTableWidget* m_table;
};
