// A PC joystick (kind "joystick"): keys 0-31 its buttons; 32-47 its eight
// axes (X, Y, Z, X rotation, Y rotation, Z rotation, two sliders) as
// half-axis pairs, the positive part in the even key; 48-63 its four hats,
// four keys each: forward, back, right, left. An axis reads 1 at full
// deflection; a quarter of each axis's travel around the centre reads 0 (the
// dead zone), the rest is spread over 0-1. A centred hat reads 0 on its four
// keys, one at 90 degrees 1 on its right key. Read by state only, in the
// background too; a failed read leaves every key as it was.
#pragma once

#include "engine/input/inp_device_pc.h"

class inpDEVICE_JOY_PC final : public inpDEVICE_PC {
public:
    inpDEVICE_JOY_PC(pltINPUT_BACKEND* backend, const pltINPUT_DEVICE_DESC& desc);

    // Opens the joystick (no buffer) and sets the dead zone.
    bool Init() override;
    void Update() override;
    // Exclusive and background, whatever is asked.
    bool SetCooperativeLevel(pltWINDOW* window, bool exclusive) override;
    // 1 for the axis and hat keys 32-63, else 0.
    int GetKeyKind(int key) const override;
    // The platform's name of the button, axis or hat, followed for axes and
    // hats by the direction (" (Forw)", " (Back)", " (Right)", " (Left)");
    // the direction alone when the platform has no name for it, the empty
    // text for keys above 63. True for every key in 0-339.
    bool GetKeyName(int key, char16_t* text) const override;

    // The dead zone as a fraction of an axis's travel from the centre,
    // limited to 0-1.
    void SetDeadZone(float fraction);
    float GetDeadZone() const { return m_deadZone; }

private:
    float m_gain = 4.0f;
    float m_deadZone = 0.25f;
};
