/*
 * Puts an effect stage in front of the breakable's damage handling and a cleanup stage behind its
 * death. TakeDamage calls ShowHitEffect and goes on to the base only when that returns true;
 * ShowHitEffect filters the hit, has MakeHitEffect build the entity and records it in
 * m_hitEffects. DieFromDamage lets the base decide on death first, then walks that list. The
 * effect's class is chosen anew for each hit, from the descriptor's two names and the owner's
 * gravity at that moment.
 */
#include "game/fx/main_rb_barrel.h"

#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_follow.h"
#include "engine/col/cdt_result.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// The damage types whose hits leave no effect on a barrel, in the order
// they are asked.
constexpr const char* kBarrelEffectlessTypes[] = {"grap_wave", "kinetic", "melee", "hit_burst"};

// Shared by all barrels and raised before use, so the first effect is named "barrel_hit_1".
int32_t gBarrelEffectSerial = 0;

// The hit face's normal; the shot's way back where the hit names no face.
m3dV BarrelHitNormal(const dmgDAMAGE& damage)
{
    cdtRESULT result;
    damage.params.ToResult(result);
    m3dV normal{0.0f, 1.0f, 0.0f};
    // The tests run left to right, so a normal is returned only when it was found, is finite and
    // could be brought to unit length.
    if (result.GetNormal(normal) && normal.IsFinite() && normal.Normalize())
        return normal;
    // A shot flying along (0, 0, 1) gives (0, 0, -1), which points back out of the surface.
    m3dV back = -damage.params.direction;
    if (back.IsFinite() && back.Normalize())
        return back;
    // Straight up is the last resort, so MakeHitEffect gets a usable direction even from a hit
    // with neither normal nor direction.
    return m3dV{0.0f, 1.0f, 0.0f};
}

void BarrelDebugLine(const char* text)
{
    if (osDebugOutputOn())
        osDebugPrint(text);
}

}   // namespace

dsCLASS_MASK droMAIN_RB_BARREL_DESC::s_classMask;

const dsCLASS_MASK& droMAIN_RB_BARREL_DESC::GetClassMask() const { return s_classMask; }

void droMAIN_RB_BARREL_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propRB_HKX_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    nameSfxHit = section.GetStringDef("name_sfx_hit", nameSfxHit);
    nameSfxHitGravity = section.GetStringDef("name_sfx_hit_gravity", nameSfxHitGravity);
}

droMAIN_RB_BARREL::~droMAIN_RB_BARREL() = default;

const droMAIN_RB_BARREL_DESC* droMAIN_RB_BARREL::BarrelDesc() const
{
    // Null when the descriptor is of another class; HitEffectClass then answers with an empty
    // name, and TakeDamage drops the hit.
    return dynamic_cast<const droMAIN_RB_BARREL_DESC*>(GetDesc());
}

bool droMAIN_RB_BARREL::IsEffectlessType(const dmgDAMAGE& damage)
{
    for (const char* name : kBarrelEffectlessTypes)
        if (damage.IsDerivedFrom(name))
            return true;
    return false;
}

bool droMAIN_RB_BARREL::IsActed() const
{
    const sslOBJ_REF script = GetSslObj();
    if (script.IsNull())
        return false;
    dsDATA value;
    if (!script.GetVarByName(dsSTRID("isActed"), value).IsOk())
        return false;
    bool acted = false;
    return value.GetBool(acted, dsCONV_EXPLICIT) && acted;
}

const dsSTRING& droMAIN_RB_BARREL::HitEffectClass() const
{
    // Static because the method returns a reference, which has to outlive the call.
    static const dsSTRING kNone;
    const droMAIN_RB_BARREL_DESC* desc = BarrelDesc();
    if (!desc)
        return kNone;
    propGRAVITY* gravity = droFindGravityProperty(GetOwner());
    if (!gravity || gravity->AreAllBodiesWeightless())
        return desc->nameSfxHit;
    return desc->nameSfxHitGravity;
}

