/*
 * Prepares object trees for the scene by walking from parent to child and giving each object its
 * flag bits, light set and texture animations. A light set holder passes from parent to child on
 * the way down, so a parent has to be set up before its children. Light samples are reference
 * counted: whoever makes one hands it to a geometry or a holder, which takes its own reference,
 * and then releases the first. Instances enter through AddInstanceToScene, which a flag bit limits
 * to once until RemoveInstance clears it. Animations made are summed in the level object until the
 * count is taken.
 */
#include "engine/level/gs_level_object_prep.h"

#include <cmath>
#include <cstdio>

#include "engine/ds/ds_vector.h"
#include "engine/level/gs_level_object_flags.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light_sample.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tex_anim.h"
#include "engine/os/os_crash.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

constexpr float kMinScrollSpeed = 1e-6f;
// Object trees deeper than this are not walked further.
constexpr int32_t kPrepDepthLimit = 512;
// The visibility word's domain bit.
constexpr uint32_t kDomainHideBit = 0x40000;
// The template flag word's bit of templates a partial release takes.
constexpr uint32_t kTplReleasable = 0x400;

bool HasBlock(const dsSTRING& text, const char* name)
{
    if (text.IsEmpty())
        return false;
    // The text is parsed again on each call, so code that needs several keys of one block keeps
    // its own objPROP_TEXT instead.
    objPROP_TEXT props(text);
    return props.SelectBlock(name, false);
}

// A new light set for (instance, object) with the mode, held by the
// geometry of the object when given.
objLIGHT_SAMPLE* NewLightSet(objINSTANCE* instance, m3dOBJECT* object, uint32_t mode)
{
    // The caller owns the reference the new sample starts with and releases it once a geometry or
    // holder has taken its own.
    auto* sample = new objLIGHT_SAMPLE(instance, object);
    sample->SetFlagsOn(mode);
    return sample;
}

// The geometry holds the sample (one reference of its own).
void GiveLightSet(m3dOBJECT& object, objLIGHT_SAMPLE* sample)
{
    // A sample the geometry already holds is left alone, so preparing an object twice does not add
    // a second reference.
    if (!object.geom || !sample || object.geom->lightSample == sample)
        return;
    sample->AddRef();
    if (object.geom->lightSample)
        object.geom->lightSample->Release();
    object.geom->lightSample = sample;
}

uint32_t LightSetMode(const m3dOBJECT& object)
{
    const objINSTANCE* instance = object.instance;
    // An instance that samples its surfaces but also has objINST2_UPDATE_LIGHT_SET is not static.
    // Without an instance the result is 0x10000000 | 0x1 = 0x10000001.
    const bool once = !instance || ((instance->GetFlags() & objINST_SURFACE_SAMPLING) &&
                                    !(instance->GetFlags2() & objINST2_UPDATE_LIGHT_SET));
    return gsLIGHT_SET_MODE | (once ? gsLIGHT_SET_MODE_STATIC : 0u);
}

bool HasLayerKind2(const m3dOBJECT& object)
{
    const m3dGEOM_PARTS* parts = object.GetParts();
    for (int32_t p = 0; parts && p < parts->count; ++p) {
        const m3dGEOM_PART* part = parts->items[p];
        for (int32_t l = 0; part && l < part->layers.Count(); ++l)
            if (part->layers[l].kind == 2)
                return true;
    }
    return false;
}

// Whether some object of the tree has geometry without the domain bit.
bool DrawsOutsideDomains(const m3dOBJECT* object, int32_t depth)
{
    if (!object || depth > kPrepDepthLimit)
        return false;
    // The domain bit rules out only this object's own geometry; its children are still searched.
    if (object->geom && !(object->hideFlags & kDomainHideBit))
        return true;
    for (m3dOBJECT* child = object->firstChild; child; child = object->NextChild(child))
        if (DrawsOutsideDomains(child, depth + 1))
            return true;
    return false;
}

void RegenerateIn(objINSTANCE* instance, m3dOBJECT* object, int32_t depth, int32_t& made)
{
    if (!object || depth > kPrepDepthLimit)
        return;
    // The flag stays set afterwards. It is the missing sample that asks for a new one, so a second
    // run over the same tree makes none.
    if ((object->flags & gsOBJ_REGENERATE_LIGHT_SET) && object->geom && !object->geom->lightSample) {
        objLIGHT_SAMPLE* sample = NewLightSet(instance, object, LightSetMode(*object));
        GiveLightSet(*object, sample);
        sample->Release();
        ++made;
    }
    for (m3dOBJECT* child = object->firstChild; child; child = object->NextChild(child))
        RegenerateIn(instance, child, depth + 1, made);
}

