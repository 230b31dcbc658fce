// The decal manager: its grid, adds on a floor of the level's static world
// and on a moving box, the covered test, lifetimes, evictions, views,
// farming and the linked layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/fx/ee_set.h"
#include "engine/fx/fx_decal_clip.h"
#include "engine/fx/fx_decal_manager.h"
#include "engine/fx/scr_registry.h"
#include "engine/level/lvl_static_world.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_loader.h"
#include "tests/fx/fx_decal_fixture.h"
#include "tests/fx/fx_lit_surface.h"

namespace {

// A floor of 1 x 1 quads over x, z in [0, 20) at y = 0, facing up.
constexpr int kFloorSide = 20;

// Borrowed, not owned: a test points it at a local mesh, and null means that collection finds the
// floor alone. Tests that set it clear the manager before the mesh goes out of scope, since
// TearDown's own Clear runs later than that.
m3dOBJECT* gMovingBox = nullptr;

// The floor's faces, then those of the moving box when there is one.
void CollectFloorAndBox(DecalProjectionContext& context, const cdtRESULT& hit, float size)
{
    FillProjectionContext(context, hit, size);
    // The flags belong to the context of this one add, so a collection limited to static geometry
    // leaves the box out even while it is set.
    if (gMovingBox && !(context.flags & fxDECAL_STATIC_ONLY)) {
        fxCollectDecalObject(context, gMovingBox, false);
        fxFilterDecalFaces(context, false);
    }
}

// Answers yes for whatever object it is asked about, so that no test depends on what a camera has
// drawn.
bool Seen(const m3dOBJECT&) { return true; }

// The surface under a pre-placed decal: the floor's plane y = 0 within the
// floor, hit on the face of its quad.
bool FloorBelow(const m3dV& from, const m3dV& direction, float length, cdtRESULT& hit)
{
    // Written as a negated comparison so that a NaN fails as well. Level and upward directions
    // stop here, which also keeps the division below away from zero.
    if (!(direction.y < -1e-6f))
        return false;
    // Solves from.y + direction.y * t = 0. From y = 0.3 straight down with a unit direction, t is
    // 0.3, which is then also the distance travelled.
    const float t = -from.y / direction.y;
    // A negative t means that the start is already below the floor.
    if (t < 0.0f || t > length)
        return false;
    const m3dV at = from + direction * t;
    // The far edges are excluded: x = 20 would give quad 20, one past the last, and a face number
    // outside the mesh.
    if (at.x < 0.0f || at.z < 0.0f || at.x >= float(kFloorSide) || at.z >= float(kFloorSide))
        return false;
    // Follows the order in which SetUp lays the quads: x outside, z inside, two faces each. At
    // (2.5, 2.5) that is (2 * 20 + 2) * 2 = 84, the first triangle of the quad, even where the
    // point lies in the second.
    hit.Set(nullptr, 0, t, at, (int(at.x) * kFloorSide + int(at.z)) * 2, cdtHIT | cdtKIND_FACE);
    return true;
}

// Held globally because the lookup is handed over as a plain function, which can carry no state. A
// test sets it before loading a list and empties it afterwards to drop the reference.
dsREF_PTR<scrBASE> gPlacedType;
dsREF_PTR<scrBASE> FindPlacedType(const char* name)
{
    // Any other name yields an empty reference, which stands for a type that does not exist.
    return std::string(name) == "placed" ? gPlacedType : dsREF_PTR<scrBASE>();
}

// Appends one entry of a placed list: a 4-byte name length, the name without its terminator, eight
// floats starting with position and normal, and one alias byte. For "placed" that makes 4 + 6 + 32
// + 1 = 43 bytes. The caller writes the 4-byte entry count in front of the first entry.
void PutPlaced(std::vector<uint8_t>& out, const char* name, m3dV at, m3dV normal, uint8_t alias)
{
    // Copies the bytes as they lie in memory, so numbers take the byte order of the machine
    // running the test.
    auto put = [&](const void* p, size_t n) { out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const int32_t length = int32_t(std::strlen(name));
    put(&length, 4);
    put(name, size_t(length));
    const float values[8] = {at.x, at.y, at.z, normal.x, normal.y, normal.z, 0.3f, 0.0f};
    put(values, sizeof(values));
    out.push_back(alias);
}

// Gives each test a fresh floor, scene, static world and manager. The scene and the static world
// are also reached through global pointers, which SetUp sets and TearDown resets, so a test that
// installs a further global, such as a physics world, has to remove it itself.
class DecalManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<DecalTriangle> triangles;
        for (int x = 0; x < kFloorSide; ++x)
            for (int z = 0; z < kFloorSide; ++z) {
                // The loop order is a contract: At, FloorBelow and FloorPhysics all compute a face
                // number as (x * 20 + z) * 2.
                const float fx = float(x), fz = float(z);
                DecalQuad(triangles, {fx, 0.0f, fz}, {fx, 0.0f, fz + 1.0f}, {fx + 1.0f, 0.0f, fz + 1.0f},
                          {fx + 1.0f, 0.0f, fz});
            }
        m_floor = DecalMesh(triangles);
        // Which winding faces up is left to the object library. Swapping two corners of every
        // triangle turns the normals over and keeps the face numbers. It has to happen before the
        // mesh is registered below, because the first mesh is destroyed here.
        if (DecalFaceNormal(*m_floor, 0).y < 0.0f) {
            for (DecalTriangle& t : triangles)
                std::swap(t[1], t[2]);
            m_floor = DecalMesh(triangles);
        }
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a floor
        // facing the wrong way.
        ASSERT_GT(DecalFaceNormal(*m_floor, 0).y, 0.9f);
        // Pushed first, the floor becomes static object 0, the index that the hits made in these
        // tests carry. The scene gets a raw pointer; m_floor stays the owner.
        m_scene.staticObjects.Push(m_floor.get());
        objSetScene(&m_scene);
        m_world.AddObject(m_floor.get());
        lvlSetStaticWorld(&m_world);

        m_manager.SetSeenTest(&Seen);
        m_manager.SetCollector(&CollectFloorAndBox);
        DecalManagerSettings settings;
        // About a billion bytes, far beyond what a test adds, so evictions happen only where a
        // test sets smaller limits.
        settings.staticLimit = 1 << 30;
        settings.dynamicLimit = 1 << 30;
        m_manager.SetSettings(settings);
        // An extent of 20 x 2 x 20 gives 3 x 1 x 3 cells, each about 6.67 wide in x and z. Tests
        // choose their spots by that: 2.5 and 6.5 share a cell, while 2.5, 10.5 and 17.5 lie in
        // three.
        m_manager.BuildGrid(m3dBOX{{0.0f, -1.0f, 0.0f}, {float(kFloorSide), 1.0f, float(kFloorSide)}});
        for (const char* alias : {"mark_a", "mark_b", "mark_c"}) {
            auto set = std::make_unique<DecalTextureSet>();
            // The character at index 5 is the letter after the underscore. mark_a gets the left
            // half of the atlas in u, the other two the right half, so a vertex's u tells which
            // set it was made from.
            set->posU = alias[5] == 'a' ? 0.0f : 0.5f;
            set->sizeU = 0.5f;
            m_manager.SetTextureSet(dsSTRID(alias), std::move(set));
        }
        m_type = Plain("SCORCH");
    }
    void TearDown() override
    {
        // Runs while the floor, the scene and the static world still exist, since members are
        // destroyed only after TearDown returns.
        m_manager.Clear();
        gMovingBox = nullptr;
        lvlSetStaticWorld(nullptr);
        objSetScene(nullptr);
        // Also covers a low violence test that stopped at a failed assertion before clearing the
        // state itself.
        apClearState2(APP_LOW_VIOLENCE);
    }

