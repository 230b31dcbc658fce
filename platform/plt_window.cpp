/*
 * Gives the game a Windows-style message loop on top of SDL. pltPeekMessage polls SDL when its own
 * queue is empty, the Translate functions turn each event into zero or more queued messages, and
 * pltDispatchMessage hands a message to its window's procedure or to pltDefWindowProc. Windows,
 * focus and queue live in gLayer, set up by pltInit and emptied by pltShutdown. Window pointers
 * are checked against the list of live windows before use, because callers and copied messages can
 * hold one after the window is destroyed.
 */
#include "platform/plt_window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unistd.h>
#include <vector>

#include "platform/plt_keyboard.h"

// The layer's own record of a window. The WS_VISIBLE bit of style follows Show and SW_HIDE, not
// what the caller asked for, and everShown stays true once set, so the headless activation happens
// once per window.
struct pltWINDOW {
    SDL_Window* sdl;
    uint32_t sdlId;
    uint32_t style;
    pltWNDPROC procedure;
    bool everShown;
    bool minimized;
};

namespace {

// SDL events taken by one pltPeekMessage at most, so a flood of events the
// layer ignores cannot keep it from returning.
constexpr int kMaxEventsPerPeek = 1024;

// focus is null or one of windows, and pltDestroyWindow keeps it so. windows owns its records.
struct LAYER {
    bool started = false;
    bool headless = false;
    std::vector<pltWINDOW*> windows;   // in creation order
    pltWINDOW* focus = nullptr;
    std::deque<pltMSG> queue;
};

LAYER gLayer;
std::atomic<pltEXIT_HOOK> gExitHook{nullptr};

// SDL turns SIGINT and SIGTERM into SDL_QUIT; a hang-up (the terminal
// closed) and SIGQUIT end the game the same way: the handler only notes the
// signal, and the next look at the queue turns it into a close.
volatile std::sig_atomic_t gQuitSignal = 0;

void NoteQuitSignal(int) { gQuitSignal = 1; }

// A signal someone set to be ignored (nohup) stays ignored.
void CatchQuitSignal(int number)
{
    struct sigaction old {};
    // Only the default action is replaced, so a handler installed by someone else also stays.
    // After a shutdown and a new pltInit, NoteQuitSignal is found in place and left there.
    if (sigaction(number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
        return;
    struct sigaction action {};
    action.sa_handler = NoteQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

bool IsSet(const char* name)
{
    const char* value = getenv(name);
    return value && *value;
}

bool EnvironmentHasDisplay() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

// Compares addresses without reading through the pointer, so it can be asked about a window that
// has already been destroyed.
bool IsLive(const pltWINDOW* window)
{
    return window && std::find(gLayer.windows.begin(), gLayer.windows.end(), window) != gLayer.windows.end();
}

pltWINDOW* FindById(uint32_t sdlId)
{
    for (pltWINDOW* window : gLayer.windows) {
        if (window->sdlId == sdlId)
            return window;
    }
    return nullptr;
}

// Where events without a window of ours go.
pltWINDOW* FocusTarget()
{
    if (gLayer.focus)
        return gLayer.focus;
    return gLayer.windows.empty() ? nullptr : gLayer.windows.front();
}

// The window an input event names, else the focus window.
pltWINDOW* InputTarget(uint32_t sdlId)
{
    // SDL gives input the window id 0 when no window has the keyboard; that matches none, and the
    // focus window gets it.
    pltWINDOW* window = FindById(sdlId);
    return window ? window : FocusTarget();
}

void Queue(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Without a window the message is dropped, unlike in pltPostMessage, where null is a valid
    // target.
    if (window)
        gLayer.queue.push_back(pltMSG{window, message, wParam, lParam});
}

void QueueActivation(pltWINDOW* window, bool active)
{
    // Windows' order: the application's activation first, then the window's.
    Queue(window, WM_ACTIVATEAPP, active ? 1 : 0, 0);
    Queue(window, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

void Show(pltWINDOW* window)
{
    SDL_ShowWindow(window->sdl);
    window->style |= WS_VISIBLE;
    if (!window->everShown) {
        window->everShown = true;
        // The dummy driver never reports focus; without this the window
        // would never become active.
        if (gLayer.headless) {
            gLayer.focus = window;
            QueueActivation(window, true);
        }
    }
}

void ApplyStyle(pltWINDOW* window)
{
    // WS_POPUP is the only bit that matters here: it selects a fullscreen window at the desktop's
    // resolution, with no change of display mode. Without it the window leaves fullscreen and gets
    // its border back.
    if (window->style & WS_POPUP) {
        SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window->sdl, 0);
        SDL_SetWindowBordered(window->sdl, SDL_TRUE);
    }
}

uint32_t ModifierBits(uint16_t modifiers)
{
    uint32_t bits = 0;
    if (modifiers & KMOD_SHIFT)
        bits |= pltMOD_SHIFT;
    if (modifiers & KMOD_CTRL)
        bits |= pltMOD_CTRL;
    if (modifiers & KMOD_ALT)
        bits |= pltMOD_ALT;
    return bits;
}

void TranslateKey(const SDL_KeyboardEvent& key)
{
    uint32_t virtualKey = pltVirtualKeyFromSdl(key.keysym.scancode, key.keysym.sym);
    if (!virtualKey)
        return;
    bool down = key.type == SDL_KEYDOWN;
    uint16_t modifiers = key.keysym.mod;
    // Noted before a target is looked for, so the key state stays right even when no window takes
    // the message.
    pltNoteKeyEvent(virtualKey, down, modifiers);
    pltWINDOW* window = InputTarget(key.windowID);
    if (!window)
        return;
    // Alt makes a system key, as do the Alt key's own press and release;
    // with Ctrl also held (AltGr on many layouts) the key is an ordinary one.
    bool alt = (modifiers & KMOD_ALT) || virtualKey == pltVK_MENU;
    // Alt+X gives WM_SYSKEYDOWN, while Ctrl+Alt+X gives WM_KEYDOWN with both modifier bits in
    // lParam.
    bool system = alt && !(modifiers & KMOD_CTRL);
    uint32_t message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    Queue(window, message, virtualKey, intptr_t(ModifierBits(modifiers)));
    // Key repeats arrive as further SDL_KEYDOWN events and pass through here too, so a held
    // Backspace keeps typing. Alt+Return, a system key, types nothing.
    if (down && !system) {
        // Keys that type a control character: SDL's text input leaves
        // these out, and text fields need them (Backspace above all).
        switch (virtualKey) {
        case pltVK_BACK:
        case pltVK_TAB:
        case pltVK_RETURN:
        case pltVK_ESCAPE: Queue(window, WM_CHAR, virtualKey, 0); break;
        default: break;
        }
    }
}

void TranslateText(const SDL_TextInputEvent& text)
{
    pltWINDOW* window = InputTarget(text.windowID);
    const char* at = text.text;
    // The length is bounded by the array, so a text without a terminator is not read past its end.
    const char* end = at + strnlen(text.text, sizeof text.text);
    while (at < end) {
        // The loop relies on pltNextCodePoint moving at forward on each call. One input event can
        // queue several WM_CHAR messages.
        uint32_t codePoint = pltNextCodePoint(at, end);
        Queue(window, WM_CHAR, codePoint, 0);
    }
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    pltWINDOW* window = FindById(event.windowID);
    if (!window)
        return;   // not one of ours (a message box, say)
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: Queue(window, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        gLayer.focus = window;
        QueueActivation(window, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Releases that happen elsewhere never reach us.
        pltClearKeyState();
        // gLayer.focus is left on this window, so a quit or keymap event that comes while the game
        // is in the background still has a target.
        QueueActivation(window, false);
        break;
    case SDL_WINDOWEVENT_MINIMIZED: window->minimized = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: window->minimized = false; break;
    default: break;
    }
}

void Translate(const SDL_Event& event)
{
    switch (event.type) {
    // A quit request only becomes WM_CLOSE; whether the game ends is up to the window procedure.
    case SDL_QUIT: Queue(FocusTarget(), WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(event.key); break;
    case SDL_TEXTINPUT: TranslateText(event.text); break;
    case SDL_KEYMAPCHANGED: Queue(FocusTarget(), WM_INPUTLANGCHANGE, 0, 0); break;
    default: break;
    }
}

}   // namespace

bool pltInit(bool forceHeadless)
{
    // A second call changes nothing, and its forceHeadless is ignored.
    if (gLayer.started)
        return true;
    // Must precede SDL_InitSubSystem, which picks the driver. The override priority makes the hint
    // win over an SDL_VIDEODRIVER environment variable.
    if (forceHeadless || !EnvironmentHasDisplay())
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // One close gives one WM_CLOSE (no second one through SDL_QUIT), and the
    // window procedure decides about minimising on deactivation.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "torvexion: cannot start video: %s\n", SDL_GetError());
        // Otherwise a later attempt in the same process would still be bound to the dummy driver.
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        return false;
    }
    CatchQuitSignal(SIGHUP);
    CatchQuitSignal(SIGQUIT);
    const char* driver = SDL_GetCurrentVideoDriver();
    // Judged by the driver that actually started, since the environment can select dummy or
    // offscreen even where a display exists.
    gLayer.headless = !driver || strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0;
    gLayer.started = true;
    return true;
}

void pltShutdown()
{
    if (!gLayer.started)
        return;
    // Newest first, and before the video subsystem stops, which the SDL windows depend on.
    // pltDestroyWindow takes the window off the list, which is what ends the loop.
    while (!gLayer.windows.empty())
        pltDestroyWindow(gLayer.windows.back());
    // Messages posted with a null window belong to no destroyed window and are still here.
    gLayer.queue.clear();
    pltClearKeyState();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    gLayer.started = false;
    gLayer.headless = false;
}

// Before pltInit this is a forecast from the environment; afterwards it is the state found at
// start.
bool pltIsHeadless() { return gLayer.started ? gLayer.headless : !EnvironmentHasDisplay(); }

pltWINDOW* pltCreateWindow(const char* title, int x, int y, int width, int height, uint32_t style, pltWNDPROC procedure)
{
    if (!gLayer.started)
        return nullptr;
    // On a display the window can take an OpenGL context (the video
    // device's); where SDL cannot load OpenGL it is a plain window.
    const int w = std::max(width, 1), h = std::max(height, 1);
    SDL_Window* sdl = gLayer.headless
                          ? nullptr
                          : SDL_CreateWindow(title ? title : "", x, y, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!sdl)
        sdl = SDL_CreateWindow(title ? title : "", x, y, w, h, SDL_WINDOW_HIDDEN);
    if (!sdl)
        return nullptr;
    // WS_VISIBLE is left out because the SDL window starts hidden; Show sets the bit. The style is
    // applied before that, so the window first appears in its final form.
    pltWINDOW* window = new pltWINDOW{sdl, SDL_GetWindowID(sdl), style & ~WS_VISIBLE, procedure, false, false};
    gLayer.windows.push_back(window);
    ApplyStyle(window);
    if (style & WS_VISIBLE)
        Show(window);
    return window;
}

void pltDestroyWindow(pltWINDOW* window)
{
    if (!IsLive(window))
        return;
    // Queued messages hold plain pointers, so they must go before the record is deleted. The
    // window procedure gets no message about the destruction.
    std::erase_if(gLayer.queue, [window](const pltMSG& message) { return message.window == window; });
    std::erase(gLayer.windows, window);
    // With no focus window, FocusTarget falls back to the oldest one left.
    if (gLayer.focus == window)
        gLayer.focus = nullptr;
    SDL_DestroyWindow(window->sdl);
    delete window;
}

void pltShowWindow(pltWINDOW* window, int command)
{
    if (!IsLive(window))
        return;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(window->sdl);
        window->style &= ~WS_VISIBLE;
        break;
    case SW_MINIMIZE:
        SDL_MinimizeWindow(window->sdl);
        // Set at once, so pltIsMinimized is right before SDL's own event has been translated.
        window->minimized = true;
        break;
    case SW_RESTORE:
        SDL_RestoreWindow(window->sdl);
        window->minimized = false;
        Show(window);
        break;
    // Any other command just shows the window.
    default: Show(window); break;
    }
}

bool pltIsMinimized(pltWINDOW* window) { return IsLive(window) && window->minimized; }

uint32_t pltGetWindowStyle(pltWINDOW* window) { return IsLive(window) ? window->style : 0; }

void pltSetWindowStyle(pltWINDOW* window, uint32_t style)
{
    if (!IsLive(window))
        return;
    // Visibility is taken from the current state, so this call can neither show nor hide: WS_POPUP
    // | WS_VISIBLE given to a hidden window is stored as WS_POPUP.
    window->style = (style & ~WS_VISIBLE) | (window->style & WS_VISIBLE);
    ApplyStyle(window);
}

pltRECT pltGetWindowRect(pltWINDOW* window)
{
    if (!IsLive(window))
        return pltRECT{0, 0, 0, 0};
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &width, &height);
    // Right and bottom are exclusive: x 100 and width 640 give right 740. SDL's position and size
    // leave out the frame.
    return pltRECT{x, y, x + width, y + height};
}

pltRECT pltGetClientRect(pltWINDOW* window)
{
    if (!IsLive(window))
        return pltRECT{0, 0, 0, 0};
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl, &width, &height);
    return pltRECT{0, 0, width, height};
}

// Sizes in this layer are client sizes throughout, so there is no frame to add.
pltRECT pltAdjustWindowRect(const pltRECT& client, uint32_t) { return client; }

void pltMoveWindow(pltWINDOW* window, int x, int y, int width, int height)
{
    if (!IsLive(window))
        return;
    SDL_SetWindowPosition(window->sdl, x, y);
    SDL_SetWindowSize(window->sdl, std::max(width, 1), std::max(height, 1));
}

void pltGetScreenSize(int& width, int& height)
{
    // Both stay 0 when the layer is not started or SDL cannot tell; otherwise they describe the
    // first display.
    width = height = 0;
    SDL_DisplayMode mode;
    if (gLayer.started && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    }
}

void pltSetFocus(pltWINDOW* window)
{
    if (!IsLive(window))
        return;
    // No activation is queued here; on a display it follows from SDL's focus event. A hidden
    // window is recorded as the focus but not raised.
    gLayer.focus = window;
    if (window->style & WS_VISIBLE)
        SDL_RaiseWindow(window->sdl);
}

SDL_Window* pltGetSdlWindow(pltWINDOW* window) { return IsLive(window) ? window->sdl : nullptr; }

bool pltPeekMessage(pltMSG& out)
{
    if (gQuitSignal && gLayer.started) {
        // Cleared before the close is queued, so a signal arriving in between is noted for the
        // next call. Several signals before one call give a single WM_CLOSE.
        gQuitSignal = 0;
        Queue(FocusTarget(), WM_CLOSE, 0, 0);
    }
    // SDL is polled only while the queue is empty, so messages already waiting are returned first,
    // and the rest of an event that queued several comes out on the next calls. False can also
    // mean that the event limit was reached.
    for (int taken = 0; gLayer.queue.empty(); taken++) {
        SDL_Event event;
        if (!gLayer.started || taken == kMaxEventsPerPeek || !SDL_PollEvent(&event))
            return false;
        Translate(event);
    }
    out = gLayer.queue.front();
    gLayer.queue.pop_front();
    return true;
}

void pltWaitMessage(int milliseconds)
{
    if (!gLayer.started || !gLayer.queue.empty())
        return;
    SDL_Event event;
    // The event becomes queued messages for the next pltPeekMessage; an ignored event ends the
    // wait with the queue still empty. Negative times are raised to 0 because SDL takes -1 as
    // waiting without limit.
    if (SDL_WaitEventTimeout(&event, std::max(milliseconds, 0)))
        Translate(event);
}

intptr_t pltDispatchMessage(const pltMSG& message)
{
    pltWINDOW* window = message.window;
    // The message is a copy taken off the queue, so its window may have been destroyed since
    // pltPeekMessage returned it.
    if (!IsLive(window))
        return 0;
    if (window->procedure)
        return window->procedure(window, message.message, message.wParam, message.lParam);
    return pltDefWindowProc(window, message.message, message.wParam, message.lParam);
}

intptr_t pltDefWindowProc(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message) {
    case WM_NCHITTEST: return HTCLIENT;
    case WM_SYSCOMMAND:
        if (!IsLive(window))
            return 0;
        // Windows keeps the low four bits of a system command for itself, so they are masked off:
        // 0xF022 is handled as 0xF020.
        switch (uint32_t(wParam) & 0xFFF0u) {
        case SC_MINIMIZE: pltShowWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE:
            SDL_MaximizeWindow(window->sdl);
            window->minimized = false;
            break;
        case SC_RESTORE: pltShowWindow(window, SW_RESTORE); break;
        case SC_CLOSE: Queue(window, WM_CLOSE, 0, 0); break;
        default: break;
        }
        return 0;
    // WM_CLOSE ends up here as well and does nothing: a window goes away only through
    // pltDestroyWindow or pltShutdown.
    default: return 0;
    }
}

void pltPostMessage(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // A destroyed window's message is dropped; a null window is accepted, for whoever reads the
    // queue, and pltDispatchMessage returns 0 for it.
    if (window && !IsLive(window))
        return;
    gLayer.queue.push_back(pltMSG{window, message, wParam, lParam});
}

void pltMessageBox(const char* text, const char* caption)
{
    text = text ? text : "";
    caption = caption ? caption : "";
    if (!pltIsHeadless() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0)
        return;
    // Used when headless or when SDL could not show the box, so the text is not lost.
    fprintf(stderr, "%s: %s\n", caption, text);
}

bool pltErrorBox(const char* text, const char* caption)
{
    // Tried even when headless, and nothing is printed on failure; false tells the caller to
    // report the error another way.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption ? caption : "", text ? text : "", nullptr) == 0;
}

void pltExit(int code)
{
    // _exit skips stdio's flushing, exit handlers and static destructors, so buffered output has
    // to be written here.
    fflush(nullptr);
    // Loaded once, so the hook tested is the hook called. If it returns, the process still ends.
    if (pltEXIT_HOOK hook = gExitHook.load())
        hook(code);
    _exit(code);
}

// Returns the hook that was in place, so a caller can put it back; null removes the hook.
pltEXIT_HOOK pltSetExitHook(pltEXIT_HOOK hook) { return gExitHook.exchange(hook); }
