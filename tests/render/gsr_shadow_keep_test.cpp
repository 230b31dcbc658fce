// The digest of a cube face's casters and the table of what each tile
// holds: a tile is kept only while every value its drawing read comes out
// the same, and never where the drawing reads what the digest cannot see.
#include "engine/render/gsr_shadow_keep.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/draw/obj_submit.h"
#include "engine/draw/vid_dip.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr int32_t kView = 3;

// Two threads' drawn part matrices (thread 1 has two) and the items of one light view (an
// opaque rigid caster placed through the matrix list, a level caster in
// world space) beside an item of another view.
class ShadowKeepDigest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vidInitDrawLists(2));
        for (int thread = 0; thread < 2; ++thread) {
            m3dMATR m;
            m.SetIdentity();
            m.SetTranslation(1.0f + float(thread), 2.0f, 3.0f);
            vidThreadPartMatrices(thread).push_back(m);
        }
        // Thread 1's second: its first a thousandth further along x.
        m3dMATR moved = vidThreadPartMatrices(1)[0];
        moved.m[3][0] += 0.001f;
        vidThreadPartMatrices(1).push_back(moved);
        // The matrices pushed become the ones the frame draws with.
        vidSwapClearDrawLists();
        m_part = m3dOBJECT::Create();
        vidDIP rigid;
        rigid.object = m_part;
        rigid.drawSource.part = m_part;
        rigid.group = uint16_t(kView << 8 | 0x24);
        rigid.flags = objITEM_TRANSFORM;
        rigid.matrixIndex = 0;
        rigid.thread = 1;
        vidDIP level;
        level.object = &m_levelTag;
        level.group = uint16_t(kView << 8 | 0x14);
        vidDIP other = rigid;
        other.group = uint16_t((kView + 1) << 8 | 0x24);
        m_items = {level, rigid, other};
    }
    void TearDown() override
    {
        m3dOBJECT::Destroy(m_part);
        vidFreeDrawLists();
    }

    gsSM_MAP_DIGEST Digest(const std::vector<vidDIP>& items) const
    {
        gsSM_MAP_DIGEST digest;
        gsSmDigestViewItems(items.data(), int32_t(items.size()), kView, digest);
        return digest;
    }

    m3dOBJECT* m_part = nullptr;
    int m_levelTag = 0;
    std::vector<vidDIP> m_items;
};

}   // namespace

TEST_F(ShadowKeepDigest, TheSameItemsGiveTheSameDigestAndAnyChangeAnother)
{
    const gsSM_MAP_DIGEST base = Digest(m_items);
    ASSERT_TRUE(base.Keepable());
    gsSM_MAP_DIGEST count;
    EXPECT_EQ(gsSmDigestViewItems(m_items.data(), int32_t(m_items.size()), kView, count), 2) << "the view's own";
    EXPECT_EQ(Digest(m_items).Value(), base.Value());
    struct CASE {
        const char* what;
        std::function<void(std::vector<vidDIP>&)> change;
        bool same;
    };
    const CASE cases[] = {
        {"another view's item moved", [](auto& items) { items[2].matrixIndex = 5; }, true},
        {"an index into this frame's lists, not a value", [](auto& items) { items[1].layout = 9; }, true},
        {"the caster moved", [](auto& items) { items[1].matrixIndex = 1; }, false},
        {"the caster drawn from another matrix", [](auto& items) { items[1].thread = 0; }, false},
        {"a caster vanished", [](auto& items) { items.erase(items.begin()); }, false},
        {"a caster appeared", [](auto& items) { items.push_back(items[0]); }, false},
        {"another part drawn (its detail level)", [](auto& items) { items[1].drawSource.part = nullptr; }, false},
        {"another material", [](auto& items) { items[0].materialWord = 7; }, false},
        {"another stage", [](auto& items) { items[0].group = uint16_t(kView << 8 | 0x18); }, false},
    };
    for (const CASE& c : cases) {
        std::vector<vidDIP> items = m_items;
        c.change(items);
        const gsSM_MAP_DIGEST digest = Digest(items);
        EXPECT_EQ(digest.Value() == base.Value(), c.same) << c.what;
        EXPECT_TRUE(digest.Keepable()) << c.what;
    }
}

