// The SDL2 input backend (plt_input.h).
//
// Keys, mouse buttons, mouse motion and the window's focus come from SDL's
// events, seen through an event watch as SDL adds them to its queue (so
// events pushed by tests count like real ones); joysticks are read from
// SDL's joystick state, which Poll brings up to date. No lock of ours is
// held across a call into SDL: SDL may call the watch while it holds locks
// of its own.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/plt_input.h"
#include "platform/plt_input_device.h"
#include "platform/plt_input_keys.h"
#include "platform/plt_window.h"

namespace {

const char* const kSdlJoystickAxisNames[pltJOY_AXES] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                                        "Y Rotation", "Z Rotation", "Slider", "Dial"};

// Copies text into out (size bytes, at least 1), cut at a character
// boundary when it does not fit; false for empty text.
bool CopyName(const char* text, char* out, int size)
{
    if (!out || size < 1)
        return false;
    out[0] = 0;
    if (!text || !*text)
        return false;
    size_t length = strlen(text);
    if (length > size_t(size - 1)) {
        length = size_t(size - 1);
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            length--;
    }
    memcpy(out, text, length);
    out[length] = 0;
    return length > 0;
}

// Mouse button index (left, right, middle, X1, X2, ...) of an SDL button;
// -1 for buttons beyond the eighth.
int MouseButtonIndex(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return button >= SDL_BUTTON_X1 && button < SDL_BUTTON_X1 + pltMOUSE_BUTTONS - 3 ? button - 1 : -1;
    }
}

// The wheel motion of an event in 120 a notch, positive away from the user.
int64_t WheelMotion(const SDL_MouseWheelEvent& wheel)
{
    double notches = wheel.preciseY != 0.0f ? double(wheel.preciseY) : double(wheel.y);
    if (!std::isfinite(notches))
        return 0;
    notches = std::clamp(notches, -1e6, 1e6);
    const int64_t motion = std::llround(notches * pltWHEEL_NOTCH);
    return wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -motion : motion;
}

int32_t ScaleAxis(int16_t value)
{
    return value >= 0 ? int32_t(value) * pltJOY_AXIS_MAX / 32767 : int32_t(value) * pltJOY_AXIS_MAX / 32768;
}

uint32_t HatAngle(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return pltJOY_HAT_CENTRED;
    }
}

class SDL_BACKEND;

class SDL_DEVICE : public pltINPUT_DEVICE_BASE {
public:
    SDL_DEVICE(SDL_BACKEND& backend, pltINPUT_KIND kind, int bufferSize);
    ~SDL_DEVICE() override;

    bool SetCooperativeLevel(pltWINDOW* window, uint32_t level) override;
    void Poll() override {}
    pltINPUT_RESULT ReadKeyboard(pltKEYBOARD_STATE&) override { return pltINPUT_FAILED; }
    pltINPUT_RESULT ReadMouse(pltMOUSE_STATE&) override { return pltINPUT_FAILED; }
    pltINPUT_RESULT ReadJoystick(pltJOYSTICK_STATE&) override { return pltINPUT_FAILED; }
    bool GetObjectName(pltINPUT_OBJECT, int, char* out, int size) override { return CopyName(nullptr, out, size); }

    // The SDL id of the cooperative window; 0 before one is set.
    uint32_t GetWindowId() const { return m_windowId.load(std::memory_order_relaxed); }

protected:
    SDL_BACKEND& m_backend;

private:
    std::atomic<uint32_t> m_windowId{0};
};

class SDL_KEYBOARD final : public SDL_DEVICE {
public:
    SDL_KEYBOARD(SDL_BACKEND& backend, int bufferSize) : SDL_DEVICE(backend, pltINPUT_KEYBOARD, bufferSize) {}
    pltINPUT_RESULT ReadKeyboard(pltKEYBOARD_STATE& out) override;
    bool GetObjectName(pltINPUT_OBJECT object, int index, char* out, int size) override;
};

