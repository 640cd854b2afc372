#include "pages/CPageKestrin.h"

namespace corvane {

CPageKestrin::CPageKestrin(QWidget* parent)
    : CPropertyPage(IDD, parent)
{
}

} // namespace corvane
