/*
 * Runs one body reaction on a countdown. Start makes the body act and sets the timer, Update
 * counts it down, and End closes the reaction, whether the timer or Stop leads there. Nothing
 * clears m_done, so a reaction object serves once. Without a unit the timing is the same and
 * nothing is sent.
 */
#include "engine/aibhv/ai_bhv_avoid_reaction.h"

#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_avoid.h"

namespace {

// A timer below this has run out.
constexpr float kReactionTimeOut = 1e-6f;

}   // namespace

void aiAVOID_REACTION::Update(float dt)
{
    if (!m_started)
        return;
    m_timer = m_timer > dt ? m_timer - dt : 0.0f;
    // The timer stays at 0 after the end; the m_done test keeps "impact_end" from being sent again
    // at each update.
    if (m_timer < kReactionTimeOut && !m_done)
        OnTimer();
}

void aiAVOID_REACTION::MarkStarted(float time)
{
    m_started = true;
    m_timer = time;
}

void aiAVOID_REACTION::End()
{
    if (m_unit)
        bhvSendBodyEvent(*m_unit, "impact_end");
    m_timer = 0.0f;
    m_done = true;
}

void aiREACTION_ROLL_AWAY::Start()
{
    if (!MayStart())
        return;
    if (m_unit)
        bhvRollTo(*m_unit, m_target);
    MarkStarted(aiREACTION_ROLL_TIME);
}

void aiREACTION_ROLL_AND_WAIT::Start()
{
    if (!MayStart())
        return;
    if (m_unit) {
        bhvRollTo(*m_unit, m_target);
        bhvSendBodyEvent(*m_unit, "impact_sit_down_left_start");
    }
    MarkStarted(aiREACTION_WAIT_TIME);
}

void aiREACTION_FALL_DOWN::Start()
{
    if (!MayStart())
        return;
    if (m_unit)
        bhvSendBodyEvent(*m_unit, "impact_fall_down_start");
    MarkStarted(aiREACTION_WAIT_TIME);
}
