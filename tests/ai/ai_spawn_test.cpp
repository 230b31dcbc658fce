// AI spawn domains: how many points a node asks for, what the validator
// accepts, the areas and points a domain builds from its node and
// sub-nodes, and the cache that supplies points by domain name.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_spawn.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/dom_register.h"
#include "engine/online/gs_player_list.h"
#include "engine/props/prop_game_info.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_test_support.h"

namespace {

using ai_test::Cube;
using ai_test::Square;

// The node's "AI_SPAWN" keys: nPoint (none when negative), and the two
// flags turned off when asked.
void SpawnParams(m3dOBJECT& node, int nPoint, bool validate = true, bool floorPlace = true)
{
    // Zero is written like any other value and asks for no points at all. A negative nPoint leaves
    // the key out, so the count is worked out from the node's area.
    if (nPoint >= 0)
        node.params.SetValue("AI_SPAWN.nPoint", dsDATA(nPoint));
    if (!validate)
        node.params.SetValue("AI_SPAWN.isValidate", dsDATA::FromBool(false));
    if (!floorPlace)
        node.params.SetValue("AI_SPAWN.isFloorPlace", dsDATA::FromBool(false));
}

// Tests here share one global spawn volume and one global domain system. A test that builds the
// volume directly must clear it while its node is still in scope, because the volume holds a plain
// pointer to that node.
class AiSpawn : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        gsGetPlayerList().Clear();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(gsDomainRegisterAll());
        ASSERT_TRUE(aiRegisterClasses());
        // The system exists only between aiRegisterClasses and aiShutdownClasses, so the pointer
        // is fetched after registration and must not be used once TearDown has run.
        m_system = gsGetDomainAiSystem();
        ASSERT_NE(m_system, nullptr);
        // The fixed seed of m_random makes the drawn points repeat from run to run. The global
        // volume now points into this fixture, so TearDown has to take the pointer back before the
        // fixture is destroyed.
        gsGetAiSpawnVolume().SetRandom(&m_random);
    }
    void TearDown() override
    {
        gsGetAiSpawnVolume().SetRandom(nullptr);
        aiShutdownClasses();
        EXPECT_EQ(gsGetDomainAiSystem(), nullptr);
        gsDomainShutdown();
        IaActorTest::TearDown();
    }

    // The spawn volume built over the node; its point count.
    int32_t BuildVolume(m3dOBJECT& node)
    {
        gsAI_SPAWN_VOLUME& volume = gsGetAiSpawnVolume();
        // A failed Build keeps the points of the build before it, so without this Clear the
        // returned count could belong to another node.
        volume.Clear();
        volume.sourceObject = &node;
        EXPECT_TRUE(volume.Build());
        return volume.GetPointCount();
    }

    // A "dom_ai" domain over the node, started while a level runs.
    gsDOMAIN_AI* MakeDomain(m3dOBJECT* node)
    {
        apSetState(APP_LEVEL_RUNNING);
        m_system->AddDomain("dom_ai", node);
        // The domain is looked up by its node's name, so a test that makes several domains needs
        // distinct names. The cast gives null when nothing of that type is found, which is why
        // callers assert on the result.
        return dynamic_cast<gsDOMAIN_AI*>(m_system->FindDomain(node->GetName()));
    }

    // A domain node of four squares under it, named as given.
    m3dOBJECT* DomainWithChildren(const char* name, const std::vector<const char*>& children)
    {
        // The root gets no spawn keys and is 40 wide, so it covers the squares of its children.
        // Points taken from the root would be asked for by area and validated, unlike those of the
        // children.
        m_nodes.push_back(Square(name, 0.0f, 0.0f, 40.0f, 0.0f));
        m3dOBJECT* root = m_nodes.back().get();
        float x = 0.0f;
        for (const char* child : children) {
            // One square of side 4 per name, starting at x = 0, 10, 20 and so on. The gap of 6
            // between neighbours lets a test tell from a point's x which child it came from.
            auto node = Square(child, x, 0.0f, 4.0f, 0.0f);
            SpawnParams(*node, 2, false, false);
            // The tree links children by raw pointer, so ownership leaves the unique_ptr here and
            // TearDownNodes has to delete them.
            root->AddChild(node.release());
            x += 10.0f;
        }
        return root;
    }

    void TearDownNodes()
    {
        for (auto& node : m_nodes) {
            // Unlinking moves firstChild on to the next child, which is what ends this loop. It
            // also takes the child out of the root before it is deleted, so the root is not left
            // pointing at freed memory.
            while (node->firstChild) {
                m3dOBJECT* child = node->firstChild;
                child->Unlink();
                m3dOBJECT::DeleteTree(child);
            }
        }
        m_nodes.clear();
    }
    // Googletest runs TearDown before the destructor, so the nodes outlive the shutdown of the
    // domains that were given pointers to them. Members are destroyed after this body, so m_nodes
    // is still usable in it.
    ~AiSpawn() override { TearDownNodes(); }

    gsDOMAIN_AI_SYS* m_system = nullptr;
    m3dRAND m_random{12345};
    // Holds no floor until a test adds one; over a node with default flags that means every point
    // is refused.
    ai_test::SCENE m_scene;
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
};

