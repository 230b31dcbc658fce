// The effect object's life: attaching, starting and stopping, hiding, the
// camera blur, the surface colour and the state record.
#include <algorithm>
#include <cstring>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/draw/rend_driver.h"
#include "engine/ds/ds_byte_stream.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/postproc/gsr_postproc.h"

namespace {

// Fade times the blur request carries, whatever the description holds.
constexpr float kBlurFadeMin = 0.001f;
constexpr float kBlurFadeMax = 256.0f;
// A point off screen counts as at most this many times farther away.
constexpr float kBlurWeightMin = 0.1f;
// The surface probe's collision filter.
constexpr uint32_t kProbeQueryFlags = 0x180;
constexpr uint64_t kProbeTypeMask = (uint64_t(0xC0) << 32) | 0x4000FBFu;

// Both bounds are strict, so a value of exactly sfxTIME_EPSILON does not count as zero.
bool NearZero(float value) { return value > -sfxTIME_EPSILON && value < sfxTIME_EPSILON; }

m3dV Translation(const m3dMATR& m) { return m3dV{m.m[3][0], m.m[3][1], m.m[3][2]}; }

// The camera's view-projection matrix. The distance weight reads its
// columns 0, 1 and 3, which the driver's depth scale does not change, so a
// driver of its own computes it (made once, kept to the end).
void CameraViewProjection(const m3dCAMERA& camera, m3dMATR& out)
{
    static const rendDRIVER* const gCameraMath = new rendDRIVER();
    gCameraMath->GetCameraMatrices(camera, nullptr, nullptr, &out);
}

// The distance d from the camera weighed by how far p lies outside its
// view: 1 + min(0, 0.2 W) less 0.2 for each unit x or y lies beyond +-1,
// held to at least 0.1.
float WeighedDistance(const m3dCAMERA& camera, const m3dV& p, float d)
{
    // A camera at the point itself needs no weighing, so the matrix work is skipped.
    if (d <= sfxTIME_EPSILON)
        return d;
    m3dMATR vp;
    CameraViewProjection(camera, vp);
    // Points are row vectors here, with the translation in row 3. Clip-space Z plays no part in
    // the weight, so it is not computed.
    const float X = p.x * vp.m[0][0] + p.y * vp.m[1][0] + p.z * vp.m[2][0] + vp.m[3][0];
    const float Y = p.x * vp.m[0][1] + p.y * vp.m[1][1] + p.z * vp.m[2][1] + vp.m[3][1];
    const float W = p.x * vp.m[0][3] + p.y * vp.m[1][3] + p.z * vp.m[2][3] + vp.m[3][3];
    // A point behind the camera has a negative W and loses weight for it: W = -2 gives f = 0.6.
    float f = 1.0f + std::min(0.0f, 0.2f * W);
    // The divide needs a W away from zero; without it only the W term above counts.
    if (!NearZero(W)) {
        const float x = X / W;
        const float y = Y / W;
        // With W positive, x = 2 and y = 0, f falls from 1 to 0.8, so a distance of 10 is returned
        // as 12.5.
        f -= std::max(0.0f, 0.2f * (-1.0f - x)) + std::max(0.0f, 0.2f * (-1.0f - y)) +
             std::max(0.0f, 0.2f * (x - 1.0f)) + std::max(0.0f, 0.2f * (y - 1.0f));
    }
    // Far off screen f can fall to zero or below; the floor keeps the result positive and finite.
    return d / std::max(f, kBlurWeightMin);
}

}   // namespace

sfxEFFECT::sfxEFFECT(sfxDESC* desc, dsSTRID name) : m_desc(desc), m_name(name) {}

sfxEFFECT::~sfxEFFECT() = default;

// The object must have been made with new, and the caller must not touch it after this call.
void sfxEFFECT::Release() { delete this; }

void sfxEFFECT::SetParam(const char* name, float value)
{
    (void)name;
    (void)value;
}

void sfxEFFECT::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    (void)owner;
    (void)root;
}

void sfxEFFECT::Update(entENTITY* owner, float timeStep)
{
    (void)owner;
    (void)timeStep;
}

void sfxEFFECT::Draw(void* passContext, void* argument, float timeStep)
{
    (void)passContext;
    (void)argument;
    (void)timeStep;
}

void sfxEFFECT::SetColor(float r, float g, float b, float a)
{
    (void)r;
    (void)g;
    (void)b;
    (void)a;
}

