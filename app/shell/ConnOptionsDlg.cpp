/*
 * Edits every key of a connection as name/value rows for a chosen provider, with the password
 * shown as bullets. Changing the provider through SetProvider rebuilds the rows with their
 * defaults, and LoadConnection then overwrites the values the connection string holds.
 * BuildConnectionString writes Provider followed by every row. Both the test button and OK open a
 * DataSource through TryOpen, and m_connectionString is set only when OK succeeds.
 */
#include "ConnOptionsDlg.h"
#include "ConnData.h"
#include "MessageBox.h"
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

namespace {
// Marks the value item that holds the password. SetProvider sets it only on the Password row, and
// SecretDelegate reads it.
constexpr int kSecretRole = Qt::UserRole + 1;

// Shows a secret value as bullets and edits it in a masked field.
class SecretDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Each character becomes one bullet, so the length stays visible: "abc" is drawn as three
        // bullets.
        if (index.data(kSecretRole).toBool())
            option->text = QString(option->text.size(), QChar(0x2022));
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // Masking applies only when the default editor is a QLineEdit.
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && index.data(kSecretRole).toBool())
            edit->setEchoMode(QLineEdit::Password);
        return w;
    }
};

// Only the exact text "SQLite" yields the single file key. Any other provider gets the five server
// keys.
QStringList keysOf(const QString& provider)
{
    if (provider == QLatin1String("SQLite"))
        return {QStringLiteral("Data Source")};
    return {QStringLiteral("Host"), QStringLiteral("Port"), QStringLiteral("Database"), QStringLiteral("User ID"),
            QStringLiteral("Password")};
}
}

CConnOptionsDlg::CConnOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Connection Options"));
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_provider = new QComboBox(this);
    m_provider->setObjectName(QStringLiteral("provider"));
    m_provider->addItems({QStringLiteral("PostgreSQL"), QStringLiteral("SQLite")});
    form->addRow(QStringLiteral("&Provider"), m_provider);
    top->addLayout(form);

    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("options"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    // The delegate is set on column 1 only, because only values can be secret.
    m_table->setItemDelegateForColumn(1, new SecretDelegate(m_table));
    m_table->setMinimumSize(420, 200);
    top->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* test = buttons->addButton(QStringLiteral("&Test Connection"), QDialogButtonBox::ActionRole);
    test->setObjectName(QStringLiteral("btnTest"));
    top->addWidget(buttons);

    // The connection comes after addItems, so the initial selection of PostgreSQL emitted no
    // signal to it. The SetProvider call at the end builds those first rows.
    connect(m_provider, &QComboBox::currentTextChanged, this, &CConnOptionsDlg::SetProvider);
    connect(test, &QPushButton::clicked, this, &CConnOptionsDlg::OnTestConnection);
    connect(buttons, &QDialogButtonBox::accepted, this, &CConnOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetProvider(m_provider->currentText());
}

// When the combo shows a different text, setCurrentText re-enters this method through the signal,
// and the rows are then rebuilt once more on return. Names get only ItemIsEnabled, so they cannot
// be edited or selected. Values start empty, except Port, which starts at kDefaultPort.
void CConnOptionsDlg::SetProvider(const QString& provider)
{
    if (m_provider->currentText() != provider)
        m_provider->setCurrentText(provider);   // comes back here through the signal
    m_table->setRowCount(0);
    for (const QString& key : keysOf(provider)) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        auto* name = new QTableWidgetItem(key);
        name->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(row, 0, name);
        auto* value = new QTableWidgetItem(key == QLatin1String("Port") ? QString::number(conndata::kDefaultPort)
                                                                         : QString());
        value->setData(kSecretRole, key == QLatin1String("Password"));
        m_table->setItem(row, 1, value);
    }
}

void CConnOptionsDlg::LoadConnection(const QString& connectionString)
{
    const ConnectionString cs = ConnectionString::parse(connectionString);
    // Any dialect other than SQLite is shown as PostgreSQL.
    SetProvider(cs.dialect() == Dialect::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QString key = m_table->item(row, 0)->text();
        // Keys missing from the string keep their defaults, and keys in the string that have no
        // row are dropped.
        if (cs.contains(key))
            m_table->item(row, 1)->setText(cs.value(key));
    }
}

// An unknown key changes nothing.
void CConnOptionsDlg::SetValue(const QString& key, const QString& value)
{
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (m_table->item(row, 0)->text() == key)
            m_table->item(row, 1)->setText(value);
}

// Provider is written first, then every row in table order, empty values included.
QString CConnOptionsDlg::BuildConnectionString() const
{
    ConnectionString cs;
    cs.set(QStringLiteral("Provider"), m_provider->currentText());
    for (int row = 0; row < m_table->rowCount(); ++row)
        cs.set(m_table->item(row, 0)->text(), m_table->item(row, 1)->text());
    return cs.toString();
}

// The caller must pass a non-null pointer. The error text is written after every attempt,
// successful or not.
bool CConnOptionsDlg::TryOpen(QString* error) const
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DataSource ds;
    const bool ok = ds.openFromInitializationString(BuildConnectionString());
    *error = ds.lastError();
    QApplication::restoreOverrideCursor();
    return ok;
}

void CConnOptionsDlg::OnTestConnection()
{
    QString error;
    if (TryOpen(&error))
        ShowMessage(QStringLiteral("Test connection succeeded."), MsgIcon::Information, MsgButtons::Ok, this);
    else
        ShowOpenError(error);
}

void CConnOptionsDlg::ShowOpenError(const QString& error)
{
    ShowMessage(QStringLiteral("The connection could not be opened.\n\nThe database said: %1")
                    .arg(error.trimmed().isEmpty() ? QStringLiteral("Unknown error!") : error.trimmed()),
                MsgIcon::Error, MsgButtons::Ok, this);
}

// Overridden so that OK closes the dialog only when the connection opens. On failure the dialog
// stays open and m_connectionString keeps its previous value.
void CConnOptionsDlg::accept()
{
    QString error;
    if (!TryOpen(&error)) {
        ShowOpenError(error);
        return;
    }
    m_connectionString = BuildConnectionString();
    QDialog::accept();
}
