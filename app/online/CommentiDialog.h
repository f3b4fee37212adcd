#pragma once
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// "Comments and suggestions": an anonymous opinion survey answer, or a free
// suggestion, sent to the maker's web server.
class CCommentiDialog : public QDialog {
    Q_OBJECT
public:
    explicit CCommentiDialog(QWidget* parent = nullptr);

    static constexpr int kNoAnswer = 0;
    static constexpr int kSuggestion = 23;

    // The request for an answer index (1..22) or a suggestion text.
    static QUrl answerUrl(int index);
    static QUrl suggestionUrl(const QString& text);

    QComboBox* answers() const { return m_comboRisposte; }
    QLineEdit* suggestion() const { return m_editSuggestion; }
    QPushButton* sendButton() const { return m_send; }

    void accept() override;

private:
    void onAnswerChanged(int index);

    QComboBox* m_comboRisposte;
    QLineEdit* m_editSuggestion;
    QPushButton* m_send;
};
