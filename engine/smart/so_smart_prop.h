// The smart-object property "prop_smt" (propSMT, parent
// "prop_ownership_mng", the class mask of propFindSmt): what makes an entity
// a smart object. At its Init it takes the smart-object description named by
// "smtName" (smtLoadDesc, smt_desc.h), with the class's "smt" section read
// over it when there is one (smtCreateDesc), and has the description create
// the entity's smart object, named after the entity with "_smt". Without a
// description (no "smtName" record and no "smt" section, or an unknown type)
// the entity is no smart object and the Init answers false.
//
// Parameters of the class: "smtName", "isUseActorLock", "isUseOwnerEnt",
// "isAllowUserPlayer", "isAllowUserAi", "isForceOwnership" (the class's flag
// byte: each sets or clears its bit when present; 0x0D by default) and the
// section "smt", a description's keys (smt_desc.h). The property's own flag
// byte starts as the class's at Init, with smtMP_GAME set while the game
// runs in multiplayer; the script setters change its player and AI bits.
// The ownership units of its smart objects are the base's
// (engine/mpactor/prop_ownership_mng.h).
//
// Every property is listed with the smart-object manager (smt_mng.h) from
// its construction to its destruction; the manager updates the smart
// objects once a frame.
//
// The class's script class gets the property's six script functions
// (so_smart_prop_natives.cpp):
//   "AttachUserToSmt(user : object, invite : string = "AI", isSnapToSmt :
//    bool = false, isCheckPos : bool = false, actionEnter : string = "",
//    isWaitStreaming : bool = false)", "GetSmtObj() : object",
//   "SetSmtOwner(owner : object)", "GetSmtOwner() : object",
//   "SetAllowSmtUserPlayer(isOn : bool)", "SetAllowSmtUserAi(isOn : bool)".
// Each fails silently (a short argument list, no property, no user state
// machine, no smart object): nothing happens and a result is null.
//
// Also here: the AI's ways to a smart object, from an actor, a scene
// instance or a script object.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mpactor/prop_ownership_mng.h"
#include "engine/os/ds_class_mask.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/so_smart_obj.h"

class objINSTANCE;
class sslOBJ_REF;

// The property's flag bit of a game in multiplayer (beside the permission
// bits of so_smart_obj.h).
enum : uint8_t {
    smtMP_GAME = 0x10,
};

// The member indices of the property's script functions in its script
// class (-1 for one not bound).
struct propSMT_SCRIPT_INDICES {
    int32_t attachUserToSmt = -1;
    int32_t getSmtObj = -1;
    int32_t setSmtOwner = -1;
    int32_t getSmtOwner = -1;
    int32_t setAllowSmtUserPlayer = -1;
    int32_t setAllowSmtUserAi = -1;
};

class propSMT_DESC : public propOWNERSHIP_MNG_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The entity class mask.
    const dsCLASS_MASK& GetOwnerMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;
    // The base's compilation, then, once per class and unless skipNatives
    // is set, the six script functions bound to the script class; false
    // when one does not bind.
    bool CompileScripts(const char* context) override;
    void OnCompiled() override;
    void OnReplaced(const dsCLASS_MASK& common) override;

    const propSMT_SCRIPT_INDICES& GetScriptIndices() const { return indices; }

    uint8_t skipNatives = 0;
    uint8_t flags = smtFLAGS_DEFAULT;
    dsSTRING smtName;
    psSECTION smt;
    propSMT_SCRIPT_INDICES indices;

private:
    bool m_nativesBound = false;
};

class propSMT : public propOWNERSHIP_MNG {
public:
    // Listed with the manager.
    propSMT();
    // Off the manager's list (its entry dies with it).
    ~propSMT() override;

    // The base Init (an owner without a syncable entity takes the local
    // policy), the flag byte, then the smart object from the description,
    // initialised. False when the base fails or there is no smart object.
    bool Init() override;
    // The smart object terminated and released, then the base (which
    // removes the property's script object).
    void Term() override;
    // Passed to the smart object's script flag.
    void OnSuspendChanged(bool suspended) override;
    // False in multiplayer; else whether there is no smart object or it is
    // idle.
    bool IsIdle() override;

    const dsSHARED_PTR<smtOBJ>& GetSmt() const { return m_smt; }
    // The property's flag byte (the class's until Init).
    uint8_t GetFlags() const { return m_flags; }
    // Sets or clears bits of the flag byte.
    void SetFlag(uint8_t bit, bool isOn);
    // The entity that alone may enter where 0x02 asks (null: anyone); the
    // smart object learns it too.
    void SetSmtOwner(iaIACTOR* owner);
    // Null when none is set or it is gone.
    iaIACTOR* GetSmtOwner() const { return m_owner.Get(); }

    // "AttachUserToSmt": the first action of the smart object the user's
    // state machine may take (only `actionEnter` when it is not empty;
    // places tested with isCheckPos) is requested, after the user's
    // machine is told "fsm__reset" with the entry's placement when
    // isSnapToSmt asks; with none, the smart object denies the user
    // ("OnDenyEnterSmt" with actionEnter). Nothing for a user entity
    // without "fsm" or "prop_syncable_entity", or without a smart object.
    void AttachUserToSmt(iaIACTOR* user, bool isSnapToSmt, bool isCheckPos, dsSTRID actionEnter, bool isWaitStreaming);

    // The base's notifications, then the smart object's of the unit's name
    // (OnOwnershipGranted, ...Denied, ...Request, ...Released on its
    // script object).
    void OnUnitGranted(int32_t index) override;
    void OnUnitDenied(int32_t index) override;
    void OnUnitRequested(int32_t index) override;
    void OnUnitReleased(int32_t index) override;

    // Tests and tools give the property an object of their own (null: none).
    void SetSmt(const dsSHARED_PTR<smtOBJ>& smt) { m_smt = smt; }

private:
    dsSHARED_PTR<smtOBJ> m_smt;
    dsWEAK_REF<iaIACTOR> m_owner;
    uint8_t m_flags = smtFLAGS_DEFAULT;
};

// The property a script object stands for: with `entityTree`, the first
// "prop_smt" of the entity behind it; else the first below the property
// behind it, or that property itself. Null when none.
propSMT* smtFindPropertyOfScriptObject(const sslOBJ_REF& object, bool entityTree);
// The six script functions' list, bound by propSMT_DESC::CompileScripts.
int smtBindPropertyNatives(propSMT_DESC& desc);

// Registers "prop_smt" under "prop_ownership_mng" (registering that first);
// true when it is there afterwards,
// and without a property registry at all.
bool propRegisterSmt();

// The smart object of the actor's "prop_smt"; null for none.
dsSHARED_PTR<smtOBJ> smtFromActor(const iaIACTOR* actor);
// Whether the scene instance's entity is a smart object: its smart object
// and, when asked, its entries (all of them) appended.
bool smtFromInstance(const objINSTANCE* instance, dsSHARED_PTR<smtOBJ>& out, dsVECTOR<smtENTRY>* entries);
// The smart object of the script object's actor; false for none.
bool smtFromScriptObject(const sslOBJ_REF& object, dsSHARED_PTR<smtOBJ>& out);
// The smart object of the script object as the minigame host the AI's melee
// asks (smtFromScriptObject); the resolver soRegisterUseProcessor installs.
dsSHARED_PTR<smtMINIGAME_HOST> smtMinigameHostOf(const sslOBJ_REF& object);
// The death smart object of a registered object: false for an object
// without one, or one no longer valid.
bool smtDeathResolve(const iaIACTOR* object, dsSHARED_PTR<smtOBJ>& out);
