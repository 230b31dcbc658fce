/*
 * Turns a hit or a blast into damage on receivers, at one point or over a sphere or capsule.
 * Dispatch hands a copy of the parameters to the registry, at once or queued; FindCandidates lists
 * the zones in reach, MakeHitRecord turns a zone into a hit record, and ApplyToReceiver builds the
 * damage and delivers it. An area dispatcher carries state between these steps: its Dispatch sets
 * the stored direction and the clearance, and AcceptReceiver reads both for its sight test.
 */
#include "engine/damage/dmg_dispatcher.h"

#include <cmath>
#include <utility>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/damage/dmg_type.h"
#include "engine/damage/wpn_list_items.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/props/prop_springs.h"
#include "engine/ps/ps_section.h"

namespace {

// Instance flags the reject filter reads (objINSTANCE::GetFlags).
constexpr uint32_t kInstanceDead = 0x10;
constexpr uint32_t kInstanceEnvObject = 0x40;
// The group of players and AI characters.
constexpr uint32_t kCharacterGroup = cdtGROUP_BIPED_CHAR;
// The groups a detector's cover ray meets: all but characters, their items
// and weapons, debris and the dead.
constexpr uint32_t kDetectorCoverGroups = 0xFFFF9777u;
// Amounts and impulses at or below this deliver nothing.
constexpr float kLeastDelivered = 1.0f;

// A float key that holds a finite number; any other value keeps the one
// held (a hostile "1e39" must not turn a search box infinite).
bool ReadFinite(const psSECTION& section, const char* key, float& out)
{
    float value = 0.0f;
    if (!section.GetFloat(key, value) || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// A missing key leaves the bit as it is, true sets it and false clears it, so a section can also
// switch off a flag that was set before.
void ReadShapeFlag(const psSECTION& section, const char* key, uint32_t bit, uint32_t& flags)
{
    int value = 0;
    if (section.GetBool(key, value))
        flags = value ? (flags | bit) : (flags & ~bit);
}

// The entity of a live hit record whose entity is not dead; null otherwise.
entENTITY* DirectEntity(const dspPARAMS& params)
{
    entENTITY* entity = params.IsValid() ? params.GetEntity() : nullptr;
    return entity && !params.IsEntityDead() ? entity : nullptr;
}

// The line-of-sight rays of the area dispatchers: first hit, bullet
// geometry, every group, up to two instances refused.
class SIGHT_FILTER : public cdtFILTER {
public:
    // A null slot excludes no real instance, so callers may pass whatever entInstanceOf gave them.
    SIGHT_FILTER(const objINSTANCE* first, const objINSTANCE* second)
        : cdtFILTER(CDTQ_FIRST_HIT, ~0u, cdtTYPE_WPN_BULLET), m_first(first), m_second(second)
    {
    }
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return instance != m_first && instance != m_second && cdtFILTER::AcceptInstance(instance);
    }

private:
    const objINSTANCE* m_first;
    const objINSTANCE* m_second;
};

// The area search: every instance whose entity takes damage. The receivers
// it finds are kept in the order accepted (as many as fit), so the caller
// need not find them again.
class RECEIVER_FILTER : public cdtFILTER {
public:
    RECEIVER_FILTER() : cdtFILTER(CDTQ_STRICT_HIDDEN, ~0u, cdtTYPE_MASK_ALL) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        if (!instance)
            return false;
        dmgRECEIVER* receiver = dmgFindReceiver(instance->GetEntity());
        if (!receiver || !cdtFILTER::AcceptInstance(instance))
            return false;
        // Once kKept is reached an instance is still accepted, only its receiver is not
        // remembered. PairReceivers then gives null for it, and FindCandidates looks the receiver
        // up itself.
        if (m_count < kKept)
            m_kept[m_count++] = {instance, receiver};
        return true;
    }
    // The receiver of each collected instance: the collection lists what
    // the filter accepted in the same order, skipping some, so one pass
    // pairs them; an instance not paired so gets null (found again later).
    void PairReceivers(objINSTANCE* const* instances, int32_t count, dmgRECEIVER** receivers) const
    {
        // With A, B, C kept and A, C collected, A pairs at 0 and moves the cursor to 1, then C is
        // found at 2. An instance that is not found leaves the cursor where it was, so those after
        // it can still be paired.
        int32_t cursor = 0;
        for (int32_t i = 0; i < count; ++i) {
            int32_t at = cursor;
            while (at < m_count && m_kept[at].instance != instances[i])
                ++at;
            receivers[i] = at < m_count ? m_kept[at].receiver : nullptr;
            if (at < m_count)
                cursor = at + 1;
        }
    }

private:
    struct KEPT {
        const objINSTANCE* instance;
        dmgRECEIVER* receiver;
    };
    static constexpr int32_t kKept = dmgMAX_INSTANCES * 4;
    KEPT m_kept[kKept];
    int32_t m_count = 0;
};

// One collection along the segment with the receivers of what it found.
int32_t CollectReceivers(const m3dV& from, const m3dV& to, float radius, objINSTANCE** out, int32_t capacity,
                         dmgRECEIVER** receivers)
{
    RECEIVER_FILTER filter;
    const int32_t count = cdtWORLD::CollectOnSegment(from, to, radius, &filter, out, capacity, true, false);
    // Pairing has to happen here, because the kept receivers go away with the filter when this
    // call returns.
    if (receivers)
        filter.PairReceivers(out, count, receivers);
    return count;
}

// The detector's cover ray: the world between the blast and the detector,
// not the receiver itself.
class COVER_FILTER : public cdtFILTER {
public:
    explicit COVER_FILTER(const objINSTANCE* receiver)
        : cdtFILTER(CDTQ_FIRST_HIT, kDetectorCoverGroups, cdtTYPE_MASK_ALL), m_receiver(receiver)
    {
    }
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return instance != m_receiver && cdtFILTER::AcceptInstance(instance);
    }

private:
    const objINSTANCE* m_receiver;
};

