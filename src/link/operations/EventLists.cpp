/*
 * Maintains the session block's event lists and their names under m_eventListLock, with list 0 as
 * the current one. Each function that changes or reads them takes the lock and normalizes first,
 * so there is always at least one list and the names match the lists in number. AddEventListHeader
 * starts a new current list, keeping an earlier download below it. InsertEventLine places lines
 * after the header at a moving insert position, and the chooser and copy functions read the lists
 * back. Names and headers are dated from the PC clock through LocalTimeNow.
 */
#include "link/operations/EventLists.h"

#include <algorithm>
#include <mutex>

#include "link/operations/TextFormat.h"
#include "platform/StringTable.h"

namespace corvane {
namespace {

constexpr uint32_t IDS_CURRENT_LIST = 5241;
constexpr uint32_t IDS_OLD_LIST = 5242;
constexpr uint32_t IDS_MONTH_NAME_FIRST = 5243;
constexpr uint32_t IDS_EVENT_LIST = 61;
constexpr uint32_t IDS_MONTH_ABBREV_FIRST = 1280;
constexpr uint32_t IDS_WEEKDAY_ABBREV_FIRST = 1296;

// The parts of a date the list texts show. Without a usable local time the
// day and year read 0, the time -1 and the texts fall back.
struct ListDate {
    int day = 0;
    int year = 0;
    int hour = -1;
    int minute = -1;
    int second = -1;
    // With no date, the month slot shows the old-list text.
    std::string monthName = LoadResString(IDS_OLD_LIST);
    std::string monthAbbrev;
    std::string weekdayAbbrev;
};

ListDate DateOf(const std::tm* t)
{
    ListDate d;
    // A month or weekday outside the tm ranges would load a string past the tables, so such a date
    // gets the fallback values.
    if (!t || t->tm_mon < 0 || t->tm_mon > 11 || t->tm_wday < 0 || t->tm_wday > 6)
        return d;
    d.day = t->tm_mday;
    d.year = t->tm_year + 1900;
    d.hour = t->tm_hour;
    d.minute = t->tm_min;
    d.second = t->tm_sec;
    // The strings are consecutive resources: tm_mon 2 loads 5245 and 1282, and tm_wday 0 loads
    // 1296.
    d.monthName = LoadResString(IDS_MONTH_NAME_FIRST + static_cast<uint32_t>(t->tm_mon));
    d.monthAbbrev = LoadResString(IDS_MONTH_ABBREV_FIRST + static_cast<uint32_t>(t->tm_mon));
    d.weekdayAbbrev = LoadResString(IDS_WEEKDAY_ABBREV_FIRST + static_cast<uint32_t>(t->tm_wday));
    return d;
}

// Keeps names and count in step with the lists, with at least one list.
// Called with m_eventListLock held.
void NormalizeLocked(CUploadData& b)
{
    if (b.m_eventLists.empty())
        b.m_eventLists.emplace_back();
    if (b.m_eventListNames.empty())
        b.m_eventListNames.push_back(LoadResString(IDS_CURRENT_LIST));
    // Trims surplus names or pads missing ones with empty strings.
    b.m_eventListNames.resize(b.m_eventLists.size());
    b.m_eventListCount = static_cast<int>(b.m_eventLists.size());
}

} // namespace

std::string EventListName(const std::tm* localTime, std::string_view nameField)
{
    const ListDate d = DateOf(localTime);
    const std::string field(nameField);
    // With no date this reads -1:-1:-1, and the day and year print as 00 and 0000.
    const std::string time = StringPrintf("%02d:%02d:%02d", d.hour, d.minute, d.second);
    return StringPrintf("Lista %s %02d %s %04d %s", field.c_str(), d.day, d.monthName.c_str(), d.year,
                  time.c_str());
}

std::string EventListHeaderLine(const std::tm* localTime)
{
    const ListDate d = DateOf(localTime);
    return StringPrintf("%s %s, %02d %s %04d, %02d:%02d:%02d", LoadResString(IDS_EVENT_LIST).c_str(),
                  d.weekdayAbbrev.c_str(), d.day, d.monthAbbrev.c_str(), d.year, d.hour, d.minute,
                  d.second);
}

void ReplaceEventLists(CUploadData& block, std::vector<std::string> names,
                       std::vector<CStringArray2> lists)
{
    std::lock_guard<std::mutex> lock(block.m_eventListLock);
    block.m_eventListNames = std::move(names);
    block.m_eventLists = std::move(lists);
    // An empty set of lists gets a single current name, which NormalizeLocked pairs with an empty
    // list.
    if (block.m_eventLists.empty())
        block.m_eventListNames.assign(1, LoadResString(IDS_CURRENT_LIST));
    NormalizeLocked(block);
    // Lines inserted after this go to the top of list 0.
    block.m_eventInsertPos = 0;
}

size_t InsertEventLine(CUploadData& block, std::string line)
{
    std::lock_guard<std::mutex> lock(block.m_eventListLock);
    NormalizeLocked(block);
    CStringArray2& list = block.m_eventLists[0];
    // The position is clamped, so a stale position appends instead of indexing past the end. After
    // a header the first line goes to 1, ahead of the blank line, and the next to 2.
    const size_t pos = std::min(block.m_eventInsertPos, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
    block.m_eventInsertPos = pos + 1;
    return pos;
}

void AddEventListHeader(CUploadData& block, const std::tm* localTime, std::string_view nameField)
{
    // Both texts are built before the lock is taken.
    std::string name = EventListName(localTime, nameField);
    std::string header = EventListHeaderLine(localTime);

    std::lock_guard<std::mutex> lock(block.m_eventListLock);
    NormalizeLocked(block);
    const std::string& current = LoadResString(IDS_CURRENT_LIST);
    // List 0 keeps the current-list name only until a download dates it; once dated, a new empty
    // list goes in front of it and the older one moves to index 1.
    if (block.m_eventListNames[0] != current) {
        // List 0 holds an earlier download: keep it below a new current list.
        block.m_eventLists.insert(block.m_eventLists.begin(), CStringArray2{});
        block.m_eventListNames.insert(block.m_eventListNames.begin(), current);
        block.m_eventListCount = static_cast<int>(block.m_eventLists.size());
    }
    block.m_eventListNames[0] = std::move(name);
    CStringArray2& list = block.m_eventLists[0];
    // The header ends up at 0 and the blank line at 1.
    list.insert(list.begin(), " ");
    list.insert(list.begin(), std::move(header));
    block.m_eventInsertPos = 1;
}

bool LocalTimeNow(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
    // False when the clock or the conversion fails; out is then not to be used.
    return now != static_cast<std::time_t>(-1) && localtime_r(&now, &out) != nullptr;
}

void AddEventListHeader(CUploadData& block, std::string_view nameField)
{
    std::tm local{};
    const bool ok = LocalTimeNow(local);
    AddEventListHeader(block, ok ? &local : nullptr, nameField);
}

std::vector<std::string> EventListChooserNames(CUploadData& block)
{
    std::lock_guard<std::mutex> lock(block.m_eventListLock);
    NormalizeLocked(block);
    std::vector<std::string> items;
    items.reserve(block.m_eventListNames.size());
    // List 0 shows as the current-list text rather than its dated name; the other lists keep their
    // names.
    items.push_back(LoadResString(IDS_CURRENT_LIST));
    items.insert(items.end(), block.m_eventListNames.begin() + 1, block.m_eventListNames.end());
    return items;
}

CStringArray2 CopyEventList(CUploadData& block, size_t index)
{
    std::lock_guard<std::mutex> lock(block.m_eventListLock);
    // An index out of range gives an empty list; the copy is returned so the caller holds no lock.
    if (index >= block.m_eventLists.size())
        return {};
    return block.m_eventLists[index];
}

} // namespace corvane
