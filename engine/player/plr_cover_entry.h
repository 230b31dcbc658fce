// The player's cover controller and cover entry.
//
// "plr_ctrl_ho" (plrCTRL_HO, a plain controller with a kind mask of its own)
// runs the cover use actions; its two hooks, OfferEdgeHighlight and
// WithdrawEdgeHighlight, do nothing here (the cover code's controllers hand
// them to the hideout system, which keeps the highlighted edge).
//
// The entry actions (use actions, "use_action_base"): "ho_enter" (and
// "ho_event", the same class under its own name), "ho_enter_floor" and
// "ho_enter_from_locator". Each finds an entry candidate (FindEntryCandidate):
// from the use position (plrUSE_POSITION: "usePosition" "player" (the user
// instance and its camera), "locator" (the locator "infoLocator" keeps under
// the action's name, a scene instance of that name) or "any"), an entry query
// (hoENTRY_QUERY) with "enterDist" (values not above 0 keep the query's),
// "rayDivergence" (45), "maxDirDiff" (90) and, unless the user is in wall
// cover ("wln": query flag 0x200, input ignored) or at a locator, a search
// ray from 0.5 above the user along the input (longer than 0.1) or the
// camera's forward, flattened; "fromSprint" (mode 7) refuses input beyond 45
// degrees of the facing, otherwise the hideout system's entry angles decide.
// CanUse raises "ho_enter_hint_active" when a candidate exists (and offers
// it for highlighting at "edgeHighlightPriority", when not 0); Apply takes
// the candidate's cover user, chooses its side (the edge end nearer than 0.5
// when only one is, else the side the camera looks from), moves its target
// to that end within "cornerDragDist", sends the user's machine
// "hideout__enter" with a hoHANDLE_LIST of the cover user and fires
// "OnEnterHO" with "user" and "hideout" (the edge object's name).
// "ho_enter_floor" also needs a use processor that is not in use (one
// using a smart object refuses; none counts as idle), the candidate's
// acceptance (AcceptCandidate) and its free-space test (0.2, 0.5, 0.3); it
// raises "ho_enter_evaled" and "disable_roll" and shows "nameHintHi" or
// "nameHintLo" by the candidate's height. "ho_enter_from_locator" never
// starts by itself.
//
// The triggers "trg_ho_set_locator" (stores the event's "typeLocator" ->
// "nameLocator" in "infoLocator") and "trg_ho_enter_by_locator" (enters at
// the named locator, or 0.2 ahead of the user without a name).
//
// Missing items, locators or candidates make every operation answer false
// or do nothing; nothing is reported.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/ds/ds_strid.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/use_action.h"
#include "engine/m3d/m3d_matrix.h"

class ctrlCONTEXT;
class hoCANDIDATE;
struct useUSER;

class plrCTRL_HO_DESC : public ctrlPLAIN_DESC {
public:
    // The mask of "plr_ctrl_ho".
    const dsCLASS_MASK& GetClassMask() const override;

    static dsCLASS_MASK s_classMask;
};

class plrCTRL_HO : public ctrlPLAIN {
public:
    // Both do nothing here; they answer true.
    virtual bool OfferEdgeHighlight(const hoCANDIDATE* candidate, int32_t priority, const ctrlDESC* action);
    virtual bool WithdrawEdgeHighlight(const ctrlDESC* action);

    int32_t value = 0;
};

// The use-position mix-in of the entry actions.
class plrUSE_POSITION {
public:
    enum MODE : int32_t { MODE_PLAYER = 0, MODE_LOCATOR = 1, MODE_ANY = 2 };

    virtual ~plrUSE_POSITION() = default;
    // "usePosition", compared in lower case; another text keeps the mode.
    virtual void ReadParams(const psSECTION& section);
    // The placement (the user instance's or the locator's) and the user's
    // (its camera's or the locator's); fromLocator (may be null) says which.
    virtual bool GetUsePosition(const useUSER& user, ctrlCONTEXT& context, dsSTRID key, m3dMATR& placement,
                                m3dMATR& userPlacement, bool* fromLocator) const;

    MODE mode = MODE_PLAYER;
};

// "ho_enter" and "ho_event".
class plrHO_ENTER : public useACTION_BASE, public plrUSE_POSITION {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;

    // The best candidate for the user now (owned by the caller); null when
    // none qualifies.
    hoCANDIDATE* FindEntryCandidate(useUSER& user, ctrlCONTEXT& context) const;

    float enterDist = -1.0f;
    float rayDivergence = 45.0f;
    float maxDirDiff = 90.0f;
    int32_t edgeHighlightPriority = 0;
    float cornerDragDist = 0.0f;
    float cornerTurnDist = 0.0f;
    bool fromSprint = false;
};

// "ho_enter_floor".
class plrHO_ENTER_FLOOR : public plrHO_ENTER {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    void GetHintName(dsSTRID& name, useUSER* user, ctrlBASE* controller) const override;
    // Every candidate here; the cover code's classes refine it.
    virtual bool AcceptCandidate(const useUSER& user, const hoCANDIDATE& candidate);
    // The user entity's use processor (in its property tree) is in use: it
    // is using a smart object.
    static bool IsProcessorBusy(const useUSER& user);

    dsSTRID nameHintHi;
    dsSTRID nameHintLo;
    dsSTRID currentHint;
};

// "ho_enter_from_locator".
class plrHO_ENTER_FROM_LOCATOR : public plrHO_ENTER {
public:
    plrHO_ENTER_FROM_LOCATOR() { mode = MODE_LOCATOR; }
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
};

// "trg_ho_set_locator" and "trg_ho_enter_by_locator".
class plrTRG_HO_SET_LOCATOR : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};
class plrTRG_HO_ENTER_BY_LOCATOR : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

// The context item "infoLocator": locator type -> locator name.
struct plrINFO_LOCATOR {
    std::map<std::string, std::string> names;
};

// Sends the event with the record to the user's body machine (its "fsm");
// nothing without one.
void plrSendBodyEvent(const useUSER& user, dsSTRID eventId, void* record);

// Registers "plr_ctrl_ho" and the entry actions and triggers (kept when
// registered already); false when a parent is missing.
bool plrRegisterCoverEntry();
