/*
 * Checks mirror, texture and portal surfaces and the system that lists them, with simple quads and
 * cameras in place of a level. The fixture starts the data runtime and the actor manager, lets the
 * mirror start-up create the system, and destroys the test's nodes only after the system has gone.
 * Tests add surfaces, then either call UpdateVisibility on one surface or run SetupViews, which
 * sorts the list and gives active surfaces a slot in a view list. A surface the system accepts
 * belongs to it until RemoveSurface hands it back; a refused one stays with the caller.
 */
#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/rend_driver.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gsr_mirror_surface.h"
#include "engine/render/gsr_mirror_sys.h"
#include "engine/render/gsr_startup.h"
#include "engine/video/txm_texture.h"
#include "tests/support/data_runtime.h"

namespace {

// A square of side 2 about centre in the plane spanned by u and v; its
// faces wound so that their normal is u x v.
m3dOBJECT* MakeQuad(const char* name, const m3dV& centre, const m3dV& u, const m3dV& v)
{
    // The corners go round the quad as -u-v, +u-v, +u+v, -u+v. Face 0, 1, 2 has the edges 2u and
    // 2u + 2v, whose cross product is 4(u x v), so swapping u and v turns the mirror to face the
    // other way.
    m3dOBJECT* node = m3dOBJECT::Create();
    node->CreateGeometry();
    node->SetName(name);
    node->ResizePositions(4);
    node->ResizeFaces(2);
    const m3dV corners[4] = {centre - u - v, centre + u - v, centre + u + v, centre - u + v};
    for (int32_t i = 0; i < 4; ++i)
        node->SetVertex(i, corners[i]);
    const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t c = 0; c < 3; ++c)
            node->SetFaceVertexIndex(f, c, faces[f][c]);
    // The box is taken from the vertices as they stand, so this has to follow the loop that sets
    // them.
    node->ComputeLocalBox(nullptr);
    return node;
}

// A wall mirror in the plane z = 10 facing the origin (normal (0, 0, -1)).
m3dOBJECT* WallQuad(const char* name = "wall")
{
    // (0, 1, 0) x (1, 0, 0) = (0, 0, -1): with u up and v to the right the wall looks back at a
    // camera at the origin.
    return MakeQuad(name, {0.0f, 0.0f, 10.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
}

m3dCAMERA CameraAt(const m3dV& position, const m3dV& direction)
{
    m3dCAMERA camera;
    camera.SetPositionV(position);
    camera.SetDirection(direction);
    // Built last, once position and direction are set; a camera moved afterwards would need its
    // frustum built again.
    camera.BuildFrustum();
    return camera;
}

class MirrorSysTest : public ::testing::Test {
protected:
    // The order matters: the actor classes need the manager, and gsInitMirrors creates the system
    // as an actor of a registered class. The frame counter is global and a test may leave it at
    // another value, so each test starts again from 0.
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_render_mirrors"));
        iaMANAGER::Get().Init();
        ASSERT_TRUE(iaRegisterActorClasses());
        ASSERT_TRUE(gsInitMirrors());
        m_system = gsrGetMirrorSys();
        ASSERT_NE(m_system, nullptr);
        gsFRAME_STATE::SetFrameCounter(0);
    }
    // Surfaces point at the nodes, so the nodes go last. Before that the mirror system is shut
    // down and the manager emptied, its queues included, with NextFrame run to finish the removal.
    void TearDown() override
    {
        gsShutdownMirrors();
        iaMANAGER& manager = iaMANAGER::Get();
        manager.RemoveAll();
        manager.ClearQueues();
        manager.NextFrame();
        for (m3dOBJECT* node : m_nodes)
            m3dOBJECT::Destroy(node);
    }

    // Hands the node to the fixture, which destroys it in TearDown, and returns it so that the
    // call can be nested. Surfaces never own their nodes here, so a test may delete a surface and
    // leave its node alone.
    m3dOBJECT* Keep(m3dOBJECT* node)
    {
        m_nodes.push_back(node);
        return node;
    }
    // A mirror over the node, listed in the system.
    gsrMIRROR* AddMirror(m3dOBJECT* node)
    {
        // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions
        // returning void. The mirror belongs to the system after AddSurface.
        auto* mirror = new gsrMIRROR;
        EXPECT_TRUE(mirror->ReadParams(Keep(node), psSECTION()));
        EXPECT_TRUE(m_system->AddSurface(mirror));
        return mirror;
    }

    gsrMIRROR_SYS* m_system = nullptr;   // the actor manager destroys it
    // Every node passed through Keep, once each: a node kept twice would be destroyed twice.
    std::vector<m3dOBJECT*> m_nodes;
    rendVIEW_LIST m_views;
};

}   // namespace

