// The event rule of a statistic item (stat_item.h): one event of the event
// manager, an action, filters on the event's parameters and on event-manager
// variables, an optional player filter, and the parameter that carries the
// amount.
//
// Rule section keys: "name" (the event; required), "action" ("aggregate" or
// "agg" 0, "reset" 1, "submit" 5, any other text 0), "value_param",
// "event_params" and "state_condition" (arrays of {"name", "value", "op"};
// an element without "name" or "value" is skipped), "plr_dependent" (the
// event must carry "player_id" equal to the rule's player id).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ps/ps_section.h"

class statITEM;

// A comparison: the event parameter's name (event-parameter conditions) or
// the event-manager variable's index (state conditions), the value as
// written, and a comparison operator of the operator table.
struct statCONDITION {
    dsSTRID name;
    int32_t varIndex = -1;
    dsDATA value;
    int op = 0;
};

// The operator code of "op": "EQ" (also missing or empty, or any unknown
// text) equal, "LT", "GT", "LE", "GE", "NE"; compared byte for byte.
int statParseOperator(dsSTRID name);

class statEVENT_RULE : public dsEVENT_HANDLER {
public:
    explicit statEVENT_RULE(int playerId) : m_playerId(playerId) {}
    statEVENT_RULE(const statEVENT_RULE&) = delete;
    statEVENT_RULE& operator=(const statEVENT_RULE&) = delete;
    // Unsubscribes first when subscribed.
    ~statEVENT_RULE() override;

    // False without "name"; the conditions are read afresh.
    bool Load(const psSECTION& section);
    void SetItem(statITEM* item) { m_item.Set(item); }

    // Registers the event by name and subscribes; nothing when subscribed
    // or without an event name.
    void Subscribe();
    void Unsubscribe();
    bool IsSubscribed() const { return m_eventIndex >= 0; }

    // Checks the event against the filters and applies the action with the
    // amount (the "value_param" parameter, else the int 1) to the item.
    void HandleEvent(const dsEVENT* event) override;

    dsSTRID GetEventName() const { return m_eventName; }
    int GetAction() const { return m_action; }

private:
    dsWEAK_REF<statITEM> m_item;
    dsSTRID m_eventName;
    int m_action = 0;
    dsSTRID m_valueParam;
    bool m_plrDependent = false;
    int32_t m_eventIndex = -1;
    std::vector<statCONDITION> m_eventParams;
    std::vector<statCONDITION> m_stateConditions;
    int m_playerId;
};
