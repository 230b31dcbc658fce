// The main window's procedure and the video mode: quit requests, hot keys,
// typed characters, tool-window messages, refused system commands, and the
// window's shape for windowed and full-screen display.
#include "tests/app/shell_test_support.h"

#include <thread>

#include "engine/app/gs_application.h"
#include "engine/app/gs_window_proc.h"

using namespace shelltest;

namespace {

// Calls the procedure directly instead of posting, so the answer comes back at once and no loop
// turn is needed.
intptr_t Send(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam = 0)
{
    return gsWindowProc(window, message, wParam, lParam);
}

// A key pressed with modifiers held, as the window layer delivers it.
intptr_t PressKey(pltWINDOW* window, uint32_t message, uint32_t key, bool alt, bool shift)
{
    // The modifiers are given in both forms, as key state that can be queried and as bits in the
    // message's lParam, and the two must agree.
    pltSetKeyState(pltVK_MENU, alt);
    pltSetKeyState(pltVK_SHIFT, shift);
    const uint32_t modifiers = (alt ? uint32_t(pltMOD_ALT) : 0u) | (shift ? uint32_t(pltMOD_SHIFT) : 0u);
    const intptr_t result = Send(window, message, key, modifiers);
    // Released again whatever was pressed, so that a held Alt or Shift does not leak into the next
    // key.
    pltSetKeyState(pltVK_MENU, false);
    pltSetKeyState(pltVK_SHIFT, false);
    return result;
}

int ReadFullScreen()
{
    // Neither 0 nor 1, so a value that was not read cannot pass for a setting. The global
    // configuration must exist before this is called.
    int value = -1;
    apConfigGetGlobal()->GetInt("Video", "VIDEO_FullScr", value);
    return value;
}

TEST_F(ShellTest, CloseMessageAndCloseCommandRequestQuit)
{
    EXPECT_EQ(Send(window, WM_CLOSE, 0), 0);
    EXPECT_TRUE(apTestState(APP_QUIT));
    // Cleared so that the next check proves the system command's own request and not the one left
    // by WM_CLOSE.
    apClearState(APP_QUIT);
    EXPECT_EQ(Send(window, WM_SYSCOMMAND, SC_CLOSE | 0x3), 0);   // low bits are ignored
    EXPECT_TRUE(apTestState(APP_QUIT));
}

TEST_F(ShellTest, AltF4EndsTheProcessWithCodeZeroEvenWithHotKeysOff)
{
    // The "threadsafe" style starts the test program anew for the child process instead of running
    // on from a bare fork, which matters once other threads exist. Only that child exits, and this
    // process goes on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    apSetState(APP_HOTKEYS_OFF);
    EXPECT_EXIT(PressKey(window, WM_SYSKEYDOWN, pltVK_F4, true, false), testing::ExitedWithCode(0), "");
}

TEST_F(ShellTest, F4WithoutAltIsIgnored)
{
    EXPECT_EQ(PressKey(window, WM_SYSKEYDOWN, pltVK_F4, false, false), 0);
    EXPECT_EQ(PressKey(window, WM_KEYDOWN, pltVK_F4, false, false), 0);
    // The exact state is compared, so neither a quit request nor any other flag may have been
    // added.
    EXPECT_EQ(apGetState(), uint32_t(APP_FOREGROUND | APP_ACTIVE));
}

TEST_F(ShellTest, HotKeysChangeNothingWhileSwitchedOff)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    EVENT_COUNT showed("sysUIShowed");
    EVENT_COUNT hidden("sysUIHidden");
    apSetState(APP_HOTKEYS_OFF);
    // State and style are recorded after the hot keys are switched off, so the comparison below
    // sees only what the four key presses did.
    const uint32_t state = apGetState();
    const uint32_t style = pltGetWindowStyle(window);

