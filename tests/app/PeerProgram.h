#pragma once
// The whole program from its own start-up, its connection file naming the
// simulated module (with its panel and callback server) on 127.0.0.1, with
// helpers that give its commands as a user does: toolbar clicks, the
// connection dialog's "Conectar".
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/ConnectionDialogs.h"
#include "pages/CPageInst.h"
#include "pages/CPageMaster.h"
#include "pages/CUpdateDlg.h"
#include "document/CUploadDoc.h"
#include "link/session/ProgramContext.h"
#include "peer/CallbackServer.h"
#include "peer/SimulatedModule.h"
#include "peer/SimulatedPanel.h"
#include "support/SessionRig.h"

namespace shelltest {

constexpr int kPeerWaitMs = 20000; // a loaded machine may be slow, a passing run is not
// Sanitizer builds run several times slower.
#ifdef __SANITIZE_ADDRESS__
constexpr int kSanitizerSlowdown = 4;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

// Connection settings that name the simulated module (its password,
// account and the panel's IDs) on 127.0.0.1.
inline corvane::ConnectionGlobals PeerConnection(corvane::peer::SimulatedModule& module,
                                                 const corvane::peer::SimulatedPanel& panel)
{
    corvane::ConnectionGlobals settings;
    settings.g_LocalPort = 0;
    settings.g_PanelAddress = INADDR_LOOPBACK;
    settings.g_PanelPort = module.Port();
    settings.g_Password = module.options().password;
    settings.g_Account = module.options().account;
    settings.g_UseDefaultIds = 0;
    settings.g_PanelId = panel.GetIdentity().panelId;
    settings.g_PcId = panel.GetIdentity().pcId;
    return settings;
}

// The panel holds a whole programming the pages accept: the document's (the
// factory one), the panel's own IDs on page 4 kept.
inline void GiveProgramming(corvane::peer::SimulatedPanel& panel, const std::array<uint8_t, 65536>& image)
{
    std::array<uint8_t, 65536> memory = panel.Memory();
    std::copy(image.begin(), image.begin() + corvane::ee_page4_base.address, memory.begin());
    std::copy(image.begin() + corvane::ee_page4_end.address, image.end(), memory.begin() + corvane::ee_page4_end.address);
    panel.SetMemory(memory);
}

// Holds a peer's or the program's thread at a chosen moment: the thread
// calls Hold (it waits there, at most 10 s), the test waits until it is
// held, acts, and releases it.
class Gate {
public:
    void Arm()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = m_released = false;
    }
    void Hold()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_held = true;
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_released; });
    }
    // The window goes on meanwhile.
    bool WaitHeld(int ms = kPeerWaitMs)
    {
        return QTest::qWaitFor(
            [this] {
                std::lock_guard<std::mutex> lock(m_lock);
                return m_held;
            },
            ms);
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

class PeerProgram {
public:
    PeerProgram()
    {
        module.SetPanel(panel);
        QVERIFY(module.Start());
        QVERIFY(callback.Start());
        corvane::ConnectionGlobals settings = PeerConnection(module, *panel);
        settings.g_CallbackServer = "127.0.0.1";
        settings.g_CallbackPort = callback.Port();
        settings.g_UpdateServer = "127.0.0.1";
        settings.g_UpdatePort = 9; // nothing answers there: the module reports no server
        QCOMPARE(corvane::SaveConnectionConfig(corvane::g_ConfigPath, settings), 0u);

        app = std::make_unique<corvane::CUploadApp>();
        app->m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(app->InitInstance({QStringLiteral("CorvaneRPS")}));
        corvane::ProgramContext& c = app->Context();
        c.timeouts = corvane::testing::SessionTimeouts(corvane::testing::SessionRig::kDefaultDivisor);
        // The call-me request names the port the socket is bound to.
        c.connection.g_LocalPort = c.g_Socket.LocalPort();
        frame = app->MainFrame();
        QVERIFY(frame && corvane::GetMainSheet() && frame->HasSocket());
        module.SetProgramPort(c.g_Socket.LocalPort());
        // What is read can be stored and written again.
        GiveProgramming(*panel, app->Document().m_data.m_image);
        panel->SetObserver([this](const corvane::peer::Bytes& f) {
            {
                std::lock_guard<std::mutex> lock(m_framesLock);
                m_frames.push_back(f);
                if (IsStatusReply(f) ? !std::exchange(m_holdAtStatusReply, false) : ++m_operationFrames != m_holdAt)
                    return;
            }
            // The module waits here (nothing it relays goes on) until Release.
            m_hold.Hold();
        });
        module.SetObserver([this](const corvane::peer::ProgramDatagram& d) {
            uint8_t command = d.header.command;
            if (command != 0 && m_holdCommand.compare_exchange_strong(command, 0))
                m_moduleHold.Hold(); // the module answers nothing meanwhile
        });
        ok = true;
    }
    ~PeerProgram()
    {
        Release();
        panel->SetObserver(nullptr);
        module.SetObserver(nullptr);
        app.reset();
        callback.Stop();
        module.Stop();
    }

    corvane::ProgramContext& ctx() { return app->Context(); }
    corvane::CSheetMain* sheet() { return corvane::GetMainSheet(); }

    void ClickPage(int page)
    {
        QWidget* button = frame->PageBar()->widgetForAction(frame->Action(corvane::ID_PAGE_ONLINE + page));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(frame->GetActivePageIndex(), page);
    }
    // The main toolbar's button that gives `command` on the page on screen.
    QToolButton* Button(int command)
    {
        for (int i = 0; i < corvane::CMainFrame::kButtonCount; ++i)
            if (QToolButton* b = frame->ToolbarButton(i); b && frame->IsToolbarButtonVisible(i) &&
                                                          b->defaultAction()->data().toInt() == command)
                return b;
        return nullptr;
    }
    void Click(int command)
    {
        QToolButton* b = Button(command);
        QVERIFY2(b, qPrintable(QString::number(command)));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The next connection dialog is answered with "Conectar".
    void AnswerConnect()
    {
        answers.Add([](QWidget* dialog) {
            QVERIFY(qobject_cast<corvane::ConnectionDlg*>(dialog));
            QTest::mouseClick(corvane::GetDlgItemAs<QPushButton>(dialog, corvane::ConnectionDlg::IDC_CONNECT),
                              Qt::LeftButton);
        });
    }

    // The page a command is given on.
    static int PageOf(int command)
    {
        using namespace corvane;
        switch (command) {
        case ID_READ_INSTALLER:
        case ID_WRITE_INSTALLER: return PAGE_INSTALLER;
        case ID_READ_MASTER:
        case ID_WRITE_MASTER: return PAGE_MASTER;
        case ID_READ_EVENTS: return PAGE_EVENTS;
        default: return PAGE_ONLINE;
        }
    }
    // Starts `command` as a user does from the page it belongs to.
    void Give(int command)
    {
        ClickPage(PageOf(command));
        if (command == corvane::ID_CONNECT)
            AnswerConnect();
        QTRY_VERIFY_WITH_TIMEOUT(Button(command) && Button(command)->isEnabled(), kPeerWaitMs);
        Click(command);
    }
    // A programming opened from a file can be written with no session yet.
    void OpenProgrammingFile()
    {
        const QString path = sandbox.Path("site.rps");
        QVERIFY(app->DoSave(path));
        QVERIFY(app->OpenDocumentFile(path));
    }

    // The module link opened from the module page (its page on screen after).
    bool OpenModuleLink()
    {
        ClickPage(corvane::PAGE_KESTRIN);
        AnswerConnect();
        Click(corvane::ID_CONNECT_KESTRIN);
        return QTest::qWaitFor([this] { return frame->ModuleStatusText() == QStringLiteral("Conectado"); },
                               kPeerWaitMs) &&
               module.WaitLinkUp(std::chrono::seconds(5));
    }
    // A panel session online and idle (the online page on screen).
    bool GoOnline()
    {
        ClickPage(corvane::PAGE_ONLINE);
        AnswerConnect();
        Click(corvane::ID_CONNECT);
        return QTest::qWaitFor(
            [this] {
                return frame->PanelStatusText() == QStringLiteral("Conectado") &&
                       frame->Action(corvane::ID_READ_INSTALLER)->isEnabled();
            },
            kPeerWaitMs);
    }

    // The panel frames that took part in operations (its status replies left out).
    std::vector<corvane::peer::Bytes> OperationFrames()
    {
        std::lock_guard<std::mutex> lock(m_framesLock);
        std::vector<corvane::peer::Bytes> out;
        for (const auto& f : m_frames)
            if (!IsStatusReply(f))
                out.push_back(f);
        return out;
    }

    // The module holds the `later`th operation frame from now (it reaches
    // the panel, whose answer waits) until Release: the program is caught
    // at that moment of its exchange.
    void HoldAtOperationFrame(size_t later)
    {
        m_hold.Arm();
        std::lock_guard<std::mutex> lock(m_framesLock);
        m_holdAt = m_operationFrames + later;
    }
    // The same with the program's next reply to a status frame: an idle
    // session takes its next frame (and an operation given meanwhile) only
    // after Release.
    void HoldAtStatusReply()
    {
        m_hold.Arm();
        std::lock_guard<std::mutex> lock(m_framesLock);
        m_holdAtStatusReply = true;
    }
    bool WaitHeld(int ms = kPeerWaitMs) { return m_hold.WaitHeld(ms); }
    // The module holds the program's next datagram with this command as it
    // arrives (a logout's end of session: the logout waits for its answer)
    // until Release.
    void HoldAtModuleCommand(uint8_t command)
    {
        m_moduleHold.Arm();
        m_holdCommand = command;
    }
    bool WaitModuleHeld(int ms = kPeerWaitMs) { return m_moduleHold.WaitHeld(ms); }
    // Both holds.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_framesLock);
            m_holdAt = 0;
            m_holdAtStatusReply = false;
        }
        m_holdCommand = 0;
        m_hold.Release();
        m_moduleHold.Release();
    }

    Sandbox sandbox;
    corvane::peer::SimulatedModule module;
    std::shared_ptr<corvane::peer::SimulatedPanel> panel = std::make_shared<corvane::peer::SimulatedPanel>();
    corvane::peer::CallbackServer callback{module};
    std::unique_ptr<corvane::CUploadApp> app;
    corvane::CMainFrame* frame = nullptr;
    ModalAnswers answers;
    bool ok = false;

private:
    static bool IsStatusReply(const corvane::peer::Bytes& f) { return f.empty() || f[0] == 0xE3; }

    std::mutex m_framesLock;
    std::vector<corvane::peer::Bytes> m_frames;
    size_t m_operationFrames = 0;
    size_t m_holdAt = 0; // 0: none
    bool m_holdAtStatusReply = false;
    Gate m_hold;
    std::atomic<uint8_t> m_holdCommand{0}; // 0: none
    Gate m_moduleHold;
};