void PrepareTree(gsLEVEL_OBJECTS& level, m3dOBJECT* object, const gsLIGHT_SET_HOLDER* context, int32_t depth,
                 int32_t& animations);

}   // namespace

// --- light sets ------------------------------------------------------------------

void gsLIGHT_SET_HOLDER::Hold(objLIGHT_SAMPLE* sample)
{
    // The new reference is taken before the old one is dropped; otherwise holding the same sample
    // again could destroy it in between.
    if (sample)
        sample->AddRef();
    Release();
    m_hierarchy = sample;
}

void gsLIGHT_SET_HOLDER::Release()
{
    if (m_hierarchy)
        m_hierarchy->Release();
    m_hierarchy = nullptr;
}

// Chooses the light set in a fixed order: the object's own block, then the hierarchy sample in
// force, then the instance's sample. The result for the children is left in `holder`, which is
// filled even when the object has no geometry.
void gsSetupObjectLightSet(const gsLIGHT_SET_HOLDER* context, m3dOBJECT* object, gsLIGHT_SET_HOLDER& holder)
{
    if (!object)
        return;
    objINSTANCE* instance = object->instance;
    // Below the root the parent's holder already carries the answer, so the instance's text is
    // read only where a walk starts without a context.
    if (context) {
        holder.Hold(context->GetHierarchy());
        holder.perInstance = context->perInstance;
    } else {
        holder.Release();
        const dsSTRING text = instance ? instance->GetPropertyText() : dsSTRING();
        holder.perInstance = HasBlock(text, "lighting_generate_light_set_on_object") ||
                             HasBlock(text, "lighting_generate_light_set_on_hierarchy");
    }
    const uint32_t mode = LightSetMode(*object);
    const dsSTRING& own = object->properties;
    // A hierarchy block replaces the inherited sample from this object down. The parent's holder
    // is a separate object, so siblings keep the outer sample.
    if (HasBlock(own, "lighting_generate_light_set_on_hierarchy")) {
        objLIGHT_SAMPLE* hierarchy = NewLightSet(instance, object, mode);
        holder.Hold(hierarchy);
        hierarchy->Release();
    }
    if (object->geom) {
        // With its own block the object keeps a sample it already has and ignores the hierarchy.
        // The hierarchy branch below differs: it replaces whatever other sample the geometry
        // holds.
        if (HasBlock(own, "lighting_generate_light_set_on_object")) {
            if (!object->geom->lightSample) {
                objLIGHT_SAMPLE* sample = NewLightSet(nullptr, object, mode);
                GiveLightSet(*object, sample);
                sample->Release();
            }
        } else if (holder.GetHierarchy()) {
            GiveLightSet(*object, holder.GetHierarchy());
        } else if (holder.perInstance && instance && !object->geom->lightSample) {
            instance->SetLightSample(nullptr);
            if (objLIGHT_SAMPLE* sample = instance->GetLightSample()) {
                sample->SetFlagsOn(mode);
                GiveLightSet(*object, sample);
                sample->Release();
            }
        }
    }
    if (!own.IsEmpty()) {
        objPROP_TEXT props(own);
        // The aligned bit is set only together with the billboard bit, and neither is cleared here
        // when the block is absent.
        if (props.SelectBlock("anim_object_billboard", false)) {
            object->flags |= gsOBJ_BILLBOARD;
            if (props.GetBoolOr("is_aligned_y", false))
                object->flags |= gsOBJ_BILLBOARD_ALIGNED_Y;
        }
    }
}

int32_t gsRegenerateInstanceLightSets(objINSTANCE* instance)
{
    int32_t made = 0;
    if (instance)
        RegenerateIn(instance, instance->root, 0, made);
    return made;
}

// --- property flags and texture animations -----------------------------------------

