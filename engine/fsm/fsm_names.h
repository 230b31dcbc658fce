// State-machine names and controller-context keys.
//
// Two registries give the state-machine framework small dense numbers for
// interned names:
//
// - The name list (engine/ds/ds_flags.h) numbers every name that state
//   machines use as a flag, a state property or a machine name; an
//   fsmNAME_ID holds such a number. Flag sets (STRID_FLAGS) use the number as
//   the bit, so testing a flag is a bit test. Number 0 is the empty name.
// - The context-key table numbers the named value slots every controller
//   context carries. A key's index selects the slot in the context's value
//   tables; indices are 0, 1, 2 ... in registration order, while the table
//   itself is kept sorted by id for the binary search.
//
// Both are filled mostly at start-up by the globals below and by those of
// other subsystems; indices hold for one run and are never written to files.
// Neither registry locks: names and keys are registered on the main thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

// A number in the state-machine name list.
struct fsmNAME_ID {
    // The empty name: the value name fields start with.
    static constexpr uint16_t NONE = 0;
    // A name the full list refused: no name, never in a flag set.
    static constexpr uint16_t REFUSED = 0xFFFF;

    uint16_t index = NONE;

    constexpr fsmNAME_ID() = default;
    // The number of the name, registering it when new.
    explicit fsmNAME_ID(dsSTRID name);
    // Interns the text (never lookup-only), then as above.
    explicit fsmNAME_ID(const dsSTRING& text);
    explicit fsmNAME_ID(const char* text);

    // The name at the number; the null id for REFUSED.
    dsSTRID GetName() const { return fsmNameTable().GetName(index); }
    uint16_t GetIndex() const { return index; }

    bool operator==(const fsmNAME_ID& other) const { return index == other.index; }
    bool operator!=(const fsmNAME_ID& other) const { return index != other.index; }
};

// One context key: its interned id and its slot index.
struct ctrlCONTEXT_KEY {
    // The index of a key the full table refused: no context has its slot.
    static constexpr uint16_t NO_INDEX = 0xFFFF;

    dsSTRID id;
    uint16_t index = NO_INDEX;

    // The entry of the id in the engine's table, adding it with the next
    // index when absent; null only when the table is full. The pointer is
    // valid until the next registration: callers copy the entry.
    static const ctrlCONTEXT_KEY* Register(dsSTRID id);
    // The entry of the id, or null; never registers.
    static const ctrlCONTEXT_KEY* Find(dsSTRID id);
    // A copy of Register's entry; index NO_INDEX when refused.
    static ctrlCONTEXT_KEY Registered(dsSTRID id);
};

// The context-key table: entries sorted by the id's value (the interned
// text's address, compared unsigned), each with the index it got when
// registered. A separate table may be made for tests; the engine's own is
// ctrlContextKeyTable().
class ctrlCONTEXT_KEY_TABLE {
public:
    // Indices are 16-bit with NO_INDEX left over.
    static constexpr int MAX_KEYS = 65535;

    explicit ctrlCONTEXT_KEY_TABLE(int maxKeys = MAX_KEYS) : m_maxKeys(maxKeys) {}

    // As ctrlCONTEXT_KEY::Register and Find for this table.
    const ctrlCONTEXT_KEY* Register(dsSTRID id);
    const ctrlCONTEXT_KEY* Find(dsSTRID id) const;

    // Keys registered so far: the size of a context's value tables.
    int Count() const { return m_count; }
    const dsVECTOR<ctrlCONTEXT_KEY>& GetEntries() const { return m_entries; }

private:
    // Position of the id, or where it would be inserted; found tells which.
    int32_t Search(dsSTRID id, bool& found) const;

    dsVECTOR<ctrlCONTEXT_KEY> m_entries;
    uint16_t m_count = 0;
    int m_maxKeys;
    bool m_fullLogged = false;
};

// The engine's key table, created on first use.
ctrlCONTEXT_KEY_TABLE& ctrlContextKeyTable();

// --- start-up names --------------------------------------------------------
//
// The globals below (gFsmName..., gCtrlKey..., gFsmId...) are set by static
// initialisers of fsm_names.cpp: read them at run time, never from another
// static initialiser, whose order against theirs is not fixed.

