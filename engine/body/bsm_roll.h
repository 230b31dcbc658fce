// The dodge roll "roll" (bfsmROLL_STATE) over the action state: on entry
// (outside client mode, towards the body's move target) or on
// "move_floor__roll" (towards the event's point, always "front") it picks
// the roll by the angle of the direction from the facing (bfsmRollKey);
// a local player's roll on entry goes by its move request instead (the key
// by the wanted orientation from +z, the direction the target velocity
// turned by the floor's twist copy). It plays the first roll of the
// "animation" table under (tool, key) and, for a local player's roll or
// one asked by event, limits the root travel in front of obstacles
// ("action__scale_rooted_transform"): none when the collision part refuses
// the direction; a wall ahead shortens the travel to its horizontal
// distance minus 0.5 (at least 1). While rolling the body aims along the
// roll. With "isNeedFire" a multiplayer game hears "MPRollEvent" (parameter
// "player_id", the owner's slot in the player list) once per stay. In
// client mode ("sync__client_start" ... "sync__client_stop") an ended roll
// starts again until the state is left. With TVX_DEBUG_OUTPUT each roll
// played says "body: NAME rolls KEY with SEQUENCE from (P) along (D)".
//
// Main thread only.
#pragma once

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/m3d/m3d_vector.h"

// The roll key of the angle a (degrees) from the facing to the direction d
// about the up axis u, and the turned direction t: "front" within 50
// degrees (t = d), "back" from 130 (t = -d), "left" below -50 (t = u x d),
// "right" above 50 (t = d x u).
const char* bfsmRollKey(float a, const m3dV& d, const m3dV& u, m3dV& t);

class bfsmROLL_DESC : public bfsmACTION_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    animVARIANT_TABLE animation;
    bool isNeedFire = false;
};

class bfsmROLL_STATE : public bfsmACTION_STATE {
public:
    void Update(float dt) override;
    void PostUpdate() override;
    void Enter() override;
    void BindAnimations(const objBODY_SET& set) override;

    // Chooses and plays the roll towards the point (see the top).
    void ChooseAndPlay(const m3dV& target, bool requested);

    void OnRoll(m3dV* target);
    void OnClientStart() { m_clientMode = true; }
    void OnClientStop() { m_clientMode = false; }

    const m3dV& GetDirection() const { return m_direction; }
    bool IsAnnounced() const { return m_announced; }

private:
    const bfsmROLL_DESC* RollDesc() const { return static_cast<const bfsmROLL_DESC*>(GetDescription()); }
    // With TVX_DEBUG_OUTPUT: "body: NAME rolls KEY with SEQUENCE from (P)
    // along (D)".
    void Report(const char* key, const animSEQ_REF& sequence, const m3dV& position) const;
    // The root travel's limits along h (see the top), raised on the machine.
    void LimitTravel(const m3dV& position, const m3dV& h, const m3dV& up);

    m3dV m_direction{0.0f, 0.0f, 1.0f};
    bool m_clientMode = false;
    bool m_announced = false;
    bool m_bound = false;
    animVARIANT_REFS m_table;
};

void bfsmAddRollKind(fsmSTATE_FACTORY& registry);
