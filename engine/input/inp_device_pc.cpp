/*
 * Wraps one platform input device: CreateDevice opens it from the stored descriptor, the other
 * calls forward to it, and Release deletes it. While no device is open, each forwarding call does
 * nothing or answers false.
 */
#include "engine/input/inp_device_pc.h"

#include "engine/os/os_file.h"

inpDEVICE_PC::inpDEVICE_PC(pltINPUT_BACKEND* backend, const pltINPUT_DEVICE_DESC& desc)
    : m_backend(backend), m_desc(desc)
{
}

inpDEVICE_PC::~inpDEVICE_PC() { inpDEVICE_PC::Release(); }

void inpDEVICE_PC::Release()
{
    delete m_device;
    m_device = nullptr;
}

void inpDEVICE_PC::FlushBuffer()
{
    if (m_device)
        m_device->Flush();
}

bool inpDEVICE_PC::SetCooperativeLevel(pltWINDOW* window, bool exclusive)
{
    return SetLevel(window, (exclusive ? pltINPUT_EXCLUSIVE : pltINPUT_NONEXCLUSIVE) | pltINPUT_FOREGROUND);
}

void inpDEVICE_PC::SetAcquired(bool acquired)
{
    if (!m_device)
        return;
    if (acquired)
        m_device->Acquire();
    else
        m_device->Unacquire();
}

bool inpDEVICE_PC::CreateDevice(int bufferSize)
{
    // The old device goes first, so a failed open or a null backend leaves m_device null instead
    // of pointing at the previous device.
    Release();
    if (m_backend)
        m_device = m_backend->CreateDevice(m_desc, bufferSize);
    return m_device != nullptr;
}

bool inpDEVICE_PC::SetLevel(pltWINDOW* window, uint32_t level)
{
    return m_device && m_device->SetCooperativeLevel(window, level);
}

bool inpDEVICE_PC::GetObjectName(pltINPUT_OBJECT object, int index, char16_t* text) const
{
    if (!text)
        return false;
    char name[pltINPUT_NAME_MAX] = "";
    char16_t wide[pltINPUT_NAME_MAX];
    const bool named = m_device && m_device->GetObjectName(object, index, name, int(sizeof name));
    // Ends the name by force: a backend that filled the whole array without a terminator would
    // otherwise make the conversion read past it.
    name[sizeof name - 1] = 0;
    if (!named || !name[0] || !osUtf8ToWide(name, wide, pltINPUT_NAME_MAX)) {
        WriteKeyName(nullptr, text);
        return false;
    }
    WriteKeyName(wide, text);
    return true;
}
