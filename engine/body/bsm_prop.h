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
// The synchronisation properties are syncable properties that do nothing of
// their own yet; the body's script functions are in bsm_script.h.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/gs_obj_path.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mpactor/prop_syncable.h"

class dmgHIT_STRENGTH;
namespace ds {
class BIT_STREAM;
}
struct hoBODY_COVER_INFO;
struct hoEDGE_QUERY;
struct dmgSIMPLE_DAMAGE;
class wpnLIST_BASE;
class wpnWEAPON;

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
    // The "fsm" texts and natives, then (once per class) the body's
    // (bsm_script.h); false when a declaration fails.
    bool CompileScripts(const char* context) override;
    // Both the "fsm" and the body natives count as bound.
    void OnCompiled() override;
    // The "body_fsm" mask: both flags; the "fsm" mask: the "fsm" flag only.
    void OnReplaced(const dsCLASS_MASK& common) override;

    // The state-bit number of "PROC_ANIM_ROT" in the owning actor class's
    // description (added there when missing), looked up on the first
    // request and kept, in copies too; -1 for a description without an
    // owning actor class.
    int32_t ProcAnimRotBit() const;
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
    mutable int32_t m_procAnimRotBit = -1;
};

// The body state machine property. Its construction binds its handlers of
// thirteen events to its own notification point (propFSM::Bind), in the
// order "bfsm__get_ho_enter_param", "bfsm__get_ho_info",
// "bfsm__set_pos_dir", "bfsm__revitalize_body", "bfsm__get_cur_lin_speed",
// "bfsm__dbg_get_info_sys", "bfsm__disable_hits" (which takes no data),
// "bfsm__enable_cdt", "bfsm__switch_cdt_to_phys", "fsm__attach_sub_fsm",
// "fsm__reset", "bfsm__get_cur_aiming", "aiming__set" (what each does is
// beside its handler below; the records are in bsm_commands.h).
//
// Init builds the body from the description (unless one was handed over
// with SetBody), then the machine, and hands every state the property
// ("bfsm__set_body"); the mover starts (bfsmMOVER::Init), the body goes
// under the normal gravity; the property then listens to the entity's weapon list
// ("wpn_list__cur_wpn_changed", "wpn_list__start_wpn_change",
// "wpn_list__stop_wpn_change").
//
// Each frame (Update, unless the description's isDirectUpdate: then whoever
// drives the body calls BodyUpdate) the body update runs: the machine's
// update, then its ApplyFrame (the states' work after the animation), the
// animation flags and events, and the body's per-frame reset.
//
// The states raise their properties ("ragdoll", "falling", "loco_stay" ...)
// into the machine's context. A machine that has none after Init (no
// controller handed it one) takes the context of the entity's use
// processor, which merges them into the flags its controllers and the AI's
// body controller read; without a processor, the property's own flag
// context, whose effective flags become at the end of each body update
// exactly the flags raised in that update. Term (and the destructor) take
// the chosen context back from the states.
class propBODY_FSM : public propFSM {
public:
    propBODY_FSM();
    ~propBODY_FSM() override;

    // The body the property drives (not owned; null for none). A body
    // handed over before Init is used in place of one built from the
    // description.
    void SetBody(bfsmBODY* body) { m_body = body; }
    bfsmBODY* GetBody() const { return m_body; }
    bfsmBODY_DATA* GetBodyData() const { return m_body ? &m_body->state : nullptr; }

    // The body from the description (unless one was handed over), the
    // machine, the body handed to every state, the weapon list listened to.
    // The machine of a body this machine drives (single player and the
    // game's host, dsIsHost) starts its server synchronisation
    // ("sync__server_start"): its states keep what they were told and send
    // their changes; a client's machine follows what it receives.
    bool Init() override;
    // The body update with the frame time, unless the description's
    // isDirectUpdate.
    void Update() override;
    // The machine's level start; then a co-op client ("IsCoop" without
    // "IsHost") sends "gravity__normal" to the machine, so its body starts
    // under the normal gravity.
    void OnLevelStart() override;
    // "smt__cmd_detach_term" with {1, 0}, then "fsm__reset" to the machine.
    void OnLevelEnd() override;
    // "smt__cmd_detach_term" with {1, 0}.
    void PreTerm() override;
    // "lipsync__release" to the machine; the weapon list is no longer
    // listened to.
    void Term() override;
    // The placement: "fsm__reset" with the matrix's position and axes; true
    // (the entity places nothing itself). False before the body is built.
    bool OnSetMatrix(const m3dMATR& matrix) override;

