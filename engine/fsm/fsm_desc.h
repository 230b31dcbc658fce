// State-machine descriptions: the shared, read-only graph behind every
// state machine of one kind.
//
// A description holds the machine's named states in order (a state's index
// is its position), per state the events that send it to other states, the
// links it declares to other states (instant, wait, deny) and a route table
// that names, for every goal state, the next state to enter and the kind of
// link to take. It is read once from a parameter-script section with a
// state factory that builds each state's own description by kind
// (fsm/fsm_factory.h), and only read afterwards.
//
//   <name> {
//     isSelfSyncHack = false   isSyncResetHack = false
//     fsm { ... }                       container state (kind "fsm_holder")
//     states {
//       <state> {
//         type = "base"                 the kind; default the template's, else the state's name
//         parent = ["a", "b"]           states whose tables and description it starts from
//         remove = true                 drops an inherited state
//         priority = 0   refillGoalStack = false
//         onEvent { e = "b"   f = ["c", "d"]   g = "~clear~" }
//         links = [ { type = "inst" state = "b" }, { type = "wait" state = "~ANY~" } ]
//       }
//     }
//   }
//
// State indices are bytes: a description holds at most 254 states, 254
// stands for any state and 255 for none. Reading more states stops adding
// them and logs the description's name once. Removing a state renumbers the
// states after it in every event table and link, and drops the targets and
// links that named it.
//
// Routes: every state stays in itself ({2, i, i}); each link is a direct
// route; a breadth-first search over direct routes through states that have
// a description fills the routes to every other reachable state. While the
// application's route-cache switches are set, a cached table of the
// description's name (fsm/fsm_trans_cache.h) replaces the computation.
//
// Main thread while reading; read-only afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_state.h"

class dsDATA;
class psSECTION;
class fsmSTATE_FACTORY;

// Link and route types.
enum : uint8_t {
    fsmROUTE_DENY = 0,   // also: no route
    fsmROUTE_INST = 1,
    fsmROUTE_WAIT = 2,
};

// State index bytes.
inline constexpr int fsmMAX_STATES = 254;
inline constexpr uint8_t fsmSTATE_ANY = 254;
inline constexpr uint8_t fsmSTATE_NONE = 255;

struct fsmEVENT_ENTRY {
    dsSTRID event;
    // Low byte the first target state, high byte the second; 255 none.
    uint16_t targets = 0xFFFF;

    uint8_t First() const { return uint8_t(targets & 0xFF); }
    uint8_t Second() const { return uint8_t(targets >> 8); }
};

struct fsmROUTE {
    uint8_t type = fsmROUTE_DENY;
    uint8_t next = fsmSTATE_NONE;
    uint8_t target = fsmSTATE_NONE;
};

struct fsmSTATE_ENTRY {
    dsSTRID name;
    // Sorted by event id (the interned text's address, unsigned).
    std::vector<fsmEVENT_ENTRY> events;
    // Sorted by target.
    std::vector<fsmROUTE> routes;
    // In reading order; next equals target, target 254 means any state.
    std::vector<fsmROUTE> links;
    // Null for a state that is only named (a target, parent or link).
    dsSHARED_PTR<fsmSTATE_DESC> description;
    int32_t priority = 0;
    bool refillGoalStack = false;
};

// What GetRoute answers.
struct fsmROUTE_STEP {
    uint8_t type;
    uint8_t next;
};

class fsmDESC : public fsmEVENT_MAP_OWNER {
public:
    fsmDESC() = default;
    ~fsmDESC() override;
    // Copies share the state descriptions and the container.
    fsmDESC(const fsmDESC&) = default;
    fsmDESC& operator=(const fsmDESC&) = default;

    // The command map: the handlers of the machine that runs the
    // description (fsmMACHINE::ClassEventMap).
    const fsmEVENT_MAP* GetEventMap() const override;
    // Adds the animation names of the container's and every state's
    // description, in state order.
    virtual void ForEachStateDesc(dsVECTOR<dsSTRID>& names);

    // Fills the description from `section` (see the header comment), then
    // computes the routes. Nothing without a factory. `name` names the
    // description in reports and in the route cache.
    void Read(const psSECTION& section, fsmSTATE_FACTORY* factory, dsSTRID name);

    // Appends the event's targets of `state` (first, then second; none
    // skipped) to `out`. Nothing for an unknown state or event.
    void GetEventTargets(int state, dsSTRID event, dsVECTOR<int>& out) const;
    // The route from `state` toward `target`; {0, target} without one.
    fsmROUTE_STEP GetRoute(int state, int target) const;
    // The index of the state `name`, appending a state without description
    // when absent; -1 when the description is full (logged once).
    int FindOrAddState(dsSTRID name);
    // The index of the state `name`, or -1.
    int FindState(dsSTRID name) const;
    // Removes state `index`: targets and links that name it go, those of
    // later states move down by one.
    void RemoveState(int index);

    int StateCount() const { return int(m_states.size()); }
    const fsmSTATE_ENTRY& GetState(int index) const { return m_states[size_t(index)]; }
    const std::vector<fsmSTATE_ENTRY>& GetStates() const { return m_states; }
    const fsmSTATE_DESC* GetContainer() const { return m_container.Get(); }
    bool IsSelfSyncHack() const { return m_isSelfSyncHack; }
    bool IsSyncResetHack() const { return m_isSyncResetHack; }
    // Whether the last ComputeRoutes took its tables from the route cache.
    bool RoutesFromCache() const { return m_routesFromCache; }

    // The routes from the links, or from the route cache (see the header).
    void ComputeRoutes(dsSTRID name);

private:
    void ReadEvents(int state, const psSECTION& section);
    void SetEventTarget(int state, const dsDATA& value, dsSTRID event, bool second);
    void CloseRoutes();
    // The search's lists, made once for all the searches of CloseRoutes.
    struct PATH_SEARCH {
        std::vector<int> predecessor;
        std::vector<char> queued;
        std::vector<int> queue;
    };
    void FindPath(int from, int to, PATH_SEARCH& search);

    std::vector<fsmSTATE_ENTRY> m_states;
    dsSHARED_PTR<fsmSTATE_DESC> m_container;
    bool m_isSelfSyncHack = false;
    bool m_isSyncResetHack = false;
    bool m_routesFromCache = false;
    bool m_fullLogged = false;
    dsSTRID m_name;   // for reports while reading
};
