// The gravity link's controller operators (registry "ctrl_triggers"):
//
//   event_body_ho       (under "event") with a valid wall target: a wall
//                       hideout made on the target's place and its mover,
//                       then the operator's events sent to the body (context
//                       item "body") with the mover (a dsSHARED_PTR<hoMOVER>*)
//   gvl_highlight       (under "base") "highlightType": "edge_on" (the wall
//                       target's edge highlighted for the weapon's user at
//                       "edgeHighlightPriority"), "edge_off", "gravlink_on",
//                       "gravlink_off" (the target's highlight, mode 2, kept
//                       in the context variable "highlight_target"),
//                       "manipulator_on", "manipulator_off" (mode 3,
//                       "transparent_target"); default "gravlink_off"
//   gvl_flags           (under "flags") the flags list, plus by the energy of
//                       the weapon in "wpn_prop": "wpn_empty_clip" below 1,
//                       "disable_gvl_reload" when full, "gvl_no_energy" at 0
//   ssl_ui              (under "ssl") below
//   gvl_target_ho_hint  (under "hint_base") "hintExit" for a wall target on
//                       exit geometry, "hintJump" for another; no hint
//                       without a wall target
//
// Highlights go through the object highlight registry (gs_highlight.h):
// the side is 1 for the first local player, 2 for the second, 0 otherwise;
// AI characters and entities without a gravity property are never
// highlighted. A switch from one object to another turns the old one off
// first; the same object again changes nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/fsm/ctrl_triggers.h"
#include "engine/fsm/use_hint.h"

class entHIT_INFO;

enum class gvlHIGHLIGHT_TYPE : uint8_t {
    EDGE_ON = 0,
    EDGE_OFF = 1,
    GRAVLINK_ON = 2,
    GRAVLINK_OFF = 3,
    MANIPULATOR_ON = 4,
    MANIPULATOR_OFF = 5,
};

// The highlight of the hit's object (mode 2 the gravity link's, 3 the
// manipulator's) on or off; false when the hit may not be highlighted.
bool gvlHighlightObject(const entHIT_INFO& hit, uint32_t mode, bool on);

class gvlTRIG_EVENT_BODY_HO : public ctrlTRIG_EVENT {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class gvlTRIG_HIGHLIGHT : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    gvlHIGHLIGHT_TYPE type = gvlHIGHLIGHT_TYPE::GRAVLINK_OFF;
    int32_t priority = -1;
};

class gvlTRIG_FLAGS : public ctrlTRIG_FLAGS {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class gvlTRIG_TARGET_HO_HINT : public ctrlTRIG_HINT_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    void GetHint(useHINT& out, ctrlCONTEXT& context) override;

    useHINT hintJump;
    useHINT hintExit;
};

// "ssl_ui" (under "ssl"): "paramsName" names a context variable holding a
// parameter list; when its "needUpdate" is true, that becomes false and the
// script function is called with a copy of the list. False otherwise.
class gvlTRIG_SSL_UI : public ctrlTRIG_SSL {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    dsSTRID paramsName;
};

// Registers the five; true when there is no trigger registry, false when
// one could not be registered.
bool gvlRegisterOperators();
