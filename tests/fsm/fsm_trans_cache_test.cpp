/*
 * Exercises the cache of route tables that a state description can take instead of computing its
 * own. A small builder composes a block in memory, in either byte order, and feeds it through an
 * in-memory file to the cache's reader. The plain tests use a local cache and check what it
 * stores, refuses and applies to a list of states. The fixture tests go through the shared cache
 * instead: a block is stored under a name, a switch is turned on, and a description read under
 * that name takes the cached routes or computes its own.
 */
#include "engine/fsm/fsm_trans_cache.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/appstate/ap_app_state.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// A block as the level's package carries it, little-endian (or big-endian
// for a stream that swaps).
class BLOCK {
public:
    explicit BLOCK(bool bigEndian = false) : m_bigEndian(bigEndian) {}
    // The bytes go in as the host holds them and are reversed for a swapping stream, so on a
    // little-endian host 1 becomes 00 00 00 01.
    BLOCK& Int(int32_t value)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        if (m_bigEndian)
            std::swap(bytes[0], bytes[3]), std::swap(bytes[1], bytes[2]);
        m_bytes.insert(m_bytes.end(), bytes, bytes + 4);
        return *this;
    }
    // Three ints open a block: the magic, the version 1 and the entry count. The count is taken as
    // given, so a test can announce more entries than it appends.
    BLOCK& Header(int32_t count) { return Int(int32_t(fsmTRANS_CACHE::MAGIC)).Int(1).Int(count); }
    BLOCK& Entry(const std::string& name, const std::vector<fsmTRANS_ITEM>& items)
    {
        // The name has a length in front and no terminator, and zero bytes inside it are written
        // too: "open\0junk" goes in as 9 and nine bytes.
        Int(int32_t(name.size()));
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        Int(int32_t(items.size()));
        for (const fsmTRANS_ITEM& item : items)
            m_bytes.insert(m_bytes.end(), item.bytes, item.bytes + 3);
        return *this;
    }
    BLOCK& Bytes(std::initializer_list<uint8_t> bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    // Reads the bytes as one block into `cache` under `name`.
    bool ReadInto(fsmTRANS_CACHE& cache, const char* name) const
    {
        // The file reads from this copy, so the copy has to live until ReadBlock returns. An empty
        // block passes a null pointer and size 0.
        std::vector<uint8_t> copy = m_bytes;
        fioFILE_MEM file;
        const uint32_t flags = fioFLAG_READ | (m_bigEndian ? fioFLAG_SWAP : 0);
        EXPECT_TRUE(file.OpenBuffer(copy.empty() ? nullptr : copy.data(), int32_t(copy.size()), flags));
        return cache.ReadBlock(dsSTRID(name), file);
    }

private:
    bool m_bigEndian;
    std::vector<uint8_t> m_bytes;
};

fsmTRANS_ITEM Item(uint8_t type, uint8_t next, uint8_t target)
{
    fsmTRANS_ITEM item;
    item.bytes[0] = type;
    item.bytes[1] = next;
    item.bytes[2] = target;
    return item;
}

TEST(TransCacheTest, BlocksThatAreRefusedStoreNothing)
{
    struct CASE {
        const char* what;
        BLOCK block;
    };
    // Each block breaks one rule of the layout. In "items beyond the bytes" the entry promises 4
    // items, which is 12 bytes, and only 3 follow. In "second entry missing" the first entry is
    // complete, so the failure shows up only after one entry could be read, and even that one must
    // not be stored.
    const CASE cases[] = {
        {"no entries", BLOCK().Header(0)},
        {"negative count", BLOCK().Header(-3)},
        {"wrong magic", BLOCK().Int(0x4D534622).Int(1).Int(1).Entry("a", {})},
        {"wrong version", BLOCK().Int(int32_t(fsmTRANS_CACHE::MAGIC)).Int(2).Int(1).Entry("a", {})},
        {"empty stream", BLOCK()},
        {"count beyond the bytes", BLOCK().Header(1000000).Entry("a", {})},
        {"name beyond the bytes", BLOCK().Header(1).Int(500).Bytes({'a', 'b'})},
        {"items beyond the bytes", BLOCK().Header(1).Int(1).Bytes({'a'}).Int(4).Bytes({1, 2, 3})},
        {"second entry missing", BLOCK().Header(2).Entry("a", {Item(1, 1, 1)})},
    };
    for (const CASE& c : cases) {
        fsmTRANS_CACHE cache;
        // A good block goes in first under the same name, so a refusal that wiped or half replaced
        // it would show in the checks below.
        ASSERT_TRUE(BLOCK().Header(1).Entry("kept", {}).ReadInto(cache, "fsm_door"));
        EXPECT_FALSE(c.block.ReadInto(cache, "fsm_door")) << c.what;
        // The earlier block of the name is still the one stored.
        ASSERT_NE(cache.Find(dsSTRID("fsm_door")), nullptr) << c.what;
        EXPECT_EQ((*cache.Find(dsSTRID("fsm_door")))[0].stateName, dsSTRID("kept")) << c.what;
        EXPECT_EQ(cache.Count(), 1) << c.what;
    }
}

