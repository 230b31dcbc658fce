// The jump-target search over navigation sets, on a held wall "wall_a" and
// a crate ahead, with a navigation of the test's own: the set named after
// the held object, its group node, which linked node wins and why others
// are skipped, the crate's wall records as the landing, the exit re-aimed
// at a node, and a level without sets landing along the edge chain.
#include "game/cover/dro_ho_jump_nav.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/cover/ho_geom_rec.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_search.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::BoxQuads;
using cover_test::GeometryText;
using cover_test::WallQuad;

m3dV NoGravity(const m3dV&) { return m3dV{0.0f, 0.0f, 0.0f}; }

// One set ("wall_a_NS", id 0) of nodes with what a test gives them.
class FAKE_NAV final : public droJUMP_NAV {
public:
    struct NODE {
        bool group = false;
        bool reachable = true;
        int32_t flags = 0;
        m3dV centre{0.0f, 0.0f, 0.0f};
        m3dV up{0.0f, 1.0f, 0.0f};
        // Toward the hideout plane: ahead of the jumper for a wall it faces.
        m3dV direction{0.0f, 0.0f, 1.0f};
        m3dOBJECT* object = nullptr;
    };
    int32_t FindSet(const char* name) override { return std::string(name) == setName ? 0 : -1; }
    void Nodes(int32_t, dsVECTOR<int32_t>& out) override
    {
        for (const auto& entry : nodes)
            out.Push(entry.first);
    }
    void LinkedNodes(int32_t, int32_t node, dsVECTOR<int32_t>& out) override
    {
        for (int32_t id : links[node])
            out.Push(id);
    }
    bool IsGroup(int32_t node) override { return nodes[node].group; }
    bool IsReachable(int32_t node) override { return nodes[node].reachable; }
    int32_t SignedFlags(int32_t node) override { return nodes[node].flags; }
    m3dV Centre(int32_t node) override { return nodes[node].centre; }
    m3dV Up(int32_t node) override { return nodes[node].up; }
    m3dV HideoutDirection(int32_t node) override { return nodes[node].direction; }
    m3dOBJECT* HideoutObject(int32_t node) override { return nodes[node].object; }

    std::string setName = "wall_a_NS";
    std::map<int32_t, NODE> nodes;
    std::map<int32_t, std::vector<int32_t>> links;
};

class JumpNav : public ::testing::Test {
protected:
    void SetUp() override
    {
        droSetCoverGravitySource(&NoGravity);
        droSetJumpNav(&m_nav);
        // The held wall, facing +z at z = 0, and a crate 8 ahead of it.
        m_wall = Add({WallQuad(0, 4, 2)}, "wall_a");
        m_crateObject = m_world.Add(BoxQuads({1, 0, 7}, {3, 2, 9}), GeometryText("zero_g"));
        m_crateObject->SetName("crate");
        m_db.AddObject(m_crateObject);
        m_crate = m_db.RecordOf(m_crateObject, hoKIND_WLN);
        ASSERT_NE(m_wall, nullptr);
        ASSERT_NE(m_crate, nullptr);
        for (hoEDGE* edge : m_wall->edges)
            if (edge->flags & hoEDGE_VALID)
                m_held = edge;
        ASSERT_NE(m_held, nullptr);
        // The group node of the held wall.
        m_nav.nodes[1].group = true;
        m_nav.nodes[1].object = m_wall->Object();
    }
    void TearDown() override
    {
        droSetJumpNav(nullptr);
        droSetCoverGravitySource(nullptr);
    }
    hoGEOM_REC* Add(const std::vector<cover_test::QUAD>& quads, const char* name)
    {
        m3dOBJECT* object = m_world.Add(quads, GeometryText("zero_g"));
        object->SetName(name);
        m_db.AddObject(object);
        return m_db.RecordOf(object, hoKIND_WLN);
    }
    // A jump of the type from the held wall at (2, 1, 0.3) along +z.
    hoEDGE_QUERY Query(uint8_t type = droMOVE_JUMP) const
    {
        hoEDGE_QUERY query;
        query.queryType = type;
        query.flags = hoQF_ZERO_GRAVITY;
        query.position = query.wantedPosition = {2, 1, 0.3f};
        query.forward = query.wantedForward = query.direction = {0, 0, 1};
        query.current.Set(m_held, m_held->length * 0.5f);
        return query;
    }
    // A new plain node linked to the group.
    FAKE_NAV::NODE& Linked(int32_t id, const m3dV& centre)
    {
        m_nav.links[1].push_back(id);
        FAKE_NAV::NODE& node = m_nav.nodes[id] = FAKE_NAV::NODE{};
        node.centre = centre;
        return node;
    }

