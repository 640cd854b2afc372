#include "app/CMainFrame.h"

#include "platform/StringTable.h"

namespace corvane {

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QString::fromStdString(LoadResString(57344)));
    resize(644, 436);
}

} // namespace corvane