// The point of the entity's instance box nearest to `centre`, when within
// `reach`.
bool NearestBoxPoint(entENTITY* entity, const m3dV& centre, float reach, m3dV& out)
{
    objINSTANCE* instance = entInstanceOf(entity);
    // The negated comparison refuses a NaN reach as well as a negative one.
    if (!instance || !(reach >= 0.0f))
        return false;
    // The box as the collision queries read it this frame.
    const m3dOBOX& box = instance->GetOBoxUnlocked();
    // The test writes to a local, so `out` changes only when the box is within reach.
    m3dV closest = centre;
    if (box.SphereTest(centre, reach, &closest, nullptr, nullptr) == 0)
        return false;
    out = closest;
    return true;
}

// The point of the segment [start, start + dir x length] nearest to p.
m3dV NearestOnSegment(const m3dV& start, const m3dV& dir, float length, const m3dV& p)
{
    // `dir` must be a unit vector, as the dot product is taken for a distance along it. With
    // length 4, a point 6 along the axis is clamped to 4 and one at -1 to the start.
    float t = m3dV::Dot(p - start, dir);
    t = t < 0.0f ? 0.0f : (t > length ? length : t);
    return start + dir * t;
}

// The unit direction of a capsule (the parameters' direction made unit;
// (0, 1, 0) for none).
m3dV AxisOf(const m3dV& direction)
{
    m3dV axis = direction;
    return axis.NormalizeOrUp();
}

// The direction may have any length here, because AxisOf makes it unit before the projection. With
// length 0 the answer is the plain distance to `start`.
float DistanceToSegment(const m3dV& start, const m3dV& direction, float length, const m3dV& p)
{
    const m3dV axis = AxisOf(direction);
    return (p - NearestOnSegment(start, axis, length, p)).Length();
}

// The local players' instances, at most capacity.
int32_t LocalPlayerInstances(objINSTANCE** out, int32_t capacity)
{
    const gsPLAYER_LIST& players = gsGetPlayerList();
    const int32_t locals = players.GetLocalCount();
    int32_t count = 0;
    // The first GetLocalCount entries of the list are read as the local players. One without an
    // entity or an instance uses up no slot, so the output has no gaps.
    for (int32_t i = 0; i < locals && count < capacity; ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        auto* entity = player ? dynamic_cast<entENTITY*>(player->entity) : nullptr;
        if (objINSTANCE* instance = entInstanceOf(entity))
            out[count++] = instance;
    }
    return count;
}

// The instances an area search leaves out: the sender's and the shooter's
// (found once a search) and the direct hit's.
struct SEARCH_EXCLUDED {
    const objINSTANCE* sender = nullptr;
    const objINSTANCE* shooter = nullptr;
    const objINSTANCE* direct = nullptr;
};

