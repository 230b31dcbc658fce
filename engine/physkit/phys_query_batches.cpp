// The query batches (phys_query_batches.h): Bullet's single-object ray test
// and convex sweep against the static groups' trees and the template
// shapes' trees, and the tree's box walk.
#include "engine/physkit/phys_query_batches.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_static_collision.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// Shorter queries are refused.
constexpr float kQbMinLength = 0.000001f;
// The best fraction before any hit.
constexpr float kQbNoHit = 2000000.0f;
// The matrices an instance's listed nodes need current.
constexpr uint32_t kQbNodeDirty = objDIRTY_MATRIX | objDIRTY_TREE;

bool QbFinite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The record zeroed with the query's length as its distance; the length.
float QbStartRecord(cdtRESULT& record, const m3dV& start, const m3dV& end)
{
    // Cleared before any check, so even a refused query overwrites what the record held. On a miss
    // the distance stays at the query's full length.
    record.Clear();
    const float length = (end - start).Length();
    record.dist = length;
    return length;
}

btTransform QbAt(const m3dV& p) { return btTransform(btQuaternion::getIdentity(), physToKit(p)); }

// The closest accepted triangle along one ray; a later hit at an equal
// fraction replaces the earlier one.
class QB_RAY_CALLBACK : public btCollisionWorld::RayResultCallback {
public:
    // levelShape is null for a template shape, whose node the filter already passed in
    // ListInstance. Only level parts are tested again, hit by hit.
    QB_RAY_CALLBACK(const physSHAPE* levelShape, const physRAY_FILTER& filter) : levelShape(levelShape), filter(filter)
    {
        m_closestHitFraction = btScalar(1.0);
    }
    bool needsCollision(btBroadphaseProxy*) const override { return true; }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool) override
    {
        const int32_t part = result.m_localShapeInfo ? result.m_localShapeInfo->m_shapePart : 0;
        const int32_t triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : 0;
        // Returning the unchanged fraction leaves the ray at its length, so a triangle behind the
        // refused part can still be found.
        if (levelShape && !filter.AcceptsPart(levelShape->GetPart(part).object))
            return m_closestHitFraction;
        if (found && result.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        found = true;
        m_closestHitFraction = result.m_hitFraction;
        hitPart = part;
        hitTriangle = triangle;
        return m_closestHitFraction;
    }
    const physSHAPE* levelShape;
    const physRAY_FILTER& filter;
    bool found = false;
    int32_t hitPart = 0;
    int32_t hitTriangle = 0;
};

// The sweep's closest hit on a triangle of the level shape (a later equal
// hit wins).
class QB_CAST_CALLBACK : public btCollisionWorld::ConvexResultCallback {
public:
    QB_CAST_CALLBACK() { m_closestHitFraction = btScalar(1.0); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override
    {
        // A result without shape info names no triangle and is ignored. Returning the current
        // fraction keeps the sweep's reach as it was.
        if (!result.m_localShapeInfo || (found && result.m_hitFraction > m_closestHitFraction))
            return m_closestHitFraction;
        found = true;
        m_closestHitFraction = result.m_hitFraction;
        hitPart = result.m_localShapeInfo->m_shapePart;
        hitTriangle = result.m_localShapeInfo->m_triangleIndex;
        return m_closestHitFraction;
    }
    bool found = false;
    int32_t hitPart = 0;
    int32_t hitTriangle = 0;
};

// The keys of the triangles a box walk meets, at most capacity.
class QB_KEY_VISITOR : public physSHAPE_TRIANGLE_VISITOR {
public:
    QB_KEY_VISITOR(uint32_t* keys, int32_t capacity) : keys(keys), capacity(capacity) {}
    bool Visit(int32_t part, int32_t triangle, const m3dV*) override
    {
        // Checked before the write, so the count stops at capacity and the buffer is never
        // overrun.
        if (count >= capacity)
            return false;
        // The part sits above the triangle bits, and the mask keeps a triangle number from
        // spilling into the part's.
        keys[count++] = (uint32_t(part) << physSHAPE_KEY_SHIFT) | (uint32_t(triangle) & physSHAPE_KEY_TRIANGLE_MASK);
        return true;
    }
    uint32_t* keys;
    int32_t capacity;
    int32_t count = 0;
};

// The tree shape of a static group, or null.
const physSHAPE* QbLevelShape(const physSTATIC_COLLISION* level, int32_t group)
{
    // Null covers every way a group can lack a usable tree: no level, no group, no tree, or a tree
    // without its kit shape. Callers need only one test, and they look the shape up again at the
    // flush instead of keeping it.
    const physSTATIC_GROUP* g = level ? level->GetGroup(group) : nullptr;
    return g && g->tree && g->tree->GetTreeKitShape() ? g->tree.get() : nullptr;
}

// A hit of the level: no instance, the object's id, the triangle.
int32_t QbLevelObjectId(const physSHAPE* shape, int32_t part) { return shape ? shape->GetPart(part).id : 0; }

}   // namespace

