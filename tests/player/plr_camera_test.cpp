// The player camera: its transitions, its description with modes and
// transitions, its registration and names, and its frame over small
// fakes (a render camera of the global list, entities of a test scene).
#include "engine/player/plr_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_bone_mesh.h"
#include "engine/col/cdt_box_set.h"
#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/physactor/cdt_char.h"
#include "engine/player/plr_aim_event.h"
#include "engine/player/plr_cam_body.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_cursor.h"
#include "engine/player/plr_names.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/col/cdt_bone_mesh_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// The instance flag of an entity suspended in view 0 (entENTITY::SetSuspended).
constexpr uint32_t kSuspendedInView0 = 0x80;

// One check per component, so a failure names the axis that is off. The tolerance is absolute and
// suits values near 1; callers with large coordinates or smoothed distances pass a wider one. The
// reported line lies in this helper, which is why loops around it set SCOPED_TRACE.
void ExpectNear(const m3dV& got, const m3dV& want, float eps = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// The same rotation: q or -q.
void ExpectSameRotation(const m3dQUAT& a, const m3dQUAT& b, float eps = 1e-4f)
{
    // For unit quaternions the dot product is the cosine of half the angle between the two
    // rotations, and its sign flips between q and -q, hence the absolute value. The default
    // tolerance is coarse in degrees: 0.9999 is a half angle of 0.81, so rotations up to about 1.6
    // degrees apart still pass.
    const float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    EXPECT_NEAR(m3dAbs(dot), 1.0f, eps) << a.w << " " << a.x << " " << a.y << " " << a.z;
}

// A positive angle turns +z toward +x, the same sense as the camera's yaw, so a camera with yaw 90
// and an identity up frame can be compared with Yaw(90) directly.
m3dQUAT Yaw(float degrees)
{
    m3dQUAT q;
    q.SetRotationYDeg(degrees);
    return q;
}

// --- transitions ----------------------------------------------------------------------

TEST(PlrCamTransition, EachKindStepsTowardItsTargetAndNeverPastIt)
{
    // One step of a scalar: from is the start value, to the target, dt the frame time, and
    // expected the value after a single BlendScalar call.
    struct CASE {
        const char* type;
        float speed;
        float maxSpeed;
        float from, to, dt;
        float expected;
    };
    // The proportional rate is speed times the remaining difference, held to maxSpeed, then
    // multiplied by dt and stopped at the target. With speed 2 and a difference of 10 the rate is
    // 20, so 0.1 s gives 2; with maxSpeed 5 the same step gives 0.5. The linear rate is the speed
    // itself, whatever the difference.
    const CASE cases[] = {
        {"instant", 0.0f, 2000000.0f, 1.0f, 5.0f, 0.0f, 5.0f},          // at once, even without time
        {"", 3.0f, 2000000.0f, 1.0f, 5.0f, 0.1f, 5.0f},                 // any other text is instant
        {"proportional", 2.0f, 2000000.0f, 0.0f, 10.0f, 0.1f, 2.0f},    // 2 x 10 per second
        {"proportional", 2.0f, 5.0f, 0.0f, 10.0f, 0.1f, 0.5f},          // the rate at most 5
        {"proportional", 2.0f, 2000000.0f, 10.0f, 0.0f, 0.1f, 8.0f},    // downward alike
        {"proportional", 2.0f, 2000000.0f, 0.0f, 10.0f, 2e6f, 10.0f},   // a huge step ends on the target
        {"proportional", 0.0f, 2000000.0f, 0.0f, 10.0f, 1.0f, 0.0f},    // speed 0 stays
        {"proportional", 1.0f, 2.0f, 0.0f, 10.0f, 0.5f, 1.0f},          // rate 10 capped at 2
        {"no such kind", 1.0f, 2.0f, 0.0f, 10.0f, 0.5f, 10.0f},         // instant
        {"linear", 4.0f, 2000000.0f, 0.0f, 1.0f, 0.125f, 0.5f},         // 4 per second
        {"linear", 4.0f, 2000000.0f, 0.0f, 1.0f, 1.0f, 1.0f},           // clamped at the target
        {"linear", 4.0f, 2000000.0f, 1.0f, 0.0f, 0.125f, 0.5f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        // The kind is fixed here from the text, and a new blend is made for the row so no speed
        // carries over. SetSpeed is called on the instant rows too: the second has speed 3 and
        // still lands on 5, so an instant blend ignores its speed.
        camBLEND_PTR t = camCreateBlend(dsSTRING(c.type));
        t->SetSpeed(c.speed, c.maxSpeed);
        float value = c.from;
        t->BlendScalar(value, c.to, c.dt);
        EXPECT_NEAR(value, c.expected, 1e-5f);
    }
}

TEST(PlrCamTransition, VectorsClampPerComponentAndCompensateTheRootVelocity)
{
    camBLEND_PTR t = camMakeBlend(camBLEND_KIND_PROPORTIONAL, 10.0f);
    m3dV value = {0.0f, 0.0f, 0.0f};
    // Unclamped, x would reach 5 and y -10. The two components run in opposite directions and have
    // different targets, so a clamp that worked on the vector's length or on one sign alone would
    // show up here.
    t->BlendVector(value, {1.0f, -2.0f, 0.0f}, 0.5f);   // 5x the difference: clamped
    ExpectNear(value, {1.0f, -2.0f, 0.0f});

    // Root compensation moves against the root velocity only with the flag.
    const bool ownLoader = psLOADER::Get() == nullptr;
    // The loader is a process-wide singleton and this plain TEST has no fixture to provide it. It
    // is created here only when absent and destroyed at the end under the same condition, so a
    // loader that someone else made is left alone.
    if (ownLoader)
        psLoaderCreate();
    // Reading a section changes the parameters of the existing blend but not its kind: it stays
    // proportional, the speed goes from 10 to 1, and the maxSpeed missing from the text comes out
    // as 2000000.
    t->ReadParams(psLOADER::Get()
                      ->ParseText(dsSTRING("t { compensateRoot = true; speed = 1 }"), "x", "", "mem")
                      .GetSectionDef("t"));
    EXPECT_TRUE(t->IsCompensateRoot());
    EXPECT_EQ(t->GetSpeed(), 1.0f);
    EXPECT_EQ(t->GetMaxSpeed(), 2000000.0f);
    const m3dV root = {-1.0f, 0.0f, 0.0f};
    value = {0.0f, 0.0f, 0.0f};
    // The compensation is the root velocity with its sign turned, added to the rate before dt is
    // applied. For x that is 4 x 1 - (-1) = 5, and half a second gives 2.5; without compensation
    // it would be 2.
    t->SetRootVelocity(root);
    t->BlendVector(value, {4.0f, 0.0f, 0.0f}, 0.5f);   // (4 x 1 + 1) x 0.5
    ExpectNear(value, {2.5f, 0.0f, 0.0f});
    value = {0.0f, 0.0f, 0.0f};
    // The squared length is 1e-14, under the threshold, so the root counts as standing still and
    // the result is the plain 4 x 1 x 0.5 = 2.
    t->SetRootVelocity({0.0f, 0.0f, 1e-7f});   // below 1e-12 squared: none
    t->BlendVector(value, {4.0f, 0.0f, 0.0f}, 0.5f);
    ExpectNear(value, {2.0f, 0.0f, 0.0f});
    // The real root velocity is put back so that the later step of t toward its own value runs
    // with compensation active.
    t->SetRootVelocity(root);

    // Linear: at its speed whatever the distance, capped by maxSpeed; a
    // target reached already stays, root motion or not.
    camBLEND_PTR linear = camMakeBlend(camBLEND_KIND_LINEAR, 2.0f);
    value = {0.0f, 0.0f, 0.0f};
    linear->BlendVector(value, {0.0f, 0.0f, 100.0f}, 0.5f);
    ExpectNear(value, {0.0f, 0.0f, 1.0f});
    // The cap is now below the speed, so half a second adds 1 x 0.5 to the 1 already covered,
    // giving 1.5.
    linear->SetSpeed(2.0f, 1.0f);
    linear->BlendVector(value, {0.0f, 0.0f, 100.0f}, 0.5f);
    ExpectNear(value, {0.0f, 0.0f, 1.5f});
    // Value and target are the same, so the difference is zero. Were the root term still added, x
    // would move by 0.5; a camera standing at its target would then drift whenever the body moves.
    t->BlendVector(value, value, 0.5f);
    ExpectNear(value, {0.0f, 0.0f, 1.5f});
    // This section gives the linear blend the compensation flag as well, so the same standstill
    // check covers the second kind.
    linear->ReadParams(
        psLOADER::Get()->ParseText(dsSTRING("t { compensateRoot = true }"), "x", "", "mem").GetSectionDef("t"));
    linear->SetRootVelocity(root);
    linear->BlendVector(value, value, 0.5f);
    ExpectNear(value, {0.0f, 0.0f, 1.5f});
    if (ownLoader)
        psLoaderDestroy();
}

TEST(PlrCamTransition, RotationsTurnTheShorterWayAndEndOnTheTarget)
{
    camBLEND_PTR t = camMakeBlend(camBLEND_KIND_PROPORTIONAL, 1.0f);
    m3dQUAT value = Yaw(0.0f);
    t->BlendOrientation(value, Yaw(-90.0f), 0.5f);   // half of 90 degrees, the short way
    ExpectSameRotation(value, Yaw(-45.0f));
    // The step would be two million times the difference. It has to be held at the whole way; an
    // unclamped interpolation factor would spin far past the target.
    t->BlendOrientation(value, Yaw(-90.0f), 2e6f);
    ExpectSameRotation(value, Yaw(-90.0f));
    // A linear kind never turns an orientation.
    camBLEND_PTR linear = camMakeBlend(camBLEND_KIND_LINEAR, 30.0f);
    value = Yaw(0.0f);
    // At 30 a second a turning blend would have covered 30 of the 90 degrees. The value stays at
    // its start instead, so a linear transition is of no use for a rotation.
    linear->BlendOrientation(value, Yaw(90.0f), 1.0f);
    ExpectSameRotation(value, Yaw(0.0f));
}

TEST(PlrCamTransition, TheListKeepsNamesSortedWithTheBuiltInAtItsHead)
{
    camBLEND_LIST list;
    // A new list is not empty: it already holds an instant blend, which the lookups below fall
    // back to.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetHead()->GetKind(), camBLEND_KIND_INSTANT);
    // The names arrive unsorted and one of them twice, so the loop covers both the ordering and
    // the replacement. The result is the built-in blend at 0, then alpha, mid and zeta; the sort
    // leaves the head where it is.
    for (const char* name : {"zeta", "alpha", "mid", "alpha"}) {
        camBLEND_PTR t = camMakeBlend(camBLEND_KIND_LINEAR, 1.0f);
        t->SetName(dsSTRID(name));
        list.Insert(t);
    }
    ASSERT_EQ(list.Count(), 4);   // the second "alpha" replaced the first
    EXPECT_TRUE(list[1]->GetName().EqualsText("alpha"));
    EXPECT_TRUE(list[3]->GetName().EqualsText("zeta"));
    // An unknown name and an empty one both give the head, so a caller of FindOrHead gets a usable
    // instant blend instead of null.
    EXPECT_EQ(list.FindOrHead(dsSTRID("nowhere")), list.GetHead());
    EXPECT_EQ(list.FindOrHead(dsSTRID()), list.GetHead());
    EXPECT_EQ(list.Find(dsSTRID("mid")), list[2]);
}

TEST(PlrCamMode, PitchValuesRunFromDownOverTheCentreToUp)
{
    // The fields are given in the order centre, up, down. Get interpolates from the centre value
    // toward up for positive angles and toward down for negative ones, over 90 degrees on each
    // side: at -45 it is halfway from 2 to 1, so 1.5. Beyond 90 the end value holds.
    const camPITCH_FLOAT value{2.0f, 4.0f, 1.0f};
    EXPECT_FLOAT_EQ(value.Get(0.0f), 2.0f);
    EXPECT_FLOAT_EQ(value.Get(45.0f), 3.0f);   // the midpoint of centre and up
    EXPECT_FLOAT_EQ(value.Get(200.0f), 4.0f);
    EXPECT_FLOAT_EQ(value.Get(-45.0f), 1.5f);
    EXPECT_FLOAT_EQ(value.Get(-120.0f), 1.0f);   // held at down
    ExpectNear(camPITCH_VECTOR{{0.0f, 1.0f, 0.0f}, {0.0f, 3.0f, 2.0f}, {}}.Get(90.0f), {0.0f, 3.0f, 2.0f});
    ExpectNear(camPITCH_VECTOR{{0.0f, 1.0f, 0.0f}, {0.0f, 3.0f, 2.0f}, {}}.Get(45.0f), {0.0f, 2.0f, 1.0f});

    // Read from a section: missing keys are 0.
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    const psSECTION section =
        psLOADER::Get()->ParseText(dsSTRING("p { up_value = 3; center_value = 1 }"), "x", "", "mem").GetSectionDef("p");
    // The section names two of the three keys; down must come out as 0 rather than keep whatever
    // the field held before.
    camPITCH_FLOAT read;
    read.ReadParams(section);
    EXPECT_EQ(read.center, 1.0f);
    EXPECT_EQ(read.up, 3.0f);
    EXPECT_EQ(read.down, 0.0f);
    camPITCH_VECTOR vectors;
    // Here the centre is missing and therefore zero, so at -90 the result has to be the down
    // vector alone, with nothing of the centre mixed in.
    vectors.ReadParams(
        psLOADER::Get()->ParseText(dsSTRING("p { down_value = [1, 2, 3] }"), "x", "", "mem").GetSectionDef("p"));
    ExpectNear(vectors.down, {1.0f, 2.0f, 3.0f});
    ExpectNear(vectors.Get(-90.0f), {1.0f, 2.0f, 3.0f});
    if (ownLoader)
        psLoaderDestroy();
}

// --- the camera with its description --------------------------------------------------------

class PlrCamera : public entity_test::EntityTest {
protected:
    // The base fixture comes first, then the thread index and the camera classes. The render
    // camera list is emptied before one camera is added, so m_view is view 0, the one that a
    // camera without a local player draws. A zero frame time keeps steps still until a test sets
    // its own.
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(plrRegisterCamera());
        gsClearCameras();
        m_view = gsGetCamera(gsAddCamera());
        gsFRAME_STATE::SetFrameTime(0.0f);
    }
    // The camera list, the frame time and the thread index are global state, so they are put back
    // here and do not reach the next test. This happens before the base fixture takes its own
    // setup down.
    void TearDown() override
    {
        gsClearCameras();
        gsFRAME_STATE::SetFrameTime(0.0f);
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }

    // A description of class "plr_camera" read from the keys.
    dsREF_PTR<plrCAMERA_DESC> Desc(const std::string& keys)
    {
        // Tests pass just the keys; the section around them is added here because ReadParams
        // expects the section itself and not the file that contains it. An empty string therefore
        // gives a description made of defaults.
        const psSECTION section = Section("plr_camera {\n" + keys + "\n}\n");
        dsREF_PTR<plrCAMERA_DESC> desc(new plrCAMERA_DESC());
        desc->ReadParams(section.GetSectionDef("plr_camera"), "test");
        return desc;
    }
    psSECTION Section(const std::string& text)
    {
        return psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "x", "", "mem");
    }
    // A started entity at the point with an initialised camera of the
    // description.
    plrCAMERA* Camera(const dsREF_PTR<plrCAMERA_DESC>& desc, const m3dV& at = {0.0f, 0.0f, 0.0f})
    {
        // Each call starts a new entity and overwrites m_owner. A test that needs two cameras has
        // to save the first owner before it asks for the second.
        m_owner = StartEntity("entity", "player_1");
        m_owner->GetInstance()->SetPosition(at);
        // The object is made through the class registry, as the game would make it, and then gets
        // the test's description. The description has to be set before Init, which builds the
        // filters and the debug camera from it. EXPECT is used because gtest's fatal ASSERT macros
        // cannot leave a function that returns a value.
        auto* camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        EXPECT_NE(camera, nullptr);
        camera->SetDesc(desc.Get());
        m_owner->GetContainer()->AppendPlain(camera);
        camera->Attach(m_owner, propCREATE_CONTEXT());
        EXPECT_TRUE(camera->Init());
        camera->OnLevelStart();
        return camera;
    }
    // PreUpdate handles the look input, the aim event and the timers; Update moves the rig and
    // writes the render camera. Both take the time from the global frame state, which keeps dt
    // after the call, so a later bare PreUpdate runs with the same time.
    void Frame(plrCAMERA_BASE* camera, float dt)
    {
        gsFRAME_STATE::SetFrameTime(dt);
        camera->PreUpdate();
        camera->Update();
    }
    // Read from the render camera and not from the rig, so a position checked this way has gone
    // through the whole frame.
    m3dV ViewPosition() const
    {
        m3dV p;
        m_view->GetAxes(&p, nullptr, nullptr, nullptr);
        return p;
    }

    // The global camera list owns this camera; the pointer is good until gsClearCameras runs in
    // TearDown.
    m3dCAMERA* m_view = nullptr;
    entENTITY* m_owner = nullptr;
};

