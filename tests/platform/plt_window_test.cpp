/*
 * Drives the window layer by pushing SDL events or calling its functions, then comparing the
 * messages that come out of its queue. Peeking translates SDL events into messages and updates the
 * key state on the way, while dispatching hands a taken message to its window's procedure. The
 * fixture empties the queue around each test and destroys the windows made through it, since SDL,
 * the queue and the key state outlive a single test. Tests that create a visible window first
 * drain its activation messages, unless those are what they check.
 */
#include "platform/plt_window.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/plt_keyboard.h"

namespace {

// Includes WS_VISIBLE, so creating a window with it counts as its first showing and posts the
// activation.
constexpr uint32_t kWindowed = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;

// A message without its window, so expected lists can be written as plain values; DrainFor checks
// the window separately.
struct SEEN {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const SEEN&) const = default;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of SEEN. Without it
// a failed comparison would print raw bytes.
void PrintTo(const SEEN& seen, std::ostream* out)
{
    *out << "{0x" << std::hex << seen.message << ", 0x" << seen.wParam << ", 0x" << seen.lParam << "}";
}

// SDL starts once per process (the layer keeps it started); each test
// creates its own windows and leaves no message or window behind.
class WindowLayer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pltInit(true));
        Drain();
    }
    void TearDown() override
    {
        // A test that destroys a window itself takes it off the list as well. The drain comes
        // after, so that events caused by the destruction do not reach the next test.
        for (pltWINDOW* window : windows)
            pltDestroyWindow(window);
        Drain();
        // Some tests push a key press with no release, and the state would otherwise carry over.
        pltClearKeyState();
    }
    pltWINDOW* Create(uint32_t style = kWindowed, pltWNDPROC procedure = nullptr)
    {
        pltWINDOW* window = pltCreateWindow("test", 0, 0, 640, 480, style, procedure);
        EXPECT_NE(window, nullptr);
        // EXPECT is used above because ASSERT needs a function returning void.
        windows.push_back(window);
        return window;
    }
    // Every waiting message, with the window each went to. Draining to the
    // end also ends SDL's round, so events pushed next are seen at once.
    std::vector<pltMSG> Drain()
    {
        std::vector<pltMSG> all;
        pltMSG message;
        while (pltPeekMessage(message))
            all.push_back(message);
        return all;
    }
    // Empties the queue for all windows, not just this one, and reports a failure for each message
    // that went elsewhere.
    std::vector<SEEN> DrainFor(pltWINDOW* window)
    {
        std::vector<SEEN> seen;
        for (const pltMSG& message : Drain()) {
            EXPECT_EQ(message.window, window) << "message 0x" << std::hex << message.message;
            seen.push_back(SEEN{message.message, message.wParam, message.lParam});
        }
        return seen;
    }
    // The windows still to be destroyed in TearDown.
    std::vector<pltWINDOW*> windows;
};

uint32_t SdlId(pltWINDOW* window) { return SDL_GetWindowID(pltGetSdlWindow(window)); }

// Takes a copy because SDL_PushEvent wants a non-const pointer. It returns 1 when the event was
// queued, 0 when a filter dropped it and a negative value on error, so only 1 will do. A failure
// ends this helper, not the calling test.
void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event WindowEvent(pltWINDOW* window, SDL_WindowEventID id)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SdlId(window);
    event.window.event = uint8_t(id);
    return event;
}

// A windowId of 0 names no window, which sends the key to the focus window. The modifiers are
// those in force after the event, so releasing the last Alt key passes 0.
SDL_Event Key(SDL_EventType type, SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers, uint32_t windowId = 0)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = windowId;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event Text(const char* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event starts zeroed and the last byte is never written, so the text stays terminated;
    // anything longer is cut.
    strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
}

SDL_Event OfType(SDL_EventType type)
{
    SDL_Event event{};
    event.type = type;
    return event;
}