bool physRAY_FILTER::AcceptsPart(const m3dOBJECT* part) const
{
    // The caller's filter is asked only about objects flagged cdtOBJ_LEVEL. Without a filter or an
    // object, or without the flag, the part is accepted.
    if (!caller || !part || (part->flags & cdtOBJ_LEVEL) == 0)
        return true;
    // The filters' tests take their objects as they are; they change nothing.
    return caller->AcceptObject(const_cast<m3dOBJECT*>(part));
}

// --- the ray batch ------------------------------------------------------------

physBATCH_RAY::physBATCH_RAY(const physSTATIC_COLLISION* level)
    : m_level(level), m_inputs(MAX_INPUTS), m_hits(MAX_INPUTS), m_listed(KEY_SLOTS), m_groups(MAX_GROUPS)
{
    m_scratch.Clear();
}

int32_t physBATCH_RAY::CountGroups()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_groupCount;
}

int32_t physBATCH_RAY::CountInputs()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_inputCount;
}

int32_t physBATCH_RAY::CountListed()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // This is where the last input's list ends, so it includes the slots skipped to align each
    // list's start, not just the entries listed.
    return m_inputCount > 0 ? m_inputs[m_inputCount - 1].firstListed + m_inputs[m_inputCount - 1].listedCount : 0;
}

int32_t physBATCH_RAY::ListStartAfter(int32_t input) const
{
    if (input < 0)
        return 0;
    const int32_t end = m_inputs[input].firstListed + m_inputs[input].listedCount;
    // Rounds up to a multiple of LIST_ALIGN. If that were 4, a list ending at 5 would put the next
    // one at 8, and one ending at 8 would leave it at 8.
    return (end + LIST_ALIGN - 1) / LIST_ALIGN * LIST_ALIGN;
}

bool physBATCH_RAY::OpenInput(int32_t& groupInputs)
{
    // The query's inputs lie past m_inputCount, which does not move until Queue accepts the query.
    // groupInputs is at least 1 here, so next - 1 is an input of the same query.
    const int32_t next = m_inputCount + groupInputs;
    if (next >= MAX_INPUTS)
        return false;
    m_inputs[next].start = m_inputs[next - 1].start;
    // Taken from the input before, not from the query's own end, so a segment already shortened by
    // a direct hit stays short.
    m_inputs[next].end = m_inputs[next - 1].end;
    m_inputs[next].firstListed = ListStartAfter(next - 1);
    m_inputs[next].listedCount = 0;
    ++groupInputs;
    return true;
}

bool physBATCH_RAY::List(int32_t input, const LISTED& listed)
{
    INPUT& in = m_inputs[input];
    const int32_t slot = in.firstListed + in.listedCount;
    // The last of the KEY_SLOTS is never given out. False makes Queue refuse the whole query.
    if (slot >= KEY_SLOTS - 1)
        return false;
    m_listed[slot] = listed;
    ++in.listedCount;
    return true;
}

