// The game pad (kind "gamepad_xenon", named "X360 controller for Windows"):
// the platform's first game controller, which may come and go.
//
// Keys: 0 Start, 1 Back, 2-5 the d-pad (up, down, left, right), 6-7 the
// stick clicks (left, right), 8-11 A, B, X, Y, 12-13 the shoulders (left,
// right), 14-15 the triggers (left, right), 16-17 the deflection of the
// left and right stick (at most 1), 32-39 the sticks as half-axis pairs:
// left X (32 right, 33 left), left Y (34 up, 35 down), right X (36, 37),
// right Y (38, 39). A stick reads 0 within 0.29 of its travel around the
// centre and spreads the rest over 0-1; a trigger reads 0 up to 30 / 255 of
// its travel. Keys 0-15 and 32-39 have names; the others stay 0.
//
// The pad is read on every update, which also notices it being plugged in
// or pulled out; pulled out, every key reads 0. While the application is
// not active the pad is not read and every value, the previous ones too,
// is 0.
//
// Vibration: motor values 0-1 (clamped) go to the pad as speeds 0-65535. A
// change is sent at once and repeated on every call for 50 ms (the engine's
// millisecond clock); after that only forced calls send. Nothing is sent
// while the pad is pulled out; the values are kept for when it comes back.
#pragma once

#include <cstdint>

#include "engine/input/inp_device.h"
#include "platform/plt_input.h"

inline constexpr const char inpGAMEPAD_KIND[] = "gamepad_xenon";
inline constexpr const char inpGAMEPAD_NAME[] = "X360 controller for Windows";

class inpDEVICE_GAMEPAD_XENON final : public inpDEVICE {
public:
    // The backend is borrowed; null reads as no pad.
    explicit inpDEVICE_GAMEPAD_XENON(pltINPUT_BACKEND* backend) : m_backend(backend) {}

    // The force feedback controller, everything zero, the kind and name;
    // true.
    bool Init() override;
    void Update() override;
    void SetVibration(float low, float high, bool force) override;
    bool CreateForceFeedback() override;
    // The name of keys 0-15 and 32-39; false, with the empty text, for the
    // others.
    bool GetKeyName(int key, char16_t* text) const override;
    int GetUserIndex() const override { return 0; }

    bool IsConnected() const { return m_connected; }

private:
    void Poll();

    pltINPUT_BACKEND* m_backend;
    pltPAD_STATE m_state = {};
    bool m_connected = false;
    float m_low = 0.0f;
    float m_high = 0.0f;
    uint32_t m_changeTime = 0;
};