TEST_F(WindowLayer, RunsHeadlessInTests)
{
    EXPECT_TRUE(pltIsHeadless());
    int width = 0, height = 0;
    pltGetScreenSize(width, height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
}

// The dummy driver reports no focus, so the first showing activates the
// window; later showings do not activate it again.
TEST_F(WindowLayer, FirstShowingPostsTheActivation)
{
    // The application message comes before the window message, and the tests compare them in this
    // order.
    const std::vector<SEEN> activation{{WM_ACTIVATEAPP, 1, 0}, {WM_ACTIVATE, WA_ACTIVE, 0}};

    pltWINDOW* visible = Create(kWindowed);
    EXPECT_EQ(DrainFor(visible), activation);
    pltShowWindow(visible, SW_SHOW);
    pltShowWindow(visible, SW_RESTORE);
    EXPECT_TRUE(Drain().empty());

    pltWINDOW* hidden = Create(WS_CAPTION | WS_SYSMENU);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(pltGetWindowStyle(hidden) & WS_VISIBLE, 0u);
    // Minimising a hidden window is not a showing: it posts nothing and must not use up the one
    // activation, which the SW_SHOW below still has to deliver.
    pltShowWindow(hidden, SW_MINIMIZE);
    EXPECT_TRUE(Drain().empty());
    pltShowWindow(hidden, SW_SHOW);
    EXPECT_EQ(DrainFor(hidden), activation);
    EXPECT_NE(pltGetWindowStyle(hidden) & WS_VISIBLE, 0u);
}

TEST_F(WindowLayer, TranslatesSdlEventsIntoWindowMessages)
{
    pltWINDOW* window = Create();
    Drain();
    const uint32_t id = SdlId(window);
    struct CASE {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<SEEN> expected;
    };
    // Key messages carry the modifiers in lParam, and WM_CHAR carries 0. Releasing Alt arrives
    // with no modifiers and is still WM_SYSKEYUP, so the key itself counts too. Escape and
    // Backspace get their WM_CHAR from the key press, because SDL sends no text event for them;
    // the letter A gets none, since its character would come as text. Alt+F4 yields only its key
    // messages here, without a WM_CLOSE.
    const CASE cases[] = {
        {"quit", {OfType(SDL_QUIT)}, {{WM_CLOSE, 0, 0}}},
        {"window close", {WindowEvent(window, SDL_WINDOWEVENT_CLOSE)}, {{WM_CLOSE, 0, 0}}},
        {"focus gained",
         {WindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED)},
         {{WM_ACTIVATEAPP, 1, 0}, {WM_ACTIVATE, WA_ACTIVE, 0}}},
        {"focus lost",
         {WindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST)},
         {{WM_ACTIVATEAPP, 0, 0}, {WM_ACTIVATE, WA_INACTIVE, 0}}},
        {"Alt+F4",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, id),
          Key(SDL_KEYUP, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, id)},
         {{WM_SYSKEYDOWN, pltVK_F4, pltMOD_ALT}, {WM_SYSKEYUP, pltVK_F4, pltMOD_ALT}}},
        {"the Alt key itself",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT), Key(SDL_KEYUP, SDL_SCANCODE_RALT, SDLK_RALT, 0)},
         {{WM_SYSKEYDOWN, pltVK_MENU, pltMOD_ALT}, {WM_SYSKEYUP, pltVK_MENU, 0}}},
        {"Alt+Enter types nothing",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)},
         {{WM_SYSKEYDOWN, pltVK_RETURN, pltMOD_ALT}}},
        {"Ctrl+Alt is no system key",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_E, SDLK_e, KMOD_LCTRL | KMOD_LALT)},
         {{WM_KEYDOWN, 'E', pltMOD_CTRL | pltMOD_ALT}}},
        {"Shift+letter, then release",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_RSHIFT), Key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, 0)},
         {{WM_KEYDOWN, 'A', pltMOD_SHIFT}, {WM_KEYUP, 'A', 0}}},
        {"keycode only",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN, SDLK_ESCAPE, KMOD_LSHIFT)},
         {{WM_KEYDOWN, pltVK_ESCAPE, pltMOD_SHIFT}, {WM_CHAR, 0x1B, 0}}},
        {"Backspace types its character",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0)},
         {{WM_KEYDOWN, pltVK_BACK, 0}, {WM_CHAR, 0x08, 0}}},
        {"unknown key", {Key(SDL_KEYDOWN, SDL_SCANCODE_MUTE, SDLK_MUTE, 0)}, {}},
        {"text, one WM_CHAR per code point",
         {Text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")},
         {{WM_CHAR, 'a', 0}, {WM_CHAR, 0xE9, 0}, {WM_CHAR, 0x20AC, 0}, {WM_CHAR, 0x1F600, 0}}},
        {"malformed text", {Text("x\xFFy")}, {{WM_CHAR, 'x', 0}, {WM_CHAR, 0xFFFD, 0}, {WM_CHAR, 'y', 0}}},
        {"keymap change", {OfType(SDL_KEYMAPCHANGED)}, {{WM_INPUTLANGCHANGE, 0, 0}}},
        {"mouse motion is left to others", {OfType(SDL_MOUSEMOTION)}, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        for (const SDL_Event& event : c.events)
            Push(event);
        // Draining after each row keeps its messages out of the next one. Rows may leave keys
        // held, which does not matter here because the modifiers come from each event.
        EXPECT_EQ(DrainFor(window), c.expected);
    }
}