class SDL_MOUSE final : public SDL_DEVICE {
public:
    SDL_MOUSE(SDL_BACKEND& backend, int bufferSize) : SDL_DEVICE(backend, pltINPUT_MOUSE, bufferSize) {}
    ~SDL_MOUSE() override;
    pltINPUT_RESULT Acquire() override;
    void Unacquire() override;
    pltINPUT_RESULT ReadMouse(pltMOUSE_STATE& out) override;
    bool GetObjectName(pltINPUT_OBJECT object, int index, char* out, int size) override;

private:
    // Relative mode while acquired exclusively: switched on acquisition and
    // off on release, and off at the first call after the focus took the
    // acquisition away.
    void SyncRelativeMode();
    bool m_relative = false;
};

class SDL_JOYSTICK final : public SDL_DEVICE {
public:
    SDL_JOYSTICK(SDL_BACKEND& backend, SDL_Joystick* joystick)
        : SDL_DEVICE(backend, pltINPUT_JOYSTICK, 0), m_joystick(joystick)
    {
    }
    ~SDL_JOYSTICK() override { SDL_JoystickClose(m_joystick); }
    void Poll() override;
    pltINPUT_RESULT ReadJoystick(pltJOYSTICK_STATE& out) override;
    bool GetObjectName(pltINPUT_OBJECT object, int index, char* out, int size) override;

protected:
    bool IsAttached() override { return SDL_JoystickGetAttached(m_joystick) == SDL_TRUE; }

private:
    SDL_Joystick* m_joystick;
};

class SDL_BACKEND final : public pltINPUT_BACKEND {
public:
    SDL_BACKEND();
    ~SDL_BACKEND() override;

    int ListDevices(pltINPUT_DEVICE_DESC* out, int max) override;
    pltINPUT_DEVICE* CreateDevice(const pltINPUT_DEVICE_DESC& desc, int bufferSize) override;
    bool ReadPad(pltPAD_STATE& out) override;
    bool SetPadRumble(uint16_t low, uint16_t high) override;

    void AddDevice(SDL_DEVICE* device);
    void RemoveDevice(SDL_DEVICE* device);
    void CopyKeys(uint8_t (&out)[pltKEY_CODES]);
    void CopyButtons(uint8_t (&out)[pltMOUSE_BUTTONS]);
    // SDL updates every joystick at once (and looks for new ones, a system
    // call): the first joystick to poll again after the others updates
    // them all, so a frame that polls each joystick once updates them once.
    void PollJoysticks(const SDL_DEVICE* joystick);

private:
    static int Watch(void* backend, SDL_Event* event);
    void OnEvent(const SDL_Event& event);
    // Hands a change to every open device of the kind (the lock held).
    void NoteEvent(pltINPUT_KIND kind, int key, bool down);
    // The pad, opened when missing or detached; null while none is there.
    SDL_GameController* OpenPad();
    // Sends the kept motor speeds for a while; renewed before it ends.
    void SendRumble();

    bool m_joysticks = false;
    std::mutex m_lock;   // the device list and the two state tables
    std::vector<SDL_DEVICE*> m_devices;
    std::vector<const SDL_DEVICE*> m_polled;   // joysticks polled since SDL's last update (main thread)
    uint8_t m_keys[pltKEY_CODES] = {};
    uint8_t m_buttons[pltMOUSE_BUTTONS] = {};
    SDL_GameController* m_pad = nullptr;   // main thread
    uint16_t m_rumble[2] = {0, 0};
    uint32_t m_rumbleSent = 0;   // SDL's milliseconds when last sent
};

// --- devices ---------------------------------------------------------------------------

SDL_DEVICE::SDL_DEVICE(SDL_BACKEND& backend, pltINPUT_KIND kind, int bufferSize)
    : pltINPUT_DEVICE_BASE(kind, bufferSize), m_backend(backend)
{
    m_backend.AddDevice(this);
}

SDL_DEVICE::~SDL_DEVICE() { m_backend.RemoveDevice(this); }

bool SDL_DEVICE::SetCooperativeLevel(pltWINDOW* window, uint32_t level)
{
    SDL_Window* sdl = pltGetSdlWindow(window);
    if (!sdl)
        return false;
    // The dummy driver reports no focus at all: its windows count as focused.
    const bool focused = pltIsHeadless() || (SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS);
    if (!StoreLevel(level, focused))
        return false;
    m_windowId.store(SDL_GetWindowID(sdl), std::memory_order_relaxed);
    return true;
}

