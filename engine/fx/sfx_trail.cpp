// The trail effect: its description, its strands, the sampling and ageing
// of its points, the registry of trails and the frame job's body.
#include "engine/fx/sfx_trail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/ent_entity.h"
#include "engine/fx/sfx_part.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kTrailEpsilon = 1e-6f;
// Strands of dead particles kept fading at most.
constexpr int32_t kTrailMaxDeadStrands = 1024;

// The registry: the trails, their descriptions as the last update saw
// them, and the cursor of the next slot search.
struct TRAIL_REGISTRY {
    // Stored under the lock but loaded without it by sfxTrailAt, hence atomic.
    std::atomic<sfx_trail*> trails[sfxTRAIL_SLOTS] = {};
    std::atomic<const sfxTRAIL_DESC*> descs[sfxTRAIL_SLOTS] = {};
    int32_t cursor = 0;
    // Occupied slots, guarded by the lock; changes only together with an entry of trails.
    int32_t used = 0;
    // The next slot number to hand out during a pass over the registry; it has nothing to do with
    // used.
    std::atomic<int32_t> counter{0};
    std::mutex lock;   // slot claims and frees
};

TRAIL_REGISTRY& TrailRegistry()
{
    // Allocated once and never deleted, so a trail destroyed during static teardown can still free
    // its slot.
    static TRAIL_REGISTRY* registry = new TRAIL_REGISTRY();
    return *registry;
}

// Listener registrations go through this lock (the purge takes it).
std::recursive_mutex& TrailListenerLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Searches in a circle from the cursor and returns -1 when every slot is taken. With the cursor at
// 5 and slots 5 and 6 occupied, the trail gets 7 and the next search starts at 8, so a slot just
// freed is not the first to be reused.
int32_t ClaimTrailSlot(sfx_trail* trail)
{
    TRAIL_REGISTRY& r = TrailRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (int32_t n = 0; n < sfxTRAIL_SLOTS; ++n) {
        const int32_t slot = (r.cursor + n) % sfxTRAIL_SLOTS;
        if (!r.trails[slot].load(std::memory_order_relaxed)) {
            r.trails[slot].store(trail, std::memory_order_release);
            r.cursor = (slot + 1) % sfxTRAIL_SLOTS;
            ++r.used;
            return slot;
        }
    }
    return -1;
}

void FreeTrailSlot(int32_t slot, const sfx_trail* trail)
{
    if (slot < 0 || slot >= sfxTRAIL_SLOTS)
        return;
    TRAIL_REGISTRY& r = TrailRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    // The slot must still hold this very trail; otherwise a second free would clear another
    // trail's entry and count used down twice.
    if (r.trails[slot].load(std::memory_order_relaxed) != trail)
        return;
    r.trails[slot].store(nullptr, std::memory_order_release);
    r.descs[slot].store(nullptr, std::memory_order_release);
    --r.used;
}

// Takes red, green, blue, alpha and packs alpha into the top byte, then red, green and blue.
// Channels that convert to the bytes 255, 128, 0 and 64 give 0x40FF8000.
uint32_t PackTrailColour(const float c[4])
{
    return m3dCOLOR::ChannelByte(c[3]) << 24 | m3dCOLOR::ChannelByte(c[0]) << 16 | m3dCOLOR::ChannelByte(c[1]) << 8 |
           m3dCOLOR::ChannelByte(c[2]);
}

}   // namespace

// --- the strand ------------------------------------------------------------------

