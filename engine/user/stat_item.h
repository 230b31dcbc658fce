// Statistic items: named integers that change when engine events fire.
//
// An item owns event rules (stat_event_rule.h); each rule names one event of
// the event manager, an action and filters, and calls the item's Apply when
// an event passes them. statCOUNTER keeps an int under one of four
// aggregations; statUSER_COUNTER is the counter of the user statistics,
// counting between Activate and Deactivate. The trophies (stat_trophy.h)
// derive from statCOUNTER.
//
// Item section keys: "id" (a generated "_%03d_unnamed_stat_item" when
// missing or empty, numbered by one process-wide counter), "RP" (reward
// points, announced by "Stat_AddReward" {"RP": int}), "event" (one rule) or,
// only without it, "events" (one rule per element), and for counters
// "aggregation" ("sum", "last", "min", "max"; any other text fails
// statCOUNTER::Load).
//
// Main thread only: items are built, changed and destroyed there, and their
// rules are subscribed there.
#pragma once

#include <memory>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ps/ps_section.h"

class statEVENT_RULE;
class statITEM_SET;

// The actions an item's Apply receives: those of the event rules (aggregate,
// reset, submit) and those trophies send to their observers and members.
enum statACTION : int {
    statACTION_AGGREGATE = 0,
    statACTION_RESET = 1,
    statACTION_SET_RESET = 2,   // a set resets its members
    statACTION_CLEARED = 3,     // the sender was cleared (amount: its id)
    statACTION_UNLOCKED = 4,    // the sender unlocked (amount: its id)
    statACTION_SUBMIT = 5,
    statACTION_UNLOCKED_AGAIN = 6,   // the sender unlocked again (amount: its id)
};

class statITEM : public dsWEAK_TARGET {
public:
    statITEM();
    statITEM(const statITEM&) = delete;
    statITEM& operator=(const statITEM&) = delete;
    // Destroys the rules (unsubscribing them), then cuts the weak references.
    virtual ~statITEM();

    virtual void Apply(int action, const dsDATA& amount) = 0;
    // Reads the id, the reward points and the rules; a rule that fails is
    // dropped and does not fail the item. True.
    virtual bool Load(const psSECTION& section, statITEM_SET& owner);
    // True when the id is not the null id.
    virtual bool IsValid() const { return m_id.IsValid(); }

    // Fires "Stat_AddReward" {"RP": RP} when the reward points are above 0.
    void AddReward() const;

    dsSTRID GetId() const { return m_id; }
    int GetRP() const { return m_rp; }

protected:
    // Subscribes every rule with an event name that is not subscribed yet.
    void SubscribeRules();
    // Unsubscribes every subscribed rule.
    void UnsubscribeRules();

    dsSTRID m_id;
    std::vector<std::unique_ptr<statEVENT_RULE>> m_rules;
    int m_rp = 0;
};

class statCOUNTER : public statITEM {
public:
    enum AGGREGATION : int { SUM = 0, LAST = 1, MIN = 2, MAX = 3 };

    // Action 0 aggregates the amount read as int (mode 2; nothing when it
    // does not convert), actions 1 to 3 set the value to 0, others nothing.
    void Apply(int action, const dsDATA& amount) override;
    // statITEM::Load, then "aggregation"; an unknown text fails, the mode
    // left at sum.
    bool Load(const psSECTION& section, statITEM_SET& owner) override;

    int GetAggregation() const { return m_aggregation; }
    int GetCounterValue() const { return m_value; }

protected:
    int m_aggregation = SUM;
    int m_value = 0;
};

// The user statistics' counter: its rules are subscribed between Activate
// and Deactivate, and a sum counter rewards every aggregation.
class statUSER_COUNTER : public statCOUNTER {
public:
    void Apply(int action, const dsDATA& amount) override;
    // statCOUNTER::Load with its result ignored: an unknown aggregation
    // keeps the item with sum. True.
    bool Load(const psSECTION& section, statITEM_SET& owner) override;

    // The value restarts at 0 and the rules subscribe.
    virtual void Activate();
    virtual void Deactivate();
    // The value; 0 is reported as -1.
    virtual int GetValue() const { return m_value == 0 ? -1 : m_value; }
};

// The owner of a group of items; its player id goes into every rule its
// items load.
class statITEM_SET {
public:
    explicit statITEM_SET(int playerId) : m_playerId(playerId) {}
    statITEM_SET(const statITEM_SET&) = delete;
    statITEM_SET& operator=(const statITEM_SET&) = delete;
    virtual ~statITEM_SET() = default;

    // Creates, loads and keeps an item from its section; its id, the null id
    // on failure.
    virtual dsSTRID CreateItem(const psSECTION& section) = 0;
    // The item of that id, or null.
    virtual statITEM* FindItem(dsSTRID id) const = 0;

    int GetPlayerId() const { return m_playerId; }

protected:
    int m_playerId;
};

// Byte order of two ids' texts (as unsigned characters), the order items
// are kept and saved in.
bool statIdLess(dsSTRID a, dsSTRID b);