// Lists those of the instance's template shapes that have a kit tree and an accepted node. False
// means only that the list is full; an instance with nothing to cast against returns true and the
// query goes on. The caller holds m_lock.
bool physBATCH_RAY::ListInstance(objINSTANCE& instance, cdtFILTER* filter, int32_t& groupInputs)
{
    const objTEMPLATE* tpl = instance.GetTemplateRef();
    if (!tpl)
        return true;
    bool current = false;
    for (const cdtTPL_SHAPE* tplShape : tpl->shapes) {
        // The instance's node of the shape, when the filter accepts it; the
        // shape is bound to the node's buffers at the flush, on the flushing
        // thread, not here.
        const int16_t node = tplShape ? tplShape->GetNodeIndex() : -1;
        m3dOBJECT* part = instance.GetObject(node);
        if (!part || part->nodeIndex != node || (filter && !filter->AcceptObject(part)))
            continue;
        // A shape with no body, or with a body of another class, comes out null here and is passed
        // over.
        physSHAPE* shape = dynamic_cast<physSHAPE*>(tplShape->body);
        if (!shape || !shape->GetTreeKitShape())
            continue;
        if (!current) {
            // Must come before the node's matrix is inverted below. It is done at most once per
            // instance, and not at all when no shape qualifies.
            instance.Update(kQbNodeDirty);
            current = true;
        }
        int32_t input = m_inputCount + groupInputs - 1;
        if (m_inputs[input].listedCount >= MAX_LISTED) {
            // When no input is left, the rest of this instance's shapes go unlisted and the query
            // keeps what it has. A full list, by contrast, refuses the query.
            if (!OpenInput(groupInputs))
                return true;
            ++input;
        }
        LISTED listed;
        // A singular node matrix has no local space to cast in.
        if (!part->GetWorld().Invert(listed.toLocal))
            continue;
        // toLocal was taken from the node's matrix just now, so the flush casts against the pose
        // at queueing even if the instance moves in between.
        listed.shape = shape;
        listed.part = part;
        listed.owner.Set(&instance);
        if (!List(input, listed))
            return false;
    }
    return true;
}

// Returns 1 when the query waits for Flush. Otherwise it returns 0 for a refusal, or the record's
// hit flag when no shape was listed and the answer is already final. A waiting query keeps
// pointers to the record and the filter, so both must live until Flush.
int32_t physBATCH_RAY::Queue(int32_t count, objINSTANCE* const* objects, const m3dV& start, const m3dV& end,
                             cdtFILTER* filter, cdtRESULT* hit, bool ignoreStatics)
{
    // Held to the end, through the filter's calls as well. The mutex is not recursive, so a filter
    // must not call back into this batch.
    std::lock_guard<std::mutex> guard(m_lock);
    // Queries without a record of their own share the scratch one, and their results are lost.
    cdtRESULT& record = hit ? *hit : m_scratch;
    const float length = QbStartRecord(record, start, end);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length >= kQbMinLength) || !QbFinite(start) || !QbFinite(end) || count < 0 || (count > 0 && !objects))
        return 0;
    if (m_groupCount >= MAX_GROUPS || m_inputCount >= MAX_INPUTS)
        return 0;
    // Filled in beyond the counted inputs. A refused query leaves m_inputCount alone, and the next
    // one simply writes over these slots.
    INPUT& first = m_inputs[m_inputCount];
    first.start = start;
    first.end = end;
    first.firstListed = ListStartAfter(m_inputCount - 1);
    first.listedCount = 0;
    int32_t groupInputs = 1;
    bool refused = false;
    if (!ignoreStatics && !(filter && filter->SkipsPhysicsWorld()))
        for (int32_t g = 0; g < 2 && !refused; ++g)
            if (QbLevelShape(m_level, g)) {
                LISTED listed;
                listed.levelGroup = g;
                refused = !List(m_inputCount, listed);
            }
    // The length test above has ruled out a zero vector here.
    m3dV direction = end - start;
    direction.Normalize();
    for (int32_t i = 0; i < count && !refused; ++i) {
        objINSTANCE* instance = objects[i];
        if (!instance)
            continue;
        if (!instance->GetPrimList()) {
            refused = !ListInstance(*instance, filter, groupInputs);
            continue;
        }
        // An instance's own primitives answer at once, up to the nearest
        // hit so far; a hit shortens what the flush casts.
        cdtRESULT direct;
        // After a hit, only something within its distance can replace it, whatever order the
        // objects come in.
        const float reach = record.IsHit() ? record.dist : length;
        if (!instance->RayTest(start, direction, reach, filter, direct))
            continue;
        record = direct;
        // Every input opened so far is cut to the hit point. With a 10-unit query and a primitive
        // hit at 4, the flush casts 4 units, so whatever it finds lies no farther than the
        // record's hit and may replace it.
        for (int32_t k = 0; k < groupInputs; ++k)
            m_inputs[m_inputCount + k].end = direct.point;
    }
    if (refused) {
        // Wipes a direct hit already written, so a refused query does not look answered.
        QbStartRecord(record, start, end);
        return 0;
    }
    // Nothing is left to cast, so no group is made and the record already holds the final answer.
    if (groupInputs == 1 && first.listedCount == 0)
        return int32_t(record.flags & cdtHIT);
    GROUP& group = m_groups[m_groupCount++];
    group.firstInput = m_inputCount;
    group.inputCount = groupInputs;
    group.hit = &record;
    group.filter = filter;
    // Only now do the query's inputs count, which puts the next query's list after this one's.
    m_inputCount += groupInputs;
    return 1;
}

