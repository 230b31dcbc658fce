/*
 * Takes hits on a game object from arrival to their effect on health, death, scripts, physics and
 * decals. A hit enters at TakeDamage, is scaled by the description's tables, is recorded by
 * RouteDamage, and is then applied, forwarded, sent as an event or dropped according to the
 * network roles of receiver and attacker. ApplyDamage raises "OnHit", lowers the health, may kill
 * and then evaluates the reaction. Shotgun pellets lose their health at once but share one event
 * and one reaction, which Update raises later along with pending deaths and body impulses. Script
 * handlers may hit the same receiver again during any of this, so flags, queues and records are
 * set or emptied before a handler is called. The registration functions at the end add the
 * property classes to the brand, parents first.
 */
#include "engine/attack/prop_fireable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dmg_hurt_message.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/use_processor.h"
#include "engine/fx/fx_decals.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"
#include "engine/phys/phys_body_set.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_object.h"

namespace {

// Amounts and impulses smaller than this count as nothing, and GetHealth treats a maximum below it
// as no health at all, which keeps it from dividing by zero.
constexpr float kFireableTiny = 0.000001f;
// Serves both as the pause between two prunings and as the age limit, so a record can outlive it.
// With a pruning at 0.51, a hit from 0.02 is 0.49 old and stays, and the next pruning comes after
// 1.01, when the hit is about 1.0 old.
constexpr float kPruneAge = 0.5f;
// The hit a damage table must count some of for a hit to count at all.
constexpr float kStrengthTestValue = 2000000.0f;

// The names compared or raised, interned once.
struct NAMES {
    dsSTRID onHit{"OnHit"};
    dsSTRID onDeath{"OnDeath"};
    dsSTRID onHpChanged{"OnHpChanged"};
    dsSTRID onTryHitDamage{"OnTryHitDamage"};
    dsSTRID onRevitalize{"OnRevitalize"};
    dsSTRID shotgun{"SHOTGUN"};
    dsSTRID shotgun03{"SHOTGUN_03"};
    dsSTRID entity{"entity"};
    dsSTRID health{"health"};
};

// Inlined: every hit asks for some of them.
__attribute__((always_inline)) inline const NAMES& Names()
{
    // Built at the first call, not at program start, so the interning does not depend on the order
    // in which static objects are initialised.
    static const NAMES names;
    return names;
}

// Inlined: every hit asks; a hit without a gun names none.
__attribute__((always_inline)) inline bool IsShotgun(dsSTRID gun)
{
    if (!gun.IsValid())
        return false;
    const NAMES& names = Names();
    return gun == names.shotgun || gun == names.shotgun03;
}

// The present value goes in as the default, so a missing key leaves the setting as it was.
void FireableReadBool(const psSECTION& section, const char* key, bool& value)
{
    value = section.GetBoolDef(key, value ? 1 : 0) != 0;
}

dsSTRING TypeName(const dmgTYPE* type) { return type ? type->GetName() : dsSTRING(""); }

// A null actor gives a value made from an empty object reference, so a script argument for an
// unknown sender still has its place in the list.
dsDATA ObjectValue(const iaIACTOR* actor)
{
    dsDATA value;
    dsDataFromObjectRef(value, actor ? actor->GetSslObj() : sslOBJ_REF());
    return value;
}

// "OnHit"'s objName of a capsule on `node`: the parent's name P when the
// node's name is P, "_$p" and at least one more character; else its own.
const char* CapsuleObjectName(const m3dOBJECT* node)
{
    if (!node)
        return "";
    const char* name = node->GetName();
    const m3dOBJECT* parent = node->parent;
    if (!name || !parent || !parent->GetName())
        return name ? name : "";
    // The 4 is the three characters of "_$p" plus at least one more. With a parent "arm", p is 3:
    // "arm_$p1" has 7 characters and gives "arm", while "arm_$p" has 6 and keeps its own name.
    const size_t p = std::strlen(parent->GetName());
    if (std::strlen(name) >= p + 4 && std::strncmp(name, parent->GetName(), p) == 0 &&
        std::strncmp(name + p, "_$p", 3) == 0)
        return parent->GetName();
    return name;
}

// RaiseOnHitEvent's raise, out of line so that a hit on a receiver
// without a handler pays for none of it: the collision capsule of the hit
// bone when no model part was hit (once per frame unless "isSendAllDmgSSL"),
// then "OnHit" with its eight arguments; false when the capsule was hit
// this frame already. The script object is held for the call (the handler
// may drop the property's reference).
__attribute__((noinline)) bool FireableRaiseOnHit(propFIREABLE& property, const propFIREABLE_DESC* desc,
                                                  const sslOBJ_REF& borrowed, int index, const dmgSIMPLE_DAMAGE& damage)
{
    const sslOBJ_REF object = borrowed;
    const objPRIM* capsule = nullptr;
    objINSTANCE* instance = entInstanceOf(damage.hitEntity.Get());
    if (damage.partIndex < 0 && damage.boneId >= 0 && instance && instance->GetPrimList())
        capsule = instance->GetPrimList()->GetPrim(damage.boneId);
    // False tells ApplyDamageSteps that no handler ran, so it need not ask for invulnerability
    // again. It holds back the event alone: the hit still costs health.
    if (capsule && !(desc && desc->isSendAllDmgSSL) && !property.MarkCapsuleHit(capsule))
        return false;
    const char* capsuleId = "";
    if (damage.partIndex >= 0 && instance)
        if (const m3dOBJECT* part = instance->GetObject(damage.partIndex))
            capsuleId = part->GetName();
    // The order is fixed by what handlers expect: sender, type name, amount, object name, two
    // numbers, part name, the whole hit. The two numbers are zero here; RaiseOnHitWith puts the
    // health and the distance there.
    dsDATA arguments[8] = {
        ObjectValue(damage.sender.Get()),
        dsDATA::FromString(TypeName(damage.type)),
        dsDATA::FromFloat(property.IsDamageAmountHidden(damage) ? 0.0f : damage.amount),
        dsDATA::FromString(dsSTRING(capsule && instance ? CapsuleObjectName(capsule->GetNode(*instance)) : "")),
        dsDATA::FromFloat(0.0f),
        dsDATA::FromFloat(0.0f),
        dsDATA::FromString(dsSTRING(capsuleId ? capsuleId : "")),
        dmgMakeSimpleDamageValue(damage),
    };
    object.HandleEvent(index, 8, arguments);
    return true;
}

// NotifyHealthChanged's two raises, out of line for the same reason:
// "OnHpChanged" (the percentage, the loss in percent; the script object held
// for the call) and the engine event
// "OnEntityHealthChanged" {"entity", "health" (a fraction of the maximum)}.
__attribute__((noinline)) void FireableRaiseHpChanged(const sslOBJ_REF& borrowed, int index, float percent,
                                                      float change, float maxHealth)
{
    const sslOBJ_REF object = borrowed;
    // A loss of 30 from a maximum of 120 gives 25. A negative change is reported as 0, and so is
    // any change when the maximum is not positive.
    const float lost = maxHealth > 0.0f ? std::max(change, 0.0f) / maxHealth * 100.0f : 0.0f;
    dsDATA arguments[2] = {dsDATA::FromFloat(percent), dsDATA::FromFloat(lost)};
    object.HandleEvent(index, 2, arguments);
}

__attribute__((noinline)) void FireableFireHealthChanged(const iaIACTOR* owner, float health, float maxHealth)
{
    static const dsEVENT_INDEX kEvent("OnEntityHealthChanged");
    const int32_t event = kEvent.Get();
    if (event < 0)
        return;
    // Health that a hit took below zero is reported as 0, not as a negative fraction.
    const float fraction = health > kFireableTiny && maxHealth > kFireableTiny ? health / maxHealth : 0.0f;
    dsFIXED_PARAM_LIST<2> params;
    params.Add(Names().entity, ObjectValue(owner));
    params.Add(Names().health, dsDATA::FromFloat(fraction));
    dsEVENT_MGR::FireEvent(event, &params);
}

}   // namespace