TEST_F(PlrCamera, RegistrationMakesBothClassesTheFilterAndTheSymbol)
{
    const BRAND_ENTRY* base = propGetBrand()->FindDesc("plr_camera_base");
    const BRAND_ENTRY* camera = propGetBrand()->FindDesc("plr_camera");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(base->parent->name.CStr(), "prop_ent");
    EXPECT_STREQ(camera->parent->name.CStr(), "plr_camera_base");
    EXPECT_TRUE(plrCAMERA_DESC::s_classMask.Includes(propGetKindMask(propKIND_PLAYER_CAMERA)));
    EXPECT_TRUE(psLOADER::Get()->HasSymbol("_WIDESCREEN"));
    // The registry creates a new filter for the name and hands it over, hence the unique_ptr.
    std::unique_ptr<cdtFILTER> filter(cdtGetFilterRegistry().Create(dsSTRID("refine_camera_simple")));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->groupMask, 0xFFFF9777u);
    EXPECT_EQ(filter->typeMask, 0x04000000u);
    EXPECT_TRUE(plrRegisterCamera()) << "a second registration changes nothing";

    // Both classes are found as the player camera.
    plrCAMERA* own = Camera(Desc(""));
    EXPECT_EQ(propFindPlayerCamera(m_owner->GetContainer()), own);
    // The base class is built directly, with the prototype description from its registry entry, to
    // show that the search by kind accepts it as well as the derived class.
    auto* plain = dynamic_cast<plrCAMERA_BASE*>(propCreateObject(base));
    ASSERT_NE(plain, nullptr);
    plain->SetDesc(dynamic_cast<propDESC*>(base->prototype.Get()));
    entENTITY* other = StartEntity("entity", "other_1");
    other->GetContainer()->AppendPlain(plain);
    plain->Attach(other, propCREATE_CONTEXT());
    EXPECT_EQ(propFindPlayerCamera(other->GetContainer()), plain);
    // The height starts at 1 so that the expected 0 proves the call wrote it. The base camera
    // knows nothing of weapons and answers with the very far distance of 2000000.
    float distance = 0.0f;
    float height = 1.0f;
    plain->GetAimDistance(distance, height);
    EXPECT_EQ(distance, 2000000.0f);
    EXPECT_EQ(height, 0.0f);
}

TEST_F(PlrCamera, TheViewIsTheOwnersLocalPlayerIndex)
{
    plrCAMERA* first = Camera(Desc(""));
    // The owner is not in the player list yet, so there is no index. The render camera lookup
    // treats that -1 as view 0.
    EXPECT_EQ(first->GetViewIndex(), -1);
    EXPECT_EQ(first->GetRenderCamera(), m_view) << "a camera of no local player draws view 0";
    entENTITY* firstOwner = m_owner;
    plrCAMERA* second = Camera(Desc(""));
    gsPLAYER_LIST& players = gsGetPlayerList();
    // The order of adding decides the index: the first owner becomes local player 0 and the second
    // 1. The second render camera is needed because player 1 draws the list's camera 1.
    players.AddEntity(firstOwner, sslOBJ_REF(), true);
    players.AddEntity(m_owner, sslOBJ_REF(), true);
    m3dCAMERA* secondView = gsGetCamera(gsAddCamera());
    EXPECT_EQ(sysGetLocalPlayerCount(), 2);
    ASSERT_NE(sysGetLocalPlayerRecord(1), nullptr);
    EXPECT_EQ(sysGetLocalPlayerRecord(1)->entity, m_owner);
    EXPECT_EQ(sysGetLocalPlayerRecord(2), nullptr);
    EXPECT_EQ(second->GetViewIndex(), 1);
    EXPECT_EQ(second->GetRenderCamera(), secondView);
    EXPECT_EQ(first->GetRenderCamera(), m_view);
    // The player list is global and refers to entities that end with this test, so it is emptied
    // before TearDown.
    players.Clear();
    EXPECT_EQ(sysGetLocalPlayerCount(), 0);
}

TEST_F(PlrCamera, BothNativeListsBindOnceOnTheScriptClass)
{
    dsREF_PTR<plrCAMERA_DESC> desc = Desc("");
    // The script class is created without a parent, so the members found on it afterwards were
    // bound by RegisterNatives.
    const sslCLASS_REF cls = sslGetSystem()->CreateClass(sslCLASS_REF());
    ASSERT_FALSE(cls.IsNull());
    EXPECT_EQ(desc->RegisterNatives(cls), 1);
    const wsCAM_DESC::NATIVE_INDICES& n = desc->natives;
    // An index of a native that was not bound would be negative. The loop goes through the indices
    // kept in the description, and the lookup by name after it checks that the class itself has
    // the member.
    for (int index : {n.startShakeCamera, n.startShakeCameraTimed, n.stopShakeCamera, n.stopShakeCameraAll,
                      n.startCamera, n.stopCamera, n.setLookAt, n.setCameraActive, n.setCamMode, n.attachCamera,
                      n.setFovScale, n.setDisaimedCameraMode, n.stopCameraInterest, n.startCameraInterest,
                      n.setWorldByObj, n.shakeCamera, n.restoreUpVector})
        EXPECT_GE(index, 0);
    EXPECT_GE(cls.FindMember(dsSTRID("RestoreUpVector")), 0);
    EXPECT_EQ(desc->RegisterNatives(cls), 1) << "bound once; a second call binds nothing";
}

TEST_F(PlrCamera, NamesAreInternedOnceAndSharedByIdentity)
{
    const plrNAMES& names = plrGetNames();
    // The names live in one shared object, so repeated calls give the same address and callers may
    // keep the reference.
    EXPECT_EQ(&names, &plrGetNames());
    EXPECT_EQ(names.modeDefault.GetStr(), dsSTRID("default").GetStr());
    EXPECT_EQ(names.presetAuto.GetStr(), dsSTRID("auto").GetStr());
    EXPECT_EQ(names.aimAssistOn, fsmNAME_ID("aim_assist_on"));
    EXPECT_NE(names.aimAssistOn, names.stickyMinizoom);
    // Registering the same text again returns the index it already has, and different texts have
    // different indices. Code that tests a flag by index depends on both.
    EXPECT_EQ(names.plrInput.index, ctrlCONTEXT_KEY::Registered(dsSTRID("plr_input")).index);
    EXPECT_NE(names.plrInput.index, names.stateHide.index);
    EXPECT_STREQ(names.aimAssistedMode, "aim_assisted_mode");
    ASSERT_TRUE(names.collisionSmoothing);
    // This one blend is shared by the rigs for their collision distance. Its speed of 14 means a
    // frame of 0.1 s covers 1.4 times the difference, which the clamp turns into the whole way.
    EXPECT_EQ(names.collisionSmoothing->GetKind(), camBLEND_KIND_PROPORTIONAL);
    EXPECT_EQ(names.collisionSmoothing->GetSpeed(), 14.0f);
    EXPECT_EQ(names.collisionSmoothing->GetMaxSpeed(), 2000000.0f);
}

TEST_F(PlrCamera, ADescriptionWithoutModesHasTheDefaultMode)
{
    dsREF_PTR<plrCAMERA_DESC> desc = Desc("");
    // With no "modes" section the description still makes one mode, so mode selection has
    // something to fall back to. Its base of (0, 0, 2) belongs to this built-in mode; a mode
    // written without a base gets a zero one, as "walk" shows in the next test.
    ASSERT_EQ(desc->GetModes().Count(), 1);
    const wsCAM_MODE& mode = desc->GetModes()[0];
    EXPECT_TRUE(mode.name.EqualsText("default"));
    EXPECT_EQ(mode.fov.values[0], 60.0f);
    ExpectNear(mode.base.values[0], {0.0f, 0.0f, 2.0f});
    EXPECT_EQ(mode.base.transition.Get(), desc->GetTransitions().GetHead());
    EXPECT_EQ(desc->GetFovToSensHor(), nullptr);
    EXPECT_EQ(desc->GetFovToSensVert(), nullptr);
    // The hide distance is below the show distance on purpose: between 1.1 and 1.4 the user keeps
    // the state it had, so the figure does not flicker when the camera hovers near one limit.
    EXPECT_FLOAT_EQ(desc->GetDistCheckHide(), 1.1f);
    EXPECT_FLOAT_EQ(desc->GetDistCheckShow(), 1.4f);
    EXPECT_FLOAT_EQ(desc->GetDistCheckRadius(), 0.3f);
    EXPECT_EQ(desc->GetSpeedBlend0gJumpCam(), 1.0f);
    EXPECT_EQ(desc->GetTimeBeforeBlend0gJumpCam(), 1.0f);
}

