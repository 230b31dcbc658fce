// The PC's device layer: the keyboards, mice and joysticks the platform's
// input layer lists at Init (platform/plt_input.h), each as its device
// class, bound to the main window by SetWindow, and after them the game pad
// (inp_device_pad.h), which exists whether or not one is plugged in.
// Devices attached later are not picked up; one pulled out keeps its last
// values. The pad alone follows plugging and unplugging.
//
// One thread at a time, as the device layer.
#pragma once

#include <memory>

#include "engine/input/inp_input.h"
#include "platform/plt_input.h"

class inpINPUT_PC final : public inpINPUT {
public:
    // Takes the backend (null: none, and Init fails after the presets).
    explicit inpINPUT_PC(pltINPUT_BACKEND* backend);
    // Deletes the devices, then the backend.
    ~inpINPUT_PC() override;

    // The presets, then one device per listed keyboard, mouse and joystick,
    // in the order listed and under the listed name (a device whose Init
    // fails is left out), then the pad. False without a backend or when the backend cannot
    // list its devices; the devices made so far stay.
    bool Init() override;
    void SetAcquired(bool acquired) override;
    // Releases every device, then sets each one's cooperative level; at the
    // first refusal false, with every device left released and the window
    // kept as it was. Otherwise acquires them all and keeps the window.
    bool SetWindow(pltWINDOW* window, bool exclusive) override;

    // The window of the last successful SetWindow, or null.
    pltWINDOW* GetWindow() const { return m_window; }

private:
    std::unique_ptr<pltINPUT_BACKEND> m_backend;
    pltWINDOW* m_window = nullptr;
};
