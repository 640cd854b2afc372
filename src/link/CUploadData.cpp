/*
 * Builds the session block with its RAM locations and three memory images filled with 0xFF, then
 * resets the event lists under their lock to one empty, named list.
 */
#include "link/CUploadData.h"

#include "platform/StringTable.h"

namespace corvane {

CUploadData::CUploadData()
{
    m_ramLocations.fill(0xFF);
    m_image.fill(0xFF);
    m_readImage.fill(0xFF);
    m_writeImage.fill(0xFF);
    ResetEventLists();
}

void CUploadData::ResetEventLists()
{
    std::lock_guard<std::mutex> lock(m_eventListLock);
    m_eventListNames.assign(1, LoadResString(5241));
    m_eventLists.assign(1, CStringArray2{});
    m_eventListCount = 1;
    m_eventInsertPos = 0;
}

} // namespace corvane
