// The PC keyboard (kind "keyboard"): keys 0-255 are the keyboard's scan
// codes (platform/plt_input.h), so that Space is 57, left Shift 42 and right
// Shift 54. Each update reads which keys are held and then the presses
// buffered since the last update, so a key pressed and released between two
// updates reads 1 for exactly one frame. Names are the platform's, in upper
// case ("SPACE").
#pragma once

#include "engine/input/inp_device_pc.h"

class inpDEVICE_KBD_PC final : public inpDEVICE_PC {
public:
    inpDEVICE_KBD_PC(pltINPUT_BACKEND* backend, const pltINPUT_DEVICE_DESC& desc);

    // Opens the keyboard with a buffer of inpDEVICE_BUFFER_SIZE changes.
    bool Init() override;
    void Update() override;
    // Non-exclusive, foreground, without the system key, whatever is asked.
    bool SetCooperativeLevel(pltWINDOW* window, bool exclusive) override;
    // The US layout's virtual key of a main-block key (both Shifts 0x10,
    // both Controls 0x11, both Alts 0x12, letters their capitals, slash
    // 0x2F); -1 above 254 and for keys without one (the numpad's digits and
    // Enter among them).
    int GetVirtualKey(int key) const override;
    // The platform's name in upper case; the empty text (and true) for a
    // key it has no name for.
    bool GetKeyName(int key, char16_t* text) const override;
};
