/*
 * Moves a chain of points from a nozzle through the world, feeds it to the streamer effects and
 * turns its collisions into attacks. Each Update of a stream runs one step: the points are moved,
 * split and aged, the strips are rebuilt from them, the world is tested when the check timer is
 * due, and the same step then runs on the split-off pieces. SetSource should come before
 * SetEmitting, which launches points from the stored source. These steps work on the point list
 * under one recursive lock, and the world test and the gravity function are shared by all flushes.
 */
#include "game/fx/dro_sfx_flush.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/damage/dsp_desc.h"
#include "engine/damage/dsp_params.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "game/fx/dro_fx_path_lock.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/dro_grenade.h"
#include "game/fx/sfx_flush_streamer.h"

dsCLASS_MASK droSFX_FLUSH::s_classMask;

namespace {

// Filters of the world checks: the forward test's and the backward test's.
constexpr uint32_t kFlushForwardGroups = 0xFFFF97F7u;
constexpr uint32_t kFlushBackwardGroups = 0xFFFFD7F7u;
constexpr uint64_t kFlushTypes = 0x820u;
// Gravity is sampled again once a point has aged this much.
constexpr float kFlushGravityResample = 0.3f;
constexpr float kFlushZeroGravitySq = 1e-12f;
constexpr float kFlushLifeEnd = 1e-6f;
// How far off the surface the impact entity stands.
constexpr float kFlushImpactLift = 0.05f;

// A cast that answers true without a hit counts as a miss. On a hit without a normal the surface
// is taken to face up, so the caller still has a direction to push along.
bool FlushCastSegment(const m3dV& from, const m3dV& to, cdtFILTER* filter, entHIT_INFO& hit, m3dV& normal)
{
    cdtRESULT result;
    if (!cdtWORLD::CastSegment(from, to, filter, &result) || !result.IsHit())
        return false;
    hit.SetFromResult(result);
    if (!result.GetNormal(normal))
        normal = m3dV{0.0f, 1.0f, 0.0f};
    return true;
}

// Handed out by reference so that the setter can replace the pointer for all flushes at once,
// those already flying included.
droFLUSH_SEGMENT_TEST& FlushSegmentTest()
{
    static droFLUSH_SEGMENT_TEST test = &FlushCastSegment;
    return test;
}

droFLUSH_GRAVITY& FlushGravity()
{
    static droFLUSH_GRAVITY gravity = &droGrenadeGravityAt;
    return gravity;
}

// The acceleration along the gravity at the point, sampled again once the
// point has aged kFlushGravityResample since the last sample; none where
// the gravity is shorter than 1e-6. The length is divided out rather than
// normalised, as the step runs this for many points a frame.
inline void FlushSampleGravity(droFLUSH_POINT& point, float accel, droFLUSH_GRAVITY gravity)
{
    // With the last sample at age 0.1, the next comes on the first step past age 0.4; until then
    // the point keeps its stored acceleration.
    if (point.age - point.gravityAge <= kFlushGravityResample)
        return;
    const m3dV g = gravity(point.position);
    const float lengthSq = g.LengthSq();
    // The comparison is negated so that a length that is not a number also ends up here and gives
    // no acceleration, instead of spreading into the velocity and the position.
    if (!(lengthSq >= kFlushZeroGravitySq))
        point.acceleration = m3dV{0.0f, 0.0f, 0.0f};
    else
        point.acceleration = g * (accel / std::sqrt(lengthSq));
    point.gravityAge = point.age;
}

// The backward test's filter: the forward groups but a few, and no
// instance named in the class's list.
class FLUSH_EXCLUDE_FILTER : public cdtFILTER {
public:
    // The name list is held by reference and must outlive the filter. CollisionCheck keeps to this
    // by building the filter on its stack from the class's keys.
    FLUSH_EXCLUDE_FILTER(const dsVECTOR<dsSTRING>& names)
        : cdtFILTER(0, kFlushBackwardGroups, kFlushTypes), m_names(names)
    {
    }
    bool AcceptInstance(objINSTANCE* instance) override
    {
        if (instance)
            for (const dsSTRING& name : m_names)
                if (instance->GetName() == name)
                    return false;
        return cdtFILTER::AcceptInstance(instance);
    }

private:
    const dsVECTOR<dsSTRING>& m_names;
};

// Reads a length key that may not be negative: a bad value keeps `value`.
void FlushReadNonNegative(const psSECTION& section, const char* key, float& value, const char* context)
{
    float read = value;
    if (!section.GetFloat(key, read))
        return;
    // Infinity and not-a-number are refused too; the latter compares false with 0, so the sign
    // test alone would let it through.
    if (read < 0.0f || !std::isfinite(read)) {
        std::fprintf(stderr, "sfx_flush: %s: %s %g below 0; kept %g\n", context ? context : "?", key, double(read),
                     double(value));
        return;
    }
    value = read;
}

bool FlushIsFinite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Distance from p to the endless line through a and b, by dropping p onto the unit direction. With
// a (0, 0, 0), b (4, 0, 0) and p (2, 1, 0) the foot is (2, 0, 0) and the answer is 1. When a and b
// coincide there is no direction, and the distance to a is used.
float FlushDistanceFromLine(const m3dV& p, const m3dV& a, const m3dV& b)
{
    m3dV d = b - a;
    if (!d.Normalize())
        return (p - a).Length();
    const m3dV along = a + d * m3dV::Dot(p - a, d);
    return (p - along).Length();
}

}   // namespace

