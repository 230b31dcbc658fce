// The game's preload block kinds 22 to 31 and the "SceneAnimbin" reader:
// named-block and file-cache kinds, the collision-data hook, kinds without
// an owner accepted unread, the route tables of "fsm_" entries taken into
// the route cache, and every count and name length bounded by the bytes
// left.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/ws_preload_mng.h"
#include "engine/app/ws_scene_animbin.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/fsm/fsm_trans_cache.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_preload_hooks.h"
#include "engine/os/os_crash.h"
#include "engine/render/gsr_named_blob.h"
#include "tests/app/shell_test_support.h"

namespace {

using BYTES = std::vector<uint8_t>;

void PutWord(BYTES& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutText(BYTES& out, const std::string& text, int64_t length = -1)
{
    PutWord(out, length >= 0 ? uint32_t(length) : uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// An animbin block of those names; each "fsm_" entry followed by `fsmData`.
BYTES Animbin(const std::vector<std::string>& names, const BYTES& fsmData = {})
{
    BYTES out;
    PutWord(out, uint32_t(names.size()));
    for (const std::string& name : names) {
        PutText(out, name);
        if (strncasecmp(name.c_str(), "fsm_", 4) == 0)
            out.insert(out.end(), fsmData.begin(), fsmData.end());
    }
    return out;
}

class GamePreloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shell's process services: its user folders, which every test
        // of this program shares (a folder of its own would replace them
        // for the start-up tests that run later).
        shelltest::StartProcessServices();
        fioSYSTEM::Get().Clear();
        gsrGetNamedBlobTable().Clear();
        fsmTransCache().Clear();
    }
    void TearDown() override
    {
        gsSetPreloadPhysicsHooks(gsPRELOAD_PHYSICS_HOOKS());
        fioSYSTEM::Get().Clear();
        gsrGetNamedBlobTable().Clear();
        fsmTransCache().Clear();
    }
    bool Block(const char* name, int kind, BYTES bytes, int32_t* left = nullptr)
    {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        const bool ok = m_preload.ProcessBlock(name, kind, file);
        if (left)
            *left = file.GetBytesLeft();
        return ok;
    }

    wsPRELOAD_MNG m_preload;
};

TEST_F(GamePreloadTest, NamedBlockAndCacheKindsStoreTheBlock)
{
    // A named block is its 16-byte signature, then its data.
    BYTES grass(16, 7);
    grass.insert(grass.end(), {1, 2, 3});
    ASSERT_TRUE(Block("level.grs", 22, grass));
    const int32_t stored = gsrGetNamedBlobTable().Find("grs");
    ASSERT_GE(stored, 0);
    EXPECT_EQ(gsrGetNamedBlobTable().At(stored)->size, 3);
    // One shorter than its signature does not load.
    EXPECT_FALSE(Block("level.rain", 25, BYTES{1, 2, 3}));
    EXPECT_EQ(gsrGetNamedBlobTable().Count(), 2);
    ASSERT_TRUE(Block("level.scr", 23, BYTES{'s'}));
    fioFILE* script = fioSYSTEM::Get().OpenFromRecords("", "level.scr", fioFLAG_READ);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetBytesLeft(), 1);
    fioCloseFile(script);
}

TEST_F(GamePreloadTest, CollisionDataGoesToThePhysicsHookAndOwnerlessKindsAreAcceptedUnread)
{
    int32_t left = 0;
    EXPECT_TRUE(Block("level.cdt", 26, BYTES{9, 9}, &left));   // no physics layer
    EXPECT_EQ(left, 2);

    static int gCollisionBytes;
    gCollisionBytes = -1;
    gsPRELOAD_PHYSICS_HOOKS hooks;
    hooks.readCollisionData = [](fioFILE& stream) { gCollisionBytes = stream.GetBytesLeft(); };
    gsSetPreloadPhysicsHooks(hooks);
    EXPECT_TRUE(Block("level.cdt", 26, BYTES{9, 9}));
    EXPECT_EQ(gCollisionBytes, 2);

    for (int kind : {27, 28, 29, 30, 31}) {
        EXPECT_TRUE(Block("block", kind, BYTES{1, 2, 3}, &left)) << kind;
        EXPECT_EQ(left, 3) << kind;
    }
    // Other kinds are the base's: a "TexturesInfo" block cut short fails.
    EXPECT_FALSE(Block("info", 5, BYTES{1, 0, 0, 0}));
}

TEST_F(GamePreloadTest, AnimbinBlocksFailWhenACountOrNameRunsPastTheEnd)
{
    BYTES longName;
    PutWord(longName, 1);
    PutText(longName, "anim", 5);
    BYTES hugeCount;
    PutWord(hugeCount, 0x40000000);
    BYTES countBeyondNames;   // two entries fit the bytes left; only one is there
    PutWord(countBeyondNames, 2);
    PutText(countBeyondNames, "abcd");
    const struct {
        const char* what;
        BYTES bytes;
        bool ok;
    } cases[] = {
        {"empty block", {}, false},
        {"short count", {1, 0}, false},
        {"no entries", Animbin({}), true},
        {"plain names", Animbin({"walk", "run"}), true},
        {"name length past the end", longName, false},
        {"count past the end", hugeCount, false},
        {"fewer names than counted", countBeyondNames, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Block("level.animbin", 24, c.bytes), c.ok) << c.what;
}

// The route tables of one machine as the route cache reads them: states
// "stand" (a route to state 1 through state 1) and "walk" (none).
BYTES RouteTables()
{
    BYTES out;
    PutWord(out, fsmTRANS_CACHE::MAGIC);
    PutWord(out, uint32_t(fsmTRANS_CACHE::VERSION));
    PutWord(out, 2);
    PutText(out, "stand");
    PutWord(out, 1);
    out.insert(out.end(), {2, 1, 1});
    PutText(out, "walk");
    PutWord(out, 0);
    return out;
}

TEST_F(GamePreloadTest, AnimbinFsmEntriesFillTheRouteCacheAndTheReadingGoesOn)
{
    int32_t left = -1;
    ASSERT_TRUE(Block("level.animbin", 24, Animbin({"walk", "fsm_door", "run", "Fsm_gate"}, RouteTables()), &left));
    EXPECT_EQ(left, 0) << "every entry was read, the names after the first fsm entry too";
    for (const char* machine : {"fsm_door", "Fsm_gate"}) {
        const std::vector<fsmTRANS_ENTRY>* entries = fsmTransCache().Find(dsSTRID(machine));
        ASSERT_NE(entries, nullptr) << machine;
        ASSERT_EQ(entries->size(), 2u) << machine;
        EXPECT_STREQ((*entries)[0].stateName.GetStr(), "stand");
        ASSERT_EQ((*entries)[0].items.size(), 1u);
        EXPECT_EQ((*entries)[0].items[0].bytes[0], 2);
        EXPECT_TRUE((*entries)[1].items.empty());
    }
    EXPECT_EQ(fsmTransCache().Count(), 2);
}

TEST_F(GamePreloadTest, ARefusedRouteBlockEndsTheChunkAndTheLevelGoesOn)
{
    BYTES wrongMagic = RouteTables();
    wrongMagic[0] = 'X';
    BYTES cut = RouteTables();
    cut.resize(cut.size() - 2);
    BYTES noEntries;
    PutWord(noEntries, fsmTRANS_CACHE::MAGIC);
    PutWord(noEntries, uint32_t(fsmTRANS_CACHE::VERSION));
    PutWord(noEntries, 0);
    const struct {
        const char* what;
        BYTES block;
    } cases[] = {{"wrong magic", wrongMagic}, {"cut short", cut}, {"no entries", noEntries}};
    for (const auto& c : cases) {
        fsmTransCache().Clear();
        // The bytes after a refused block are never taken for a record:
        // here they would read as a good block of "fsm_later".
        BYTES bytes = Animbin({"walk", "fsm_door"}, c.block);
        BYTES later;
        PutText(later, "fsm_later");
        const BYTES tables = RouteTables();
        later.insert(later.end(), tables.begin(), tables.end());
        bytes.insert(bytes.end(), later.begin(), later.end());
        bytes[0] = 3;   // three entries: walk, fsm_door and fsm_later
        int32_t left = -1;
        EXPECT_TRUE(Block("level.animbin", 24, bytes, &left)) << c.what;
        EXPECT_EQ(left, 0) << c.what;
        EXPECT_EQ(fsmTransCache().Count(), 0) << c.what;
    }
}

TEST_F(GamePreloadTest, WithTheRouteCacheOnTheLoadSaysHowManyTablesTheLevelBrought)
{
    std::vector<std::string> lines;
    static std::vector<std::string>* gLines;
    gLines = &lines;
    // Only the summary: the cache's own lines start "route cache:".
    const osDEBUG_OUTPUT_SINK old = osSetDebugOutputSink([](const char* text) {
        if (std::string(text).rfind("route cache:", 0) != 0)
            gLines->emplace_back(text);
    });
    gsSetCurrentLevelName("demo");
    const BYTES block = Animbin({"fsm_door", "walk", "fsm_gate"}, RouteTables());
    EXPECT_TRUE(Block("level.animbin", 24, block));
    EXPECT_TRUE(lines.empty()) << "the switches are off";
    apSetRouteCacheSwitch(1, 1);
    EXPECT_TRUE(Block("level.animbin", 24, block));
    apSetRouteCacheSwitch(1, 0);
    gsSetCurrentLevelName(nullptr);
    osSetDebugOutputSink(old);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("level demo: 2 state-machine route tables from the package"), std::string::npos)
        << lines[0];
}

// An "fsm_" reader that takes two bytes of data and fails on "fsm_bad".
bool ReadTwoBytes(const char* name, fioFILE& stream, void* context)
{
    auto* seen = static_cast<std::vector<std::string>*>(context);
    uint8_t data[2];
    if (std::string(name) == "fsm_bad" || stream.Read(data, 2) != 2)
        return false;
    seen->push_back(name);
    return true;
}

TEST(SceneAnimbin, TheStoreReadsItsEntriesDataAndOtherEntriesCarryOnlyTheirName)
{
    const struct {
        const char* what;
        BYTES bytes;
        bool ok;
        int32_t entries;
        std::vector<std::string> fsm;
    } cases[] = {
        {"mixed", Animbin({"walk", "fsm_a", "run", "Fsm_b"}, {1, 2}), true, 4, {"fsm_a", "Fsm_b"}},
        // Refused data has no length: the reading ends with the block.
        {"the store fails", Animbin({"walk", "fsm_bad", "run", "fsm_a"}, {1, 2}), true, 1, {}},
        {"data cut short", Animbin({"fsm_a"}, {1}), true, 0, {}},
    };
    for (const auto& c : cases) {
        BYTES bytes = c.bytes;
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        std::vector<std::string> seen;
        int32_t entries = -1;
        EXPECT_EQ(wsReadSceneAnimbin(file, ReadTwoBytes, &seen, &entries), c.ok) << c.what;
        EXPECT_EQ(entries, c.entries) << c.what;
        EXPECT_EQ(seen, c.fsm) << c.what;
        EXPECT_EQ(file.GetBytesLeft(), 0) << c.what;
    }
    // Without a store the reading stops before the first "fsm_" entry.
    BYTES bytes = Animbin({"walk", "fsm_a", "run"}, {1, 2});
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    int32_t entries = -1;
    EXPECT_TRUE(wsReadSceneAnimbin(file, nullptr, nullptr, &entries));
    EXPECT_EQ(entries, 1);
}

}   // namespace
