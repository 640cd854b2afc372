#pragma once
#include <algorithm>
#include <cstdint>

#include "model/AddressRecords.h"
#include "model/PanelModel.h"

namespace corvane {

// The user code records start at ee_user_codes, 6 bytes each. The record
// behind the last one (entry 214 of the layouts that have it) moves with the
// user count, which the panel may report at login.
constexpr int kUserRecordSize = 6;

constexpr uint16_t UserTailAddress(int users)
{
    const int n = std::clamp(users, 1, kMaxUsers);
    return static_cast<uint16_t>(ee_user_codes.address + (n - 1) * kUserRecordSize);
}

// Puts entry 214 behind the last user record of `users` users, when the
// layout has that entry. Nothing else of the layout depends on the user
// count, so the map then equals a fresh layout for that count. Returns true
// when the entry moved.
inline bool FitMapToUserCount(EepromMap& map, int users)
{
    if (!map.IsPresent(214))
        return false;
    const eeloc_t fitted{UserTailAddress(users), 16};
    if (map[214] == fitted)
        return false;
    map[214] = fitted;
    return true;
}

} // namespace corvane
