/*
 * Drives simple animated objects frame by frame and gives scripts their rate and yaw functions. A
 * class description reads its keys and binds the natives once; each entity then takes its start
 * animation, flags and transitions from it. Init lets the base make the manager before it plays or
 * marks anything, because both need the manager's animations. After that, Update passes the
 * manager, play rate and phase factor to propAnimAdvanceFrame and stores the factor it returns for
 * the next frame.
 */
#include "engine/anim/prop_anim_object.h"

#include <cmath>
#include <cstddef>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_main_layer.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

dsCLASS_MASK propANIM_DESC::s_classMask;

namespace {

// The phase factor relaxes towards 1 by this each frame.
constexpr float kPhaseRelax = 0.9f;

template <bool ENTITY_TREE>
propANIM* AnimObjectOf(const sslOBJ_REF& self)
{
    // The cast gives null both when no property is found and when it is of another class, so each
    // native tests the result.
    return dynamic_cast<propANIM*>(propFindAnimOfScriptObject(self, ENTITY_TREE, propANIM_DESC::s_classMask));
}

// Called without an argument it sets 1.0, the default its script signature declares.
template <bool E>
void SetPlayRateNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propANIM* p = AnimObjectOf<E>(self))
        p->SetPlayRate(count >= 1 && arguments ? arguments[0].AsFloat() : 1.0f);
}

// An object without this property answers 0, which a script can't tell from a true yaw of 0.
template <bool E>
void GetAngleYawNative(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propANIM* p = AnimObjectOf<E>(self);
    if (result)
        result->AssignFloat(p ? p->GetAngleYaw() : 0.0f);
}

// There is no default angle here: without an argument the object keeps its heading.
template <bool E>
void SetAngleYawNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propANIM* p = AnimObjectOf<E>(self); p && count >= 1 && arguments)
        p->SetAngleYaw(arguments[0].AsFloat());
}

// Each native is listed in both tree variants with the offset of its field in
// propANIM_SCRIPT_INDICES, so the offsets must belong to the struct passed at registration.
void FillAnimNatives(sslNATIVE_LIST& list)
{
    using I = propANIM_SCRIPT_INDICES;
    sslAddNative(list, &SetPlayRateNative<true>, &SetPlayRateNative<false>, offsetof(I, setPlayRate),
                 "SetPlayRate(time : float = 1.0)");
    sslAddNative(list, &GetAngleYawNative<true>, &GetAngleYawNative<false>, offsetof(I, getAngleYaw),
                 "GetAngleYaw() : float");
    sslAddNative(list, &SetAngleYawNative<true>, &SetAngleYawNative<false>, offsetof(I, setAngleYaw),
                 "SetAngleYaw(angleYaw : float)");
}

constinit sslNATIVE_LIST gAnimNatives{&FillAnimNatives};

}   // namespace

const dsCLASS_MASK& propANIM_DESC::GetClassMask() const { return s_classMask; }

void propANIM_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propANIM_MNG_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    // The current value is the default, so a class that omits the key keeps the inherited name.
    m_nameStartAnim = section.GetStringDef("nameStartAnim", m_nameStartAnim);
    psSECTION graph;
    if (section.ReadSection("animTranGraph", graph) && !graph.IsNull())
        animTranReadDescList(m_transitions, graph, nullptr);
}

// m_nativesBound is only read here; OnCompiled and OnReplaced set it. A registration result of 0
// fails the compile.
bool propANIM_DESC::CompileScripts(const char* context)
{
    if (!propANIM_MNG_DESC::CompileScripts(context))
        return false;
    if (m_nativesBound)
        return true;
    BuildClass(false, false);
    return sslRegisterNativeList(gAnimNatives, m_indices, GetClass(), SharesOwnerClass()) != 0;
}

void propANIM_DESC::OnCompiled()
{
    propANIM_MNG_DESC::OnCompiled();
    m_nativesBound = true;
}

void propANIM_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    propANIM_MNG_DESC::OnReplaced(common);
    // The empty test comes first so that a class mask not yet assigned can't count as a match.
    if (!s_classMask.IsEmpty() && common.Includes(s_classMask))
        m_nativesBound = true;
}

// Clearing the table first keeps a repeated call from adding to old entries. The returned pointer
// is to a member, which gives it the lifetime the base asks for.
const animTRANSITION_SET* propANIM::BuildTransitionTable()
{
    m_transitions = animTRANSITION_SET();
    const auto* desc = dynamic_cast<const propANIM_DESC*>(GetDesc());
    const objINSTANCE* instance = entInstanceOf(GetOwner());
    const objTEMPLATE* tpl = instance ? instance->GetTemplateRef() : nullptr;
    if (!desc || !tpl || !tpl->anim || tpl->anim->sequences.IsEmpty())
        return nullptr;
    animSEQ_TABLE sequences;
    // Each entry pairs a sequence's name with its position i, so transitions compiled from names
    // refer to this instance's own order.
    for (int32_t i = 0; i < tpl->anim->sequences.Count(); ++i)
        sequences.entries.Push(animSEQ_TABLE_ENTRY{tpl->anim->sequences[i].name, 0, i});
    animTRAN_LOADER loader;
    loader.table = &m_transitions;
    loader.sequences = &sequences;
    // A failed description leaves the table as far as the compile came.
    animTranCompileAll(loader, desc->GetTransitions());
    return &m_transitions;
}

