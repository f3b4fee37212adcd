#pragma once
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

class QPainter;

// The title card shown while the main window is made; it closes itself 750 ms
// after it appears.
class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    ~CSplashWnd() override;

    // Shows the one splash window unless it is disabled or already shown.
    static void ShowSplashScreen(QWidget* parent);
    static CSplashWnd* s_pSplashWnd;
    static bool s_bEnabled;   // start-up clears it when the command line asks for no splash

    // The window's size on a display: the display's size divided by 2.5, truncated.
    static QSize SplashSize(const QSize& display);

    bool Create(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent* e) override;

private:
    CSplashWnd();
    QPixmap m_bitmap;
    QWidget* m_owner = nullptr;
    int m_timer = 0;
};

// Draws one text into a rectangle with the largest font, starting from the
// font's pixel size and going down by 2, that fits. The font keeps the size
// it was drawn with.
void DrawFittedText(QPainter& p, const QRect& rect, QFont& font, const QString& text, int flags);
