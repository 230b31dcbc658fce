// The level's static collision: group membership and the groups a filter
// searches, the nearest hit over the groups, the level's cache file in the
// user's cache folder (read on the second load, rebuilt and rewritten for a
// moved vertex or any bad input), the static-object check and the query world.
#include "engine/physkit/phys_static_collision.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_level_data.h"
#include "engine/col/cdt_result.h"
#include "engine/level/lvl_static_world.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_box_query.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/physkit/phys_mesh_fixture.h"
#include "tests/support/cache_home.h"
#include "tests/support/text_shape.h"

namespace {

// A 2 x 2 grid at height y over [0, 2] x [0, 2] with the two flag words.
void Grid(m3dOBJECT& object, float y, uint32_t first, uint32_t second)
{
    phystest::FillGrid(object, 2, phystest::PLAIN16);
    for (int32_t i = 0; i < object.vertexCount; ++i) {
        m3dV v;
        object.GetVertex(i, v);
        object.SetVertex(i, m3dV{v.x, y, v.z});
    }
    object.flags64[0] = first;
    object.flags64[1] = second;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Object 0 in group 0 at height 0, object 1 in group 1 at 2, object 2 in
// groups 1 and 2 at 4 (left out for a level without group 2). The flag
// words are collision types too: a filter's type mask must share a bit
// with an object's for the object to count.
class StaticCollision : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path =
            ::testing::TempDir() + "static_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".cdt";
        std::remove(m_path.c_str());
        Grid(m_objects[0], 0.0f, 0x04, 0);
        Grid(m_objects[1], 2.0f, 0x08, 0);
        Grid(m_objects[2], 4.0f, 0x01, 0);
    }
    void TearDown() override { std::remove(m_path.c_str()); }
    void MakeLevel(int32_t count)
    {
        m_world.ClearObjects();
        for (int32_t i = 0; i < count; ++i)
            m_world.AddObject(&m_objects[i]);
        m_level = std::make_unique<cdtLEVEL_DATA>(m_world);
    }
    // A fresh static collision over the level, built once.
    std::unique_ptr<physSTATIC_COLLISION> Load()
    {
        auto collision = std::make_unique<physSTATIC_COLLISION>();
        collision->SetCachePath(m_path);
        EXPECT_TRUE(collision->Build(m_level.get(), m_builder));
        return collision;
    }
    float RayDown(const physSTATIC_COLLISION& collision, float fromY, cdtFILTER* filter, int32_t* id = nullptr)
    {
        cdtRESULT hit;
        if (!collision.RayCast(m3dV{0.3f, fromY, 0.2f}, m3dV{0, -1, 0}, 20.0f, filter, &hit))
            return -1.0f;
        if (id)
            *id = hit.index;
        return hit.dist;
    }

    std::string m_path;
    m3dOBJECT m_objects[3];
    lvlSTATIC_WORLD m_world;
    std::unique_ptr<cdtLEVEL_DATA> m_level;
    physSHAPE_BUILDER m_builder;
};

TEST_F(StaticCollision, MembershipAndTheGroupsAFilterSearches)
{
    const struct {
        uint32_t first, second;
        bool in[3];
    } members[] = {
        {0x04, 0, {true, false, false}}, {0x00, 0, {false, true, false}},   {0x01, 0, {false, true, true}},
        {0x02, 0, {false, true, true}},  {0x04, 0x08, {true, false, true}}, {0x05, 0, {true, false, false}},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << m.first << " " << m.second);
        const uint32_t flags[2] = {m.first, m.second};
        for (int32_t g = 0; g < 3; ++g)
            EXPECT_EQ(physSTATIC_COLLISION::IsMember(g, flags), m.in[g]) << "group " << g;
    }
    const struct {
        int32_t level;
        uint64_t mask;
        int32_t second;
    } filters[] = {
        {8, 0x04, 2}, {9, 0x04, -1}, {9, 0, -1}, {9, 0x03, 2}, {9, 0x08, 1}, {9, 0x04ull | (1ull << 32), 1},
    };
    for (const auto& f : filters) {
        cdtFILTER filter(0, 0, f.mask);
        filter.queryLevel = f.level;
        EXPECT_EQ(physSTATIC_COLLISION::SecondGroup(&filter), f.second) << f.level << " " << f.mask;
    }
    EXPECT_EQ(physSTATIC_COLLISION::SecondGroup(nullptr), -1);
}

