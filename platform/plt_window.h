// The window-and-event layer: one top-level window and a message queue in
// the shape the game's window procedure expects, over SDL2.
//
// SDL events become window messages with the numeric values the window
// procedure switches on:
//   quit, window close          -> WM_CLOSE
//   focus gained / lost         -> WM_ACTIVATEAPP (wParam 1 / 0, lParam 0:
//                                  "another program") then WM_ACTIVATE
//                                  (WA_ACTIVE / WA_INACTIVE)
//   key with Alt held (no Ctrl) -> WM_SYSKEYDOWN / WM_SYSKEYUP
//   other keys                  -> WM_KEYDOWN / WM_KEYUP
//   Backspace, Tab, Enter, Esc  -> after WM_KEYDOWN also WM_CHAR with the
//                                  control character, as typed text would
//   text input                  -> WM_CHAR, one per Unicode code point
//   keymap change               -> WM_INPUTLANGCHANGE
// Key messages carry the virtual-key code (pltVK_*; letters and digits are
// their upper-case ASCII codes) in wParam and the modifier state (pltMOD_*)
// in lParam. Events that name no window of ours go to the focus window (the
// one last given the focus, else the oldest window); with no window at all
// they are dropped.
//
// The layer takes every SDL event from SDL's queue. Other layers over SDL
// read SDL's device state or watch events as SDL adds them
// (SDL_AddEventWatch).
//
// Without a display (no DISPLAY and no WAYLAND_DISPLAY), when forced, and in
// every test the layer runs SDL's dummy video driver. The dummy driver sends
// no focus event, so when a window is first shown the layer posts its
// activation itself; otherwise the first active turn would never come.
//
// Process-ending paths go through pltExit, whose hook tests can replace.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

// Window messages (the values the window procedure's table uses).
enum : uint32_t {
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_CLOSE = 0x0010,
    WM_ERASEBKGND = 0x0014,
    WM_ACTIVATEAPP = 0x001C,
    WM_COPYDATA = 0x004A,
    WM_INPUTLANGCHANGE = 0x0051,
    WM_NCHITTEST = 0x0084,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCOMMAND = 0x0112,
    WM_INITMENU = 0x0116,
};

// WM_ACTIVATE wParam.
enum : uint32_t {
    WA_INACTIVE = 0,
    WA_ACTIVE = 1,
};

// System commands (WM_SYSCOMMAND wParam with the low four bits cleared).
enum : uint32_t {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_KEYMENU = 0xF100,
    SC_CLOSE = 0xF060,
    SC_MOUSEMENU = 0xF090,
    SC_TASKLIST = 0xF130,
    SC_SCREENSAVE = 0xF140,
    SC_HOTKEY = 0xF150,
    SC_DEFAULT = 0xF160,
    SC_MONITORPOWER = 0xF170,
    SC_CONTEXTHELP = 0xF180,
    SC_RESTORE = 0xF120,
};

// Hit-test answers of WM_NCHITTEST.
enum : int {
    HTCLIENT = 1,
    HTSIZE = 4,
    HTMINBUTTON = 8,
    HTLEFT = 10,
    HTBOTTOMRIGHT = 17,
};

