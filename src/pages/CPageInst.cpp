#include "pages/CPageInst.h"

namespace corvane {

CPageInst::CPageInst(InstallerValues& values, ReportValues& report, QWidget* parent)
    : CPropertyPage(IDD, parent)
    , m_values(values)
    , m_report(report)
{
}

} // namespace corvane
