/*
 * Moves a point by always sweeping a segment prepared one step earlier. Init and each integrated
 * step end in AfterStep, which advances the velocity and stores the segment from the current
 * position to the predicted end; the next Step casts that segment, places the point where it ends
 * and predicts again. The flag word carries the state between steps: the far probe cast in Init is
 * read in the second Step, and its hit is then held until the point reaches it. Save and Load keep
 * only flags, velocity, position and elapsed time, so Load resets the prepared segment and the
 * held contact.
 */
#include "engine/physactor/phys_point_mover.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/obj_instance.h"

namespace {

// Below this speed a point counts as slow.
constexpr float kSlowSpeed = 0.05f;
// A point slow for longer than this stops.
constexpr float kRestTime = 0.3f;
// Below this magnitude the vertical acceleration counts as none.
constexpr float kNoAcceleration = 1e-6f;
// How far an accepted contact pulls the end back from an instance's
// surface, and from the level's.
constexpr float kPullBackInstance = 0.2f;
constexpr float kPullBackLevel = 0.01f;
// The filter bits AdjustFilter sets and clears.
constexpr uint32_t kHeldContactQueryBit = 0x10;
constexpr uint64_t kClearedTypeBit = 0x2000;

bool IsFiniteFloat(float value) { return std::isfinite(value); }

// Reads `bytes` of a chunk's value; false when the chunk is shorter than
// the value or the file ends first.
bool ReadChunkValue(fioFILE& file, const fioCHUNK& chunk, void* out, int32_t bytes, int32_t elementSize)
{
    // In a file without chunk sizes this test is skipped, and the byte count of the read below is
    // the only check on a short value.
    if (!(file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) && file.GetChunkPayloadSize(&chunk) < bytes)
        return false;
    return file.Read(out, bytes, elementSize) == bytes && !file.HasError();
}

// The output is overwritten before the finite test, so on failure it may hold bad values. Load
// passes locals for that reason and copies them to the mover only at its end.
bool ReadVector(fioFILE& file, const fioCHUNK& chunk, m3dV& out)
{
    float values[3];
    if (!ReadChunkValue(file, chunk, values, int32_t(sizeof(values)), 4))
        return false;
    out = m3dV{values[0], values[1], values[2]};
    return out.IsFinite();
}

void WriteVector(fioFILE& file, uint16_t id, const m3dV& value)
{
    fioCHUNK chunk;
    file.BeginChunk(id, &chunk);
    const float values[3] = {value.x, value.y, value.z};
    file.WriteSwapped(values, int32_t(sizeof(values)), 4);
    file.EndChunk(&chunk);
}

}   // namespace

// An instance without an entity skips both refusals and is judged by the base filter alone. The
// flag test refuses on any shared bit: with mask 0x6, an entity with flags 0x2 is refused, and a
// zero mask refuses none.
bool physPOINT_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (entENTITY* entity = instance ? instance->GetEntity() : nullptr) {
        if (entity->GetEntityFlags() & entityFlagMask)
            return false;
        for (const dsWEAK_REF<entENTITY>& entry : ignored)
            if (entry.Get() == entity)
                return false;
    }
    return cdtFILTER::AcceptInstance(instance);
}

physPOINT_MOVER::physPOINT_MOVER()
{
    m_matrix.SetIdentity();
    m_pathRequest.filter = dsWEAK_REF<cdtFILTER>(&m_filter);
}

physPOINT_MOVER::~physPOINT_MOVER() = default;

// All masks are set afresh, which also undoes what AdjustFilter changed for the previous path. The
// held-contact bit therefore disappears from the filter as soon as the contact is dropped.
cdtFILTER* physPOINT_MOVER::GetFilter()
{
    m_filter.queryFlags = uint32_t(m_queryFlags);
    m_filter.groupMask = uint32_t(m_groupMask);
    m_filter.typeMask = cdtTYPE_MASK_ALL;
    m_filter.ignoredInstance = m_owner ? m_owner->GetInstance() : nullptr;
    return &m_filter;
}

void physPOINT_MOVER::AdjustFilter(cdtFILTER& filter) const
{
    if ((m_flags & physPOINT_STRAIGHT) && (m_flags & physPOINT_HELD_CONTACT))
        filter.queryFlags |= kHeldContactQueryBit;
    filter.typeMask &= ~kClearedTypeBit;
}