TEST(TransCacheTest, ItemsArriveByteForByteAndALaterBlockReplaces)
{
    // Only the ints depend on the byte order. The items are single bytes and must come out the
    // same in both passes.
    for (const bool bigEndian : {false, true}) {
        fsmTRANS_CACHE cache;
        ASSERT_TRUE(BLOCK(bigEndian).Header(1).Entry("old", {}).ReadInto(cache, "fsm_door"));
        // The name ends at its first zero byte.
        ASSERT_TRUE(BLOCK(bigEndian)
                        .Header(2)
                        .Entry(std::string("open\0junk", 9), {Item(7, 254, 3)})
                        .Entry("shut", {Item(2, 1, 1), Item(0, 255, 0)})
                        .ReadInto(cache, "fsm_door"));
        const std::vector<fsmTRANS_ENTRY>* entries = cache.Find(dsSTRID("fsm_door"));
        ASSERT_NE(entries, nullptr);
        // Two entries, not three: the later block takes the place of "old" and is not appended to
        // it.
        ASSERT_EQ(entries->size(), 2u);
        EXPECT_EQ((*entries)[0].stateName, dsSTRID("open"));
        ASSERT_EQ((*entries)[0].items.size(), 1u);
        // Comparing vectors shows all three bytes when they differ. The parentheses around the
        // expected list keep its commas from splitting the macro's arguments.
        EXPECT_EQ(std::vector<uint8_t>((*entries)[0].items[0].bytes, (*entries)[0].items[0].bytes + 3),
                  (std::vector<uint8_t>{7, 254, 3}));

        // Apply needs exactly as many states as the block has entries. It fills in the name and
        // the routes of each by position.
        fsmSTATE_ENTRY states[2];
        ASSERT_TRUE(cache.Apply(dsSTRID("fsm_door"), states, 2));
        EXPECT_EQ(states[0].name, dsSTRID("open"));
        ASSERT_EQ(states[0].routes.size(), 1u);
        EXPECT_EQ(states[0].routes[0].type, 7);
        EXPECT_EQ(states[0].routes[0].next, 254);
        EXPECT_EQ(states[0].routes[0].target, 3);
        EXPECT_EQ(states[1].routes.size(), 2u);
        // A list of another length does not fit: nothing changes.
        fsmSTATE_ENTRY three[3];
        EXPECT_FALSE(cache.Apply(dsSTRID("fsm_door"), three, 3));
        EXPECT_TRUE(three[0].name.IsEmpty());
        EXPECT_FALSE(cache.Apply(dsSTRID("fsm_other"), states, 2));
        cache.Clear();
        EXPECT_EQ(cache.Find(dsSTRID("fsm_door")), nullptr);
    }
}

class CachedRoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        m_factory = fsmMakeCommonFactory("cache_test");
    }
    void TearDown() override
    {
        // The switches and the shared cache outlive the fixture, so both are reset here. Otherwise
        // a later test could take routes it never stored.
        apSetRouteCacheSwitch(0, 0);
        apSetRouteCacheSwitch(1, 0);
        fsmTransCache().Clear();
        delete m_factory;
        psLoaderDestroy();
    }

    // Builds a description of two states, a at index 0 and b at index 1, whose only link goes from
    // a to b. The name does not change the text that is parsed; it selects the cached block to
    // look for.
    fsmDESC Read(const char* name)
    {
        const psSECTION root = psLOADER::Get()->ParseText(
            dsSTRING(R"(m { states { a { type = "base"; links = [ { type = "inst"; state = "b" } ] }
                                     b { type = "base" } } })"),
            "root", "", "test.ps");
        psSECTION section;
        // A fatal assertion can't be used in a function that returns a value, so a failure here is
        // recorded and the read goes on.
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section));
        fsmDESC desc;
        desc.Read(section, m_factory, dsSTRID(name));
        return desc;
    }

    fsmSTATE_FACTORY* m_factory = nullptr;
};

