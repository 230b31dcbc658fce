// The area gravity pump: bodies nearest first, the categories it accepts,
// the per-category limit, direct hits and the target, the owner spared,
// the factor of a raising pump, a pump asked for inside a pump, the team
// filter and the grass a pulling pump stirs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/actor/dom_system.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/env/grs_disturb.h"
#include "engine/level/gs_level.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/physkit/phys_system.h"
#include "engine/props/prop_game_info.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_pump.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// Every pump a body took, in order: its name and amount.
std::vector<std::string> gPumped;

// A body without size (its distance is its entity's) that takes every
// pump and records it; `onPump` runs inside the pump.
class PUMPED_BODY final : public gravBODY {
public:
    // The category must be passed in here: the pump reads its accepted types, limit, direct-hit
    // flag and raise factor from it, and the tests change these through the fixture's own
    // pointers.
    PUMPED_BODY(const char* name, droPHYS_CATEGORY* category) : m_name(name) { SetCategory(category); }
    void GetBounds(m3dOBOX& out) const override
    {
        // All extents are zero, so no size is taken off the distance: a body placed at x = 2 is
        // listed at 2 from the origin.
        out.Set({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
    }
    bool Pump(float amount, const m3dV&, iaIACTOR*) override
    {
        // The amount is recorded as the body receives it, after any category factor: a raise of 10
        // with a factor of 2 is kept as "20". The cast to int drops a fraction, so tests should
        // use amounts that stay whole.
        gPumped.push_back(m_name + " " + std::to_string(int(amount)));
        // The record is written before the callback runs, so anything the callback sets off comes
        // after this body's own entry.
        if (onPump)
            onPump();
        return true;
    }
    // A plain function pointer, so a lambda assigned to it can't capture; the callback has to
    // reach the pump through droGetGravity() and not through the fixture.
    void (*onPump)() = nullptr;

private:
    std::string m_name;
};

// The caller takes the raw pointer into a dsREF_PTR at once. `type` is the name that a request's
// acceptedCategories is matched against.
droPHYS_CATEGORY* Category(const char* type)
{
    auto* category = new droPHYS_CATEGORY();
    category->typeName = dsSTRID(type);
    return category;
}

// Each test places objects along the x axis, so an object's x is its distance from a pump at the
// origin, then compares gPumped with the expected names and amounts in order.
class droGravityPump : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        // A fatal assertion inside StartGravityLevel returns from that helper alone, so SetUp has
        // to ask for it here before it goes on.
        ASSERT_FALSE(HasFatalFailure());
        m_gravity = droGetGravity();
        ASSERT_NE(m_gravity, nullptr);
        // Comes before any Place call, which refreshes the instance grid of this scene.
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        m_crate = Category("crate");
        m_barrel = Category("barrel");
        m_default = Category("defaultObj");
        // The record is a global and would otherwise carry entries over from the test before.
        gPumped.clear();
    }
    void TearDown() override
    {
        gsTEAMS::Get().Clear();
        // The sink may still hold a pointer to a vector local to a test that has ended, so it is
        // dropped before the rest is torn down.
        grsSetDisturberSink(nullptr, nullptr);
        // An event manager that was there before the test is left alone; just the one SetMode
        // created is destroyed.
        if (m_ownsEvents)
            dsEVENT_MGR::Destroy();
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }
    // A pumpable gravity object at x with one body of the category.
    entENTITY* Place(const char* name, float x, droPHYS_CATEGORY* category)
    {
        entENTITY* entity = StartEntity("entity", name);
        entity->GetInstance()->SetGroups(cdtGROUP_DEFAULT);
        entity->GetInstance()->SetPosition({x, 0.0f, 0.0f});
        propGRAVITY* gravity = gravity_test::AddGravity(entity, {});
        // Done before the body is added: the body added below is then GetBodies()[0], which the
        // nested pump test relies on.
        gravity->Term();
        // Low is for negative amounts and high for positive ones; both are switched on so that the
        // same object serves pulling and raising pumps.
        gravity->SetPumpableLow(true, false);
        gravity->SetPumpableHi(true, false);
        gravity->AddBody(new PUMPED_BODY(name, category));
        // The entity was moved after it was started, so the grid is refreshed here for the area
        // query to find it at its new x.
        m_scene->RefreshInstanceGrid();
        return entity;
    }
    // A game-information property added to the entity.
    static propGAME_INFO* GameInfo(entENTITY* entity)
    {
        // The "game_info" brand has to be registered first, as the team test does with
        // propRegisterGameInfo. The tree is parsed before the object is created, because SetDesc
        // below takes the prototype from the entry.
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("game_info");
        propGetBrand()->ParseDescTree(entry);
        auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
        info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        info->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(info);
        return info;
    }
    // Everything but the radius keeps its default: the centre is the origin, and no owner, target
    // or accepted category is named.
    droPUMP_REQUEST Request(float radius)
    {
        droPUMP_REQUEST request;
        request.radius = radius;
        return request;
    }

