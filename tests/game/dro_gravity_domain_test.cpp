// Gravity domains and zones: the description's answers, the direction a
// domain takes from its volume or from its "_gravdir" entity, the queries
// of the system, the changed flag, the zones' ids and lifetime, and the
// registration.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ia_manager.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/physkit/phys_system.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/actor/dom_test_support.h"
#include "tests/actor/ent_entity_test_support.h"

namespace gravity_domain_test {

// The observer is handed over as a bare function address, so its count lives outside the fixture.
// SetUp zeroes it, otherwise a test would start from the lock changes of the one before.
int gLockCalls = 0;
void CountLockChange() { ++gLockCalls; }

// Domains answer the network ids the test gives them.
struct NET_IDS final : gsDOMAIN_NET {
    // Compares addresses, so a second domain of the same name still answers -1, the value for a
    // domain without an id.
    int32_t GetNetId(const gsDOMAIN& domain) const override { return &domain == known ? 7 : -1; }
    gsDOMAIN* FindByNetId(int32_t netId) const override { return netId == 7 ? known : nullptr; }
    // Borrowed from the test. While it is null, id 7 finds nothing and each domain answers -1.
    gsDOMAIN* known = nullptr;
};

// The tolerance is absolute and wide enough for the rounding of a normalised axis times 9.8. The
// checks are non-fatal, so one failure still reports the other components.
void ExpectVector(const m3dV& got, const m3dV& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// A box of size 1 with its lowest corner at `corner`.
m3dOBOX UnitBox(const m3dV& corner)
{
    m3dOBOX box;
    // Corner, three unit axes, then the size along each: UnitBox({1, -1.5, 1}) spans -1.5 to -0.5
    // in y.
    box.Set(corner, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1});
    return box;
}

// Builds the physics world and the three domain registrations before each test and takes them down
// again. The tests add domains through MakeDomain, place the "_gravdir" entities if they need
// them, and only then start the level, because that is when a domain settles its volume and
// direction.
class droGravityDomain : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The level state bits are program-wide; clearing them keeps a level started by an earlier
        // test from counting as running here.
        gsSetLevelStateBits(~0u, false);
        m_physics.InitKit();
        m_physics.CreateWorld(nullptr);
        // The plain "domain" system comes first: "dom_act" is registered below with "domain" as
        // its ancestor. The pointer is kept because the network id test adds a domain that is no
        // gravity source.
        m_plain =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        ASSERT_NE(m_plain, nullptr);
        ASSERT_TRUE(m_plain->Start());
        ASSERT_NE(gsDomainRegisterInAncestorSystem("dom_act", "domain", "action",
                                                   gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>()),
                  nullptr);
        ASSERT_TRUE(droRegisterGravityDomain());
        m_system = droGetGravityDomainSystem();
        ASSERT_NE(m_system, nullptr);
        // Two units high, so a box can lie below or above the volume.
        Derive("t_grav", "dom_gravity", "DOMAIN {\n height = 2\n}\n");
        // Derived from t_grav, so it is two units high as well and differs in the forced key
        // alone.
        Derive("t_grav_forced", "t_grav", "isForcedZeroGravity = true\n");
        gLockCalls = 0;
        domGRAVITY_SYS::SetLockObserver(&CountLockChange);
    }
    // Undoes SetUp roughly in reverse. The observer and the network hook go first, so that nothing
    // released below can call into them.
    void TearDown() override
    {
        domGRAVITY_SYS::SetLockObserver(nullptr);
        // The hook points at a local of the test body, which has already ended here.
        gsSetDomainNet(nullptr);
        droReleaseGravityDomains();
        EntityTest::TearDown();
        // The domains were given bare pointers to these nodes, so the nodes go only after the
        // systems and the entities have been released.
        m_nodes.clear();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    // The footprint is four units square and starts at x0, so x0 = 10 covers 10 to 14 in x and 0
    // to 4 in z. The result is null when no domain of that name is found or it is not a gravity
    // domain; callers check it before use.
    domGRAVITY* MakeDomain(const char* cls, const char* name, float x0 = 0.0f)
    {
        // The vector owns the node through a pointer, so the address handed to AddDomain stays
        // valid when a later push makes the vector grow.
        m_nodes.push_back(dom_test::SquareNode(name, 0.0f, false, x0));
        m_system->AddDomain(cls, m_nodes.back().get());
        return dynamic_cast<domGRAVITY*>(m_system->FindDomain(name));
    }
    // The level has loaded, then it starts.
    void LoadAndStartLevel()
    {
        // Loading is announced before the start, so entities a domain looks up by name have to
        // exist before this call.
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_LOADING, 0);
        StartLevel();
    }

    droPHYS_SYSTEM m_physics;
    gsDOMAIN_SYS* m_plain = nullptr;
    domGRAVITY_SYS* m_system = nullptr;
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
};

