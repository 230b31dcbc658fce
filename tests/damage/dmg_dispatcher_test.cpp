// The damage dispatchers on a headless world of fake receivers: the
// sphere's and the capsule's falloff and reach, what is delivered at all,
// a push the springs take, the direct receiver, cover for local players, the players-only filter
// and the splash upgrade; the deferred run in the registry (nothing before
// its update, immediate dispatches, the order of hits, receivers gone
// before the update, the bound on zones); and damage lists.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/damage/dmg_dispatcher.h"
#include "engine/damage/dmg_dispatcher_list.h"
#include "engine/damage/dmg_type.h"
#include "engine/damage/wpn_list_items.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_log_output.h"
#include "engine/props/prop_springs.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/damage/fake_weapon_list.h"

namespace {

class FAKE_HEALTH;
// Every hit any receiver takes, in order: the receiver and isDirectHit.
std::vector<std::pair<const FAKE_HEALTH*, bool>>* gHits = nullptr;

// A receiver that records the hits it takes; its zone count is the test's,
// and so is what its damage does next.
class FAKE_HEALTH_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_FIREABLE); }
};

class FAKE_HEALTH : public propBASE, public dmgRECEIVER {
public:
    uint32_t GetHealthState() const override { return state; }
    void TakeDamage(const dmgDAMAGE& damage) override
    {
        taken.push_back(damage);
        if (gHits)
            gHits->emplace_back(this, damage.params.isDirectHit);
        if (onHit)
            onHit();
    }
    int32_t CollectHitTargets(dmgCANDIDATE* out, int32_t capacity) override
    {
        for (int32_t i = 0; i < zones && i < capacity; ++i) {
            out[i] = dmgCANDIDATE();
            out[i].zoneFlag = uint8_t(i);
            out[i].entity.Set(dynamic_cast<entENTITY*>(GetOwner()));
        }
        return zones;
    }

    uint32_t state = 0;
    int32_t zones = 1;
    std::vector<dmgDAMAGE> taken;
    std::function<void()> onHit;
};

// A receiver laid out unlike FAKE_HEALTH: its receiver part starts further
// into the object. It counts the hits it takes.
struct MIDDLE_PART {
    virtual ~MIDDLE_PART() = default;
    double bytes[5] = {};
};
class PADDED_HEALTH : public propBASE, public MIDDLE_PART, public dmgRECEIVER {
public:
    uint32_t GetHealthState() const override { return 0; }
    void TakeDamage(const dmgDAMAGE&) override { ++taken; }
    int32_t CollectHitTargets(dmgCANDIDATE* out, int32_t capacity) override
    {
        if (capacity > 0) {
            out[0] = dmgCANDIDATE();
            out[0].entity.Set(dynamic_cast<entENTITY*>(GetOwner()));
        }
        return 1;
    }

    int32_t taken = 0;
};

// A weapon list with one splash upgrade for every gun type.
class FAKE_WEAPONS : public weapon_test::FAKE_WEAPONS {
public:
    FAKE_WEAPONS() { grade = wpnGRADE{.incSplashRadiusInner = 0.5f, .incSplashRadius = 2.0f}; }
};
using weapon_test::FAKE_WEAPONS_DESC;

std::vector<std::string>* gLog = nullptr;
void KeepLog(const char* text)
{
    if (gLog && text)
        gLog->push_back(text);
}