    PressKey(window, WM_SYSKEYDOWN, pltVK_RETURN, true, false);
    PressKey(window, WM_SYSKEYDOWN, pltVK_F1, true, false);
    PressKey(window, WM_KEYDOWN, pltVK_ESCAPE, false, true);
    PressKey(window, WM_KEYDOWN, pltVK_ESCAPE, false, false);

    EXPECT_EQ(apGetState(), state);
    EXPECT_EQ(ReadFullScreen(), 0);
    EXPECT_EQ(pltGetWindowStyle(window), style);
    EXPECT_EQ(showed.count + hidden.count, 0);
    EXPECT_EQ(input->flushes, 0);
}

TEST_F(ShellTest, AltEnterTogglesFullScreenWhenHotKeysAreOn)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    // The setting goes from 0 to 1 here and back to 0 on the second press, and the WS_POPUP style
    // has to follow it both times.
    PressKey(window, WM_SYSKEYDOWN, pltVK_RETURN, true, false);
    EXPECT_EQ(ReadFullScreen(), 1);
    EXPECT_TRUE(pltGetWindowStyle(window) & WS_POPUP);

    PressKey(window, WM_SYSKEYDOWN, pltVK_RETURN, true, false);
    EXPECT_EQ(ReadFullScreen(), 0);
    EXPECT_FALSE(pltGetWindowStyle(window) & WS_POPUP);

    // Without a video driver, or without Alt, nothing toggles.
    PressKey(window, WM_SYSKEYDOWN, pltVK_RETURN, false, false);
    gsVideoStop();
    PressKey(window, WM_SYSKEYDOWN, pltVK_RETURN, true, false);
    EXPECT_EQ(ReadFullScreen(), 0);
}

TEST_F(ShellTest, EscapeDiscardsBufferedInputAndShiftEscapeRunsTheOptionsEntry)
{
    EVENT_COUNT showed("sysUIShowed");
    EVENT_COUNT hidden("sysUIHidden");
    PressKey(window, WM_KEYDOWN, pltVK_ESCAPE, false, false);
    EXPECT_EQ(input->flushes, 1);
    EXPECT_EQ(showed.count + hidden.count, 0);

    PressKey(window, WM_KEYDOWN, pltVK_ESCAPE, false, true);
    EXPECT_EQ(input->flushes, 2);
    // One Shift+Escape fires both events, so the overlay is reported as shown and hidden again
    // within the single key press.
    EXPECT_EQ(showed.count, 1);
    EXPECT_EQ(hidden.count, 1);
    EXPECT_FALSE(apTestState(APP_QUIT));   // the options entry answered "go on"

    // In "freeze" mode Escape does nothing.
    gsFRAME::SetPendingMode(gsMODE_FREEZE);
    // A pending mode has no effect until it is applied. No frame runs in this test to do that, so
    // it is done by hand.
    gsFRAME::ApplyPendingMode();
    PressKey(window, WM_KEYDOWN, pltVK_ESCAPE, false, true);
    // Both counts keep their values from before the mode change: the key neither flushed the input
    // nor opened the options entry.
    EXPECT_EQ(input->flushes, 2);
    EXPECT_EQ(showed.count, 1);
}

TEST_F(ShellTest, TypedCharactersReachTheUserInterfaceOnlyWhileItTakesText)
{
    EVENT_COUNT key("onWMKey");
    EXPECT_EQ(Send(window, WM_CHAR, 'a'), 0);
    EXPECT_EQ(key.count, 0);

    uiSetTextInputActive(true);
    // The code 0x263A does not fit in one byte, so it arrives intact only if the event carries the
    // full character.
    EXPECT_EQ(Send(window, WM_CHAR, 0x263A), 0);
    ASSERT_EQ(key.count, 1);
    EXPECT_EQ(key.paramCount, 2);
    EXPECT_TRUE(key.lastIsDown);
    EXPECT_TRUE(key.lastCodeIsDword);
    EXPECT_EQ(key.lastCode, 0x263A);
}

TEST_F(ShellTest, KeymapChangeFiresItsEvent)
{
    EVENT_COUNT change("onInputLangChange");
    Send(window, WM_INPUTLANGCHANGE, 0);
    EXPECT_EQ(change.count, 1);
}