TEST_F(AiSpawn, SystemRunsAtTheDescriptionsPriority)
{
    EXPECT_EQ(m_system->GetUpdatePriority(), 82);
    EXPECT_EQ(m_system->GetName(), dsSTRING("dom_ai_sys"));
}

TEST_F(AiSpawn, PointCountFollowsAreaAndNPoint)
{
    struct CASE {
        float size;
        int nPoint;
        int32_t wanted;
    };
    // Side 10 has area 100, and int(100 / 1.96) + 1 = 52 is cut to 10. Side 0.5 has area 0.25,
    // which gives 0 + 1 = 1. The last row would also give 1 by area, so its 0 shows that a given
    // zero is not taken for a missing key.
    const CASE cases[] = {
        {std::sqrt(10.0f), -1, 6},    // int(10 / 1.96) + 1
        {10.0f, -1, 10},              // the cap
        {std::sqrt(10.0f), 25, 25},   // given: no cap
        {0.5f, -1, 1},                // a small area still gets one
        {1.0f, 0, 0},
    };
    for (const CASE& c : cases) {
        auto node = Square("n", 0.0f, 0.0f, c.size, 0.0f);
        SpawnParams(*node, c.nPoint, false, false);
        EXPECT_EQ(BuildVolume(*node), c.wanted) << c.size << " " << c.nPoint;
        // Wanted and built counts agree because validation and floor placing are off, so no draw
        // is refused.
        EXPECT_EQ(gsGetAiSpawnVolume().ComputePointCount(), c.wanted);
        // The mark is set even for the row that wants no points: it tells that the node was used
        // as a spawn source, not that points were found.
        EXPECT_TRUE(node->hideFlags & gsSPAWN_NODE_FLAG);
        EXPECT_FALSE(node->flags & gsSPAWN_NODE_FLAG);   // the kind word's 0x8 marks compound skins
        gsGetAiSpawnVolume().Clear();
    }
}

// A placer that refuses every point and counts what it was offered.
struct REFUSING_PLACER : cdtSPAWN_PLACER {
    bool Accept(m3dV&) override
    {
        ++(*offered);
        return false;
    }
    // Points at the counter in the box, so the total can be read there whatever becomes of the
    // placer. It is null until CreatePlacer sets it, and Accept writes through it unchecked.
    int32_t* offered = nullptr;
};
struct REFUSING_BOX : cdtSPAWN_BOX {
    cdtSPAWN_PLACER* CreatePlacer() override
    {
        auto* placer = new REFUSING_PLACER();
        placer->offered = &offered;
        return placer;
    }
    int32_t offered = 0;
};

TEST_F(AiSpawn, APlacerStartsWithItsNumbersAtCreation)
{
    const cdtSPAWN_PLACER plain;
    const gsAI_SPAWN_VALIDATOR domainKind;
    // The cast gives both list elements the same pointer type, which the braced list needs. These
    // are the values at creation; building over a node can change them, as when floorLift becomes
    // 0 with floor placing off.
    for (const cdtSPAWN_PLACER* placer : {&plain, static_cast<const cdtSPAWN_PLACER*>(&domainKind)}) {
        EXPECT_FLOAT_EQ(placer->heightOffset, 0.0f);
        EXPECT_FLOAT_EQ(placer->floorLift, 0.5f);
        EXPECT_FLOAT_EQ(placer->probeLength, 1.5f);
        EXPECT_FLOAT_EQ(placer->radius, 0.7f);
        EXPECT_FLOAT_EQ(placer->height, 1.1f);
        EXPECT_EQ(placer->validate, 1);
        EXPECT_EQ(placer->floorPlace, 1);
    }
}