TEST_F(MirrorSysTest, StartUpMakesOneNamedActorOfPriority70)
{
    EXPECT_STREQ(m_system->GetName().CStr(), "mirror_sys");
    EXPECT_EQ(m_system->GetUpdatePriority(), 70);
    EXPECT_TRUE(m_system->GetFlags() & iaFLAG_STARTED);
    EXPECT_EQ(m_system->GetCount(), 0);
}

TEST_F(MirrorSysTest, AFullListRefusesAnotherSurface)
{
    // Keeps the pointers in the order added, so that single surfaces can be taken out and offered
    // again below; the system owns them.
    std::vector<gsrMIRROR_SURFACE*> added;
    for (int32_t i = 0; i < gsrMIRROR_SYS::MAX_SURFACES; ++i) {
        added.push_back(new gsrMIRROR);
        ASSERT_TRUE(m_system->AddSurface(added.back()));
    }
    auto* extra = new gsrMIRROR;
    EXPECT_FALSE(m_system->AddSurface(extra));
    EXPECT_EQ(m_system->GetCount(), gsrMIRROR_SYS::MAX_SURFACES);
    delete extra;   // refused: still the caller's
    // A surface already listed or null is refused as well.
    m_system->RemoveSurface(added[0]);
    // Removing added[0] has left one place free, so these two refusals cannot come from a full
    // list. The last call takes that place, which also gives added[0] back to the system.
    EXPECT_FALSE(m_system->AddSurface(added[1]));
    EXPECT_FALSE(m_system->AddSurface(nullptr));
    EXPECT_TRUE(m_system->AddSurface(added[0]));
}

TEST_F(MirrorSysTest, SetMirrorStateFindsTheFirstSurfaceHoldingTheName)
{
    // Both mirrors carry the same name, taken from their nodes, so only list order can decide
    // which one a state change reaches.
    gsrMIRROR* first = AddMirror(WallQuad("glass"));
    gsrMIRROR* second = AddMirror(WallQuad("glass"));
    const m3dCAMERA camera = CameraAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    first->UpdateVisibility(camera, true);
    second->UpdateVisibility(camera, true);
    // Both must be active beforehand, or the count of 1 further down would not show that exactly
    // one was switched off.
    ASSERT_EQ(m_system->CountActive(), 2);

    // Through the script function, as a level script calls it.
    const sslOBJ_REF& script = m_system->GetSslObj();
    ASSERT_FALSE(script.IsNull());
    dsDATA arguments[2] = {dsDATA::FromString(dsSTRING("glass")), dsDATA::FromString(dsSTRING("disable"))};
    dsDATA result;
    EXPECT_EQ(script.CallFuncByName(dsSTRID("SetMirrorState"), arguments, 2, &result).code, 0);
    EXPECT_EQ(first->GetState(), gsrMIRROR_STATE_DISABLE);
    EXPECT_EQ(second->GetState(), gsrMIRROR_STATE_DEFAULT);
    // No UpdateVisibility runs between the script call and this check: disabling takes a surface
    // out of the active ones at once, not at the next frame.
    EXPECT_FALSE(first->IsActive());
    EXPECT_EQ(m_system->CountActive(), 1);

    // Unknown state texts and names change nothing; names match exactly.
    struct CASE {
        const char* name;
        const char* state;
    };
    // "Disable" and "Glass" differ from valid texts only in case. The first mirror is already
    // disabled, so an "update off" wrongly applied to it would show as a changed state.
    for (const CASE& c : {CASE{"glass", "update sometimes"}, CASE{"glass", "Disable"}, CASE{"Glass", "update off"},
                          CASE{"nothing", "update off"}, CASE{"", "update off"}}) {
        EXPECT_FALSE(m_system->SetMirrorState(c.name, c.state)) << c.name << " / " << c.state;
        EXPECT_EQ(first->GetState(), gsrMIRROR_STATE_DISABLE);
    }
    EXPECT_TRUE(m_system->SetMirrorState("glass", "update rare"));
    EXPECT_EQ(first->GetState(), gsrMIRROR_STATE_RARE);
}

