// The user input manager ("sslUserInputMng"): which input devices serve
// which local user, and every equipped user's five input contexts.
//
// On a script's request it hands the devices to the users of the user
// manager (engine/user/gs_user_mng.h): all of them to the primary user
// (SetGlobalInput), keyboard, mouse and game pads to the primary user
// (SetSingleInput), or splits them between the primary and the secondary
// user (SetSplitScreenInput). Each call first drops every user's contexts;
// then every user it equips gets the contexts "game", "ui", "cinematic",
// "debug" and "fly_camera", built over one list of device bindings from
// the user's configuration ("Controls.input"; the "game" context of a user
// sharing one keyboard takes the user's split-screen section), registered
// with the input system and kept in the user's data list under
// "input_ctx_game", "input_ctx_ui", "input_ctx_cinematic",
// "input_ctx_debug" and "input_ctx_fly_camera" as "refGSI_CONTEXT" values.
// They start inactive, "debug" apart while "IsDebugMode" is true; then
// "OnUserInputChanged" is fired. A user index outside the user list gets
// nothing: no data list could keep its contexts.
//
// A change of a user's "Controls" configuration ("gsUserConfigChanged",
// or "gsCfgVarChanged" with the section "Controls") re-selects the
// layouts of every context in that user's data list.
//
// Scripts reach the manager as the class "sslUserInputMng" with the static
// functions "SetGlobalInput()", "SetSingleInput()",
// "SetSplitScreenInput()", "GetDbgContext(): refGSI_CONTEXT" (the input
// system's "common" context), "GetUserContext(userIdx : int, key : string):
// refGSI_CONTEXT" (a user's context under its key, empty when the user has
// none) and "GetGlobalFocusDevice(): string".
//
// Main thread only.
#pragma once

#include <span>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_vector.h"
#include "engine/input/gsi_context.h"
#include "engine/ssl/ssl_obj_ref.h"

class sslUserInputMng {
public:
    sslUserInputMng(const sslUserInputMng&) = delete;
    sslUserInputMng& operator=(const sslUserInputMng&) = delete;

    // The start-up's call, once the user manager, the users' configurations
    // and the input system exist: makes the manager and runs Init unless it
    // exists already. True.
    static bool Create();
    // Deletes the manager: its events and its script object go with it.
    static void Destroy();
    // The manager, or null.
    static sslUserInputMng* Get();

    static void SetGlobalInput();
    static void SetSingleInput();
    static void SetSplitScreenInput();

    // The user's context stored under the key: a "refGSI_CONTEXT" value
    // gives its context, another value what converts into one; empty for
    // an index outside the users, a missing key or a failed conversion.
    static gsiCONTEXT::REF GetUserContext(int userIdx, dsSTRID key);

    // The input system's "common" context (the one a test or tool set
    // with SetDbgContext in its place); empty without either.
    static gsiCONTEXT::REF GetDbgContext();
    // Puts a context in the place of the "common" one for GetDbgContext (an
    // empty reference: the input system's again).
    static void SetDbgContext(const gsiCONTEXT::REF& context);

private:
    // The receiver of "gsUserConfigChanged" and "gsCfgVarChanged"; late
    // events, after the manager went, find no owner and are ignored.
    class EVENTS final : public dsEVENT_HANDLER {
    public:
        void HandleEvent(const dsEVENT* event) override;
        sslUserInputMng* owner = nullptr;
    };

    struct EVENT_ENTRY {
        dsEVENT_INDEX eventIndex;
        void (*handler)(const dsEVENT& event);
    };

    sslUserInputMng() = default;
    ~sslUserInputMng();

    // The script class and object, global input, then the events.
    void Init();
    // A user's five contexts over the bindings; `splitKey` (or null) the
    // section for the "game" context.
    static void CreateUserContexts(const char* splitKey, int userIdx, const dsVECTOR<gsiBINDING_REF>& bindings);
    static void ReleaseUserContexts(int userIdx);
    static void ReleaseAllUserContexts();
    static void HandleUserConfigChanged(const dsEVENT& event);
    static void HandleCfgVarChanged(const dsEVENT& event);
    static void FireInputChanged();
    // The events the manager receives with their handlers, shared by every
    // manager and built once.
    static std::span<const EVENT_ENTRY> EventTable();

    EVENTS m_events;
    sslOBJ_REF m_object;
    sslCLASS_REF m_class;
};
