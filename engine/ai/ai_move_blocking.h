// Way-blocking detection of a walking unit, on its movement component
// (aiMOVEMENT): a blocked time that grows while the unit moves much slower
// than it wants to, the search for the actor standing in its way, and a line
// test toward the movement goal every 0.55 to 1.0 s that tells the unit's
// behaviour stack (NoticeGoalBlocked, with the distance to the hit).
//
// The movement flag word (aiMOVE_...): 0x10 movement suspended, 0x100
// blocked now, 0x200 blocked for more than 0.5 s, 0x400 for more than 2 s
// (set with 0x200), 0x800 the second timer runs, 0x1000 the unit wants to
// move, 0x2000 the blocked time counts double. The blocked time stays in
// 0 to 3 s. The path behaviour reads the results to yield or wait.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class aiUNIT;

enum : uint32_t {
    aiMOVE_SUSPENDED = 0x10,
    aiMOVE_BLOCKED_NOW = 0x100,
    aiMOVE_BLOCKED_HALF = 0x200,   // more than 0.5 s
    aiMOVE_BLOCKED_LONG = 0x400,   // more than 2 s
    aiMOVE_SECOND_TIMER = 0x800,
    aiMOVE_WANTS = 0x1000,
    aiMOVE_DOUBLE_TIME = 0x2000,
};

// The state bit that lets the goal line test run (aiSTATE::stateWord), and
// the one that stops the blocker search (aiSTATE::flags).
inline constexpr uint32_t aiSTATE_GOAL_LINE_TEST = 0x08000000;
inline constexpr uint32_t aiFLAG2_STOPPED = 0x100;

// The longest blocked time and its thresholds, seconds.
inline constexpr float aiBLOCKED_MAX = 3.0f;
inline constexpr float aiBLOCKED_HALF = 0.5f;
inline constexpr float aiBLOCKED_LONG = 2.0f;
// The speed a unit walked to a target wants to keep, metres a second: one
// that moves slower than half of it is held up.
inline constexpr float aiMOVE_WANTED_SPEED = 1.0f;
// The line test's interval, seconds: [min, max).
inline constexpr float aiLINE_TEST_MIN = 0.55f;
inline constexpr float aiLINE_TEST_MAX = 1.0f;

class aiMOVE_BLOCKING {
public:
    // 1. the second timer grows by dt while 0x800 is set, else it is 0;
    // 2. 0x100 is set (unless suspended, and only once blocked or wanting
    //    to move) when half the wanted speed exceeds the actual speed;
    // 3. the blocked time grows by dt (2 dt with 0x2000) while 0x100 is
    //    set, else it shrinks by dt;
    // 4. above 2 s 0x600 and at most 3 s; above 0.5 s 0x200 alone; else
    //    neither and at least 0.
    void UpdateBlocked(float dt);
    // False while suspended; true with a blocked time above 0.001; else
    // whether the unit wants to move.
    bool IsBlocked() const;
    // Clears 0x100, 0x200 and 0x400 and the blocked time.
    void Reset();
    // The motion the unit wants: the wanted velocity, with 0x1000 while it
    // is not zero. `moving` is the caller's answer to whether the velocity's
    // squared length is above 0 (the navigation agent knows it from the
    // length it scaled by). Inline: the agent sets it every frame.
    void Want(const m3dV& velocity, bool moving)
    {
        wantedVelocity = velocity;
        flags = moving ? flags | aiMOVE_WANTS : flags & ~aiMOVE_WANTS;
    }
    // The actor in the unit's way (see ai_move_blocking.cpp): its id, -1
    // for none; kept in the unit state's blockerId, which the path and
    // stay behaviours read to go round it, ask it to yield or wait.
    int32_t FindBlocker(aiUNIT& unit);
    // The countdown step; run out, it restarts in [0.55, 1.0) and the goal
    // line test runs: true when it hit and the stack heard of it.
    bool LineTest(aiUNIT& unit, float dt);
    // The goal line test alone (state bit 0x08000000 asks for it): a hit
    // between the position and the goal raised by half the height (the
    // body's ray, aiBODY::GoalLineHit) tells the stack the distance to the
    // hit; whether it did.
    bool GoalLineTest(aiUNIT& unit);

    uint32_t flags = 0;
    float blockedTime = 0.0f;
    float secondTimer = 0.0f;
    m3dV wantedVelocity = {0.0f, 0.0f, 0.0f};
    m3dV actualVelocity = {0.0f, 0.0f, 0.0f};
    m3dV goal = {0.0f, 0.0f, 0.0f};
    float lineTestCountdown = 0.0f;
    // The unit's height (the default body block's) and shortest look-ahead.
    float height = 1.5f;
    float minLookAhead = 0.5f;
    // The interval the line test last restarted with (diagnostics, tests).
    float lastInterval = 0.0f;
};
