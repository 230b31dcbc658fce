// The draw-list buffers (matrix and draw-record lists of vid_dip_list.h)
// and the per-pass far flags with their slice frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/draw/obj_pass_switch.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_object.h"

namespace {

// Gives each test two empty draw lists, numbered 0 and 1, and one object whose matrix can be
// appended to them. Tests append through objAppendObjectMatrix and objAppendDrawRecord, then read
// the lists being filled through vidThreadPartMatrices and vidThreadLayouts under the same list
// number, with no swap in between.
class DrawListBuffers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vidInitDrawLists(2));
        m_object = m3dOBJECT::Create();
    }
    void TearDown() override
    {
        m3dOBJECT::Destroy(m_object);
        vidFreeDrawLists();
    }
    m3dOBJECT* m_object = nullptr;
};

TEST_F(DrawListBuffers, AppendObjectMatrixRefusesMissingAndHiddenObjects)
{
    EXPECT_EQ(objAppendObjectMatrix(0, nullptr), -1);
    // clang-format off
    const struct { uint32_t flags; int32_t expected; } cases[] = {
        {0x1, -1}, {0x4, -1}, {0x8, -1}, {0xD, -1}, {0x9, -1},
        {0x0, 0}, {0x2, 1}, {0x10, 2}, {0xF2, 3},   // other bits: appended, indices counting up
    };
    // clang-format on
    for (const auto& c : cases) {
        // Bits 0x1, 0x4 and 0x8 each refuse the object on their own or combined. 0xF2 holds none
        // of the three, so it is appended. A refused object takes no slot, which is why the first
        // accepted one still gets index 0.
        m_object->hideFlags = c.flags;
        EXPECT_EQ(objAppendObjectMatrix(0, m_object), c.expected) << std::hex << c.flags;
    }
    EXPECT_EQ(vidThreadPartMatrices(0).size(), 4u);
    EXPECT_TRUE(vidThreadPartMatrices(1).empty());
    // A list out of range.
    m_object->hideFlags = 0;
    // The hide flags are cleared first, so only the list number can cause the refusal: two lists
    // make 0 and 1 the valid numbers.
    EXPECT_EQ(objAppendObjectMatrix(2, m_object), -1);
    EXPECT_EQ(objAppendObjectMatrix(-1, m_object), -1);
}

TEST_F(DrawListBuffers, AppendObjectMatrixStoresTheTransposedWorld)
{
    m3dMATR& world = m_object->AllocWorldMatrix();
    world.SetIdentity();
    world.m[3][0] = 5.0f;   // translation in the fourth row
    world.m[3][1] = 6.0f;
    world.m[3][2] = 7.0f;
    // An entry off the diagonal makes the rotation part asymmetric, so moving only the translation
    // would not pass: 0.5 at [0][1] has to arrive at [1][0].
    world.m[0][1] = 0.5f;
    ASSERT_EQ(objAppendObjectMatrix(1, m_object), 0);
    const m3dMATR& stored = vidThreadPartMatrices(1)[0];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(stored.m[r][c], world.m[c][r]) << r << "," << c;
    // The first three rows are what SetTransform uploads: the translation
    // ends each row.
    EXPECT_EQ(stored.m[0][3], 5.0f);
    EXPECT_EQ(stored.m[1][3], 6.0f);
    EXPECT_EQ(stored.m[2][3], 7.0f);
}

TEST_F(DrawListBuffers, ListsStayAlignedAndGrowByDoubling)
{
    // A capacity of 0 means none seen yet. The first allocation is counted as a growth but has no
    // earlier size to be compared with.
    size_t lastMatrixCapacity = 0, lastRecordCapacity = 0;
    int matrixGrowths = 0, recordGrowths = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(objAppendObjectMatrix(0, m_object), i);
        uint16_t index = 0;
        vidSTREAM_LAYOUT* record = objAppendDrawRecord(0, index);
        // A null record has to end the test here, because its slots are read just below.
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(index, uint16_t(i));
        // A fresh record: every slot free.
        EXPECT_EQ(record->kinds[0], 255);
        EXPECT_EQ(record->spare[0], 255);
        const vidMATRIX_LIST& matrices = vidThreadPartMatrices(0);
        const vidDRAW_RECORD_LIST& records = vidThreadLayouts(0);
        // Checked after every append, not once at the end, because a growth can move the entries
        // to a new block that must be aligned again.
        ASSERT_EQ(reinterpret_cast<uintptr_t>(matrices.data()) % 16, 0u) << i;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(records.data()) % 16, 0u) << i;
        if (matrices.capacity() != lastMatrixCapacity) {
            if (lastMatrixCapacity) {
                EXPECT_EQ(matrices.capacity(), 2 * lastMatrixCapacity);
            }
            lastMatrixCapacity = matrices.capacity();
            ++matrixGrowths;
        }
        if (records.capacity() != lastRecordCapacity) {
            if (lastRecordCapacity) {
                EXPECT_EQ(records.capacity(), 2 * lastRecordCapacity);
            }
            lastRecordCapacity = records.capacity();
            ++recordGrowths;
        }
    }
    // Doubling from a capacity of 1 passes through 1, 2, 4 and so on to 1024, which is 11
    // capacities for 1000 entries. A larger first allocation only lowers the count.
    EXPECT_LE(matrixGrowths, 11);
    EXPECT_LE(recordGrowths, 11);
}

