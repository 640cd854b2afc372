/*
 * Runs the application: owns the program context and the document, checks the page passwords at
 * start, then builds the main window, the sheet and the module page. Commands for new, open, save,
 * recent files, about and passwords are wired to it. The current instance is kept in one global
 * pointer for GetApp, GetMainFrame and GetMainSheet. Every path that replaces the document first
 * calls SaveModified. Every save first reads the pages into the image through PagesToImage, then
 * writes the file and updates the recent-file list kept in the settings.
 */
#include "app/CUploadApp.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "Version.h"
#include "widgets/AppMessageBox.h"
#include "app/AppSettings.h"
#include "app/CLogView.h"
#include "app/CLoginDlg.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"
#include "app/FileTypeRegistration.h"
#include "document/CUploadDoc.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageKestrin.h"

namespace corvane {

QString g_AppVersion;
QString g_ProductName;
QString g_LegalText;

namespace {

// Set by the constructor; cleared by the destructor only if it still points at the instance being
// destroyed.
CUploadApp* theApp = nullptr;
constexpr char kFileFilter[] = "Corvane RPS Settings (*.rps)";
// "Salvar alterações em %s?"
constexpr uint32_t IDS_SAVE_CHANGES = 7108;
constexpr int kLoginTries = 3;

} // namespace

CUploadApp* GetApp()
{
    return theApp;
}

CMainFrame* GetMainFrame()
{
    return theApp ? theApp->MainFrame() : nullptr;
}

CSheetMain* GetMainSheet()
{
    if (!theApp)
        return nullptr;
    // The sheet cached by InitInstance is preferred; before that, the frame's sheet is used.
    if (theApp->m_pMainSheet)
        return theApp->m_pMainSheet;
    CMainFrame* frame = theApp->MainFrame();
    return frame ? frame->GetSheet() : nullptr;
}

CUploadApp::CUploadApp()
    : m_ctx(std::make_unique<ProgramContext>())
    , m_doc(std::make_unique<CUploadDoc>(*m_ctx))
{
    theApp = this;
    // The model check is delegated to the frame, which may postpone it until a sheet exists.
    m_doc->m_hooks.checkModelChange = [] { CMainFrame::CheckModelChangeOrDefer(); };
}

CUploadApp::~CUploadApp()
{
    // The session works on the document's block: it ends before the document goes.
    m_ctx->sessionWorker.Halt();
    m_ctx->sessionWorker.Join();
    m_pMainSheet = nullptr;
    // The frame was built on the context and the document, so it is destroyed before both.
    // Deleting a null pointer does nothing, which covers a failed InitInstance, since the frame is
    // stored only after OnCreate succeeds.
    delete m_mainFrame.data();
    m_doc.reset();
    m_ctx.reset();
    if (theApp == this)
        theApp = nullptr;
}

CMainFrame* CUploadApp::MainFrame() const
{
    return m_mainFrame.data();
}

bool CUploadApp::Login()
{
    // Passwords that cannot be read guard every page: the program does not start.
    const std::optional<AppSettings::Passwords> read = AppSettings::PagePasswords();
    if (!read) {
        AppSettings::Report(nullptr, AppSettings::IDS_PROFILE_UNREADABLE);
        return false;
    }
    m_passwords = *read;
    const AppSettings::Passwords& passwords = m_passwords;
    // Any page without a password leaves the program open without asking.
    for (const QString& p : passwords)
        if (p.isEmpty())
            return true;
    CLoginDlg dialog;
    // Every entry counts as one of the three tries, including one of the wrong length; closing the
    // dialog ends the login at once.
    for (int attempt = 0; attempt < kLoginTries; ++attempt) {
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QString& entry = dialog.m_strPassword;
        if (entry.size() != 6) {
            AppMessageBox(nullptr, 49, QMessageBox::NoIcon);
            continue;
        }
        if (std::find(passwords.begin(), passwords.end(), entry) != passwords.end()) {
            // A password that matches any page is kept, so InitInstance can open the first page it
            // unlocks.
            m_loginEntry = entry;
            return true;
        }
        AppMessageBox(nullptr, 50, QMessageBox::NoIcon);
    }
    return false;
}

bool CUploadApp::InitInstance(const QStringList& arguments)
{
    g_AppVersion = QStringLiteral("%1.%2.%3.0")
                       .arg(CORVANE_VERSION_MAJOR)
                       .arg(CORVANE_VERSION_MINOR)
                       .arg(CORVANE_VERSION_PATCH);
    g_ProductName = QStringLiteral(CORVANE_PRODUCT_NAME);
    g_LegalText = QStringLiteral(CORVANE_LEGAL_TEXT);

    // Stays empty when no password was asked for; the start-page loop then picks the first page
    // without a password.
    m_loginEntry.clear();
    if (!Login())
        return false;

    RegisterRpsFileType(QCoreApplication::applicationFilePath());

    // The first document is made before the window; its model check waits
    // for the sheet.
    if (m_doc->OnNewDocument() != 0)
        return false;
    auto frame = std::make_unique<CMainFrame>(*m_ctx, *m_doc);
    frame->m_socketAddress = m_socketAddress;
    if (!frame->OnCreate())
        return false;
    m_mainFrame = frame.release();
    CMainFrame* main = m_mainFrame.data();

    // Nothing saved yet: the window is sized to its start page once that is chosen.
    const bool firstStart = !AppSettings::HasPlacement();
    main->RestorePlacement(AppSettings::Placement());
    main->show();

    // The module page exists before ShowPropertyFrame, because the sheet built there takes it as a
    // page.
    g_PageKestrin = new CPageKestrin;
    g_PageKestrin->SetContext(*m_ctx);
    g_PageKestrin->AttachToDocument(*m_doc);
    main->ShowPropertyFrame(g_PageKestrin);
    m_pMainSheet = GetMainSheet();
    main->GetFormView()->OnInitialUpdate();

    // Only a file to open is taken from the command line.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Skips the program's own path at index 0 and opens only the first argument that does not
        // start with '-'.
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            OpenDocumentFile(arguments[i]);
            break;
        }
    }

    if (m_pMainSheet) {
        for (int page = 0; page < kPageCount; ++page) {
            const QString& p = m_passwords[static_cast<size_t>(page)];
            // Login succeeded, so some page has an empty password or the entered one. Example: if
            // page 0 has another password and page 1 matches the entry, page 1 opens.
            if (p.isEmpty() || p == m_loginEntry) {
                m_pMainSheet->SetActivePage(page);
                break;
            }
        }
    }
    main->CreatePageSwitchBar();
    main->RefreshActivePageUi();
    if (firstStart)
        main->PlaceForFirstStart();
    QObject::connect(main->Action(ID_APP_ABOUT), &QAction::triggered, main, [this] { OnAppAbout(); });
    QObject::connect(main->Action(ID_CHANGE_PASSWORDS), &QAction::triggered, main, [this] { OnChangePasswords(); });
    QObject::connect(main->Action(ID_FILE_NEW), &QAction::triggered, main, [this] { OnFileNew(); });
    QObject::connect(main->Action(ID_FILE_OPEN), &QAction::triggered, main, [this] { OnFileOpen(); });
    QObject::connect(main->Action(ID_FILE_SAVE), &QAction::triggered, main, [this] { OnFileSave(); });
    QObject::connect(main->Action(ID_FILE_SAVE_AS), &QAction::triggered, main, [this] { OnFileSaveAs(); });
    for (int i = 0; i < AppSettings::kRecentFileCount; ++i)
        QObject::connect(main->Action(ID_FILE_MRU_FILE1 + i), &QAction::triggered, main,
                         [this, i] { OnOpenRecentFile(i); });
    main->UpdateRecentFileMenu(AppSettings::RecentFiles());
    CLogView* view = main->GetFormView();
    QObject::connect(main->Action(ID_FILE_PRINT), &QAction::triggered, view, &CLogView::OnFilePrint);
    QObject::connect(main->Action(ID_FILE_PRINT_PREVIEW), &QAction::triggered, view, &CLogView::OnFilePrintPreview);
    QObject::connect(main->Action(ID_FILE_PRINT_SETUP), &QAction::triggered, view, &CLogView::OnFilePrintSetup);
    return true;
}