// Virtual-key codes of the keys the layer reports. Letters are 'A'-'Z' and
// the digit row '0'-'9'; F1-F24 are consecutive from pltVK_F1.
enum : uint32_t {
    pltVK_BACK = 0x08,
    pltVK_TAB = 0x09,
    pltVK_RETURN = 0x0D,
    pltVK_SHIFT = 0x10,
    pltVK_CONTROL = 0x11,
    pltVK_MENU = 0x12,   // Alt
    pltVK_PAUSE = 0x13,
    pltVK_CAPITAL = 0x14,
    pltVK_ESCAPE = 0x1B,
    pltVK_SPACE = 0x20,
    pltVK_PRIOR = 0x21,   // Page Up
    pltVK_NEXT = 0x22,    // Page Down
    pltVK_END = 0x23,
    pltVK_HOME = 0x24,
    pltVK_LEFT = 0x25,
    pltVK_UP = 0x26,
    pltVK_RIGHT = 0x27,
    pltVK_DOWN = 0x28,
    pltVK_SNAPSHOT = 0x2C,
    pltVK_INSERT = 0x2D,
    pltVK_DELETE = 0x2E,
    pltVK_LWIN = 0x5B,
    pltVK_RWIN = 0x5C,
    pltVK_APPS = 0x5D,
    pltVK_NUMPAD0 = 0x60,   // to pltVK_NUMPAD0 + 9
    pltVK_MULTIPLY = 0x6A,
    pltVK_ADD = 0x6B,
    pltVK_SUBTRACT = 0x6D,
    pltVK_DECIMAL = 0x6E,
    pltVK_DIVIDE = 0x6F,
    pltVK_F1 = 0x70,
    pltVK_F4 = 0x73,
    pltVK_F12 = 0x7B,
    pltVK_F24 = 0x87,
    pltVK_NUMLOCK = 0x90,
    pltVK_SCROLL = 0x91,
    pltVK_OEM_1 = 0xBA,      // ;:
    pltVK_OEM_PLUS = 0xBB,   // =+
    pltVK_OEM_COMMA = 0xBC,
    pltVK_OEM_MINUS = 0xBD,
    pltVK_OEM_PERIOD = 0xBE,
    pltVK_OEM_2 = 0xBF,     // /?
    pltVK_OEM_3 = 0xC0,     // `~
    pltVK_OEM_4 = 0xDB,     // [{
    pltVK_OEM_5 = 0xDC,     // \|
    pltVK_OEM_6 = 0xDD,     // ]}
    pltVK_OEM_7 = 0xDE,     // '"
    pltVK_OEM_102 = 0xE2,   // the extra key beside left Shift
};

// Modifier bits carried in lParam of key messages.
enum : uint32_t {
    pltMOD_SHIFT = 1,
    pltMOD_CTRL = 2,
    pltMOD_ALT = 4,
};

// Window styles (the two the game switches between). WS_POPUP makes the
// window borderless and full screen on the desktop's mode; any other style is
// a normal decorated window.
enum : uint32_t {
    WS_POPUP = 0x80000000u,
    WS_VISIBLE = 0x10000000u,
    WS_CAPTION = 0x00C00000u,
    WS_SYSMENU = 0x00080000u,
};

