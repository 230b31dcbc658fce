// Draw items: the builder over a small part, the per-thread lists, their
// orders, sorts and merges, and the keys the list draws hand to the store.

#include "engine/draw/vid_dip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/video/vid_fvf_descr.h"

namespace {

// The kind tells the items apart later, so a test gives each entry its own. The fixed variant 3
// and texture set 9 come back in the checks: the shader is looked up with (kind, 3) and the
// texture-set service receives 9.
vidMTL_DRAW_ENTRY Entry(uint8_t kind, uint8_t flags, uint16_t stateA = 1)
{
    vidMTL_DRAW_ENTRY e;
    e.kind = kind;
    e.flags = flags;
    e.stateA = stateA;
    e.variant = 3;
    e.textureSet = 9;
    return e;
}

// Sums over the vectors of all threads, so an item filed under the wrong thread is counted too.
size_t ItemCount(int list)
{
    size_t n = 0;
    for (const auto& v : vidGetDipList(list).items)
        n += v.size();
    return n;
}

// One part with one material seen by two views: view 0 (0x10B: the main
// role, flags 2 and 8, primary index 0) and view 1 (flag 4 only).
class DipBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four threads make 0 to 3 the valid thread numbers; a later test passes 4 as the first
        // one out of range.
        ASSERT_TRUE(vidInitDrawLists(4));
        m_part = m3dOBJECT::Create();
        m_part->faceCount = 2;
        m_header.level = 3;
        m_desc.firstCount = 4;
        m_desc.first[0][0] = Entry(1, 0x00);
        m_desc.first[0][1] = Entry(2, 0x20);
        m_desc.first[0][2] = Entry(3, 0x60);   // 0x40 wins: list 2
        // Lies within firstCount but must yield no item: the kind decides, not the count.
        m_desc.first[0][3] = Entry(vidDRAW_KIND_ABSENT, 0);
        m_desc.secondCount = 1;
        m_desc.second[0] = Entry(5, 0x10);
        m_desc.third = Entry(6, 0x10);
        m_desc.fourth = Entry(7, 0);
        m_material.draw = &m_desc;
        m_material.word = 77;
        m_material.shader.counts[0][0] = 1;
        m_material.shader.counts[0][1] = 1;
        m_streams.materials = &m_material;
        m_streams.materialCount = 1;
        m_streams.header = &m_header;
        m_streams.viewBytes[0] = 42;
        rendVIEW_VALUES values;
        m3dCAMERA camera;
        // The index returned here is the view's bit in Build's mask, its place in m_perView and
        // the high byte of its items' group, so the two AddView calls must keep this order.
        ASSERT_EQ(rendDRIVER::AddView(*m_views, camera, 0x10B, 0, values), 0);
        camera.SetPosition(0.0f, 0.0f, 5.0f);
        ASSERT_EQ(rendDRIVER::AddView(*m_views, camera, 0x4, 0, values), 1);
    }
    void TearDown() override
    {
        m3dOBJECT::Destroy(m_part);
        // The service is global: left set, it would replace the state1 of -2 that the first test
        // expects.
        vidSetTextureSetService(nullptr);
        vidFreeDrawLists();
    }
    // The default thread is 1, not 0, so items filed without regard to the thread would turn up in
    // thread 0's vector, which the first test expects to be empty.
    uint32_t Build(uint64_t mask, int thread = 1)
    {
        return vidBuildPartDips(*m_views, m_part, m_streams, mask, m_perView, thread, 4, 6, true);
    }

    std::unique_ptr<rendVIEW_LIST> m_views = std::make_unique<rendVIEW_LIST>();
    m3dOBJECT* m_part = nullptr;
    // Linked by pointer: m_streams refers to m_header and m_material, and m_material to m_desc. A
    // test can change them after SetUp and the next Build sees the change.
    vidGEOM_HEADER m_header;
    vidMTL_DRAW_DESC m_desc;
    vidDIP_MATERIAL m_material;
    vidSTREAM_SET m_streams;
    float m_perView[2] = {10.0f, 20.0f};
};

