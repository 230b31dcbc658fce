/*
 * Runs one wall move at a time as a relative motion: Start builds it, and each Step applies its
 * answer to the caller's placement until Stop drops it.
 */
#include "game/cover/dro_ho_wln_movement.h"

#include "engine/actor/gs_obj_path.h"

void hoWLN_MOVEMENT::Start(const hoTRANSFER_OWNER* owner, const m3dMATR& start, const m3dMATR& goal)
{
    m_motion.Reset();
    gsOBJ_PATH from;
    gsOBJ_PATH to;
    from.SetMatrix(start);
    to.SetMatrix(goal);
    // Create takes the goal before the start, so the order of to and from matters.
    m_motion.Reset(hoWLN_TRANSFER_MOTION::Create(owner, to, from, dsSHARED_PTR<navMOTION_SOURCE>()));
}

bool hoWLN_MOVEMENT::Step(m3dMATR& placement, float dt)
{
    hoWLN_TRANSFER_MOTION* motion = m_motion.Get();
    if (!motion)
        return false;
    navMOTION_STATE state;
    state.dt = dt;
    state.frame = placement;
    navMOTION answer;
    motion->ComputeMotion(state, answer);
    for (int row = 0; row < 3; ++row) {
        m3dV turned;
        // The three axes are turned without the position row, so the body turns about its own
        // origin, not the world's.
        answer.rotation.Rotate({placement.m[row][0], placement.m[row][1], placement.m[row][2]}, turned);
        placement.m[row][0] = turned.x;
        placement.m[row][1] = turned.y;
        placement.m[row][2] = turned.z;
    }
    placement.m[3][0] += answer.position.x;
    placement.m[3][1] += answer.position.y;
    placement.m[3][2] += answer.position.z;
    return true;
}