pltINPUT_RESULT SDL_KEYBOARD::ReadKeyboard(pltKEYBOARD_STATE& out)
{
    const pltINPUT_RESULT status = ReadStatus();
    if (status == pltINPUT_OK)
        m_backend.CopyKeys(out.down);
    return status;
}

bool SDL_KEYBOARD::GetObjectName(pltINPUT_OBJECT object, int index, char* out, int size)
{
    const SDL_Scancode scancode = object == pltINPUT_KEY ? pltScancodeFromKeyCode(index) : SDL_SCANCODE_UNKNOWN;
    return CopyName(scancode == SDL_SCANCODE_UNKNOWN ? nullptr : SDL_GetScancodeName(scancode), out, size);
}

SDL_MOUSE::~SDL_MOUSE() { Unacquire(); }

pltINPUT_RESULT SDL_MOUSE::Acquire()
{
    const pltINPUT_RESULT result = SDL_DEVICE::Acquire();
    SyncRelativeMode();
    return result;
}

void SDL_MOUSE::Unacquire()
{
    SDL_DEVICE::Unacquire();
    SyncRelativeMode();
}

pltINPUT_RESULT SDL_MOUSE::ReadMouse(pltMOUSE_STATE& out)
{
    const pltINPUT_RESULT status = ReadStatus();
    SyncRelativeMode();
    if (status != pltINPUT_OK)
        return status;
    TakeMotion(out.x, out.y, out.z);
    m_backend.CopyButtons(out.buttons);
    return status;
}

bool SDL_MOUSE::GetObjectName(pltINPUT_OBJECT object, int index, char* out, int size)
{
    const char* name = nullptr;
    if (object == pltINPUT_AXIS && index == 0)
        name = "X Axis";
    else if (object == pltINPUT_AXIS && index == 1)
        name = "Y Axis";
    return CopyName(name, out, size);
}

void SDL_MOUSE::SyncRelativeMode()
{
    const bool wanted = IsAcquired() && (GetLevel() & pltINPUT_EXCLUSIVE);
    if (wanted == m_relative || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // A driver without relative mode leaves the pointer free; the motion
    // still arrives.
    SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE);
    m_relative = wanted;
}

void SDL_JOYSTICK::Poll() { m_backend.PollJoysticks(this); }

pltINPUT_RESULT SDL_JOYSTICK::ReadJoystick(pltJOYSTICK_STATE& out)
{
    const pltINPUT_RESULT status = ReadStatus();
    if (status != pltINPUT_OK)
        return status;
    const int axes = std::clamp(SDL_JoystickNumAxes(m_joystick), 0, pltJOY_AXES);
    const int hats = std::clamp(SDL_JoystickNumHats(m_joystick), 0, pltJOY_HATS);
    const int buttons = std::clamp(SDL_JoystickNumButtons(m_joystick), 0, pltJOY_BUTTONS);
    for (int i = 0; i < pltJOY_AXES; i++)
        out.axes[i] = i < axes ? ScaleAxis(SDL_JoystickGetAxis(m_joystick, i)) : 0;
    for (int i = 0; i < pltJOY_HATS; i++)
        out.hats[i] = i < hats ? HatAngle(SDL_JoystickGetHat(m_joystick, i)) : pltJOY_HAT_CENTRED;
    for (int i = 0; i < pltJOY_BUTTONS; i++)
        out.buttons[i] = i < buttons && SDL_JoystickGetButton(m_joystick, i) ? 1 : 0;
    return status;
}

bool SDL_JOYSTICK::GetObjectName(pltINPUT_OBJECT object, int index, char* out, int size)
{
    char text[32] = "";
    switch (object) {
    case pltINPUT_AXIS:
        if (index >= 0 && index < std::min(SDL_JoystickNumAxes(m_joystick), pltJOY_AXES))
            snprintf(text, sizeof text, "%s", kSdlJoystickAxisNames[index]);
        break;
    case pltINPUT_HAT:
        if (index == 0 && SDL_JoystickNumHats(m_joystick) > 0)
            snprintf(text, sizeof text, "Hat Switch");
        else if (index > 0 && index < std::min(SDL_JoystickNumHats(m_joystick), pltJOY_HATS))
            snprintf(text, sizeof text, "Hat Switch %d", index + 1);
        break;
    case pltINPUT_BUTTON:
        if (index >= 0 && index < std::min(SDL_JoystickNumButtons(m_joystick), pltJOY_BUTTONS))
            snprintf(text, sizeof text, "Button %d", index);
        break;
    default: break;
    }
    return CopyName(text, out, size);
}

