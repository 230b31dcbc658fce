/*
 * Places a flare, keeps it on the instance it follows and advances its fade, flash and blink
 * clocks. AttachTo stores the flare's frame relative to the attachment once, and Follow multiplies
 * that offset by the attachment's current frame to refresh position and axis. UpdateTimers only
 * reads the per-view flags for being in view and enabled, and turns them into fade times. Matrices
 * hold the up axis in row 1 and the translation in row 3.
 */
#include "engine/env/env_flares.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kNoFlash = 1e-6f;
constexpr int kMaxConstraintName = 64;

m3dV FlareRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

m3dV FlareUnit(m3dV v)
{
    v.NormalizeOrUp();
    return v;
}

// The point p (w = 1) or the direction d (w = 0) through the matrix.
m3dV FlareThrough(const m3dMATR& m, const m3dV& v, float w)
{
    // Row-vector product: w scales the translation row, so a direction with w = 0 turns with the
    // matrix but does not move.
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + w * m.m[3][2]};
}

// The world matrix of the node (the instance's own without one), scale
// removed.
m3dMATR FlareFrameOf(objINSTANCE* instance, m3dOBJECT* node)
{
    m3dMATR frame;
    if (node)
        node->GetWorldMatrix(instance, &frame);
    else
        instance->GetMatrix(frame);
    frame.RemoveScale();
    return frame;
}

uint32_t gNextPhase = 0;

}   // namespace

// A null description is replaced by a default one, so the other methods can use m_desc without a
// check.
gsFLARE::gsFLARE(std::unique_ptr<gsFLARE_DESC> desc)
    : m_desc(desc ? std::move(desc) : std::make_unique<gsFLARE_DESC>()), m_queryPhase(gNextPhase++)
{
}

gsFLARE::~gsFLARE() = default;

void gsFLARE::InitFromObject(objINSTANCE* instance)
{
    if (!instance)
        return;
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    m_position = FlareRow(matrix, 3);
    m_axis = FlareUnit(FlareRow(matrix, 1));
    // A timer at the full duration means faded out, so a new flare fades in instead of popping up.
    for (gsFLARE_VIEW& view : m_views)
        view.fadeTimer = m_desc->fadeDuration;
    m_name = instance->GetName();
}

void gsFLARE::ReadAnimProp(objINSTANCE* instance)
{
    if (!instance)
        return;
    psSECTION props = instance->GetParams().GetSectionDef("ANIM_PROP");
    if (props.IsEmpty())
        props = instance->GetParamSection().GetSectionDef("anim_prop");
    // Without a section or a "constraintActor" the present attachment stays as it is; only a name
    // that finds no instance detaches.
    if (props.IsEmpty())
        return;
    char actorName[kMaxConstraintName + 1] = {};
    if (!props.GetText("constraintActor", actorName, int(sizeof actorName)))
        return;
    objSCENE* scene = instance->GetScene() ? instance->GetScene() : objGetScene();
    objINSTANCE* target = scene ? scene->FindInstance(actorName) : nullptr;
    m3dOBJECT* node = nullptr;
    char nodeName[kMaxConstraintName + 1] = {};
    if (target && props.GetText("constraintObj", nodeName, int(sizeof nodeName)) && nodeName[0])
        node = target->FindObject(nodeName);
    AttachTo(node, target, false);
}

bool gsFLARE::AttachmentFrame(m3dMATR& out) const
{
    objINSTANCE* attachment = m_attachment.Get();
    if (!attachment)
        return false;
    out = FlareFrameOf(attachment, m_attachmentNode);
    return true;
}

void gsFLARE::AttachTo(m3dOBJECT* node, objINSTANCE* instance, bool keepNodeFrame)
{
    // Attaching again to the same pair keeps the stored offset instead of measuring it anew from
    // the current placement.
    if (instance == m_attachment.Get() && node == GetAttachmentNode())
        return;
    m_attachment.Set(instance);
    // A plain pointer, so it is only usable while the weak reference to the instance holds;
    // GetAttachmentNode checks that.
    m_attachmentNode = instance ? node : nullptr;
    m_offset.reset();
    if (!instance)
        return;
    m3dMATR own;
    if (keepNodeFrame) {
        own = FlareFrameOf(instance, node);
    } else if (objINSTANCE* self = m_ownInstance.Get()) {
        self->GetMatrix(own);
    } else {
        // Rows 0 and 2 stay those of the identity, which is enough here: without an own instance
        // Follow reads only rows 1 and 3 of the offset.
        own.SetIdentity();
        own.m[1][0] = m_axis.x, own.m[1][1] = m_axis.y, own.m[1][2] = m_axis.z;
        own.m[3][0] = m_position.x, own.m[3][1] = m_position.y, own.m[3][2] = m_position.z;
    }
    instance->Update(objDIRTY_TREE);
    m_offset = std::make_unique<m3dMATR>();
    m3dMATR::MulInverse(own, FlareFrameOf(instance, node), *m_offset);
}

