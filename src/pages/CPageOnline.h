#pragma once
#include "document/PageValues.h"
#include "pages/CPropertyPage.h"

namespace corvane {

// The online page: the panel's state during an online session, its
// commands and the panel notes.
class CPageOnline : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 153;
    explicit CPageOnline(OnlineValues& values, QWidget* parent = nullptr);

    OnlineValues& m_values;
};

} // namespace corvane