// The reject filter of an area search.
bool Rejects(const objINSTANCE* instance, uint32_t flags, const SEARCH_EXCLUDED& excluded)
{
    const uint32_t instanceFlags = instance->GetFlags();
    if (instanceFlags & kInstanceDead)
        return true;
    const objINSTANCE* sender = excluded.sender;
    const objINSTANCE* shooter = excluded.shooter;
    // This flag leaves out the shooter as well as the sender; the next one leaves out the shooter
    // alone.
    if ((flags & dmgSHAPE_IGNORE_SENDER) && ((sender && instance == sender) || (shooter && instance == shooter)))
        return true;
    if ((flags & dmgSHAPE_IGNORE_SHOOTER) && shooter && instance == shooter)
        return true;
    if ((flags & dmgSHAPE_IGNORE_ENV_OBJ) && (instanceFlags & kInstanceEnvObject))
        return true;
    if ((flags & dmgSHAPE_AFFECT_PLAYER_AND_AI) && !(instance->GetGroups() & kCharacterGroup))
        return true;
    // The instance that was hit directly is left out whatever the flags say. `direct` is null when
    // there is no live direct hit, and then nothing is refused here.
    return excluded.direct && instance == excluded.direct;
}

// A receiver with a detector whose view of the blast is covered.
bool DetectorCovered(const m3dOBJECT* detector, const objINSTANCE* instance, const m3dV& origin)
{
    const m3dMATR& world = detector->GetWorld();
    // Row 3 of the world matrix holds the detector's position.
    const m3dV at{world.m[3][0], world.m[3][1], world.m[3][2]};
    m3dV way = at - origin;
    const float length = way.Length();
    // A detector at the blast point gives no direction to cast along and nothing can stand
    // between, so it counts as uncovered. The limit also keeps the division below away from zero.
    if (!(length > 1e-6f))
        return false;
    way = way * (1.0f / length);
    COVER_FILTER filter(instance);
    cdtRESULT result;
    result.Clear();
    return cdtWORLD::CastRay(origin, way, length, &filter, &result);
}

}   // namespace

// --- dmgCANDIDATE_LIST ------------------------------------------------------------------------

void dmgCANDIDATE_LIST::Clear()
{
    // Assigning an empty candidate gives up its weak reference, which lowering `count` alone would
    // leave held.
    for (int32_t i = 0; i < count; ++i) {
        items[i] = dmgCANDIDATE();
        receivers[i] = nullptr;
    }
    count = 0;
    dropped = 0;
}

// A zone and its receiver share one index, so both arrays must be filled and cleared together. A
// full list refuses the zone and counts it in `dropped`.
bool dmgCANDIDATE_LIST::Add(const dmgCANDIDATE& zone, dmgRECEIVER* receiver)
{
    if (count >= dmgMAX_CANDIDATES) {
        ++dropped;
        return false;
    }
    receivers[count] = receiver;
    items[count++] = zone;
    return true;
}

// A refused zone is not moved from, so the caller keeps its contents.
bool dmgCANDIDATE_LIST::Add(dmgCANDIDATE&& zone, dmgRECEIVER* receiver)
{
    if (count >= dmgMAX_CANDIDATES) {
        ++dropped;
        return false;
    }
    receivers[count] = receiver;
    items[count++] = std::move(zone);
    return true;
}

// --- dmgDISPATCHER ----------------------------------------------------------------------------

void dmgDISPATCHER::DeclareFields(const psSECTION& section, const char* context)
{
    dscDESC::DeclareFields(section, context);
    ReadParams(section);
}

void dmgDISPATCHER::ReadParams(const psSECTION& section)
{
    // Resolved once: every damage record of the dispatcher names it.
    if (!damageType)
        damageType = dmgREGISTRY::Get().DefaultType();
    // With a null section only the missing type is filled in; amount, impulse and stun keep their
    // values.
    if (section.IsNull())
        return;
    ReadFinite(section, "amount", amount);
    ReadFinite(section, "impulse", impulse);
    ReadFinite(section, "stun", stun);
    dsSTRING typeName;
    if (section.GetString("dmgType", typeName)) {
        const dmgTYPE* type = dmgREGISTRY::Get().FindType(typeName.CStr());
        // An unknown type name replaces the type held with the default one, while a missing key
        // keeps the type held.
        damageType = type ? type : dmgREGISTRY::Get().DefaultType();
    }
}