TEST_F(StaticCollision, QueriesReportTheNearestHitOverTheSearchedGroups)
{
    MakeLevel(3);
    auto collision = Load();
    cdtFILTER groupZero(0, 0, 0x04);
    cdtFILTER kind8(0, 0, 0x05);
    kind8.queryLevel = 8;
    cdtFILTER groupOne(0, 0, 0x0D);
    int32_t id = -1;
    // From 10 down: group 0 alone meets height 0; groups 0 and 2 meet 4.
    EXPECT_NEAR(RayDown(*collision, 10.0f, &groupZero, &id), 10.0f, 1e-4f);
    EXPECT_EQ(id, 0);
    EXPECT_NEAR(RayDown(*collision, 10.0f, &kind8, &id), 6.0f, 1e-4f);
    EXPECT_EQ(id, 2);
    // From 3 down: group 0 meets 0 first, group 1 then the nearer 2.
    EXPECT_NEAR(RayDown(*collision, 3.0f, &groupOne, &id), 1.0f, 1e-4f);
    EXPECT_EQ(id, 1);
    EXPECT_NEAR(RayDown(*collision, 3.0f, &kind8, &id), 3.0f, 1e-4f);
    EXPECT_EQ(id, 0);

    cdtRESULT near;
    EXPECT_TRUE(collision->SphereTest(m3dV{1.3f, 2.5f, 1.2f}, 1.0f, &groupOne, &near));
    EXPECT_NEAR(near.dist, 0.5f, 1e-3f);
    EXPECT_FALSE(collision->SphereTest(m3dV{1.3f, 2.5f, 1.2f}, 1.0f, &groupZero, nullptr));
    cdtSWEEP_RESULT sweep;
    EXPECT_TRUE(collision->SphereCast(m3dV{1.3f, 9, 1.2f}, 0.5f, m3dV{1.3f, -9, 1.2f}, &groupOne, &sweep));
    EXPECT_NEAR(sweep.centre.y, 4.5f, 1e-2f);

    // Gathering keys the triangles by object id over the groups.
    uint16_t ids[8] = {};
    uint16_t counts[8] = {};
    uint32_t triangles[256] = {};
    physMESH_HIT_TABLE table;
    table.objectIds = ids;
    table.triangleCounts = counts;
    table.triangles = triangles;
    table.maxObjects = 8;
    table.capacity = 256;
    table.objectCount = 5;
    collision->GatherNear(m3dV{1.3f, 2.2f, 1.2f}, 0.5f, nullptr, table, &groupOne);
    ASSERT_EQ(table.objectCount, 1);
    EXPECT_EQ(ids[0], 1);
    m3dOBOX box;
    box.Set(m3dV{0.1f, -1, 0.1f}, m3dV{1, 0, 0}, m3dV{0, 1, 0}, m3dV{0, 0, 1}, m3dV{0.5f, 6, 0.5f});
    collision->GatherAll(box, table, &groupOne);
    ASSERT_EQ(table.objectCount, 3);
    std::vector<uint16_t> found(ids, ids + 3);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<uint16_t>{0, 1, 2}));
}