void sfxTRAIL_STRAND::Append(const m3dV& position)
{
    sfxTRAIL_POINT point;
    point.position = position;
    // Distance accumulates along the strand from its first point. It is not rebased when old
    // points leave, so the oldest point's distance can be above zero and readers must work with
    // differences.
    point.distance = m_count > 0 ? (position - Last().position).Length() + Last().distance : 0.0f;
    if (m_count == int32_t(m_items.size())) {
        if (m_count < sfxTRAIL_MAX_POINTS) {
            // Grow in order: the oldest point moves to the front.
            std::vector<sfxTRAIL_POINT> grown(size_t(m_count == 0 ? 8 : std::min(m_count * 2, sfxTRAIL_MAX_POINTS)));
            // The copy goes through At, which undoes the ring order, so m_head can restart at 0.
            // Storage goes from 8 to 16 and on by doubling, up to the maximum.
            for (int32_t i = 0; i < m_count; ++i)
                grown[size_t(i)] = At(i);
            m_items.swap(grown);
            m_head = 0;
        } else {
            // Full: the newest point takes the oldest one's place.
            m_items[size_t(m_head)] = point;
            // The count stays as it is; the slot just written becomes the newest once the head has
            // moved past it.
            m_head = (m_head + 1) % int32_t(m_items.size());
            return;
        }
    }
    // With 8 slots, head 3 and 6 points, the new one lands in slot (3 + 6) % 8 = 1.
    m_items[size_t((m_head + m_count) % int32_t(m_items.size()))] = point;
    ++m_count;
}

void sfxTRAIL_STRAND::DropFirst()
{
    if (m_count == 0)
        return;
    m_head = (m_head + 1) % int32_t(m_items.size());
    --m_count;
}

// --- the description -------------------------------------------------------------

sfxTRAIL_DESC::sfxTRAIL_DESC()
{
    segSubdivs = 2;
    sfxInitDegradation(degNear);
    sfxInitDegradation(degFar);
    degFar.radStart = 0.0f;
    degFar.radEnd = 1.0f;
}

sfxEFFECT* sfxTRAIL_DESC::CreateEffect(dsSTRID name) { return new sfx_trail(this, name); }

void sfxTRAIL_DESC::AssignKeys(const sfxDESC& from)
{
    if (const auto* same = dynamic_cast<const sfxTRAIL_DESC*>(&from))
        *this = *same;
    else
        sfxSTREAMER_DESC::AssignKeys(from);
}

void sfxTRAIL_DESC::Load(const psSECTION& section)
{
    sfxSTREAMER_DESC::Load(section);
    if (section.IsNull())
        return;
    addFirstPointOnStart = section.GetBoolDef("addFirstPointOnStart", addFirstPointOnStart ? 1 : 0) != 0;
    maxSegLength = section.GetFloatDef("maxSegLength", maxSegLength);
    angleMin = section.GetFloatDef("angleMin", angleMin);
    // The key holds a lifetime in seconds, the field its inverse: 4 seconds become 0.25 per
    // second. The current rate is inverted for the default, so a missing key keeps it. A lifetime
    // of zero or less ends up as a rate of 1, which avoids the division.
    const float life = section.GetFloatDef("timeLifeSeg", lifeRate > kTrailEpsilon ? 1.0f / lifeRate : 0.0f);
    lifeRate = life > kTrailEpsilon ? 1.0f / life : 1.0f;
    speedTex = section.GetFloatDef("speedTex", speedTex);
    distTranspMax = section.GetFloatDef("distTranspMax", distTranspMax);
    distTranspMaxInMeters = section.GetBoolDef("distTranspMax_useMeters", distTranspMaxInMeters ? 1 : 0) != 0;
    // A fraction of the trail's length unless it is given in metres.
    if (!distTranspMaxInMeters)
        distTranspMax = std::clamp(distTranspMax, 0.0f, 1.0f);
    distTranspFront = section.GetFloatDef("distTranspFront", distTranspFront);
    // Stored squared, so that distance tests need no root: 10 becomes 100. The default takes the
    // root again, so a missing key keeps the value.
    const float radius = section.GetFloatDef("degradationRadius", std::sqrt(std::max(degradationRadius2, 0.0f)));
    degradationRadius2 = radius * radius;
    speed = section.GetVectorDef("speed", speed);
    sfxName = section.GetStringDef("sfxName", sfxName);
    emitName = section.GetStringDef("emitName", emitName);
    // Read into a local first, so that a failed read leaves the inherited curve in place.
    dsREF_COUNT_PTR<m3dSPL_COLOR> readColor;
    if (section.GetColorSpline("color", readColor, 0))
        color = readColor;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> readWidth;
    if (section.GetSpline("width", readWidth, 0))
        width = readWidth;
    sfxReadDegradation(section, "degNear", degNear);
    sfxReadDegradation(section, "degFar", degFar);
}

