#include "FotoWnd.h"
#include <QtGui/QPainter>

CFotoWnd::CFotoWnd(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(120, 120);
}

void CFotoWnd::SetFoto(const Column<QByteArray>& foto)
{
    m_foto = foto;
    m_image = QImage();
    if (!foto.isNull() && !foto.value.isEmpty())
        m_image.loadFromData(foto.value);
    update();
}

void CFotoWnd::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (m_image.isNull())
        return;
    QPainter p(this);
    const QRect area = contentsRect().adjusted(2, 2, -2, -2);
    const QSize size = m_image.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.left() + (area.width() - size.width()) / 2,
                       area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
}

void DDX_Foto(bool save, CFotoWnd* control, Column<QByteArray>& foto)
{
    if (save)
        foto = control->Foto();
    else
        control->SetFoto(foto);
}
