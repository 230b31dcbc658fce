// The body's motion controllers: objects that bend the frame's motion of a
// character (the animation's own translation and rotation, the motion
// delta, a navMOTION) toward a spot it must end up at exactly: a cover
// position, a smart object's entry point, the end of a path. The body runs
// them in turn (bodyRunMotionControllers), each taking the delta the one
// before it left.
//
// bodyMOTION_STATE is what a controller reads each frame (the motion
// source state of engine/nav, whose approach step they share, plus the
// planned duration of the move): the body's frame (rows side, up,
// forward, position), dt, its current speed (0 or less: none), the planned
// duration and the reference point the approach curve reads, its turn
// value (turnRate), the two movement mode bytes and its own translation
// and rotation of the frame.
//
// bodyMOTION_CTRL, the base: a flags word (bit 0x4: disabled), Update
// (leaves the delta as it is), IsDisabled and an empty notification.
//
// bodyMOVE_TO_TARGET moves and turns a character to a target placement:
// - after `delay`, in direct mode (the body's first mode byte 3, or mode
//   bit 0x4) the delta goes straight at the target: the body's speed, else
//   min(d / dt, 3) a second, at least the body's own translation, never
//   past it; farther than 1 the facing turns toward the way (5 x dt of the
//   angle, at most 280 degrees a second), nearer it turns to the target's
//   facing (its reverse while the reverse is 80 to 160 degrees off);
// - otherwise it works on its own copy of the character's frame (the
//   tracked matrix), which follows the target's own motion: with 0x2 it
//   moves at the body's speed, else (0x100) d / moveDistRange x moveSpeed
//   + moveMin, else moveSpeed, shaped by the approach curve with 0x20; with
//   0x1 it turns to the target's forward at (0x200) |angle| /
//   turnAngleRange x turnSpeed + turnMin, else turnSpeed, degrees a second.
//   With both mode bytes 5 the body's own translation stays and the
//   tracked matrix takes the remainder. It has arrived within
//   arriveDistance (direct) or 0.001 (tracked).
// bodyMOVE_ALONG_SEGMENT keeps a character on the segment between two
// placements: the translation runs along it, the body is pulled back onto
// it (4 units a second at most), the ends stop it (AllowedMoves) and the
// facing turns to end A's (320 degrees a second at most).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/gs_obj_path.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_motion_source.h"

class objINSTANCE;

struct bodyMOTION_STATE : navMOTION_STATE {
    float plannedDuration = 0.0f;
};

class bodyMOTION_CTRL {
public:
    enum : uint32_t { DISABLED = 0x4 };

    bodyMOTION_CTRL() = default;
    bodyMOTION_CTRL(const bodyMOTION_CTRL&) = delete;
    bodyMOTION_CTRL& operator=(const bodyMOTION_CTRL&) = delete;
    virtual ~bodyMOTION_CTRL() = default;

    // --- the operations, in their slot order ---------------------------------
    // Bends the delta; false when the controller cannot work (the delta is
    // then as it was).
    virtual bool Update(const bodyMOTION_STATE& state, navMOTION& delta)
    {
        (void)state;
        (void)delta;
        return true;
    }
    bool IsDisabled() const { return (flags & DISABLED) != 0; }
    virtual void Notify() {}

    uint32_t flags = 0;
};

// Runs every controller that is not disabled, in order, on the delta.
void bodyRunMotionControllers(const std::vector<std::shared_ptr<bodyMOTION_CTRL>>& controllers,
                              const bodyMOTION_STATE& state, navMOTION& delta);

struct bodyMOVE_TO_TARGET_PARAMS {
    gsOBJ_PATH target;
    uint32_t mode = 0;
    float moveMin = 0.1f;
    float moveSpeed = 0.0f;
    float moveDistRange = 1.0f;
    float turnMin = 1.0f;
    float turnSpeed = 0.0f;
    float turnAngleRange = 180.0f;
    objINSTANCE* entity = nullptr;   // the moving character's instance
};

