// The navigation agent's frame step (aiNAV_AGENT::Update, with the
// contract ai_nav_agent.h gives) as inline definitions: the top behaviour's
// late update runs it every frame, and a behaviour that includes this
// header (through ai_bhv_simple_steps.h) takes it without a call. A source
// that calls Update includes this header.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_move_blocking.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_scalar.h"

// A timer below this has run out.
inline constexpr float aiNAV_TIMER_OUT = 1e-6f;

[[gnu::always_inline]] inline void aiNAV_AGENT::Update(bool mayMove, float dt)
{
    m_mayMove = mayMove;
    if (!unit)
        return;
    aiSTATE& state = unit->GetState();
    // The state word is worked on in a copy and stored once, before the
    // stack hears of anything: the movement's flags, written between,
    // would otherwise make each test read it back from memory.
    uint32_t word = state.stateWord;
    // The way to the target split once: the reach test and the wanted
    // motion both read it.
    m3dV along = {0.0f, 0.0f, 0.0f};
    m3dV across = {0.0f, 0.0f, 0.0f};
    float acrossSq = 0.0f;
    bool inReach = false;
    if (m_hasTarget) {
        const m3dV way = m_target - state.position;
        aiSplitByUpAxis(state.up, way, along, across);
        acrossSq = across.LengthSq();
        // SetMoveTarget keeps a target's radius above 0.
        const float radius = m_reachRadius;
        inReach = m_surface ? ReachesSplit(along, acrossSq, radius) : way.LengthSq() < radius * radius;
    }
    if (inReach) {
        word |= aiSTATE_IN_REACH;
        m_inReachTime += dt;
    } else {
        word &= ~aiSTATE_IN_REACH;
        m_inReachTime = 0.0f;
    }
    WantStep(mayMove, inReach, across, acrossSq);
    StuckStep(word);
    state.stateWord = word;
    // The stack is looked up only when it is told something.
    if (mayMove && state.lookTargetPending) {
        if (base_stack* stack = unit->GetSubsystems().best.Get()) {
            stack->TakeLookTarget(state.lookTarget, state.lookTargetValue);
            state.lookTargetPending = false;
        }
    }
    if ((state.stateWord & aiSTATE_STUCK) && m_timers[1] < aiNAV_TIMER_OUT) {
        if (base_stack* stack = unit->GetSubsystems().best.Get())
            stack->NoticeStuck();
        m_timers[1] = aiNAV_STUCK_NOTICE_PERIOD;
    }
}

[[gnu::always_inline]] inline void aiNAV_AGENT::WantStep(bool mayMove, bool inReach, const m3dV& across, float acrossSq)
{
    aiMOVE_BLOCKING& blocking = unit->GetMovement().blocking;
    m3dV wanted{0.0f, 0.0f, 0.0f};
    bool moving = false;
    if (mayMove && m_hasTarget && !inReach) [[likely]] {
        const float length = m3dSqrt(acrossSq);
        if (length > 1e-6f)
            wanted = across * (aiMOVE_WANTED_SPEED / length);
        // Scaled by a finite length, the largest part of `across` (at least
        // length / sqrt(3)) comes out at least the speed / sqrt(3): the
        // velocity is not zero. A squared length that overflowed scales by
        // 0 (or gives NaN), and NaN fails the length test: no motion.
        moving = length > 1e-6f && acrossSq <= std::numeric_limits<float>::max();
        blocking.goal = m_target;
    }
    blocking.Want(wanted, moving);
}

[[gnu::always_inline]] inline void aiNAV_AGENT::StuckStep(uint32_t& word)
{
    const bool blocked = (unit->GetMovement().blocking.flags & aiMOVE_BLOCKED_LONG) != 0;
    if (blocked && !(word & aiSTATE_IN_REACH)) {
        m_stuckSet = m_stuckSet || !(word & aiSTATE_STUCK);
        word |= aiSTATE_STUCK;
    } else if (m_stuckSet) {
        word &= ~aiSTATE_STUCK;
        m_stuckSet = false;
    }
}