class DmgDispatcher : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        objSetPhysWorld(&m_world);
        dmgREGISTRY::Get().Clear();
        gsGetPlayerList().Clear();
        RegisterKindClass<FAKE_HEALTH_DESC, FAKE_HEALTH>("t_health", "prop_base", propGetBrand(),
                                                         propGetKindMask(propKIND_FIREABLE), &propDESC::s_classMask);
        RegisterKindClass<FAKE_WEAPONS_DESC, FAKE_WEAPONS>(
            "t_weapons", "prop_base", propGetBrand(), propGetKindMask(propKIND_WPN_LIST_BASE), &propDESC::s_classMask);
        Derive("t_body", "entity", "properties {\n h {\n  type = \"t_health\"\n }\n}\n");
        Derive("t_gunner", "entity", "properties {\n w {\n  type = \"t_weapons\"\n }\n}\n");
    }
    void TearDown() override
    {
        gLog = nullptr;
        gHits = nullptr;
        osSetLogOutputHook(nullptr);
        gsGetPlayerList().Clear();
        dmgREGISTRY::Get().Clear();
        objSetPhysWorld(nullptr);
        EntityTest::TearDown();
    }

    // A started receiver whose instance box is `box` placed at `at`.
    FAKE_HEALTH* Body(const m3dV& at, const m3dBOX& box = {{0.0f, -0.5f, -0.5f}, {1.0f, 0.5f, 0.5f}},
                      entENTITY** out = nullptr, const char* cls = "t_body")
    {
        objTEMPLATE* tpl = phystest::SolidTemplate(*m_scene);
        tpl->bounds = box;
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        instance->SetName("body");
        instance->Show();
        instance->SetGroups(cdtGROUP_DEFAULT);
        instance->SetPosition(at);
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls));
        EXPECT_NE(entity, nullptr);
        entity->SetInstance(instance);
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        m_scene->RefreshInstanceGrid();
        if (out)
            *out = entity;
        return dynamic_cast<FAKE_HEALTH*>(propFindFireable(entity->GetContainer()));
    }
    // A body listed as a local player.
    FAKE_HEALTH* Player(const m3dV& at)
    {
        entENTITY* entity = nullptr;
        FAKE_HEALTH* health = Body(at, {{0.0f, -0.5f, -0.5f}, {1.0f, 0.5f, 0.5f}}, &entity);
        gsGetPlayerList().AddEntity(entity, sslOBJ_REF(), true);
        return health;
    }
    // A dispatcher of the class with the keys ("key = value" pairs, one
    // line each in the section).
    dsREF_PTR<dmgDISPATCHER> Make(const char* cls, const char* keys) { return dmgCreateDispatcher(cls, Keys(keys)); }
    psSECTION Keys(const char* pairs)
    {
        std::string text = pairs;
        std::string lines;
        int words = 0;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find(' ', at);
            lines += text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            lines += ++words % 3 == 0 ? "\n" : " ";
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return Section(lines);
    }
    // Parameters of a blast at the origin that hit nothing directly.
    static dspPARAMS Blast(float scale = 1.0f)
    {
        dspPARAMS params;
        params.origin = {0.0f, 0.0f, 0.0f};
        params.dmgScale = scale;
        return params;
    }
    // Parameters that hit the receiver's entity directly.
    static dspPARAMS DirectHit(FAKE_HEALTH* health)
    {
        dspPARAMS params = Blast();
        auto* entity = dynamic_cast<entENTITY*>(health->GetOwner());
        params.Set(m3dV{0.0f, 0.0f, 0.0f}, entity->GetInstance(), nullptr);
        return params;
    }
    static void Run() { dmgREGISTRY::Get().Update(); }
    // The single amount a receiver took; -1 for none, -2 for more than one.
    static float Taken(const FAKE_HEALTH* health)
    {
        if (health->taken.empty())
            return -1.0f;
        return health->taken.size() == 1 ? health->taken[0].amount : -2.0f;
    }

    phystest::TEST_WORLD m_world;
};

