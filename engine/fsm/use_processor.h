// The use processor: the property through which a character uses things.
//
// Once a frame the processor collects the usables around its owner (its
// own list, and for a player the program-wide list of the usable system),
// runs their controllers in the modify-context pass, the main pass and, on
// pulse frames of a player, the UI pass, lets the use actions queued in a
// pass compete by priority and runs the winner (only one per pass); the UI
// pass's winner shows its hint. It is the registered property class
// "use_processor" (parent "prop_entcontainer"); the usable objects'
// registration (engine/smart) registers it.
//
// The processor also keeps the owner's use-property flags, the flag sets of
// its controller context: the effective flags ("IsPropertySet"), refreshed
// every update from the flags the owner's state machine reports plus the
// pending and persistent flags; the persistent flags, written by
// "SetProperty", "ClearProperty" and "ClearAllProperties". A flag name maps
// to its number in the state-machine name list; names numbered 512 or more
// change nothing and test false.
//
// The processor publishes in its context: "user" (the user record below),
// "ent_user" (the owner), "cur_ui_hint", "post_triggers", "mp_triggers",
// "use_processor", "post_trigger_priority", "accum_dist", and at level start
// "body" (the active state of the owner's "fsm" property) and "body_fsm"
// (that property). Its owner's code fills the user record's input table,
// direction and centre, and the value "input_ctrl".
//
// Description keys: "isClientMode" (only usables with "isUseInClientMode" join), "isPlayer": a player's processor
// also runs the program-wide usables, pulses its UI pass once every 0.2 to
// 0.3 s (a random interval), takes update priority 41 for its owner and
// lists its owner as a local player.
//
// Script interface (natives find the processor depth-first from the calling
// object and do nothing, or answer false or null, without one):
//   SetProperty(nameProp : string), ClearProperty(nameProp : string),
//   ClearAllProperties(), IsPropertySet(nameProp : string) : bool,
//   IsPropertySetImm(nameProp : string) : bool, GetCurSmtObj() : object
//
// Main thread only; the candidate list is one scratch list shared by every
// processor and valid within one Update.
#pragma once

#include <cstdint>

#include "engine/actor/prop_container.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/ctrl_mp.h"
#include "engine/fsm/use_hint.h"
#include "engine/fsm/use_usable.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;
class inpACTION_LIST;
class propFSM;
class smtOBJ;
class usePROCESSOR;

// What a smart object keeps for its user: the smart object the user is in
// (engine/smart) and its script object. The smart object sets it as the
// processor's current one while the user is inside and clears it when the
// user leaves.
struct smtOBJECT_REC {
    sslOBJ_REF scriptObject;
    smtOBJ* object = nullptr;
};

// The user record: the context value "user" of every controller the
// processor runs.
struct useUSER {
    iaIACTOR* owner = nullptr;
    // The owner's "fsm" property; null until level start.
    propFSM* fsm = nullptr;
    // The effective flags of the processor's context.
    STRID_FLAGS* flags = nullptr;
    // The user's input actions; null until the owner's code sets them.
    inpACTION_LIST* inputTable = nullptr;
    m3dV direction{0.0f, 0.0f, 0.0f};
    // Two further vectors the owner's code may fill; nothing here reads them.
    m3dV vector1{0.0f, 0.0f, 1.0f};
    m3dV vector2{0.0f, 0.0f, 1.0f};
    m3dV centre{0.0f, 0.0f, 0.0f};
    ctrlCONTEXT* context = nullptr;
    usePROCESSOR* processor = nullptr;
};

// The aim slots the player's common controller keeps up to date each
// frame: its input controller and cursor, the aim point (in the camera's
// frame, turned by the camera's rotation), the aim direction (the aim point
// normalised, (0, 0, 1) for a zero point), the render camera's forward axis
// and the body's current direction.
struct useAIM_SLOTS {
    inpACTION_LIST* inputCtrl = nullptr;
    const void* cursor = nullptr;
    m3dV aimPoint{0.0f, 0.0f, 0.0f};
    m3dV aimDirection{0.0f, 0.0f, 1.0f};
    m3dV cameraForward{0.0f, 0.0f, 1.0f};
    m3dV bodyDirection{0.0f, 0.0f, 1.0f};
};

