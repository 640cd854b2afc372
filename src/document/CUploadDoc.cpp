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

namespace corvane {

CUploadDoc::CUploadDoc(ProgramContext& ctx) : m_ctx(ctx) {}

uint32_t CUploadDoc::OnNewDocument()
{
    {
        std::lock_guard<std::mutex> lock(m_data.m_imageLock);
        if (m_data.m_workerRunning.load())
            return IDS_DOCUMENT_BUSY;
        m_ctx.g_PanelModel.SetModel(kDefaultModelCode);
        BuildEepromMap(m_ctx.g_PanelModel, m_data);
        ResetToDefaults(m_ctx.g_PanelModel, m_data);
    }
    if (m_hooks.checkModelChange)
        m_hooks.checkModelChange();
    return 0;
}

std::vector<uint8_t> CUploadDoc::StoreToBytes(uint8_t modelCode)
{
    auto content = std::make_unique<RpsContent>();
    {
        // The model, the image and the names as one state: before or after
        // a download step, never inside one.
        std::lock_guard<std::mutex> lock(m_data.m_imageLock);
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
    content->kestrin = m_hooks.storeKestrinSettings ? m_hooks.storeKestrinSettings() : m_kestrinSettings;
    return StoreRps(*content);
}

uint32_t CUploadDoc::LoadFromBytes(const uint8_t* data, size_t size)
{
    if (m_data.m_workerRunning.load())
        return IDS_DOCUMENT_BUSY;
    auto fresh = std::make_unique<RpsContent>();
    try {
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
        BuildEepromMap(m_ctx.g_PanelModel, m_data);
    }
    if (m_hooks.checkModelChange)
        m_hooks.checkModelChange();

    if (m_hooks.loadKestrinSettings)
        m_hooks.loadKestrinSettings(fresh->kestrin);
    else
        m_kestrinSettings = fresh->kestrin;
    return 0;
}

uint32_t CUploadDoc::OnOpenDocument(const std::filesystem::path& path)
{
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes)
        return IDS_FILE_OPEN_FAILED;
    return LoadFromBytes(bytes->data(), bytes->size());
}

uint32_t CUploadDoc::OnSaveDocument(const std::filesystem::path& path, uint8_t modelCode)
{
    const std::vector<uint8_t> bytes = StoreToBytes(modelCode);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return WriteFileAtomically(path, view) ? 0 : IDS_FILE_SAVE_FAILED;
}

} // namespace corvane