// --- droSFX_FLUSH_DESC ---------------------------------------------------------------

bool droSFX_FLUSH_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // A class that leaves the key out gets 1, whatever its parent said.
    cdApproxRange = 1.0f;
    cdApproxRange = section.GetFloatDef("cdApproxRange", cdApproxRange);
    FlushReadNonNegative(section, "pointsDistance", pointsDistance, context);
    section.GetFloat("pointsTimeNoBreak", pointsTimeNoBreak);
    FlushReadNonNegative(section, "pointsBreakDistance", pointsBreakDistance, context);
    section.GetFloat("pointsLifeTime", pointsLifeTime);
    section.GetFloat("pointsSpeedMin", pointsSpeedMin);
    section.GetFloat("pointsSpeedMax", pointsSpeedMax);
    section.GetFloat("pointsDirAngle", pointsDirAngle);
    // Must be read before the deceleration, which falls back to it and not to the inherited one: a
    // class that gives an acceleration of 30 and no deceleration gets 30 for both, even if its
    // parent decelerated by 20.
    section.GetFloat("pointsAccel", pointsAccel);
    // The deceleration's default is the acceleration just read.
    pointsDecel = section.GetFloatDef("pointsDecel", pointsAccel);
    section.GetFloat("densityCoeff", densityCoeff);
    cdApproxRange = section.GetFloatDef("cdApproxRange", cdApproxRange);
    cdApproxStep = section.GetIntDef("cdApproxStep", cdApproxStep);
    FlushReadNonNegative(section, "cdCheckTime", cdCheckTime, context);
    cdEffectName = section.GetStringDef("cdEffectName", cdEffectName);
    cdEntityName = section.GetStringDef("cdEntityName", cdEntityName);
    section.GetFloat("cdEffectIndent", cdEffectIndent);
    section.GetFloat("timeLife", timeLife);
    // A list that is present replaces the inherited one as a whole, so an empty list clears it;
    // leaving the key out keeps the parent's names.
    const psARRAY names = section.GetArray("exclInst");
    if (!names.IsNull()) {
        exclInst.Clear();
        for (int i = 0; i < names.Count(); ++i)
            exclInst.Push(names.GetString(i, dsSTRING()));
    }
    return true;
}

// --- droSFX_FLUSH --------------------------------------------------------------------

droSFX_FLUSH::droSFX_FLUSH() = default;
droSFX_FLUSH::~droSFX_FLUSH() = default;

void droSFX_FLUSH::SetSegmentTest(droFLUSH_SEGMENT_TEST test) { FlushSegmentTest() = test ? test : &FlushCastSegment; }

