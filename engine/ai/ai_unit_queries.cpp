// The unit's answers to questions about its own state by name: GetFloat,
// GetBool, GetInt, GetString and SetFloat (ai_unit.h lists the names and
// what each reads).
//
// Every name is interned once, when the first query runs; the argument is
// looked up only, so a script's unknown text interns nothing and matches no
// name. Each query compares ids in its table's order; a name of another
// query's table matches nothing there.
#include <cmath>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/mpgame/mpg_teams.h"

namespace {

// The state word's bit of a unit that is stuck on its way.
constexpr uint32_t kQueryStateStuck = 0x200;
// The switch word's bit of a unit whose aim test is its body's.
constexpr uint32_t kQuerySwitchAimByBody = 0x2000000;
// The shooting word's bit of a unit that leaves the world when it dies.
constexpr uint32_t kQueryDieRemove = 0x200;

enum QUERY_FLOAT : int {
    qfHEALTH,
    qfDIST_TO_PLAYER,
    qfDIST_TO_ENEMY,
    qfDIST_TO_RETICLE,
    qfTIME_STUCK_WAIT,
    qfTIME_ENEMY_INVISIBLE,
    qfTIME_ENEMY_IN_HO,
    qfTIME_IN_HO,
    qfPERCENT_ENEMY_VISIBLE,
    qfENEMY_TYPE,
    qfENEMY_DAMEGED_ACCUM,
    qfCOUNT
};

enum QUERY_BOOL : int {
    qbENEMY_VISIBLE,
    qbIS_ENEMY_IN_HO,
    qbIS_AIMED,
    qbIS_STUCK,
    qbIS_IDLE,
    qbIS_WAR,
    qbIS_PEACE,
    qbIS_FORCE_PEACE,
    qbIS_FORCE_WAR,
    qbIS_IN_PATH,
    qbIS_IN_HO,
    qbABILITY_HO,
    qbABILITY_MELEE,
    qbABILITY_MELEE_MINIGAME,
    qbHAS_SQUAD,
    qbIS_SQUAD_LEADER,
    qbIS_AIMABLE,
    qbIS_SHOOTING,
    qbIS_SENSES_DISABLED,
    qbIS_BLEEDING,
    qbDIE_REMOVE,
    qbIS_UNCONTROLLED,
    qbCOUNT
};

// The vocabulary, interned on first use and kept for the program's life.
struct QUERY_NAMES {
    dsSTRID floats[qfCOUNT] = {
        dsSTRID("HEALTH"),           dsSTRID("DIST_TO_PLAYER"),     dsSTRID("DIST_TO_ENEMY"),
        dsSTRID("DIST_TO_RETICLE"),  dsSTRID("TIME_STUCK_WAIT"),    dsSTRID("TIME_ENEMY_INVISIBLE"),
        dsSTRID("TIME_ENEMY_IN_HO"), dsSTRID("TIME_IN_HO"),         dsSTRID("PERCENT_ENEMY_VISIBLE"),
        dsSTRID("ENEMY_TYPE"),       dsSTRID("ENEMY_DAMEGED_ACCUM")};
    dsSTRID bools[qbCOUNT] = {dsSTRID("ENEMY_VISIBLE"),
                              dsSTRID("IS_ENEMY_IN_HO"),
                              dsSTRID("IS_AIMED"),
                              dsSTRID("IS_STUCK"),
                              dsSTRID("IS_IDLE"),
                              dsSTRID("IS_WAR"),
                              dsSTRID("IS_PEACE"),
                              dsSTRID("IS_FORCE_PEACE"),
                              dsSTRID("IS_FORCE_WAR"),
                              dsSTRID("IS_IN_PATH"),
                              dsSTRID("IS_IN_HO"),
                              dsSTRID("ABILITY_HO"),
                              dsSTRID("ABILITY_MELEE"),
                              dsSTRID("ABILITY_MELEE_MINIGAME"),
                              dsSTRID("HAS_SQUAD"),
                              dsSTRID("IS_SQUAD_LEADER"),
                              dsSTRID("IS_AIMABLE"),
                              dsSTRID("IS_SHOOTING"),
                              dsSTRID("IS_SENSES_DISABLED"),
                              dsSTRID("IS_BLEEDING"),
                              dsSTRID("DIE_REMOVE"),
                              dsSTRID("IS_UNCONTROLLED")};
    dsSTRID squadMembers{"SQUAD_MEMBERS"};
    // The behaviour stack's descriptions, which GetString looks up.
    dsSTRID stackTexts[2] = {dsSTRID("BHV_STACK_TOP"), dsSTRID("BHV_STACK_FULL")};
};

const QUERY_NAMES& QueryNames()
{
    static const QUERY_NAMES names;
    return names;
}

// The index of the id in the list; -1 for the null id or none.
int QueryIndex(const dsSTRID* names, int count, const char* desc)
{
    QueryNames();
    const dsSTRID id(desc ? desc : "", true);
    if (!id.IsValid())
        return -1;
    for (int i = 0; i < count; ++i)
        if (names[i] == id)
            return i;
    return -1;
}

// The unit's own record in the AI manager's target registry; null when it
// is not registered.
const aiTARGET* QueryAgentTarget(const aiUNIT& unit)
{
    const aiSYSTEM* system = aiGetSystem();
    return system ? system->GetTargets().GetRecord(&unit) : nullptr;
}

// The tracker of a current enemy; null without one.
const aiENEMY_TRK* QueryEnemy(const aiUNIT& unit)
{
    const aiENEMY_TRK* enemy = unit.GetSubsystems().enemy.Get();
    return enemy && !enemy->IsNone() && enemy->GetEnemy() ? enemy : nullptr;
}

// The perception's accumulated damage to enemies not yet reported; 0 with
// the NULL perception or none.
float QueryEnemyDamage(const aiUNIT& unit)
{
    static const dsSTRID kAccum("ENEMY_DAMEGED_ACCUM");
    const auto* perception = dynamic_cast<const aiPERCEPTION_NULL*>(unit.GetSubsystems().perc.Get());
    return perception ? perception->GetValue(kAccum) : 0.0f;
}

// The enemy's code: 0 without an enemy; for an enemy given to the unit
// (enemy flag 0x80000: by script or a strike's target) 0.5 when it is of
// the neutral team or the unit's own, else 3; otherwise 2 a player, 1 an AI
// unit or a fake target, -1 another object.
float QueryEnemyType(const aiUNIT& unit)
{
    const aiENEMY_TRK* enemy = QueryEnemy(unit);
    if (!enemy)
        return 0.0f;
    if (unit.GetState().enemyFlags & aiENEMY_GIVEN) {
        const dsSTRID team = enemy->GetTeam();   // a team the table does not know is neutral
        return team == gsTeamNeutralId() || team == aiGetObjectTeam(&unit) ? 0.5f : 3.0f;
    }
    if (enemy->IsPlayer())
        return 2.0f;
    if (enemy->IsBrain() || enemy->IsFake())
        return 1.0f;
    return -1.0f;
}

aiABILITIES QueryAbilities(const aiUNIT& unit)
{
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    return desc ? desc->abilities : aiABILITIES();
}

}   // namespace