TEST_F(DrawListBuffers, AFullListAnswersNoIndex)
{
    vidMATRIX_LIST& matrices = vidThreadPartMatrices(1);
    // Resizing takes the place of tens of thousands of appends. With 0xFFFE entries the indices 0
    // to 0xFFFD are taken, so one more append fits.
    matrices.resize(size_t(vidDRAW_LIST_MAX_ENTRIES) - 1);
    EXPECT_EQ(objAppendObjectMatrix(1, m_object), vidDRAW_LIST_MAX_ENTRIES - 1);   // 0xFFFE, the last index
    EXPECT_EQ(objAppendObjectMatrix(1, m_object), -1);                             // 0xFFFF would read as no matrix
    vidDRAW_RECORD_LIST& records = vidThreadLayouts(1);
    records.resize(size_t(vidDRAW_LIST_MAX_ENTRIES));
    uint16_t index = 0;
    EXPECT_EQ(objAppendDrawRecord(1, index), nullptr);
    // A refused append also writes the index: it was 0 before the call and now reads as no record.
    EXPECT_EQ(index, 0xFFFF);
    EXPECT_EQ(objAppendDrawRecord(5, index), nullptr);
}

// --- per-pass far flags --------------------------------------------------------------------

struct PassNote {
    m3dOBJECT* object;
    int pass;
};
// The hook is a plain function with no fixture pointer, so its notes go to a global that SetUp
// empties before each test.
std::vector<PassNote> gPassNotes;
void NotePassSwitch(m3dOBJECT* object, int pass) { gPassNotes.push_back({object, pass}); }

// Installs the recording hook, sets the switch distance to 100 and starts with every pass at 50,
// which is near. A test raises single distances and reads the notes to see which flags changed.
class PassFarFlags : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPassNotes.clear();
        objSetPassSwitchHook(NotePassSwitch);
        objSetFarSwitchDistance(100.0f);
        m_object = m3dOBJECT::Create();
        m_object->CreateGeometry();
        ASSERT_NE(vidORD::Ensure(m_object), nullptr);
        for (float& d : m_distances)
            d = 50.0f;
    }
    void TearDown() override
    {
        // The hook and the distance are set without naming an object, so they outlast the fixture
        // and have to be put back for later tests.
        objSetPassSwitchHook(nullptr);
        objSetFarSwitchDistance(1000000.0f);
        m3dOBJECT::Destroy(m_object);
    }
    m3dOBJECT* m_object = nullptr;
    float m_distances[objPASS_FAR_PASSES];
};

TEST_F(PassFarFlags, AnObjectIsTestedOneFrameInFiveByItsSubObjectIndex)
{
    m_object->nodeIndex = 3;   // slice frames: counter 2, 7, 12, ...
    m_distances[0] = 150.0f;
    std::vector<int> testedFrames;
    for (int frame = 0; frame < 15; ++frame) {
        // Asked before the update, so that the answer belongs to the counter value the update is
        // about to use. With node index 3, the slice frames are those where counter plus 3 divides
        // by 5: 2, 7 and 12.
        const bool slice = objIsSliceFrame(m_object);
        // Flip the distance every frame: only slice frames may see it.
        m_distances[5] = (frame % 2) ? 150.0f : 50.0f;
        const size_t before = gPassNotes.size();
        // 0x21 has bits 0 and 5 set, so passes 0 and 5 are watched; the second mask word, for
        // passes 32 and up, is empty.
        objUpdatePassFarFlags(m_object, 0x21, 0, m_distances);
        if (slice)
            testedFrames.push_back(frame);
        else
            EXPECT_EQ(gPassNotes.size(), before) << "frame " << frame;
    }
    EXPECT_EQ(testedFrames, (std::vector<int>{2, 7, 12}));
    // Pass 0 turned far once (frame 2); pass 5 changed at frames 7 (1) and 12 (0).
    ASSERT_EQ(gPassNotes.size(), 3u);
    // Pass 5 reads 50 on even frames and 150 on odd ones. Frame 2 finds it near as before, frame 7
    // far, frame 12 near again, while pass 0 stays at 150 and is told once.
    EXPECT_EQ(gPassNotes[0].pass, 0);
    EXPECT_EQ(gPassNotes[1].pass, 5);
    EXPECT_EQ(gPassNotes[2].pass, 5);
    EXPECT_EQ(gPassNotes[0].object, m_object);
    EXPECT_EQ(objGetPassFarFlag(m_object, 0), 1);
    EXPECT_EQ(objGetPassFarFlag(m_object, 5), 0);
}