void droSFX_FLUSH::SetGravity(droFLUSH_GRAVITY gravity) { FlushGravity() = gravity ? gravity : &droGrenadeGravityAt; }

// An entity with no description, or with one of another class, gets a shared set of default keys,
// so callers need no null check.
const droSFX_FLUSH_DESC& droSFX_FLUSH::Keys() const
{
    static const droSFX_FLUSH_DESC defaults;
    const auto* keys = dynamic_cast<const droSFX_FLUSH_DESC*>(GetDesc());
    return keys ? *keys : defaults;
}

void droSFX_FLUSH::Update()
{
    entENTITY::Update();
    // A piece is stepped by the stream it split from, once a frame.
    if (!m_isPiece)
        FlushStep(gsFRAME_STATE::GetFrameTime());
}

void droSFX_FLUSH::Term()
{
    entENTITY::Term();
    if (entENTITY* impact = impactEntity.Get())
        iaMANAGER::Get().QueueMessage(impact, iaMSG_TERM, this);
    impactEntity.Set(nullptr);
    for (dsWEAK_REF<entENTITY>& piece : m_pieces)
        if (entENTITY* live = piece.Get())
            iaMANAGER::Get().QueueMessage(live, iaMSG_TERM, this);
    m_pieces.Clear();
}

// The first call has no earlier position, so it takes the new one for both and leaves the source
// velocity at zero. Later a move of 0.5 in 0.1 seconds gives a speed of 5. A zero direction keeps
// the last good one, and a zero frame time keeps the last velocity, as there is nothing to divide
// by.
void droSFX_FLUSH::SetSource(const m3dV& position, const m3dV& direction, float frameTime)
{
    prevSourcePos = m_sourceSet ? sourcePos : position;
    sourcePos = position;
    m3dV unit = direction;
    if (unit.Normalize())
        sourceDir = unit;
    if (m_sourceSet && frameTime != 0.0f)
        sourceVel = (sourcePos - prevSourcePos) * (1.0f / frameTime);
    m_sourceSet = true;
}

void droSFX_FLUSH::SampleGravity(droFLUSH_POINT& point, float accel) const
{
    FlushSampleGravity(point, accel, FlushGravity());
}

void droSFX_FLUSH::InitAtSource(droFLUSH_POINT& point) const
{
    const droSFX_FLUSH_DESC& keys = Keys();
    point.age = 0.0f;
    point.position = sourcePos;
    point.previous = sourcePos;
    SampleGravity(point, keys.pointsAccel);
    const float speed = m3dGlobalRand().NextFloatRange(keys.pointsSpeedMin, keys.pointsSpeedMax);
    // The nozzle's own motion is added to the shot: a speed of 100 along (0, 0, 1) from a nozzle
    // moving at (5, 0, 0) gives (5, 0, 100).
    point.velocity = sourceDir * speed + sourceVel;
}

// One call adds at most one point, so a stream grows only while this is called again and again
// with on set. Turning it off twice does nothing the second time. The lock has to be recursive,
// since UpdateStreamers takes it again for the piece further down.
void droSFX_FLUSH::SetEmitting(bool on)
{
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    const bool old = emitting;
    emitting = on;
    const int32_t count = m_points.Count();
    bool spaced = true;
    // The newest point is pinned to the nozzle, so this is the gap between the nozzle and the last
    // point launched. With fewer than two points there is no gap to wait for.
    if (count >= 2)
        spaced = (m_points[count - 1].position - m_points[count - 2].position).Length() > Keys().pointsDistance;
    if ((on && (spaced || count == 0)) || on != old) {
        // The newest point leaves the nozzle; a new one takes its place.
        if (count > 0)
            InitAtSource(m_points.Last());
        droFLUSH_POINT fresh;
        InitAtSource(fresh);
        m_points.Push(fresh);
    }
    // Pins the newest point to the nozzle where it is now; its launch speed comes later, when
    // InitAtSource releases it.
    if (emitting && !m_points.IsEmpty()) {
        droFLUSH_POINT& newest = m_points.Last();
        newest.position = sourcePos;
        newest.velocity = m3dV{0.0f, 0.0f, 0.0f};
        newest.acceleration = m3dV{0.0f, 0.0f, 0.0f};
        newest.age = 0.0f;
        return;
    }
    if (on != old && !m_points.IsEmpty()) {
        // The nozzle has closed: the stream flies on as a free piece.
        if (droSFX_FLUSH* piece = GetPiece()) {
            // GetPiece was called without a range and so answers an empty piece; the swap leaves
            // this stream empty for the next opening. If no piece could be made, the points stay
            // here and fly on in this stream. The piece's strips are filled at once and do not
            // wait for its next step.
            std::swap(m_points, piece->m_points);
            piece->UpdateStreamers();
        }
    }
}