// The window as it is with no link at all: both panes "Disconectado", the
// connect commands, New and Open usable, Stop and the module commands not,
// the pages take edits and the window may close.
inline QString OfflineFault(PeerProgram& p)
{
    using namespace corvane;
    CMainFrame* f = p.frame;
    if (f->PanelStatusText() != QStringLiteral("Disconectado"))
        return "panel pane " + f->PanelStatusText();
    if (f->ModuleStatusText() != QStringLiteral("Disconectado"))
        return "module pane " + f->ModuleStatusText();
    for (int id : {int(ID_CONNECT), int(ID_CALLME), int(ID_WAIT_CALLBACK), int(ID_CONNECT_KESTRIN),
                   int(ID_CALLME_KESTRIN), int(ID_FILE_NEW), int(ID_FILE_OPEN)})
        if (!f->Action(id)->isEnabled())
            return QString("command %1 off").arg(id);
    if (f->Action(ID_ABORT)->isEnabled())
        return "Stop on";
    for (int id : {int(ID_READ_KESTRIN), int(ID_WRITE_KESTRIN), int(ID_FIRMWARE_UPDATE)})
        if (f->Action(id)->isEnabled())
            return QString("command %1 on").arg(id);
    if (!p.sheet()->m_pageInst->isEnabled() || !p.sheet()->m_pageMaster->isEnabled())
        return "pages take no edit";
    if (!f->CanClose())
        return "the window may not close";
    return {};
}

// A push button of a dialog clicked by its id.
inline void ClickButton(QWidget* dialog, int id)
{
    QTest::mouseClick(corvane::GetDlgItemAs<QPushButton>(dialog, id), Qt::LeftButton);
}

// The firmware update started from its dialog ("Iniciar"), the dialog closed
// once the download shows progress: empty, or what went wrong.
inline QString StartUpdateFromItsDialog(PeerProgram& p)
{
    using corvane::CUpdateDlg;
    QString fault = "the dialog did not open";
    p.answers.AddFor<CUpdateDlg>([&fault](CUpdateDlg* dlg) {
        auto close = qScopeGuard([dlg] { ClickButton(dlg, CUpdateDlg::IDC_CLOSE); });
        ClickButton(dlg, CUpdateDlg::IDC_START);
        fault = QTest::qWaitFor([dlg] { return dlg->m_progress->value() > 0; }, kPeerWaitMs) ? QString() : "no download";
    });
    p.Click(corvane::ID_FIRMWARE_UPDATE);
    return fault;
}

} // namespace shelltest
