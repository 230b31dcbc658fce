// The usable smart object "usable_smt" (under "usable"): the usable of an
// entity that is a smart object ("prop_smt", so_smart_prop.h), tied to one
// smart object of that property so that the smart-object use actions
// (use_action_smt.h) attach users to it.
//
// Description keys, after the usable's:
//   nameSubSmt  the smart object the usable serves: the property's object's
//               FindSub of the name (a single object answers itself)
//   distMax     the greatest distance between the owner and the user;
//               absent or 0: no limit
//
// At level start the usable binds the smart object (and the object binds
// the usable: it tells it each user that enters and leaves). Without a
// "prop_smt" or a smart object of that name it stays unbound and is never
// available.
//
// Evaluate: the usable's, a bound smart object, a user in the context;
// while the object is occupied it must be by this user, otherwise the user
// stands within distMax; a sub-object of a group also needs some place of
// it that the user reaches (CheckPlaceAny, not strict); then the object's
// CheckEnter.
//
// SetUser: a usable that loses its live user enters the program-wide list
// (whatever isExternalRegister says) and the old user's processor no longer
// reports the object as its current one ("GetCurSmtObj"); one that gets a
// user leaves the list and the user's processor reports the object. The
// usable's own SetUser (processor, contexts) runs only for a local player
// (or when a local player leaves it): an AI user is only stored.
//
// Reset (when marked or forced) with a user aborts that user in the smart
// object first (not forced, not final).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/fsm/use_processor.h"
#include "engine/smart/so_smart_obj.h"
#include "engine/smart/use_usable_prop.h"

inline constexpr const char propUSABLE_SMT_CLASS[] = "usable_smt";

class propUSABLE_SMT_DESC : public propUSABLE_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The usable's keys, then "nameSubSmt" and "distMax".
    void ReadParams(const psSECTION& section, const char* context) override;

    dsSTRID GetNameSubSmt() const { return m_nameSubSmt; }
    // distMax squared; 0 without a limit.
    float GetDistMaxSq() const { return m_distMaxSq; }

    // The mask of "usable_smt".
    static dsCLASS_MASK s_classMask;

private:
    dsSTRID m_nameSubSmt;
    float m_distMaxSq = 0.0f;
};

class propUSABLE_SMT : public propUSABLE {
public:
    // A processor still reporting the object through this usable stops.
    ~propUSABLE_SMT() override;

    // Binds the smart object (see the top).
    void OnLevelStart() override;
    // Unbinds the smart object, then the usable's Term.
    void Term() override;

    bool Evaluate() override;
    void SetUser(iaIACTOR* user) override;
    void Reset(bool force) override;

    // The bound smart object; null before level start or when none was found.
    smtOBJ* GetSmt() const { return m_smt; }
    // The entry last chosen for the user (use_action_smt_area).
    const smtACTION_ID& GetEntryPoint() const { return m_entryPoint; }
    void SetEntryPoint(const smtACTION_ID& entry) { m_entryPoint = entry; }

private:
    const propUSABLE_SMT_DESC* SmtDesc() const;

    // The property's smart object, kept while bound, and the one of it
    // that the usable serves (itself or a sub-object).
    dsSHARED_PTR<smtOBJ> m_root;
    smtOBJ* m_smt = nullptr;
    smtACTION_ID m_entryPoint;
    // What the user's processor reports as its current smart object.
    smtOBJECT_REC m_record;
    bool m_resetting = false;
};

// Registers "usable_smt" under "usable" in the property registry. True;
// nothing when the registry or the parent is missing, or the class is there
// already.
bool propRegisterUsableSmt();
