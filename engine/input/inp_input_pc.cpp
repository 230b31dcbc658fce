/*
 * Builds the device list from what the backend reports and passes acquisition and window binding
 * on to it. The devices receive a plain pointer to the backend this class owns, so they must be
 * deleted before it. Init has to come before SetWindow, which binds only devices already in the
 * list.
 */
#include "engine/input/inp_input_pc.h"

#include "engine/input/inp_device.h"
#include "engine/input/inp_device_joy.h"
#include "engine/input/inp_device_kbd.h"
#include "engine/input/inp_device_mouse.h"
#include "engine/input/inp_device_pad.h"

inpINPUT_PC::inpINPUT_PC(pltINPUT_BACKEND* backend) : m_backend(backend) {}

// While this body runs, the SetAcquired call inside ShutDown still reaches this class's override;
// from the base destructor it would not.
inpINPUT_PC::~inpINPUT_PC()
{
    // The devices hold the backend's devices: they go first.
    inpINPUT::ShutDown();
}

bool inpINPUT_PC::Init()
{
    inpINPUT::Init();
    if (!m_backend)
        return false;
    pltINPUT_DEVICE_DESC listed[pltINPUT_MAX_DEVICES];
    const int count = m_backend->ListDevices(listed, pltINPUT_MAX_DEVICES);
    if (count < 0)
        return false;
    // The second limit covers a backend that reports more devices than the array holds.
    for (int i = 0; i < count && i < pltINPUT_MAX_DEVICES; i++) {
        inpDEVICE* device = nullptr;
        switch (listed[i].kind) {
        case pltINPUT_KEYBOARD: device = new inpDEVICE_KBD_PC(m_backend.get(), listed[i]); break;
        case pltINPUT_MOUSE: device = new inpDEVICE_MOUSE_PC(m_backend.get(), listed[i]); break;
        case pltINPUT_JOYSTICK: device = new inpDEVICE_JOY_PC(m_backend.get(), listed[i]); break;
        // Here continue belongs to the for loop, so an unknown kind never reaches the Init call
        // below with a null device.
        default: continue;
        }
        if (!device->Init()) {
            delete device;
            continue;
        }
        listed[i].name[pltINPUT_NAME_MAX - 1] = 0;
        device->SetNameUtf8(listed[i].name);
        AddDevice(device);
    }
    // The pad exists whether or not one is plugged in.
    auto* pad = new inpDEVICE_GAMEPAD_XENON(m_backend.get());
    pad->Init();
    AddDevice(pad);
    return true;
}

void inpINPUT_PC::SetAcquired(bool acquired)
{
    for (int i = 0; i < m_devices.Count(); i++)
        m_devices[i]->SetAcquired(acquired);
}

bool inpINPUT_PC::SetWindow(pltWINDOW* window, bool exclusive)
{
    // Levels are changed only while the devices are released, and they are acquired again after
    // the last one has accepted.
    SetAcquired(false);
    for (int i = 0; i < m_devices.Count(); i++) {
        if (!m_devices[i]->SetCooperativeLevel(window, exclusive))
            return false;
    }
    SetAcquired(true);
    m_window = window;
    return true;
}
