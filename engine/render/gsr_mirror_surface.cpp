/*
 * Finds the plane and bounds of mirror, portal and render-to-texture surfaces, judges whether a
 * camera sees them, and builds the camera of the view each one shows. The base class holds the
 * shared plane, bounds and flags, and the three kinds extend its virtual steps. ComputePlane has
 * to run before UpdateVisibility, which measures the camera against the plane, and both before
 * BeginClip and MakeCamera, which read the plane and the flags. UpdateVisibility rebuilds the
 * per-frame flags, and IsActive is the answer drawn from them. Render-to-texture surfaces also
 * carry a rendered flag from frame to frame, which decides when their image may be reused.
 */
#include "engine/render/gsr_mirror_surface.h"

#include <cmath>
#include <cstring>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"

namespace {
// Below this 90 degrees minus the angle to the normal, the camera is behind.
constexpr float kBehindEpsilon = 0.0001f;
// Distances to a render-to-texture surface are measured up to this.
constexpr float kFarthest = 2000000.0f;
// Used as the table kind as it stands, without the 0x10 offset that non-negative classes get;
// class 4 reaches the same kind, 4 + 16 = 20.
constexpr int32_t kDefaultSizeClass = 20;
constexpr int32_t kLensNameLimit = 64;
const m3dV kWorldUp = {0.0f, 1.0f, 0.0f};

// The frame of a unit forward axis and world up: x right, y up, z forward;
// false when forward is too close to up to build it.
bool UprightFrame(const m3dV& forward, m3dV axes[3])
{
    // For forward (0,0,1) this gives right (1,0,0), and the second cross product gives up (0,1,0).
    // The closer forward lies to vertical, the shorter the product, so Normalize fails where no
    // right axis can be told.
    m3dV right = m3dV::Cross(kWorldUp, forward);
    if (!right.Normalize())
        return false;
    axes[0] = right;
    // Forward and right are unit length and perpendicular here, so the product needs no
    // normalising.
    axes[1] = m3dV::Cross(forward, right);
    axes[2] = forward;
    return true;
}

// v (in world axes) expressed in the frame `from`, then laid out in `to`.
m3dV Carry(const m3dV& v, const m3dV from[3], const m3dV to[3])
{
    // The dot products are coordinates only if `from` is orthonormal; a scaled axis would stretch
    // the result.
    const float x = m3dV::Dot(v, from[0]);
    const float y = m3dV::Dot(v, from[1]);
    const float z = m3dV::Dot(v, from[2]);
    return to[0] * x + to[1] * y + to[2] * z;
}

m3dV MatrixRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }
}   // namespace

