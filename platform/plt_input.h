// The input layer: keyboards, mice, joysticks and one game pad behind an
// interface of our own, in the shape the engine's input devices read them.
//
// A backend lists the devices attached when asked and opens each as a
// pltINPUT_DEVICE; the game pad (the first game controller) is read and
// vibrated through the backend itself. An open device is bound to a window with a cooperative
// level, acquired and released, and read by state (the keyboard's keys, the
// mouse's motion and buttons, a joystick's axes, hats and buttons) and by the
// key and button changes buffered since the last read:
//
//   keys     the PC keyboard's scan codes, 0-255, an extended key (E0 prefix)
//            with bit 7 set: Escape 1, Space 57, left Shift 42, right Shift
//            54, right Ctrl 157. Bindings and stored options name keys by
//            these numbers.
//   mouse    relative motion since the last state read, in counts (one
//            pixel is one count); the wheel in 120 a notch, positive away
//            from the user; buttons 0-7 left, right, middle, X1, X2, ...
//   joystick eight axes -10000..10000 in the order X, Y, Z, X rotation,
//            Y rotation, Z rotation, slider 0, slider 1; four hats in
//            hundredths of a degree clockwise from forward, centred
//            pltJOY_HAT_CENTRED; 32 buttons. Missing ones read 0 (centred).
//
// Acquisition follows the cooperative level: a foreground device is refused
// while its window lacks the focus, and loses its acquisition when the
// window loses it (the next read answers pltINPUT_LOST, and Acquire is
// refused until the focus comes back). Motion and buffered changes are
// gathered only while a device is acquired; the keyboard's keys and the
// buttons' states follow the devices whether or not anybody acquired them.
//
// pltCreateSdlInputBackend is the real backend over SDL2; pltINPUT_FAKE
// (plt_input_fake.h) is driven by tests. Devices are created, read and
// released on the main thread; the SDL backend gathers events on whatever
// thread SDL hands them over.
#pragma once

#include <cstdint>

struct pltWINDOW;

inline constexpr int pltINPUT_NAME_MAX = 128;     // bytes of a name, terminator included
inline constexpr int pltINPUT_MAX_DEVICES = 64;   // devices one listing reports at most
inline constexpr int pltKEY_CODES = 256;
inline constexpr int pltMOUSE_BUTTONS = 8;
inline constexpr int pltJOY_AXES = 8;
inline constexpr int pltJOY_HATS = 4;
inline constexpr int pltJOY_BUTTONS = 32;
inline constexpr int32_t pltJOY_AXIS_MAX = 10000;
inline constexpr uint32_t pltJOY_HAT_CENTRED = 65535;
inline constexpr int32_t pltWHEEL_NOTCH = 120;

enum pltINPUT_KIND : int {
    pltINPUT_KEYBOARD,
    pltINPUT_MOUSE,
    pltINPUT_JOYSTICK,
};

// Cooperative levels: one of exclusive and non-exclusive, one of foreground
// and background. An exclusive mouse is held in relative mode (the pointer
// hidden and confined) while acquired. pltINPUT_NO_SYSTEM_KEY asks that the
// system key be kept from the desktop; the SDL backend cannot, and ignores it.
enum : uint32_t {
    pltINPUT_EXCLUSIVE = 1,
    pltINPUT_NONEXCLUSIVE = 2,
    pltINPUT_FOREGROUND = 4,
    pltINPUT_BACKGROUND = 8,
    pltINPUT_NO_SYSTEM_KEY = 0x10,
};

enum pltINPUT_RESULT : int {
    pltINPUT_OK = 0,
    pltINPUT_LOST,           // the acquisition was taken away: acquire again
    pltINPUT_NOT_ACQUIRED,   // not acquired, or acquisition refused for now
    pltINPUT_FAILED,         // the device is gone, or the read is not of its kind
};

// The parts of a device that have names.
enum pltINPUT_OBJECT : int {
    pltINPUT_KEY,      // a keyboard key by its code
    pltINPUT_AXIS,     // mouse 0 x, 1 y; joystick 0-7
    pltINPUT_HAT,      // joystick 0-3
    pltINPUT_BUTTON,   // joystick 0-31
};

struct pltINPUT_DEVICE_DESC {
    pltINPUT_KIND kind;
    int32_t id;                     // the backend's id of the device
    char name[pltINPUT_NAME_MAX];   // UTF-8 product name, possibly empty
};

// One buffered change: a key code or a mouse button index, pressed or not.
struct pltINPUT_EVENT {
    uint16_t key;
    uint8_t down;
};

struct pltKEYBOARD_STATE {
    uint8_t down[pltKEY_CODES];   // 1 for keys held
};