// The fallback serves a dispatcher whose type has not been set yet. The answer can still be null
// while no default type is registered, which is why ApplyToReceiver and IgnoresVisibility test it.
const dmgTYPE* dmgDISPATCHER::GetType() const { return damageType ? damageType : dmgREGISTRY::Get().DefaultType(); }

bool dmgDISPATCHER::Dispatch(dspPARAMS& params)
{
    // A reference is held for the whole call, so the dispatcher stays alive even if the damage it
    // sets off releases another reference to it.
    const dsREF_PTR<dmgDISPATCHER> hold(this);
    // The radius and the direct-hit mark go into a copy, so the caller's parameters do not change
    // here.
    dspPARAMS copy = params;
    copy.radius = GetRadius(params);
    copy.isDirectHit = true;
    if (params.isImmediate)
        dmgREGISTRY::Get().DispatchNow(this, copy);
    else
        dmgREGISTRY::Get().QueueDispatch(this, copy);
    return true;
}

// Without a shape there is nothing to search, so the list stays as it came.
void dmgDISPATCHER::FindCandidates(dmgCANDIDATE_LIST&, const dspPARAMS&) {}

// Negative for a dispatcher without a shape; the sphere and the capsule answer with their scaled
// radius instead.
float dmgDISPATCHER::GetRadius(const dspPARAMS&) const { return -1.0f; }

float dmgDISPATCHER::ScaleAmount(const dspPARAMS& params, float value) const { return value * params.dmgScale; }

// Without a receiver nobody can refuse, so the answer is true; ApplyToReceiver checks the receiver
// itself before it calls TakeDamage.
bool dmgDISPATCHER::AcceptReceiver(entENTITY*, const dmgRECEIVER* receiver, const dspPARAMS& params)
{
    return !receiver || receiver->AcceptsHitObject(GetType(), params.isDirectHit, params);
}

void dmgDISPATCHER::MakeHitRecord(const dmgCANDIDATE&, dspPARAMS&) {}

// The order matters: the amounts are set first, then OnTryHitDamage runs, then the springs are
// pushed, and only then is the receiver asked whether it accepts the hit. Springs therefore react
// even when the entity has no receiver or its receiver refuses.
void dmgDISPATCHER::ApplyToReceiver(entENTITY* entity, dmgRECEIVER* receiver, const dspPARAMS& params)
{
    if (!entity)
        return;
    const dmgTYPE* type = GetType();
    dmgDAMAGE damage(type, 0.0f, params);
    // A receiver with a detector takes the full amount and impulse, changed neither by distance
    // nor by dmgScale.
    const bool detector = receiver && receiver->GetDetector();
    damage.amount = detector ? amount : ScaleAmount(params, amount);
    damage.impulse = detector ? impulse : ScaleAmount(params, impulse);
    damage.stun = stun;
    damage.isImmediate = params.isImmediate;
    // Without a usable direction the damage gets the one from the origin to the hit point. The
    // limit is on the squared length, so it stands for a length of 0.001. If the two points
    // coincide, Normalize fails and the direction stays as it was.
    if (params.direction.LengthSq() < 1e-6f) {
        m3dV towards = *params.GetPoint() - params.origin;
        if (towards.Normalize())
            damage.params.direction = towards;
    }
    if (receiver)
        receiver->OnTryHitDamage(damage);
    // The hit ends here only when neither value is above the limit: amount 0.5 with impulse 50
    // goes on, 1 with 1 stops. Stun is not considered, and OnTryHitDamage has already run by now.
    if (!(damage.amount > kLeastDelivered) && !(damage.impulse > kLeastDelivered))
        return;
    // Springs are left alone by area types; damage without a type counts as not area.
    if (!(type && type->IsArea())) {
        if (propSPRINGS* springs = propFindSprings(entity->GetContainer())) {
            m3dOBJECT* node = params.GetObject();
            // The receiver's sensitivity can scale the push only when there is both a receiver and
            // a hit object; otherwise the raw impulse is used.
            const float push = receiver && node ? receiver->ScaleImpulse(damage, damage.impulse) : damage.impulse;
            // Once the springs have taken the hit, the impulse is zeroed so that the damage passed
            // on does not carry the same push again.
            if (springs->OnBulletHit(node, params.origin, params.direction * push))
                damage.impulse = 0.0f;
        }
    }
    if (receiver && AcceptReceiver(entity, receiver, params))
        receiver->TakeDamage(damage);
}

