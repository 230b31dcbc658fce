// Smart-object descriptions: the shared, data-driven definition of one kind
// of smart object, its type ("single" or "group"), who may use it, the
// state machine it runs, its actions and the script class of its script
// object.
//
// Descriptions are parameter-script records of the game's packages, loaded
// by name on first request (smtLoadDesc) and kept in a cache until the level
// load empties it (smtClearDescCache). A record may name a "parent" record
// whose values it starts from: the parent's values are copied when the
// parent has the same type, and the record's keys are read over them (a
// missing key keeps the inherited value, flag bits included). A "parent"
// chain that comes back to a record being loaded is refused with a log
// line: the inner request answers a null handle.
//
// Keys of every description:
//   type = "single" | "group"     (the parent's type, else "single")
//   parent = "name"               (a record loaded first; see above)
//   isAbstract = bool             (a group skips such members)
//   isUseActorLock, isUseOwnerEnt, isAllowUserPlayer, isAllowUserAi,
//   isForceOwnership = bool       (the user flags, 0x0D by default)
//   properties = [ "name" ... ]   (a set of names; kept, read by nobody here)
//   clearSSl = bool               (drops the inherited script class)
//   sslObj = "script text"        (a class derived from the current one,
//                                  the text compiled into it, finalised)
// Of a single description:
//   fsm = "name" | { ... }        (its machine through the description
//                                  library: by name, or built from the section)
//   isAlwaysLoaded = bool
//   clearActionList = bool        (drops the inherited actions)
//   action_list { enter = [ { name = "sit" ; the four permission keys ;
//                  placeChecker { ... } ; invite { ... } } ... ] inner = [...] }
//     (an action named again is updated in place; a new one starts with
//      flags 0x0D; see so_smart_obj.h for "placeChecker" and "invite")
// Of a group description:
//   smtList { place = { parent = "record.ps" | "other place" ; keys of a
//             single description } ... }   (every member is single)
//   action_list = [ { place = { action = "sit" } ... } ... ]
//
// Descriptions travel as counted handles (smtDESC_REF): the cache and every
// smart object or group member that uses one holds a count.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/smart/so_smart_obj.h"
#include "engine/ssl/ssl_obj_ref.h"

class psSECTION;
class smtDESC;
class smtDESC_SINGLE;

using smtDESC_REF = dsSHARED_PTR<smtDESC>;

// The user-flag bit of the forcing ownership request (the description's
// flag byte only).
enum : uint8_t {
    smtFORCE_OWNERSHIP = 0x20,
};

// The action lists of a single description: index 0 the "enter" actions,
// 1 the "inner" ones.
enum : int32_t {
    smtACTIONS_ENTER = 0,
    smtACTIONS_INNER = 1,
};
using smtACTION_LISTS = dsVECTOR<dsVECTOR<smtACTION>>;

class smtDESC {
public:
    virtual ~smtDESC() = default;

    // The run-time smart object of the description (`self` its handle, which
    // the object keeps); null here and for a type that creates none.
    virtual dsSHARED_PTR<smtOBJ> CreateSmt(const smtDESC_REF& self) const;
    // Reads the keys of the section over the values held.
    virtual void ReadParams(const psSECTION& section);
    // Appends the names of the entry actions (none here).
    virtual void CollectEnterActions(dsVECTOR<dsSTRING>& out) const;
    // The script class becomes a new class derived from the current one;
    // without one a root class with the declarations of the type
    // (smt_script_class.h).
    virtual void BuildScriptClass();

    bool IsAbstract() const { return m_isAbstract; }
    const dsSTRING& GetTypeName() const { return m_typeName; }
    const sslCLASS_REF& GetScriptClass() const { return m_scriptClass; }
    // Sorted by id, no duplicates.
    const dsVECTOR<dsSTRID>& GetPropertyNames() const { return m_propertyNames; }
    uint8_t GetUserFlags() const { return m_userFlags; }

protected:
    friend smtDESC* smtCreateDescOfType(const char* type, const smtDESC* parent);
    // The parent's values (a parent of the same type).
    virtual void CopyFrom(const smtDESC& parent);