TEST_F(CachedRoutesTest, ASwitchLetsADescriptionTakeItsRoutesFromTheCache)
{
    // Cached: a goes to b by waiting, b reaches a through a state 254.
    ASSERT_TRUE(BLOCK()
                    .Header(2)
                    .Entry("a", {Item(2, 0, 0), Item(2, 1, 1)})
                    .Entry("b", {Item(7, 254, 0), Item(2, 1, 1)})
                    .ReadInto(fsmTransCache(), "fsm_pair"));

    // The block is already stored, but both switches are off, so the routes are computed: a
    // reaches b by its link, and b, which has no links, is denied.
    const fsmDESC computed = Read("fsm_pair");
    EXPECT_FALSE(computed.RoutesFromCache());
    EXPECT_EQ(computed.GetRoute(0, 1).type, fsmROUTE_INST);
    EXPECT_EQ(computed.GetRoute(1, 0).type, fsmROUTE_DENY);

    // Either switch is enough alone. Each is turned off at the end of its pass, so the second pass
    // depends on switch 1 only.
    for (const int which : {0, 1}) {
        apSetRouteCacheSwitch(which, 1);
        const fsmDESC cached = Read("fsm_pair");
        EXPECT_TRUE(cached.RoutesFromCache());
        EXPECT_EQ(cached.GetRoute(0, 1).type, fsmROUTE_WAIT);
        EXPECT_EQ(cached.GetRoute(1, 0).type, 7);
        EXPECT_EQ(cached.GetRoute(1, 0).next, 254);
        // Another name has nothing cached: computed.
        EXPECT_FALSE(Read("fsm_other").RoutesFromCache());
        apSetRouteCacheSwitch(which, 0);
    }
}

TEST_F(CachedRoutesTest, ACachedListOfAnotherLengthIsIgnored)
{
    ASSERT_TRUE(BLOCK().Header(1).Entry("a", {Item(2, 0, 0)}).ReadInto(fsmTransCache(), "fsm_pair"));
    // A value other than 1 turns the switch on too. The routes are still computed, because one
    // cached entry does not fit two states.
    apSetRouteCacheSwitch(1, 5);
    const fsmDESC desc = Read("fsm_pair");
    EXPECT_FALSE(desc.RoutesFromCache());
    EXPECT_EQ(desc.GetRoute(0, 1).type, fsmROUTE_INST);
    EXPECT_EQ(desc.GetState(1).name, dsSTRID("b"));
}

TEST_F(CachedRoutesTest, ABlockWithoutEntriesLeavesTheRoutesToBeComputed)
{
    EXPECT_FALSE(BLOCK().Header(0).ReadInto(fsmTransCache(), "fsm_pair"));
    EXPECT_EQ(fsmTransCache().Find(dsSTRID("fsm_pair")), nullptr);
    apSetRouteCacheSwitch(0, 1);
    const fsmDESC desc = Read("fsm_pair");
    EXPECT_FALSE(desc.RoutesFromCache());
    EXPECT_EQ(desc.GetRoute(0, 1).type, fsmROUTE_INST);
}

TEST_F(CachedRoutesTest, AWrittenBlockGivesTheComputedTablesBack)
{
    // A written block, read back in a stream that does not swap, gives the
    // computed routes state by state, and nothing is left over.
    const fsmDESC computed = Read("fsm_pair");
    std::vector<uint8_t> bytes;
    fsmAppendRouteBlock(computed.GetStates().data(), computed.StateCount(), bytes);
    fioFILE_MEM file;
    ASSERT_TRUE(file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    ASSERT_TRUE(fsmTransCache().ReadBlock(dsSTRID("fsm_pair"), file));
    // Nothing left over means that the counts and lengths written agree with the bytes the reader
    // consumed.
    EXPECT_EQ(file.GetBytesLeft(), 0);
    apSetRouteCacheSwitch(0, 1);
    const fsmDESC cached = Read("fsm_pair");
    ASSERT_TRUE(cached.RoutesFromCache());
    for (int i = 0; i < 2; ++i) {
        // The sizes must match before the loop indexes both lists with the same r.
        ASSERT_EQ(cached.GetState(i).routes.size(), computed.GetState(i).routes.size()) << i;
        for (size_t r = 0; r < computed.GetState(i).routes.size(); ++r) {
            const fsmROUTE& a = cached.GetState(i).routes[r];
            const fsmROUTE& b = computed.GetState(i).routes[r];
            EXPECT_EQ(std::vector<int>({a.type, a.next, a.target}), std::vector<int>({b.type, b.next, b.target}))
                << i << " " << r;
        }
    }
}

}   // namespace