    // The event variables of a match and of co-op (the event manager made
    // for the test when there is none).
    void SetMode(bool match, bool coop)
    {
        // On later calls in the same test the manager already exists, so m_ownsEvents keeps the
        // result of the first call.
        if (!dsEVENT_MGR::IsCreated())
            m_ownsEvents = dsEVENT_MGR::Create();
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsMP", false), dsDATA(match));
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsCoop", false), dsDATA(coop));
    }

    droPHYS_SYSTEM m_physics;
    bool m_ownsEvents = false;
    droGRAVITY* m_gravity = nullptr;
    dsREF_PTR<droPHYS_CATEGORY> m_crate;
    dsREF_PTR<droPHYS_CATEGORY> m_barrel;
    dsREF_PTR<droPHYS_CATEGORY> m_default;
};

TEST_F(droGravityPump, BodiesArePumpedNearestFirstByTheAcceptedCategories)
{
    // Placed farthest first, so the expected order can't come from the order of creation.
    Place("barrel", 3.0f, m_barrel.Get());
    Place("crate", 2.0f, m_crate.Get());
    Place("plain", 1.0f, m_default.Get());
    struct CASE {
        std::set<std::string> accepted;
        std::vector<std::string> pumped;
    };
    // An empty set accepts every category. With {"crate"} the barrel at 3 is left out, while the
    // "defaultObj" body at 1 stays although the set doesn't name it.
    const CASE cases[] = {
        {{}, {"plain -10", "crate -10", "barrel -10"}},
        {{"crate"}, {"plain -10", "crate -10"}},   // "defaultObj" always
        {{"barrel", "crate"}, {"plain -10", "crate -10", "barrel -10"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.accepted.size());
        gPumped.clear();
        droPUMP_REQUEST request = Request(5.0f);
        request.acceptedCategories = c.accepted;
        m_gravity->PumpArea(request, -10.0f);
        EXPECT_EQ(gPumped, c.pumped);
    }
    EXPECT_FLOAT_EQ(m_gravity->GetLastPumpPosition().x, 0.0f);
}

TEST_F(droGravityPump, TheLimitOfACategoryTakesTheNearestBodiesOfEachPump)
{
    // One crate for each pump: "near" at 2 takes the place and "far" at 3 gets none, though it was
    // placed first. The barrel at 2.5 has a count of its own and isn't held back.
    m_crate->pumpMaxObjects = 1;
    Place("far", 3.0f, m_crate.Get());
    Place("near", 2.0f, m_crate.Get());
    Place("other", 2.5f, m_barrel.Get());
    m_gravity->PumpArea(Request(5.0f), -10.0f);
    EXPECT_EQ(gPumped, (std::vector<std::string>{"near -10", "other -10"}));
    gPumped.clear();
    // The same result again shows that the count starts afresh; a count left at 1 would keep
    // "near" out of this second pump.
    m_gravity->PumpArea(Request(5.0f), -10.0f);
    EXPECT_EQ(gPumped, (std::vector<std::string>{"near -10", "other -10"}));
    EXPECT_EQ(m_crate->pumpCounter, 0);
}

TEST_F(droGravityPump, DirectHitBodiesAndTheTargetOutsideTheRadiusArePumpedOnlyAsTheTarget)
{
    // The area query now passes over barrels, so "direct" is missing from the first pump although
    // it is the nearest, at 1.
    m_barrel->isPumpByDirectHit = true;
    entENTITY* direct = Place("direct", 1.0f, m_barrel.Get());
    entENTITY* away = Place("away", 30.0f, m_crate.Get());
    Place("near", 2.0f, m_crate.Get());
    m_gravity->PumpArea(Request(5.0f), -10.0f);
    EXPECT_EQ(gPumped, (std::vector<std::string>{"near -10"}));
    struct CASE {
        entENTITY* target;
        std::vector<std::string> pumped;
    };
    // A target is sorted in by its distance like the others: "direct" at 1 goes before "near" at
    // 2, and "away" at 30 goes last.
    const CASE cases[] = {
        {direct, {"direct -10", "near -10"}}, {away, {"near -10", "away -10"}},   // outside the radius, yet the target
    };
    for (const CASE& c : cases) {
        gPumped.clear();
        droPUMP_REQUEST request = Request(5.0f);
        request.target.Set(c.target);
        m_gravity->PumpArea(request, -10.0f);
        EXPECT_EQ(gPumped, c.pumped);
    }
    // The target found by the query too is pumped once.
    gPumped.clear();
    droPUMP_REQUEST request = Request(5.0f);
    request.target.Set(direct);
    // With the flag off, "direct" is both found by the query and named as the target, the one way
    // it could be listed twice.
    m_barrel->isPumpByDirectHit = false;
    m_gravity->PumpArea(request, -10.0f);
    EXPECT_EQ(gPumped, (std::vector<std::string>{"direct -10", "near -10"}));
    // Without the area query only the target.
    gPumped.clear();
    request.noAreaQuery = true;
    m_gravity->PumpArea(request, -10.0f);
    EXPECT_EQ(gPumped, (std::vector<std::string>{"direct -10"}));
}

TEST_F(droGravityPump, TheOwnerIsNeverPumpedAndARaiseTakesTheCategoryFactor)
{
    m_crate->accelHiGravFactor = 2.0f;
    entENTITY* owner = Place("owner", 1.0f, m_crate.Get());
    Place("crate", 2.0f, m_crate.Get());
    Place("barrel", 3.0f, m_barrel.Get());
    droPUMP_REQUEST request = Request(5.0f);
    request.owner.Set(owner);
    // The owner is also made the target, so this checks that being the target doesn't override
    // being spared.
    request.target.Set(owner);
    // The crate gets 10 * 2 = 20; the barrel's factor was left at its default and it gets 10. The
    // factor belongs to raises: a pump of -10 reaches a crate as -10.
    m_gravity->PumpArea(request, 10.0f);
    EXPECT_EQ(gPumped, (std::vector<std::string>{"crate 20", "barrel 10"}));
}

TEST_F(droGravityPump, APumpAskedForInsideAPumpRunsAfterIt)
{
    // The limit also ends the chain. "first" asks for another pump whenever it is pumped, and from
    // the inner centre at x = 3 it lies at 2 and "second" at 1, so the single place goes to
    // "second", which has no callback.
    m_crate->pumpMaxObjects = 1;
    entENTITY* first = Place("first", 1.0f, m_crate.Get());
    Place("second", 2.0f, m_crate.Get());
    auto* body = dynamic_cast<PUMPED_BODY*>(droFindGravityProperty(first)->GetBodies()[0].body.Get());
    ASSERT_NE(body, nullptr);
    body->onPump = [] {
        droPUMP_REQUEST inner;
        inner.radius = 5.0f;
        inner.position = {3.0f, 0.0f, 0.0f};
        droGetGravity()->PumpArea(inner, -5.0f);
    };
    m_gravity->PumpArea(Request(5.0f), -10.0f);
    // The outer pump's limit held (one crate), then the inner pump took
    // the crate nearest to its own centre, with its own limit.
    EXPECT_EQ(gPumped, (std::vector<std::string>{"first -10", "second -5"}));
    // The inner centre is the last one stored, so the inner pump ran after the outer one had set
    // its own.
    EXPECT_FLOAT_EQ(m_gravity->GetLastPumpPosition().x, 3.0f);
}

TEST_F(droGravityPump, TheTeamFilterSparesFriendsOutsideAMatchOnly)
{
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterGameInfo());
    gsTEAMS& teams = gsTEAMS::Get();
    for (const char* team : {"PLAYERS", "ALLY", "ENEMY", "OTHERS"})
        ASSERT_TRUE(teams.AddTeam(dsSTRID(team)));
    // Relations are set for PLAYERS with ENEMY and ALLY. OTHERS is added as a team but gets no
    // relation, and NEUTRAL is used below without being added here.
    ASSERT_TRUE(teams.SetRelation(dsSTRID("PLAYERS"), dsSTRID("ENEMY"), gsTEAM_ENEMY));
    ASSERT_TRUE(teams.SetRelation(dsSTRID("PLAYERS"), dsSTRID("ALLY"), gsTEAM_FRIEND));
    struct TEAMED {
        const char* name;
        const char* team;   // null: no game information
    };
    // The first entry becomes the owner. The entities stand 0.5 apart from x = 0.5 to 3.0, all
    // inside the radius of 10, so the expected lists follow this order.
    const TEAMED placed[] = {{"player", "PLAYERS"},  {"ally", "ALLY"},        {"enemy", "ENEMY"},
                             {"neutral", "NEUTRAL"}, {"unrelated", "OTHERS"}, {"plain", nullptr}};
    entENTITY* owner = nullptr;
    float x = 0.5f;
    for (const TEAMED& t : placed) {
        entENTITY* entity = Place(t.name, x, m_crate.Get());
        x += 0.5f;
        if (t.team)
            GameInfo(entity)->SetTeam(dsSTRID(t.team));
        if (!owner)
            owner = entity;
    }
    // Friends and teams without a relation ("unrelated") are spared; the
    // neutral, enemies and entities without a team are not.
    const std::vector<std::string> everyone = {"ally -10", "enemy -10", "neutral -10", "unrelated -10", "plain -10"};
    // "player" is in neither list: the owner is left out even when the filter is off.
    const std::vector<std::string> unspared = {"enemy -10", "neutral -10", "plain -10"};
    struct CASE {
        bool teamFilter;
        bool match;
        bool coop;
        const std::vector<std::string>* pumped;
    };
    // Co-op sets both variables, so the match variable alone doesn't tell a match from co-op; just
    // the pair match without co-op lets friends be pumped.
    const CASE cases[] = {
        {false, false, false, &everyone},   // no filter ("UseGravityPump")
        {true, false, false, &unspared},    // single player
        {true, true, true, &unspared},      // co-op
        {true, true, false, &everyone},     // a match spares nobody
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.teamFilter << c.match << c.coop);
        SetMode(c.match, c.coop);
        gPumped.clear();
        droPUMP_REQUEST request = Request(10.0f);
        request.owner.Set(owner);
        // The request's flag is the inverse of the case's.
        request.noTeamFilter = !c.teamFilter;
        m_gravity->PumpArea(request, -10.0f);
        EXPECT_EQ(gPumped, *c.pumped);
    }
    // An owner without game information counts as neutral, no team's
    // enemy: every entity of a team is spared.
    SetMode(false, false);
    gPumped.clear();
    droPUMP_REQUEST request = Request(10.0f);
    // "nobody" is started without Place, so it has no gravity body and can't appear in the list
    // itself. The mode was set back just above, since the last case left a match on, where nobody
    // is spared.
    request.owner.Set(StartEntity("entity", "nobody"));
    request.noTeamFilter = false;
    m_gravity->PumpArea(request, -10.0f);
    // "player" is no longer the owner, but it has a team and so is spared with the rest.
    EXPECT_EQ(gPumped, (std::vector<std::string>{"neutral -10", "plain -10"}));
}

