// The reach record and the reach test: the keys a section overrides, the
// names resolved relative to a usable, and a table of places and users
// (distance, facing, approach, box and obstacle tests) answered as the
// record and the mode say.
#include "engine/fsm/smt_reach.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

class SmtReach : public ::testing::Test {
protected:
    void SetUp() override
    {
        objSetScene(&m_scene);
        // The place: a box of half size 1 at the origin, facing +z, with a
        // node "seat".
        m_tpl = m_scene.AllocTemplate();
        m_tpl->bounds = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
        auto* root = new m3dOBJECT();
        root->SetName("bench");
        auto* seat = new m3dOBJECT();
        seat->SetName("seat");
        seat->AllocLocalMatrix().SetTranslation(0.0f, 0.0f, 2.0f);
        root->AddChild(seat);
        m3dOBJECT::Renumber(root, 0);
        m_tpl->root = root;
        m_place = m_scene.CreateInstance(m_tpl, nullptr);
        ASSERT_NE(m_place, nullptr);
        m_place->SetName("bench");
        m_place->BuildObjectTable(false);
        m_user = m_scene.CreateInstance(nullptr, nullptr);
        ASSERT_NE(m_user, nullptr);
    }
    void TearDown() override
    {
        objSetScene(nullptr);
        m3dOBJECT::DeleteTree(m_tpl->root);
    }

    smtREACH_PARAMS Params(const std::string& keys)
    {
        smtREACH_PARAMS params;
        EXPECT_TRUE(params.Read(Section(keys)));
        params.startPoint.SetObject(m_place);
        return params;
    }
    psSECTION Section(const std::string& keys)
    {
        return m_loader.ParseText(dsSTRING((keys + "\n").c_str()), "p", "", "mem");
    }
    // The user at the point facing the direction.
    void PlaceUser(const m3dV& at, const m3dV& facing)
    {
        m3dMATR matrix;
        matrix.SetHeadingDir(at, facing);
        m_user->SetMatrix(matrix);
    }

    psLOADER m_loader;
    objSCENE m_scene;
    objTEMPLATE* m_tpl = nullptr;
    objINSTANCE* m_place = nullptr;
    objINSTANCE* m_user = nullptr;
};

TEST_F(SmtReach, ASectionOverridesOnlyTheKeysItNames)
{
    smtREACH_PARAMS params;
    EXPECT_FLOAT_EQ(params.distReach, 1e-6f);
    EXPECT_FLOAT_EQ(params.angleReach, 2000000.0f);
    EXPECT_EQ(params.flags, 0);
    params.Read(Section("distReach = 2\n useBBox = true\n alwaysReachable = true\n calcFromCenter = true\n"
                        "nameStartPoint = \"#name#/seat\""));
    EXPECT_EQ(params.flags, smtREACH_USE_BBOX | smtREACH_ALWAYS | smtREACH_FROM_CENTRE);
    params.Read(Section("angleReach = 30\n useBBox = false"));
    EXPECT_FLOAT_EQ(params.distReach, 2.0f);
    EXPECT_FLOAT_EQ(params.angleReach, 30.0f);
    EXPECT_EQ(params.flags, smtREACH_ALWAYS | smtREACH_FROM_CENTRE);   // "alwaysReachable" absent: kept
    EXPECT_STREQ(params.nameStartPoint.CStr(), "#name#/seat");
    params.Read(Section("alwaysReachable = false"));
    EXPECT_EQ(params.flags, smtREACH_FROM_CENTRE);
}

TEST_F(SmtReach, NamesResolveRelativeToTheUsable)
{
    smtREACH_PARAMS params;
    // On the entity: the marker and a node name the node; anything else
    // the instance.
    params.ResolveOnEntity("#name#/seat", "#name#", "other", m_place);
    EXPECT_EQ(params.startPoint.GetKind(), gsOBJ_PATH::KIND_NODE);
    EXPECT_STREQ(params.startPoint.GetNode()->GetName(), "seat");
    EXPECT_EQ(params.obstaclePoint1.GetKind(), gsOBJ_PATH::KIND_INSTANCE);
    EXPECT_EQ(params.obstaclePoint2.GetKind(), gsOBJ_PATH::KIND_INSTANCE);
    // By name: the base name, with the node past the marker; an empty name
    // given keeps the stored one.
    params.ResolveByName("", "nowhere", nullptr, "bench");
    EXPECT_STREQ(params.nameStartPoint.CStr(), "#name#/seat");
    EXPECT_EQ(params.startPoint.GetKind(), gsOBJ_PATH::KIND_NODE);
    EXPECT_EQ(params.startPoint.GetInstance(), m_place);
    EXPECT_EQ(params.obstaclePoint1.GetInstance(), m_place);   // no marker: the base alone
    params.ResolveByName(nullptr, nullptr, nullptr, "gone");
    EXPECT_EQ(params.startPoint.GetKind(), gsOBJ_PATH::KIND_NONE);
    // An empty start point is reached at once.
    EXPECT_TRUE(smtReachTestIfPlaced(nullptr, nullptr, params, m_user, nullptr, smtREACH_MODE_PLACE));
}

