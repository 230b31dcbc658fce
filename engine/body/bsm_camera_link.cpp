/*
 * Answers the player camera's questions about the body an actor owns. The link object finds the
 * body with bsmFindBody and hands it to the free functions below, so a missing body ends in false.
 * Animation, locator and root velocity start from the set bfsmFirstAnimSet returns, while the jump
 * frame comes from the body's record and the interest from its mover's interaction. Installing
 * registers one static link object.
 */
#include "engine/body/bsm_camera_link.h"

#include "engine/actor/ia_actor.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_root_motion.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_cdt_hooks.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/cover/ho_interaction.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/player/plr_cam_body.h"

namespace {

// Packs the key into one number: the masked index plus 1 in the low bits, sub plus 1 from bit 20
// up. Index 4 with sub 0 gives 5 | 0x100000 = 0x100005. The added 1 keeps the low part above 0, so
// no key yields 0.
uint32_t CameraLinkIdentity(const objBODY_KEY& key)
{
    return (uint32_t(key.index & 0xFFFFF) + 1u) | (uint32_t((key.sub + 1) & 0xFFF) << 20);
}

class CAMERA_BODY_LINK final : public plrCAM_BODY_LINK {
public:
    bool GetAnimation(iaIACTOR* owner, plrCAM_ANIMATION& out) override
    {
        const bfsmBODY* body = bsmFindBody(owner);
        return body && bsmCameraAnimation(*body, out);
    }
    bool GetLocator(iaIACTOR* owner, float time, m3dMATR& out) override
    {
        const bfsmBODY* body = bsmFindBody(owner);
        return body && bsmCameraLocator(*body, time, out);
    }
    bool GetRootVelocity(iaIACTOR* owner, m3dV& out) override
    {
        const bfsmBODY* body = bsmFindBody(owner);
        if (!body)
            return false;
        // True even when the velocity is zero: false here means no body, not a body without root
        // motion.
        out = bsmRootVelocity(*body);
        return true;
    }
    bool GetInterest(iaIACTOR* owner, m3dMATR& out, bool& turned) override
    {
        const bfsmBODY* body = bsmFindBody(owner);
        if (!body || !bsmCameraInterest(*body, out))
            return false;
        // Written on success only; a failed call leaves the caller's flag alone.
        turned = false;
        return true;
    }
    bool GetJumpFrame(iaIACTOR* owner, m3dV& position, m3dV& forward, m3dV& up) override;
};

bool CAMERA_BODY_LINK::GetJumpFrame(iaIACTOR* owner, m3dV& position, m3dV& forward, m3dV& up)
{
    const bfsmBODY* body = bsmFindBody(owner);
    return body && bsmJumpFrame(body->state, position, forward, up);
}

}   // namespace

bool bsmCameraAnimation(const bfsmBODY& body, plrCAM_ANIMATION& out)
{
    const objBODY_SET* set = bfsmFirstAnimSet(body);
    const objBODY_KEY key = set ? set->GetPartKey(0) : objBODY_KEY{};
    if (!key.IsValid())
        return false;
    // Reset first, because the fields below are filled conditionally and cutTimes is appended from
    // cutCount. The false return above leaves out untouched.
    out = plrCAM_ANIMATION();
    out.id = CameraLinkIdentity(key);
    out.time = set->GetPartTime(0);
    if (const m3dANIM_RANGE* range = set->GetSequence(key)) {
        out.endTime = range->duration;
        static const dsSTRID kCut("cam_cut");
        for (int32_t i = 0; i < range->events.Count() && out.cutCount < plrCAM_ANIMATION::MAX_CUTS; ++i) {
            const dsVECTOR<dsSTRID>& tags = range->GetEventTags(i);
            for (int32_t t = 0; t < tags.Count(); ++t)
                if (tags[t] == kCut) {
                    out.cutTimes[out.cutCount++] = range->GetEventTime(i);
                    // One time per event slot: leaving the tag loop keeps a repeated tag from
                    // adding the same cut twice.
                    break;
                }
        }
    }
    if (const animSEQ_PROPS* props = set->GetTemplateProps(key)) {
        const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
        // A negative position means the schema lacks the parameter; the preset then keeps its
        // value from the reset.
        if (schema.cameraPreset >= 0)
            out.cameraPreset = props->values.GetStrId(schema.cameraPreset);
        if (schema.shakePreset >= 0)
            out.shakePreset = props->values.GetStrId(schema.shakePreset);
        out.useCameraLoc = schema.useCameraLoc >= 0 && props->values.GetBool(schema.useCameraLoc);
        out.locatorAsRoot = schema.useCameraLocAsRoot >= 0 && props->values.GetBool(schema.useCameraLocAsRoot);
    }
    static const dsSTRID kBlend("cam_blend");
    out.camBlendActive = set->HasEvent(kBlend);
    return true;
}

bool bsmCameraLocator(const bfsmBODY& body, float time, m3dMATR& out)
{
    const objBODY_SET* set = bfsmFirstAnimSet(body);
    objINSTANCE* instance = body.GetInstance();
    const objBODY_KEY key = set ? set->GetPartKey(0) : objBODY_KEY{};
    m3dANIM_RANGE* range = key.IsValid() ? set->GetSequence(key) : nullptr;
    m3dOBJECT* node =
        range && instance && instance->root ? m3dOBJECT::FindByName(instance->root, bsmCAMERA_LOCATOR_NODE) : nullptr;
    // A node found implies a range, an instance and a root, so the lines below use them unchecked.
    if (!node || node->nodeIndex < 0)
        return false;
    const float frame = range->FrameAtTime(time);
    dsVECTOR<m3dMATR> model;
    instance->root->BuildAnimMatrices(range, frame, model);
    if (node->nodeIndex >= model.Count())
        return false;
    m3dMATR world;
    instance->GetScaledMatrix(world);
    m3dMATR::Mul(model[node->nodeIndex], world, out);
    return true;
}

m3dV bsmRootVelocity(const bfsmBODY& body)
{
    const m3dV zero{0.0f, 0.0f, 0.0f};
    const objBODY_SET* set = bfsmFirstAnimSet(body);
    m3dV local = zero;
    if (!set || (body.state.move.motionFlags & bfsmMOVE_ROOT_OFF) || !animGetRootSpeed(*set, local))
        return zero;
    // Scaled along the body's axes, then turned to the world: a local speed of (0, 0, 2) with
    // rootScale 0.5 is turned as (0, 0, 1).
    return body.DirectionToWorld(local * body.state.move.rootScale);
}

bool bsmJumpFrame(const bfsmBODY_DATA& record, m3dV& position, m3dV& forward, m3dV& up)
{
    const bfsmSTATE_BLOCK& states = record.states;
    if (!states.hasJump)
        return false;
    // Row 3 holds the position, row 1 up and row 2 forward.
    const m3dMATR& frame = states.jumpLanding;
    position = m3dV{frame.m[3][0], frame.m[3][1], frame.m[3][2]};
    up = m3dV{frame.m[1][0], frame.m[1][1], frame.m[1][2]};
    forward = m3dV{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    return true;
}

bool bsmCameraInterest(const bfsmBODY& body, m3dMATR& out)
{
    const std::shared_ptr<hoINTERACTION>& held = body.GetMover().interaction;
    return held && held->IsValid() && held->GetMatrix(out);
}

void bsmInstallCameraBodyLink()
{
    // Static because the registered pointer must outlive this call. A link already registered,
    // whichever it is, stays in place.
    static CAMERA_BODY_LINK link;
    if (!plrGetCamBodyLink())
        plrSetCamBodyLink(&link);
}
