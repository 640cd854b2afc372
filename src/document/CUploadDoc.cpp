/*
 * Holds the program's one document, whose session block m_data is shared with the panel worker
 * under m_imageLock and m_eventListLock. The file steps copy data between m_data and an
 * RpsContent, encoded by StoreRps and decoded by LoadRps. A load is parsed completely before
 * anything in m_data changes, and it is refused while m_workerRunning is set. Operation codes go
 * to sessionWorker.Start, or to the session that already runs. The DocumentHooks let the windows
 * add their own steps; each hook is called only when it is set.
 */
#include "document/CUploadDoc.h"

#include <memory>
#include <mutex>
#include <string_view>

#include "document/AddressMap.h"
#include "document/Archive.h"
#include "document/FactoryDefaults.h"
#include "document/RpsFile.h"
#include "document/SafeFile.h"
#include "link/operations/EventLists.h"
#include "platform/Messages.h"

namespace corvane {

CUploadDoc::CUploadDoc(ProgramContext& ctx) : m_ctx(ctx)
{
    m_ctx.commandEnables.Reset();
    m_data.m_workerRunning = 0;
}

CUploadDoc::~CUploadDoc() = default;

void CUploadDoc::DisableCommands()
{
    CommandEnables& e = m_ctx.commandEnables;
    // The write enables are kept in the saved fields before the Set below turns them off.
    e.savedWriteInstaller = e.Get(ID_WRITE_INSTALLER);
    e.savedWriteMaster = e.Get(ID_WRITE_MASTER);
    e.Set({ID_CONNECT, ID_CALLME, ID_WAIT_CALLBACK, ID_WRITE_INSTALLER, ID_READ_INSTALLER, ID_READ_MASTER,
           ID_WRITE_MASTER, ID_READ_EVENTS, ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE, ID_FILE_PRINT,
           ID_FILE_PRINT_PREVIEW},
          0);
}

void CUploadDoc::StartPreparedOperation(int op)
{
    if (MessageTarget* window = m_data.m_pMainWnd.load())
        window->Send(WM_PANEL_STATUS, STATUS_BUSY, 0);
    // A true result means a new session took `op`. Otherwise a session already exists, and the
    // code is handed to it below.
    if (m_ctx.sessionWorker.Start(m_data, op, m_eventOptions))
        return;
    // A session runs: it takes the code when idle (or queues it during the
    // login); a running operation keeps going and the code is dropped.
    if (op == OP_READ_EVENTS)
        m_data.SetReadEvents(m_eventOptions);
    else if (op != OP_NONE)
        m_data.SetOperation(op);
    // The message is posted, not sent, so this returns without waiting for the window.
    if (op != OP_NONE && !m_data.OperationsOpen())
        PostMessageTo(m_data.m_pMainWnd.load(), WM_SHOW_MESSAGE, kOperationNotRunText, 0);
}

void CUploadDoc::PostOnlineCommand(int op)
{
    if (MessageTarget* window = m_data.m_pMainWnd.load())
        window->Send(WM_PANEL_STATUS, STATUS_BUSY, 0);
    // The session takes the argument together with the code, so every command below stores
    // m_nCommandArg first.
    m_data.SetOperation(op, m_nCommandArg);
}

void CUploadDoc::ArmPartition(int partition)
{
    m_nCommandArg = partition;
    PostOnlineCommand(OP_ARM);
}

void CUploadDoc::CancelAutoArm(int partition)
{
    m_nCommandArg = partition;
    PostOnlineCommand(OP_CANCEL_AUTOARM);
}

void CUploadDoc::DisarmPartition(int partition)
{
    m_nCommandArg = partition;
    PostOnlineCommand(OP_DISARM);
}

void CUploadDoc::BypassZone(int zone)
{
    m_nCommandArg = zone;
    PostOnlineCommand(OP_BYPASS_ZONE);
}

void CUploadDoc::UnbypassZone(int zone)
{
    m_nCommandArg = zone;
    PostOnlineCommand(OP_UNBYPASS_ZONE);
}

void CUploadDoc::SetPanelClock()
{
    // No argument is set here, so whatever m_nCommandArg holds from the last command goes with the
    // code.
    PostOnlineCommand(OP_SET_DATETIME);
}

void CUploadDoc::ToggleChime()
{
    PostOnlineCommand(OP_TOGGLE_CHIME);
}

void CUploadDoc::SwitchPgm(int row)
{
    m_nCommandArg = row;
    PostOnlineCommand(OP_PGM);
}

uint32_t CUploadDoc::OnNewDocument()
{
    {
        // The busy check, the model change and the rebuild all happen in one hold of the image
        // lock.
        std::lock_guard<std::mutex> lock(m_data.m_imageLock);
        if (m_data.m_workerRunning.load())
            return IDS_DOCUMENT_BUSY;
        m_ctx.g_PanelModel.SetModel(kDefaultModelCode);
        BuildEepromMap(m_ctx.g_PanelModel, m_data);
        ResetToDefaults(m_ctx.g_PanelModel, m_data);
    }
    // The hook runs after the lock is released.
    if (m_hooks.checkModelChange)
        m_hooks.checkModelChange();
    return 0;
}

void CUploadDoc::ResetToPanelModel()
{
    std::lock_guard<std::mutex> lock(m_data.m_imageLock);
    BuildEepromMap(m_ctx.g_PanelModel, m_data);
    ResetToDefaults(m_ctx.g_PanelModel, m_data);
}

std::optional<std::vector<uint8_t>> CUploadDoc::StoreToBytes(uint8_t modelCode)
{
    // The module page first: a field it refuses stops the save before anything is gathered.
    std::optional<KestrinSettings> kestrin = m_kestrinSettings;
    if (m_hooks.storeKestrinSettings) {
        kestrin = m_hooks.storeKestrinSettings();
        if (!kestrin)
            return std::nullopt;
    }
    auto content = std::make_unique<RpsContent>();
    {
        // The model, the image and the names as one state: before or after
        // a download step, never inside one.
        std::lock_guard<std::mutex> lock(m_data.m_imageLock);
        // A modelCode of 0 means the current model. For example, 0 stores g_PanelModel.Code(),
        // while 36 stores 36.
        content->modelCode = modelCode ? modelCode : m_ctx.g_PanelModel.Code();
        content->image = m_data.m_image;
        content->userNames = m_data.m_userNames;
        content->spareText = m_data.m_spareText;
        content->notes = m_data.m_notes;
    }
    {
        std::lock_guard<std::mutex> lock(m_data.m_eventListLock);
        content->eventListNames = m_data.m_eventListNames;
        content->eventLists = m_data.m_eventLists;
    }
    // Here kestrin always holds a value: either the starting copy, or the hook's result, which was
    // checked above.
    content->kestrin = *kestrin;
    return StoreRps(*content);
}

uint32_t CUploadDoc::LoadFromBytes(const uint8_t* data, size_t size)
{
    // An early refusal before parsing; the check is repeated under the lock below.
    if (m_data.m_workerRunning.load())
        return IDS_DOCUMENT_BUSY;
    auto fresh = std::make_unique<RpsContent>();
    try {
        // LoadRps fills only `fresh`, so an ArchiveError leaves m_data untouched and its message
        // id is returned.
        LoadRps(data, size, *fresh);
    } catch (const ArchiveError& e) {
        return e.MessageId();
    }

    {
        std::lock_guard<std::mutex> lock(m_data.m_imageLock);
        // A session may have started while the file was read.
        if (m_data.m_workerRunning.load())
            return IDS_DOCUMENT_BUSY;
        // The file read whole: take it over. Nothing below can fail.
        m_data.m_image = fresh->image;
        m_data.m_userNames = std::move(fresh->userNames);
        m_data.m_spareText = std::move(fresh->spareText);
        m_data.m_notes = std::move(fresh->notes);
        // The next download's lines go to the top of the loaded current list.
        ReplaceEventLists(m_data, std::move(fresh->eventListNames), std::move(fresh->eventLists));
        // The model last: its layout rewrites image byte 0.
        m_ctx.g_PanelModel.SetModel(fresh->modelCode);
        // The map is rebuilt only after SetModel, so it matches the newly loaded model.
        BuildEepromMap(m_ctx.g_PanelModel, m_data);
    }
    if (m_hooks.checkModelChange)
        m_hooks.checkModelChange();

    // A record goes to the module page when one is attached; otherwise the document keeps it for
    // the next save.
    if (m_hooks.loadKestrinSettings)
        m_hooks.loadKestrinSettings(fresh->kestrin);
    else
        m_kestrinSettings = fresh->kestrin;
    return 0;
}

uint32_t CUploadDoc::OnOpenDocument(const std::filesystem::path& path)
{
    ReadRefusal why = ReadRefusal::None;
    // A file over kMaxRpsFileSize is reported as the wrong format. Any other read failure is
    // reported as an open failure.
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxRpsFileSize, &why);
    if (!bytes)
        return why == ReadRefusal::TooLarge ? IDS_FILE_WRONG_FORMAT : IDS_FILE_OPEN_FAILED;
    return LoadFromBytes(bytes->data(), bytes->size());
}

uint32_t CUploadDoc::OnSaveDocument(const std::filesystem::path& path, uint8_t modelCode)
{
    const std::optional<std::vector<uint8_t>> bytes = StoreToBytes(modelCode);
    // The page has already shown why it refused, so nothing more is reported.
    if (!bytes)
        return DOC_SAVE_REFUSED;
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The bytes are passed as text only to suit the write function; no conversion takes place.
    return WriteFileAtomically(path, view) ? 0 : IDS_FILE_SAVE_FAILED;
}

} // namespace corvane
