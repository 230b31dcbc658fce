// What every quick-time event state type shares: their registration, the
// event vocabulary, the record by which a host keeps a running event in
// step on its co-op clients, and the state type "qte_skip_sync".
//
// Quick-time events are state types of the entity state machines, not game
// objects: a level's state-machine description names them, the machine
// steps them (Update with the frame time), feeds them events and receives
// the events they raise. The kinds are "qte_balk" and "qte_balk_props"
// (dro_qte_balk.h), "qte_multitap" (dro_qte_multitap.h), registered in the
// body registry "human", and "qte_spring" (dro_qte_spring.h) with
// "qte_skip_sync" in the registry "qte".
//
// Synchronisation: the fsm synchronisation property (engine/fsm
// fsm_sync_mng.h) collects the running state's update record on the host
// (the update-collection query, answered by the balance and the spring with
// a qteSYNC_STATE) and on a client reads one through the machine's current
// state (CreateUpdateRecord) and hands it to "sync__update". A record whose
// position or velocity is NaN or infinite is refused when it is read (the
// client keeps its last state; one warning line per refused record).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_event_id.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/fsm_sync.h"

class fsmSTATE_FACTORY;

// The event ids of the quick-time events, each the interned text of its
// class part, "__" and its event part.
enum class qteEVENT : int {
    BALK_ON,
    BALK_OFF,
    BALK_SAFE_ON,
    BALK_SAFE_OFF,
    BALK_SET_FORCE,
    BALK_RESET_TILT,
    BALK_BALANCE_MIN,
    BALK_BALANCE_MAX,
    BALK_BALANCE_OFF,
    BALK_UP_ON,
    BALK_UP_OFF,
    MULTITAP_ON,
    MULTITAP_OFF,
    MULTITAP_TAP,
    MULTITAP_START,
    MULTITAP_END,
    MULTITAP_TAP_COUNT_REACHED,
    MULTITAP_TAP_VELOCITY,
    SPRING_SET_INPUT_TAP,
    SPRING_SET_INPUT_TWIST,
    SPRING_UPDATE_ON,
    SPRING_UPDATE_OFF,
    SPRING_FORCE_ON,
    SPRING_FORCE_OFF,
    SPRING_AI_CTRL_ON,
    SPRING_AI_CTRL_OFF,
    SPRING_CLIENT_CTRL_ON,
    SPRING_BOUND_MIN,
    SPRING_BOUND_MIDDLE,
    SPRING_BOUND_MAX,
    SPRING_BOUND_MIN_DELAY,
    SPRING_BOUND_MAX_DELAY,
    SPRING_VEL_THRESHOLD_LOWER,
    SPRING_VEL_THRESHOLD_HIGHER,
    // Without a class part.
    INPUT_EVENT,
    EVT_HANDLER,
    COUNT
};

// The id of the event, interned on its first request.
const fsmKEPT_EVENT_ID& qteEventId(qteEVENT event);
// Its text ("qte_multitap__tap").
const char* qteEventName(qteEVENT event);

// The synchronisation record of a running quick-time event: its position
// and velocity, each as the float's raw 32 bits (swapped to the stream's
// byte order on a swapping stream).
class qteSYNC_STATE : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    // False (the record unchanged) when the stream cannot give 64 bits, or
    // when a value read is NaN or infinite (one warning line).
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    float position = 0.0f;
    float velocity = 0.0f;
};

// Whether both values may drive a state: finite.
bool qteIsFiniteSyncState(const qteSYNC_STATE& record);

// "qte_skip_sync": no parameters, no behaviour; it answers the skip-sync
// query (fsmSKIP_SYNC, fsm_sync.h) with true, so a machine whose running
// state holds one is not driven by the synchronisation.
class qteSKIP_SYNC_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class qteSKIP_SYNC_STATE : public fsmSTATE_BASE {
public:
    bool OnSkipSync(fsmSKIP_SYNC* query);
};

// Registers "qte_balk", "qte_balk_props", "qte_multitap" and the bleeding
// timer "bleeding_timer" (dro_bleeding_timer.h) in the body registry
// "human" in that order, then builds the registry "qte"
// (qteRegistry). Called once by the game's registration (the cover
// system's); again, it replaces the kinds' callbacks and keeps one entry
// each. True.
bool qteRegisterStateTypes();
// The registry "qte", built on the first call: the framework's generic
// kinds "base", "anim", "timer", "prop_list", "fsm_holder", "container",
// "esender", "logger", then "qte_spring" and "qte_skip_sync"; entered in the
// description library, kept until exit.
fsmSTATE_FACTORY& qteRegistry();
