#pragma once
#include <memory>

class QApplication;

namespace corvane {

class CMainFrame;

// Program start-up: owns the main window for the run.
class CUploadApp {
public:
    CUploadApp();
    ~CUploadApp();
    bool InitInstance();
    CMainFrame* MainFrame() const { return m_mainFrame.get(); }

private:
    std::unique_ptr<CMainFrame> m_mainFrame;
};

} // namespace corvane