TVX_STAND_IN("propFIREABLE_MP",
             "the route table's \"event if mode 1\" cells (a multiplayer-managed receiver hosted elsewhere hit "
             "by an attacker without a floating host): the player and match manager, whose mode they test, is not "
             "there yet, so those hits are dropped");

const dsCLASS_MASK& propFIREABLE_DESC::GetClassMask() const { return propGetKindMask(propKIND_FIREABLE); }

// The fields already set serve as the defaults of the single-value reads, so a section read over a
// filled description changes just the numbers, flags and strings it names. A null section leaves
// this class's own fields alone.
void propFIREABLE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    baseHealth = section.GetFloatDef("hp", baseHealth);
    FireableReadBool(section, "isInvulnerable", isInvulnerable);
    FireableReadBool(section, "isAcceptInvulnerableDamage", isAcceptInvulnerableDamage);
    isKeepEntAlive = section.GetBoolDef("isKeepEntAlive", isKeepEntAlive) != 0 ? 1 : 0;
    FireableReadBool(section, "isRevitalize", isRevitalize);
    FireableReadBool(section, "isSendAllDmgSSL", isSendAllDmgSSL);
    contactVelMax = section.GetFloatDef("contactVelMax", contactVelMax);
    FireableReadBool(section, "isExplodeOnDeath", isExplodeOnDeath);
    objDetector = section.GetStringDef("objDetector", objDetector);
    // These settings are used by LeaveDecal, which needs both a damage type and a decal name
    // listed before it places anything.
    if (psSECTION through; section.ReadSection("shoot_through", through) && !through.IsNull()) {
        spreadAngle = through.GetFloatDef("spreadAngle", spreadAngle);
        maxDist = through.GetFloatDef("maxDist", maxDist);
        probability = through.GetFloatDef("probability", probability);
        through.ReadStrings("dmgTypes", decalDamageTypes);
        through.ReadStrings("scorchmarks", decalNames);
    }
    damageStrength.Read(section);
    impulseStrength.Read(section);
    section.ReadStrings("dmg_obj", damageObjects);
    // The keys of this section are the entry names, such as the "death" and "wound" that
    // EvaluateHitStrength looks up. Values that are not sections themselves are skipped.
    if (psSECTION system; section.ReadSection("hit_system", system) && !system.IsNull()) {
        for (int i = 0; i < system.Count(); ++i) {
            psSECTION sub;
            if (!psDataToSection(system.GetValueAt(i), sub) || sub.IsNull())
                continue;
            const dsSTRID name = system.GetKeyName(i);
            // A name that is already in the list is read over in place, so an entry can be
            // adjusted without repeating its other settings. The cast is sound because the entry
            // belongs to this description, which is not const here.
            auto* entry = const_cast<dmgHIT_SYSTEM_ENTRY*>(FindHitSystem(name));
            if (!entry) {
                dmgHIT_SYSTEM_ENTRY added;
                const dsSTRING parent = sub.GetStringDef("parent", dsSTRING(""));
                // The parent has to be in the list already. One that comes later in the section is
                // not found, and the new entry then starts from its defaults. The settings are
                // copied before the push, because growing the list may move the entry that `from`
                // points to.
                if (const dmgHIT_SYSTEM_ENTRY* from =
                        parent.IsEmpty() ? nullptr : FindHitSystem(dsSTRID(parent.CStr())))
                    added.CopySettings(*from);
                added.name = name;
                hitSystem.Push(added);
                // Taken after the push, so that it points to the stored entry and not to the local
                // one.
                entry = &hitSystem[hitSystem.Count() - 1];
            }
            entry->Read(sub);
        }
    }
}

// The pointer leads into hitSystem and should not be kept across a push to that list.
const dmgHIT_SYSTEM_ENTRY* propFIREABLE_DESC::FindHitSystem(dsSTRID name) const
{
    for (const dmgHIT_SYSTEM_ENTRY& entry : hitSystem)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

bool propFIREABLE_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propSYNCABLE_DESC::BuildClass(argument, force);
    // The natives' and events' arguments name the damage script types.
    atkRegisterDamageScriptTypes();
    // The natives can be registered only once the base call has made the class, so this has to
    // follow it. The result is the base call's own, whether or not there was a class to register
    // on.
    const sslCLASS_REF cls = GetClass();
    if (!cls.IsNull())
        RegisterNatives(cls);
    return built;
}

dsCLASS_MASK propRB_DESC::s_classMask;

const dsCLASS_MASK& propRB_DESC::GetClassMask() const { return s_classMask; }

// Out of line: the cast is rare, and inlined it would make every caller
// of FireableDesc keep registers for it.
__attribute__((noinline)) const propFIREABLE_DESC* propFIREABLE::SeeDesc(propDESC* desc) const
{
    // Held: a description replaced and freed would otherwise let a new one
    // of another kind take its address and be read as the one cast here.
    m_descSeen = desc;
    m_fireableDesc = dynamic_cast<const propFIREABLE_DESC*>(desc);
    return m_fireableDesc;
}

