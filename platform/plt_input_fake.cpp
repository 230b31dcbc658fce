/*
 * Simulates keyboards, mice, joysticks and a pad in memory, driven by calls instead of hardware.
 * Add records a device in m_attached, and CreateDevice opens a DEVICE on that record and enters it
 * in m_open. Key, button, motion and focus calls are passed to the open devices, where the base
 * class buffers or drops them according to the acquisition. Held keys, mouse buttons and joystick
 * values stay in the fake and are copied out at each read. A DEVICE refers back to the fake even
 * in its destructor, so it must be deleted first.
 */
#include "platform/plt_input_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/plt_input_device.h"

// One open handle on a record, found again by m_id at each use. Level, acquisition, buffered
// changes and motion belong to the handle, so two handles on one id do not take each other's
// events.
class pltINPUT_FAKE::DEVICE final : public pltINPUT_DEVICE_BASE {
public:
    DEVICE(pltINPUT_FAKE& fake, const pltINPUT_DEVICE_DESC& desc, int bufferSize)
        : pltINPUT_DEVICE_BASE(desc.kind, bufferSize), m_fake(fake), m_id(desc.id)
    {
    }
    // Leaves m_open before the memory goes, or the next Key or Focus call would follow a dangling
    // pointer.
    ~DEVICE() override { m_fake.Forget(this); }

    int32_t GetId() const { return m_id; }

    bool SetCooperativeLevel(pltWINDOW* window, uint32_t level) override
    {
        // The window is only tested for null and not otherwise used, so any non-null pointer will
        // do.
        if (!window || m_id == m_fake.refuseLevel)
            return false;
        return StoreLevel(level, m_focused);
    }
    void Poll() override {}

    pltINPUT_RESULT ReadKeyboard(pltKEYBOARD_STATE& out) override
    {
        if (GetKind() != pltINPUT_KEYBOARD)
            return pltINPUT_FAILED;
        const pltINPUT_RESULT status = ReadStatus();
        // Copies what is held now, including keys pressed before the acquisition, which produced
        // no buffered change.
        if (status == pltINPUT_OK)
            memcpy(out.down, m_fake.GetKeys(), sizeof out.down);
        return status;
    }
    pltINPUT_RESULT ReadMouse(pltMOUSE_STATE& out) override
    {
        if (GetKind() != pltINPUT_MOUSE)
            return pltINPUT_FAILED;
        const pltINPUT_RESULT status = ReadStatus();
        if (status == pltINPUT_OK) {
            // Reading uses up the motion but not the buttons: a second read with no movement
            // between gives 0, 0, 0 and the same buttons.
            TakeMotion(out.x, out.y, out.z);
            memcpy(out.buttons, m_fake.GetButtons(), sizeof out.buttons);
        }
        return status;
    }
    pltINPUT_RESULT ReadJoystick(pltJOYSTICK_STATE& out) override
    {
        if (GetKind() != pltINPUT_JOYSTICK)
            return pltINPUT_FAILED;
        const pltINPUT_RESULT status = ReadStatus();
        // Find cannot answer null here, because ReadStatus gives pltINPUT_OK only after IsAttached
        // has found the record.
        if (status == pltINPUT_OK)
            out = m_fake.Find(m_id)->joystick;
        return status;
    }

    bool GetObjectName(pltINPUT_OBJECT object, int index, char* out, int size) override
    {
        if (!out || size < 1)
            return false;
        // Emptied first because the result is judged by the text: a case that writes nothing
        // answers false, as does a size of 1, which has room only for the terminator.
        out[0] = 0;
        const ATTACHED* attached = m_fake.Find(m_id);
        if (m_fake.namesUnavailable || !attached)
            return false;
        switch (object) {
        case pltINPUT_KEY:
            if (GetKind() == pltINPUT_KEYBOARD && m_fake.GetKeyName(index))
                snprintf(out, size_t(size), "%s", m_fake.GetKeyName(index));
            break;
        case pltINPUT_AXIS:
            if (GetKind() == pltINPUT_MOUSE && (index == 0 || index == 1))
                snprintf(out, size_t(size), "%s Axis", index == 0 ? "X" : "Y");
            else if (GetKind() == pltINPUT_JOYSTICK && index >= 0 && index < attached->axes)
                snprintf(out, size_t(size), "Axis %d", index);
            break;
        case pltINPUT_HAT:
            if (GetKind() == pltINPUT_JOYSTICK && index >= 0 && index < attached->hats)
                snprintf(out, size_t(size), "Hat %d", index);
            break;
        case pltINPUT_BUTTON:
            if (GetKind() == pltINPUT_JOYSTICK && index >= 0 && index < attached->buttons)
                snprintf(out, size_t(size), "Button %d", index);
            break;
        }
        return out[0] != 0;
    }

