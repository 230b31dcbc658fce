/*
 * Turns the distance between a unit and its watched parties into script events, one for each
 * change. Select finds the watch by name and has Parse read its radius and party bits. Update then
 * compares what SomeoneNear answers with the NEAR bit left by the previous run. Select clears that
 * bit, so a newly chosen watch starts as if nobody were near.
 */
#include "engine/ai/ai_approach.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

bool Near(const iaIACTOR* party, const m3dV& centre, float radius)
{
    const auto* entity = dynamic_cast<const entENTITY*>(party);
    // A null party or one that is not an entity is never near.
    if (!entity)
        return false;
    m3dV position, direction;
    const_cast<entENTITY*>(entity)->GetPosDir(position, direction);
    return (position - centre).Length() < radius;
}

}   // namespace

int32_t aiAPPROACH_NULL::GetKind() const { return aiKIND_NULL; }
int32_t aiAPPROACH::GetKind() const { return aiKIND_FULL; }

bool aiAPPROACH::Parse(const psSECTION& section)
{
    bool ok = true;
    m_radius = 2.0f;
    section.GetFloat("radius", m_radius);
    const psARRAY notice = section.GetArray("notice");
    if (!notice.IsNull()) {
        // ALLY (0x3000) is PLAYER1 and PLAYERS together, so this clears all the party bits of an
        // earlier watch.
        m_flags &= ~ALLY;
        for (int i = 0; i < notice.Count(); ++i) {
            dsSTRING text;
            if (!notice.Get(i).GetString(text, dsCONV_TYPED_READ))
                ok = false;
            else if (text == dsSTRING("player1"))
                m_flags |= PLAYER1;
            else if (text == dsSTRING("player2"))
                m_flags |= PLAYERS;
            else if (text == dsSTRING("ally"))
                m_flags |= ALLY;
            else
                ok = false;
        }
        // At least one known party must be named; an empty list fails here.
        if (!(m_flags & ALLY))
            ok = false;
    } else {
        m_flags |= ALLY;
    }
    int once = 0;
    section.GetBool("isActOnce", once);
    m_flags = once ? m_flags | ACT_ONCE : m_flags & ~ACT_ONCE;
    m_flags &= ~PARSED;
    return ok;
}

bool aiAPPROACH::Select(const char* name)
{
    const aiBRAIN_DESC* desc = GetUnit()->GetBrainDesc();
    if (!desc || desc->approaches.IsNull() || !name || !*name)
        return false;
    const psSECTION section = desc->approaches.GetSectionDef(name);
    if (section.IsNull())
        return false;
    if (!Parse(section))
        return false;
    m_flags &= ~NEAR;
    m_name = dsSTRING(name);
    return true;
}

bool aiAPPROACH::SomeoneNear() const
{
    // The radius -1 means always near, compared with a tolerance because it is a float.
    if (std::fabs(m_radius + 1.0f) < 0.000001f)
        return true;
    const aiUNIT& unit = *GetUnit();
    const m3dV centre = unit.GetPosition();
    const gsPLAYER_LIST& players = gsGetPlayerList();
    if ((m_flags & PLAYER1) == PLAYER1) {
        const gsPLAYER* first = players.GetPlayer(0);
        if (first && Near(first->entity, centre, m_radius))
            return true;
    }
    if ((m_flags & PLAYERS) == PLAYERS)
        for (int32_t i = 1; i < players.GetCount(); ++i)
            if (const gsPLAYER* player = players.GetPlayer(i); player && Near(player->entity, centre, m_radius))
                return true;
    const aiSYSTEM* system = aiGetSystem();
    if (!(m_flags & ALLY) || !system)
        return false;
    for (const aiUNIT_ENTRY* entry : system->GetUnitEntries()) {
        const aiUNIT* other = entry ? entry->GetUnit() : nullptr;
        const aiBRAIN_DESC* desc = other ? other->GetBrainDesc() : nullptr;
        // The first unit whose class has index 0 settles the answer, near or not; later ones are
        // not looked at.
        if (desc && desc->onScreenIndex == 0)
            return (other->GetPosition() - centre).Length() < m_radius;
    }
    return false;
}

void aiAPPROACH::Update(float dt)
{
    (void)dt;
    // NEAR keeps its value while the watch is off, so a party that left meanwhile raises "OnLeave"
    // on the first update after it is enabled again.
    if (!(m_flags & ENABLED))
        return;
    const bool was = (m_flags & NEAR) != 0;
    const bool now = SomeoneNear();
    // Stored before the event is raised, so a handler that selects another watch keeps its cleared
    // bit.
    m_flags = now ? m_flags | NEAR : m_flags & ~NEAR;
    if (was == now)
        return;
    dsDATA argument;
    argument.AssignString(m_name);
    GetUnit()->RaiseScriptEvent(now ? "OnEnter" : "OnLeave", 1, &argument);
}