// The caller's record takes the hit: every field as a fresh record's would
// be, whatever it held before (a static hit has no instance, a sweep no
// contact word), and a miss leaves it as it was.
TEST_F(StaticCollision, AHitFillsTheCallersWholeRecordAndAMissLeavesIt)
{
    MakeLevel(3);
    auto collision = Load();
    cdtFILTER kind8(0, 0, 0x05);
    kind8.queryLevel = 8;
    auto* const stale = reinterpret_cast<objINSTANCE*>(uintptr_t(0x40));
    auto fill = [&](cdtRESULT& r) {
        r.marks = 7;
        r.instance = stale;
        r.index = 99;
        r.face = 98;
        r.point = m3dV{5, 5, 5};
        r.dist = 55.0f;
        r.flags = 0x3;
    };
    // From 3 down group 0 meets height 0 and group 2 nothing.
    cdtRESULT hit;
    fill(hit);
    ASSERT_TRUE(collision->RayCast(m3dV{0.3f, 3, 0.2f}, m3dV{0, -1, 0}, 20.0f, &kind8, &hit));
    EXPECT_EQ(hit.marks, 0u);
    EXPECT_EQ(hit.instance, nullptr);
    EXPECT_EQ(hit.index, 0);
    EXPECT_EQ(hit.flags, uint32_t(cdtHIT | cdtKIND_FACE));
    EXPECT_NEAR(hit.dist, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    cdtRESULT miss;
    fill(miss);
    EXPECT_FALSE(collision->RayCast(m3dV{0.3f, 3, 0.2f}, m3dV{0, 1, 0}, 20.0f, &kind8, &miss));
    EXPECT_EQ(miss.instance, stale);
    EXPECT_EQ(miss.index, 99);
    EXPECT_EQ(miss.marks, 7u);
    EXPECT_FALSE(collision->SphereTest(m3dV{0.3f, -5, 0.2f}, 1.0f, &kind8, &miss));
    EXPECT_EQ(miss.face, 98);

    cdtFILTER groupOne(0, 0, 0x0D);
    cdtSWEEP_RESULT sweep;
    fill(sweep);
    sweep.contact = 5;
    ASSERT_TRUE(collision->SphereCast(m3dV{1.3f, 9, 1.2f}, 0.5f, m3dV{1.3f, -9, 1.2f}, &groupOne, &sweep));
    EXPECT_EQ(sweep.instance, nullptr);
    EXPECT_EQ(sweep.contact, 0);
    EXPECT_EQ(sweep.marks, 0u);
    EXPECT_NEAR(sweep.centre.y, 4.5f, 1e-2f);
}

// A domain's node is a trigger volume, not geometry: the level's collision
// data leaves it out (its own block, or one of a parent's), as it leaves
// out an object whose collision is off; the other objects keep their ids.
TEST_F(StaticCollision, DomainNodesAndObjectsWithoutCollisionAreNoMembers)
{
    const struct {
        const char* own;
        const char* parent;
        bool collides;
    } cases[] = {
        {"", "", true},
        {"domain\ntype\ngravity\n\n", "", false},
        {"", "domain\ntype\ngravity\n\n", false},
        {"cdt_no_collision\n", "", false},
        {"random_block\n", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "own '" << c.own << "' parent '" << c.parent << "'");
        m3dOBJECT parent;
        parent.properties = c.parent;
        m_objects[1].properties = c.own;
        m_objects[1].hideFlags = 0;
        m_objects[1].ApplyCollisionBlocks(m_objects[1].properties);
        m_objects[1].flags64[0] = 0x08;   // group 1, whatever the blocks made of the types
        parent.AddChild(&m_objects[1]);
        EXPECT_EQ(cdtLEVEL_DATA::IsCollidable(m_objects[1]), c.collides);
        MakeLevel(3);
        EXPECT_EQ(m_level->GetObject(1) != nullptr, c.collides);
        EXPECT_EQ(m_level->GetObject(2)->id, 2);
        auto collision = Load();
        cdtFILTER groupOne(0, 0, 0x0D);
        int32_t id = -1;
        // From 3 down group 1 meets object 1 at 2, else the ground at 0.
        EXPECT_NEAR(RayDown(*collision, 3.0f, &groupOne, &id), c.collides ? 1.0f : 3.0f, 1e-4f);
        EXPECT_EQ(id, c.collides ? 1 : 0);
        m_objects[1].Unlink();
        std::remove(m_path.c_str());
    }
}

TEST_F(StaticCollision, TheSecondLoadReadsTheTreesAndAMovedVertexRebuilds)
{
    MakeLevel(3);
    auto first = Load();
    EXPECT_FALSE(first->LoadedCache());
    EXPECT_FALSE(first->UsedCache());
    EXPECT_TRUE(first->WroteCache());

    auto second = Load();
    EXPECT_TRUE(second->LoadedCache());
    EXPECT_TRUE(second->UsedCache());
    EXPECT_FALSE(second->WroteCache());
    cdtFILTER groupOne(0, 0, 0x0D);
    EXPECT_NEAR(RayDown(*second, 3.0f, &groupOne), 1.0f, 1e-4f);

    // One vertex moves, the indices stay: rebuilt and rewritten.
    m3dV v;
    m_objects[1].GetVertex(4, v);
    m_objects[1].SetVertex(4, m3dV{v.x, v.y + 0.5f, v.z});
    m_level = std::make_unique<cdtLEVEL_DATA>(m_world);
    auto third = Load();
    EXPECT_TRUE(third->LoadedCache());
    EXPECT_FALSE(third->UsedCache());
    EXPECT_TRUE(third->WroteCache());
    EXPECT_TRUE(Load()->UsedCache());
}

int gKeepAliveCalls = 0;

// Two groups with members, one without: the shell is kept alive before and
// after each of the two trees.
TEST_F(StaticCollision, ALevelWithoutGroupTwoWritesAnEmptyGroup)
{
    MakeLevel(2);
    gKeepAliveCalls = 0;
    const apKEEP_ALIVE_HOOK before = apSetKeepAliveHook([](float progress) {
        EXPECT_EQ(progress, -1.0f);
        ++gKeepAliveCalls;
    });
    auto collision = Load();
    apSetKeepAliveHook(before);
    EXPECT_EQ(gKeepAliveCalls, 4);
    EXPECT_EQ(collision->GetGroup(2)->members.size(), 0u);
    EXPECT_EQ(collision->GetGroup(2)->tree, nullptr);
    const std::vector<uint8_t> bytes = ReadAll(m_path);
    physSTATIC_CACHE cache;
    std::string problem;
    ASSERT_TRUE(physReadStaticCache(bytes.data(), bytes.size(), 2, cache, &problem)) << problem;
    EXPECT_EQ(cache.groups[2].members.size(), 0u);
    EXPECT_EQ(cache.groups[2].code.size(), 0u);
    EXPECT_EQ(cache.groups[0].members.size(), 1u);
    EXPECT_EQ(cache.groups[0].totalTriangles, 8);
    EXPECT_EQ(std::memcmp(cache.identification, m_level->GetIdentification(), 16), 0);
    // The last twelve bytes: group 2's member count, total, and (after the
    // four floats) code size, all zero.
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), std::vector<uint8_t>(4, 0));
}

