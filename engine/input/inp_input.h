// The input device layer: the set of input devices the input system owns.
//
// The least the shell and the frame need: acquiring and releasing every
// device, discarding their buffered input, the devices' update and the
// per-frame update the frame ends with, which do nothing while there are no
// devices. The input subsystem builds the devices and the rest in place.
//
// Main thread only.
#pragma once

#include "engine/os/os_stand_in.h"

// Marked here, where the sources that use the device layer enter it: nothing
// calls its functions directly, so its own source file may be left out of a
// program's link.
TVX_STAND_IN("inpINPUT", "the input device layer: acquiring, flushing and reading every device and the per-frame "
                         "pass, which do nothing while there are no devices");
class inpINPUT {
public:
    virtual ~inpINPUT() = default;
    // Acquires (true) or releases (false) every device.
    virtual void AcquireAll(bool acquire);
    // Discards every device's buffered input.
    virtual void FlushAll();
    // Reads every device's new state.
    virtual void Update();
    // The per-frame update at the end of every frame (the frame passes 1).
    virtual void FrameUpdate(int flag);
};
