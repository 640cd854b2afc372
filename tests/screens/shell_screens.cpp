// The program's own window: each page, the module page's toolbar, the
// password and about dialogs, a balloon at a refused control and the print
// preview of a two-page event list.

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QtTest/QtTest>

#include "ProgramWindow.h"
#include "ScreenRegistry.h"
#include "app/AppSettings.h"
#include "app/CLogView.h"
#include "app/CLoginDlg.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/DialogHelpers.h"
#include "pages/CPageInst.h"
#include "pages/CPageLog.h"

namespace corvane::screens {
namespace {

void FillEventList(int lines)
{
    QListWidget* list = GetMainSheet()->m_pageLog->m_eventList;
    for (int i = 0; i < lines; ++i)
        list->addItem(QStringLiteral("%1/12/2026 14:%2  Disparo zona %3")
                          .arg(10 + i % 18)
                          .arg(i % 60, 2, 10, QLatin1Char('0'))
                          .arg(1 + i % 16));
}

Screen PageScreen(int page)
{
    CMainFrame* frame = StartProgram(page);
    if (page == PAGE_EVENTS && frame)
        FillEventList(12);
    return Screen{std::unique_ptr<QWidget>(frame), {}};
}

const bool kOnline = RegisterScreen("shell-page-online", [] { return PageScreen(PAGE_ONLINE); });
const bool kMaster = RegisterScreen("shell-page-master", [] { return PageScreen(PAGE_MASTER); });
const bool kInstaller = RegisterScreen("shell-page-installer", [] { return PageScreen(PAGE_INSTALLER); });
const bool kEvents = RegisterScreen("shell-page-events", [] { return PageScreen(PAGE_EVENTS); });
const bool kModule = RegisterScreen("shell-page-module", [] { return PageScreen(PAGE_KESTRIN); });

const bool kLogin = RegisterScreen("shell-login", [] {
    auto dialog = std::make_unique<CLoginDlg>();
    dialog->m_strPassword = QStringLiteral("1234");
    dialog->UpdateData(false);
    return Screen{std::move(dialog), {}};
});

const bool kPasswords = RegisterScreen("shell-passwords", [] {
    auto dialog = std::make_unique<CNewPassDlg>(PAGE_EVENTS);
    dialog->m_strPassword = {"111111", "", "333333", "444444", ""};
    dialog->UpdateData(false);
    return Screen{std::move(dialog), {}};
});

const bool kAbout = RegisterScreen("shell-about", [] {
    // Start-up fills the version texts; the dialog is shown alone and
    // takes the hidden main window with it when it goes.
    auto dialog = std::make_unique<CAboutDlg>();
    if (CMainFrame* frame = StartProgram(PAGE_ONLINE)) {
        frame->hide();
        frame->setParent(dialog.get(), Qt::Window);
    }
    return Screen{std::move(dialog), {}};
});

const bool kBalloon = RegisterScreen("shell-balloon", [] {
    CMainFrame* frame = StartProgram(PAGE_MASTER);
    CPageInst* page = GetMainSheet()->m_pageInst;
    page->setMinimumSize(700, 1400);
    auto* edit = new QLineEdit(QStringLiteral("25:70"), page);
    SetDlgCtrlID(edit, 2020);
    edit->setGeometry(40, 1200, 120, 24);
    return Screen{std::unique_ptr<QWidget>(frame), [frame, edit] {
                      frame->GoToControl(edit, QStringLiteral("Hora inválida (00:00 a 23:59)"));
                  }};
});

const bool kPreview = RegisterScreen("shell-print-preview", [] {
    CMainFrame* frame = StartProgram(PAGE_EVENTS);
    if (!frame)
        return Screen{};
    CLogView* view = frame->GetFormView();
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    probe.setOutputFileName(QDir::temp().filePath("corvane-probe.pdf"));
    {
        QPainter painter(&probe);
        view->OnBeginPrinting(probe, painter);
    }
    FillEventList(view->Layout().linesPerPage + 1);
    auto* preview = new QPrintPreviewDialog(&view->Printer());
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, view,
                     [view](QPrinter* p) { view->PrintDocument(p); });
    preview->resize(900, 700);
    frame->hide();
    frame->setParent(preview, Qt::Window);
    // Both pages at once.
    auto* previewWidget = preview->findChild<QPrintPreviewWidget*>();
    if (previewWidget)
        previewWidget->setViewMode(QPrintPreviewWidget::AllPagesView);
    return Screen{std::unique_ptr<QWidget>(preview), [previewWidget] {
                      if (previewWidget) {
                          previewWidget->setViewMode(QPrintPreviewWidget::AllPagesView);
                          previewWidget->fitInView();
                      }
                  }};
});

} // namespace
} // namespace corvane::screens