// The target range may run downwards, which the fades use: x = 9 from [6, 15] onto [1, 0] gives t
// = 1/3 and the result 0.667.
float gsrMapClamped(float x, float a0, float a1, float b0, float b1)
{
    // An empty source range would divide by zero, so it acts as a step at a0: b0 below it, b1 from
    // it on.
    if (a1 == a0)
        return x < a0 ? b0 : b1;
    float t = (x - a0) / (a1 - a0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return b0 + (b1 - b0) * t;
}

float gsrDistanceToBox(const m3dV& point, const m3dBOX& box)
{
    // Per axis, the gap to the nearer face, or 0 between the faces. A point 3 beyond one face and
    // 4 beyond another is thus 5 away.
    auto axis = [](float p, float lo, float hi) { return p < lo ? lo - p : (p > hi ? p - hi : 0.0f); };
    const m3dV d = {axis(point.x, box.min.x, box.max.x), axis(point.y, box.min.y, box.max.y),
                    axis(point.z, box.min.z, box.max.z)};
    return d.Length();
}

// --- base -------------------------------------------------------------------

bool gsrMIRROR_SURFACE::ReadParams(m3dOBJECT* object, const psSECTION& section)
{
    if (!object) {
        m_flags |= gsrSURF_NO_OBJECT;
        return false;
    }
    m_name = object->instance ? object->instance->GetName() : dsSTRING(object->GetName());
    // A virtual call: a mirror or portal runs its own override here, which also marks the object's
    // flags.
    AddObject(object);
    // Clamped as an int before narrowing; 300 becomes 255, where a bare cast to uint8_t would wrap
    // it to 44.
    int value = m_transparency;
    if (section.GetInt("transp", value))
        m_transparency = uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
    section.GetInt("priority", m_priority);
    int clipping = 0;
    if (section.GetBool("isClipping", clipping) && clipping)
        m_flags |= gsrSURF_CLIPPING;
    // Has to follow AddObject, since the box is built from the held objects.
    ComputeBounds();
    return true;
}

// Stores the bare pointer without looking for duplicates, so an object added twice is held twice.
// The surface does not delete its objects, and the bounds stay as they were until ComputeBounds
// runs.
void gsrMIRROR_SURFACE::AddObject(m3dOBJECT* object)
{
    if (object)
        m_objects.Push(object);
}

bool gsrMIRROR_SURFACE::IsActive() const
{
    // The camera-behind flag (0x100) lies outside the hiding mask, so a double-sided surface seen
    // from behind can still be active.
    return (m_flags & gsrSURF_HIDING) == 0 && m_state != gsrMIRROR_STATE_DISABLE;
}

bool gsrMIRROR_SURFACE::IsShown(const m3dOBJECT* object)
{
    if (object->hideFlags & m3dHIDE_NODE)
        return false;
    return !object->instance || !object->instance->IsHidden();
}

void gsrMIRROR_SURFACE::SetPlane(const m3dV& centre, const m3dV& normal)
{
    m_centre = m_refCentre = centre;
    m_normal = m_refNormal = normal;
}

// Each shown object overwrites the members, so with several shown the last one in the list decides
// the plane. With none shown the previous plane stays and becomes the reference.
void gsrMIRROR_SURFACE::ComputePlane()
{
    for (m3dOBJECT* object : m_objects) {
        if (!IsShown(object))
            continue;
        m3dV sum = {0.0f, 0.0f, 0.0f};
        int32_t count = 0;
        for (int32_t i = 0; i < object->vertexCount; ++i) {
            m3dV p;
            if (object->GetVertexWorld(i, p)) {
                sum += p;
                ++count;
            }
        }
        m3dV normalSum = {0.0f, 0.0f, 0.0f};
        for (int32_t f = 0; f < object->faceCount; ++f) {
            m3dV n;
            if (object->GetFaceNormal(f, n))
                normalSum += n;
        }
        if (count > 0)
            m_centre = sum * (1.0f / float(count));
        // Face normals that cancel out leave nothing to normalise; the previous normal is then
        // kept.
        if (normalSum.Normalize())
            m_normal = normalSum;
    }
    m_refCentre = m_centre;
    m_refNormal = m_normal;
}

// Called again when objects may have moved. An empty list leaves the stored bounds alone instead
// of replacing them with a reset box that holds no point.
void gsrMIRROR_SURFACE::ComputeBounds()
{
    m3dBOX box;
    box.Reset();
    bool any = false;
    for (const m3dOBJECT* object : m_objects) {
        m3dOBOX obox;
        object->GetOBox(obox);
        // The bits of the corner number choose which edges to add to the base corner: corner 5
        // (binary 101) adds axes 0 and 2.
        for (int corner = 0; corner < 8; ++corner) {
            m3dV p = obox.corner;
            for (int a = 0; a < 3; ++a)
                if (corner & (1 << a))
                    p += obox.axis[a] * obox.size[a];
            box.AddPoint(p);
        }
        any = true;
    }
    if (any)
        m_bounds = box;
}

void gsrMIRROR_SURFACE::BeginClip(vidREND_DRIVER* driver)
{
    if (!driver)
        return;
    // The normal is flipped for a camera behind the plane, so the clip plane faces the camera's
    // side. That flag comes from UpdateVisibility, which must have run for this camera. Without
    // clipping, a plane left from an earlier view is removed.
    if (m_flags & gsrSURF_CLIPPING)
        driver->SetClipPlane(m_centre, (m_flags & gsrSURF_BEHIND) ? -m_normal : m_normal);
    else if (driver->HasClipPlane())
        driver->ClearClipPlane();
}

void gsrMIRROR_SURFACE::EndClip(vidREND_DRIVER* driver)
{
    if (driver && driver->HasClipPlane())
        driver->ClearClipPlane();
}

void gsrMIRROR_SURFACE::MakeCamera(const m3dCAMERA& game, m3dCAMERA& out, uint32_t& slotFlags)
{
    (void)game, (void)out, (void)slotFlags;
}

void gsrMIRROR_SURFACE::UpdateVisibility(const m3dCAMERA& camera, bool full)
{
    (void)full;
    // Clears 0x10 to 0x100, the flags judged anew for each camera. Clipping, upright, distance and
    // rendered flags lie outside this mask and survive.
    m_flags &= ~0x1F0u;
    const bool ready = IsReady();
    if (!ready)
        m_flags |= gsrSURF_OUTSIDE;
    // A surface without objects is not tested against the view or for its side; it counts as
    // visible when it is ready.
    if (m_objects.Count() == 0)
        return;
    // Starts from hidden, and the tests below take the flags away. One shown object is enough, but
    // the box tested is that of the whole surface.
    m_flags |= gsrSURF_OUTSIDE | gsrSURF_BACK;
    bool doubleSided = false;
    for (const m3dOBJECT* object : m_objects) {
        doubleSided = doubleSided || (object->flags & gsrOBJ_DOUBLE_SIDED) != 0;
        // A surface that is not ready stays outside whatever it covers.
        if (ready && IsShown(object) && camera.TestBox(m_bounds) != 1)
            m_flags &= ~gsrSURF_OUTSIDE;
    }
    const m3dV v = camera.GetPosition() - m_centre;
    // An angle of 120 degrees between normal and camera direction gives -30, behind; 60 gives 30,
    // in front. Edge-on counts as behind. A single-sided surface then keeps the back flag, which
    // makes it inactive.
    if (90.0f - m3dV::AngleDeg(m_normal, v) < kBehindEpsilon) {
        m_flags |= gsrSURF_BEHIND;
        if (doubleSided)
            m_flags &= ~gsrSURF_BACK;
    } else {
        m_flags &= ~gsrSURF_BACK;
    }
}

void gsrMIRROR_SURFACE::DrawObject(vidREND_DRIVER* driver, m3dOBJECT* object)
{
    const m3dGEOM_PARTS* parts = object->GetParts();
    if (!driver || !parts)
        return;
    for (int32_t part = 0; part < parts->count; ++part)
        driver->DrawItem(object, part, vidPASS_INDEX_BASE, 0, vidRENDER_BLOCK{});
}

// The mask mode is switched on even when nothing is drawn, and it stays on after the call.
void gsrMIRROR_SURFACE::DrawMask(vidREND_DRIVER* driver, bool draw)
{
    if (!driver)
        return;
    driver->SetFlags(gsrREND_SURFACE_MASK);
    if (draw)
        for (m3dOBJECT* object : m_objects)
            DrawObject(driver, object);
}

// Removes the first matching entry and stops there, as erasing shifts the indices. The bounds and
// the object's own flags are not touched.
bool gsrMIRROR_SURFACE::RemoveObject(m3dOBJECT* object)
{
    for (int32_t i = 0; i < m_objects.Count(); ++i)
        if (m_objects[i] == object) {
            m_objects.Erase(i);
            return true;
        }
    return false;
}

bool gsrMIRROR_SURFACE::HoldsObject(const m3dOBJECT* object) const
{
    for (const m3dOBJECT* held : m_objects)
        if (held == object)
            return true;
    return false;
}

m3dOBJECT* gsrMIRROR_SURFACE::FindObjectNamed(const char* name) const
{
    for (m3dOBJECT* object : m_objects)
        if (std::strcmp(object->GetName(), name ? name : "") == 0)
            return object;
    return nullptr;
}

// --- mirror -----------------------------------------------------------------

bool gsrMIRROR::ReadParams(m3dOBJECT* object, const psSECTION& section)
{
    if (!gsrMIRROR_SURFACE::ReadParams(object, section))
        return false;
    section.GetFloat("distBegOff", distBegOff);
    section.GetFloat("distEndOff", distEndOff);
    section.GetFloat("angleDistOffScale", angleDistOffScale);
    return true;
}

void gsrMIRROR::AddObject(m3dOBJECT* object)
{
    if (!object)
        return;
    gsrMIRROR_SURFACE::AddObject(object);
    object->flags |= gsrOBJ_SURFACE_MARK | gsrOBJ_MIRROR_DRAWN;
}

void gsrMIRROR::MakeCamera(const m3dCAMERA& game, m3dCAMERA& out, uint32_t& slotFlags)
{
    out = game;
    out.Mirror(m_centre, m_normal);
    // Above 0.5 the normal is within 60 degrees of the vertical; the absolute value lets floors
    // and ceilings share the result.
    slotFlags = std::fabs(m3dV::Dot(m_normal, kWorldUp)) > 0.5f ? 48u : 16u;
}

void gsrMIRROR::UpdateVisibility(const m3dCAMERA& camera, bool full)
{
    gsrMIRROR_SURFACE::UpdateVisibility(camera, full);
    // Without the distance tests the fade keeps its value from the last full call, while the base
    // has already cleared the skip flag.
    if (!full)
        return;
    const m3dV v = camera.GetPosition() - m_centre;
    const float a = std::fabs(90.0f - m3dV::AngleDeg(m_normal, v));
    // Seen head-on, a is 90 and the distances count in full; seen edge-on they shrink to
    // angleDistOffScale. With the defaults, a = 45 gives m = 0.6, so the fade runs from 6 to 15
    // units.
    const float m = gsrMapClamped(a, 0.0f, 90.0f, angleDistOffScale, 1.0f);
    const float begin = m * distBegOff;
    const float end = m * distEndOff;
    const float distance = gsrDistanceToBox(camera.GetPosition(), m_bounds);
    if (distance < end) {
        fade = gsrMapClamped(distance, begin, end, 1.0f, 0.0f);
    } else {
        m_flags |= gsrSURF_SKIP;
        fade = 0.0f;
    }
}

uint8_t gsrMIRROR::AlphaFor(bool applyFade) const
{
    if (!applyFade || std::fabs(fade) < 0.000001f)
        return 255;
    // Fade 1 gives m_transparency and fade 0 gives 255, so a mirror turns opaque as the camera
    // moves off. With transparency 128, a fade of 0.667 gives 170.
    return uint8_t(std::lround(gsrMapClamped(fade, 0.0f, 1.0f, 255.0f, float(m_transparency))));
}

void gsrMIRROR::DrawSurface(vidREND_DRIVER* driver, bool applyFade)
{
    const uint8_t alpha = AlphaFor(applyFade);
    for (m3dOBJECT* object : m_objects) {
        object->SetColor(uint32_t(alpha) << 24, 1);
        if (!driver)
            continue;
        // Opaque objects are drawn in the mask mode and fading ones outside it. The mode is set
        // per object and remains as the last one left it.
        if (alpha == 255)
            driver->SetFlags(gsrREND_SURFACE_MASK);
        else
            driver->ClearFlags(gsrREND_SURFACE_MASK);
        DrawObject(driver, object);
    }
}

// --- portal -----------------------------------------------------------------

bool gsrPORTAL::ReadParams(m3dOBJECT* object, const psSECTION& section)
{
    if (!gsrMIRROR_SURFACE::ReadParams(object, section))
        return false;
    int upright = 0;
    if (section.GetBool("forceUpY", upright) && upright)
        m_flags |= gsrSURF_UPRIGHT;
    return true;
}

void gsrPORTAL::AddObject(m3dOBJECT* object)
{
    if (!object)
        return;
    gsrMIRROR_SURFACE::AddObject(object);
    object->flags |= gsrOBJ_SURFACE_MARK;
}

// Each early return leaves the lens as it was, and without a lens IsReady keeps the portal
// outside. The target is looked up by name, so its instance must already be in the scene.
void gsrPORTAL::OnLevelStart()
{
    if (m_objects.Count() == 0 || !m_objects[0]->instance)
        return;
    const objINSTANCE* owner = m_objects[0]->instance;
    psSECTION portal;
    if (!owner->GetParamSection().ReadSection("PORTAL", portal) || portal.IsNull())
        return;
    dsSTRING actorName;
    if (!portal.GetString("actor_name", actorName) || actorName.Length() > kLensNameLimit)
        return;
    objSCENE* scene = owner->GetScene() ? owner->GetScene() : objGetScene();
    const objINSTANCE* target = scene ? scene->FindInstance(actorName.CStr()) : nullptr;
    if (target)
        m_lens = m3dOBJECT::FindByPrefix(target->GetRootObject(), "lens", 4);
}

// Caches the lens position that MakeCamera adds, so it has to run again after the lens moves and
// before the camera is made.
void gsrPORTAL::ComputePlane()
{
    gsrMIRROR_SURFACE::ComputePlane();
    if (!m_lens) {
        m_lensPosition = {0.0f, 0.0f, 0.0f};
        m_lensForward = {0.0f, 0.0f, 1.0f};
        return;
    }
    const m3dMATR& world = m_lens->GetWorld();
    m_lensPosition = MatrixRow(world, 3);
    m_lensForward = MatrixRow(world, 2);
    m_lensForward.NormalizeOrUp();
}

void gsrPORTAL::MakeCamera(const m3dCAMERA& game, m3dCAMERA& out, uint32_t& slotFlags)
{
    slotFlags = 16;
    out = game;
    if (!m_lens)
        return;
    m3dV surface[3];
    // The negated normal points into the surface, so looking into the portal becomes looking along
    // the lens. A portal lying flat has no upright frame and keeps the plain game camera.
    if (!UprightFrame(-m_normal, surface))
        return;
    const m3dMATR& world = m_lens->GetWorld();
    m3dV lens[3] = {MatrixRow(world, 0), MatrixRow(world, 1), MatrixRow(world, 2)};
    if (m_flags & gsrSURF_UPRIGHT) {
        m3dV forward = lens[2];
        // Looking straight up or down: the frame follows the right axis.
        if (!forward.Normalize() || (forward - kWorldUp).Length() < 0.0001f ||
            (forward + kWorldUp).Length() < 0.0001f) {
            // The right axis is still usable when forward is vertical; its cross product with up
            // gives a horizontal forward.
            forward = m3dV::Cross(lens[0], kWorldUp);
            forward.NormalizeOrUp();
        }
        if (!UprightFrame(forward, lens))
            return;
    } else {
        // Takes the scale out of the lens matrix, which would otherwise stretch the carried
        // position and axes.
        for (m3dV& axis : lens)
            axis.NormalizeOrUp();
    }
    m3dV position, y, x, z;
    game.GetAxes(&position, &y, &x, &z);
    // With the surface at the origin facing +z, a camera at (0,0,5) has z = -5 in its frame. An
    // unrotated lens at (100,0,0) then puts the new camera at (100,0,-5), 5 units behind the lens.
    const m3dV newPosition = m_lensPosition + Carry(position - m_centre, surface, lens);
    out.SetAxes(newPosition, Carry(y, surface, lens), Carry(x, surface, lens), Carry(z, surface, lens));
}

// --- render to texture ---------------------------------------------------------

gsrTEXTURE_SURFACE::gsrTEXTURE_SURFACE(intptr_t owner0, intptr_t owner1, const char* name)
    : gsrMIRROR_SURFACE(gsrSURFACE_TEXTURE)
{
    owner[0] = owner0;
    owner[1] = owner1;
    m_name = dsSTRING(name ? name : "");
}

gsrTEXTURE_SURFACE::~gsrTEXTURE_SURFACE()
{
    // A texture handed in by the owner did not come from the table and is not released to it.
    if (m_target && m_targetFromTable)
        if (txmMANAGER* manager = txmGetManager())
            manager->ReleaseRenderTarget(m_target);
}

void gsrTEXTURE_SURFACE::ComputePlane() { ComputeBounds(); }

void gsrTEXTURE_SURFACE::BeginClip(vidREND_DRIVER* driver)
{
    if (!driver)
        return;
    // Without reflection the stored normal is used unflipped, even with the camera behind the
    // plane. Reflecting surfaces take the base path, which flips it.
    if ((m_flags & gsrSURF_CLIPPING) && !(m_flags & gsrSURF_UPRIGHT))
        driver->SetClipPlane(m_centre, m_normal);
    else
        gsrMIRROR_SURFACE::BeginClip(driver);
}

void gsrTEXTURE_SURFACE::MakeCamera(const m3dCAMERA& game, m3dCAMERA& out, uint32_t& slotFlags)
{
    out = game;
    if (m_flags & gsrSURF_UPRIGHT)
        out.Mirror(m_centre, m_normal);
    slotFlags = 27;
}

void gsrTEXTURE_SURFACE::UpdateVisibility(const m3dCAMERA& camera, bool full)
{
    gsrMIRROR_SURFACE::UpdateVisibility(camera, full);
    // Tested before this method sets the skip flag, so a merely skipped frame does not drop the
    // image. Only leaving the view does, unless updates are off.
    if (m_flags & gsrSURF_HIDING) {
        if (m_state != gsrMIRROR_STATE_OFF)
            m_flags &= ~gsrSURF_RENDERED;
        return;
    }
    // With no image yet, the update state is bypassed and the surface renders at once, whatever
    // its interval.
    if (!(m_flags & gsrSURF_RENDERED))
        return;
    const int32_t frame = gsFRAME_STATE::GetFrameCounter();
    switch (m_state) {
    case gsrMIRROR_STATE_DEFAULT:
        if (full && (m_flags & gsrSURF_DISTANCE)) {
            float d = gsrDistanceToBox(camera.GetPosition(), m_bounds);
            // The cap means that a maxDistance of 2000000 or more never excludes the surface.
            d = d > kFarthest ? kFarthest : d;
            // With near 10, far 50 and largest 5, a distance of 30 gives 3, so the surface renders
            // on frames divisible by 3.
            interval.current = int32_t(std::ceil(
                gsrMapClamped(d, interval.nearDistance, interval.farDistance, 1.0f, float(interval.largest))));
            // A largest value of 0 or less could bring the interval to 0, and the modulo below
            // would divide by zero.
            if (interval.current < 1)
                interval.current = 1;
            if (frame % interval.current != 0 || d > interval.maxDistance)
                m_flags |= gsrSURF_SKIP;
        }
        break;
    case gsrMIRROR_STATE_OFF: m_flags |= gsrSURF_SKIP; break;
    case gsrMIRROR_STATE_NORM: m_flags &= ~gsrSURF_SKIP; break;
    case gsrMIRROR_STATE_RARE:
        if (frame % 3 != 0)
            m_flags |= gsrSURF_SKIP;
        break;
    default: break;
    }
}

void gsrTEXTURE_SURFACE::BeginTarget(vidREND_DRIVER* driver)
{
    (void)driver;
    vidDRIVER* video = vidGetDriver();
    if (!video || !m_target)
        return;
    // Saves the current targets for EndTarget to restore. Both calls test m_target, so it must not
    // change between null and set in between, or push and pop no longer pair up.
    video->PushRenderTargets();
    video->SetTargets(m_target, nullptr, 0);
    video->Clear(vidCLEAR_DEPTH | vidCLEAR_STENCIL, video->GetClearRecord());
}

void gsrTEXTURE_SURFACE::EndTarget(vidREND_DRIVER* driver)
{
    (void)driver;
    if (vidDRIVER* video = vidGetDriver(); video && m_target)
        video->PopRenderTargets();
    // From here on UpdateVisibility applies the update state, which may skip frames and leave this
    // image standing.
    m_flags |= gsrSURF_RENDERED;
}

bool gsrTEXTURE_SURFACE::ReadTargetParams(m3dOBJECT* object, const psSECTION& section, int32_t sizeClass)
{
    if (!gsrMIRROR_SURFACE::ReadParams(object, section))
        return false;
    txmMANAGER* manager = txmGetManager();
    // A target already present is kept, so a repeated call does not acquire a second one; without
    // a manager, success depends on having one.
    if (!manager || m_target)
        return m_target != nullptr;
    // Class 0 gives kind 16 and class 3 gives 19.
    const uint32_t kind = sizeClass < 0 ? uint32_t(kDefaultSizeClass) : uint32_t(sizeClass) + 0x10u;
    m_target = manager->AcquireRenderTarget(kind, m_name.CStr());
    m_targetFromTable = m_target != nullptr;
    return m_target != nullptr;
}