TEST_F(AiSpawn, ABoxWhoseDrawsAreAllRefusedHoldsNoPointsAfterTenDrawsAPoint)
{
    auto node = Square("n", 0.0f, 0.0f, std::sqrt(10.0f), 0.0f);
    REFUSING_BOX box;
    box.SetRandom(&m_random);
    box.sourceObject = node.get();
    // Build succeeds though no point was kept. Its result says whether the object could be used,
    // so a caller that needs points must look at the count as well.
    EXPECT_TRUE(box.Build());
    EXPECT_EQ(box.GetPointCount(), 0);
    EXPECT_EQ(box.offered, 60) << "six wanted, ten draws each";
    EXPECT_TRUE(node->hideFlags & gsSPAWN_NODE_FLAG);
    box.Release();
    EXPECT_EQ(box.GetPlacer(), nullptr);
}

TEST_F(AiSpawn, AnObjectWithoutFacesIsRefusedAndThePreviousPointsStay)
{
    auto node = Square("n", 0.0f, 0.0f, 4.0f, 0.0f);
    SpawnParams(*node, 3, false, false);
    cdtSPAWN_BOX& box = gsGetAiSpawnVolume();
    box.Clear();
    box.sourceObject = node.get();
    ASSERT_TRUE(box.Build());
    ASSERT_EQ(box.GetPointCount(), 3);
    m3dOBJECT empty;
    box.sourceObject = &empty;
    // The refusal comes before anything is changed: the three points and the placer of the earlier
    // object remain, and the empty object is not marked. A caller that ignores the result would
    // read those points as the new object's.
    EXPECT_FALSE(box.Build());
    EXPECT_EQ(box.GetPointCount(), 3);
    EXPECT_NE(box.GetPlacer(), nullptr);
    EXPECT_FALSE(empty.hideFlags & gsSPAWN_NODE_FLAG);
    box.Clear();
}

TEST_F(AiSpawn, OneObjectsFlagsDoNotCarryToTheNext)
{
    // Without a floor, validation refuses every point; the first object
    // turns it off, the second does not.
    auto first = Square("a", 0.0f, 0.0f, 4.0f, 0.0f);
    SpawnParams(*first, 4, false, false);
    auto second = Square("b", 0.0f, 0.0f, 4.0f, 0.0f);
    SpawnParams(*second, 4);
    EXPECT_EQ(BuildVolume(*first), 4);
    EXPECT_EQ(gsGetAiSpawnVolume().GetPlacer()->validate, 0);
    EXPECT_FLOAT_EQ(gsGetAiSpawnVolume().GetPlacer()->floorLift, 0.0f);
    // The second node has neither flag key, yet both flags read 1 again afterwards, so a missing
    // key restores the default instead of keeping the last node's value. With validation back on
    // and no floor, none of the four wanted points is kept.
    EXPECT_EQ(BuildVolume(*second), 0);
    EXPECT_EQ(gsGetAiSpawnVolume().GetPlacer()->validate, 1);
    EXPECT_EQ(gsGetAiSpawnVolume().GetPlacer()->floorPlace, 1);
    gsGetAiSpawnVolume().Clear();
}

TEST_F(AiSpawn, ThePlainPlacerDropsAPointOntoAFloorWithinItsProbe)
{
    struct CASE {
        float floorY;
        bool placed;
    };
    // The probe starts 0.5 above the point and reaches 1.5 below that.
    const CASE cases[] = {{-0.9f, true}, {-1.1f, false}, {0.4f, true}};
    for (const CASE& c : cases) {
        // A new scene per case matters: if the floor at -0.9 were still there, it would catch the
        // probe meant to miss the one at -1.1.
        ai_test::SCENE scene;
        scene.AddStatic(Square("floor", -50.0f, -50.0f, 100.0f, c.floorY));
        cdtSPAWN_PLACER placer;
        m3dV point = {1.0f, 0.0f, 1.0f};
        EXPECT_EQ(placer.Place(point), c.placed) << c.floorY;
        // The plain placer puts the point exactly on the floor, without the extra 1 the domain
        // validator adds, and leaves a point it cannot place unchanged.
        EXPECT_FLOAT_EQ(point.y, c.placed ? c.floorY : 0.0f) << c.floorY;
    }
}