// --- shapes -----------------------------------------------------------------------------------

void dmgSHAPE::ReadParams(const psSECTION& section)
{
    ReadShapeFlag(section, "isIgnoreSender", dmgSHAPE_IGNORE_SENDER, flags);
    ReadShapeFlag(section, "isIgnoreEnvObj", dmgSHAPE_IGNORE_ENV_OBJ, flags);
    ReadShapeFlag(section, "isAffectPlayerOnly", dmgSHAPE_AFFECT_PLAYER_ONLY, flags);
    ReadShapeFlag(section, "isAffectPlayerAndAIOnly", dmgSHAPE_AFFECT_PLAYER_AND_AI, flags);
    ReadShapeFlag(section, "isIgnoreShooter", dmgSHAPE_IGNORE_SHOOTER, flags);
}

void dmgSHAPE_SPHERE::ReadParams(const psSECTION& section)
{
    dmgSHAPE::ReadParams(section);
    // "radius" wins over "outerRadius" whenever it is present, even if its value cannot be used;
    // the radius held then stays.
    if (!section.HasKey("radius"))
        ReadFinite(section, "outerRadius", radius);
    else
        ReadFinite(section, "radius", radius);
    ReadFinite(section, "innerRadius", innerRadius);
}

// With outerRadiusScale 1.5, dmgScale 0.5 and radius 4 the limit is 3, and a point exactly 3 away
// is outside. It is the same product as GetRadius of the sphere dispatcher.
bool dmgSHAPE_SPHERE::Contains(const dspPARAMS& params, const m3dV& point) const
{
    return (point - params.origin).Length() < params.outerRadiusScale * params.dmgScale * radius;
}

int32_t dmgSHAPE_SPHERE::Query(const dspPARAMS& params, objINSTANCE** out, int32_t capacity,
                               dmgRECEIVER** receivers) const
{
    // Both ends of the segment are the origin, which makes the sweep a plain sphere.
    return CollectReceivers(params.origin, params.origin, GetReach(params), out, capacity, receivers);
}

float dmgSHAPE_SPHERE::GetReach(const dspPARAMS& params) const { return params.outerRadiusScale * radius; }

bool dmgSHAPE_SPHERE::LineTest(entENTITY* entity, const m3dV& point, const m3dV&, float reach, m3dV& out) const
{
    return NearestBoxPoint(entity, point, reach, out);
}

void dmgSHAPE_CAPSULE::ReadParams(const psSECTION& section)
{
    dmgSHAPE::ReadParams(section);
    ReadFinite(section, "radius", radius);
    ReadFinite(section, "lseg", lseg);
}

// Only the radius grows or shrinks with dmgScale, the segment keeps its length: radius 2 at
// dmgScale 0.5 takes points less than 1 away from it.
bool dmgSHAPE_CAPSULE::Contains(const dspPARAMS& params, const m3dV& point) const
{
    return DistanceToSegment(params.origin, params.direction, lseg, point) < params.dmgScale * radius;
}

int32_t dmgSHAPE_CAPSULE::Query(const dspPARAMS& params, objINSTANCE** out, int32_t capacity,
                                dmgRECEIVER** receivers) const
{
    // The segment is lengthened by the radius at both ends: with lseg 4 and radius 1 it runs from
    // -1 to 5 along the axis. This search is wide on purpose of the later steps, as LineTest and
    // Contains narrow down what it finds.
    const m3dV axis = AxisOf(params.direction);
    return CollectReceivers(params.origin - axis * radius, params.origin + axis * (lseg + radius), radius, out,
                            capacity, receivers);
}

// The distance from the capsule's middle to its tip: lseg 4 and radius 1 give 3.
float dmgSHAPE_CAPSULE::GetReach(const dspPARAMS&) const { return lseg * 0.5f + radius; }

bool dmgSHAPE_CAPSULE::LineTest(entENTITY* entity, const m3dV& point, const m3dV& direction, float reach,
                                m3dV& out) const
{
    objINSTANCE* instance = entInstanceOf(entity);
    if (!instance)
        return false;
    // The test starts from the segment point nearest to the instance's centre, so a target beside
    // a long capsule is measured from there and not from the capsule's start.
    m3dV centre;
    instance->GetCenter(centre);
    return NearestBoxPoint(entity, NearestOnSegment(point, AxisOf(direction), lseg, centre), reach, out);
}

