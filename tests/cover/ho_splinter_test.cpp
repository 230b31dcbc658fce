// Splinter groups: their names, the link distance between the ends of two
// splinters' edges, and the grouping of a level's static splinters by name.
#include "engine/cover/ho_splinter.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/fio/fio_file_mem.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::WallQuad;

// Passed to the world's Add with each wall, while the floor gets an empty text, so only the walls
// are marked as splinters.
const char kSplinter[] = "cdt_hideout_geometry\nisSplinter\nyes\n";

TEST(SplinterGroups, TheNameBeforeTheFirstBarNamesTheGroup)
{
    struct CASE {
        const char* name;
        const char* group;   // null: none
    };
    // The cut is at the first bar, so "ab|c|d" gives "ab" and not "ab|c". An empty part before the
    // bar names no group, and neither does a name without a bar. A null name must be accepted and
    // answered with false.
    const CASE cases[] = {{"a|1", "a"},   {"a|2", "a"},  {"ab|c|d", "ab"},  {"|a", nullptr},
                          {"a", nullptr}, {"", nullptr}, {nullptr, nullptr}};
    for (const CASE& c : cases) {
        dsSTRING group;
        EXPECT_EQ(hoSplinterGroupName(c.name, group), c.group != nullptr) << (c.name ? c.name : "null");
        if (c.group) {
            EXPECT_STREQ(group.CStr(), c.group);
        }
    }
}

class SplinterLinks : public ::testing::Test {
protected:
    // The top edge of a wall quad's record (up over it +y, out +z).
    static hoEDGE* Top(const hoGEOM_REC* record)
    {
        // Each edge is sampled at its middle: row 1 of the frame is up, row 2 is out. The 0.99
        // bounds leave room for rounding but pass no edge that is clearly turned. With no match
        // the result is null, so callers assert on it before use.
        for (hoEDGE* edge : record->edges) {
            m3dMATR frame;
            edge->FrameAt(frame, edge->length * 0.5f, nullptr);
            if (frame.m[1][1] > 0.99f && frame.m[2][2] > 0.99f)
                return edge;
        }
        return nullptr;
    }
};

TEST_F(SplinterLinks, EndsWithinPointOneLinkAtPointOneTheyDoNot)
{
    // The limit itself is excluded: ends 0.099 apart link, ends 0.1 apart do not. World and
    // database are made anew for each gap, so no link carries over from the first pass.
    for (const float gap : {0.099f, 0.1f}) {
        cover_test::COLLISION_WORLD world;
        world.Add({cover_test::GroundQuad()}, "");   // floor cover wants a floor in front
        m3dOBJECT* left = world.Add({WallQuad(0, 1, 1)}, kSplinter);
        m3dOBJECT* right = world.Add({WallQuad(1 + gap, 2, 1)}, kSplinter);
        hoGEOM_DB db;
        db.AddObject(left);
        db.AddObject(right);
        hoGEOM_REC* a = db.RecordOf(left, hoKIND_NORMAL);
        hoGEOM_REC* b = db.RecordOf(right, hoKIND_NORMAL);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        hoEDGE* ta = Top(a);
        hoEDGE* tb = Top(b);
        ASSERT_NE(ta, nullptr);
        ASSERT_NE(tb, nullptr);
        // The group is put together by hand, so names play no part here and the distance alone
        // decides.
        dsVECTOR<hoGEOM_REC*> group;
        group.Push(a);
        group.Push(b);
        hoLinkSplinterGroup(group);
        // The left wall's far end meets the right wall's near end, hence true for one and false
        // for the other. EndAt gives the index into endFlags for that end.
        const int32_t endSide = ta->EndAt(true);
        const int32_t startSide = tb->EndAt(false);
        if (gap < 0.1f) {
            EXPECT_EQ(ta->endFlags[endSide], hoEND_CONNECTED) << gap;
            EXPECT_EQ(ta->NeighbourAt(true), tb) << gap;
            EXPECT_EQ(tb->endFlags[startSide], hoEND_CONNECTED) << gap;
            EXPECT_EQ(tb->NeighbourAt(false), ta) << gap;
            // A straight continuation moves the range by no corner offset.
            EXPECT_NEAR(ta->usableEnd, ta->length, 1e-4f);
        } else {
            EXPECT_EQ(ta->endFlags[endSide], 0x61) << gap;
            EXPECT_EQ(ta->NeighbourAt(true), nullptr) << gap;
        }
        // Linked or not, no neighbour list of either record may hold a null entry.
        for (const hoGEOM_REC* record : {a, b})
            for (const hoEDGE* edge : record->edges)
                for (const dsVECTOR<hoEDGE*>& list : edge->neighbours)
                    for (const hoEDGE* n : list)
                        EXPECT_NE(n, nullptr);
    }
}

TEST_F(SplinterLinks, TheLevelGroupsItsSplintersByName)
{
    struct CASE {
        const char* first;
        const char* second;
        bool linked;
    };
    // The walls touch in every case, so only the names decide. The last two pairs have equal names
    // yet stay apart, because neither name yields a group.
    const CASE cases[] = {{"a|1", "a|2", true}, {"a|1", "b|1", false}, {"|a", "|a", false}, {"a", "a", false}};
    for (const CASE& c : cases) {
        cover_test::COLLISION_WORLD world;
        world.Add({cover_test::GroundQuad()}, "");
        m3dOBJECT* left = world.Add({WallQuad(0, 1, 1)}, kSplinter);
        m3dOBJECT* right = world.Add({WallQuad(1, 2, 1)}, kSplinter);
        // Names have to be set before Build, which does the grouping.
        left->SetName(c.first);
        right->SetName(c.second);
        hoGEOM_DB db;
        db.Build();
        hoEDGE* ta = Top(db.RecordOf(left, hoKIND_NORMAL));
        hoEDGE* tb = Top(db.RecordOf(right, hoKIND_NORMAL));
        ASSERT_NE(ta, nullptr);
        ASSERT_NE(tb, nullptr);
        // For an unlinked pair this only demands that the neighbour is not the other wall's edge;
        // it need not be null.
        EXPECT_EQ(ta->NeighbourAt(true) == tb, c.linked) << c.first << " " << c.second;
    }
}

TEST_F(SplinterLinks, ACachedLevelLinksItsSplintersAgain)
{
    cover_test::COLLISION_WORLD world;
    world.Add({cover_test::GroundQuad()}, "");
    m3dOBJECT* left = world.Add({WallQuad(0, 1, 1)}, kSplinter);
    m3dOBJECT* right = world.Add({WallQuad(1, 2, 1)}, kSplinter);
    left->SetName("a|1");
    right->SetName("a|2");
    hoGEOM_DB built;
    built.Build();
    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(0, fioFLAG_WRITE));
    built.Write(out);
    ASSERT_TRUE(out.Close());
    // The size is passed explicitly because the written data may contain zero bytes. The copy is
    // declared before the reader and so outlives it.
    std::string bytes(reinterpret_cast<const char*>(out.GetBuffer()), size_t(out.GetSize()));

    hoGEOM_DB loaded;
    fioFILE_MEM in;
    ASSERT_TRUE(in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    ASSERT_TRUE(loaded.Read(in));   // links between records are not stored
    // Both edges come from the loaded database, looked up by the same two objects, so a match
    // can't be satisfied by the links of the one that was built.
    hoEDGE* ta = Top(loaded.RecordOf(left, hoKIND_NORMAL));
    hoEDGE* tb = Top(loaded.RecordOf(right, hoKIND_NORMAL));
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(ta->NeighbourAt(true), tb);
}

}   // namespace