TEST_F(StaticCollision, BadCachesBuildFreshAndRewrite)
{
    MakeLevel(2);
    Load();
    const std::vector<uint8_t> good = ReadAll(m_path);
    // Layout: chunk id (2), end (4), version (1), identification (16), group
    // count at 23, group 0's member count at 27, its one member's id at 31,
    // its code size at 65, the tree header at 69 (checksum at 77), the tree
    // bytes from 85.
    ASSERT_GT(good.size(), 100u);
    const uint32_t codeSize = uint32_t(good[65]) | uint32_t(good[66]) << 8 | uint32_t(good[67]) << 16;
    const struct {
        const char* name;
        size_t at;
        int32_t width;
        uint32_t value;
        size_t cut;
    } cases[] = {
        {"another chunk id", 0, 2, 241, 0},
        {"the chunk's end past the file", 2, 4, 1u << 30, 0},
        {"version 18", 6, 1, 18, 0},
        {"group count 2", 23, 4, 2, 0},
        {"group count 100,000", 23, 4, 100000, 0},
        {"a member count past the chunk", 27, 4, 60000, 0},
        {"a member count past the object table", 27, 4, 3, 0},
        {"a member id past the object table", 31, 2, 2, 0},
        {"a code size past the chunk", 65, 4, 1u << 24, 0},
        {"a tree header with a bad magic", 69, 4, 0x12345678, 0},
        {"a tree header with a bad checksum", 77, 4, 0x12345678, 0},
        {"a truncated file", 0, 0, 0, good.size() / 2},
        {"a chunk header cut short", 0, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        if (c.cut)
            bad.resize(c.cut);
        if (c.width == 1)
            bad[c.at] = uint8_t(c.value);
        else if (c.width == 2) {
            bad[c.at] = uint8_t(c.value);
            bad[c.at + 1] = uint8_t(c.value >> 8);
        } else if (c.width == 4)
            PutU32(bad, c.at, c.value);
        physSTATIC_CACHE cache;
        std::string problem;
        EXPECT_FALSE(physReadStaticCache(bad.data(), bad.size(), 2, cache, &problem));
        EXPECT_FALSE(problem.empty());
        WriteAll(m_path, bad);
        auto collision = Load();
        EXPECT_FALSE(collision->UsedCache());
        EXPECT_TRUE(collision->WroteCache());
        EXPECT_EQ(ReadAll(m_path), good);
        cdtFILTER groupOne(0, 0, 0x0D);
        EXPECT_NEAR(RayDown(*collision, 3.0f, &groupOne), 1.0f, 1e-4f);
    }

    // Tree bytes behind a valid header that are no tree of this mesh: the
    // tree reader refuses them and the group is built.
    std::vector<uint8_t> forged = good;
    for (uint32_t i = 85 + 8; i < 85 + 40 && i < 69 + codeSize; ++i)
        forged[i] ^= 0x5A;
    PutU32(forged, 77, Crc32(forged.data() + 85, codeSize - 16));
    physSTATIC_CACHE cache;
    EXPECT_TRUE(physReadStaticCache(forged.data(), forged.size(), 2, cache, nullptr));
    WriteAll(m_path, forged);
    auto collision = Load();
    EXPECT_FALSE(collision->UsedCache());
    EXPECT_TRUE(collision->WroteCache());
    EXPECT_EQ(ReadAll(m_path), good);

    // A whole cache whose member differs from the level only in its vertex
    // sum (at 41, after its id, triangle count and index sum) is rebuilt:
    // the sum is compared too.
    std::vector<uint8_t> moved = good;
    float sum = 0.0f;
    std::memcpy(&sum, moved.data() + 41, 4);
    sum += 0.5f;
    std::memcpy(moved.data() + 41, &sum, 4);
    EXPECT_TRUE(physReadStaticCache(moved.data(), moved.size(), 2, cache, nullptr));
    WriteAll(m_path, moved);
    auto rebuilt = Load();
    EXPECT_TRUE(rebuilt->LoadedCache());
    EXPECT_FALSE(rebuilt->UsedCache());
    EXPECT_TRUE(rebuilt->WroteCache());
    EXPECT_EQ(ReadAll(m_path), good);
}

TEST_F(StaticCollision, AMemberChangedInPlaceDropsTheCache)
{
    MakeLevel(2);
    auto collision = Load();
    ASSERT_FALSE(ReadAll(m_path).empty());
    m3dOBJECT stranger;
    EXPECT_TRUE(collision->CheckNotStatic(&stranger));
    EXPECT_TRUE(collision->CheckNotStatic(&m_objects[2]));
    EXPECT_FALSE(collision->CheckNotStatic(&m_objects[1]));
    EXPECT_TRUE(ReadAll(m_path).empty());
    EXPECT_FALSE(Load()->UsedCache());
}

TEST(StaticCollisionWorld, WorldCreationBuildsTheGroupsAndTheQueryWorldSearchesThem)
{
    m3dOBJECT ground;
    Grid(ground, 1.0f, 0x04, 0);
    lvlSTATIC_WORLD level;
    level.AddObject(&ground);
    lvlSetStaticWorld(&level);
    {
        physSYSTEM_HK system;
        system.InitKit();
        const float bounds[6] = {-10, -10, -10, 10, 10, 10};
        system.CreateWorld(bounds);
        ASSERT_NE(system.GetStaticCollision()->GetGroup(0), nullptr);
        EXPECT_EQ(system.GetStaticCollision()->GetGroup(0)->members.size(), 1u);
        cdtFILTER filter(0, 0, 0x04);
        cdtRESULT hit;
        ASSERT_NE(objGetPhysWorld(), nullptr);
        EXPECT_TRUE(objGetPhysWorld()->RayTest(m3dV{0.3f, 5, 0.2f}, m3dV{0, -1, 0}, 10.0f, &filter, hit));
        EXPECT_NEAR(hit.dist, 4.0f, 1e-4f);

        // The group is the world's first body, fixed on layer 31: a sphere
        // dropped onto it comes to rest on it.
        ASSERT_EQ(system.CountLevelBodies(), 1);
        physBODY_DESC desc;
        std::unique_ptr<physSHAPE> sphere(system.CreateSphereShape(0.25f));
        std::unique_ptr<physRIGID_OBJECT> ball(system.CreateRigidBody(&desc, sphere.get(), nullptr));
        ASSERT_NE(ball, nullptr);
        ball->GetKitBody()->setCenterOfMassTransform(btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 1)));
        system.AddToWorld(ball.get());
        for (int i = 0; i < 60; ++i)
            system.Step(1.0f / 30.0f);
        EXPECT_NEAR(ball->GetKitBody()->getCenterOfMassPosition().y(), 1.25f, 0.03f);
        ball.reset();
        system.DestroyWorld();
        EXPECT_EQ(system.CountLevelBodies(), 0);
        EXPECT_EQ(system.GetStaticCollision(), nullptr);
    }
    lvlSetStaticWorld(nullptr);
}

