// camBLEND: the blend kinds that move the player camera's values toward
// their targets, kept by name in the camera description's "trans" list.
//
// A kind moves a current value toward a target over a time step:
// - camBLEND ("instant"): the target at once;
// - camBLEND_PROPORTIONAL: a scalar by speed x (target - value) per second,
//   its rate at most maxSpeed; a vector by (target - value) x speed x dt,
//   no cap; an orientation turns along the shorter way by speed x |angle|
//   degrees per second, at most maxSpeed;
// - camBLEND_LINEAR: a scalar by speed per second; a vector along
//   (target - value) at speed per second (with root compensation, along the
//   sum of that and the root term), at most maxSpeed; an orientation stays
//   as it is.
// No step passes its target (a vector is clamped per axis, between the old
// value and the target's), so a time step of 2,000,000 seconds completes
// every kind at once.
//
// With "compensateRoot" and a root velocity of squared length 1e-12 or
// more, a vector step also moves by -root velocity x dt
// ("compensateRootExclusive": only by that). The camera sets the root
// velocity (SetRootVelocity) right before its vector blends: a kind is
// shared by every camera of a description, so the value is only ever the
// caller's of the moment.
//
// Shared through dsREF_PTR (camBLEND_PTR): the description's list, the
// modes, the rigs and the cameras hold references; the last release deletes
// it.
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
inline constexpr float camMAX_SPEED = 2000000.0f;

enum camBLEND_KIND : uint8_t {
    camBLEND_KIND_INSTANT = 0,
    camBLEND_KIND_PROPORTIONAL = 1,
    camBLEND_KIND_LINEAR = 2,
};

class camBLEND : public dsREF_COUNT {
public:
    // The null name, both root flags false, root velocity zero, speed 0,
    // maximum speed 2,000,000.
    camBLEND() = default;
    ~camBLEND() override = default;

    // Each moves current toward target over dt seconds; the instant kind
    // copies the target (a derived kind does nothing for dt <= 0).
    virtual void BlendOrientation(m3dQUAT& current, const m3dQUAT& target, float dt) const;
    virtual void BlendVector(m3dV& current, const m3dV& target, float dt) const;
    virtual void BlendScalar(float& current, float target, float dt) const;
    // The name becomes the section's; "compensateRoot",
    // "compensateRootExclusive" (bools), "speed" and "maxSpeed" (floats),
    // each keeping its value when missing.
    virtual void ReadParams(const psSECTION& section);
    virtual void SetSpeed(float speed, float maxSpeed);
    virtual void SetRootVelocity(const m3dV& velocity);
    virtual camBLEND_KIND GetKind() const { return camBLEND_KIND_INSTANT; }

    dsSTRID GetName() const { return m_name; }
    void SetName(dsSTRID name) { m_name = name; }
    float GetSpeed() const { return m_speed; }
    float GetMaxSpeed() const { return m_maxSpeed; }
    const m3dV& GetRootVelocity() const { return m_rootVelocity; }
    bool IsCompensateRoot() const { return m_compensateRoot; }
    bool IsCompensateRootExclusive() const { return m_compensateRootExclusive; }

protected:
    // Whether a vector step takes the root velocity in.
    bool CompensatesRoot() const;

    dsSTRID m_name;
    bool m_compensateRoot = false;
    bool m_compensateRootExclusive = false;
    m3dV m_rootVelocity = {0.0f, 0.0f, 0.0f};
    float m_speed = 0.0f;
    float m_maxSpeed = camMAX_SPEED;
};

class camBLEND_PROPORTIONAL : public camBLEND {
public:
    void BlendOrientation(m3dQUAT& current, const m3dQUAT& target, float dt) const override;
    void BlendVector(m3dV& current, const m3dV& target, float dt) const override;
    void BlendScalar(float& current, float target, float dt) const override;
    camBLEND_KIND GetKind() const override { return camBLEND_KIND_PROPORTIONAL; }
};

class camBLEND_LINEAR : public camBLEND {
public:
    // Leaves the orientation as it is.
    void BlendOrientation(m3dQUAT&, const m3dQUAT&, float) const override {}
    void BlendVector(m3dV& current, const m3dV& target, float dt) const override;
    void BlendScalar(float& current, float target, float dt) const override;
    camBLEND_KIND GetKind() const override { return camBLEND_KIND_LINEAR; }
};

using camBLEND_PTR = dsREF_PTR<camBLEND>;

// The description's kinds, kept sorted by name (by the interned text, a
// fixed total order in which the null name, "", comes first). Starts with
// one unnamed instant kind, the head every unknown name gets.
class camBLEND_LIST {
public:
    camBLEND_LIST();

    // Inserts in name order; an entry of the same name is replaced.
    void Insert(const camBLEND_PTR& blend);
    // The kind of that name, or null.
    camBLEND* Find(dsSTRID name) const;
    // The kind of that name, else the head of the list.
    camBLEND* FindOrHead(dsSTRID name) const;
    camBLEND* GetHead() const { return m_entries[0].Get(); }
    int32_t Count() const { return m_entries.Count(); }
    camBLEND* operator[](int32_t i) const { return m_entries[i].Get(); }

private:
    // The first position whose name does not order before name.
    int32_t LowerBound(dsSTRID name) const;

    dsVECTOR<camBLEND_PTR> m_entries;
};

// Whether a orders before b in the list's order.
bool camBlendNameLess(dsSTRID a, dsSTRID b);

// A new kind of the type the text names ("instant", "proportional",
// "linear"; any other text, the empty one included: instant), with the
// defaults above. Never null.
camBLEND_PTR camCreateBlend(const dsSTRING& type);
// A new kind with that speed and the maximum speed 2,000,000.
camBLEND_PTR camMakeBlend(camBLEND_KIND kind, float speed);
// The kind's text ("instant", "proportional", "linear").
const char* camBlendKindName(camBLEND_KIND kind);