    // A type that takes any surface facing it.
    static dsREF_PTR<scrBASE> Plain(const char* name)
    {
        dsREF_PTR<scrBASE> type(new scrBASE());
        type->classId = dsSTRID(name);
        // One texture name only, so alias 0 is the single valid choice and alias 1 is already
        // outside the list.
        type->textureNames = {dsSTRING("mark_a")};
        // With the material and discontinuity filters off, an add depends on geometry alone; with
        // the light map colour off, the mark stays white.
        type->isFilterByMaterial = 0;
        type->isFilterByDiscontinuity = 0;
        type->isApplyColorFromLM = 0;
        return type;
    }
    // A mark of the size on the floor at (x, z).
    static DecalRequest At(float x, float z, float size, float created = 0.0f)
    {
        DecalRequest request;
        // Only the quad used for the face number is clamped; the hit point keeps the x and z it
        // was given. At (3.5, 3.5) the face is (3 * 20 + 3) * 2 = 126.
        const int qx = std::clamp(int(x), 0, kFloorSide - 1), qz = std::clamp(int(z), 0, kFloorSide - 1);
        request.hit.Set(nullptr, 0, 0.0f, m3dV{x, 0.0f, z}, (qx * kFloorSide + qz) * 2, cdtHIT | cdtKIND_FACE);
        request.size = size;
        request.alias = 0;
        request.created = created;
        request.direction = {0.0f, 1.0f, 0.0f};
        return request;
    }
    bool Add(float x, float z, float size, const scrBASE* type = nullptr, float created = 0.0f)
    {
        // Passes the manager's answer through, so a false result means that the mark was refused.
        return m_manager.AddDecal(At(x, z, size, created), type ? *type : *m_type);
    }
    // The bytes the records hold; every index inside its batch.
    int32_t RecordBytes(bool dynamic) const
    {
        // Adds the sizes up again from the records themselves. Tests compare the sum with the
        // manager's running totals, which would drift if an add, eviction or farm step missed an
        // update.
        int32_t bytes = 0;
        if (dynamic) {
            for (const DynamicDecal* decal : m_manager.DynamicDecals())
                bytes += decal->Bytes();
            for (const auto& batch : m_manager.DynamicBatches())
                for (uint16_t index : batch->indices)
                    EXPECT_LT(index, batch->vertices.size());
            return bytes;
        }
        for (const DecalCell& cell : m_manager.GetCells()) {
            // Compared cell by cell, because too many bytes in one cell could otherwise hide too
            // few in another.
            int32_t cellBytes = 0, batchBytes = 0;
            for (const StaticDecal& decal : cell.decals)
                cellBytes += decal.Bytes();
            for (const auto& batch : cell.batches) {
                batchBytes += batch->Bytes();
                for (uint16_t index : batch->indices)
                    EXPECT_LT(index, batch->vertices.size());
            }
            EXPECT_EQ(cellBytes, batchBytes);
            bytes += cellBytes;
        }
        return bytes;
    }

    // Declared first and therefore destroyed last, after the scene, the static world and the
    // manager, the first two of which were given its raw pointer.
    std::unique_ptr<m3dOBJECT> m_floor;
    objSCENE m_scene;
    lvlSTATIC_WORLD m_world;
    DecalManager m_manager;
    dsREF_PTR<scrBASE> m_type;
};

TEST(DecalGrid, CellsFollowTheLevelsExtentWithinTheirCaps)
{
    // Each axis gets one cell per full 10 units plus one, capped at 10, 4 and 10. So 95 gives 9 +
    // 1 = 10 in x but 4 in y, 15 gives 2, and 9.99, zero or a negative extent gives 1.
    const struct {
        m3dV extent;
        int32_t x, y, z;
    } cases[] = {
        {{5.0f, 5.0f, 5.0f}, 1, 1, 1},
        {{95.0f, 95.0f, 95.0f}, 10, 4, 10},
        {{400.0f, 1000.0f, 15.0f}, 10, 4, 2},
        {{0.0f, -3.0f, 9.99f}, 1, 1, 1},
    };
    for (const auto& c : cases) {
        DecalGrid grid;
        // The box starts at -1 instead of 0, so a count taken from the maximum corner rather than
        // from the extent would show up.
        grid.Build(m3dBOX{{-1.0f, -1.0f, -1.0f}, {c.extent.x - 1.0f, c.extent.y - 1.0f, c.extent.z - 1.0f}});
        EXPECT_EQ(grid.count[0], c.x) << c.extent.x;
        EXPECT_EQ(grid.count[1], c.y) << c.extent.y;
        EXPECT_EQ(grid.count[2], c.z) << c.extent.z;
        EXPECT_LE(grid.CellCount(), 400);
    }
    DecalGrid grid;
    grid.Build(m3dBOX{{0.0f, 0.0f, 0.0f}, {30.0f, 10.0f, 30.0f}});
    // 30 / 10 + 1 = 4 and 10 / 10 + 1 = 2: an extent that is an exact multiple of 10 still gets
    // the extra cell.
    ASSERT_EQ(grid.CellCount(), 4 * 2 * 4);
    // Points fall in the cell whose box holds them; outside points clamp.
    for (int32_t i = 0; i < grid.CellCount(); ++i) {
        // The centre is used because it lies well away from the faces shared with neighbours,
        // where rounding could pick either cell.
        const m3dBOX box = grid.CellBox(i);
        EXPECT_EQ(grid.CellOf((box.min + box.max) * 0.5f), i);
    }
    EXPECT_EQ(grid.CellOf({-50.0f, -50.0f, -50.0f}), 0);
    EXPECT_EQ(grid.CellOf({500.0f, 500.0f, 500.0f}), grid.CellCount() - 1);
    // A NaN coordinate has to behave like 0 here and give a valid index, since converting NaN to
    // an integer is undefined in C++.
    EXPECT_EQ(grid.CellOf({std::nanf(""), 0.0f, 0.0f}), grid.CellOf({0.0f, 0.0f, 0.0f}));
}

