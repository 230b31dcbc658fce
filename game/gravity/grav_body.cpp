/*
 * Keeps one body's gravity state and turns each new gravity vector into damping, timed actions and
 * an announcement. SetGravity is the centre: it may start a lift, adds or clears the spin, stores
 * the new state and only then notifies the handlers. Update afterwards runs the lift's clock and
 * brake, while UpdatePump counts down the relax timer or follows the request byte. Physical
 * effects go through virtual calls that do nothing in this class, so derived bodies depend on the
 * order of the calls made here.
 */
#include "game/gravity/grav_body.h"

#include <algorithm>
#include <cmath>

#include "engine/ds/ds_ptr_multimap.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"

namespace {

// Borrowed, not owned: a generator set here must outlive its use or be replaced by null first.
m3dRAND* gRandom = nullptr;

// Degrees to radians as the spin's speed is converted.
constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.1415927f;

}   // namespace

m3dRAND& gravRandom() { return gRandom ? *gRandom : m3dSharedRand(); }

void gravSetRandom(m3dRAND* rand) { gRandom = rand; }

bool gravSourceGravity(const droGRAVITY_SOURCE* source, m3dV& direction, float& strength)
{
    direction = {0.0f, 0.0f, 0.0f};
    strength = 0.0f;
    if (!source)
        return false;
    if (source == droGetDefaultGravitySource()) {
        // The default source stands for the manager's default gravity.
        const droGRAVITY* manager = droGetGravity();
        direction = manager ? manager->GetDefaultDirection() : m3dV{0.0f, -1.0f, 0.0f};
        strength = manager ? manager->GetDefaultStrength() : droWorldGravityStrength();
        return true;
    }
    direction = source->direction;
    strength = source->strength;
    return true;
}

bool gravIsZeroSource(const droGRAVITY_SOURCE* source)
{
    m3dV direction;
    float strength = 0.0f;
    // A null source gives false, so having no source is not the same as being in zero gravity.
    return gravSourceGravity(source, direction, strength) && std::fabs(strength) < gravZERO_EPSILON;
}

float gravWorldGravityFactor(const m3dV& gravity)
{
    const float w = droWorldGravityStrength();
    if (w < gravZERO_EPSILON)
        return 0.0f;
    // Only the downward part counts. With a world strength of 10, a gravity of (3, -5, 0) gives
    // 0.5, (0, -20, 0) is capped at 1 and an upward pull gives 0.
    return std::clamp(-gravity.y / w, 0.0f, 1.0f);
}

gravBODY::gravBODY() { m_source.Set(droGetDefaultGravitySource()); }

gravBODY::~gravBODY() { dsWEAK_TARGET::Destroy(); }

void gravBODY::SetCategory(droPHYS_CATEGORY* category)
{
    m_category = dsREF_PTR<droPHYS_CATEGORY>(category);
    if (category && category->isNonManipulableInZerogArea)
        SetFlags(gravBODY_NON_MANIP_ZERO);
}

void gravBODY::Update(float dt)
{
    if (!m_floatAway.IsRunning())
        return;
    m_floatAway.remaining -= dt;
    // The step that uses up the time ends the lift without braking.
    if (m_floatAway.remaining <= 0.0f) {
        EndFloatAway();
        return;
    }
    m3dV position;
    GetPosition(position);
    const m3dV up = -m_floatAway.direction;
    // Height is measured along the old gravity only, so sideways drift does not count. With
    // gravity down, a start at y 2 and a height of 3, braking begins above y 5.
    if (m3dV::Dot(position - m_floatAway.start, up) <= m_floatAway.height)
        return;
    // Above the lift's height: brake the climb along the direction.
    const float mass = GetMass();
    if (mass < gravZERO_EPSILON)
        return;
    m3dV velocity;
    GetLinearVelocity(velocity);
    const float rising = m3dV::Dot(velocity - m_floatAway.lastVelocity, up);
    // With mass 2 and rising 3 this is a force of 30 along the old gravity. A negative rising
    // flips the sign, so the force opposes motion either way.
    const m3dV force = m_floatAway.direction * (5.0f * mass * rising);
    // The squared length is compared with the square of 1e-6, which skips negligible forces
    // without a square root.
    if (force.LengthSq() >= 1e-12f)
        ApplyForce(force);
}

