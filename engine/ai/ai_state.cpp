/*
 * Keeps a unit's position and axes up to date and derives distances, turn detection, probe points
 * and reaction offsets from them. UpdateBodyFrame writes the state that the other helpers read, so
 * they see the pose of its last call. Separately, aiTRACKER_REF holds shared target records
 * through the AI system's registry: a holder with a record stands for one count there, which
 * copying adds to, moving hands over and Release gives back.
 */
#include "engine/ai/ai_state.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

// a x b, or unit x when the product is too short to stand for an axis.
m3dV CrossOrX(const m3dV& a, const m3dV& b)
{
    m3dV c = m3dV::Cross(a, b);
    if (!c.Normalize())
        c = {1.0f, 0.0f, 0.0f};
    return c;
}

constexpr float kStateTwoPi = 6.2831853f;
constexpr float kDegToRad = 0.017453292f;

}   // namespace

// --- shared-record holds -----------------------------------------------------------------

namespace {

// Null while there is no AI system, so callers test the result before using it.
aiTARGET_REGISTRY* TrackerRegistry()
{
    aiSYSTEM* system = aiGetSystem();
    return system ? &system->GetTargets() : nullptr;
}

}   // namespace

aiTRACKER_REF::aiTRACKER_REF(const aiTRACKER_REF& other) : m_timer(other.m_timer)
{
    // A second holder of the same entry counts once more.
    aiTARGET_REGISTRY* registry = TrackerRegistry();
    // Share serves here as a test that the registry still knows the entry. Acquire counts by
    // object and may return a different entry than the one copied. In that case the count just
    // taken is given back and the copy stays empty.
    if (registry && other.m_record && registry->Share(other.m_record.Get())) {
        iaIACTOR* object = other.m_record->GetObject();
        if (object && registry->Acquire(object) == other.m_record.Get())
            m_record = other.m_record;
        else if (object)
            registry->Release(object);
    }
}

aiTRACKER_REF& aiTRACKER_REF::operator=(const aiTRACKER_REF& other)
{
    if (this != &other) {
        // The copy takes its count before the old one is released. When both sides hold the same
        // record with a count of 2, it goes to 3 and back to 2, and never drops in between.
        aiTRACKER_REF copy(other);
        *this = static_cast<aiTRACKER_REF&&>(copy);
    }
    return *this;
}

aiTRACKER_REF::aiTRACKER_REF(aiTRACKER_REF&& other) noexcept
    : m_record(static_cast<dsSHARED_PTR<aiTARGET>&&>(other.m_record)), m_timer(other.m_timer)
{
    // The count moves along with the record; if the source kept it, both would later give back the
    // same one.
    other.m_record = dsSHARED_PTR<aiTARGET>();
}

aiTRACKER_REF& aiTRACKER_REF::operator=(aiTRACKER_REF&& other) noexcept
{
    // Without this test, Release would empty the very record about to be taken over.
    if (this != &other) {
        Release();
        m_record = other.m_record;
        m_timer = other.m_timer;
        other.m_record = dsSHARED_PTR<aiTARGET>();
    }
    return *this;
}

bool aiTRACKER_REF::Acquire(iaIACTOR* object)
{
    // The old hold goes first, so a failed Acquire leaves the reference empty and not on its
    // former target.
    Release();
    aiTARGET_REGISTRY* registry = TrackerRegistry();
    aiTARGET* record = registry && object ? registry->Acquire(object) : nullptr;
    if (!record)
        return false;
    m_record = registry->Share(record);
    m_timer = LIFETIME;
    return true;
}

void aiTRACKER_REF::Release()
{
    // An empty reference has no count to give back, so a repeated Release does nothing.
    if (!m_record)
        return;
    // The registry may have dropped the entry (a forced removal, a new
    // level): then there is no count to lower.
    if (aiTARGET_REGISTRY* registry = TrackerRegistry())
        registry->ReleaseRecord(m_record.Get());
    m_record = dsSHARED_PTR<aiTARGET>();
    m_timer = 0.0f;
}

// Stops at 0: with 0.3 left, a step of 0.5 gives 0. Running out does not give back the count; the
// record is held until Release.
void aiTRACKER_REF::Tick(float dt) { m_timer = m_timer > dt ? m_timer - dt : 0.0f; }

bool aiTRACKER_REF::IsAlive() const
{
    const aiTARGET_REGISTRY* registry = TrackerRegistry();
    return m_record && m_timer > 1e-6f && registry && registry->Share(m_record.Get());
}

void aiAIM_RECORD::Reset()
{
    for (float& d : distances)
        d = aiUNSET_DISTANCE;
    // The first two slots start as far away, unlike the others, which start as unset.
    distances[0] = distances[1] = aiFAR_AWAY;
    trackers.Clear();
}

aiSTATE::aiSTATE(aiUNIT* owner) : unit(owner)
{
    bodyMatrix.SetIdentity();
    eyeMatrix.SetIdentity();
}

void aiSTATE::UpdateLook()
{
    eye = position + up * 0.75f;
    eyeMatrix.SetAxes(eye, &side, &up, &forward);
}