// The cover the user is in, as the cover system reports it: active while
// the user holds it, its matrix, its type and whether the user is on its
// inner side.
struct useHIDEOUT_LINK {
    bool isActive = false;
    bool isInner = false;
    int32_t type = 0;
    m3dMATR matrix{};
};

// The member indices of the class's script interface (-1: not bound).
struct usePROCESSOR_SCRIPT_INDICES {
    int setProperty = -1;
    int clearProperty = -1;
    int clearAllProperties = -1;
    int isPropertySet = -1;
    int isPropertySetImm = -1;
    int getCurSmtObj = -1;
};

class usePROCESSOR_DESC : public propENT_CONTAINER_DESC {
public:
    // The mask of "use_processor" (propKIND_USE_PROCESSOR).
    const dsCLASS_MASK& GetClassMask() const override;
    // The container keys, then "isClientMode" and "isPlayer".
    void ReadParams(const psSECTION& section, const char* context) override;
    // The texts, then (once per class) the natives.
    bool CompileScripts(const char* context) override;
    void OnCompiled() override;
    void OnReplaced(const dsCLASS_MASK& common) override;

    bool IsClientMode() const { return m_isClientMode; }
    bool IsPlayer() const { return m_isPlayer; }
    void SetPlayer(bool isPlayer) { m_isPlayer = isPlayer; }
    const usePROCESSOR_SCRIPT_INDICES& GetScriptIndices() const { return m_indices; }

private:
    usePROCESSOR_SCRIPT_INDICES m_indices;
    bool m_isClientMode = false;
    bool m_isPlayer = false;
    bool m_nativesBound = false;
};

class usePROCESSOR : public propENT_CONTAINER {
public:
    // The active-pass bits.
    enum : uint8_t {
        ACTIVE_MAIN = 1,
        ACTIVE_UI = 2,
    };
    // The pulse interval of a player's UI pass, seconds.
    static constexpr float HINT_PULSE_MIN = 0.2f;
    static constexpr float HINT_PULSE_MAX = 0.3f;
    // The update priority a player's processor gives its owner.
    static constexpr int32_t PLAYER_UPDATE_PRIORITY = 41;

    usePROCESSOR();
    ~usePROCESSOR() override;

    // Publishes the context values (see the top); false when the
    // container's Init fails.
    bool Init() override;
    // Binds the owner's state machine and makes the owner the user of each
    // child usable.
    void OnLevelStart() override;
    void PreUpdate() override;
    // The frame's use (see the top).
    void Update() override;
    void Term() override;
    void CreateChildren() override;
    // ResetUsables when the mode bit "cinematic" (0x10) turns on.
    void ChangeSuspendMask(uint32_t previousMask, uint32_t newMask) override;

    // The six operations of the script interface.
    virtual void SetProperty(const char* name);
    virtual void ClearProperty(const char* name);
    virtual void ClearAllProperties();
    virtual bool IsPropertySet(const char* name) const;
    virtual bool IsPropertySetImm(const char* name) const;
    virtual sslOBJ_REF GetCurSmtObj() const;
    // Resets every live usable of the list.
    virtual void ResetUsables();

    // Takes a usable as one of its own: attached to the owner, bound to the
    // processor's context and listed once. Null, or a usable without
    // isUseInClientMode for a processor with isClientMode: nothing.
    void AddUsable(useUSABLE* usable);
    // Drops the usable from the list (unbinding it; the owner no longer
    // holds it); nothing when absent.
    void RemoveUsable(useUSABLE* usable);
    int32_t UsableCount() const { return m_usables.Count(); }

    // Runs one pass over the candidates (see the top): the use actions the
    // pass queues compete and the first of the highest priority runs.
    void RunPass(uint8_t pass, const dsVECTOR<useUSABLE*>& candidates);

