#include <QApplication>

#include "app/CUploadApp.h"

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    corvane::CUploadApp app;
    if (!app.InitInstance())
        return 1;
    return qapp.exec();
}