TEST_F(MirrorSysTest, AMirrorSeenFromItsBackIsCulledUnlessDoubleSided)
{
    // The plane is z = 10 with normal (0, 0, -1). The front camera's signed distance is (0 - 10) *
    // -1 = 10, the back camera's (20 - 10) * -1 = -10, so the second one stands behind the mirror.
    gsrMIRROR* mirror = AddMirror(WallQuad());
    mirror->ComputePlane();
    EXPECT_NEAR(mirror->GetNormal().z, -1.0f, 1e-5f);
    EXPECT_NEAR(mirror->GetCentre().z, 10.0f, 1e-5f);

    const m3dCAMERA front = CameraAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    const m3dCAMERA back = CameraAt({0.0f, 0.0f, 20.0f}, {0.0f, 0.0f, -1.0f});
    mirror->UpdateVisibility(front, true);
    EXPECT_EQ(mirror->GetFlags() & (gsrSURF_OUTSIDE | gsrSURF_BACK | gsrSURF_BEHIND), 0u);
    EXPECT_TRUE(mirror->IsActive());

    mirror->UpdateVisibility(back, true);
    EXPECT_TRUE(mirror->GetFlags() & gsrSURF_BEHIND);
    EXPECT_TRUE(mirror->GetFlags() & gsrSURF_BACK);
    EXPECT_FALSE(mirror->IsActive());

    // The flag belongs to the object, not the surface, and is read at the next UpdateVisibility.
    // BEHIND still tells on which side the camera is; only BACK, which culls, depends on the flag.
    mirror->GetObject(0)->flags |= gsrOBJ_DOUBLE_SIDED;
    mirror->UpdateVisibility(back, true);
    EXPECT_TRUE(mirror->GetFlags() & gsrSURF_BEHIND);
    EXPECT_FALSE(mirror->GetFlags() & gsrSURF_BACK);
    EXPECT_TRUE(mirror->IsActive());

    // Looking away from it: outside the frustum.
    mirror->UpdateVisibility(CameraAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}), true);
    EXPECT_TRUE(mirror->GetFlags() & gsrSURF_OUTSIDE);
}

TEST_F(MirrorSysTest, BeyondDistEndOffAMirrorIsOpaqueAndGetsNoView)
{
    // The first camera is 40 from the plane, past 25, so the fade is 0. The second is 17 away,
    // which puts the fade near (25 - 17) / (25 - 10) = 0.53, measured straight to the plane.
    gsrMIRROR* mirror = AddMirror(WallQuad());
    // Straight on (angle scale 1): the fade runs from 1 at distBegOff to
    // 0 at distEndOff (10 and 25) from the mirror's bounds.
    m_system->SetupViews(CameraAt({0.0f, 0.0f, -30.0f}, {0.0f, 0.0f, 1.0f}), m_views);
    EXPECT_TRUE(mirror->GetFlags() & gsrSURF_SKIP);
    EXPECT_EQ(mirror->fade, 0.0f);
    // A slot is an index into the view list, and -1 means the surface got no view this time.
    EXPECT_EQ(mirror->cameraSlot, -1);
    EXPECT_EQ(m_views.count, 0);
    mirror->DrawSurface(nullptr, true);
    // The alpha is the top byte of the colour. Fade 0 gives 255, fade 1 the mirror's transparency,
    // and values between lie strictly between the two.
    EXPECT_EQ(mirror->GetObject(0)->geom->constantColor >> 24, 255u);

    // Nearer: a fade between, the alpha between the transparency and 255.
    m_system->SetupViews(CameraAt({0.0f, 0.0f, -7.0f}, {0.0f, 0.0f, 1.0f}), m_views);
    EXPECT_FALSE(mirror->GetFlags() & gsrSURF_SKIP);
    EXPECT_GT(mirror->fade, 0.0f);
    EXPECT_LT(mirror->fade, 1.0f);
    EXPECT_EQ(mirror->cameraSlot, 0);
    EXPECT_EQ(m_views.count, 1);
    mirror->DrawSurface(nullptr, true);
    const uint32_t alpha = mirror->GetObject(0)->geom->constantColor >> 24;
    EXPECT_GT(alpha, uint32_t(mirror->GetTransparency()));
    EXPECT_LT(alpha, 255u);
    // Within distBegOff the full fade: the transparency itself.
    mirror->fade = 1.0f;
    EXPECT_EQ(mirror->AlphaFor(true), mirror->GetTransparency());
    // With false the result is opaque even at full fade.
    EXPECT_EQ(mirror->AlphaFor(false), 255);
}

