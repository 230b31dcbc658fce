// The unit's smart-object and turret commands: the smart idle point, the
// body attached directly, the death smart object, the instant turret and
// the turret search.
#include <cstdio>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_commands.h"
#include "engine/obj/obj_instance.h"
#include "engine/props/prop_turret_aim.h"
#include "engine/smart/so_smart_prop.h"

namespace {

// The smart object of the AI system's object of that name; null for none.
dsSHARED_PTR<smtOBJ> UnitSmartFind(const char* name)
{
    const aiSYSTEM* system = aiGetSystem();
    // A missing AI system, a null name and an empty name all take the null branch, so callers need
    // only test the returned pointer.
    return smtFromActor(system && name && *name ? system->FindSmartObject(name) : nullptr);
}

// The entry's position; false when its placement does not resolve.
bool UnitSmartEntryPosition(smtENTRY& entry, m3dV& out) { return entry.placement.GetPosition(out); }

// Either mark is enough: the actor's own terminating flag or the AI state's removed flag.
bool UnitSmartRemoving(const aiUNIT& unit)
{
    return (unit.GetFlags() & iaFLAG_TERMINATING) || (unit.GetState().conditionFlags & aiFLAG_REMOVED);
}

}   // namespace

// Puts the unit into an idle behaviour at the nearest entry of the named smart object. The result
// is that of the stack, so false can mean a blocked unit, no such object, no entry in reach or a
// refused behaviour.
bool aiUNIT::UseSmartIdleInstant(const char* smtObjName, const char* bhvName)
{
    // The text only names the command for IsBlocked; names too long for the buffer are cut, not
    // overrun.
    char text[160];
    std::snprintf(text, sizeof text, "UseSmartIdleInstant(\"%s\", \"%s\")", smtObjName ? smtObjName : "",
                  bhvName ? bhvName : "");
    base_stack* stack = GetSubsystems().best.Get();
    if (IsBlocked(text, aiNEED_IDLE_STACK) || !stack)
        return false;
    const dsSHARED_PTR<smtOBJ> smt = UnitSmartFind(smtObjName);
    if (!smt)
        return false;
    dsVECTOR<smtENTRY> entries;
    smt->CollectEntries(entries, false, this);
    const int32_t best = aiNearestSmartEntry(*this, *smt, entries, aiFAR_AWAY);
    if (best < 0)
        return false;
    bhvIDLE_SMART_PARAMS params;
    params.smt = smt;
    params.entry = entries[best].id;
    // An empty behaviour name is passed on as null, so the script default "" and a missing name
    // are treated alike.
    return stack->SetByParams(params, bhvName && *bhvName ? bhvName : nullptr);
}

// Takes the first entry of the given name, or simply the first collected one when no name is
// given; distance plays no part here, unlike in the other commands. The loop ends at that entry,
// so a refused attachment is returned and no later entry is tried.
bool aiUNIT::AttachBodyToSmtObj(const char* smtObjName, const char* entryPointName)
{
    // A unit on its way out answers true with nothing attached, so the calling script does not
    // take it for a failure.
    if (UnitSmartRemoving(*this))
        return true;
    const dsSHARED_PTR<smtOBJ> smt = UnitSmartFind(smtObjName);
    aiBODY* body = GetBody();
    if (!smt || !body)
        return false;
    dsVECTOR<smtENTRY> entries;
    smt->CollectEntries(entries, false, this);
    for (const smtENTRY& entry : entries)
        if (!entryPointName || !*entryPointName || std::strcmp(entry.id.name.GetStr(), entryPointName) == 0)
            return body->AttachToSmartEntry(*smt, entry.id, false);
    return false;
}

// Searches the AI system's death objects for the nearest entry within smtDeathDist and starts
// "AnimDeathSmt" there. The unit's state is changed only once the stack has accepted the
// behaviour.
bool aiUNIT::UseDeathSmartObject()
{
    const aiBRAIN_DESC* desc = GetBrainDesc();
    const aiSYSTEM* system = aiGetSystem();
    base_stack* stack = GetSubsystems().best.Get();
    const float limit = m_state.smtDeathDist;
    // A negative distance switches the search off; zero passes this test.
    if (!desc || !desc->modifiers.isSmtDeathEnabled || limit < 0.0f || !system || !stack)
        return false;
    dsSHARED_PTR<smtOBJ> chosen;
    smtENTRY_ID entry;
    // The limit is kept squared, like the distances from aiDistanceSqTo, and shrinks with each
    // find. With smtDeathDist 3 it starts at 9; an entry 2 away makes it 4 for the objects that
    // follow.
    float best = limit * limit;
    for (const dsWEAK_REF<iaIACTOR>& object : system->GetDeathSmtObjects()) {
        dsSHARED_PTR<smtOBJ> smt;
        if (!smtDeathResolve(object.Get(), smt))
            continue;
        dsVECTOR<smtENTRY> entries;
        smt->CollectEntries(entries, false, this);
        const int32_t nearest = aiNearestSmartEntry(*this, *smt, entries, best);
        m3dV at;
        // An entry whose position does not resolve is passed over before the limit is touched, so
        // it cannot shut out a later object.
        if (nearest < 0 || !UnitSmartEntryPosition(entries[nearest], at))
            continue;
        best = aiDistanceSqTo(*this, at);
        chosen = smt;
        entry = entries[nearest].id;
    }
    if (!chosen)
        return false;
    bhvSMART_PARAMS params;
    params.smt = chosen;
    params.entry = entry;
    if (!stack->SetByParams(params, "AnimDeathSmt"))
        return false;
    // The flag and the body's placement come before the event, so a script's OnSmtDeath handler
    // finds both done.
    m_state.conditionFlags |= aiFLAG_NO_DEATH_BEHAVIOUR;
    if (aiBODY* body = GetBody())
        body->ResetToPlacement(GetPosition());
    RaiseScriptEvent("OnSmtDeath", 0, nullptr);
    return true;
}

