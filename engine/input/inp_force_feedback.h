// Force feedback controllers: what a device that vibrates owns to play
// vibration presets (inp_ff_preset.h) on its motors.
//
// The game side starts and stops presets by name, pauses the controller and
// updates it once a frame with the frame time; the controller adds up the
// curves of its running presets at each one's phase and sends the sums to
// its device's SetVibration (the device clamps them). inpFORCE_FEEDBACK_CTRL
// is the pad's; inpFORCE_FEEDBACK_IMMERSION, the mouse's, does nothing.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class inpDEVICE;

class inpFORCE_FEEDBACK_CTRL_BASE {
public:
    virtual ~inpFORCE_FEEDBACK_CTRL_BASE() = default;
    // The device the controller drives (borrowed: the device owns the
    // controller); false refuses it.
    virtual bool SetDevice(inpDEVICE* device) = 0;
    virtual void Start(dsSTRID preset) = 0;
    virtual void Stop(dsSTRID preset) = 0;
    virtual void StopAll() = 0;
    virtual void Update(float elapsed) = 0;
    virtual void SetPaused(bool) {}
};

class inpFORCE_FEEDBACK_CTRL final : public inpFORCE_FEEDBACK_CTRL_BASE {
public:
    bool SetDevice(inpDEVICE* device) override;
    // Adds a running instance of a preset of the table (a name not in the
    // table does nothing). A restartable preset that is running restarts
    // instead; any other preset started twice plays twice, the intensities
    // adding up.
    void Start(dsSTRID preset) override;
    // Removes the oldest running instance of the preset, if any.
    void Stop(dsSTRID preset) override;
    // Removes every instance and sends (0, 0), forced.
    void StopAll() override;
    // While paused: sends (0, 0) unforced, and nothing advances. Otherwise
    // evaluates every instance at its phase (a running instance whose preset
    // left the table is passed over and kept), advances it by the elapsed
    // seconds, removes one-shot instances past their time and sends the
    // sums unforced. The phase is the elapsed time over the preset's time,
    // wrapped for cycled presets; 0 for a time below 1e-6, with which a
    // one-shot preset ends after its first update.
    void Update(float elapsed) override;
    // Pausing first sends (0, 0), forced. Instances started while paused
    // wait for the end of the pause.
    void SetPaused(bool paused) override;

    bool IsPaused() const { return m_paused; }
    int GetActiveCount() const { return m_active.Count(); }

private:
    struct ACTIVE {
        dsSTRID name;
        float elapsed;
    };
    void Send(float low, float high, bool force);

    dsVECTOR<ACTIVE> m_active;
    inpDEVICE* m_device = nullptr;
    bool m_paused = false;
};

class inpFORCE_FEEDBACK_IMMERSION final : public inpFORCE_FEEDBACK_CTRL_BASE {
public:
    bool SetDevice(inpDEVICE*) override { return true; }
    void Start(dsSTRID) override {}
    void Stop(dsSTRID) override {}
    void StopAll() override {}
    void Update(float) override {}
};
