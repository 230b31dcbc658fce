// The pointer trajectory: its keys, the texture scroll along the path and
// the deferred path query (queued by one call, read by the next; a hit at a
// segment's start passed over; a path of one point never hits) and the
// path drawn up to the hit.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_object.h"
#include "engine/col/cdt_world.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/sfx_pointer_trajectory.h"
#include "engine/obj/obj_instance.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_pass.h"
#include "tests/fx/sfx_test_support.h"
#include "tests/support/ps_parse.h"

namespace {

// The distance of the hit on the segment that starts at x (points lie at
// x = 0, 1, 2, ...); segments not listed meet nothing.
std::map<int32_t, float>& gTrajectoryHits()
{
    static std::map<int32_t, float> hits;
    return hits;
}

// The instance every listed hit lands on (null: a point hit of the level).
objINSTANCE*& gTrajectoryHitInstance()
{
    static objINSTANCE* instance = nullptr;
    return instance;
}

bool TrajectoryTestSegment(const m3dV& from, const m3dV& to, objINSTANCE* ignored, cdtRESULT& hit)
{
    (void)to;
    (void)ignored;
    const auto found = gTrajectoryHits().find(int32_t(from.x));
    if (found == gTrajectoryHits().end())
        return false;
    const m3dV point{from.x + found->second, 0.0f, 0.0f};
    if (objINSTANCE* instance = gTrajectoryHitInstance()) {
        hit.Set(instance, 0, found->second, point, 0, cdtHIT | cdtKIND_OBJECT);
        return true;
    }
    hit.SetPoint(point);
    hit.SetDistance(found->second);
    return true;
}

// A world that keeps what is queued until the test runs and collects it.
class TRAJECTORY_WORLD : public cdtWORLD {
public:
    TRAJECTORY_WORLD() : cdtWORLD(nullptr) {}
    void RunDeferred() override
    {
        for (cdtDEFERRED_ITEM* item : items)
            item->Execute();
    }
    void ResetCounters() override {}
    void CollectDeferred() override
    {
        for (cdtDEFERRED_ITEM* item : items)
            item->Finish();
        items.clear();
    }
    void AddDeferred(cdtDEFERRED_ITEM* item, bool firstList) override
    {
        EXPECT_TRUE(firstList);
        items.push_back(item);
    }
    std::vector<cdtDEFERRED_ITEM*> items;
};

class SfxPointerTrajectory : public sfx_test::SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        m_previousWorld = cdtGetWorld();
        cdtSetWorld(&m_world);
        gTrajectoryHits().clear();
        gTrajectoryHitInstance() = nullptr;
    }
    void TearDown() override
    {
        m_world.items.clear();
        cdtSetWorld(m_previousWorld);
        m_pointers.clear();
        SfxTest::TearDown();
    }
    sfxPOINTER_TRAJECTORY_DESC* Desc(const char* name, const char* text)
    {
        m_registry->DeriveDesc(name, "sfx_pointer_trajectory", tvxtest::ParseSection(text));
        return dynamic_cast<sfxPOINTER_TRAJECTORY_DESC*>(Effect(name));
    }
    // A trajectory along points at x = 0 .. count - 1.
    sfxPOINTER_TRAJECTORY* Make(int32_t count, const char* text = "")
    {
        const std::string name = "pt_desc_" + std::to_string(m_pointers.size());
        m_pointers.emplace_back(
            new sfxPOINTER_TRAJECTORY(Desc(name.c_str(), text), dsSTRID("aim"), &TrajectoryTestSegment));
        sfxPOINTER_TRAJECTORY* pointer = m_pointers.back().get();
        for (int32_t i = 0; i < count; ++i)
            pointer->Path().push_back(sfxPATH_POINT{m3dV{float(i), 0.0f, 0.0f}, 0.5f});
        return pointer;
    }

    TRAJECTORY_WORLD m_world;
    cdtWORLD* m_previousWorld = nullptr;
    std::vector<std::unique_ptr<sfxPOINTER_TRAJECTORY>> m_pointers;
};

TEST_F(SfxPointerTrajectory, TheKindSitsUnderThePointerWithItsOwnDefaults)
{
    const sfxPOINTER_TRAJECTORY_DESC* plain = Desc("pt_plain", "");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pathMaxPoints, 0);
    EXPECT_FALSE(plain->isShowNoCD);
    const sfxPOINTER_TRAJECTORY_DESC* set =
        Desc("pt_set", "pathMaxPoints = 8\npathDeltaTime = 0.05\nisShowNoCD = true\nspeedTexU = 2\n");
    EXPECT_EQ(set->pathMaxPoints, 8);
    EXPECT_FLOAT_EQ(set->pathDeltaTime, 0.05f);
    EXPECT_TRUE(set->isShowNoCD);
    EXPECT_FLOAT_EQ(set->speedTexU, 2.0f);
    BRAND_ENTRY* entry = m_registry->FindDesc("sfx_pointer_trajectory");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "sfx_pointer");
}