    // One frame of the body: bit 0x8000 of its flags cleared, the centre
    // read from the instance (from the ragdoll's root while the ragdoll
    // has taken the character over, bfsmRagdollCentre); while the
    // fall-off time runs down, the velocity frozen until the next update
    // (the character does not fall); the machine's update, the face, the mover's update (the
    // animation, the motion, the move; bfsmMOVER::Update) with its state
    // word copied into the body and published (PublishBodyProperties), then
    // the machine's ApplyFrame; the
    // animation flags and events; the per-frame reset (EndFrame).
    void BodyUpdate(float dt);
    // While "bfsm__handle_af" has a handler: for each of the frame's keyed
    // marks of the instance's animation set (objBODY_EVENTS::GetKeyed) of a
    // bit below 26 whose animation has an event of that number with a
    // text, "bfsm__handle_af" with {that text, bit + 1}
    // (bfsmANIM_FLAG_RECORD). Then, while "bfsm__handle_anim_event" has a
    // handler, that event (data: the event's id) for each current event of
    // the set.
    void DispatchAnimationFlags();
    // The body's properties from the mover's state word (copied into the
    // body) into the machine's context: 0x8 "af_shooting", 0x80
    // "body_shooting_end", 0x100 "body_shooting_start", 0x200
    // "body_shooting_anim", 0x1 without 0x2 "anim_shooting", 0x2
    // "disabled_anim_shooting", 0x10 without 0x20 "shooting_anim_approval";
    // "HOLSTER" while the body's tool is none or "HOLSTER". Nothing without
    // a context.
    void PublishBodyProperties();
    // With "enableBlinking", after the machine's update: the face plays
    // "FACE_IDLE" every frame but those of a blink, which play "FACE_BLINK"
    // and draw the next blink 4 to 8 seconds later (the shared generator).
    // A set without either animation shows no face (logged once).
    void UpdateFace(float dt);
    // Seconds until the next blink.
    float GetBlinkTimer() const { return m_blinkTimer; }
    // With the body parameters' flag bfsmBODY_PARAMS::kProcAnimRot, while
    // the body's mover state word has 0x80 without 0x1: the owning actor's
    // state "PROC_ANIM_ROT" (propBODY_FSM_DESC::ProcAnimRotBit) is raised.
    // The body update runs it after the animation flags.
    void RaiseProcAnimRot();
    // The per-frame reset of the body: the accumulators, the movement and
    // integration scales (back to 1), the frame bits of
    // the second flag word and of the body flags, the animation requests,
    // the pitch limits, the one-frame collision request and the phase a
    // move controller left in.
    void EndFrame();

    // A suspension that newly sets bit 0x10 resets the blending of the
    // instance's animation set (as "fsm__reset" does); other changes do
    // nothing here.
    void ChangeSuspendMask(uint32_t previousMask, uint32_t newMask) override;

    // The AI flags' network record. Write: one bit, valid while the
    // entity's synchronised entity property is active and the entity is an
    // AI unit (aiIsBrain), then the unit's two flags
    // (aiGetBrainNetFlags), a bit each. Read: one bit; when set, two more,
    // handed in that order to the part set (bfsmPART_SET::SetAiFlags);
    // false for a truncated record (the part set keeps its flags).
    void WriteAiFlags(ds::BIT_STREAM& stream) const;
    bool ReadAiFlags(ds::BIT_STREAM& stream);
    // The property's record in the machine's updates is the AI flags'.
    void WritePropertyRecord(ds::BIT_STREAM& stream) const override { WriteAiFlags(stream); }
    bool ReadPropertyRecord(ds::BIT_STREAM& stream) override { return ReadAiFlags(stream); }

    // A sound the character starts: a listener that, at the sound's start,
    // sends "lipsync__start" (fsmLIPSYNC_PARAM: the line of the sound's
    // name, bfsmSoundLineName) to the machine while the property lives;
    // the voice listener for a voice sound (bfsmIsVoiceSound), else the
    // expression one. The listener holds the property weakly and lets go at
    // any other notice (the sound's stop, or none made).
    void CollectSoundCallbacks(dsSTRID soundId, propSOUND_CALLBACKS* callbacks) override;

    // "bfsm__get_cur_aiming": the aim direction of the body's current
    // animation part into *out; false, *out untouched, without a body, a
    // current animation part or out.
    bool GetCurAiming(m3dV* out);

    // Seconds during which falling stays off (TurnOffFalling).
    float GetFallOffTime() const { return m_fallOffTime; }
    void SetFallOffTime(float seconds) { m_fallOffTime = seconds; }

