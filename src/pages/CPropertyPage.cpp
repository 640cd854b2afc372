#include "pages/CPropertyPage.h"

namespace corvane {

CPropertyPage::CPropertyPage(int templateId, QWidget* parent)
    : QWidget(parent)
    , m_templateId(templateId)
{
    setObjectName(QString::number(templateId));
}

void CPropertyPage::EnsureInitialized()
{
    if (m_initialized)
        return;
    m_initialized = true;
    OnInitDialog();
}

bool CPropertyPage::OnSetActive()
{
    EnsureInitialized();
    UpdateData(false);
    return true;
}

bool CPropertyPage::OnKillActive()
{
    EnsureInitialized();
    return UpdateData(true);
}

void CPropertyPage::OnValuesLoaded()
{
    EnsureInitialized();
    UpdateData(false);
}

} // namespace corvane
