// An input backend that tests drive (plt_input.h): devices are added,
// pulled out, fed and refused by hand, and what the engine did with them can
// be read back. It lists its devices in the order they were added and hands
// every change to each open device of the kind, as the SDL backend does.
//
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/plt_input.h"

class pltINPUT_FAKE final : public pltINPUT_BACKEND {
public:
    pltINPUT_FAKE() = default;
    pltINPUT_FAKE(const pltINPUT_FAKE&) = delete;
    pltINPUT_FAKE& operator=(const pltINPUT_FAKE&) = delete;

    // Attach a device; its id (1, 2, ...). A joystick has up to 8 axes, 4
    // hats and 32 buttons; the rest read 0 (centred).
    int32_t AddKeyboard(const char* name = "Keyboard");
    int32_t AddMouse(const char* name = "Mouse");
    int32_t AddJoystick(const char* name, int axes = pltJOY_AXES, int hats = pltJOY_HATS, int buttons = pltJOY_BUTTONS);
    // Pulls a device out: no longer listed, and its open devices fail.
    void Detach(int32_t id);

    // Input. Keys and buttons change the state and are buffered by every
    // acquired device of the kind; motion (counts) and wheel (notches) add
    // up in every acquired mouse.
    void Key(int code, bool down);
    void MouseButton(int index, bool down);
    void MouseMove(int32_t x, int32_t y);
    void MouseWheel(int32_t notches);
    void JoystickAxis(int32_t id, int axis, int32_t value);
    void JoystickHat(int32_t id, int hat, uint32_t hundredths);
    void JoystickButton(int32_t id, int button, bool down);
    // The game pad: attached or pulled out; its state while attached.
    void AttachPad(bool attached);
    pltPAD_STATE& Pad() { return m_pad; }
    // What the pad's motors were sent, in order ({low, high}).
    std::vector<std::pair<uint16_t, uint16_t>> rumble;

    // The windows gain or lose the focus.
    void Focus(bool focused);
    // The name the keyboard gives a key (none unless set).
    void SetKeyName(int code, const char* name);

    // Faults.
    bool failListing = false;        // ListDevices answers -1
    int32_t refuseCreate = 0;        // CreateDevice of this id answers null
    int32_t refuseLevel = 0;         // SetCooperativeLevel of this id fails
    bool namesUnavailable = false;   // every GetObjectName fails

    // What was done with a device: how many are open, the cooperative level
    // last set on one of them (0 before), whether one is acquired.
    int OpenCount(int32_t id) const;
    uint32_t GetLevel(int32_t id) const;
    bool IsAcquired(int32_t id) const;

    bool ReadPad(pltPAD_STATE& out) override;
    bool SetPadRumble(uint16_t low, uint16_t high) override;
    int ListDevices(pltINPUT_DEVICE_DESC* out, int max) override;
    pltINPUT_DEVICE* CreateDevice(const pltINPUT_DEVICE_DESC& desc, int bufferSize) override;

    // The fake's own records, for its devices.
    struct ATTACHED {
        pltINPUT_DEVICE_DESC desc;
        bool attached;
        int axes, hats, buttons;
        pltJOYSTICK_STATE joystick;
    };
    class DEVICE;
    const ATTACHED* Find(int32_t id) const;
    const uint8_t* GetKeys() const { return m_keys; }
    const uint8_t* GetButtons() const { return m_buttons; }
    const char* GetKeyName(int code) const;
    void Forget(DEVICE* device);

private:
    ATTACHED* FindAttached(int32_t id);
    int32_t Add(pltINPUT_KIND kind, const char* name, int axes, int hats, int buttons);

    std::vector<ATTACHED> m_attached;
    std::vector<DEVICE*> m_open;
    std::map<int, std::string> m_keyNames;
    uint8_t m_keys[pltKEY_CODES] = {};
    uint8_t m_buttons[pltMOUSE_BUTTONS] = {};
    bool m_padAttached = false;
    pltPAD_STATE m_pad = {};
};
