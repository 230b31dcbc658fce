// The ray effect "sfx_ray" (an entity class under "entity"): a living beam
// from a source to a tip, which a weapon aims and moves (the gravity link's
// manipulator shows one from its focus to what it holds).
//
// The beam is a cubic curve that leaves the start S along a direction D and
// ends at the tip T (control points S, S + D p2Dist L, T - D p3Dist L, T
// with L = |S - T| held to [0.01, 10000]), with smooth noise across it that
// scrolls along the beam over time and tapers to nothing at both ends.
// Points are taken in steps of the curve parameter: minStepLength / L at
// the ends growing to maxStepPercent in the middle (never below 1/4096, so
// a class with zero or negative steps still ends); the first point lies
// on the start and the last on the tip, though its parameter may pass 1.
//
// The beam is drawn by the entity's own streamer effects: each frame every
// streamer of its effect list gets its own strand, the same curve with its
// noise timeOffset seconds further on than the one before (positions, the
// curve parameter of each point and the strand's length, under the
// streamer's lock, inside the effect path lock, dro_fx_path_lock.h). Without a
// streamer nothing is built.
//
// The start: a source weapon that is a droRAY_SOURCE gives the start and
// the direction; without one (or once it is gone) the beam starts at the
// ray entity itself and runs straight toward the tip.
//
// The tip: SetTarget places it at the hit's point in the frame of a node of
// the hit's instance (the hit's own node when none is given), so the tip
// moves with that node; without a node or a live entity it stays at its
// world point, and once the hit's entity is gone where it was last seen.
// MoveTip shifts it by a world offset (in the node's frame from then on).
// A class with "entTipName" creates a tip entity of that class at each
// SetTarget on a live entity, following the hit node and scaled by the
// diagonal of the hit instance's box; the previous tip entity is removed,
// and so is the last when the ray ends.
//
// Main thread only (the strands are read by the renderer under their lock).
#pragma once

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class entHIT_INFO;
class m3dOBJECT;
class propBASE;

inline constexpr const char* droSFX_RAY_CLASS = "sfx_ray";
// The class's update priority when its data gives none.
inline constexpr int32_t droSFX_RAY_PRIORITY = 82;

// The keys of the class's "ray" section.
class droSFX_RAY_DESC : public entity {
public:
    droSFX_RAY_DESC();

    float timeDeath = 0.1f;    // kept with the class; the beam does not read it
    float dstNormPow = 0.3f;   // kept with the class; the beam does not read it
    float minStepLength = 0.2f;
    float maxStepPercent = 0.15f;
    float p2Dist = 0.2f;
    float p3Dist = 0.05f;
    float noiseSpeed = 3.0f;
    float noiseFreq = 1.5f;
    float noiseAmpMax = 0.7f;
    float noiseAmplMaxFromLen = 0.01f;
    float timeOffset = 1.5f;
    dsSTRING entTipName;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;
};

// A weapon that shows a beam: where the beam starts and the direction it
// leaves along.
class droRAY_SOURCE {
public:
    virtual void GetRayStart(m3dV& start, m3dV& direction) const = 0;

protected:
    ~droRAY_SOURCE() = default;
};

// One beam point: its place and its curve parameter (the last may pass 1).
struct droRAY_POINT {
    m3dV position{0.0f, 0.0f, 0.0f};
    float t = 0.0f;
};

class droSFX_RAY : public entENTITY {
public:
    // The noise starts at a random time in [0, 10].
    droSFX_RAY();

    // The entity's own update, then the strands, then the clocks.
    void Update() override;
    // The entity's end; the tip entity's removal is queued.
    void Term() override;

    // The tip at the hit (see the top); `source` the weapon that shows the
    // ray, replacing the one before.
    void SetTarget(propBASE* source, const entHIT_INFO& hit, m3dOBJECT* node);
    // The tip moved by `offset` in the world.
    void MoveTip(const m3dV& offset);
    // The tip fixed at a world point.
    void SetTipPosition(const m3dV& point);
    // Where the tip is now.
    m3dV GetTargetPoint() const;
    // The node the tip follows; null without one or once its entity is gone.
    m3dOBJECT* GetTargetNode() const;
    propBASE* GetSource() const { return m_source.Get(); }
    entENTITY* GetTipEntity() const { return m_tipEntity.Get(); }

    // The beam's points for the current clocks, start and tip.
    void GeneratePoints();
    const dsVECTOR<droRAY_POINT>& GetPoints() const { return m_points; }
    // Every streamer effect of the entity given its strand.
    void BuildStrands();

    float noiseTime = 0.0f;
    float lifeTime = 0.0f;

    static dsCLASS_MASK s_classMask;

private:
    const droSFX_RAY_DESC& Keys() const;
    // The placement's world point; the last one seen once its entity is gone.
    m3dV TipPoint() const;

    dsWEAK_REF<propBASE> m_source;
    dsWEAK_REF<entENTITY> m_tipEntity;
    mutable gsOBJ_PATH m_tip;
    // The tip in the world when it was last placed or read.
    mutable m3dV m_lastTip{0.0f, 0.0f, 0.0f};
    dsVECTOR<droRAY_POINT> m_points;
};