bool CUploadApp::OpenDocumentFile(const QString& path)
{
    CMainFrame* main = MainFrame();
    if (const uint32_t message = m_doc->OnOpenDocument(path.toStdString())) {
        // Named, as the file may come from the command line or the recent list.
        AppMessageBox(main, LoadResQString(message) + QLatin1Char('\n') + path);
        return false;
    }
    m_doc->m_strPathName = path.toStdString();
    AddToRecentFileList(path);
    // Writing to the panel becomes possible once a settings file has loaded.
    m_ctx->commandEnables.Set({ID_WRITE_INSTALLER, ID_WRITE_MASTER}, 1);
    if (main) {
        main->GetFormView()->OnInitialUpdate();
        main->RefreshActivePageUi();
        main->UpdateTitle();
    }
    return true;
}

void CUploadApp::OnFileNew()
{
    // A cancelled or failed save of the current changes keeps the current document.
    if (!SaveModified())
        return;
    if (const uint32_t message = m_doc->OnNewDocument()) {
        AppMessageBox(MainFrame(), message);
        return;
    }
    m_doc->m_strPathName.clear();
    if (CMainFrame* main = MainFrame()) {
        main->GetFormView()->OnInitialUpdate();
        main->UpdateTitle();
    }
}

void CUploadApp::OnFileOpen()
{
    // The changes are offered for saving once a file was chosen.
    const QString path = QFileDialog::getOpenFileName(MainFrame(), QString(), QString(),
                                                      QString::fromLatin1(kFileFilter));
    // A cancelled file dialog gives an empty path, and then nothing is asked or opened.
    if (!path.isEmpty() && SaveModified())
        OpenDocumentFile(path);
}