// Starts the property at full health, with base, maximum and current health equal. Without a
// description all three are 0, for which GetHealth returns 0.
bool propFIREABLE::Init()
{
    const propFIREABLE_DESC* desc = FireableDesc();
    m_baseHealth = m_maxHealth = m_health = desc ? desc->baseHealth : 0.0f;
    // Cleared as a whole before the two flags are set from the description, so a dead or
    // pending-death flag from earlier use does not survive a new Init.
    m_state = 0;
    if (desc) {
        SetState(propFIREABLE_INVULNERABLE, desc->isInvulnerable);
        SetState(propFIREABLE_REVITALIZE, desc->isRevitalize);
    }
    m_damageObjects.Clear();
    m_detector = nullptr;
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    m3dOBJECT* root = entity ? entity->GetRootObject() : nullptr;
    if (desc && root) {
        // Names are resolved to nodes once, here, so that AcceptsHitObject can compare pointers. A
        // name the model lacks adds nothing, and an owner that is not an entity has no root to
        // search.
        for (const dsSTRING& name : desc->damageObjects)
            if (m3dOBJECT* object = m3dOBJECT::FindByName(root, name.CStr()))
                m_damageObjects.Push(object);
        if (!desc->objDetector.IsEmpty())
            m_detector = m3dOBJECT::FindByName(root, desc->objDetector.CStr());
    }
    m_lastPrune = gsFRAME_STATE::GetGameTime();
    return propSYNCABLE::Init();
}

void propFIREABLE::Update()
{
    // Emptied before the queued pellets are raised, because their merged hit has to be able to
    // mark its capsule afresh.
    m_capsulesHit.Clear();
    m_shotgunDecals = 0;
    if (!m_pellets.IsEmpty()) {
        // The first pellet's record stands for the whole queue, with the amounts added up: eight
        // pellets of 5 raise one "OnHit" of 40. No health is taken here, as ApplyDamageSteps took
        // it when each pellet came.
        PELLET first = m_pellets[0];
        for (int32_t i = 1; i < m_pellets.Count(); ++i)
            first.damage.amount += m_pellets[i].damage.amount;
        // Emptied before the handler runs. A handler that fires more pellets at this receiver then
        // queues them for the next Update, and they are not wiped with the ones just merged.
        m_pellets.Clear();
        RaiseOnHit(first.damage);
        ReactToHit(first.damage, first.wasDead);
    }
    if (m_state & propFIREABLE_DEATH_PENDING) {
        // The flag goes first so that the death is tried once. The hit is passed as a copy,
        // because the death handler may cause a new hit that overwrites m_lastHit.
        m_state &= ~propFIREABLE_DEATH_PENDING;
        DieFromDamage(dmgSIMPLE_DAMAGE(m_lastHit));
    }
    m_hitStrength.Get()->Fade(gsFRAME_STATE::GetFrameTime());
    // The recent hits push the owner's bodies, which uses them up; without
    // a body they stay until pruned.
    if (!m_recentHits.IsEmpty()) {
        dmgPHYS_CONTEXT context;
        context.owner = this;
        context.object = entInstanceOf(GetOwner());
        context.recentHits = &m_recentHits;
        if (context.object && physGetBodySet(context.object))
            dmgApplyDelayedImpulses(context);
    }
    const float now = gsFRAME_STATE::GetGameTime();
    if (now - m_lastPrune > kPruneAge) {
        // The young records slide down over the expired ones in their old order, and the tail is
        // then cut off, so no second list is needed.
        int32_t kept = 0;
        for (int32_t i = 0; i < m_recentHits.Count(); ++i)
            if (now - m_recentHits[i].time < kPruneAge)
                m_recentHits[kept++] = std::move(m_recentHits[i]);
        m_recentHits.Truncate(kept);
        m_lastPrune = now;
    }
    propSYNCABLE::Update();
}

// The stream carries the base health and not the current one. ReadState sets current, maximum and
// base health from that one number.
void propFIREABLE::WriteState(ds::BIT_STREAM& stream) { HEALTH_MESSAGE{m_baseHealth}.Write(stream); }

void propFIREABLE::ReadState(ds::BIT_STREAM& stream)
{
    HEALTH_MESSAGE read;
    // A message that is cut short or holds NaN or infinity changes nothing. A NaN in m_health
    // would fail every later comparison with zero and spread through each subtraction.
    if (!read.Read(stream) || !std::isfinite(read.health))
        return;
    const float before = m_health;
    m_health = m_maxHealth = m_baseHealth = read.health;
    NotifyHealthChanged(read.health - before);
}

// Picks the direct or the virtual form of the steps once for the hit. A subclass that overrides a
// step while m_ownSteps is 0 would have its override passed over.
void propFIREABLE::TakeDamage(const dmgDAMAGE& damage)
{
    if (m_ownSteps == 0)
        TakeDamageSteps<true>(damage);
    else
        TakeDamageSteps<false>(damage);
}

// In the steps below, `PLAIN ? propFIREABLE::Step() : Step()` calls this
// class's step directly when the property's class overrides no hit step
// (the compiler then inlines it) and through the class otherwise.
template <bool PLAIN>
__attribute__((always_inline)) inline void propFIREABLE::TakeDamageSteps(const dmgDAMAGE& damage)
{
    // Hits outside a running level vanish before anything is recorded or raised.
    if (!apTestState(APP_LEVEL_RUNNING))
        return;
    const propFIREABLE_DESC* desc = FireableDesc();
    // With isAcceptInvulnerableDamage the hit goes on in spite of invulnerability: it is recorded,
    // may raise "OnHit" and gets a reaction, but ApplyDamageSteps takes no health for it.
    const bool invulnerable = PLAIN ? propFIREABLE::IsInvulnerable() : IsInvulnerable();
    if ((invulnerable && !(desc && desc->isAcceptInvulnerableDamage)) ||
        (PLAIN ? propFIREABLE::IsDamageBlocked() : IsDamageBlocked()))
        return;
    float amount;
    float impulse;
    if (PLAIN) {
        // ScaleDamage and ScaleImpulse of this class, with the description
        // read once.
        amount = desc ? desc->damageStrength.Evaluate(damage, damage.amount) : damage.amount;
        impulse = desc ? desc->impulseStrength.Evaluate(damage, damage.impulse) : damage.impulse;
    } else {
        amount = ScaleDamage(damage, damage.amount);
        impulse = ScaleImpulse(damage, damage.impulse);
    }
    // Dropped only when both parts are close to zero, so a hit that merely pushes still goes
    // through. The absolute value lets negative amounts pass too, and those raise the health when
    // subtracted.
    if (std::fabs(amount) < kFireableTiny && std::fabs(impulse) < kFireableTiny)
        return;
    // A copy only when the tables changed the hit: most receivers count it
    // as it came.
    if (amount != damage.amount || impulse != damage.impulse)
        RouteScaled(damage, amount, impulse);
    else if (PLAIN)
        RouteDamageSteps<true>(damage);
    else
        RouteDamage(damage);
}