TEST_F(ShellTest, ToolWindowDataGoesToSubscribersExceptTerminatingAndSuspendedOnes)
{
    // No subscriber: still answered 1.
    EXPECT_EQ(Send(window, WM_COPYDATA, 77, 1234), 1);

    RECORDING_OBJECT listener;
    RECORDING_OBJECT terminating;
    RECORDING_OBJECT suspended;
    RECORDING_OBJECT other;
    terminating.SetFlags(iaFLAG_TERMINATING);
    suspended.SetFlags(iaFLAG_TERM_QUEUED);
    // The terminating object is added ahead of the listener, so skipping it must not end the
    // delivery to those behind it.
    for (RECORDING_OBJECT* o : {&terminating, &listener, &suspended})
        iaMANAGER::Get().GetListenerMap().Add(gsMSG_COPY_DATA, o);
    // Subscribed to a different message, this object shows that delivery goes by message id.
    iaMANAGER::Get().GetListenerMap().Add(gsMSG_RESTORED, &other);

    EXPECT_EQ(Send(window, WM_COPYDATA, 77, 1234), 1);
    ASSERT_EQ(listener.received, 1);
    EXPECT_EQ(listener.lastMessage, gsMSG_COPY_DATA);
    EXPECT_EQ(listener.lastSender, nullptr);
    EXPECT_EQ(terminating.received + suspended.received + other.received, 0);
}

// The second subscriber removes the third while the message goes out; the
// first removes itself.
RECORDING_OBJECT* gFirst = nullptr;
// The handlers below capture nothing and reach the objects through these two pointers, which must
// be set before the message is sent and point to locals of that test.
RECORDING_OBJECT* gThird = nullptr;

TEST_F(ShellTest, SubscribersRemovedWhileSendingAreSkippedAndTheRestStillReceive)
{
    RECORDING_OBJECT first;
    RECORDING_OBJECT second;
    RECORDING_OBJECT third;
    RECORDING_OBJECT fourth;
    gFirst = &first;
    gThird = &third;
    first.onMessage = [] { iaMANAGER::Get().GetListenerMap().Remove(gsMSG_COPY_DATA, gFirst); };
    second.onMessage = [] { iaMANAGER::Get().GetListenerMap().Remove(gsMSG_COPY_DATA, gThird); };
    // The order of adding matters: the second object has to get the message before the third for
    // its removal to come in time.
    for (RECORDING_OBJECT* o : {&first, &second, &third, &fourth})
        iaMANAGER::Get().GetListenerMap().Add(gsMSG_COPY_DATA, o);

    Send(window, WM_COPYDATA, 1, 2);
    EXPECT_EQ(first.received, 1);
    EXPECT_EQ(second.received, 1);
    EXPECT_EQ(third.received, 0);
    // Two entries left the list during delivery, its own predecessor among them, and the walk must
    // still reach this one.
    EXPECT_EQ(fourth.received, 1);
}

// A subscriber reads the record while it is being delivered.
gsCOPY_DATA_MESSAGE gDelivered{};
struct COPY_READER final : iaOBJECT {
    // The message's first argument is the address of the record. It is copied here so that the
    // test can look at it after the delivery has returned.
    int DefaultMessage(int32_t, intptr_t first, iaOBJECT*) override
    {
        gDelivered = *reinterpret_cast<const gsCOPY_DATA_MESSAGE*>(first);
        return 1;
    }
};

TEST_F(ShellTest, ToolWindowDataCarriesTheSenderAndTheRecord)
{
    COPY_READER reader;
    iaMANAGER::Get().GetListenerMap().Add(gsMSG_COPY_DATA, &reader);
    // The window message's wParam 77 comes out as the record's sender and its lParam 1234 as
    // copyData.
    Send(window, WM_COPYDATA, 77, 1234);
    EXPECT_EQ(gDelivered.sender, 77u);
    EXPECT_EQ(gDelivered.copyData, 1234);
}

