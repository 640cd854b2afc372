#pragma once
#include "document/PageValues.h"
#include "pages/CPropertyPage.h"

namespace corvane {

// The master page: user codes and names, follow-me numbers and the
// settings the master user may change.
class CPageMaster : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 111;
    explicit CPageMaster(MasterValues& values, QWidget* parent = nullptr);

    MasterValues& m_values;
};

} // namespace corvane
