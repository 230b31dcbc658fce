// The scene's instance grids: size classes, hiding, showing, moving and
// removing, box and segment queries over both grids, queries from several
// threads, a refresh beside moves on another thread, and the scene's grid
// setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_grid.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_text_reader.h"

namespace {

std::vector<uint16_t> IgSorted(const objGRID_RESULT& r)
{
    std::vector<uint16_t> v(r.items, r.items + r.count);
    std::sort(v.begin(), v.end());
    return v;
}

// A scene whose templates are boxes of chosen sizes, with its grids built
// over 0..300 x 0..60 x 0..300 (fine cells of 15, coarse of 45).
class InstanceGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bounds = {{20, 20, 20}, {280, 40, 280}};
        m_scene.SetBounds(&m_bounds);
        ASSERT_TRUE(m_scene.BuildInstanceGrid());
        m_grids = m_scene.GetInstanceGrids();
        ASSERT_NE(m_grids, nullptr);
    }

    // A template whose box runs from 0 to size.
    objTEMPLATE* Box(const m3dV& size)
    {
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        tpl->bounds = {{0, 0, 0}, size};
        return tpl;
    }

    // A shown instance of tpl with its box's min corner at pos.
    objINSTANCE* Place(objTEMPLATE* tpl, const m3dV& pos)
    {
        objINSTANCE* inst = m_scene.CreateInstance(tpl, nullptr);
        inst->SetPosition(pos);
        inst->Show();
        return inst;
    }

    std::vector<uint16_t> InBox(const m3dBOX& box, const cdtFILTER* filter = nullptr)
    {
        cgmGRID_RESULT_LIST r(64);
        EXPECT_TRUE(m_grids->QueryBox(box, r, filter));
        return IgSorted(r);
    }

    std::vector<uint16_t> OnSegment(const m3dV& a, const m3dV& b)
    {
        cgmGRID_RESULT_LIST r(64);
        EXPECT_TRUE(m_grids->QuerySegment(a, b, r, nullptr));
        return IgSorted(r);
    }

    static uint16_t Slot(const objINSTANCE* inst) { return uint16_t(inst->GetSlot()); }

    objSCENE m_scene;
    m3dBOX m_bounds{};
    objINSTANCE_GRIDS* m_grids = nullptr;
};

const m3dBOX kIgEverything = {{-1000, -1000, -1000}, {1000, 1000, 1000}};

TEST_F(InstanceGridTest, SizeClassIsLargeOnlyAboveFive)
{
    struct CASE {
        m3dV size;
        int8_t sizeClass;
    };
    const CASE cases[] = {
        {{3, 4, 0}, objGRID_CLASS_FINE},         // edge vector exactly 5 long
        {{3, 4, 0.32f}, objGRID_CLASS_COARSE},   // 5.01
        {{1, 1, 1}, objGRID_CLASS_FINE},
        {{40, 2, 2}, objGRID_CLASS_COARSE},
    };
    for (const CASE& c : cases) {
        objINSTANCE* inst = Place(Box(c.size), {100, 30, 100});
        EXPECT_EQ(inst->GetGridSizeClass(), c.sizeClass);
        m_scene.RefreshInstanceGrid();
        const objINSTANCE_GRID& home = c.sizeClass == objGRID_CLASS_FINE ? m_grids->fine : m_grids->coarse;
        const objINSTANCE_GRID& other = c.sizeClass == objGRID_CLASS_FINE ? m_grids->coarse : m_grids->fine;
        EXPECT_TRUE(home.IsFiled(Slot(inst)));
        EXPECT_FALSE(other.IsFiled(Slot(inst)));
    }
    // A creation record's scale counts: the class is decided when shown.
    objINST_PARAMS record;
    record.matrix.SetIdentity();
    record.scale = {4, 4, 4};
    objINSTANCE* scaled = m_scene.CreateInstance(Box({1, 1, 1}), &record);
    EXPECT_EQ(scaled->GetGridSizeClass(), objGRID_CLASS_UNKNOWN);
    EXPECT_FALSE(m_grids->fine.IsPending(Slot(scaled)));
    scaled->Show();
    EXPECT_EQ(scaled->GetGridSizeClass(), objGRID_CLASS_COARSE);
}