// The user's cache folder of a test, with the static collision caches'
// folder in it.
class CACHE_HOME : public tvxtest::CACHE_HOME {
public:
    using tvxtest::CACHE_HOME::CACHE_HOME;
    std::string Folder() const { return tvxtest::CACHE_HOME::Folder() + "static_collision/"; }
};

// A level file's cache lies in the user's cache folder, named by the
// level's base name and a key of its path: two levels of one name in two
// folders have two caches, and nothing is ever put beside the level.
TEST(StaticCollisionCachePath, InTheUsersCacheFolderKeyedByTheLevel)
{
    const CACHE_HOME cacheHome("static_cache_home");
    const std::string dir = ::testing::TempDir() + "static_cache_path/";
    std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "other").c_str(), 0755), 0);
    for (const char* name : {"level.lg", "two.dots.lg", "odd name!.lg", "other/level.lg"})
        std::ofstream(dir + name) << "x";
    const std::string key = "-xxxxxxxx.cdt";
    const struct {
        std::string level, shape;
    } cases[] = {
        {dir + "level.lg", "level" + key},
        {dir + "two.dots.lg", "two_dots" + key},
        {dir + "odd name!.lg", "odd_name_" + key},
        {dir + "other/level.lg", "level" + key},
        {dir + "missing.lg", ""},
        {"demo", ""},
        {dir, ""},
        {"", ""},
    };
    std::vector<std::string> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const std::string path = physStaticCachePath(c.level.c_str());
        if (c.shape.empty()) {
            EXPECT_EQ(path, "");
            continue;
        }
        ASSERT_EQ(path.compare(0, cacheHome.Folder().size(), cacheHome.Folder()), 0) << path;
        EXPECT_TRUE(tvxtest::MatchesShape(std::string_view(path).substr(cacheHome.Folder().size()), c.shape)) << path;
        EXPECT_EQ(physStaticCachePath(c.level.c_str()), path);
        made.push_back(path);
    }
    EXPECT_EQ(physStaticCachePath(nullptr), "");
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
    std::system(("rm -rf '" + dir + "'").c_str());
}

