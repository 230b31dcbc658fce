/*
 * Implements the core of an AI unit: its construction and teardown, its list entry, its removal,
 * and the reports other systems send it. Much of the control runs through the condition flags in
 * the unit's state: Remove, Finish and aiReportEnd set bits there, and IsDead, the entry and the
 * unit query answer from them. Two install functions hook the AI into character collision and the
 * actor side, which then reach units through callbacks instead of knowing their class.
 */
#include "engine/ai/ai_unit.h"

#include <string>

#include "engine/actor/prop_game_info.h"

#include "engine/actor/ai_unit_query.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_data.h"
#include "engine/os/os_crash.h"
#include "engine/physactor/cdt_char_push.h"
#include "engine/ssl/ssl_obj_ref.h"

// --- unit entry ----------------------------------------------------------------------------

aiUNIT_ENTRY::aiUNIT_ENTRY(aiUNIT* unit, uint32_t team) : m_unit(unit), m_team(team) {}

bool aiUNIT_ENTRY::IsAlive() const
{
    // The weak reference may outlive the unit, so a destroyed unit and a dead one give the same
    // answer.
    const aiUNIT* unit = m_unit.Get();
    return unit && !unit->IsDead();
}

m3dV aiUNIT_ENTRY::GetPosition() const
{
    if (!IsAlive())
        return {aiDEAD_ENTRY_COORD, aiDEAD_ENTRY_COORD, aiDEAD_ENTRY_COORD};
    return m_unit.Get()->GetPosition();
}

// --- removal record ------------------------------------------------------------------------

aiREMOVAL_RECORD::aiREMOVAL_RECORD(aiUNIT* owner) : m_owner(owner)
{
    listA.Reserve(10);
    listB.Reserve(10);
}

aiREMOVAL_RECORD::~aiREMOVAL_RECORD() { Clear(); }

void aiREMOVAL_RECORD::Clear()
{
    for (ITEM* item : listA)
        delete item;
    for (ITEM* item : listB)
        delete item;
    // Emptying the lists after the deletes lets Clear run again, as the destructor does, without
    // deleting an object twice.
    listA.Clear();
    listB.Clear();
}

// --- unit ----------------------------------------------------------------------------------

aiUNIT::aiUNIT()
    : m_movement(std::make_unique<aiMOVEMENT>()), m_state(this), m_subsystems(this), m_removal(this),
      m_deathHandler(&aiDEATH_HANDLER_BASE::Shared()), m_pathChecks(std::make_unique<aiPATH_CHECKS>(this))
{
    m_timers.Reserve(4);
    // The host is declared after the weapon user, so it is handed over here in the body, where
    // both members are constructed.
    m_weaponUser.SetHost(&m_weaponHost);
}

propGAME_INFO_IFACE* aiUNIT::GetCachedProp()
{
    if (!m_gameInfo)
        m_gameInfo = propGetGameInfo(this);
    return m_gameInfo;
}

aiUNIT::~aiUNIT()
{
    // A unit destroyed without its Term (or after the system saw it) never
    // leaves its entry or its team's count behind.
    if (m_ownEntry || m_aiData.active)
        if (aiSYSTEM* system = aiGetSystem())
            system->UnregisterUnit(this, true);
    // Cleared by hand while the timers, weapon user and path checks still exist. Left to member
    // destruction, the holder would go after them, because they are declared later.
    m_subsystems.Clear();
    m_body.Release();
    // The shared handler serves every unit that has not run SetUp, so only a handler of the unit's
    // own may be deleted.
    if (m_deathHandler != &aiDEATH_HANDLER_BASE::Shared())
        delete m_deathHandler;
}

aiUNIT_ENTRY& aiUNIT::GetOwnEntry()
{
    // Team 0 is the number aiTeamKey gives the null team; it stands until SetTeam is called on the
    // entry.
    if (!m_ownEntry)
        m_ownEntry = std::make_unique<aiUNIT_ENTRY>(this, 0);
    return *m_ownEntry;
}

void aiUNIT::SetUp()
{
    if (m_deathHandler == &aiDEATH_HANDLER_BASE::Shared())
        m_deathHandler = new aiDEATH_HANDLER(this);
}

// The cast also gives null for a description of another class, so callers must test the result.
aiBRAIN_DESC* aiUNIT::GetBrainDesc() const { return dynamic_cast<aiBRAIN_DESC*>(GetClassDesc()); }

void aiUNIT::Finish()
{
    if (m_state.conditionFlags & aiFLAG_FINISHED)
        return;
    m_state.conditionFlags |= aiFLAG_FINISHED;
    osDebugPrint((std::string("ai: unit ") + GetName().CStr() + " finished: its corpse starts\n").c_str());
}

