// The smart object (smtOBJ): a place in the level that characters use
// through actions of their state machines. The base of every kind of smart
// object (the single kind, smt_obj_single.h, takes one user at a time); its
// description (smt_desc.h) gives its flags, its actions and the script class
// of its script object.
//
// Each entry point is an "enter" action of the object's description: a
// name, the four permission bits of the flag byte (0x01 the object's entity
// must not be locked, 0x02 only the owner entity set on the object may
// enter, 0x04 players may enter, 0x08 AI units may enter) and a placement
// relative to the object's entity (a local offset and forward). An entry is
// named by its action id {sub-object, name}; a single object has no
// sub-objects, so its sub-object id is the null id.
//
// The permission test of a user combines three flag bytes: the property's
// (propSMT), the description's and, for an action, the action's. 0x01 and
// 0x02 apply when either the property's or the other side's byte sets them;
// 0x04 and 0x08 only when both allow (the other side being the
// description's byte for the object as a whole, and for an action the
// description's and the action's combined the same way).
//
// The script object (of the description's class, when it names one) is
// named after the object and gets the members "owner" and "dbgName" at Init;
// every check that would ask the script ("CheckEnter", "IsAvailable",
// "CheckSlotEnter") answers from the native part alone without one, and a
// member the class lacks is skipped.
//
// Beyond its user, each entry may be reserved by one user on its way there
// (the AI's smart-object behaviours); an entry reserved by another, or any
// entry while another user is attached, counts as occupied. A user's
// reservations of an entry are counted: each Reserve takes one, each
// Unreserve gives one back (a behaviour that replaces another of the same
// unit keeps its own). A reservation or a user that no longer exists counts
// as none.
//
// The object lives under a shared pointer: its property keeps one, and every
// behaviour that uses the object keeps another; once the entity is gone the
// object is no longer valid and refuses every use.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/smt_reach.h"
#include "engine/fsm/use_usable.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/smart/so_minigame.h"
#include "engine/ssl/ssl_obj_ref.h"

class dsVECTOR_PARAM_LIST;
class objINSTANCE;
class propFSM;
class propSMT;
class smtDESC;

// The permission bits of a description and of its actions.
enum : uint8_t {
    smtUSE_ACTOR_LOCK = 0x01,
    smtUSE_OWNER_ENT = 0x02,
    smtALLOW_PLAYER = 0x04,
    smtALLOW_AI = 0x08,
    smtFLAGS_DEFAULT = 0x0D,
};

// How callers name an action: {sub-object, action}; set when the action's
// name is. A group picks its sub-object by the first, a single object uses
// the second alone.
// (The AI names it an entry point: smtENTRY_ID.)
struct smtENTRY_ID {
    dsSTRID group;
    dsSTRID name;
    bool IsSet() const { return name.IsValid(); }
    bool operator==(const smtENTRY_ID& other) const { return group == other.group && name == other.name; }
};
using smtACTION_ID = smtENTRY_ID;

// An entry's invitation: the other entries of the object (the slots) that
// units are invited to when a unit sent with an invitation arrives at the
// entry, and the team they come from (the null id: the arriving unit's).
// Read from the action's "invite" section: `slots` a list of entry names,
// `team` a team name. An entry without slots invites nobody.
struct smtINVITATION {
    dsVECTOR<smtACTION_ID> slots;
    dsSTRID team;
    bool IsSet() const { return !slots.IsEmpty(); }
};

// The place-checker parameters of an action: the reach record that the
// usables' place checker tests too (engine/fsm/smt_reach.h). Its flag bits
// 0x04 and 0x08 (the obstacle tests) pick the cached query records a place
// check uses; 0x20 ("alwaysReachable") passes every place check.
using smtPLACE_CHECK_PARAMS = smtREACH_PARAMS;