// Casts one input against its listed shapes and leaves the nearest hit in m_hits. Answer calls it
// under Flush's lock.
void physBATCH_RAY::CastInput(int32_t input, cdtFILTER* filter)
{
    const INPUT& in = m_inputs[input];
    INPUT_HIT& out = m_hits[input];
    out = INPUT_HIT{};
    const physRAY_FILTER rayFilter{filter};
    for (int32_t k = 0; k < in.listedCount; ++k) {
        const LISTED& listed = m_listed[in.firstListed + k];
        const bool level = listed.levelGroup >= 0;
        const physSHAPE* shape = level ? QbLevelShape(m_level, listed.levelGroup) : listed.shape;
        objINSTANCE* owner = level ? nullptr : listed.owner.Get();
        // The instance is gone, so listed.part, which belonged to it, must not be touched.
        if (!level && !owner)
            continue;
        // Another instance's query may have bound the template shape to its
        // own copy of the node since.
        if (!shape || (!level && !listed.shape->BindVertexData(*listed.part)))
            continue;
        m3dV from = in.start;
        m3dV to = in.end;
        // Template shapes are cast in their node's space, while the level's trees take the world
        // segment as it is.
        if (!level) {
            listed.toLocal.TransformPointTo(in.start, from);
            listed.toLocal.TransformPointTo(in.end, to);
        }
        btCollisionShape* kitShape = shape->GetTreeKitShape();
        // A temporary that is never added to a world; Bullet's single-object test only needs an
        // object to report against.
        btCollisionObject object;
        object.setCollisionShape(kitShape);
        QB_RAY_CALLBACK callback(level ? shape : nullptr, rayFilter);
        // Carries the nearest hit over from the shapes before. The callback's found flag is new
        // for each shape and would take any first hit, so this limit is what keeps a farther shape
        // from replacing a nearer one.
        callback.m_closestHitFraction = btScalar(out.fraction);
        btCollisionWorld::rayTestSingle(QbAt(from), QbAt(to), &object, kitShape, btTransform::getIdentity(), callback);
        if (!callback.found)
            continue;
        // The fraction along the local segment is the fraction along the
        // world one: the node's matrix maps segments to segments.
        out.hit = true;
        out.fraction = float(callback.m_closestHitFraction);
        out.owner = owner;
        // The index means two things: the object's id for a level hit, which has no owner, and the
        // node index for an instance's.
        out.index = level ? QbLevelObjectId(shape, callback.hitPart) : listed.part->nodeIndex;
        out.triangle = callback.hitTriangle;
    }
}