float aiUNIT::GetFloat(const char* desc) const
{
    const aiTARGET* agent = nullptr;
    const aiENEMY_TRK* enemy = nullptr;
    switch (QueryIndex(QueryNames().floats, qfCOUNT, desc)) {
    case qfHEALTH: {
        if (IsDead())
            return 0.0f;
        const aiOBJECT_SERVICES& services = aiGetObjectServices();
        int32_t points = 0;
        if (!services.hitPoints || !services.hitPoints(*this, points))
            return 0.0f;
        return float(points) * 0.01f;
    }
    case qfDIST_TO_PLAYER: return DistToNearestPlayer();
    case qfDIST_TO_ENEMY: return m_state.enemy.distance;
    case qfDIST_TO_RETICLE: return m_state.reticleMiss;
    case qfTIME_STUCK_WAIT: return m_state.timeStuckWait;
    case qfTIME_ENEMY_INVISIBLE:
        enemy = QueryEnemy(*this);
        return enemy && (m_state.enemyFlags & aiENEMY_SIGHT_BIT_40) ? enemy->TimeUnseen() : 0.0f;
    case qfTIME_ENEMY_IN_HO: enemy = QueryEnemy(*this); return enemy ? enemy->TimeInCover() : 0.0f;
    case qfTIME_IN_HO: agent = QueryAgentTarget(*this); return agent ? agent->GetTimeInCover() : 0.0f;
    case qfPERCENT_ENEMY_VISIBLE: return (m_state.enemyFlags & aiENEMY_KNOWN) ? 100.0f : 0.0f;
    case qfENEMY_TYPE: return QueryEnemyType(*this);
    case qfENEMY_DAMEGED_ACCUM: return QueryEnemyDamage(*this);
    default: return 0.0f;
    }
}