void aiUNIT::Remove()
{
    if (aiSYSTEM* system = aiGetSystem())
        system->UnitRemoved(this);
    // The termination is queued, not run here, so the unit is still there for the flag changes and
    // the removal below. Once aiFLAG_DEAD is set, IsDead is true and the unit's entry no longer
    // counts as alive.
    iaMANAGER::Get().QueueMessage(this, iaMSG_TERM, nullptr);
    m_state.conditionFlags &= ~aiFLAG_HIDE_REMOVAL;
    m_state.conditionFlags |= aiFLAG_DEAD | aiFLAG_REMOVED;
    aiRunRemoval(m_removal);
}

void aiUNIT::Command(const char* command) { m_lastCommand = dsSTRING(command ? command : ""); }

bool aiIsBrain(const iaOBJECT* object) { return dynamic_cast<const aiUNIT*>(object) != nullptr; }

bool aiIsAlly(const iaOBJECT* object)
{
    const auto* unit = dynamic_cast<const aiUNIT*>(object);
    return unit && unit->IsAlly();
}

void aiUNIT::OnPushedByPlayer(const m3dV& contact)
{
    // A count instead of a flag: a reader that remembers the last count notices a second push even
    // at the same contact point.
    ++m_playerPushes;
    m_lastPlayerPush = contact;
}

void aiUNIT::OnHitReport(iaIACTOR* victim, const dmgDAMAGE& damage, bool victimDead)
{
    // An empty perception slot, or a perception of an unrelated type, drops the report silently.
    if (auto* perception = dynamic_cast<aiPERCEPTION_NULL*>(m_subsystems.perc.Get()))
        perception->DamageDealt(victim, damage.amount, victimDead);
}

namespace {

// The AI's answers to the actors' questions about AI units.
class AI_UNIT_ANSWERS final : public aiUNIT_QUERY {
public:
    // The AI's test of the object: the actor overload of aiIsBrain would ask this answer again.
    bool IsBrain(const iaIACTOR* actor) const override { return aiIsBrain(static_cast<const iaOBJECT*>(actor)); }
    bool IsDead(const iaIACTOR* actor) const override
    {
        const auto* unit = dynamic_cast<const aiUNIT*>(actor);
        // False also covers null and actors that are not AI units, so it does not mean that the
        // actor is a living unit.
        return unit && unit->IsDead();
    }
};

void TellPushedBrain(iaOBJECT* pushed, const m3dV& contact)
{
    if (auto* unit = dynamic_cast<aiUNIT*>(pushed))
        unit->OnPushedByPlayer(contact);
}

}   // namespace

void aiInstallPushedNotice() { cdtSetPushedNotice(TellPushedBrain); }

void aiInstallUnitQuery()
{
    // Static because only its address is handed over, and that must stay valid after this function
    // returns.
    static const AI_UNIT_ANSWERS answers;
    aiSetUnitQuery(&answers);
}

bool aiReportEnd(aiUNIT& unit, const char* name, const sslOBJ_REF* shooter, int32_t playerId, const dsDATA* damage)
{
    if (unit.GetState().conditionFlags & aiFLAG_END_REPORTED)
        return false;
    // Set before any event is raised: handlers run at once, and one that leads back here must find
    // the end already reported.
    unit.GetState().conditionFlags |= aiFLAG_END_REPORTED;
    if (!(unit.GetState().conditionFlags & aiFLAG_KILLED_BY_PLAYER)) {
        unit.RaiseEvent(aiEVENT_ON_COMPLETE, 0, nullptr);
        return true;
    }
    // "OnKilledByPlayer(name, objShooter)", then, after "OnComplete()",
    // "OnDeathDetailed(dmg, objShooter, player_id)".
    dsDATA arguments[3];
    arguments[0].AssignString(dsSTRING(name ? name : ""));
    dsDataFromObjectRef(arguments[1], shooter ? *shooter : sslOBJ_REF());
    unit.RaiseEvent(aiEVENT_ON_KILLED_BY_PLAYER, 2, arguments);
    unit.RaiseEvent(aiEVENT_ON_COMPLETE, 0, nullptr);
    // The array is reused: slot 0 changes from the name to the damage, slot 1 still carries the
    // shooter from the first event, and slot 2 is filled only for this one.
    arguments[0] = damage ? *damage : dsDATA();
    arguments[2].AssignInt(playerId);
    unit.RaiseEvent(aiEVENT_ON_DEATH_DETAILED, 3, arguments);
    return true;
}