void sfxTRAIL_DESC::AcquireResources()
{
    sfxSTREAMER_DESC::AcquireResources();
    PrepareRender();
}

dsCLASS_MASK& sfxTRAIL_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

bool sfxRegisterTrail()
{
    return sfxRegisterKind<sfxTRAIL_DESC>("sfx_trail", "sfx_streamer", &sfxSTREAMER_DESC::ClassMask());
}

// --- the trail -------------------------------------------------------------------

sfx_trail::sfx_trail(sfxTRAIL_DESC* desc, dsSTRID name)
    : sfxEFFECT(desc, name), m_desc(desc), m_pointFrame(partIDENTITY), m_drawnFrame(partIDENTITY)
{
    // One generator per thread, so trails can be constructed on several threads without a lock.
    // The phase must lie in [0, 1), which the check below enforces.
    static thread_local m3dRAND random(0x5452);
    m_phase = random.NextFloat();
    if (m_phase >= 1.0f || m_phase < 0.0f)
        m_phase = 0.0f;
}

sfx_trail::~sfx_trail()
{
    // The slot goes first, so that sfxTrailAt stops returning this trail before the rest is taken
    // down.
    FreeTrailSlot(m_slot, this);
    {
        std::lock_guard<std::recursive_mutex> hold(TrailListenerLock());
        if (m_registeredWith) {
            m_registeredWith->RemoveListener(this);
            m_registeredWith->Release();
            m_registeredWith = nullptr;
        }
    }
    // m_followed and m_registeredWith each hold their own reference, even when both name the same
    // emitter, so each is released separately.
    if (m_followed)
        m_followed->Release();
}

// Usually only marks the trail; sfxTrailPurge deletes it later. The owner pointer is dropped at
// once, since the owner may be gone by then. Without a slot the object is deleted inside this
// call, so the caller must not touch it afterwards.
void sfx_trail::Release()
{
    m_owner = nullptr;
    m_released.store(true, std::memory_order_release);
    // Without a slot no purge reaches it: it goes now.
    if (m_slot < 0)
        delete this;
}

void sfx_trail::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    sfxEFFECT::OnAttach(owner, root);
    m_owner = owner;
    // Copied so that Advance can name the owner in its debug line without going through the owner.
    m_ownerName = owner ? owner->GetName() : dsSTRING();
    if (m_desc && !m_desc->acquired)
        m_desc->AcquireResources();
    // A trail attached again keeps its slot. If none was free, m_slot stays -1 and the next attach
    // tries again.
    if (m_slot < 0)
        m_slot = ClaimTrailSlot(this);
}

void sfx_trail::OnStart()
{
    // Must come before the first point is added, because AddPointLocked ignores points while the
    // trail is not running.
    m_running.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> hold(m_lock);
    // A restart while old points remain continues that strand and adds no first point.
    if (!m_strands.empty() && !m_strands[0].IsEmpty()) {
        m_reResolve = true;
        return;
    }
    // The lock is already held and is not recursive, so AddPoint would deadlock here.
    if (m_owner && !m_followed && m_desc && m_desc->addFirstPointOnStart)
        AddPointLocked(0, GetPosition(m_owner));
    m_reResolve = true;
}

// Only stops new points; those already there go on ageing and fading in Advance.
void sfx_trail::OnStop() { m_running.store(false, std::memory_order_release); }

// Unlike a stop, this freezes the trail: Advance returns before it samples or ages anything.
void sfx_trail::OnSuspend() { m_suspended.store(true, std::memory_order_release); }

void sfx_trail::OnResume() { m_suspended.store(false, std::memory_order_release); }

void sfx_trail::Hide(int32_t view)
{
    // Only -1 has an effect; a call for a single view is ignored. A hidden trail still samples and
    // ages, so its points are up to date when it is shown again.
    if (view == -1)
        m_hidden.store(true, std::memory_order_release);
}

void sfx_trail::Show(int32_t view)
{
    if (view == -1)
        m_hidden.store(false, std::memory_order_release);
}

