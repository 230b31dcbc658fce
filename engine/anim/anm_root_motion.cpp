// Root motion queries.
#include "engine/anim/anm_root_motion.h"

#include <utility>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_main_layer.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_anim_sample.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"

namespace {

// Both limits keep the speed quotient below meaningful: the length is its divisor and the frame
// span its numerator.
constexpr float kMinLength = 0.01f;
constexpr float kMinSpan = 1.0f;

// One factor stands in for all three axes: a scale of (1, 2, 3) gives 2.
float MeanScale(objINSTANCE& instance)
{
    const m3dV s = instance.GetScale();
    return (s.x + s.y + s.z) / 3.0f;
}

// The cast gives null both for a null part and for a part of another type, so callers test the
// result.
const animTREE_LAYER* FirstLayer(const objBODY_SET& set) { return dynamic_cast<const animTREE_LAYER*>(set.GetPart(0)); }

}   // namespace

void animTakeRootTrack(objTEMPLATE_ANIM& clip, int32_t track)
{
    if (track < 0 || track >= clip.tracks.Count())
        return;
    objTRACK& root = clip.rootMotion;
    objTRACK& own = clip.tracks[track];
    root.Clear();
    root.pos = own.pos;
    root.rot = own.rot;
    // The splines change hands instead of being copied, so the track keeps only what the cleared
    // root held.
    std::swap(root.posSpline, own.posSpline);
    std::swap(root.rotSpline, own.rotSpline);
    root.flags = own.flags & (objTRACK_POS | objTRACK_ROT);
    // Identity values with the two flags off leave the motion in one place only, the clip's root
    // motion.
    own.pos = m3dV{0.0f, 0.0f, 0.0f};
    own.rot = m3dQUAT{1.0f, 0.0f, 0.0f, 0.0f};
    own.flags &= ~(objTRACK_POS | objTRACK_ROT);
}

int32_t animSetRootPart(objTEMPLATE& tpl, bool rebuild)
{
    if (!tpl.anim || !tpl.root)
        return 0;
    const m3dOBJECT* found = m3dOBJECT::FindByName(tpl.root, "ROOT");
    const m3dOBJECT* root = found ? found : tpl.root;
    if (root->nodeId < 0)
        return root->nodeId;
    if (!tpl.SetRootPart(root->nodeId))
        return 0;
    if (rebuild)
        tpl.ComputeStaticBox(false);
    return 1;
}

bool animGetRootSpeed(const objBODY_SET& set, m3dV& out)
{
    const animTREE_LAYER* layer = FirstLayer(set);
    const animSEQ_CURSOR* state = layer ? layer->GetSeqState() : nullptr;
    const m3dANIM_RANGE* s = state ? state->sequence : nullptr;
    // The comparisons are negated so that a value that is not a number fails as well.
    if (!s || !(s->duration >= kMinLength) || !(s->frameLength >= kMinSpan))
        return false;
    const m3dANIM_CHANNEL* root = s->GetRootChannel();
    if (!root || !(root->flags & objTRACK_POS))
        return false;
    m3dV last, before;
    root->SamplePosition(s->endFrame, false, last);
    root->SamplePosition(s->endFrame - 1.0f, false, before);
    // Turns a one-frame step into units per second: 30 frames over 1 s at scale 2 give 60, so a
    // step of 0.05 becomes 3. Without an instance the scale is 1.
    const float f = s->frameLength / s->duration * (set.GetInstance() ? MeanScale(*set.GetInstance()) : 1.0f);
    out = m3dV{(last.x - before.x) * f, (last.y - before.y) * f, (last.z - before.z) * f};
    return true;
}

bool animGetWorldRootDelta(objINSTANCE& instance, m3dXFORM& out)
{
    const objBODY_SET* set = anmGetBodySet(&instance);
    const animTREE_LAYER* layer = set ? FirstLayer(*set) : nullptr;
    m3dV displacement{0.0f, 0.0f, 0.0f};
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Leaves before out is touched, so on false the caller's value stays as it was.
    if (!layer || !layer->GetRootDelta(displacement, rotation))
        return false;
    m3dMATR world;
    instance.GetMatrix(world);
    world.RotateVector(displacement);
    const float scale = MeanScale(instance);
    out = m3dXFORM();
    out.pos = m3dV{displacement.x * scale, displacement.y * scale, displacement.z * scale};
    out.rot = rotation;
    out.flags = m3dXFORM_POS | m3dXFORM_ROT;
    return true;
}