TEST_F(MirrorSysTest, FloorAndCeilingMirrorsGetSlotFlags48AndWallMirrors16)
{
    // The normal is u x v, so its y part tells how level a mirror lies: 1 for the floor, -1 for
    // the ceiling, 0 for the wall, -0.342 at 20 degrees and -0.643 at 40. The change from 16 to 48
    // thus falls somewhere between 0.342 and 0.643 in size, whatever the sign.
    struct CASE {
        const char* what;
        m3dV centre, u, v, eye, look;
        uint32_t slotFlags;
    };
    const CASE cases[] = {
        {"floor", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 5, -5}, {0, -1, 1}, 48u},
        {"ceiling", {0, 5, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -5}, {0, 1, 1}, 48u},
        {"wall", {0, 0, 10}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, 16u},
        {"tilted 20 degrees", {0, 0, 10}, {0, 0.940f, -0.342f}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, 16u},
        {"tilted 40 degrees", {0, 0, 10}, {0, 0.766f, -0.643f}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, 48u},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each case, so that the mirror's view is views[0].
        rendVIEW_LIST views;
        gsrMIRROR* mirror = AddMirror(MakeQuad(c.what, c.centre, c.u, c.v));
        m_system->SetupViews(CameraAt(c.eye, c.look), views);
        ASSERT_EQ(mirror->cameraSlot, 0);
        EXPECT_EQ(views.views[0].flags, c.slotFlags);
        // The view's camera is the game camera reflected in the plane.
        const m3dV eye = views.views[0].camera.GetPosition();
        // Reflection keeps the distance to the plane and turns its sign. For the wall, the eye at
        // the origin gives 10 and the reflected eye at z = 20 gives -10.
        const float before = m3dV::Dot(c.eye - mirror->GetCentre(), mirror->GetNormal());
        const float after = m3dV::Dot(eye - mirror->GetCentre(), mirror->GetNormal());
        EXPECT_NEAR(after, -before, 1e-3f);
        // Taken out before the next case, which expects its own mirror in slot 0. RemoveSurface
        // does not delete, so the test does.
        m_system->RemoveSurface(mirror);
        delete mirror;
    }
}