TEST_F(DecalManagerTest, AnAddBuildsGeometryInTheCellOfTheHitAndCountsItsBytes)
{
    ASSERT_TRUE(Add(3.5f, 3.5f, 0.3f));
    const int32_t cell = m_manager.GetGrid().CellOf({3.5f, 0.0f, 3.5f});
    ASSERT_EQ(m_manager.GetCells()[size_t(cell)].decals.size(), 1u);
    const StaticDecal& decal = m_manager.GetCells()[size_t(cell)].decals[0];
    EXPECT_TRUE(decal.primary);
    EXPECT_GT(decal.vertexCount, 0);
    // 48 bytes for each vertex and 2 for each 16-bit index: a mark of 4 vertices and 6 indices
    // counts as 4 * 48 + 6 * 2 = 204.
    EXPECT_EQ(m_manager.StaticBytes(), decal.vertexCount * 48 + decal.indexCount * 2);
    EXPECT_EQ(RecordBytes(false), m_manager.StaticBytes());

    // Refused: no surface hit, an alias outside the type's list, an alias
    // without a texture set (nothing made).
    DecalRequest miss = At(3.5f, 3.5f, 0.3f);
    // Without the face kind the hit names an object but no surface to project onto.
    miss.hit.flags = cdtHIT | cdtKIND_OBJECT;
    EXPECT_FALSE(m_manager.AddDecal(miss, *m_type));
    DecalRequest outside = At(3.5f, 3.5f, 0.3f);
    outside.alias = 1;
    EXPECT_FALSE(m_manager.AddDecal(outside, *m_type));
    dsREF_PTR<scrBASE> unknown = Plain("SCORCH");
    unknown->textureNames = {dsSTRING("no_such_set")};
    EXPECT_FALSE(Add(3.5f, 3.5f, 0.3f, unknown.Get()));
    // The refused adds aimed at the very spot of the first mark, so this also shows that a refusal
    // does not remove what was there.
    EXPECT_EQ(m_manager.StaticCount(), 1);
}

TEST_F(DecalManagerTest, PrePlacedDecalsAreSweptOntoTheSurfaceBelowThem)
{
    // Same settings as m_type, but its own object, which FindPlacedType returns for the name in
    // the list.
    gPlacedType = Plain("placed");
    m_manager.SetSurfaceFinder(&FloorBelow);
    std::vector<uint8_t> list;
    const int32_t count = 5;
    // The count covers the unusable entries too, so the reader has to step over a bad entry and go
    // on to the next.
    list.insert(list.end(), (const uint8_t*)&count, (const uint8_t*)&count + 4);
    PutPlaced(list, "placed", {2.5f, 0.0f, 2.5f}, {0.0f, 1.0f, 0.0f}, 0);
    PutPlaced(list, "placed", {6.5f, 0.005f, 6.5f}, {0.0f, 1.0f, 0.0f}, 0);
    PutPlaced(list, "placed", {40.0f, 0.0f, 2.5f}, {0.0f, 1.0f, 0.0f}, 0);   // no surface below
    PutPlaced(list, "placed", {3.5f, 0.0f, 3.5f}, {0.0f, 1.0f, 0.0f}, 4);    // alias outside the list
    PutPlaced(list, "unknown", {4.5f, 0.0f, 4.5f}, {0.0f, 1.0f, 0.0f}, 0);
    EXPECT_EQ(m_manager.AddPlacedDecals(list.data(), list.size(), "demo.scr", &FindPlacedType), 2);
    EXPECT_EQ(m_manager.StaticCount(), 2);
    EXPECT_EQ(RecordBytes(false), m_manager.StaticBytes());
    // A placed decal is primary: farming keeps it.
    const int32_t cell = m_manager.GetGrid().CellOf({2.5f, 0.0f, 2.5f});
    // Both accepted marks, at 2.5 and 6.5, lie in this first cell, hence two farmed entries.
    m_manager.FarmCell(cell);
    EXPECT_EQ(m_manager.GetCells()[size_t(cell)].farmed.size(), 2u);
    gPlacedType = dsREF_PTR<scrBASE>();
}

struct GrassCut {
    m3dV at;
    float radius;
    bool all;
};
// Grows with every cut and is not reset by the fixture, so the test clears it before each step
// that it measures.
std::vector<GrassCut> gGrassCuts;
void RecordGrassCut(const m3dV& at, float radius, bool all) { gGrassCuts.push_back({at, radius, all}); }