struct pltMOUSE_STATE {
    int32_t x, y, z;   // motion since the last state read
    uint8_t buttons[pltMOUSE_BUTTONS];
};

struct pltJOYSTICK_STATE {
    int32_t axes[pltJOY_AXES];
    uint32_t hats[pltJOY_HATS];
    uint8_t buttons[pltJOY_BUTTONS];
};

class pltINPUT_DEVICE {
public:
    virtual ~pltINPUT_DEVICE() = default;

    // Binds the device to a window with a cooperative level. False for a
    // window that does not exist, while acquired, or when the backend refuses.
    virtual bool SetCooperativeLevel(pltWINDOW* window, uint32_t level) = 0;
    // pltINPUT_OK when acquired (also when it already was); pltINPUT_NOT_ACQUIRED
    // while a foreground device's window lacks the focus; pltINPUT_FAILED for
    // a device that is gone.
    virtual pltINPUT_RESULT Acquire() = 0;
    virtual void Unacquire() = 0;
    // Brings a joystick's state up to date; nothing for other kinds.
    virtual void Poll() = 0;

    // The state, when acquired; a read of another kind's state fails. On any
    // answer but pltINPUT_OK the out record is left as it was.
    virtual pltINPUT_RESULT ReadKeyboard(pltKEYBOARD_STATE& out) = 0;
    virtual pltINPUT_RESULT ReadMouse(pltMOUSE_STATE& out) = 0;
    virtual pltINPUT_RESULT ReadJoystick(pltJOYSTICK_STATE& out) = 0;
    // Takes up to max of the buffered changes, oldest first, into out and
    // sets count to their number (0 on any answer but pltINPUT_OK). The
    // buffer holds the number of changes the device was created with; later
    // ones are dropped until it is read.
    virtual pltINPUT_RESULT ReadEvents(pltINPUT_EVENT* out, int max, int& count) = 0;
    // Discards the buffered changes.
    virtual void Flush() = 0;

    // The name of a part of the device as UTF-8 into out (size bytes, at
    // least 1; a longer name is cut). False, with out empty, for a part the
    // device does not have or a name the backend does not know.
    virtual bool GetObjectName(pltINPUT_OBJECT object, int index, char* out, int size) = 0;
};

// The game pad's buttons, in the order of SDL's game controller mapping.
enum pltPAD_BUTTON : int {
    pltPAD_A,
    pltPAD_B,
    pltPAD_X,
    pltPAD_Y,
    pltPAD_BACK,
    pltPAD_GUIDE,
    pltPAD_START,
    pltPAD_LEFT_STICK,
    pltPAD_RIGHT_STICK,
    pltPAD_LEFT_SHOULDER,
    pltPAD_RIGHT_SHOULDER,
    pltPAD_DPAD_UP,
    pltPAD_DPAD_DOWN,
    pltPAD_DPAD_LEFT,
    pltPAD_DPAD_RIGHT,
    pltPAD_BUTTONS
};

// The game pad: sticks -32768..32767, positive right and down; triggers
// 0..32767.
struct pltPAD_STATE {
    uint8_t buttons[pltPAD_BUTTONS];
    int16_t leftX, leftY, rightX, rightY;
    int16_t leftTrigger, rightTrigger;
};

class pltINPUT_BACKEND {
public:
    virtual ~pltINPUT_BACKEND() = default;

    // The game pad, the first game controller: false, with `out` zeroed,
    // while none is attached. Attachment is checked on every read, and a
    // controller attached later is opened.
    virtual bool ReadPad(pltPAD_STATE& out) = 0;
    // The pad's low- and high-frequency motor speeds, kept until changed;
    // false while no pad is attached (nothing is sent).
    virtual bool SetPadRumble(uint16_t low, uint16_t high) = 0;

    // The devices attached now into out (at most max, at most
    // pltINPUT_MAX_DEVICES): the keyboard, the mouse, then the joysticks.
    // The count written, or -1 when the backend cannot list its devices.
    virtual int ListDevices(pltINPUT_DEVICE_DESC* out, int max) = 0;
    // Opens a listed device, buffering up to bufferSize changes (0: none);
    // null when it cannot be opened. The caller deletes the device, before
    // the backend.
    virtual pltINPUT_DEVICE* CreateDevice(const pltINPUT_DEVICE_DESC& desc, int bufferSize) = 0;
};

// The SDL2 backend: one keyboard and one mouse (SDL merges every keyboard
// and every mouse into one), then each SDL joystick that is not a game
// controller, under SDL's name for it. It starts SDL's joystick and game
// controller support and watches SDL's events (SDL_AddEventWatch) for as
// long as it lives; keys, buttons, mouse motion and the focus reach it while
// the window layer drains SDL's queue. The caller owns the backend.
pltINPUT_BACKEND* pltCreateSdlInputBackend();
