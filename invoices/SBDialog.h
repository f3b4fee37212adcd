#pragma once
#include "SharedDialogs.h"

// "Print Report": the period of the business budget, 1 January 00:00:00 to
// 31 December 23:59:59 of this year each time it opens. A begin after the
// end is refused; equal dates pass.
class CSBDialog : public CFiltroMovDialog {
    Q_OBJECT
public:
    explicit CSBDialog(QWidget* parent = nullptr);
    DateTime& m_dtInit = m_dtBegin;
    // m_dtEnd as the period dialog keeps it.
};