TEST_F(droGravityDomain, DescriptionKeysAnswerThroughTheSource)
{
    Derive("t_rise", "t_grav",
           "playerRiseHeight = 4\nplayerRiseTime = -1\nmaxZeroGJumpDist = 6\n"
           "isSmoothChange = true\ntimeSmoothChange = 0.5\n");
    // Overrides the time alone: the height of 4 and the jump distance of 6 have to come from the
    // parent, and the parent's negative time must not win.
    Derive("t_rise_child", "t_rise", "playerRiseTime = 3\n");
    struct CASE {
        const char* cls;
        float height;
        float time;
        float jump;
    };
    // With a height of 4 and a time of -1 the answer is sqrt(4) = 2; the default height of 2.5
    // gives about 1.58 the same way.
    const CASE cases[] = {
        {"t_grav", 2.5f, std::sqrt(2.5f), 0.0f},   // the defaults
        {"t_rise", 4.0f, 2.0f, 6.0f},              // a negative time is the root of the height
        {"t_rise_child", 4.0f, 3.0f, 6.0f},        // the rest inherited
    };
    int index = 0;
    for (const CASE& c : cases) {
        // The index is raised here, before the offset below reads it: "dom0" lies at x = 10,
        // "dom1" at 20 and "dom2" at 30, so no two footprints meet.
        const dsSTRING name = dsStrFormat("dom%d", index++);
        domGRAVITY* domain = MakeDomain(c.cls, name.CStr(), 10.0f * static_cast<float>(index));
        ASSERT_NE(domain, nullptr) << c.cls;
        const droGRAVITY_SOURCE& source = domain->GetSource();
        EXPECT_NEAR(source.GetPlayerRiseHeight(), c.height, 1e-5f) << c.cls;
        EXPECT_NEAR(source.GetPlayerRiseTime(), c.time, 1e-5f) << c.cls;
        EXPECT_NEAR(domain->GetMaxZeroGJumpDist(), c.jump, 1e-5f) << c.cls;
        // Smooth only with a strength: these domains have none.
        EXPECT_FALSE(source.IsSmoothChange()) << c.cls;
        dsSTRING sourceName;
        source.GetName(sourceName);
        EXPECT_EQ(sourceName, name) << c.cls;
    }
}

TEST_F(droGravityDomain, WithoutADirectionEntityTheDomainIsZeroGravity)
{
    domGRAVITY* plain = MakeDomain("t_grav", "plain");
    domGRAVITY* forced = MakeDomain("t_grav_forced", "forced", 10.0f);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(forced, nullptr);
    LoadAndStartLevel();

    EXPECT_EQ(plain->GetSource().strength, 0.0f);
    ExpectVector(plain->GetSource().direction, {0.0f, -1.0f, 0.0f});   // the volume's axis, negated
    EXPECT_FALSE(plain->GetSource().IsDirectionFromObject());
    EXPECT_EQ(forced->GetSource().strength, 0.0f);
    // A forced domain does not fall back on its volume's axis. Its direction stays null, which
    // leaves it nothing to look along in the box test below.
    ExpectVector(forced->GetSource().direction, {0.0f, 0.0f, 0.0f});

    // A box just below the floor: the zero-gravity domain looks two units
    // against its direction (up) and takes it; the forced one tests the box
    // where it is.
    EXPECT_TRUE(plain->GetSource().Accepts(UnitBox({1.0f, -1.5f, 1.0f})));
    // This box spans -1.5 to -0.5 in y and the volume 0 to 2. The plain domain accepted the same
    // height because two units up it becomes 0.5 to 1.5.
    EXPECT_FALSE(forced->GetSource().Accepts(UnitBox({11.0f, -1.5f, 1.0f})));
    EXPECT_TRUE(forced->GetSource().Accepts(UnitBox({11.0f, 0.5f, 1.0f})));
    // Two units up is still too low: -5 to -4 becomes -3 to -2, below the floor at 0.
    EXPECT_FALSE(plain->GetSource().Accepts(UnitBox({1.0f, -5.0f, 1.0f})));
}