TEST_F(DmgDispatcher, TheSphereFallsOffBetweenItsRadiiAndSearchesOnlyItsUnscaledRadius)
{
    struct CASE {
        const char* keys;
        float scale;
        float distance;
        float expected;   // -1: nothing taken
    };
    const CASE cases[] = {
        {"amount = 100 radius = 5 innerRadius = 2", 1.0f, 1.0f, 100.0f},
        {"amount = 100 radius = 5 innerRadius = 2", 1.0f, 3.5f, 50.0f},
        {"amount = 100 radius = 5 innerRadius = 2", 1.0f, 5.0f, -1.0f},
        {"amount = 100 radius = 5 innerRadius = 2", 2.0f, 1.0f, 100.0f},
        {"amount = 100 radius = 5 innerRadius = 2", 2.0f, 4.5f, 91.6667f},
        {"amount = 100 radius = 5 innerRadius = 2", 2.0f, 6.0f, -1.0f},
        // Without an inner radius the fall starts at the origin.
        {"amount = 100 radius = 5", 1.0f, 2.5f, 50.0f},
        // "radius" wins over "outerRadius".
        {"amount = 100 radius = 4 outerRadius = 8", 1.0f, 2.0f, 50.0f},
        {"amount = 100 outerRadius = 8", 1.0f, 2.0f, 75.0f},
        // A scale below 1 shrinks the falloff below the search's reach: the
        // hit record finds its point again with the shorter reach.
        {"amount = 100 radius = 10", 0.5f, 2.5f, 50.0f},
        {"amount = 100 radius = 10", 0.5f, 6.0f, -1.0f},
    };
    for (const CASE& c : cases) {
        FAKE_HEALTH* health = Body({c.distance, 0.0f, 0.0f});
        dspPARAMS params = Blast(c.scale);
        Make("dmg_sphere", c.keys)->Dispatch(params);
        Run();
        if (c.expected < 0.0f) {
            EXPECT_TRUE(health->taken.empty()) << c.keys << " at " << c.distance;
        } else {
            EXPECT_NEAR(Taken(health), c.expected, 0.01f) << c.keys << " at " << c.distance;
            EXPECT_FALSE(health->taken[0].params.isDirectHit);
        }
        iaMANAGER::Get().RemoveObject(health->GetOwner(), nullptr);
        iaMANAGER::Get().Purge();
        m_scene->RefreshInstanceGrid();
    }
}