TEST_F(InstanceGridTest, HideTakesOutOfBothGridsShowMarksTheClassGridOnly)
{
    objINSTANCE* inst = Place(Box({1, 1, 1}), {50, 30, 50});
    m_scene.RefreshInstanceGrid();
    // Filed in both, as a grid kept from before a size change would leave it.
    ASSERT_TRUE(m_grids->coarse.Insert(Slot(inst)));
    ASSERT_TRUE(m_grids->fine.IsFiled(Slot(inst)));

    inst->Hide();
    EXPECT_FALSE(m_grids->fine.IsFiled(Slot(inst)));
    EXPECT_FALSE(m_grids->coarse.IsFiled(Slot(inst)));
    EXPECT_TRUE(InBox(kIgEverything).empty());

    inst->Show();
    EXPECT_TRUE(m_grids->fine.IsPending(Slot(inst)));
    EXPECT_FALSE(m_grids->coarse.IsPending(Slot(inst)));
    m_scene.RefreshInstanceGrid();
    EXPECT_TRUE(m_grids->fine.IsFiled(Slot(inst)));
    EXPECT_FALSE(m_grids->coarse.IsFiled(Slot(inst)));
    EXPECT_EQ(InBox(kIgEverything), (std::vector<uint16_t>{Slot(inst)}));

    // Hidden by its flag alone while marked: the refresh drops it.
    inst->Translate(1, 0, 0, 0);
    inst->SetFlagsOn(objINST_HIDDEN);
    m_scene.RefreshInstanceGrid();
    EXPECT_FALSE(m_grids->fine.IsFiled(Slot(inst)));
}

TEST_F(InstanceGridTest, SizeClassIsKeptWhenTheInstanceGrows)
{
    objINSTANCE* inst = Place(Box({1, 1, 1}), {100, 30, 100});
    m_scene.RefreshInstanceGrid();
    inst->SetScale(30, 1, 1, false);
    m_scene.RefreshInstanceGrid();
    EXPECT_EQ(inst->GetGridSizeClass(), objGRID_CLASS_FINE);
    EXPECT_TRUE(m_grids->fine.IsFiled(Slot(inst)));
    EXPECT_FALSE(m_grids->coarse.IsFiled(Slot(inst)));
    // Filed over its grown box.
    EXPECT_EQ(InBox({{125, 25, 95}, {128, 35, 105}}), (std::vector<uint16_t>{Slot(inst)}));
}

TEST_F(InstanceGridTest, MovesAreFiledOnTheRefreshAndRemovalAtOnce)
{
    objINSTANCE* inst = Place(Box({1, 1, 1}), {50, 30, 50});
    m_scene.RefreshInstanceGrid();
    const m3dBOX oldPlace = {{45, 25, 45}, {55, 35, 55}};
    const m3dBOX newPlace = {{195, 25, 195}, {205, 35, 205}};
    ASSERT_EQ(InBox(oldPlace).size(), 1u);

    inst->SetPosition({200, 30, 200});
    EXPECT_EQ(InBox(oldPlace).size(), 1u);   // until the refresh
    m_scene.RefreshInstanceGrid();
    EXPECT_TRUE(InBox(oldPlace).empty());
    EXPECT_EQ(InBox(newPlace), (std::vector<uint16_t>{Slot(inst)}));

    // Removed at once; the slot's next instance is not found in its place.
    const uint16_t slot = Slot(inst);
    m_scene.RemoveInstance(inst);
    EXPECT_TRUE(InBox(newPlace).empty());
    objINSTANCE* next = m_scene.CreateInstance(Box({1, 1, 1}), nullptr);
    ASSERT_EQ(Slot(next), slot);
    EXPECT_TRUE(InBox(kIgEverything).empty());
}

TEST_F(InstanceGridTest, QueriesJoinBothGridsAndSkipTheFiltersInstance)
{
    objINSTANCE* small = Place(Box({1, 1, 1}), {100, 30, 100});
    objINSTANCE* large = Place(Box({20, 4, 20}), {95, 28, 95});
    m_scene.RefreshInstanceGrid();
    EXPECT_EQ(InBox({{99, 29, 99}, {102, 32, 102}}), (std::vector<uint16_t>{Slot(small), Slot(large)}));
    cdtFILTER skipLarge(0, 0xFFFFFFFFu, 0, large);
    EXPECT_EQ(InBox({{99, 29, 99}, {102, 32, 102}}, &skipLarge), (std::vector<uint16_t>{Slot(small)}));

    // A segment from far outside both grids through both instances.
    EXPECT_EQ(OnSegment({-500, 30.5f, 100.5f}, {900, 30.5f, 100.5f}),
              (std::vector<uint16_t>{Slot(small), Slot(large)}));
    EXPECT_TRUE(OnSegment({-500, 30.5f, 10}, {-400, 30.5f, 10}).empty());

    // A result with room for one: one hit, reported as cut.
    cgmGRID_RESULT_LIST one(1);
    EXPECT_FALSE(m_grids->QueryBox(kIgEverything, one, nullptr));
    EXPECT_EQ(one.count, 1);
}