// --- dmgDISPATCHER_AREA -----------------------------------------------------------------------

void dmgDISPATCHER_AREA::ReadParams(const psSECTION& section)
{
    dmgDISPATCHER::ReadParams(section);
    // Needed again here, since the return in the base method ends only the base's part.
    if (section.IsNull())
        return;
    int value = 0;
    if (section.GetBool("isIgnoreVisibility", value))
        isIgnoreVisibility = value != 0;
    Shape().ReadParams(section);
}

// Either the dispatcher's own flag or its damage type is enough to skip the sight tests.
bool dmgDISPATCHER_AREA::IgnoresVisibility() const
{
    const dmgTYPE* type = GetType();
    return isIgnoreVisibility || (type && type->IsIgnoreVisibility());
}

bool dmgDISPATCHER_AREA::LineTest(entENTITY* entity, const m3dV& point, const m3dV& dir, float reach, m3dV& out) const
{
    return Shape().LineTest(entity, point, dir, reach, out);
}

bool dmgDISPATCHER_AREA::Dispatch(dspPARAMS& params)
{
    entENTITY* sender = params.sender.Get();
    // The sender is refused so that its own body does not cut the clearance short.
    SIGHT_FILTER filter(entInstanceOf(sender), nullptr);
    m3dV normal{0.0f, 1.0f, 0.0f};
    cdtRESULT hit;
    hit.Clear();
    // Only a live direct hit with a readable face sets a new direction, the face's normal. In
    // other cases the direction stored before is used.
    if (DirectEntity(params)) {
        params.ToResult(hit);
        if (hit.IsHit() && hit.GetFaceGeometry(nullptr, &normal))
            SetDirection(normal);
    }
    const m3dV blast = UseStoredDirection();
    // The free way along the direction: 1.5 when nothing is met, else the distance to the first
    // hit. When visibility is ignored the ray is spared, because AcceptReceiver then returns
    // before it reads the clearance.
    clearance = 1.5f;
    if (!IgnoresVisibility()) {
        cdtRESULT ray;
        ray.Clear();
        // Starting 0.01 out keeps the ray off the surface the blast lies on.
        if (cdtWORLD::CastSegment(params.origin + blast * 0.01f, params.origin + blast * 1.5f, &filter, &ray))
            clearance = ray.GetDist();
    }
    // This comes last because an immediate dispatch is handed over inside the call, and the
    // direction and clearance must be ready by then.
    return dmgDISPATCHER::Dispatch(params);
}

