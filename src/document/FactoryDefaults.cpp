/*
 * Builds the factory memory image for a panel model and resets a document to it. WriteDefaultImage
 * first fills the whole image with 0xFF. It then writes only the known defaults through a small
 * Writer, which goes either by map entry or by raw address. The Writer skips any entry the map
 * lacks or that has too few bytes. ResetToDefaults clears the document's lists and texts, then
 * calls WriteDefaultImage with a model snapshot taken once.
 */
#include "document/FactoryDefaults.h"

#include <algorithm>
#include <initializer_list>

#include "document/AddressMap.h"

namespace corvane {

namespace {

// Bundles the map and image so each default is one short call. Every writer checks the size of the
// returned span before writing, so an entry the model does not have keeps the 0xFF fill.
struct Writer {
    const EepromMap& map;
    MemoryImage& image;

    // Absent entries are skipped; they do not exist for the model.
    void Byte(int entry, uint8_t value) const
    {
        auto bytes = map.EntryBytes(image, entry);
        if (!bytes.empty())
            bytes[0] = value;
    }
    void Bytes(std::initializer_list<int> entries, uint8_t value) const
    {
        for (int e : entries)
            Byte(e, value);
    }
    void Run(int first, int last, uint8_t value) const
    {
        for (int e = first; e <= last; ++e)
            Byte(e, value);
    }
    // Consecutive report-code entries from `first`, one pair each.
    void Pairs(int first, std::initializer_list<std::array<uint8_t, 2>> pairs) const
    {
        // The entry advances even when a pair is skipped, so later pairs stay on their own
        // entries. For example, Pairs(104, two pairs) writes entries 104 and 105.
        int entry = first;
        for (const auto& p : pairs) {
            auto bytes = map.PairBytes(image, entry++);
            if (bytes.size() == 2) {
                bytes[0] = p[0];
                bytes[1] = p[1];
            }
        }
    }
    // Writes nothing unless all values fit at the address, so a partial span is left untouched.
    void At(uint16_t address, std::initializer_list<uint8_t> values) const
    {
        auto bytes = ImageBytes(image, address, values.size());
        if (bytes.size() == values.size())
            std::copy(values.begin(), values.end(), bytes.begin());
    }
    // A text of 16 holding `text`, the rest 0x0D.
    void Text16(int entry, const char* text) const
    {
        auto bytes = map.EntryBytes(image, entry);
        if (bytes.size() < 16)
            return;
        // The 0x0D fill comes first so a short or empty text leaves the remaining bytes padded.
        // For example, " " gives one space and fifteen 0x0D bytes. At most 16 characters are
        // copied.
        std::fill(bytes.begin(), bytes.begin() + 16, uint8_t{0x0D});
        for (size_t i = 0; i < 16 && text[i] != '\0'; ++i)
            bytes[i] = static_cast<uint8_t>(text[i]);
    }
};

} // namespace

void WriteDefaultImage(const PanelModelData& model, const EepromMap& map, MemoryImage& image)
{
    const Writer w{map, image};
    const MapLayout layout = LayoutOf(model);
    // The user count is kept at least 1 because record 0 is always written below as the master
    // code.
    const int users = std::clamp(model.m_nUsers, 1, kMaxUsers);
    const int zones = std::clamp(model.m_nZones, 0, kMaxZones);

    // The 0xFF fill is the value of every byte not named below, including the code bytes of users
    // 1 and up.
    image.fill(0xFF);

    // Identification and installer code.
    w.At(ee_panel_id.address, {static_cast<uint8_t>(kDefaultPanelId >> 8),
                               static_cast<uint8_t>(kDefaultPanelId & 0xFF),
                               static_cast<uint8_t>(kDefaultPcId >> 8),
                               static_cast<uint8_t>(kDefaultPcId & 0xFF)});
    // The three code bytes come from kDefaultInstallerCode. The panel and PC IDs just above are
    // stored high byte first.
    w.At(ee_installer_code.address,
         {kDefaultInstallerCode[0], kDefaultInstallerCode[1], kDefaultInstallerCode[2]});

    // User code records: no code, and the master code for user 0.
    for (int i = 1; i < users; ++i)
        w.At(static_cast<uint16_t>(ee_user_codes.address + 6 * i + 3), {0xC4, 0x00, 0x00});
    // Records are 6 bytes. The loop above fills only bytes 3 to 5 of records 1 to users-1, leaving
    // their code bytes at 0xFF. Record 0 gets the full master record here.
    w.At(ee_user_codes.address, {kDefaultMasterCode[0], kDefaultMasterCode[1],
                                 kDefaultMasterCode[2], 0xFF, 0xFF, 0xE0});
    // Only bytes 3 to 5 of the first installer record are set; its code bytes stay 0xFF.
    w.At(static_cast<uint16_t>(ee_installer_users.address + 3), {0xFC, 0x00, 0x00});

    image[0] = 0xAA;
    w.Byte(67, 0x0F);

    // Zone records.
    for (int z = 0; z < zones; ++z) {
        auto rec = map.EntryBytes(image, z);
        if (rec.size() < 4)
            continue;
        // With layout A every zone gets a type head; otherwise only the first half does. For
        // example, 8 zones configure zones 0 to 3, while zones 4 to 7 get a zero head. Every
        // record's byte 3 gets 0x80 either way.
        const bool configured = layout == MapLayout::A || z < zones / 2;
        static constexpr uint8_t kFirst[3] = {0x01, 0xEC, 0x28};
        static constexpr uint8_t kSecond[3] = {0x03, 0xE2, 0x28};
        static constexpr uint8_t kOther[3] = {0x04, 0xE0, 0x28};
        static constexpr uint8_t kOff[3] = {0x00, 0x00, 0x00};
        // Zone 0 and zone 1 get their own heads; every later configured zone gets the third.
        const uint8_t* head = !configured ? kOff : z == 0 ? kFirst : z == 1 ? kSecond : kOther;
        std::copy(head, head + 3, rec.begin());
        rec[3] = 0x80;
    }

    // Single-byte parameters (those not named stay 0xFF).
    w.Bytes({16, 17}, 0x1E);
    w.Bytes({18, 19}, 0x3C);
    w.Byte(20, 0x03);
    w.Byte(21, 0x0A);
    w.Byte(22, 0x02);
    w.Byte(23, 0x0F);
    w.Byte(24, 0x32);
    w.Byte(26, 0x03);
    w.Byte(27, 0x0A);
    w.Byte(28, 0x13);
    w.Byte(29, 0x00);
    w.Bytes({30, 31}, 0x20);
    w.Byte(32, 0x00);
    w.Byte(33, 0xE6);
    w.Byte(34, 0x00);
    w.Byte(35, 0x60);
    w.Bytes({36, 37}, 0x90);
    w.Run(38, 45, 0x48); // one per PGM
    w.Run(46, 53, 0x02);
    w.Byte(60, 0x03);
    w.Byte(61, 0x00);
    w.Byte(62, 0x03);
    w.Byte(63, 0x00);
    w.Byte(64, 0x01);
    w.Byte(65, 0x00);
    w.Byte(66, 0x18);
    w.Byte(68, 0x3C);
    w.Byte(69, 0x05);
    w.Byte(70, 0x02);
    w.Byte(71, 0x1E);
    w.Bytes({182, 183}, 0xF0);
    w.Byte(184, 0x00);
    w.Byte(186, 0x00);
    w.Bytes({187, 188}, 0xF0);
    w.Run(189, 192, 0x00);

    // Report codes: Contact ID byte, then 4x2 byte.
    w.Pairs(81, {{0x01, 0xC0}, {0x09, 0x00}, {0x07, 0x00}, {0x03, 0x00}, {0x04, 0x00}, {0x08, 0x00}});
    w.Pairs(87, {{0x01, 0xB0}, {0x09, 0x00}, {0x07, 0x00}, {0x03, 0x00}, {0x05, 0x00}});
    w.Pairs(92, {{0x41, 0xC0}, {0x42, 0x00}, {0x08, 0x00}, {0x56, 0x00}, {0x55, 0x00},
                 {0x29, 0x00}, {0x30, 0x00}});
    w.Pairs(99, {{0x11, 0x00}, {0x12, 0x00}, {0x23, 0x00}, {0x75, 0x60}, {0x70, 0x60}});
    // Entries 104 and 105 are written only for layouts other than A, and 106 to 109 only for
    // layout C. Otherwise they keep 0xFF.
    if (layout != MapLayout::A)
        w.Pairs(104, {{0x32, 0x00}, {0x31, 0x00}});
    if (layout == MapLayout::C)
        w.Pairs(106, {{0x81, 0x00}, {0x81, 0x00}, {0x84, 0x00}, {0x84, 0x00}});
    w.Pairs(110, {{0x30, 0x30}, {0x44, 0x50}, {0x20, 0x20}, {0x10, 0x10}, {0xAA, 0x40},
                  {0x21, 0x00}, {0x21, 0x50}, {0x30, 0xE0}, {0x44, 0xE0}});
    w.Pairs(193, {{0x45, 0x50}, {0x45, 0xE0}});
    w.Pairs(119, {{0x01, 0xF7}, {0x02, 0xF8}, {0x21, 0x00}, {0xAA, 0x00}, {0x26, 0x00},
                  {0x01, 0xE7}, {0x02, 0xE8}, {0x21, 0x00}, {0xAA, 0x00}, {0x26, 0x00}});
    w.Pairs(129, {{0x27, 0x00}, {0x28, 0x00}, {0x12, 0x00}, {0x12, 0x00}, {0x23, 0x00},
                  {0x24, 0x00}, {0x02, 0x90}, {0x06, 0x00}, {0x16, 0x00}, {0x22, 0x00},
                  {0x22, 0x00}, {0x54, 0x00}});

    // Zone names: empty, for all sixteen zones whatever the zone count.
    for (int e = 198; e <= 213; ++e)
        w.Text16(e, "");

    // Last, so it covers the user record at the same place.
    if (layout != MapLayout::A)
        w.Text16(214, " ");
}

void ResetToDefaults(const PanelModel& model, CUploadData& data)
{
    // The model is read once through Snapshot, and that one copy supplies the counts and layout
    // for the whole image.
    const PanelModelData snapshot = model.Snapshot();
    data.ResetEventLists();
    for (auto& name : data.m_userNames)
        name.clear();
    data.m_spareText.clear();
    data.m_notes.clear();
    // The image is written last, after the document's event lists, names and texts are cleared.
    WriteDefaultImage(snapshot, data.m_eepromMap, data.m_image);
}

} // namespace corvane
