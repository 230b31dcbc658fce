/*
 * Turns interned names into the small numbers the state machines work with, and registers the
 * start-up set of them. A flag or state name goes through NumberOf to the shared name list, while
 * a context key goes through Search, which serves both lookup and insertion in a table sorted by
 * id address. A key's index is its registration rank and is stored in the entry, so it stays the
 * same when later insertions move the entry. The globals at the end run these paths during static
 * initialisation, and their order within the file sets the order of the numbers they request.
 */
#include "engine/fsm/fsm_names.h"

#include "engine/os/os_log_output.h"

namespace {

// A negative index from the list becomes REFUSED; casting it directly would give that number only
// for -1.
uint16_t NumberOf(dsSTRID name)
{
    int index = fsmNameIndex(name);
    return index < 0 ? fsmNAME_ID::REFUSED : static_cast<uint16_t>(index);
}

uintptr_t IdValue(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

}   // namespace

fsmNAME_ID::fsmNAME_ID(dsSTRID name) : index(NumberOf(name)) {}
fsmNAME_ID::fsmNAME_ID(const dsSTRING& text) : index(NumberOf(dsSTRID(text))) {}
fsmNAME_ID::fsmNAME_ID(const char* text) : index(NumberOf(dsSTRID(text))) {}

// Binary search over the half-open range [lo, hi), ending with lo at the first entry whose address
// is not below the sought one. With entries at 0x10, 0x20 and 0x30, seeking 0x28 reads position 1
// (lo becomes 2), then position 2 (hi becomes 2), and answers 2 with found false: inserting there
// keeps the order. An empty table answers 0.
int32_t ctrlCONTEXT_KEY_TABLE::Search(dsSTRID id, bool& found) const
{
    uintptr_t sought = IdValue(id);
    int32_t lo = 0;
    int32_t hi = m_entries.Count();
    while (lo != hi) {
        int32_t mid = (lo + hi) / 2;
        uintptr_t at = IdValue(m_entries[mid].id);
        if (at < sought)
            lo = mid + 1;
        else if (at > sought)
            hi = mid;
        else {
            found = true;
            return mid;
        }
    }
    found = false;
    return lo;
}

const ctrlCONTEXT_KEY* ctrlCONTEXT_KEY_TABLE::Register(dsSTRID id)
{
    bool found;
    int32_t at = Search(id, found);
    if (found)
        return &m_entries[at];
    // Tested after the search, so a full table still answers for the keys it already holds. With
    // the default limit the last index given is 65534, which keeps NO_INDEX free.
    if (m_count >= m_maxKeys) {
        if (!m_fullLogged)
            osLogOutput("controller context keys: the table holds %d keys; '%s' and later new keys are refused",
                        m_maxKeys, id.GetStr());
        // One message per table, however many keys are refused afterwards.
        m_fullLogged = true;
        return nullptr;
    }
    ctrlCONTEXT_KEY entry;
    entry.id = id;
    // The index comes from the count, not from the position `at`: the third key registered gets
    // index 2 even when it is inserted at the front.
    entry.index = m_count++;
    // Insertion shifts the entries behind `at` and may move the storage, which is why pointers
    // from earlier calls must not be kept.
    m_entries.Insert(at, entry);
    return &m_entries[at];
}

const ctrlCONTEXT_KEY* ctrlCONTEXT_KEY_TABLE::Find(dsSTRID id) const
{
    bool found;
    int32_t at = Search(id, found);
    return found ? &m_entries[at] : nullptr;
}

ctrlCONTEXT_KEY_TABLE& ctrlContextKeyTable()
{
    // Built inside the function so that a static initialiser of another source file can register a
    // key before this file's globals have run.
    static ctrlCONTEXT_KEY_TABLE table;
    return table;
}

const ctrlCONTEXT_KEY* ctrlCONTEXT_KEY::Register(dsSTRID id) { return ctrlContextKeyTable().Register(id); }

const ctrlCONTEXT_KEY* ctrlCONTEXT_KEY::Find(dsSTRID id) { return ctrlContextKeyTable().Find(id); }

// Returns by value, so the globals below stay valid while the table grows. A refused key keeps its
// id but has NO_INDEX, so check the index before using it as a slot.
ctrlCONTEXT_KEY ctrlCONTEXT_KEY::Registered(dsSTRID id)
{
    const ctrlCONTEXT_KEY* entry = Register(id);
    if (entry)
        return *entry;
    ctrlCONTEXT_KEY refused;
    refused.id = id;
    return refused;
}

// Start-up names, in the order the state-machine code has always registered
// them (the empty name is number 0 of every list).
const fsmNAME_ID gFsmNameHideout("hideout");
const fsmNAME_ID gFsmNameCoverIsReached("cover_is_reached");
const fsmNAME_ID gFsmNameUncontrolled("uncontrolled");
const fsmNAME_ID gFsmNameFalling("falling");
const fsmNAME_ID gFsmNameFallingStuck("falling_stuck");
const fsmNAME_ID gFsmNameDead("dead");
const fsmNAME_ID gFsmNameSmartObj("smart_obj");
const fsmNAME_ID gFsmNameUnconscious("unconscious");
const fsmNAME_ID gFsmNameWln("wln");
const fsmNAME_ID gFsmNameLowG("low_g");
const fsmNAME_ID gFsmNameRagdoll("ragdoll");
const fsmNAME_ID gFsmNameCutSceneActor("cut_scene_actor");
const fsmNAME_ID gFsmNameDisableUse("disable_use");
const fsmNAME_ID gFsmNameAimingNone("aiming_none");
const fsmNAME_ID gFsmNameDisableRun("disable_run");
const fsmNAME_ID gFsmNameDisableWalk("disable_walk");
const fsmNAME_ID gFsmNameDisableWpn("disable_wpn");
const fsmNAME_ID gFsmNameMinizoom("minizoom");
const fsmNAME_ID gFsmNameMinizoomIsReached("minizoom_is_reached");
const fsmNAME_ID gFsmNameLocoStay("loco_stay");
const fsmNAME_ID gFsmNameLocoWalk("loco_walk");
const fsmNAME_ID gFsmNameLocoRun("loco_run");
const fsmNAME_ID gFsmNameLocoSprint("loco_sprint");
const fsmNAME_ID gFsmNameLocoLay("loco_lay");
const fsmNAME_ID gFsmNameLocoCrouch("loco_crouch");
const fsmNAME_ID gFsmNameLocoCrouchMove("loco_crouch_move");
const fsmNAME_ID gFsmNameFloorHoMinizoom("floor_ho_minizoom");
const fsmNAME_ID gFsmNameWlnHoMinizoom("wln_ho_minizoom");
// Standing last does not give it the highest number, because the empty name already has its place
// in the list.
const fsmNAME_ID gFsmNameEmpty(dsSTRID{});

// If no other initialiser has registered a key first, these take indices 0 ("ctrl") to 15
// ("place_checker_info"). Code must read the index from the key and not assume such a number.
const ctrlCONTEXT_KEY gCtrlKeyCtrl = ctrlCONTEXT_KEY::Registered(dsSTRID("ctrl"));
const ctrlCONTEXT_KEY gCtrlKeyPostTriggers = ctrlCONTEXT_KEY::Registered(dsSTRID("post_triggers"));
const ctrlCONTEXT_KEY gCtrlKeyPostTriggerPriority = ctrlCONTEXT_KEY::Registered(dsSTRID("post_trigger_priority"));
const ctrlCONTEXT_KEY gCtrlKeyMpTriggers = ctrlCONTEXT_KEY::Registered(dsSTRID("mp_triggers"));
const ctrlCONTEXT_KEY gCtrlKeyPropMpSync = ctrlCONTEXT_KEY::Registered(dsSTRID("PROP_MP_SYNC"));
const ctrlCONTEXT_KEY gCtrlKeyParamList = ctrlCONTEXT_KEY::Registered(dsSTRID("param_list"));
const ctrlCONTEXT_KEY gCtrlKeyEntUser = ctrlCONTEXT_KEY::Registered(dsSTRID("ent_user"));
const ctrlCONTEXT_KEY gCtrlKeyEntUsable = ctrlCONTEXT_KEY::Registered(dsSTRID("ent_usable"));
const ctrlCONTEXT_KEY gCtrlKeyListSmlStateExt = ctrlCONTEXT_KEY::Registered(dsSTRID("list_sml_state_ext"));
const ctrlCONTEXT_KEY gCtrlKeyCamera = ctrlCONTEXT_KEY::Registered(dsSTRID("camera"));
const ctrlCONTEXT_KEY gCtrlKeyPlayerId = ctrlCONTEXT_KEY::Registered(dsSTRID("player_id"));
const ctrlCONTEXT_KEY gCtrlKeyTimingHistory = ctrlCONTEXT_KEY::Registered(dsSTRID("timingHistory"));
const ctrlCONTEXT_KEY gCtrlKeyCurUiHint = ctrlCONTEXT_KEY::Registered(dsSTRID("cur_ui_hint"));
const ctrlCONTEXT_KEY gCtrlKeyBodyFsm = ctrlCONTEXT_KEY::Registered(dsSTRID("body_fsm"));
const ctrlCONTEXT_KEY gCtrlKeyAccumDist = ctrlCONTEXT_KEY::Registered(dsSTRID("accum_dist"));
const ctrlCONTEXT_KEY gCtrlKeyPlaceCheckerInfo = ctrlCONTEXT_KEY::Registered(dsSTRID("place_checker_info"));

// Plain interned ids: they take neither a number in the name list nor a context slot.
const dsSTRID gFsmIdReset("reset");
const dsSTRID gFsmIdMainPass("MainPass");
const dsSTRID gFsmIdUiPass("UiPass");
const dsSTRID gFsmIdExcludedPass("ExcludedPass");
const dsSTRID gFsmIdPostExecPass("PostExecPass");
const dsSTRID gFsmIdModifyContextPass("ModifyContextPass");
const dsSTRID gFsmIdFsmHolder("fsm_holder");
const dsSTRID gFsmIdEvAcceptAuthority("ev_accept_authority");
const dsSTRID gFsmIdEvDeclineAuthority("ev_decline_authority");
const dsSTRID gFsmIdInterceptEvent("InterceptEvent");
