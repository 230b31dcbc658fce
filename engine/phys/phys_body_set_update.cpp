// The body set's frame: timers, swinging, wind, the body lists, the main
// body and the bounds.
#include <cmath>

#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"

namespace {

// Shared by all sets and not owned here. It may be null, so each use in the sets' code tests it
// first.
physBODY_SET_HOST* gHost = nullptr;

constexpr float kActorWindow = physBODY_SET::ACTOR_WINDOW_SECONDS;
// Pushes shorter than this (squared) are dropped.
constexpr float kMinPushSq = 1e-12f;
// The life timer retried next frame for an instance still on screen.
constexpr float kLifeRetry = 0.000001f;
// The bound every main-body candidate starts from.
constexpr float kMainBodyInverseMass = 2000000.0f;

// A body whose link says it left the world.
bool LeftWorld(const physBODY* body) { return physTestBits(body->GetLink().state, physLINK_LEFT_WORLD); }

void WorldBox(physBODY* body, m3dBOX& out)
{
    m3dOBOX bounds;
    body->GetWorldBounds(bounds);
    bounds.GetAABB(out);
}

// Touching faces count as inside.
bool Inside(const m3dBOX& inner, const m3dBOX& outer)
{
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
           inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

// The operation an opened actor window posts for an excluded body: its
// link touches things again (flags 0x04 and 0x01 cleared) and it wakes.
class RELEASE_EXCLUDED final : public physCMD {
public:
    // The body is held weakly because it can go away between the submit and the moment the
    // operation applies.
    explicit RELEASE_EXCLUDED(physBODY* body) : m_body(body) {}
    void ApplyToSet(physBODY_SET* set) override
    {
        physBODY* body = m_body.Get();
        if (!set || !body)
            return;
        // The flags are cleared before the filter is refreshed, so that the refresh works from the
        // new state.
        physClearBits(body->GetLink().flags, physLINK_EXCLUDED | physLINK_HELD);
        body->UpdateCollisionFilter();
        body->Activate();
    }

private:
    dsWEAK_REF<physBODY> m_body;
};

// Keeps a body from being listed twice, which would tick its release timer twice in one
// RunBodyLists.
void ListOnce(dsVECTOR<dsWEAK_REF<physBODY>>& list, physBODY* body)
{
    for (const dsWEAK_REF<physBODY>& ref : list)
        if (ref.Get() == body)
            return;
    list.Push(dsWEAK_REF<physBODY>(body));
}

}   // namespace

void physSetBodySetHost(physBODY_SET_HOST* host) { gHost = host; }

physBODY_SET_HOST* physGetBodySetHost() { return gHost; }

// Gives the wind's strength from 0 to 1: a ramp up over delta, a full stretch, a ramp down, then
// calm until the period ends. With period 10, gustTime 4 and delta 1, time 10.5 gives 0.5, 12
// gives 1, 13.5 gives 0.5 and 15 gives 0.
float physWindGustFactor(float time, float gustTime, float period, float delta)
{
    if (!(period > 0.0f) || !std::isfinite(time))
        return 0.0f;
    const float phase = time / period;
    // The time left in the gust. Using floor rather than a cast keeps the fraction between 0 and 1
    // for negative times too.
    const float e = gustTime - period * (phase - std::floor(phase));
    if (e < 0.0f)
        return 0.0f;
    // Both divisions need no zero test: delta is larger than a value that is itself not negative.
    if (delta > e)
        return e / delta;
    if (delta > gustTime - e)
        return (gustTime - e) / delta;
    return 1.0f;
}

// A timeLife of 0 or less means no life limit, since TickTimers counts only a timer above 0.
physBODY_SET::physBODY_SET(objINSTANCE* instance, const physRB_PARAMS& params)
    : m_params(params), m_instance(instance), m_lifeTimer(params.timeLife)
{
}

// Swing and Wind call this with 3 when they start and 4 when they stop, not on each frame in
// between.
void physBODY_SET::OnActivity(int32_t) {}

void physBODY_SET::OnOwnerValue(const dsDATA&) {}

// Returns true when the set is empty or was destroyed during the call, so the caller must not go
// on using it without a check. State 2 skips all the work and returns false.
bool physBODY_SET::Update(float t)
{
    // The negated test also catches NaN, which would otherwise get into the timers and stay there.
    if (!(t >= 0.0f) || !std::isfinite(t))
        t = 0.0f;
    if (m_state == 2 || m_runtimeFlags & physSET_EMPTY)
        return m_state != 2;
    if (m_runtimeFlags & physSET_BODY_CHECK) {
        m_runtimeFlags &= ~physSET_BODY_CHECK;
        // Stays true when there are no bodies, so a set without bodies is marked empty as well.
        bool allLeft = true;
        for (const physBODY* body : m_bodies)
            allLeft = allLeft && LeftWorld(body);
        if (allLeft) {
            m_runtimeFlags |= physSET_EMPTY;
            return true;
        }
    }
    // TickTimers and RunReleaseList can call RemoveOwner, which may destroy this set. The weak
    // reference lives on the stack, so it can be asked afterwards without touching a member.
    const dsWEAK_REF<physBODY_SET> self(this);
    TickTimers(t);
    if (!self.IsAlive())
        return true;
    Swing();
    Wind();
    FollowAttachments();
    ApplyMotionAgain();
    CheckFollow();
    FollowParts();
    RunBodyLists(t);
    RunReleaseList();
    if (!self.IsAlive())
        return true;
    Place();
    m_runtimeFlags &= ~physSET_BOUNDS_DIRTY;
    m_runtimeFlags |= physSET_UPDATED;
    return false;
}

// Runs the life timer, the timer of BlockObjectCollisions and the actor window. The life timer
// comes first and returns right after RemoveOwner, as the members may be gone by then.
void physBODY_SET::TickTimers(float t)
{
    if (m_lifeTimer > 0.0f) {
        m_lifeTimer -= t;
        if (m_lifeTimer <= 0.0f) {
            // An instance drawn in the last two frames stays until it is
            // off screen.
            const uint32_t frame = gHost ? gHost->GetFrameNumber() : 0;
            const uint32_t drawn = m_instance ? m_instance->GetFrameStamp() : 0;
            // At frame 100 an instance last drawn at 97 is removed and one drawn at 98 stays. The
            // frame >= 2 test keeps the unsigned subtraction from wrapping; without a host the
            // frame is 0 and the set is kept.
            if (frame >= 2 && drawn < frame - 2) {
                m_lifeTimer = 0.0f;
                if (gHost)
                    gHost->RemoveOwner(*this);
                return;
            }
            // A value above 0 is needed, because the block is skipped at 0 and the removal would
            // never be tried again.
            m_lifeTimer = kLifeRetry;
        }
    }
    if (m_noObjectTimer > 0.0f) {
        m_noObjectTimer -= t;
        if (m_noObjectTimer <= 0.0f) {
            m_noObjectTimer = 0.0f;
            m_runtimeFlags &= ~physSET_NO_OBJECT_COLLISIONS;
            // Woken so that resting bodies meet the objects they were kept apart from.
            for (int32_t i = m_bodies.Count() - 1; i >= 0; --i)
                m_bodies[i]->Activate();
        }
    }
    // Once past the window the timer stops growing, so the closing work is done a single time
    // until OpenActorWindow sets it back to 0. Quality 2 is what that method gave the body.
    if (m_actorWindowTimer <= kActorWindow) {
        m_actorWindowTimer += t;
        if (m_actorWindowTimer > kActorWindow)
            for (physBODY* body : m_bodies)
                if (body->GetQualityKind() == 2) {
                    body->SetQuality(1);
                    body->Activate();
                }
    }
}

// A new call replaces the time left instead of adding to it. The seconds should be above 0:
// TickTimers lowers the flag only when a positive timer runs out.
void physBODY_SET::BlockObjectCollisions(float seconds)
{
    m_noObjectTimer = seconds;
    m_runtimeFlags |= physSET_NO_OBJECT_COLLISIONS;
}

bool physBODY_SET::IsActorWindowOpen() const
{
    return (m_runtimeFlags & physSET_ACTOR_WINDOW_FORCED) != 0 || m_actorWindowTimer <= kActorWindow;
}

// While the window is open a further call only restarts the timer; the quality change and the
// release of an excluded body belong to the call that opens it.
void physBODY_SET::OpenActorWindow(physBODY* body)
{
    const bool wasOpen = m_actorWindowTimer <= kActorWindow;
    m_actorWindowTimer = 0.0f;
    if (wasOpen || !body)
        return;
    body->Activate();
    body->SetQuality(2);
    if (!physTestBits(body->GetLink().flags, physLINK_EXCLUDED))
        return;
    // The body touches things again once the operation applies (Bullet asks
    // the pair filter only for new pairs: the filter is refreshed).
    physCMD::SubmitToSet(this, new RELEASE_EXCLUDED(body));
}

bool physBODY_SET::IsAffected() const
{
    return m_params.Has(physRB_AFFECTED_BY_PLAYER) ||
           (m_params.Has(physRB_AFFECTED_DYNAMIC) && (m_runtimeFlags & physSET_MOVED) != 0);
}

// Takes a squared distance, and measures to the instance's box rather than its centre, so large
// instances react from any side.
bool physBODY_SET::CameraNear(float squaredDistance) const
{
    if (!m_instance)
        return false;
    const m3dBOX box = m_instance->GetBox();
    for (int i = 0; i < gsGetCameraCount(); ++i) {
        m3dV position;
        if (gsGetCameraPosition(i, position) && box.DistanceSq(position) <= squaredDistance)
            return true;
    }
    return false;
}

// Bodies without constraints are left out, so loose pieces are not driven by swing or wind. The
// skip argument is a mask of body flags; 0 skips none.
void physBODY_SET::Push(const m3dV& force, uint32_t skip)
{
    if (force.LengthSq() < kMinPushSq)
        return;
    for (physBODY* body : m_bodies)
        if (!(body->GetFlags() & skip) && body->CountConstraints() > 0)
            body->ApplyForce(force);
}

void physBODY_SET::Swing()
{
    // A negative distance turns swinging off.
    if (m_params.swingDistanceSq < 0.0f)
        return;
    if (m_runtimeFlags & physSET_SWING_SUPPRESSED || !CameraNear(m_params.swingDistanceSq)) {
        // The activity bit remembers the last state, so OnActivity is called only when it changes.
        if (m_activity & physSET_SWING_ACTIVE) {
            physClearBits(m_activity, physSET_SWING_ACTIVE);
            OnActivity(4);
        }
        return;
    }
    if (!(m_activity & physSET_SWING_ACTIVE)) {
        physSetBits(m_activity, physSET_SWING_ACTIVE);
        OnActivity(3);
    }
    m3dRAND& random = m3dGlobalRand();
    const float keep = 1.0f - m_params.swingDamping;
    // A damped random walk: part of the old push is kept and a random one added. With damping 0.1,
    // impulse 4, an old value of 2 and a draw of 0.75 it gives 0.9 * 2 + 0.5 * 4 = 3.8.
    m_swingX = keep * m_swingX + (2.0f * random.NextFloat() - 1.0f) * m_params.swingImpulse;
    m_swingZ = keep * m_swingZ + (2.0f * random.NextFloat() - 1.0f) * m_params.swingImpulse;
    Push(m3dV{m_swingX, 0.0f, m_swingZ}, 0);
}

void physBODY_SET::Wind()
{
    if (m_params.windActiveDistanceSq < 0.0f)
        return;
    if (!CameraNear(m_params.windActiveDistanceSq)) {
        if (m_activity & physSET_WIND_ACTIVE) {
            physClearBits(m_activity, physSET_WIND_ACTIVE);
            OnActivity(4);
        }
        return;
    }
    if (!(m_activity & physSET_WIND_ACTIVE)) {
        physSetBits(m_activity, physSET_WIND_ACTIVE);
        OnActivity(3);
        // Drawn anew at each start and spread over one period, so that sets near each other don't
        // gust in step.
        m_windOffset = m3dGlobalRand().NextFloat() * m_params.windPeriod;
    }
    const double now = gHost ? gHost->GetGameTime() : 0.0;
    // The offset is taken off while the time is still a double, which keeps fractions of a second
    // that a float loses in a long game.
    const float f = physWindGustFactor(static_cast<float>(now - m_windOffset), m_params.windTime, m_params.windPeriod,
                                       m_params.windDelta);
    if (f <= 0.0f)
        return;
    m3dV force = m_params.windForce;
    // The wind force is given in the instance's axes, so it turns with the instance.
    if (m_instance) {
        m3dMATR placement;
        m_instance->GetMatrix(placement);
        placement.RotateVector(force);
    }
    Push(force * f, physBODY_NO_WIND);
}

void physBODY_SET::ListDetached(physBODY* body)
{
    ListOnce(m_detach, body);
    m_runtimeFlags |= physSET_BODY_LISTS;
}

void physBODY_SET::ListSwitchOut(physBODY* body)
{
    ListOnce(m_switchOut, body);
    m_runtimeFlags |= physSET_BODY_LISTS;
}

// Doesn't raise physSET_BODY_LISTS, because RunReleaseList looks at the list itself.
void physBODY_SET::ListReleased(physBODY* body) { ListOnce(m_release, body); }

void physBODY_SET::RunBodyLists(float t)
{
    if (!(m_runtimeFlags & physSET_BODY_LISTS))
        return;
    // Both loops run backwards so that an erase doesn't make them skip an entry.
    for (int32_t i = m_switchOut.Count() - 1; i >= 0; --i) {
        physBODY* body = m_switchOut[i].Get();
        if (!body) {
            m_switchOut.Erase(i);
            continue;
        }
        // The body's timer releases or detaches it when it runs out.
        if (body->TickReleaseTimer(t, (m_runtimeFlags & physSET_HIDE_WHEN_WATCHED) != 0) == 0 ||
            body->GetFlags() & (physBODY_RELEASED | physBODY_DETACHED))
            m_switchOut.Erase(i);
    }
    for (int32_t i = m_detach.Count() - 1; i >= 0; --i) {
        // A detached body waits here while a camera sees it. The entry is erased before Release,
        // so the index is not used after that call.
        physBODY* body = m_detach[i].Get();
        if (body && body->IsSeenByCamera())
            continue;
        m_detach.Erase(i);
        if (body)
            body->Release();
    }
    if (m_switchOut.IsEmpty() && m_detach.IsEmpty())
        m_runtimeFlags &= ~physSET_BODY_LISTS;
}

void physBODY_SET::DropBody(physBODY* body)
{
    for (int32_t i = m_bodies.Count() - 1; i >= 0; --i)
        if (m_bodies[i] == body)
            Remove(i);
}

void physBODY_SET::RunReleaseList()
{
    if (m_release.IsEmpty())
        return;
    // Works on a copy, so that a body listed while others are being dropped goes to the emptied
    // list and waits for the next run.
    dsVECTOR<dsWEAK_REF<physBODY>> released;
    for (const dsWEAK_REF<physBODY>& ref : m_release)
        released.Push(ref);
    m_release.Clear();
    for (const dsWEAK_REF<physBODY>& ref : released)
        if (physBODY* body = ref.Get(); body && body->GetFlags() & physBODY_RELEASED)
            DropBody(body);
    // Must stay the last step, since RemoveOwner may destroy the set.
    if (m_bodies.IsEmpty() && !m_params.Has(physRB_NO_TERM_EVEN_ZERO_BODIES) && gHost)
        gHost->RemoveOwner(*this);
}

// Does its work only after the flag asks for it. The index is -1 when no body qualifies.
void physBODY_SET::ChooseMainBody()
{
    if (!(m_runtimeFlags & physSET_CHOOSE_MAIN_BODY))
        return;
    m_runtimeFlags &= ~physSET_CHOOSE_MAIN_BODY;
    m_mainBody = -1;
    if (!m_params.mainBodyName.IsEmpty()) {
        for (int32_t i = 0; i < m_bodies.Count(); ++i) {
            const m3dOBJECT* node = m_bodies[i]->GetLink().GetNode(0);
            if (node && m_params.mainBodyName == node->GetName()) {
                m_mainBody = i;
                return;
            }
        }
        // A given name that matches no body leaves the set without a main body; there is no
        // fallback to the heaviest.
        return;
    }
    float bestInverseMass = kMainBodyInverseMass;
    float bestSize = 0.0f;
    for (int32_t i = 0; i < m_bodies.Count(); ++i) {
        physBODY* body = m_bodies[i];
        if (LeftWorld(body))
            continue;
        const float inverseMass = body->GetInverseMass();
        const float size = body->GetBoundingRadius();
        // The lowest inverse mass is the heaviest body. Of two with 0.1 and radii 1 and 2 the
        // second wins; on a full tie the earlier one stays.
        if (inverseMass < bestInverseMass || (inverseMass == bestInverseMass && size > bestSize)) {
            bestInverseMass = inverseMass;
            bestSize = size;
            m_mainBody = i;
        }
    }
}

// More than a query: in a set of several bodies it detaches those that lie outside the allowed
// box, so calling it can change the set.
void physBODY_SET::GetBounds(m3dBOX& out)
{
    physBODY* main = GetMainBody();
    if (m_params.Has(physRB_CALC_OBB_FROM_START_ACTOR))
        out = m_startBounds;
    else if (m_bodies.Count() == 1)
        WorldBox(m_bodies[0], out);
    else if (!main)
        out = m_instance ? m_instance->GetBox() : m3dBOX{};
    else
        WorldBox(main, out);
    // Taken before other boxes are merged in, so the limit doesn't grow with each body and the
    // result doesn't depend on their order.
    m3dBOX keep = out;
    keep.Inflate(m_params.obbAddSize);
    for (physBODY* body : m_bodies) {
        if (body == main || LeftWorld(body) || body->GetFlags() & physBODY_DETACHED)
            continue;
        m3dBOX box;
        WorldBox(body, box);
        if (m_bodies.Count() > 1 && !Inside(box, keep)) {
            body->Detach();
            continue;
        }
        out.AddBox(box);
    }
}

// Keeps the list sorted and free of duplicates, which the binary search in IsNameListed relies on:
// adding b to a, c inserts at index 1. The pair rules are told only of a real change.
void physBODY_SET::AddListedName(const dsSTRING& name)
{
    int32_t at = 0;
    while (at < m_names.Count() && m_names[at] < name)
        ++at;
    if (at < m_names.Count() && m_names[at] == name)
        return;
    m_names.InsertRange(at, &name, 1);
    physPairRulesChanged();
}

void physBODY_SET::RemoveListedName(const dsSTRING& name)
{
    for (int32_t i = 0; i < m_names.Count(); ++i) {
        if (m_names[i] == name) {
            m_names.Erase(i);
            physPairRulesChanged();
            return;
        }
    }
}

void physBODY_SET::RefreshFilters()
{
    for (physBODY* body : m_bodies)
        body->UpdateCollisionFilter();
}

// Returns the count with this hit included, so the first hit on a node gives 1. The node serves
// only as a key and is never dereferenced.
int32_t physBODY_SET::AdvanceHitCounter(const m3dOBJECT* node)
{
    for (HIT_COUNTER& counter : m_hitCounters)
        if (counter.node == node)
            return ++counter.count;
    HIT_COUNTER counter;
    counter.node = node;
    counter.count = 1;
    m_hitCounters.Push(counter);
    return 1;
}

// Keeps one check per body. A negative distance removes it; any other arms it again with the new
// distance.
void physBODY_SET::SetCameraCheck(physBODY* body, float distance)
{
    if (!body)
        return;
    for (int32_t i = 0; i < m_cameraChecks.Count(); ++i) {
        if (m_cameraChecks[i].body.Get() == body) {
            if (distance < 0.0f) {
                m_cameraChecks.Erase(i);
            } else {
                m_cameraChecks[i].done = false;
                m_cameraChecks[i].distance = distance;
            }
            return;
        }
    }
    if (distance < 0.0f)
        return;
    CAMERA_CHECK check;
    check.distance = distance;
    check.body = dsWEAK_REF<physBODY>(body);
    m_cameraChecks.Push(check);
}

// A check that fires is erased, so it fires once until SetCameraCheck sets it again. Results are
// appended to fired, the latest entries first.
void physBODY_SET::RunCameraChecks(const m3dV& camera, dsVECTOR<physBODY*>& fired)
{
    for (int32_t i = m_cameraChecks.Count() - 1; i >= 0; --i) {
        physBODY* body = m_cameraChecks[i].body.Get();
        if (!body || m_cameraChecks[i].done)
            continue;
        m3dOBOX bounds;
        body->GetWorldBounds(bounds);
        if (bounds.SphereTest(camera, m_cameraChecks[i].distance, nullptr, nullptr, nullptr) == 0)
            continue;
        fired.Push(body);
        m_cameraChecks.Erase(i);
    }
}

// Finds the first name not less than the given one. In a, c, e a search for c narrows 0..3 to
// 0..1, then to 1..1, and index 1 matches. The count is tested before the index, as lo is past the
// end for a name above all others.
bool physBODY_SET::IsNameListed(const dsSTRING& name) const
{
    int32_t lo = 0;
    int32_t hi = m_names.Count();
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (m_names[mid] < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_names.Count() && m_names[lo] == name;
}