// Scales a copy, so the caller's record stays as it came. It goes on through the virtual
// RouteDamage, which suits both kinds of class: for a plain one it ends in the same steps.
__attribute__((noinline)) void propFIREABLE::RouteScaled(const dmgDAMAGE& damage, float amount, float impulse)
{
    dmgDAMAGE scaled = damage;
    scaled.amount = amount;
    scaled.impulse = impulse;
    RouteDamage(scaled);
}

// Returns 1 even when nothing could be written, so a caller can ask for the count first with a
// null buffer. The zone and the entity are null when the owner is not an entity.
int32_t propFIREABLE::CollectHitTargets(dmgCANDIDATE* out, int32_t capacity)
{
    if (out && capacity > 0) {
        auto* entity = dynamic_cast<entENTITY*>(GetOwner());
        out[0].zoneFlag = 0;
        out[0].zone = entity ? entity->GetRootObject() : nullptr;
        out[0].entity.Set(entity);
    }
    return 1;
}

bool propFIREABLE::AcceptsHitObject(const dmgTYPE* type, bool directHit, const entHIT_INFO& hit) const
{
    if (IsDead())
        return false;
    // No real hit exists yet, so the damage table is asked about a very large one of this type. A
    // table that counts none of it would count none of a real hit either.
    dmgDAMAGE test(type, kStrengthTestValue);
    static_cast<entHIT_INFO&>(test.params) = hit;
    test.params.isDirectHit = directHit ? 1 : 0;
    if (!HasStrength(test))
        return false;
    // An empty list sets no limit. Otherwise the node that was hit has to be one of those resolved
    // in Init, compared by pointer and not by name as in IsDamageObject.
    if (m_damageObjects.IsEmpty())
        return true;
    const m3dOBJECT* object = hit.GetObject();
    return std::find(m_damageObjects.begin(), m_damageObjects.end(), object) != m_damageObjects.end();
}

bool propFIREABLE::IsDamageAmountHidden(const dmgSIMPLE_DAMAGE&) const { return false; }

void propFIREABLE::ReactToHit(const dmgSIMPLE_DAMAGE& damage, bool wasDead) { ReactToHitStep(damage, wasDead); }

__attribute__((always_inline)) inline void propFIREABLE::ReactToHitStep(const dmgSIMPLE_DAMAGE& damage, bool wasDead)
{
    // The hit that killed stops the sparse timer.
    if (!wasDead && IsDead())
        GetHitStrength().sparseTimer = 0.0f;
    // Most receivers have no hit-strength entries.
    const propFIREABLE_DESC* desc = FireableDesc();
    if (desc && !desc->hitSystem.IsEmpty())
        EvaluateHitStrength(*desc, damage, wasDead, wasDead || IsDead());
}

// The "death" entry serves the killing hit and also later hits on the dead, "wound" the others. A
// description without the entry wanted gets no evaluation. `!wasDead` tells the evaluation whether
// the receiver was alive when the hit came.
__attribute__((noinline)) void propFIREABLE::EvaluateHitStrength(const propFIREABLE_DESC& desc,
                                                                 const dmgSIMPLE_DAMAGE& damage, bool wasDead,
                                                                 bool dying)
{
    static const dsSTRID death("death");
    static const dsSTRID wound("wound");
    static const dsSTRID acceptDeath("OnAcceptDeath");
    static const dsSTRID acceptWound("OnAcceptWound");
    if (const dmgHIT_SYSTEM_ENTRY* entry = desc.FindHitSystem(dying ? death : wound))
        GetHitStrength().Evaluate(GetSslObj(), entInstanceOf(GetOwner()), dying ? acceptDeath : acceptWound, *entry,
                                  damage, !wasDead, dmgHitStrengthValue(m_hitStrength));
}

bool propFIREABLE::HasHitSystem() const
{
    const propFIREABLE_DESC* desc = FireableDesc();
    return desc && desc->hitSystem.Count() > 1;
}

void propFIREABLE::OnDamage(const dmgDAMAGE&) {}

void propFIREABLE::DieFromDamage(const dmgSIMPLE_DAMAGE& damage)
{
    if (IsDead())
        return;
    // Set before the handler is called, so a handler that hits or kills the receiver again returns
    // at the check above and the death runs once.
    m_state |= propFIREABLE_DEAD;
    if (const int index = Events(BorrowSslObj()).onDeath; index >= 0) {
        const sslOBJ_REF object = GetSslObj();
        dsDATA arguments[2] = {dsDATA::FromString(TypeName(damage.type)), dmgMakeSimpleDamageValue(damage)};
        object.HandleEvent(index, 2, arguments);
    }
    const propFIREABLE_DESC* desc = FireableDesc();
    iaIACTOR* owner = GetOwner();
    auto* explosive = dynamic_cast<propEXPLOSIVE*>(owner ? propFindExplosive(owner->GetContainer()) : nullptr);
    // The explosion takes the place of the removal: an owner that explodes is not also removed
    // here, whatever isKeepEntAlive says. Without an explosive property the isExplodeOnDeath
    // setting has no effect and the removal is decided as usual.
    if (desc && desc->isExplodeOnDeath && explosive)
        explosive->Explode(damage.sender.Get());
    else if (desc && !desc->isKeepEntAlive && owner)
        iaMANAGER::Get().RemoveObject(owner, nullptr);
    SendDie(damage);
}

// Kills without asking for invulnerability, tables or routes, since it skips TakeDamage. The owner
// is named as both shooter and sender. The amount is for the handlers: m_health itself is not
// lowered.
void propFIREABLE::Die()
{
    dmgSIMPLE_DAMAGE damage;
    damage.type = dmgREGISTRY::Get().DefaultType();
    damage.amount = m_health + kFireableTiny;
    damage.shooter.Set(GetOwner());
    damage.sender.Set(GetOwner());
    DieFromDamage(damage);
}