bool propANIM::Init()
{
    propANIM_MNG::Init();
    const auto* desc = dynamic_cast<const propANIM_DESC*>(GetDesc());
    objBODY_SET* set = GetManager();
    // Having nothing to animate is not a failure: the property still initialises.
    if (!desc || !set || set->GetAnimationCount() == 0)
        return true;
    if (desc->HasFlag(propANIM_START)) {
        objBODY_KEY key = set->FindKeyByName(desc->GetStartAnim().CStr());
        if (key.index == -1)
            key = objBODY_KEY::FromIndex(0);
        PlayLocal(key, 0.0f, desc->HasFlag(propANIM_CYCLE) ? animPLAYBACK_CYCLE : animPLAYBACK_CLAMP);
    }
    if (desc->HasFlag(propANIM_ROOTED))
        for (int32_t i = 0; i < set->GetAnimationCount(); ++i)
            set->GetRange(objBODY_KEY::FromIndex(i))->flags |= m3dRANGE_ROOT_MOTION;
    return true;
}

float propAnimAdvanceFrame(objBODY_SET* set, objINSTANCE& instance, float rate, float phaseFactor, float frameTime,
                           bool rooted)
{
    // The old factor scales this frame and the relaxed one the next. With rate 2, factor 0.5 and
    // frame time 0.02, dt is 0.02 and the answer 0.5 x 0.9 + 0.1 = 0.55. A factor of 1 stays at 1.
    const float dt = rate * phaseFactor * frameTime;
    const float relaxed = phaseFactor * kPhaseRelax + (1.0f - kPhaseRelax);
    // A set that hosts a part taking it (a character's body) is advanced by
    // that part: a second advance here would run it at twice its speed.
    if (!set || set->GetAttachedPart())
        return relaxed;
    uint32_t out = 0;
    // The update must come before GetRootDelta, which reads the root move of the advance just
    // made.
    set->Update(dt, 1.0f, 0, out);
    const auto* layer = dynamic_cast<const animTREE_LAYER*>(set->GetPart(0));
    m3dV translation{};
    m3dQUAT rotation;
    if (!rooted || !layer || !layer->GetRootDelta(translation, rotation))
        return relaxed;
    const m3dV scale = instance.GetScale();
    // A scale of (1, 2, 3) has mean 2, so a root step of 0.5 becomes 1.
    const float mean = (scale.x + scale.y + scale.z) / 3.0f;
    m3dMATR delta;
    rotation.ToMatrix(delta);
    delta.m[3][0] = translation.x * mean;
    delta.m[3][1] = translation.y * mean;
    delta.m[3][2] = translation.z * mean;
    m3dMATR world;
    instance.GetMatrix(world);
    m3dMATR moved;
    // With translations in row 3, delta as the first operand moves the object along its own axes;
    // swapped, it would move along the world's.
    m3dMATR::Mul(delta, world, moved);
    instance.SetMatrix(moved);
    return relaxed;
}

// While paused, the phase factor doesn't relax either; it resumes from its last value.
void propANIM::Update()
{
    objINSTANCE* instance = entInstanceOf(GetOwner());
    if (!instance || (instance->GetFlags2() & objINST2_LOD_ANIM_PAUSED))
        return;
    const auto* desc = dynamic_cast<const propANIM_DESC*>(GetDesc());
    SetPhaseFactor(propAnimAdvanceFrame(GetManager(), *instance, GetPlayRate(), GetPhaseFactor(),
                                        gsFRAME_STATE::GetFrameTime(), desc && desc->HasFlag(propANIM_ROOTED)));
}

// Zero and negative rates also end at the minimum, so this call can neither stop nor reverse the
// animation.
void propANIM::SetPlayRate(float rate)
{
    // A rate that is not a number keeps the smallest.
    SetPlayRateValue(rate > propANIM_MAX_RATE ? propANIM_MAX_RATE
                                              : (rate >= propANIM_MIN_RATE ? rate : propANIM_MIN_RATE));
}

float propANIM::GetAngleYaw() const
{
    objINSTANCE* instance = entInstanceOf(GetOwner());
    if (!instance)
        return 0.0f;
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    const m3dV forward{matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    const float cosine = m3dV::CosAngle(forward, m3dV{0.0f, 0.0f, 1.0f});
    // The clamp matters because rounding can push the cosine just past 1, where acos gives NaN.
    const float degrees = std::acos(cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine)) * m3dRAD_TO_DEG;
    // acos yields only 0 to 180, so the sign comes from x: forward (1, 0, 0) gives -90 and (-1, 0,
    // 0) gives 90.
    return forward.x > 0.0f ? -degrees : degrees;
}

// Mirrors GetAngleYaw's sign: 90 gives forward (-1, 0, 0), which reads back as 90. Only the
// position is taken from the old matrix, and the new direction has y 0, so any pitch is lost.
void propANIM::SetAngleYaw(float degrees)
{
    objINSTANCE* instance = entInstanceOf(GetOwner());
    if (!instance)
        return;
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    const float r = degrees * m3dDEG_TO_RAD;
    const m3dV position{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    m3dMATR turned;
    turned.SetHeadingDir(position, m3dV{-std::sin(r), 0.0f, std::cos(r)});
    instance->SetMatrix(turned);
}