void gravBODY::GetBounds(m3dOBOX& out) const
{
    out.Set({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f});
}

void gravBODY::SetGravity(const m3dV& gravity)
{
    // Must be read before m_magnitude is overwritten below, or the first assignment could not be
    // recognised.
    const bool first = m_magnitude == gravNOT_SET;
    // Compared with the vector last given, not direction times magnitude:
    // the unit direction is only as exact as the square-root estimate, and
    // the same gravity given twice must not count as a change.
    const m3dV previous = m_lastGravity;
    m_lastGravity = gravity;
    const float magnitude = gravity.Length();
    const bool zero = magnitude < gravZERO_EPSILON;
    // zero first: the local-gravity test may search the owner's properties.
    if (zero && HasLocalGravity()) {
        if (const droGRAVITY_SOURCE* source = GetCurrentSource(); source) {
            // One draw serves both values, since GetSeed advances the generator on each call here.
            // The multipliers give height and time different hashes, and the unsigned type lets
            // the products wrap without undefined behaviour.
            const uint32_t seed = static_cast<uint32_t>(GetSeed());
            StartLift(source->GetPlayerRiseHeight() * SeededFloat(seed * 3u, 0.9f, 1.1f),
                      source->GetPlayerRiseTime() * SeededFloat(seed * 5u, 0.9f, 1.1f));
        }
    }
    if (zero)
        AddZeroGravitySpin();
    // Only the strength is compared, so a sideways gravity of world strength also ends the lift.
    // The damping reset has to come last because EndFloatAway sets 0.4.
    if (std::fabs(magnitude - droWorldGravityStrength()) < gravZERO_EPSILON) {
        EndFloatAway();
        ClearMainActions();
        SetDamping(-1.0f, -1.0f);
    }
    m_magnitude = magnitude;
    // Zero gravity leaves m_direction alone: a zero vector has no direction, and the old one still
    // tells which way the body was pulled.
    if (zero) {
        if (const droPHYS_CATEGORY* category = GetCategory())
            SetDamping(category->linDumpZeroG, category->angDumpZeroG);
    } else {
        m_direction = gravity;
        m_direction.NormalizeOrUp();
    }
    AnnounceGravity(gravity, first, previous);
}

void gravBODY::AnnounceGravity(const m3dV& gravity, bool first, const m3dV& previous)
{
    if (!m_handlers)
        return;
    // Components are compared rather than lengths, so a flip from (0, -10, 0) to (0, 10, 0) counts
    // as a change. A first assignment of zero equals the initial m_lastGravity and is announced
    // only because of the first flag.
    const bool moved = std::fabs(gravity.x - previous.x) >= gravZERO_EPSILON ||
                       std::fabs(gravity.y - previous.y) >= gravZERO_EPSILON ||
                       std::fabs(gravity.z - previous.z) >= gravZERO_EPSILON;
    if (!first && !moved)
        return;
    gravEVENT_PARAM param;
    param.gravity = gravity;
    param.first = first;
    // The parameter lives on this stack frame, so its address is valid only until this method
    // returns.
    m_handlers->Notify(gravEventKey(gravClassifyGravity(gravity, droWorldGravityStrength())), &param);
}

void gravBODY::AddZeroGravitySpin()
{
    const uint32_t seed = static_cast<uint32_t>(GetSeed());
    const droGRAVITY* manager = droGetGravity();
    const m3dV at = manager ? manager->GetLastPumpPosition() : m3dV{1.0f, 1.0f, 1.0f};
    m3dV axis;
    m3dRandomDirAt(at, axis, seed * 2u);
    const float axisFactor = SeededFloat(seed * 4u, 1.0f, 2.0f);
    const droPHYS_CATEGORY* category = GetCategory();
    // Without a category the motor speed is 0. A maximum of 90 degrees per second with a draw of
    // 1.0 gives about 1.57 rad/s.
    const float speed = (category ? category->angMotorVelMax : 0.0f) * kDegToRad * SeededFloat(seed, 0.8f, 1.0f);
    std::vector<gravACTION> actions(2);
    actions[0].kind = gravACTION_SPIN_MOTOR;
    actions[0].duration = (GetFlags() & gravBODY_CONSTRUCTED) != 0 ? gravENDLESS : 3.0f;
    actions[0].value = speed;
    actions[0].vector = axis * axisFactor;
    actions[1].kind = gravACTION_SPIN_ANGLE;
    actions[1].duration = gravENDLESS;
    actions[1].value = kPi;
    // Both records go in as main actions, so one ClearMainActions removes the whole spin.
    AddMainActions(actions);
}

