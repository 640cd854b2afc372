#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/module/KestrinSettings.h"
#include "link/session/CUploadData.h"

namespace corvane {

// What a ".rps" settings file holds, in the order it holds it.
struct RpsContent {
    static constexpr uint8_t kMarker = 0x90;
    static constexpr size_t kUserNameField = 20;

    uint8_t modelCode = 36;
    MemoryImage image;
    std::array<std::string, kUserNameCount> userNames;
    std::string spareText;
    std::string notes;
    std::vector<std::string> eventListNames;
    std::vector<CStringArray2> eventLists;
    KestrinSettings kestrin = KestrinDefaultSettings;

    RpsContent() { image.fill(0xFF); }
};

// The largest settings file that is opened: far above a document that keeps
// many full event-log downloads. A larger one is refused unread.
inline constexpr uint64_t kMaxRpsFileSize = 32u << 20;

// The file's bytes. Lists without lines are left out; an empty line or list
// name is stored as one blank, since an empty string ends a list.
std::vector<uint8_t> StoreRps(const RpsContent& content);

// Reads a whole file into `out`: list 0 is a fresh empty current list and
// the file's lists follow it. Throws ArchiveError when the file is empty,
// is not a settings file (marker, spare byte, trailing bytes), names an
// unknown model, or ends early; `out` is then partly filled and must be
// thrown away.
void LoadRps(const uint8_t* data, size_t size, RpsContent& out);

} // namespace corvane
