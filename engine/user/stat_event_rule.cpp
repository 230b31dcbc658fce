/*
 * Turns events of the event manager into actions on one statistic item. Load reads the event name,
 * the action and the filters from a section; Subscribe then registers the name and keeps the event
 * index, which also marks the rule as subscribed. When the event fires, HandleEvent checks the
 * player, the event's parameters and the manager's variables in that order, and calls the item's
 * Apply if all of them pass. The item is held weakly, so a rule does not keep it alive.
 */
#include "engine/user/stat_event_rule.h"

#include <cstring>

#include "engine/ds/ds_optable.h"
#include "engine/ps/ps_array.h"
#include "engine/user/stat_item.h"

namespace {

const dsSTRID kPlayerId("player_id");

// The action of an "action" text; anything unknown aggregates.
int ParseAction(const dsSTRING& text)
{
    if (text == "reset")
        return statACTION_RESET;
    if (text == "submit")
        return statACTION_SUBMIT;
    return statACTION_AGGREGATE;
}

// True when `left op right` applies and reads as true.
bool Holds(const dsDATA& left, const statCONDITION& condition)
{
    dsDATA result;
    if (left.IsEmpty() || condition.value.IsEmpty() || left.ApplyBinaryOp(condition.op, condition.value, result) != 1)
        return false;
    bool holds = false;
    return result.GetBool(holds, 1) && holds;
}

// The conditions of an array of {"name", "value", "op"}; a state condition
// keeps its variable's index (registered when new).
void ReadConditions(const psARRAY& elements, std::vector<statCONDITION>& out, bool state)
{
    for (int i = 0; i < elements.Count(); ++i) {
        const psSECTION element = elements.GetSection(i);
        if (!element.HasKey("name") || !element.HasKey("value"))
            continue;
        const dsSTRID name = element.GetStrIdDef("name", dsSTRID());
        if (!name.IsValid())
            continue;
        // Event-parameter conditions are looked up by name and keep -1 here. A state variable that
        // cannot be registered is skipped, so it does not filter the rule.
        const int32_t varIndex = state ? dsEVENT_MGR::RegisterVar(name, false) : -1;
        if (state && varIndex < 0)
            continue;
        out.push_back(statCONDITION{name, varIndex, element.GetValue("value"),
                                    statParseOperator(element.GetStrIdDef("op", dsSTRID()))});
    }
}

}   // namespace

// The comparison is case-sensitive, so "lt" is an unknown text and reads as equal.
int statParseOperator(dsSTRID name)
{
    struct NAMED {
        const char* text;
        int op;
    };
    static constexpr NAMED kOperators[] = {{"EQ", dsOP_EQ}, {"LT", dsOP_LT}, {"GT", dsOP_GT},
                                           {"LE", dsOP_LE}, {"GE", dsOP_GE}, {"NE", dsOP_NE}};
    for (const NAMED& named : kOperators)
        if (std::strcmp(name.GetStr(), named.text) == 0)
            return named.op;
    return dsOP_EQ;
}

statEVENT_RULE::~statEVENT_RULE() { Unsubscribe(); }

// Leaves an existing subscription alone, so a rule that changes its event has to be unsubscribed
// before loading and subscribed again afterwards.
bool statEVENT_RULE::Load(const psSECTION& section)
{
    m_eventParams.clear();
    m_stateConditions.clear();
    m_eventName = section.GetStrIdDef("name", dsSTRID());
    if (!m_eventName.IsValid())
        return false;
    m_action = ParseAction(section.GetStringDef("action", dsSTRING()));
    m_valueParam = section.GetStrIdDef("value_param", dsSTRID());
    ReadConditions(section.GetArray("event_params"), m_eventParams, false);
    ReadConditions(section.GetArray("state_condition"), m_stateConditions, true);
    m_plrDependent = section.GetBoolDef("plr_dependent", 0) != 0;
    return true;
}

void statEVENT_RULE::Subscribe()
{
    if (IsSubscribed() || !m_eventName.IsValid() || !dsEVENT_MGR::IsCreated())
        return;
    const int32_t index = dsEVENT_MGR::RegisterEvent(m_eventName);
    // The index is stored after a successful subscription alone, so a failed attempt leaves the
    // rule unsubscribed and Subscribe can be called again.
    if (index >= 0 && dsEVENT_MGR::Subscribe(index, this, 0))
        m_eventIndex = index;
}

void statEVENT_RULE::Unsubscribe()
{
    if (!IsSubscribed())
        return;
    // The event manager may already be gone at shutdown; then just the index is forgotten.
    if (dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Unsubscribe(m_eventIndex, this, 0);
    m_eventIndex = -1;
}

void statEVENT_RULE::HandleEvent(const dsEVENT* event)
{
    if (!event || event->eventIndex != m_eventIndex)
        return;
    // A missing "player_id", or one that does not convert to an int, counts as another player.
    if (m_plrDependent) {
        const dsDATA* player = event->FindParam(kPlayerId);
        int playerId = 0;
        if (!player || !player->GetInt(playerId, 1) || playerId != m_playerId)
            return;
    }
    // All conditions must hold, and an empty list passes. A parameter the event does not carry
    // fails its condition.
    for (const statCONDITION& condition : m_eventParams) {
        const dsDATA* value = event->FindParam(condition.name);
        if (!value || !Holds(*value, condition))
            return;
    }
    for (const statCONDITION& condition : m_stateConditions) {
        dsDATA value;
        if (!dsEVENT_MGR::GetVarCopy(condition.varIndex, value) || !Holds(value, condition))
            return;
    }
    statITEM* item = m_item.Get();
    if (!item)
        return;
    // A "value_param" the event lacks also counts as 1. With "value_param" set to "score" and an
    // event carrying score = 40, the item gets 40.
    const dsDATA* amount = m_valueParam.IsValid() ? event->FindParam(m_valueParam) : nullptr;
    item->Apply(m_action, amount ? *amount : dsDATA(1));
}