    cover_test::COLLISION_WORLD m_world;
    hoGEOM_DB_GAME m_db;
    FAKE_NAV m_nav;
    hoGEOM_REC* m_wall = nullptr;
    hoGEOM_REC* m_crate = nullptr;
    m3dOBJECT* m_crateObject = nullptr;
    hoEDGE* m_held = nullptr;
};

TEST_F(JumpNav, TheSetIsNamedAfterTheHeldObjectAndItsGroupNodeLeads)
{
    Linked(2, {2, 1, 6});
    bool hasSet = false;
    EXPECT_EQ(droFindJumpNode(Query(), 0.5f, &hasSet), 2);
    EXPECT_TRUE(hasSet);
    // No group node of the held object in the set: none, though the set is there.
    m_nav.nodes[1].object = nullptr;
    EXPECT_EQ(droFindJumpNode(Query(), 0.5f, &hasSet), droNO_JUMP_NODE);
    EXPECT_TRUE(hasSet);
    // No set of that name; no current hideout.
    m_nav.nodes[1].object = m_wall->Object();
    m_nav.setName = "elsewhere_NS";
    EXPECT_EQ(droFindJumpNode(Query(), 0.5f, &hasSet), droNO_JUMP_NODE);
    EXPECT_FALSE(hasSet);
    m_nav.setName = "wall_a_NS";
    hoEDGE_QUERY loose = Query();
    loose.current.Reset();
    EXPECT_EQ(droFindJumpNode(loose, 0.5f, &hasSet), droNO_JUMP_NODE);
}

// One linked node alone, taken or skipped as its place and flags say (its
// hideout direction along the jump unless the case says otherwise).
TEST_F(JumpNav, ALinkedNodeIsSkippedAsItsPlaceAndFlagsSay)
{
    struct CASE {
        const char* name;
        m3dV centre;
        bool reachable;
        int32_t flags;
        bool facesAway;
        bool taken;
    };
    const int32_t negative = int32_t(0x80000000u);
    const CASE cases[] = {
        {"5 straight ahead", {2, 1, 5}, true, 0, false, true},
        {"0.5 straight ahead is never a target", {2, 1, 0.8f}, true, 0, false, false},
        {"40 degrees aside, in the cone", {6.2f, 1, 5.3f}, true, 0, false, true},
        {"50 degrees aside, outside the cone", {8, 1, 5.3f}, true, 0, false, false},
        {"not reachable", {2, 1, 5}, false, 0, false, false},
        {"a negative flag word is for exits", {2, 1, 5}, true, negative, false, false},
        {"32 degrees up: steeply above and ahead", {2, 3.5f, 4.3f}, true, 0, false, false},
        {"32 degrees down", {2, -1.5f, 4.3f}, true, 0, false, true},
        {"its hideout faces away past 65", {2, 1, 5}, true, 0, true, false},
    };
    const m3dV from{2, 1, 0.3f};
    for (const CASE& c : cases) {
        m_nav.links.clear();
        FAKE_NAV::NODE& node = Linked(2, c.centre);
        node.reachable = c.reachable;
        node.flags = c.flags;
        m3dV along = c.centre - from;
        along.Normalize();
        node.direction = c.facesAway ? m3dV{0, 0, -1} : along;
        EXPECT_EQ(droFindJumpNode(Query(), 0.5f), c.taken ? 2 : droNO_JUMP_NODE) << c.name;
    }
}

