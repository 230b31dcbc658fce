// States and state descriptions: the two roots every state kind builds on.
//
// fsmSTATE_DESC is the description of one state of a state-machine
// description: the state's parameters read from its section, shared by
// every run-time instance of the state. It owns (through its class) the
// event map that routes events to the run-time state's handlers. Kinds
// derive from it, append their parameters, and register a create and a copy
// function with a state factory (fsm/fsm_factory.h).
//
// fsmSTATE is the interface of every run-time state. Events and queries
// reach it through HandleEvent, HandleEventId, BroadcastEvent and Query,
// which look them up in the event map of the state's description class.
// HandleEvent is not virtual: a delivery is one call, through the state's
// kept view of its class table, straight to the handler. A kind that does
// more on an event than its class's handlers (a machine, a container, a
// translator) overrides the hook ReceiveEvent and calls UseEventHook in its
// constructor; its kept view then calls the hook at every place, and the
// hook runs the class's handlers itself (RunEventHandlers) where it wants
// them. The other operations do nothing (or answer the neutral value) here;
// the kinds and the machine's root override them.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_event_map.h"

class ctrlCONTEXT;
class psSECTION;
class fsmSTATE_FACTORY;
struct fsmROUTE;
struct fsmSTATE_ENTRY;
class fsmSYNC_RECORD;

// Callbacks by event id, fired with the event's data: what a machine tells
// the objects outside it (its owner's change records, "smt__cmd_detach").
class fsmLISTENER_MAP {
public:
    using CALLBACK = void (*)(void* user, dsSTRID eventId, void* data);

    // The same callback and user twice are called twice.
    void Add(dsSTRID eventId, CALLBACK callback, void* user);
    // Removes every entry of `user` for the event.
    void Remove(dsSTRID eventId, void* user);
    // Calls every callback of the event in the order they were added; a
    // callback may add or remove entries (the change counts from the next
    // Fire on).
    void Fire(dsSTRID eventId, void* data) const;
    int Count() const { return int(m_entries.size()); }

private:
    struct ENTRY {
        dsSTRID eventId;
        CALLBACK callback;
        void* user;
    };
    std::vector<ENTRY> m_entries;
};

// The data of "fsm__straight_event": `eventId` goes to the handlers of the
// state `state` (null id: the current state) with `data`.
struct fsmSTRAIGHT_EVENT {
    dsSTRID state;
    dsSTRID eventId;
    void* data = nullptr;
};

class fsmSTATE_DESC : public fsmEVENT_MAP_OWNER {
public:
    fsmSTATE_DESC() = default;
    ~fsmSTATE_DESC() override;

    // Reads the description's own keys from the state's section, a handle
    // of its own that goes when the call returns. `label` names the reading
    // in reports. The root reads nothing and changes nothing.
    virtual void Load(psSECTION section, const char* label);
    // Adds the names of the animations the state uses to a preload list.
    // Nothing in the root; a container passes it on to its children.
    virtual void CollectAnimationNames(dsVECTOR<dsSTRID>& names);

    // The kind the description was made for, set by the factory's CreateDesc.
    dsSTRID kind;
    // The state's name in its description, set when the description is read.
    dsSTRID name;
    // The factory that created it (not owned); set when the description is read.
    fsmSTATE_FACTORY* factory = nullptr;
};

class fsmSTATE {
public:
    // Joins (leaves) the list of living states; any thread, also while the
    // main thread's map builds number new events.
    fsmSTATE();
    virtual ~fsmSTATE();
    fsmSTATE(const fsmSTATE&) = delete;
    fsmSTATE& operator=(const fsmSTATE&) = delete;

