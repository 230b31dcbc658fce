/*
 * Gives the engine's AI manager the game's answers on behaviours, gravity, navigation and the
 * co-op ally. droStartGameAi registers the class, creates the instance and hands it to aiStartup;
 * from then on the engine reaches it through the overridden hooks, and the script callback through
 * droGetKvAi. Behaviour choice and the reach test depend on the unit's motion state, which
 * KvAiMotionOf reports as null for units that have none, so both keep a fallback for that case.
 */
#include "game/ai/dro_kv_ai.h"

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_farm.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_unit.h"
#include "engine/attack/pjl_base.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_wall_link.h"
#include "engine/ssl/ssl_system.h"
#include "game/ai/dro_ai_motion.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_zero_path.h"
#include "game/ai/dro_tur_brain.h"
#include "game/ai/dro_wln_sub_path.h"
#include "game/ai/dro_wln_waypoints.h"
#include "game/gravity/dro_gravity_mng.h"

namespace {

// The game motion state of a game unit or a turret's brain; null for any
// other unit (and a turret before its systems are made).
const droAI_MOTION* KvAiMotionOf(const aiUNIT* unit)
{
    if (const auto* game = dynamic_cast<const droAI_UNIT*>(unit))
        return &game->GetMotion();
    if (const auto* turret = dynamic_cast<const droTUR_BRAIN*>(unit))
        return turret->GetMotion();
    return nullptr;
}

// "CreateAlly (name : string)" on the script's global class.
void KvAiCreateAlly(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    (void)self, (void)result, (void)caller;
    KV_AI* manager = droGetKvAi();
    if (!manager || count < 1 || !arguments)
        return;
    const dsSTRING name = arguments[0].ToString();
    manager->CreateAlly(name.CStr());
}

}   // namespace

void droNoticeFlyingGrenade(aiDANGER_LIST& list, iaIACTOR* grenade)
{
    m3dV launch;
    if (!grenade || !aiDangerCentre(grenade, launch))
        return;
    const auto* projectile = dynamic_cast<const pjlBASE*>(grenade);
    entENTITY* thrower = projectile ? projectile->GetShooter() : nullptr;
    m3dV from = launch;
    if (thrower)
        aiDangerCentre(thrower, from);
    list.AddGrenade(thrower, grenade, launch, from);
    const auto* unit = dynamic_cast<const aiUNIT*>(thrower);
    const aiSYSTEM* system = aiGetSystem();
    // The victims change only when the thrower is an AI unit whose current enemy has a target
    // record; otherwise the grenade is listed and nothing more happens.
    if (unit && unit->GetEnemy() && system)
        if (const aiTARGET* victim = system->GetTargets().GetRecord(unit->GetEnemy()))
            list.RemoveVictim(victim);
}

int32_t droGameBehaviourKind(int32_t kind, uint32_t gravityState, uint32_t motionFlags)
{
    const int32_t made = droZeroGravityKind(kind, gravityState);
    if (made != kind)
        return made;
    // Pumped cancels weightlessness: for kind 14, state 0x5 and motion flag 0x10000,
    // droZeroGravityKind returns 14, weightless is false and the result is 36. With state 0x1 the
    // first step already gives 35, so zero gravity takes precedence over teaching.
    const bool weightless = (gravityState & droGS_ZERO_G) && !(gravityState & droGS_PUMPED);
    if (!weightless && kind == bhvHO_KIND && (motionFlags & droMOTION_TEACH_HO))
        return bhvTEACH_HO;
    return kind;
}

std::unique_ptr<aiNAV_WP_FILTER> KV_AI::MakeNavWaypointFilter(aiUNIT& unit)
{
    return std::make_unique<droFORCED_WLN_FILTER>(unit, unit.navAgent ? unit.navAgent->System() : nullptr);
}

std::unique_ptr<aiSMART_LINK_FILTER> KV_AI::MakeSmartLinkFilter(aiUNIT& unit)
{
    return std::make_unique<droWLN_SUB_PATH_PROVIDER>(unit);
}

bhvBASE* KV_AI::CreateBehaviour(int32_t& kind, aiUNIT* unit)
{
    // kind is a reference, so the caller sees the replaced kind as well. A unit without a motion
    // state, such as a turret whose systems are not made yet, still has its major path replaced.
    if (const droAI_MOTION* motion = KvAiMotionOf(unit))
        kind = droGameBehaviourKind(kind, motion->gravityState, motion->flags);
    else if (kind == bhvMAJOR_PATH_KIND)
        kind = bhvDRO_MAJOR_PATH;
    return bhvCreateBuiltIn(kind, unit);
}

m3dV KV_AI::GravityAt(const m3dV& point) const
{
    const droGRAVITY* gravity = droGetGravity();
    if (!gravity)
        return aiSYSTEM::GravityAt(point);
    // Tested after the manager check, so the flag has no effect while the base class supplies the
    // gravity.
    if (m_kvFlags & droKVAI_IGNORE_GRAVITY_DOMAINS)
        return gravity->GetDefaultDirection() * gravity->GetDefaultStrength();
    return gravity->GetGravityAt(point);
}

bool KV_AI::ReachAcrossFloor(const aiUNIT& unit, bool surface) const
{
    const droAI_MOTION* motion = KvAiMotionOf(&unit);
    // Only the zero-gravity bit counts here. A pumped unit in zero gravity is still measured
    // straight, although droGameBehaviourKind does not treat it as weightless.
    if (motion && motion->Has(droGS_ZERO_G))
        return false;
    return surface;
}

