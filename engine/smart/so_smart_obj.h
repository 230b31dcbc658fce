// The smart object (smtOBJ): a place in the level that characters use, one
// user at a time, entering by one of its entry points.
//
// Each entry point is an "enter" action of the object's description: a
// name, the four permission bits of the description's flag byte (0x01 the
// object's entity must not be locked, 0x02 only the owner entity set on the
// object may enter, 0x04 players may enter, 0x08 AI units may enter) and a
// placement relative to the object's entity (a local offset and forward).
// An entry is named by {group, name}; a single object has no groups, so its
// group id is the null id.
//
// Beyond the single user, each entry may be reserved by one user on its
// way there (the AI's smart-object behaviours); an entry reserved by
// another, or any entry while another user is attached, counts as occupied.
// A user's reservations of an entry are counted: each Reserve takes one,
// each Unreserve gives one back (a behaviour that replaces another of the
// same unit keeps its own). A reservation or a user that no longer exists
// counts as none.
//
// The object lives under a shared pointer: its property keeps one, and every
// behaviour that uses the object keeps another; once the entity is gone the
// object is no longer valid and refuses every use.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/smt_reach.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/smart/so_minigame.h"

class iaIACTOR;
class objINSTANCE;

// The permission bits of a description and of its actions.
enum : uint8_t {
    smtUSE_ACTOR_LOCK = 0x01,
    smtUSE_OWNER_ENT = 0x02,
    smtALLOW_PLAYER = 0x04,
    smtALLOW_AI = 0x08,
    smtFLAGS_DEFAULT = 0x0D,
};

// How callers name an entry point: {group, name}; set when the name is.
struct smtENTRY_ID {
    dsSTRID group;
    dsSTRID name;
    bool IsSet() const { return name.IsValid(); }
    bool operator==(const smtENTRY_ID& other) const { return group == other.group && name == other.name; }
};

// An entry's invitation: the other entries of the object (the slots) that
// units are invited to when a unit sent with an invitation arrives at the
// entry, and the team they come from (the null id: the arriving unit's).
// Read from the action's "invite" section: `slots` a list of entry names,
// `team` a team name. An entry without slots invites nobody.
struct smtINVITATION {
    dsVECTOR<smtENTRY_ID> slots;
    dsSTRID team;
    bool IsSet() const { return !slots.IsEmpty(); }
};

// One "enter" action. Its reach record (engine/fsm/smt_reach.h) is read
// from its "placeChecker" section; its start point is the named node of
// the entity's instance ("#name#/node"), or without a name the entry's
// placement.
struct smtACTION {
    dsSTRID name;
    uint8_t flags = smtFLAGS_DEFAULT;
    m3dV offset = {0.0f, 0.0f, 0.0f};    // in the entity's frame
    m3dV forward = {0.0f, 0.0f, 1.0f};   // likewise; the user faces it there
    smtINVITATION invitation;
    smtREACH_PARAMS reach;
};

// An entry point as the object lists it: where it is and its id.
struct smtENTRY {
    gsOBJ_PATH placement;
    smtENTRY_ID id;
};

// Whether the user enters smart objects as a player: its use processor
// says so, or, without one, it is listed in the players' list (local or
// remote). Every other user is an AI unit.
bool smtIsPlayerUser(iaIACTOR* user);

class smtOBJ : public smtMINIGAME_HOST {
public:
    // The object of the entity (its property's owner), named `name`.
    smtOBJ(iaIACTOR* entity, dsSTRID name, uint8_t flags, const dsVECTOR<smtACTION>& actions);
    virtual ~smtOBJ() = default;
    smtOBJ(const smtOBJ&) = delete;
    smtOBJ& operator=(const smtOBJ&) = delete;

    // While the entity lives.
    bool IsValid() const { return m_entity.Get() != nullptr; }
    iaIACTOR* GetEntity() const { return m_entity.Get(); }
    dsSTRID GetName() const { return m_name; }
    uint8_t GetFlags() const { return m_flags; }
    // Only this entity may enter where 0x02 is set (null: anyone).
    void SetOwner(iaIACTOR* owner) { m_owner.Set(owner); }

