// What the PC's keyboard, mouse and joystick devices share: the platform
// device behind them (platform/plt_input.h), opened by their Init from the
// record the device layer listed, bound to the window, acquired and
// released, its buffered input discarded.
//
// One thread at a time, as the device layer.
#pragma once

#include "engine/input/inp_device.h"
#include "platform/plt_input.h"

// Key and button changes a keyboard or mouse buffers between two updates.
inline constexpr int inpDEVICE_BUFFER_SIZE = 30;
// Reads of a lost device retried after re-acquiring it, at most.
inline constexpr int inpDEVICE_READ_TRIES = 4;

class inpDEVICE_PC : public inpDEVICE {
public:
    // The backend is borrowed and must outlive the device.
    inpDEVICE_PC(pltINPUT_BACKEND* backend, const pltINPUT_DEVICE_DESC& desc);
    ~inpDEVICE_PC() override;

    // False: each concrete device opens its platform device itself.
    bool Init() override { return false; }
    // Deletes the platform device.
    void Release() override;
    // Discards the buffered changes.
    void FlushBuffer() override;
    // Exclusive and foreground, or non-exclusive and foreground; true when
    // the platform accepts.
    bool SetCooperativeLevel(pltWINDOW* window, bool exclusive) override;
    void SetAcquired(bool acquired) override;

protected:
    // Opens the platform device with room for bufferSize changes; false
    // when it cannot be opened.
    bool CreateDevice(int bufferSize);
    pltINPUT_DEVICE* GetPlatformDevice() const { return m_device; }
    // Sets the cooperative level; false without a platform device.
    bool SetLevel(pltWINDOW* window, uint32_t level);
    // read() answers a pltINPUT_RESULT; a lost device is acquired again and
    // read once more while that succeeds, up to inpDEVICE_READ_TRIES reads.
    template <class READ>
    pltINPUT_RESULT ReadAcquiring(READ read)
    {
        pltINPUT_RESULT result = read();
        for (int tries = 1; result == pltINPUT_LOST && tries < inpDEVICE_READ_TRIES; tries++) {
            if (m_device->Acquire() != pltINPUT_OK)
                break;
            result = read();
        }
        return result;
    }
    // The platform's name of a part of the device into text (inpKEY_NAME_MAX
    // characters); false, with the empty text, when it has none.
    bool GetObjectName(pltINPUT_OBJECT object, int index, char16_t* text) const;

private:
    pltINPUT_BACKEND* m_backend;
    pltINPUT_DEVICE* m_device = nullptr;
    pltINPUT_DEVICE_DESC m_desc;
};
