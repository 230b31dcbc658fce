// "snd_obj_random" (under "entity"): an ambient sound that plays again and
// again with a random pause after each playback (creaks, drips, far calls).
//
// The class reads "timeRnd" (the mean pause, s) and "timeRndDisp" (its
// spread: each pause is uniform in [mean - spread, mean + spread), scaled
// game time), "startImmediately" (unlocking starts the next sound at once)
// and "isMuteOnLock" (locking stops its sounds at once); each key missing
// keeps the parent class's value (0 and false at the root).
//
// Each sound step (after the entity's own): while locked the entity rests;
// resting, it draws a pause; waiting, it counts the pause down and then
// raises the object event "RANDOM", which plays the class's sounds bound
// to it (with TVX_DEBUG_OUTPUT: "NAME: RANDOM"); playing, it waits for
// those sounds to end and draws the next pause. A new entity rests, so its
// first sound comes one pause after its first step. A negative pause ends
// at the next step.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/os/ds_class_mask.h"

class entSND_OBJ_RANDOM_DESC : public entity {
public:
    void GetClassMask(dsCLASS_MASK& out) const override;

    float timeRnd = 0.0f;
    float timeRndDisp = 0.0f;
    bool startImmediately = false;
    bool isMuteOnLock = false;

    static dsCLASS_MASK s_classMask;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;
};

class entSND_OBJ_RANDOM : public entENTITY {
public:
    enum : int32_t { STATE_IDLE = 0, STATE_WAITING = 1, STATE_PLAYING = 2 };

    // The entity's sound step, then the cycle.
    void OnFrameTime(int32_t milliseconds) override;
    // "isMuteOnLock": every sound stops.
    void OnLockedHook() override;
    // "startImmediately": waiting with no pause left.
    void OnUnlockedHook() override;

    int32_t GetState() const { return m_state; }
    float GetTimer() const { return m_timer; }
    // The pauses drawn and the events raised so far.
    int32_t CountFired() const { return m_fired; }

private:
    void NewPause(const entSND_OBJ_RANDOM_DESC& desc);
    // Raises "RANDOM": the class's sounds bound to it start.
    void Fire();

    int32_t m_state = STATE_IDLE;
    float m_timer = 0.0f;
    int32_t m_fired = 0;
};

// The name of the object event the entity raises ("RANDOM").
dsSTRID sndRandomEventName();