TEST_F(SfxPointerTrajectory, EachCallReadsTheAnswerToThePreviousOne)
{
    gTrajectoryHits()[1] = 0.25f;
    sfxPOINTER_TRAJECTORY* pointer = Make(3);
    cdtRESULT hit;
    int32_t segment = -7;
    // The first call queues and answers false.
    EXPECT_FALSE(pointer->UpdateTrajectory(hit, segment, nullptr));
    ASSERT_EQ(m_world.items.size(), 1u);
    EXPECT_TRUE(m_world.GetState() & cdtSTATE_QUERIES_QUEUED);
    // While queued: false, and nothing more is queued.
    EXPECT_FALSE(pointer->UpdateTrajectory(hit, segment, nullptr));
    EXPECT_EQ(m_world.items.size(), 1u);
    m_world.RunDeferred();
    m_world.CollectDeferred();
    // The next call gives the hit on the second segment and queues again.
    EXPECT_TRUE(pointer->UpdateTrajectory(hit, segment, nullptr));
    EXPECT_EQ(segment, 1);
    EXPECT_NEAR(hit.GetPoint()->x, 1.25f, 1e-6f);
    EXPECT_EQ(m_world.items.size(), 1u);
    // A query collected without being run runs then.
    gTrajectoryHits().clear();
    m_world.CollectDeferred();
    EXPECT_FALSE(pointer->UpdateTrajectory(hit, segment, nullptr));
    EXPECT_EQ(segment, -1);
}

TEST_F(SfxPointerTrajectory, TheFirstHitPastASegmentsStartCounts)
{
    struct CASE {
        int32_t points;
        std::map<int32_t, float> hits;
        bool hit;
        int32_t segment;
    };
    const CASE cases[] = {
        {1, {{0, 0.5f}}, false, -1},                  // one point: no segment
        {4, {{0, 0.0f}, {1, 0.5f}}, true, 1},         // a hit at distance 0 passed over
        {4, {{1, 0.5f}, {2, 0.1f}}, true, 1},         // the first segment's hit
        {4, {{0, 0.0000005f}, {2, 0.3f}}, true, 2},   // within 1e-6 of the start too
        {4, {}, false, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.points);
        gTrajectoryHits() = c.hits;
        sfxPOINTER_TRAJECTORY* pointer = Make(c.points);
        cdtRESULT hit;
        int32_t segment = -7;
        EXPECT_FALSE(pointer->UpdateTrajectory(hit, segment, nullptr));
        m_world.RunDeferred();
        m_world.CollectDeferred();
        EXPECT_EQ(pointer->UpdateTrajectory(hit, segment, nullptr), c.hit);
        EXPECT_EQ(segment, c.segment);
        m_world.items.clear();
    }
    // Without a world the query runs when queued: still read by the next call.
    cdtSetWorld(nullptr);
    gTrajectoryHits() = {{0, 0.5f}};
    sfxPOINTER_TRAJECTORY* pointer = Make(2);
    cdtRESULT hit;
    int32_t segment = -1;
    EXPECT_FALSE(pointer->UpdateTrajectory(hit, segment, nullptr));
    EXPECT_TRUE(pointer->UpdateTrajectory(hit, segment, nullptr));
    EXPECT_EQ(segment, 0);
    cdtSetWorld(&m_world);
}

