/*
 * Checks how event-list names and header lines are built from a broken-down local time. Also
 * checks how CUploadData keeps its parallel vectors of list names and line lists in step as
 * downloads add headers and insert lines. A header starts a new current list at index 0 and pushes
 * older lists down. InsertEventLine writes at a shared insert position that ReplaceEventLists and
 * ResetEventLists set back to 0. The tests read and change the members directly under
 * m_eventListLock, the mutex the helpers use, to check that names, lists and m_eventListCount
 * agree, also while a worker thread fills them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/session/CUploadData.h"
#include "link/operations/EventLists.h"

using namespace corvane;

namespace {

using Lines = std::vector<std::string>;

// Tuesday 5 March 2024, 10:00:00.
std::tm Tuesday()
{
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give March 2024. The texts read
    // tm_wday (a value of -1 makes them fall back), so it is set by hand to 2 for Tuesday,
    // counting from Sunday as 0. Minutes and seconds stay zero for 10:00:00.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_wday = 2;
    t.tm_hour = 10;
    return t;
}

// Sunday 31 December 2023, 23:58:07.
std::tm NewYearsEve()
{
    // 123 and 11 give December 2023; tm_wday 0 is Sunday, shown as "Dom" in the header.
    std::tm t{};
    t.tm_year = 123;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_wday = 0;
    t.tm_hour = 23;
    t.tm_min = 58;
    t.tm_sec = 7;
    return t;
}

// The name puts the extra field between "Lista" and the day with one space on each side, so an
// empty field leaves two spaces. The month is written in full in the name and shortened in the
// header.
const std::string kTuesdayName = "Lista  05 Março 2024 10:00:00";
const std::string kTuesdayHeader = "Lista de eventos Ter, 05 Mar 2024, 10:00:00";

// Reads the position the next InsertEventLine will use, under the same lock the helpers take, so
// the read does not overlap an insert.
size_t InsertPos(CUploadData& b)
{
    std::lock_guard<std::mutex> lock(b.m_eventListLock);
    return b.m_eventInsertPos;
}

} // namespace

TEST(EventListTexts, NameAndHeaderFromTheLocalTime)
{
    const std::tm tue = Tuesday();
    const std::tm eve = NewYearsEve();
    EXPECT_EQ(EventListName(&tue, ""), kTuesdayName);
    EXPECT_EQ(EventListHeaderLine(&tue), kTuesdayHeader);
    // A non-empty field fills the gap that stays empty in kTuesdayName.
    EXPECT_EQ(EventListName(&eve, "1234"), "Lista 1234 31 Dezembro 2023 23:58:07");
    EXPECT_EQ(EventListHeaderLine(&eve), "Lista de eventos Dom, 31 Dez 2023, 23:58:07");
    // A field holding format characters is shown as it is.
    EXPECT_EQ(EventListName(&tue, "%s%n%d"), "Lista %s%n%d 05 Março 2024 10:00:00");
}

TEST(EventListTexts, WithoutALocalTimeTheFieldsFallBack)
{
    // With no time every field takes its fallback: day 00, year 0000 and time -1:-1:-1. In the
    // name the month becomes "Lista antiga", while the header leaves month and weekday empty.
    EXPECT_EQ(EventListName(nullptr, ""), "Lista  00 Lista antiga 0000 -1:-1:-1");
    EXPECT_EQ(EventListHeaderLine(nullptr), "Lista de eventos , 00  0000, -1:-1:-1");
    std::tm bad = Tuesday();
    // Month 12 is past December, since tm_mon runs 0 to 11, and makes the whole header fall back
    // as a null time does.
    bad.tm_mon = 12;
    EXPECT_EQ(EventListHeaderLine(&bad), "Lista de eventos , 00  0000, -1:-1:-1");
    bad = Tuesday();
    // A weekday below 0 also makes the name fall back, though the name shows no weekday.
    bad.tm_wday = -1;
    EXPECT_EQ(EventListName(&bad, ""), "Lista  00 Lista antiga 0000 -1:-1:-1");
}

TEST(EventLists, DownloadFillsTheCurrentListBetweenHeaderAndBlank)
{
    CUploadData b;
    const std::tm tue = Tuesday();
    // InsertEventLine returns the index it wrote to: 1 right below the header, then one more for
    // each line. Lines keep their arrival order and all stay above the closing " " line.
    AddEventListHeader(b, &tue);
    EXPECT_EQ(InsertEventLine(b, "        002 first"), 1u);
    EXPECT_EQ(InsertEventLine(b, "        001 second"), 2u);
    EXPECT_EQ(InsertEventLine(b, "Fim"), 3u);

    EXPECT_EQ(b.m_eventListCount, 1);
    EXPECT_EQ(b.m_eventListNames, Lines{kTuesdayName});
    EXPECT_EQ(CopyEventList(b, 0),
              (Lines{kTuesdayHeader, "        002 first", "        001 second", "Fim", " "}));
    // The chooser still calls it the current list.
    EXPECT_EQ(EventListChooserNames(b), Lines{"Lista atual"});
}

TEST(EventLists, SecondDownloadPushesTheFirstListDown)
{
    CUploadData b;
    const std::tm tue = Tuesday();
    const std::tm eve = NewYearsEve();
    // The older list gets its lines first, so the copy taken next can show that it moves down
    // unchanged.
    AddEventListHeader(b, &eve);
    InsertEventLine(b, "old");
    const Lines first = CopyEventList(b, 0);

    // A second header puts a new list and its name at index 0; the first list and its name move to
    // index 1, and the count follows.
    AddEventListHeader(b, &tue);
    InsertEventLine(b, "new");

    EXPECT_EQ(b.m_eventListCount, 2);
    EXPECT_EQ(b.m_eventLists.size(), 2u);
    EXPECT_EQ(b.m_eventListNames, (Lines{kTuesdayName, "Lista  31 Dezembro 2023 23:58:07"}));
    EXPECT_EQ(CopyEventList(b, 0), (Lines{kTuesdayHeader, "new", " "}));
    EXPECT_EQ(CopyEventList(b, 1), first);
    EXPECT_EQ(EventListChooserNames(b), (Lines{"Lista atual", "Lista  31 Dezembro 2023 23:58:07"}));

    // A third one: newest first below the current list.
    AddEventListHeader(b, &eve, "X");
    // The chooser shows index 0 as "Lista atual" and the others by stored name, so the Tuesday
    // list now sits second and the first download third.
    EXPECT_EQ(EventListChooserNames(b), (Lines{"Lista atual", kTuesdayName,
                                              "Lista  31 Dezembro 2023 23:58:07"}));
    // Only three lists exist, so index 3 is out of range and the copy comes back empty.
    EXPECT_TRUE(CopyEventList(b, 3).empty());
}

TEST(EventLists, DownloadWithoutEventsWritesAtTheLeftPosition)
{
    CUploadData b;
    // With no header yet the insert position starts at 0, and each line goes below the one before.
    EXPECT_EQ(InsertEventLine(b, "Não há eventos na memória"), 0u);
    EXPECT_EQ(InsertEventLine(b, "Não há eventos na memória"), 1u);
    // A download with events on the still unnamed list keeps its lines below.
    const std::tm tue = Tuesday();
    // A header on this list does not start a second one. The header and the blank line go above
    // the lines already there, and the insert position becomes 1, right under the header.
    AddEventListHeader(b, &tue);
    EXPECT_EQ(b.m_eventListCount, 1);
    EXPECT_EQ(CopyEventList(b, 0), (Lines{kTuesdayHeader, " ", "Não há eventos na memória",
                                         "Não há eventos na memória"}));
    EXPECT_EQ(InsertPos(b), 1u);
}

TEST(EventLists, ReplacingTheListsResetsTheInsertionPosition)
{
    CUploadData b;
    const std::tm tue = Tuesday();
    AddEventListHeader(b, &tue);
    for (int i = 0; i < 5; ++i)
        InsertEventLine(b, "line");
    // The header at 0 and five lines at 1 to 5 leave the next insert at 6.
    ASSERT_EQ(InsertPos(b), 6u);

    // As after opening a settings file with a shorter current list.
    ReplaceEventLists(b, {"Lista atual", "older"}, {{"kept"}, {"a", "b"}});
    // ReplaceEventLists puts the position back to 0, so the next line goes to the top of the
    // loaded current list instead of past its end.
    EXPECT_EQ(InsertPos(b), 0u);
    EXPECT_EQ(b.m_eventListCount, 2);
    EXPECT_EQ(InsertEventLine(b, "Não há eventos na memória"), 0u);
    EXPECT_EQ(CopyEventList(b, 0), (Lines{"Não há eventos na memória", "kept"}));

    for (int i = 0; i < 3; ++i)
        InsertEventLine(b, "more");
    // ResetEventLists also clears the position, after three inserts had moved it to 3.
    b.ResetEventLists();
    EXPECT_EQ(InsertPos(b), 0u);
    EXPECT_EQ(InsertEventLine(b, "x"), 0u);
}

TEST(EventLists, PositionPastTheEndInsertsAtTheEnd)
{
    CUploadData b;
    const std::tm tue = Tuesday();
    AddEventListHeader(b, &tue);
    InsertEventLine(b, "a");
    InsertEventLine(b, "b");
    {
        // Someone shortened the list without the helpers.
        std::lock_guard<std::mutex> lock(b.m_eventListLock);
        b.m_eventLists[0].resize(1);
    }
    // The position was 3 but the list now holds only the header, so the insert clamps to the end.
    // It returns 1 and leaves the position one past it, at 2.
    EXPECT_EQ(InsertEventLine(b, "c"), 1u);
    EXPECT_EQ(CopyEventList(b, 0), (Lines{kTuesdayHeader, "c"}));
    EXPECT_EQ(InsertPos(b), 2u);
}

TEST(EventLists, ReplacedListsAreMadeConsistent)
{
    CUploadData b;
    // Empty input still yields one list named "Lista atual", so there is an index 0 to write to.
    ReplaceEventLists(b, {}, {});
    EXPECT_EQ(b.m_eventListNames, Lines{"Lista atual"});
    EXPECT_EQ(b.m_eventLists.size(), 1u);
    EXPECT_EQ(b.m_eventListCount, 1);

    // With fewer names than lists, the names are filled up to the list count.
    ReplaceEventLists(b, {"only one name"}, {{"a"}, {"b"}, {"c"}});
    EXPECT_EQ(b.m_eventListNames.size(), 3u);
    EXPECT_EQ(b.m_eventListCount, 3);
    EXPECT_EQ(EventListChooserNames(b).size(), 3u);

    // With more names than lists, the extra names are dropped; the number of lists decides the
    // count.
    ReplaceEventLists(b, {"Lista atual", "x", "y"}, {{"a"}});
    EXPECT_EQ(b.m_eventListNames, Lines{"Lista atual"});
    EXPECT_EQ(b.m_eventListCount, 1);
}

TEST(EventLists, HeaderCopesWithNamesOutOfStep)
{
    CUploadData b;
    {
        std::lock_guard<std::mutex> lock(b.m_eventListLock);
        // Emptying both vectors without the helpers checks that a header still creates index 0
        // with its name, header and blank line.
        b.m_eventListNames.clear();
        b.m_eventLists.clear();
    }
    const std::tm tue = Tuesday();
    AddEventListHeader(b, &tue);
    EXPECT_EQ(b.m_eventListNames, Lines{kTuesdayName});
    EXPECT_EQ(CopyEventList(b, 0), (Lines{kTuesdayHeader, " "}));
}

TEST(EventLists, HeaderWithTheClockNow)
{
    CUploadData b;
    // Without a time argument the header uses the clock now.
    AddEventListHeader(b);
    const Lines list = CopyEventList(b, 0);
    ASSERT_EQ(list.size(), 2u);
    // rfind from position 0 can only match at the start, so this checks a prefix. The name must
    // not hold "Lista antiga", which only the fallback gives.
    EXPECT_EQ(list[0].rfind("Lista de eventos ", 0), 0u);
    EXPECT_EQ(b.m_eventListNames[0].find("Lista antiga"), std::string::npos);
}

// The worker fills the lists while the page reads them.
TEST(EventLists, ReadersSeeConsistentListsWhileADownloadRuns)
{
    CUploadData b;
    std::atomic<bool> done{false};
    // Twenty downloads of fifty lines each run on a worker while this thread keeps reading.
    std::thread worker([&] {
        const std::tm tue = Tuesday();
        for (int d = 0; d < 20; ++d) {
            AddEventListHeader(b, &tue);
            for (int i = 0; i < 50; ++i)
                InsertEventLine(b, "line");
        }
        done = true;
    });
    size_t reads = 0;
    // The loop runs at least once, even if the worker ends before the first read.
    while (!done || reads == 0) {
        const Lines names = EventListChooserNames(b);
        const Lines current = CopyEventList(b, 0);
        ASSERT_FALSE(names.empty());
        // A current list read mid-download must be empty or still end in its closing blank line.
        ASSERT_TRUE(current.empty() || current.back() == " ");
        {
            std::lock_guard<std::mutex> lock(b.m_eventListLock);
            // Sizes are compared under the lock, so both vectors and the count come from one
            // moment.
            ASSERT_EQ(b.m_eventListNames.size(), b.m_eventLists.size());
            ASSERT_EQ(static_cast<size_t>(b.m_eventListCount), b.m_eventLists.size());
        }
        ++reads;
    }
    worker.join();
    EXPECT_EQ(b.m_eventListCount, 20);
    // The last current list holds its header, fifty lines and the blank line: 52.
    EXPECT_EQ(CopyEventList(b, 0).size(), 52u);
}