void gravBODY::StartLift(float height, float time)
{
    // Also keeps the division by the squared time below away from zero.
    if (height < gravZERO_EPSILON || time < gravZERO_EPSILON)
        return;
    gravACTION lift;
    lift.kind = gravACTION_LIFT;
    lift.duration = time;
    lift.value = 100.0f;
    // From rest, an acceleration of 2h/t² covers h in t. A height of 3 in 2 s needs 1.5, and 0.5 *
    // 1.5 * 4 is 3 again; the minus sign points it against gravity.
    lift.vector = m_direction * (-2.0f * height / (time * time));
    AddAction(lift);
    // The record outlasts the lift action by 2 s, which leaves Update time to brake the body.
    m_floatAway.remaining = time + 2.0f;
    m_floatAway.height = height;
    GetPosition(m_floatAway.start);
    m_floatAway.direction = m_direction;
    SetDamping(0.0f, 0.0f);
}

void gravBODY::EndFloatAway()
{
    // SetGravity and Grab call this unconditionally; without the test a body that is not lifting
    // would lose its damping and actions.
    if (!m_floatAway.IsRunning())
        return;
    m_floatAway.height = gravNOT_SET;
    m_floatAway.remaining = gravNOT_SET;
    SetDamping(0.4f, 0.4f);
    ClearActions();
}

float gravBODY::SeededFloat(uint32_t seed, float lo, float hi)
{
    const droGRAVITY* manager = droGetGravity();
    const m3dV at = manager ? manager->GetLastPumpPosition() : m3dV{1.0f, 1.0f, 1.0f};
    return SeededFloatAt(at, seed, lo, hi);
}

float gravBODY::SeededFloatAt(const m3dV& position, uint32_t seed, float lo, float hi)
{
    return m3dRandomFloatAt(position, seed, lo, hi);
}

void gravBODY::SetDirection(const m3dV& direction)
{
    m_direction = direction;
    m_direction.NormalizeOrUp();
}

bool gravBODY::Pump(float amount, const m3dV& position, iaIACTOR* pumper)
{
    (void)amount;
    (void)position;
    (void)pumper;
    return false;
}

bool gravBODY::PumpDelayed(float amount, const m3dV& position, iaIACTOR* pumper)
{
    // The qualified call bypasses overrides: a class that overrides Pump alone still refuses
    // delayed pumps.
    return gravBODY::Pump(amount, position, pumper);
}

void gravBODY::Hold(const m3dV& position, const m3dQUAT& rotation, float strength)
{
    (void)position;
    (void)rotation;
    (void)strength;
}

void gravBODY::SetHoldTarget(const m3dV& position, const m3dQUAT& rotation, float strength)
{
    (void)position;
    (void)rotation;
    (void)strength;
}

void gravBODY::CopyStateFrom(const gravBODY& other, bool applyGravity)
{
    // SetFlags only adds bits, so the bit is cleared first to make it an exact copy.
    ClearFlags(gravBODY_PUSHED_BY_USE);
    SetFlags(other.GetFlags() & gravBODY_PUSHED_BY_USE);
    if ((other.GetFlags() & gravBODY_DEFAULT) != 0)
        return;
    if (other.m_magnitude != gravNOT_SET) {
        if (applyGravity)
            SetGravity(other.GetGravityVector());
        else
            m_magnitude = other.m_magnitude;
    }
    // Copied after SetGravity, because a zero vector carries no direction and a lift started there
    // must give way to the other body's record.
    m_direction = other.m_direction;
    m_source.Set(other.GetCurrentSource());
    m_floatAway = other.m_floatAway;
}

