/*
 * Tests how CUploadDoc turns a panel document into its byte file and back, through OnSaveDocument
 * and OnOpenDocument on disk and StoreToBytes and LoadFromBytes in memory. The file holds a
 * three-byte header carrying the model code, the 65536-byte image, 256 user names of 20 bytes
 * each, archive strings for the spare text, the notes and the event lists, and a module settings
 * block at the end. Fixture wires the document's hooks to counters, so tests see when a model
 * change or a settings load was signalled. A refused file must leave the document, the model, the
 * map and the hooks untouched.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/AddressMap.h"
#include "document/Archive.h"
#include "document/CUploadDoc.h"
#include "document/FactoryDefaults.h"
#include "document/SafeFile.h"
#include "document/TempDir.h"
#include "link/operations/EventLists.h"
#include "link/session/ProgramContext.h"

using namespace corvane;

namespace {

// The 3-byte header comes first, then the image; the names start right after it.
constexpr size_t kNamesOffset = 3 + 65536;
constexpr size_t kStringsOffset = kNamesOffset + 256 * 20; // spare text
// 3 + 65536 + 5120 bytes of names, plus three empty strings of 4 bytes each, leave 322 bytes for
// the module block of a new document.
constexpr size_t kNewDocumentSize = 70993;

// A document and the program objects it works with, plus a record of what
// the window hooks saw.
struct Fixture {
    ProgramContext ctx;
    CUploadDoc doc{ctx};
    int modelChecks = 0;
    int kestrinLoads = 0;

    Fixture()
    {
        // OnNewDocument runs before the hooks are set, so the counters start at 0 and count only
        // later calls.
        doc.OnNewDocument();
        doc.m_hooks.checkModelChange = [this] { ++modelChecks; };
        doc.m_hooks.loadKestrinSettings = [this](const KestrinSettings& k) {
            ++kestrinLoads;
            doc.m_kestrinSettings = k;
        };
        // Both settings hooks work on the document's own copy, so a save and an open carry the
        // settings over unchanged.
        doc.m_hooks.storeKestrinSettings = [this] { return doc.m_kestrinSettings; };
    }

    // A document with something in every part of the file.
    void Fill()
    {
        CUploadData& d = doc.m_data;
        // Byte 0 is skipped because opening replaces it with the layout marker; every third byte
        // from 1 gets its index cut to 8 bits.
        for (size_t i = 1; i < d.m_image.size(); i += 3)
            d.m_image[i] = static_cast<uint8_t>(i);
        d.m_userNames[0] = "Mestre";
        d.m_userNames[7] = "Jos\xC3\xA9";
        d.m_spareText = "reserva";
        d.m_notes = std::string(400, '*') + "\nNotas do painel \xC3\xA7";
        {
            std::lock_guard<std::mutex> lock(d.m_eventListLock);
            // An empty list and an empty line are included to show how the file treats them.
            d.m_eventLists = {{"hoje 1", "hoje 2"}, {"ontem 1", "", "ontem 3"}, {}, {"antes"}};
            d.m_eventListNames = {"Lista atual", "ontem", "vazia", "antes"};
            d.m_eventListCount = 4;
        }
        doc.m_kestrinSettings.SetWord(KestrinSettings::kLocalPort, 4242);
    }
};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(DocumentFile, NewDocumentSavedAtOnceIsTheGoldenFile)
{
    Fixture f;
    TempDir dir;
    const auto path = dir / "novo.rps";
    ASSERT_EQ(f.doc.OnSaveDocument(path), 0u);
    const std::vector<uint8_t> bytes = *ReadWholeFile(path);
    ASSERT_EQ(bytes.size(), kNewDocumentSize);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds the module password

    EXPECT_EQ(bytes[0], 0x90);
    // Header: marker 0x90, model code 36 of a new document, and a zero spare byte.
    EXPECT_EQ(bytes[1], 36);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0xAA); // the factory image's byte 0
    EXPECT_TRUE(std::equal(f.doc.m_data.m_image.begin(), f.doc.m_data.m_image.end(), bytes.begin() + 3));
    // Unused user names are written as 20 spaces each.
    EXPECT_TRUE(std::all_of(bytes.begin() + kNamesOffset, bytes.begin() + kStringsOffset,
                            [](uint8_t b) { return b == 0x20; }));
    const std::vector<uint8_t> emptyString{0xFF, 0xFE, 0xFF, 0x00};
    for (size_t i = 0; i < 3; ++i) // spare text, notes, end of lists
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(kStringsOffset + 4 * i),
                                       bytes.begin() + static_cast<long>(kStringsOffset + 4 * i + 4)),
                  emptyString);
    // The module block follows the three empty strings and holds the default settings.
    EXPECT_TRUE(std::equal(KestrinDefaultSettings.bytes.begin(), KestrinDefaultSettings.bytes.end(),
                           bytes.begin() + kStringsOffset + 12));
}

TEST(DocumentFile, SaveOpenSaveGivesIdenticalBytes)
{
    TempDir dir;
    Fixture a;
    a.Fill();
    a.ctx.g_PanelModel.SetModel(40);
    BuildEepromMap(a.ctx.g_PanelModel, a.doc.m_data);
    ASSERT_EQ(a.doc.OnSaveDocument(dir / "a.rps"), 0u);

    Fixture b;
    ASSERT_EQ(b.doc.OnOpenDocument(dir / "a.rps"), 0u);
    ASSERT_EQ(b.doc.OnSaveDocument(dir / "b.rps"), 0u);
    Fixture c;
    ASSERT_EQ(c.doc.OnOpenDocument(dir / "b.rps"), 0u);
    ASSERT_EQ(c.doc.OnSaveDocument(dir / "c.rps"), 0u);
    // The first open moves the current list behind a fresh one; after that
    // the bytes no longer change.
    EXPECT_EQ(*ReadWholeFile(dir / "b.rps"), *ReadWholeFile(dir / "c.rps"));

    // The model code travels in the header and is applied when opening.
    EXPECT_EQ(b.ctx.g_PanelModel.Code(), 40);
    EXPECT_EQ(b.doc.m_data.m_notes, a.doc.m_data.m_notes);
    EXPECT_EQ(b.doc.m_data.m_userNames, a.doc.m_data.m_userNames);
    EXPECT_EQ(b.doc.m_data.m_image, a.doc.m_data.m_image);
    EXPECT_EQ(b.doc.m_kestrinSettings, a.doc.m_kestrinSettings);
    EXPECT_EQ(b.kestrinLoads, 1);
    // After the first open a fresh current list comes first, the old current list follows, and the
    // empty list "vazia" is gone, so the count stays 4.
    EXPECT_EQ(b.doc.m_data.m_eventListNames,
              (std::vector<std::string>{"Lista atual", "Lista atual", "ontem", "antes"}));
    EXPECT_EQ(b.doc.m_data.m_eventListCount, 4);
    EXPECT_TRUE(b.doc.m_data.m_eventLists[0].empty());
    // The empty line comes back as a single space.
    EXPECT_EQ(b.doc.m_data.m_eventLists[2], (CStringArray2{"ontem 1", " ", "ontem 3"}));
}

// A download left its insertion position deep in list 0; the opened file's
// lists take over and the next line goes to the top of their current list.
TEST(DocumentFile, OpeningResetsTheEventInsertionPosition)
{
    TempDir dir;
    Fixture a;
    a.Fill();
    ASSERT_EQ(a.doc.OnSaveDocument(dir / "a.rps"), 0u);

    Fixture b;
    // Filling list 0 moves the insertion position away from the start before the open.
    AddEventListHeader(b.doc.m_data, nullptr);
    for (int i = 0; i < 5; ++i)
        InsertEventLine(b.doc.m_data, "line");
    ASSERT_EQ(b.doc.OnOpenDocument(dir / "a.rps"), 0u);
    {
        std::lock_guard<std::mutex> lock(b.doc.m_data.m_eventListLock);
        EXPECT_EQ(b.doc.m_data.m_eventInsertPos, 0u);
    }
    // InsertEventLine returns the index where the line went, and 0 is the top.
    EXPECT_EQ(InsertEventLine(b.doc.m_data, "Não há eventos na memória"), 0u);
    EXPECT_EQ(CopyEventList(b.doc.m_data, 0), CStringArray2{"Não há eventos na memória"});
    EXPECT_EQ(b.doc.m_data.m_eventListCount, 4);
}

TEST(DocumentFile, OpeningAppliesTheFileModelAndLaysItOut)
{
    Fixture a;
    a.ctx.g_PanelModel.SetModel(33);
    // Zeroing the stored byte 0 shows that opening writes the marker and does not copy the byte.
    a.doc.m_data.m_image[0] = 0x00;
    std::vector<uint8_t> bytes = a.doc.StoreToBytes();
    ASSERT_EQ(bytes[3], 0x00);

    Fixture b;
    ASSERT_EQ(b.ctx.g_PanelModel.Code(), 36);
    // A fresh Fixture starts at model 36, so the switch to 33 is visible.
    ASSERT_EQ(b.doc.LoadFromBytes(bytes.data(), bytes.size()), 0u);
    EXPECT_EQ(b.ctx.g_PanelModel.Code(), 33);
    EXPECT_EQ(b.ctx.g_PanelModel.Zones(), 12);
    // The model change hook fires exactly once.
    EXPECT_EQ(b.modelChecks, 1);
    EXPECT_EQ(b.doc.m_data.m_image[0], 0xAB); // layout A's marker, not the stored byte
    // The map must equal a fresh layout of the new model's snapshot.
    EXPECT_EQ(b.doc.m_data.m_eepromMap.entries, LayOutEepromMap(b.ctx.g_PanelModel.Snapshot()).entries);
}

TEST(DocumentFile, BrokenFilesAreRefusedAndTheDocumentIsUntouched)
{
    Fixture source;
    source.Fill();
    const std::vector<uint8_t> good = source.doc.StoreToBytes();
    // The spare text "reserva" takes the marker, a one-byte length of 7 and 14 bytes of units, so
    // the notes start 18 bytes after the strings offset.
    const size_t notes = kStringsOffset + 4 + 2 * 7 + 0; // after "reserva"
    // Offset of the module block, which ends the file.
    const size_t kestrin = good.size() - KestrinSettings::kSize;

    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
    auto patched = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    // Notes whose length claims 2^31 - 1 characters.
    const std::vector<uint8_t> hugeNotes =
        Concat(cut(notes), {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0});

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    // Nothing at all is IDS_FILE_EMPTY and any cut is IDS_FILE_TRUNCATED. A wrong marker, a
    // nonzero spare byte or an extra byte at the end is a format error, and codes outside 33 to 41
    // are unknown models.
    const std::vector<Case> cases = {
        {"empty", {}, IDS_FILE_EMPTY},
        {"marker only", cut(1), IDS_FILE_TRUNCATED},
        {"header only", cut(3), IDS_FILE_TRUNCATED},
        {"inside the image", cut(3 + 40000), IDS_FILE_TRUNCATED},
        {"inside the names", cut(kNamesOffset + 100), IDS_FILE_TRUNCATED},
        {"before the texts", cut(kStringsOffset), IDS_FILE_TRUNCATED},
        {"inside the notes", cut(notes + 200), IDS_FILE_TRUNCATED},
        {"inside the lists", cut(kestrin - 30), IDS_FILE_TRUNCATED},
        {"before the module block", cut(kestrin), IDS_FILE_TRUNCATED},
        {"module block one short", cut(good.size() - 1), IDS_FILE_TRUNCATED},
        {"huge string length", hugeNotes, IDS_FILE_TRUNCATED},
        {"wrong marker", patched(0, 0x91), IDS_FILE_WRONG_FORMAT},
        {"spare byte set", patched(2, 0x01), IDS_FILE_WRONG_FORMAT},
        {"model 32", patched(1, 32), IDS_FILE_UNKNOWN_MODEL},
        {"model 42", patched(1, 42), IDS_FILE_UNKNOWN_MODEL},
        {"model 0", patched(1, 0), IDS_FILE_UNKNOWN_MODEL},
        {"trailing garbage", Concat(good, {0x00}), IDS_FILE_WRONG_FORMAT},
    };

    Fixture f;
    f.doc.m_data.m_notes = "keep me";
    f.doc.m_data.m_userNames[3] = "keep";
    f.ctx.g_PanelModel.SetModel(38);
    BuildEepromMap(f.ctx.g_PanelModel, f.doc.m_data);
    // Bytes and map are taken from a model 38 document, so a partial load would show as a
    // difference.
    const std::vector<uint8_t> before = f.doc.StoreToBytes();
    const EepromMap mapBefore = f.doc.m_data.m_eepromMap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.doc.LoadFromBytes(c.bytes.data(), c.bytes.size()), c.expected);
        // After each refusal the document must store the same bytes, keep model 38 and its map,
        // and fire no hook.
        EXPECT_EQ(f.doc.StoreToBytes(), before);
        EXPECT_EQ(f.ctx.g_PanelModel.Code(), 38);
        EXPECT_EQ(f.doc.m_data.m_eepromMap.entries, mapBefore.entries);
        EXPECT_EQ(f.modelChecks, 0);
        EXPECT_EQ(f.kestrinLoads, 0);
    }
    // The good file itself opens.
    EXPECT_EQ(f.doc.LoadFromBytes(good.data(), good.size()), 0u);
    EXPECT_EQ(f.doc.m_data.m_notes, source.doc.m_data.m_notes);
}

TEST(DocumentFile, FilesThatCannotBeOpenedOrWrittenAreReported)
{
    TempDir dir;
    Fixture f;
    f.Fill();
    const std::vector<uint8_t> before = f.doc.StoreToBytes();
    // A missing path and a folder both fail to open without touching the document.
    EXPECT_EQ(f.doc.OnOpenDocument(dir / "none.rps"), IDS_FILE_OPEN_FAILED);
    EXPECT_EQ(f.doc.OnOpenDocument(dir.Path()), IDS_FILE_OPEN_FAILED);
    EXPECT_EQ(f.doc.StoreToBytes(), before);
    EXPECT_EQ(f.doc.OnSaveDocument(dir / "missing" / "x.rps"), IDS_FILE_SAVE_FAILED);

    // A save that cannot complete leaves the old file whole. (Root may write anyway.)
    const auto sub = dir / "ro";
    std::filesystem::create_directory(sub);
    Fixture fresh;
    ASSERT_EQ(fresh.doc.OnSaveDocument(sub / "doc.rps"), 0u);
    const std::vector<uint8_t> old = *ReadWholeFile(sub / "doc.rps");
    // Without write permission on the folder the save fails, except under root; permissions are
    // restored before the checks so TempDir can delete the folder.
    std::filesystem::permissions(sub, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const uint32_t result = f.doc.OnSaveDocument(sub / "doc.rps");
    std::filesystem::permissions(sub, std::filesystem::perms::owner_all);
    if (result != 0) {
        EXPECT_EQ(result, IDS_FILE_SAVE_FAILED);
        // The failed save must leave the earlier file's bytes whole.
        EXPECT_EQ(*ReadWholeFile(sub / "doc.rps"), old);
    }
}

TEST(DocumentFile, NewDocumentIsModel36WithFactoryDefaults)
{
    Fixture f;
    f.Fill();
    f.ctx.g_PanelModel.SetModel(34);
    // A filled model 34 document goes back to model 36, empty notes, one event list and the size
    // of the new-document file.
    EXPECT_EQ(f.doc.OnNewDocument(), 0u);
    EXPECT_EQ(f.ctx.g_PanelModel.Code(), 36);
    // One model check, because the Fixture's own OnNewDocument ran before the hook was set.
    EXPECT_EQ(f.modelChecks, 1);
    EXPECT_EQ(f.doc.m_data.m_notes, "");
    EXPECT_EQ(f.doc.m_data.m_eventListCount, 1);
    EXPECT_EQ(f.doc.StoreToBytes().size(), kNewDocumentSize);
}

// The model report of a connected panel of another model: its layout and
// factory defaults, as a new document of that model would have them.
TEST(DocumentFile, ResetToPanelModelLaysOutTheReportedModel)
{
    Fixture fresh;
    fresh.ctx.g_PanelModel.SetModel(40);
    {
        std::lock_guard<std::mutex> lock(fresh.doc.m_data.m_imageLock);
        BuildEepromMap(fresh.ctx.g_PanelModel, fresh.doc.m_data);
        ResetToDefaults(fresh.ctx.g_PanelModel, fresh.doc.m_data);
    }
    Fixture f;
    // Filling the image with 0x5A shows that ResetToPanelModel rewrites every byte.
    f.doc.m_data.m_image.fill(0x5A);
    f.ctx.g_PanelModel.SetModel(40);
    f.doc.ResetToPanelModel();
    EXPECT_TRUE(f.doc.m_data.m_image == fresh.doc.m_data.m_image);
    // Entry 214 exists only in layouts B and C and moves with the user count, so it checks that
    // the map was laid out for model 40 too.
    EXPECT_EQ(f.doc.m_data.m_eepromMap.Entry(214).address, fresh.doc.m_data.m_eepromMap.Entry(214).address);
}