TEST_F(DmgDispatcher, TheCapsuleFallsOffFromItsSegment)
{
    const m3dBOX cube{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
    // Beside the middle of a segment 10 long along x: 0.5 m and 1 m away.
    FAKE_HEALTH* near = Body({5.0f, 0.5f, 0.0f}, cube);
    FAKE_HEALTH* far = Body({3.0f, 0.0f, 1.0f}, {{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 1.0f}});
    dspPARAMS params = Blast(2.0f);
    params.direction = {1.0f, 0.0f, 0.0f};
    auto capsule = Make("dmg_capsule", "amount = 100 lseg = 10 radius = 1");
    EXPECT_FLOAT_EQ(capsule->GetRadius(params), 2.0f);
    params.dmgScale = 1.0f;
    capsule->Dispatch(params);
    Run();
    EXPECT_NEAR(Taken(near), 50.0f, 0.01f);
    EXPECT_TRUE(far->taken.empty());
}

// The capsule's amount is its own times dmgScale, falling off over its
// radius times dmgScale; a direct hit takes it without falloff.
TEST_F(DmgDispatcher, TheCapsuleScalesItsAmountAndItsFalloffByDmgScale)
{
    const m3dBOX cube{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
    struct CASE {
        float scale;
        float beside;   // of the segment's middle
        bool direct;
        float expected;
    } const cases[] = {
        {2.0f, 0.5f, false, 150.0f},
        {0.5f, 0.25f, false, 25.0f},
        {2.0f, 0.0f, true, 200.0f},
        {0.5f, 0.0f, true, 50.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.direct ? " direct" : " at " + std::to_string(c.beside)));
        FAKE_HEALTH* health = Body({5.0f, c.beside, 0.0f}, cube);
        dspPARAMS params = c.direct ? DirectHit(health) : Blast();
        params.dmgScale = c.scale;
        params.direction = {1.0f, 0.0f, 0.0f};
        Make("dmg_capsule", "amount = 100 lseg = 10 radius = 1")->Dispatch(params);
        Run();
        EXPECT_NEAR(Taken(health), c.expected, 0.01f);
        iaMANAGER::Get().RemoveObject(health->GetOwner(), nullptr);
        iaMANAGER::Get().Purge();
        m_scene->RefreshInstanceGrid();
    }
}

// Springs that take a push, or refuse it, as the test says; they keep the
// strength of every push.
class FAKE_SPRINGS : public propSPRINGS {
public:
    bool OnBulletHit(m3dOBJECT* /*node*/, const m3dV& /*point*/, const m3dV& impulse) override
    {
        pushes.push_back(impulse.Length());
        return takes;
    }
    bool takes = true;
    std::vector<float> pushes;
};

// A push the receiver's springs take is not given again through the
// damage: that damage carries no impulse. Each damage starts from the
// dispatcher's impulse, whatever the push before it did.
TEST_F(DmgDispatcher, APushTheSpringsTakeLeavesTheDamageWithoutImpulse)
{
    // The test's own springs class, under the springs' mask, which it
    // leaves empty again.
    struct MASK_RESET {
        MASK_RESET() { propSPRINGS_DESC::s_classMask = dsCLASS_MASK(); }
        ~MASK_RESET() { propSPRINGS_DESC::s_classMask = dsCLASS_MASK(); }
    } reset;
    ASSERT_TRUE(propRegisterSyncable());
    RegisterKindClass<propSPRINGS_DESC, FAKE_SPRINGS>("t_springs", "prop_syncable", propGetBrand(),
                                                      propSPRINGS_DESC::s_classMask,
                                                      &propGetKindMask(propKIND_SYNCABLE));
    Derive("t_sprung", "entity",
           "properties {\n h {\n  type = \"t_health\"\n }\n s {\n  type = \"t_springs\"\n }\n}\n");
    entENTITY* entity = nullptr;
    FAKE_HEALTH* health = Body({1.0f, 0.0f, 0.0f}, {{0.0f, -0.5f, -0.5f}, {1.0f, 0.5f, 0.5f}}, &entity, "t_sprung");
    ASSERT_NE(health, nullptr);
    auto* springs = dynamic_cast<FAKE_SPRINGS*>(propFindSprings(entity->GetContainer()));
    ASSERT_NE(springs, nullptr);
    auto point = Make("dmg_point", "amount = 10 impulse = 40");
    const bool takes[] = {true, true, false, true, false, false};
    for (const bool taken : takes) {
        springs->takes = taken;
        dspPARAMS params = DirectHit(health);
        params.direction = {1.0f, 0.0f, 0.0f};
        point->Dispatch(params);
        Run();
        ASSERT_FALSE(health->taken.empty());
        EXPECT_EQ(health->taken.back().impulse, taken ? 0.0f : 40.0f) << "push " << health->taken.size();
        EXPECT_EQ(health->taken.back().amount, 10.0f);
    }
    EXPECT_EQ(health->taken.size(), std::size(takes));
    ASSERT_EQ(springs->pushes.size(), std::size(takes));
    for (const float push : springs->pushes)
        EXPECT_NEAR(push, 40.0f, 1e-4f);
}

TEST_F(DmgDispatcher, OnlyMoreThanOneDeliversAnything)
{
    struct CASE {
        const char* keys;
        float scale;
        bool delivered;
    };
    const CASE cases[] = {
        {"amount = 1", 1.0f, false},   {"amount = 1 impulse = 1", 1.0f, false},
        {"amount = 1.01", 1.0f, true}, {"impulse = 1.01", 1.0f, true},
        {"amount = 0.6", 2.0f, true},  {"amount = 2", 0.5f, false},
    };
    for (const CASE& c : cases) {
        FAKE_HEALTH* health = Body({0.0f, 0.0f, 0.0f});
        dspPARAMS params = DirectHit(health);
        params.dmgScale = c.scale;
        Make("dmg_point", c.keys)->Dispatch(params);
        Run();
        EXPECT_EQ(!health->taken.empty(), c.delivered) << c.keys;
        iaMANAGER::Get().RemoveObject(health->GetOwner(), nullptr);
        iaMANAGER::Get().Purge();
    }
}

TEST_F(DmgDispatcher, TheDirectReceiverOfAnAreaDispatchIsNoSplashCandidate)
{
    FAKE_HEALTH* direct = Body({1.0f, 0.0f, 0.0f});
    FAKE_HEALTH* splash = Body({-4.0f, 0.0f, 0.0f});
    dspPARAMS params = DirectHit(direct);
    params.dmgScale = 2.0f;
    Make("dmg_sphere", "amount = 100 radius = 5 innerRadius = 2")->Dispatch(params);
    Run();
    ASSERT_EQ(direct->taken.size(), 1u);
    EXPECT_FLOAT_EQ(direct->taken[0].amount, 200.0f);   // amount x dmgScale, no falloff
    EXPECT_TRUE(direct->taken[0].params.isDirectHit);
    // 3 m away: inside the scaled inner radius of 4.
    EXPECT_NEAR(Taken(splash), 100.0f, 0.01f);
    EXPECT_FALSE(splash->taken[0].params.isDirectHit);
    // Without a direction the record points from the origin to the hit.
    EXPECT_NEAR(splash->taken[0].params.direction.x, -1.0f, 1e-3f);
}

TEST_F(DmgDispatcher, OnlyLocalPlayersAreSparedByCover)
{
    // A wall between the blast and x = 3.
    m_world.hasBox = true;
    m_world.box = {{1.5f, -5.0f, -5.0f}, {2.0f, 5.0f, 5.0f}};
    struct CASE {
        const char* keys;
        const char* typeKeys;
        bool playerHit;
    };
    const CASE cases[] = {
        {"amount = 100 radius = 10", nullptr, false},
        {"amount = 100 radius = 10 isIgnoreVisibility = 1", nullptr, true},
        {"amount = 100 radius = 10 dmgType = \"blast\"", "isIgnoreVisibility = 1", true},
    };
    for (const CASE& c : cases) {
        if (c.typeKeys) {
            auto* type = const_cast<dmgTYPE*>(dmgREGISTRY::Get().AddType("blast"));
            type->DeclareFields(Keys(c.typeKeys), "test");
        }
        FAKE_HEALTH* player = Player({3.0f, 0.0f, 0.0f});
        FAKE_HEALTH* unit = Body({3.0f, 0.0f, 3.0f});
        dspPARAMS params = Blast();
        Make("dmg_sphere", c.keys)->Dispatch(params);
        Run();
        EXPECT_EQ(!player->taken.empty(), c.playerHit) << c.keys;
        EXPECT_EQ(unit->taken.size(), 1u) << c.keys;
        gsGetPlayerList().Clear();
        for (FAKE_HEALTH* health : {player, unit})
            iaMANAGER::Get().RemoveObject(health->GetOwner(), nullptr);
        iaMANAGER::Get().Purge();
        m_scene->RefreshInstanceGrid();
    }
}

TEST_F(DmgDispatcher, PlayersOnlyTakesTheLocalPlayersAlone)
{
    FAKE_HEALTH* player = Player({2.0f, 0.0f, 0.0f});
    FAKE_HEALTH* unit = Body({-2.0f, 0.0f, 0.0f});
    // A remote player is no candidate either.
    entENTITY* remoteEntity = nullptr;
    FAKE_HEALTH* remote = Body({0.0f, 0.0f, 2.0f}, {{0.0f, -0.5f, -0.5f}, {1.0f, 0.5f, 0.5f}}, &remoteEntity);
    gsGetPlayerList().AddEntity(remoteEntity, sslOBJ_REF(), false);
    dspPARAMS params = Blast();
    Make("dmg_sphere", "amount = 100 radius = 10 isAffectPlayerOnly = 1 isIgnoreVisibility = 1")->Dispatch(params);
    Run();
    EXPECT_EQ(player->taken.size(), 1u);
    EXPECT_TRUE(unit->taken.empty());
    EXPECT_TRUE(remote->taken.empty());
}

TEST_F(DmgDispatcher, ASplashUpgradeChangesTheFactorsForTheNextDispatcherOfTheList)
{
    auto* gunner = dynamic_cast<entENTITY*>(iaCreateActorByClass("t_gunner"));
    ASSERT_NE(gunner, nullptr);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(gunner, 0));
    const psSECTION owner = Section("damage = [ { dispatcher = \"dmg_capsule\"; radius = 1; lseg = 2 }\n"
                                    " { dispatcher = \"dmg_sphere\"; radius = 3 }\n"
                                    " { dispatcher = \"dmg_sphere\"; radius = 4 } ]");
    dmgDISPATCHER_LIST list;
    list.Read(owner, "damage");
    ASSERT_EQ(list.Count(), 3);
    dspPARAMS params = Blast();
    params.shooter.Set(gunner);
    EXPECT_FLOAT_EQ(list.MaxRadius(params), 4.0f);
    list.DispatchAll(params);
    EXPECT_FLOAT_EQ(params.innerRadiusScale, 0.5f);
    EXPECT_FLOAT_EQ(params.outerRadiusScale, 2.0f);
    EXPECT_FLOAT_EQ(list.MaxRadius(params), 8.0f);
    Run();
}