TEST_F(PlrCamera, ModesInheritRedefineAndKeepTheirFirstTransitionPerPreviousMode)
{
    // A class's description, then a derived class's read over a copy of it:
    // there "aim" copies the first "walk", which "walk" then replaces.
    dsREF_PTR<plrCAMERA_DESC> desc =
        Desc("trans {\n smooth { type = \"proportional\"; speed = 12 }\n fast { type = \"linear\"; speed = 30 }\n}\n"
             "modes {\n"
             "  walk {\n base { value = [0, 1, 0]; tranList = [ { modeFrom = \"run\"; tran = \"fast\" } ] }\n"
             "         maxVertAngle = 30; maxVertAngleDown = 60; itrc_useInstPos = false; stopWorldRotation = true }\n"
             "}\n");
    // A second read works on top of what the first left, in the order of the text. "aim" comes
    // before the new "walk" and so inherits the old one; if the two were swapped, "aim" would
    // inherit the default values.
    desc->ReadParams(
        Section("modes {\n"
                "  aim { parent = \"walk\"; base { tranList = [ { modeFrom = \"run\"; tran = \"smooth\" },\n"
                "                                            { modeFrom = \"crouch\"; tran = \"nowhere\" },\n"
                "                                            { modeFrom = \"jump\"; tran = \"smooth\" } ] } }\n"
                "  walk { fov { value = 1e-7 } }\n"
                "  self { parent = \"self\"; fov { value = -5 } }\n"
                "  default { fov { value = 50 } }\n"
                "}\n"
                "fov2sensHor = \"30;0.5|90;1\"\n"),
        "test");
    // "walk" appears in both reads but is counted once: the later one takes the place of the
    // earlier instead of adding a fifth mode.
    ASSERT_EQ(desc->GetModes().Count(), 4);   // aim, walk, self, default
    const wsCAM_MODE* aim = desc->FindMode(dsSTRID("aim"));
    const wsCAM_MODE* walk = desc->FindMode(dsSTRID("walk"));
    ASSERT_NE(aim, nullptr);
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(desc->GetModes()[0].name.EqualsText("aim"));
    // The child took the first "walk": its values, limits and flags.
    ExpectNear(aim->base.values[0], {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(aim->maxVertAngleUp, 30.0f);
    EXPECT_EQ(aim->maxVertAngleDown, 60.0f);
    // The flags are compared as a whole: itrc_useInstPos = false removed the bit that modes have
    // by default, and stopWorldRotation added the other.
    EXPECT_EQ(aim->flags, wsCAM_MODE_STOP_WORLD_ROT);
    // Its own entry for "run" is dropped, the unknown one skipped, "jump" added.
    ASSERT_EQ(aim->base.byMode.Count(), 2);
    // The inherited entry for "run" stays ahead of the child's own, so the transition is still
    // "fast". "crouch" named a transition that does not exist; it was not stored, and looking it
    // up gives the instant head.
    EXPECT_TRUE(aim->base.For(dsSTRID("run"))->GetName().EqualsText("fast"));
    EXPECT_TRUE(aim->base.For(dsSTRID("jump"))->GetName().EqualsText("smooth"));
    EXPECT_EQ(aim->base.For(dsSTRID("crouch")), desc->GetTransitions().GetHead());
    // The second "walk" starts from the defaults.
    ExpectNear(walk->base.values[0], {0.0f, 0.0f, 0.0f});
    // A field of view of 1e-7 is refused as too small and the default of 60 stays. The -5 of
    // "self" ends the same way, and naming itself as its parent gives that mode nothing to
    // inherit.
    EXPECT_EQ(walk->fov.values[0], 60.0f);
    EXPECT_EQ(walk->flags, wsCAM_MODE_USE_INST_POS);
    EXPECT_TRUE(walk->statusPreset.EqualsText("auto"));
    EXPECT_EQ(desc->FindMode(dsSTRID("self"))->fov.values[0], 60.0f);
    EXPECT_EQ(desc->FindMode(dsSTRID("default"))->fov.values[0], 50.0f);
    ASSERT_NE(desc->GetFovToSensHor(), nullptr);
    // The text holds pairs of field of view and factor. 60 lies halfway between 30 and 90, so the
    // factor is halfway between 0.5 and 1: 0.75.
    EXPECT_NEAR(desc->GetFovToSensHor()->Evaluate(60.0f), 0.75f, 1e-5f);
}

TEST_F(PlrCamera, InitMakesTheFiltersAndNoDebugCameraOfAnUnknownClass)
{
    // Three names that resolve to nothing, with two outcomes: the refine filter falls back to one
    // with the built-in group mask, so collision keeps working, while the near object filter and
    // the debug camera stay null. Code using those two has to allow for null.
    plrCAMERA* camera = Camera(Desc("nameRefine = \"no_such_filter\"; nameRefineHideNearObj = \"no_such_either\"\n"
                                    "dbgCameraClass = \"no_such_class\""));
    ASSERT_NE(camera->GetRefineFilter(), nullptr);
    EXPECT_EQ(camera->GetRefineFilter()->groupMask, 0xFFFF9777u);
    // The filter leaves out the owner's own instance; otherwise the camera's sweep from the pivot
    // could stop on the player it follows.
    EXPECT_EQ(camera->GetRefineFilter()->ignoredInstance, m_owner->GetInstance());
    EXPECT_EQ(camera->GetRig().GetFilter(), camera->GetRefineFilter());
    EXPECT_EQ(camera->GetNearObjectFilter(), nullptr);
    EXPECT_EQ(camera->GetDebugCamera(), nullptr);
    EXPECT_EQ(camera->GetFollowedEntity(), m_owner);
    EXPECT_TRUE(camera->GetModeName().EqualsText("default"));
}

TEST_F(PlrCamera, TheViewFollowsTheOwnerAtTheModesPivotAndDistance)
{
    plrCAMERA* camera =
        Camera(Desc("modes { default { base { value = [0, 2, 0] }; dist { center_value = 4 } } }"), {1.0f, 0.0f, 5.0f});
    // The pivot is the owner's position plus the base, (1, 2, 5), and the camera stands 4 behind
    // it on z, at (1, 2, 1). The mode names no transitions, so they are instant and a single frame
    // is enough to get there, also after the move below.
    Frame(camera, 0.1f);
    // Behind the pivot along the forward axis (+z, the owner's).
    ExpectNear(ViewPosition(), {1.0f, 2.0f, 1.0f});
    EXPECT_NEAR(m_view->GetFovDeg(), 60.0f, 1e-4f);
    m_owner->GetInstance()->SetPosition({3.0f, 0.0f, 5.0f});
    Frame(camera, 0.1f);
    ExpectNear(ViewPosition(), {3.0f, 2.0f, 1.0f});

    // Inactive: no pre-update, no update; the view and the aim pause stay.
    camera->SetCameraActive(false);
    // The timer is a second witness besides the view: PreUpdate would count it down. It still
    // reads 2 after the inactive half second and 1.5 after the active one, so time spent inactive
    // is not charged later.
    camera->SetAimPauseTimer(2.0f);
    m_owner->GetInstance()->SetPosition({9.0f, 0.0f, 5.0f});
    Frame(camera, 0.5f);
    ExpectNear(ViewPosition(), {3.0f, 2.0f, 1.0f});
    EXPECT_EQ(camera->GetAimPauseTimer(), 2.0f);
    camera->SetCameraActive(true);
    Frame(camera, 0.5f);
    EXPECT_EQ(camera->GetAimPauseTimer(), 1.5f);
    ExpectNear(ViewPosition(), {9.0f, 2.0f, 1.0f});
}

TEST_F(PlrCamera, ARotationBlendStartsAtTheStartAndEndsOnTheComposedRotation)
{
    plrCAMERA* camera = Camera(Desc(""));
    // One frame of no length composes the rotation for yaw 90, so the blend has a real view to
    // start from.
    camera->yaw = 90.0f;
    Frame(camera, 0.0f);
    // Speed 4 makes the blend last a quarter of a second. The yaw is changed after the start,
    // which makes the new angle the target: the blend keeps the old rotation as its start and aims
    // at whatever the current frame composes.
    camera->StartBlend(false, true, 4.0f);
    camera->yaw = 0.0f;
    Frame(camera, 0.0f);
    ExpectSameRotation(camera->GetRig().rotation, Yaw(90.0f));
    EXPECT_TRUE(camera->GetFlags() & plrCAM_ROT_BLEND);
    Frame(camera, 0.125f);
    // Half the time has passed, and the weight is sin(0.5 x 90 degrees) = 0.707, not 0.5. What
    // remains of the 90 degrees is 90 x 0.293, about 26.4.
    ExpectSameRotation(camera->GetRig().rotation, Yaw(90.0f * (1.0f - std::sin(0.5f * 1.5707964f))));
    EXPECT_TRUE(camera->GetFlags() & plrCAM_ROT_BLEND);
    // Progress reaches 4 x 0.25 = 1 exactly; the blend must end on that frame and clear its flag
    // instead of running one more.
    Frame(camera, 0.125f);
    ExpectSameRotation(camera->GetRig().rotation, Yaw(0.0f));
    EXPECT_FALSE(camera->GetFlags() & plrCAM_ROT_BLEND);
}

TEST_F(PlrCamera, TheModeBlendFactorRunsFromTheComposedToTheAngleRotation)
{
    plrCAMERA* camera = Camera(Desc(""));
    wsCAM_STATE_INFO& state = camera->GetStateInfo();
    // The kind, the locator's transform and the factor are written straight into the state. Frame
    // does not select a mode, so they survive until the rig uses them. Factor 0 gives the
    // locator's 60 degrees and factor 1 the rotation of the angles, which is yaw 0.
    state.kind = wsCAM_KIND_LOCATOR;
    Yaw(60.0f).ToMatrix(state.locatorTransform);
    for (float factor : {0.0f, 1.0f}) {
        state.blendFactor = factor;
        Frame(camera, 0.0f);
        ExpectSameRotation(camera->GetRig().rotation, Yaw(factor == 0.0f ? 60.0f : 0.0f));
    }
}

TEST_F(PlrCamera, TheFovScalesMovesByItsSpeedAndSplitScreenWidensIt)
{
    plrCAMERA* camera = Camera(Desc(""));
    // A speed of 0 stores the target but does not move the scale, even over a full second. A
    // negative speed applies the scale at once, before any frame runs.
    camera->SetFovScale(0.5f, 0.0f);
    Frame(camera, 1.0f);
    EXPECT_EQ(camera->GetTargetFovScale(), 0.5f);
    EXPECT_EQ(camera->GetFovScale(), 1.0f);
    camera->SetFovScale(0.5f, -1.0f);
    EXPECT_EQ(camera->GetFovScale(), 0.5f);
    Frame(camera, 0.1f);
    // The mode's 60 degrees times the scale of 0.5.
    EXPECT_NEAR(m_view->GetFovDeg(), 30.0f, 1e-3f);

    // The split-screen answer comes from a global hook. It widens the already scaled angle by a
    // factor of 1.2, from 30 to 36 degrees. The hook is cleared below so other tests see a full
    // screen again.
    plrSetSplitScreenQuery([] { return true; });
    Frame(camera, 0.1f);
    EXPECT_NEAR(m_view->GetFovDeg(), 36.0f, 1e-3f);
    plrSetSplitScreenQuery(nullptr);
}

TEST_F(PlrCamera, NearObjectsHideShowAndLeaveTheListByTheirDistance)
{
    plrCAMERA* camera = Camera(Desc(""));
    entENTITY* crate = StartEntity("entity", "crate_1");
    m3dV centre;
    // The distances are measured to the instance's centre, not its origin, so the eye positions
    // below are built from the centre.
    crate->GetInstance()->GetCenter(centre);
    // Adding the same object twice must leave one entry; the count would otherwise be 2 and the
    // object would need leaving the list twice.
    camera->AddHiddenObject(crate);
    camera->AddHiddenObject(crate);
    EXPECT_EQ(camera->GetHiddenCount(), 1);
    auto hidden = [&] { return (crate->GetInstance()->GetFlags() & kSuspendedInView0) != 0; };
    struct STEP {
        float distance;
        bool hidden;
        int32_t listed;
    };
    // The order of the steps matters. 0.9 appears twice: after 0.7 the crate stays hidden, after
    // 1.1 it stays shown, because that distance lies between the two limits and keeps the previous
    // state. At 2.6 the crate is shown and also dropped from the list.
    const STEP steps[] = {{0.7f, true, 1},  {0.9f, true, 1}, {1.1f, false, 1},
                          {0.9f, false, 1}, {0.5f, true, 1}, {2.6f, false, 0}};
    for (const STEP& s : steps) {
        SCOPED_TRACE(s.distance);
        camera->UpdateHiddenObjects(centre + m3dV{s.distance, 0.0f, 0.0f});
        EXPECT_EQ(hidden(), s.hidden);
        EXPECT_EQ(camera->GetHiddenCount(), s.listed);
    }
    camera->AddHiddenObject(crate);
    // An eye right at the centre hides the crate again, which gives ShowHiddenObjects something to
    // undo. It has to clear the instance's flag as well as the list, or the crate would stay
    // invisible with nobody left to show it.
    camera->UpdateHiddenObjects(centre);
    EXPECT_TRUE(hidden());
    camera->ShowHiddenObjects();
    EXPECT_FALSE(hidden());
    EXPECT_EQ(camera->GetHiddenCount(), 0);
}

TEST_F(PlrCamera, ANearBodyHidesOnlyVeryNearMeasuredToItsAnimatedCollisionBody)
{
    plrCAMERA* camera = Camera(Desc(""));
    // A body whose surface (the plane y = 1 of its root) a sphere of radius
    // 1 swept down from the eye meets at y = 2.
    objTEMPLATE* tpl = m_scene->AllocTemplate();
    // The body is built by hand: a root node, one skin node beneath it and a collision shape on
    // that skin. The record made from them is kept aside until the second half of the test, so the
    // first half runs without a collision body.
    tpl->SetName("guard_tpl");
    m3dOBJECT* root = cdttest::Node(nullptr, "root", 0, false);
    m3dOBJECT* skin = cdttest::Node(root, "skin_cdt", 1, true);
    tpl->AdoptRoot(root);
    cdttest::AddShape(*tpl, skin, {1});
    auto record = std::make_shared<cdtSPECIAL_MESH>();
    ASSERT_TRUE(record->Init(*tpl, *skin, 0, -1, false, dsSTRID("chest"), ""));
    auto* guard = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
    ASSERT_NE(guard, nullptr);
    objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->Show();
    guard->SetInstance(instance);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(guard, 0));
    // This bit selects the tighter distances for a near body. It shares a word with the camera
    // visibility bits, so the next check makes sure that setting it left those alone.
    instance->SetVisStateBits(objVIS_NEAR_BODY, true);
    EXPECT_EQ(instance->GetVisState() & (objVIS_CAMERA0 | objVIS_CAMERA1), objVIS_CAMERA0 | objVIS_CAMERA1)
        << "the visibility bits stay";
    m3dV centre;
    instance->GetCenter(centre);
    camera->AddHiddenObject(guard);
    auto hidden = [&] { return (instance->GetFlags() & kSuspendedInView0) != 0; };
    struct STEP {
        float distance;
        bool hidden;
    };
    // Without a body: 0.2 and 0.3 to the centre (a plain object hides
    // below 0.8).
    for (const STEP& s : {STEP{0.5f, false}, STEP{0.15f, true}, STEP{0.25f, true}, STEP{0.35f, false}}) {
        SCOPED_TRACE(s.distance);
        camera->UpdateHiddenObjects(centre + m3dV{s.distance, 0.0f, 0.0f});
        EXPECT_EQ(hidden(), s.hidden);
    }

    auto set = std::make_unique<cdtBOX_SET>();
    set->Add(record);
    // The instance takes over the set together with its share of the record. From here on the
    // distance is taken by a sweep against the animated body and no longer to the centre.
    cdtBOX_SET::Attach(instance, std::move(set));
    m3dV base;
    instance->GetPos(base);
    // A sphere of radius 1 touches the plane y = 1 when its own centre is at y = 2. The distance
    // is how far it travels from the eye to that place, so an eye 0.15 above it measures 0.15 and
    // hides the body.
    const float surface = base.y + 2.0f;
    ASSERT_LT(std::fabs(surface + 0.35f - centre.y), 2.5f) << "the eyes above stay in the list";
    const m3dV above{centre.x, surface, centre.z};
    // The first 0.25 expects a visible body and the second a hidden one, as the body was shown
    // when the loop began and hidden by the step between them.
    for (const STEP& s : {STEP{0.25f, false}, STEP{0.15f, true}, STEP{0.25f, true}, STEP{0.35f, false}}) {
        SCOPED_TRACE(s.distance);
        camera->UpdateHiddenObjects(above + m3dV{0.0f, s.distance, 0.0f});
        EXPECT_EQ(hidden(), s.hidden);
    }
    // A sweep that meets nothing measures to the centre again.
    cdtBOX_SET::Get(instance)->SetBoxesOnly(true);
    camera->UpdateHiddenObjects(centre + m3dV{0.15f, 0.0f, 0.0f});
    EXPECT_TRUE(hidden());
    EXPECT_EQ(camera->GetHiddenCount(), 1);
    // Released by hand at the end of the test, which pairs with the Attach above.
    cdtBOX_SET::Release(instance);
}

TEST_F(PlrCamera, TheUserIsTooCloseWithin1Point1AndAgainFarPast1Point4)
{
    plrCAMERA* camera = Camera(Desc(""));
    struct STEP {
        float distance;
        bool close;
    };
    // The limits themselves change nothing: at 1.1 a visible user stays visible and at 1.4 a
    // hidden one stays hidden. 1.2 appears on both sides of the hide at 1.0 and gives a different
    // answer each time. The very large first value stands for a sweep that found nothing.
    const STEP steps[] = {{2000000.0f, false}, {1.2f, false}, {1.0f, true},  {1.2f, true},
                          {1.4f, true},        {1.5f, false}, {1.1f, false}, {1.05f, true}};
    for (const STEP& s : steps) {
        SCOPED_TRACE(s.distance);
        camera->OnUserDistance(s.distance);
        EXPECT_EQ((camera->GetFlags() & plrCAM_USER_CLOSE) != 0, s.close);
    }
    // Without look-angle integration the check shows the user at once.
    camera->ClearFlags(plrCAM_LOOK_ANGLES);
    Frame(camera, 0.1f);
    EXPECT_FALSE(camera->GetFlags() & plrCAM_USER_CLOSE);
}

// A body link that gives each actor a root velocity of its own.
class ROOT_LINK : public plrCAM_BODY_LINK {
public:
    // Animation and locator are answered with false, so the camera runs on its own angles and the
    // root velocity is the one thing this link contributes.
    bool GetAnimation(iaIACTOR*, plrCAM_ANIMATION&) override { return false; }
    bool GetLocator(iaIACTOR*, float, m3dMATR&) override { return false; }
    bool GetRootVelocity(iaIACTOR* owner, m3dV& out) override
    {
        // An actor missing from the map gives false and leaves out untouched. The test erases an
        // entry to stand for a body that is gone.
        const auto found = velocities.find(owner);
        if (found == velocities.end())
            return false;
        out = found->second;
        return true;
    }
    std::map<iaIACTOR*, m3dV> velocities;
};

TEST_F(PlrCamera, TheRigTakesTheRootMotionOfTheFollowedBodyEachFrame)
{
    plrCAMERA* camera = Camera(Desc(""));
    Frame(camera, 0.1f);
    ExpectNear(camera->GetRig().GetRootVelocity(), {0.0f, 0.0f, 0.0f});   // no link

    ROOT_LINK link;
    // The link is a global pointer to an object on this test's stack, so it is set back to null
    // before the function ends.
    plrSetCamBodyLink(&link);
    link.velocities[m_owner] = {0.0f, 0.0f, 3.0f};
    Frame(camera, 0.1f);
    ExpectNear(camera->GetRig().GetRootVelocity(), {0.0f, 0.0f, 3.0f});
    // Following another entity: its body's; one without a body gives zero.
    entENTITY* other = StartEntity("entity", "other");
    link.velocities[other] = {1.0f, 0.0f, 0.0f};
    camera->SetFollowedEntity(other);
    Frame(camera, 0.1f);
    ExpectNear(camera->GetRig().GetRootVelocity(), {1.0f, 0.0f, 0.0f});
    // The velocity has to drop to zero in the next frame; a rig that kept the last value would go
    // on compensating for a movement that has stopped.
    link.velocities.erase(other);
    Frame(camera, 0.1f);
    ExpectNear(camera->GetRig().GetRootVelocity(), {0.0f, 0.0f, 0.0f});
    plrSetCamBodyLink(nullptr);
}

// The sweep along the view against the followed body itself: a unit cube
// over [0, 1] on each axis, the eye in front of its z = 0 face looking at
// it. The sweep starts 1 behind the eye; a result is read the frame after.
class PlrCameraBody : public PlrCamera {
protected:
    physSYSTEM m_physics;   // the shape kit of the cube's collision, outliving the entities
};

TEST_F(PlrCameraBody, TheSweepAlongTheViewFindsTheFollowedBody)
{
    ASSERT_TRUE(phystest::BuildGrid(*m_scene));
    m_solid = phystest::CubeTemplate(*m_scene, {{0.0f, 0.0f, 0.0f}});
    m_solid->collisionMeshes.Push(new cdtMESH());   // the entity keeps its collision on
    plrCAMERA* camera = Camera(Desc(""));
    // The sweep finds instances through the scene's grid, which is refreshed once the entity
    // stands at its place.
    m_scene->RefreshInstanceGrid();
    auto look = [&](float eyeZ) {
        // Two rounds with the same view: the first PreUpdate still reads the result of the sweep
        // queued before and queues a new one, and the second reads that. The axes are set again in
        // both rounds so both sweeps start from the same eye.
        for (int i = 0; i < 2; ++i) {
            m_view->SetAxes({0.5f, 0.5f, eyeZ}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
            gsFRAME_STATE::SetFrameTime(0.1f);
            camera->PreUpdate();
        }
        return (camera->GetFlags() & plrCAM_USER_CLOSE) != 0;
    };
    // Radius 0.3: the sphere touches the face 0.3 before it, 0.7 - eyeZ
    // from the start: the eye at -0.2 gives 0.9 (hide), at -2 2.7 (show),
    // at -0.5 1.2 (between: as it was).
    EXPECT_FALSE(look(-2.0f));
    EXPECT_TRUE(look(-0.2f));
    EXPECT_TRUE(look(-0.5f));
    EXPECT_FALSE(look(-2.0f));
    EXPECT_FALSE(look(-0.5f));
    // Looking away from the body finds nothing: shown.
    EXPECT_TRUE(look(-0.2f));
    // The eye first comes close so that the flag is set, then turns its back at z = -3. Two rounds
    // are needed here as well, for the queued sweep to be read.
    for (int i = 0; i < 2; ++i) {
        m_view->SetAxes({0.5f, 0.5f, -3.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
        camera->PreUpdate();
    }
    EXPECT_FALSE(camera->GetFlags() & plrCAM_USER_CLOSE);
}

// The rig's obstruction job against a second cube between the pivot and the
// camera: the owner's cube over z 5..6, the pivot at its near face's centre,
// the camera 4 behind it; the wall's cube over z 2..3.
TEST_F(PlrCameraBody, AWallBetweenThePivotAndTheCameraPullsTheCameraInFrontOfIt)
{
    ASSERT_TRUE(phystest::BuildGrid(*m_scene));
    m_solid = phystest::CubeTemplate(*m_scene, {{0.0f, 0.0f, 0.0f}});
    m_solid->collisionMeshes.Push(new cdtMESH());
    // The pivot is (0.5, 0.5, 5) and the full distance of 4 puts the camera at z = 1, beyond the
    // wall that stands from z 2 to 3.
    plrCAMERA* camera =
        Camera(Desc("modes { default { base { value = [0.5, 0.5, 0] }; dist { center_value = 4 } } }"), {0, 0, 5});
    entENTITY* wall = StartEntity("entity", "wall");
    ASSERT_NE(wall, nullptr);
    wall->GetInstance()->SetPosition({0.0f, 0.0f, 2.0f});
    m_scene->RefreshInstanceGrid();
    // The owner's instance is excluded because the pivot sits on the face of the owner's own cube;
    // a sweep starting there would otherwise be blocked at once. The rig keeps a pointer to this
    // local filter until SetFilter(nullptr) near the end.
    cdtFILTER filter(0, 0xFFFFFFFFu, cdtTYPE_MASK_ALL, m_owner->GetInstance());
    camera->GetRig().SetFilter(&filter);

    // With no result yet the first frame computes at once: the sphere of
    // 0.2 touches the wall's far face 1.8 of 4 from the pivot, and the
    // smoothing (speed 14 at 0.1 s: more than the whole way) takes the
    // camera there.
    const camRIG& rig = camera->GetRig();
    Frame(camera, 0.1f);
    EXPECT_TRUE(rig.GetCollision().GetResult().blocked);
    EXPECT_NEAR(rig.adjustedDistance, 1.8f, 1e-3f);
    EXPECT_NEAR(rig.smoothedDistance, 1.8f, 1e-3f);
    // While the view is blocked the distance moves with the shared collision smoothing instead of
    // the mode's own transition. The camera ends at z = 5 - 1.8 = 3.2, just outside the wall's
    // face at 3.
    EXPECT_EQ(rig.GetSmoothedDistanceBlend(), camCollisionSmoothing());
    ExpectNear(ViewPosition(), {0.5f, 0.5f, 3.2f}, 1e-3f);
    // A second frame now works from a queued result instead of the immediate first one, and the
    // camera must not jump between the two.
    Frame(camera, 0.1f);
    ExpectNear(ViewPosition(), {0.5f, 0.5f, 3.2f}, 1e-3f);

    // The wall gone: the camera eases back by the smoothing (never past its
    // distance) and ends where it was.
    wall->GetInstance()->SetPosition({0.0f, 0.0f, -20.0f});
    m_scene->RefreshInstanceGrid();
    // Short frames make the easing visible. At speed 14 a step of 0.05 s covers 0.7 of the rest:
    // from 1.8 toward 4 that is 3.34 after one step and 3.80 after two. Both lie inside the bounds
    // below, so the checks hold whether one or two steps saw the wall gone.
    Frame(camera, 0.05f);
    Frame(camera, 0.05f);
    EXPECT_FALSE(rig.GetCollision().GetResult().blocked);
    EXPECT_EQ(rig.GetSmoothedDistanceBlend(), rig.GetDistanceBlend());
    EXPECT_NEAR(rig.adjustedDistance, 4.0f, 1e-3f);
    EXPECT_GT(rig.smoothedDistance, 1.85f);
    EXPECT_LT(rig.smoothedDistance, 3.99f);
    for (int i = 0; i < 40; ++i)
        Frame(camera, 0.1f);
    ExpectNear(ViewPosition(), {0.5f, 0.5f, 1.0f}, 1e-3f);

    // Without a filter collision is off: the full distance, wall or not.
    wall->GetInstance()->SetPosition({0.0f, 0.0f, 2.0f});
    m_scene->RefreshInstanceGrid();
    camera->GetRig().SetFilter(nullptr);
    Frame(camera, 0.1f);
    Frame(camera, 0.1f);
    EXPECT_NEAR(rig.smoothedDistance, 4.0f, 1e-3f);
    ExpectNear(ViewPosition(), {0.5f, 0.5f, 1.0f}, 1e-3f);
}

// A camera destroyed while its user-hiding sweep and its rig's obstruction
// job wait on the collision world: the world skips both, so neither writes
// into the freed camera (the sanitizer build reads this).
TEST_F(PlrCamera, ADestroyedCameraTakesBackItsQueuedSweepAndRigJob)
{
    // The world is global; the old one is kept and must be set again before the local one below
    // goes out of scope.
    cdtWORLD* previous = cdtGetWorld();
    cdtDELAY_WORLD world{nullptr};
    cdtSetWorld(&world);
    plrCAMERA* camera = Camera(Desc(""));
    cdtFILTER filter(0, 0xFFFFFFFFu, cdtTYPE_MASK_ALL, m_owner->GetInstance());
    camera->GetRig().SetFilter(&filter);
    // Two frames, so the immediate first computation of the rig is over and its job now goes
    // through the delayed world.
    Frame(camera, 0.1f);
    Frame(camera, 0.1f);
    EXPECT_EQ(camera->GetRig().GetCollision().GetState(), 0);
    // Counts the jobs in the list that is being filled at the moment. The test adds both delay
    // lists together and so does not depend on which of them takes the sweep and which the rig's
    // job.
    const auto queued = [](const cdtDELAY_LIST& list) { return list.GetJob(list.GetCurrentIndex())->GetCount(); };
    EXPECT_EQ(queued(world.GetFirstList()) + queued(world.GetSecondList()), 2) << "the sweep and the job";
    // The weak reference is how the test knows that the camera is really gone: it turns null once
    // the object is destroyed, which happens in the frame after the removal.
    dsWEAK_REF<plrCAMERA_BASE> held(camera);
    iaMANAGER::Get().RemoveObject(m_owner, nullptr);
    RunFrame();
    EXPECT_EQ(held.Get(), nullptr);
    // The queued work runs after the camera was destroyed. This order is the point of the test: a
    // job that was still registered would write its result here, into memory already freed.
    world.RunDeferred();
    world.CollectDeferred();
    cdtClearFinished();
    cdtSetWorld(previous);
}

TEST_F(PlrCamera, BadInputChangesNothingOrFallsBack)
{
    plrCAMERA* camera = Camera(Desc(""), {0.0f, 0.0f, 0.0f});
    // An unknown instance, and an instance without an entity.
    NewInstance("bare_1");
    // Following needs an entity. A name that is not found, an instance that has none and a null
    // pointer are all refused with false, and the followed entity stays the owner.
    EXPECT_FALSE(camera->AttachCamera("no_such_instance"));
    EXPECT_FALSE(camera->AttachCamera("bare_1"));
    EXPECT_FALSE(camera->AttachCamera(nullptr));
    EXPECT_EQ(camera->GetFollowedEntity(), m_owner);

    // The followed entity dies: the focus stays where it was.
    entENTITY* other = StartEntity("entity", "other_1");
    other->GetInstance()->SetPosition({4.0f, 0.0f, 0.0f});
    ASSERT_TRUE(camera->AttachCamera("other_1"));
    Frame(camera, 0.1f);
    ExpectNear(camera->GetRig().focus, {4.0f, 0.0f, 0.0f});
    iaMANAGER::Get().RemoveObject(other, nullptr);
    // Removal takes effect when the frame runs. After that the camera's reference is null, and the
    // rig keeps its last focus of (4, 0, 0) instead of falling back to the origin or the owner.
    RunFrame();
    EXPECT_EQ(camera->GetFollowedEntity(), nullptr);
    Frame(camera, 0.1f);
    ExpectNear(camera->GetRig().focus, {4.0f, 0.0f, 0.0f});

    // Looking at a point straight up: the side axis falls back to x.
    gsOBJ_PATH above;
    // The target is exactly above the eye, so the view direction is parallel to the up axis and
    // their cross product is zero. Without a fallback the side axis could not be normalised.
    above.SetPosition(ViewPosition() + m3dV{0.0f, 5.0f, 0.0f});
    camera->StartScriptedView(gsOBJ_PATH(), above, 0.0f);
    EXPECT_TRUE(camera->GetFlags() & plrCAM_LOOK_AT);
    Frame(camera, 0.1f);
    m3dV forward;
    m3dV side;
    camera->GetRig().rotation.Rotate({0.0f, 0.0f, 1.0f}, forward);
    camera->GetRig().rotation.Rotate({1.0f, 0.0f, 0.0f}, side);
    ExpectNear(forward, {0.0f, 1.0f, 0.0f});
    ExpectNear(side, {1.0f, 0.0f, 0.0f});
    // Stopping at once without restoring takes the angles from the current view. Looking straight
    // up is pitch -90, since positive pitch looks down.
    camera->StopScriptedView(-1.0f, false);
    EXPECT_FALSE(camera->GetFlags() & plrCAM_LOOK_AT);
    // asin near -1 magnifies the estimate's error of the normalised forward.
    EXPECT_NEAR(camera->pitch, -90.0f, 0.2f);

    // A zero up and a gravity too short to turn change nothing.
    const m3dV up = camera->GetTargetUp();
    camera->TurnUpAxis({0.0f, 0.0f, 0.0f}, 2.0f);
    ExpectNear(camera->GetTargetUp(), up);
    // Opposite up: half a turn about the side axis.
    camera->TurnUpAxis({0.0f, -1.0f, 0.0f}, -1.0f);
    ExpectNear(camera->GetTargetUp(), {0.0f, -1.0f, 0.0f});
}

TEST_F(PlrCamera, AnglesComeBackFromTheViewRotation)
{
    plrCAMERA* camera = Camera(Desc(""));
    struct CASE {
        float pitch, yaw;
    };
    const CASE cases[] = {{0.0f, 0.0f},     {30.0f, 0.0f},  {-45.0f, 120.0f},
                          {10.0f, -170.0f}, {80.0f, 90.0f}, {-80.0f, -30.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        camera->pitch = c.pitch;
        camera->yaw = c.yaw;
        camera->roll = 0.0f;
        Frame(camera, 0.0f);
        // The angles are wiped after the view was composed, so what comes back can stem only from
        // the view rotation. The scripted view is started with two empty paths, which leaves the
        // view as it is, and the stop at speed -1 does the conversion.
        camera->pitch = camera->yaw = 0.0f;
        camera->StartScriptedView(gsOBJ_PATH(), gsOBJ_PATH(), 0.0f);
        camera->StopScriptedView(-1.0f, false);   // the angles from the view
        EXPECT_NEAR(camera->pitch, c.pitch, 0.05f);
        EXPECT_NEAR(camera->yaw, c.yaw, 0.05f);
        EXPECT_EQ(camera->roll, 0.0f);
        // The target has to follow the yaw exactly; a target left at its old value would make the
        // automatic movement turn the view away again.
        EXPECT_EQ(camera->targetYaw, camera->yaw);
    }
}

TEST(PlrCamAngles, AnglesToRotationAndBackGiveTheSameAngles)
{
    struct CASE {
        float pitch, yaw, roll;
    };
    // The pitches stay clear of plus and minus 90, where the three angles are unique, so they can
    // be compared one by one. The yaws and rolls lie inside the half turn on either side for the
    // same reason.
    const CASE cases[] = {{0.0f, 0.0f, 0.0f},       {30.0f, 0.0f, 0.0f},   {-45.0f, 120.0f, 10.0f},
                          {10.0f, -170.0f, -35.0f}, {80.0f, 90.0f, 60.0f}, {-80.0f, -30.0f, -170.0f},
                          {0.0f, 179.0f, 90.0f},    {60.0f, -90.0f, 0.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        float pitch = 0.0f;
        float yaw = 0.0f;
        float roll = 0.0f;
        plrCamAngles(camOrientationFromAngles(c.pitch, c.yaw, c.roll), pitch, yaw, roll);
        EXPECT_NEAR(pitch, c.pitch, 0.05f);
        EXPECT_NEAR(yaw, c.yaw, 0.05f);
        EXPECT_NEAR(roll, c.roll, 0.05f);
    }
    // Straight down: the roll folds into the yaw, the view is the same.
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    // At pitch 90 yaw and roll turn about the same line, and only their combination can be
    // recovered. The conversion settles this by giving roll 0. The yaw itself is not compared with
    // 20; the rebuilt rotation is compared instead.
    const m3dQUAT down = camOrientationFromAngles(90.0f, 20.0f, 30.0f);
    plrCamAngles(down, pitch, yaw, roll);
    EXPECT_NEAR(pitch, 90.0f, 0.05f);
    EXPECT_EQ(roll, 0.0f);
    ExpectSameRotation(camOrientationFromAngles(pitch, yaw, roll), down, 1e-3f);
}

// --- look angles ------------------------------------------------------------------------------

// A camera whose owner's look input is the test's.
class INPUT_CAMERA : public plrCAMERA {
public:
    // PreUpdate asks for the input through this virtual function, so a test can steer without a
    // controller. The vector holds the vertical input in x and the horizontal one in y.
    m3dV ReadLookInput() override { return input; }
    m3dV input = {0.0f, 0.0f, 0.0f};
};

class PlrCameraLook : public PlrCamera {
protected:
    INPUT_CAMERA* Look(const std::string& keys)
    {
        m_owner = StartEntity("entity", "player_1");
        // The camera is made directly, because the registry knows only the game's class. The
        // remaining steps follow the fixture's Camera helper: description, container, attach,
        // init, level start.
        auto* camera = new INPUT_CAMERA();
        m_desc = Desc(keys);
        camera->SetDesc(m_desc.Get());
        m_owner->GetContainer()->AppendPlain(camera);
        camera->Attach(m_owner, propCREATE_CONTEXT());
        EXPECT_TRUE(camera->Init());
        camera->OnLevelStart();
        return camera;
    }
    // One pre-update with the input (x: the vertical input, which adds to
    // the pitch: positive looks down).
    void Look(INPUT_CAMERA* camera, float vertical, float horizontal, float dt)
    {
        camera->input = {vertical, horizontal, 0.0f};
        gsFRAME_STATE::SetFrameTime(dt);
        camera->PreUpdate();
    }
    dsREF_PTR<plrCAMERA_DESC> m_desc;
};

TEST_F(PlrCameraLook, WithoutLimitsTheAnglesWrap)
{
    INPUT_CAMERA* camera = Look("");
    camera->pitch = 179.0f;
    camera->yaw = -179.0f;
    // The input is added as degrees and is not scaled by the frame time: 179 + 2 = 181 wraps to
    // -179, and -179 - 2 wraps to 179. The half turn boundary is crossed once in each direction.
    Look(camera, 2.0f, -2.0f, 0.1f);
    EXPECT_NEAR(camera->pitch, -179.0f, 1e-4f);
    EXPECT_NEAR(camera->yaw, 179.0f, 1e-4f);
}

TEST_F(PlrCameraLook, APitchReturnEndsOnStrongVerticalInputAndAYawCorrectionAfterItsHold)
{
    INPUT_CAMERA* camera = Look("");
    camera->pitch = 20.0f;
    // Starts the return to pitch 0 at speed 3. In 0.1 s it covers 0.3 of the 20 degrees and leaves
    // 14. The input of 0.4 is too weak to stop it and is not added either; 0.6 counts as strong
    // and ends the return.
    camera->ResetPitch();
    Look(camera, 0.4f, 0.0f, 0.1f);
    EXPECT_TRUE(camera->GetFlags() & plrCAM_PITCH_RETURN);
    EXPECT_NEAR(camera->pitch, 20.0f - 20.0f * 0.3f, 1e-3f) << "the return replaces the input";
    Look(camera, 0.6f, 0.0f, 0.1f);
    EXPECT_FALSE(camera->GetFlags() & plrCAM_PITCH_RETURN);

    camera->RequestLookCorrection(30.0f);
    // The correction is protected for half a second. Three strong inputs of 0.25 s bring the hold
    // from 0.5 to 0.25, then to 0, then below it, and only the third one cancels the correction.
    Look(camera, 0.0f, 0.6f, 0.25f);
    EXPECT_TRUE(camera->GetFlags() & plrCAM_YAW_CORRECTION);
    Look(camera, 0.0f, 0.6f, 0.25f);   // the hold is 0 now, not below it
    Look(camera, 0.0f, 0.6f, 0.25f);
    EXPECT_FALSE(camera->GetFlags() & plrCAM_YAW_CORRECTION);
}

TEST_F(PlrCameraLook, OutsideASoftLimitTheInputBackIsAtLeastThePull)
{
    INPUT_CAMERA* camera = Look("modes { default { maxHorAngle = 45 } }");
    ASSERT_EQ(camera->GetYawLimit(), 45.0f);
    // With the yaw 5 degrees outside its limit of 45 the pull is -1.5 in this frame. An input of
    // -2 is stronger and is used as it is, giving 48. An input of -0.1 is weaker and one of +2
    // points outward, so the pull replaces both, giving 48.5.
    const float pull = -5.0f * 3.0f * 0.1f;   // speed 3 x (45 - 50) x dt
    camera->yaw = 50.0f;
    Look(camera, 0.0f, -2.0f, 0.1f);
    EXPECT_NEAR(camera->yaw, 48.0f, 1e-4f);
    camera->yaw = 50.0f;
    Look(camera, 0.0f, -0.1f, 0.1f);
    EXPECT_NEAR(camera->yaw, 50.0f + pull, 1e-4f);
    camera->yaw = 50.0f;
    Look(camera, 0.0f, 2.0f, 0.1f);
    EXPECT_NEAR(camera->yaw, 50.0f + pull, 1e-4f);
    // Inside the range the yaw is clamped to it.
    camera->yaw = 40.0f;
    // 40 + 10 would be 50, but a yaw that starts inside stops at the limit. The soft pull is for
    // angles that are already outside, for example after a mode change with a narrower range.
    Look(camera, 0.0f, 10.0f, 0.1f);
    EXPECT_NEAR(camera->yaw, 45.0f, 1e-4f);
}

// --- modes and their selection --------------------------------------------------------------

constexpr const char* kModes = "trans {\n smooth { type = \"proportional\"; speed = 12 }\n"
                               " fast { type = \"linear\"; speed = 30 }\n}\n"
                               "modes {\n"
                               " walk { dist { center_value = 3; up_value = 4; down_value = 2; tran = \"smooth\" } }\n"
                               " aim {\n base { value = [0, 1, 0]; tran = \"smooth\";"
                               " tranList = [ { modeFrom = \"walk\"; tran = \"fast\" } ] }\n"
                               "  dist { center_value = 1; up_value = 1; down_value = 1; tran = \"smooth\";"
                               " tranList = [ { modeFrom = \"walk\"; tran = \"fast\" } ] }\n"
                               "  fov { value = 40; tran = \"smooth\" }\n"
                               "  maxVertAngle = 30; maxVertAngleDown = 60; maxHorAngle = 45 }\n"
                               " locator { statusPreset = \"anim_camloc\" }\n"
                               " interest { statusPreset = \"normal_itrc\"; itrc_dropViewAngles = true }\n"
                               "}\n";

TEST_F(PlrCamera, SwitchingModesTakesTheTransitionsFromThePreviousMode)
{
    plrCAMERA* camera = Camera(Desc(kModes));
    wsCAM_STATE_INFO& state = camera->GetStateInfo();
    // Does what the controller does in a frame: writes the wanted mode into the state and lets the
    // camera choose. No frame runs between the calls, so the transitions seen afterwards come from
    // the selection alone.
    auto select = [&](const char* mode) {
        state.requestedMode = dsSTRID(mode);
        camera->SelectMode();
    };
    // An unknown name leaves the camera in the default mode.
    select("nowhere");
    EXPECT_TRUE(camera->GetMode().name.EqualsText("default"));
    select("walk");
    select("aim");   // from walk: the "tranList" entries
    EXPECT_TRUE(camera->GetRig().GetPivotBlend()->GetName().EqualsText("fast"));
    EXPECT_TRUE(camera->GetRig().GetDistanceBlend()->GetName().EqualsText("fast"));
    // The field of view has no "tranList", so it uses its own "tran" even though the pivot and the
    // distance found an entry for "walk" in the same switch.
    EXPECT_TRUE(camera->GetFovTransition()->GetName().EqualsText("smooth"));
    EXPECT_EQ(camera->GetPitchUpLimit(), 30.0f);
    EXPECT_EQ(camera->GetPitchDownLimit(), 60.0f);
    EXPECT_EQ(camera->GetYawLimit(), 45.0f);
    EXPECT_EQ(camera->GetTargetFov(), 40.0f);
    // The detour over "default" changes the previous mode, so the next "aim" finds no entry for it
    // and falls back to "tran".
    select("walk");
    select("default");
    select("aim");   // from another mode: "tran"
    EXPECT_TRUE(camera->GetRig().GetPivotBlend()->GetName().EqualsText("smooth"));
    // The same mode again: only the pitch-dependent values are evaluated anew.
    select("walk");
    // The distance of "walk" runs from 3 at the centre to 4 at up; at pitch 45 that is 3.5.
    // Selecting the mode it is already in must still refresh this value, since the pitch changes
    // from frame to frame.
    camera->pitch = 45.0f;
    select("walk");
    EXPECT_FLOAT_EQ(camera->GetRig().GetTargetDistance(), 3.5f);
    EXPECT_TRUE(camera->GetRig().GetDistanceBlend()->GetName().EqualsText("smooth"));
    // An external mode wins over the requested one.
    camera->SetCamMode(dsSTRID("aim"));
    select("walk");
    EXPECT_TRUE(camera->GetMode().name.EqualsText("aim"));
}

// Asking for the mode the camera is in keeps what the switch into it set:
// the transitions chosen by the mode it came from, and that previous mode.
TEST_F(PlrCamera, AskingForTheCurrentModeAgainKeepsItsTransitions)
{
    plrCAMERA* camera = Camera(Desc(kModes));
    wsCAM_STATE_INFO& state = camera->GetStateInfo();
    state.requestedMode = dsSTRID("walk");
    camera->SelectMode();
    state.requestedMode = dsSTRID("aim");
    // The first pass is the real switch from "walk" and the other two repeat the request. If a
    // repeat counted as a switch, the previous mode would become "aim" itself and the transitions
    // would change to "smooth".
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        camera->SelectMode();
        EXPECT_TRUE(camera->GetPreviousModeName().EqualsText("walk"));
        EXPECT_TRUE(camera->GetRig().GetPivotBlend()->GetName().EqualsText("fast"));
        EXPECT_TRUE(camera->GetRig().GetDistanceBlend()->GetName().EqualsText("fast"));
        EXPECT_EQ(camera->GetTargetFov(), 40.0f);
        EXPECT_EQ(camera->GetPitchUpLimit(), 30.0f);
    }
}

// Leaving the animation locator's kind blends the view back at speed 1.2:
// over 1 / 1.2 s.
TEST_F(PlrCamera, LeavingTheLocatorKindBlendsBackOverFiveSixthsOfASecond)
{
    plrCAMERA* camera = Camera(Desc(kModes));
    wsCAM_STATE_INFO& state = camera->GetStateInfo();
    state.requestedMode = dsSTRID("locator");
    state.flags = wsCAM_STATE_LOCATOR;
    camera->SelectMode();
    ASSERT_EQ(state.kind, wsCAM_KIND_LOCATOR);
    // Ten seconds finish the blend of the entry, so the flags seen after the next selection belong
    // to the blend back.
    Frame(camera, 10.0f);   // the blend into the locator's kind ends
    ASSERT_FALSE(camera->GetFlags() & (plrCAM_ROT_BLEND | plrCAM_POS_BLEND));
    state.flags = 0;
    camera->SelectMode();
    ASSERT_EQ(state.kind, wsCAM_KIND_FREE);
    EXPECT_TRUE(camera->GetFlags() & plrCAM_ROT_BLEND);
    EXPECT_TRUE(camera->GetFlags() & plrCAM_POS_BLEND);
    // Progress is 1.2 x 0.4 = 0.48 after the first frame and 0.96 after the second, so both blends
    // are still running. The last 0.05 s brings it to 1.02 and ends them.
    Frame(camera, 0.4f);
    Frame(camera, 0.4f);
    EXPECT_TRUE(camera->GetFlags() & plrCAM_ROT_BLEND) << "0.8 s";
    EXPECT_TRUE(camera->GetFlags() & plrCAM_POS_BLEND) << "0.8 s";
    Frame(camera, 0.05f);
    EXPECT_FALSE(camera->GetFlags() & plrCAM_ROT_BLEND) << "0.85 s";
    EXPECT_FALSE(camera->GetFlags() & plrCAM_POS_BLEND) << "0.85 s";
}

TEST_F(PlrCamera, TheModeKindFollowsTheStatusPresetAndItsEntriesBlend)
{
    plrCAMERA* camera = Camera(Desc(kModes));
    wsCAM_STATE_INFO& state = camera->GetStateInfo();
    struct CASE {
        const char* mode;
        uint8_t flags;
        int32_t kind;
    };
    // "auto" prefers the locator, but not when the locator drives the root; then it takes the
    // interest if there is one and otherwise stays free. The presets of "locator" and "interest"
    // accept their own source and ignore the other.
    const CASE cases[] = {
        {"default", wsCAM_STATE_LOCATOR | wsCAM_STATE_INTEREST, wsCAM_KIND_LOCATOR},   // "auto" takes the locator
        {"default", wsCAM_STATE_LOCATOR | wsCAM_STATE_LOCATOR_ROOT | wsCAM_STATE_INTEREST, wsCAM_KIND_INTEREST},
        {"default", wsCAM_STATE_LOCATOR | wsCAM_STATE_LOCATOR_ROOT, wsCAM_KIND_FREE},
        {"locator", wsCAM_STATE_INTEREST, wsCAM_KIND_FREE},
        {"locator", wsCAM_STATE_LOCATOR, wsCAM_KIND_LOCATOR},
        {"interest", wsCAM_STATE_LOCATOR, wsCAM_KIND_FREE},
        {"interest", wsCAM_STATE_INTEREST, wsCAM_KIND_INTEREST},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        state.requestedMode = dsSTRID(c.mode);
        state.flags = c.flags;
        // Each row is treated as coming from the free kind, so the result does not depend on the
        // row before it.
        state.previousKind = wsCAM_KIND_FREE;
        camera->SelectMode();
        EXPECT_EQ(state.kind, c.kind);
        // The look angles are switched off in the locator kind alone, where the animation gives
        // the rotation; the other two kinds keep them.
        EXPECT_EQ((camera->GetFlags() & plrCAM_LOOK_ANGLES) != 0, c.kind != wsCAM_KIND_LOCATOR);
    }
    // Entering the interest mode drops the view angles and blends.
    state.previousKind = wsCAM_KIND_FREE;
    camera->yaw = camera->targetYaw = 70.0f;
    camera->SelectMode();
    EXPECT_EQ(camera->yaw, 0.0f);
    EXPECT_EQ(camera->targetYaw, 0.0f);
    EXPECT_TRUE(camera->GetFlags() & plrCAM_ROT_BLEND);
}

TEST_F(PlrCamera, AZeroGravityJumpTurnsTheUpFrameOnceWhenItsDelayRunsOut)
{
    plrCAMERA* camera = Camera(Desc(""));
    wsCAM_STATE_INFO& state = camera->GetStateInfo();
    m3dQUAT tilted;
    // A quarter turn about z takes the up axis (0, 1, 0) to (-1, 0, 0), which makes the turn easy
    // to recognise below.
    tilted.SetRotationZDeg(90.0f);
    m3dMATR transform;
    tilted.ToMatrix(transform);
    // The delay of 0.5 s is counted down by frames of 0.2 s: 0.3, 0.1, then below zero in the
    // third frame. The turn happens there and once only; the fourth frame shows the old up again
    // because the loop resets the frames.
    camera->SetExternalLookTransform(transform, 0.5f);
    // The locator flag alone would select the locator kind; together with the jump flag the kind
    // has to stay free.
    state.flags = wsCAM_STATE_ZERO_G_JUMP | wsCAM_STATE_LOCATOR;
    gsFRAME_STATE::SetFrameTime(0.2f);
    const m3dV up = camera->GetTargetUp();
    const m3dQUAT start = camera->GetRig().upFrame;
    for (int frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        // The world turn sets both frames: start each frame from the first.
        camera->GetRig().upFrame = camera->GetRig().targetUpFrame = start;
        camera->SelectMode();
        EXPECT_EQ(state.kind, wsCAM_KIND_FREE);
        // SelectMode's own UpdateUpFrame returns to the stored up in kind 0
        // outside the jump only; the jump keeps the turn.
        if (frame == 3)
            ExpectNear(camera->GetTargetUp(), {-1.0f, 0.0f, 0.0f});
        else
            ExpectNear(camera->GetTargetUp(), up);
    }
}

// --- the up frame under changing gravity ------------------------------------------------------

m3dV UpOf(const m3dQUAT& frame)
{
    // The world direction of the frame's own y axis. Tests compare this instead of the whole
    // rotation when the heading about the up axis does not matter.
    m3dV up;
    frame.Rotate({0.0f, 1.0f, 0.0f}, up);
    return up;
}

TEST_F(PlrCamera, OppositeGravityTurnsHalfWayRoundTheSideAxisAtSpeedTwo)
{
    plrCAMERA* camera = Camera(Desc(""));
    const m3dV gravity = {0.0f, 9.8f, 0.0f};
    // The new up is the opposite of gravity, normalised: gravity of 9.8 along +y gives (0, -1, 0).
    // The event also sets the turning speed to 2 and pauses the automatic aim for 3 seconds.
    camera->OnGravityChange(&gravity);
    ExpectNear(camera->GetTargetUp(), {0.0f, -1.0f, 0.0f});
    EXPECT_EQ(camera->GetUpSpeed(), 2.0f);
    EXPECT_EQ(camera->GetAimPauseTimer(), 3.0f);
    ExpectNear(camera->GetStoredUp(), {0.0f, -1.0f, 0.0f});
    // 0.1 s at 360 degrees a second is 36 degrees of the half turn, so y is cos 36 = 0.809. An x
    // of zero shows that the turn goes over the side axis and does not roll the view sideways.
    camera->GetRig().Update(0.1f);   // 2 x 180 degrees a second
    const m3dV up = UpOf(camera->GetRig().upFrame);
    EXPECT_NEAR(up.x, 0.0f, 1e-4f) << "about the side (x) axis";
    EXPECT_NEAR(up.y, std::cos(36.0f * 0.017453292f), 1e-3f);
}

TEST_F(PlrCamera, APlacementSetsTheFrameAndAZeroUpIsTheWorldsUp)
{
    plrCAMERA* camera = Camera(Desc(""));
    camera->yaw = 30.0f;
    // The arguments are position, direction and up. With an up of zero length the world's up is
    // used, and the direction becomes the frame's forward axis. The yaw of 30 is cleared because
    // it would otherwise be added on top of the new heading.
    camera->SetPosDir({1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    ExpectNear(camera->GetTargetUp(), {0.0f, 1.0f, 0.0f});
    ExpectNear(camera->GetStoredUp(), {0.0f, 1.0f, 0.0f});
    m3dV forward;
    camera->GetRig().upFrame.Rotate({0.0f, 0.0f, 1.0f}, forward);
    ExpectNear(forward, {1.0f, 0.0f, 0.0f});
    ExpectNear(camera->GetRig().focus, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(camera->yaw, 0.0f);
    // The reset flag tells the rig to take the new place at once instead of easing from the old
    // one.
    EXPECT_TRUE(camera->GetRig().flags & camRIG_RESET);
    // A wall's up.
    camera->SetPosDir({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -2.0f});
    ExpectNear(camera->GetStoredUp(), {0.0f, 0.0f, -1.0f});
}

TEST_F(PlrCamera, TheUpFrameFollowsTheInterestAndReturnsToTheStoredUpOnlyWhereAllowed)
{
    plrCAMERA* camera =
        Camera(Desc("modes {\n frozen { stopWorldRotation = true }\n follow { itrc_speedFollowView = 4 }\n}"));
    wsCAM_STATE_INFO& state = camera->GetStateInfo();

    // Kind 1: "RestoreUpVector"'s turn is overridden by the interest frame.
    camera->SetMode(dsSTRID("follow"));
    state.kind = wsCAM_KIND_INTEREST;
    m3dQUAT tilted;
    tilted.SetRotationZDeg(90.0f);
    tilted.ToMatrix(state.interestTransform);
    // Gives the up a target and a speed that the interest frame has to overrule: after the update
    // the target is the tilted frame's up and the speed is 4, from the mode's
    // itrc_speedFollowView.
    camera->SetUpVector({0.0f, 1.0f, 0.0f}, 3.0f);
    camera->UpdateUpFrame();
    ExpectNear(camera->GetTargetUp(), UpOf(tilted));
    EXPECT_EQ(camera->GetRig().GetUpTransition()->GetSpeed(), 4.0f);

    // Kind 0 turns back to the stored up at speed 2, unless in zero gravity.
    state.kind = wsCAM_KIND_FREE;
    // This moves the target up to x but does not change the stored one, which is still the world's
    // up from the start. That difference is what the return below works on.
    camera->SetUpVector({1.0f, 0.0f, 0.0f}, -1.0f);
    STRID_FLAGS flags;
    flags.ClearAll();
    flags.Set(fsmNAME_ID("wln").GetIndex());
    // The camera keeps the pointer and reads the flags when it updates, so the later ClearAll
    // takes effect without another call. The pointer is set to null before the local flags go out
    // of scope.
    camera->SetStateFlags(&flags);
    camera->UpdateUpFrame();
    ExpectNear(camera->GetTargetUp(), {1.0f, 0.0f, 0.0f});
    flags.ClearAll();
    camera->UpdateUpFrame();
    ExpectNear(camera->GetTargetUp(), {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(camera->GetUpSpeed(), 2.0f);
    camera->SetStateFlags(nullptr);

    // "stopWorldRotation": a gravity event stores its up, the frame holds
    // until a mode without the flag comes.
    camera->SetUpVector({0.0f, 1.0f, 0.0f}, -1.0f);
    camera->SetMode(dsSTRID("frozen"));
    const m3dV sideways = {-9.8f, 0.0f, 0.0f};
    // Gravity toward -x makes +x the new up. It is only remembered: the frame's target stays on
    // the world's up while "frozen" is active, and the first update in "default" turns to the
    // stored one at speed 2.
    camera->OnGravityChange(&sideways);
    ExpectNear(camera->GetStoredUp(), {1.0f, 0.0f, 0.0f});
    camera->UpdateUpFrame();
    ExpectNear(camera->GetTargetUp(), UpOf(camera->GetRig().upFrame));
    ExpectNear(camera->GetTargetUp(), {0.0f, 1.0f, 0.0f});
    camera->SetMode(dsSTRID("default"));
    camera->UpdateUpFrame();
    ExpectNear(camera->GetTargetUp(), {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(camera->GetUpSpeed(), 2.0f);
}

// --- the aim link -----------------------------------------------------------------------------

// A camera with the test's look input and look direction.
class AIM_CAMERA : public INPUT_CAMERA {
public:
    // The direction is written even when the result is false, so a caller has to go by the return
    // value.
    bool GetLookDirection(m3dV& out) const override
    {
        out = look;
        return hasLook;
    }
    m3dV look = {0.0f, 0.0f, 1.0f};
    bool hasLook = false;
};

// Each "aiming__set" record the owner's state machine hears.
struct AIM_LOG {
    // A plain static function, because the state machine calls its subscribers with an untyped
    // object and an untyped record. The record is copied into the log, so the tests can read it
    // after the event is over.
    static void Heard(void* self, void* data)
    {
        static_cast<AIM_LOG*>(self)->records.push_back(*static_cast<const aimEVENT_PARAM*>(data));
    }
    std::vector<aimEVENT_PARAM> records;
};

class PlrCameraAim : public PlrCamera {
protected:
    // The owner in these tests has a state machine and, in some, a weapon list, whose classes are
    // registered here. The two flag sets are cleared so that a test starts with no state active.
    void SetUp() override
    {
        PlrCamera::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(wpnRegisterListClasses());
        m_stateFlags.ClearAll();
        m_controllerFlags.ClearAll();
    }
    // An owner with a state machine (and a weapon list when asked) and its
    // camera, started, at the origin looking along +z.
    AIM_CAMERA* Aim(bool withList)
    {
        m_owner = StartEntity("entity", "player_1");
        // The state machine, and the weapon list when there is one, are attached before the camera
        // is created and initialised. The log subscribes right away and so hears the first aim
        // event that the camera sends.
        m_fsm = new propFSM();
        m_fsm->SetDesc(m_fsmDesc.Get());
        m_owner->GetContainer()->AppendPlain(m_fsm);
        m_fsm->Attach(m_owner, propCREATE_CONTEXT());
        m_fsm->Subscribe(plrGetNames().aimingSet, &AIM_LOG::Heard, &m_log);
        if (withList) {
            m_list = new wpnLIST();
            m_list->SetDesc(m_listDesc.Get());
            m_owner->GetContainer()->AppendPlain(m_list);
            m_list->Attach(m_owner, propCREATE_CONTEXT());
            // One active slot, "right_hand", empty: the current slot.
            WPN_SLOT_DESC hand;
            hand.name = dsSTRID("right_hand");
            hand.isActive = true;
            // The slots are taken from the list's description, so they are written there first and
            // ResetSlots then rebuilds the list from them. The other order would leave the list
            // without the slot.
            m_listDesc->GetParams().slots = {hand};
            m_list->ResetSlots();
        }
        auto* camera = new AIM_CAMERA();
        m_desc = Desc("");
        camera->SetDesc(m_desc.Get());
        m_owner->GetContainer()->AppendPlain(camera);
        camera->Attach(m_owner, propCREATE_CONTEXT());
        EXPECT_TRUE(camera->Init());
        camera->OnLevelStart();
        // The camera holds pointers to the fixture's two flag sets, so a test changes a state by
        // setting a bit, with no further call to the camera.
        camera->SetStateFlags(&m_stateFlags);
        camera->SetControllerFlags(&m_controllerFlags);
        return camera;
    }
    // The aim point the camera should send at distance and height.
    static m3dV Expected(const plrCAMERA_BASE* camera, float distance, float height)
    {
        // Builds the view rotation on its own, as the up frame times the angles, and goes from the
        // pivot along forward by the distance and along up by the height. It uses the camera's
        // current angles, so it has to be called after the PreUpdate under test.
        m3dQUAT angles;
        angles.SetEulerDeg(camera->pitch, camera->yaw, camera->roll, 1);
        m3dQUAT rotation;
        m3dQUAT::Mul(camera->GetRig().upFrame, angles, rotation);
        m3dV forward;
        m3dV up;
        rotation.Rotate({0.0f, 0.0f, 1.0f}, forward);
        rotation.Rotate({0.0f, 1.0f, 0.0f}, up);
        return camera->GetRig().GetPivotPoint() + forward * distance + up * height;
    }
    void PreUpdate(plrCAMERA_BASE* camera, float dt = 0.1f)
    {
        gsFRAME_STATE::SetFrameTime(dt);
        camera->PreUpdate();
    }

    dsREF_PTR<propFSM_DESC> m_fsmDesc{new propFSM_DESC()};
    dsREF_PTR<wpnLIST_DESC> m_listDesc{new wpnLIST_DESC()};
    propFSM* m_fsm = nullptr;
    wpnLIST* m_list = nullptr;
    AIM_LOG m_log;
    STRID_FLAGS m_stateFlags;
    STRID_FLAGS m_controllerFlags;
    dsREF_PTR<plrCAMERA_DESC> m_desc;
};

TEST_F(PlrCameraAim, TheAimPointLiesAheadOfThePivotByTheFlagsAndTheWeapon)
{
    AIM_CAMERA* camera = Aim(false);
    PreUpdate(camera);
    ASSERT_EQ(m_log.records.size(), 1u);
    // With no weapon list the aim lies 20 ahead of the pivot and at its height.
    ExpectNear(m_log.records[0].aimPoint, Expected(camera, 20.0f, 0.0f), 1e-3f);   // no weapon list
    EXPECT_EQ(m_log.records[0].flag1, 0);
    EXPECT_EQ(m_log.records[0].flag2, 0);

    m_stateFlags.Set(plrGetNames().zeroGravity.GetIndex());
    PreUpdate(camera);
    // In zero gravity the point is 50000 away. Floats of that size are about 0.004 apart, so the
    // tolerance is much wider here than for the near points.
    ExpectNear(m_log.records.back().aimPoint, Expected(camera, 50000.0f, 0.0f), 1e-1f);
    m_stateFlags.ClearAll();

    // The controller's aim point wins.
    camera->GetStateInfo().flags |= wsCAM_STATE_AIM_POINT;
    camera->GetStateInfo().aimPoint = {3.0f, 4.0f, 5.0f};
    PreUpdate(camera);
    ExpectNear(m_log.records.back().aimPoint, {3.0f, 4.0f, 5.0f});
    camera->GetStateInfo().flags = 0;

    // A locator mode sends nothing; so does a camera whose input is off.
    const size_t sent = m_log.records.size();
    camera->GetStateInfo().kind = wsCAM_KIND_LOCATOR;
    PreUpdate(camera);
    camera->GetStateInfo().kind = wsCAM_KIND_FREE;
    camera->StopCameraInterest();
    PreUpdate(camera);
    EXPECT_EQ(m_log.records.size(), sent);
}

TEST_F(PlrCameraAim, TheWeaponsCorrectionGivesTheDistanceAndTheHeightByPitch)
{
    AIM_CAMERA* camera = Aim(true);
    // The weapon lives on the stack and the list keeps a pointer to it, so the slot is emptied
    // before the test ends. An empty slot also gives the last case: 20, the distance without a
    // weapon.
    wpnWEAPON weapon;
    m_list->SetSlotWeapon(0, &weapon);
    float distance = 0.0f;
    float height = 1.0f;
    // A weapon without a correction gives 5, which differs both from the 20 of an empty hand and
    // from the corrected value below.
    camera->GetAimDistance(distance, height);   // a weapon that answers nothing
    EXPECT_EQ(distance, 5.0f);
    EXPECT_EQ(height, 0.0f);

    // The fourth number is the distance. The second and third are the heights at pitch -90 and 90,
    // reached in proportion: 30 degrees give 0.3 / 3 = 0.1, and -45 give half of -0.5. Past 90, as
    // at 120, the end value holds.
    weapon.SetCameraCorrection({0.0f, -0.5f, 0.3f, 7.0f});
    struct CASE {
        float pitch;
        float height;
    };
    for (const CASE& c : {CASE{30.0f, 0.1f}, CASE{-45.0f, -0.25f}, CASE{0.0f, 0.0f}, CASE{120.0f, 0.3f}}) {
        camera->pitch = c.pitch;
        camera->GetAimDistance(distance, height);
        EXPECT_EQ(distance, 7.0f);
        EXPECT_NEAR(height, c.height, 1e-5f) << c.pitch;
    }
    m_list->SetSlotWeapon(0, nullptr);
    camera->GetAimDistance(distance, height);
    EXPECT_EQ(distance, 20.0f);
}

TEST_F(PlrCameraAim, InCoverTheAimReachesTheCursorsHit)
{
    ASSERT_TRUE(plrRegisterCursor());
    AIM_CAMERA* camera = Aim(false);
    m_stateFlags.Set(plrGetNames().hideout.GetIndex());
    float distance = 0.0f;
    float height = 1.0f;
    // The cover flag alone changes nothing; without a cursor in the container the distance is the
    // usual 20.
    camera->GetAimDistance(distance, height);
    EXPECT_EQ(distance, 20.0f);   // no cursor
    EXPECT_EQ(height, 0.0f);

    auto* cursor = dynamic_cast<plrCURSOR*>(propCreateObject(propGetBrand()->FindDesc("plr_cursor")));
    ASSERT_NE(cursor, nullptr);
    dsREF_PTR<plrCURSOR_DESC> desc(new plrCURSOR_DESC());
    desc->ReadParams(psLOADER::Get()->ParseText(dsSTRING("d {\n}\n"), "x", "", "mem").GetSectionDef("d"), "t");
    cursor->SetDesc(desc.Get());
    m_owner->GetContainer()->AppendPlain(cursor);
    cursor->Attach(m_owner, propCREATE_CONTEXT());
    ASSERT_TRUE(cursor->Init());
    // Now the cursor is present and its ray meets nothing in the empty scene, so the distance is
    // the full length of the ray.
    camera->GetAimDistance(distance, height);
    EXPECT_FLOAT_EQ(distance, 500.0f);   // the sky: the end of the aim ray
    m_stateFlags.ClearAll();
}

TEST_F(PlrCameraAim, NoActionFreezesTheAimButNotTheAngles)
{
    AIM_CAMERA* camera = Aim(false);
    m_controllerFlags.Set(plrGetNames().noAction.GetIndex());
    // The input is not zero, so the yaw of 2 shows that the angles are still integrated while the
    // aim event is held back.
    camera->input = {0.0f, 2.0f, 0.0f};
    PreUpdate(camera);
    EXPECT_TRUE(m_log.records.empty());
    EXPECT_TRUE(camera->IsNoAction());
    EXPECT_NEAR(camera->yaw, 2.0f, 1e-5f);
    m_controllerFlags.ClearAll();
    PreUpdate(camera);
    EXPECT_EQ(m_log.records.size(), 1u);
    EXPECT_FALSE(camera->IsNoAction());
}

TEST_F(PlrCameraAim, TheDisaimedModeAimsAlongTheLookDirectionFromTheBody)
{
    AIM_CAMERA* camera = Aim(false);
    m_owner->GetInstance()->SetPosition({1.0f, 2.0f, 3.0f});
    // Aiming now needs a look direction of the body; as long as GetLookDirection returns false no
    // event is sent, instead of one with a stale or zero direction.
    camera->SetDisaimedCameraMode(true);
    PreUpdate(camera);   // no look direction: nothing
    EXPECT_TRUE(m_log.records.empty());
    camera->hasLook = true;
    camera->look = {1.0f, 0.0f, 0.0f};
    PreUpdate(camera);
    ASSERT_EQ(m_log.records.size(), 1u);
    // The point is the owner's position (1, 2, 3) raised by 1.8, plus 100 along the look
    // direction: 1 + 100 = 101 on x and 2 + 1.8 = 3.8 on y. The second flag marks the record as
    // coming from this mode.
    ExpectNear(m_log.records[0].aimPoint, {101.0f, 3.8f, 3.0f}, 1e-3f);
    EXPECT_EQ(m_log.records[0].flag2, 1);
    camera->look = {0.0f, 0.0f, 0.0f};   // does not normalise
    PreUpdate(camera);
    EXPECT_EQ(m_log.records.size(), 1u);
}

TEST_F(PlrCameraAim, TheOwnersMachinePlacesTheCameraAndTurnsItWithARide)
{
    AIM_CAMERA* camera = Aim(false);
    plrPOS_DIR placement;
    placement.position = {5.0f, 0.0f, 0.0f};
    placement.direction = {1.0f, 0.0f, 0.0f};
    placement.up = {0.0f, 0.0f, 0.0f};   // degenerate: the world's up
    camera->yaw = 30.0f;
    // The placement travels through the owner's state machine, so this also shows that the camera
    // subscribed to it. The result is the same as for a direct SetPosDir.
    m_fsm->Notify(plrGetNames().setPosDir, &placement);
    ExpectNear(camera->GetRig().focus, {5.0f, 0.0f, 0.0f});
    ExpectNear(camera->GetStoredUp(), {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(camera->yaw, 0.0f);

    cdtRIDE_PROCESSED ride;
    ride.riding = true;
    // A turn of 10 degrees about the camera's current up, so the whole rotation can go into the
    // yaw. It is added in the following PreUpdate, not while the event is being handled.
    ride.rotation.SetAxisAngleDeg(10.0f, UpOf(camera->GetRig().upFrame));
    m_fsm->Notify(cdtRideProcessedId(), &ride);
    PreUpdate(camera);
    EXPECT_NEAR(camera->yaw, 10.0f, 1e-3f);
    // The same rotation with riding off must not be added, so the yaw stays at 10 instead of going
    // to 20.
    ride.riding = false;
    m_fsm->Notify(cdtRideProcessedId(), &ride);
    PreUpdate(camera);
    EXPECT_NEAR(camera->yaw, 10.0f, 1e-3f);

    // A camera that ended hears nothing more.
    camera->Term();
    placement.position = {9.0f, 0.0f, 0.0f};
    m_fsm->Notify(plrGetNames().setPosDir, &placement);
    ExpectNear(camera->GetRig().focus, {5.0f, 0.0f, 0.0f});
}

// --- the scripted camera -----------------------------------------------------------------------

m3dV ForwardOf(const m3dQUAT& rotation)
{
    m3dV forward;
    rotation.Rotate({0.0f, 0.0f, 1.0f}, forward);
    return forward;
}

class PlrScriptedCamera : public PlrCamera {
protected:
    plrCAMERA* Start()
    {
        m_desc = Desc("");
        plrCAMERA* camera = Camera(m_desc);
        // One frame places the rig and the render camera, so the view that a script starts from or
        // returns to is a real one.
        Frame(camera, 0.1f);
        return camera;
    }
    // An instance at the point, turned by the rotation.
    objINSTANCE* Place(const char* name, const m3dV& at, const m3dQUAT* rotation = nullptr)
    {
        // A bare instance without an entity. That is enough for a scripted track or a look target,
        // unlike AttachCamera, which needs an entity to follow. The translation is in the fourth
        // row of the matrix and is written after the rotation.
        objINSTANCE* instance = NewInstance(name);
        m3dMATR matrix;
        if (rotation)
            rotation->ToMatrix(matrix);
        else
            matrix.SetIdentity();
        matrix.m[3][0] = at.x;
        matrix.m[3][1] = at.y;
        matrix.m[3][2] = at.z;
        instance->SetMatrix(matrix);
        return instance;
    }
    m3dV ViewForward() const
    {
        m3dV z;
        m_view->GetAxes(nullptr, nullptr, nullptr, &z);
        return z;
    }

    dsREF_PTR<plrCAMERA_DESC> m_desc;
};

TEST_F(PlrScriptedCamera, AnEmptyPositionTextLooksAtTheTargetFromWhereThePlayerIs)
{
    plrCAMERA* camera = Start();
    const m3dV eye = ViewPosition();
    // The target is behind the camera, so the view has to turn round completely; a view that was
    // left alone would be noticed at once.
    Place("target", eye + m3dV{0.0f, 0.0f, -10.0f});
    // A text that names no instance does nothing.
    camera->StartCamera("", "no_such_instance", -1.0f);
    EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK), 0u);

    // An empty position text means no position track: only the look flag is set and the eye stays
    // where the player's camera is.
    camera->StartCamera("", "target", -1.0f);
    EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK), plrCAM_LOOK_AT);
    Frame(camera, 0.1f);
    ExpectNear(ViewPosition(), eye);
    ExpectNear(ViewForward(), {0.0f, 0.0f, -1.0f});

    // After StopCamera both tracks are empty: two empty texts start nothing.
    camera->StopScriptedView(-1.0f, false);
    camera->StartCamera("", "", -1.0f);
    EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK), 0u);
}

TEST_F(PlrScriptedCamera, TheDefaultSpeedCutsToTheTrackAndBackAlongTheTracksDirection)
{
    plrCAMERA* camera = Start();
    Place("trk_pos", {10.0f, 2.0f, 0.0f});
    Place("trk_look", {13.0f, 2.0f, 3.0f});
    // A look text that does not parse leaves the position parsed but idle.
    camera->StartCamera("trk_pos", "no_such_instance", -1.0f);
    EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK), 0u);

    camera->StartCamera("trk_pos", "trk_look", -1.0f);
    EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK), plrCAM_LOOK_AT | plrCAM_POS_TRACK);
    EXPECT_FALSE(camera->GetFlags() & (plrCAM_POS_BLEND | plrCAM_ROT_BLEND)) << "a cut";
    Frame(camera, 0.1f);
    // The look point is 3 to the right of the track and 3 ahead of it, at the same height, so the
    // direction is 45 degrees between x and z and both components are the root of one half.
    const float h = std::sqrt(0.5f);
    ExpectNear(ViewPosition(), {10.0f, 2.0f, 0.0f});
    ExpectNear(ViewForward(), {h, 0.0f, h});

    // The default StopCamera cuts back; the angles continue from the track's
    // view (yaw 45).
    camera->StopScriptedView(-1.0f, false);
    // Neither a track nor a blend is left: the view is back under the player's control in the same
    // call. The yaw of 45 keeps the direction of the track, so there is no jump of the view in the
    // next frame.
    EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK | plrCAM_ROT_BLEND), 0u);
    EXPECT_NEAR(camera->yaw, 45.0f, 0.01f);
    EXPECT_NEAR(camera->pitch, 0.0f, 0.01f);
    EXPECT_EQ(camera->targetYaw, camera->yaw);
    Frame(camera, 0.1f);
    ExpectNear(ViewForward(), {h, 0.0f, h});
}

TEST_F(PlrScriptedCamera, StopCameraWithRestoreBlendsBackToTheViewBefore)
{
    plrCAMERA* camera = Start();
    camera->yaw = camera->targetYaw = -30.0f;
    Frame(camera, 0.1f);
    const m3dV before = ViewForward();
    Place("trk_pos", {0.0f, 3.0f, 5.0f});
    Place("trk_look", {0.0f, 3.0f, 15.0f});
    camera->StartCamera("trk_pos", "trk_look", -1.0f);
    Frame(camera, 0.1f);
    ExpectNear(ViewForward(), {0.0f, 0.0f, 1.0f});

    // With restore the angles go back to those saved at the start, at once, and the blend covers
    // the way there. At speed 2 it takes half a second.
    camera->StopScriptedView(2.0f, true);
    EXPECT_EQ(camera->yaw, -30.0f) << "the angles the player had";
    EXPECT_TRUE(camera->GetFlags() & plrCAM_ROT_BLEND);
    Frame(camera, 0.25f);   // half way: sin(pi/4) of the turn
    // The scalar product of two unit vectors can come out slightly above 1 through rounding, and
    // acos would then give NaN; the clamp prevents that. Expected are 30 x 0.707 = 21.2 degrees,
    // measured from the track's direction.
    const float turned = std::acos(std::clamp(m3dV::Dot(ViewForward(), {0.0f, 0.0f, 1.0f}), -1.0f, 1.0f));
    EXPECT_NEAR(turned * m3dRAD_TO_DEG, 30.0f * std::sqrt(0.5f), 0.5f);
    Frame(camera, 0.3f);
    ExpectNear(ViewForward(), before);
    EXPECT_FALSE(camera->GetFlags() & plrCAM_ROT_BLEND);
}

TEST_F(PlrScriptedCamera, AViewEndsAtTheModeSelectionAfterItsObjectIsGone)
{
    plrCAMERA* camera = Start();
    Place("trk_look", {0.0f, 0.0f, 10.0f});
    // A position track alone (no look text) keeps running.
    entENTITY* track = StartEntity("entity", "trk_pos");
    track->GetInstance()->SetPosition({0.0f, 2.0f, -4.0f});
    camera->StartCamera("trk_pos", "", -1.0f);
    camera->SelectMode();
    EXPECT_TRUE(camera->GetFlags() & plrCAM_POS_TRACK);
    // The position text is empty but the position track from the call before goes on; the look
    // track is added to it.
    camera->StartCamera("", "trk_look", -1.0f);
    camera->SelectMode();
    EXPECT_TRUE(camera->GetFlags() & plrCAM_POS_TRACK);

    iaMANAGER::Get().RemoveObject(track, nullptr);
    RunFrame();
    // The removal itself does not touch the camera; the next mode selection notices that the
    // object is gone. It ends the look track together with the position track, although the look
    // target still exists.
    camera->SelectMode();
    EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK), 0u);
    EXPECT_EQ(camera->roll, 0.0f);

    // A look-at target whose entity goes ends too.
    entENTITY* target = StartEntity("entity", "target_1");
    target->GetInstance()->SetPosition({5.0f, 0.0f, 5.0f});
    camera->StartCamera("", "target_1", -1.0f);
    camera->SelectMode();
    EXPECT_TRUE(camera->GetFlags() & plrCAM_LOOK_AT);
    iaMANAGER::Get().RemoveObject(target, nullptr);
    RunFrame();
    camera->SelectMode();
    EXPECT_FALSE(camera->GetFlags() & plrCAM_LOOK_AT);
}