TEST_F(AiSpawn, WithoutValidationEveryPointIsKeptYetStillPlacedOnTheFloor)
{
    // Five below the node is out of reach for the plain placer's 1.5 probe, so this also shows
    // that the volume's own placer looks much further down.
    m_scene.AddStatic(Square("floor", -50.0f, -50.0f, 100.0f, -5.0f));
    auto node = Square("n", 0.0f, 0.0f, 4.0f, 0.0f);
    SpawnParams(*node, 25, false);
    ASSERT_EQ(BuildVolume(*node), 25);
    for (const gsSPAWN_POINT& p : gsGetAiSpawnVolume().GetPoints()) {
        EXPECT_FLOAT_EQ(p.position.y, -4.0f);   // the floor plus 1
        EXPECT_TRUE(p.position.x >= 0.0f && p.position.x <= 4.0f && p.position.z >= 0.0f && p.position.z <= 4.0f);
        // A volume built straight from a node knows of no areas; -1 marks a point that belongs to
        // none.
        EXPECT_EQ(p.area, -1);
    }
    gsGetAiSpawnVolume().Clear();
}

TEST_F(AiSpawn, DefaultCountIsMetOverAPlainFloor)
{
    m_scene.AddStatic(Square("floor", -50.0f, -50.0f, 100.0f, -0.5f));
    // No keys are set, so both flags are on and the count comes from the area of 10. This is the
    // validated counterpart of the unvalidated count of six.
    auto node = Square("n", 0.0f, 0.0f, std::sqrt(10.0f), 0.0f);
    EXPECT_EQ(BuildVolume(*node), 6);
    gsGetAiSpawnVolume().Clear();
}

TEST_F(AiSpawn, ValidatorNeedsANearFloorThatMayHoldPoints)
{
    struct CASE {
        const char* what;
        float floorY;
        bool instance;
        uint32_t templateFlags;
        bool accepted;
    };
    // The first two rows bracket the depth limit between 28.5 and 29.5 below the point. The last
    // two differ only in the template flag, so depth cannot be what refuses the fourth.
    const CASE cases[] = {
        {"floor 28.5 below", -28.5f, false, 0, true},
        {"floor 29.5 below", -29.5f, false, 0, false},
        {"instance floor", -3.0f, true, 0, true},
        {"instance floor of a no-spawn template", -3.0f, true, gsNO_SPAWN_TEMPLATE_FLAG, false},
    };
    for (const CASE& c : cases) {
        ai_test::SCENE scene;
        auto floor = Square("floor", -50.0f, -50.0f, 100.0f, c.floorY);
        if (c.instance)
            ASSERT_NE(scene.AddInstance(std::move(floor), c.templateFlags), nullptr);
        else
            scene.AddStatic(std::move(floor));
        gsAI_SPAWN_VALIDATOR validator;
        m3dV point = {1.0f, 0.0f, 1.0f};
        EXPECT_EQ(validator.Accept(point), c.accepted) << c.what;
        if (c.accepted) {
            // Accept rewrites its argument: a floor at -28.5 leaves the point at -27.5. The height
            // is compared only for accepted points, so nothing is promised about a refused one.
            EXPECT_FLOAT_EQ(point.y, c.floorY + 1.0f) << c.what;
        }
    }
}