TEST_F(ShellTest, SystemCommandsThatWouldMoveSizeOrSleepAreRefused)
{
    for (uint32_t command : {SC_SIZE, SC_MOVE, SC_MOUSEMENU, SC_KEYMENU, SC_TASKLIST, SC_SCREENSAVE, SC_HOTKEY,
                             SC_DEFAULT, SC_MONITORPOWER, SC_CONTEXTHELP}) {
        EXPECT_EQ(Send(window, WM_SYSCOMMAND, command), 0) << std::hex << command;
        EXPECT_FALSE(pltIsMinimized(window)) << std::hex << command;
    }
    EXPECT_EQ(apGetState(), uint32_t(APP_FOREGROUND | APP_ACTIVE));
    // Others take the default handling.
    Send(window, WM_SYSCOMMAND, SC_MINIMIZE);
    // This command goes through, which shows that the procedure refuses a chosen set of system
    // commands and not all of them.
    EXPECT_TRUE(pltIsMinimized(window));
}

TEST_F(ShellTest, MessagesAnsweredWithoutDefaultHandling)
{
    // For WM_ERASEBKGND a nonzero answer tells Windows that the background is dealt with, so it is
    // not erased again.
    EXPECT_EQ(Send(window, WM_ERASEBKGND, 0), 1);
    for (uint32_t message : {WM_SETFOCUS, WM_KILLFOCUS, WM_KEYUP, WM_SYSKEYUP, WM_INITMENU})
        EXPECT_EQ(Send(window, message, 0), 0) << std::hex << message;
    // Every point asked about counts as client area, so the mouse finds no border or caption to
    // drag.
    EXPECT_EQ(Send(window, WM_NCHITTEST, 0), HTCLIENT);
}

TEST_F(ShellTest, WindowedClientAreaIs640By480WithoutVideoKeys)
{
    // Without a global configuration there are no video keys to read, which leaves the built-in
    // size.
    apConfigDestroyGlobal();
    // A different size to start from, so that 640 by 480 can only come from ApplyVideoMode.
    pltMoveWindow(window, 10, 10, 300, 200);
    app->ApplyVideoMode();
    EXPECT_EQ(ClientSize(window), std::make_pair(640, 480));
    EXPECT_FALSE(pltGetWindowStyle(window) & WS_POPUP);
}

TEST_F(ShellTest, WindowedClientAreaFollowsTheVideoKeys)
{
    apConfigSetInt("Video", "VIDEO_SizeX", 800);
    apConfigSetInt("Video", "VIDEO_SizeY", 600);
    app->ApplyVideoMode();
    EXPECT_EQ(ClientSize(window), std::make_pair(800, 600));

    apConfigSetInt("Video", "VIDEO_FullScr", 1);
    app->ApplyVideoMode();
    EXPECT_TRUE(pltGetWindowStyle(window) & WS_POPUP);
    // Leaving full screen must drop the popup style and also bring back the 800 by 600 client area
    // from the size keys.
    apConfigSetInt("Video", "VIDEO_FullScr", 0);
    app->ApplyVideoMode();
    EXPECT_FALSE(pltGetWindowStyle(window) & WS_POPUP);
    EXPECT_EQ(ClientSize(window), std::make_pair(800, 600));
}

TEST_F(ShellTest, ApplyVideoModeFromAnotherThreadDoesNothing)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    // Asks for full screen, so a call that was carried out would show in the window's style as
    // well as its size.
    apConfigSetInt("Video", "VIDEO_FullScr", 1);
    pltMoveWindow(window, 10, 10, 300, 200);
    std::thread other([this] { app->ApplyVideoMode(); });
    // Joined before the checks, so that they see the window after the call has ended and do not
    // race with it.
    other.join();
    EXPECT_EQ(ClientSize(window), std::make_pair(300, 200));
    EXPECT_FALSE(pltGetWindowStyle(window) & WS_POPUP);
}

}   // namespace
