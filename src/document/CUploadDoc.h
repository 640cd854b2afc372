#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "link/session/CUploadData.h"
#include "link/module/KestrinSettings.h"
#include "link/session/ProgramContext.h"

namespace corvane {

// Opening or a new document is refused while a panel session runs: the
// worker reads and writes the image, the map and the model meanwhile.
constexpr uint32_t IDS_DOCUMENT_BUSY = 7107;
// A page refused a field and has shown why: no further message.
constexpr uint32_t DOC_SAVE_REFUSED = 0xFFFFFFFFu;

// What the windows add to the document's file steps. Each may be empty.
struct DocumentHooks {
    // The module page's record, taken from its controls first, for a save;
    // empty when the page refused a field (it has shown why).
    std::function<std::optional<KestrinSettings>()> storeKestrinSettings;
    // Hands a loaded record to the module page, which shows it.
    std::function<void(const KestrinSettings&)> loadKestrinSettings;
    // The main frame's check that rebuilds the pages' model-dependent lists
    // when the model differs from the one they were built for.
    std::function<void()> checkModelChange;
};

// The program's one document: the programming data in its session block,
// and the new, open and save steps of the settings file.
class CUploadDoc {
public:
    explicit CUploadDoc(ProgramContext& ctx);
    ~CUploadDoc();

    CUploadData m_data;
    DocumentHooks m_hooks;
    // The file the document was last opened from or saved to; empty when new.
    std::filesystem::path m_strPathName;
    // Changed since it was last opened, saved or made new: a page edit or a
    // download that changed the working image.
    bool IsModified() const { return m_data.m_imageModified.load() != 0; }
    void SetModifiedFlag(bool modified = true) { m_data.m_imageModified = modified ? 1 : 0; }
    // The module settings the file carries while no module page is attached.
    KestrinSettings m_kestrinSettings = KestrinDefaultSettings;

    // Model 36 with its factory defaults. Returns 0, or IDS_DOCUMENT_BUSY
    // (nothing changed) while a panel session runs on this document.
    uint32_t OnNewDocument();
    // A connected panel of another model: the map of the model the login
    // reported and its factory defaults, in one hold of the image lock (a
    // transfer step never sees the new map with the old image). For the main
    // window's handling of the model report; allowed during a session.
    void ResetToPanelModel();
    // Reads a settings file. Returns 0, or the id of the message that says
    // why the file was refused (IDS_DOCUMENT_BUSY while a panel session
    // runs); a refused file changes nothing.
    uint32_t OnOpenDocument(const std::filesystem::path& path);
    // Writes the settings file through a temporary file, so a failed save
    // leaves the old file whole. Returns 0, IDS_FILE_SAVE_FAILED, or
    // DOC_SAVE_REFUSED (nothing written) when the module page refused a field. Allowed
    // during a session: the file holds the image as it was before or after
    // one download step. (The pages are not stored first while a download
    // runs: they still show the image from before it.)
    // `modelCode` (when not 0) is the model the image was built for, stored
    // in place of the current one (a panel of another model has just
    // replaced it and the document is saved as it was).
    uint32_t OnSaveDocument(const std::filesystem::path& path, uint8_t modelCode = 0);

    // The file's bytes for the document as it is now; empty when the module
    // page refused a field.
    std::optional<std::vector<uint8_t>> StoreToBytes(uint8_t modelCode = 0);
    // Replaces the document from a file's bytes, all or nothing: the file is
    // read into a fresh object first and taken over only when it read whole.
    uint32_t LoadFromBytes(const uint8_t* data, size_t size);

    ProgramContext& Context() { return m_ctx; }

    // ---- Operations ----
    // Saves the write enables, then disables every command that starts or
    // needs a panel or module exchange (Stop and the module connects stay).
    void DisableCommands();
    // The last steps of an operation start, after the pages were stored:
    // the main window hears the panel is busy (before the worker can see
    // the code); a session is started with `op` as its first operation, or
    // a running one is given it. A session that is ending refuses it with a
    // message.
    void StartPreparedOperation(int op);
    // An online command to the session that is online: busy status, then
    // the code with the argument last stored.
    void PostOnlineCommand(int op);
    // The online page's commands (partition 1 or 2, 0-based rows).
    void ArmPartition(int partition);
    void CancelAutoArm(int partition);
    void DisarmPartition(int partition);
    void BypassZone(int zone);
    void UnbypassZone(int zone);
    void SetPanelClock();
    void ToggleChime();
    void SwitchPgm(int row);
    // The argument given with the last online command (the session takes it with the code).
    int m_nCommandArg = 0;
    // The options the next event-log download takes (the event page sets them).
    EventDownloadOptions m_eventOptions;

    // ---- Commands given from the windows (app/DocumentCommands.cpp) ----
    // Stores the pages into the image and records where the session posts;
    // only then disables the commands. False (nothing changed) when a page
    // value was refused; the page has shown why.
    bool PrepareOperation();
    // The first half of that: the pages stored, nothing disabled.
    bool StorePagesForOperation();
    // Stores the pages, then (as one step against a session's end) disables
    // the commands and hands `op` over; a session that is ending refuses it
    // with a message and nothing changes.
    void StartOperation(int op);
    void StartModuleOpening(int mode);
    void OnConnect();
    void OnCallMe();
    void OnWaitCallback();
    void OnAbort();
    void OnReadInstaller();
    void OnWriteInstaller();
    void OnReadMaster();
    void OnWriteMaster();
    void OnReadEvents();
    void OnConnectKestrin();
    void OnCallMeKestrin();
    void OnReadKestrin();
    void OnWriteKestrin();
    void OnFirmwareUpdate();
    void OnConnectionOptions();

private:
    ProgramContext& m_ctx;
};

} // namespace corvane