// The order matters: the probe reads the node, so it follows SetNode, and it also follows OnAttach
// so that a sampled colour is applied last.
void sfxEFFECT::Attach(entENTITY* owner, m3dOBJECT* root)
{
    const sfxDESC* desc = GetDesc();
    dbgId = desc ? desc->dbgId : -1;
    lifeLeft = desc ? desc->timeLife : 0.0f;
    startDelay = 0.0f;
    // The root serves as the node when the description names no parent or the name matches
    // nothing.
    m3dOBJECT* node = root;
    if (desc && !desc->nameParent.IsEmpty() && root) {
        if (m3dOBJECT* found =
                m3dOBJECT::FindByPrefix(root, desc->nameParent.CStr(), int32_t(desc->nameParent.Length())))
            node = found;
    }
    SetNode(node);
    OnAttach(owner, root);
    ProbeSurfaceColor();
}

// Clears any waiting delay, so a start by hand replaces a scheduled one. The flags are set before
// OnStart, which therefore already sees a playing effect.
void sfxEFFECT::Start()
{
    startDelay = 0.0f;
    flags |= sfxFLAG_PLAYING;
    if (GetDesc() && !NearZero(GetDesc()->blurTime))
        flags |= sfxFLAG_BLUR_PENDING;
    OnStart();
}

// Drops only the playing bit; a pending blur and the hidden bits stay. OnStop is called even when
// the effect was not playing.
void sfxEFFECT::Stop()
{
    startDelay = 0.0f;
    flags &= uint8_t(~sfxFLAG_PLAYING);
    OnStop();
}

// Stop has to come first because it zeroes startDelay; the other way round the new delay would be
// lost.
void sfxEFFECT::Restart(float delay)
{
    Stop();
    SetStartDelay(delay);
}

void sfxEFFECT::SetStartDelay(float delay)
{
    startDelay = delay;
    // A delay below the epsilon, negative ones included, starts the effect within this call, and
    // Start sets startDelay back to 0.
    if (delay < sfxTIME_EPSILON)
        Start();
}

void sfxEFFECT::Suspend()
{
    flags |= sfxFLAG_SUSPENDED;
    if (IsRunning())
        OnSuspend();
}

void sfxEFFECT::Resume()
{
    flags &= uint8_t(~sfxFLAG_SUSPENDED);
    if (IsRunning())
        OnResume();
}

// The per-view bits are kept apart from sfxFLAG_HIDDEN, so hiding in one view does not count as
// hidden everywhere. View numbers other than 0 and 1 are ignored.
void sfxEFFECT::HideInView(int32_t view)
{
    if (view != 0 && view != 1)
        return;
    Hide(view);
    flags |= view == 0 ? sfxFLAG_HIDDEN_VIEW0 : sfxFLAG_HIDDEN_VIEW1;
}

void sfxEFFECT::ShowInView(int32_t view)
{
    if (view != 0 && view != 1)
        return;
    // While the whole effect is hidden only the view's bit is cleared, and nothing is shown.
    if (!(flags & sfxFLAG_HIDDEN))
        Show(view);
    flags &= uint8_t(~(view == 0 ? sfxFLAG_HIDDEN_VIEW0 : sfxFLAG_HIDDEN_VIEW1));
}

// Calls do not nest: after several HideAll calls a single ShowAll shows the effect again, as the
// bit lets Hide(-1) run once.
void sfxEFFECT::HideAll()
{
    if (flags & sfxFLAG_HIDDEN)
        return;
    flags |= sfxFLAG_HIDDEN;
    Hide(-1);
}

void sfxEFFECT::ShowAll()
{
    if (!(flags & sfxFLAG_HIDDEN))
        return;
    flags &= uint8_t(~sfxFLAG_HIDDEN);
    Show(-1);
}

void sfxEFFECT::DrawIfNeeded(void* passContext, void* argument, float timeStep)
{
    if (HasDrawWork())
        Draw(passContext, argument, timeStep);
}

void sfxEFFECT::SetOwnerColor(float r, float g, float b, float a)
{
    if (GetDesc() && GetDesc()->useOwnerColor)
        SetColor(r, g, b, a);
}

// Without an owner the result is the origin even if a node is set. Otherwise the node's world
// position goes before the instance's, and an owner with neither gives the origin.
m3dV sfxEFFECT::GetPosition(entENTITY* owner) const
{
    if (!owner)
        return m3dV{0.0f, 0.0f, 0.0f};
    if (m_node) {
        m3dMATR world;
        m_node->GetWorldMatrix(nullptr, &world);
        return Translation(world);
    }
    m3dV position{0.0f, 0.0f, 0.0f};
    if (objINSTANCE* instance = owner->GetInstance())
        instance->GetPos(position);
    return position;
}