void gravBODY::Grab()
{
    EndFloatAway();
    ClearMainActions();
}

droGRAVITY_SOURCE* gravBODY::GetGravitySource()
{
    const droGRAVITY* manager = droGetGravity();
    droGRAVITY_SOURCE* current = GetCurrentSource();
    if (!current && manager && manager->IsNoDomainMode())
        return nullptr;
    const domGRAVITY_SYS* domains = droGetGravityDomainSystem();
    m3dV position;
    GetPosition(position);
    // Changed domains make the current source count as the default one.
    const bool onDefault = (domains && domains->IsChanged()) || current == droGetDefaultGravitySource();
    if (!onDefault && current && (position - m_lastQuery).LengthSq() <= 1.0f)
        return current;
    droGRAVITY_SOURCE* found = domains ? FindGravitySource(*domains, onDefault) : nullptr;
    // Updated only by a search, so small steps add up: at 0.6 per call in a straight line, the
    // second call is 1.2 away and searches again. The result is returned without becoming the
    // current source.
    m_lastQuery = position;
    return found ? found : droGetDefaultGravitySource();
}

droGRAVITY_SOURCE* gravBODY::FindGravitySource(const domGRAVITY_SYS& domains, bool onDefault)
{
    (void)onDefault;
    m3dOBOX box;
    GetBounds(box);
    return domains.FindSourceForBox(box);
}

void gravBODY::OnMoved(const m3dV& delta, const m3dV& velocity)
{
    (void)delta;
    (void)velocity;
}

void gravBODY::UpdatePump(float dt, bool authoritative)
{
    // Returning here also freezes the relax timer, which resumes once the body is released or
    // leaves the zero source.
    if ((GetFlags() & gravBODY_HELD) != 0 || gravIsZeroSource(GetCurrentSource()))
        return;
    if (authoritative) {
        if (m_relaxTimer <= 0.0f)
            return;
        m_relaxTimer -= dt;
        if (m_relaxTimer <= 0.0f) {
            ResetToNormalGravity();
            GetPumpRequest() = 0;
        } else {
            // Rewritten on each step while the timer runs, so the byte follows the body's present
            // state.
            GetPumpRequest() = IsWeightless() ? gravREQUEST_LOW : gravREQUEST_HIGH;
        }
        return;
    }
    // Another machine runs the timers: follow its request.
    const m3dV at = {0.0f, 0.0f, 0.0f};
    const uint8_t request = GetPumpRequest();
    if ((request & gravREQUEST_LOW) != 0) {
        // The pump is repeated on each update until the body carries the matching flag. If both
        // request bits are set, low wins.
        if ((GetFlags() & gravBODY_PUMPED_LOW) == 0)
            Pump(-10.0f, at, nullptr);
    } else if ((request & gravREQUEST_HIGH) != 0) {
        if ((GetFlags() & gravBODY_PUMPED_HIGH) == 0)
            Pump(10.0f, at, nullptr);
    } else if ((GetFlags() & (gravBODY_PUMPED_LOW | gravBODY_PUMPED_HIGH)) != 0) {
        ResetToNormalGravity();
    }
}

int32_t gravBODY::GetSeed() const { return gravRandom().NextRaw(); }

m3dV gravBODY::GetGravityVector() const
{
    // The unset magnitude of -1 would otherwise turn the default downward direction into an upward
    // gravity.
    if (m_magnitude < 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {m_direction.x * m_magnitude, m_direction.y * m_magnitude, m_direction.z * m_magnitude};
}

// The absolute value keeps an unset body, at -1, from counting as weightless.
bool gravBODY::IsWeightless() const { return std::fabs(m_magnitude) < gravZERO_EPSILON; }

bool gravBODY::Ask(gravEVENT event) const
{
    gravQUESTION_PARAM question;
    if (m_handlers)
        m_handlers->Notify(gravEventKey(event), &question);
    // Handlers answer by writing into the question; without a map its initial answer stands.
    return question.answer;
}
