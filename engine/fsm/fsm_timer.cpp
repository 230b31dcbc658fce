/*
 * Implements a countdown state whose update and firing are split: Update lowers the time left and
 * raises flags, and Poll turns those flags into an event sent to the target. The description holds
 * the loaded settings and the event map that routes the four commands to the state's handlers.
 * Enter, Restart and Start share StartFromDuration, so a fresh duration is taken in one place. The
 * running flag gates both Update and Poll, and it stays set after the time has run out.
 */
#include "engine/fsm/fsm_timer.h"

#include <algorithm>

#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Below this a time counts as none left.
constexpr float kTimeEpsilon = 1e-6f;

fsmEVENT_MAP* gTimerMap = nullptr;

fsmSTATE* NewTimer() { return new fsmTIMER(); }
fsmSTATE_DESC* NewTimerDesc() { return new fsmTIMER_DESC(); }

}   // namespace

// This id and the three below are function-local statics: each is joined on its first call, and
// later calls return the same object.
const fsmKEPT_EVENT_ID& fsmGetTimerRestartEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("timer", "restart"));
    return id;
}

const fsmKEPT_EVENT_ID& fsmGetTimerStopEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("timer", "stop"));
    return id;
}

const fsmKEPT_EVENT_ID& fsmGetTimerStartEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("timer", "start"));
    return id;
}

const fsmKEPT_EVENT_ID& fsmGetTimerSetEventId()
{
    static const fsmKEPT_EVENT_ID id(fsmJoinEventId("timer", "set"));
    return id;
}

// --- the description ----------------------------------------------------------------------

const fsmEVENT_MAP* fsmTIMER_DESC::ClassEventMap()
{
    // The map is reached through the description, but its handlers are fsmTIMER members. A further
    // command needs its own id function and a line here.
    return fsmBuildClassEventMap(gTimerMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(fsmGetTimerRestartEventId(), fsmBindEvent<fsmTIMER, &fsmTIMER::Restart>());
        map.AddEventHandler(fsmGetTimerStopEventId(), fsmBindEvent<fsmTIMER, &fsmTIMER::Stop>());
        map.AddEventHandler(fsmGetTimerStartEventId(), fsmBindEvent<fsmTIMER, &fsmTIMER::Start>());
        map.AddEventHandler(fsmGetTimerSetEventId(), fsmBindEvent<fsmTIMER, &fsmTIMER::Set>());
    });
}

void fsmTIMER_DESC::Load(psSECTION section, const char* /*label*/)
{
    // Events are pushed onto what the list already holds, so a derived description adds to
    // inherited events. Empty ids are skipped so that Poll cannot draw one from this section.
    const psARRAY events = section.GetArray("eventFinish");
    for (int i = 0; i < events.Count(); ++i) {
        const dsSTRID event = events.GetStrId(i, dsSTRID());
        if (!event.IsEmpty())
            finishEvents.Push(event);
    }
    startOnActivate = section.GetBoolDef("isStartOnActivate", startOnActivate ? 1 : 0) != 0;
    duration.Read(section, "timeActive");
    tag = section.GetStrIdDef("nameTag", tag);
}

void fsmTIMER_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The casts are unchecked: both arguments must be fsmTIMER_DESC. A field added to the
    // description has to be copied here too.
    const auto& from = static_cast<const fsmTIMER_DESC&>(source);
    auto& to = static_cast<fsmTIMER_DESC&>(destination);
    to.finishEvents = from.finishEvents;
    to.startOnActivate = from.startOnActivate;
    to.duration = from.duration;
    to.tag = from.tag;
}

// --- the state ----------------------------------------------------------------------

bool fsmTIMER::Addresses(const TIMER_PARAM* param) const
{
    // No record, or one without a tag, addresses any timer; a tagged one needs a description to
    // compare with.
    if (!param || param->nameTag.IsEmpty())
        return true;
    const fsmTIMER_DESC* desc = Desc();
    return desc && param->nameTag == desc->tag;
}