TEST_F(DmgDispatcher, HostileSizesKeepTheSearchBounded)
{
    FAKE_HEALTH* near = Body({1.0f, 0.0f, 0.0f});
    struct CASE {
        const char* cls;
        const char* keys;
        size_t hits;
    };
    const CASE cases[] = {
        {"dmg_sphere", "amount = 100 radius = 1e39", 0},   // not a finite number: the radius stays 0
        {"dmg_sphere", "amount = 100 radius = 1e30", 1},
        {"dmg_sphere", "amount = 100 radius = -5", 0},
        {"dmg_capsule", "amount = 100 radius = 1e30 lseg = 1e30", 1},
        {"dmg_capsule", "amount = 100 radius = 2 lseg = -1e30", 1},
    };
    for (const CASE& c : cases) {
        near->taken.clear();
        dspPARAMS params = Blast();
        params.direction = {1.0f, 0.0f, 0.0f};
        Make(c.cls, c.keys)->Dispatch(params);
        Run();
        EXPECT_LE(near->taken.size(), c.hits) << c.cls << " " << c.keys;
        for (const dmgDAMAGE& hit : near->taken)
            EXPECT_TRUE(std::isfinite(hit.amount)) << c.cls << " " << c.keys;
    }
    const dsREF_PTR<dmgDISPATCHER> held = Make("dmg_sphere", "radius = 1e39");
    auto* sphere = dynamic_cast<dmgDISPATCHER_SPHERE*>(held.Get());
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->shape.radius, 0.0f);
}

