/*
 * Owns an ordered list of devices and applies the frame calls to them in that order. BeginFrame
 * comes before each device's Update, so that FindJustReleasedKey can compare the previous values
 * with the new ones. ShutDown empties the list, and the destructor then finds nothing left to
 * delete.
 */
#include "engine/input/inp_input.h"

#include "engine/input/inp_device.h"
#include "engine/input/inp_ff_preset.h"

inpINPUT::~inpINPUT()
{
    for (int i = 0; i < m_devices.Count(); i++) {
        m_devices[i]->Release();
        delete m_devices[i];
    }
}

bool inpINPUT::Init()
{
    // The number of presets is ignored: input starts without vibration presets too.
    inpLoadPresets(inpPRESETS_FILE);
    return true;
}

void inpINPUT::ShutDown()
{
    // A virtual call, so a derived layer can let go of its devices while they still exist.
    SetAcquired(false);
    for (int i = 0; i < m_devices.Count(); i++) {
        m_devices[i]->Release();
        delete m_devices[i];
    }
    m_devices.Clear();
}

void inpINPUT::Reset()
{
    for (int i = 0; i < m_devices.Count(); i++) {
        m_devices[i]->Clear();
        m_devices[i]->FlushBuffer();
    }
}

void inpINPUT::Update()
{
    for (int i = 0; i < m_devices.Count(); i++) {
        m_devices[i]->BeginFrame();
        m_devices[i]->Update();
    }
}

void inpINPUT::FlushBuffers()
{
    for (int i = 0; i < m_devices.Count(); i++)
        m_devices[i]->FlushBuffer();
}

void inpINPUT::SetVibration(float low, float high, bool force)
{
    for (int i = 0; i < m_devices.Count(); i++)
        m_devices[i]->SetVibration(low, high, force);
}

void inpINPUT::AddDevice(inpDEVICE* device)
{
    if (device)
        m_devices.Push(device);
}

inpDEVICE* inpINPUT::GetDevice(int index) const
{
    return index >= 0 && index < m_devices.Count() ? m_devices[index] : nullptr;
}

int inpINPUT::FindDeviceByKind(dsSTRID kind) const
{
    for (int i = 0; i < m_devices.Count(); i++) {
        if (m_devices[i]->GetKindId() == kind)
            return i;
    }
    return -1;
}

inpKEY_REF inpINPUT::FindJustReleasedKey() const
{
    for (int i = 0; i < m_devices.Count(); i++) {
        inpDEVICE* device = m_devices[i];
        // A fall from 1 to 0 counts as a release; a fall from 0.4 to 0 or from 1 to 0.2 does not.
        for (int key = 0; key < inpKEY_COUNT; key++) {
            // Blocks do not count: the stored values.
            if (device->m_prevValues[key] > 0.5f && device->m_values[key] < 1e-6f)
                return inpKEY_REF{device, key};
        }
    }
    return inpKEY_REF{nullptr, -1};
}