void physBATCH_RAY::Answer(const GROUP& group)
{
    cdtRESULT& record = *group.hit;
    const bool firstHit = group.filter && (group.filter->queryFlags & CDTQ_FIRST_HIT) != 0;
    const INPUT& first = m_inputs[group.firstInput];
    // One length serves the whole group, because its inputs share a start and are always shortened
    // together. It is the shortened length, to which the fractions below refer.
    const float length = (first.end - first.start).Length();
    float best = kQbNoHit;
    for (int32_t i = group.firstInput; i < group.firstInput + group.inputCount; ++i) {
        // With CDTQ_FIRST_HIT, a direct hit from Queue means nothing is cast, and a hit in one
        // input skips those after it. Within an input every listed shape is still tried.
        if (firstHit && record.IsHit())
            break;
        CastInput(i, group.filter);
        const INPUT_HIT& hit = m_hits[i];
        // A later input wins a tie. Fractions of 0.6, 0.3 and 0.5 leave 0.3 in the record.
        if (!hit.hit || hit.fraction > best)
            continue;
        const INPUT& in = m_inputs[i];
        record.Set(hit.owner, hit.index, hit.fraction * length, in.start + (in.end - in.start) * hit.fraction,
                   hit.triangle, cdtHIT | cdtKIND_FACE);
        best = hit.fraction;
    }
}

void physBATCH_RAY::Flush()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (int32_t g = 0; g < m_groupCount; ++g)
        Answer(m_groups[g]);
    // Let go of the listed instances; the slots are refilled by later queues.
    for (int32_t i = 0; i < m_inputCount; ++i)
        for (int32_t k = 0; k < m_inputs[i].listedCount; ++k)
            m_listed[m_inputs[i].firstListed + k].owner.Release();
    // Reset after the release loop, which needs the counts to find the slots in use.
    m_groupCount = 0;
    m_inputCount = 0;
}

// --- the cast batch -----------------------------------------------------------

physBATCH_CAST::physBATCH_CAST(const physSTATIC_COLLISION* level) : m_level(level) { m_scratch.Clear(); }

int32_t physBATCH_CAST::CountQueued()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int32_t(m_casts.size());
}

int32_t physBATCH_CAST::Queue(const m3dV& start, const m3dV& end, float radius, cdtRESULT* hit)
{
    std::lock_guard<std::mutex> guard(m_lock);
    cdtRESULT& record = hit ? *hit : m_scratch;
    const float length = QbStartRecord(record, start, end);
    if (!(length >= kQbMinLength) || !QbFinite(start) || !QbFinite(end))
        return 0;
    CAST cast;
    cast.start = start;
    cast.end = end;
    // A zero, negative, infinite or NaN radius falls back to the default and does not refuse the
    // cast.
    cast.radius = std::isfinite(radius) && radius > 0.0f ? radius : DEFAULT_RADIUS;
    // Written at Flush, so the caller's record must live until then.
    cast.hit = &record;
    m_casts.push_back(cast);
    return 1;
}

void physBATCH_CAST::Flush()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Casts meet only the level's group 0; the ray batch tries groups 0 and 1.
    const physSHAPE* shape = QbLevelShape(m_level, 0);
    for (const CAST& cast : m_casts) {
        // Without a tree every cast is dropped, and its record keeps the cleared state and full
        // length that Queue gave it.
        if (!shape)
            break;
        btCollisionShape* kitShape = shape->GetTreeKitShape();
        btSphereShape sphere(btScalar(cast.radius));
        btCollisionObject object;
        object.setCollisionShape(kitShape);
        QB_CAST_CALLBACK callback;
        btCollisionWorld::objectQuerySingle(&sphere, QbAt(cast.start), QbAt(cast.end), &object, kitShape,
                                            btTransform::getIdentity(), callback, btScalar(0));
        if (!callback.found)
            continue;
        const float fraction = float(callback.m_closestHitFraction);
        const float length = (cast.end - cast.start).Length();
        // The point lies on the path of the sphere's centre, not where it touches the triangle. A
        // 10-unit cast stopped at fraction 0.25 gives distance 2.5.
        cast.hit->Set(nullptr, QbLevelObjectId(shape, callback.hitPart), fraction * length,
                      cast.start + (cast.end - cast.start) * fraction, callback.hitTriangle, cdtHIT | cdtKIND_FACE);
    }
    m_casts.clear();
}

// --- the box batch ------------------------------------------------------------

