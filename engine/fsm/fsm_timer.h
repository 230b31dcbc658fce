// The kind "timer": counts down while it runs and, when the time is up,
// fires one of its finish events to its owner.
//
// Description keys: "eventFinish" (event names, appended to inherited
// ones), "isStartOnActivate" (bool, true), "timeActive" (the duration: one
// number or a range drawn at each start; none keeps the time left),
// "nameTag" (the tag the commands may address).
//
// Commands, each with a TIMER_PARAM or none; a record addresses this timer
// when it has no tag or this timer's tag ("timer__restart" restarts, from
// the record's time when it is not negative; "timer__stop" stops and keeps
// the time left; "timer__start" resumes a stopped timer with time left, or
// restarts when a record is given or the time is up; "timer__set" sets the
// time left, never below 0).
//
// The finish event is fired by Poll after the update in which the time ran
// out (a duration of 0 fires on the first Poll after Enter); one of several
// is drawn at random. A timer is finished while no time is left. Events go
// to the owner set with SetOwner, or to the outermost state above the timer
// when it has none.
//
// Main thread.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_event_id.h"
#include "engine/fsm/fsm_rand_value.h"
#include "engine/fsm/fsm_state.h"

struct TIMER_PARAM;

class fsmTIMER_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsVECTOR<dsSTRID> finishEvents;
    bool startOnActivate = true;
    fsmRAND_VALUE duration;
    dsSTRID tag;
};

class fsmTIMER : public fsmSTATE_BASE {
public:
    void SetOwner(fsmSTATE* owner) override { m_owner = owner; }
    void Update(float dt) override;
    void Enter() override;
    bool IsFinished() override;
    bool Poll() override;

    void Restart(TIMER_PARAM* param);
    void Stop(TIMER_PARAM* param);
    void Start(TIMER_PARAM* param);
    void Set(TIMER_PARAM* param);

    float GetRemaining() const { return m_remaining; }
    bool IsRunning() const { return m_running; }

private:
    const fsmTIMER_DESC* Desc() const { return static_cast<const fsmTIMER_DESC*>(GetDescription()); }
    bool Addresses(const TIMER_PARAM* param) const;
    // Takes a fresh duration when the description has one, and runs.
    void StartFromDuration();
    fsmSTATE* EventTarget() const;

    fsmSTATE* m_owner = nullptr;
    float m_remaining = 0.0f;
    bool m_finishedNow = false;
    bool m_running = false;
    bool m_firePending = false;
};

// "timer__restart", "timer__stop", "timer__start", "timer__set".
const fsmKEPT_EVENT_ID& fsmGetTimerRestartEventId();
const fsmKEPT_EVENT_ID& fsmGetTimerStopEventId();
const fsmKEPT_EVENT_ID& fsmGetTimerStartEventId();
const fsmKEPT_EVENT_ID& fsmGetTimerSetEventId();

// Enters the kind "timer" in `factory`.
void fsmAddTimerKind(fsmSTATE_FACTORY& factory);