// Three of the four first entries plus the second, third and fourth make six items, each in its
// own list. A group holds the view index in the high byte: the fourth entry goes to view 1, hence
// 0x0114. An entry flag of 0x10 turns the low byte's 4 into 8, hence 0x0018.
TEST_F(DipBuilder, EachRoleFeedsItsListsWithItsFlags)
{
    EXPECT_EQ(Build(0x0000000300000003ull), 3u);
    // clang-format off
    const struct { int list; uint8_t kind; uint16_t group; uint16_t flags; uint8_t level; uint8_t viewByte; } cases[] = {
        {0, 1, 0x0014, 0x08A1, 0, 42},   // main, mode 0: 0x10 | 4
        {1, 2, 0x0014, 0x08A1, 2, 42},   // 0x20 at position 1: level 3 - 1
        {2, 3, 0x0014, 0x08A1, 1, 42},   // 0x60 at position 2: level 3 - 2
        {3, 6, 0x0018, 0x0041, 0, 42},   // third entry
        {4, 7, 0x0114, 0x1000, 0, 0},    // fourth entry, view 1
        {5, 5, 0x0018, 0x0021, 3, 0},    // second list
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::vector<vidDIP>& items = vidGetDipList(c.list).items[1];
        ASSERT_EQ(items.size(), 1u) << c.list;
        const vidDIP& d = items[0];
        EXPECT_EQ(d.kind, c.kind) << c.list;
        EXPECT_EQ(d.group, c.group) << c.list;
        EXPECT_EQ(d.flags, c.flags) << c.list;
        EXPECT_EQ(d.level, c.level) << c.list;
        EXPECT_EQ(d.viewByte, c.viewByte) << c.list;
        EXPECT_EQ(d.object, m_part) << c.list;
        EXPECT_EQ(d.thread, 1) << c.list;
        EXPECT_EQ(d.opacity, 255) << c.list;   // no instance
        EXPECT_EQ(d.materialWord, 77u) << c.list;
        EXPECT_EQ(d.paletteMatrices, 4) << c.list;
        EXPECT_EQ(d.state1, -2) << c.list;   // no texture-set service
        EXPECT_EQ(d.shader, vidFindDrawQueueEntry(c.kind, 3)) << c.list;
        // List 4 has the only item of view 1 and so takes m_perView[1]; the others take
        // m_perView[0].
        EXPECT_EQ(d.sortValue, c.list == 4 ? 20.0f : 10.0f) << c.list;
    }
    // One layout per role used, one part matrix for the call.
    EXPECT_EQ(vidThreadLayouts(1).size(), 4u);
    EXPECT_EQ(vidThreadPartMatrices(1).size(), 1u);
    EXPECT_EQ(vidGetDipList(0).items[0].size(), 0u);
}

TEST_F(DipBuilder, NothingWithoutViewsOrEntries)
{
    Build(0);
    for (int l = 0; l < vidDIP_LISTS; ++l)
        EXPECT_EQ(ItemCount(l), 0u) << l;
    EXPECT_TRUE(vidThreadLayouts(1).empty());
    EXPECT_TRUE(vidThreadPartMatrices(1).empty());

    // The counts cover default-made entries, and the third and fourth are left at their defaults
    // as well; none of them may become an item.
    vidMTL_DRAW_DESC absent;
    absent.firstCount = 2;
    absent.secondCount = 1;
    m_material.draw = &absent;
    Build(3);
    for (int l = 0; l < vidDIP_LISTS; ++l)
        EXPECT_EQ(ItemCount(l), 0u) << l;

    // A thread outside the lists' count builds nothing.
    m_material.draw = &m_desc;
    Build(3, 4);
    EXPECT_EQ(ItemCount(0), 0u);
}

TEST_F(DipBuilder, ModesOwnersInstancesAndTextureSets)
{
    m_header.mode = 3;
    m_header.deform[1] = 1;
    m3dOBJECT* owner = m3dOBJECT::Create();
    m_header.owner = owner;
    objINSTANCE instance;
    instance.SetOpacity(0.5f);
    instance.SetFlagsOn(0x800000);
    m_part->instance = &instance;
    vidSetTextureSetService([](uint16_t set, int32_t words[3]) {
        words[0] = set;
        words[1] = set + 1;
    });
    m_material.shader.counts[0][1] = 0;   // a count below 1 for view index 0
    Build(1);
    EXPECT_EQ(vidGetDipList(3).items[1].at(0).group & 1, 1);
    // A reference into thread 1's vector, so it must not be read once the lists are freed below.
    const vidDIP& d = vidGetDipList(0).items[1].at(0);
    EXPECT_EQ(d.group, 0x0006);   // deforming: + 2; mode 3: neither 0x10 nor 0x20
    // Against the 0x08A1 of the plain build, 0x0080 is gone and 0x0100 and 0x0010 have been added.
    EXPECT_EQ(d.flags, 0x0800 | 0x0100 | 0x0020 | 0x0011);
    EXPECT_EQ(d.object, owner);
    EXPECT_EQ(d.opacity, 192);
    EXPECT_EQ(d.state1, 9);
    EXPECT_EQ(d.state2, 10);
    EXPECT_EQ(d.drawSource.instance, &instance);

    // A stream set whose flag byte forbids it draws the part itself.
    vidFreeDrawLists();
    // Starts from empty lists; otherwise at(0) below would still find the item of the first build.
    ASSERT_TRUE(vidInitDrawLists(4));
    m_streams.flagByte = 0x02;
    Build(1);
    EXPECT_EQ(vidGetDipList(0).items[1].at(0).object, m_part);
    // The instance is a local that dies before TearDown destroys the part, so the part must let go
    // of it here.
    m_part->instance = nullptr;
    m3dOBJECT::Destroy(owner);
}