void gsFLARE::Follow()
{
    m3dMATR frame;
    if (!AttachmentFrame(frame))
        return;
    objINSTANCE* self = m_ownInstance.Get();
    if (m_offset) {
        if (self) {
            m3dMATR placed;
            m3dMATR::Mul(*m_offset, frame, placed);
            self->SetMatrix(placed);
        } else {
            m_position = FlareThrough(frame, FlareRow(*m_offset, 3), 1.0f);
            m_axis = FlareUnit(FlareThrough(frame, FlareRow(*m_offset, 1), 0.0f));
        }
    } else if (self) {
        self->SetMatrix(frame);
    } else {
        m_position = FlareRow(frame, 3);
        m_axis = FlareUnit(FlareRow(frame, 1));
    }
    if (self) {
        m3dMATR matrix;
        self->GetMatrix(matrix);
        m_position = FlareRow(matrix, 3);
        m_axis = FlareUnit(FlareRow(matrix, 1));
    }
}

void gsFLARE::UpdateTimers(float dt)
{
    const float fade = m_desc->fadeDuration;
    for (gsFLARE_VIEW& view : m_views) {
        // Out of view the flare snaps to fully out, so it fades in afresh on its return. In view,
        // the timer moves by dt: with a duration of 0.5 and dt 0.1, a visible flare goes from 0.5
        // to 0.4.
        if (!(view.flags & gsFLARE_VIEW_IN_VIEW)) {
            view.flags &= uint8_t(~gsFLARE_VIEW_VISIBLE);
            view.fadeTimer = fade;
        } else if ((view.flags & gsFLARE_VIEW_VISIBLE) && (view.flags & gsFLARE_VIEW_ENABLED)) {
            view.fadeTimer = std::max(0.0f, view.fadeTimer - dt);
        } else {
            view.fadeTimer = std::min(fade, view.fadeTimer + dt);
        }
    }
    const float range = m_desc->flashRange;
    if (range > kNoFlash) {
        m_flashTime += dt;
        // With a range of 2, a time of 2.3 wraps to 0.3 when cycled and otherwise stays at 2.
        if (m_flashTime > range)
            m_flashTime = m_desc->flashCycled ? std::fmod(m_flashTime, range) : range;
    }
    if (m_desc->isBlinking) {
        m_blinkTime += dt;
        if (m_blinkTime > m_blinkPeriod) {
            m3dRAND& random = m3dGlobalRand();
            m_blinkTime = 0.0f;
            // Must precede the new draw: the old target becomes the start, so the scale does not
            // jump between periods.
            m_previousBlinkScale = m_nextBlinkScale;
            m_nextBlinkScale = random.NextFloatRange(m_desc->blinkScaleMin, m_desc->blinkScaleMax);
            m_blinkPeriod = random.NextFloatRange(m_desc->blinkPeriodMin, m_desc->blinkPeriodMax);
        }
    }
}

float gsFLARE::BlinkScale() const
{
    // Also keeps a zero period out of the division below.
    if (!m_desc->isBlinking || m_blinkPeriod <= 0.0f)
        return 1.0f;
    const float t = std::clamp(m_blinkTime / m_blinkPeriod, 0.0f, 1.0f);
    // From 1.0 to 0.5 with 0.1 of a 0.4 period gone, t is 0.25 and the scale 0.875.
    return m_previousBlinkScale + (m_nextBlinkScale - m_previousBlinkScale) * t;
}

void gsFLARE::SetViewEnabled(int32_t view, bool on)
{
    // A view outside -1, 0 and 1 matches nothing and changes nothing.
    for (int32_t v = 0; v < gsFLARE_VIEWS; ++v)
        if (view == -1 || view == v) {
            if (on)
                m_views[v].flags |= gsFLARE_VIEW_ENABLED;
            else
                m_views[v].flags &= uint8_t(~gsFLARE_VIEW_ENABLED);
        }
}

void gsFLARE::EnableOnlyView(int32_t view)
{
    // Writes both views, so a number other than -1, 0 or 1 turns both off.
    for (int32_t v = 0; v < gsFLARE_VIEWS; ++v)
        SetViewEnabled(v, view == -1 || view == v);
}
