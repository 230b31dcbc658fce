// droTUR_BRAIN: the turret's brain, class "kv_tur_base_c" under
// "ai_brain". It thinks only on the machine that hosts the game: its
// systems are chosen once, when they are made, by the event variable
// "IsHost" (dsIsHost: a game without a network is its own host). On the
// host it gets the engine's working stack, the full hearing (perception),
// the battle sight and the full sight-mode (enemy) selector; on a client
// the null forms of the four, each owned by the unit: the stack
// "base_stack" with no behaviours (Promote makes it a working one), the
// null hearing, which takes only "timeStabilizeReticle", the null sight
// ("ZERO\r\n" in the state text) and the null selector ("zero"). A client's
// brain ignores "SetSenses(id: string)", which would give it working senses.
//
// Its body holder is the engine's body controller, which after the frame
// hands the unit's aim point to the turret (turTURRET::Drive) while the unit
// has an enemy; its motion state is the game unit's (droAI_MOTION), made
// with the systems with its gravity state, throw angles and no-shoot time
// cleared, so the game manager's kind choice reads it as for a game unit.
// A turret does not dodge grenades: its construction clears the unit flag
// 0x400 (aiFLAG2_GRENADE_AVOIDANCE; a class description may set it again).
//
// Its start needs the entity's turret property (turTURRET, the first of its
// property tree): without one the unit's initialisation fails. Its
// description is the engine unit's; it answers its own class mask, so the
// game unit's mask tests (kv_brain's) are false for it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_string.h"
#include "game/ai/dro_ai_motion.h"

class turTURRET;

inline constexpr const char* droTUR_BRAIN_CLASS = "kv_tur_base_c";

class droTUR_DESC : public aiBRAIN_DESC {
public:
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();
};

class droTUR_BRAIN;

// The turret's body holder: the engine body controller; its timed step then
// drives the turret towards the unit's aim point while the unit has an
// enemy (the turret keeps its own target otherwise).
class droTUR_BODY : public aiBODY_CTRL {
public:
    explicit droTUR_BODY(droTUR_BRAIN* unit);
    void TimedUpdate(float dt) override;
    // The frames the turret was driven from the unit's aim.
    int32_t DrivenFrames() const { return m_driven; }

private:
    droTUR_BRAIN* m_brain;   // the owner, which outlives its body
    int32_t m_driven = 0;
};

class droTUR_BRAIN : public aiUNIT {
public:
    // Clears the unit flag 0x400 (no grenade dodging).
    droTUR_BRAIN();
    // The engine unit's start, then the turret property; false without one.
    bool Init(intptr_t data) override;
    // Nothing on a client (see above).
    void SetSenses(const char* id) override;
    // The body and the per-class systems the engine makes, then the four
    // systems by the host test (once).
    void CreateSubsystems() override;
    // The turret body holder installed, then the engine's (which keeps it).
    void CreateBody() override;

    turTURRET* GetTurret() const { return m_turret; }
    // Made with the systems (null before).
    droAI_MOTION* GetMotion() const { return m_motion.get(); }
    // Whether the systems were made as the host's.
    bool ThinksHere() const { return m_host; }

private:
    turTURRET* m_turret = nullptr;   // owned by the property tree
    std::unique_ptr<droAI_MOTION> m_motion;
    bool m_host = true;
    bool m_chosen = false;   // the four systems were made
};

// "zero" or "full" for each of the unit's four systems, as
// "stack S, hearing H, sight V, sight mode M" ("none" for an empty slot).
dsSTRING droDescribeUnitSystems(const aiUNIT& unit);
// The state texts of the unit's sight and sight-mode selector appended to
// `text` (the sight's "ZERO\r\n", "BATTLE\r\n" ..., then the selector's).
void droAppendSensesState(const aiUNIT& unit, dsSTRING& text);

// Registers "kv_tur_base_c" under "ai_brain" with its own mask bit; true
// when it is registered (also when it already was).
bool droRegisterTurretBrain();