// --- backend ---------------------------------------------------------------------------

SDL_BACKEND::SDL_BACKEND()
{
    // Joysticks are read in the background too (their cooperative level).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    m_joysticks = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_joysticks)
        fprintf(stderr, "input: joysticks cannot be read: %s\n", SDL_GetError());
    SDL_AddEventWatch(&SDL_BACKEND::Watch, this);
}

SDL_BACKEND::~SDL_BACKEND()
{
    SDL_DelEventWatch(&SDL_BACKEND::Watch, this);
    if (m_pad)
        SDL_GameControllerClose(m_pad);
    if (m_joysticks)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

int SDL_BACKEND::ListDevices(pltINPUT_DEVICE_DESC* out, int max)
{
    max = std::min(max, pltINPUT_MAX_DEVICES);
    if (!out || max <= 0)
        return 0;
    int count = 0;
    auto add = [&](pltINPUT_KIND kind, int32_t id, const char* name) {
        if (count == max)
            return;
        pltINPUT_DEVICE_DESC& desc = out[count++];
        desc.kind = kind;
        desc.id = id;
        CopyName(name, desc.name, pltINPUT_NAME_MAX);
    };
    add(pltINPUT_KEYBOARD, 0, "Keyboard");
    add(pltINPUT_MOUSE, 0, "Mouse");
    const int joysticks = m_joysticks ? SDL_NumJoysticks() : 0;
    for (int i = 0; i < joysticks; i++) {
        // Game controllers are the pads' (they vibrate and have a layout).
        if (!SDL_IsGameController(i))
            add(pltINPUT_JOYSTICK, SDL_JoystickGetDeviceInstanceID(i), SDL_JoystickNameForIndex(i));
    }
    return count;
}

// --- the pad -----------------------------------------------------------------------

namespace {

// SDL's rumble lasts the given time while the pad's motors keep theirs
// until changed: a non-zero speed is sent for this long and sent again
// after half of it.
constexpr uint32_t kRumbleMs = 1000;

}   // namespace

SDL_GameController* SDL_BACKEND::OpenPad()
{
    if (!m_joysticks)
        return nullptr;
    if (m_pad && SDL_GameControllerGetAttached(m_pad) == SDL_TRUE)
        return m_pad;
    if (m_pad) {
        SDL_GameControllerClose(m_pad);
        m_pad = nullptr;
    }
    // SDL looks for new controllers as it updates them.
    SDL_GameControllerUpdate();
    const int joysticks = SDL_NumJoysticks();
    for (int i = 0; i < joysticks && !m_pad; i++) {
        if (SDL_IsGameController(i))
            m_pad = SDL_GameControllerOpen(i);
    }
    return m_pad;
}

bool SDL_BACKEND::ReadPad(pltPAD_STATE& out)
{
    out = pltPAD_STATE{};
    SDL_GameController* pad = OpenPad();
    if (!pad)
        return false;
    SDL_GameControllerUpdate();
    for (int i = 0; i < pltPAD_BUTTONS; i++)
        out.buttons[i] = SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(i)) ? 1 : 0;
    out.leftX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    out.leftY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    out.rightX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    out.rightY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
    out.leftTrigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    out.rightTrigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    if ((m_rumble[0] || m_rumble[1]) && SDL_GetTicks() - m_rumbleSent >= kRumbleMs / 2)
        SendRumble();
    return true;
}

bool SDL_BACKEND::SetPadRumble(uint16_t low, uint16_t high)
{
    if (!OpenPad())
        return false;
    m_rumble[0] = low;
    m_rumble[1] = high;
    SendRumble();
    return true;
}

void SDL_BACKEND::SendRumble()
{
    // A pad without motors refuses; nothing else to do about it.
    SDL_GameControllerRumble(m_pad, m_rumble[0], m_rumble[1], kRumbleMs);
    m_rumbleSent = SDL_GetTicks();
}

