#pragma once
#include "ArticoloInfo.h"
#include "Database.h"
#include "InfoPopup.h"
#include <QtGui/QImage>
#include <vector>

// The item quick-info popup: the item's photo and barcode, ward and shelf,
// rates, prices and open orders, drawn in tooltip colours beside the clicked
// row of the items list. The application owns one; the frame sets its item,
// has it load, places it and fades it in and out (WM_SHOW_ARTICOLO_INFO).
// It takes no input.
class CInfoListDialog : public CInfoPopup {
    Q_OBJECT
public:
    explicit CInfoListDialog(QWidget* parent = nullptr);

    // Loads m_nIDArticolo in mode 1; any other mode empties the popup.
    void LoadFromData() override;

    // The session to read from; the application's when not set.
    Session m_session;

    // One text as it is drawn: its top-left point, bold for a label.
    struct Text {
        QPoint at;
        QString text;
        bool bold;
    };
    std::vector<Text> texts() const;
    const ArticoloInfo& info() const { return m_info; }
    // What the last read met when it failed (nothing of the item is shown then).
    const std::optional<DbError>& failure() const { return m_failure; }
    bool hasPhoto() const { return !m_imgFoto.isNull(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    ArticoloInfo m_info;
    std::optional<DbError> m_failure;
    QImage m_imgFoto;
};
