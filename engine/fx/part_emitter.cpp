/*
 * Keeps an emitter's run-time state: references, start and stop flags, placement, emission
 * surface, children and particle ring. Starting only sets flags for a later update. Reposition and
 * Follow refresh the local frame first, then read the attachment and go through SetPlacement,
 * which notes how far the emitter moved; with area emission they also rebuild the triangles. Other
 * emitters see just the snapshot that SettlePosition publishes, which ApplyDensityRule reads.
 * Destroy must run before the record is freed, because the destructor itself returns no child
 * reference and leaves no draw list.
 */
#include "engine/fx/part_emitter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_draw_lists.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"

namespace {

constexpr float kEmitterMoveStep = 0.001f;
// The square of 0.2, compared with a squared length so that no root is needed.
constexpr float kEmitterFarStepSq = 0.04f;
constexpr float kEmitterZeroDirection = 1e-6f;
constexpr float kEmitterDegenerateArea = 1e-6f;
constexpr float kEmitterDegenerateNudge = 0.01f;
constexpr float kEmitterNoColorScale = 1e-6f;
// Readers retry this often while the writer publishes, then take what they read.
constexpr int kEmitterSettledReadTries = 64;

bool IsNearZeroDirection(const m3dV& v)
{
    return std::fabs(v.x) < kEmitterZeroDirection && std::fabs(v.y) < kEmitterZeroDirection &&
           std::fabs(v.z) < kEmitterZeroDirection;
}

m3dV UnitOrUpDirection(m3dV v)
{
    // Tested before normalising, so that a tiny vector gives a fixed direction and not one made of
    // rounding noise.
    if (IsNearZeroDirection(v))
        return m3dV{0.0f, 1.0f, 0.0f};
    v.NormalizeOrUp();
    return v;
}

// The world matrix of the object with its scale taken out.
m3dMATR EmitterUnscaledWorld(const m3dOBJECT* object)
{
    // Works on a copy, so the object's own matrix keeps its scale.
    m3dMATR matrix = object->GetWorld();
    matrix.RemoveScale();
    return matrix;
}

// Row 3 holds the translation, and rows 0 to 2 the axes, as vectors multiply from the left.
m3dV EmitterTranslation(const m3dMATR& matrix) { return m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]}; }