TEST_F(PlrScriptedCamera, SetLookAtTurnsTheTargetsTowardThePoint)
{
    plrCAMERA* camera = Start();
    camera->yaw = camera->targetYaw = 20.0f;
    Frame(camera, 0.0f);
    // The targets are computed from the rig's position, so the test places its points relative to
    // that and not to the owner.
    const m3dV eye = camera->GetRig().position;
    struct CASE {
        const char* name;
        m3dV offset;
        float pitch, yaw;
    };
    // Pitch is positive looking down; straight up or down the yaw stays.
    const CASE cases[] = {
        {"ahead_right", {10.0f, 0.0f, 0.0f}, 0.0f, 90.0f},
        {"behind_below", {0.0f, -10.0f, -10.0f}, 45.0f, 180.0f},
        {"above", {0.0f, 7.0f, 0.0f}, -90.0f, 20.0f},
        {"below", {0.0f, -3.0f, 0.0f}, 90.0f, 20.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.name, eye + c.offset);
        camera->SetLookAt(c.name);
        EXPECT_NEAR(camera->targetPitch, c.pitch, 0.05f);
        // The difference is taken modulo a full turn, because 180 and -180 are the same heading
        // and either may come back.
        EXPECT_NEAR(std::remainder(camera->targetYaw - c.yaw, 360.0f), 0.0f, 0.05f);
        EXPECT_EQ(camera->targetRoll, 0.0f);
        EXPECT_EQ(camera->yaw, 20.0f) << "the angles move later";
    }
    // The angles reach the targets by the automatic movements.
    camera->SetLookAt("ahead_right");
    // Twelve seconds in small frames, long enough for the gradual movement to settle within a
    // hundredth of a degree.
    for (int frame = 0; frame < 120; ++frame)
        Frame(camera, 0.1f);
    EXPECT_NEAR(camera->yaw, 90.0f, 0.01f);
    EXPECT_NEAR(camera->pitch, 0.0f, 0.01f);
    // A point at the eye and a text naming nothing change nothing.
    Place("at_eye", camera->GetRig().position);
    camera->SetLookAt("at_eye");
    camera->SetLookAt("no_such_instance");
    EXPECT_NEAR(camera->targetYaw, 90.0f, 0.01f);
    EXPECT_TRUE(std::isfinite(camera->targetPitch));
}