TEST_F(InstanceGridTest, BoxMissingTheCoarseGridStillGivesTheFineHits)
{
    objINSTANCE* small = Place(Box({1, 1, 1}), {100, 30, 100});
    objINSTANCE* large = Place(Box({20, 4, 20}), {1100, 30, 1100});
    // The coarse grid laid over another region than the fine one.
    const m3dBOX far = {{1000, 0, 1000}, {1300, 60, 1300}};
    ASSERT_TRUE(m_grids->coarse.Build(3000, 0, 45, 45, 45, 60, 60, 60, &far));
    m_scene.RefreshInstanceGrid();
    m_grids->coarse.Insert(Slot(large));
    EXPECT_EQ(InBox({{90, 20, 90}, {110, 40, 110}}), (std::vector<uint16_t>{Slot(small)}));
    EXPECT_EQ(InBox({{1090, 20, 1090}, {1110, 40, 1110}}), (std::vector<uint16_t>{Slot(large)}));
    // Each grid walks only its clipped part of a segment.
    EXPECT_EQ(OnSegment({100.5f, 30.5f, 100.5f}, {1105, 31, 1105}), (std::vector<uint16_t>{Slot(small), Slot(large)}));
}

TEST_F(InstanceGridTest, QueriesOnFourThreadsMatchOneThread)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0.0f, 280.0f), size(0.5f, 12.0f);
    for (int i = 0; i < 400; ++i)
        Place(Box({size(rng), size(rng) * 0.5f, size(rng)}), {pos(rng), 25.0f, pos(rng)});
    m_scene.RefreshInstanceGrid();

    struct QUERY {
        m3dBOX box;
        m3dV a, b;
    };
    std::vector<QUERY> queries;
    std::uniform_real_distribution<float> span(5.0f, 60.0f);
    for (int i = 0; i < 200; ++i) {
        m3dV min = {pos(rng), 20.0f, pos(rng)};
        queries.push_back(
            {{min, min + m3dV{span(rng), 20.0f, span(rng)}}, {pos(rng), 28, pos(rng)}, {pos(rng), 28, pos(rng)}});
    }
    auto run = [&](std::vector<std::vector<uint16_t>>& out) {
        cgmGRID_RESULT_LIST r(1500);
        for (const QUERY& q : queries) {
            m_grids->QueryBox(q.box, r, nullptr);
            out.push_back(std::vector<uint16_t>(r.items, r.items + r.count));
            m_grids->QuerySegment(q.a, q.b, r, nullptr);
            out.push_back(std::vector<uint16_t>(r.items, r.items + r.count));
        }
    };
    std::vector<std::vector<uint16_t>> expected;
    run(expected);
    size_t hits = 0;
    for (const std::vector<uint16_t>& v : expected)
        hits += v.size();
    EXPECT_GT(hits, 400u);

    std::vector<std::vector<std::vector<uint16_t>>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { run(got[size_t(t)]); });
    for (std::thread& t : threads)
        t.join();
    for (const auto& g : got)
        EXPECT_EQ(g, expected);
}

// One thread refreshes the grids, reading the boxes under each instance's
// lock; another moves an instance while it holds that lock (as a pose
// update marks its instance), which marks it in its grid. The two never
// wait for each other's locks in opposite orders, and the last move is
// filed.
TEST_F(InstanceGridTest, ARefreshAndAMoveUnderTheInstancesLockOnTwoThreads)
{
    objINSTANCE* moved = Place(Box({1, 1, 1}), {50, 30, 50});
    for (int i = 0; i < 20; ++i)
        Place(Box({1, 1, 1}), {float(100 + 5 * i), 30, 100});
    m_scene.RefreshInstanceGrid();
    constexpr int kRounds = 300;
    std::latch start(2);
    std::thread refresher([&] {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i)
            m_scene.RefreshInstanceGrid();
    });
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
        const objINSTANCE_LOCK hold(moved);
        moved->SetPosition({i % 2 ? 50.0f : 200.0f, 30, 50});
    }
    refresher.join();
    m_scene.RefreshInstanceGrid();
    // The last move went to x = 50.
    EXPECT_EQ(InBox({{45, 25, 45}, {55, 35, 55}}), (std::vector<uint16_t>{Slot(moved)}));
    EXPECT_TRUE(InBox({{195, 25, 45}, {205, 35, 55}}).empty());
}

// --- the scene's setup ----------------------------------------------------------

psSECTION IgParse(const char* text)
{
    psSECTION s;
    s.Create();
    psPARSER parser;
    EXPECT_TRUE(parser.Parse(text, text + std::strlen(text), s));
    return s;
}

// A static object with three vertices, a local box and property text.
m3dOBJECT* IgStaticObject(const char* properties, const m3dBOX& box)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    EXPECT_TRUE(o->CreateGeometry());
    EXPECT_TRUE(o->ResizePositions(3));
    o->geom->desc->bounds = box;
    o->properties = properties;
    return o;
}