TEST_F(droGravityPump, APullingPumpStirsTheGrassUnlessItQueriesNoArea)
{
    struct CASE {
        float amount;
        bool noAreaQuery;
        int32_t disturbances;
    };
    // No object is placed in this test, so the grass is stirred by the pump itself and not by a
    // body it reaches.
    const CASE cases[] = {{-10.0f, false, 1}, {-10.0f, true, 0}, {10.0f, false, 0}};
    struct SEEN {
        m3dV position;
        float radius;
    };
    std::vector<SEEN> seen;
    // The sink keeps the address of `seen`, which is why the vector is declared outside the loop
    // and emptied for each case.
    grsSetDisturberSink(
        [](void* context, const m3dV& position, float radius) {
            static_cast<std::vector<SEEN>*>(context)->push_back(SEEN{position, radius});
        },
        &seen);
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.amount << " " << c.noAreaQuery);
        seen.clear();
        droPUMP_REQUEST request = Request(4.0f);
        request.position = {1.0f, 2.0f, 3.0f};
        request.noAreaQuery = c.noAreaQuery;
        m_gravity->PumpArea(request, c.amount);
        // Fatal on a wrong count, so that seen[0] below is read only when there is an entry.
        ASSERT_EQ(int32_t(seen.size()), c.disturbances);
        if (c.disturbances) {
            EXPECT_FLOAT_EQ(seen[0].radius, 4.0f);
            EXPECT_FLOAT_EQ(seen[0].position.y, 2.0f);
        }
    }
}