TEST_F(WindowLayer, EventsNamingNoWindowGoToTheFocusWindow)
{
    pltWINDOW* first = Create();
    pltWINDOW* second = Create();
    Drain();
    // Focus is set explicitly, so the quit and the B key, which name no window, must go to second,
    // while the C key names first and ignores the focus.
    pltSetFocus(second);
    Push(OfType(SDL_QUIT));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, 0));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_C, SDLK_c, 0, SdlId(first)));
    std::vector<pltMSG> seen = Drain();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].window, second);
    EXPECT_EQ(seen[0].message, WM_CLOSE);
    EXPECT_EQ(seen[1].window, second);
    EXPECT_EQ(seen[2].window, first);

    // With the focus window gone, the remaining window has to take over events that name none.
    pltDestroyWindow(second);
    windows.pop_back();
    Push(OfType(SDL_QUIT));
    seen = Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, first);

    // With no window left there is nobody to receive an event, so it is dropped and does not wait
    // for a later window.
    pltDestroyWindow(first);
    windows.clear();
    Push(OfType(SDL_QUIT));
    Push(Text("z"));
    EXPECT_TRUE(Drain().empty());
}

// The key state follows the translated events, so the procedure sees the
// keys held as of the messages it handles.
TEST_F(WindowLayer, KeyStateFollowsTranslatedEvents)
{
    pltWINDOW* window = Create();
    Drain();
    // No Alt press is pushed: pltVK_MENU goes down because the F4 event carries KMOD_LALT. The
    // release below carries no modifiers and so lets Alt go too.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT));
    Drain();
    EXPECT_TRUE(pltIsKeyDown(pltVK_F4));
    EXPECT_TRUE(pltIsKeyDown(pltVK_MENU));
    EXPECT_FALSE(pltIsKeyDown(pltVK_SHIFT));

    Push(Key(SDL_KEYUP, SDL_SCANCODE_F4, SDLK_F4, 0));
    Drain();
    EXPECT_FALSE(pltIsKeyDown(pltVK_F4));
    EXPECT_FALSE(pltIsKeyDown(pltVK_MENU));

    // Releasing one Shift while the other is held keeps Shift down.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_LSHIFT | KMOD_RSHIFT));
    // The event still carries KMOD_RSHIFT, and that decides the shared Shift key, not the fact
    // that a Shift key was released.
    Push(Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_RSHIFT));
    Drain();
    EXPECT_TRUE(pltIsKeyDown(pltVK_SHIFT));

    // Releases while another program has the focus never arrive.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w, 0));
    // No release of W is pushed, so only the focus loss can clear it.
    Push(WindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST));
    Drain();
    EXPECT_FALSE(pltIsKeyDown('W'));
    EXPECT_FALSE(pltIsKeyDown(pltVK_SHIFT));

    // Sets the state directly, with no event and no message involved.
    pltSetKeyState(pltVK_ESCAPE, true);
    EXPECT_TRUE(pltIsKeyDown(pltVK_ESCAPE));
    pltSetKeyState(pltVK_ESCAPE, false);
    EXPECT_FALSE(pltIsKeyDown(pltVK_ESCAPE));
    // A code outside the range of virtual keys reads as not pressed.
    EXPECT_FALSE(pltIsKeyDown(0x1000));
}

// Shared with the tests because the procedure has no parameter for test data. The values last
// beyond one test, so each test that reads gReceived clears it first.
intptr_t gResult;
std::vector<pltMSG> gReceived;

intptr_t RecordWindowMessage(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    gReceived.push_back(pltMSG{window, message, wParam, lParam});
    return gResult;
}