void droSFX_FLUSH::Release()
{
    dying = true;
    lifeLeft = Keys().timeLife;
}

void droSFX_FLUSH::FlushStep(float dt)
{
    // A life of 0 or less ends on the first step after Release. The last step asks for the end and
    // returns before anything is moved.
    if (dying) {
        lifeLeft -= dt;
        if (lifeLeft < kFlushLifeEnd) {
            iaMANAGER::Get().QueueMessage(this, iaMSG_TERM, this);
            return;
        }
    }
    SimulatePoints(dt);
    UpdateStreamers();
    collisionTimer += dt;
    // The timer restarts from 0 and drops the excess: with a check time of 0.1 and frames of 0.03,
    // the check runs on the fourth frame, at 0.12, and the next one is again four frames away.
    if (collisionTimer >= Keys().cdCheckTime) {
        collisionTimer = 0.0f;
        CollisionCheck();
    }
    for (int32_t i = 0; i < m_pieces.Count(); ++i)
        if (auto* piece = dynamic_cast<droSFX_FLUSH*>(m_pieces[i].Get()))
            piece->FlushStep(dt);
}

// Works in a fixed order: move, break or pull together, pin the nozzle point, slow, then drop the
// old. The position moves by the velocity from before this step, and a gravity sample taken now
// acts from the next step on.
void droSFX_FLUSH::SimulatePoints(float dt)
{
    const droSFX_FLUSH_DESC& keys = Keys();
    const droFLUSH_GRAVITY gravity = FlushGravity();
    const float accel = keys.pointsAccel;
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    for (droFLUSH_POINT& point : m_points) {
        point.previous = point.position;
        point.lastStep = dt;
        point.age += dt;
        point.position += point.velocity * dt;
        point.velocity += point.acceleration * dt;
        FlushSampleGravity(point, accel, gravity);
    }
    const float spacing = keys.pointsDistance;
    const float breakDistance = keys.pointsBreakDistance;
    const float noBreak = keys.pointsTimeNoBreak;
    const float halfDensity = keys.densityCoeff * 0.5f;
    droFLUSH_POINT* points = m_points.Data();
    int32_t count = m_points.Count();
    for (int32_t j = 0; j + 1 < count;) {
        const m3dV d = points[j + 1].position - points[j].position;
        const float length = d.Length();
        // Checked before the spring, so a pair stretched too far parts instead of being pulled
        // together. BreakAt removes at least one point each time, so starting again from 0 comes
        // to an end; the pointer and the count are read again because the list has changed.
        if (length > breakDistance && points[j].age > noBreak) {
            BreakAt(j);
            // The pair that followed is now the first.
            points = m_points.Data();
            count = m_points.Count();
            j = 0;
            continue;
        }
        if (length > spacing) {
            // Each end moves by the excess times half the density. With a spacing of 0.2, a
            // density of 0.5 and a gap of 0.6, each end moves 0.4 * 0.25 = 0.1 and the gap becomes
            // 0.4. The spacing is not negative, so the length cannot be 0 here.
            const float e = (length - spacing) * (halfDensity / length);
            points[j].position += d * e;
            if (points[j + 1].age > 0.0f)
                points[j + 1].position -= d * e;
        }
        ++j;
    }
    // The nozzle point was moved and pulled like the others; this puts it back where the step
    // began and keeps its age at 0, so its life starts when it is launched.
    if (emitting && count > 0) {
        droFLUSH_POINT& newest = points[count - 1];
        newest.age = 0.0f;
        newest.position = newest.previous;
    }
    // Every point but the newest slows along its velocity; one at rest
    // (or with a velocity that is not a number) slows along (0, 1, 0).
    const float slow = -keys.pointsDecel * dt;
    // The factor takes a fixed amount off the speed: at a speed of 100 with a deceleration of 50
    // and a step of 0.02, slow is -1, the factor is 0.99 and the speed becomes 99.
    for (int32_t i = 0; i + 1 < count; ++i) {
        m3dV& velocity = points[i].velocity;
        const float speedSq = velocity.LengthSq();
        if (speedSq >= 1e-12f)
            velocity *= 1.0f + slow / std::sqrt(speedSq);
        else
            velocity.y += slow;
    }
    // Counts the overaged points at the front of the list only; one that sits behind a younger
    // point waits until that point has gone.
    int32_t dead = 0;
    while (dead < count && points[dead].age > keys.pointsLifeTime)
        ++dead;
    if (dead > 0)
        m_points.Erase(0, dead);
}

