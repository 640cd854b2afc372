#pragma once
#include "document/PageValues.h"
#include "pages/CPropertyPage.h"

namespace corvane {

// The installer page: the panel's whole programming, with the reporting
// dialog's values.
class CPageInst : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 151;
    CPageInst(InstallerValues& values, ReportValues& report, QWidget* parent = nullptr);

    InstallerValues& m_values;
    ReportValues& m_report;
};

} // namespace corvane