// Takes the colour of the surface the node sits on by casting a short ray along the node's Z axis
// and passing the result to SetColor. Without a hit the colour is left alone.
void sfxEFFECT::ProbeSurfaceColor()
{
    const sfxDESC* desc = GetDesc();
    if (!m_node || !desc || !desc->useSelfColor)
        return;
    m3dMATR world;
    m_node->GetWorldMatrix(nullptr, &world);
    const m3dV p = Translation(world);
    m3dV a{world.m[2][0], world.m[2][1], world.m[2][2]};
    // A node scaled to nothing has no usable Z axis, so the world's Y axis stands in.
    if (!a.Normalize())
        a = m3dV{0.0f, 1.0f, 0.0f};
    const float s = desc->shiftFromOrig;
    cdtFILTER filter(kProbeQueryFlags, 0, kProbeTypeMask);
    cdtRESULT hit;
    // The ray runs through the node from one side to the other: with s = 0.5 it starts 0.5 along
    // the axis and ends 0.5 behind the node, a length of 1.
    if (!cdtWORLD::CastRay(p + a * s, -a, 2.0f * s, &filter, &hit) || !hit.IsHit())
        return;
    float tint[4];
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    hit.GetSurfaceSample(tint, nullptr, colour, nullptr, nullptr);
    for (float& c : colour)
        c = std::clamp(c, 0.0f, 1.0f);
    SetColor(colour[0], colour[1], colour[2], colour[3]);
}

void sfxEFFECT::LaunchBlur()
{
    const sfxDESC* desc = GetDesc();
    if (!desc || !m_node)
        return;
    m3dMATR world;
    m_node->GetWorldMatrix(nullptr, &world);
    const m3dV p = Translation(world);
    // Each camera is judged by its own distance, so in split screen one view can blur while the
    // other does not.
    for (int i = 0; i < gsGetCameraCount(); ++i) {
        const m3dCAMERA* camera = gsGetCamera(i);
        if (!camera)
            continue;
        const float d = WeighedDistance(*camera, p, (p - camera->GetPosition()).Length());
        // The comparison is written negated so that a NaN distance is skipped too; a distance
        // equal to blurDistMax is also out.
        if (!(desc->blurDistMax > d))
            continue;
        gsrPP_RADIAL_BLUR_PARAMS request;
        request.position[0] = p.x;
        request.position[1] = p.y;
        request.position[2] = p.z;
        request.holdTime = desc->blurTime;
        request.fadeInTime = std::clamp(desc->blurTimeFadeIn, kBlurFadeMin, kBlurFadeMax);
        request.fadeOutTime = std::clamp(desc->blurTimeFadeOut, kBlurFadeMin, kBlurFadeMax);
        std::memcpy(request.tint, desc->blurTintColor, sizeof(request.tint));
        request.tintIntensity = desc->blurTintIntensity;
        request.extra = 1.0f;
        request.blur = 1.0f;
        // Without a curve, or with one that has no keys, the blur stays at 1 whatever the
        // distance.
        if (desc->blurScale && desc->blurScale->GetKeyCount() > 0)
            request.blur =
                desc->blurScale->Evaluate(m3dRemapClamped(0.0f, 1.0f, desc->blurDistMin, desc->blurDistMax, d));
        gsrGetPostProc().SetEffect(i, request);
    }
}

// The record is one flag byte, then the life and the delay, each 4 bytes and present only if its
// bit is set: 1, 5 or 9 bytes in all. LoadState relies on this order.
void sfxEFFECT::SaveState(dsBYTE_STREAM& file)
{
    if (IsRunning() && lifeLeft > 0.0f)
        flags |= sfxFLAG_SAVED_LIFE;
    if (startDelay > sfxTIME_EPSILON)
        flags |= sfxFLAG_SAVED_DELAY;
    file.WriteElements(&flags, 1, 1);
    if (flags & sfxFLAG_SAVED_LIFE)
        file.WriteElements(&lifeLeft, 4, 4);
    if (flags & sfxFLAG_SAVED_DELAY)
        file.WriteElements(&startDelay, 4, 4);
}

bool sfxEFFECT::LoadState(dsBYTE_STREAM& file)
{
    uint8_t state = 0;
    if (file.GetRemainingBytes() < 1)
        return false;
    file.ReadElements(&state, 1, 1);
    // The length is checked before any value is read: with both bits set 8 more bytes must remain.
    const int32_t need = ((state & sfxFLAG_SAVED_LIFE) ? 4 : 0) + ((state & sfxFLAG_SAVED_DELAY) ? 4 : 0);
    if (file.GetRemainingBytes() < need)
        return false;
    float life = 0.0f;
    float delay = 0.0f;
    if (state & sfxFLAG_SAVED_LIFE)
        file.ReadElements(&life, 4, 4);
    if (state & sfxFLAG_SAVED_DELAY)
        file.ReadElements(&delay, 4, 4);
    // The members change only once the whole record has been read, so a short stream leaves them
    // as they were. A value missing from the record becomes 0, and no start, stop or hide hook is
    // called here.
    flags = state;
    lifeLeft = life;
    startDelay = delay;
    return true;
}
