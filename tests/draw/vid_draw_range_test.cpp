// The draw of a draw list's range: the items of a key's view and groups,
// submitted on the null device in the pass of the pass bit, and what is
// refused.
#include "engine/draw/vid_draw_range.h"

#include <gtest/gtest.h>

#include "engine/draw/rend_driver.h"
#include "tests/draw/obj_submit_fixture.h"

namespace {

using submit_test::Submit;

// With several bits set the lowest one counts: 0x30 has bits 4 and 5 and gives 4. Zero gives 0,
// the same answer as bit 1.
TEST(VidPassOfBit, TheLowestBitsNumber)
{
    const struct {
        uint32_t bit;
        int32_t pass;
    } cases[] = {{1, 0}, {2, 1}, {16, 4}, {64, 6}, {128, 7}, {512, 9}, {1024, 10}, {0, 0}, {0x30, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(vidPassOfBit(c.bit), c.pass) << c.bit;
}

// Fills the merged items of list 0 by hand, without the builder or a merge, so the tests know
// exactly which groups lie there: two items for view 0 and four for view 1.
class DrawRange : public Submit {
protected:
    void SetUp() override
    {
        Submit::SetUp();
        m3dCAMERA camera;
        rendDRIVER::AddView(m_views, camera, 0x101, 0, rendVIEW_VALUES{});
        rendDRIVER::AddView(m_views, camera, 0x201, 1, rendVIEW_VALUES{});
        // Merged as the lists sort: by view, then group.
        std::vector<vidDIP>& merged = vidGetDipList(0).merged;
        for (uint16_t group : {0x018, 0x014, 0x118, 0x118, 0x128, 0x114}) {
            vidDIP item = Item();
            item.group = group;
            merged.push_back(item);
        }
    }
    vidDRAW_KEY Key(uint16_t group) const
    {
        vidDRAW_KEY key;
        key.group = group;
        return key;
    }
    rendVIEW_LIST m_views;
};

// The key's high byte must equal the item's view, and the item must have all bits of the key's low
// byte. For view 1, 0x108 takes 0x118 twice and 0x128, so 3; 0x130 needs both 0x10 and 0x20, which
// no item has; 0x100 asks for no bits and takes all 4.
TEST_F(DrawRange, TheKeysViewAndGroupsReachTheDevice)
{
    const struct {
        uint16_t group;
        int32_t drawn;
    } cases[] = {{0x018, 1}, {0x118, 2}, {0x128, 1}, {0x108, 3}, {0x130, 0}, {0x100, 4}};
    for (const auto& c : cases) {
        m_system->ClearLog();
        EXPECT_EQ(vidDrawRange(*m_driver, m_views, 0, Key(c.group), 64), c.drawn) << c.group;
        EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), size_t(c.drawn)) << c.group;
    }
}

TEST_F(DrawRange, ThePassBitNamesThePass)
{
    objSUBMIT_SERVICES services = objGetSubmitServices();
    services.materialHasPass = submit_test::HasPassOne;
    objSetSubmitServices(services);
    // Makes the draw depend on the service's answer for the pass: bit 2 is pass 1 and draws both
    // items, bit 64 is pass 6 and draws none.
    for (vidDIP& item : vidGetDipList(0).merged)
        item.flags |= objITEM_PASS_OPTIONAL;
    EXPECT_EQ(vidDrawRange(*m_driver, m_views, 0, Key(0x118), 2), 2);   // pass 1
    EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), 2u);
    m_system->ClearLog();
    EXPECT_EQ(vidDrawRange(*m_driver, m_views, 0, Key(0x118), 64), 0);   // pass 6: no entry
    EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), 0u);
}

// Each case spoils one condition of a call that otherwise draws two items. View 2 is refused
// because only views 0 and 1 were added.
TEST_F(DrawRange, RefusedWithNothingSent)
{
    struct CASE {
        const char* what;
        int list;
        uint16_t group;
        bool ready;
    };
    // clang-format off
    const CASE cases[] = {
        {"list below", -1, 0x118, true},
        {"list beyond", vidDIP_LISTS, 0x118, true},
        {"an empty list", 1, 0x118, true},
        {"a view the list does not hold", 0, 0x218, true},
        {"not ready", 0, 0x118, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        m_driver->ready = c.ready;
        m_system->ClearLog();
        EXPECT_EQ(vidDrawRange(*m_driver, m_views, c.list, Key(c.group), 64), 0) << c.what;
        EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), 0u) << c.what;
    }
    m_driver->ready = true;
    // No running driver: the hook draws nothing.
    m_system->ClearLog();
    // Takes no driver argument, so the fixture's ready driver does not help it.
    vidDrawFrameRange(0, Key(0x118), 64);
    EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), 0u);
}

}   // namespace