TEST_F(ShadowKeepDigest, ADrawingTheDigestCannotSeeIsNeverKept)
{
    struct CASE {
        const char* what;
        std::function<void(vidDIP&, m3dOBJECT&)> change;
    };
    const CASE cases[] = {
        {"deforming geometry", [](vidDIP& item, m3dOBJECT&) { item.group |= 0x2; }},
        {"a bone palette", [](vidDIP& item, m3dOBJECT&) { item.paletteMatrices = 0; }},
        {"the palette flag", [](vidDIP& item, m3dOBJECT&) { item.flags |= objITEM_PALETTE; }},
        {"per-object constants", [](vidDIP& item, m3dOBJECT&) { item.flags |= objITEM_OBJECT_CONSTANTS; }},
        {"a view of its own", [](vidDIP& item, m3dOBJECT&) { item.flags |= objITEM_OWN_VIEW; }},
        {"screen space", [](vidDIP& item, m3dOBJECT&) { item.flags |= objITEM_SCREEN_SPACE; }},
        {"changing geometry", [](vidDIP&, m3dOBJECT& part) { part.stateFlags |= vidRFLAG_CHANGING; }},
        {"a matrix past the list", [](vidDIP& item, m3dOBJECT&) { item.matrixIndex = 2; }},
        {"a thread past the lists", [](vidDIP& item, m3dOBJECT&) { item.thread = 2; }},
    };
    const uint16_t stateFlags = m_part->stateFlags;
    for (const CASE& c : cases) {
        std::vector<vidDIP> items = m_items;
        c.change(items[1], *m_part);
        const gsSM_MAP_DIGEST digest = Digest(items);
        EXPECT_FALSE(digest.Keepable()) << c.what;
        m_part->stateFlags = stateFlags;
    }
    // Another view's deforming caster is none of this view's.
    std::vector<vidDIP> others = m_items;
    others[2].group |= 0x2;
    others[2].paletteMatrices = 0;
    EXPECT_TRUE(Digest(others).Keepable());
}

TEST(ShadowKeptFaces, ATileHoldsTheDrawingLastMadeInItUntilForgotten)
{
    gsSM_MAP_DIGEST a;
    a.Add(1);
    gsSM_MAP_DIGEST b;
    b.Add(2);
    gsSM_MAP_DIGEST unseen = a;
    unseen.SetUnkeepable();
    gsSM_KEPT_FACES kept;
    EXPECT_FALSE(kept.Holds(2, 4, a)) << "nothing drawn yet";
    kept.Drawn(2, 4, a);
    EXPECT_TRUE(kept.Holds(2, 4, a));
    EXPECT_FALSE(kept.Holds(2, 4, b));
    EXPECT_FALSE(kept.Holds(2, 3, a)) << "another face's tile";
    EXPECT_FALSE(kept.Holds(1, 4, a)) << "another size class's map";
    EXPECT_FALSE(kept.Holds(2, 4, unseen)) << "an unkeepable digest is held by nothing";
    // Another light's face drawn over the tile: it holds that one now.
    kept.Drawn(2, 4, b);
    EXPECT_FALSE(kept.Holds(2, 4, a));
    EXPECT_TRUE(kept.Holds(2, 4, b));
    kept.Drawn(2, 4, unseen);
    EXPECT_FALSE(kept.Holds(2, 4, unseen));
    EXPECT_FALSE(kept.Holds(2, 4, a));
    EXPECT_EQ(kept.KeptCount(), 0);
    kept.Drawn(0, 0, a);
    kept.Drawn(4, 5, b);
    kept.Drawn(5, 0, a);   // no such class: ignored
    kept.Drawn(0, 6, a);   // no such face
    kept.Drawn(-1, 0, a);
    EXPECT_EQ(kept.KeptCount(), 2);
    EXPECT_FALSE(kept.Holds(5, 0, a));
    kept.Forget();
    EXPECT_EQ(kept.KeptCount(), 0);
    EXPECT_FALSE(kept.Holds(0, 0, a));
    EXPECT_FALSE(kept.Holds(4, 5, b));
}
