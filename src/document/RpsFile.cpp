/*
 * Writes and reads a settings file as one byte stream through ArchiveWriter and ArchiveReader:
 * marker byte, model code, zero byte, memory image, fixed-width user names, two strings, named
 * event lists, then the Kestrin settings bytes. LoadRps reads the fields in exactly the order
 * StoreRps writes them, so a change to one must be made to the other.
 */
#include "document/RpsFile.h"

#include "document/Archive.h"
#include "platform/TextCodec.h"
#include "platform/StringTable.h"

namespace corvane {
namespace {

constexpr uint8_t kMinModel = 33;
constexpr uint8_t kMaxModel = 41;
// String-table id of the name given to list 0 on load; that name is never taken from the file.
constexpr uint32_t IDS_CURRENT_LIST = 5241;

std::string TrimRight(std::string s)
{
    // All blanks gives npos and erases everything; "Ann   " ends at index 2, so the erase from 3
    // leaves "Ann".
    const size_t end = s.find_last_not_of(" \t\r\n\v\f");
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

// An empty string would end the list, so it goes out as one blank.
std::string_view NonEmpty(const std::string& s)
{
    return s.empty() ? std::string_view(" ") : std::string_view(s);
}

} // namespace

std::vector<uint8_t> StoreRps(const RpsContent& c)
{
    ArchiveWriter ar;
    ar.WriteByte(RpsContent::kMarker);
    ar.WriteByte(c.modelCode);
    ar.WriteByte(0x00);
    ar.WriteBytes(c.image.data(), c.image.size());
    for (const std::string& name : c.userNames) {
        std::string field = Utf8ToLatin1Bytes(name, RpsContent::kUserNameField);
        // Pads to exactly kUserNameField bytes (or truncates), so each name fills a fixed slot
        // that LoadRps reads by size and TrimRight unpads.
        field.resize(RpsContent::kUserNameField, ' ');
        ar.WriteBytes(reinterpret_cast<const uint8_t*>(field.data()), field.size());
    }
    ar.WriteString(c.spareText);
    ar.WriteString(c.notes);
    for (size_t i = 0; i < c.eventLists.size(); ++i) {
        const CStringArray2& list = c.eventLists[i];
        // A list without lines is not written, not even its name.
        if (list.empty())
            continue;
        ar.WriteString(NonEmpty(i < c.eventListNames.size() ? c.eventListNames[i] : std::string()));
        for (const std::string& line : list)
            ar.WriteString(NonEmpty(line));
        // Closes this list; the string after the loop closes the sequence of lists.
        ar.WriteString("");
    }
    ar.WriteString("");
    ar.WriteBytes(c.kestrin.bytes.data(), c.kestrin.bytes.size());
    return ar.Bytes();
}

void LoadRps(const uint8_t* data, size_t size, RpsContent& out)
{
    if (size == 0)
        throw ArchiveError(IDS_FILE_EMPTY);
    ArchiveReader ar(data, size);
    if (ar.ReadByte() != RpsContent::kMarker)
        throw ArchiveError(IDS_FILE_WRONG_FORMAT);
    out.modelCode = ar.ReadByte();
    if (ar.ReadByte() != 0x00)
        throw ArchiveError(IDS_FILE_WRONG_FORMAT);
    // Checked after the zero byte, so a bad marker or spare byte reports wrong format first.
    if (out.modelCode < kMinModel || out.modelCode > kMaxModel)
        throw ArchiveError(IDS_FILE_UNKNOWN_MODEL);
    ar.ReadBytes(out.image.data(), out.image.size());
    for (std::string& name : out.userNames) {
        char field[RpsContent::kUserNameField];
        ar.ReadBytes(reinterpret_cast<uint8_t*>(field), sizeof field);
        name = TrimRight(Latin1BytesToUtf8(std::string_view(field, sizeof field)));
    }
    out.spareText = ar.ReadString();
    out.notes = ar.ReadString();
    // List 0 is fresh, so a non-empty list 0 written by StoreRps comes back as list 1.
    out.eventListNames.assign(1, LoadResString(IDS_CURRENT_LIST));
    out.eventLists.assign(1, CStringArray2{});
    for (;;) {
        std::string name = ar.ReadString();
        if (name.empty())
            break;
        out.eventListNames.push_back(std::move(name));
        CStringArray2& list = out.eventLists.emplace_back();
        for (;;) {
            std::string line = ar.ReadString();
            if (line.empty())
                break;
            list.push_back(std::move(line));
        }
    }
    ar.ReadBytes(out.kestrin.bytes.data(), out.kestrin.bytes.size());
    // Bytes after the Kestrin block mean the file is not one of ours.
    if (!ar.AtEnd())
        throw ArchiveError(IDS_FILE_WRONG_FORMAT);
}

} // namespace corvane