    ctrlCONTEXT& GetContext() { return m_context; }
    useUSER& GetUser() { return m_user; }
    const useHINT& GetCurrentHint() const { return m_currentHint; }
    uint8_t GetActivePasses() const { return m_activePasses; }
    bool IsPlayer() const;
    bool IsDisabled() const { return m_disabled != 0; }
    void SetDisabled(bool disabled) { m_disabled = disabled ? 1 : 0; }
    void SetNoGlobalUsables(bool off) { m_noGlobalUsables = off ? 1 : 0; }
    // The generator of the pulse intervals (tests seed it).
    m3dRAND& GetRandom() { return m_random; }
    void SetCurSmtObj(smtOBJECT_REC* record) { m_curSmtObj = record; }
    // The link to the cover the user is in (inactive when none).
    const useHIDEOUT_LINK& GetHideoutLink() const;
    void SetHideoutLink(const useHIDEOUT_LINK& link) { m_hideoutLink = link; }
    smtOBJECT_REC* GetCurSmtRecord() const { return m_curSmtObj; }
    // The entity its owner uses now (held weakly; null when none or gone);
    // the using code sets and clears it.
    void SetUsedEntity(iaIACTOR* entity);
    iaIACTOR* GetUsedEntity() const;
    // The flags the owner's state machine reported this frame.
    const STRID_FLAGS& GetReportedFlags() const { return m_flagBuffer; }
    // The requests of the player's controllers to the camera controller
    // ("perform_aim_assist", cleared by the camera controller once read;
    // "aim_assist_on"); nothing here writes or clears them.
    STRID_FLAGS& GetRequestFlags() { return m_requestFlags; }
    const STRID_FLAGS& GetRequestFlags() const { return m_requestFlags; }
    // The flags the weapons its owner holds give it ("wpn_set_flags" sets
    // them, engine/smart); nothing here reads or clears them.
    STRID_FLAGS& GetWeaponFlags() { return m_weaponFlags; }
    const STRID_FLAGS& GetWeaponFlags() const { return m_weaponFlags; }
    ctrlPOST_LIST& GetPostTriggers() { return m_postTriggers; }
    useAIM_SLOTS& GetAimSlots() { return m_aimSlots; }
    const useAIM_SLOTS& GetAimSlots() const { return m_aimSlots; }

private:
    const usePROCESSOR_DESC* Desc() const;
    // Candidate collection: the own list, then the program-wide one.
    void CollectCandidates(dsVECTOR<useUSABLE*>& candidates);
    void AfterFrame(dsVECTOR<useUSABLE*>& candidates);
    void UnbindGlobalUsables();
    static void OnFsmReset(void* context, void* data);

    useUSER m_user;
    uint8_t m_activePasses = ACTIVE_MAIN;
    ctrlCONTEXT m_context;
    dsVECTOR<dsWEAK_REF<useUSABLE>> m_usables;
    ctrlPOST_LIST m_postTriggers;
    ctrlMP_LIST m_mpTriggers;
    useHINT m_currentHint;
    uint8_t m_currentPass = 0;
    int32_t m_postTriggerPriority = -1;
    STRID_FLAGS m_flagBuffer;
    STRID_FLAGS m_requestFlags;
    STRID_FLAGS m_weaponFlags;
    useAIM_SLOTS m_aimSlots;
    uint8_t m_disabled = 0;
    uint8_t m_noGlobalUsables = 0;
    float m_hintPulseTimer = 0.0f;
    float m_accumDist = 0.0f;
    smtOBJECT_REC* m_curSmtObj = nullptr;
    useHIDEOUT_LINK m_hideoutLink;
    dsWEAK_REF<iaIACTOR> m_usedEntity;
    m3dRAND m_random;
    // The fsm property ResetUsables is subscribed to.
    propFSM* m_subscribedFsm = nullptr;
    bool m_playerListed = false;
};

// The processor behind a script object: depth-first in the tree of the
// object's native (the entity's tree when `entityTree`, else the
// property's own); null when none.
usePROCESSOR* useFindProcessorOfScriptObject(const sslOBJ_REF& object, bool entityTree);
// The processor of an actor's property tree; null when none.
usePROCESSOR* useFindProcessor(iaIACTOR* actor);

// Context keys of the use processor, registered at start-up.
extern const ctrlCONTEXT_KEY gCtrlKeyUser;           // "user": the useUSER record
extern const ctrlCONTEXT_KEY gCtrlKeyUseProcessor;   // "use_processor"
extern const ctrlCONTEXT_KEY gCtrlKeyBody;           // "body": the active state of the user's machine
extern const ctrlCONTEXT_KEY gCtrlKeyInputCtrl;      // "input_ctrl": the user's inpACTION_LIST

// Registers "use_processor" under "prop_entcontainer" in the property
// registry with its class mask. True; nothing when the registry or the
// parent is missing, or the class is there already.
bool useRegisterProcessor();