class bodyMOVE_TO_TARGET : public bodyMOTION_CTRL {
public:
    enum : uint32_t {
        TURN = 0x1,
        MOVE = 0x2,
        DIRECT = 0x4,
        CURVE = 0x20,
        MOVE_GROWS = 0x100,
        TURN_GROWS = 0x200,
    };

    // character: the moving character's instance (its matrix starts the
    // tracked matrix; null: identity).
    bodyMOVE_TO_TARGET(const gsOBJ_PATH& target, uint32_t mode, float turnSpeed, float moveSpeed,
                       objINSTANCE* character);
    explicit bodyMOVE_TO_TARGET(const bodyMOVE_TO_TARGET_PARAMS& params);

    bool Update(const bodyMOTION_STATE& state, navMOTION& delta) override;

    // The target's matrix; false when it has none.
    bool GetTargetMatrix(m3dMATR& out);
    void SetTarget(const gsOBJ_PATH& target);
    bool IsArrived() const { return (m_mode & MOVE) ? m_arrived : true; }
    bool HasValidTarget();
    void Freeze() { m_frozen = true; }
    bool IsFrozen() const { return m_frozen; }
    void SetTrackedMatrix(const m3dMATR& matrix);
    const m3dMATR& GetTrackedMatrix() const { return m_tracked; }
    // Offsets are projected onto the plane of the normal; null: the
    // target's up axis.
    void SetPlane(const m3dV* normal);

    float arriveDistance = 0.05f;
    float delay = 0.0f;
    float turnMin = 1.0f;
    float turnAngleRange = 180.0f;
    float moveMin = 0.1f;
    float moveDistRange = 1.0f;

private:
    void Init(objINSTANCE* character);
    bool UpdateDirect(const bodyMOTION_STATE& state, navMOTION& delta);
    void UpdateTracked(const bodyMOTION_STATE& state, navMOTION& delta);
    // The approach curve's change of the step.
    void ShapeStep(const bodyMOTION_STATE& state, const m3dV& offset, m3dV& step);

    struct CURVE_STATE {
        bool active = false;
        float remaining = 0.0f;
        float factor = 1.0f;
        m3dV lastOffset{0.0f, 0.0f, 0.0f};
        m3dV direction{0.0f, 0.0f, 0.0f};
    };

    gsOBJ_PATH m_target;
    navMOTION m_lastTargetPose;
    m3dMATR m_tracked;
    uint32_t m_mode = 0;
    float m_turnSpeed = 0.0f;
    float m_moveSpeed = 0.0f;
    float m_elapsed = 0.0f;
    m3dV m_planeNormal{0.0f, 1.0f, 0.0f};
    bool m_usePlane = false;
    bool m_frozen = false;
    bool m_arrived = false;
    CURVE_STATE m_curve;
};

class bodyMOVE_ALONG_SEGMENT : public bodyMOTION_CTRL {
public:
    enum : uint32_t {
        BLOCKED_A = 0x1,
        BLOCKED_B = 0x2,
        ZONE_MIDDLE = 0x4,
        ZONE_END = 0x8,
    };

    bodyMOVE_ALONG_SEGMENT(const gsOBJ_PATH& a, const gsOBJ_PATH& b, float radiusA, float radiusB, bool projectInput);

    // False when the ends cannot be read or are one point.
    bool Update(const bodyMOTION_STATE& state, navMOTION& delta) override;
    // For a direction shorter than 1e-6: BLOCKED_A / BLOCKED_B for the ends
    // it may not move to, ZONE_MIDDLE or ZONE_END (nothing at an end).
    // Otherwise 1 when the way toward the end it points at is open, else 0.
    uint32_t AllowedMoves(const m3dV& direction);
    bool GetMatrix(m3dMATR& out) { return m_endA.GetMatrix(out); }
    bool HasValidEnds();
    int32_t GetZone() const { return m_zone; }

private:
    gsOBJ_PATH m_endA;
    gsOBJ_PATH m_endB;
    bool m_canMoveToB = true;
    bool m_canMoveToA = true;
    float m_radiusASq;
    float m_radiusBSq;
    uint32_t m_projectInput;
    int32_t m_zone = -1;
};