int32_t propFIREABLE::GetHealth() const
{
    if (m_maxHealth < kFireableTiny)
        return 0;
    return int32_t(std::max(m_health, 0.0f) / m_maxHealth * 100.0f + 0.5f);
}

void propFIREABLE::Hit(int32_t percent, dsSTRID typeName)
{
    // The percentage is of the maximum and is held between nothing and the whole of it: with a
    // maximum of 80, 25 gives 20, 150 gives 80 and -5 gives 0. As the hit then goes through
    // TakeDamage, the tables may still change or refuse it.
    const float amount = std::min(float(std::max(percent, 0)) * m_maxHealth * 0.01f, m_maxHealth);
    // A missing, empty or unknown type name falls back to the default type, so the hit is still
    // made.
    const dmgTYPE* type =
        typeName.IsValid() && typeName.GetStr()[0] ? dmgREGISTRY::Get().FindType(typeName.GetStr()) : nullptr;
    TakeDamage(dmgDAMAGE(type ? type : dmgREGISTRY::Get().DefaultType(), amount));
}

void propFIREABLE::RouteDamage(const dmgDAMAGE& damage) { RouteDamageSteps<false>(damage); }

template <bool PLAIN>
__attribute__((always_inline)) inline void propFIREABLE::RouteDamageSteps(const dmgDAMAGE& damage)
{
    // Stored before the route is known, so even a hit that is dropped or forwarded can push the
    // owner's bodies in Update.
    m_recentHits.Emplace(gsFRAME_STATE::GetGameTime(), damage);
    // The compact record as the hit came is built once, as the last hit,
    // and routed from there. A hit that comes while one is routed (a
    // handler hitting this receiver again) is routed from a record of its
    // own, which becomes the last hit once the outermost route ends: the
    // routes still running read their records to the end.
    if (m_routed) {
        RouteNested(damage);
        return;
    }
    m_lastHit.FromDamage(damage);
    RouteSteps<PLAIN>(damage, m_lastHit);
    if (m_hasNewerHit) {
        m_hasNewerHit = false;
        m_lastHit = std::move(m_newerHit);
    }
}

__attribute__((noinline)) void propFIREABLE::RouteNested(const dmgDAMAGE& damage)
{
    dmgSIMPLE_DAMAGE own(damage);
    // Cleared so that after the route it tells whether a still deeper hit came. If hit A's handler
    // causes B and B's handler causes C, C stores itself, B finds the flag set and leaves C in
    // place, and A finally makes C the last hit.
    m_hasNewerHit = false;
    RouteSteps<false>(damage, own);
    // A hit its own route raised is newer still.
    if (!m_hasNewerHit)
        m_newerHit = std::move(own);
    m_hasNewerHit = true;
}

template <bool PLAIN>
__attribute__((always_inline)) inline void propFIREABLE::RouteSteps(const dmgDAMAGE& damage,
                                                                    const dmgSIMPLE_DAMAGE& simple)
{
    // A non-null m_routed is how RouteDamageSteps knows that a hit is nested, so the old value has
    // to come back at the end. An early return added in between would leave it pointing to a dead
    // record and make later hits look nested.
    const dmgSIMPLE_DAMAGE* outer = m_routed;
    m_routed = &simple;
    if (!PLAIN)
        OnDamage(damage);
    // Done before the route is chosen, so a hit that is then dropped or sent elsewhere can still
    // leave its mark here.
    if (const propFIREABLE_DESC* desc = FireableDesc(); desc && !desc->decalNames.IsEmpty())
        LeaveDecal(*desc, damage);
    // Most hits name neither a shooter nor a sender: attacker role 0.
    const dspPARAMS& params = damage.params;
    const bool anonymous = params.shooter.IsNull() && params.sender.IsNull();
    const int attacker = anonymous ? 0 : AttackerRole(damage);
    // Read before the hit is applied. Afterwards a receiver this hit killed could not be told from
    // one that was dead already, and hits on the dead are not reported to the attacker.
    const bool wasDead = IsDead();
    switch (RouteOf(ReceiverRole(), attacker)) {
    case propFIREABLE_ROUTE::APPLY:
        if (PLAIN)
            ApplyDamageSteps<true>(simple);
        else
            ApplyDamage(simple);
        break;
    case propFIREABLE_ROUTE::FORWARD: SendDamageToOwner(simple); break;
    case propFIREABLE_ROUTE::EVENT: SendDamageEvent(simple); break;
    default:
        // Dropped; "event if mode 1" waits for the match mode (propFIREABLE_MP).
        break;
    }
    if (!anonymous && !wasDead)
        ReportToAttacker(damage);
    m_routed = outer;
}

__attribute__((noinline)) void propFIREABLE::ReportToAttacker(const dmgDAMAGE& damage)
{
    // The sender of a carried weapon's shot is the weapon; the unit that
    // fired it is the shooter.
    for (entENTITY* attacker : {damage.params.sender.Get(), damage.params.shooter.Get()})
        if (auto* unit = dynamic_cast<aiUNIT*>(attacker); unit && !unit->IsDead()) {
            // IsDead is asked after the route has run, so a hit that killed the receiver here is
            // reported as a kill. The first living unit of the two gets the report, and the other
            // gets none.
            unit->OnHitReport(GetOwner(), damage, IsDead());
            return;
        }
}

bool propFIREABLE::IsHitOnWeaponPart(const dmgDAMAGE& damage) const
{
    // The part is the hit object of the owner's model (as "OnHit" names it).
    const m3dOBJECT* object = damage.params.GetObject();
    const objINSTANCE* instance = entInstanceOf(GetOwner());
    // The instance has to match as well, so a part called "weapon" on some other model does not
    // count.
    return object && instance && damage.params.GetInstance() == instance &&
           std::strcmp(object->GetName(), "weapon") == 0;
}