    // HandleEvent (eventId, no data) unless the id is the null id.
    virtual void HandleEventId(fsmEVENT_ID eventId);
    // The callbacks to which the state tells what happens to it; none here
    // (a machine has its own).
    virtual fsmLISTENER_MAP* GetListenerMap();
    virtual bool IsInTargetState() const;
    // Runs every handler of the query type in the description class's map
    // (no early stop); true when any answered true, false without handlers.
    virtual bool Query(int16_t queryType, void* result);
    // Delivers the event: runs every handler of the event in the
    // description class's map, in the map's order (an unknown event runs
    // none). A state that uses the event hook runs its ReceiveEvent
    // instead, for every event. Callers that send one event often keep its
    // fsmEVENT_ID (a name converts with a lookup).
    void HandleEvent(fsmEVENT_ID eventId, void* data)
    {
        // Through the kept view of the map's table, which spans every
        // event's place: the event's place offset indexes it. A state that
        // keeps no map (a new state, or the maps were taken again) holds a
        // view whose every place takes the map first; a hooked state keeps
        // a view whose every place calls its hook (which marks the map's
        // delivery itself, RunEventHandlers).
        const fsmEVENT_MAP::DELIVERY delivery(m_hooked ? nullptr : m_map);
        m_events.InvokeEvent(eventId, this, data);
    }
    // The handlers of the event in the description class's map, in the
    // map's order, and nothing more: the state's hook is not called (a
    // hook's own first or last step; the records a container or a machine
    // passes to a state's handlers only). Takes the map first when the
    // state keeps none.
    void RunEventHandlers(fsmEVENT_ID eventId, void* data)
    {
        if (const fsmEVENT_MAP* map = EventMap())
            map->Deliver(eventId, this, data);
    }
    // HandleEvent here; containers also pass it to their children.
    virtual void BroadcastEvent(fsmEVENT_ID eventId, void* data);
    // The state that receives the events this one fires. Nothing here.
    virtual void SetOwner(fsmSTATE* owner);
    // The parent's answers; false without a parent.
    virtual bool IsRootFlagSet() const;
    virtual bool ToggleRootFlag();
    // Whether a change record raised here reaches anyone: the parent's
    // answer; true without a parent (the state above may take it).
    virtual bool HasSyncReceiver() const;
    virtual void SetParent(fsmSTATE* parent);
    virtual void Update(float dt);
    virtual void Process();
    virtual void ApplyFrame();
    virtual void SetContext(ctrlCONTEXT* context);
    // The context of the state that runs now: a machine's current state's,
    // a machine state's own; null here.
    virtual ctrlCONTEXT* GetCurrentContext() const;
    virtual void Refresh();
    // A new empty change or update record of the state's kind, which the
    // receiving side reads its peer's record into (fsm/fsm_sync.h); null for
    // a state that synchronises nothing.
    virtual std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord();
    virtual std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord();

    // Sends a query of record type T: Query(fsmQueryTypeNumber<T>(), result).
    template <class T>
    bool Ask(T& result)
    {
        return Query(fsmQueryTypeNumber<T>(), &result);
    }

    const fsmEVENT_MAP_OWNER* GetDescription() const { return m_description; }
    void SetDescription(const fsmEVENT_MAP_OWNER* description)
    {
        m_description = description;
        if (m_mapKept)
            LetMapGo();
        DescriptionChanged();
    }
    fsmSTATE* GetParent() const { return m_parent; }

    // The event map of the description's class (null without a
    // description), kept until the maps are released.
    const fsmEVENT_MAP* EventMap() { return m_mapKept ? m_map : KeepEventMap(); }

protected:
    // Called by SetDescription once the description is the new one: a kind
    // that reads its description every frame keeps it here as its own type
    // (calling its base's first). Nothing here.
    virtual void DescriptionChanged() {}

    // The event hook: what a state that uses it (UseEventHook) does with
    // every event HandleEvent delivers to it, known or not, the null event
    // too. An override runs the class's handlers through RunEventHandlers
    // (or its base's hook) where it wants them; HandleEvent on the state
    // itself comes back here. Here: the class's handlers.
    virtual void ReceiveEvent(fsmEVENT_ID eventId, void* data) { RunEventHandlers(eventId, data); }
    // Every later delivery to the state reaches ReceiveEvent: called by the
    // constructor of each class that overrides it (its derived classes
    // inherit the choice).
    void UseEventHook();

private:
    friend void fsmRetakeEventMaps();
    friend void fsmEventPlacesGrew();