m3dV EmitterRow(const m3dMATR& matrix, int row) { return m3dV{matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

// Same as multiplying by a diagonal scale on the right: the scale acts after the matrix, along the
// axes of the target space, and the translation row is scaled too.
void EmitterScaleColumns(m3dMATR& matrix, const m3dV& scale)
{
    for (auto& row : matrix.m) {
        row[0] *= scale.x;
        row[1] *= scale.y;
        row[2] *= scale.z;
    }
}

}   // namespace

// --- particle ring ----------------------------------------------------------------------

bool partPARTICLE_RING::Reserve(int32_t n)
{
    if (n <= int32_t(items.size()))
        return true;
    if (n < 0)
        return false;
    std::vector<partPARTICLE> grown(static_cast<size_t>(n));
    // Copying through At unrolls the ring: the oldest particle lands at index 0, whatever head
    // was, so head and tail can be set afresh below.
    for (int32_t i = 0; i < count; ++i)
        grown[size_t(i)] = At(i);
    items.swap(grown);
    head = 0;
    // A full ring wraps to 0; since n exceeds the old size here, tail is simply count.
    tail = count % n;
    capacity = std::max(capacity, n);
    return true;
}

// The returned pointer lasts until the ring next grows, since Reserve moves the particles to new
// storage. Sizes run 8, 12, 18, 27 when growth starts from an empty ring.
partPARTICLE* partPARTICLE_RING::Push()
{
    if (count == int32_t(items.size()) && !Reserve(count < 8 ? 8 : count + count / 2))
        return nullptr;
    partPARTICLE* particle = &items[size_t(tail)];
    *particle = partPARTICLE{};
    // With 8 slots, tail goes from 7 back to 0; the slot there is free because a full ring has
    // grown first.
    tail = (tail + 1) % int32_t(items.size());
    ++count;
    return particle;
}

// --- settled position -------------------------------------------------------------------

void partSETTLED_POSITION::Publish(const m3dV& position, bool active)
{
    // A relaxed load is enough because the record's update is the only writer. The count is odd
    // while the fields are being written and even once they belong together.
    const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    // Keeps the odd count ahead of the field writes: a reader that sees a new field will also see
    // that the count has changed.
    std::atomic_thread_fence(std::memory_order_release);
    m_xyz[0].store(position.x, std::memory_order_relaxed);
    m_xyz[1].store(position.y, std::memory_order_relaxed);
    m_xyz[2].store(position.z, std::memory_order_relaxed);
    m_active.store(active, std::memory_order_relaxed);
    // The release store makes the fields visible to a reader that acquires this even count.
    m_sequence.store(sequence + 2, std::memory_order_release);
}

void partSETTLED_POSITION::Read(m3dV& position, bool& active) const
{
    for (int tries = 0; tries < kEmitterSettledReadTries; ++tries) {
        const uint32_t before = m_sequence.load(std::memory_order_acquire);
        position = m3dV{m_xyz[0].load(std::memory_order_relaxed), m_xyz[1].load(std::memory_order_relaxed),
                        m_xyz[2].load(std::memory_order_relaxed)};
        active = m_active.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // The values are accepted only when the count was even before the reads and unchanged
        // after them. The fence above keeps the field reads from slipping past this second load.
        // When all tries fail, the outputs hold the last values read, which may mix two
        // publications.
        if ((before & 1u) == 0 && m_sequence.load(std::memory_order_relaxed) == before)
            return;
    }
}

// --- life -------------------------------------------------------------------------------

partEMITTER::partEMITTER()
{
    box.Reset();
    // Comes before the seeding, which depends on the slot index; different slots therefore start
    // different random sequences.
    sfxGetEmitterTable().Take(this);
    random.state = uint32_t(m_slotIndex + 1) * 2654435761u;
}

partEMITTER::~partEMITTER() = default;

void partEMITTER::Release()
{
    // fetch_sub returns the count before the drop, so only the caller that took it from 1 to 0
    // goes on. The acquire and release ordering lets that caller see what other holders wrote
    // before letting go.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0)
        return;
    Destroy();
    delete this;
}

void partEMITTER::Destroy()
{
    // Children are stopped and marked while this record's references still keep them alive;
    // ReleaseChildren below may free them.
    for (partEMITTER* child : eventChildren) {
        child->Stop();
        child->flags2 |= partFLAG2_RELEASE;
    }
    for (partEMITTER* child : flightChildren) {
        child->Stop();
        child->flags2 |= partFLAG2_RELEASE;
    }
    if (linked)
        linked->flags2 |= partFLAG2_RELEASE;
    rateCurve.reset();
    ClearSurface();
    if (lightRecord) {
        // The light sets and draw lists must forget the record before the data that ties it to
        // them is dropped.
        partRemoveFromLightSets(this);
        lightRecord.reset();
    }
    if (drawData) {
        for (int32_t view = 0; view < partDRAW_VIEWS; ++view)
            if (drawData->inDrawList[view])
                partRemoveFromDrawLists(this, view);
        drawData.reset();
    }
    ReleaseChildren();
    particles = partPARTICLE_RING{};
    m_listeners.clear();
}

// --- emission state ---------------------------------------------------------------------

void partEMITTER::Start()
{
    // Read before the flags change: an emitter restarted while still emitting keeps interpolating
    // from its last place, and only one that had ceased counts as just started.
    const bool emitted = (flags & partFLAG_EMITTED) != 0;
    flags &= uint16_t(~(partFLAG_PAUSED | partFLAG_JUST_STARTED));
    if (!emitted)
        flags |= partFLAG_JUST_STARTED;
    flags |= partFLAG_ACTIVE | partFLAG_REPOSITION | partFLAG_COLLISIONS;
    emitterTime = 0.0f;
}

void partEMITTER::Stop()
{
    flags &= uint16_t(~partFLAG_ACTIVE);
    // Without this a later start would inherit part of a particle from the previous run.
    emissionRemainder = 0.0f;
}

void partEMITTER::Pause()
{
    Stop();
    flags |= partFLAG_PAUSED;
}

// Unlike Start, this leaves the emitter time alone and asks for no reposition, so the emission
// goes on where it was paused.
void partEMITTER::Resume()
{
    if (!(flags & partFLAG_PAUSED))
        return;
    flags &= uint16_t(~partFLAG_PAUSED);
    flags |= partFLAG_ACTIVE | partFLAG_COLLISIONS;
}

bool partEMITTER::StartGated()
{
    if (desc) {
        // A probability above 1 skips the draw and so takes nothing from the global random
        // sequence. With 0.25, a draw of 0.6 refuses the start and 0.2 lets it through.
        if (desc->probability <= 1.0f && m3dGlobalRand().NextFloat() > desc->probability)
            return false;
        if (desc->maxTotalNoStart > 0 && sfxGetEmitterTable().GetMaxDrawn() > desc->maxTotalNoStart)
            return false;
    }
    if (filterIndex != -1)
        ApplyDensityRule();
    Start();
    return true;
}

void partEMITTER::ApplyDensityRule()
{
    if (filterIndex == -1 || !attachment)
        return;
    // The attachment's matrix is used because this emitter may not have been placed yet:
    // StartGated comes here before Start.
    const m3dV here = EmitterTranslation(attachment->GetWorld());
    const sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    for (int slot = 0; slot < sfxEMITTER_SLOTS; ++slot) {
        const partEMITTER* other = table.Get(slot);
        if (!other || other == this || other->filterIndex != filterIndex)
            continue;
        m3dV there;
        bool active = false;
        // Another record's live fields may be changing on a worker thread, so only its settled
        // snapshot is read.
        other->ReadSettled(there, active);
        // Compares squares: anything nearer than 10 units has a squared distance below 100. One
        // such neighbour is enough, and more do not thin the emission further.
        if (active && (there - here).LengthSq() < partDENSITY_RADIUS * partDENSITY_RADIUS) {
            densityScale = partDENSITY_THINNED;
            return;
        }
    }
}

// --- placement --------------------------------------------------------------------------

void partEMITTER::SetPlacement(const m3dV* newPosition, const m3dV* newDirection, const m3dV* newVelocity)
{
    if (newPosition) {
        // Must be taken before the position is overwritten. The flags are only raised here, never
        // cleared, so several small calls cannot hide an earlier move.
        const m3dV step = *newPosition - position;
        if (std::fabs(step.x) >= kEmitterMoveStep || std::fabs(step.y) >= kEmitterMoveStep ||
            std::fabs(step.z) >= kEmitterMoveStep)
            flags |= partFLAG_MOVED;
        // Measures the whole step and not each axis: a step of (0.15, 0.15, 0) has a squared
        // length of 0.045 and counts as far.
        if (step.LengthSq() > kEmitterFarStepSq)
            flags2 |= partFLAG2_MOVED_FAR;
        position = *newPosition;
    }
    if (newDirection)
        direction = UnitOrUpDirection(*newDirection);
    if (newVelocity)
        velocity = *newVelocity;
}

// The stored position is in the local frame; outside local space the local matrix keeps its
// initial identity unless something else sets it, and the position is then already in world space.
m3dV partEMITTER::GetWorldPosition() const
{
    m3dV world = position;
    localMatrix.TransformPoint(world);
    return world;
}

m3dV partEMITTER::GetWorldDirection() const
{
    m3dV world = direction;
    localMatrix.RotateVector(world);
    return world;
}

void partEMITTER::SetEmitterMatrix(const m3dMATR& matrix)
{
    emitterMatrix = matrix;
    drawMatrix = partIDENTITY;
    const m3dV scaleCS = desc ? desc->scaleCS : m3dV{1.0f, 1.0f, 1.0f};
    if (flags2 & partFLAG2_LOCAL_SPACE) {
        EmitterScaleColumns(drawMatrix, scaleCS);
        return;
    }
    // The product inverse, scale, matrix carries a vector into the emitter's axes, scales it there
    // and carries it back. With a scale of (1, 1, 1) the two matrices cancel and the draw matrix
    // is the identity, up to rounding.
    m3dMATR inverse;
    if (!matrix.Invert(inverse))
        inverse = partIDENTITY;
    EmitterScaleColumns(inverse, scaleCS);
    m3dMATR::Mul(inverse, matrix, drawMatrix);
}

bool partEMITTER::SetPlane(int32_t index, const partPLANE& plane, int32_t count)
{
    // A refused index leaves the plane count as it was too; an accepted one also sets the count,
    // held to 0 to 4.
    if (index < 0 || index >= partMAX_PLANES)
        return false;
    planes[index] = plane;
    planeCount = std::clamp(count, 0, partMAX_PLANES);
    return true;
}

void partEMITTER::SettlePosition() { m_settled.Publish(GetWorldPosition(), (flags & partFLAG_ACTIVE) != 0); }

// --- emission surface -------------------------------------------------------------------

bool partEMITTER::BuildSurface(m3dOBJECT* object)
{
    if (!object)
        return false;
    const objINSTANCE* instance = attachment ? attachment->instance : nullptr;
    // A disabled or hidden instance keeps the surface it had, which counts as success. A requested
    // reposition overrides this, so that a start always gets fresh triangles.
    if (!(flags & partFLAG_REPOSITION) && instance && (instance->GetFlags() & (objINST_DISABLED | objINST_HIDDEN)) != 0)
        return true;
    // On a reposition the old triangles belong to another place. Each previous triangle is then
    // set equal to the new one, so nothing is spread between the two places.
    const bool keepPrevious = !(flags & partFLAG_REPOSITION);
    m3dV centre;
    object->GetCenter(centre);
    const bool local = (flags2 & partFLAG2_LOCAL_SPACE) && localFrame;
    m3dMATR toLocal = partIDENTITY;
    if (local) {
        // The local matrix must be current before it is inverted, since both the centre and the
        // vertices go through the inverse.
        localMatrix = EmitterUnscaledWorld(localFrame);
        if (!localMatrix.Invert(toLocal))
            toLocal = partIDENTITY;
        toLocal.TransformPoint(centre);
    }
    SetPlacement(&centre, nullptr, nullptr);
    surfaceArea = 0.0f;
    const int32_t count = object->faceCount;
    const m3dMATR& world = object->GetWorld();
    for (int32_t i = 0; i < count; ++i) {
        partTRIANGLE triangle;
        for (int corner = 0; corner < 3; ++corner) {
            m3dV vertex{0.0f, 0.0f, 0.0f};
            object->GetVertex(object->GetFaceVertexIndex(i, corner), vertex);
            // Vertices go from object space to world and then, in local space, to the frame with
            // its scale removed; the object's own scale therefore stays in the triangles.
            world.TransformPoint(vertex);
            if (local)
                toLocal.TransformPoint(vertex);
            triangle.v[corner] = vertex;
        }
        const float area = m3dV::Cross(triangle.v[1] - triangle.v[0], triangle.v[2] - triangle.v[0]).Length() * 0.5f;
        if (area < kEmitterDegenerateArea) {
            triangle.v[1].x -= kEmitterDegenerateNudge;
            triangle.v[2].x -= kEmitterDegenerateNudge;
        }
        // Adds the area measured before the nudge; RebuildDistribution later replaces the sum with
        // one taken from the stored triangles.
        surfaceArea += area;
        if (!SetSurfaceTriangle(count, i, triangle, keepPrevious))
            return false;
    }
    // With no faces the loop never reaches SetSurfaceTriangle, so an earlier surface has to be
    // dropped here.
    if (count == 0)
        ClearSurface();
    flags |= partFLAG_SURFACE_BUILT;
    return true;
}

bool partEMITTER::SetSurfaceTriangle(int32_t count, int32_t index, const partTRIANGLE& triangle, bool keepPrevious)
{
    // A changed count discards all arrays before the limit is checked, so a refusal leaves an
    // empty surface. Calls with the same count reuse the arrays.
    if (count != surfaceCount) {
        ClearSurface();
        if (count <= 0 || count > partMAX_SURFACE_TRIANGLES) {
            osErrorOutput("part: %s: no emission surface: %d triangles cannot be stored (at most %d)",
                          name.IsEmpty() ? "?" : name.GetStr(), int(count), int(partMAX_SURFACE_TRIANGLES));
            return false;
        }
        surface.reset(new partTRIANGLE[size_t(count)]);
        previousSurface.reset(new partTRIANGLE[size_t(count)]);
        surfaceNormals.reset(new m3dV[size_t(count)]);
        surfaceDistribution.reset(new float[size_t(count) + 1]());
        surfaceCount = count;
        // The new arrays hold no earlier triangle to keep.
        keepPrevious = false;
    }
    if (index < 0 || index >= surfaceCount)
        return false;
    // Has to precede the next assignment, which overwrites the triangle being saved.
    previousSurface[size_t(index)] = keepPrevious ? surface[size_t(index)] : triangle;
    surface[size_t(index)] = triangle;
    surfaceNormals[size_t(index)] =
        UnitOrUpDirection(m3dV::Cross(triangle.v[1] - triangle.v[0], triangle.v[2] - triangle.v[0]));
    // Areas may have changed, so the cumulative keys no longer match until RebuildDistribution
    // runs.
    flags |= partFLAG_SURFACE_CHANGED;
    return true;
}

void partEMITTER::ClearSurface()
{
    surfaceCount = 0;
    surfaceArea = 0.0f;
    surface.reset();
    previousSurface.reset();
    surfaceNormals.reset();
    surfaceDistribution.reset();
}

void partEMITTER::RebuildDistribution()
{
    if (surfaceCount <= 0 || !surfaceDistribution)
        return;
    float* keys = surfaceDistribution.get();
    keys[0] = 0.0f;
    for (int32_t i = 0; i < surfaceCount; ++i) {
        const partTRIANGLE& t = surface[size_t(i)];
        // Each key is the running area up to and including triangle i. Areas 1 and 3 give 0, 1, 4,
        // which become 0, 0.25, 1 below, so a uniform number picks the second triangle three times
        // in four.
        keys[i + 1] = keys[i] + m3dV::Cross(t.v[1] - t.v[0], t.v[2] - t.v[0]).Length() * 0.5f;
    }
    const float total = keys[surfaceCount];
    if (total > 0.0f)
        for (int32_t i = 1; i < surfaceCount; ++i)
            keys[i] /= total;
    // Set outright and not divided, so rounding cannot leave the last key short of 1. When the
    // total area is 0 the other keys stay 0 and the whole range falls to the last triangle.
    keys[surfaceCount] = 1.0f;
    surfaceArea = total;
    flags &= uint16_t(~partFLAG_SURFACE_CHANGED);
}

// --- colour -----------------------------------------------------------------------------

void partEMITTER::ComputeColorScale()
{
    float brightest = 0.0f;
    if (desc && desc->color.spline) {
        // The curve is not searched for its peak; it is taken to reach 255, so the tint alone
        // decides the scale.
        brightest = std::max({tint[0], tint[1], tint[2]}) * 255.0f;
    } else {
        const float* value = desc ? desc->color.value : nullptr;
        const float* spread = desc ? desc->color.disp : nullptr;
        // Value plus spread is the most a channel can draw: tint 1, value 100 and spread 27.5 give
        // 127.5, a scale of 0.5. Without a description full white is assumed.
        for (int c = 0; c < 3; ++c)
            brightest = std::max(brightest, tint[c] * (value ? value[c] + spread[c] : 255.0f));
    }
    colorScale = brightest * (1.0f / 255.0f);
    if (colorScale < kEmitterNoColorScale)
        colorScale = 1.0f;
}

// --- children ---------------------------------------------------------------------------

bool partEMITTER::AttachChild(partEMITTER* child, partCHILD_KIND kind, int32_t count)
{
    // A record linked to itself would hold a reference that keeps it alive.
    if (!child || child == this)
        return false;
    switch (kind) {
    case partCHILD_FLIGHT:
        if (flightChildren.size() >= size_t(partMAX_CHILDREN))
            return false;
        flightChildren.push_back(child);
        break;
    case partCHILD_COLLISION:
    case partCHILD_DEATH:
        if (eventChildren.size() >= size_t(partMAX_CHILDREN))
            return false;
        // Written before the push, while size() is still the index the child will get. Collision
        // and death children share this list, and the limit above keeps the index within 0 to 3.
        eventChildParts[eventChildren.size()] = count;
        eventChildren.push_back(child);
        if (kind == partCHILD_DEATH)
            child->flags2 |= partFLAG2_DEATH_CHILD;
        break;
    case partCHILD_LINKED:
        if (linked)
            linked->Release();
        linked = child;
        break;
    default: return false;
    }
    // Reached only when the child was stored, so a refused child gains neither a reference nor a
    // flag.
    child->AddRef();
    flags2 |= partFLAG2_HAS_CHILDREN;
    child->flags2 |= partFLAG2_HAS_CHILDREN | partFLAG2_CHILD;
    return true;
}

void partEMITTER::ReleaseChildren()
{
    // The lists are emptied before any reference drops: a release that
    // ends a child may come back here through a loop of links.
    partEMITTER* oldLinked = linked;
    linked = nullptr;
    std::vector<partEMITTER*> dropped;
    // Each pointer now sits in this local list alone, so a nested call finds nothing left to
    // release and no reference drops twice.
    dropped.swap(eventChildren);
    dropped.insert(dropped.end(), flightChildren.begin(), flightChildren.end());
    flightChildren.clear();
    if (oldLinked)
        oldLinked->Release();
    for (partEMITTER* child : dropped)
        child->Release();
}

// --- attachment -------------------------------------------------------------------------

m3dV partEMITTER::AttachmentAxis() const
{
    const int axis = desc ? int(desc->dir) : int(partDIR_Z_PLUS);
    // Directions come in pairs, plus then minus, for each axis: 0 is row 0 positive, 1 is row 0
    // negative and 5 is row 2 negative.
    const int row = axis / 2;
    const float sign = (axis % 2) ? -1.0f : 1.0f;
    m3dV v{0.0f, 0.0f, 0.0f};
    if (flags2 & partFLAG2_LOCAL_SPACE) {
        m3dAxis(v, row) = sign;
        return v;
    }
    // The attachment must exist here, which Follow checks. The row may carry the object's scale;
    // SetPlacement normalises it.
    v = EmitterRow(attachment->GetWorld(), row);
    return m3dV{v.x * sign, v.y * sign, v.z * sign};
}

void partEMITTER::PlaceAtAttachment()
{
    // BuildSurface sets the position itself, from the object's centre.
    if (desc && (desc->flags & partDESC_AREA_EMISSION)) {
        BuildSurface(attachment);
        return;
    }
    m3dV at;
    if (desc && (desc->flags & partDESC_USE_OBJ_CENTER))
        attachment->GetCenter(at);
    else
        at = EmitterTranslation(attachment->GetWorld());
    if ((flags2 & partFLAG2_LOCAL_SPACE) && localFrame && attachment != localFrame) {
        // Relies on the caller having refreshed the local matrix. If it has no inverse, the point
        // stays in world space.
        m3dMATR inverse;
        if (localMatrix.Invert(inverse))
            inverse.TransformPoint(at);
    }
    SetPlacement(&at, nullptr, nullptr);
}

void partEMITTER::Reposition()
{
    // Set even when the checks below end the call, so the update still treats the record as
    // repositioned.
    flags |= partFLAG_POSITIONED;
    flags2 |= partFLAG2_MOVED_FAR;
    if (!attachment || !desc || !(desc->flags & partDESC_STARTABLE))
        return;
    if (attachment->instance)
        attachment->GetWorldMatrix(nullptr, nullptr);
    if ((flags2 & partFLAG2_LOCAL_SPACE) && localFrame)
        localMatrix = EmitterUnscaledWorld(localFrame);
    PlaceAtAttachment();
    if (desc->flags & partDESC_USE_SCALE_CS) {
        // Uses the same row and sign coding as AttachmentAxis, but reads the world row in local
        // space as well.
        m3dV axis = EmitterRow(attachment->GetWorld(), desc->dir / 2);
        if (desc->dir % 2)
            axis = m3dV{-axis.x, -axis.y, -axis.z};
        axis.NormalizeOrUp();
        m3dMATR look;
        look.SetHeadingDir(m3dV{0.0f, 0.0f, 0.0f}, axis);
        SetEmitterMatrix(look);
    }
}

void partEMITTER::Follow()
{
    if (!attachment)
        return;
    // Comes before the placement, which uses this matrix to bring the attachment point into the
    // local frame.
    if ((flags2 & partFLAG2_LOCAL_SPACE) && localFrame)
        localMatrix = EmitterUnscaledWorld(localFrame);
    if (desc && (desc->flags & partDESC_UPDATE_POS)) {
        if (attachment->instance)
            attachment->GetWorldMatrix(nullptr, nullptr);
        PlaceAtAttachment();
    }
    if (desc && (desc->flags & partDESC_UPDATE_DIR)) {
        const m3dV axis = AttachmentAxis();
        SetPlacement(nullptr, &axis, nullptr);
    }
}

void partEMITTER::AddListener(partLISTENER* listener)
{
    // Ignoring null and repeats means one RemoveListener call is enough to undo any number of
    // adds. The pointers are not owned.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void partEMITTER::RemoveListener(partLISTENER* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool partEMITTER::IsDrawSuppressed() const
{
    const objINSTANCE* instance = attachment ? attachment->instance : nullptr;
    // Without an instance there is nothing to take visibility from, so the record is not drawn.
    if (!instance || (instance->GetFlags() & objINST_DISABLED))
        return true;
    if (!desc || !(desc->flags & partDESC_USE_INST_VISIBILITY))
        return false;
    if (instance->GetFlags() & objINST_VIEW_HIDDEN)
        return true;
    // This local hides the record's own flags2; the bits tested are the instance's. Being out of
    // the render set counts only once a view set has been worked out for it.
    const uint32_t flags2 = instance->GetFlags2();
    return (flags2 & objINST2_VIEW_SET) && !(flags2 & objINST2_IN_RENDER_SET);
}