// A slot whose entity has gone counts as free. The whole list is searched before the free slot is
// used, because the entity may sit behind it: with slot 0 free and the entity in slot 3, the call
// returns true and adds no second entry.
bool physPOINT_MOVER::AddIgnored(entENTITY* entity)
{
    if (!entity)
        return false;
    dsWEAK_REF<entENTITY>* free = nullptr;
    for (dsWEAK_REF<entENTITY>& entry : m_filter.ignored) {
        if (entry.Get() == entity)
            return true;
        if (!free && !entry.Get())
            free = &entry;
    }
    if (!free)
        return false;
    free->Set(entity);
    return true;
}

// The owner should be set before this call, since the filters of the far probe and of the first
// path both take the owner's instance as the ignored one. The matrix is set before the probe,
// which starts at the position.
bool physPOINT_MOVER::Init(const physPOINT_LAUNCH& launch)
{
    m_flags = launch.flags;
    for (int i = 0; i < 3; ++i)
        m_tuning[i] = launch.tuning[i];
    m_restTime = 0.0f;
    m_elapsed = 0.0f;
    m_velocity = launch.velocity;
    m_acceleration = launch.acceleration;
    SetMatrix(launch.matrix);
    m_extraInt = launch.extraInt;
    m_extraFloat = launch.extraFloat;
    m_lastStepVelocity = m_velocity;
    m_flags |= physPOINT_JUST_INIT;
    for (float& value : m_subclass)
        value = 0.0f;
    // The path filter's values first: the first path below is cast with it.
    m_queryFlags = launch.queryFlags;
    m_filter.entityFlagMask = uint32_t(launch.entityFlagMask);

    if (std::fabs(m_acceleration.y) < kNoAcceleration) {
        m_flags |= physPOINT_STRAIGHT;
        m3dV direction = m_velocity;
        // A point without a direction has nothing ahead to probe.
        if (!(m_flags & physPOINT_NO_INTEGRATE) && direction.Normalize()) {
            m_probeFilter = cdtFILTER(uint32_t(launch.probeFilter), ~0u, cdtTYPE_MASK_ALL,
                                      m_owner ? m_owner->GetInstance() : nullptr);
            m_probeRequest.from = GetPosition();
            m_probeRequest.to = GetPosition() + direction * physPOINT_PROBE_LENGTH;
            m_probeRequest.filter = dsWEAK_REF<cdtFILTER>(&m_probeFilter);
            entNAME_REF_EX answer;
            cdtQUERY_REC::Query(&m_probe, m_probeRequest, 0, answer);
        }
    }
    // The first Step returns without moving, so this segment is swept by the second. With velocity
    // (0, 0, 30), no acceleration and a first step time of 0.033, it is 0.99 long.
    AfterStep(launch.firstStepTime);
    return true;
}

// The segment prepared from the old placement is dropped, otherwise the next step would carry the
// point back to its end. That next step sweeps a segment of no length, so motion resumes one step
// later; the velocity is kept.
void physPOINT_MOVER::SetMatrix(const m3dMATR& matrix)
{
    m_matrix = matrix;
    m_pathRequest.from = GetPosition();
    m_pathRequest.to = GetPosition();
}

// The velocity is advanced first and the new value moves the point: at rest with acceleration y
// -10 and dt 0.1, velocity y becomes -1 and the end lies 0.1 lower. The call changes the mover, so
// an extra call would accelerate the point twice.
void physPOINT_MOVER::Predict(float dt, m3dV& out)
{
    m_velocity = m_velocity + m_acceleration * dt;
    out = GetPosition() + m_velocity * dt;
    m_lastStepVelocity = m_velocity;
}

void physPOINT_MOVER::AfterStep(float dt)
{
    m3dV end;
    Predict(dt, end);
    cdtFILTER* filter = GetFilter();
    AdjustFilter(*filter);
    m_pathRequest.from = GetPosition();
    m_pathRequest.to = end;
    m_pathRequest.filter = dsWEAK_REF<cdtFILTER>(filter);
}

// For a point flying along +z that hit at z 10, the end becomes 9.8 on an instance and 9.99 on the
// level. Without a direction the end stays on the hit.
m3dV physPOINT_MOVER::PullBack(const m3dV& end, const cdtRESULT& hit) const
{
    m3dV direction = m_velocity;
    if (!direction.Normalize())
        return end;
    return end - direction * (hit.GetInstance() ? kPullBackInstance : kPullBackLevel);
}

bool physPOINT_MOVER::AcceptContact(const cdtRESULT& hit) const
{
    (void)hit;
    return false;
}