    // Takes the description's map and its table's view.
    const fsmEVENT_MAP* KeepEventMap();
    // Drops the kept map and view.
    void LetMapGo();
    // Every state in the list lets its map go (fsmRetakeEventMaps,
    // fsmEventPlacesGrew).
    static void LetEveryKeptMapGo();
    // The view of a state that keeps no map: each place's routine takes the
    // map and delivers the event again (CallKeepingMap).
    static fsmHANDLER_TABLE<void>::VIEW UnkeptView();
    static void CallKeepingMap(fsmSTATE* receiver, const fsmHANDLER_PLACE<void>& place, void* data, fsmEVENT_ID event);
    // The routine of every place of a hooked state's kept view.
    static void CallHook(fsmSTATE* receiver, const fsmHANDLER_PLACE<void>& place, void* data, fsmEVENT_ID event);

    const fsmEVENT_MAP_OWNER* m_description = nullptr;
    fsmSTATE* m_parent = nullptr;
    const fsmEVENT_MAP* m_map = nullptr;
    fsmHANDLER_TABLE<void>::VIEW m_events;   // of m_map once kept
    // The list of living states, through which fsmRetakeEventMaps and a
    // growth of the place count let every kept map go.
    fsmSTATE* m_previous = nullptr;
    fsmSTATE* m_next = nullptr;
    bool m_mapKept = false;   // m_map (and m_events, unless hooked) are the description's
    bool m_hooked = false;    // UseEventHook: m_events, once kept, calls ReceiveEvent
};

// The base of every state a machine runs: fsmSTATE with the state's index
// within its parent, its context, and the operations a machine asks of the
// states it enters and leaves. The answers here are those of a state with
// nothing to do: finished at once, never polling, no priority, no goals.
class fsmSTATE_BASE : public fsmSTATE {
public:
    fsmSTATE_BASE() = default;
    ~fsmSTATE_BASE() override;

    void SetContext(ctrlCONTEXT* context) override;

    virtual void Enter();
    virtual void Exit();
    virtual bool IsFinished();
    // Before the machine's update: fires what the state has pending; true
    // when it fired something.
    virtual bool Poll();
    // The level of the machine's goal stack the state takes when it is
    // placed there without a level of its own.
    virtual int GetPriority() const;
    // The machine's step towards the goal state `target`: true when the
    // state fills `route` itself.
    virtual bool LookupGoalSlot(int target, fsmROUTE& route) const;
    // True when the state takes care of a switch of its machine to `target`
    // (null: no particular state) itself.
    virtual bool DefersSwitch(const fsmSTATE_ENTRY* target);
    // Asked when `eventId` reaches the machine while the state is current:
    // may append goal states to `goals`; true keeps the event from making
    // the states the description names its goals.
    virtual bool CollectGoals(dsSTRID eventId, dsVECTOR<int>& goals);
    // Keeps the description; kinds also build what it asks for.
    virtual void InitFromDesc(const fsmSTATE_DESC* description, fsmSTATE_FACTORY* factory);
    // A short text of what the state holds, for reports.
    virtual dsSTRING Describe() const;

    uint8_t GetIndex() const { return m_index; }
    void SetIndex(uint8_t index) { m_index = index; }
    ctrlCONTEXT* GetContext() const { return m_context; }
    ctrlCONTEXT* GetCurrentContext() const override { return m_context; }

private:
    uint8_t m_index = 0;   // within the parent
    ctrlCONTEXT* m_context = nullptr;
};

// Enters the state (Enter), then marks its kind as run in the factory that
// made its description (fsmSTATE_FACTORY::MarkRun; nothing for a state
// without one): how a machine and a container enter the states their
// descriptions name.
void fsmEnterState(fsmSTATE_BASE& state);