TEST_F(MirrorSysTest, RenderToTextureUpdateStates)
{
    // A local, so the surface that points at it is removed and deleted at the end of the test and
    // not left for TearDown.
    txmTEXTURE target("mirror_target");
    auto* surface = new gsrTEXTURE_SURFACE(1, 2, "capture");
    ASSERT_TRUE(surface->ReadParams(Keep(WallQuad()), psSECTION()));
    surface->SetPlane({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f});
    ASSERT_TRUE(m_system->AddSurface(surface));
    const m3dCAMERA seeing = CameraAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    const m3dCAMERA away = CameraAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});

    // Without its texture it is never ready.
    surface->UpdateVisibility(seeing, true);
    EXPECT_FALSE(surface->IsActive());
    surface->SetTarget(&target);
    surface->UpdateVisibility(seeing, true);
    EXPECT_TRUE(surface->IsActive());
    uint32_t slotFlags = 0;
    surface->MakeCamera(seeing, surface->camera, slotFlags);
    // MakeCamera returns these flags through its last argument; they differ from the 16 and 48 of
    // plain mirrors.
    EXPECT_EQ(slotFlags, 27u);

    // "update rare": once an image exists, only frames that are multiples
    // of 3 render.
    surface->EndTarget(nullptr);
    // EndTarget marks the image as rendered. Without that mark "update rare" would not yet hold
    // frames back, and the loop below would find other frames active.
    ASSERT_TRUE(surface->GetFlags() & gsrSURF_RENDERED);
    EXPECT_TRUE(m_system->SetMirrorState("wall", "update rare"));
    // Frames 0, 3 and 6 are active; 1, 2, 4 and 5 keep the image already there.
    for (int32_t frame = 0; frame < 7; ++frame) {
        gsFRAME_STATE::SetFrameCounter(frame);
        surface->UpdateVisibility(seeing, true);
        EXPECT_EQ(surface->IsActive(), frame % 3 == 0) << "frame " << frame;
    }

    // "update off": never renders again, and keeps its image out of view.
    EXPECT_TRUE(m_system->SetMirrorState("wall", "update off"));
    // The counter still stands at 6, a frame on which "update rare" would render, so only the new
    // state can make the surface inactive.
    surface->UpdateVisibility(seeing, true);
    EXPECT_FALSE(surface->IsActive());
    surface->UpdateVisibility(away, true);
    EXPECT_TRUE(surface->GetFlags() & gsrSURF_RENDERED);
    // "update norm" renders every frame; leaving the view drops the image.
    EXPECT_TRUE(m_system->SetMirrorState("wall", "update norm"));
    // Frame 1 is no multiple of 3, so being active here shows that the rare rule no longer
    // applies.
    gsFRAME_STATE::SetFrameCounter(1);
    surface->UpdateVisibility(seeing, true);
    EXPECT_TRUE(surface->IsActive());
    surface->UpdateVisibility(away, true);
    EXPECT_FALSE(surface->GetFlags() & gsrSURF_RENDERED);
    m_system->RemoveSurface(surface);
    delete surface;
}

TEST_F(MirrorSysTest, APortalWithoutItsLensIsNeverActive)
{
    auto* portal = new gsrPORTAL;
    ASSERT_TRUE(portal->ReadParams(Keep(WallQuad()), psSECTION()));
    ASSERT_TRUE(m_system->AddSurface(portal));
    m_system->SetupViews(CameraAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}), m_views);
    // The camera looks straight at the portal, so this flag comes from the lens being absent, not
    // from the view.
    EXPECT_TRUE(portal->GetFlags() & gsrSURF_OUTSIDE);
    EXPECT_EQ(portal->cameraSlot, -1);
    EXPECT_EQ(m_views.count, 0);

    // With a lens 100 to the right looking along +x, the view looks out of
    // the lens as the camera looks into the portal.
    m3dOBJECT* lens = Keep(m3dOBJECT::Create());
    // Rows 0 and 2 hold the x axis and the forward axis, row 3 the position. The y row stays (0,
    // 1, 0), and x cross y gives (1, 0, 0), the forward row, so the matrix remains a pure rotation
    // plus a move.
    m3dMATR placement;
    placement.SetIdentity();
    placement.m[0][0] = 0.0f, placement.m[0][2] = -1.0f;   // x axis (0, 0, -1)
    placement.m[2][0] = 1.0f, placement.m[2][2] = 0.0f;    // forward (1, 0, 0)
    placement.m[3][0] = 100.0f;
    lens->SetWorldPlacement(placement, false);
    // Brings the world matrix up to date before SetupViews uses the lens.
    lens->UpdateWorldMatrix();
    portal->SetLens(lens);
    m_system->SetupViews(CameraAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}), m_views);
    ASSERT_EQ(portal->cameraSlot, 0);
    EXPECT_EQ(m_views.views[0].flags, 16u);
    const m3dCAMERA& view = m_views.views[0].camera;
    EXPECT_NEAR(view.GetDirection().x, 1.0f, 1e-4f);
    // The camera is 10 before the portal along its look direction, so the view stands 10 before
    // the lens along +x: 100 - 10 = 90.
    EXPECT_NEAR(view.GetPosition().x, 90.0f, 1e-3f);   // 10 before the lens, as the camera before the portal
}