bool sfx_trail::IsEmpty() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const sfxTRAIL_STRAND& strand : m_strands)
        if (!strand.IsEmpty())
            return false;
    return true;
}

std::vector<sfxTRAIL_STRAND> sfx_trail::Strands(m3dMATR* frame) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (frame)
        *frame = m_pointFrame;
    // A copy, made together with the frame under one lock, so the two match and the caller can
    // read them without holding it.
    return m_strands;
}

// Returns the copy UpdateFrame took, which changes only there, while m_strands can change at any
// time through Notify or AddPoint.
std::vector<sfxTRAIL_STRAND> sfx_trail::DrawnStrands(m3dMATR* frame) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (frame)
        *frame = m_drawnFrame;
    return m_drawn;
}

int32_t sfx_trail::StrandCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return int32_t(m_strands.size());
}

int32_t sfx_trail::StreamVertexCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    int32_t count = 0;
    // A strand needs two points to count. Strands of 5, 1 and 3 points give 7 + 0 + 5 = 12.
    for (const sfxTRAIL_STRAND& strand : m_strands)
        if (strand.Count() > 1)
            count += strand.Count() + 2;
    return count;
}

// Brings the list to the single strand used without an emitter; a first strand that exists keeps
// its points. The caller holds m_lock.
void sfx_trail::EnsureOneStrand()
{
    m_deadStrands = 0;
    if (m_strands.size() != 1)
        m_strands.resize(1);
}

// Switches to one strand per particle and drops the present ones, which belong to another source.
// The caller holds m_lock. Listener registration is left alone here; ApplyListenerChanges brings
// it in line later.
void sfx_trail::Follow(partEMITTER* emitter)
{
    if (emitter == m_followed)
        return;
    emitter->AddRef();
    if (m_followed)
        m_followed->Release();
    m_followed = emitter;
    m_strands.clear();
    m_deadStrands = 0;
    // Points of a local-space emitter are kept in its own space, so they need its matrix to be
    // placed in the world.
    m_pointFrame = (emitter->flags2 & partFLAG2_LOCAL_SPACE) ? emitter->localMatrix : partIDENTITY;
}

void sfx_trail::Unfollow()
{
    if (m_followed) {
        m_followed->Release();
        m_followed = nullptr;
        m_pointFrame = partIDENTITY;
    }
    EnsureOneStrand();
}

// Looks up the named emitter on the owner and follows the first match. An empty name, a missing
// effect or a missing record all end in Unfollow, so a trail whose emitter vanishes falls back to
// its owner.
void sfx_trail::Resolve()
{
    partEMITTER* found = nullptr;
    if (m_owner && m_desc && !m_desc->sfxName.IsEmpty()) {
        auto* part = dynamic_cast<sfxPART*>(sfxFindByName(m_owner, m_desc->sfxName.CStr()));
        const dsSTRID id(m_desc->emitName.CStr(), true);
        for (int32_t i = 0; part && !id.IsEmpty() && i < part->GetRecordCount() && !found; ++i) {
            partEMITTER* record = part->GetRecord(i);
            if (record && record->name == id)
                found = record;
        }
    }
    // Taken only after the search; Follow and Unfollow rely on it being held.
    std::lock_guard<std::mutex> hold(m_lock);
    if (found)
        Follow(found);
    else
        Unfollow();
}

// Moves the registration from the old emitter to the followed one, and does nothing when they
// agree. m_registeredWith has its own reference, so the old emitter is still alive for
// RemoveListener even after Follow or Unfollow let go of it.
void sfx_trail::ApplyListenerChanges()
{
    std::lock_guard<std::recursive_mutex> hold(TrailListenerLock());
    if (m_registeredWith == m_followed)
        return;
    if (m_registeredWith) {
        m_registeredWith->RemoveListener(this);
        m_registeredWith->Release();
        m_registeredWith = nullptr;
    }
    if (m_followed) {
        m_followed->AddRef();
        m_followed->AddListener(this);
        m_registeredWith = m_followed;
    }
}

