// The flush stream "sfx_flush" (an entity class under "entity"): a stream of
// liquid leaving a nozzle as a chain of points. Points leave the source
// (SetSource, SetEmitting), fly under "pointsAccel" along the local gravity
// and are slowed by "pointsDecel" along their own motion (a point at rest is
// slowed along (0, 1, 0), so it starts to fall; a point where the gravity is
// shorter than 1e-6 keeps its velocity but for that slowing), keep their
// spacing with a spring toward "pointsDistance", break apart when a pair is
// stretched past "pointsBreakDistance" (unless the older point is younger
// than "pointsTimeNoBreak") and die older than "pointsLifeTime". Points are
// ordered from the oldest (index 0) to the newest (at the nozzle while the
// stream emits).
//
// Every "cdCheckTime" seconds (0: every frame) the stream is tested against
// the world in straight runs of points (points within "cdApproxRange" of the
// line are merged): a stream that meets a wall stops there, its far part
// flies on as a free piece, the attack "cdEffectName" strikes at the hit and
// the entity "cdEntityName" shows there; a stream that meets something on
// its way back bounces off it. Free pieces are flush entities of the same
// class that never emit (GetPiece); closing the nozzle hands the whole
// stream to one. Release starts the end-of-life timer ("timeLife").
//
// The points feed the entity's effects of the class "sfx_flush_streamer"
// (sfx_flush_streamer.h) each frame under the effect path lock
// (dro_fx_path_lock.h), which the render preparation takes too.
//
// Bad keys: a "pointsDistance", "cdCheckTime" or "pointsBreakDistance" below
// 0 keeps the inherited value, with a line naming the class.
//
// Main thread, but for the streamers' points.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class cdtFILTER;
class dspDESC;
class entHIT_INFO;

inline constexpr const char* droSFX_FLUSH_CLASS = "sfx_flush";
// A new point's gravity sample age: its first step samples at once.
inline constexpr float droFLUSH_UNSAMPLED = -2000000.0f;
// The break distance of a class that gives none.
inline constexpr float droFLUSH_BREAK_DEFAULT = 1.0f;

class droSFX_FLUSH_DESC : public entity {
public:
    float pointsDistance = 0.2f;
    float pointsTimeNoBreak = 0.5f;
    float pointsBreakDistance = droFLUSH_BREAK_DEFAULT;
    float pointsLifeTime = 1.5f;
    float pointsSpeedMin = 100.0f;
    float pointsSpeedMax = 100.0f;
    float pointsDirAngle = 0.0f;   // kept with the class; the stream does not read it
    float pointsAccel = 50.0f;
    float pointsDecel = 50.0f;
    float densityCoeff = 0.5f;
    float cdApproxRange = 1.0f;
    int32_t cdApproxStep = 1;   // kept with the class; the stream does not read it
    float cdCheckTime = 0.0f;
    dsSTRING cdEffectName;
    dsSTRING cdEntityName;
    float cdEffectIndent = 0.0f;
    float timeLife = 5.0f;
    dsVECTOR<dsSTRING> exclInst;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;
};

struct droFLUSH_POINT {
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV previous{0.0f, 0.0f, 0.0f};
    m3dV velocity{0.0f, 0.0f, 0.0f};
    m3dV acceleration{0.0f, 0.0f, 0.0f};
    float age = 0.0f;
    float lastStep = 0.0f;
    float gravityAge = droFLUSH_UNSAMPLED;
};

// A world segment test: whether from..to hits something the filter accepts;
// on a hit `hit` is filled and `normal` is the surface's unit normal.
using droFLUSH_SEGMENT_TEST = bool (*)(const m3dV& from, const m3dV& to, cdtFILTER* filter, entHIT_INFO& hit,
                                       m3dV& normal);
// The gravity vector at a point.
using droFLUSH_GRAVITY = m3dV (*)(const m3dV& position);

class droSFX_FLUSH : public entENTITY {
public:
    droSFX_FLUSH();
    ~droSFX_FLUSH() override;

    // The entity's own update, then FlushStep with the frame time.
    void Update() override;
    // The entity's end; its impact entity and its live pieces are removed.
    void Term() override;

    void SetSource(const m3dV& position, const m3dV& direction, float frameTime);
    void SetEmitting(bool on);
    // The end-of-life timer starts at "timeLife".
    void Release();

    void FlushStep(float dt);
    void SimulatePoints(float dt);
    void UpdateStreamers();
    void CollisionCheck();

    // The last live empty piece, else a new one (null when none can be
    // made); from..to (inclusive, stepping toward to) copied to its end when
    // from is not below 0.
    droSFX_FLUSH* GetPiece(int32_t from = -1, int32_t to = -1);
    // The points before j go to a piece; j and those before it leave.
    void BreakAt(int32_t j);
    // The farthest older index whose run to a is straight within
    // "cdApproxRange"; -1 for a of 0 or outside the list.
    int32_t FindSegmentEnd(int32_t a) const;
    // The lower index of the first neighbour segment between a and b that
    // crosses the plane through the hit point across the run, and where; -1.
    int32_t FindCrossing(const m3dV& hitPoint, int32_t a, int32_t b, m3dV* crossing) const;

    // The point list; a caller that runs beside the streamers' readers
    // holds the effect path lock.
    dsVECTOR<droFLUSH_POINT>& Points() { return m_points; }
    const dsVECTOR<droFLUSH_POINT>& Points() const { return m_points; }
    const dsVECTOR<dsWEAK_REF<entENTITY>>& Pieces() const { return m_pieces; }
    entENTITY* GetImpactEntity() const { return impactEntity.Get(); }
    const droSFX_FLUSH_DESC& Keys() const;

    m3dV sourcePos{0.0f, 0.0f, 0.0f};
    m3dV sourceDir{0.0f, 0.0f, 1.0f};
    m3dV prevSourcePos{0.0f, 0.0f, 0.0f};
    m3dV sourceVel{0.0f, 0.0f, 0.0f};
    bool emitting = false;
    bool dying = false;
    float collisionTimer = 0.0f;
    float lifeLeft = 0.0f;
    dsREF_PTR<dspDESC> impactAttack;
    dsWEAK_REF<entENTITY> impactEntity;
    dsWEAK_REF<entENTITY> owner;
    dsWEAK_REF<entENTITY> holder;
    // Hits struck, for the line of the first and for tests.
    int32_t hitCount = 0;

    static dsCLASS_MASK s_classMask;
    // The world test and the gravity every flush uses (tests set their own;
    // null restores the defaults).
    static void SetSegmentTest(droFLUSH_SEGMENT_TEST test);
    static void SetGravity(droFLUSH_GRAVITY gravity);

private:
    void SampleGravity(droFLUSH_POINT& point, float accel) const;
    void InitAtSource(droFLUSH_POINT& point) const;
    void OnHit(const m3dV& direction, const entHIT_INFO& hit, const m3dV& normal);
    void AddVelocityRamp(int32_t first, int32_t last, const m3dV& from, const m3dV& to);

    dsVECTOR<droFLUSH_POINT> m_points;
    dsVECTOR<dsWEAK_REF<entENTITY>> m_pieces;
    bool m_sourceSet = false;
    // Split off another stream, which steps it.
    bool m_isPiece = false;
};

// Registers "sfx_flush" under "entity" and "sfx_flush_streamer" under
// "sfx_streamer" (with the effect registry); true once both are there, or
// without an actor registry.
bool droRegisterSfxFlush();
