#pragma once
#include "DialogGuard.h"
#include <QtGui/QImage>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

// A page of the company data sheet. A page loads when first shown and writes
// its values to the profile each time it is left with valid data.
class CCompanyPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Called each time the page becomes the active one.
    virtual void OnSetActive() = 0;
    // Validates and writes; false keeps the page with the focus on the fault.
    virtual bool OnKillActive() = 0;
    virtual QString helpPage() const = 0;
    bool wasShown() const { return m_shown; }

protected:
    bool m_shown = false;
};

// The framed logo area: shows the image stretched inside its frame; a click
// asks for a new one.
class CLogoFrame : public QWidget {
    Q_OBJECT
public:
    explicit CLogoFrame(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage m_image;
};

// "Company Information": name, address, contacts, tax numbers and logo.
class CDittaDialog : public CCompanyPage {
    Q_OBJECT
public:
    explicit CDittaDialog(QWidget* parent = nullptr);
    void OnSetActive() override;
    bool OnKillActive() override;
    QString helpPage() const override { return QStringLiteral("company"); }

    // Asks for an image file; replaceable so tests need no file dialog.
    std::function<QString(QWidget*)> m_pickImageFile;
    void OnLogoClicked();
    // Shows the image file, asks whether to keep it and stores or restores.
    void ChooseLogo(const QString& fileName);

private:
    void onCountryPicked(int index);
    void showStoredLogo(bool reportUnreadable);

    struct Field { const char* key; QLineEdit* edit; int max; };
    std::vector<Field> m_fields;   // in saving order, the country and tax word included
    QLineEdit* m_ragSoc = nullptr;
    QComboBox* m_paese = nullptr;
    QLabel* m_piva = nullptr;
    CLogoFrame* m_logo = nullptr;
    DataDialogGuard m_guard;
};

// "Currency and Numbers": how amounts and other numbers are written.
class CFormatDialog : public CCompanyPage {
    Q_OBJECT
public:
    explicit CFormatDialog(QWidget* parent = nullptr);
    void OnSetActive() override;
    bool OnKillActive() override;
    QString helpPage() const override { return QStringLiteral("formats"); }

private:
    void load();
    void updateCurrencyExample();
    void updateNumberExample();

    QLineEdit* m_simbVal;
    QLineEdit* m_nDecVal;
    QLineEdit* m_decVal;
    QLineEdit* m_migVal;
    QLineEdit* m_nDecValNum;
    QLineEdit* m_decValNum;
    QLineEdit* m_migValNum;
    QLabel* m_exampleCurrency;
    QLabel* m_exampleNumber;
};

// "Company Data Management": the two pages as a modal sheet (OK/Cancel) or as
// the start-up wizard (Next, Back, Finish).
class CCompanySheet : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Sheet, Wizard };
    explicit CCompanySheet(Mode mode, QWidget* parent = nullptr);

    CDittaDialog* companyPage() const { return m_ditta; }
    CFormatDialog* formatPage() const { return m_format; }
    int activePage() const;
    // Leaves the active page (which must accept) and shows another.
    bool setActivePage(int index);

    QPushButton* okButton() const { return m_ok; }        // Finish in the wizard
    QPushButton* nextButton() const { return m_next; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* cancelButton() const { return m_cancel; }
    QTabBar* tabBar() const { return m_tabs; }

    void accept() override;

private:
    void updateButtons();
    CCompanyPage* page(int index) const;

    Mode m_mode;
    QStackedWidget* m_stack;
    QTabBar* m_tabs = nullptr;
    CDittaDialog* m_ditta;
    CFormatDialog* m_format;
    QPushButton* m_ok;
    QPushButton* m_next = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_help;
};

// The company data command: true after OK, when every view has been reloaded.
bool RunCompanySheet(QWidget* parent);
// Start-up while the company name is empty: true after Finish (start-up then
// reloads every view). Cancel leaves the name empty, so it comes back.
bool RunCompanyWizard(QWidget* parent);
bool CompanyWizardNeeded();