void sfx_trail::AddPoint(int32_t k, const m3dV& position)
{
    std::lock_guard<std::mutex> hold(m_lock);
    AddPointLocked(k, position);
}

// The newest point is provisional: it slides along with the position until its segment is long
// enough or the path turns, and only then is another point added. Slow movement therefore does not
// pile up points. The caller holds m_lock.
void sfx_trail::AddPointLocked(int32_t k, const m3dV& position)
{
    if (!m_running.load(std::memory_order_acquire) || !m_desc)
        return;
    if (!m_followed && m_strands.empty())
        m_strands.resize(1);
    if (k < 0 || k >= int32_t(m_strands.size()))
        return;
    sfxTRAIL_STRAND& strand = m_strands[size_t(k)];
    const int32_t n = strand.Count();
    // The first two points are always added: the second is the one that slides, and it needs a
    // fixed point before it.
    if (n <= 1) {
        strand.Append(position);
        return;
    }
    // A copy, because Append may replace the strand's storage.
    const sfxTRAIL_POINT before = strand.At(n - 2);
    sfxTRAIL_POINT& last = strand.Last();
    const m3dV d = position - before.position;
    const float u = d.Length();
    const float maxSeg = m_desc->maxSegLength;
    // Near a camera inside twice the degradation radius, long segments are
    // kept as they come.
    const float r2 = m_desc->degradationRadius2;
    // With a radius of 10, r2 is 100 and the move must exceed 1 unit, with a camera nearer than
    // 20. For small radii the 0.5 takes over, so a move has to exceed about 0.71.
    if (r2 > kTrailEpsilon && u >= sfxTRAIL_MIN_MOVE && u * u > std::max(0.01f * r2, 0.5f)) {
        for (int32_t c = 0; c < gsGetCameraCount(); ++c)
            if (const m3dCAMERA* camera = gsGetCamera(c))
                if ((camera->GetPosition() - position).LengthSq() < 4.0f * r2) {
                    strand.Append(position);
                    return;
                }
    }
    // Without a segment length every move of the minimum or more adds a
    // point (there is nothing to subdivide by).
    if (maxSeg <= kTrailEpsilon && u >= sfxTRAIL_MIN_MOVE) {
        strand.Append(position);
        return;
    }
    if (u < maxSeg + sfxTRAIL_MIN_MOVE) {
        if (u > sfxTRAIL_MIN_MOVE && n > 2) {
            const m3dV previous = before.position - strand.At(n - 3).position;
            // A previous segment of no length has no direction to compare with. With angleMin at
            // 10, a turn of 15 degrees leaves the last point as a corner and adds a new one, while
            // a turn of 5 just slides it.
            if (previous.LengthSq() > kTrailEpsilon * kTrailEpsilon &&
                std::fabs(m3dV::AngleDeg(d, previous)) > m_desc->angleMin) {
                strand.Append(position);
                return;
            }
        }
        last.position = position;
        // The position may overshoot by up to the minimum move, but the distance is held to one
        // full segment.
        last.distance = before.distance + std::min(u, maxSeg);
        return;
    }
    // A long jump: the last point moves one step from the one before it,
    // further steps follow, then the position itself.
    const float ratio = maxSeg / u;
    const m3dV step = d * ratio;
    last.position = before.position + step;
    last.distance = before.distance + maxSeg;
    // The age shrinks by the same share as the segment: 0.4 with a ratio of 0.25 becomes 0.1.
    last.age *= ratio;
    const int32_t steps = std::min(int32_t(u / maxSeg), sfxTRAIL_MAX_STEPS);
    // Copied before the loop, since the first Append may move the storage and leave the reference
    // last dangling.
    m3dV at = last.position;
    for (int32_t i = 1; i < steps; ++i) {
        at = at + step;
        strand.Append(at);
    }
    strand.Append(position);
}

