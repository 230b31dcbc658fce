// The goal controller states: they raise events by the angle to the
// character's goal and turn its aim direction.
//
// "aim_goal_ctrl", "pos_goal_ctrl" and "pos_dir_aim_ctrl" share one
// description (bfsmGOAL_CTRL_DESC) and one update. Each frame (not in client
// mode, between "sync__client_start" and "sync__client_stop") the state
// measures an angle from the look frame (degrees, about its up axis):
//   aim_goal_ctrl     the move direction to the look direction;
//   pos_goal_ctrl     the move direction to the forward axis;
//   pos_dir_aim_ctrl  the move direction to the forward axis, quantised to
//                     0, 90, -90 or 180: within 45 degrees the aim direction
//                     becomes the move direction, beyond 135 its opposite,
//                     otherwise across it (move x up for a positive angle,
//                     up x move else), so the body faces along its motion,
//                     backs or strafes.
// The current band of "dirMap" holds while the angle lies within it widened
// by its "eps"; otherwise the first band that holds the angle becomes
// current (none: no band). Before that, a current band with an
// "angleTurnTo" under 200 in magnitude turns the aim direction that many
// degrees about the up axis off the direction to the goal (the aim target
// for aim_goal_ctrl, the move target for the two others) across the up
// axis. Each check raises the current band's "event" on the machine.
//
// "pos_aim_ctrl" (its own description class, the same keys) turns the aim
// direction to the fixed direction "aiming__set_fixed" gave (m3dV; a zero,
// NaN or infinite direction keeps the previous one), else towards the aim
// target from the body's centre; while the facing is within 7 degrees of
// the fixed direction each check raises "aiming__dir".
//
// "dirMap" entries: "event" (required), "bounds" (none: all angles; one
// value v: -v..v; two: the range, either order; "-inf" and "inf" are
// -2,000,000 and 2,000,000; more values, or one that is not a number, skip
// the entry), "eps" (10), "angleTurnTo" (2,000,000: no turn).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/body/bsm_state_base.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class fsmSTATE_FACTORY;
class psARRAY;

// The unbounded angle of "bounds": "inf".
inline constexpr float bfsmANGLE_INFINITY = 2000000.0f;

// Reads the angle bounds of `values`: one value v gives -v..v, two the
// range lowest first; "-inf" and "inf" are -/+bfsmANGLE_INFINITY, numbers
// are kept within them. Answers the number of values read, or -1 when one
// of them is no number (low and high are set only for 1 and 2).
int32_t bfsmReadAngleBounds(const psARRAY& values, float& low, float& high);

struct bfsmGOAL_BAND {
    dsSTRID event;
    float low = -bfsmANGLE_INFINITY;
    float high = bfsmANGLE_INFINITY;
    float eps = 10.0f;
    float angleTurnTo = bfsmANGLE_INFINITY;
};

class bfsmGOAL_CTRL_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsVECTOR<bfsmGOAL_BAND> dirMap;
};

class bfsmGOAL_CTRL_STATE : public bfsmBODY_STATE {
public:
    void Enter() override;
    void Update(float dt) override;
    // Raises the current band's event; true when it did.
    bool Poll() override;
    // The angle the bands are chosen by.
    virtual float Measure(const LOOK_FRAME& frame) = 0;
    // Where the goal lies (the turn of "angleTurnTo" is taken from it).
    virtual m3dV GoalPosition() const;

    void OnClientStart() { m_client = true; }
    void OnClientStop() { m_client = false; }
    int32_t GetBand() const { return m_band; }
    bool IsClient() const { return m_client; }

protected:
    const bfsmGOAL_CTRL_DESC* Desc() const { return static_cast<const bfsmGOAL_CTRL_DESC*>(GetDescription()); }
    void SetAimDirection(const m3dV& direction);

    int32_t m_band = -1;
    bool m_client = false;
};

class bfsmAIM_GOAL_CTRL_STATE : public bfsmGOAL_CTRL_STATE {
public:
    float Measure(const LOOK_FRAME& frame) override;
};

class bfsmPOS_GOAL_CTRL_STATE : public bfsmGOAL_CTRL_STATE {
public:
    float Measure(const LOOK_FRAME& frame) override;
    m3dV GoalPosition() const override;
};

class bfsmPOS_DIR_AIM_CTRL_STATE : public bfsmPOS_GOAL_CTRL_STATE {
public:
    float Measure(const LOOK_FRAME& frame) override;
};

class bfsmPOS_AIM_CTRL_DESC : public bfsmGOAL_CTRL_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmPOS_AIM_CTRL_STATE : public bfsmGOAL_CTRL_STATE {
public:
    void Enter() override;
    void Update(float dt) override;
    // "aiming__dir" while facing within 7 degrees of the fixed direction.
    bool Poll() override;
    // The fixed direction to the forward axis; 0 without one.
    float Measure(const LOOK_FRAME& frame) override;

    void OnSetFixed(m3dV* direction);
    const m3dV& GetFixed() const { return m_fixed; }

private:
    m3dV m_fixed{0.0f, 0.0f, 0.0f};
};

void bfsmAddAimGoalCtrlKind(fsmSTATE_FACTORY& registry);
void bfsmAddPosGoalCtrlKind(fsmSTATE_FACTORY& registry);
void bfsmAddPosAimCtrlKind(fsmSTATE_FACTORY& registry);
void bfsmAddPosDirAimCtrlKind(fsmSTATE_FACTORY& registry);