// One action. Its reach record is read from its "placeChecker" section
// ("pos" and "dir" place the entry in the entity's frame; the reach keys of
// engine/fsm/smt_reach.h); its start point is the named node of the
// entity's instance ("#name#/node"), or without a name the entry's
// placement.
struct smtACTION {
    dsSTRID name;
    uint8_t flags = smtFLAGS_DEFAULT;
    m3dV offset = {0.0f, 0.0f, 0.0f};    // in the entity's frame
    m3dV forward = {0.0f, 0.0f, 1.0f};   // likewise; the user faces it there
    smtINVITATION invitation;
    smtPLACE_CHECK_PARAMS reach;
    // The action's ownership unit in the property; -1 for none.
    int32_t ownershipUnit = -1;
};

// An entry point as the object lists it: where it is and its id.
struct smtENTRY {
    gsOBJ_PATH placement;
    smtACTION_ID id;
};

// An open action as CollectActions lists it: its place checker and its id.
struct smtACTION_ITEM {
    smtPLACE_CHECK_PARAMS* checker = nullptr;
    smtACTION_ID id;
};

// Whether the user enters smart objects as a player: its use processor
// says so, or, without one, it is listed in the players' list (local or
// remote). Every other user is an AI unit.
bool smtIsPlayerUser(iaIACTOR* user);

// The permission test of the user entity against the property's flag byte
// and the other side's (see the top).
bool smtPermissionTest(const iaIACTOR* entity, const iaIACTOR* owner, uint8_t propFlags, uint8_t flags,
                       const iaIACTOR* user, bool userIsPlayer);

class smtOBJ : public smtMINIGAME_HOST {
public:
    // An object of the description (its entry actions copied); Init binds
    // it to its entity.
    explicit smtOBJ(const dsSHARED_PTR<smtDESC>& desc);
    // The script object leaves the script run time.
    ~smtOBJ() override;
    smtOBJ(const smtOBJ&) = delete;
    smtOBJ& operator=(const smtOBJ&) = delete;

    // Binds the object to the entity (its property found in the entity's
    // tree), its group (null for none) and its name, resolves the entries'
    // reach records, and with a script class makes the script object,
    // sets "owner" and "dbgName" and raises "OnInit".
    virtual void Init(iaIACTOR* entity, smtOBJ* parent, dsSTRID name, int32_t index);
    // The object's end: nothing here.
    virtual void Terminate() {}
    virtual bool IsIdle() const { return true; }
    // Sets or clears the script object's flag 0x2 (sslOBJ_HOLD_DELAYED).
    virtual void SetScriptFlag(bool isOn);

    // --- the user's way in (the single kind's; nothing here) ---
    virtual bool IsAwaitingAuth(const smtACTION_ID& /*action*/, const propFSM* /*user*/) const { return false; }
    virtual void SetAuthAnswer(const smtACTION_ID& /*action*/, const propFSM* /*user*/, bool /*isGranted*/) {}
    virtual void RequestAttach(propFSM* /*user*/, const smtACTION_ID& /*action*/, bool /*isWaitStreaming*/,
                               bool /*isWaitAnswer*/)
    {
    }
    // Raises "OnDenyEnterSmt" (user, action name).
    virtual void DenyEnter(propFSM* user, const smtACTION_ID& action);
    virtual void AbortUser(propFSM* /*user*/, bool /*isForced*/, bool /*isFinal*/) {}
    virtual void AttachNow(propFSM* /*user*/, const smtACTION_ID& /*action*/) {}
    virtual void ExitIfAttached(bool /*isAbort*/) {}
    // The user's state-machine property; null for none.
    virtual propFSM* GetUserFsm() const { return nullptr; }
    virtual void SetBusy(bool /*isOn*/, dsSTRID /*subName*/) {}
    virtual bool IsBusy(dsSTRID /*subName*/) const { return false; }
    // Whether the place (the sub-object named, or the object itself) has a
    // user: with a user, whether it is that one; true here.
    virtual bool IsOccupied(dsSTRID /*subName*/, const propFSM* /*user*/) const { return true; }

