// Input played back from a text file onto the fake input backend
// (plt_input_fake.h): the game's "-play-input FILE" drives its keyboard,
// mouse and game pad from a file instead of a desktop's devices, so that a
// headless run of so many frames is given the same input every time.
//
// It lives beside the fake because it only drives that backend: it reads
// text and calls the fake, and knows nothing of the engine (the caller reads
// the file, counts the frames and says when each one starts).
//
// The text has one event a line; '#' starts a comment to the end of its
// line; blank lines are allowed; words are separated by spaces or tabs and
// matched in any letter case; a line may end with "\r\n".
//
//   FRAME key KEY down|up              a keyboard key
//   FRAME mouse move DX DY             motion in counts (pixels), each
//                                      -1000000..1000000
//   FRAME mouse button N down|up       button 0-7: left, right, middle, X1, X2, ...
//   FRAME mouse wheel N                notches, -1000..1000, positive away from
//                                      the user
//   FRAME pad attach|detach            the game pad plugged in or pulled out
//   FRAME pad button NAME down|up      a, b, x, y, back, guide, start,
//                                      left_stick, right_stick, left_shoulder,
//                                      right_shoulder, dpad_up, dpad_down,
//                                      dpad_left, dpad_right
//   FRAME pad axis NAME VALUE          left_x, left_y, right_x, right_y -1..1
//                                      (positive right and down), left_trigger,
//                                      right_trigger 0..1
//   FRAME focus in|out                 the windows gain or lose the focus
//
// FRAME is a whole number from 1 to 1,000,000,000, never smaller than the
// line before's. KEY is the key's scan code in hex ("0x11" is W, as the
// device class files write keys: 0x01 to 0xFF) or the name the platform's
// keyboard gives it, a space written as '_' ("W", "1", "Space", "Return",
// "Escape", "Tab", "Left_Shift", "Up", "F1", "PrintScreen", "Keypad_8"),
// or one of the short names Enter, LShift, RShift, LCtrl, RCtrl, LAlt, RAlt.
// A pad axis is scaled to the pad's range as the SDL backend reads it
// (sticks -32768..32767, triggers 0..32767); the pad's buttons and axes
// keep what they were last given, also while it is pulled out.
//
// Main thread only, as the fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class pltINPUT_FAKE;

inline constexpr size_t pltPLAYBACK_MAX_BYTES = 16u << 20;     // bytes of a playback text
inline constexpr int32_t pltPLAYBACK_MAX_LINES = 1000000;      // lines of a playback text
inline constexpr size_t pltPLAYBACK_MAX_LINE = 1024;           // bytes of a line, its end not counted
inline constexpr int32_t pltPLAYBACK_MAX_FRAME = 1000000000;   // the last frame a line may name

enum pltPLAYBACK_KIND : uint8_t {
    pltPLAYBACK_KEY,            // index: key code; value: 1 down, 0 up
    pltPLAYBACK_MOUSE_MOVE,     // value, y: the motion
    pltPLAYBACK_MOUSE_BUTTON,   // index: button; value: 1 down, 0 up
    pltPLAYBACK_MOUSE_WHEEL,    // value: notches
    pltPLAYBACK_PAD_ATTACH,     // value: 1 attached, 0 pulled out
    pltPLAYBACK_PAD_BUTTON,     // index: pltPAD_BUTTON; value: 1 down, 0 up
    pltPLAYBACK_PAD_AXIS,       // index: pltPLAYBACK_AXIS; value: scaled
    pltPLAYBACK_FOCUS,          // value: 1 gained, 0 lost
};

// The pad's axes in the order of pltPAD_STATE's fields.
enum pltPLAYBACK_AXIS : int32_t {
    pltPLAYBACK_LEFT_X,
    pltPLAYBACK_LEFT_Y,
    pltPLAYBACK_RIGHT_X,
    pltPLAYBACK_RIGHT_Y,
    pltPLAYBACK_LEFT_TRIGGER,
    pltPLAYBACK_RIGHT_TRIGGER,
    pltPLAYBACK_AXES
};

struct pltPLAYBACK_EVENT {
    int32_t frame;
    pltPLAYBACK_KIND kind;
    int32_t index;
    int32_t value;
    int32_t y;
};

// Where a text was refused: its line (1 for the first; 0 for the text as a
// whole) and what is wrong with it.
struct pltPLAYBACK_ERROR {
    int32_t line = 0;
    std::string message;
};

class pltINPUT_PLAYBACK {
public:
    // Reads `size` bytes of text, in place of the events held. False at the
    // first fault, with no events held and `error` saying where and what:
    // a text over pltPLAYBACK_MAX_BYTES or pltPLAYBACK_MAX_LINES lines, a
    // line over pltPLAYBACK_MAX_LINE bytes, a NUL byte, an unknown word, a
    // missing or extra one, a number out of its range, a frame smaller than
    // the one before.
    bool Read(const char* text, size_t size, pltPLAYBACK_ERROR& error);

    // Hands every event not handed yet whose frame is at most `frame` to
    // `devices`, in the text's order, and answers how many it handed. The
    // caller calls it before each frame runs, with the frame's number.
    int PlayUpTo(int32_t frame, pltINPUT_FAKE& devices);

    const std::vector<pltPLAYBACK_EVENT>& GetEvents() const { return m_events; }
    // The events not handed yet.
    size_t GetPending() const { return m_events.size() - m_next; }

private:
    std::vector<pltPLAYBACK_EVENT> m_events;
    size_t m_next = 0;
};