// Casts a ray from the shot's origin, turned at random within the spread angle, and puts a random
// decal on what it meets within maxDist. The tests before it drop the hits that should leave no
// mark, so most of the cost falls on hits that pass them.
void propFIREABLE::LeaveDecal(const propFIREABLE_DESC& desc, const dmgDAMAGE& damage)
{
    // An empty type list means no decals, not decals for any type.
    if (desc.decalDamageTypes.IsEmpty())
        return;
    static const dsSTRID ally("ALLY");
    entENTITY* sender = damage.params.sender.Get();
    iaIACTOR* owner = GetOwner();
    if (sender && sysIsLocalPlayer(sender) && aiGetObjectTeam(owner) == ally)
        return;
    if (IsHitOnWeaponPart(damage))
        return;
    m3dRAND& random = m3dSharedRand();
    // A probability of 0 lets no decal through unless a draw is negative. The draw comes before
    // the type test, so moving it would change the number sequence that other users of the shared
    // generator see.
    if (random.NextFloat() >= desc.probability)
        return;
    const bool typeListed =
        damage.type && std::any_of(desc.decalDamageTypes.begin(), desc.decalDamageTypes.end(),
                                   [&](const dsSTRING& name) { return damage.type->IsDerivedFrom(name.CStr()); });
    if (!typeListed)
        return;
    if (IsShotgun(damage.params.typeGun)) {
        // Lets three shotgun hits through between two Updates: the counts 0, 1 and 2 pass, 3 does
        // not. The count rises before the ray is cast, so a pellet whose ray meets nothing uses up
        // its turn too.
        if (m_shotgunDecals > 2)
            return;
        ++m_shotgunDecals;
    }
    // A hit that names no origin (a scripted one) has no ray to cast.
    const m3dV& origin = damage.params.origin;
    if (!origin.IsValid() || origin.x == dspORIGIN_UNSET)
        return;
    const m3dV& shot = damage.params.direction;
    // A zero direction cannot be normalised, so it is replaced by the y axis.
    m3dV along = shot.x == 0.0f && shot.y == 0.0f && shot.z == 0.0f ? m3dV{0.0f, 1.0f, 0.0f} : shot;
    m3dV direction;
    random.NextDirInCone(along.NormalizeOrUp(), desc.spreadAngle, direction);
    cdtFILTER filter(CDTQ_STRICT_HIDDEN, ~0u, ~uint64_t(0), entInstanceOf(owner));
    cdtRESULT hit;
    if (!cdtWORLD::CastRay(origin, direction, desc.maxDist, &filter, &hit) || !hit.IsHit())
        return;
    // RouteSteps calls this function only with a non-empty list. With an empty one the range would
    // run from 0 to -1.
    const dsSTRING& name = desc.decalNames[random.NextIntRange(0, desc.decalNames.Count() - 1)];
    m3dV normal;
    // The name "null" is a blank in the draw. Listing it beside real decals makes a share of the
    // hits leave nothing.
    if (!(name == "null") && hit.GetNormal(normal))
        fxPlaceDecal(name.CStr(), hit, normal.NormalizeOrUp());
}

void propFIREABLE::AcceptDamage(const dmgDAMAGE& damage)
{
    // Works on a copy, so the caller's record may change or go away while handlers run.
    const dmgDAMAGE copy = damage;
    TakeDamage(copy);
}

void propFIREABLE::ApplyDamage(const dmgSIMPLE_DAMAGE& damage) { ApplyDamageSteps<false>(damage); }

template <bool PLAIN>
__attribute__((always_inline)) inline void propFIREABLE::ApplyDamageSteps(const dmgSIMPLE_DAMAGE& damage)
{
    const propFIREABLE_DESC* desc = FireableDesc();
    // Asked again and not carried over from TakeDamage, so this step also holds its rules when it
    // is called by itself.
    bool invulnerable = PLAIN ? propFIREABLE::IsInvulnerable() : IsInvulnerable();
    if ((invulnerable && !(desc && desc->isAcceptInvulnerableDamage)) ||
        (PLAIN ? propFIREABLE::IsDamageBlocked() : IsDamageBlocked()))
        return;
    const bool wasDead = IsDead();
    const bool pellet = IsShotgun(damage.typeGun);
    if (pellet) {
        // The event and the reaction wait for Update, while the health falls below as for any
        // other hit. wasDead is stored with the pellet, because by then a later pellet may have
        // killed the receiver.
        PELLET& queued = m_pellets.PushDefault();
        queued.damage = damage;
        queued.wasDead = wasDead;
    } else if (RaiseOnHitEvent(damage)) {
        // The handler may have made the property invulnerable.
        invulnerable = IsInvulnerable();
    }
    if (!invulnerable) {
        // The health may fall below zero and is left there, and the readers clamp it. The change
        // is announced before the test for death, so "OnHpChanged" comes before "OnDeath", and a
        // handler that restores the health can prevent the death.
        m_health -= damage.amount;
        if (PLAIN)
            NotifyHealthChangedStep(damage.amount);
        else
            NotifyHealthChanged(damage.amount);
        // Only an owner can have a network identity to send it with.
        if (m_health > 0.0f) {
            if (GetOwner())
                SendHealth();
        } else
            DieFromDamage(damage);
    }
    // Comes after the death, so that ReactToHitStep sees the new dead state, stops the sparse
    // timer and picks the "death" entry.
    if (!pellet) {
        if (PLAIN)
            ReactToHitStep(damage, wasDead);
        else
            ReactToHit(damage, wasDead);
    }
}

bool propFIREABLE::IsReportedInvulnerable() const
{
    // The owner's state machine may report it this frame.
    iaIACTOR* owner = GetOwner();
    const usePROCESSOR* processor = owner ? useFindProcessor(owner) : nullptr;
    if (!processor)
        return false;
    // The indices are looked up once for the whole program. A negative one is tested before use,
    // since the conversion to unsigned would turn -1 into a huge flag number.
    static const int invulnerable = fsmNameIndex(dsSTRID("fireable_invulnerable"));
    static const int explosion = fsmNameIndex(dsSTRID("hit_expl"));
    const STRID_FLAGS& flags = processor->GetReportedFlags();
    return (invulnerable >= 0 && flags.Test(uint32_t(invulnerable))) ||
           (explosion >= 0 && flags.Test(uint32_t(explosion)));
}

void propFIREABLE::SetInvulnerable(bool on) { SetState(propFIREABLE_INVULNERABLE, on); }

void propFIREABLE::Revitalize()
{
    // Refills to the current maximum, which SetMaxHealth may have moved away from the base health.
    m_health = m_maxHealth;
    // The pending death has to go as well, or the next Update would kill the receiver it has just
    // revived. Both flags are cleared before the event, so the handler finds it alive.
    m_state &= ~(propFIREABLE_DEAD | propFIREABLE_DEATH_PENDING);
    if (const int index = Events(BorrowSslObj()).onRevitalize; index >= 0)
        GetSslObj().HandleEvent(index, 0, nullptr);
    SendRevitalize();
}