// ShowWindow commands. Other values show the window.
enum : int {
    SW_HIDE = 0,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

struct pltWINDOW;
struct SDL_Window;

typedef intptr_t (*pltWNDPROC)(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct pltMSG {
    pltWINDOW* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

struct pltRECT {
    int left, top, right, bottom;
};

// Starts SDL's video (the dummy driver when there is no display or when
// forced, as tests do). True at once when already started. False when SDL
// cannot start; the reason goes to stderr.
bool pltInit(bool forceHeadless = false);
// Destroys the remaining windows, drops queued messages and stops SDL's video.
void pltShutdown();
// Whether the layer runs without a display: after pltInit, whether the
// driver is the dummy one; before, whether the environment names no display.
bool pltIsHeadless();

// Creates a window with the given client size; null when the layer is not
// started or SDL refuses. On a display it is an OpenGL window
// (SDL_WINDOW_OPENGL) when SDL can load OpenGL, so that the video device
// can draw into it. WS_VISIBLE in the style shows it at once. A null
// procedure leaves every message to pltDefWindowProc.
pltWINDOW* pltCreateWindow(const char* title, int x, int y, int width, int height, uint32_t style,
                           pltWNDPROC procedure);
// Destroys the window and drops the messages queued for it. Null is ignored.
void pltDestroyWindow(pltWINDOW* window);
// SW_HIDE, SW_SHOW, SW_MINIMIZE, SW_RESTORE (which also shows).
void pltShowWindow(pltWINDOW* window, int command);
// Minimised by pltShowWindow or by the desktop, and not restored since.
bool pltIsMinimized(pltWINDOW* window);
// The style word as last set; WS_VISIBLE follows pltShowWindow.
uint32_t pltGetWindowStyle(pltWINDOW* window);
// Stores the style and reshapes the window: WS_POPUP full screen, otherwise
// windowed and decorated. WS_VISIBLE in the argument shows or hides nothing.
void pltSetWindowStyle(pltWINDOW* window, uint32_t style);
// SDL reports the client area only, so the window rectangle is the client
// area at its place on the screen (no borders or title bar counted), and
// pltAdjustWindowRect answers the client rectangle unchanged: an outer size
// passed to pltMoveWindow is a client size.
pltRECT pltGetWindowRect(pltWINDOW* window);
pltRECT pltGetClientRect(pltWINDOW* window);
// The outer rectangle for a client rectangle under a style: the same
// rectangle (see pltGetWindowRect).
pltRECT pltAdjustWindowRect(const pltRECT& client, uint32_t style);
// Places the window and sets its client size (at least 1 x 1). In full
// screen the values are kept for the return to windowed display.
void pltMoveWindow(pltWINDOW* window, int x, int y, int width, int height);
// The primary display's desktop size; 0 x 0 when the layer is not started.
void pltGetScreenSize(int& width, int& height);
// Makes the window the target of keyboard events and raises it when shown.
void pltSetFocus(pltWINDOW* window);
// The SDL window behind it, for layers that draw into it (and for tests that
// address SDL events to it); null for a window that does not exist.
SDL_Window* pltGetSdlWindow(pltWINDOW* window);

// Takes the next message: queued ones first, then translated SDL events.
// False when none is waiting. Never blocks. SDL hands its events out in
// rounds: an event that arrives (or is pushed) while a drain is under way
// comes after the next false answer.
bool pltPeekMessage(pltMSG& out);
// Waits up to the given milliseconds (negative counts as 0) for an event and
// queues its messages; returns at once when messages are queued (used when a
// turn ran no frame, so an idle loop does not spin).
void pltWaitMessage(int milliseconds);
// Calls the window's procedure (pltDefWindowProc when it has none). A
// message for no window, or for a window destroyed since, answers 0.
intptr_t pltDispatchMessage(const pltMSG& message);
// The default handling of a message: WM_NCHITTEST answers HTCLIENT;
// WM_SYSCOMMAND minimises, maximises or restores the window, or for SC_CLOSE
// posts WM_CLOSE, and answers 0; every other message answers 0.
intptr_t pltDefWindowProc(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues a message for the window (tests inject input this way); a message
// for a window that no longer exists is dropped, one for no window is kept.
void pltPostMessage(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Whether a key is down now (pltVK_* codes): held on the keyboard, or down
// in the key events translated so far, or marked by pltSetKeyState.
bool pltIsKeyDown(uint32_t virtualKey);
// Marks a key down or up as pltIsKeyDown sees it (tests hold keys this way;
// translated key events update the same state, losing the focus clears it).
void pltSetKeyState(uint32_t virtualKey, bool down);

// Message box with an OK button; when headless, or when no box can be shown,
// the caption and text go to stderr instead.
void pltMessageBox(const char* text, const char* caption);
// Error box (error icon, OK button) for the fatal messages; callable from
// any thread. False when no box could be shown (no display among them):
// the caller then reports the text its own way.
bool pltErrorBox(const char* text, const char* caption);

// Ends the process: flushes stdio, then calls the exit hook; when there is
// none, or when it returns, ends at once (_exit) with the code.
[[noreturn]] void pltExit(int code);
typedef void (*pltEXIT_HOOK)(int code);
// Installs the exit hook (null for none) and answers the previous one.
// Tests install one that records the code and leaves by longjmp, or that
// returns and lets the process end.
pltEXIT_HOOK pltSetExitHook(pltEXIT_HOOK hook);
