/*
 * Carries out a one-time explosion in two stages. Explode records the request and the instigator's
 * network id, then runs ExplodeLocal at once or leaves it to a network message, depending on how
 * the owner is networked. ExplodeLocal marks the owner, raises the script event, deals damage,
 * spawns effects and, last, kills and may remove the owner through its health property. Each stage
 * has its own state bit that limits it to one run; a request without an explosion is what
 * ResendPending looks for after a host change.
 */
#include "engine/attack/prop_expl.h"

#include <utility>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dsp_params.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/physactor/phys_rb.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/ssl/ssl_call_context.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// "Explode": the explosive of the calling entity's tree (OWNER_TREE), else
// of the property object itself, with its owner as instigator; nothing
// without one.
template <bool OWNER_TREE>
void ExplodeNative(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (auto* explosive = propNativeTarget<propEXPL, OWNER_TREE>(self, propGetKindMask(propKIND_EXPLOSIVE)))
        explosive->Explode(explosive->GetOwner());
}

void FillExplNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &ExplodeNative<true>, &ExplodeNative<false>, 0, "Explode");
    // An event has no function behind it, hence the two nulls. ExplodeLocal looks the member up by
    // this name, so the spellings must agree.
    sslAddNative(list, nullptr, nullptr, 0, "OnExplode()");
}

constinit sslNATIVE_LIST gExplNatives{&FillExplNatives};

// One effect entry from a section; false when it names no class.
bool ReadEffect(const psSECTION& section, propEXPL_SFX& effect)
{
    section.GetString("objCenter", effect.objCenter);
    section.GetString("class", effect.cls);
    effect.isAlignObjCenter = section.GetBoolDef("isAlignObjCenter", 0) != 0;
    effect.isShowOnlyOnSurface = section.GetBoolDef("isShowOnlyOnSurface", 0) != 0;
    // The fields are filled even when the answer is false, so the caller has to drop the entry.
    return !effect.cls.IsEmpty();
}

// The world matrix of the instance's node `name`; the instance's own when
// the name is empty or names no node.
void PlacementMatrix(objINSTANCE& instance, const dsSTRING& name, m3dMATR& out)
{
    m3dOBJECT* node = name.IsEmpty() ? nullptr : instance.FindObject(name.CStr());
    if (node)
        node->GetWorldMatrix(&instance, &out);
    else
        instance.GetMatrix(out);
}

// The owner's name with "_sfx", cut to propEXPL_SFX_NAME_MAX characters.
dsSTRING EffectName(const dsSTRING& owner)
{
    static constexpr char kSuffix[] = "_sfx";
    dsSTRING full = owner;
    full += kSuffix;
    if (full.Length() <= int(propEXPL_SFX_NAME_MAX))
        return full;
    // The cut falls on the end of the joined name, so a long owner name eats into the suffix: 61
    // characters plus 4 make 65, and the 63 kept end in "_s".
    return full.Substr(0, int(propEXPL_SFX_NAME_MAX));
}

entENTITY* ExplEntityOfNetId(int32_t id)
{
    // -1 stands for no entity and is not looked up. An unknown id gives null as well, and
    // DealDamage then names the owner as shooter.
    if (id == -1)
        return nullptr;
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(id);
    return record ? record->entity : nullptr;
}

// Puts a global word back as it was, on every path.
class CALL_CONTEXT_CLEARED {
public:
    // Clearing in the constructor and restoring in the destructor covers the early returns of
    // ExplodeLocal too. Copying is deleted because each copy would write the saved byte back once
    // more.
    CALL_CONTEXT_CLEARED() : m_saved(sslGetCallContextByte()) { sslSetCallContextByte(0); }
    ~CALL_CONTEXT_CLEARED() { sslSetCallContextByte(m_saved); }
    CALL_CONTEXT_CLEARED(const CALL_CONTEXT_CLEARED&) = delete;
    CALL_CONTEXT_CLEARED& operator=(const CALL_CONTEXT_CLEARED&) = delete;

private:
    uint8_t m_saved;
};

}   // namespace