// --- the deferred run ---------------------------------------------------------------------------

TEST_F(DmgDispatcher, NothingHappensBeforeTheUpdateUnlessImmediate)
{
    FAKE_HEALTH* direct = Body({1.0f, 0.0f, 0.0f});
    FAKE_HEALTH* splash = Body({-2.0f, 0.0f, 0.0f});
    auto sphere = Make("dmg_sphere", "amount = 100 radius = 5");
    dspPARAMS params = DirectHit(direct);
    sphere->Dispatch(params);
    EXPECT_TRUE(direct->taken.empty());
    EXPECT_TRUE(splash->taken.empty());
    EXPECT_EQ(dmgREGISTRY::Get().CountPending(), 1);
    // The registry's update is its message 1000.
    dmgREGISTRY::Get().DefaultMessage(iaMSG_UPDATE, 0, nullptr);
    EXPECT_EQ(direct->taken.size(), 1u);
    EXPECT_EQ(splash->taken.size(), 1u);
    EXPECT_EQ(dmgREGISTRY::Get().CountPending(), 0);
    EXPECT_EQ(dmgREGISTRY::Get().CountHits(), 0);

    params.isImmediate = true;
    sphere->Dispatch(params);
    EXPECT_EQ(direct->taken.size(), 2u);
    EXPECT_EQ(splash->taken.size(), 2u);
    EXPECT_TRUE(direct->taken[1].params.isDirectHit);
    EXPECT_TRUE(direct->taken[1].isImmediate);
    EXPECT_FALSE(splash->taken[1].params.isDirectHit);
    EXPECT_EQ(dmgREGISTRY::Get().CountPending(), 0);
}

TEST_F(DmgDispatcher, AReceiverGoneBeforeTheUpdateIsNotHit)
{
    FAKE_HEALTH* direct = Body({1.0f, 0.0f, 0.0f});
    FAKE_HEALTH* splash = Body({-2.0f, 0.0f, 0.0f});
    FAKE_HEALTH* dying = Body({0.0f, 0.0f, 2.0f});
    dying->state = dmgHEALTH_DYING;
    dspPARAMS params = DirectHit(direct);
    Make("dmg_sphere", "amount = 100 radius = 5")->Dispatch(params);
    std::vector<std::pair<const FAKE_HEALTH*, bool>> hits;
    gHits = &hits;
    // Queued with its hit record; then removed and destroyed.
    iaMANAGER::Get().RemoveObject(direct->GetOwner(), nullptr);
    iaMANAGER::Get().Purge();
    Run();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].first, splash);
    EXPECT_TRUE(dying->taken.empty());   // it refuses hits

    // Removed between the expansion and the drain: no hit either.
    hits.clear();
    dspPARAMS again = Blast();
    Make("dmg_sphere", "amount = 100 radius = 5")->Dispatch(again);
    dmgREGISTRY::Get().ProcessPending();
    EXPECT_EQ(dmgREGISTRY::Get().CountHits(), 2);   // the splash and the dying one
    iaMANAGER::Get().RemoveObject(splash->GetOwner(), nullptr);
    iaMANAGER::Get().Purge();
    dmgREGISTRY::Get().DrainHits();
    EXPECT_EQ(dmgREGISTRY::Get().CountHits(), 0);
    EXPECT_TRUE(hits.empty());
}

