#pragma once
#include <QtWidgets/QWidget>

// The item quick-info popup as the frame drives it: placed beside an items
// row, faded in and out. The item tools fill in what it shows.
class CInfoPopup : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Loads the popup's controls for m_nIDArticolo.
    virtual void LoadFromData() {}

    int m_nMode = 0;
    int m_nIDArticolo = 0;
};
