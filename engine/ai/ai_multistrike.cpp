/*
 * Lets a state machine repeat a strike while a counter in its parameters stays above zero. The
 * condition only reads the counter; the action starts two timers through the machine's usable and
 * takes one from the counter, so a count of 3 allows three runs before the condition fails.
 * Registration gives each registry a factory and a copier, which is how instances come about.
 */
#include "engine/ai/ai_multistrike.h"

#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/fsm_timer.h"
#include "engine/ps/ps_section.h"

namespace {

// Built on first use, and shared so that the condition and the action look up the same parameter.
const dsSTRID& CountName()
{
    static const dsSTRID id("multistrike_count");
    return id;
}

template <class T>
fsmCONDITION* NewCondition()
{
    return new T();
}

template <class T>
fsmACTION* NewAction()
{
    return new T();
}

void CopyCondition(const fsmCONDITION&, fsmCONDITION&) {}

// The downcasts hold only because this copier is registered beside the factory for the same type.
void CopyStart(const fsmACTION& source, fsmACTION& destination)
{
    static_cast<aiMULTISTRIKE_START&>(destination).needReset =
        static_cast<const aiMULTISTRIKE_START&>(source).needReset;
}

}   // namespace

bool aiMULTISTRIKE_CONDITION::Holds(fsmPARAMS& params)
{
    const int32_t* count = params.FindInt(CountName());
    return count && *count > 0;
}

void aiMULTISTRIKE_START::Load(const psSECTION& section)
{
    // The present value serves as the default, so a section without the key leaves it unchanged.
    needReset = section.GetBoolDef("needReset", needReset ? 1 : 0) != 0;
}

bool aiMULTISTRIKE_START::Run(fsmPARAMS& params)
{
    static const dsSTRID timeName("multistrike_time"), pauseName("multistrike_pausetime"),
        pauseTimer("multistrike_pause");
    fsmEVENT_SINK* usable = params.GetUsable();
    int32_t* count = params.FindInt(CountName());
    const float* time = params.FindFloat(timeName);
    const float* pause = params.FindFloat(pauseName);
    // Everything is checked before the first event goes out, so a refused run starts no timer and
    // leaves the count alone.
    if (!usable || !count || !time || !pause)
        return false;
    if (needReset) {
        *count = 0;
        return true;
    }
    TIMER_PARAM shot;
    shot.time = *time;
    usable->SendEvent(fsmGetTimerSetEventId(), &shot);
    TIMER_PARAM rest;
    rest.time = *pause;
    rest.nameTag = pauseTimer;
    fsmSTRAIGHT_EVENT straight;
    straight.eventId = fsmGetTimerSetEventId();
    straight.data = &rest;
    usable->SendEvent(fsmGetStraightEventId(), &straight);
    // The count is not tested here: a run at 0 leaves -1, which the condition also takes as
    // finished.
    --*count;
    return true;
}

bool aiRegisterMultistrikeElements()
{
    fsmCONDITION_REGISTRY& conditions = fsmConditionRegistry();
    fsmACTION_REGISTRY& actions = fsmActionRegistry();
    conditions.Register("multistrike_condition", "base", &NewCondition<aiMULTISTRIKE_CONDITION>, &CopyCondition);
    actions.Register("multistrike_start", "base", &NewAction<aiMULTISTRIKE_START>, &CopyStart);
    return conditions.Has(dsSTRID("multistrike_condition")) && actions.Has(dsSTRID("multistrike_start"));
}
