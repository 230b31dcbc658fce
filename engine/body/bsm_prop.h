// The property classes of the character body state machine: "body_fsm",
// the state-machine property of a character's body, and the five classes
// of the body's multiplayer synchronisation ("prop_sync_base",
// "prop_sync_server", "prop_mp_server", "prop_mp_client",
// "prop_mp_split_screen"), with their descriptions.
//
// Class masks belong to the description classes: "prop_sync_base",
// "prop_mp_client" and "prop_mp_split_screen" share the sync mask
// (propBODY_SYNC_DESC, from the "prop_syncable" mask, whatever parent they
// are registered under), "prop_sync_server" and "prop_mp_server" the server
// mask (propBODY_SYNC_SERVER_DESC, from the sync mask); a search by the sync
// mask finds any of the five.
//
// The least run-time objects so far: the body property is an "fsm"
// property, the synchronisation properties are syncable properties that do
// nothing of their own; the body's script interface and the
// synchronisation behaviour come with the body itself.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/os/os_stand_in.h"

class propBODY_FSM_DESC : public propFSM_DESC {
public:
    static constexpr int kScriptNumberCount = 28;

    // The "body_fsm" mask (propKIND_BODY_FSM).
    const dsCLASS_MASK& GetClassMask() const override;
    // The "fsm" keys, then the section "body" into the body parameters and
    // the part table, then
    // "isDirectUpdate", "enableBlinking" and "isDisableCdtOnRag" (a missing
    // key keeps its value).
    void ReadParams(const psSECTION& section, const char* context) override;
    // Both the "fsm" and the body natives count as bound.
    void OnCompiled() override;
    // The "body_fsm" mask: both flags; the "fsm" mask: the "fsm" flag only.
    void OnReplaced(const dsCLASS_MASK& common) override;

    // The state-bit number of "PROC_ANIM_ROT" in the owning actor class's
    // description (added there when missing), looked up on the first
    // request and kept, in copies too; -1 for a description without an
    // owning actor class.
    int32_t ProcAnimRotBit();
    // The kept number (-1 until looked up).
    int32_t GetProcAnimRotBit() const { return m_procAnimRotBit; }
    bool AreBodyNativesBound() const { return m_bodyNativesBound; }

    // The numbers of the body's script functions and events.
    int32_t scriptNumbers[kScriptNumberCount] = {};
    // The body's parts by group, part name and kind (the "body" section's
    // "anim", "cdt", "cs" and "rag" sections, over the inherited table); a
    // body built from the description makes them (bfsmBODY).
    bfsmPART_TABLE parts;
    bool isDirectUpdate = false;
    // The body parameters: a body built from the description points at them.
    bfsmBODY_PARAMS bodyParams;
    bool enableBlinking = false;
    bool isDisableCdtOnRag = true;

private:
    bool m_bodyNativesBound = false;
    int32_t m_procAnimRotBit = -1;
};

// The body state machine property. Its construction binds its handlers of
// thirteen events to its own notification point (propFSM::Bind), in the
// order "bfsm__get_ho_enter_param", "bfsm__get_ho_info",
// "bfsm__set_pos_dir", "bfsm__revitalize_body", "bfsm__get_cur_lin_speed",
// "bfsm__dbg_get_info_sys", "bfsm__disable_hits" (which takes no data),
// "bfsm__enable_cdt", "bfsm__switch_cdt_to_phys", "fsm__attach_sub_fsm",
// "fsm__reset", "bfsm__get_cur_aiming", "aiming__set".
TVX_STAND_IN("propBODY_FSM", "the body property's event handlers do nothing but the aiming query, and it is "
                             "handed its body");
class propBODY_FSM : public propFSM {
public:
    propBODY_FSM();

    // The body the property drives (not owned; null for none).
    void SetBody(bfsmBODY* body) { m_body = body; }
    bfsmBODY* GetBody() const { return m_body; }

    // "bfsm__get_cur_aiming": the aim direction of the body's current
    // animation part into *out; false, *out untouched, without a body, a
    // current animation part or out.
    bool GetCurAiming(m3dV* out);

private:
    void OnGetHoEnterParam(void* /*data*/) {}
    void OnGetHoInfo(void* /*data*/) {}
    void OnSetPosDir(void* /*data*/) {}
    void OnRevitalizeBody(void* /*data*/) {}
    void OnGetCurLinSpeed(void* /*data*/) {}
    void OnDbgGetInfoSys(void* /*data*/) {}
    void OnDisableHits() {}
    void OnEnableCdt(void* /*data*/) {}
    void OnSwitchCdtToPhys(void* /*data*/) {}
    void OnAttachSubFsm(void* /*data*/) {}
    void OnReset(void* /*data*/) {}
    void OnAimingSet(void* /*data*/) {}

    bfsmBODY* m_body = nullptr;
};

class propBODY_SYNC_DESC : public propSYNCABLE_DESC {
public:
    // The sync mask.
    const dsCLASS_MASK& GetClassMask() const override;
    // The syncable keys, then "nameClientClass" (a missing key keeps it).
    void ReadParams(const psSECTION& section, const char* context) override;
    void OnCompiled() override;
    // Sets natives bound when the mask is the sync mask (for the server
    // description too).
    void OnReplaced(const dsCLASS_MASK& common) override;
    bool AreNativesBound() const { return m_nativesBound; }

    dsSTRING nameClientClass;
    static dsCLASS_MASK s_classMask;

private:
    bool m_nativesBound = false;
};

class propBODY_SYNC_SERVER_DESC : public propBODY_SYNC_DESC {
public:
    // The server mask.
    const dsCLASS_MASK& GetClassMask() const override;
    static dsCLASS_MASK s_classMask;
};

// The run-time objects of the synchronisation classes.
class propBODY_SYNC : public propSYNCABLE {};
class propBODY_SYNC_SERVER : public propBODY_SYNC {};
class propBODY_MP_SERVER : public propBODY_SYNC_SERVER {};
class propBODY_MP_CLIENT : public propBODY_SYNC {};
class propBODY_MP_SPLIT_SCREEN : public propBODY_SYNC {};

// Registers the six classes in the property registry, in the order
// "body_fsm", "prop_sync_base", "prop_sync_server", "prop_mp_server",
// "prop_mp_client", "prop_mp_split_screen". True; nothing without the
// registry or its "fsm" and "prop_syncable" classes, or when "body_fsm" is
// there already.
bool bsmRegisterPropertyClasses();