void dmgDISPATCHER_AREA::FindCandidates(dmgCANDIDATE_LIST& list, const dspPARAMS& params)
{
    const dmgSHAPE& shape = Shape();
    objINSTANCE* instances[dmgMAX_INSTANCES];
    dmgRECEIVER* receivers[dmgMAX_INSTANCES] = {};
    // The players-only search takes the local players at any distance and leaves `receivers` null.
    // The loop below looks their receivers up, and the shape's tests on each zone sort out those
    // too far away.
    const bool playersOnly = (shape.flags & dmgSHAPE_AFFECT_PLAYER_ONLY) != 0;
    const int32_t found = playersOnly ? LocalPlayerInstances(instances, dmgMAX_INSTANCES)
                                      : shape.Query(params, instances, dmgMAX_INSTANCES, receivers);
    entENTITY* directEntity = DirectEntity(params);
    SEARCH_EXCLUDED excluded;
    excluded.sender = entInstanceOf(params.sender.Get());
    excluded.shooter = entInstanceOf(params.shooter.Get());
    excluded.direct = directEntity ? params.GetInstance() : nullptr;
    const m3dOBJECT* directObject = directEntity ? params.GetObject() : nullptr;
    const float reach = shape.GetReach(params);
    // One zone list for the whole search; each receiver's entries are
    // cleared after it, so no weak reference outlives its walk.
    dmgCANDIDATE zones[dmgMAX_ZONES];
    for (int32_t i = 0; i < found; ++i) {
        objINSTANCE* instance = instances[i];
        if (!instance || Rejects(instance, shape.flags, excluded))
            continue;
        dmgRECEIVER* receiver = receivers[i] ? receivers[i] : dmgFindReceiver(instance->GetEntity());
        if (!receiver)
            continue;
        // A covered detector drops the receiver with all its zones.
        const m3dOBJECT* detector = receiver->GetDetector();
        if (detector && DetectorCovered(detector, instance, params.origin))
            continue;
        // The answer is how many zones the receiver has, not how many were written: 130 means 100
        // to walk and 30 added to `dropped`. A negative answer counts as none.
        const int32_t listed = receiver->CollectHitTargets(zones, dmgMAX_ZONES);
        const int32_t zoneCount = listed < dmgMAX_ZONES ? (listed > 0 ? listed : 0) : dmgMAX_ZONES;
        if (listed > dmgMAX_ZONES)
            list.dropped += listed - dmgMAX_ZONES;
        for (int32_t z = 0; z < zoneCount; ++z) {
            dmgCANDIDATE& zone = zones[z];
            m3dV point{0.0f, 0.0f, 0.0f};
            if (!shape.LineTest(zone.entity.Get(), params.origin, params.direction, reach, point))
                continue;
            // The directly hit instance was rejected above, but a zone of another receiver can
            // still be the hit object or an ancestor of it, and is left out as well.
            if (directObject && zone.zone && m3dOBJECT::IsDescendantOf(directObject, zone.zone, true))
                continue;
            // Moved into the list: the zone's reference is not counted twice.
            dmgRECEIVER* own = zone.entity.Get() == instance->GetEntity() ? receiver : nullptr;
            // A receiver with an uncovered detector needs no Contains test; for others the point
            // must lie inside the shape. Add stands last, so a zone is moved only when it is
            // wanted, and `own` is worked out before the move may empty the zone.
            if ((detector || shape.Contains(params, point)) && list.Add(std::move(zone), own)) {
                dmgCANDIDATE& added = list.items[list.count - 1];
                added.hasPoint = true;
                added.pointReach = reach;
                added.point = point;
            }
        }
        for (int32_t z = 0; z < zoneCount; ++z)
            zones[z].entity.Release();
    }
}

// Only local players face the extra sight test; others are accepted once the base method agrees.
bool dmgDISPATCHER_AREA::AcceptReceiver(entENTITY* entity, const dmgRECEIVER* receiver, const dspPARAMS& params)
{
    if (!dmgDISPATCHER::AcceptReceiver(entity, receiver, params))
        return false;
    if (IgnoresVisibility() || !sysIsLocalPlayer(entity))
        return true;
    const m3dV& blast = UseStoredDirection();
    // The ray is lifted off the surface so that low edges do not block it: with clearance 1.5 it
    // starts 1.5 from the origin and ends 0.75 from the hit point, both along the stored
    // direction.
    const m3dV start = clearance > 1e-6f ? params.origin + blast * clearance : params.origin;
    const m3dV end = *params.GetPoint() + blast * (clearance * 0.5f);
    // Neither the target nor the sender may count as an obstacle.
    SIGHT_FILTER filter(entInstanceOf(entity), entInstanceOf(params.sender.Get()));
    cdtRESULT ray;
    ray.Clear();
    return !cdtWORLD::CastSegment(start, end, &filter, &ray);
}

void dmgDISPATCHER_AREA::MakeHitRecord(const dmgCANDIDATE& zone, dspPARAMS& params)
{
    entENTITY* entity = zone.entity.Get();
    m3dV point{0.0f, 0.0f, 0.0f};
    // The search's point is used again only if this record reaches at least as far: with
    // pointReach 5, radius 6 takes it and radius 3 runs the line test anew.
    if (zone.hasPoint && entity && params.radius >= zone.pointReach)
        point = zone.point;
    else
        LineTest(entity, params.origin, params.direction, params.radius, point);
    // Index 0 stands in when there is no entity or the zone has no object.
    const int32_t part = entity && zone.zone ? zone.zone->nodeIndex : 0;
    // An object hit on an instance at the point, without distance or
    // indices, is what the record makes of the collision result below.
    if (objINSTANCE* instance = entInstanceOf(entity)) {
        params.Set(point, instance, instance->GetObject(part));
        return;
    }
    cdtRESULT result;
    result.Clear();
    result.Set(entInstanceOf(entity), part, 0.0f, point, 0, cdtHIT | cdtKIND_OBJECT);
    params.SetFromResult(result);
}

