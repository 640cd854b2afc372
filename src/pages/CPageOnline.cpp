#include "pages/CPageOnline.h"

namespace corvane {

CPageOnline::CPageOnline(OnlineValues& values, QWidget* parent)
    : CPropertyPage(IDD, parent)
    , m_values(values)
{
}

} // namespace corvane