    // The permission test of the user against the object's flags and the
    // action's (0x01 and 0x02 when either sets them, 0x04 and 0x08 only
    // when both allow); an AI unit is any user that is not a player.
    bool MayEnter(const iaIACTOR* user, uint8_t actionFlags, bool userIsPlayer) const;
    // Whether the object takes users at all: valid, the entity not locked
    // when 0x01 asks, and at least one entry an AI unit may enter.
    bool TakesUsers() const;

    int32_t EntryCount() const { return m_actions.Count(); }
    const smtACTION& Action(int32_t index) const { return m_actions[index]; }
    // The reach records' points resolved on the entity's instance (the
    // constructor does it; again after the entity's instance changes).
    void ResolveReach();
    // The index of the entry; -1 for none.
    int32_t FindEntry(const smtENTRY_ID& id) const;
    // The entry's invitation; null for an unknown entry or one that invites
    // nobody.
    const smtINVITATION* GetInvitation(const smtENTRY_ID& id) const;
    // Appends the entries: with `forUsers` only those the AI user may enter
    // and that are not occupied for it; otherwise all. Nothing once invalid.
    void CollectEntries(dsVECTOR<smtENTRY>& out, bool forUsers, const iaIACTOR* user) const;
    // The entry's placement (the entity's instance with the offset, or the
    // entity's position with it); false for an unknown entry or an invalid
    // object.
    bool GetPlacement(const smtENTRY_ID& id, gsOBJ_PATH& out) const;
    // Whether the user (its instance; the hint optional) stands where it
    // can use the entry: the entry's reach test (smtReachTestIfPlaced, no
    // caches) in the mode; false for an unknown entry or an invalid object.
    bool CanReach(const smtENTRY_ID& id, objINSTANCE* user, const smtPOSE_HINT* hint, uint32_t mode);

    // Reserves the entry for the user once more; false when it is unknown,
    // reserved by another or occupied by another user.
    bool Reserve(const smtENTRY_ID& id, iaIACTOR* user);
    // Gives back one of the user's reservations of the entry (another's
    // stay).
    void Unreserve(const smtENTRY_ID& id, const iaIACTOR* user);
    bool IsReservedFor(const smtENTRY_ID& id, const iaIACTOR* user) const;
    // Another user is attached, or the entry is reserved by another; an
    // unknown entry (or an invalid object) counts as occupied.
    bool IsOccupied(const smtENTRY_ID& id, const iaIACTOR* user) const;

    // The attached user; null for none.
    iaIACTOR* GetUser() const { return m_user.Get(); }
    const smtENTRY_ID& GetUserEntry() const { return m_userEntry; }
    // Attaches the user at the entry (its reservations stay); false
    // when the object is invalid, the entry unknown or occupied for it, or
    // the user may not enter there (as a player or as an AI unit, which
    // smtIsPlayerUser tells).
    bool AttachNow(iaIACTOR* user, const smtENTRY_ID& id);
    // Detaches the user when it is the attached one; whether it was.
    bool Detach(const iaIACTOR* user);

    // Keeps the object active for at least the seconds (counted down by
    // Update).
    void KeepActive(float seconds);
    float GetActiveTime() const { return m_activeTime; }
    void Update(float dt);

private:
    struct RESERVATION {
        smtENTRY_ID id;
        dsWEAK_REF<iaIACTOR> user;
    };
    const RESERVATION* FindReservation(const smtENTRY_ID& id) const;

    dsWEAK_REF<iaIACTOR> m_entity;
    dsWEAK_REF<iaIACTOR> m_owner;
    dsSTRID m_name;
    uint8_t m_flags;
    dsVECTOR<smtACTION> m_actions;
    dsVECTOR<RESERVATION> m_reservations;
    dsWEAK_REF<iaIACTOR> m_user;
    smtENTRY_ID m_userEntry;
    float m_activeTime = 0.0f;
};