TEST_F(droGravityPump, BodiesAreListedByDistanceAndEqualOnesGoInFront)
{
    entENTITY* a = Place("a", 2.0f, m_crate.Get());
    entENTITY* b = Place("b", 2.0f, m_crate.Get());
    std::vector<droPUMP_BODY> list;
    droCollectBodyDistances(a, {0.0f, 0.0f, 0.0f}, list);
    // The second call adds to the same list and keeps it sorted. At an equal distance of 2 the
    // later body goes in front, so b's comes before a's.
    droCollectBodyDistances(b, {0.0f, 0.0f, 0.0f}, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].property.Get(), droFindGravityProperty(b));
    EXPECT_NEAR(list[0].distance, 2.0f, 1e-5f);
    // A box (the unit box at the origin): the distance to its surface, a
    // body farther than 100 included.
    droFindGravityProperty(a)->AddBody(new gravBODY());
    list.clear();
    // From x = 150 the sizeless body at 2 is 148 away, and the box, whose near face is at x = 1,
    // is 149 away.
    droCollectBodyDistances(a, {150.0f, 0.0f, 0.0f}, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NEAR(list[0].distance, 148.0f, 1e-3f);
    EXPECT_NEAR(list[1].distance, 149.0f, 1e-3f);
    list.clear();
    // The point lies inside the box, which gives 0 and not a negative depth, and puts the box
    // ahead of the sizeless body about 1.66 away.
    droCollectBodyDistances(a, {0.5f, 0.5f, 0.5f}, list);
    EXPECT_FLOAT_EQ(list[0].distance, 0.0f);   // inside
}

}   // namespace