void propFIREABLE::NotifyHealthChanged(float change) { NotifyHealthChangedStep(change); }

__attribute__((always_inline)) inline void propFIREABLE::NotifyHealthChangedStep(float change)
{
    // The script is told first. The engine event below reads m_health afresh and so carries what
    // the handler made of it.
    if (const int index = Events(BorrowSslObj()).onHpChanged; index >= 0)
        FireableRaiseHpChanged(BorrowSslObj(), index, float(GetHealth()), change, m_maxHealth);
    if (dsEVENT_MGR::IsCreated())
        FireableFireHealthChanged(GetOwner(), m_health, m_maxHealth);
}

void propFIREABLE::OnTryHitDamage(const dmgDAMAGE& damage)
{
    if (const int index = Events(BorrowSslObj()).onTryHitDamage; index >= 0) {
        const sslOBJ_REF object = GetSslObj();
        // Passes the full hit, where the other events of this class pass the compact record.
        dsDATA arguments[2] = {dsDATA::FromString(TypeName(damage.type)), dmgMakeDamageValue(damage)};
        object.HandleEvent(index, 2, arguments);
    }
}

// True means the event may be raised. A null capsule is not tracked and gets true each time; a
// real one gets it once until Update empties the list.
bool propFIREABLE::MarkCapsuleHit(const objPRIM* capsule)
{
    const propFIREABLE_DESC* desc = FireableDesc();
    if (!capsule || (desc && desc->isSendAllDmgSSL))
        return true;
    if (std::find(m_capsulesHit.begin(), m_capsulesHit.end(), capsule) != m_capsulesHit.end())
        return false;
    m_capsulesHit.Push(capsule);
    return true;
}

propFIREABLE_ROUTE propFIREABLE::RouteOf(int receiverRole, int attackerRole)
{
    using R = propFIREABLE_ROUTE;
    // Rows are the receiver's role, columns the attacker's as AttackerRole numbers it. An
    // unmanaged attacker hosted here (0) against a receiver in role 1 gives FORWARD. Attacker
    // roles 1 and 3, both hosted elsewhere, are dropped in all three rows.
    static constexpr R kTable[3][6] = {
        {R::APPLY, R::DROP, R::APPLY, R::DROP, R::APPLY, R::APPLY},
        {R::FORWARD, R::DROP, R::FORWARD, R::DROP, R::DROP, R::DROP},
        {R::EVENT, R::DROP, R::EVENT, R::DROP, R::EVENT_IF_MODE_1, R::EVENT_IF_MODE_1},
    };
    // A role outside the table is dropped here, because it would otherwise read past the array.
    if (receiverRole < 0 || receiverRole > 2 || attackerRole < 0 || attackerRole > 5)
        return R::DROP;
    return kTable[receiverRole][attackerRole];
}

// Gives 0 when the owner has no network identity or is hosted here, 1 when it is hosted elsewhere,
// and 2 when it is hosted elsewhere and network-managed.
int propFIREABLE::OwnerRole() const
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    if (!entity || entity->IsHostedHere())
        return 0;
    const propDESC* desc = entity->GetDesc();
    return desc && desc->IsNetworkManaged() ? 2 : 1;
}

// The shooter's network identity decides, and the sender's is used only when the shooter has none.
// Without any the role is 0. An unmanaged attacker gives 0 when hosted here and 1 when not. A
// managed one gives 5 when not floating, otherwise 2 with its floating host here, 3 with the host
// elsewhere and 4 without a host.
int propFIREABLE::AttackerRole(const dmgDAMAGE& damage)
{
    // Most hits have neither, or no network identity.
    const entENTITY* shooter = damage.params.shooter.Get();
    const propSYNCABLE_ENTITY* entity = shooter ? mpFindSyncableEntity(shooter) : nullptr;
    if (!entity)
        if (const entENTITY* sender = damage.params.sender.Get())
            entity = mpFindSyncableEntity(sender);
    if (!entity)
        return 0;
    const propDESC* desc = entity->GetDesc();
    if (!(desc && desc->IsNetworkManaged()))
        return entity->IsHostedHere() ? 0 : 1;
    if (!entity->IsFloating())
        return 5;
    if (entity->IsFloatingHostHere())
        return 2;
    // A host on this machine has been ruled out above, so a floating host found now is another
    // one. Swapping the two tests would turn role 2 into 3, whose hits are dropped.
    return entity->HasFloatingHost() ? 3 : 4;
}

// Sets the health to a percentage of the current maximum: 50 with a maximum of 200 gives 100. It
// also ends invulnerability, does nothing on the dead, and raises no event. A negative percentage
// counts as 0, and there is no upper limit.
void propFIREABLE::SetHealth(int32_t percent)
{
    if (IsDead())
        return;
    SetInvulnerable(false);
    m_health = float(std::max(percent, 0)) * 0.01f * m_maxHealth;
}

void propFIREABLE::SetMaxHealth(float percent)
{
    if (IsDead())
        return;
    // Counts from the base health and not from the last maximum, so repeated calls do not build on
    // each other: with a base of 200, 150 gives 300 and a following 50 gives 100. The health is
    // filled to the new maximum.
    m_maxHealth = m_health = percent * 0.01f * m_baseHealth;
}

bool propFIREABLE::IsDamageObject(const m3dOBJECT* object) const
{
    const propFIREABLE_DESC* desc = FireableDesc();
    // With no list any object counts, even a null one. Once names are listed, a null object no
    // longer does.
    if (!desc || desc->damageObjects.IsEmpty())
        return true;
    if (!object)
        return false;
    for (const dsSTRING& name : desc->damageObjects)
        if (std::strcmp(name.CStr(), object->GetName()) == 0)
            return true;
    return false;
}

// Without a description there is no table to refuse the hit, so it counts.
bool propFIREABLE::HasStrength(const dmgDAMAGE& damage) const
{
    const propFIREABLE_DESC* desc = FireableDesc();
    return !desc || desc->damageStrength.IsSensitive(damage);
}

bool propFIREABLE::Rejects(const dmgDAMAGE& damage) const { return IsInvulnerable() || !HasStrength(damage); }