int32_t physPOINT_MOVER::IsSlow(float dt) const
{
    (void)dt;
    return m_velocity.Length() < kSlowSpeed ? 1 : 0;
}

// The distance moved comes from the stored segment, not from dt, which only serves the prediction
// of the next one.
void physPOINT_MOVER::Integrate(float dt)
{
    const m3dV start = GetPosition();
    m_prevPosition = start;
    m3dV end = m_pathRequest.to;
    cdtRESULT hit;
    hit.Clear();
    if (!(m_flags & physPOINT_NO_SWEEP)) {
        entNAME_REF_EX answer;
        cdtQUERY_REC::RunNow(m_path, m_pathRequest, answer);
        if (answer.result.IsHit()) {
            hit = answer.result;
            // The point ends on the surface whether or not the contact is accepted; acceptance
            // only adds the pull back.
            end = hit.point;
            if (AcceptContact(hit))
                end = PullBack(end, hit);
        }
    }
    // A held contact the step reaches stands for the part of the world the
    // path cast left out.
    if ((m_flags & physPOINT_STRAIGHT) && (m_flags & physPOINT_HELD_CONTACT)) {
        // The nearer of the two hits wins. With the segment ending at distance 5 and the held
        // contact at 3, the held one is taken if the cast hit nothing or hit at 4; a cast hit at 2
        // shortens the reach to 2 and the held contact waits.
        const float reach = (end - start).Length();
        const float held = (m_contact.point - start).Length();
        if (reach >= held && (!hit.IsHit() || held < (hit.point - start).Length())) {
            hit = m_contact;
            end = m_contact.point;
            // A contact that is not accepted stays held. The next step then starts at distance 0
            // from it and ends there again, so the point does not pass through.
            if (AcceptContact(hit)) {
                end = PullBack(end, hit);
                m_flags &= ~physPOINT_HELD_CONTACT;
                m_contact.Clear();
            }
        }
    }
    if (hit.IsHit()) {
        m_stepContact = hit;
        ++m_hitCount;
    }
    SetPosition(end);
    // The position must be set by now, because the next segment starts from it.
    AfterStep(dt);
}

void physPOINT_MOVER::Step(float dt, physPOINT_STEP_RESULT& result)
{
    m_elapsed += dt;
    result.flags = 0;
    result.contact.Clear();
    m_stepContact.Clear();
    // The result was cleared above, so this early return reports neither a contact nor a stop,
    // though the time has been counted.
    if (m_flags & physPOINT_JUST_INIT) {
        m_flags &= ~physPOINT_JUST_INIT;
        m_flags |= physPOINT_PROBE_PENDING;
        return;
    }
    if (m_flags & physPOINT_PROBE_PENDING) {
        m_flags &= ~physPOINT_PROBE_PENDING;
        // Only a live answer: the hit's entity may have gone since.
        if ((m_flags & physPOINT_STRAIGHT) && m_probe.GetStatus() == 1 && m_probe.HasValidHit()) {
            m_flags |= physPOINT_HELD_CONTACT;
            m_contact = m_probe.GetPublished().result;
        }
    }
    if (!(m_flags & physPOINT_STOPPED)) {
        if (!(m_flags & physPOINT_NO_INTEGRATE))
            Integrate(dt);
        result.contact = m_stepContact;
        // The velocity tested is the one already predicted for the next segment, as Integrate ends
        // with a prediction.
        const int32_t slow = IsSlow(dt);
        if (slow) {
            // Slow time has to be unbroken, since a faster step resets it. With steps of 0.125 the
            // sum is 0.125, 0.25, 0.375, and the third slow step stops the point.
            m_restTime += dt;
            if (slow == 2 || m_restTime > kRestTime)
                Stop();
        } else {
            m_restTime = 0.0f;
        }
    }
    // This stands outside the block above so that a stop made by a call to Stop between steps is
    // reported too.
    if ((m_flags & physPOINT_STOPPED) && !(m_flags & physPOINT_STOP_REPORTED)) {
        result.flags |= physPOINT_STEP_STOPPED;
        m_flags |= physPOINT_STOP_REPORTED;
    }
}

