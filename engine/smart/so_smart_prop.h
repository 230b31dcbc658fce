// The smart-object property "prop_smt" (propSMT, parent "prop_ent", the
// class mask of propFindSmt): what makes an entity a smart object. At its
// Init it makes the entity's smart object (so_smart_obj.h) named after the
// entity with "_smt", from its class's flag byte and "enter" actions.
//
// Parameters of the class: "isUseActorLock", "isUseOwnerEnt",
// "isAllowUserPlayer", "isAllowUserAi" (each sets or clears its flag bit
// when present; 0x0D by default) and the section "smt" with
// "action_list" { "enter" [ { "name", the same four flags, "placeChecker"
// { "pos", "dir", the reach keys of engine/fsm/smt_reach.h } } ... ] }:
// the entry points, each at "pos" in the entity's frame facing "dir",
// reached as its reach record says (smtOBJ::CanReach). An action without a name is skipped; one
// named again updates the first of that name. A class without any entry
// gives a property without a smart object.
//
// Also here: the AI's ways to a smart object, from an actor, a scene
// instance or a script object.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/ds_class_mask.h"
#include "engine/smart/so_smart_obj.h"

class objINSTANCE;
class sslOBJ_REF;

class propSMT_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    uint8_t flags = smtFLAGS_DEFAULT;
    dsVECTOR<smtACTION> actions;
};

class propSMT : public propENT {
public:
    // The smart object from the class (none without entries); false only
    // when the base Init fails.
    bool Init() override;
    // The smart object released.
    void Term() override;
    const dsSHARED_PTR<smtOBJ>& GetSmt() const { return m_smt; }

private:
    dsSHARED_PTR<smtOBJ> m_smt;
};

// Registers "prop_smt" under "prop_ent"; true when it is there afterwards,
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
