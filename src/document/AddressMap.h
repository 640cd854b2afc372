#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "link/session/CUploadData.h"
#include "model/PanelModel.h"

namespace corvane {

// Panel RAM addresses and bit positions used by the online commands, the
// login and the status decoders; 0xFF is undefined. The same for every model.
extern const std::array<uint8_t, kRamLocationCount> RamLocationTable;

// The three parameter layouts.
enum class MapLayout { A, B, C };
MapLayout LayoutOf(const PanelModelData& model);

// Image byte 0 that marks a model's layout (0xAB to 0xAF).
uint8_t LayoutMarker(uint8_t modelCode);

// The address map of a model, laid out from its code and user count.
EepromMap LayOutEepromMap(const PanelModelData& model);

// The report-code bytes whose 4x2 code is one hexadecimal digit (18).
std::vector<eeloc_t> NibbleCodeLocationsOf(const EepromMap& map);

// Lays out the document for the model that `model` holds now: image byte 0,
// the RAM location table, the address map and the model's report-code
// locations, in that order. Touches nothing else. The model is read once.
void BuildEepromMap(PanelModel& model, CUploadData& data);

} // namespace corvane