    // --- checks ---
    // The entity alive, the permission test with the description's flags,
    // then the script's "CheckEnter"(user entity's script object) when the
    // class has it.
    virtual bool CheckEnter(propFSM* user);
    virtual bool CheckEnterAction(propFSM* user, const smtACTION_ID& /*action*/) { return CheckEnter(user); }
    // The entity not locked where 0x01 asks, then the script's
    // "IsAvailable"() when the class has it.
    virtual bool IsAvailable();
    virtual bool CheckPlace(const smtACTION_ID& /*action*/, propFSM* /*user*/, const smtPOSE_HINT* /*hint*/,
                            uint32_t /*mode*/)
    {
        return false;
    }
    virtual bool CheckPlaceAny(propFSM* /*user*/, const smtPOSE_HINT* /*hint*/, bool /*isStrict*/) { return false; }
    virtual bool CheckPlaceAction(const smtACTION_ID& /*action*/, propFSM* /*user*/, const smtPOSE_HINT* /*hint*/,
                                  bool /*isStrict*/)
    {
        return false;
    }
    virtual void CollectActions(dsVECTOR<smtACTION_ITEM>& /*list*/, bool /*isOnlyFree*/, propFSM* /*user*/) {}
    virtual const smtACTION* FindAction(const smtACTION_ID& /*action*/) const { return nullptr; }
    virtual smtOBJ* FindSub(dsSTRID /*name*/) { return nullptr; }
    virtual int32_t GetSubCount() const { return -1; }

    // Calls the script function `name` (an id interned already; any other
    // name does nothing) with the parameters, matched by name; nothing
    // without a script object.
    virtual void CallScript(const char* name, const dsVECTOR_PARAM_LIST& params);
    // The debug lines; nothing here.
    virtual void GetDebugText(dsSTRING& /*text*/) const {}
    // The client that drives the object; -1 (none) without the network.
    virtual int32_t GetClientId() const { return -1; }
    // The ownership notifications of the action's unit (nothing here).
    virtual void NotifyOwnershipGranted(dsSTRID /*action*/) {}
    virtual void NotifyOwnershipDenied(dsSTRID /*action*/) {}
    virtual void NotifyOwnershipRequest(dsSTRID /*action*/) {}
    virtual void NotifyOwnershipReleased(dsSTRID /*action*/) {}

    // While the entity lives.
    bool IsValid() const override { return m_entity.Get() != nullptr; }
    iaIACTOR* GetEntity() const { return m_entity.Get(); }
    dsSTRID GetName() const { return m_name; }
    int32_t GetIndex() const { return m_index; }
    smtOBJ* GetParent() const { return m_parent; }
    propSMT* GetProperty() const { return m_property; }
    const dsSHARED_PTR<smtDESC>& GetDesc() const { return m_desc; }
    const sslOBJ_REF& GetScriptObject() const { return m_script; }
    // The description's flag byte.
    uint8_t GetFlags() const;
    // The property's flag byte (0x0D until Init finds the property).
    uint8_t GetPropertyFlags() const;
    // Only this entity may enter where 0x02 is set (null: anyone).
    void SetOwner(iaIACTOR* owner) { m_owner.Set(owner); }
    // The usable bound to the object (the "usable_smt" of its entity,
    // use_usable_smt.h), told of each user that enters and leaves; held
    // weakly, null for none.
    void SetUsable(useUSABLE* usable) { m_usable.Set(usable); }
    useUSABLE* GetUsable() const { return m_usable.Get(); }

    // The permission test of the user entity for an action's flags (the
    // description's and the action's combined); an AI unit is any user that
    // is not a player.
    bool MayEnter(const iaIACTOR* user, uint8_t actionFlags, bool userIsPlayer) const;
    // Whether the object takes users at all: valid, the entity not locked
    // when 0x01 asks, and at least one entry an AI unit may enter.
    bool TakesUsers() const;