// Keeps the strands in step with the particles. Dead strands come first, then those of surviving
// particles, then the new ones, so particle i owns strand m_deadStrands + i. This relies on the
// ring running from oldest to newest and on the oldest particles dying first.
void sfx_trail::Notify(const partPARTICLE_RING& particles, int32_t emitted)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Read again on each call, because a local-space emitter may have moved.
    if (m_followed)
        m_pointFrame = (m_followed->flags2 & partFLAG2_LOCAL_SPACE) ? m_followed->localMatrix : partIDENTITY;
    // The dead particles' strands that have faded out go first.
    while (m_deadStrands > 0 && !m_strands.empty() && m_strands.front().IsEmpty()) {
        m_strands.erase(m_strands.begin());
        --m_deadStrands;
    }
    // Keeps survivors below from going negative.
    emitted = std::clamp(emitted, 0, particles.count);
    // A bound on the strands still fading: the oldest go at once.
    if (m_deadStrands > kTrailMaxDeadStrands) {
        m_strands.erase(m_strands.begin(), m_strands.begin() + (m_deadStrands - kTrailMaxDeadStrands));
        m_deadStrands = kTrailMaxDeadStrands;
    }
    // The oldest live strands whose particles died since the last call
    // become dead strands; then one new strand per particle born.
    const int32_t live = int32_t(m_strands.size()) - m_deadStrands;
    const int32_t survivors = particles.count - emitted;
    // With 1 dead strand, 5 live ones and 6 particles of which 2 are new, survivors is 4, so one
    // more strand counts as dead. The list becomes 2 + 4 + 2 = 8 and particle 0 writes to strand
    // 2.
    if (live > survivors)
        m_deadStrands += live - survivors;
    // Right after Follow there are no strands yet; this also creates empty ones for particles that
    // were born earlier.
    m_strands.resize(size_t(m_deadStrands + survivors + emitted));
    for (int32_t i = 0; i < particles.count; ++i)
        AddPointLocked(m_deadStrands + i, particles.At(i).position);
}

// Ages and drifts the points, then works out the colour and width of each. The caller holds m_lock
// and has checked m_desc.
void sfx_trail::AgeAndFade(float dt)
{
    const sfxTRAIL_DESC& desc = *m_desc;
    for (sfxTRAIL_STRAND& strand : m_strands) {
        // Dead points leave from the front, the last one only alone.
        while (!strand.IsEmpty() && strand.At(0).age > sfxTRAIL_DEAD_AGE) {
            if (strand.Count() == 1) {
                strand.Clear();
                break;
            }
            // A dead point is still one end of the segment to its neighbour, so it stays until the
            // neighbour is dead too. Otherwise the tail would vanish a whole segment at a time.
            if (strand.At(1).age > sfxTRAIL_DEAD_AGE)
                strand.DropFirst();
            else
                break;
        }
        if (strand.IsEmpty())
            continue;
        const float s0 = strand.At(0).distance;
        const float s1 = strand.Last().distance;
        // The length of the tail fade: a trail 10 long with a fraction of 0.2 fades over its last
        // 2.
        const float back = desc.distTranspMaxInMeters ? desc.distTranspMax : (s1 - s0) * desc.distTranspMax;
        for (int32_t i = 0; i < strand.Count(); ++i) {
            sfxTRAIL_POINT& p = strand.At(i);
            p.age = std::min(p.age + desc.lifeRate * dt, 1.0f);
            // All points drift by the same amount, so the stored distances remain right.
            p.position = p.position + desc.speed * dt;
            float c[4] = {255.0f, 255.0f, 255.0f, 255.0f};
            if (desc.color.Get())
                desc.color.Get()->Evaluate(p.age, c);
            float fade = 1.0f;
            // Fades towards the head: with distTranspFront at 2, a point 0.5 behind the newest
            // gets 0.25 and the newest itself 0.
            if (desc.distTranspFront > kTrailEpsilon && s1 - p.distance < desc.distTranspFront)
                fade *= std::min((s1 - p.distance) / desc.distTranspFront, 1.0f);
            // The same at the tail, rising from 0 at the oldest point. A trail of no length makes
            // back zero in fraction mode, and the first test then avoids the division.
            if (std::fabs(back) >= kTrailEpsilon && p.distance < s0 + back)
                fade *= std::min((p.distance - s0) / back, 1.0f);
            // Additive trails are dimmed through their colour, the others through alpha.
            if (desc.IsAdditive())
                c[0] *= fade, c[1] *= fade, c[2] *= fade;
            else
                c[3] *= fade;
            p.colour = PackTrailColour(c);
            p.width = desc.width.Get() ? desc.width.Get()->Evaluate(p.age) : 1.0f;
        }
    }
}

