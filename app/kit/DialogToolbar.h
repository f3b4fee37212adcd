#pragma once
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>
#include <vector>

class QPainter;
class QPalette;

// The small flat toolbars that dialogs put beside their fields: 16 by 16
// images from one shared picture strip, a tooltip per button, drawn by
// CustomDrawDialogToolbar. A button press sends its command id.

// Picture index of the shared strip (17 pictures).
QIcon DialogToolbarImage(int index);

// Fill and frame of a button in a state: hot (under the mouse) or checked
// buttons take the highlight colour lightened towards white (hot: seven
// tenths, hot and pressed or checked: three tenths, checked only: half-way
// with half the saturation) and a frame in the button-shadow colour; any
// other button is filled and framed with the background.
struct ToolbarButtonLook {
    QColor fill;
    QColor frame;
};
ToolbarButtonLook DialogToolbarButtonLook(const QPalette& palette, const QColor& background, bool hot,
                                          bool pressed, bool checked);

class CDialogToolButton;

// Draws one button: fill and frame, its text from 20 pixels right of the
// left edge, its image 2 pixels right of it (a disabled image in the
// button-shadow colour). parentBackground: the background is the parent's
// colour rather than the button-face colour.
void CustomDrawDialogToolbar(QPainter& painter, const CDialogToolButton& button, bool parentBackground);

class CDialogToolButton : public QToolButton {
    Q_OBJECT
public:
    CDialogToolButton(int command, QWidget* parent, bool parentBackground);
    int command() const { return m_command; }
    bool isHot() const { return m_hot; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    int m_command;
    bool m_parentBackground;
    bool m_hot = false;
};

class CDialogToolbar : public QWidget {
    Q_OBJECT
public:
    explicit CDialogToolbar(QWidget* parent, bool parentBackground = true);
    // A button with a picture of the strip, its tooltip and an optional text.
    CDialogToolButton* addButton(int command, int image, const QString& tooltip, const QString& text = {},
                                 bool enabled = true);
    CDialogToolButton* button(int command) const;
    void setButtonEnabled(int command, bool enabled);
    bool isButtonEnabled(int command) const;

signals:
    void command(int id);

private:
    bool m_parentBackground;
    std::vector<CDialogToolButton*> m_buttons;
};