// --- sphere and capsule -----------------------------------------------------------------------

bool dmgDISPATCHER_SPHERE::Dispatch(dspPARAMS& params)
{
    entENTITY* shooter = params.shooter.Get();
    wpnGRADE grade;
    if (const wpnLIST_ITEMS* weapons = shooter ? wpnFindListItems(shooter) : nullptr) {
        // The grade's scales are written to the caller's parameters before the base makes its
        // copy, so the queued dispatch carries them too. Without a shooter, a weapon list or a
        // grade the scales stay as they came.
        if (weapons->GetGrade(params.typeGun, grade)) {
            params.innerRadiusScale = grade.incSplashRadiusInner;
            params.outerRadiusScale = grade.incSplashRadius;
        }
    }
    return dmgDISPATCHER_AREA::Dispatch(params);
}

float dmgDISPATCHER_SPHERE::GetRadius(const dspPARAMS& params) const
{
    return params.outerRadiusScale * params.dmgScale * shape.radius;
}

float dmgDISPATCHER_SPHERE::ScaleAmount(const dspPARAMS& params, float value) const
{
    // A direct hit does not fade with distance.
    if (params.isDirectHit)
        return value * params.dmgScale;
    const float dist = (params.origin - *params.GetPoint()).Length();
    const float inner = params.innerRadiusScale * shape.innerRadius * params.dmgScale;
    const float outer = params.outerRadiusScale * shape.radius * params.dmgScale;
    // With innerRadius 2, radius 6, dmgScale 0.5 and both radius scales 1, inner is 1 and outer 3:
    // the full value up to 1, half at 2, nothing from 3 on. Without a usable inner radius the fade
    // starts at the centre. dmgScale acts through the radii here, not on the value.
    if (inner > 0.0f && outer >= inner)
        return m3dRemapClamped(value, 0.0f, inner, outer, dist);
    return m3dRemapClamped(value, 0.0f, 0.0f, outer, dist);
}

float dmgDISPATCHER_CAPSULE::GetRadius(const dspPARAMS& params) const { return params.dmgScale * shape.radius; }

float dmgDISPATCHER_CAPSULE::ScaleAmount(const dspPARAMS& params, float value) const
{
    const float scaled = value * params.dmgScale;
    if (params.isDirectHit)
        return scaled;
    // dmgScale shrinks both the value and the reach: value 100, radius 4 and dmgScale 0.5 give 50
    // over a reach of 2, so a point 1 away from the segment gets 25.
    const float reach = shape.radius * params.dmgScale;
    float dist = DistanceToSegment(params.origin, params.direction, shape.lseg, *params.GetPoint());
    dist = dist < reach ? dist : reach;
    return m3dRemapClamped(scaled, 0.0f, 0.0f, reach, dist);
}

// --- creation ---------------------------------------------------------------------------------

dsREF_PTR<dmgDISPATCHER> dmgCreateDispatcher(const char* className, const psSECTION& section)
{
    if (!className || !className[0])
        return dsREF_PTR<dmgDISPATCHER>();
    BRAND& brand = dmgREGISTRY::Get().Dispatchers();
    // An unknown class name ends here with an empty reference, before a desc is asked for.
    if (!brand.FindDesc(className))
        return dsREF_PTR<dmgDISPATCHER>();
    const dsREF_PTR<dscDESC> desc = brand.InitDescByName(className, section, "damage dispatcher", nullptr);
    // A desc that is not a damage dispatcher becomes an empty reference through the cast. `desc`
    // keeps the object alive until the returned reference has taken hold of it.
    return dsREF_PTR<dmgDISPATCHER>(dynamic_cast<dmgDISPATCHER*>(desc.Get()));
}

void dmgRegisterDispatchers(BRAND* brand)
{
    if (!brand)
        return;
    // The base is registered before the three classes that name it as their parent. "dmg_point"
    // uses the base's own C++ class, so it behaves like "dmg_base" under another name.
    RegisterClass<dmgDISPATCHER>("dmg_base", "null", brand);
    RegisterClass<dmgDISPATCHER>("dmg_point", "dmg_base", brand);
    RegisterClass<dmgDISPATCHER_SPHERE>("dmg_sphere", "dmg_base", brand);
    RegisterClass<dmgDISPATCHER_CAPSULE>("dmg_capsule", "dmg_base", brand);
}