bool sfx_trail::UpdateFrame(float dt)
{
    // Runs before the copy is taken, so the drawn strands include this frame's points. It takes
    // m_lock itself, so the lock below must come after it.
    const bool drawn = Advance(dt);
    std::lock_guard<std::mutex> hold(m_lock);
    if (IsReleased() || !m_desc || m_hidden.load(std::memory_order_acquire)) {
        m_drawn.clear();
    } else {
        // Also reached for a suspended trail, which therefore stays on screen as it was.
        m_drawn = m_strands;
        m_drawnFrame = m_pointFrame;
    }
    return drawn;
}

bool sfx_trail::Advance(float dt)
{
    if (m_slot >= 0)
        TrailRegistry().descs[m_slot].store(m_desc, std::memory_order_release);
    if (IsReleased() || !m_desc)
        return false;
    if (m_reResolve) {
        // Cleared first, so one start leads to one lookup here; while an emitter is followed, the
        // lookup below repeats it every frame.
        m_reResolve = false;
        Resolve();
    }
    if (m_suspended.load(std::memory_order_acquire))
        return false;
    if (m_followed)
        Resolve();
    m_phase += m_desc->speedTex * dt;
    // Wraps into [0, 1) in both directions: 1.2 becomes 0.2 and -0.2 becomes 0.8.
    m_phase -= std::floor(m_phase);
    // With an emitter the points arrive through Notify instead. AddPoint locks for itself, so it
    // has to stay outside the block below.
    if (!m_followed && m_owner)
        AddPoint(0, GetPosition(m_owner));
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Comes after sampling, so a point added above already has its colour and width when it is
        // copied for drawing.
        AgeAndFade(dt);
    }
    const bool drawn = !m_hidden.load(std::memory_order_acquire) && StreamVertexCount() > 0;
    if (drawn && !m_reportedStart) {
        m_reportedStart = true;
        if (osDebugOutputOn()) {
            char line[256];
            std::snprintf(line, sizeof line, "sfx: trail \"%s\" on %s\n",
                          GetName().IsEmpty() ? "?" : GetName().GetStr(),
                          m_ownerName.IsEmpty() ? "?" : m_ownerName.CStr());
            osDebugPrint(line);
        }
    }
    return drawn;
}

// --- the registry and the frame ------------------------------------------------

sfx_trail* sfxTrailAt(int32_t slot)
{
    // Numbers from sfxTrailClaimNext can run past the last slot; they give null here. The returned
    // pointer does not keep the trail alive.
    if (slot < 0 || slot >= sfxTRAIL_SLOTS)
        return nullptr;
    return TrailRegistry().trails[slot].load(std::memory_order_acquire);
}

int32_t sfxTrailCount()
{
    TRAIL_REGISTRY& r = TrailRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.used;
}

void sfxTrailResetCounter() { TrailRegistry().counter.store(0, std::memory_order_release); }

// Each call gets a different number, also across threads, so callers can share out the slots. It
// keeps counting past the end, so a caller has to stop at sfxTRAIL_SLOTS, and the counter must be
// reset before the next pass.
int32_t sfxTrailClaimNext() { return TrailRegistry().counter.fetch_add(1, std::memory_order_acq_rel); }

// Deletes released trails and brings the listeners of the others up to date. It holds no registry
// lock while it loops, because the destructor takes that lock to free the slot. No other thread
// may be using a released trail meanwhile.
void sfxTrailPurge()
{
    for (int32_t slot = 0; slot < sfxTRAIL_SLOTS; ++slot) {
        sfx_trail* trail = sfxTrailAt(slot);
        if (!trail)
            continue;
        if (trail->IsReleased())
            delete trail;
        else
            trail->ApplyListenerChanges();
    }
}