const dsCLASS_MASK& propEXPL_DESC::GetClassMask() const { return propGetKindMask(propKIND_EXPLOSIVE); }

sslNATIVE_LIST& propEXPL_DESC::Natives() const { return gExplNatives; }

void propEXPL_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    damage.Read(section, "damage");
    objDmgCenter = section.GetStringDef("objDmgCenter", dsSTRING());
    const dsSTRING weapon = section.GetStringDef("nameWpnType", dsSTRING());
    nameWpnType = weapon.IsEmpty() ? dsSTRID() : dsSTRID(weapon.CStr());
    psSECTION effects;
    if (!section.ReadSection("sfx", effects))
        return;
    // The old list goes only once an "sfx" section was found. A section without a usable entry
    // therefore leaves the list empty, which is a way to drop effects held from before.
    sfx.Clear();
    propEXPL_SFX effect;
    // The section can be an effect and a container at once: with a class of its own and two
    // sub-sections that name one, it yields three entries, its own first.
    if (ReadEffect(effects, effect))
        sfx.Push(std::move(effect));
    for (psSECTION_ITERATOR it(effects, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        propEXPL_SFX sub;
        if (ReadEffect(it.GetSection(), sub))
            sfx.Push(std::move(sub));
    }
}

const dsCLASS_MASK& propEXPL_PHYS_DESC::GetOwnerMask() const { return physRB_DESC::s_classMask; }

void propEXPL::Explode(iaIACTOR* instigator)
{
    if (m_state & propEXPL_REQUESTED)
        return;
    // Set before any sending or local work, so a script handler or a damage reaction that calls
    // Explode again on this machine ends at the test above.
    m_state |= propEXPL_REQUESTED;
    // Kept as an id and not as a pointer: the messages carry it in this form, and a resend after a
    // host change can still use it when the instigator is gone.
    m_instigatorId = mpGetEntityNetId(dynamic_cast<const entENTITY*>(instigator));
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    if (!entity) {
        ExplodeLocal(m_instigatorId);
        return;
    }
    const auto* entityDesc = dynamic_cast<const propSYNCABLE_DESC*>(entity->GetDesc());
    if (entityDesc && entityDesc->IsNetworkManaged()) {
        // Without a session nothing is sent and only the requested bit is set, so the request
        // stays pending.
        if (mpENTITY_MAP::Get().IsSessionRunning())
            SendManagedExplode();
        return;
    }
    if (entity->IsHostedHere())
        SendExplode();
}

void propEXPL::ExplodeLocal(int32_t instigatorId)
{
    const CALL_CONTEXT_CLEARED callContext;
    if (m_state & propEXPL_EXPLODED)
        return;
    entENTITY* instigator = ExplEntityOfNetId(instigatorId);
    // Set before the event, the damage and the kill, so that a second message or a call made from
    // one of them finds the explosion already done.
    m_state |= propEXPL_EXPLODED;
    iaIACTOR* owner = GetOwner();
    if (owner)
        owner->GetStateBits().SetByName("EXPLODE");
    if (const sslOBJ_REF object = GetSslObj()) {
        // A negative index means the script class has no such member, and the event is skipped.
        if (const int index = object.GetClass().FindMember(dsSTRID("OnExplode")); index >= 0)
            object.HandleEvent(index, 0, nullptr);
    }
    const propEXPL_DESC* desc = ExplDesc();
    if (desc && !desc->damage.IsEmpty())
        DealDamage(*desc, instigator);
    if (desc && !desc->sfx.IsEmpty()) {
        // Tested once for the whole list, so the effects of one explosion share one answer and the
        // collision world is asked a single time.
        const bool onSurface = LiesOnSurface();
        for (const propEXPL_SFX& effect : desc->sfx) {
            if (!effect.isShowOnlyOnSurface || onSurface)
                SpawnEffect(effect);
        }
    }
    auto* health = dynamic_cast<propFIREABLE*>(owner ? propFindFireable(owner->GetContainer()) : nullptr);
    if (!health)
        return;
    health->Die();
    const auto* healthDesc = dynamic_cast<const propFIREABLE_DESC*>(health->GetDesc());
    // Removal comes last because the damage and the effects take their position from the owner's
    // instance.
    if (!(healthDesc && healthDesc->isKeepEntAlive))
        iaMANAGER::Get().RemoveObject(owner, nullptr);
}

