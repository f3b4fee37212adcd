#pragma once
#include "DialogGuard.h"
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <map>

class QComboBox;
class QLineEdit;
class QPushButton;

// "Others Data": the document texts of a movement (cause, carrier, pieces,
// payment, title, the invoice foot lines, the goods' destination). The caller
// fills m_texts with the 21 texts and reads them back after Accepted; the
// three texts no control shows travel through unchanged. Outside invoice mode
// (anything but a sale) only the transport data can be edited.
class CDdtDataDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDdtDataDialog(QWidget* parent = nullptr);

    QStringList m_texts;
    bool m_bInvoiceMode = true;

    // Load fills the controls; Save reads them, refusing a text longer than
    // its column (false keeps the dialog open on it).
    bool DoDataExchange(bool save);
    void accept() override;
    void OnSaveInvoiceText();
    void OnDefaultText();

    // The control of a text, by its index (none for 15 to 17).
    QWidget* textControl(int index) const;
    QPushButton* button(int id) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString textOf(int index) const;
    void setTextOf(int index, const QString& text);

    DataDialogGuard m_guard;
    bool m_initialised = false;
    std::map<int, QLineEdit*> m_edits;
    QComboBox* m_condPag = nullptr;
    std::map<int, QPushButton*> m_buttons;
};