// The answer read a frame later still stands only while the entity it hit
// exists and is not dead; a plain instance's hit always stands.
TEST_F(SfxPointerTrajectory, AHitOnAnEntityStandsOnlyWhileTheEntityLives)
{
    enum FATE { LIVES, DIES, ENDS, NO_ENTITY };
    struct CASE {
        const char* what;
        FATE fate;
        bool hit;
    };
    const CASE cases[] = {
        {"the entity lives", LIVES, true},
        {"the entity died", DIES, false},
        {"the entity ended", ENDS, false},
        {"an instance of no entity", NO_ENTITY, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        objINSTANCE instance;
        auto entity = std::make_unique<entENTITY>();
        if (c.fate != NO_ENTITY)
            entity->SetInstance(&instance);
        gTrajectoryHitInstance() = &instance;
        gTrajectoryHits() = {{1, 0.5f}};
        sfxPOINTER_TRAJECTORY* pointer = Make(3);
        cdtRESULT hit;
        int32_t segment = -7;
        EXPECT_FALSE(pointer->UpdateTrajectory(hit, segment, nullptr));
        m_world.RunDeferred();
        m_world.CollectDeferred();
        ASSERT_TRUE(pointer->Query().GetHit().IsHit());
        if (c.fate == DIES)
            entity->SetFlags(iaFLAG_DEAD);
        if (c.fate == ENDS) {
            entity->SetInstance(nullptr);
            entity.reset();
        }
        EXPECT_EQ(pointer->Query().IsHitValid(), c.hit);
        EXPECT_EQ(pointer->UpdateTrajectory(hit, segment, nullptr), c.hit);
        EXPECT_EQ(hit.IsHit(), c.hit);
        EXPECT_EQ(segment, c.hit ? 1 : -1);
        if (c.hit) {
            EXPECT_EQ(hit.GetInstance(), &instance);
        }
        if (entity)
            entity->SetInstance(nullptr);
        m_world.items.clear();
        gTrajectoryHitInstance() = nullptr;
    }
}

TEST_F(SfxPointerTrajectory, TheScrollWrapsAndThePathPointsTakeTheirShare)
{
    sfxPOINTER_TRAJECTORY* pointer = Make(3, "speedTexU = -0.25\nspeedTexV = 0.75\n");
    pointer->SetScroll(0.1f, 0.5f);
    pointer->ScrollTexture(1.0f);
    EXPECT_NEAR(pointer->GetScrollU(), 0.85f, 1e-6f);
    EXPECT_NEAR(pointer->GetScrollV(), 0.25f, 1e-6f);
    // pathMaxPoints 0: the fourth values stay.
    EXPECT_EQ(pointer->Path()[2].w, 0.5f);
    EXPECT_EQ(pointer->GetFirstPoint().x, 0.0f);
    EXPECT_EQ(pointer->GetLastPoint().x, 2.0f);

    sfxPOINTER_TRAJECTORY* shared = Make(3, "pathMaxPoints = 4\n");
    shared->ScrollTexture(0.0f);
    EXPECT_FLOAT_EQ(shared->Path()[0].w, 0.0f);
    EXPECT_FLOAT_EQ(shared->Path()[2].w, 0.5f);
    sfxPOINTER_TRAJECTORY* empty = Make(0);
    EXPECT_EQ(empty->GetLastPoint().x, 0.0f);
}

// The trajectory draws its own path: each update writes the path's points
// into the vertex list, cut at the hit of the last finished query.
TEST_F(SfxPointerTrajectory, ThePathIsDrawnUpToWhereItMetTheWorld)
{
    RegisterAllPasses();
    sfxPOINTER_TRAJECTORY* pointer = Make(4, "width = [0, 1, 1, 1]\n");
    auto* desc = const_cast<sfxPOINTER_DESC*>(pointer->PointerDesc());
    vidMTL_PASS_LIST passes;
    vidAppendPassRef(passes, vidPASS_INDEX_SFX, vidGetPass(vidPASS_INDEX_SFX)->CreateParams());
    desc->TakeMaterial(passes);
    pointer->SetScroll(0.25f, 0.5f);

    const struct {
        std::map<int32_t, float> hits;
        std::vector<float> xs;   // the vertices along x
    } cases[] = {
        {{}, {0.0f, 1.0f, 2.0f, 3.0f}},
        {{{1, 0.5f}}, {0.0f, 1.0f, 1.5f}},
        {{{0, 0.25f}}, {0.0f, 0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xs.size());
        gTrajectoryHits() = c.hits;
        cdtRESULT hit;
        int32_t segment = -1;
        for (int round = 0; round < 2; ++round) {
            pointer->UpdateTrajectory(hit, segment, nullptr);
            m_world.RunDeferred();
            m_world.CollectDeferred();
        }
        pointer->Update(nullptr, 0.0f);
        const dsVECTOR<sfxPOINTER_VERTEX> vertices = pointer->Vertices();
        ASSERT_EQ(vertices.Count(), int32_t(c.xs.size()));
        for (int32_t i = 0; i < vertices.Count(); ++i) {
            EXPECT_FLOAT_EQ(vertices[i].position.x, c.xs[size_t(i)]) << i;
            EXPECT_FLOAT_EQ(vertices[i].alpha, 1.0f) << i;
            EXPECT_NEAR(vertices[i].u, 0.25f + float(i) / float(vertices.Count() - 1), 1e-6f) << i;
            EXPECT_FLOAT_EQ(vertices[i].v, 0.5f) << i;
        }
        vidREND_DRIVER driver;
        EXPECT_EQ(pointer->BuildAndDraw(sfxSTREAMER_PASS{&driver, nullptr, 0, false}), 1);
        ASSERT_EQ(driver.GetDynGeom().Draws().size(), 1u);
        EXPECT_EQ(driver.GetDynGeom().Draws()[0].vertexCount, 4 * int32_t(c.xs.size()));   // a cross
    }
    ClearDrawData();
}

}   // namespace