void KV_AI::LevelEnd()
{
    if (!m_ally.IsNull()) {
        if (sslSystem* scripts = sslGetSystem())
            scripts->RemoveObject(m_ally);
        // The reference is dropped even when no script system is left to remove the object from,
        // so no ally carries over into the next level.
        m_ally = sslOBJ_REF();
    }
    aiSYSTEM::LevelEnd();
}

void KV_AI::DebugPause(bool paused)
{
    for (const aiUNIT_ENTRY* entry : GetUnitEntries()) {
        aiUNIT* unit = entry ? entry->GetUnit() : nullptr;
        if (!unit)
            continue;
        // Units whose perception is not an aiPERCEPTION_NULL are passed over.
        if (auto* hearing = dynamic_cast<aiPERCEPTION_NULL*>(unit->GetSubsystems().perc.Get()))
            hearing->SetPaused(paused, true);
    }
}

bool KV_AI::HideoutNavSystems(const navNODE& waypoint, dsVECTOR<int32_t>& out)
{
    out.Clear();
    if (!navIsWallLink(&waypoint))
        return false;
    const hideout_sys* system = aiHO_AGENT::GetHideoutSystem();
    navMANAGER* nav = GetNavManager();
    if (!system || !nav)
        return false;
    m3dV at;
    waypoint.GetCenter(at);
    for (const hoHIDEOUT_REGION& region : system->Regions()) {
        if (!region.AtMiddle())
            continue;
        if (!region.Contains(at))
            continue;
        dsSTRING name = region.name;
        name += "_NS";
        int32_t index = nav->FindSystem(name.CStr());
        // AddSystem's result serves only as success or failure; the index comes from a second
        // lookup by name. A region named "wall" gives "wall_NS".
        if (index < 0 && nav->AddSystem(name.CStr()))
            index = nav->FindSystem(name.CStr());
        if (index < 0)
            continue;   // the table of 64 is full
        // Marked in use for every matching region, while the test below keeps an index out of the
        // list a second time when two regions share a name.
        UseNavSystem(int16_t(index));
        if (out.FindFrom(index) < 0)
            out.Push(index);
    }
    return !out.IsEmpty();
}

void KV_AI::CreateAlly(const char* name)
{
    if (!dsIsVarTrue("IsCoop")) {
        if (entFARM* farm = entFarmGet())
            farm->Create(name ? name : "");
        return;
    }
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* entry = brand ? brand->FindDesc(droALLY_CLASS) : nullptr;
    sslSystem* scripts = sslGetSystem();
    if (!entry || !scripts)
        return;
    // The tree is parsed before the prototype is read, since the script class is taken from that
    // prototype. Any failure from here until the assignment leaves the previous ally in place.
    brand->ParseDescTree(entry);
    const auto* desc = dynamic_cast<const sslDESC*>(entry->prototype.Get());
    const sslCLASS_REF cls = desc ? desc->GetClass() : sslCLASS_REF();
    if (cls.IsNull())
        return;
    sslOBJ_REF made = scripts->CreateObject(cls, name ? name : "", nullptr);
    if (made.IsNull())
        return;
    // The previous ally's reference goes with the assignment.
    m_ally = made;
    m_ally.SetAcceptsDelayed(true);
    m_ally.SetInert(true);
}

bool KV_AI::IsNotAlly(const aiUNIT* unit) { return !unit || !unit->IsAlly(); }

bool droRegisterKvAiClass()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc(aiSYSTEM_CLASS))
        return true;
    return aiRegisterManagerClass(droKV_AI_CLASS, &iaCreateActorObject<KV_AI>);
}

bool droStartGameAi()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc(aiSYSTEM_CLASS))
        return true;
    // Installed before the check for a running manager, so grenades are handled by the game even
    // when the AI system was started elsewhere.
    aiSetFlyingGrenadeHandler(&droNoticeFlyingGrenade);
    if (aiGetSystem())
        return true;
    // The class must be registered before iaCreateActorByClass can find it by name.
    if (!droRegisterKvAiClass())
        return false;
    auto* manager = dynamic_cast<KV_AI*>(iaCreateActorByClass(droKV_AI_CLASS));
    if (!manager)
        return false;
    if (!aiStartup(manager)) {
        // A failed start may still have left this instance installed as the AI system. It is
        // deleted only when it is not, because otherwise aiGetSystem would return a dangling
        // pointer.
        if (aiGetSystem() != manager)
            delete manager;
        return false;
    }
    return true;
}

KV_AI* droGetKvAi() { return dynamic_cast<KV_AI*>(aiGetSystem()); }

bool droBindCreateAlly()
{
    // Without a script run time there is no script to call it.
    sslSystem* scripts = sslGetSystem();
    const sslOBJ_REF object = scripts ? scripts->GetGlobalObject() : sslOBJ_REF();
    if (object.IsNull())
        return true;
    const sslCLASS_REF global = object.GetClass();
    if (global.IsNull())
        return false;
    // An existing member counts as success, so calling this again does not bind the function
    // twice.
    if (global.FindMember(dsSTRID("CreateAlly")) >= 0)
        return true;
    return global.AddCbFuncEx("CreateAlly (name : string)", &KvAiCreateAlly, "", nullptr).IsOk();
}