    bool m_isAbstract = false;
    dsSTRING m_typeName;
    sslCLASS_REF m_scriptClass;
    dsVECTOR<dsSTRID> m_propertyNames;
    uint8_t m_userFlags = smtFLAGS_DEFAULT;
};

class smtDESC_SINGLE : public smtDESC {
public:
    // An smtOBJ_SINGLE with its own copy of the action lists.
    dsSHARED_PTR<smtOBJ> CreateSmt(const smtDESC_REF& self) const override;
    void ReadParams(const psSECTION& section) override;
    // The names of list 0, in order.
    void CollectEnterActions(dsVECTOR<dsSTRING>& out) const override;
    void BuildScriptClass() override;

    const fsmDESC_REF& GetFsm() const { return m_fsm; }
    const smtACTION_LISTS& GetActionLists() const { return m_actionLists; }
    bool IsAlwaysLoaded() const { return m_isAlwaysLoaded; }

protected:
    void CopyFrom(const smtDESC& parent) override;

private:
    fsmDESC_REF m_fsm;
    smtACTION_LISTS m_actionLists;
    bool m_isAlwaysLoaded = false;
};

struct smtGROUP_MEMBER {
    dsSTRID name;
    dsSHARED_PTR<smtDESC_SINGLE> desc;
};

struct smtGROUP_ACTION {
    dsSTRID member;
    dsSTRID action;
};

class smtDESC_GROUP : public smtDESC {
public:
    // An smtOBJ_GROUP with a sub-object for each member that is not
    // abstract.
    dsSHARED_PTR<smtOBJ> CreateSmt(const smtDESC_REF& self) const override;
    void ReadParams(const psSECTION& section) override;
    // Without group action lists, each member's entry actions as
    // "member__action"; with them, every pair of every list so.
    void CollectEnterActions(dsVECTOR<dsSTRING>& out) const override;
    void BuildScriptClass() override;

    const dsVECTOR<smtGROUP_MEMBER>& GetMembers() const { return m_members; }
    const dsVECTOR<dsVECTOR<smtGROUP_ACTION>>& GetGroupActions() const { return m_groupActions; }

protected:
    void CopyFrom(const smtDESC& parent) override;

private:
    void ReadMembers(const psSECTION& list);
    void ReadGroupActions(const psSECTION& section);

    dsVECTOR<smtGROUP_MEMBER> m_members;
    dsVECTOR<dsVECTOR<smtGROUP_ACTION>> m_groupActions;
};

// The description of the package record `name`: the cached one, else the
// record loaded (its parent first), created and cached. Null when no record
// of that name exists, it is empty, its type is unknown or its "parent"
// chain loops back to it.
smtDESC_REF smtLoadDesc(const char* name);
// A new description, not cached, read from the section over the parent
// (may be null); null for an unknown "type".
smtDESC_REF smtCreateDesc(const psSECTION& section, const smtDESC_REF& parent);
// A new description object of the type ("single" or "group"), the parent's
// values copied when it has that type; null for another type. The caller
// owns it.
smtDESC* smtCreateDescOfType(const char* type, const smtDESC* parent);

// The cache: {name, handle} sorted by the name's id.
struct smtDESC_CACHE_ENTRY {
    dsSTRID name;
    smtDESC_REF desc;
};
using smtDESC_CACHE = dsVECTOR<smtDESC_CACHE_ENTRY>;
const smtDESC_CACHE& smtGetDescCache();
// Releases every cached handle and frees the cache (the level load).
// Descriptions that smart objects hold stay until their last count goes.
void smtClearDescCache();

// Reads one action section over the action (its four permission keys, its
// "invite" and its "placeChecker"), as a description and the smart-object
// property read them.
void smtReadAction(const psSECTION& section, smtACTION& action);
// Sets or clears the bit when the section has the key.
void smtReadFlag(const psSECTION& section, const char* key, uint8_t bit, uint8_t& flags);