TEST_F(AiSpawn, ValidatorRefusesCrowdedPointsAndPointsInsideSolids)
{
    struct CASE {
        const char* what;
        m3dV cubeCentre;
        float cubeHalf;
        bool accepted;
    };
    // The near faces lie at 1.2 - 0.6 = 0.6, refused, and 2.0 - 1.0 = 1.0, accepted, on either
    // side of the default radius of 0.7. In the first row the faces are 1.0 away, so distance to a
    // face would not refuse the point; being inside the solid does.
    const CASE cases[] = {
        {"inside a box wider than the clearance", {0, 0, 0}, 1.0f, false},
        {"a box face within the clearance", {1.2f, 0, 0}, 0.6f, false},
        {"a box face within probe length only", {2.0f, 0, 0}, 1.0f, true},
        {"nothing near", {10.0f, 0, 0}, 1.0f, true},
    };
    for (const CASE& c : cases) {
        ai_test::SCENE scene;
        scene.AddStatic(Cube("box", c.cubeCentre, c.cubeHalf));
        gsAI_SPAWN_VALIDATOR validator;
        // These scenes have no floor, so with floor placing left on the two open cases could not
        // be accepted.
        validator.floorPlace = 0;
        m3dV point = {0.0f, 0.0f, 0.0f};
        EXPECT_EQ(validator.Accept(point), c.accepted) << c.what;
    }
}

TEST_F(AiSpawn, AreasComeFromPlainlyNamedChildren)
{
    m3dOBJECT* root = DomainWithChildren("dom_areas", {"left", "right", "mid.dle"});
    gsDOMAIN_AI* domain = MakeDomain(root);
    ASSERT_NE(domain, nullptr);

    const dsVECTOR<gsSPAWN_AREA>& areas = domain->GetAreas();
    ASSERT_EQ(areas.Count(), 3);
    EXPECT_EQ(areas[0].name, dsSTRING("left"));
    EXPECT_EQ(areas[1].name, dsSTRING("right"));
    // The dotted child still gets an area beside plainly named ones, but without a name. It must
    // keep its slot, since points refer to areas by index.
    EXPECT_EQ(areas[2].name, dsSTRING(""));
    const dsVECTOR<gsSPAWN_POINT>& points = domain->GetSpawnPoints();
    ASSERT_EQ(points.Count(), 6);   // two per child, none from the domain node
    for (int32_t i = 0; i < points.Count(); ++i) {
        // Points are stored child by child in child order, two apiece, so indexes 0 and 1 belong
        // to area 0, 2 and 3 to area 1, and 4 and 5 to area 2.
        const int32_t area = i / 2;
        EXPECT_EQ(points[i].area, area);
        EXPECT_EQ(areas[area].pointCount, 2);
        // Each point lies on its own child's square.
        EXPECT_GE(points[i].position.x, 10.0f * float(area));
        EXPECT_LE(points[i].position.x, 10.0f * float(area) + 4.0f);
    }
    // The domain had to build its points itself, which marks the cache as out of date.
    EXPECT_EQ(m_system->IsStale(), 1);
}

TEST_F(AiSpawn, DottedChildrenGiveNoAreas)
{
    gsDOMAIN_AI* domain = MakeDomain(DomainWithChildren("dom_dots", {"a.1", "b.2"}));
    ASSERT_NE(domain, nullptr);
    // With no plainly named child there is no area list at all, not a list of nameless areas. The
    // children still supply the points, each with area -1.
    EXPECT_TRUE(domain->GetAreas().IsEmpty());
    ASSERT_EQ(domain->GetSpawnPoints().Count(), 4);
    for (const gsSPAWN_POINT& p : domain->GetSpawnPoints())
        EXPECT_EQ(p.area, -1);
}

TEST_F(AiSpawn, ANodeAloneGivesItsOwnPoints)
{
    m_nodes.push_back(Square("dom_single", 0.0f, 0.0f, 4.0f, 0.0f));
    SpawnParams(*m_nodes.back(), 3, false, false);
    gsDOMAIN_AI* domain = MakeDomain(m_nodes.back().get());
    ASSERT_NE(domain, nullptr);
    EXPECT_TRUE(domain->GetAreas().IsEmpty());
    EXPECT_EQ(domain->GetSpawnPoints().Count(), 3);
}

