/*
 * Starts the real application for screen captures inside a private profile. Each StartProgram
 * points Qt settings, the XDG config and data homes, and the connection file at a fresh temporary
 * directory. It writes a default connection file there and builds a new CUploadApp, whose main
 * frame is returned on the requested page. The app and the directory live in file-scope pointers
 * until the next start or until application exit.
 */
#include "ProgramWindow.h"

#include <netinet/in.h>

#include <memory>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "app/AppSettings.h"
#include "app/CMainFrame.h"
#include "app/CUploadApp.h"
#include "document/ConfigPath.h"
#include "document/ConnectionConfig.h"
#include "widgets/DialogHelpers.h"

namespace corvane::screens {
namespace {

std::unique_ptr<QTemporaryDir> dir;
std::unique_ptr<CUploadApp> app;

void EndProgram()
{
    // The app goes first so the program ends before its directory is deleted.
    app.reset();
    dir.reset();
}

} // namespace

MessagePresenter ShowBoxesWithoutWaiting()
{
    return SetMessagePresenter(
        [](QWidget* parent, const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
            // The box is modeless and deletes itself when closed; reporting Ok at once lets the
            // caller continue without a user click.
            auto* box = new QMessageBox(icon, LoadResQString(57344), text, buttons, parent);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
            return QMessageBox::Ok;
        });
}

CMainFrame* StartProgram(int page, bool ownPlacement, const QRect& saved)
{
    // The static initialiser runs once, so EndProgram is registered a single time however many
    // states start the program.
    static const bool cleanup = [] {
        qAddPostRoutine(EndProgram);
        return true;
    }();
    (void)cleanup;
    // The old program is destroyed before the directory it used is replaced.
    app.reset();
    dir = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir->filePath("config"));
    qputenv("XDG_CONFIG_HOME", dir->filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir->filePath("data").toUtf8());
    g_ConfigPath = dir->filePath("ZoduzARA.cfg").toStdString();
    SaveConnectionConfig(g_ConfigPath, ConnectionGlobals{});
    if (saved.isValid())
        AppSettings::SetPlacement(saved);
    app = std::make_unique<CUploadApp>();
    app->m_socketAddress = INADDR_LOOPBACK;
    if (!app->InitInstance({QStringLiteral("CorvaneRPS")}))
        return nullptr;
    CMainFrame* frame = app->MainFrame();
    frame->SwitchPage(page);
    if (!ownPlacement)
        frame->resize(900, 560);
    return frame;
}

CUploadApp* Program()
{
    return app.get();
}

} // namespace corvane::screens