entENTITY* droMAIN_RB_BARREL::MakeHitEffect(const dmgDAMAGE& damage, const char* className)
{
    // Checked before the serial is raised, so a barrel without an effect class uses up no number.
    if (!className || !*className)
        return nullptr;
    const m3dV normal = BarrelHitNormal(damage);
    // The normal has unit length, so a hit at height 2 on an upward face puts the effect at 2.01.
    const m3dV at = damage.GetHitPoint() + normal * droBARREL_HIT_OFFSET;
    entINST_PARAMS params;
    params.matrix.BuildBasis(at, normal);
    char name[96];
    std::snprintf(name, sizeof name, "barrel_hit_%d", int(++gBarrelEffectSerial));
    params.name = dsSTRING(name);
    return entCreateEntity(objGetScene(), className, "", &params, 0);
}

bool droMAIN_RB_BARREL::ShowHitEffect(const dmgDAMAGE& damage)
{
    // True tells TakeDamage to carry on with the breakable's handling; it does not mean that an
    // effect was shown.
    if (IsEffectlessType(damage) || IsActed())
        return true;
    const dsSTRING className = HitEffectClass();
    entENTITY* effect = MakeHitEffect(damage, className.CStr());
    if (!effect)
        return false;
    // Entries are not taken out again: an effect that ends early leaves a reference that reads
    // null.
    m_hitEffects.Push(dsWEAK_REF<entENTITY>(effect));
    // The effect moves with the node it landed on.
    entENTITY* hitEntity = damage.params.GetEntity();
    m3dOBJECT* node = damage.params.GetObject();
    if (hitEntity && node && hitEntity != effect)
        effect->GetFollowLink().FollowEntity(hitEntity, node, true);
    char line[160];
    std::snprintf(line, sizeof line, "main_rb_barrel: barrel shows %s\n", className.CStr());
    BarrelDebugLine(line);
    return true;
}

void droMAIN_RB_BARREL::TakeDamage(const dmgDAMAGE& damage)
{
    // Leaving before ShowHitEffect keeps new effects out of a list that DieFromDamage may already
    // have walked.
    if (GetFlags() & (propFIREABLE_DEAD | propFIREABLE_DEATH_PENDING))
        return;
    if (!ShowHitEffect(damage))
        return;
    propRB_HKX::TakeDamage(damage);
}

void droMAIN_RB_BARREL::DieFromDamage(const dmgSIMPLE_DAMAGE& damage)
{
    // Taken before the base call, which may set the flag. Only a change from not dead to dead gets
    // past the test below, so a further call on a dead barrel removes nothing.
    const bool wasDead = (GetFlags() & propFIREABLE_DEAD) != 0;
    propRB_HKX::DieFromDamage(damage);
    if (wasDead || !(GetFlags() & propFIREABLE_DEAD))
        return;
    int32_t removed = 0;
    for (dsWEAK_REF<entENTITY>& made : m_hitEffects) {
        if (entENTITY* effect = made.Get()) {
            effect->Terminate(0.0f);
            ++removed;
        }
    }
    char line[96];
    std::snprintf(line, sizeof line, "main_rb_barrel: barrel removes %d hit effects\n", int(removed));
    BarrelDebugLine(line);
}

bool droRegisterRbProps()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // The parent class comes first, because the barrel is registered under its name and with its
    // mask.
    if (!brand->FindDesc("main_rb_hkx") && !atkRegisterRbHkxProperty())
        return false;
    if (!brand->FindDesc(droMAIN_RB_BARREL_CLASS))
        propRegisterFireableClass<droMAIN_RB_BARREL_DESC, droMAIN_RB_BARREL>(droMAIN_RB_BARREL_CLASS, "main_rb_hkx",
                                                                             brand, droMAIN_RB_BARREL_DESC::s_classMask,
                                                                             &propRB_HKX_DESC::s_classMask);
    // The lookup is the success test, whether the class was added just now or by an earlier call.
    return brand->FindDesc(droMAIN_RB_BARREL_CLASS) != nullptr;
}