TEST_F(droGravityDomain, TheGravdirEntityGivesItsForwardAxis)
{
    domGRAVITY* plain = MakeDomain("t_grav", "plain");
    domGRAVITY* forced = MakeDomain("t_grav_forced", "forced", 10.0f);
    domGRAVITY* other = MakeDomain("t_grav", "other", 20.0f);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(forced, nullptr);
    ASSERT_NE(other, nullptr);
    // Forward (the third row) along +x, given at twice unit length.
    m3dMATR matrix;
    // The rows become (0, 0, -1), (0, 1, 0) and (2, 0, 0). The doubled third row shows that the
    // domain normalises the axis: the expected direction is (1, 0, 0), not (2, 0, 0).
    matrix.SetIdentity();
    matrix.m[0][0] = 0.0f;
    matrix.m[0][2] = -1.0f;
    matrix.m[2][0] = 2.0f;
    matrix.m[2][2] = 0.0f;
    // A domain finds its entity by its own name plus "_gravdir". The third name differs from the
    // domain "other" in case only.
    for (const char* name : {"plain_gravdir", "forced_gravdir", "OTHER_gravdir"}) {
        entENTITY* entity = StartEntity("entity", name);
        ASSERT_NE(entity, nullptr);
        entity->GetInstance()->SetMatrix(matrix);
    }
    LoadAndStartLevel();

    ExpectVector(plain->GetSource().direction, {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(plain->GetSource().strength, 9.8f, 1e-5f);
    EXPECT_TRUE(plain->GetSource().IsDirectionFromObject());
    ExpectVector(forced->GetSource().direction, {1.0f, 0.0f, 0.0f});
    // The forced key overrides the strength but not the direction, which still comes from the
    // entity.
    EXPECT_EQ(forced->GetSource().strength, 0.0f);
    // Names match exactly: "OTHER_gravdir" is not "other_gravdir".
    EXPECT_EQ(other->GetSource().strength, 0.0f);
    EXPECT_FALSE(other->GetSource().IsDirectionFromObject());
    ExpectVector(other->GetSource().direction, {0.0f, -1.0f, 0.0f});
    // With a strength a domain takes every box.
    EXPECT_TRUE(plain->GetSource().Accepts(UnitBox({100.0f, 100.0f, 100.0f})));
}

TEST_F(droGravityDomain, TheEarlierUnlockedDomainWins)
{
    // Both domains cover the same square, so the order in which they were added is all that
    // decides between them.
    domGRAVITY* first = MakeDomain("t_grav", "first");
    domGRAVITY* second = MakeDomain("t_grav", "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    LoadAndStartLevel();
    const m3dV inside = {2.0f, 1.0f, 2.0f};
    // One corner (the far one) inside.
    const m3dOBOX straddling = UnitBox({-0.5f, 0.5f, -0.5f});

    EXPECT_EQ(m_system->FindSourceAtPoint(inside), &first->GetSource());
    EXPECT_EQ(m_system->FindSourceForBox(straddling), &first->GetSource());
    EXPECT_EQ(m_system->FindSourceAtPoint({10.0f, 1.0f, 10.0f}), nullptr);
    EXPECT_EQ(m_system->FindSourceForBox(UnitBox({10.0f, 0.5f, 10.0f})), nullptr);

    // No frame is run between the lock and the queries: a locked domain is passed over at once.
    first->Lock();
    EXPECT_EQ(m_system->FindSourceAtPoint(inside), &second->GetSource());
    EXPECT_EQ(m_system->FindSourceForBox(straddling), &second->GetSource());
    second->Lock();
    EXPECT_EQ(m_system->FindSourceAtPoint(inside), nullptr);
    EXPECT_EQ(m_system->FindSourceForBox(straddling), nullptr);
    // The first domain takes up its old place again, while the second one is still locked.
    first->Unlock();
    EXPECT_EQ(m_system->FindSourceAtPoint(inside), &first->GetSource());
}

TEST_F(droGravityDomain, QueriesFollowTheBuiltVolumesAndForgetEndedDomains)
{
    domGRAVITY* near = MakeDomain("t_grav", "near");
    domGRAVITY* far = MakeDomain("t_grav", "far", 10.0f);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(m_system->GetGravityDomainCount(), 2);
    // Not built yet: a volume without its footprint holds every point.
    EXPECT_EQ(m_system->FindSourceAtPoint({12.0f, 1.0f, 2.0f}), &near->GetSource());
    LoadAndStartLevel();
    EXPECT_EQ(m_system->FindSourceAtPoint({12.0f, 1.0f, 2.0f}), &far->GetSource());
    // The box spans 13.5 to 14.5 in x and crosses the border at 14, so a partial overlap is
    // enough.
    EXPECT_EQ(m_system->FindSourceForBox(UnitBox({13.5f, 0.5f, 1.0f})), &far->GetSource());
    // Between the two, above them and on the edge of the far one.
    EXPECT_EQ(m_system->FindSourceAtPoint({7.0f, 1.0f, 2.0f}), nullptr);
    // The volume ends at y = 2, so 2.5 is above it although x and z lie inside the footprint.
    EXPECT_EQ(m_system->FindSourceAtPoint({2.0f, 2.5f, 2.0f}), nullptr);
    EXPECT_EQ(m_system->FindSourceAtPoint({10.0f, 1.0f, 2.0f}), &far->GetSource());

    // An ended domain is no longer asked.
    iaMANAGER::Get().RemoveObject(near, nullptr);
    EXPECT_EQ(m_system->GetGravityDomainCount(), 1);
    EXPECT_EQ(m_system->FindSourceAtPoint({2.0f, 1.0f, 2.0f}), nullptr);
    EXPECT_EQ(m_system->FindSourceAtPoint({12.0f, 1.0f, 2.0f}), &far->GetSource());
    iaMANAGER::Get().RemoveObject(far, nullptr);
    EXPECT_EQ(m_system->GetGravityDomainCount(), 0);
    EXPECT_EQ(m_system->FindSourceAtPoint({12.0f, 1.0f, 2.0f}), nullptr);
}

TEST_F(droGravityDomain, ALockChangeReadsAsChangedForOneUpdate)
{
    domGRAVITY* domain = MakeDomain("t_grav", "dom1");
    ASSERT_NE(domain, nullptr);
    LoadAndStartLevel();
    // Lets one frame pass before the first check, so that the changes counted afterwards come from
    // the lock calls alone.
    RunFrame();
    EXPECT_FALSE(m_system->IsChanged());

    domain->Lock();
    RunFrame();   // the lock hook runs in the domain's update, before the system's
    EXPECT_EQ(gLockCalls, 1);
    EXPECT_TRUE(m_system->IsChanged());
    RunFrame();
    EXPECT_FALSE(m_system->IsChanged());

    domain->Unlock();
    // The unlock has reached the observer before a frame has run. The changed flag still needs the
    // system's update, hence the frame before it is read.
    EXPECT_EQ(gLockCalls, 2);
    RunFrame();
    EXPECT_TRUE(m_system->IsChanged());
    RunFrame();
    EXPECT_FALSE(m_system->IsChanged());
}

TEST_F(droGravityDomain, ZonesKeepTheirDataAndIdsGrowAcrossLevels)
{
    entENTITY* centre = StartEntity("entity", "centre");
    ASSERT_NE(centre, nullptr);
    const dsSTRID accept[] = {dsSTRID("crate"), dsSTRID("barrel")};
    const dsSTRID ignore[] = {dsSTRID("stone")};
    droGRAVITY_ZONE_PARAMS params;
    params.centre = centre;
    params.radius = 3.0f;
    params.time = 1.5f;
    params.acceptCategories = accept;
    params.acceptCount = 2;
    params.ignoreCategories = ignore;
    params.ignoreCount = 1;
    params.direction = {0.0f, 1.0f, 0.0f};
    params.strength = 20.0f;

    // The parameters are altered and used again after this call. Zone 0 must still show two accept
    // categories further down, so a zone may not depend on the caller's struct afterwards.
    const int32_t a = m_system->AddZone(params);
    params.acceptCount = 99;   // with a null array: none
    params.acceptCategories = nullptr;
    const int32_t b = m_system->AddZone(params);
    const int32_t c = m_system->AddZone(params);
    EXPECT_EQ(b, a + 1);
    ASSERT_EQ(m_system->GetZoneCount(), 3);
    const droGRAVITY_ZONE* zone = m_system->GetZone(0);
    // The marker tells a zone from other sources: the default source carries 0.
    EXPECT_EQ(zone->zoneMarker, 1);
    EXPECT_EQ(zone->GetCentre(), centre);
    EXPECT_EQ(zone->GetOwner(), nullptr);
    EXPECT_NEAR(zone->GetRadiusSquared(), 9.0f, 1e-5f);
    EXPECT_EQ(zone->GetTime(), 1.5f);
    EXPECT_EQ(zone->strength, 20.0f);
    ASSERT_EQ(zone->GetAcceptCategories().Count(), 2);
    EXPECT_EQ(zone->GetAcceptCategories()[1], dsSTRID("barrel"));
    EXPECT_EQ(zone->GetIgnoreCategories().Count(), 1);
    EXPECT_EQ(m_system->GetZone(1)->GetAcceptCategories().Count(), 0);

    // A weak reference does not keep the zone alive, so it shows when the system really frees it:
    // not when a neighbour is removed, but at level end.
    dsWEAK_REF<droGRAVITY_SOURCE> held(m_system->GetZone(2));
    m_system->RemoveZone(c + 100);   // unknown: nothing
    m_system->RemoveZone(b);
    ASSERT_EQ(m_system->GetZoneCount(), 2);
    EXPECT_EQ(m_system->GetZone(1)->GetId(), c);   // the later ones move up
    EXPECT_NE(held.Get(), nullptr);

    // Level end frees what is still listed; its holders see null.
    m_system->LevelEnd();
    EXPECT_EQ(m_system->GetZoneCount(), 0);
    EXPECT_EQ(held.Get(), nullptr);
    // Ids are not handed out afresh for a new level, so an id kept from an earlier one cannot name
    // a new zone.
    EXPECT_GT(m_system->AddZone(params), c);
}

TEST_F(droGravityDomain, NetworkIdsReachDomainsOnly)
{
    domGRAVITY* domain = MakeDomain("t_grav", "dom1");
    ASSERT_NE(domain, nullptr);
    NET_IDS net;
    net.known = domain;
    gsSetDomainNet(&net);
    // Neither -1 nor 8 is known to the hook, so both give null rather than the default source.
    EXPECT_EQ(m_system->FindSourceByNetId(-1), nullptr);
    EXPECT_EQ(m_system->FindSourceByNetId(8), nullptr);
    EXPECT_EQ(m_system->FindSourceByNetId(7), &domain->GetSource());
    EXPECT_EQ(domain->GetSource().GetOwnerNetId(), 7);
    // A plain domain under the id is no gravity source.
    m_nodes.push_back(dom_test::SquareNode("plain"));
    m_plain->AddDomain("domain", m_nodes.back().get());
    // The hook now answers id 7 with a real domain of the wrong kind. The lookup has to check the
    // kind before it takes the domain for a source.
    net.known = m_plain->FindDomain("plain");
    ASSERT_NE(net.known, nullptr);
    EXPECT_EQ(m_system->FindSourceByNetId(7), nullptr);
}

TEST_F(droGravityDomain, RegistrationMakesBothSystemsAndTheDefaultSource)
{
    EXPECT_EQ(m_system->GetName(), dsSTRING("dom_gravity_sys"));
    const droGRAVITY_SOURCE* fallback = droGetDefaultGravitySource();
    ASSERT_NE(fallback, nullptr);
    ExpectVector(fallback->direction, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(fallback->strength, 0.0f);
    EXPECT_EQ(fallback->zoneMarker, 0);
    EXPECT_EQ(fallback->GetOwnerNetId(), -1);
    // With strength 0 and a null direction the default source still takes the box: it has no
    // volume to test against.
    EXPECT_TRUE(fallback->Accepts(UnitBox({0.0f, 0.0f, 0.0f})));

    bool vectorChange = false;
    // The system has no getter of its own in this test, so it is looked for by name among the
    // running actors.
    iaIACTOR_ITERATOR it;
    for (it.Start(); it.Get(); it.Next())
        vectorChange = vectorChange || it.Get()->GetName() == dsSTRING("dom_act_vectorchange_sys");
    EXPECT_TRUE(vectorChange);
    EXPECT_NE(brand->FindDesc("dom_act_vectorchange"), nullptr);

    // TearDown releases once more after this, so the release has to cope with having nothing left.
    droReleaseGravityDomains();
    EXPECT_EQ(droGetGravityDomainSystem(), nullptr);
    EXPECT_EQ(droGetDefaultGravitySource(), nullptr);
}

}   // namespace gravity_domain_test
