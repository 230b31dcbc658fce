// The input device layer: the set of input devices the input system owns.
//
// The least the shell needs: acquiring and releasing every device and
// discarding their buffered input, which do nothing while there are no
// devices. The input subsystem builds the devices and the rest in place.
//
// Main thread only.
#pragma once

class inpINPUT {
public:
    virtual ~inpINPUT() = default;
    // Acquires (true) or releases (false) every device.
    virtual void AcquireAll(bool acquire);
    // Discards every device's buffered input.
    virtual void FlushAll();
};