void gsApplyObjectPropertyFlags(m3dOBJECT* object, bool recursive)
{
    if (!object)
        return;
    if (recursive) {
        dsVECTOR<m3dOBJECT*> pending;
        dsVECTOR<m3dOBJECT*> order;
        // Children before their parent, each level in child order.
        pending.Push(object);
        // Popping from the end visits a parent before its children, last child first; the reversed
        // pass below turns that round. For root R with children A and B, and C under A, the order
        // is R, B, A, C, so blocks are applied to C, A, B, R. The count bounds the walk even if
        // the child links formed a loop.
        while (!pending.IsEmpty() && order.Count() < 1000000) {
            m3dOBJECT* node = pending.Last();
            pending.Pop();
            order.Push(node);
            for (m3dOBJECT* child = node->firstChild; child; child = node->NextChild(child))
                pending.Push(child);
        }
        for (int32_t i = order.Count() - 1; i >= 0; --i)
            gsApplyObjectPropertyBlocks(order[i]);
        return;
    }
    gsApplyObjectPropertyBlocks(object);
}

int32_t gsCreateObjectTextureAnimations(m3dOBJECT* object)
{
    if (!object || object->properties.IsEmpty())
        return 0;
    objPROP_TEXT props(object->properties);
    int32_t made = 0;
    // An attached animator belongs to the object until RemoveTree detaches and deletes it. One
    // that fails to attach is deleted here and not counted.
    auto attach = [&](texANIMATOR* anim) {
        if (anim->Attach(object))
            ++made;
        else
            delete anim;
    };
    int rows = 0;
    int columns = 0;
    int frames = -1;
    float cycle = 0.0f;
    float start = 0.0f;
    // SelectBlock has to come first, because the Get calls after it read from the block it
    // selected. The chain stops at the first missing key, so no animator is made from partial
    // values.
    if (props.SelectBlock("anim_frame_base_texture", false) && props.GetInt("number_of_rows", rows) &&
        props.GetInt("number_of_columns", columns) && props.GetFloat("cycle_time", cycle)) {
        texFRAME_RECORD record{
            0, rows, columns, cycle, props.GetFloatOr("start_time", 0.0f), props.GetIntOr("number_of_frames", -1)};
        auto* anim = new texFRAME_ANIM();
        texSetupFrameAnim(*anim, record);
        attach(anim);
    }
    if (props.SelectBlock("anim_frame_random_base_texture", false) && props.GetInt("number_of_rows", rows) &&
        props.GetInt("number_of_columns", columns) && props.GetInt("number_of_frames", frames) &&
        props.GetFloat("cycle_time", cycle)) {
        auto* anim = new texRANDOM_FRAME_ANIM();
        // `start` is still 0 here, as this block has no start time key.
        texSetupFrameAnim(*anim, texFRAME_RECORD{0, rows, columns, cycle, start, frames});
        attach(anim);
    }
    float speedU = 0.0f;
    float speedV = 0.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    if (props.SelectBlock("anim_uv_translate_u_base_texture", false)) {
        // Frame animations attached above stay on the object and remain in the returned count.
        if (!props.GetFloat("scroll_speed", speedU))
            return made;
        offsetU = props.GetFloatOr("initial_offset", 0.0f);
    }
    if (props.SelectBlock("anim_uv_translate_v_base_texture", false)) {
        if (!props.GetFloat("scroll_speed", speedV))
            return made;
        offsetV = props.GetFloatOr("initial_offset", 0.0f);
    }
    // The test uses magnitudes, so a negative speed scrolls too. A U speed of 0.25 without a V
    // block gives one scroll with speeds 0.25 and 0.
    if (std::fabs(speedU) >= kMinScrollSpeed || std::fabs(speedV) >= kMinScrollSpeed)
        attach(new texUV_SCROLL(speedU, speedV, offsetU, offsetV));
    return made;
}

void gsApplyInstanceLightingFlags(objINSTANCE* instance)
{
    if (!instance)
        return;
    // The bit is set before the instance is added, and also on an instance that AddInstanceToScene
    // then turns away as already added.
    if (HasBlock(instance->GetPropertyText(), "lighting_template_lm_shadow_cast"))
        instance->SetFlags2On(gsINST2_LM_SHADOW_CAST);
    gsGetLevelObjects().AddInstanceToScene(instance);
}

// --- the level object ------------------------------------------------------------