void droSFX_FLUSH::UpdateStreamers()
{
    const auto* effects = dynamic_cast<const sfxENTITY_EFFECTS*>(GetEffects());
    if (!effects)
        return;
    const droSFX_FLUSH_DESC& keys = Keys();
    // Guards the division below: a class with a life of 0 or less has its ages divided by 1.
    const float life = keys.pointsLifeTime > 0.0f ? keys.pointsLifeTime : 1.0f;
    for (int32_t e = 0; e < effects->Count(); ++e) {
        auto* strip = dynamic_cast<sfx_flush_streamer*>(effects->At(e));
        if (!strip)
            continue;
        const auto* desc = dynamic_cast<const droFLUSH_STREAMER_DESC*>(strip->StreamerDesc());
        std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
        const int32_t count = m_points.Count();
        strip->SetTranspLimit(emitting || !desc ? -1.0f : desc->pointsTranspMax);
        // The strip runs from the newest point (index 0) to the oldest; each
        // point's fade is its distance from the newest over the length.
        float total = 0.0f;
        // Both arrays are written by index, so this counts on them holding count entries. The
        // first loop sums the lengths and the second divides by the sum: gaps of 0.2 and 0.6 from
        // the newest point give fades of 0, 0.25 and 1.
        strip->ChangeStrip(count, [&](dsVECTOR<sfxSTREAMER_POINT>& points, dsVECTOR<float>& fades) {
            for (int32_t k = 0; k < count; ++k) {
                const droFLUSH_POINT& point = m_points[count - 1 - k];
                points[k].position = point.position;
                points[k].along = point.age / life;
                if (k > 0)
                    total += (point.position - m_points[count - k].position).Length();
                fades[k] = total;
            }
            // A stream of no length fades nowhere.
            for (int32_t k = 0; k < count; ++k)
                fades[k] = total > 0.0f ? fades[k] / total : 0.0f;
        });
        // Has to follow ChangeStrip, whose callback is what sums up the total.
        strip->SetLength(total);
    }
}

