#pragma once
#include <cstdint>
#include <string>

namespace corvane {

// The clock an event-log download rebuilds from the panel clock and steps
// back, event by event, newest first.
struct EventClock {
    uint16_t year = 0;
    uint16_t month = 0;  // 0 = January; the panel may send anything
    uint32_t minute = 0; // minute of the month: (day - 1) * 1440 + hour * 60 + minute
};

// What the event texts depend on from the panel model (g_PanelModel).
struct EventTextModel {
    int users = 0;             // PanelModel::m_nUsers
    int zones = 0;             // PanelModel::m_nZones
    int keypads = 0;           // PanelModel::m_nKeypads
    uint8_t code = 0;          // PanelModel::m_code
    bool sixteenZone = false;  // PanelModel::IsSixteenZoneModel()
};

// Event codes with a meaning of their own: w carries a clock value.
constexpr uint8_t EVENT_SET_YEAR_MONTH = 253;
constexpr uint8_t EVENT_SET_MINUTE = 254;
constexpr uint8_t EVENT_CLOCK_ADJUSTED = 255;

// Turns one event record (code, w) into its text line, dated by the clock,
// and steps the clock back to the next older event. The line stays empty
// for an event without text. For codes below 253, w is written back as the
// delta in minutes that the clock stepped back.
void FormatEventRecord(std::string& line, EventClock& clock, uint32_t& w, uint8_t code,
                       const EventTextModel& model);

} // namespace corvane