TEST(SceneInstanceGrid, SetupFromTheLevelBoundsOrTheMarkerObject)
{
    objSCENE scene;
    EXPECT_FALSE(scene.BuildInstanceGrid());   // no level bounds
    EXPECT_EQ(scene.GetInstanceGrids(), nullptr);

    const m3dBOX bounds = {{0, 0, 0}, {260, 60, 260}};
    scene.SetBounds(&bounds);
    ASSERT_TRUE(scene.BuildInstanceGrid());
    const m3dGRID& fine = scene.GetInstanceGrids()->fine.GetGeometry();
    EXPECT_FLOAT_EQ(fine.min.x, -20.0f);
    EXPECT_FLOAT_EQ(fine.max.y, 80.0f);
    EXPECT_EQ(fine.nx, 300 / 15 + 1);
    EXPECT_EQ(fine.ny, 100 / 15 + 1);
    EXPECT_EQ(scene.GetInstanceGrids()->coarse.GetGeometry().nx, 300 / 45 + 1);

    // The first marker with vertices counts; its "CDT" keys replace the
    // defaults one by one.
    m3dOBJECT* plain = IgStaticObject("other_block\n", {{0, 0, 0}, {10, 10, 10}});
    m3dOBJECT* noVertices = m3dOBJECT::Create();
    noVertices->properties = "cdt_cdtbox_anim\n";
    m3dOBJECT* marker = IgStaticObject("cdt_cdtbox_anim\n", {{0, 0, 0}, {1000, 100, 2000}});
    marker->params = IgParse("CDT = {\n  sizeY = 40\n  maxVoxZ = 8\n}\n");
    m3dOBJECT* second = IgStaticObject("cdt_cdtbox_anim\n", {{0, 0, 0}, {5, 5, 5}});
    for (m3dOBJECT* o : {plain, noVertices, marker, second})
        scene.staticObjects.Push(o);

    // An instance shown before the grids exist is filed on their first
    // refresh.
    objTEMPLATE* tpl = scene.AllocTemplate();
    tpl->bounds = {{0, 0, 0}, {1, 1, 1}};
    objINSTANCE* inst = scene.CreateInstance(tpl, nullptr);
    inst->SetPosition({500, 50, 500});
    inst->Show();

    ASSERT_TRUE(scene.BuildInstanceGrid());
    objINSTANCE_GRIDS* grids = scene.GetInstanceGrids();
    const m3dGRID& g = grids->fine.GetGeometry();
    EXPECT_FLOAT_EQ(g.max.z, 2000.0f);
    EXPECT_EQ(g.nx, 60);             // 1000 / 15 + 1, capped at 60
    EXPECT_EQ(g.ny, 100 / 40 + 1);   // sizeY given
    EXPECT_EQ(g.nz, 8);              // maxVoxZ given
    scene.RefreshInstanceGrid();
    EXPECT_TRUE(grids->fine.IsFiled(inst->GetSlot()));

    scene.DestroyInstanceGrid();
    EXPECT_EQ(scene.GetInstanceGrids(), nullptr);
    inst->Hide();   // without grids: nothing to update
    scene.staticObjects.Clear();
    for (m3dOBJECT* o : {plain, noVertices, marker, second})
        m3dOBJECT::DeleteTree(o);
}

TEST(SceneInstanceGrid, CellSizesAndCountsFromTheLevelAreClamped)
{
    struct CASE {
        const char* cdt;
        int nx, ny;
    };
    // The marker spans 100 units on each axis; ny -1: any count the grid
    // chooses within the clamped bounds.
    const CASE cases[] = {
        {"CDT = {\n  sizeX = 0\n  maxVoxX = 0\n  maxVoxY = 100000\n}\n", 1, 100 / 15 + 1},
        {"CDT = {\n  sizeX = -5\n  maxVoxX = -3\n  sizeY = 0.001\n  maxVoxY = 100000\n}\n", 1, -1},
    };
    for (const CASE& c : cases) {
        objSCENE scene;
        const m3dBOX bounds = {{0, 0, 0}, {10, 10, 10}};
        scene.SetBounds(&bounds);
        m3dOBJECT* marker = IgStaticObject("cdt_cdtbox_anim\n", {{0, 0, 0}, {100, 100, 100}});
        marker->params = IgParse(c.cdt);
        scene.staticObjects.Push(marker);
        ASSERT_TRUE(scene.BuildInstanceGrid()) << c.cdt;
        const m3dGRID& g = scene.GetInstanceGrids()->fine.GetGeometry();
        EXPECT_EQ(g.nx, c.nx) << c.cdt;
        if (c.ny >= 0) {
            EXPECT_EQ(g.ny, c.ny) << c.cdt;
        }
        EXPECT_GE(g.ny, 1) << c.cdt;
        EXPECT_LE(g.ny, 256) << c.cdt;
        scene.DestroyInstanceGrid();
        scene.staticObjects.Clear();
        m3dOBJECT::DeleteTree(marker);
    }
}

}   // namespace
