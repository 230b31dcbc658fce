/*
 * Splits the work between a description, which reads random ranges from a script section, and a
 * property object, whose Init draws from those ranges and applies the results to the owning
 * entity. ReadParams has to run before Init for the section's values to count. Init also stores
 * the effect indices and the sound id in the shared description and uses them straight away.
 * sfxInstallPropClass supplies the functions that create both objects.
 */
#include "engine/fx/sfx_prop.h"

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/fx/sfx_action.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_class_sounds.h"

namespace {

constexpr const char* kHitSound = "hit_def";

void ReadRand(const psSECTION& section, const char* name, sfxRAND_VALUE& out)
{
    const psSECTION sub = section.GetSectionDef(name);
    if (sub.IsNull())
        return;
    out.value = sub.GetFloatDef("value", out.value);
    out.disp = sub.GetFloatDef("disp", out.disp);
}

// With value 1 and disp 0.25 the result lies in [0.75, 1.25).
float Draw(const sfxRAND_VALUE& v) { return v.value + m3dSharedRand().NextFloatSym(v.disp); }

void RestartAt(entENTITY* owner, sfxENTITY_EFFECTS* list, int32_t index)
{
    // The index is -1 when the class declares no such effect, so it must be tested before At.
    if (index < 0 || !list || (owner->GetEntityFlags() & entFLAG_HIDDEN))
        return;
    if (sfxEFFECT* effect = list->At(index))
        effect->Restart(0.0f);
}

}   // namespace

const dsCLASS_MASK& sfxPROP_DESC::GetClassMask() const { return propGetSfxClassMask(); }

void sfxPROP_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    ReadRand(section, "scaleRnd", scale);
    ReadRand(section, "randRotX", rotation[0]);
    ReadRand(section, "randRotY", rotation[1]);
    ReadRand(section, "randRotZ", rotation[2]);
    isSuspendOnDead = section.GetBoolDef("isSuspendOnDead", isSuspendOnDead);
}

bool sfxPROP::Init()
{
    if (!propENT::Init())
        return false;
    // The description is the class's, shared by its entities: Init writes
    // the indices worked out from the owner's class into it, as they are the
    // same for every owner of that class.
    auto* desc = const_cast<sfxPROP_DESC*>(dynamic_cast<const sfxPROP_DESC*>(GetDesc()));
    // An owner that is not an entity has nothing to restart, scale or turn; that counts as
    // success, and no random numbers are drawn.
    entENTITY* owner = dynamic_cast<entENTITY*>(GetOwner());
    if (!desc || !owner)
        return true;
    const entity* cls = owner->GetDesc();
    desc->effectIndex = sfxFindDeclaration(cls, "effect");
    desc->lightIndex = sfxFindDeclaration(cls, "light");
    // This lookup merely tests that the sound exists; the reference it returns is dropped at once
    // and the id is kept.
    if (sndSOUND_DESC* sound = owner->FindSoundDesc(dsSTRID(kHitSound))) {
        desc->hitSound = dsSTRID(kHitSound);
        sound->Release();
    }

    sfxENTITY_EFFECTS* list = sfxGetEntityEffects(owner);
    RestartAt(owner, list, desc->effectIndex);
    RestartAt(owner, list, desc->lightIndex);

    if (!desc->hitSound.IsEmpty() && !(owner->GetFlags() & iaFLAG_SOUND_BLOCK)) {
        if (sndSOUND_DESC* sound = owner->FindSoundDesc(desc->hitSound)) {
            sndPLAY_PARAMS params;
            owner->PlaySoundDesc(sound, &params);
            sound->Release();
        }
    }

    // All four draws come before the tests for a list, an instance and a root object, so the
    // shared random sequence advances equally for owners that lack them.
    const float s = Draw(desc->scale);
    float angles[3];
    for (int axis = 0; axis < 3; ++axis)
        angles[axis] = Draw(desc->rotation[axis]);

    objINSTANCE* instance = owner->GetInstance();
    if (instance)
        instance->SetScale(s, s, s, true);
    if (list)
        for (int32_t i = 0; i < list->Count(); ++i)
            list->At(i)->SetScale(s);

    m3dOBJECT* root = instance ? instance->GetRootObject() : nullptr;
    if (!root)
        return true;
    bool turned = false;
    for (int axis = 0; axis < 3; ++axis) {
        // With value 0 and disp 90, a draw of -30 leaves this axis alone while a draw of 45 turns
        // it by 45 degrees. The negated test also skips a NaN.
        if (!(angles[axis] > 0.0f))
            continue;
        m3dMATR& local = root->AllocLocalMatrix();
        if (axis == 0)
            local.RotateXDeg(angles[axis], 1);
        else if (axis == 1)
            local.RotateYDeg(angles[axis], 1);
        else
            local.RotateZDeg(angles[axis], 1);
        turned = true;
    }
    // The instance cannot be null here: a turn needs a root object, and that came from the
    // instance.
    if (turned)
        instance->SetDirty(1, true);
    return true;
}

void sfxInstallPropClass()
{
    propCLASS_FUNCS funcs;
    funcs.create = &BrandCreateDesc<sfxPROP_DESC>;
    funcs.copy = &BrandCopyDesc<sfxPROP_DESC>;
    funcs.objectCreate = &BrandCreateObject<sfxPROP>;
    propSetEffectClassFuncs(funcs);
}