bool CUploadApp::OnFileSave(const PanelModelData* imageModel)
{
    // A document without a path has no file yet, so the user picks one first.
    if (m_doc->m_strPathName.empty())
        return OnFileSaveAs(imageModel);
    return DoSave(QString::fromStdString(m_doc->m_strPathName.string()), imageModel);
}

bool CUploadApp::OnFileSaveAs(const PanelModelData* imageModel)
{
    // The dialog adds ".rps" itself, so its question before replacing a
    // file covers the name that is written.
    QFileDialog dialog(MainFrame(), QString(), QString(), QString::fromLatin1(kFileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("rps"));
    dialog.selectFile(GetDocumentTitle(*m_doc));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return DoSave(dialog.selectedFiles().first(), imageModel);
}

bool CUploadApp::DoSave(const QString& path, const PanelModelData* imageModel)
{
    CMainFrame* main = MainFrame();
    // The pages' values first: a refused one stops the save (its page has shown why).
    m_doc->m_data.m_pMainWnd = &m_ctx->mainFrame;
    CLogView* view = main ? main->GetFormView() : nullptr;
    // With no model given, the document's own model is used, and the save below passes code 0.
    if (!(imageModel ? PagesToImage(view, m_doc.get(), *imageModel) : PagesToImage(view, m_doc.get())))
        return false;
    if (const uint32_t message = m_doc->OnSaveDocument(path.toStdString(), imageModel ? imageModel->m_code : 0)) {
        if (message != DOC_SAVE_REFUSED) // a refused module field has shown why
            AppMessageBox(main, message);
        return false;
    }
    m_doc->m_strPathName = path.toStdString();
    // The modified flag is cleared only after both the page check and the file write succeed.
    m_doc->SetModifiedFlag(false);
    AddToRecentFileList(path);
    if (main)
        main->UpdateTitle();
    return true;
}

bool CUploadApp::SaveModified(const PanelModelData* imageModel)
{
    // An edit still open on the page on screen counts as a change.
    CommitPendingEdit();
    if (!m_doc->IsModified())
        return true;
    const QString text = QString::asprintf(LoadResQString(IDS_SAVE_CHANGES).toUtf8().constData(),
                                           GetDocumentTitle(*m_doc).toUtf8().constData());
    switch (AppMessageBox(MainFrame(), text, QMessageBox::Warning,
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)) {
    case QMessageBox::Save:
        // The answer becomes the save's result, so a refused or failed save stops the caller just
        // like Cancel.
        return OnFileSave(imageModel);
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void CUploadApp::OnOpenRecentFile(int index)
{
    QStringList files = AppSettings::RecentFiles();
    // An index past the end of the stored list is ignored before anything is asked.
    if (index < 0 || index >= files.size() || !SaveModified())
        return;
    const QString path = files[index];
    if (!OpenDocumentFile(path))
        UpdateRecentFiles([&path](QStringList& list) { list.removeAll(path); });
}

void CUploadApp::AddToRecentFileList(const QString& path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    // Moves the path to the front without duplicating it: with [a, b], opening b gives [b, a].
    UpdateRecentFiles([&full](QStringList& list) {
        list.removeAll(full);
        list.prepend(full);
    });
}

void CUploadApp::UpdateRecentFiles(const std::function<void(QStringList&)>& change)
{
    CMainFrame* main = MainFrame();
    const std::optional<QStringList> files = AppSettings::UpdateRecentFiles(change);
    // When the settings cannot be written, the error is shown and the menu keeps its old entries.
    if (!files) {
        AppSettings::Report(main, AppSettings::IDS_PROFILE_NOT_SAVED);
        return;
    }
    if (main)
        main->UpdateRecentFileMenu(*files);
}

void CUploadApp::OnAppAbout()
{
    CAboutDlg dialog(MainFrame());
    dialog.exec();
}

void CUploadApp::OnChangePasswords()
{
    const CSheetMain* sheet = GetMainSheet();
    const std::optional<AppSettings::Passwords> shown = AppSettings::PagePasswords();
    if (!shown) {
        AppSettings::Report(MainFrame(), AppSettings::IDS_PROFILE_UNREADABLE);
        return;
    }
    // The dialog is told which page is on screen, or -1 when there is no sheet.
    CNewPassDlg dialog(sheet ? sheet->GetActiveIndex() : -1, MainFrame());
    dialog.m_strPassword = *shown;
    // Only what was changed here is written: another window's changes stay.
    if (dialog.exec() == QDialog::Accepted && !AppSettings::SetPagePasswords(dialog.m_strPassword, *shown))
        AppSettings::Report(MainFrame(), AppSettings::IDS_PROFILE_NOT_SAVED);
}

} // namespace corvane