physBATCH_BOX::physBATCH_BOX(const physSTATIC_COLLISION* level) : m_level(level)
{
    // Each entry owns its key buffer for the batch's lifetime, so neither queueing nor flushing
    // allocates.
    for (ENTRY& entry : m_entries)
        entry.keys = std::make_unique<uint32_t[]>(MAX_KEYS);
}

// Unlike the ray and cast batches this one takes no lock, so its calls must not overlap. A refusal
// leaves the caller's record untouched.
int32_t physBATCH_BOX::Queue(const float* box, cdtRESULT* caller)
{
    if (m_count >= MAX_QUERIES || !box || !caller)
        return 0;
    for (int32_t i = 0; i < 6; ++i)
        if (!std::isfinite(box[i]))
            return 0;
    // Taken only after all checks, so a refused box uses up no entry. The box is its minimum
    // corner followed by its maximum.
    ENTRY& entry = m_entries[m_count++];
    entry.boxMin = m3dV{box[0], box[1], box[2]};
    entry.boxMax = m3dV{box[3], box[4], box[5]};
    entry.caller = caller;
    return 1;
}

void physBATCH_BOX::Flush()
{
    const physSHAPE* shape = QbLevelShape(m_level, 0);
    for (int32_t i = 0; i < m_count; ++i) {
        ENTRY& entry = m_entries[i];
        QB_KEY_VISITOR visitor(entry.keys.get(), MAX_KEYS);
        if (shape)
            shape->VisitTriangles(entry.boxMin, entry.boxMax, visitor);
        entry.keyCount = visitor.count;
        // The face field carries the number of keys found, at most MAX_KEYS, not a face index. It
        // is 0 when the level has no tree.
        entry.caller->face = visitor.count;
    }
    // Kept apart from m_count so that the results stay readable while new boxes are queued. The
    // next Flush overwrites the keys.
    m_flushed = m_count;
    m_count = 0;
}

const uint32_t* physBATCH_BOX::GetBoxKeys(int32_t entry, int32_t& count) const
{
    // Entries are numbered in the order queued for the last flush. After three boxes, 0 to 2 are
    // valid and 3 gives null with a count of 0.
    if (entry < 0 || entry >= m_flushed) {
        count = 0;
        return nullptr;
    }
    count = m_entries[entry].keyCount;
    return m_entries[entry].keys.get();
}

// --- the physics system's slots -------------------------------------------------

namespace {

int QbRefuse(cdtRESULT* record)
{
    // Clears the record so that the caller does not take an older result for this query's. The
    // distance is not set to the query's length here, as the ray and cast batches do.
    if (record)
        record->Clear();
    return 0;
}

}   // namespace

int physSYSTEM_HK::QueueRayTest(int32_t objectCount, objINSTANCE* const* objects, const m3dV& start, const m3dV& end,
                                cdtFILTER* filter, cdtRESULT* hit, int ignoreStatics)
{
    if (!m_batchRay)
        return QbRefuse(hit);
    return m_batchRay->Queue(objectCount, objects, start, end, filter, hit, ignoreStatics != 0);
}

void physSYSTEM_HK::FlushRayTests()
{
    if (m_batchRay)
        m_batchRay->Flush();
}

int physSYSTEM_HK::QueueLinearCast(int32_t ignored0, int32_t ignored1, const m3dV& start, const m3dV& end, float radius,
                                   int32_t ignored2, cdtRESULT* hit, int32_t ignored3)
{
    (void)ignored0, (void)ignored1, (void)ignored2, (void)ignored3;
    // The four ignored integers have no effect on the cast.
    if (!m_batchCast)
        return QbRefuse(hit);
    return m_batchCast->Queue(start, end, radius, hit);
}

void physSYSTEM_HK::FlushLinearCasts()
{
    if (m_batchCast)
        m_batchCast->Flush();
}

int physSYSTEM_HK::QueueBoxQuery(const float* box, cdtRESULT* caller)
{
    if (!m_batchBox)
        return QbRefuse(caller);
    return m_batchBox->Queue(box, caller);
}

void physSYSTEM_HK::FlushBoxQueries()
{
    if (m_batchBox)
        m_batchBox->Flush();
}