    int32_t EntryCount() const { return m_actions.Count(); }
    const smtACTION& Action(int32_t index) const { return m_actions[index]; }
    // The reach records' points resolved on the entity's instance (Init does
    // it; again after the entity's instance changes).
    void ResolveReach();
    // The index of the entry; -1 for none.
    int32_t FindEntry(const smtACTION_ID& id) const;
    // The entry's invitation; null for an unknown entry or one that invites
    // nobody.
    const smtINVITATION* GetInvitation(const smtACTION_ID& id) const;
    // Appends the entries: with `forUsers` only those the AI user may enter
    // and that are not occupied for it; otherwise all. Nothing once invalid.
    void CollectEntries(dsVECTOR<smtENTRY>& out, bool forUsers, const iaIACTOR* user) const;
    // The entry's placement (the entity's instance with the offset, or the
    // entity's position with it); false for an unknown entry or an invalid
    // object.
    bool GetPlacement(const smtACTION_ID& id, gsOBJ_PATH& out) const;
    // Whether the user (its instance; the hint optional) stands where it
    // can use the entry: the entry's reach test (smtReachTestIfPlaced, no
    // caches) in the mode; false for an unknown entry or an invalid object.
    bool CanReach(const smtACTION_ID& id, objINSTANCE* user, const smtPOSE_HINT* hint, uint32_t mode);

    // Reserves the entry for the user once more; false when it is unknown,
    // reserved by another or occupied by another user.
    bool Reserve(const smtACTION_ID& id, iaIACTOR* user);
    // Gives back one of the user's reservations of the entry (another's
    // stay).
    void Unreserve(const smtACTION_ID& id, const iaIACTOR* user);
    bool IsReservedFor(const smtACTION_ID& id, const iaIACTOR* user) const;
    // Another user is attached, or the entry is reserved by another; an
    // unknown entry (or an invalid object) counts as occupied.
    bool IsOccupied(const smtACTION_ID& id, const iaIACTOR* user) const;

    // The attached user entity; null for none.
    iaIACTOR* GetUser() const { return m_user.Get(); }
    const smtACTION_ID& GetUserEntry() const { return m_userEntry; }
    // Attaches the user entity at the entry directly, without a state
    // machine (the AI's way; its reservations stay); false when the object
    // is invalid, the entry unknown or occupied for it, or the user may not
    // enter there (as a player or as an AI unit, which smtIsPlayerUser
    // tells).
    bool AttachNow(iaIACTOR* user, const smtACTION_ID& id);
    // Detaches the user entity when it is the attached one; whether it was.
    bool Detach(const iaIACTOR* user);

    // Keeps the object active for at least the seconds (counted down by
    // Update).
    void KeepActive(float seconds);
    float GetActiveTime() const { return m_activeTime; }
    // Counts the keep-alive time down.
    virtual void Update(float dt);

protected:
    // Raises the script event with the arguments; nothing without a script
    // object or when the class lacks it.
    void RaiseScript(const char* name, int count, dsDATA* arguments) const;
    // Calls the cached script function (member index) for a bool: true
    // without the member, false for a failed call.
    bool AskScript(int32_t member, int count, dsDATA* arguments) const;
    // Sets the script member (skipped when the class lacks it).
    void SetScriptMember(const char* name, const dsDATA& value) const;
    // The user entity's script object (null for none) as a value.
    static dsDATA UserValue(const propFSM* user);
    // Marks the user entity attached at the entry (null: none), so that the
    // AI sees the object occupied.
    void SetAttachedUser(iaIACTOR* user, const smtACTION_ID& entry);

    dsVECTOR<smtACTION> m_actions;   // the "enter" actions
    int32_t m_memberCheckSlotEnter = -1;

private:
    struct RESERVATION {
        smtACTION_ID id;
        dsWEAK_REF<iaIACTOR> user;
    };
    const RESERVATION* FindReservation(const smtACTION_ID& id) const;

    dsSHARED_PTR<smtDESC> m_desc;
    smtOBJ* m_parent = nullptr;
    sslOBJ_REF m_script;
    dsWEAK_REF<iaIACTOR> m_entity;
    propSMT* m_property = nullptr;
    dsWEAK_REF<iaIACTOR> m_owner;
    dsWEAK_REF<useUSABLE> m_usable;
    dsSTRID m_name;
    int32_t m_index = -1;
    int32_t m_memberIsAvailable = -1;
    int32_t m_memberCheckEnter = -1;
    int32_t m_memberRequestReplication = -1;
    int32_t m_memberApplyReplication = -1;
    dsVECTOR<RESERVATION> m_reservations;
    dsWEAK_REF<iaIACTOR> m_user;
    smtACTION_ID m_userEntry;
    float m_activeTime = 0.0f;
};