TEST_F(DecalManagerTest, AGrassKillingMarkCutsTheGrassUnderItButNotWhenReplayedOrBlood)
{
    m_manager.SetGrassCutter(&RecordGrassCut);
    dsREF_PTR<scrBASE> killer = Plain("SCORCH");
    killer->isKillGrass = 1;
    dsREF_PTR<scrBASE> blood = Plain("BLOOD");
    blood->isKillGrass = 1;
    // The blood row has both the type's flag and the global switch on, which shows that the class
    // outranks them. The last column tells a cut asked for by the type (false) from one asked for
    // by the switch (true).
    const struct {
        const char* what;
        const scrBASE* type;
        bool everywhere;
        int cuts;
        bool all;
    } cases[] = {
        {"grass-killing type", killer.Get(), false, 1, false},
        {"plain type", m_type.Get(), false, 0, false},
        {"blood never cuts", blood.Get(), true, 0, false},
        {"the cut-everywhere switch", m_type.Get(), true, 1, true},
    };
    for (const auto& c : cases) {
        gGrassCuts.clear();
        m_manager.SetCutGrassEverywhere(c.everywhere);
        EXPECT_TRUE(Add(4.5f, 5.5f, 0.4f, c.type)) << c.what;
        ASSERT_EQ(int(gGrassCuts.size()), c.cuts) << c.what;
        // With no cut expected the list is empty, and element 0 must not be read.
        if (c.cuts) {
            EXPECT_NEAR(gGrassCuts[0].at.x, 4.5f, 1e-5f) << c.what;
            EXPECT_NEAR(gGrassCuts[0].at.z, 5.5f, 1e-5f) << c.what;
            EXPECT_NEAR(gGrassCuts[0].radius, 0.4f, 1e-6f) << c.what;
            EXPECT_EQ(gGrassCuts[0].all, c.all) << c.what;
        }
    }
    // Farmed and rebuilt, the marks come back without cutting again.
    m_manager.SetCutGrassEverywhere(false);
    const int32_t cell = m_manager.GetGrid().CellOf({4.5f, 0.0f, 5.5f});
    // The four adds share one spot, so the test takes whatever number they left rather than
    // assuming four.
    const size_t before = m_manager.GetCells()[size_t(cell)].decals.size();
    m_manager.FarmCell(cell);
    // Cleared after farming and before the rebuild, so anything found later comes from the replay.
    gGrassCuts.clear();
    const m3dV player{4.5f, 1.0f, 5.5f};
    const DecalView view{player, nullptr};
    m_manager.UpdateDecalViews(&view, 1, 1, 0.0f);
    m_manager.Farm(&player, 1);
    EXPECT_EQ(m_manager.GetCells()[size_t(cell)].decals.size(), before);
    EXPECT_TRUE(gGrassCuts.empty());
    // A mark on no static surface cuts nothing.
    DecalRequest miss = At(4.5f, 5.5f, 0.4f);
    // The hit lies 5 units above the floor, and the collector installed next hands back no pieces
    // at all. The type would cut grass, so the empty list shows that a failed add stops before the
    // cut.
    miss.hit.Set(nullptr, 0, 0.0f, m3dV{4.5f, 5.0f, 5.5f}, 0, cdtHIT | cdtKIND_FACE);
    m_manager.SetCollector([](DecalProjectionContext& context, const cdtRESULT&, float) {
        context.staticPieces.clear();
        context.dynamicPieces.clear();
    });
    EXPECT_FALSE(m_manager.AddDecal(miss, *killer));
    EXPECT_TRUE(gGrassCuts.empty());
}

// The end effects the collection saw on its last call.
const eeSET* gCollectedEffects = nullptr;
// Notes the pointer before filling the context, so a test can tell which effects the manager
// handed to this collection.
void CollectNotingEffects(DecalProjectionContext& context, const cdtRESULT& hit, float size)
{
    gCollectedEffects = context.endEffects;
    FillProjectionContext(context, hit, size);
}

TEST_F(DecalManagerTest, TheAttacksEndEffectsTravelWithTheDecalAndKeepTheirOwnerAlive)
{
    m_manager.SetCollector(&CollectNotingEffects);
    // The effects live inside the counted object, so a bare pointer to them stays valid just as
    // long as someone holds a reference to the owner.
    struct OWNER : dsREF_COUNT {
        eeSET effects;
    };
    dsREF_PTR<OWNER> owner(new OWNER());
    DecalRequest request = At(7.5f, 7.5f, 0.3f);
    request.endEffects = &owner->effects;
    request.endEffectsOwner = dsREF_PTR<dsREF_COUNT>(owner.Get());
    ASSERT_TRUE(m_manager.AddDecal(request, *m_type));
    EXPECT_EQ(gCollectedEffects, &owner->effects);
    // Drops the request's own reference. What remains is the local one and whatever the decal
    // holds, hence at least 2.
    request = DecalRequest();
    const int32_t held = owner->GetRefCount();
    EXPECT_GE(held, 2) << "the decal holds the owner";
    // Farmed and rebuilt, the mark keeps them.
    const int32_t cell = m_manager.GetGrid().CellOf({7.5f, 0.0f, 7.5f});
    m_manager.FarmCell(cell);
    ASSERT_EQ(m_manager.GetCells()[size_t(cell)].farmed.size(), 1u);
    EXPECT_EQ(m_manager.GetCells()[size_t(cell)].farmed[0].endEffects, &owner->effects);
    // Reset so that the value checked after Farm can only come from the rebuild, not from the
    // first add.
    gCollectedEffects = nullptr;
    // Unfarming draws on a budget, and no Farm call has granted one so far, so the mark stays
    // farmed.
    m_manager.UnfarmCell(cell);
    EXPECT_EQ(m_manager.StaticCount(), 0) << "no budget yet";
    const m3dV player{7.5f, 1.0f, 7.5f};
    const DecalView view{player, nullptr};
    m_manager.UpdateDecalViews(&view, 1, 1, 0.0f);
    m_manager.Farm(&player, 1);
    ASSERT_EQ(m_manager.StaticCount(), 1);
    EXPECT_EQ(gCollectedEffects, &owner->effects);
    EXPECT_EQ(m_manager.GetCells()[size_t(cell)].decals[0].endEffects, &owner->effects);
    // The level's end lets the owner go.
    m_manager.Clear();
    // Only the local reference is left: neither a live nor a farmed record may keep the owner
    // after Clear.
    EXPECT_EQ(owner->GetRefCount(), 1);
}

// The level's own collision as the physics side answers it: the floor's
// plane y = 0, touched by spheres coming down; each sweep is noted.
class FloorPhysics : public physWORLD {
public:
    struct SWEEP {
        m3dV from, to;
        float radius;
        uint32_t query;
    };
    std::vector<SWEEP> sweeps;

