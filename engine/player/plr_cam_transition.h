// wsCAM_TRANSITION: one named value blender of the camera description's
// "trans" list, and the rate controllers of the player camera.
//
// A transition moves a current value toward a target over a time step, by
// its kind:
// - instant: the target at once;
// - proportional: float and vector by speed x (target - value) per second,
//   the float's rate at most maxSpeed; a rotation turns along the shorter
//   way by speed x |angle| degrees per second, at most maxSpeed;
// - linear: a float by speed per second; a vector along (target - value)
//   at speed per second (with root compensation, along the sum of that and
//   the root term), at most maxSpeed; a rotation stays as it is.
// No step passes its target (a vector is clamped per component, between
// the old component and the target's), so a time step of 2,000,000 seconds
// completes every kind at once.
//
// With "compensateRoot" and a root motion of squared length 1e-12 or more,
// a vector step also moves by -root x dt ("compensateRootExclusive": only
// by that). The root motion is the caller's (the rig's, from its owner's
// motion): transitions are shared by every camera of a description, so
// they hold parameters only and every step is const.
//
// Shared through dsREF_PTR (wsCAM_TRANSITION_PTR): the description's list,
// the modes and the cameras hold references; the last release deletes it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

class psSECTION;

// The speed limit every speed the camera sets comes with.
inline constexpr float wsCAM_MAX_SPEED = 2000000.0f;

enum wsCAM_TRANSITION_KIND : uint8_t {
    wsCAM_TRAN_INSTANT = 0,
    wsCAM_TRAN_PROPORTIONAL = 1,
    wsCAM_TRAN_LINEAR = 2,
};

class wsCAM_TRANSITION : public dsREF_COUNT {
public:
    // The null name, both root flags false, speed 0, maximum speed
    // 2,000,000.
    explicit wsCAM_TRANSITION(wsCAM_TRANSITION_KIND kind) : m_kind(kind) {}

    // Each moves value toward target over dt seconds (dt <= 0: nothing,
    // except for an instant transition). rootMotion is the owner's motion
    // for the compensation described above (null: none).
    void StepRotation(m3dQUAT& value, const m3dQUAT& target, float dt) const;
    void StepVector(m3dV& value, const m3dV& target, float dt, const m3dV* rootMotion = nullptr) const;
    void StepFloat(float& value, float target, float dt) const;

    // The name becomes the section's; "compensateRoot",
    // "compensateRootExclusive" (bools), "speed" and "maxSpeed" (floats),
    // each keeping its value when missing.
    void ReadParams(const psSECTION& section);
    void SetSpeed(float speed, float maxSpeed)
    {
        m_speed = speed;
        m_maxSpeed = maxSpeed;
    }

    wsCAM_TRANSITION_KIND GetKind() const { return m_kind; }
    dsSTRID GetName() const { return m_name; }
    void SetName(dsSTRID name) { m_name = name; }
    float GetSpeed() const { return m_speed; }
    float GetMaxSpeed() const { return m_maxSpeed; }
    bool IsCompensateRoot() const { return m_compensateRoot; }
    bool IsCompensateRootExclusive() const { return m_compensateRootExclusive; }

private:
    dsSTRID m_name;
    float m_speed = 0.0f;
    float m_maxSpeed = wsCAM_MAX_SPEED;
    wsCAM_TRANSITION_KIND m_kind;
    bool m_compensateRoot = false;
    bool m_compensateRootExclusive = false;
};

using wsCAM_TRANSITION_PTR = dsREF_PTR<wsCAM_TRANSITION>;

// The description's transitions, kept sorted by name (by the interned text,
// a fixed total order in which the null name, "", comes first). Starts with
// one unnamed instant transition, the head every unknown name gets.
class wsCAM_TRANSITION_LIST {
public:
    wsCAM_TRANSITION_LIST();

    // Inserts in name order; an entry of the same name is replaced.
    void Insert(const wsCAM_TRANSITION_PTR& transition);
    // The transition of that name, or null.
    wsCAM_TRANSITION* Find(dsSTRID name) const;
    // The transition of that name, else the head of the list.
    wsCAM_TRANSITION* FindOrHead(dsSTRID name) const;
    wsCAM_TRANSITION* GetHead() const { return m_entries[0].Get(); }
    int32_t Count() const { return m_entries.Count(); }
    wsCAM_TRANSITION* operator[](int32_t i) const { return m_entries[i].Get(); }

private:
    // The first position whose name does not order before name.
    int32_t LowerBound(dsSTRID name) const;

    dsVECTOR<wsCAM_TRANSITION_PTR> m_entries;
};

// Whether a orders before b in the list's order.
bool wsCamNameLess(dsSTRID a, dsSTRID b);

// A new transition of the kind the text names ("instant", "proportional",
// "linear"; any other text, the empty one included: instant), with the
// defaults above. Never null.
wsCAM_TRANSITION_PTR wsCreateCamTransition(const dsSTRING& type);
// A new transition of the kind with that speed and the maximum speed
// 2,000,000.
wsCAM_TRANSITION_PTR wsMakeCamTransition(wsCAM_TRANSITION_KIND kind, float speed);
// The kind's text ("instant", "proportional", "linear").
const char* wsCamTransitionKindName(wsCAM_TRANSITION_KIND kind);