TEST(DipItem, OpacityGroupAndInitialisation)
{
    objINSTANCE instance;
    // clang-format off
    const struct { float opacity; uint8_t byte; } cases[] = {
        {1.0f, 255}, {0.5f, 192}, {0.0f, 0}, {1e-7f, 0}, {2.0f, 255}, {0.01f, 129},
    };
    // clang-format on
    EXPECT_EQ(vidDipOpacity(nullptr), 255);
    // Visible opacities land in the upper half of the byte: 0.01 gives 129 and 0.5 gives 192. A
    // value as small as 1e-7 counts as zero, and 2.0 is held at 255.
    for (const auto& c : cases) {
        instance.SetOpacity(c.opacity);
        EXPECT_EQ(vidDipOpacity(&instance), c.byte) << c.opacity;
    }

    vidGEOM_HEADER h;
    EXPECT_EQ(vidDipGroupWord(&h, 2, 0), 0x0214);
    EXPECT_EQ(vidDipGroupWord(&h, 2, 0x10), 0x0218);
    // On top of the 4, mode 0 adds 0x10 and mode 2 adds 0x20. Mode 3 adds neither, and a nonzero
    // deform adds 2, so the last case gives 4 + 2 = 6 under view 1.
    h.mode = 2;
    EXPECT_EQ(vidDipGroupWord(&h, 0, 0), 0x0024);
    h.mode = 3;
    h.deform[0] = 5;
    EXPECT_EQ(vidDipGroupWord(&h, 1, 0), 0x0106);

    vidDIP d;
    d.materialWord = 5;
    d.drawSource.zero[0] = 3;
    // Sets the fields to all ones, except that materialWord and drawSource end as zero whatever
    // they held before.
    d.InitFull();
    EXPECT_EQ(d.object, reinterpret_cast<const void*>(~uintptr_t(0)));
    EXPECT_EQ(d.stateA, 0xFFFF);
    EXPECT_EQ(d.kind, 255);
    EXPECT_EQ(d.materialWord, 0u);
    EXPECT_EQ(d.drawSource.zero[0], 0u);
}

TEST(DipItem, StreamLayoutBindsWhatTheDeclarationWants)
{
    ASSERT_TRUE(vidInitDrawLists(2));
    // Own position and weights (streams 0 and 1), a texture set per
    // instance (stream 15).
    vidFVF_TABLE formats;
    vidSetFormatTable(&formats);
    const uint64_t own = vidFVF_POSITION | vidFVF_WEIGHTS_1;
    const vidFVF_DESCR* format = formats.GetFormat(own | vidFvfTexture(1), own, 0, vidFvfTexture(1));
    ASSERT_NE(format, nullptr);
    const int32_t declIndex = format->tableIndex;
    uint8_t buffer[64];
    vidSTREAM_SET streams;
    // A stream is its buffer and the address of its data; the layout stores the difference, here
    // 16 and 40.
    streams.streams[0] = {buffer, buffer + 16};   // kind 0
    streams.streams[4] = {buffer, buffer + 40};   // kind 15
    const uint16_t at = vidBuildStreamLayout(streams, 0, declIndex);
    const vidSTREAM_LAYOUT& l = vidThreadLayouts(0).at(at);
    EXPECT_EQ(l.kinds[0], 0);
    EXPECT_EQ(l.kinds[1], 15);
    EXPECT_EQ(l.kinds[2], 255);
    EXPECT_EQ(l.slots[0].offset, 16u);
    EXPECT_EQ(l.slots[1].offset, 40u);
    EXPECT_EQ(l.slots[1].buffer, buffer);
    EXPECT_EQ(l.SlotOf(0), 0);
    EXPECT_EQ(l.SlotOf(15), 1);
    // 5 is the answer for a kind that has no slot. The declaration wants the weights of stream 1
    // but no buffer supplies them, so 1 is listed as missing.
    EXPECT_EQ(l.SlotOf(1), 5);
    ASSERT_EQ(l.missingCount, 1);
    EXPECT_EQ(l.missing[0], 1);
    // An unknown declaration binds nothing.
    const vidSTREAM_LAYOUT& none = vidThreadLayouts(0).at(vidBuildStreamLayout(streams, 0, 999));
    EXPECT_EQ(none.kinds[0], 255);
    EXPECT_EQ(none.SlotOf(0), 5);
    // The table is a local, so the global pointer to it is cleared before it goes out of scope.
    vidSetFormatTable(nullptr);
    vidFreeDrawLists();
}

}   // namespace