// Moves the unit onto the nearest entry of a turret object, then sets or pushes the turret
// behaviour. The move comes first, and the return value tells only whether the stack took the
// behaviour.
bool aiUNIT::UseTurretInstant(const char* smtObjName, const char* bhvName, bool checkAngles, bool doPushBHV)
{
    base_stack* stack = GetSubsystems().best.Get();
    const dsSHARED_PTR<smtOBJ> smt = UnitSmartFind(smtObjName);
    if (!stack || !smt || !aiTurretOf(*smt))
        return false;
    dsVECTOR<smtENTRY> entries;
    smt->CollectEntries(entries, true, this);
    const int32_t best = aiNearestSmartEntry(*this, *smt, entries, aiFAR_AWAY);
    m3dMATR at;
    if (best < 0 || !entries[best].placement.GetMatrix(at))
        return false;
    // Row 3 of the matrix holds the translation. The instance, the unit and the body are all given
    // this one place, or they would disagree about where the unit stands.
    const m3dV position{at.m[3][0], at.m[3][1], at.m[3][2]};
    if (objINSTANCE* instance = GetInstance())
        instance->SetMatrix(at);
    SetPosition(position);
    NoteTeleport();
    if (aiBODY* body = GetBody())
        body->ResetToPlacement(position);
    bhvTURRET_PARAMS params;
    params.smt = smt;
    params.entry = entries[best].id;
    params.checkAngles = checkAngles;
    char name[bhvNAME_MAX + 1];
    const bool named = bhvName && *bhvName;
    // A script's name gets a suffix, "Guard" becoming "Guard_TUR"; without a name the fixed one is
    // used. The result is cut to bhvNAME_MAX characters.
    std::snprintf(name, sizeof name, "%s%s", named ? bhvName : "@via_UseTurret@", named ? "_TUR" : "");
    const bool placed = doPushBHV ? stack->PushByParams(params, true, name) : stack->SetByParams(params, name);
    // The end events are raised at once and under the script's own name, without the suffix, so a
    // script waiting for that name goes on as soon as the unit is placed.
    if (placed && named) {
        bhvFireUnitEndEvent(*this, bhvName, "OnBhvEnd");
        bhvFireUnitEndEvent(*this, bhvName, "OnBhvEndSuccess");
    }
    return placed;
}

dsSTRING aiUNIT::FindBestTurret(float radius, bool isCheckAngles)
{
    char text[64];
    std::snprintf(text, sizeof text, "FindBestTurret(\"%f\")", radius);
    // Written as a negation so that a NaN radius is refused together with zero and negative ones.
    if (IsBlocked(text, aiNEED_IDLE_STACK | aiNEED_NAV_SYSTEM) || !(radius >= 1e-6f))
        return dsSTRING();
    const bool hasEnemy = GetEnemy() != nullptr;
    const m3dV aim = GetAimPoint();
    float best = 1000000.0f;
    dsSTRING found;
    iaMANAGER& manager = iaMANAGER::Get();
    iaPOSITION position;
    for (manager.First(position); position.object; manager.Next(position)) {
        auto* entity = dynamic_cast<entENTITY*>(position.object);
        objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
        const propTURRET_AIM* turret = instance ? propFindTurretAim(entity->GetContainer()) : nullptr;
        const dsSHARED_PTR<smtOBJ> smt = turret ? smtFromActor(entity) : dsSHARED_PTR<smtOBJ>();
        // A valid smt here implies that the entity, its instance and its turret were all found,
        // which is why they are used below without further tests. Objects that already have a user
        // are passed over.
        if (!smt || !smt->IsValid() || smt->GetUser())
            continue;
        dsVECTOR<smtENTRY> entries;
        smt->CollectEntries(entries, true, this);
        // The angle test needs an enemy to aim at; without one isCheckAngles changes nothing.
        if (entries.IsEmpty() || (isCheckAngles && hasEnemy && !turret->CanAim(aim)))
            continue;
        m3dMATR frame;
        instance->GetMatrix(frame);
        const float distance = aiDistanceTo(*this, m3dV{frame.m[3][0], frame.m[3][1], frame.m[3][2]});
        // Plain distances, not squares. The comparison is strict, so of two turrets equally far
        // the first visited stays.
        if (distance < best) {
            best = distance;
            found = instance->GetName();
        }
    }
    return found;
}