TEST_F(JumpNav, TheLeastAngleAndCostWinsOfEqualsTheFirst)
{
    // Nearer wins; equal totals keep the first.
    Linked(2, {2, 1, 9});
    Linked(3, {2, 1, 5});
    EXPECT_EQ(droFindJumpNode(Query(), 0.5f), 3);
    // Without the distance weight the nearer one's wider half size does not
    // matter either: equal totals.
    EXPECT_EQ(droFindJumpNode(Query(), 0.0f), 2);
    m_nav.links.clear();
    Linked(2, {2, 1, 6});
    Linked(3, {2, 1, 6});
    EXPECT_EQ(droFindJumpNode(Query(), 0.5f), 2);
    // An exit takes only a negative flag word.
    m_nav.links.clear();
    Linked(2, {2, 1, 5});
    Linked(3, {2, 1, 9}).flags = int32_t(0x80000000u);
    EXPECT_EQ(droFindJumpNode(Query(droMOVE_EXIT), 0.5f), 3);
    // A group node pays no facing: one facing away is still taken.
    m_nav.links.clear();
    FAKE_NAV::NODE& group = Linked(2, {2, 1, 5});
    group.group = true;
    group.direction = {0, 0, -1};
    EXPECT_EQ(droFindJumpNode(Query(), 0.5f), 2);
}

// A node with a hideout object aims at the object's box, a little up; one
// whose grown box holds the jumper is skipped; the landing is on the
// object's wall records, and a node without an object gives none.
TEST_F(JumpNav, AHideoutObjectsBoxIsTheTargetAndItsRecordsTheLanding)
{
    FAKE_NAV::NODE& crate = Linked(2, {30, 1, 0});
    crate.object = m_crateObject;
    EXPECT_EQ(droFindJumpNode(Query(), 0.5f), 2);
    const hoEDGE_REF landing = droSearchJumpTarget(Query(), 0.5f);
    ASSERT_FALSE(landing.IsEmpty());
    EXPECT_EQ(landing.GetEdge()->Owner(), m_crate);

    hoEDGE_QUERY inside = Query();
    inside.position = {2, 1, 6.5f};
    EXPECT_EQ(droFindJumpNode(inside, 0.5f), droNO_JUMP_NODE);

    crate.object = nullptr;
    crate.centre = {2, 1, 8};
    EXPECT_EQ(droFindJumpNode(Query(), 0.5f), 2);
    EXPECT_TRUE(droSearchJumpTarget(Query(), 0.5f).IsEmpty());
}

// The composite exit re-aims the wall search at the best node: from the
// crate's front face centre facing it, the crate's near face is found.
TEST_F(JumpNav, AnExitIsTheWallSearchReAimedAtTheNode)
{
    FAKE_NAV::NODE& front = Linked(2, {2, 1, 5.5f});
    front.flags = int32_t(0x80000000u);
    front.direction = {0, 0, 1};
    front.group = true;
    const hoEDGE_REF exit = droSearchExitNode(Query(droMOVE_EXIT), 0.5f);
    ASSERT_FALSE(exit.IsEmpty());
    EXPECT_EQ(exit.GetEdge()->Owner(), m_crate);
    m_nav.links.clear();
    EXPECT_TRUE(droSearchExitNode(Query(droMOVE_EXIT), 0.5f).IsEmpty());
}

// Without a navigation set for the held object the jump lands as the edge
// chain leads, as before the sets.
TEST_F(JumpNav, WithoutASetTheJumpLandsAlongTheEdgeChain)
{
    m_nav.setName = "elsewhere_NS";
    const hoEDGE_QUERY query = Query();
    const hoEDGE_REF chain = droFindJumpTarget(query);
    const hoEDGE_REF found = droSearchJumpTarget(query, 0.5f);
    EXPECT_EQ(found.GetEdge(), chain.GetEdge());
    EXPECT_EQ(droSearchExitNode(query, 0.5f).GetEdge(), chain.GetEdge());
}

}   // namespace