TEST_F(SmtReach, TheTestsTheRecordAndTheModeAsk)
{
    const m3dV ahead = {0.0f, 0.0f, 1.0f};
    const m3dV behind = {0.0f, 0.0f, -1.0f};
    struct CASE {
        const char* keys;
        m3dV user;
        m3dV facing;
        uint32_t mode;
        bool reached;
    };
    const CASE cases[] = {
        // Defaults: within 1e-6 of the start point, no angle tests.
        {"", {0.0f, 0.0f, 0.0f}, behind, 1, true},
        {"", {0.0f, 0.0f, 0.001f}, ahead, 1, false},
        {"", {0.0f, 0.0f, 5.0f}, ahead, 0, true},   // mode without 1: no distance test
        {"alwaysReachable = true", {50.0f, 0.0f, 0.0f}, ahead, 1, true},
        // "distReach" 0 skips the distance without "useBBox".
        {"distReach = 0", {50.0f, 0.0f, 0.0f}, ahead, 1, true},
        {"distReach = 2", {0.0f, 0.0f, -1.9f}, ahead, 1, true},
        {"distReach = 2", {0.0f, 0.0f, -2.1f}, ahead, 1, false},
        // Facing: 179 tests it, 180 does not.
        {"distReach = 0\n angleReach = 179", {0.0f, 0.0f, 0.0f}, behind, 1, false},
        {"distReach = 0\n angleReach = 180", {0.0f, 0.0f, 0.0f}, behind, 1, true},
        {"distReach = 0\n angleReach = 45", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.2f}, 1, true},
        {"distReach = 0\n angleReach = 45", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.8f}, 1, false},
        // Approach from behind the start (its back axis), except in the
        // dead zone.
        {"distReach = 0\n angleSegment = 30", {0.0f, 0.0f, -5.0f}, ahead, 1, true},
        {"distReach = 0\n angleSegment = 30", {0.0f, 0.0f, 5.0f}, ahead, 1, false},
        {"distReach = 0\n angleSegment = 30\n distAngleSegmentIgnore = 6", {0.0f, 0.0f, 5.0f}, ahead, 1, true},
        // The box: the distance to it, then its centre ahead of the start
        // as the user sees it; a user at the centre fails.
        {"distReach = 0\n useBBox = true", {0.0f, 0.0f, -0.5f}, ahead, 1, true},
        {"distReach = 0\n useBBox = true", {0.0f, 0.0f, 0.5f}, ahead, 1, false},
        {"distReach = 0\n useBBox = true", {0.0f, 0.0f, -1.5f}, ahead, 1, false},
        {"distReach = 1\n useBBox = true", {0.0f, 0.0f, -1.5f}, ahead, 1, true},
        {"distReach = 1\n useBBox = true", {0.0f, 0.0f, 0.0f}, ahead, 1, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.keys << " | " << c.user.x << " " << c.user.y << " " << c.user.z << " mode " << c.mode);
        smtREACH_PARAMS params = Params(c.keys);
        PlaceUser(c.user, c.facing);
        EXPECT_EQ(smtReachTestIfPlaced(nullptr, nullptr, params, m_user, nullptr, c.mode), c.reached);
    }
}

TEST_F(SmtReach, TheHintGivesTheFacingAndTheCentre)
{
    smtREACH_PARAMS params = Params("distReach = 0.5\n angleReach = 10\n calcFromCenter = true");
    PlaceUser({30.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    // Its direction is flattened before it is compared.
    const smtPOSE_HINT hint = {{0.0f, 5.0f, 1.0f}, {0.0f, 0.0f, 0.2f}};
    EXPECT_TRUE(smtReachTest(nullptr, nullptr, params, m_user, &hint, smtREACH_MODE_PLACE));
    // Without a hint: the user's own forward and position.
    EXPECT_FALSE(smtReachTest(nullptr, nullptr, params, m_user, nullptr, smtREACH_MODE_PLACE));
}

TEST_F(SmtReach, ACacheAnswersByItsStoredHitUnlessAskedAfresh)
{
    smtREACH_PARAMS params = Params("distReach = 0\n isCheckObstacle2User = true");
    PlaceUser({0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 1.0f});
    smtREACH_CACHE cache;
    EXPECT_TRUE(smtReachTest(nullptr, &cache, params, m_user, nullptr, 7));
    cache.hit.Set(m_place, 0, 1.0f, {0.0f, 0.5f, -1.0f}, 0, cdtHIT | cdtKIND_PRIMITIVE);
    ASSERT_TRUE(cache.hit.IsValid());
    EXPECT_FALSE(smtReachTest(nullptr, &cache, params, m_user, nullptr, 7));
    // Mode 8 queries again: nothing collides in this scene.
    EXPECT_TRUE(smtReachTest(nullptr, &cache, params, m_user, nullptr, 15));
    // The box branch runs no obstacle test.
    params.flags |= smtREACH_USE_BBOX;
    params.distReach = 5.0f;
    EXPECT_TRUE(smtReachTest(nullptr, &cache, params, m_user, nullptr, 7));
    // The obstacle test between the points needs mode 4.
    params = Params("distReach = 0\n isCheckObstacle2Point = true");
    EXPECT_TRUE(smtReachTest(&cache, nullptr, params, m_user, nullptr, 1));
    EXPECT_FALSE(smtReachTest(&cache, nullptr, params, m_user, nullptr, 5));
}

}   // namespace