namespace {

void PrepareTree(gsLEVEL_OBJECTS& level, m3dOBJECT* object, const gsLIGHT_SET_HOLDER* context, int32_t depth,
                 int32_t& animations)
{
    if (!object || depth > kPrepDepthLimit)
        return;
    // Unlike the property bits, this one is also cleared, so it follows the layers the parts have
    // now.
    if (object->geom) {
        if (HasLayerKind2(*object))
            object->flags64[1] |= gsOBJ_B_LAYER_KIND_2;
        else
            object->flags64[1] &= ~gsOBJ_B_LAYER_KIND_2;
    }
    // Objects of instances received their flags when their template loaded.
    if (!object->instance)
        gsApplyObjectPropertyFlags(object, false);
    // Each object has its own holder on the stack. It outlives the child loop that reads it, and
    // its destructor drops the hierarchy reference on the way out.
    gsLIGHT_SET_HOLDER holder;
    gsSetupObjectLightSet(context, object, holder);
    // An object prepared again keeps the animations it has.
    if (!texFirstAnimation(object))
        animations += gsCreateObjectTextureAnimations(object);
    for (m3dOBJECT* child = object->firstChild; child; child = object->NextChild(child))
        PrepareTree(level, child, &holder, depth + 1, animations);
}

void RemoveTree(m3dOBJECT* object, int32_t depth)
{
    if (!object || depth > kPrepDepthLimit)
        return;
    // The first animation is asked for again after each removal, so no deleted animator is used to
    // find the next.
    while (texANIMATOR* anim = texFirstAnimation(object)) {
        anim->Detach();
        delete anim;
    }
    for (m3dOBJECT* child = object->firstChild; child; child = object->NextChild(child))
        RemoveTree(child, depth + 1);
}

}   // namespace

void gsLEVEL_OBJECTS::PrepareObjectTree(m3dOBJECT* object, const gsLIGHT_SET_HOLDER* context)
{
    int32_t animations = 0;
    PrepareTree(*this, object, context, 0, animations);
    m_animations += animations;
}

bool gsLEVEL_OBJECTS::AddInstanceToScene(objINSTANCE* instance)
{
    if (!instance || (instance->GetFlags() & gsINST_ADDED_TO_SCENE))
        return false;
    // Runs before the preparation so that the instance branch of gsSetupObjectLightSet finds these
    // samples in place and leaves them.
    gsRegenerateInstanceLightSets(instance);
    if (instance->root)
        PrepareObjectTree(instance->root, nullptr);
    // An instance without a root draws nothing outside domains by this test, so it is hidden again
    // too if it was hidden.
    if (instance->IsHidden() && !DrawsOutsideDomains(instance->root, 0))
        instance->Hide();
    instance->SetFlagsOn(gsINST_ADDED_TO_SCENE);
    return true;
}

void gsLEVEL_OBJECTS::RemoveObjectTree(m3dOBJECT* object) { RemoveTree(object, 0); }

void gsLEVEL_OBJECTS::RemoveInstance(objINSTANCE* instance)
{
    if (!instance)
        return;
    instance->ReleaseLightSample();
    RemoveObjectTree(instance->root);
    instance->SetFlagsOff(gsINST_ADDED_TO_SCENE);
}

void gsLEVEL_OBJECTS::ReleaseTemplates(objSCENE& scene, bool all)
{
    // The walk continues from `tpl` after its release, so an override of ReleaseTemplate must
    // leave the template in the scene.
    for (objTEMPLATE* tpl = scene.NextTemplate(nullptr); tpl; tpl = scene.NextTemplate(tpl))
        if (all || (tpl->flags & kTplReleasable))
            ReleaseTemplate(tpl);
}

void gsLEVEL_OBJECTS::ReleaseTemplate(objTEMPLATE* tpl)
{
    if (tpl)
        RemoveObjectTree(tpl->root);
}

// The count is both returned and added to m_animations; a caller that also passed it to
// CountAnimations would count it twice.
int32_t gsLEVEL_OBJECTS::PrepareLevelTree(m3dOBJECT* root)
{
    int32_t made = 0;
    PrepareTree(*this, root, nullptr, 0, made);
    m_animations += made;
    return made;
}

void gsLEVEL_OBJECTS::ReportAnimations()
{
    // Taken before the output test, so the count starts again at 0 even when debug output is off.
    const int32_t count = TakeAnimationCount();
    if (!osDebugOutputOn())
        return;
    char line[96];
    std::snprintf(line, sizeof line, "level objects: %d texture animation%s\n", int(count), count == 1 ? "" : "s");
    osDebugPrint(line);
}

int32_t gsLEVEL_OBJECTS::TakeAnimationCount()
{
    const int32_t count = m_animations;
    m_animations = 0;
    return count;
}

gsLEVEL_OBJECTS& gsGetLevelObjects()
{
    static gsLEVEL_OBJECTS objects;
    return objects;
}
