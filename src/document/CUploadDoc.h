#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "link/session/CUploadData.h"
#include "link/module/KestrinSettings.h"
#include "link/session/ProgramContext.h"

namespace corvane {

// Opening or a new document is refused while a panel session runs: the
// worker reads and writes the image, the map and the model meanwhile.
constexpr uint32_t IDS_DOCUMENT_BUSY = 7107;

// What the windows add to the document's file steps. Each may be empty.
struct DocumentHooks {
    // The module page's record, taken from its controls first, for a save.
    std::function<KestrinSettings()> storeKestrinSettings;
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

    CUploadData m_data;
    DocumentHooks m_hooks;
    // The file the document was last opened from or saved to; empty when new.
    std::filesystem::path m_strPathName;
    // Changed since it was last opened, saved or made new.
    bool m_bModified = false;
    // The module settings the file carries while no module page is attached.
    KestrinSettings m_kestrinSettings = KestrinDefaultSettings;

    // Model 36 with its factory defaults. Returns 0, or IDS_DOCUMENT_BUSY
    // (nothing changed) while a panel session runs on this document.
    uint32_t OnNewDocument();
    // Reads a settings file. Returns 0, or the id of the message that says
    // why the file was refused (IDS_DOCUMENT_BUSY while a panel session
    // runs); a refused file changes nothing.
    uint32_t OnOpenDocument(const std::filesystem::path& path);
    // Writes the settings file through a temporary file, so a failed save
    // leaves the old file whole. Returns 0 or IDS_FILE_SAVE_FAILED. Allowed
    // during a session: the file holds the image as it was before or after
    // one download step. (The pages are not stored first while a download
    // runs: they still show the image from before it.)
    // `modelCode` (when not 0) is the model the image was built for, stored
    // in place of the current one (a panel of another model has just
    // replaced it and the document is saved as it was).
    uint32_t OnSaveDocument(const std::filesystem::path& path, uint8_t modelCode = 0);

    // The file's bytes for the document as it is now.
    std::vector<uint8_t> StoreToBytes(uint8_t modelCode = 0);
    // Replaces the document from a file's bytes, all or nothing: the file is
    // read into a fresh object first and taken over only when it read whole.
    uint32_t LoadFromBytes(const uint8_t* data, size_t size);

    ProgramContext& Context() { return m_ctx; }

private:
    ProgramContext& m_ctx;
};

} // namespace corvane