droSFX_FLUSH* droSFX_FLUSH::GetPiece(int32_t from, int32_t to)
{
    droSFX_FLUSH* piece = nullptr;
    // Pieces whose points have all died are used again before a new entity is made. References to
    // pieces that are gone are skipped, not removed; Term clears the list.
    for (int32_t i = m_pieces.Count() - 1; i >= 0 && !piece; --i) {
        auto* candidate = dynamic_cast<droSFX_FLUSH*>(m_pieces[i].Get());
        if (candidate && candidate->m_points.IsEmpty())
            piece = candidate;
    }
    if (!piece) {
        entINST_PARAMS params;
        // Of the class this stream was made of.
        const dsSTRING cls = GetClassName();
        entENTITY* made = cls.IsEmpty() ? nullptr : entCreateEntity(objGetScene(), cls.CStr(), nullptr, &params, 0);
        piece = dynamic_cast<droSFX_FLUSH*>(made);
        // An entity of the wrong class is of no use here, so it is asked to end instead of being
        // left in the scene.
        if (!piece) {
            if (made)
                iaMANAGER::Get().QueueMessage(made, iaMSG_TERM, this);
            return nullptr;
        }
        // Keeps the piece's own Update from stepping it; without this it would move twice a frame,
        // once by itself and once through this stream.
        piece->m_isPiece = true;
        m_pieces.Push(dsWEAK_REF<entENTITY>(piece));
    }
    piece->owner = owner;
    if (from >= 0) {
        const int32_t step = to >= from ? 1 : -1;
        // The end is tested after the copy, so both ends are included and a range of one point
        // copies that point. Indexes outside the list are passed over.
        for (int32_t i = from;; i += step) {
            if (i >= 0 && i < m_points.Count())
                piece->m_points.Push(m_points[i]);
            if (i == to)
                break;
        }
    }
    return piece;
}

// With j of 3, points 0 to 2 go to a piece, point 3 is dropped and point 4 becomes index 0. The
// points leave this stream even when no piece could be made.
void droSFX_FLUSH::BreakAt(int32_t j)
{
    if (j < 0 || j >= m_points.Count())
        return;
    if (j > 0)
        GetPiece(0, j - 1);
    m_points.Erase(0, j + 1);
}

// Starts from the direct neighbour, which needs no test, and reaches back one point at a time.
// Each longer run tests all the points between its ends again, since the line turns with its older
// end; the first run that bends too far ends the search.
int32_t droSFX_FLUSH::FindSegmentEnd(int32_t a) const
{
    if (a <= 0 || a >= m_points.Count())
        return -1;
    const float range = Keys().cdApproxRange;
    int32_t best = a - 1;
    for (int32_t b = a - 2; b >= 0; --b) {
        bool straight = true;
        for (int32_t k = b + 1; k < a && straight; ++k)
            straight = FlushDistanceFromLine(m_points[k].position, m_points[a].position, m_points[b].position) <= range;
        if (!straight)
            break;
        best = b;
    }
    return best;
}

// Takes the signed distance of each point from a plane through the hit, square to the line from a
// to b, and looks for the first pair on opposite sides or touching it. The ends may come in either
// order. Ends at the same place give no plane and answer -1.
int32_t droSFX_FLUSH::FindCrossing(const m3dV& hitPoint, int32_t a, int32_t b, m3dV* crossing) const
{
    if (a > b)
        std::swap(a, b);
    if (a < 0 || b >= m_points.Count() || a == b)
        return -1;
    m3dV n = m_points[b].position - m_points[a].position;
    if (!n.Normalize())
        return -1;
    for (int32_t k = a; k < b; ++k) {
        const float s0 = m3dV::Dot(m_points[k].position - hitPoint, n);
        const float s1 = m3dV::Dot(m_points[k + 1].position - hitPoint, n);
        if ((s0 <= 0.0f && s1 >= 0.0f) || (s0 >= 0.0f && s1 <= 0.0f)) {
            if (crossing) {
                // The share of the way to the crossing: distances of -1 and 3 give -1 / -4 = 0.25.
                // Equal distances can pass the test above only when both are 0, and then the first
                // point is the crossing.
                const float t = s0 != s1 ? s0 / (s0 - s1) : 0.0f;
                *crossing = m_points[k].position + (m_points[k + 1].position - m_points[k].position) * t;
            }
            return k;
        }
    }
    return -1;
}

