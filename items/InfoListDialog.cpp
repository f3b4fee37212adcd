/*
 * Loads and draws the item quick-info popup. LoadFromData clears the previous item, reads the
 * item's info once, decodes its photo and asks for a repaint. texts() lays out the labels and
 * values at fixed points from that state. paintEvent draws the tooltip background and frame, then
 * either the failure line alone or the photo (or its placeholder), the barcode and the texts.
 * LoadFromData must run before a paint can show an item.
 */
#include "InfoListDialog.h"
#include "AppContext.h"
#include "BarCodeWnd.h"
#include "Format.h"
#include "FotoWnd.h"
#include "Photo.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include <QtGui/QPainter>

CInfoListDialog::CInfoListDialog(QWidget* parent) : CInfoPopup(parent)
{
    // A frameless tooltip window that is shown without activation and takes no focus, so the list
    // beside it keeps the keyboard.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Mode 1 is the only mode in which LoadFromData reads and paintEvent draws the item.
    m_nMode = 1;
    // The texts stand at fixed points: a small font keeps them apart.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    resize(400, 150);
}

void CInfoListDialog::LoadFromData()
{
    // Clearing first means that an id of 0, another mode or a failed read leaves nothing of the
    // previous item on screen.
    m_info = ArticoloInfo();
    m_failure.reset();
    m_imgFoto = QImage();
    if (m_nIDArticolo > 0 && m_nMode == 1) {
        // The popup's own session is used when it is open, or when there is no application
        // context; otherwise the application's session is used.
        const Session& s = m_session.isOpen() || !HasAppContext() ? m_session : App().m_session;
        Fetched<ArticoloInfo> read = LoadArticoloInfo(s, m_nIDArticolo);
        if (read.failed()) {
            m_failure = read.error();
        } else {
            m_info = std::move(*read);
            m_imgFoto = photo::Decode(m_info.foto);
        }
    }
    update();
}

std::vector<CInfoListDialog::Text> CInfoListDialog::texts() const
{
    if (m_nMode != 1)
        return {};
    // A read that failed shows no figure, not even a label waiting for one.
    if (m_failure)
        return {{{4, 4}, m_failure->readText(QStringLiteral("the information of this item")), false}};
    // -1 decimals uses the company's setting, and the true flag formats the fraction as a
    // percentage.
    auto percent = [](double v) { return FormatNumber(v, -1, {}, {}, true); };
    // The tax label depends on the company's country in the profile.
    const QString tax = TaxLabelForCountry(Profile::getString(keys::Azienda, keys::Paese));
    return {
        {{2, 84}, QStringLiteral("Ward:"), true},
        {{200, 84}, QStringLiteral("Shelf:"), true},
        {{2, 95}, QStringLiteral("Status of Orders:"), true},
        {{2, 108}, tax, true},
        {{2, 120}, QStringLiteral("Recharge:"), true},
        {{2, 132}, QStringLiteral("Discount:"), true},
        {{150, 108}, QStringLiteral("Average Purchase Price:"), true},
        {{150, 120}, QStringLiteral("Average Price for Sale:"), true},
        {{150, 132}, QStringLiteral("Last Sale Price:"), true},
        {{70, 84}, m_info.reparto, false},
        {{270, 84}, m_info.scaffale, false},
        {{150, 95}, m_info.ordini, false},
        {{70, 108}, percent(m_info.iva), false},
        {{70, 120}, percent(m_info.ricarico), false},
        {{70, 132}, percent(m_info.sconto), false},
        {{320, 108}, FormatCurrency(m_info.avgPurchase), false},
        {{320, 120}, FormatCurrency(m_info.avgSale), false},
        {{320, 132}, FormatCurrency(m_info.lastSale), false},
    };
}

void CInfoListDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_nMode != 1)
        return;
    if (m_failure) {
        // The one line, wrapped within the box.
        p.setPen(palette().color(QPalette::ToolTipText));
        for (const Text& t : texts())
            p.drawText(rect().adjusted(t.at.x(), t.at.y(), -t.at.x(), -t.at.y()),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t.text);
        return;
    }
    // The photo takes the top-left 130×80 px, so the texts start below it at y = 84.
    const QRect picture(1, 1, 130, 80);
    if (!m_imgFoto.isNull())
        p.drawImage(picture, m_imgFoto);
    else
        DrawPhotoPlaceholder(p, picture, palette(), font());

    p.setPen(palette().color(QPalette::ToolTipText));
    if (!m_info.codBarre.isEmpty())
        PaintBarcode(p, barcode::LayOut(m_info.codBarre, barcode::Geometry::popup()));

    QFont normal = font();
    QFont bold = normal;
    bold.setBold(true);
    p.setPen(palette().color(QPalette::ToolTipText));
    for (const Text& t : texts()) {
        p.setFont(t.bold ? bold : normal);
        // Each text gets a box 14 px high reaching to the right edge. The rows are 11 to 13 px
        // apart, which suits the 11 px font set in the constructor.
        p.drawText(QRect(t.at, QSize(width() - t.at.x(), 14)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   t.text);
    }
}