    // The handlers, as the events reach them.
    // "bfsm__get_ho_enter_param": the part set fills the cover query
    // (bfsmBODY::FillCoverParams); null does nothing.
    void OnGetHoEnterParam(hoEDGE_QUERY* query);
    // "bfsm__get_ho_info": the mover's current interaction when it is valid
    // (else none), and the body's two stored cover handles; nothing without
    // a body or a record.
    void OnGetHoInfo(hoBODY_COVER_INFO* info);
    // "bfsm__set_pos_dir": places the body; nothing for a direction that
    // does not normalise; an up that does not is (0, 1, 0).
    void OnSetPosDir(bfsmPOS_DIR* record);
    // "bfsm__revitalize_body": "fsm__reset" with the same data when the
    // entity has no health property or it is dying or dead.
    void OnRevitalizeBody(bfsmPOS_DIR* record);
    // "bfsm__get_cur_lin_speed": the current mover part's velocity.
    void OnGetCurLinSpeed(m3dV* out);
    // "bfsm__dbg_get_info_sys": the body's part set.
    void OnDbgGetInfoSys(void** out);
    // "bfsm__disable_hits": control flag 0x40.
    void OnDisableHits();
    // "bfsm__enable_cdt": the collision switch becomes the byte; null does
    // nothing.
    void OnEnableCdt(uint8_t* on);
    // "bfsm__switch_cdt_to_phys": the one-frame request, character to
    // character collision off.
    void OnSwitchCdtToPhys(void* data);
    // "fsm__attach_sub_fsm": the attached machine's states get the body.
    void OnAttachSubFsm(fsmSTATE* state);
    // "fsm__reset": the body reset in place, placed when a record is given.
    void OnReset(bfsmPOS_DIR* record);
    // "aiming__set": the aim target, matrix, shooting marks and (when given)
    // the direction; null does nothing.
    void OnAimingSet(bfsmAIMING_RECORD* record);
    // The weapon list's events: the current weapon changed (WPN_EVENT_ARG),
    // a change started and stopped (WPN_LIST_EVENT_INFO). The tool and the
    // next tool are the weapons' holder ids (wpnWEAPON::GetHolderId).
    void OnCurWeaponChanged(void* data);
    void OnStartWeaponChange(void* data);
    void OnStopWeaponChange(void* data);

    // The script functions (bsm_script.h says what each does).
    bool IsA(const char* type) const;
    void SetHandPlacement(iaIACTOR* actor, const char* left, const char* right);
    void ResetHandPlacement();
    void ResetBlending();
    void ApplyVelocity2Body(const char* nameDir, float amount);
    void TransportTo(const char* placeName);
    void SetChar2CharCdtMode(bool affect, bool affected);
    void StartRide(const char* trackName, bool keepOrientation);
    void StopRide();
    dsSTRING GetRideActorName();
    dsSTRING GetRideObjName();
    // Whether the body's mover rides (bfsmMOVER::StartRide).
    bool IsRiding() const;
    void TurnOffFalling(float seconds);
    void SetAnimBodyPlayerRate(float rate);
    void SetRadCdt(float radius);
    void SetRadCdtAnim(float radius);
    void RestoreCdtParams();
    void PassSpecialConstraints(bool pass);
    // "hit__wounding" (with "low_spec" among the strengths unless "low"
    // is), "hit__death": sent to the machine with a bfsmHIT_RECORD, once
    // more when no state took it but one set a reaction kind; whether a
    // state took it.
    bool ApplyWound2Body(const dmgHIT_STRENGTH* strength, const dmgSIMPLE_DAMAGE* damage);
    bool ApplyDeath2Body(const dmgHIT_STRENGTH* strength, const dmgSIMPLE_DAMAGE* damage);
    // Adds direction x amount to the frame's angular, respectively linear,
    // accumulator; nothing for a direction too short to normalise.
    void ApplyAngVelocity2Body(const m3dV& direction, float amount);
    void ApplyLinVelocity2Body(const m3dV& direction, float amount);

    // The entity's weapon list; null without one.
    wpnLIST_BASE* FindWeaponList() const;

    // The property's own flag context (the machine's only when Init found
    // it without one and the entity has no use processor).
    const ctrlCONTEXT& GetFlagContext() const { return m_flagContext; }
    // The context of the machine's current state (null for none).
    ctrlCONTEXT* CurrentContext() const;

private:
    const propBODY_FSM_DESC* BodyDesc() const;
    void ListenToWeaponList();
    void ReleaseChosenContext();
    bool ApplyHit(dsSTRID eventId, const dmgHIT_STRENGTH* strength, const dmgSIMPLE_DAMAGE* damage, bool addLowSpec);

    bfsmBODY* m_body = nullptr;
    std::unique_ptr<bfsmBODY> m_ownBody;
    ctrlCONTEXT m_flagContext;
    // BodyDesc's answer for the description it was asked with, which the
    // reference holds alive (an address seen again is that same object).
    mutable dsREF_PTR<propDESC> m_castDesc;
    mutable const propBODY_FSM_DESC* m_bodyDesc = nullptr;
    ctrlCONTEXT* m_chosenContext = nullptr;   // the one Init gave the machine
    float m_fallOffTime = 0.0f;
    float m_blinkTimer = 0.0f;
    bool m_faceMissingLogged = false;
    // The weapon the body holds and the list listened to (weak: either may
    // go first).
    dsWEAK_REF<wpnWEAPON> m_weapon;
    dsWEAK_REF<wpnLIST_BASE> m_weaponList;
};

// A voice sound: one whose name does not contain "_rnd", or begins with
// "vo_"; the others are expressions.
bool bfsmIsVoiceSound(const char* name);
// The lip-sync line of a sound: the text after the first "vo_" (a voice)
// or "ex_" (an expression), the whole name when that does not occur, up to
// its first "." and at most 27 characters.
dsSTRING bfsmSoundLineName(const char* name, bool expression);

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