// World creation takes the cache path from the static world's level file:
// the first load writes the cache in the user's cache folder, the next one
// reads its trees; nothing is written beside the level.
TEST(StaticCollisionWorld, TheLevelFilesCacheServesTheNextLoad)
{
    const CACHE_HOME cacheHome("static_world_cache_home");
    const std::string dir = ::testing::TempDir() + "static_world_level/";
    std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string levelFile = dir + "level.lg";
    std::ofstream(levelFile) << "level";
    m3dOBJECT ground;
    Grid(ground, 1.0f, 0x04, 0);
    lvlSTATIC_WORLD level;
    level.AddObject(&ground);
    level.SetFilePath(levelFile.c_str());
    lvlSetStaticWorld(&level);
    const float bounds[6] = {-10, -10, -10, 10, 10, 10};
    const std::string cacheFile = physStaticCachePath(levelFile.c_str());
    ASSERT_FALSE(cacheFile.empty());
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "second load" : "first load");
        physSYSTEM_HK system;
        system.InitKit();
        system.CreateWorld(bounds);
        ASSERT_NE(system.GetStaticCollision(), nullptr);
        EXPECT_EQ(system.GetStaticCollision()->GetCachePath(), cacheFile);
        EXPECT_EQ(system.GetStaticCollision()->UsedCache(), second);
        EXPECT_EQ(system.GetStaticCollision()->WroteCache(), !second);
        system.DestroyWorld();
    }
    EXPECT_FALSE(ReadAll(cacheFile).empty());
    struct stat st;
    EXPECT_NE(::stat((dir + "level.cdt").c_str(), &st), 0);
    lvlSetStaticWorld(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}   // namespace
