#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "link/session/CUploadData.h"

namespace corvane {

// The event lists of the session block. The worker fills list 0 (the current
// list) while the event page reads them on the user-interface thread, so
// every helper here takes m_eventListLock.

// Takes over lists from elsewhere (a settings file): the names are matched to
// the lists one by one, at least one list remains, the insertion position
// starts again at the top of list 0.
void ReplaceEventLists(CUploadData& block, std::vector<std::string> names,
                       std::vector<CStringArray2> lists);

// Inserts a line into list 0 at the insertion position, which then advances
// by one. A position past the end of the list (the list was changed behind
// its back) inserts at the end. Returns the position the line went to, so
// the page's list box can show it at the same place.
size_t InsertEventLine(CUploadData& block, std::string line);

// Starts the current list of a download. When list 0 already carries a
// download, it moves down as list 1 and a new list 0 is made. List 0 is then
// named after the date and time (nameField is the name's first field), gets
// a blank last line and the dated header on top; the insertion position
// points between them. localTime null: the local time could not be had.
void AddEventListHeader(CUploadData& block, const std::tm* localTime,
                        std::string_view nameField = {});
// The same with the PC's local date and time now.
void AddEventListHeader(CUploadData& block, std::string_view nameField = {});

// The PC's local date and time now; false when it cannot be had.
bool LocalTimeNow(std::tm& out);

// "Lista <field> 05 Março 2024 10:00:00".
std::string EventListName(const std::tm* localTime, std::string_view nameField);
// "Lista de eventos Ter, 05 Mar 2024, 10:00:00".
std::string EventListHeaderLine(const std::tm* localTime);

// Texts for the event page's list chooser: the current list always as
// "Lista atual", then the older lists by their names, newest first.
std::vector<std::string> EventListChooserNames(CUploadData& block);
// A copy of one list (empty when there is no such list).
CStringArray2 CopyEventList(CUploadData& block, size_t index);

} // namespace corvane