    void SetFocus(bool focused)
    {
        m_focused = focused;
        NoteFocus(focused);
    }

protected:
    // Looked up at each call, so after Detach the next Acquire or read of an open device answers
    // pltINPUT_FAILED.
    bool IsAttached() override
    {
        const ATTACHED* attached = m_fake.Find(m_id);
        return attached && attached->attached;
    }

private:
    pltINPUT_FAKE& m_fake;
    const int32_t m_id;
    // The base's own flag is private, and StoreLevel overwrites it; this copy carries a focus
    // change made before SetCooperativeLevel into that call.
    bool m_focused = true;
};

int32_t pltINPUT_FAKE::Add(pltINPUT_KIND kind, const char* name, int axes, int hats, int buttons)
{
    ATTACHED attached{};
    attached.desc.kind = kind;
    // Ids count from 1 in the order of adding. Detach keeps the record, so the size does not
    // shrink and an id is not given out twice.
    attached.desc.id = int32_t(m_attached.size()) + 1;
    snprintf(attached.desc.name, sizeof attached.desc.name, "%s", name ? name : "");
    attached.attached = true;
    attached.axes = std::clamp(axes, 0, pltJOY_AXES);
    attached.hats = std::clamp(hats, 0, pltJOY_HATS);
    attached.buttons = std::clamp(buttons, 0, pltJOY_BUTTONS);
    // For a hat 0 means forward, so the zeroed record would read as four hats pushed forward.
    for (uint32_t& hat : attached.joystick.hats)
        hat = pltJOY_HAT_CENTRED;
    m_attached.push_back(attached);
    return attached.desc.id;
}

int32_t pltINPUT_FAKE::AddKeyboard(const char* name) { return Add(pltINPUT_KEYBOARD, name, 0, 0, 0); }

int32_t pltINPUT_FAKE::AddMouse(const char* name) { return Add(pltINPUT_MOUSE, name, 0, 0, 0); }

int32_t pltINPUT_FAKE::AddJoystick(const char* name, int axes, int hats, int buttons)
{
    return Add(pltINPUT_JOYSTICK, name, axes, hats, buttons);
}

void pltINPUT_FAKE::Detach(int32_t id)
{
    if (ATTACHED* attached = FindAttached(id))
        attached->attached = false;
}

void pltINPUT_FAKE::Key(int code, bool down)
{
    if (code < 0 || code >= pltKEY_CODES)
        return;
    // The held state changes whether or not a device is acquired; only the buffered change below
    // depends on that. Repeating a call with the same values buffers another change.
    m_keys[code] = down ? 1 : 0;
    for (DEVICE* device : m_open) {
        if (device->GetKind() == pltINPUT_KEYBOARD)
            device->NoteEvent(code, down);
    }
}

void pltINPUT_FAKE::MouseButton(int index, bool down)
{
    if (index < 0 || index >= pltMOUSE_BUTTONS)
        return;
    m_buttons[index] = down ? 1 : 0;
    for (DEVICE* device : m_open) {
        if (device->GetKind() == pltINPUT_MOUSE)
            device->NoteEvent(index, down);
    }
}

void pltINPUT_FAKE::MouseMove(int32_t x, int32_t y)
{
    for (DEVICE* device : m_open) {
        if (device->GetKind() == pltINPUT_MOUSE)
            device->NoteMotion(x, y, 0);
    }
}

void pltINPUT_FAKE::MouseWheel(int32_t notches)
{
    for (DEVICE* device : m_open) {
        // Widened before multiplying, since a large notch count times 120 can pass 32 bits. Two
        // notches towards the user, -2, add -240 to z.
        if (device->GetKind() == pltINPUT_MOUSE)
            device->NoteMotion(0, 0, int64_t(notches) * pltWHEEL_NOTCH);
    }
}

void pltINPUT_FAKE::JoystickAxis(int32_t id, int axis, int32_t value)
{
    ATTACHED* attached = FindAttached(id);
    // The limit is the number of axes the joystick was added with, not pltJOY_AXES. A value of
    // 12000 is stored as 10000.
    if (attached && axis >= 0 && axis < attached->axes)
        attached->joystick.axes[axis] = std::clamp(value, -pltJOY_AXIS_MAX, pltJOY_AXIS_MAX);
}