TEST_F(MirrorSysTest, SetupSortsByPriorityThenDepthAndMarksTheLastActive)
{
    // Added first although it is deeper, 20 against 10, so the order checked below can only come
    // from the sort. Both have the same priority, which leaves depth to decide.
    gsrMIRROR* far = AddMirror(MakeQuad("far", {0, 0, 20}, {0, 1, 0}, {1, 0, 0}));
    gsrMIRROR* near = AddMirror(WallQuad("near"));
    // Well past both depths, so that neither mirror is skipped for its distance.
    far->distEndOff = near->distEndOff = 100.0f;
    m_system->SetupViews(CameraAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}), m_views);
    ASSERT_EQ(m_system->GetCount(), 2);
    EXPECT_EQ(m_system->GetSurface(0), near);
    EXPECT_EQ(m_system->GetSurface(1), far);
    EXPECT_FALSE(near->GetFlags() & gsrSURF_LAST_ACTIVE);
    EXPECT_TRUE(far->GetFlags() & gsrSURF_LAST_ACTIVE);
    EXPECT_EQ(m_views.count, 2);

    // The views are rendered once and their slots forgotten.
    m_system->RenderViews(-1, m_views, nullptr);
    // The slots are valid only between SetupViews and RenderViews; the surfaces themselves stay
    // listed.
    EXPECT_EQ(near->cameraSlot, -1);
    EXPECT_EQ(far->cameraSlot, -1);
    EXPECT_EQ(m_system->GetCount(), 2);
}

TEST_F(MirrorSysTest, RemovingTheLastObjectDeletesTheSurface)
{
    m3dOBJECT* a = Keep(WallQuad("a"));
    m3dOBJECT* b = Keep(WallQuad("b"));
    auto* mirror = new gsrMIRROR;
    ASSERT_TRUE(mirror->ReadParams(a, psSECTION()));
    mirror->AddObject(b);
    EXPECT_TRUE(a->flags & gsrOBJ_SURFACE_MARK);
    ASSERT_TRUE(m_system->AddSurface(mirror));
    EXPECT_EQ(m_system->FindSurfaceOfObject(b), mirror);
    // The mirror still holds b after this call and lives on. Taking b out as well makes the system
    // delete it, so the pointer must not be used after that, nor deleted by the test.
    m_system->RemoveObject(a);
    EXPECT_EQ(m_system->GetCount(), 1);
    m_system->RemoveObject(b);
    EXPECT_EQ(m_system->GetCount(), 0);
    EXPECT_EQ(m_system->FindSurfaceOfObject(b), nullptr);
}

TEST_F(MirrorSysTest, CreateSurfacesReadsTheMirrorAndPortalSections)
{
    objINSTANCE instance;
    instance.SetName("hall_mirror");
    instance.root = Keep(WallQuad("glass"));
    instance.root->instance = &instance;
    psSECTION mirror;
    mirror.SetValue("priority", dsMakeIntData(3));
    mirror.SetValue("distEndOff", dsDATA::FromFloat(40.0f));
    mirror.SetValue("isClipping", dsMakeIntData(1));
    psSECTION params;
    params.SetValue("MIRROR", dsDataFromSection(mirror));
    instance.SetParams(params);
    EXPECT_EQ(m_system->CreateSurfaces(&instance), 1);
    ASSERT_EQ(m_system->GetCount(), 1);
    auto* made = dynamic_cast<gsrMIRROR*>(m_system->GetSurface(0));
    ASSERT_NE(made, nullptr);
    // The name comes from the instance, not from its node "glass".
    EXPECT_STREQ(made->GetName().CStr(), "hall_mirror");
    EXPECT_EQ(made->GetPriority(), 3);
    EXPECT_EQ(made->distEndOff, 40.0f);
    EXPECT_TRUE(made->GetFlags() & gsrSURF_CLIPPING);

    psSECTION portal;
    portal.SetValue("forceUpY", dsMakeIntData(1));
    params.SetValue("PORTAL", dsDataFromSection(portal));
    instance.SetParams(params);
    // The MIRROR section is still in params, so this call makes a mirror and a portal. It adds to
    // the list and does not replace the earlier mirror: 1 + 2 = 3, with the portal last.
    EXPECT_EQ(m_system->CreateSurfaces(&instance), 2);
    EXPECT_EQ(m_system->GetCount(), 3);
    EXPECT_EQ(m_system->GetSurface(2)->GetKind(), gsrSURFACE_PORTAL);
    EXPECT_TRUE(m_system->GetSurface(2)->GetFlags() & gsrSURF_UPRIGHT);
    // The instance is a local while the node lives until TearDown, so the links are cut in both
    // directions before the instance goes.
    instance.root->instance = nullptr;
    instance.root = nullptr;
}
