#pragma once
#include <cstdint>
#include <vector>

#include "link/module/KestrinText.h"

namespace corvane {

struct ProgramContext;

// Module commands, each under g_KestrinLock, each reporting with one message
// to the module page. They return what they reported (wParam).
uint32_t KestrinLogoutThread(ProgramContext& ctx);
uint32_t KestrinPgmThread(ProgramContext& ctx, int index);
uint32_t KestrinReadSettingsThread(ProgramContext& ctx);
// settings: the record as edited (addresses in the record's order); it must
// hold at least the module's record size.
uint32_t KestrinWriteSettingsThread(ProgramContext& ctx, std::vector<uint8_t> settings);

} // namespace corvane