void aiSTATE::UpdateBodyFrame(const entENTITY& entity)
{
    const aiBODY* body = unit ? unit->GetBody() : nullptr;
    m3dMATR matrix;
    // The body's own frame comes first, then the matrix of the 3D instance. With neither, position
    // and axes keep their last values and the matrices are rebuilt from those.
    bool known = body && body->GetBodyFrame(matrix);
    objINSTANCE* instance = known ? nullptr : entity.GetInstance();
    if (instance) {
        instance->GetMatrix(matrix);
        known = true;
    }
    if (known) {
        // The matrix rows are read as 1 for up, 2 for forward and 3 for position.
        position = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
        forward = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
        up = {matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    }
    // Side is worked out from forward and up and not read from row 0. It must precede the
    // matrices, which both use it.
    side = CrossOrX(forward, up);
    bodyMatrix.SetAxes(position, &side, &up, &forward);
    UpdateLook();
}

float aiDistanceTo(const aiUNIT& unit, const m3dV& point) { return (point - unit.GetState().position).Length(); }

float aiDistanceSqTo(const aiUNIT& unit, const m3dV& point) { return (point - unit.GetState().position).LengthSq(); }

void aiSplitByUp(const aiUNIT& unit, const m3dV& v, m3dV& along, m3dV& across)
{
    aiSplitByUpAxis(unit.GetState().up, v, along, across);
}

void aiVertHorzDistance(const m3dV& from, const aiUNIT& unit, const m3dV& to, float& vertical, float& horizontal)
{
    m3dV along, across;
    // Lengths have no sign, so above and below look alike: with up (0, 1, 0), an offset of (3, -4,
    // 0) gives vertical 4 and horizontal 3.
    aiSplitByUp(unit, to - from, along, across);
    vertical = along.Length();
    horizontal = across.Length();
}

bool aiDIR_TRACKER::Turned(const m3dV& direction) const
{
    // A zero vector stands for an unknown direction and is no turn. A dot product below the cosine
    // means an angle wider than the cone: with coneCosine 0.5, anything over 60 degrees.
    return lastDirection.LengthSq() >= 1e-6f && direction.LengthSq() >= 1e-6f &&
           m3dV::Dot(lastDirection, direction) < coneCosine;
}

void aiDIR_TRACKER::Update(const m3dV& point, float newFactor, aiUNIT& unit)
{
    // A negative factor selects the default of one half: base 2 with -1 gives 1. This is updated
    // even when the point has not moved.
    factor = baseFactor * (newFactor < 0.0f ? 0.5f : newFactor);
    if ((point - lastPoint).LengthSq() < 1e-6f)
        return;
    lastPoint = referencePoint = point;
    m3dV direction = point - unit.GetState().position;
    if (!direction.Normalize())
        direction = {0.0f, 0.0f, 0.0f};
    uint32_t& word = unit.GetState().stateWord;
    // Must run before lastDirection is replaced, or the new direction would be compared with
    // itself.
    word = Turned(direction) ? word | aiSTATE_TURNED : word & ~aiSTATE_TURNED;
    lastDirection = direction;
}

void aiPROBE::Reset(float distReachMultiplier)
{
    tracker.baseFactor = distReachMultiplier;
    set = false;
}

const m3dV& aiProbePoint(aiPROBE& probe)
{
    // The point is worked out once and kept until Reset, even if the unit moves on. For a unit at
    // the origin with up +Y and forward +Z it is (0, 1.35, 2). Without a unit, the stored point
    // comes back as it is.
    if (!probe.set && probe.unit) {
        const aiSTATE& state = probe.unit->GetState();
        probe.point = state.position + state.up * 1.35f + state.forward * 2.0f;
        probe.set = true;
    }
    return probe.point;
}

void aiMakeReaction(const aiREACTION_TEMPLATE& reaction, aiREACTION& out, const aiUNIT& unit)
{
    out.enabled = reaction.enabled;
    if (!reaction.enabled) {
        // Both parts count as finished at once; apart from enabled, the other fields keep their
        // earlier values, so read them only when enabled is set.
        out.done[0] = out.done[1] = true;
        return;
    }
    out.flag = reaction.flag;
    out.vector = reaction.vector;
    out.counter = 0;
    m3dRAND& random = m3dGlobalRand();
    out.fourth = reaction.ranges[3].Value();
    out.fifth = reaction.ranges[4].Value();
    // The phase stays in [0, 2 pi): a product that reaches the full turn goes back to 0.
    out.phase = random.NextFloat() * kStateTwoPi;
    if (out.phase >= kStateTwoPi)
        out.phase = 0.0f;
    out.first = reaction.ranges[0].Value();
    out.timers[0] = out.timers[1] = 0.0f;
    for (m3dV& point : out.points)
        point = {0.0f, 0.0f, 0.0f};
    // The side offset: behind or ahead of the unit, to one side.
    const float degrees =
        random.NextFloat() > 0.5f ? random.NextFloatRange(150.0f, 190.0f) : random.NextFloatRange(-10.0f, 30.0f);
    const aiSTATE& state = unit.GetState();
    const float length = state.reactionRange.Value();
    const m3dV across = CrossOrX(state.forward, state.up);
    const float angle = degrees * kDegToRad;
    // At 0 degrees the offset points along -across, at 180 along +across, so the two ranges above
    // choose the side. With length 4 and 30 degrees it is 2 forward and about 3.46 along -across.
    out.sideOffset = (state.forward * std::sin(angle) - across * std::cos(angle)) * length;
    out.second = reaction.ranges[1].Value();
    out.third = reaction.ranges[2].Value();
    out.fourthAgain = reaction.ranges[3].Value();
    out.done[0] = out.done[1] = false;
    out.fresh = true;
}

bool aiReadCondition(const psSECTION& section, const char* key, aiCONDITION& condition)
{
    dsSTRING text;
    // A missing or empty key leaves the condition untouched. True means only that text was found
    // and handed to Parse.
    if (!section.GetString(key, text) || text.IsEmpty())
        return false;
    condition.Parse(text.CStr());
    return true;
}