// A short way that skips invulnerability, routing and reactions. Health stops at exactly 0 and the
// dead flag is set directly, so neither "OnDeath" nor the removal of the owner follows. With
// `report` set, "OnHit" is raised with the health that is left.
void propFIREABLE::TakeHit(const dmgDAMAGE& damage, bool report)
{
    const float amount = DamageStrength(damage, damage.amount);
    m_health -= amount;
    if (m_health <= 0.0f) {
        m_health = 0.0f;
        m_state |= propFIREABLE_DEAD;
    }
    if (!report)
        return;
    // How far the hit landed from the sender's instance.
    float distance = 0.0f;
    if (m3dV at; SenderPosition(damage, at))
        distance = (damage.GetHitPoint() - at).Length();
    RaiseOnHitWith(damage, TypeName(damage.type), amount, damage.GetHitObject() ? damage.GetHitObject()->GetName() : "",
                   m_health, distance);
}

void propFIREABLE::RaiseOnHit(const dmgSIMPLE_DAMAGE& damage) { RaiseOnHitEvent(damage); }

// Inlined: every hit asks, and most receivers have no handler.
__attribute__((always_inline)) inline bool propFIREABLE::RaiseOnHitEvent(const dmgSIMPLE_DAMAGE& damage)
{
    if (m_hitEventFlags & propFIREABLE_NO_ON_HIT)
        return false;
    // Without a handler nothing is raised, so no capsule need be marked
    // (most receivers have none).
    const int index = Events(BorrowSslObj()).onHit;
    if (index < 0)
        return false;
    return FireableRaiseOnHit(*this, FireableDesc(), BorrowSslObj(), index, damage);
}

const propFIREABLE::EVENT_INDICES propFIREABLE::s_noEvents;

const propFIREABLE::EVENT_INDICES& propFIREABLE::FindEvents(const sslOBJ_REF& object)
{
    const sslOBJECT* target = object.Get();
    const sslCLASS* cls = target ? target->GetClass() : nullptr;
    const int32_t count = cls ? cls->GetMemberCount() : 0;
    // The member count is part of the key because a handler added to the same class later changes
    // it, and the indices are then looked up again. Without it a handler added after the first hit
    // would not be noticed.
    if (target == m_events.object && cls == m_events.cls && count == m_events.memberCount)
        return m_events;
    // Reset as a whole, so no index of the previous class remains when the object has no class.
    // There is one cache entry, so a caller should take the index it needs before asking about
    // another object.
    m_events = EVENT_INDICES{};
    m_events.object = target;
    m_events.cls = cls;
    m_events.memberCount = count;
    if (cls) {
        const NAMES& names = Names();
        m_events.onHit = cls->FindMember(names.onHit);
        m_events.onHpChanged = cls->FindMember(names.onHpChanged);
        m_events.onDeath = cls->FindMember(names.onDeath);
        m_events.onTryHitDamage = cls->FindMember(names.onTryHitDamage);
        m_events.onRevitalize = cls->FindMember(names.onRevitalize);
    }
    return m_events;
}

// Looks the name up afresh without the cache, and gives -1 for an empty reference.
int propFIREABLE::FindEvent(const sslOBJ_REF& object, dsSTRID name)
{
    return object ? object.GetClass().FindMember(name) : -1;
}

// `out` is left untouched when this returns false.
bool propFIREABLE::SenderPosition(const dmgDAMAGE& damage, m3dV& out)
{
    objINSTANCE* instance = entInstanceOf(damage.params.sender.Get());
    if (!instance)
        return false;
    instance->GetPos(out);
    return true;
}

// Raises "OnHit" with values the caller worked out. Unlike RaiseOnHitEvent it does not ask
// propFIREABLE_NO_ON_HIT and marks no capsule, so it can raise several times for the same one in a
// frame.
void propFIREABLE::RaiseOnHitWith(const dmgDAMAGE& damage, const dsSTRING& typeText, float amount,
                                  const char* objectName, float health, float distance)
{
    const int index = Events(BorrowSslObj()).onHit;
    if (index < 0)
        return;
    const sslOBJ_REF object = GetSslObj();
    dsDATA arguments[8] = {
        ObjectValue(damage.params.sender.Get()),
        dsDATA::FromString(typeText),
        dsDATA::FromFloat(amount),
        dsDATA::FromString(dsSTRING(objectName ? objectName : "")),
        dsDATA::FromFloat(health),
        dsDATA::FromFloat(distance),
        dsDATA::FromString(dsSTRING("")),
        dmgMakeSimpleDamageValue(dmgSIMPLE_DAMAGE(damage)),
    };
    object.HandleEvent(index, 8, arguments);
}

void propRB_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propFIREABLE_DESC::ReadParams(section, context);
    if (!section.IsNull())
        impMaxImpact = section.GetFloatDef("impMaxImpact", impMaxImpact);
}

// Empty, so a routed hit takes no health, raises no "OnHit" and cannot kill. The hit has been
// recorded by then, so it can still push the body in Update. The override is reached through the
// virtual steps, so this class needs a nonzero m_ownSteps.
void propRB::ApplyDamage(const dmgSIMPLE_DAMAGE&) {}

// May be called repeatedly, since each class is registered only when it is not found.
// "prop_syncable" has to come first, because "main" names it as its parent. Without a brand there
// is nothing to register on, and that counts as success.
bool atkRegisterFireable()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    atkRegisterDamageScriptTypes();
    if (!brand->FindDesc("prop_syncable"))
        propRegisterSyncable();
    atkBindPhysChainFunctions();
    if (!brand->FindDesc("main"))
        propRegisterFireableClass<propFIREABLE_DESC, propFIREABLE>(
            "main", "prop_syncable", brand, propGetKindMask(propKIND_FIREABLE), &propGetKindMask(propKIND_SYNCABLE));
    return brand->FindDesc("main") != nullptr;
}

bool atkRegisterFireableSubclass(const char* name, void (*registerClass)(BRAND_KIND* brand))
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // Makes sure that "main" is there before a class that builds on it is registered.
    if (!atkRegisterFireable())
        return false;
    if (brand->FindDesc(name)) {
        osLogOutput("the property class %s is registered already; the second registration is refused", name);
        return false;
    }
    registerClass(brand);
    // The callback returns nothing, so success is judged by whether the class can now be found.
    return brand->FindDesc(name) != nullptr;
}

// Unlike atkRegisterFireable, a second call with the same brand returns false, because "main_rb"
// is then refused as a duplicate. The lambda has to stay without captures to be passed as a plain
// function pointer.
bool atkRegisterRbProperty()
{
    return atkRegisterFireableSubclass("main_rb", [](BRAND_KIND* brand) {
        propRegisterFireableClass<propRB_DESC, propRB>("main_rb", "main", brand, propRB_DESC::s_classMask,
                                                       &propGetKindMask(propKIND_FIREABLE));
    });
}