// The segment already prepared is left as it is, so the new velocity shows in the motion only
// after the next step has swept it.
void physPOINT_MOVER::SetVelocity(const m3dV& velocity)
{
    if ((m_flags & physPOINT_STRAIGHT) && (m_flags & physPOINT_HELD_CONTACT)) {
        m3dV before = m_velocity;
        m3dV after = velocity;
        // Only direction counts: going from (10, 0, 0) to (5, 0, 0) keeps the held contact, while
        // a turn of more than about 0.08 degrees drops it. A zero velocity on either side counts
        // as a turn.
        const bool turned = !before.Normalize() || !after.Normalize() || 1.0f - m3dV::Dot(before, after) > 1e-6f;
        if (turned)
            m_flags &= ~(physPOINT_STRAIGHT | physPOINT_HELD_CONTACT);
    }
    m_velocity = velocity;
}

void physPOINT_MOVER::BindObject(objINSTANCE* instance)
{
    if (!instance)
        return;
    // The contact would name an instance that is no longer there.
    if ((m_flags & physPOINT_HELD_CONTACT) && m_contact.GetInstance() == instance) {
        m_flags &= ~physPOINT_HELD_CONTACT;
        m_contact.Clear();
    }
    if (entENTITY* entity = instance->GetEntity())
        for (dsWEAK_REF<entENTITY>& entry : m_filter.ignored)
            if (entry.Get() == entity)
                entry.Release();
}

void physPOINT_MOVER::Save(fioFILE* file) const
{
    if (!file)
        return;
    if (m_flags != 0) {
        fioCHUNK chunk;
        file->BeginChunk(physPOINT_CHUNK_FLAGS, &chunk);
        const uint32_t flags = m_flags;
        file->WriteSwapped(&flags, 4, 4);
        file->EndChunk(&chunk);
    }
    const bool accelerated = std::fabs(m_acceleration.x) >= kNoAcceleration ||
                             std::fabs(m_acceleration.y) >= kNoAcceleration ||
                             std::fabs(m_acceleration.z) >= kNoAcceleration;
    // Without this chunk Load keeps the velocity the mover already has, so a point in
    // unaccelerated flight relies on its launch for it.
    if ((m_flags & physPOINT_SAVE_VELOCITY) || accelerated)
        WriteVector(*file, physPOINT_CHUNK_VELOCITY, m_velocity);
    WriteVector(*file, physPOINT_CHUNK_POSITION, GetPosition());
    fioCHUNK chunk;
    file->BeginChunk(physPOINT_CHUNK_ELAPSED, &chunk);
    const float elapsed = m_elapsed;
    file->WriteSwapped(&elapsed, 4, 4);
    file->EndChunk(&chunk);
    file->WriteEndChunk();
}

bool physPOINT_MOVER::Load(fioFILE* file)
{
    if (!file)
        return false;
    // Everything is read before anything changes.
    uint32_t flags = 0;
    // A value whose chunk is absent keeps what the mover has now, except the flags, which become 0
    // because Save leaves them out when they are 0.
    m3dV velocity = m_velocity;
    m3dV position = GetPosition();
    float elapsed = m_elapsed;
    const bool sized = !(file->GetFlags() & fioFLAG_SIZELESS_CHUNKS);
    fioCHUNK chunk;
    while (file->HasMoreChunks(&chunk)) {
        if (sized && (chunk.end < file->GetPosition() || chunk.end > file->GetSize()))
            return false;
        bool ok = true;
        switch (chunk.id) {
        case physPOINT_CHUNK_FLAGS: ok = ReadChunkValue(*file, chunk, &flags, 4, 4); break;
        case physPOINT_CHUNK_VELOCITY: ok = ReadVector(*file, chunk, velocity); break;
        case physPOINT_CHUNK_POSITION: ok = ReadVector(*file, chunk, position); break;
        case physPOINT_CHUNK_ELAPSED:
            ok = ReadChunkValue(*file, chunk, &elapsed, 4, 4) && IsFiniteFloat(elapsed);
            break;
        default:
            // Without sizes an unknown chunk cannot be passed over.
            ok = sized;
            break;
        }
        if (!ok)
            return false;
        file->SkipChunk(&chunk);
    }
    // A record cut off before its end marker is not taken either.
    if (chunk.id != fioCHUNK_END_ID || file->HasError())
        return false;
    // The held contact is not part of the record, so its bit must not come back without it. With
    // the straight bit gone as well, a loaded probe-pending bit leads to no contact.
    m_flags = flags & ~(physPOINT_STRAIGHT | physPOINT_HELD_CONTACT);
    m_velocity = velocity;
    m_elapsed = elapsed;
    SetPosition(position);
    m_pathRequest.from = position;
    m_pathRequest.to = position;
    m_contact.Clear();
    return true;
}