    // Rays, closest points and overlaps find nothing, so a mark in a test using this world owes
    // its surface to a sweep.
    bool RayTest(const m3dV&, const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                     cdtSWEEP_RESULT& result) override
    {
        // Noted before any early return, so sweeps that miss are counted as well.
        sweeps.push_back({from, to, radius, filter ? filter->queryFlags : 0u});
        // The sphere's lowest point must start on or above the floor and end on or below it. The
        // strict from.y > to.y also rules out a zero divisor in the next step.
        if (!(from.y - radius >= 0.0f && to.y - radius <= 0.0f && from.y > to.y))
            return false;
        // The share of the path covered when the lowest point reaches y = 0. From 0.31 to -0.69
        // with radius 0.02 it is 0.29 / 1.0 = 0.29, which puts the centre at y = 0.02, one radius
        // above the floor.
        const float t = (from.y - radius) / (from.y - to.y);
        const m3dV centre = from + (to - from) * t;
        if (centre.x < 0.0f || centre.z < 0.0f || centre.x >= float(kFloorSide) || centre.z >= float(kFloorSide))
            return false;
        // The contact is the point straight below the centre, and the distance is measured along
        // the centre's path.
        result.Set(nullptr, 0, t * (to - from).Length(), m3dV{centre.x, 0.0f, centre.z},
                   (int(centre.x) * kFloorSide + int(centre.z)) * 2, cdtHIT | cdtKIND_FACE);
        result.centre = centre;
        return true;
    }
    bool ClosestPoint(const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SphereOverlap(const m3dV&, float, cdtFILTER*) override { return false; }
};

TEST_F(DecalManagerTest, APrePlacedDecalSweepsASmallSphereThroughTheLevelsOwnGeometry)
{
    FloorPhysics physics;
    // No surface finder is set here, so the manager falls back on its own sweep through this
    // world.
    objSetPhysWorld(&physics);
    gPlacedType = Plain("placed");
    std::vector<uint8_t> list;
    const int32_t count = 3;
    list.insert(list.end(), (const uint8_t*)&count, (const uint8_t*)&count + 4);
    PutPlaced(list, "placed", {2.5f, 0.3f, 2.5f}, {0.0f, 1.0f, 0.0f}, 0);
    // The sweep runs from 1.51 to 0.51, so the lowest point ends at 0.49 and does not touch the
    // floor.
    PutPlaced(list, "placed", {5.5f, 1.5f, 5.5f}, {0.0f, 1.0f, 0.0f}, 0);    // beyond the sweep's unit reach
    PutPlaced(list, "placed", {30.0f, 0.3f, 2.5f}, {0.0f, 1.0f, 0.0f}, 0);   // off the floor
    EXPECT_EQ(m_manager.AddPlacedDecals(list.data(), list.size(), "demo.scr", &FindPlacedType), 1);
    // Removed before the first fatal assertion, since an early return would leave the global
    // pointing at a destroyed local.
    objSetPhysWorld(nullptr);
    gPlacedType = dsREF_PTR<scrBASE>();
    ASSERT_EQ(physics.sweeps.size(), 3u);
    const FloorPhysics::SWEEP& first = physics.sweeps[0];
    EXPECT_NEAR(first.radius, 0.02f, 1e-6f);
    // The start is lifted 0.01 along the normal, 0.3 + 0.01, and the sweep runs one unit against
    // it, down to -0.69.
    EXPECT_NEAR(first.from.y, 0.31f, 1e-5f);
    EXPECT_NEAR(first.to.y, -0.69f, 1e-5f);
    EXPECT_TRUE(first.query & CDTQ_NO_INSTANCES);
    EXPECT_TRUE(first.query & CDTQ_STRICT_HIDDEN);
    const int32_t cell = m_manager.GetGrid().CellOf({2.5f, 0.0f, 2.5f});
    ASSERT_EQ(m_manager.GetCells()[size_t(cell)].decals.size(), 1u);
    // The decal takes the contact point, not the height of 0.3 written in the list.
    EXPECT_NEAR(m_manager.GetCells()[size_t(cell)].decals[0].point.y, 0.0f, 1e-5f);
}

TEST_F(DecalManagerTest, ACoveredSpotKeepsTheOldDecalElseTheNewOneReplacesIt)
{
    const dsSTRID id("SCORCH");
    // Extent 1.5 at distance 1 from a new mark of radius 2: covered.
    ASSERT_TRUE(Add(10.0f, 10.0f, 1.5f));
    // True means that the spot is taken and the old decal stays; false means that the way is free,
    // with any decal in the way already removed.
    EXPECT_TRUE(m_manager.RemoveCoveredDecals(id, {11.0f, 0.0f, 10.0f}, 2.0f, -1.0f));
    EXPECT_EQ(m_manager.StaticCount(), 1);
    // Extent 0.5 at distance 0.2: the old decal goes.
    m_manager.Clear();
    // The grid is built again after Clear, before anything more is added.
    m_manager.BuildGrid(m3dBOX{{0.0f, -1.0f, 0.0f}, {float(kFloorSide), 1.0f, float(kFloorSide)}});
    ASSERT_TRUE(Add(10.0f, 10.0f, 0.5f));
    ASSERT_TRUE(Add(15.0f, 15.0f, 0.5f));
    // The mark at (15, 15) is almost 7 units away, beyond the radius of 2, so it is the one that
    // survives.
    EXPECT_FALSE(m_manager.RemoveCoveredDecals(id, {10.2f, 0.0f, 10.0f}, 2.0f, -1.0f));
    EXPECT_EQ(m_manager.StaticCount(), 1);
    EXPECT_EQ(RecordBytes(false), m_manager.StaticBytes());
    // An overlappable type meets only its own kind.
    m_type->canBeOverlapped = 1;
    // Same place, but another class: the old mark neither blocks the new one nor gets removed by
    // it.
    EXPECT_FALSE(m_manager.RemoveCoveredDecals(dsSTRID("OTHER"), {15.0f, 0.0f, 15.0f}, 0.2f, -1.0f));
    EXPECT_EQ(m_manager.StaticCount(), 1);
    EXPECT_TRUE(m_manager.RemoveCoveredDecals(id, {15.0f, 0.0f, 15.0f}, 0.2f, -1.0f));
}

TEST_F(DecalManagerTest, ADecalExpiresOnlyOnceItsAgePassesTheColourCurve)
{
    dsREF_PTR<scrBASE> fading = Plain("FADING");
    fading->animationCurve = std::make_unique<m3dSPL_LINEAR1D>();
    fading->animationCurve->SetKeyCount(2);
    // Two keys, value 0 at age 0 and value 4 at age 2, so the value is twice the age and the life
    // ends at 2.
    fading->animationCurve->SetKey(0, 0.0f, 0.0f);
    fading->animationCurve->SetKey(1, 2.0f, 4.0f);
    ASSERT_TRUE(Add(2.5f, 2.5f, 0.3f));
    ASSERT_TRUE(Add(2.5f, 12.5f, 0.3f, fading.Get()));
    const DecalView view{{10.0f, 0.0f, 10.0f}, nullptr};
    // Both marks were created at time 0, so the time passed here is their age.
    m_manager.UpdateDecalViews(&view, 1, 1, 1.0f);
    EXPECT_EQ(m_manager.StaticCount(), 2);
    // At age 1 the curve gives 2.0: row 2, blend 0 in every vertex.
    const int32_t cell = m_manager.GetGrid().CellOf({2.5f, 0.0f, 12.5f});
    const DecalCell& fadingCell = m_manager.GetCells()[size_t(cell)];
    ASSERT_EQ(fadingCell.decals.size(), 1u);
    for (const DecalVertex& v : fadingCell.batches[0]->vertices) {
        // The curve's value is split into a whole part, the row, and a fraction, the blend: 2.0
        // gives row 2 and blend 0.
        EXPECT_EQ(v.row, 2);
        EXPECT_EQ(v.blend, 0);
    }
    m_manager.UpdateDecalViews(&view, 1, 2, 2.0f);
    EXPECT_EQ(m_manager.StaticCount(), 2) << "age 2 is the last key, not past it";
    m_manager.UpdateDecalViews(&view, 1, 3, 1000.0f);
    EXPECT_EQ(m_manager.StaticCount(), 1) << "the curveless decal never expires";
    EXPECT_EQ(RecordBytes(false), m_manager.StaticBytes());
}

TEST_F(DecalManagerTest, OverTheStaticLimitTheOldestDecalOfEachCellGoesInTurn)
{
    // The 20 x 20 floor has 3 x 1 x 3 cells; two decals in each of three.
    const float spots[3][2] = {{2.5f, 2.5f}, {10.5f, 10.5f}, {17.5f, 17.5f}};
    for (int round = 0; round < 2; ++round)
        for (const auto& spot : spots)
            ASSERT_TRUE(Add(spot[0] + float(round) * 0.5f, spot[1], 0.3f, nullptr, float(round)));
    const DecalView view{{10.0f, 0.0f, 10.0f}, nullptr};
    m_manager.UpdateDecalViews(&view, 1, 1, 0.0f);
    for (const DecalCell& cell : m_manager.GetCells())
        EXPECT_EQ(cell.visible, cell.decals.empty() ? 0 : 1);
    // Room for all but two decals: the first two cells lose their oldest.
    const int32_t each = m_manager.StaticBytes() / 6;
    DecalManagerSettings settings = m_manager.GetSettings();
    settings.staticLimit = m_manager.StaticBytes() - each - 1;
    m_manager.SetSettings(settings);
    m_manager.EvictStatic();
    EXPECT_LE(m_manager.StaticBytes(), settings.staticLimit);
    std::vector<float> created;
    for (const auto& spot : spots) {
        const DecalCell& cell = m_manager.GetCells()[size_t(m_manager.GetGrid().CellOf({spot[0], 0.0f, spot[1]}))];
        for (const StaticDecal& decal : cell.decals)
            created.push_back(decal.created);
    }
    // The first two cells keep only their newer mark, while the third still has both. Taking both
    // victims from one cell would give another list.
    EXPECT_EQ(created, (std::vector<float>{1.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(RecordBytes(false), m_manager.StaticBytes());
}

TEST_F(DecalManagerTest, ACellIsDrawnForTheViewsThatSeeItAndFarDynamicBatchesAreNot)
{
    ASSERT_TRUE(Add(2.5f, 2.5f, 0.3f));
    // View 0 over the decal, view 1 beyond the draw distance.
    const DecalView views[2] = {{{2.0f, 1.0f, 2.0f}, nullptr}, {{2.0f, 1.0f, 500.0f}, nullptr}};
    m_manager.UpdateDecalViews(views, 2, 1, 0.0f);
    std::vector<DecalBatch*> drawn;
    m_manager.CollectDraws(0, views[0].position, 0, drawn);
    EXPECT_EQ(drawn.size(), 1u);
    // Emptied between calls so that each expectation sees the result of one call alone.
    drawn.clear();
    m_manager.CollectDraws(1, views[1].position, 0, drawn);
    EXPECT_TRUE(drawn.empty());
    m_manager.CollectDraws(0, views[0].position, 2, drawn);
    EXPECT_TRUE(drawn.empty()) << "a plain decal draws in stage 0 only";

    // A moving box: drawn within 50 units, not at 60.
    std::vector<DecalTriangle> triangles;
    DecalQuad(triangles, {-1.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, -1.0f});
    std::unique_ptr<m3dOBJECT> box = DecalMesh(triangles);
    if (DecalFaceNormal(*box, 0).y < 0.0f) {
        for (DecalTriangle& t : triangles)
            std::swap(t[1], t[2]);
        box = DecalMesh(triangles);
    }
    m3dMATR world;
    world.SetIdentity();
    world.m[3][0] = 5.0f;
    // Raised 0.01 above the floor, so a mark on the floor at y = 0 reaches the box as well and
    // makes a dynamic decal beside the static one.
    world.m[3][1] = 0.01f;
    world.m[3][2] = 5.0f;
    // The box only borrows the matrix. The matrix is declared later than the box and so dies
    // first, which is why the pointer is taken back at the end.
    box->worldMatrix = &world;
    gMovingBox = box.get();
    ASSERT_TRUE(Add(5.0f, 5.0f, 0.3f));
    ASSERT_EQ(m_manager.DynamicBatches().size(), 1u);
    EXPECT_EQ(m_manager.DynamicCount(), 1);
    // The box stands at z = 5, so these views are 40 and 60 units away along z.
    const DecalView near{{5.0f, 1.0f, 45.0f}, nullptr}, far{{5.0f, 1.0f, 65.0f}, nullptr};
    m_manager.UpdateDecalViews(&near, 1, 2, 0.0f);
    const DecalBatch* moving = m_manager.DynamicBatches()[0].get();
    drawn.clear();
    m_manager.CollectDraws(0, near.position, 0, drawn);
    // Counts this one batch instead of the whole list, because the static marks on the floor may
    // be drawn too.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), moving), 1);
    drawn.clear();
    // The views were last updated for the near position; only the position passed here changes, so
    // it is this call that applies the distance limit.
    m_manager.CollectDraws(0, far.position, 0, drawn);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), moving), 0);
    EXPECT_EQ(RecordBytes(true), m_manager.DynamicBytes());
    // Has to run while the box is alive, as the dynamic decals were made on it.
    m_manager.Clear();
    box->worldMatrix = nullptr;
}

TEST_F(DecalManagerTest, FarmedDecalsComeBackWithinTheUnfarmBudget)
{
    // More decals than one frame's budget after a move, in one cell.
    const int32_t total = 1020;
    for (int32_t i = 0; i < total; ++i)
        ASSERT_TRUE(Add(0.2f + 0.006f * float(i % 100), 0.2f + 0.05f * float(i / 100), 0.01f, nullptr, float(i)));
    const int32_t cell = m_manager.GetGrid().CellOf({0.5f, 0.0f, 0.5f});
    ASSERT_EQ(m_manager.StaticCount(), total);
    m_manager.FarmCell(cell);
    EXPECT_EQ(m_manager.StaticBytes(), 0);
    EXPECT_EQ(m_manager.GetCells()[size_t(cell)].farmed.size(), size_t(total));

    m3dV player{1.0f, 1.0f, 1.0f};
    const DecalView view{player, nullptr};
    // Captures the player by reference, so moving it between frames changes both the view and the
    // farming position.
    auto frame = [&](uint32_t n) {
        const DecalView at{player, nullptr};
        m_manager.UpdateDecalViews(&at, 1, n, 0.0f);
        m_manager.Farm(&player, 1);
    };
    (void)view;
    frame(1);   // a new player: the budget is 1,000
    EXPECT_EQ(m_manager.StaticCount(), 1000);
    // 20 marks were left after the first frame; this one brings back 5 and leaves 15.
    frame(2);   // standing still: at least 5
    EXPECT_EQ(m_manager.StaticCount(), 1005);
    // A jump of 11 units earns the large budget again, which covers the last 15 in one frame.
    player.x += 11.0f;
    frame(3);
    EXPECT_EQ(m_manager.StaticCount(), total);
    // Back oldest first: the cell's records in creation order.
    const DecalCell& back = m_manager.GetCells()[size_t(cell)];
    for (size_t i = 1; i < back.decals.size(); ++i)
        EXPECT_LT(back.decals[i - 1].created, back.decals[i].created);
    EXPECT_EQ(RecordBytes(false), m_manager.StaticBytes());
}

TEST_F(DecalManagerTest, TenThousandAddsStayWithinBothLimits)
{
    std::vector<DecalTriangle> triangles;
    DecalQuad(triangles, {-3.0f, 0.0f, -3.0f}, {-3.0f, 0.0f, 3.0f}, {3.0f, 0.0f, 3.0f}, {3.0f, 0.0f, -3.0f});
    std::unique_ptr<m3dOBJECT> box = DecalMesh(triangles);
    if (DecalFaceNormal(*box, 0).y < 0.0f) {
        for (DecalTriangle& t : triangles)
            std::swap(t[1], t[2]);
        box = DecalMesh(triangles);
    }
    m3dMATR world;
    world.SetIdentity();
    world.m[3][0] = 5.0f;
    world.m[3][1] = 0.01f;
    world.m[3][2] = 5.0f;
    box->worldMatrix = &world;
    gMovingBox = box.get();
    // Brings back the default limits in place of the fixture's huge ones, so evictions have to
    // work during the adds.
    m_manager.SetSettings(DecalManagerSettings());
    m3dRAND random;
    // A fixed state makes the sequence of spots the same in every run.
    random.state = 7;
    for (int i = 0; i < 10000; ++i)
        Add(random.NextFloatRange(3.0f, 7.0f), random.NextFloatRange(3.0f, 7.0f), 0.2f, nullptr, float(i));
    const DecalView view{{5.0f, 1.0f, 5.0f}, nullptr};
    for (uint32_t frame : {3u, 6u, 9u})
        m_manager.UpdateDecalViews(&view, 1, frame, 0.0f);
    EXPECT_LE(m_manager.StaticBytes(), 262144);
    EXPECT_LE(m_manager.DynamicBytes(), 131072);
    // Without these two checks a manager that threw everything away would pass the limits above.
    EXPECT_GT(m_manager.StaticCount(), 0);
    EXPECT_GT(m_manager.DynamicCount(), 0);
    EXPECT_EQ(RecordBytes(false), m_manager.StaticBytes());
    EXPECT_EQ(RecordBytes(true), m_manager.DynamicBytes());
    for (const auto& batch : m_manager.DynamicBatches())
        EXPECT_LE(batch->vertices.size(), size_t(fxDECAL_BATCH_TRIM_VERTICES));
    m_manager.Clear();
    box->worldMatrix = nullptr;
}

TEST_F(DecalManagerTest, LowViolenceKeepsAboutHalfTheBloodAndNoFootprints)
{
    apSetState2(APP_LOW_VIOLENCE);
    dsREF_PTR<scrBASE> blood = Plain("BLOOD"), feet = Plain("FOOTPRINT");
    int made = 0, steps = 0;
    for (int i = 0; i < 200; ++i) {
        // One mark in the middle of each of 200 quads, far too small to meet its neighbours, so a
        // refusal comes from the low violence rule and not from a covered spot.
        const float x = 0.5f + float(i % 20), z = 0.5f + float(i / 20);
        DecalRequest request = At(x, z, 0.1f);
        request.typeName = "BLOOD";
        made += m_manager.AddDecal(request, *blood) ? 1 : 0;
        request.typeName = "FOOTPRINT";
        steps += m_manager.AddDecal(request, *feet) ? 1 : 0;
    }
    // Half of 200 is 100; the margin of 40 on either side allows for the random choice.
    EXPECT_GT(made, 60);
    EXPECT_LT(made, 140);
    EXPECT_EQ(steps, 0);
    apClearState2(APP_LOW_VIOLENCE);
    // With the state cleared the same type is accepted again, at a spot that the loop above did
    // not reach.
    EXPECT_TRUE(Add(15.5f, 15.5f, 0.1f, feet.Get()));
}

TEST_F(DecalManagerTest, ALinkedChainOfTwoMakesThreeSetsOfGeometry)
{
    scrSCORCH_MARKS* registry = scrCreateRegistry();
    ASSERT_NE(registry, nullptr);
    // Parses the text into a description derived from scr_base and returns the registered type,
    // empty if there is none. chain_top names chain_mid before that exists, so the links must not
    // be needed until a mark is added.
    auto derive = [&](const char* name, const char* text) {
        psLOADER loader;
        registry->DeriveDesc(name, "scr_base", loader.ParseText(dsSTRING(text), name, "", "mem"));
        return registry->FindType(name);
    };
    const std::string body = "isFilterByMaterial = 0; isFilterByDiscontinuity = 0; isApplyColorFromLM = 0; ";
    dsREF_PTR<scrBASE> top = derive("chain_top", (body + "texture = [\"mark_a\"]; next = \"chain_mid\"").c_str());
    derive("chain_mid", (body + "texture = [\"mark_b\"]; next = \"chain_low\"").c_str());
    derive("chain_low", (body + "texture = [\"mark_c\"]").c_str());
    dsREF_PTR<scrBASE> broken =
        derive("chain_broken", (body + "texture = [\"mark_a\"]; next = \"chain_gone\"").c_str());
    ASSERT_TRUE(top);
    ASSERT_TRUE(Add(4.5f, 4.5f, 0.3f, top.Get()));
    const DecalCell& cell = m_manager.GetCells()[size_t(m_manager.GetGrid().CellOf({4.5f, 0.0f, 4.5f}))];
    ASSERT_EQ(cell.decals.size(), 3u);
    EXPECT_TRUE(cell.decals[0].primary);
    auto atlasU = [&](const StaticDecal& decal) {
        // Turns the stored integer back into atlas u, with 32767 standing for 2.0: a stored 8192
        // comes out at about 0.5.
        return cell.batches[size_t(decal.batch)]->vertices[size_t(decal.firstVertex)].atlasUV[0] / 32767.0f * 2.0f;
    };
    const char* const names[3] = {"chain_top", "chain_mid", "chain_low"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cell.decals[i].type.Get(), registry->FindType(names[i]).Get()) << names[i];
        EXPECT_EQ(cell.decals[i].primary, i == 0);
        EXPECT_EQ(cell.decals[i].vertexCount, cell.decals[0].vertexCount);
    }
    // The copies' atlas u moved from [0, 0.5) to [0.5, 1).
    EXPECT_NEAR(atlasU(cell.decals[1]), atlasU(cell.decals[0]) + 0.5f, 1e-3f);
    EXPECT_NEAR(atlasU(cell.decals[2]), atlasU(cell.decals[0]) + 0.5f, 1e-3f);
    EXPECT_EQ(RecordBytes(false), m_manager.StaticBytes());
    // A missing name ends the chain.
    ASSERT_TRUE(Add(12.5f, 12.5f, 0.3f, broken.Get()));
    const DecalCell& other = m_manager.GetCells()[size_t(m_manager.GetGrid().CellOf({12.5f, 0.0f, 12.5f}))];
    EXPECT_EQ(other.decals.size(), 1u);
    // Lets the decals drop their references to the types before the registry goes.
    m_manager.Clear();
    scrDeleteRegistry();
}

