// Value controllers: one named node of a vehicle's model turned about one of
// its own axes by an angle, its value, kept in degrees.
//
// Each controller is made from one parameter record (one element of a
// vehicle's "controls"), bound to the model, handed the vehicle's
// ground-probe direction and ticked by the vehicle. The kinds, by
// "ctrlType" (exact text):
// - "ROTATION" rolls a wheel by the distance its node travelled along the
//   roll direction (probe axis x the node's spin axis): one circumference
//   (radius x 2 pi) adds the whole range (valueEnd - valueStart). A wheel of
//   radius 0 keeps its value.
// - "DIRECTION" steers towards the direction of travel: once the node moved
//   0.15 since the last probe, the signed angle from the reference forward
//   ("refAxisX/Y/Z" in the reference node's frame) to the movement about the
//   node's axis, folded into [-90, 90] (backwards steers the same way) and
//   limited to 0.02 x range, sets the target.
// - "HEIGHT" swings an arm so that a circle of "radius" around the reference
//   node (the wheel centre) reaches the ground found by a ray along the probe
//   axis.
// - any other text: a plain controller, whose node stays at its bound local
//   matrix.
// DIRECTION and HEIGHT move their value towards the target by at most
// 200 x frame time / |range| of the way per tick (all of it with range 0).
//
// After each update the value is wrapped ("wrapType" CYCLE: into
// [valueStart, valueEnd) by whole ranges) or clamped (CLAMP), and the node's
// local matrix becomes the rotation by the value about its "transType" axis
// applied before the local matrix it had at binding (UNDEF: no rotation).
//
// A controller owns only its cached matrices (and, for HEIGHT, one collision
// query record); the nodes belong to the model, the record to the vehicle's
// description. Main thread only; nothing allocates per tick.
//
// These are not m3dVALUE_CTRL (engine/m3d/m3d_value_ctrl.h, timed values of
// lights): another record, no shared base.
#pragma once

#include <memory>

#include "engine/colactor/cdt_query_rec.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class psSECTION;

// "transType": the node's axis of rotation.
enum wsVALUE_CTRL_TRANS : int { wsTRANS_UNDEF = 0, wsTRANS_ROT_X = 1, wsTRANS_ROT_Y = 2, wsTRANS_ROT_Z = 3 };
// "wrapType": what keeps the value in its range.
enum wsVALUE_CTRL_WRAP : int { wsWRAP_NONE = 0, wsWRAP_CLAMP = 1, wsWRAP_CYCLE = 2 };

// One element of a vehicle's "controls". The enumeration texts compare
// exactly; one naming nothing gives 0.
struct wsVALUE_CTRL_PARAMS {
    dsSTRING ctrlObjName;
    int transType = wsTRANS_UNDEF;
    int wrapType = wsWRAP_NONE;
    float valueStart = 0.0f;
    float valueEnd = 0.0f;
    dsSTRING ctrlType;
    dsSTRING refObjName;
    m3dV refAxis{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;

    // Reads the keys of the section; missing ones keep their defaults.
    void Read(const psSECTION& section);
    float Range() const { return valueEnd - valueStart; }
};

class wsVALUE_CTRL {
public:
    wsVALUE_CTRL() = default;
    wsVALUE_CTRL(const wsVALUE_CTRL&) = delete;
    wsVALUE_CTRL& operator=(const wsVALUE_CTRL&) = delete;
    virtual ~wsVALUE_CTRL() = default;

    // Keeps the record (borrowed: it must outlive the controller) and finds
    // the nodes "ctrlObjName" and "refObjName" below model; the controlled
    // node's local and world matrices are kept from now. A missing
    // controlled node is allowed (Tick then does nothing). False when the
    // kind needs a reference node that is missing (DIRECTION, HEIGHT): the
    // controller then stays unbound and ticks do nothing.
    virtual bool Bind(const wsVALUE_CTRL_PARAMS* params, m3dOBJECT* model);
    // One update with the frame time: nothing without a record or a
    // controlled node; else the kind's update, then the value applied, then
    // the node's world matrix kept for the next tick.
    void Tick(float frameTime);

    // The ground-probe direction in world space, (0, -1, 0) until set.
    void SetProbeAxis(const m3dV& axis) { m_probeAxis = axis; }
    // Whether the last apply left the value as it was.
    bool IsUnchanged() const { return m_unchanged; }
    float GetValue() const { return m_value; }
    m3dOBJECT* GetCtrlNode() const { return m_ctrlNode; }
    const wsVALUE_CTRL_PARAMS* GetParams() const { return m_params; }

protected:
    // The kind's update; the plain controller's does nothing.
    virtual void Update(float frameTime) { (void)frameTime; }
    // Wraps or clamps the value, then sets the node's local matrix.
    void ApplyValue();
    // Moves the value towards target by the frame's share, then applies it.
    void Approach(float target, float frameTime);
    // The axis row of the node's world matrix that transType names; false
    // for UNDEF.
    bool SpinAxis(const m3dMATR& world, m3dV& out) const;

    const wsVALUE_CTRL_PARAMS* m_params = nullptr;
    m3dOBJECT* m_refNode = nullptr;
    m3dV m_probeAxis{0.0f, -1.0f, 0.0f};
    m3dOBJECT* m_ctrlNode = nullptr;
    float m_value = 0.0f;
    float m_appliedValue = 0.0f;
    m3dMATR m_boundLocal{};
    m3dMATR m_lastWorld{};
    bool m_unchanged = false;
};

// "ROTATION": the rolling wheel.
class wsVALUE_CTRL_ROTATION : public wsVALUE_CTRL {
protected:
    void Update(float frameTime) override;
};

// "DIRECTION": the steering node.
class wsVALUE_CTRL_DIRECTION : public wsVALUE_CTRL {
public:
    bool Bind(const wsVALUE_CTRL_PARAMS* params, m3dOBJECT* model) override;

protected:
    void Update(float frameTime) override;

private:
    m3dMATR m_probeMatrix{};
    float m_target = 0.0f;
};

// "HEIGHT": the suspension arm.
class wsVALUE_CTRL_HEIGHT : public wsVALUE_CTRL {
public:
    bool Bind(const wsVALUE_CTRL_PARAMS* params, m3dOBJECT* model) override;

protected:
    void Update(float frameTime) override;

private:
    m3dMATR m_probeMatrix{};
    float m_target = 0.0f;
    cdtQUERY_REC m_query;
};

// A new controller of the kind "ctrlType" names (the caller owns it).
std::unique_ptr<wsVALUE_CTRL> wsCreateValueCtrl(const dsSTRING& ctrlType);
