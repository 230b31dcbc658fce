// The grenade's trajectory preview: the path under 0.93 times the gravity,
// bent straight by a zero-gravity area; the cut at a query's hit index; the
// points kept and faded without a hit; the views it shows in; the keys that
// give no path.
#include "game/fx/sfx_grenade_curve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/attack/prop_fireable.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "game/fx/dro_grenade.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/dro_grenade_weapon_fixture.h"
#include "tests/game/gravity_test_support.h"

namespace grenade_curve_test {

// Checks the preview in two layers. The first tests call the free path functions on a plain
// vector, with a gravity function passed in, so nothing but arithmetic is involved. The later ones
// attach the effect to an item whose weapon has a holder, then drive it in its working order:
// compute the path, complete the collision query or build the draw points directly, and read back
// points, alphas, marker or views. The last test leaves the effect alone and reaches it through
// weapon commands. Registrations, cameras and the player list are shared state, so the fixture's
// set-up and tear-down order matters.
constexpr float kG = 9.8f;

m3dV Down(const m3dV&) { return m3dV{0.0f, -kG, 0.0f}; }
// Normal gravity up to x = 5, none beyond.
m3dV WeightlessPastFive(const m3dV& at) { return at.x < 5.0f ? m3dV{0.0f, -kG, 0.0f} : m3dV{0.0f, 0.0f, 0.0f}; }

// The tolerance applies to each axis separately. Callers widen it where rounding adds up over many
// samples.
void ExpectNear(const m3dV& got, const m3dV& want, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(droGrenadeCurvePath, UniformGravityGivesOneParabolaAtNinetyThreeHundredths)
{
    std::vector<sfxPOINTER_PATH_POINT> path;
    const m3dV start{1.0f, 2.0f, 3.0f};
    const m3dV velocity{4.0f, 5.0f, 0.5f};
    // Sample 0 is the start itself and sample i lies at 0.1 * i seconds. For i = 10, t = 1 and the
    // fall is 0.5 * 9.114 = 4.557, so the point is (5, 2.443, 3.5).
    droSampleGrenadePath(start, velocity, 30, 0.1f, &Down, path);
    ASSERT_EQ(path.size(), 30u);
    for (size_t i = 0; i < path.size(); ++i) {
        SCOPED_TRACE(i);
        const float t = 0.1f * float(i);
        ExpectNear(path[i].position, start + velocity * t + m3dV{0.0f, -kG * 0.93f, 0.0f} * (0.5f * t * t));
    }
    // The vector still holds the 30 points from above, so this also shows that sampling replaces
    // old contents instead of appending to them.
    droSampleGrenadePath(start, velocity, 0, 0.1f, &Down, path);
    EXPECT_TRUE(path.empty());
}

TEST(droGrenadeCurvePath, AZeroGravityAreaTurnsItStraightWithTheVelocityReached)
{
    std::vector<sfxPOINTER_PATH_POINT> path;
    const m3dV velocity{10.0f, 4.0f, 0.0f};
    const float dt = 0.1f;
    // At 10 units per second and 0.1 s a step, x grows by one per sample. The gravity function
    // compares with a strict less-than, so x = 5 already counts as weightless.
    droSampleGrenadePath(m3dV{0.0f, 0.0f, 0.0f}, velocity, 20, dt, &WeightlessPastFive, path);
    ASSERT_EQ(path.size(), 20u);
    // Samples 0..5 lie on the parabola; sample 5 (x = 5) is the first inside.
    const m3dV a{0.0f, -kG * 0.93f, 0.0f};
    for (int i = 0; i <= 5; ++i) {
        const float t = dt * float(i);
        ExpectNear(path[size_t(i)].position, velocity * t + a * (0.5f * t * t));
    }
    // From there straight on with the velocity at the advanced time (6 dt).
    const m3dV reached = velocity + a * (6.0f * dt);
    // The vertical speed reached is 4 - 9.114 * 0.6 = -1.468, so each later sample drops by about
    // 0.147: from 0.861 at sample 5 to 0.714 at sample 6. Using 5 dt instead of 6 would give
    // -0.557 and fail here.
    for (int i = 6; i < 20; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(path[size_t(i)].position, path[5].position + reached * (dt * float(i - 5)), 1e-3f);
    }
}

TEST(droGrenadeCurvePath, AHitIndexAboveZeroKeepsThePointsBeforeIt)
{
    // Zero and negative values mean no cut, and values at or past the size leave the path whole.
    // The smallest real cut, 1, leaves just the start point.
    const struct {
        int32_t keep;
        size_t left;
    } cases[] = {{0, 30}, {1, 1}, {12, 12}, {29, 29}, {30, 30}, {45, 30}, {-3, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        std::vector<sfxPOINTER_PATH_POINT> path;
        // The cut works in place, so every case needs a freshly sampled path.
        droSampleGrenadePath(m3dV{0.0f, 0.0f, 0.0f}, m3dV{1.0f, 1.0f, 0.0f}, 30, 0.1f, &Down, path);
        const m3dV first = path.front().position;
        droCutGrenadePath(path, c.keep);
        ASSERT_EQ(path.size(), c.left);
        // An unchanged front shows that points are dropped from the end, not from the start.
        ExpectNear(path.front().position, first);
    }
}

using grenade_fixture::AddGrenadeWeapon;
using grenade_fixture::kHand;

// The effect on a grenade item held by local player 0.
class droGrenadeCurve : public entity_test::EntityTest {
protected:
    // The descriptor registrations come before any entity or weapon is made, because classes are
    // looked up by name. The FindDesc check stops the set-up early if the grenade class did not
    // get in.
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        ASSERT_TRUE(sfxRegisterDescRegistry());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(droRegisterGrenade());
        ASSERT_NE(propGetBrand()->FindDesc(droGRENADE_CLASS), nullptr);
        m_player = StartEntity("entity", "player");
        ASSERT_NE(m_player, nullptr);
        // Added first, this player takes index 0. The split-screen test relies on that when it
        // adds a second player as index 1.
        gsGetPlayerList().AddEntity(m_player, m_player->GetSslObj(), true);
        m_item = StartEntity("entity", "item");
        ASSERT_NE(m_item, nullptr);
        m_weapon = AddGrenadeWeapon(m_item, Section(kHand));
        ASSERT_NE(m_weapon, nullptr);
        // The curve is later given just the item, so the weapon must be reachable from it.
        ASSERT_EQ(wpnFindWeapon(m_item), m_weapon);
        m_weapon->SetHolder(m_player);
    }
    void TearDown() override
    {
        // The curve was initialised with m_item, so it goes before the entities are removed.
        m_curve.reset();
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        // The last test installs entity effects; clearing the factory keeps them out of entities
        // made by later tests.
        entSetEffectsFactory(nullptr);
        gsGetPlayerList().Clear();
        // Tests assert that their first camera gets index 0, which a leftover camera would break.
        gsClearCameras();
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        // The physics world goes last, after the entities and gravity that were using it.
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }
    // A curve of a class under "sfx_grenade_curve" with the keys, attached
    // to the item and shown.
    droSFX_GRENADE_CURVE* Curve(const std::string& keys)
    {
        // The counter gives each derived class its own name, such as t_curve1 and then t_curve2,
        // so a test can call this repeatedly without a clash in the registry.
        const std::string name = "t_curve" + std::to_string(++m_classes);
        EXPECT_NE(sfxGetDescRegistry()->DeriveDesc(name.c_str(), droSFX_GRENADE_CURVE_CLASS, Section(keys)), nullptr);
        // The fixture owns the curve, and a second call destroys the one before it. Pointers
        // returned earlier must not be used after that.
        m_curve.reset(dynamic_cast<droSFX_GRENADE_CURVE*>(sfxCreateByName(name.c_str())));
        EXPECT_NE(m_curve, nullptr);
        // ASSERT macros need a void function, so failure is returned as null and the caller
        // asserts on it.
        if (!m_curve)
            return nullptr;
        m_curve->Init(m_item);
        m_curve->ShowCurve();
        return m_curve.get();
    }
    static std::vector<float> Alphas(const droSFX_GRENADE_CURVE& curve)
    {
        std::vector<float> out;
        // The alphas come out in vertex order, and callers also use their number as the count of
        // points drawn.
        const dsVECTOR<sfxPOINTER_VERTEX> vertices = curve.Vertices();
        for (int32_t i = 0; i < vertices.Count(); ++i)
            out.push_back(vertices[i].alpha);
        return out;
    }
    static sfxPOINTER_QUERY_RESULT Hit(int32_t index)
    {
        sfxPOINTER_QUERY_RESULT result;
        // A cleared hit stands for a miss; setting the point afterwards turns it into a hit. The
        // point stays (3, 0, 0) whatever the index, so tests can vary the cut alone.
        result.hit.Clear();
        result.hit.SetPoint(m3dV{3.0f, 0.0f, 0.0f});
        result.hitIndex = index;
        return result;
    }

    droPHYS_SYSTEM m_physics;
    // These three are plain pointers, not owners; the entities go when the manager removes
    // everything in TearDown.
    entENTITY* m_player = nullptr;
    entENTITY* m_item = nullptr;
    wpnWEAPON* m_weapon = nullptr;
    std::unique_ptr<droSFX_GRENADE_CURVE> m_curve;
    int m_classes = 0;
};

TEST_F(droGrenadeCurve, WithoutAHitTenOfThirtyPointsStayAndTheirSecondHalfFades)
{
    droSFX_GRENADE_CURVE* curve = Curve("pathMaxPoints = 30\npathDeltaTime = 0.1\nnPointsShowIfNoCdt = 10\n");
    ASSERT_NE(curve, nullptr);
    curve->SetGravityFunction(&Down);
    // No collision world here: collision testing is off, as after a miss.
    curve->RecomputeFrom(m3dV{0.0f, 1.0f, 0.0f}, m3dV{5.0f, 5.0f, 0.0f});
    // No query completes here, so the draw points are built by hand. Run does this itself, as the
    // miss below shows.
    curve->BuildDrawPoints();
    EXPECT_TRUE(curve->HasNoHit());
    const std::vector<float> alphas = Alphas(*curve);
    ASSERT_EQ(alphas.size(), 10u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(alphas[size_t(i)], 1.0f, 1e-6f) << i;
    // The alpha drops from 1 straight to 5/15 = 0.333 at point 5, then falls evenly to 1/15 =
    // 0.067 at point 9.
    for (int i = 5; i < 10; ++i)
        EXPECT_NEAR(alphas[size_t(i)], float(10 - i) / 15.0f, 1e-6f) << i;
    // A miss through the query does the same.
    curve->RecomputeFrom(m3dV{0.0f, 1.0f, 0.0f}, m3dV{5.0f, 5.0f, 0.0f});
    sfxPOINTER_QUERY_RESULT miss;
    miss.hit.Clear();
    curve->Run(miss);
    EXPECT_EQ(Alphas(*curve).size(), 10u);
}

TEST_F(droGrenadeCurve, AHitCutsThePathHandsTheLandingPointAndStopsTheFade)
{
    droSFX_GRENADE_CURVE* curve = Curve("pathMaxPoints = 30\npathDeltaTime = 0.1\n");
    ASSERT_NE(curve, nullptr);
    curve->SetGravityFunction(&Down);
    const m3dV start{0.0f, 1.0f, 0.0f};
    const struct {
        int32_t index;
        size_t left;
    } cases[] = {{0, 30}, {7, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Run shortens the stored path, so it is computed anew before each case.
        curve->RecomputeFrom(start, m3dV{5.0f, 5.0f, 0.0f});
        curve->Run(Hit(c.index));
        EXPECT_EQ(curve->PathPoints().size(), c.left);
        ExpectNear(curve->FirstPoint(), start);
        for (float alpha : Alphas(*curve))
            EXPECT_NEAR(alpha, 1.0f, 1e-6f);
    }
    // The weapon kept the landing point for the holder... once a camera
    // exists: without one StoreTarget keeps nothing.
    EXPECT_FALSE(dynamic_cast<droGRENADE*>(m_weapon)->HasStoredTarget());
    ASSERT_EQ(gsAddCamera(), 0);
    // The hit is the same kind as in the loop; the camera is the one thing that changed, so it
    // decides whether the target is stored.
    curve->Run(Hit(3));
    EXPECT_TRUE(dynamic_cast<droGRENADE*>(m_weapon)->HasStoredTarget());
    // Hidden, the path empties and a late completion changes nothing.
    curve->HideCurve();
    EXPECT_EQ(curve->PathPoints().size(), 0u);
    // With no points left, the end point reads as the origin instead of reaching into an empty
    // path.
    ExpectNear(curve->LastPoint(), m3dV{0.0f, 0.0f, 0.0f});
    curve->Run(Hit(3));
    EXPECT_EQ(curve->PathPoints().size(), 0u);
    EXPECT_EQ(curve->VertexCount(), 0);
}

TEST_F(droGrenadeCurve, InSplitScreenTheOtherViewNeverShowsIt)
{
    droSFX_GRENADE_CURVE* curve = Curve("pathMaxPoints = 8\npathDeltaTime = 0.1\n");
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(gsAddCamera(), 0);
    ASSERT_EQ(gsAddCamera(), 1);
    // The views are worked out here from the weapon's holder, so this call has to come before
    // asking what is shown.
    curve->UpdateVisibility();
    EXPECT_TRUE(curve->IsShownInView(0));
    EXPECT_FALSE(curve->IsShownInView(1));
    // Player 1 holding it: its own view only.
    entENTITY* second = StartEntity("entity", "second");
    gsGetPlayerList().AddEntity(second, second->GetSslObj(), true);
    m_weapon->SetHolder(second);
    // This replaces the first curve, so the pointer named curve is dead from here on.
    droSFX_GRENADE_CURVE* other = Curve("pathMaxPoints = 8\npathDeltaTime = 0.1\n");
    other->UpdateVisibility();
    EXPECT_FALSE(other->IsShownInView(0));
    EXPECT_TRUE(other->IsShownInView(1));
    // Hiding takes effect in the views without another UpdateVisibility.
    other->HideCurve();
    EXPECT_FALSE(other->IsShownInView(1));
}

TEST_F(droGrenadeCurve, TheMarkerSitsOffTheLandingPointAndHidesOnAMiss)
{
    objTEMPLATE* markerTemplate = m_scene->AllocTemplate();
    markerTemplate->SetName("t_marker_tpl");
    lvlTEMPLATE_LIBRARY::Get().Add("t_marker_tpl", "", psSECTION(), markerTemplate);
    // The marker class must exist before the curve is made, since the curve looks it up by the
    // name in its keys.
    Derive("t_marker", "entity", "nameTpl = \"t_marker_tpl\"");
    droSFX_GRENADE_CURVE* curve = Curve("pathMaxPoints = 10\npathDeltaTime = 0.1\nnameCdtPointer = \"t_marker\"\n");
    ASSERT_NE(curve, nullptr);
    // The marker is already there before any hit has been reported.
    entENTITY* marker = curve->GetMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_STREQ(marker->GetName().CStr(), "grenade_pointer");
    curve->RecomputeFrom(m3dV{0.0f, 1.0f, 0.0f}, m3dV{5.0f, 5.0f, 0.0f});
    curve->Run(Hit(4));
    EXPECT_FALSE(curve->HasNoHit());
    m3dV at;
    marker->GetInstance()->GetPos(at);
    // A point hit has no face: the marker stands 0.15 above it.
    ExpectNear(at, m3dV{3.0f, droGRENADE_MARKER_OFFSET, 0.0f});
    sfxPOINTER_QUERY_RESULT miss;
    miss.hit.Clear();
    curve->Run(miss);
    EXPECT_TRUE(curve->HasNoHit());
    // Made once, kept: a second attach makes no other.
    curve->Init(m_item);
    EXPECT_EQ(curve->GetMarker(), marker);
    // The library is shared between tests, while the template came from this test's scene, so the
    // entry must not stay behind.
    lvlTEMPLATE_LIBRARY::Get().Clear();
}

TEST_F(droGrenadeCurve, KeysThatGiveNoPathShowNothingAndHandNoTarget)
{
    // A point count below one or a zero time step gives no path. An unknown marker class disables
    // the whole curve, not just its marker.
    const char* keys[] = {
        "pathMaxPoints = 0\npathDeltaTime = 0.1\n",
        "pathMaxPoints = -4\npathDeltaTime = 0.1\n",
        "pathMaxPoints = 10\npathDeltaTime = 0\n",
        "pathMaxPoints = 10\npathDeltaTime = 0.1\nnameCdtPointer = \"no_such_marker\"\n",
    };
    // Without a camera no target would be stored anyway, and the final check would prove nothing.
    ASSERT_EQ(gsAddCamera(), 0);
    for (const char* text : keys) {
        SCOPED_TRACE(text);
        droSFX_GRENADE_CURVE* curve = Curve(text);
        ASSERT_NE(curve, nullptr);
        curve->RecomputeFrom(m3dV{0.0f, 1.0f, 0.0f}, m3dV{5.0f, 5.0f, 0.0f});
        curve->BuildDrawPoints();
        EXPECT_EQ(curve->PathPoints().size(), 0u);
        EXPECT_EQ(curve->VertexCount(), 0);
        // The start passed in was (0, 1, 0), so reading the origin shows that no point was stored.
        ExpectNear(curve->FirstPoint(), m3dV{0.0f, 0.0f, 0.0f});
        EXPECT_EQ(curve->GetMarker(), nullptr);
    }
    EXPECT_FALSE(dynamic_cast<droGRENADE*>(m_weapon)->HasStoredTarget());
}

// The weapon's aim command starts the curve of its item, the throw and the
// aim's end stop it; an item without a curve answers none.
TEST_F(droGrenadeCurve, TheAimCommandStartsTheItemsCurveAndTheThrowStopsIt)
{
    // This must come before the item is started, because the item gets its effects from its sfx
    // section at that time. The fixture's own item was started earlier and so has none.
    sfxInstallEntityEffects();
    Derive(
        "t_aim_item", "entity",
        "sfx {\n curve {\n  parentDesc = \"sfx_grenade_curve\"\n  pathMaxPoints = 4\n  pathDeltaTime = 0.1\n }\n}\n");
    entENTITY* item = StartEntity("t_aim_item", "aim_item");
    ASSERT_NE(item, nullptr);
    droGRENADE* weapon = AddGrenadeWeapon(item, Section(kHand));
    ASSERT_NE(weapon, nullptr);
    weapon->SetHolder(m_player);
    // The effect is found by the name of its block inside the sfx section.
    auto* curve = dynamic_cast<droSFX_GRENADE_CURVE*>(sfxFindByName(item, "curve"));
    ASSERT_NE(curve, nullptr);
    EXPECT_FALSE(curve->IsActive());

    // A reload leaves a running curve alone, and aiming again after a throw restarts it. The list
    // ends inactive, so the second loop starts from the same state as the first.
    const struct {
        const char* command;
        bool active;
    } steps[] = {
        {droGRENADE_AIM_CMD, true},      {"reload", true}, {"shoot", false}, {droGRENADE_AIM_CMD, true},
        {droGRENADE_AIM_END_CMD, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        weapon->SendWpnCmd(step.command, 0);
        EXPECT_EQ(curve->IsActive(), step.active);
    }
    // As a controller's "wpn_cmd" trigger sends them.
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("trigger ") + step.command);
        wpnCMD_DATA data;
        wpnSendCommand(*weapon, dsSTRID(step.command), data);
        EXPECT_EQ(curve->IsActive(), step.active);
    }
    // The result is the number of curves the weapon reached on its item.
    EXPECT_EQ(weapon->ShowCurves(true), 1);
    EXPECT_EQ(dynamic_cast<droGRENADE*>(m_weapon)->ShowCurves(true), 0) << "the fixture's item has no effects";
}

}   // namespace grenade_curve_test