TEST_F(PlrScriptedCamera, SetWorldByObjTurnsTheWorldAtOnceKeepingTheViewAndEasesTheRoll)
{
    plrCAMERA* camera = Start();
    camera->pitch = camera->targetPitch = 10.0f;
    camera->yaw = camera->targetYaw = 30.0f;
    Frame(camera, 0.0f);
    const m3dV before = ForwardOf(camera->GetRig().rotation);
    m3dQUAT tilt;
    tilt.SetRotationZDeg(40.0f);
    Place("slope", {1.0f, 0.0f, 0.0f}, &tilt);
    // An unknown name is refused before anything is turned, so the roll and the frame are as they
    // were.
    EXPECT_FALSE(camera->SetWorldByObj("no_such_instance", -1.0f));
    EXPECT_EQ(camera->roll, 0.0f);

    // At once: the up frame is the object's, the view keeps its direction,
    // the roll is 0 in the same frame.
    ASSERT_TRUE(camera->SetWorldByObj("slope", -1.0f));
    // The frame and its target are both set; with the target left behind, the rig would start
    // turning back in the next frame. The angles are recomputed in the new frame so that the view
    // direction stays the same.
    ExpectSameRotation(camera->GetRig().upFrame, tilt);
    ExpectSameRotation(camera->GetRig().targetUpFrame, tilt);
    EXPECT_EQ(camera->roll, 0.0f);
    EXPECT_EQ(camera->GetAimPauseTimer(), 0.0f);
    ExpectNear(ForwardOf(camera->GetRig().rotation), before);
    EXPECT_TRUE(camera->GetRig().flags & camRIG_RESET);
    Frame(camera, 0.0f);
    ExpectNear(ViewForward(), before, 1e-3f);

    // At speed 2: the frame turns at once, the view keeps all of its
    // rotation (a roll is left in the new frame), which then eases out.
    const m3dQUAT view = camera->GetRig().rotation;
    m3dQUAT back;
    back.SetRotationZDeg(-20.0f);
    Place("ramp", {0.0f, 0.0f, 0.0f}, &back);
    // The up frame goes from a tilt of 40 degrees to one of -20, about 60 degrees in between. With
    // a positive speed the view itself does not move, so this difference appears as roll, which
    // then fades toward 0.
    ASSERT_TRUE(camera->SetWorldByObj("ramp", 2.0f));
    ExpectSameRotation(camera->GetRig().upFrame, back);
    ExpectSameRotation(camera->GetRig().rotation, view);
    EXPECT_EQ(camera->GetAimPauseTimer(), 3.0f);
    const float residual = camera->roll;
    EXPECT_GT(std::fabs(residual), 30.0f);
    EXPECT_EQ(camera->targetRoll, 0.0f);
    Frame(camera, 0.1f);
    // Speed 2 over 0.1 s takes away a fifth of the roll. Sixty more frames leave 0.8 to the power
    // of 60, about a millionth of it, which is well within the tolerance.
    EXPECT_NEAR(camera->roll, residual * 0.8f, 0.01f) << "proportional at speed 2";
    for (int frame = 0; frame < 60; ++frame)
        Frame(camera, 0.1f);
    EXPECT_NEAR(camera->roll, 0.0f, 0.01f);
}