// The share is t over n, so the last point stops short of `to`: four points from 0 to 1 gain 0,
// 0.25, 0.5 and 0.75. Indexes outside the list are passed over but keep their place in the ramp,
// so callers need not clamp near the ends.
void droSFX_FLUSH::AddVelocityRamp(int32_t first, int32_t last, const m3dV& from, const m3dV& to)
{
    const int32_t n = last - first + 1;
    for (int32_t t = 0; t < n; ++t) {
        const int32_t i = first + t;
        if (i >= 0 && i < m_points.Count())
            m_points[i].velocity += from + (to - from) * (float(t) / float(n));
    }
}

// Walks the runs from the newest point to the oldest and acts on the first usable hit, then
// returns, so one check handles at most one hit of this stream.
void droSFX_FLUSH::CollisionCheck()
{
    const droSFX_FLUSH_DESC& keys = Keys();
    entENTITY* holderEntity = holder.Get();
    cdtFILTER forward(0, kFlushForwardGroups, kFlushTypes, holderEntity ? holderEntity->GetInstance() : nullptr);
    FLUSH_EXCLUDE_FILTER backward(keys.exclInst);
    const droFLUSH_SEGMENT_TEST test = FlushSegmentTest();

    std::unique_lock<std::recursive_mutex> hold(droEffectPathLock());
    enum { NONE, FORWARD, BACKWARD } direction = NONE;
    int32_t i = m_points.Count() - 1;
    // Each turn moves to a lower index, and FindSegmentEnd answers -1 at index 0, which ends the
    // walk. An empty list starts at -1 and ends at once.
    while (true) {
        const int32_t b = FindSegmentEnd(i);
        if (b < 0)
            break;
        const m3dV newer = m_points[i].position;
        const m3dV older = m_points[b].position;
        // A stream blown apart by its keys asks the world nothing.
        if (!FlushIsFinite(newer) || !FlushIsFinite(older)) {
            i = b;
            continue;
        }
        entHIT_INFO hit;
        m3dV normal{0.0f, 1.0f, 0.0f};
        bool struck = false;
        if (direction == NONE) {
            if (test(newer, older, &forward, hit, normal)) {
                struck = true;
                direction = FORWARD;
            } else if (test(older, newer, &backward, hit, normal)) {
                struck = true;
                direction = BACKWARD;
            }
        } else if (direction == FORWARD) {
            struck = test(newer, older, &forward, hit, normal);
        } else {
            struck = test(older, newer, &forward, hit, normal);
        }
        if (!struck) {
            i = b;
            continue;
        }
        // A run can span many points, so the hit still has to be placed between two neighbours; h
        // is the lower index of that pair. A hit that falls between none of them is passed over.
        const int32_t h = FindCrossing(*hit.GetPoint(), i, b, nullptr);
        if (h < 0) {
            i = b;
            continue;
        }
        m3dV unitNormal = normal;
        if (!unitNormal.Normalize())
            unitNormal = m3dV{0.0f, 1.0f, 0.0f};
        if (direction == FORWARD) {
            m3dV along = older - newer;
            if (!along.Normalize())
                along = sourceDir;
            if (h > 3)
                if (droSFX_FLUSH* piece = GetPiece(h - 3, 0))
                    piece->CollisionCheck();
            const int32_t count = m_points.Count();
            // With ten points and h of 5, points 0 to 6 leave and three remain. The piece was
            // given 0 to 2 before this, so 3 to 6, the points around the wall, are dropped.
            m_points.Erase(0, std::min(std::min(h + 1, count - 1) + 1, count));
            const m3dV point = *hit.GetPoint();
            // The list is finished with, so this hold is let go before the attack and the entity
            // creation in OnHit.
            hold.unlock();
            if (FlushIsFinite(point))
                OnHit(along, hit, unitNormal);
            return;
        }
        const droFLUSH_POINT& at = m_points[h];
        // The distance really covered in the last step is preferred to the stored velocity, since
        // it includes the pull of the spring. A point that has not been stepped has no such
        // distance.
        const m3dV v = at.lastStep > 0.0f ? (at.position - at.previous) * (1.0f / at.lastStep) : at.velocity;
        // The push that cancels the motion along the normal: v of (3, -4, 0) against (0, 1, 0)
        // gives k of (0, 4, 0).
        const m3dV k = unitNormal * -m3dV::Dot(v, unitNormal);
        AddVelocityRamp(h + 1, h + 4, k, k * 0.5f);
        // Points h - 4 to h - 1 gain 0.5, 0.625, 0.75 and 0.875 of k, so the push grows toward the
        // hit.
        AddVelocityRamp(h - 4, h - 1, k * 0.5f, k);
        const int32_t count = m_points.Count();
        const int32_t cut = std::min(h, count - 1);
        m_points.Erase(cut, count - cut);
        return;
    }
    // Reached when no run gave a usable hit. The impact entity is hidden and kept, so the next hit
    // can show it again.
    if (entENTITY* impact = impactEntity.Get())
        impact->Hide();
}

