// The input device layer: the devices of the input system, in the order
// they were added, updated together once a frame.
//
// inpINPUT holds the list and what every device layer does with it;
// inpINPUT_PC (inp_input_pc.h) makes the PC's devices over the platform's
// input layer and binds them to the window. The input system
// (gsi_input_system.h) owns the one device layer; the application shell
// acquires the devices on activation, on each main-loop turn and at the end
// of each frame (SetAcquired with true) and discards their buffered input
// from its window procedure (FlushBuffers).
//
// One thread at a time: the frame's update, or the main thread between
// frames.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

struct pltWINDOW;
class inpDEVICE;

// The file the vibration presets are read from at Init.
inline constexpr const char* inpPRESETS_FILE = "force_feedback.ps";

// A key of a device: (device, key index); (null, -1) for none.
struct inpKEY_REF {
    inpDEVICE* device;
    int key;
};

class inpINPUT {
public:
    inpINPUT() = default;
    inpINPUT(const inpINPUT&) = delete;
    inpINPUT& operator=(const inpINPUT&) = delete;
    // Releases and deletes the devices ShutDown has not.
    virtual ~inpINPUT();

    // Loads the vibration presets from inpPRESETS_FILE; true.
    virtual bool Init();
    // Releases every device (SetAcquired false), then releases and deletes
    // each in order; the list is empty after.
    virtual void ShutDown();
    // Clears every device and discards its buffered input: no key reports a
    // release after it.
    virtual void Reset();
    // For each device in order: previous values from the current ones, the
    // flags cleared, then the device's own update.
    virtual void Update();
    virtual void FlushBuffers();
    // Acquires (true) or releases every device; nothing here.
    virtual void SetAcquired(bool) {}
    // Binds every device to a window; false here.
    virtual bool SetWindow(pltWINDOW*, bool) { return false; }
    // Every device's SetVibration.
    virtual void SetVibration(float low, float high, bool force);

    // Appends a device; the list owns it. Null is ignored.
    void AddDevice(inpDEVICE* device);
    int GetDeviceCount() const { return m_devices.Count(); }
    // Device i in list order; null outside the list.
    inpDEVICE* GetDevice(int index) const;
    // The index of the first device of the kind, or -1.
    int FindDeviceByKind(dsSTRID kind) const;
    // The first key, devices in list order and keys ascending, whose value
    // fell from above 0.5 to below 1e-6 in the last update (blocks are not
    // consulted); (null, -1) when none did.
    inpKEY_REF FindJustReleasedKey() const;

protected:
    dsVECTOR<inpDEVICE*> m_devices;
};
