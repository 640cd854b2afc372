#include "pages/CPageMaster.h"

namespace corvane {

CPageMaster::CPageMaster(MasterValues& values, QWidget* parent)
    : CPropertyPage(IDD, parent)
    , m_values(values)
{
}

} // namespace corvane