pltINPUT_DEVICE* SDL_BACKEND::CreateDevice(const pltINPUT_DEVICE_DESC& desc, int bufferSize)
{
    switch (desc.kind) {
    case pltINPUT_KEYBOARD: return new SDL_KEYBOARD(*this, bufferSize);
    case pltINPUT_MOUSE: return new SDL_MOUSE(*this, bufferSize);
    case pltINPUT_JOYSTICK: {
        const int joysticks = m_joysticks ? SDL_NumJoysticks() : 0;
        for (int i = 0; i < joysticks; i++) {
            if (SDL_JoystickGetDeviceInstanceID(i) != desc.id)
                continue;
            SDL_Joystick* joystick = SDL_JoystickOpen(i);
            return joystick ? new SDL_JOYSTICK(*this, joystick) : nullptr;
        }
        return nullptr;
    }
    default: return nullptr;
    }
}

void SDL_BACKEND::AddDevice(SDL_DEVICE* device)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_devices.push_back(device);
}

void SDL_BACKEND::RemoveDevice(SDL_DEVICE* device)
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::erase(m_devices, device);
    std::erase(m_polled, device);
}

void SDL_BACKEND::PollJoysticks(const SDL_DEVICE* joystick)
{
    if (m_polled.empty() || std::find(m_polled.begin(), m_polled.end(), joystick) != m_polled.end()) {
        SDL_JoystickUpdate();
        m_polled.clear();
    }
    m_polled.push_back(joystick);
}

void SDL_BACKEND::CopyKeys(uint8_t (&out)[pltKEY_CODES])
{
    std::lock_guard<std::mutex> hold(m_lock);
    memcpy(out, m_keys, sizeof m_keys);
}

void SDL_BACKEND::CopyButtons(uint8_t (&out)[pltMOUSE_BUTTONS])
{
    std::lock_guard<std::mutex> hold(m_lock);
    memcpy(out, m_buttons, sizeof m_buttons);
}

int SDL_BACKEND::Watch(void* backend, SDL_Event* event)
{
    if (event)
        static_cast<SDL_BACKEND*>(backend)->OnEvent(*event);
    return 0;
}

void SDL_BACKEND::NoteEvent(pltINPUT_KIND kind, int key, bool down)
{
    for (SDL_DEVICE* device : m_devices) {
        if (device->GetKind() == kind)
            device->NoteEvent(key, down);
    }
}

void SDL_BACKEND::OnEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Auto-repeat is no new press.
        if (event.type == SDL_KEYDOWN && event.key.repeat)
            return;
        const int code = pltKeyCodeFromScancode(event.key.keysym.scancode);
        if (code == 0)
            return;
        const bool down = event.type == SDL_KEYDOWN;
        std::lock_guard<std::mutex> hold(m_lock);
        m_keys[code] = down ? 1 : 0;
        NoteEvent(pltINPUT_KEYBOARD, code, down);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int index = MouseButtonIndex(event.button.button);
        if (index < 0)
            return;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        std::lock_guard<std::mutex> hold(m_lock);
        m_buttons[index] = down ? 1 : 0;
        NoteEvent(pltINPUT_MOUSE, index, down);
        return;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL: {
        const bool motion = event.type == SDL_MOUSEMOTION;
        const int64_t x = motion ? event.motion.xrel : 0;
        const int64_t y = motion ? event.motion.yrel : 0;
        const int64_t z = motion ? 0 : WheelMotion(event.wheel);
        std::lock_guard<std::mutex> hold(m_lock);
        for (SDL_DEVICE* device : m_devices) {
            if (device->GetKind() == pltINPUT_MOUSE)
                device->NoteMotion(x, y, z);
        }
        return;
    }
    case SDL_WINDOWEVENT: {
        const uint8_t what = event.window.event;
        if (what != SDL_WINDOWEVENT_FOCUS_GAINED && what != SDL_WINDOWEVENT_FOCUS_LOST)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        for (SDL_DEVICE* device : m_devices) {
            if (device->GetWindowId() == event.window.windowID)
                device->NoteFocus(what == SDL_WINDOWEVENT_FOCUS_GAINED);
        }
        return;
    }
    default: return;
    }
}

}   // namespace

pltINPUT_BACKEND* pltCreateSdlInputBackend() { return new SDL_BACKEND; }