TEST_F(DmgDispatcher, HitsComeInQueuingOrderEachDirectHitFirst)
{
    // Twenty receivers in a row 10 m apart; dispatch i hits body i
    // directly and reaches body i + 1 (6 m from its origin) by splash.
    std::vector<FAKE_HEALTH*> bodies;
    for (int i = 0; i < 20; ++i)
        bodies.push_back(Body({float(i) * 10.0f - 95.0f, 0.0f, 0.0f}));
    std::vector<std::pair<const FAKE_HEALTH*, bool>> hits;
    gHits = &hits;
    auto sphere = Make("dmg_sphere", "amount = 50 radius = 7");
    for (int i = 0; i < 20; ++i) {
        dspPARAMS params = DirectHit(bodies[i]);
        params.origin = {float(i) * 10.0f - 95.0f + 4.0f, 0.0f, 0.0f};
        sphere->Dispatch(params);
    }
    EXPECT_TRUE(hits.empty());
    Run();
    std::vector<std::pair<const FAKE_HEALTH*, bool>> expected;
    for (int i = 0; i < 20; ++i) {
        expected.emplace_back(bodies[i], true);
        if (i + 1 < 20)
            expected.emplace_back(bodies[i + 1], false);
    }
    EXPECT_EQ(hits, expected);
}

TEST_F(DmgDispatcher, ZonesPastAHundredAreDroppedWithOneLine)
{
    std::vector<std::string> lines;
    gLog = &lines;
    osSetLogOutputHook(KeepLog);
    FAKE_HEALTH* many = Body({1.0f, 0.0f, 0.0f});
    many->zones = 150;
    dspPARAMS params = Blast();
    Make("dmg_sphere", "amount = 100 radius = 5")->Dispatch(params);
    dmgREGISTRY::Get().ProcessPending();
    EXPECT_EQ(dmgREGISTRY::Get().CountHits(), dmgMAX_CANDIDATES);
    dmgREGISTRY::Get().DrainHits();
    EXPECT_EQ(many->taken.size(), size_t(dmgMAX_CANDIDATES));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "damage dispatch: 50 receiver zones past the first 100 were left out");
}

TEST_F(DmgDispatcher, ANestedImmediateDispatchKeepsTheOuterWalkIntact)
{
    // Whichever of two receivers is hit first starts another immediate
    // blast elsewhere from its damage; the outer walk still reaches the
    // other one, once.
    FAKE_HEALTH* first = Body({1.0f, 0.0f, 0.0f});
    FAKE_HEALTH* second = Body({0.0f, 0.0f, 2.0f});
    FAKE_HEALTH* elsewhere = Body({50.0f, 0.0f, 0.0f});
    auto sphere = Make("dmg_sphere", "amount = 100 radius = 5 isIgnoreVisibility = 1");
    bool nested = false;
    const std::function<void()> blastElsewhere = [&] {
        if (nested)
            return;
        nested = true;
        dspPARAMS far = Blast();
        far.origin = {49.0f, 0.0f, 0.0f};
        far.isImmediate = true;
        sphere->Dispatch(far);
    };
    first->onHit = blastElsewhere;
    second->onHit = blastElsewhere;
    dspPARAMS params = Blast();
    params.isImmediate = true;
    sphere->Dispatch(params);
    EXPECT_TRUE(nested);
    EXPECT_EQ(first->taken.size(), 1u);
    EXPECT_EQ(second->taken.size(), 1u);
    EXPECT_EQ(elsewhere->taken.size(), 1u);
}

// --- damage lists -------------------------------------------------------------------------------