// A collision world whose nearest surface to any point is face 0 of the
// scene's static object 1, while `answers` is set.
class LIT_PATCH_WORLD : public physWORLD {
public:
    bool RayTest(const m3dV&, const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) override { return false; }
    bool ClosestPoint(const m3dV& centre, float radius, cdtFILTER*, cdtRESULT& result) override
    {
        // The surface is reported at distance 0.1, so a search with a smaller radius must not find
        // it.
        if (!answers || radius < 0.1f)
            return false;
        // Index 1 is the lit patch, which the test pushes into the scene after the floor.
        result.Set(nullptr, 1, 0.1f, centre, 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool SphereOverlap(const m3dV&, float, cdtFILTER*) override { return answers; }
    bool answers = true;
};

TEST_F(DecalManagerTest, AMarkTakesTheLightOfTheLevelUnderIt)
{
    LIT_PATCH_WORLD world;
    objSetPhysWorld(&world);
    fxLIT_FLOOR patch(0xFF808080u, 0x408080FFu, true, 40.0f);
    m_scene.staticObjects.Push(&patch.node);
    const uint32_t grey = fxEncodeDecalColour(fxLIT_FLOOR_GREY, fxLIT_FLOOR_GREY, fxLIT_FLOOR_GREY);
    dsREF_PTR<scrBASE> type = Plain("SCORCH");
    type->isApplyColorFromLM = 1;
    // The colours of the geometry of the last add (every vertex alike).
    auto added = [&](float x, float z, const scrBASE& mark) {
        // Starting empty each time leaves the new mark as the only source of vertices in the cell.
        m_manager.Clear();
        m_manager.BuildGrid(m3dBOX{{0.0f, -1.0f, 0.0f}, {float(kFloorSide), 1.0f, float(kFloorSide)}});
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void and this lambda returns the colour.
        EXPECT_TRUE(Add(x, z, 0.3f, &mark));
        const DecalCell& cell = m_manager.GetCells()[size_t(m_manager.GetGrid().CellOf({x, 0.0f, z}))];
        // Zero means that no vertex has been seen yet. A mark without vertices would return it and
        // fail against both white and grey.
        uint32_t colour = 0;
        for (const auto& batch : cell.batches)
            for (const DecalVertex& v : batch->vertices) {
                if (colour) {
                    EXPECT_EQ(v.colour, colour);
                }
                colour = v.colour;
            }
        return colour;
    };
    // The floor has no lightmap: the level's lit colour around the hit.
    EXPECT_TRUE(fxColourWordsNear(added(3.5f, 3.5f, *type), grey));
    world.answers = false;
    EXPECT_EQ(added(3.5f, 3.5f, *type), 0xFFFFFFFFu) << "nothing lit near: white";
    dsREF_PTR<scrBASE> own = Plain("SCORCH");
    world.answers = true;
    // The lit patch answers again, so white here comes from the type's own setting and not from a
    // lack of light.
    EXPECT_EQ(added(3.5f, 3.5f, *own), 0xFFFFFFFFu) << "a type with its own colour";

    // A lightmapped floor lights the mark itself, vertex by vertex.
    world.answers = false;
    m3dOBJECT& floor = *m_floor;
    ASSERT_TRUE(floor.ResizeIntSet(0, floor.vertexCount));
    ASSERT_TRUE(floor.ResizeIntSet(1, floor.vertexCount));
    for (int32_t v = 0; v < floor.vertexCount; ++v) {
        // The same two words as the patch was built with, so the same grey is expected.
        floor.SetIntSetValue(0, v, 0xFF808080u);
        floor.SetIntSetValue(1, v, 0x408080FFu);
    }
    vidMTL_LAYERS& layers = floor.GetParts()->items[0]->layers;
    layers.AddNew(vidMTL_BASE_LAYER, nullptr, -1, nullptr, -1);
    // Looked up after the add, as the last layer of the floor's only part. Its two set numbers
    // refer to the vertex sets filled above.
    vidMTL_LAYER& lightmap = layers[layers.Count() - 1];
    lightmap.SetSource(1);
    lightmap.setB0 = 0;
    lightmap.setB1 = 1;
    EXPECT_TRUE(fxColourWordsNear(added(3.5f, 3.5f, *type), grey));
    // The patch is a local, so the scene must forget it before the test returns; the physics world
    // is unset for the same reason.
    m_scene.staticObjects.Erase(1);
    objSetPhysWorld(nullptr);
}

}   // namespace
