#include "app/CUploadApp.h"

#include "app/CMainFrame.h"

namespace corvane {

CUploadApp::CUploadApp() = default;
CUploadApp::~CUploadApp() = default;

bool CUploadApp::InitInstance()
{
    m_mainFrame = std::make_unique<CMainFrame>();
    m_mainFrame->show();
    return true;
}

} // namespace corvane
