// The simple motion states: "mover" and "fly" hand motion parameters to
// the body's mover (bfsmMOVER::IntegrateRequests, bsm_part_lists.h)
// through the body record.
//
// "mover" ("speedMove", "speedJump", "offsetCrouch"; all 0 by default):
// each frame the speed accumulator becomes the body's wanted orientation,
// taken in the character's frame (its world matrix; the body's centre
// without an instance), normalised, times "speedMove" (zero when it does
// not normalise: the character stands still), and the mover-active bit is
// set; the crouch offset moves towards "offsetCrouch" by
// min(|d| x dt x 5, |d|) of the gap d, so it closes exponentially and
// never overshoots. "move_floor__jump" sets the set velocity to the
// character's up axis times "speedJump" and the jump request. Leaving
// clears the mover-active bit, the speed accumulator and the set velocity:
// the character stops at once.
//
// "fly" ("speedMax", "accelMax", "angleRotMax", "angleRotSpeed",
// "coefPropMove"; all 0) writes the flight parameters the flying mover
// parts read each frame: the bank speed ("angleRotSpeed"), the configured
// speed ("speedMax"), the limit ("accelMax"), the bank factor
// ("angleRotMax") and the approach rate ("coefPropMove").
//
// Main thread only.
#pragma once

#include "engine/body/bsm_state_base.h"

class fsmSTATE_FACTORY;

// The rate per second at which the crouch offset closes its gap.
inline constexpr float bfsmCROUCH_RATE = 5.0f;

class bfsmMOVER_STATE_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    float speedMove = 0.0f;
    float speedJump = 0.0f;
    float offsetCrouch = 0.0f;
};

class bfsmMOVER_STATE : public bfsmBODY_STATE {
public:
    void Update(float dt) override;
    void Exit() override;
    void OnJump();

private:
    const bfsmMOVER_STATE_DESC* Desc() const { return static_cast<const bfsmMOVER_STATE_DESC*>(GetDescription()); }
    // The character's world matrix: its instance's, else the body's centre.
    m3dMATR WorldMatrix() const;
};

class bfsmFLY_STATE_DESC : public bfsmBODY_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    float speedMax = 0.0f;
    float accelMax = 0.0f;
    float angleRotMax = 0.0f;
    float angleRotSpeed = 0.0f;
    float coefPropMove = 0.0f;
};

class bfsmFLY_STATE : public bfsmBODY_STATE {
public:
    void Update(float dt) override;

private:
    const bfsmFLY_STATE_DESC* Desc() const { return static_cast<const bfsmFLY_STATE_DESC*>(GetDescription()); }
};

void bfsmAddMoverKind(fsmSTATE_FACTORY& registry);
void bfsmAddFlyKind(fsmSTATE_FACTORY& registry);
