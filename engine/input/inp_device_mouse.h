// The PC mouse (kind "mouse"): keys 0-7 its buttons (left, right, middle,
// X1, X2, ...); 32 motion to the right, 33 to the left, 34 towards the user,
// 35 away from the user, 36 wheel forward, 37 wheel backward. Motion keys
// hold the motion of the last successful read times the gain and a fixed
// scale (40 counts to the right read about 2.01, one notch forward about
// 12.06), not clamped. Its force feedback controller does nothing.
#pragma once

#include "engine/input/inp_device_pc.h"

class inpDEVICE_MOUSE_PC final : public inpDEVICE_PC {
public:
    inpDEVICE_MOUSE_PC(pltINPUT_BACKEND* backend, const pltINPUT_DEVICE_DESC& desc);

    // Opens the mouse with a buffer of inpDEVICE_BUFFER_SIZE changes, then
    // makes its controller.
    bool Init() override;
    void Update() override;
    // 2 for the motion keys 32-37, else 0.
    int GetKeyKind(int key) const override;
    // An inpFORCE_FEEDBACK_IMMERSION.
    bool CreateForceFeedback() override;
    // "LMB", "RMB", "MMB", "Mouse btn 4" to "Mouse btn 8", "MS Right",
    // "MS Left", "MS Back", "MS Forw", "Wheel Up", "Wheel Down"; the empty
    // text for other keys. True for every key in 0-339.
    bool GetKeyName(int key, char16_t* text) const override;
    // False for the motion keys 32-35 whatever their value.
    bool IsKeyDown(int key) const override;

private:
    float m_gain = 2.005f;
    float m_motionX = 0.0f;
    float m_motionY = 0.0f;
    float m_motionWheel = 0.0f;
};
