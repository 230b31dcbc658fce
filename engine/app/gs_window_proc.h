// The main window's procedure: every message the game's window handles.
//
// gsWindowProc is installed with the main window (gsAPPLICATION::
// CreateMainWindow). What it does, by message:
//   close and the close command        set APP_QUIT
//   activation (WM_ACTIVATEAPP)        set APP_ACTIVE and acquire the input
//                                      devices, or clear it and set
//                                      APP_LEFT_TO_OTHER_APP; OnLoopTurn then
//                                      minimises or restores
//   WM_ACTIVATE                        acquire the input devices
//   Alt+F4                             end the process at once, exit code 0
//   Alt+Enter, Alt+F1, Shift+Esc       developer hot keys, ignored while
//                                      APP_HOTKEYS_OFF is set; Esc (hot keys
//                                      on, mode "freeze" off) discards the
//                                      devices' buffered input
//   WM_CHAR                            "onWMKey" {isDown, wcharCode} while the
//                                      UI takes text input
//   WM_INPUTLANGCHANGE                 "onInputLangChange"
//   WM_COPYDATA                        actor message 1043 to its subscribers
//   border and minimise-button hits    answered as client-area hits
//   moving, sizing, system menu, screen saver, monitor power-down
//                                      refused
// Whether Alt or Shift is held is asked of the window layer at the time of
// the message (pltIsKeyDown).
//
// The engine events the shell fires are registered on first use and their
// indices kept.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/plt_window.h"

class dsPARAM_LIST_VIEW;

intptr_t gsWindowProc(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The engine events of the shell.
enum gsSHELL_EVENT {
    gsEVENT_UI_SHOWED,           // "sysUIShowed"
    gsEVENT_UI_HIDDEN,           // "sysUIHidden"
    gsEVENT_INPUT_LANG_CHANGE,   // "onInputLangChange"
    gsEVENT_WM_KEY,              // "onWMKey"
    gsEVENT_COUNT
};

// The event's index, registered on first use; -1 while the event manager
// cannot register it.
int32_t gsShellEventIndex(gsSHELL_EVENT event);
// Fires the event with the parameters (null: none); false when it could not.
bool gsFireShellEvent(gsSHELL_EVENT event, const dsPARAM_LIST_VIEW* params = nullptr);

// Actor messages the shell sends.
enum : int32_t {
    gsMSG_RESTORED = 1037,    // the game came back from a minimise; (0, 0)
    gsMSG_COPY_DATA = 1043,   // WM_COPYDATA; (gsCOPY_DATA_MESSAGE*, 0)
};

// The first argument of gsMSG_COPY_DATA: the message's two words.
struct gsCOPY_DATA_MESSAGE {
    uintptr_t sender;    // wParam: the sending window
    intptr_t copyData;   // lParam: the copy-data record
};

// Sends an actor message to every managed object subscribed to it in the
// actor manager's message-subscription map, skipping objects that are
// terminating or registered as suspended.
void gsSendToSubscribers(int32_t messageId, intptr_t first, intptr_t second);

// Applies the accessibility-key settings saved at window creation. There are
// no such system settings here: nothing happens.
void AllowAccessibilityKeys(bool allow);