fsmSTATE* fsmTIMER::EventTarget() const
{
    if (m_owner)
        return m_owner;
    // Climbs to the outermost ancestor. The result is null for a timer with neither owner nor
    // parent.
    fsmSTATE* top = GetParent();
    while (top && top->GetParent())
        top = top->GetParent();
    return top;
}

void fsmTIMER::StartFromDuration()
{
    const fsmTIMER_DESC* desc = Desc();
    float value = 0.0f;
    if (desc && desc->duration.Evaluate(value)) {
        m_remaining = value;
        // Update raises the fire flag only when time was left to use up, so a duration of exactly
        // 0 has to raise it here.
        if (value == 0.0f)
            m_firePending = true;
    }
    m_running = true;
}

void fsmTIMER::Update(float dt)
{
    if (!m_running)
        return;
    m_finishedNow = false;
    // With 0.5 left and steps of 0.2, two updates leave about 0.1; the third finds 0.1 below 0.2
    // and ends the countdown at 0. The overshoot is dropped.
    if (m_remaining < dt + kTimeEpsilon) {
        // A timer already at 0 keeps running, and this test stops later updates from raising the
        // flags again.
        const bool hadTime = m_remaining >= kTimeEpsilon;
        m_remaining = 0.0f;
        if (hadTime) {
            m_finishedNow = true;
            m_firePending = true;
        }
    } else {
        m_remaining -= dt;
    }
}

void fsmTIMER::Enter()
{
    m_running = false;
    m_finishedNow = false;
    const fsmTIMER_DESC* desc = Desc();
    if (!desc || !desc->startOnActivate)
        return;
    StartFromDuration();
}

bool fsmTIMER::IsFinished() { return m_remaining < kTimeEpsilon; }

bool fsmTIMER::Poll()
{
    if (!m_running)
        return false;
    if (!m_finishedNow && !m_firePending)
        return false;
    // Cleared before the event goes out, because a handler may restart this timer with a duration
    // of 0 and raise the flag anew.
    m_firePending = false;
    const fsmTIMER_DESC* desc = Desc();
    const int count = desc ? desc->finishEvents.Count() : 0;
    if (count <= 0)
        return false;
    // NextIndex is given the last index, not the count: 2 for three events.
    const int pick = m3dGlobalRand().NextIndex(count - 1);
    if (fsmSTATE* target = EventTarget())
        target->HandleEventId(desc->finishEvents[pick]);
    return true;
}

void fsmTIMER::Restart(TIMER_PARAM* param)
{
    if (!Addresses(param))
        return;
    // A record time of 2.5 becomes the time left; a negative one, such as -1, falls through to the
    // description's duration.
    m_finishedNow = false;
    if (param && param->time >= 0.0f) {
        m_remaining = param->time;
        m_running = true;
        return;
    }
    StartFromDuration();
}

void fsmTIMER::Stop(TIMER_PARAM* param)
{
    if (Addresses(param))
        m_running = false;
}

void fsmTIMER::Start(TIMER_PARAM* param)
{
    if (!Addresses(param))
        return;
    // A timer whose time is up still counts as running; a start restarts it
    // rather than being ignored.
    const bool expired = m_remaining < kTimeEpsilon;
    // Comes before the record is looked at, so a start does not disturb a timer that is still
    // counting, even when it brings a time.
    if (m_running && !expired)
        return;
    if (param || m_finishedNow || expired) {
        Restart(param);
        return;
    }
    m_running = true;
}

void fsmTIMER::Set(TIMER_PARAM* param)
{
    // Changes the time left only and neither starts nor stops the timer; -3 is stored as 0.
    if (param && Addresses(param))
        m_remaining = std::max(param->time, 0.0f);
}

void fsmAddTimerKind(fsmSTATE_FACTORY& factory)
{
    factory.AddKind("timer", &NewTimer, &NewTimerDesc, &fsmTIMER_DESC::Copy);
}
