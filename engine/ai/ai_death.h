// The AI unit's death handler and the removal of hidden units.
//
// A unit's component set has a death slot holding the shared do-nothing
// aiDEATH_HANDLER_BASE until the unit's set-up puts an aiDEATH_HANDLER
// there. The unit's health property runs the handler once when the unit
// dies, with the record of the killing damage; the unit's behaviours call
// its finishing operation. Run handles one death only (the unit's dead
// bits guard it): it raises a pending alert, tells the behaviour stack, the
// strategy holder, the AI manager and the listeners of message 1252,
// selects the death behaviour, releases the movement and reports the end,
// which raises "OnKilledByPlayer", "OnComplete" and "OnDeathDetailed" for a
// unit a local player killed and "OnComplete" alone otherwise.
//
// The removal for the death mode "HIDE" (aiRequestHideRemoval) marks the
// unit and runs at once while the unit is suspended; aiRunRemoval ends such
// a unit, and otherwise sends "REMOVE" to a unit that has left the scene's
// box (grown by 50 on every side and 150 more upwards) or stands nowhere.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"

// Sent to the listeners of this id, data null, the dead unit as sender.
inline constexpr int32_t aiMSG_UNIT_DIED = 1252;

// The record of the killing damage: the name of what killed (its damage
// type's name), the shooter, and the damage itself in its compact form as
// scripts see it (a "dmgSIMPLE_DAMAGE" value of the damage library's script
// types; empty when the death came from no damage).
struct aiDEATH_RECORD {
    dsSTRING name;
    dsWEAK_REF<iaIACTOR> shooter;
    dsDATA damage;
};

class aiDEATH_HANDLER_BASE {
public:
    virtual ~aiDEATH_HANDLER_BASE() = default;
    virtual void Run(const aiDEATH_RECORD& record) { (void)record; }
    virtual void Finish() {}
    // The one shared do-nothing handler.
    static aiDEATH_HANDLER_BASE& Shared();
};

class aiDEATH_HANDLER : public aiDEATH_HANDLER_BASE {
public:
    explicit aiDEATH_HANDLER(aiUNIT* owner) : m_owner(owner) {}
    // The unit's death handling; nothing for a unit already dead.
    void Run(const aiDEATH_RECORD& record) override;
    // The unit's finishing, unless aiFLAG_NO_FINISH is set.
    void Finish() override;
    aiUNIT* GetOwner() const { return m_owner; }

private:
    aiUNIT* m_owner;
};

// Marks the unit's hide removal (aiFLAG_HIDE_REMOVAL) and runs it at once
// while the unit is suspended; nothing while one is pending.
void aiRequestHideRemoval(aiUNIT& unit, aiREMOVAL_RECORD& record);
// The removal (see above); both lists of the record end empty.
void aiRunRemoval(aiREMOVAL_RECORD& record);
// Whether the point lies in the current scene's box grown by 50 on every
// side and 150 more upwards (true without a scene or without bounds); a
// point that is not finite lies nowhere.
bool aiIsInsideScene(const m3dV& point);