TEST_F(PlrScriptedCamera, TheScriptFunctionsNeedTheirArgumentsAndReachTheCamera)
{
    plrCAMERA* camera = Start();
    Place("trk_pos", {0.0f, 1.0f, 0.0f});
    Place("trk_look", {0.0f, 1.0f, 5.0f});
    const sslCLASS_REF cls = sslGetSystem()->CreateClass(sslCLASS_REF());
    ASSERT_EQ(m_desc->RegisterNatives(cls), 1);
    // The script object is created for the owner's container, which is where the natives find the
    // camera they act on.
    const sslOBJ_REF script = sslGetSystem()->CreateObject(cls, "cam", m_owner->GetContainer());
    ASSERT_FALSE(script.IsNull());
    // By index: the arguments reach the function as given.
    const auto call = [&](const char* name, std::vector<dsDATA> arguments) {
        // The function is looked up by name and called by its index. The return value tells
        // whether the call was accepted, not what the native itself returned.
        dsDATA result;
        return script.CallFuncByIdx(cls.FindMember(dsSTRID(name)), arguments.data(), int(arguments.size()), &result)
            .IsOk();
    };
    const dsDATA pos = dsDATA::FromString(dsSTRING("trk_pos"));
    const dsDATA look = dsDATA::FromString(dsSTRING("trk_look"));

    // Too few arguments (fewer than the parameters without a default): the
    // call is refused and the camera never called. One row per native that
    // needs arguments.
    m3dQUAT identity;
    identity.SetIdentity();
    const dsDATA one = dsDATA::FromFloat(1.0f);
    const dsDATA name = dsDATA::FromString(dsSTRING("a"));
    struct CASE {
        const char* name;
        std::vector<dsDATA> arguments;
    };
    const CASE few[] = {
        {"StartShakeCamera", {}},      {"StartShakeCameraTimed", {name, name, one, one}},
        {"StartCamera", {pos}},        {"SetLookAt", {}},
        {"SetCameraActive", {}},       {"SetCamMode", {}},
        {"AttachCamera", {}},          {"SetFovScale", {}},
        {"SetDisaimedCameraMode", {}}, {"SetWorldByObj", {pos}},
        {"ShakeCamera", {one, one}},
    };
    // Both settings are moved away from their defaults first. A refused call that still reached
    // the camera with empty arguments would clear the mode or the disaimed state, and the loop
    // would see it.
    camera->SetCamMode(dsSTRID("walk"));
    camera->SetDisaimedCameraMode(true);
    for (const CASE& c : few) {
        SCOPED_TRACE(c.name);
        // Each row is refused, and the checks below go over the state that the natives would have
        // changed: tracks, up frame, shakes, activity, mode, scale and followed entity.
        EXPECT_FALSE(call(c.name, c.arguments));
        EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK | plrCAM_YAW_CORRECTION), 0u);
        ExpectSameRotation(camera->GetRig().upFrame, identity);
        EXPECT_EQ(camera->GetShakeManager().GetPresetCount(), 0);
        EXPECT_TRUE(camera->IsCameraActive());
        EXPECT_EQ(camera->GetExternalMode(), dsSTRID("walk"));
        EXPECT_EQ(camera->GetTargetFovScale(), 1.0f);
        EXPECT_TRUE(camera->IsDisaimed());
        EXPECT_EQ(camera->GetFollowedEntity(), m_owner);
    }
    camera->SetDisaimedCameraMode(false);
    EXPECT_TRUE(call("SetFovScale", {dsDATA::FromFloat(0.5f)}));
    EXPECT_EQ(camera->GetTargetFovScale(), 0.5f);

    // Without the third argument the default speed applies, a cut. The later call passes 2 and
    // leaves a position blend running, which shows that the optional argument arrives.
    call("StartCamera", {pos, look});
    EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK), plrCAM_LOOK_AT | plrCAM_POS_TRACK);
    call("StopCamera", {});
    EXPECT_EQ(camera->GetFlags() & (plrCAM_LOOK_AT | plrCAM_POS_TRACK), 0u);
    call("StartCamera", {pos, look, dsDATA::FromFloat(2.0f)});
    EXPECT_TRUE(camera->GetFlags() & plrCAM_POS_BLEND);
    call("StopCamera", {dsDATA::FromFloat(-1.0f), dsDATA(true)});
    EXPECT_FALSE(camera->GetFlags() & plrCAM_POS_TRACK);
    call("SetLookAt", {look});
    EXPECT_TRUE(camera->GetFlags() & plrCAM_YAW_CORRECTION);
    call("SetWorldByObj", {pos, dsDATA::FromFloat(2.0f)});
    EXPECT_EQ(camera->GetAimPauseTimer(), 3.0f);
    // Called without arguments, the native uses its own default speed of 3, different from the 2
    // of the automatic return.
    call("RestoreUpVector", {});
    EXPECT_EQ(camera->GetUpSpeed(), 3.0f);
}

}   // namespace