void droSFX_FLUSH::OnHit(const m3dV& direction, const entHIT_INFO& hit, const m3dV& normal)
{
    const droSFX_FLUSH_DESC& keys = Keys();
    // Looked up on the first hit and kept; while the name finds nothing, each hit looks again.
    if (!impactAttack && !keys.cdEffectName.IsEmpty())
        impactAttack = dspFindDispatcher(keys.cdEffectName.CStr());
    const m3dV point = *hit.GetPoint();
    if (impactAttack) {
        dspPARAMS params;
        // Copies the hit part alone; the fields that belong to the attack are filled in below.
        static_cast<entHIT_INFO&>(params) = hit;
        params.direction = direction;
        if (entENTITY* weapon = owner.Get()) {
            params.sender.Set(weapon);
            params.shooter.Set(holder.Get());
            params.isSenderItem = true;
        }
        params.origin = point + normal * 0.01f;
        if (const wpnWEAPON* weapon = wpnFindWeapon(owner.Get())) {
            params.typeGun = weapon->GetTypeName();
            params.typeToolGun = weapon->GetToolType();
        }
        // Moved off the surface; the rest of the hit kept.
        params.CopyPoint(point + normal * keys.cdEffectIndent);
        params.dmgScale = 1.0f;
        impactAttack->ApplyDamage(params);
    }
    // One entity serves all hits and is moved from one to the next. If it has been removed
    // meanwhile, the weak reference is null and a new one is made.
    if (!keys.cdEntityName.IsEmpty() && !impactEntity.Get()) {
        entINST_PARAMS params;
        impactEntity.Set(entCreateEntity(objGetScene(), keys.cdEntityName.CStr(), nullptr, &params, 0));
    }
    if (entENTITY* impact = impactEntity.Get()) {
        impact->Show();
        m3dMATR placed;
        placed.BuildBasis(point + normal * kFlushImpactLift, normal);
        if (objINSTANCE* instance = impact->GetInstance())
            instance->SetMatrix(placed);
    }
    ++hitCount;
    // Written for the first hit alone, so that a stream resting on a wall does not fill the
    // output.
    if (hitCount == 1 && osDebugOutputOn()) {
        entENTITY* struck = hit.GetEntity();
        char line[256];
        std::snprintf(line, sizeof line, "sfx_flush: %s hits %s\n", GetName().CStr(),
                      struck ? struck->GetName().CStr() : "the world");
        osDebugPrint(line);
    }
}

bool droRegisterSfxFlush()
{
    // Without the effect registry the streamer class is skipped and the entity class is still
    // registered.
    if (sfxGetDescRegistry() && !droRegisterFlushStreamer())
        return false;
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    if (!entRegisterEntityClasses())
        return false;
    if (!brand->FindDesc(droSFX_FLUSH_CLASS))
        BrandRegisterKindClass(brand, droSFX_FLUSH_CLASS, "entity", &BrandCreateDesc<droSFX_FLUSH_DESC>,
                               &BrandCopyDesc<droSFX_FLUSH_DESC>, &iaCreateActorObject<droSFX_FLUSH>,
                               droSFX_FLUSH::s_classMask, &entity::ClassMask());
    return brand->FindDesc(droSFX_FLUSH_CLASS) != nullptr;
}