TEST_F(PassFarFlags, OnlyChangedFlagsOfMaskedPassesAreReported)
{
    m_object->nodeIndex = 0;   // counter 0 is a slice frame
    for (int p : {1, 33, 40, 63})
        m_distances[p] = 100.5f;
    m_distances[2] = 100.0f;                                          // at the distance: not beyond
    // Bit n of the second word stands for pass 32 + n: 0x80000002 has bits 1 and 31, giving 33 and
    // 63. Pass 40 would need bit 8.
    objUpdatePassFarFlags(m_object, 0x6, 0x80000002u, m_distances);   // passes 1, 2, 33, 63 (not 40)
    ASSERT_EQ(gPassNotes.size(), 3u);
    EXPECT_EQ(gPassNotes[0].pass, 1);
    EXPECT_EQ(gPassNotes[1].pass, 33);
    EXPECT_EQ(gPassNotes[2].pass, 63);
    // Pass 40 lies beyond the distance at 100.5, yet outside the mask its flag is left alone.
    EXPECT_EQ(objGetPassFarFlag(m_object, 40), 0);
    // Five frames later, the same distances: nothing changes, nothing told.
    for (int i = 0; i < 5; ++i)
        objUpdatePassFarFlags(m_object, 0x6, 0x80000002u, m_distances);
    // The first update used counter 0 and these five used 1 to 5, so the last one was a slice
    // frame and did test the passes again.
    EXPECT_EQ(gPassNotes.size(), 3u);
    // No render data, null distances: nothing at all.
    m3dOBJECT* bare = m3dOBJECT::Create();
    EXPECT_FALSE(objIsSliceFrame(bare));
    objUpdatePassFarFlags(bare, ~0u, ~0u, m_distances);
    objUpdatePassFarFlags(m_object, ~0u, ~0u, nullptr);
    EXPECT_EQ(gPassNotes.size(), 3u);
    m3dOBJECT::Destroy(bare);
}

}   // namespace

namespace {

TEST(PassSwitchForwarders, AShaderPairIsResolvedOnceThroughTheCache)
{
    auto cache = std::make_unique<vid_sdrCACHE>();
    const uint32_t mask[vid_sdrc::SDR_MASK_WORDS] = {};
    const int32_t pair = cache->FindOrAddPair(mask, 3, 0);
    ASSERT_GE(pair, 0);
    objSHADER_PAIR_REF ref;
    // One pair has been added, so the number after it names nothing. The failed attempt leaves
    // both shader words unresolved, and the same reference can be tried again.
    ref.pair = pair + 1;   // never handed out
    EXPECT_FALSE(objResolveShaderPair(ref, cache.get()));
    EXPECT_EQ(ref.vertexShader, objSHADER_UNRESOLVED);
    EXPECT_EQ(ref.pixelShader, objSHADER_UNRESOLVED);
    ref.pair = pair;
    ASSERT_TRUE(objResolveShaderPair(ref, cache.get()));
    // No device: both shaders null, the entry filled.
    EXPECT_EQ(ref.vertexShader, 0);
    EXPECT_EQ(ref.pixelShader, 0);
    EXPECT_EQ(ref.entry.pass, 3);
    // Resolved words are kept: the cache is not asked again.
    ref.entry.pass = 0;
    EXPECT_TRUE(objResolveShaderPair(ref, cache.get()));
    // A new lookup would have written pass 3 back over this 0.
    EXPECT_EQ(ref.entry.pass, 0);
    // Without a cache nothing resolves.
    objSHADER_PAIR_REF none;
    // Called without a cache argument, the function depends on the global one, so this is checked
    // only when none is installed.
    if (!vidGetShaderCache()) {
        EXPECT_FALSE(objResolveShaderPair(none));
    }
    EXPECT_EQ(objGetVideoBuffer(-1), nullptr);
}

}   // namespace
