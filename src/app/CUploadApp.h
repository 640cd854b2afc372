#pragma once
#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/AppSettings.h"
#include "model/PanelModel.h"

namespace corvane {

struct ProgramContext;
class CUploadDoc;
class CMainFrame;
class CSheetMain;
class CPageKestrin;

// Version texts, filled at start-up.
extern QString g_AppVersion;
extern QString g_ProductName;
extern QString g_LegalText;

// Program start-up: the login, the document, the main window with its
// sheet, the file named on the command line and the first page. Owns them
// for the run.
class CUploadApp {
public:
    CUploadApp();
    ~CUploadApp();
    CUploadApp(const CUploadApp&) = delete;
    CUploadApp& operator=(const CUploadApp&) = delete;

    // `arguments` as the program got them (the program's name first).
    // False ends the program.
    bool InitInstance(const QStringList& arguments = {});

    CMainFrame* MainFrame() const;
    ProgramContext& Context() const { return *m_ctx; }
    CUploadDoc& Document() const { return *m_doc; }

    // The sheet, once start-up has made it.
    CSheetMain* m_pMainSheet = nullptr;
    // The module page, made before the sheet that shows it.
    QPointer<CPageKestrin> g_PageKestrin;

    // The entry of the start-up login (empty without one).
    QString m_loginEntry;
    // As the login read them: the start page is chosen by the same values.
    AppSettings::Passwords m_passwords;

    // Reads a settings file into the document; on failure its message is
    // shown and the document stays as it was.
    bool OpenDocumentFile(const QString& path);
    // A new document: model 36 with its factory defaults.
    void OnFileNew();
    void OnFileOpen();
    // Save to the document's file (Save As when it has none); Save As asks
    // for a name and adds ".rps" to one without an extension. False when
    // nothing was saved.
    // `imageModel`, where given, is the model the pages and the image were
    // built for when a panel of another model has just replaced the current
    // one: the document is saved as it was, with its own model.
    bool OnFileSave(const PanelModelData* imageModel = nullptr);
    bool OnFileSaveAs(const PanelModelData* imageModel = nullptr);
    // Stores the pages into the document, then writes `path`.
    bool DoSave(const QString& path, const PanelModelData* imageModel = nullptr);
    // A changed document is offered for saving: true when the caller may go
    // on (saved or discarded), false for Cancel or a failed save.
    bool SaveModified(const PanelModelData* imageModel = nullptr);
    // Recent file `index` (0 the most recent); one that no longer opens leaves the list.
    void OnOpenRecentFile(int index);
    void AddToRecentFileList(const QString& path);
    // `change` made to the list as the profile holds it; a list that cannot be saved is reported.
    void UpdateRecentFiles(const std::function<void(QStringList&)>& change);
    void OnAppAbout();
    void OnChangePasswords();

    // The bind address of the program's socket (host order); tests use the loopback.
    uint32_t m_socketAddress = 0;

private:
    bool Login();

    std::unique_ptr<ProgramContext> m_ctx;
    std::unique_ptr<CUploadDoc> m_doc;
    // The window may go before the application (a test or the screenshot
    // tool that shows it owns it then); what is left is deleted at the end.
    QPointer<CMainFrame> m_mainFrame;
};

// The running application (null before and after it).
CUploadApp* GetApp();
CMainFrame* GetMainFrame();
// The sheet: the application's once start-up made it, else the main
// window's; null before the property frame exists.
CSheetMain* GetMainSheet();

} // namespace corvane
