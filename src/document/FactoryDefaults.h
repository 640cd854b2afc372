#pragma once
#include <cstdint>

#include "link/session/CUploadData.h"
#include "model/PanelModel.h"

namespace corvane {

// Built-in identification and codes of a panel fresh from the factory. The
// IDs match the connection default, so a new document logs in to a new panel.
constexpr uint16_t kDefaultPanelId = 0x8264;
constexpr uint16_t kDefaultPcId = 0x8264;
constexpr uint8_t kDefaultInstallerCode[3] = {0x90, 0x90, 0x00}; // 9090
constexpr uint8_t kDefaultMasterCode[3] = {0x12, 0x34, 0x00};    // 1234

// Gives the document the factory programming of the model that `model`
// holds now: one empty event list "Lista atual", no user names, notes or
// spare text, and the model's default working image. The caller has laid
// out the address map for that model first. The map, the RAM locations, the
// model and the other two images stay as they are.
void ResetToDefaults(const PanelModel& model, CUploadData& data);

// The image part of the above, on its own.
void WriteDefaultImage(const PanelModelData& model, const EepromMap& map, MemoryImage& image);

} // namespace corvane