bool aiUNIT::GetBool(const char* desc) const
{
    const aiTARGET* agent = nullptr;
    const aiENEMY_TRK* enemy = nullptr;
    const aiBODY* body = GetBody();
    switch (QueryIndex(QueryNames().bools, qbCOUNT, desc)) {
    case qbENEMY_VISIBLE: return (m_state.enemyFlags & aiENEMY_KNOWN) != 0;
    case qbIS_ENEMY_IN_HO: {
        enemy = QueryEnemy(*this);
        const aiTARGET* target = enemy ? enemy->GetTarget() : nullptr;
        return target && target->IsInCover();
    }
    case qbIS_AIMED:
        if (m_state.switchFlags & kQuerySwitchAimByBody)
            return body && body->IsAimNotClamped();
        if (body) {
            m3dV point;
            return body->GetAimPoint(&point);
        }
        return false;
    case qbIS_STUCK: return (m_state.stateWord & kQueryStateStuck) != 0;
    case qbIS_IDLE: return QueryEnemy(*this) == nullptr;
    case qbIS_WAR: return (m_state.switchFlags & aiSWITCH_IN_BATTLE) != 0;
    case qbIS_PEACE: return (m_state.switchFlags & aiSWITCH_IN_BATTLE) == 0;
    case qbIS_FORCE_PEACE: return (m_state.flags & aiFLAG2_BATTLE_OFF) != 0;
    case qbIS_FORCE_WAR: return (m_state.flags & aiFLAG2_BATTLE_ON) != 0;
    case qbIS_IN_PATH: {
        const base_stack* stack = m_subsystems.best.Get();
        return stack && stack->HasKind(bhvPATH_KIND);
    }
    case qbIS_IN_HO: agent = QueryAgentTarget(*this); return agent && agent->IsInCover();
    case qbABILITY_HO: return QueryAbilities(*this).useHO;
    case qbABILITY_MELEE: return QueryAbilities(*this).abilMelee;
    case qbABILITY_MELEE_MINIGAME: return QueryAbilities(*this).abilMeleeMinigame;
    case qbHAS_SQUAD: return HaveGroup();
    case qbIS_SQUAD_LEADER: return m_state.group && m_state.group->IsGroupLeader(this);
    case qbIS_AIMABLE: return (GetEntityFlags() & entFLAG_AIMABLE) != 0;
    case qbIS_SHOOTING: agent = QueryAgentTarget(*this); return agent && agent->IsShootingBit();
    case qbIS_SENSES_DISABLED: return (m_state.switchFlags & aiSWITCH_AIM_FROZEN) != 0;
    case qbIS_BLEEDING: return (m_state.conditionFlags & aiFLAG_DEAD_ALT) != 0;
    case qbDIE_REMOVE: return (m_state.conditionFlags & kQueryDieRemove) != 0;
    case qbIS_UNCONTROLLED: {
        static const dsSTRID kUncontrolled("uncontrolled");
        return body && body->HasStateFlag(kUncontrolled);
    }
    default: return false;
    }
}

int32_t aiUNIT::GetInt(const char* desc) const
{
    const dsSTRID& members = QueryNames().squadMembers;
    if (QueryIndex(&members, 1, desc) != 0)
        return 0;
    return m_state.group ? m_state.group->GetMembersCount() : 0;
}

dsSTRING aiUNIT::GetString(const char* desc) const
{
    QueryNames();
    const dsSTRID id(desc ? desc : "", true);
    if (!id.IsValid())
        return dsSTRING();
    // The stack's description first, then the body's text for the name.
    if (const base_stack* stack = m_subsystems.best.Get()) {
        dsSTRING text = stack->Describe(id);
        if (!text.IsEmpty())
            return text;
    }
    const aiBODY* body = GetBody();
    return body ? body->NamedText(id) : dsSTRING();
}

void aiUNIT::SetFloat(const char* desc, float value)
{
    // Scripts may answer the call themselves; natively the name is only
    // looked up.
    const dsSTRID id(desc ? desc : "", true);
    (void)id;
    (void)value;
}
