#pragma once
#include "Records.h"
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtWidgets/QFrame>

// The item's photo control. For now it shows the stored JPEG and hands it
// back unchanged; choosing, scanning and editing photos come with the photo
// tools.
class CFotoWnd : public QFrame {
    Q_OBJECT
public:
    explicit CFotoWnd(QWidget* parent = nullptr);
    // Loads the photo's bytes (NULL or empty: no photo) / gives them back.
    void SetFoto(const Column<QByteArray>& foto);
    Column<QByteArray> Foto() const { return m_foto; }
    bool hasPicture() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Column<QByteArray> m_foto;
    QImage m_image;
};

// The data exchange of the photo control: loading shows the bytes, saving
// takes them back.
void DDX_Foto(bool save, CFotoWnd* control, Column<QByteArray>& foto);
