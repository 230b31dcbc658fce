#include "engine/app/gs_window_proc.h"

#include "engine/actor/ia_manager.h"
#include "engine/app/gs_frame.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/inp_input.h"
#include "engine/render/gs_video.h"
#include "engine/ui/ui_text_input.h"
#include "engine/video/vid_driver.h"

namespace {

const dsEVENT_INDEX gEventIndices[gsEVENT_COUNT] = {dsEVENT_INDEX("sysUIShowed"), dsEVENT_INDEX("sysUIHidden"),
                                                    dsEVENT_INDEX("onInputLangChange"), dsEVENT_INDEX("onWMKey")};

void AcquireInput()
{
    if (inpINPUT* devices = gsiGetInputDevices())
        devices->SetAcquired(true);
}

void FlushInput()
{
    if (inpINPUT* devices = gsiGetInputDevices())
        devices->FlushBuffers();
}

// Whether a window of this thread is one of the development tools, so that
// switching to it keeps the game active. Other programs' windows cannot be
// enumerated here: every deactivation is towards another program.
bool IsDevToolWindow(intptr_t) { return false; }

void OnActivateApp(bool active, intptr_t otherThread)
{
    if (active) {
        apSetState(APP_ACTIVE);
        AcquireInput();
        return;
    }
    if (!IsDevToolWindow(otherThread)) {
        apClearState(APP_ACTIVE);
        apSetState(APP_LEFT_TO_OTHER_APP);
    }
}

void OnSysKeyDown(uint32_t key)
{
    const bool alt = pltIsKeyDown(pltVK_MENU);
    if (key == pltVK_F4 && alt)
        pltExit(0);
    if (apTestState(APP_HOTKEYS_OFF))
        return;
    if (key == pltVK_RETURN && alt && vidGetDriver())
        gsVideoSetMode(gsVIDEO_APPLY_TOGGLE);
    // Alt+F1 brings the engine's console tool to the front; other programs'
    // windows cannot be switched to here, so it does nothing.
}

void OnKeyDown(uint32_t key)
{
    if (key != pltVK_ESCAPE || apTestState(APP_HOTKEYS_OFF) || gsFRAME::TestMode(gsMODE_FREEZE))
        return;
    if (pltIsKeyDown(pltVK_SHIFT)) {
        gsFireShellEvent(gsEVENT_UI_SHOWED);
        if (gsVideoRunSettingsDialog() == 0)
            apSetState(APP_QUIT);
        gsFireShellEvent(gsEVENT_UI_HIDDEN);
    }
    FlushInput();
}

void OnChar(uintptr_t code)
{
    if (!uiIsTextInputActive())
        return;
    dsFIXED_PARAM_LIST<2> params;
    params.Add(dsSTRID("isDown"), dsDATA(true));
    const uint32_t character = static_cast<uint32_t>(code);
    if (dsDATA* value = params.Append(dsSTRID("wcharCode")))
        value->AssignTyped(&dsGetDwordType(), &character);
    gsFireShellEvent(gsEVENT_WM_KEY, &params);
}

intptr_t OnSysCommand(pltWINDOW* window, uintptr_t wParam, intptr_t lParam)
{
    switch (static_cast<uint32_t>(wParam) & ~0xFu) {
    case SC_CLOSE: apSetState(APP_QUIT); return 0;
    case SC_SIZE:
    case SC_MOVE:
    case SC_MOUSEMENU:
    case SC_KEYMENU:
    case SC_TASKLIST:
    case SC_SCREENSAVE:
    case SC_HOTKEY:
    case SC_DEFAULT:
    case SC_MONITORPOWER:
    case SC_CONTEXTHELP: return 0;
    default: return pltDefWindowProc(window, WM_SYSCOMMAND, wParam, lParam);
    }
}

}   // namespace

int32_t gsShellEventIndex(gsSHELL_EVENT event)
{
    if (event < 0 || event >= gsEVENT_COUNT)
        return -1;
    return gEventIndices[event].Get();
}

bool gsFireShellEvent(gsSHELL_EVENT event, const dsPARAM_LIST_VIEW* params)
{
    const int32_t index = gsShellEventIndex(event);
    return index >= 0 && dsEVENT_MGR::FireEvent(index, params);
}

void gsSendToSubscribers(int32_t messageId, intptr_t first, intptr_t second)
{
    // The listener map lets handlers subscribe and unsubscribe while the
    // message goes out: the subscribers of the moment receive it once each,
    // unless they have been unsubscribed by the time their turn comes.
    iaMANAGER::Get().NotifyListeners(messageId, first, reinterpret_cast<iaOBJECT*>(second));
}

void AllowAccessibilityKeys(bool) {}

intptr_t gsWindowProc(pltWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_ACTIVATE: AcquireInput(); return pltDefWindowProc(window, message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return 0;
    case WM_CLOSE: apSetState(APP_QUIT); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_ACTIVATEAPP: OnActivateApp(wParam != 0, lParam); return 0;
    case WM_COPYDATA: {
        gsCOPY_DATA_MESSAGE copy{wParam, lParam};
        gsSendToSubscribers(gsMSG_COPY_DATA, reinterpret_cast<intptr_t>(&copy), 0);
        return 1;
    }
    case WM_INPUTLANGCHANGE:
        gsFireShellEvent(gsEVENT_INPUT_LANG_CHANGE);
        return pltDefWindowProc(window, message, wParam, lParam);
    case WM_NCHITTEST: {
        // Borders and the minimise button answer as the client area, so the
        // window cannot be sized or minimised with the mouse.
        const intptr_t hit = pltDefWindowProc(window, message, wParam, lParam);
        if (hit == HTSIZE || hit == HTMINBUTTON || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT))
            return HTCLIENT;
        return hit;
    }
    case WM_KEYDOWN: OnKeyDown(static_cast<uint32_t>(wParam)); return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: return 0;
    case WM_CHAR: OnChar(wParam); return 0;
    case WM_SYSKEYDOWN: OnSysKeyDown(static_cast<uint32_t>(wParam)); return 0;
    case WM_SYSCOMMAND: return OnSysCommand(window, wParam, lParam);
    case WM_INITMENU: return 0;
    default: return pltDefWindowProc(window, message, wParam, lParam);
    }
}