TEST_F(DmgDispatcher, AListKeepsItsKnownEntriesInOrder)
{
    dmgDISPATCHER_LIST list;
    list.Read(Section("damage = [ { dispatcher = \"dmg_sphere\"; radius = 3 }\n"
                      " { dispatcher = \"dmg_nothing\"; amount = 5 }\n"
                      " 7\n"
                      " { amount = 5 }\n"
                      " { dispatcher = \"DMG_CAPSULE\"; radius = 2 } ]"),
              "damage");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_NE(dynamic_cast<dmgDISPATCHER_SPHERE*>(list.Get(0)), nullptr);
    EXPECT_NE(dynamic_cast<dmgDISPATCHER_CAPSULE*>(list.Get(1)), nullptr);
    // An absent key keeps the list; an empty array empties it.
    list.Read(Section("other = 1"), "damage");
    EXPECT_EQ(list.Count(), 2);
    list.Read(Section("damage = []"), "damage");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FLOAT_EQ(list.MaxRadius(Blast()), 0.0f);
}

TEST_F(DmgDispatcher, TheLargestRadiusOfAPointAndASphereIsTheSpheres)
{
    dmgDISPATCHER_LIST list;
    list.Read(Section("damage = [ { dispatcher = \"dmg_point\"; amount = 5 }\n"
                      " { dispatcher = \"dmg_sphere\"; radius = 3 } ]"),
              "damage");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FLOAT_EQ(list.Get(0)->GetRadius(Blast()), -1.0f);
    EXPECT_FLOAT_EQ(list.MaxRadius(Blast(2.0f)), 6.0f);
    EXPECT_EQ(dmgCreateDispatcher("", psSECTION()).Get(), nullptr);
    EXPECT_EQ(dmgCreateDispatcher("dmg_nothing", psSECTION()).Get(), nullptr);
}

TEST_F(DmgDispatcher, AnUnknownTypeNameSelectsTheDefaultType)
{
    const dmgTYPE* fire = dmgREGISTRY::Get().AddType("fire");
    EXPECT_EQ(Make("dmg_point", "dmgType = \"FIRE\"")->GetType(), fire);
    EXPECT_EQ(Make("dmg_point", "dmgType = \"nowhere\"")->GetType(), dmgREGISTRY::Get().DefaultType());
    EXPECT_EQ(Make("dmg_point", "amount = 1")->GetType(), dmgREGISTRY::Get().DefaultType());
}

}   // namespace

TEST_F(DmgDispatcher, ReceiversOfClassesLaidOutApartAreFoundInTurn)
{
    RegisterKindClass<FAKE_HEALTH_DESC, PADDED_HEALTH>("t_padded", "prop_base", propGetBrand(),
                                                       propGetKindMask(propKIND_FIREABLE), &propDESC::s_classMask);
    Derive("t_padded_body", "entity", "properties {\n h {\n  type = \"t_padded\"\n }\n}\n");
    const m3dBOX box = {{0.0f, -0.5f, -0.5f}, {1.0f, 0.5f, 0.5f}};
    entENTITY* plainEntity = nullptr;
    entENTITY* paddedEntity = nullptr;
    FAKE_HEALTH* plain = Body({2.0f, 0.0f, 0.0f}, box, &plainEntity);
    Body({-3.0f, 0.0f, 0.0f}, box, &paddedEntity, "t_padded_body");
    auto* padded = dynamic_cast<PADDED_HEALTH*>(propFindFireable(paddedEntity->GetContainer()));
    ASSERT_NE(padded, nullptr);
    ASSERT_NE(reinterpret_cast<char*>(static_cast<dmgRECEIVER*>(padded)) - reinterpret_cast<char*>(padded),
              reinterpret_cast<char*>(static_cast<dmgRECEIVER*>(plain)) - reinterpret_cast<char*>(plain));
    // Asked in turn, each answer is its own object's receiver.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(dmgFindReceiver(plainEntity), static_cast<dmgRECEIVER*>(plain));
        EXPECT_EQ(dmgFindReceiver(paddedEntity), static_cast<dmgRECEIVER*>(padded));
    }
    // A blast reaching both hands each its own hit.
    const dsREF_PTR<dmgDISPATCHER> sphere = Make("dmg_sphere", "amount = 100 radius = 6");
    dspPARAMS params = Blast();
    params.isImmediate = true;
    sphere->Dispatch(params);
    EXPECT_EQ(plain->taken.size(), 1u);
    EXPECT_EQ(padded->taken, 1);
}
