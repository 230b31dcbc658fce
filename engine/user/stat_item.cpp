/*
 * Loads statistic items from their sections and keeps the value of counters. An item owns its
 * event rules: Load creates them, Activate of a user counter subscribes them, and from then on
 * each passing event comes back through Apply. A user counter adds a reward event to the plain
 * counter's arithmetic. Load has to come before Activate, since subscribing acts on the rules
 * present at that moment.
 */
#include "engine/user/stat_item.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ps/ps_array.h"
#include "engine/user/stat_event_rule.h"

namespace {

const dsEVENT_INDEX gAddRewardEvent("Stat_AddReward");

// Numbers the items loaded without an id, process-wide.
std::atomic<int> gUnnamedItems{0};

}   // namespace

statITEM::statITEM() = default;

statITEM::~statITEM()
{
    // Destroying the rules unsubscribes them, so this comes first and no event can reach the item
    // while it is torn down.
    m_rules.clear();
    Destroy();
}

bool statITEM::Load(const psSECTION& section, statITEM_SET& owner)
{
    m_id = section.GetStrIdDef("id", dsSTRID());
    if (!m_id.IsValid()) {
        char name[48];
        // The number has at least three digits: the first unnamed item is
        // "_000_unnamed_stat_item". The counter is atomic, so two loads cannot draw the same
        // number.
        std::snprintf(name, sizeof name, "_%03d_unnamed_stat_item", gUnnamedItems.fetch_add(1));
        m_id = dsSTRID(name);
    }
    m_rp = section.GetIntDef("RP", 0);
    // Drops a rule whose section has no event name; the item still loads with the remaining rules.
    const auto addRule = [this, &owner](const psSECTION& ruleSection) {
        auto rule = std::make_unique<statEVENT_RULE>(owner.GetPlayerId());
        if (!rule->Load(ruleSection))
            return;
        rule->SetItem(this);
        m_rules.push_back(std::move(rule));
    };
    // "event" takes precedence: when it is present, "events" is not read.
    if (section.HasKey("event")) {
        addRule(section.GetSectionDef("event"));
    } else if (section.HasKey("events")) {
        const psARRAY events = section.GetArray("events");
        for (int i = 0; i < events.Count(); ++i)
            addRule(events.GetSection(i));
    }
    return true;
}

// Fires nothing for an item whose "RP" is missing, zero or negative.
void statITEM::AddReward() const
{
    if (m_rp <= 0 || !dsEVENT_MGR::IsCreated())
        return;
    const int32_t event = gAddRewardEvent.Get();
    if (event < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("RP"), dsDATA(m_rp));
    dsEVENT_MGR::FireEvent(event, &params);
}

void statITEM::SubscribeRules()
{
    for (const auto& rule : m_rules)
        rule->Subscribe();
}

void statITEM::UnsubscribeRules()
{
    for (const auto& rule : m_rules)
        rule->Unsubscribe();
}

// An unknown "aggregation" returns false with the sum still set and the rules already loaded,
// which statUSER_COUNTER::Load relies on to go on as a sum.
bool statCOUNTER::Load(const psSECTION& section, statITEM_SET& owner)
{
    if (!statITEM::Load(section, owner))
        return false;
    m_aggregation = SUM;
    const dsSTRING text = section.GetStringDef("aggregation", dsSTRING());
    if (text.IsEmpty() || text == "sum")
        return true;
    if (text == "last")
        m_aggregation = LAST;
    else if (text == "min")
        m_aggregation = MIN;
    else if (text == "max")
        m_aggregation = MAX;
    else
        return false;
    return true;
}

// With a value of 7 and an amount of 3, sum gives 10, last 3, min 3 and max 7. An amount that does
// not convert to an int leaves the value unchanged, and so does a submit action.
void statCOUNTER::Apply(int action, const dsDATA& amount)
{
    switch (action) {
    case statACTION_AGGREGATE: {
        int value = 0;
        if (!amount.GetInt(value, 2))
            return;
        switch (m_aggregation) {
        case SUM: m_value += value; break;
        case LAST: m_value = value; break;
        case MIN: m_value = std::min(m_value, value); break;
        case MAX: m_value = std::max(m_value, value); break;
        default: break;
        }
        return;
    }
    case statACTION_RESET:
    case statACTION_SET_RESET:
    case statACTION_CLEARED: m_value = 0; return;
    default: return;
    }
}

bool statUSER_COUNTER::Load(const psSECTION& section, statITEM_SET& owner)
{
    statCOUNTER::Load(section, owner);
    return true;
}

void statUSER_COUNTER::Apply(int action, const dsDATA& amount)
{
    statCOUNTER::Apply(action, amount);
    // The reward is per event, not per unit: an amount of 5 still fires a single one. Other
    // aggregations and resets fire none.
    if (action == statACTION_AGGREGATE && m_aggregation == SUM)
        AddReward();
}

void statUSER_COUNTER::Activate()
{
    // Starts from zero before the rules can deliver, so nothing from an earlier activation is
    // carried over. Deactivate leaves the value readable.
    m_value = 0;
    SubscribeRules();
}

void statUSER_COUNTER::Deactivate() { UnsubscribeRules(); }

// Orders by the bytes of the text, so the result is the same in each run, unlike an order by
// address. Equal ids are settled without comparing text.
bool statIdLess(dsSTRID a, dsSTRID b) { return a != b && std::strcmp(a.GetStr(), b.GetStr()) < 0; }
