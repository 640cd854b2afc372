/*
 * Creates the Qt application and sets the configuration path; the event loop runs only if the
 * upload app initializes, otherwise the process exits with 1.
 */
#include <QApplication>

#include "document/ConfigPath.h"
#include "app/CUploadApp.h"

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    corvane::InitConfigPath();
    corvane::CUploadApp app;
    if (!app.InitInstance(QCoreApplication::arguments()))
        return 1;
    return qapp.exec();
}
