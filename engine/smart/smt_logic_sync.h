// Logic sync of smart objects: the step of their logic that the places of
// one group must agree on before the next may start.
//
// Each single smart object carries a unit holding an integer state its
// script sets; a group carries a barrier over the units of its places. The
// barrier's update starts every enabled unit (and then the group) once all
// enabled units hold the same state, other than -1, and stops them (units
// first, then the group) when that agreement changes. A unit's positive
// timeout counts down, only through the barrier's update, while the unit
// waits (mode SET); running out puts it in mode TIMED_OUT, where it still
// counts with its state but is not started.
//
// Each unit and barrier reports to its owner's listener, which raises
// "OnLogicSyncStart", "OnLogicSyncStop" and "OnLogicSyncTimeout" with the
// state; a unit's changes made with isNetSync also go to the listener's
// network sends, which the multiplayer records fill (nothing by default).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class smtLOGIC_SYNC_LISTENER {
public:
    virtual ~smtLOGIC_SYNC_LISTENER() = default;
    virtual void OnSyncStart(int32_t stateSync) = 0;
    virtual void OnSyncStop(int32_t stateSync) = 0;
    virtual void OnSyncTimeout(int32_t /*stateSync*/) {}
    // The unit's state, or its reset, to the other machines.
    virtual void NetSendSet() {}
    virtual void NetSendReset() {}
};

class smtLOGIC_SYNC_UNIT {
public:
    enum MODE : int32_t {
        RESET = 0,
        SET = 1,   // waiting for the others
        STARTED = 2,
        TIMED_OUT = 3,
    };

    explicit smtLOGIC_SYNC_UNIT(smtLOGIC_SYNC_LISTENER* listener) : m_listener(listener) {}

    // A new state (nothing when it is the held one): a started unit stops
    // with its old state first; then it waits with the new state and the
    // timeout (seconds; 0 or below: none).
    void SetSyncState(int32_t state, bool isNetSync, float timeout);
    // Back to no state (a started unit stops first).
    void ResetSyncState(bool isNetSync);
    // A waiting unit starts; a started one stops (back to waiting).
    void StartSync();
    void StopSync();
    // Counts a waiting unit's positive timeout down; running out times it out.
    void TickSyncTimeout(float dt);

    void SetEnabled(bool on) { m_enabled = on; }
    bool IsEnabled() const { return m_enabled; }
    MODE GetMode() const { return m_mode; }
    int32_t GetSyncState() const { return m_stateSync; }
    float GetTimeout() const { return m_timeout; }

private:
    smtLOGIC_SYNC_LISTENER* m_listener;
    MODE m_mode = RESET;
    int32_t m_stateSync = -1;
    bool m_enabled = true;
    float m_timeout = -1.0f;
};

class smtLOGIC_SYNC_GROUP {
public:
    explicit smtLOGIC_SYNC_GROUP(smtLOGIC_SYNC_LISTENER* listener) : m_listener(listener) {}

    // The units in the order their places initialise; the group does not
    // own them (each lives in its place, which the group outlives).
    void AddUnit(smtLOGIC_SYNC_UNIT* unit) { m_units.Push(unit); }
    void ClearUnits() { m_units.Clear(); }
    int32_t UnitCount() const { return m_units.Count(); }

    // Every enabled unit that holds another state takes `state`.
    void SetAllSyncStates(int32_t state, bool isNetSync);
    // The timeouts, then the agreement (see the top).
    void Update(float dt);

    bool IsInSync() const { return m_inSync; }
    int32_t GetSyncState() const { return m_stateSync; }

private:
    smtLOGIC_SYNC_LISTENER* m_listener;
    bool m_inSync = false;
    int32_t m_stateSync = -1;
    dsVECTOR<smtLOGIC_SYNC_UNIT*> m_units;
};
