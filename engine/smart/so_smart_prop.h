// The smart-object property "prop_smt" (propSMT, parent "prop_ent", the
// class mask of propFindSmt): what makes an entity a smart object. At its
// Init it takes the smart-object description named by "smtName" (smtLoadDesc,
// smt_desc.h), with the class's "smt" section read over it when there is one
// (smtCreateDesc), and has the description create the entity's smart object,
// named after the entity with "_smt". Without a description (no "smtName"
// record and no "smt" section, or an unknown type) the entity is no smart
// object.
//
// Parameters of the class: "smtName", "isUseActorLock", "isUseOwnerEnt",
// "isAllowUserPlayer", "isAllowUserAi" (the property's flag byte: each sets
// or clears its bit when present; 0x0D by default) and the section "smt", a
// description's keys (smt_desc.h). The property keeps the ownership units of
// its smart objects (engine/mpactor/prop_ownership_mng.h).
//
// Also here: the AI's ways to a smart object, from an actor, a scene
// instance or a script object.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mpactor/prop_ownership_mng.h"
#include "engine/os/ds_class_mask.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/so_smart_obj.h"

class objINSTANCE;
class sslOBJ_REF;

class propSMT_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    uint8_t flags = smtFLAGS_DEFAULT;
    dsSTRING smtName;
    psSECTION smt;
};

class propSMT : public propENT {
public:
    // The smart object from the description (none without one), initialised;
    // false only when the base Init fails.
    bool Init() override;
    // Each frame: the smart object's Update with the frame time.
    void Update() override;
    // The smart object terminated and released.
    void Term() override;
    const dsSHARED_PTR<smtOBJ>& GetSmt() const { return m_smt; }
    // The class's flag byte.
    uint8_t GetFlags() const;
    mpOWNERSHIP_UNITS& GetOwnership() { return m_ownership; }

private:
    dsSHARED_PTR<smtOBJ> m_smt;
    mpOWNERSHIP_UNITS m_ownership;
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