// Flag and state names the body state machine, the player, the AI and the
// weapons read, registered in this order at start-up.
extern const fsmNAME_ID gFsmNameHideout;
extern const fsmNAME_ID gFsmNameCoverIsReached;
extern const fsmNAME_ID gFsmNameUncontrolled;
extern const fsmNAME_ID gFsmNameFalling;
extern const fsmNAME_ID gFsmNameFallingStuck;
extern const fsmNAME_ID gFsmNameDead;
extern const fsmNAME_ID gFsmNameSmartObj;
extern const fsmNAME_ID gFsmNameUnconscious;
extern const fsmNAME_ID gFsmNameWln;
extern const fsmNAME_ID gFsmNameLowG;
extern const fsmNAME_ID gFsmNameRagdoll;
extern const fsmNAME_ID gFsmNameCutSceneActor;
extern const fsmNAME_ID gFsmNameDisableUse;
extern const fsmNAME_ID gFsmNameAimingNone;
extern const fsmNAME_ID gFsmNameDisableRun;
extern const fsmNAME_ID gFsmNameDisableWalk;
extern const fsmNAME_ID gFsmNameDisableWpn;
extern const fsmNAME_ID gFsmNameMinizoom;
extern const fsmNAME_ID gFsmNameMinizoomIsReached;
extern const fsmNAME_ID gFsmNameLocoStay;
extern const fsmNAME_ID gFsmNameLocoWalk;
extern const fsmNAME_ID gFsmNameLocoRun;
extern const fsmNAME_ID gFsmNameLocoSprint;
extern const fsmNAME_ID gFsmNameLocoLay;
extern const fsmNAME_ID gFsmNameLocoCrouch;
extern const fsmNAME_ID gFsmNameLocoCrouchMove;
extern const fsmNAME_ID gFsmNameFloorHoMinizoom;
extern const fsmNAME_ID gFsmNameWlnHoMinizoom;
// The empty name (number NONE).
extern const fsmNAME_ID gFsmNameEmpty;

// --- start-up context keys -------------------------------------------------

extern const ctrlCONTEXT_KEY gCtrlKeyCtrl;                  // "ctrl": the controller owning the context
extern const ctrlCONTEXT_KEY gCtrlKeyPostTriggers;          // "post_triggers"
extern const ctrlCONTEXT_KEY gCtrlKeyPostTriggerPriority;   // "post_trigger_priority"
extern const ctrlCONTEXT_KEY gCtrlKeyMpTriggers;            // "mp_triggers"
extern const ctrlCONTEXT_KEY gCtrlKeyPropMpSync;            // "PROP_MP_SYNC": the cached syncable property
extern const ctrlCONTEXT_KEY gCtrlKeyParamList;             // "param_list"
extern const ctrlCONTEXT_KEY gCtrlKeyEntUser;               // "ent_user"
extern const ctrlCONTEXT_KEY gCtrlKeyEntUsable;             // "ent_usable"
extern const ctrlCONTEXT_KEY gCtrlKeyListSmlStateExt;       // "list_sml_state_ext"
extern const ctrlCONTEXT_KEY gCtrlKeyCamera;                // "camera"
extern const ctrlCONTEXT_KEY gCtrlKeyPlayerId;              // "player_id"
extern const ctrlCONTEXT_KEY gCtrlKeyTimingHistory;         // "timingHistory"
extern const ctrlCONTEXT_KEY gCtrlKeyCurUiHint;             // "cur_ui_hint"
extern const ctrlCONTEXT_KEY gCtrlKeyBodyFsm;               // "body_fsm"
extern const ctrlCONTEXT_KEY gCtrlKeyAccumDist;             // "accum_dist"
extern const ctrlCONTEXT_KEY gCtrlKeyPlaceCheckerInfo;      // "place_checker_info"

// --- start-up string ids ---------------------------------------------------

// Name of a plain controller's reset trigger.
extern const dsSTRID gFsmIdReset;
// Pass names of "move2pass", for the pass bits 1, 2, 4, 8 and 16.
extern const dsSTRID gFsmIdMainPass;
extern const dsSTRID gFsmIdUiPass;
extern const dsSTRID gFsmIdExcludedPass;
extern const dsSTRID gFsmIdPostExecPass;
extern const dsSTRID gFsmIdModifyContextPass;
// Default class of a state machine's container description.
extern const dsSTRID gFsmIdFsmHolder;
// Authority notifications of multiplayer trigger lists.
extern const dsSTRID gFsmIdEvAcceptAuthority;
extern const dsSTRID gFsmIdEvDeclineAuthority;
// The script function that intercepts transitions.
extern const dsSTRID gFsmIdInterceptEvent;

// Event target in "onEvent" that removes the state's entry for the event.
inline constexpr const char fsmCLEAR_EVENT_TARGET[] = "~clear~";
