#include "document/AddressMap.h"

#include <algorithm>
#include <initializer_list>

#include "model/UserRecords.h"

namespace corvane {

const std::array<uint8_t, kRamLocationCount> RamLocationTable{
    0x07, 0x21, 0x22, 0x24, 0x04, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, // 0-9
    0x23, 0x24, 0x03, 0x20, 0xFF, 0xFF, 0xFF, 0x30, 0x03, 0x07, // 10-19
    0x06, 0xFF, 0x04, 0x01, 0xFF, 0x00, 0x05, 0x02, 0x01, 0x00, // 20-29
    0x31, 0x25, 0x26, 0x32, 0x33, 0x3A, 0x3B, 0x3C, 0x3D, 0x11, // 30-39
    0x03, 0x02, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x49, 0x07, // 40-49
    0x4C, 0x54, 0x5C, 0x00, 0x6E, 0x00,                         // 50-55
};

MapLayout LayoutOf(const PanelModelData& model)
{
    if (model.m_code == 33)
        return MapLayout::A;
    return model.IsSixteenZoneModel() ? MapLayout::C : MapLayout::B;
}

uint8_t LayoutMarker(uint8_t modelCode)
{
    switch (modelCode) {
    case 33: return 0xAB;
    case 34: case 38: return 0xAC;
    case 35: case 39: return 0xAD;
    case 36: case 40: return 0xAE;
    case 37: case 41: return 0xAF;
    default: return 0xFF;
    }
}

namespace {

// Places entries one after the other, each behind the last one placed.
class Chain {
public:
    Chain(EepromMap& map, int start) : m_map(map), m_last(start) {}

    Chain& Then(int entry, uint16_t length)
    {
        m_map[entry].PlaceAfter(m_map[m_last], length);
        m_last = entry;
        return *this;
    }
    Chain& Run(int first, int last, uint16_t length)
    {
        for (int e = first; e <= last; ++e)
            Then(e, length);
        return *this;
    }
    Chain& Each(std::initializer_list<int> entries, uint16_t length)
    {
        for (int e : entries)
            Then(e, length);
        return *this;
    }
    int Last() const { return m_last; }

private:
    EepromMap& m_map;
    int m_last;
};

} // namespace

EepromMap LayOutEepromMap(const PanelModelData& model)
{
    const MapLayout layout = LayoutOf(model);
    EepromMap map; // every entry absent

    // Page 0, in memory order from 0x001.
    map[67] = {0x001, 1};
    Chain(map, 67)
        .Run(0, 15, 4) // one record per zone
        .Run(16, 29, 1)
        .Each({184, 192, 189, 190, 191, 182, 183, 187, 188, 185, 186, 180, 181}, 1)
        .Run(30, 33, 1)
        .Then(147, 1)
        .Run(34, 53, 1)
        .Run(70, 71, 1);
    // One byte is left out behind entry 71.
    map[66] = {static_cast<uint16_t>(map[71].address + 2), 1};
    Chain page0(map, 66);
    page0.Each({68, 69, 54, 55, 143, 144, 141, 142, 145, 146}, 1).Run(56, 59, 1);
    // Eight 4-byte PGM time records: byte j of record i is entry 148 + 8j + i.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            page0.Then(148 + 8 * j + i, 1);
    page0.Run(64, 65, 1).Run(60, 63, 1).Then(195, 1);

    // Page 1: the report-code block, one pair per report event. A pair entry
    // holds the address of the pair's second byte.
    map[196] = {0x100, 1};
    map[81] = {0x101, 2};
    Chain block(map, 81);
    block.Run(82, 103, 2);
    if (layout != MapLayout::A)
        block.Run(104, 105, 2);
    if (layout == MapLayout::C)
        block.Run(106, 109, 2);
    block.Run(110, 118, 2).Run(193, 194, 2).Run(119, 140, 2);
    map[197] = {static_cast<uint16_t>(0x100 + (map[140].address & 0xFF) + 1), 1};

    // Page 1 after the block.
    map[72] = {static_cast<uint16_t>(0x100 + (map[197].address & 0xFF)), 8};
    Chain(map, 72).Run(73, 78, 8);
    map[80].PlaceAfter(map[78], 1);
    map[79].PlaceAfter(map[78], 1);

    // Page 3: one 16-byte text per zone.
    map[198] = {0x300, 16};
    Chain(map, 198).Run(199, 213, 16);

    // Page 5: the record behind the last user code record.
    if (layout != MapLayout::A)
        map[214] = {UserTailAddress(model.m_nUsers), 16};
    return map;
}

std::vector<eeloc_t> NibbleCodeLocationsOf(const EepromMap& map)
{
    static constexpr int kEntries[] = {81,  87,  92,  102, 103, 110, 111, 112, 113,
                                       114, 115, 117, 118, 193, 194, 137, 138, 139};
    std::vector<eeloc_t> locations;
    locations.reserve(std::size(kEntries));
    for (int e : kEntries)
        locations.push_back({map[e].address, 1});
    return locations;
}

void BuildEepromMap(PanelModel& model, CUploadData& data)
{
    const PanelModelData snapshot = model.Snapshot();
    data.m_image[0] = LayoutMarker(snapshot.m_code);
    data.m_ramLocations = RamLocationTable;
    data.m_eepromMap = LayOutEepromMap(snapshot);
    model.SetNibbleCodeLocations(NibbleCodeLocationsOf(data.m_eepromMap));
}

} // namespace corvane