TEST_F(WindowLayer, DispatchCallsTheWindowsProcedure)
{
    gReceived.clear();
    // A value the default handling would not give, so getting 42 back shows that dispatch returns
    // the procedure's own result.
    gResult = 42;
    pltWINDOW* window = Create(kWindowed, RecordWindowMessage);
    pltPostMessage(window, WM_CHAR, 0x263A, 7);
    // Taking messages does not call the procedure; gReceived fills only in the dispatch loop
    // below.
    std::vector<pltMSG> messages = Drain();
    ASSERT_EQ(messages.size(), 3u);   // the activation, then the posted one
    for (const pltMSG& message : messages)
        EXPECT_EQ(pltDispatchMessage(message), 42);
    ASSERT_EQ(gReceived.size(), 3u);
    EXPECT_EQ(gReceived[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(gReceived[1].message, WM_ACTIVATE);
    EXPECT_EQ(gReceived[2].window, window);
    EXPECT_EQ(gReceived[2].message, WM_CHAR);
    EXPECT_EQ(gReceived[2].wParam, 0x263Au);
    EXPECT_EQ(gReceived[2].lParam, 7);

    // Without a procedure the default handling answers.
    pltWINDOW* plain = Create(0);
    // Here the default handling answers HTCLIENT, whereas a message with no window has nobody to
    // answer for it and gives 0.
    EXPECT_EQ(pltDispatchMessage(pltMSG{plain, WM_NCHITTEST, 0, 0}), HTCLIENT);
    EXPECT_EQ(pltDispatchMessage(pltMSG{nullptr, WM_NCHITTEST, 0, 0}), 0);
}

// A window's messages go with it: none is delivered to a destroyed window,
// whether still queued or already taken.
TEST_F(WindowLayer, DestroyedWindowsGetNoMessages)
{
    gReceived.clear();
    // Style 0 is not visible, so no activation messages mix with the posted ones.
    pltWINDOW* keep = Create(0, RecordWindowMessage);
    pltWINDOW* gone = Create(0, RecordWindowMessage);
    pltPostMessage(gone, WM_CLOSE, 0, 0);
    pltPostMessage(keep, WM_KEYDOWN, 'K', 0);
    pltPostMessage(gone, WM_CHAR, 'x', 0);
    pltMSG taken;
    // Takes the first message out of the queue before its window dies, leaving one message for
    // keep and another for gone behind it.
    ASSERT_TRUE(pltPeekMessage(taken));
    EXPECT_EQ(taken.window, gone);

    pltDestroyWindow(gone);
    windows.pop_back();
    // Destroying the window could only purge the queue, not this copy, so dispatch itself has to
    // notice that the window no longer exists.
    EXPECT_EQ(pltDispatchMessage(taken), 0);
    EXPECT_TRUE(gReceived.empty());
    pltPostMessage(gone, WM_CLOSE, 0, 0);   // dropped
    // Only the messages of gone are removed; the one for keep, queued between them, stays.
    EXPECT_EQ(DrainFor(keep), (std::vector<SEEN>{{WM_KEYDOWN, 'K', 0}}));
    // A destroyed window's pointer may still be passed in: queries answer null or 0, and showing
    // or destroying it again has no effect.
    EXPECT_EQ(pltGetSdlWindow(gone), nullptr);
    EXPECT_EQ(pltGetWindowStyle(gone), 0u);
    pltShowWindow(gone, SW_SHOW);   // ignored
    pltDestroyWindow(gone);
}

TEST_F(WindowLayer, DefaultHandling)
{
    pltWINDOW* window = Create();
    Drain();
    EXPECT_EQ(pltDefWindowProc(window, WM_NCHITTEST, 0, 0), HTCLIENT);
    // By default WM_CLOSE only returns 0: nothing is posted and the window stays usable for the
    // rest of the test.
    EXPECT_EQ(pltDefWindowProc(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(pltDefWindowProc(window, WM_KEYDOWN, pltVK_F4, 0), 0);
    EXPECT_TRUE(Drain().empty());

    // The command is the word with its low four bits cleared.
    EXPECT_EQ(pltDefWindowProc(window, WM_SYSCOMMAND, SC_CLOSE | 0x3, 0), 0);
    EXPECT_EQ(DrainFor(window), (std::vector<SEEN>{{WM_CLOSE, 0, 0}}));

    // The minimised state changes within the call, so it is checked without draining first.
    EXPECT_EQ(pltDefWindowProc(window, WM_SYSCOMMAND, SC_MINIMIZE, 0), 0);
    EXPECT_TRUE(pltIsMinimized(window));
    EXPECT_EQ(pltDefWindowProc(window, WM_SYSCOMMAND, SC_RESTORE, 0), 0);
    EXPECT_FALSE(pltIsMinimized(window));
    // The screen saver command is swallowed: the result is 0 and no message follows.
    EXPECT_EQ(pltDefWindowProc(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_TRUE(Drain().empty());

    // The desktop minimising and restoring the window is seen too.
    Push(WindowEvent(window, SDL_WINDOWEVENT_MINIMIZED));
    // Unlike the commands above, these events take effect only when the queue is read.
    Drain();
    EXPECT_TRUE(pltIsMinimized(window));
    Push(WindowEvent(window, SDL_WINDOWEVENT_RESTORED));
    Drain();
    EXPECT_FALSE(pltIsMinimized(window));
}

// WS_POPUP fills the screen; the windowed style gets back a window whose
// client size is what pltMoveWindow asked for, since pltAdjustWindowRect
// adds nothing.
TEST_F(WindowLayer, StylesSwitchBetweenFullScreenAndWindowed)
{
    pltWINDOW* window = Create(kWindowed);
    EXPECT_EQ(pltGetWindowStyle(window), kWindowed);
    int screenWidth = 0, screenHeight = 0;
    pltGetScreenSize(screenWidth, screenHeight);

    pltSetWindowStyle(window, WS_POPUP | WS_CAPTION | WS_SYSMENU);
    pltMoveWindow(window, 0, 0, screenWidth, screenHeight);
    // The style set above lacks WS_VISIBLE, yet it is reported, because the window was already
    // showing.
    EXPECT_EQ(pltGetWindowStyle(window), WS_POPUP | kWindowed);
    pltRECT full = pltGetWindowRect(window);
    EXPECT_EQ(full.right - full.left, screenWidth);
    EXPECT_EQ(full.bottom - full.top, screenHeight);

    pltSetWindowStyle(window, kWindowed);
    EXPECT_EQ(pltGetWindowStyle(window), kWindowed);
    pltRECT client{0, 0, 800, 600};
    pltRECT outer = pltAdjustWindowRect(client, kWindowed);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 800);
    EXPECT_EQ(outer.bottom, 600);
    // Right and bottom are position plus size: 30 + 800 = 830 and 40 + 600 = 640. The client
    // rectangle further down starts at 0 wherever the window stands.
    pltMoveWindow(window, 30, 40, outer.right - outer.left, outer.bottom - outer.top);
    pltRECT placed = pltGetWindowRect(window);
    EXPECT_EQ(placed.left, 30);
    EXPECT_EQ(placed.top, 40);
    EXPECT_EQ(placed.right, 830);
    EXPECT_EQ(placed.bottom, 640);
    pltRECT inside = pltGetClientRect(window);
    EXPECT_EQ(inside.left, 0);
    EXPECT_EQ(inside.right, 800);
    EXPECT_EQ(inside.bottom, 600);

    // The style word never changes visibility; showing does.
    pltSetWindowStyle(window, WS_CAPTION);
    EXPECT_EQ(pltGetWindowStyle(window), WS_CAPTION | WS_VISIBLE);
    pltShowWindow(window, SW_HIDE);
    EXPECT_EQ(pltGetWindowStyle(window), WS_CAPTION);
}

TEST_F(WindowLayer, WaitingQueuesTheEventThatEndsTheWait)
{
    pltWINDOW* window = Create();
    Drain();
    pltWaitMessage(0);
    pltWaitMessage(-1);   // counts as 0: returns at once
    EXPECT_TRUE(Drain().empty());

    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE, 0));
    // The long timeout turns a missed event into an obvious stall. The first wait finds the SDL
    // event and queues its message, and the second returns because of that message. The key must
    // still come out once, not twice.
    pltWaitMessage(60000);   // an event is waiting: no wait
    pltWaitMessage(60000);   // a message is queued: no wait
    EXPECT_EQ(DrainFor(window), (std::vector<SEEN>{{WM_KEYDOWN, pltVK_SPACE, 0}}));
}

TEST_F(WindowLayer, MessageBoxWritesToStderrWhenHeadless)
{
    testing::internal::CaptureStderr();
    pltMessageBox("Not enough disk space.", "Torvexion");
    // Null text and null title count as empty, which leaves just the separator and the line end.
    pltMessageBox(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Torvexion: Not enough disk space.\n: \n");
}

}   // namespace
