// One input device as the game reads it: a table of 340 keys, each with its
// value after the last update, its value after the update before, and a flag
// byte (bit 3 blocks the key), plus the device's kind id ("keyboard",
// "mouse", "joystick", "gamepad_xenon"), its display name and, where it can
// vibrate, its force feedback controller.
//
// Keys are addressed as (kind id, key index 0-339): bindings, key capture
// and stored options name a key so. Every value is 0 or more: a signed axis
// is two half-axis keys, the positive part in the even index and the
// negative part's magnitude in the odd one after it; buttons read 0 or 1.
// Every per-key query answers 0, false or the empty name for an index
// outside 0-339, since indices come from data and options.
//
// The device layer (inp_input.h) calls BeginFrame and then Update once a
// frame; whoever evaluates bindings may block keys it consumed, so that
// readers after it see 0 until the next update. One thread at a time.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

struct pltWINDOW;
class inpFORCE_FEEDBACK_CTRL_BASE;

inline constexpr int inpKEY_COUNT = 340;
// A value of at least this magnitude, now or before, makes a key live
// (inpDEVICE::GetLiveKeys): the contexts' threshold of a pressed key.
inline constexpr float inpLIVE_KEY_VALUE = 0.000001f;

// Characters of the buffer GetKeyName fills, the terminator included.
inline constexpr int inpKEY_NAME_MAX = 64;
inline constexpr uint8_t inpKEY_BLOCKED = 8;

class inpDEVICE {
public:
    // All values and flags 0, empty name and kind, no controller.
    inpDEVICE();
    inpDEVICE(const inpDEVICE&) = delete;
    inpDEVICE& operator=(const inpDEVICE&) = delete;
    // Deletes the force feedback controller.
    virtual ~inpDEVICE();

    // Makes the force feedback controller (CreateForceFeedback); true. The
    // concrete devices replace it and answer false when the platform device
    // cannot be opened.
    virtual bool Init();
    // Lets go of the platform device.
    virtual void Release() {}
    // Zeroes both value tables and the flags.
    virtual void Clear();
    // Fills the current values from the device.
    virtual void Update() {}
    // Discards the device's buffered input.
    virtual void FlushBuffer() {}
    // Binds the device to a window; false when the platform refuses.
    virtual bool SetCooperativeLevel(pltWINDOW*, bool) { return true; }
    // 0 plain key or button, 1 joystick axis or hat, 2 mouse motion.
    virtual int GetKeyKind(int) const { return 0; }
    // The key's virtual-key code, -1 for none.
    virtual int GetVirtualKey(int) const { return -1; }
    // Clears every key's block bit.
    virtual void ClearBlocks();
    virtual void SetAcquired(bool) {}
    // Motor intensities 0-1, low and high frequency; force sends even when
    // nothing changed.
    virtual void SetVibration(float, float, bool) {}
    // Makes the controller of a device that vibrates; false for none.
    virtual bool CreateForceFeedback() { return false; }
    // The key's name into text (inpKEY_NAME_MAX characters). Devices give
    // the empty text and true for keys they have no name for; false, with
    // the empty text, for an index outside 0-339 and from this base.
    virtual bool GetKeyName(int key, char16_t* text) const;
    virtual int GetUserIndex() const { return 0; }
    // The current value is above 0.5.
    virtual bool IsKeyDown(int key) const;

    // The value after the last update / the one before; 0 while blocked.
    // Inline: the contexts read them for every chord of every frame.
    float GetValue(int key) const { return IsKey(key) && !(m_flags[key] & inpKEY_BLOCKED) ? m_values[key] : 0.0f; }
    float GetPrevValue(int key) const
    {
        return IsKey(key) && !(m_flags[key] & inpKEY_BLOCKED) ? m_prevValues[key] : 0.0f;
    }
    // Blocks the key until the next update or ClearBlocks.
    void BlockKey(int key);
    // The keys whose current or previous value has a magnitude of at least
    // 0.000001, ascending, blocked or not: the only keys with which a chord
    // can go on or off. Worked out again after the values change. Main
    // thread (the contexts' evaluation).
    const dsVECTOR<uint16_t>& GetLiveKeys() const;
    // Previous and current value differ by more than 1e-6.
    bool HasChanged(int key) const;
    // v above d gives (v - d) / (1 - d), v below -d gives (v + d) / (1 - d),
    // else 0 (0 too for d of 1 or more).
    static float ApplyDeadZone(float v, float d);
    // Stores v when its magnitude exceeds that of the value stored.
    void MergeValue(int key, float v);
    // For `pairs` pairs (k, k + 1) from firstKey on: a negative value at k
    // moves to k + 1 as its magnitude and k becomes 0; otherwise k + 1 is 0.
    void SplitAxes(int firstKey, int pairs);
    // The start of a frame's update: the current values become the
    // previous ones and every flag is cleared.
    void BeginFrame();

    const dsWSTRING& GetName() const { return m_name; }
    void SetName(const dsWSTRING& name) { m_name = name; }
    // The name from UTF-8 text; null or empty text gives the empty name.
    void SetNameUtf8(const char* text);
    dsSTRID GetKindId() const { return m_kindId; }
    // The device's controller, or null; the device owns it.
    inpFORCE_FEEDBACK_CTRL_BASE* GetForceFeedback() const { return m_forceFeedback; }

protected:
    static bool IsKey(int key) { return key >= 0 && key < inpKEY_COUNT; }
    void SetKindId(dsSTRID kind) { m_kindId = kind; }
    // The current value as stored, blocked or not (0 outside the keys).
    float RawValue(int key) const { return IsKey(key) ? m_values[key] : 0.0f; }
    // Stores a current value; nothing outside the keys.
    void SetValue(int key, float value)
    {
        if (IsKey(key))
            m_values[key] = value;
        m_liveKnown = false;
    }
    // Gives the device a controller (deleting one it had): kept when its
    // SetDevice accepts the device, else deleted; whether it was kept.
    bool AdoptForceFeedback(inpFORCE_FEEDBACK_CTRL_BASE* controller);
    // Writes text, cut to inpKEY_NAME_MAX - 1 characters, into a name
    // buffer; the empty text for null.
    static void WriteKeyName(const char16_t* text, char16_t* out);

private:
    // The device layer reads the stored values past the blocks.
    friend class inpINPUT;

    dsWSTRING m_name;
    float m_values[inpKEY_COUNT];
    uint8_t m_flags[inpKEY_COUNT];
    float m_prevValues[inpKEY_COUNT];
    dsSTRID m_kindId;
    inpFORCE_FEEDBACK_CTRL_BASE* m_forceFeedback = nullptr;
    // GetLiveKeys's answer, while m_liveKnown (every change of a value
    // clears it).
    mutable dsVECTOR<uint16_t> m_liveKeys;
    mutable bool m_liveKnown = false;
};
