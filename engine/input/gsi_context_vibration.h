// The vibration of an input context: fans vibration commands out to the
// force feedback controllers of the devices the context vibrates.
//
// Only a user's "game" context gets devices (gsiCONTEXT::BuildFromSection),
// so rumble follows the player who owns the pad; every other context takes
// every call and does nothing. Gameplay starts and stops presets by name or
// sends a request with two strengths and a duration (Play), which the
// controller turns into a preset of the preset table (input/inp_ff_preset.h):
// the camera-shake presets "SHAKECAMERA0" and "SHAKECAMERA1" are reshaped
// and restarted; other requests pick "heavy_default" (high strength above
// 0.7), "medium_default" (above 0.4) or "light_default", played once for
// the request's duration, or for a negative duration added to the table as
// a cycled copy of 1 s under the request's name, until a stop request.
//
// Starting is gated: nothing starts while the controller is not enabled or
// while the frame state's mode word has gsMODE_DEATH; stops always go
// through. The input system updates every context's vibration once a frame
// with the frame time and pauses them while the game is suspended.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class inpDEVICE;

// A vibration request, built by its senders.
struct gsiVIBRATION_REQUEST {
    // Flags: stop the preset named (the camera shake sends 5, of which only
    // this bit is read here).
    static constexpr int32_t FLAG_STOP = 2;

    dsSTRING name;
    int32_t flags = 0;
    float lowStrength = 0.0f;
    float highStrength = 0.0f;
    // Milliseconds; negative: play until stopped.
    int32_t duration = 0;
    // Not read here; compared by the equality test.
    int32_t tag = 0;
    // Kept by the senders, not read here.
    uint32_t senderData[2] = {0, 0};

    // Names, flags, durations and tags equal, both strengths within 1e-6.
    bool operator==(const gsiVIBRATION_REQUEST& other) const;
};

class gsiCONTEXT_VIBRATION {
public:
    void Enable(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // SetPaused on every device's controller; the flag is kept.
    void Pause(bool paused);
    bool IsPaused() const { return m_paused; }
    // Starts the preset on every device's controller, unless disabled or
    // under gsMODE_DEATH.
    void Start(dsSTRID preset);
    void Stop(dsSTRID preset);
    void StopAll();
    // Advances every device's controller by the seconds.
    void Update(float seconds);
    // Plays or stops what the request asks for (see the file comment).
    void Play(const gsiVIBRATION_REQUEST& request);

    // The devices vibrated, in entry order (borrowed).
    void AddDevice(inpDEVICE* device);
    void ClearDevices() { m_devices.Clear(); }
    const dsVECTOR<inpDEVICE*>& GetDevices() const { return m_devices; }

private:
    void PlayShake(dsSTRID name, const gsiVIBRATION_REQUEST& request);

    bool m_enabled = false;
    bool m_paused = false;
    dsVECTOR<inpDEVICE*> m_devices;
};
