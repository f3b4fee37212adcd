#pragma once
#include <QtWidgets/QWidget>

class QPropertyAnimation;

namespace online {

// The news popup: a frameless window without activation that slides up over
// the main window's bottom right corner. A click on its close box slides it
// away; a click elsewhere, when the message has a link, also opens the link.
class CInfoDlg : public QWidget {
    Q_OBJECT
public:
    explicit CInfoDlg(QWidget* parent = nullptr);

    void setNews(const QString& title, const QString& text, const QString& link, int iconKind);
    void slideIn(const QRect& place);
    void slideOut();

    QString title() const { return m_strTitle; }
    QString text() const { return m_strText; }
    QString link() const { return m_strLink; }
    int iconKind() const { return m_nIcon; }
    bool isNews() const { return m_bNews; }
    // Client-area rectangles the mouse handling uses.
    QRect closeBoxRect() const;
    QRect messageRect() const;
    QColor bandColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    void drawCloseBox(QPainter& p) const;

    QString m_strTitle;
    QString m_strText;
    QString m_strLink;
    int m_nIcon = 1;
    bool m_bNews = true;
    bool m_bOverClose = false;
    QPropertyAnimation* m_anim;
};
}
