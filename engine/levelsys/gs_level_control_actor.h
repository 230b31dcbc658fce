// The level_control actor: the managed object behind the script object
// "sslLevelSys" through which level scripts see the level system.
//
// Its class is the description "level_control" of the class-description
// brand "control", whose description files end in ".ctl": the
// description's script class carries the three natives below and, after
// them, the script text "#ssl" of "level_control.ctl" when there is one.
//
// Update priority 70. Its script object's natives:
//   LoadLevel(level : string)           does nothing: levels load through
//                                       the engine control
//   SetMP(isMP : bool, isHost : bool)   keeps isMP, sets the event variable
//                                       "IsMP" to it, and APP_NOT_HOST
//                                       (second state word) to !isHost
//   IsMP() : bool                       the kept isMP
// It answers message 1016 by doing nothing.
//
// Main thread only.
#pragma once

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_obj_ref.h"

class gsLEVEL_CONTROL_ACTOR : public iaOBJECT {
public:
    // Priority 70, isMP false, no script object.
    gsLEVEL_CONTROL_ACTOR();
    // Removes its script object from the run time when it is still alive;
    // clears the global below when it is this actor.
    ~gsLEVEL_CONTROL_ACTOR() override;

    // Makes the script object "sslLevelSys" of the class, owned by this
    // actor, and sets isMP to false; false for a null class.
    bool CreateScriptObject(const sslCLASS_REF& cls);
    const sslOBJ_REF& GetScriptObject() const { return m_script; }

    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    virtual void LoadLevel(const dsSTRING& level);
    virtual void SetMP(bool isMP, bool isHost);
    virtual bool IsMP() const { return m_isMP; }

private:
    sslOBJ_REF m_script;
    bool m_isMP = false;
};

// The actor the level control's start-up made; null before it and after the
// actor manager destroyed it (its destructor clears it).
gsLEVEL_CONTROL_ACTOR* gsGetLevelControlScriptActor();
void gsSetLevelControlScriptActor(gsLEVEL_CONTROL_ACTOR* actor);

// Makes the brand "control" (when there is none), registers "level_control"
// in it and builds the actor of that class with its script object. Null
// when the class makes no script class. The caller owns the actor.
gsLEVEL_CONTROL_ACTOR* gsCreateLevelControlActor();
// Deletes the brand "control" (nothing when there is none).
void gsReleaseLevelControlBrand();