void pltINPUT_FAKE::JoystickHat(int32_t id, int hat, uint32_t hundredths)
{
    ATTACHED* attached = FindAttached(id);
    if (attached && hat >= 0 && hat < attached->hats)
        attached->joystick.hats[hat] = hundredths;
}

void pltINPUT_FAKE::JoystickButton(int32_t id, int button, bool down)
{
    ATTACHED* attached = FindAttached(id);
    if (attached && button >= 0 && button < attached->buttons)
        attached->joystick.buttons[button] = down ? 1 : 0;
}

void pltINPUT_FAKE::Focus(bool focused)
{
    // Reaches only devices open now; one created afterwards starts out focused.
    for (DEVICE* device : m_open)
        device->SetFocus(focused);
}

// An empty name counts as no name, so passing null here makes GetKeyName answer null for the code
// again.
void pltINPUT_FAKE::SetKeyName(int code, const char* name) { m_keyNames[code] = name ? name : ""; }

int pltINPUT_FAKE::OpenCount(int32_t id) const
{
    return int(std::count_if(m_open.begin(), m_open.end(), [id](const DEVICE* d) { return d->GetId() == id; }));
}

// Answers for the device opened first when several share the id, and 0 when none is open.
uint32_t pltINPUT_FAKE::GetLevel(int32_t id) const
{
    for (const DEVICE* device : m_open) {
        if (device->GetId() == id)
            return device->GetLevel();
    }
    return 0;
}

bool pltINPUT_FAKE::IsAcquired(int32_t id) const
{
    return std::any_of(m_open.begin(), m_open.end(),
                       [id](const DEVICE* d) { return d->GetId() == id && d->IsAcquired(); });
}

int pltINPUT_FAKE::ListDevices(pltINPUT_DEVICE_DESC* out, int max)
{
    if (failListing)
        return -1;
    max = std::min(max, pltINPUT_MAX_DEVICES);
    int count = 0;
    for (const ATTACHED& attached : m_attached) {
        // Detached records are skipped without leaving a gap, and the rest keep the order in which
        // they were added. A null out gives a count of 0.
        if (out && count < max && attached.attached)
            out[count++] = attached.desc;
    }
    return count;
}

pltINPUT_DEVICE* pltINPUT_FAKE::CreateDevice(const pltINPUT_DEVICE_DESC& desc, int bufferSize)
{
    const ATTACHED* attached = Find(desc.id);
    // The kind must match the record as well as the id, so a description altered by the caller
    // opens nothing.
    if (!attached || !attached->attached || attached->desc.kind != desc.kind || desc.id == refuseCreate)
        return nullptr;
    DEVICE* device = new DEVICE(*this, attached->desc, bufferSize);
    // m_open does not own the device: the caller deletes it, and the destructor removes this
    // entry.
    m_open.push_back(device);
    return device;
}

const pltINPUT_FAKE::ATTACHED* pltINPUT_FAKE::Find(int32_t id) const
{
    for (const ATTACHED& attached : m_attached) {
        if (attached.desc.id == id)
            return &attached;
    }
    return nullptr;
}

// Finds detached records too, so their joystick values can still be set. Casting const away is
// allowed because the fake itself is not const here.
pltINPUT_FAKE::ATTACHED* pltINPUT_FAKE::FindAttached(int32_t id) { return const_cast<ATTACHED*>(Find(id)); }

// The pointer leads into the stored string, so it must not be kept across a SetKeyName for the
// same code.
const char* pltINPUT_FAKE::GetKeyName(int code) const
{
    auto it = m_keyNames.find(code);
    return it == m_keyNames.end() || it->second.empty() ? nullptr : it->second.c_str();
}

void pltINPUT_FAKE::Forget(DEVICE* device) { std::erase(m_open, device); }

void pltINPUT_FAKE::AttachPad(bool attached) { m_padAttached = attached; }

bool pltINPUT_FAKE::ReadPad(pltPAD_STATE& out)
{
    // m_pad keeps its values while the pad is detached, and they are read again once it is
    // attached.
    out = m_padAttached ? m_pad : pltPAD_STATE{};
    return m_padAttached;
}

bool pltINPUT_FAKE::SetPadRumble(uint16_t low, uint16_t high)
{
    if (!m_padAttached)
        return false;
    // Accepted speeds are appended, not overwritten, so the whole sequence can be checked; a
    // refused call adds no entry.
    rumble.emplace_back(low, high);
    return true;
}
