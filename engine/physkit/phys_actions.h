// Step actions: the engine's own code inside each simulation step.
//
// A physSTEP_ACTION is a Bullet action added to the kit world: Bullet runs
// it inside every substep, which forwards the step to the callback it
// owns. The body step callback applies what game code put on a body's
// link record (physBODY_LINK, the kit body's user pointer): the constant
// force (the first of the link's forces) and the timed velocity goals. A
// held body whose linear goal ran out is stopped, and a physCMD_GOAL_END
// operation, once applied, clears its held bit and wakes it.
//
// Velocity goals (physVELOCITY_GOAL, flags 0x10 enabled):
//   clamp (0x02)  the speed is limited to `limit`;
//   push (0x01)   `vector` accelerates the body unless that takes its
//                 speed along `vector` beyond `limit`;
//   approach      the speed moves towards `limit` by |vector| per second,
//                 along the current direction (at rest: the goal's, else
//                 the x axis).
// Of the linear goals only the first live one applies (a damping above
// 0.0001 sets the body's linear damping instead); every live angular goal
// applies, in order. A goal is live while its remaining time is not
// negative; each step takes dt from it.
//
// The callbacks run inside the step under the physics critical section
// (phys_system.h, physCRITICAL_GUARD's).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/m3d/m3d_vector.h"

class btRigidBody;
class btDiscreteDynamicsWorld;
class physBODY;
struct physVELOCITY_GOAL;

// Velocity goal flag bits. physGOAL_MAIN is the owner's mark of a goal of
// its main list (the step ignores it): owners keeping two lists of goals on
// one link clear them apart.
enum : uint8_t { physGOAL_PUSH = 0x01, physGOAL_CLAMP = 0x02, physGOAL_ENABLED = 0x10, physGOAL_MAIN = 0x20 };

class physSTEP_CALLBACK {
public:
    virtual ~physSTEP_CALLBACK() = default;
    virtual void OnStep(float dt, float inverseDt) = 0;
};

// Owns its callback. The creator adds it to a kit world (AddToWorld) and
// deletes it, which takes it out of that world first.
class physSTEP_ACTION {
public:
    // body: the kit body the action works on (borrowed).
    physSTEP_ACTION(btRigidBody* body, std::unique_ptr<physSTEP_CALLBACK> callback);
    ~physSTEP_ACTION();
    physSTEP_ACTION(const physSTEP_ACTION&) = delete;
    physSTEP_ACTION& operator=(const physSTEP_ACTION&) = delete;

    btRigidBody* GetBody() const { return m_body; }
    physSTEP_CALLBACK* GetCallback() const { return m_callback.get(); }
    // Into one world at a time; null takes it out.
    void AddToWorld(btDiscreteDynamicsWorld* world);
    btDiscreteDynamicsWorld* GetWorld() const { return m_world; }

private:
    struct KIT_ACTION;
    btRigidBody* m_body;
    std::unique_ptr<physSTEP_CALLBACK> m_callback;
    std::unique_ptr<KIT_ACTION> m_action;
    btDiscreteDynamicsWorld* m_world = nullptr;
};

// Applies the link's force and goals to its kit body each step.
class physBODY_STEP_CALLBACK : public physSTEP_CALLBACK {
public:
    explicit physBODY_STEP_CALLBACK(btRigidBody* body) : m_body(body) {}
    void OnStep(float dt, float inverseDt) override;

private:
    btRigidBody* m_body;
};

// A step action with a body step callback for the kit body; not yet in a
// world.
std::unique_ptr<physSTEP_ACTION> physCreateBodyStepAction(btRigidBody* body);

// The goal's new velocity from v over dt.
m3dV physApplyVelocityGoal(const physVELOCITY_GOAL& goal, const m3dV& v, float dt);

// Submits the end of a held body's expired goal: when it applies and the
// body lives, the body's held bit is cleared and its activation submitted.
void physSubmitGoalEnd(physBODY* body);