TEST_F(AiSpawn, CacheServesExactNamesUntilTheLevelHasStarted)
{
    gsSPAWN_CACHE_ENTRY cached;
    cached.name = dsSTRING("dom_b");
    gsSPAWN_POINT point;
    // This lies outside the node's square, which spans 0 to 4, so an x of 7 can only have come
    // from the cache.
    point.position = {7.0f, 7.0f, 7.0f};
    cached.points.Push(point);
    m_system->GetCache().Push(cached);
    // Push stores a copy, so the same local entry can be renamed and pushed again without touching
    // the first.
    cached.name = dsSTRING("Dom_A");
    m_system->GetCache().Push(cached);

    // The exact name takes the cached point; the entry keeps its name only.
    m_nodes.push_back(Square("dom_b", 0.0f, 0.0f, 4.0f, 0.0f));
    SpawnParams(*m_nodes.back(), 3, false, false);
    gsDOMAIN_AI* b = MakeDomain(m_nodes.back().get());
    ASSERT_NE(b, nullptr);
    // The node asks for three points, yet the single cached one is taken as it is: a cache hit
    // replaces the build and does not top it up.
    ASSERT_EQ(b->GetSpawnPoints().Count(), 1);
    EXPECT_FLOAT_EQ(b->GetSpawnPoints()[0].position.x, 7.0f);
    ASSERT_NE(m_system->FindCacheEntry("dom_b"), nullptr);
    EXPECT_TRUE(m_system->FindCacheEntry("dom_b")->points.IsEmpty());
    EXPECT_EQ(m_system->IsStale(), 0);

    // A name differing in letter case is not used.
    m_nodes.push_back(Square("dom_a", 0.0f, 0.0f, 4.0f, 0.0f));
    SpawnParams(*m_nodes.back(), 3, false, false);
    gsDOMAIN_AI* a = MakeDomain(m_nodes.back().get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSpawnPoints().Count(), 3);
    EXPECT_EQ(m_system->IsStale(), 1);
    // The entry that missed on letter case keeps its point, so only a successful match empties an
    // entry.
    EXPECT_EQ(m_system->FindCacheEntry("Dom_A")->points.Count(), 1);

    // Once the level has started the cache is gone.
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_AFTER_START2, 0);
    EXPECT_TRUE(m_system->GetCache().IsEmpty());
}

TEST_F(AiSpawn, AfterTheLevelStartedDomainsBuildTheirOwnPoints)
{
    gsSPAWN_CACHE_ENTRY cached;
    cached.name = dsSTRING("dom_c");
    // One cached point against the two the node asks for makes the count alone show which source
    // was used.
    cached.points.Resize(1);
    m_system->GetCache().Push(cached);
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_AFTER_START2, 0);
    // Dropping the cache does not make it stale; building a domain's points without it does, as
    // the last check shows.
    EXPECT_EQ(m_system->IsStale(), 0);

    m_nodes.push_back(Square("dom_c", 0.0f, 0.0f, 4.0f, 0.0f));
    SpawnParams(*m_nodes.back(), 2, false, false);
    gsDOMAIN_AI* c = MakeDomain(m_nodes.back().get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetSpawnPoints().Count(), 2);
    EXPECT_EQ(m_system->IsStale(), 1);
}

TEST_F(AiSpawn, LoadedCacheAndLevelFlags)
{
    dsVECTOR<gsSPAWN_CACHE_ENTRY> entries;
    entries.Resize(2);
    entries[0].name = dsSTRING("one");
    entries[1].name = dsSTRING("two");
    entries[1].points.Resize(3);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    gsSpawnCacheWrite(out, entries);
    out.Close();
    // The copy is taken after Close, when writing is complete, and is kept for both reads below.
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    ASSERT_TRUE(m_system->LoadCache(in));
    EXPECT_EQ(m_system->IsLoaded(), 1);
    ASSERT_NE(m_system->FindCacheEntry("two"), nullptr);
    EXPECT_EQ(m_system->FindCacheEntry("two")->points.Count(), 3);
    // A second load while the cache holds entries is refused.
    fioFILE_MEM again;
    again.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    // The second load gets its own file object over the same bytes, so the refusal comes from the
    // filled cache and not from a file already read to its end.
    EXPECT_FALSE(m_system->LoadCache(again));

    // Loading a level marks the cache stale even though no domain has been built; ending the level
    // clears the loaded mark.
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_LOADING, 0);
    EXPECT_EQ(m_system->IsStale(), 1);
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
    EXPECT_EQ(m_system->IsLoaded(), 0);
}

}   // namespace
