/*
 * Decides which blood effects may appear without gravity and how many. DeclareFields reads the
 * class rules and the limit, CanSpawn tests a hit against them, and SpawnEntity lets the base make
 * the effect, then records it in wlnEntities, where later CanSpawn calls count it. Limit and
 * bookkeeping both rely on IsHitWeightless. The records hold weak references, so they keep neither
 * bodies nor effects alive.
 */
#include "game/fx/dro_blood_base.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "game/fx/dro_fx_registration.h"
#include "game/gravity/dro_gravity_mng.h"

namespace {

// The entity that owns the hit instance; null without one.
entENTITY* BloodHitOwner(const cdtRESULT& hit)
{
    const objINSTANCE* instance = hit.GetInstance();
    return instance ? instance->GetEntity() : nullptr;
}

// For messages: the entry's name when the description has one, else its type id.
const char* BloodDescName(const dscDESC& desc, const dsSTRID& typeId)
{
    return desc.GetEntry() ? desc.GetEntry()->name.CStr() : typeId.GetStr();
}

}   // namespace

void droBLOOD_BASE::DeclareFields(const psSECTION& section, const char* context)
{
    eeBLOOD_BASE::DeclareFields(section, context);
    if (!section.HasKey("wlnCreateParams"))
        return;
    const psSECTION rules = section.GetSectionDef("wlnCreateParams");
    if (rules.IsNull()) {
        osErrorOutput("%s: \"wlnCreateParams\" is no section; no weightlessness rule is read\n",
                      BloodDescName(*this, typeId));
        return;
    }
    for (int i = 0; i < rules.Count(); ++i) {
        const psSECTION value = psSECTION::FromData(rules.GetValueAt(i));
        if (value.IsNull()) {
            const char* key = rules.GetKeyName(i).GetStr();
            osErrorOutput("%s: wlnCreateParams.%s is no section; skipped\n", BloodDescName(*this, typeId),
                          key ? key : "?");
            continue;
        }
        WLN_CREATE_RULE rule;
        value.GetString("nameClass", rule.nameClass);
        rule.createInWln = value.GetBoolDef("createInWln", 0) != 0;
        wlnRules.push_back(rule);
    }
    // Reached only when "wlnCreateParams" is a section; otherwise the limit keeps the value it
    // had.
    numEEPerEnt = section.GetIntDef("numEEPerEnt", 0);
}

bool droBLOOD_BASE::IsHitWeightless(const cdtRESULT& hit)
{
    objINSTANCE* instance = hit.GetInstance();
    if (!instance || !instance->GetEntity())
        return false;
    const droGRAVITY* gravity = droGetGravity();
    if (!gravity)
        return false;
    // The instance's own position counts, not the point of impact. The comparison below is strict:
    // a strength of exactly 1e-6 is not weightless.
    m3dV position{0.0f, 0.0f, 0.0f};
    instance->GetPos(position);
    return gravity->GetGravityStrengthAt(position) < droWLN_THRESHOLD;
}

bool droBLOOD_BASE::CanSpawn(const eeENTITY_DESC& entry, const cdtRESULT& hit)
{
    const bool weightless = IsHitWeightless(hit);
    // Every rule naming the class must agree with the hit; one mismatch refuses it. A class that
    // no rule names passes.
    for (const WLN_CREATE_RULE& rule : wlnRules)
        if (rule.nameClass == entry.nameClass && rule.createInWln != weightless)
            return false;
    if (!weightless)
        return true;
    // Records of entities gone, and effects removed, go first.
    wlnEntities.erase(std::remove_if(wlnEntities.begin(), wlnEntities.end(),
                                     [](const WLN_ENTITY_EFFECTS& record) { return !record.entity.Get(); }),
                      wlnEntities.end());
    // After this, effects.size() is the number still alive. A record left with none is kept.
    for (WLN_ENTITY_EFFECTS& record : wlnEntities)
        record.effects.erase(std::remove_if(record.effects.begin(), record.effects.end(),
                                            [](const dsWEAK_REF<entENTITY>& effect) { return !effect.Get(); }),
                             record.effects.end());
    const entENTITY* owner = BloodHitOwner(hit);
    // The test amounts to size >= numEEPerEnt, in 64 bits so that subtracting 1 cannot overflow.
    // With a limit of 2, one live effect gives 1 > 1 and passes, two give 2 > 1 and are refused.
    // With 0, an emptied record gives 0 > -1, still refused.
    for (const WLN_ENTITY_EFFECTS& record : wlnEntities)
        if (record.entity.Get() == owner && record.nameClass == entry.nameClass &&
            int64_t(record.effects.size()) > int64_t(numEEPerEnt) - 1)
            return false;
    return true;
}

entENTITY* droBLOOD_BASE::SpawnEntity(const eeENTITY_DESC& entry, const cdtRESULT& hit, entINST_PARAMS& params,
                                      entENTITY* attacker)
{
    entENTITY* made = eeBLOOD_BASE::SpawnEntity(entry, hit, params, attacker);
    if (!made)
        return nullptr;
    entENTITY* owner = BloodHitOwner(hit);
    // Effects made under gravity, or on a hit without an owning entity, are returned unrecorded
    // and do not count towards the limit.
    if (!owner || !IsHitWeightless(hit))
        return made;
    // An existing record is extended, since a second one for the same entity and class would split
    // the count that CanSpawn compares.
    for (WLN_ENTITY_EFFECTS& record : wlnEntities) {
        if (record.entity.Get() == owner && record.nameClass == entry.nameClass) {
            record.effects.emplace_back(made);
            return made;
        }
    }
    WLN_ENTITY_EFFECTS record;
    record.nameClass = entry.nameClass;
    record.entity.Set(owner);
    record.effects.emplace_back(made);
    wlnEntities.push_back(std::move(record));
    return made;
}

bool droRegisterBloodBase(BRAND* registry)
{
    if (!registry)
        registry = BRAND_LIST::Instance()->FindBrand("end_effects");
    if (!registry)
        return true;
    // The parent class has to be registered before this call; without it nothing is added.
    if (!registry->FindDesc("ee_blood_base"))
        return false;
    const eeCLASS_ENTRY blood{"ee_blood_base", "dro_blood_base", &BrandCreateDesc<droBLOOD_BASE>,
                              &BrandCopyDesc<droBLOOD_BASE>};
    return eeRegisterClassTable(*registry, &blood, 1);
}

bool droRegisterBlood() { return droRegisterBloodBase(nullptr); }