void propEXPL::DealDamage(const propEXPL_DESC& desc, entENTITY* instigator)
{
    const bool replicated = apTestState(APP_APPLYING_HOST_STATE);
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    // On a networked owner the host deals the damage, and another machine does so only while it
    // applies received state. An owner without a syncable entity has no host to wait for and goes
    // on.
    if (!replicated && entity && !entity->IsHostedHere())
        return;
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    dspPARAMS params;
    if (instance) {
        m3dMATR world;
        PlacementMatrix(*instance, desc.objDmgCenter, world);
        // Row 3 of the matrix holds the translation. Without an instance the origin keeps its
        // default and the dispatch still runs.
        params.origin = m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
    }
    params.sender.Set(owner);
    params.shooter.Set(instigator ? instigator : owner);
    params.typeGun = desc.nameWpnType;
    params.typeToolGun = desc.nameWpnType;
    params.SetPoint(params.origin);
    // The dispatchers run as this machine's own damage.
    if (replicated)
        apClearState(APP_APPLYING_HOST_STATE);
    desc.damage.DispatchAll(params);
    // Put back right after the dispatch, because the caller is still applying received state and
    // later code must see the flag.
    if (replicated)
        apSetState(APP_APPLYING_HOST_STATE);
}

bool propEXPL::LiesOnSurface() const
{
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!instance)
        return false;
    // The test uses the instance's own position, not an effect's objCenter, so the result holds
    // for the whole list.
    m3dV position;
    instance->GetPos(position);
    cdtFILTER filter(0x82, 5, 4);
    cdtRESULT result;
    return cdtWORLD::ClosestPointInSphere(position, propEXPL_SURFACE_RADIUS, &filter, &result);
}

void propEXPL::SpawnEffect(const propEXPL_SFX& effect) const
{
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!instance)
        return;
    entINST_PARAMS params;
    PlacementMatrix(*instance, effect.objCenter, params.matrix);
    params.name = EffectName(owner->GetName());
    if (!effect.isAlignObjCenter) {
        // SetIdentity wipes the translation along with the rotation, so the position is saved
        // first and written back after. The effect then stands at the node but along the world's
        // axes.
        const m3dV position{params.matrix.m[3][0], params.matrix.m[3][1], params.matrix.m[3][2]};
        params.matrix.SetIdentity();
        params.matrix.m[3][0] = position.x;
        params.matrix.m[3][1] = position.y;
        params.matrix.m[3][2] = position.z;
    }
    entCreateEntity(objGetScene(), effect.cls.CStr(), "", &params, 0);
}

bool explosiveRegister()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // The parent kind has to be registered first; its absence is reported as a failure, unlike a
    // missing registry.
    if (!brand->FindDesc("prop_syncable"))
        return false;
    if (brand->FindDesc("explosive"))
        return true;
    dsCLASS_MASK& mask = propGetKindMask(propKIND_EXPLOSIVE);
    if (!RegisterKindClass<propEXPL_DESC, propEXPL>("explosive", "prop_syncable", brand, mask,
                                                    &propGetKindMask(propKIND_SYNCABLE)))
        return false;
    // Both answer the explosive mask, so every search for it finds them.
    return RegisterKindClass<propEXPL_DESC, propEXPL>("expl_anim", "explosive", brand, mask, &mask) &&
           RegisterKindClass<propEXPL_PHYS_DESC, propEXPL>("expl_phys", "explosive", brand, mask, &mask);
}
