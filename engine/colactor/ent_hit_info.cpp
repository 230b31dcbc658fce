/*
 * Turns collision results into hit records and back, and packs the records into a bit stream.
 * SetFromResult and Set clear the record, then fill names and entity through FillFromInstance; the
 * kind flags set there decide how the two indices are read later, both by the getters and by
 * ToResultOfKinds. For the network, PrepareSend must run before Write, and Resolve after a
 * successful Read. Write and Read must keep the same field order and widths, and both ends need
 * the same world box.
 */
#include "engine/colactor/ent_hit_info.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

// The ranges of the wire form.
constexpr float kMaxDistance = 100.0f;
constexpr float kDefaultWorldHalf = 1000.0f;
constexpr uint32_t kIndex1None = 0xFFFF;
constexpr uint32_t kIndex2None = 255;
constexpr int32_t kIndex1Max = 0xFFFE;
constexpr int32_t kIndex2Max = 254;

// Exchanges the two low bytes and drops the rest: 0x1234 becomes 0x3412. Applying it twice
// restores the value, so writer and reader share it.
uint32_t Swap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }

void Write16(ds::BIT_STREAM& stream, uint32_t value)
{
    value &= 0xFFFF;
    stream.Write(stream.GetByteSwap() ? Swap16(value) : value, 16);
}

bool Read16(ds::BIT_STREAM& stream, uint32_t& out)
{
    if (!stream.Read(out, 16))
        return false;
    if (stream.GetByteSwap())
        out = Swap16(out);
    return true;
}

// The class name the instance was made for: its entity's class.
dsSTRING ClassNameOf(const objINSTANCE* instance)
{
    // Any missing link, from entity to class description to its entry, ends in an empty name. The
    // instance itself must not be null.
    const entENTITY* entity = instance->GetEntity();
    const iactor* desc = entity ? entity->GetClassDesc() : nullptr;
    return desc && desc->GetEntry() ? desc->GetEntry()->name : dsSTRING();
}

}   // namespace

// Points are quantised against this box on both ends. If sender and receiver get different boxes,
// the same bits decode to different points.
void entWorldBox(m3dBOX& out)
{
    const objSCENE* scene = objGetScene();
    if (const m3dBOX* bounds = scene ? scene->GetBounds() : nullptr) {
        out = *bounds;
        return;
    }
    out.min = {-kDefaultWorldHalf, -kDefaultWorldHalf, -kDefaultWorldHalf};
    out.max = {kDefaultWorldHalf, kDefaultWorldHalf, kDefaultWorldHalf};
}

// --- filling ---------------------------------------------------------------------------------

void entHIT_INFO::ClearNames()
{
    m_instanceName = dsSTRING();
    m_templateName = dsSTRING();
    m_className = dsSTRING();
}

// Only adds to the record: without an instance it returns with names, flags and entity as they
// were. Callers therefore set m_instance first and clear beforehand.
void entHIT_INFO::FillFromInstance()
{
    if (!m_instance)
        return;
    m_instanceName = m_instance->GetName();
    m_templateName = m_instance->GetTemplateName();
    m_className = ClassNameOf(m_instance);
    entENTITY* entity = m_instance->GetEntity();
    // An instance that is not its entity's own still gives its names, but no entity reference, so
    // the record's liveness does not depend on that entity.
    if (entity && entity->GetInstance() == m_instance) {
        m_flags |= entHIT_HAS_ENTITY;
        m_entity.Set(entity);
    }
}

void entHIT_INFO::SetFromResult(const cdtRESULT& result)
{
    // The flags below are OR-ed in, so bits of an earlier hit would survive without this.
    Clear();
    if (!result.IsHit())
        return;
    m_instance = result.instance;
    FillFromInstance();
    m_flags |= entHIT_VALID;
    const uint32_t kinds = result.flags;
    if (kinds & cdtKIND_FACE)
        m_flags |= entHIT_FACE;
    if (kinds & cdtKIND_PRIM_LOCAL)
        m_flags |= entHIT_PART;
    if (kinds & cdtKIND_PRIMITIVE)
        m_flags |= entHIT_SUB_PART;
    if (kinds & cdtKIND_PRIM_FACE)
        m_flags |= entHIT_SUB_PART_FACE;
    m_object = result.GetObject();
    m_distance = result.dist;
    m_point = result.point;
    // Index 1 has room for one meaning, so the kinds are tried in order: face, part, sub-part. A
    // hit on face 12 of primitive 3 stores 3 in index 1 and 12 in index 2; GetSubPartIndex then
    // answers 3 and GetFaceIndex 12.
    if (m_flags & entHIT_FACE) {
        m_index1 = result.face;
    } else if (m_flags & entHIT_PART) {
        m_index1 = result.GetBoneIndex();
    } else if (m_flags & entHIT_SUB_PART) {
        m_index1 = result.GetPrimitiveIndex();
        if (m_flags & entHIT_SUB_PART_FACE)
            m_index2 = result.face;
    }
}

// Distance stays 0 and both indices -1 from Clear; SetPart can add a part afterwards.
void entHIT_INFO::Set(const m3dV& hitPoint, objINSTANCE* hitInstance, m3dOBJECT* hitObject)
{
    Clear();
    m_flags |= entHIT_VALID;
    m_point = hitPoint;
    m_instance = hitInstance;
    FillFromInstance();
    m_object = hitObject;
}

// --- queries -------------------------------------------------------------------------------------

bool entHIT_INFO::IsEntityLive() const
{
    const entENTITY* entity = m_entity.Get();
    return entity && !(entity->GetFlags() & iaFLAG_DEAD);
}

bool entHIT_INFO::IsUsable() const
{
    if (!IsLive())
        return false;
    const entENTITY* entity = (m_flags & entHIT_HAS_ENTITY) ? m_entity.Get() : nullptr;
    return !entity || !(entity->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED));
}

// Unlike IsReferencedEntityDead, this also counts an entity that no longer exists: the flag
// remembers that there was one after the weak reference has gone null. A hit without an entity is
// never stale.
bool entHIT_INFO::IsStale() const
{
    if (!(m_flags & entHIT_HAS_ENTITY))
        return false;
    const entENTITY* entity = m_entity.Get();
    return !entity || (entity->GetFlags() & iaFLAG_DEAD);
}

bool entHIT_INFO::IsReferencedEntityDead() const
{
    const entENTITY* entity = m_entity.Get();
    return entity && (entity->GetFlags() & iaFLAG_DEAD);
}

entENTITY* entHIT_INFO::GetEntity() const { return IsLive() ? m_entity.Get() : nullptr; }

int32_t entHIT_INFO::GetFaceIndex() const
{
    if (!IsLive())
        return -1;
    if (m_flags & entHIT_FACE)
        return m_index1;
    if (m_flags & entHIT_SUB_PART_FACE)
        return m_index2;
    return -1;
}

int32_t entHIT_INFO::GetPartIndex() const { return IsLive() && (m_flags & entHIT_PART) ? m_index1 : -1; }

int32_t entHIT_INFO::GetSubPartIndex() const { return IsLive() && (m_flags & entHIT_SUB_PART) ? m_index1 : -1; }

void entHIT_INFO::ToResultOfKinds(cdtRESULT& out) const
{
    if (!IsLive()) {
        out.Clear();
        return;
    }
    // For hits that name no part of their own, the node's index serves as the part; 0 without a
    // node.
    const int32_t objectIndex = m_object ? m_object->nodeIndex : 0;
    int32_t part = objectIndex;
    int32_t face = m_index1;
    uint32_t flags;
    if (m_flags & entHIT_PART) {
        part = m_index1;
        flags = cdtHIT | cdtKIND_PRIM_LOCAL;
    } else if (m_flags & entHIT_SUB_PART_FACE) {
        // Tested before the plain sub-part, because SetFromResult sets both bits for such a hit;
        // the other order would lose the face index.
        part = m_index1;
        face = m_index2;
        flags = cdtHIT | cdtKIND_PRIMITIVE | cdtKIND_PRIM_FACE;
    } else if (m_flags & entHIT_SUB_PART) {
        part = m_index1;
        flags = cdtHIT | cdtKIND_PRIMITIVE;
    } else {
        flags = cdtHIT | ((m_flags & entHIT_FACE) ? cdtKIND_FACE : cdtKIND_OBJECT);
    }
    out.Set(m_instance, part, m_distance, m_point, face, flags);
}

// --- network form ----------------------------------------------------------------------------------

void entHIT_INFO::PrepareSend()
{
    // GetEntity answers null for a record that is not live, so a dead entity is sent as no entity.
    entENTITY* entity = GetEntity();
    m_netId = entity && (m_flags & entHIT_HAS_ENTITY) ? mpGetEntityNetId(entity) : mpENTITY_ID_NONE;
    m_objectIndex = m_object ? m_object->nodeIndex : int16_t(-1);
}

void entHIT_INFO::Write(ds::BIT_STREAM& stream) const
{
    m3dBOX world;
    entWorldBox(world);
    stream.WriteRangedVector(m_point, world);
    stream.WriteQuantized(m_distance, 0.0f, kMaxDistance);
    stream.Write(m_flags & entHIT_WIRE_FLAGS, 6);
    // An index its field cannot hold goes out as none, not wrapped.
    Write16(stream, m_index1 >= 0 && m_index1 <= kIndex1Max ? uint32_t(m_index1) : kIndex1None);
    mpWriteEntityId(stream, m_netId);
    // Index 2 goes out only along with an entity id. 254 is the largest value sent; 255 already
    // means none.
    const bool index2Fits = m_netId != mpENTITY_ID_NONE && m_index2 >= 0 && m_index2 <= kIndex2Max;
    stream.Write(index2Fits ? uint32_t(m_index2) : kIndex2None, 8);
    // The cast turns -1 into 0xFFFF, and Read's cast back to int16_t restores -1.
    Write16(stream, uint16_t(m_objectIndex));
}

bool entHIT_INFO::Read(ds::BIT_STREAM& stream)
{
    m3dBOX world;
    entWorldBox(world);
    // Each step runs only if the one before succeeded, so nothing is read after the first failure.
    bool ok = stream.ReadRangedVector(m_point, world);
    ok = ok && stream.ReadQuantized(m_distance, 0.0f, kMaxDistance);
    uint32_t flags = 0;
    ok = ok && stream.Read(flags, 6);
    uint32_t index1 = kIndex1None;
    ok = ok && Read16(stream, index1);
    int32_t netId = mpENTITY_ID_NONE;
    ok = ok && mpReadEntityId(stream, netId);
    uint32_t index2 = kIndex2None;
    ok = ok && stream.Read(index2, 8);
    uint32_t objectIndex = 0xFFFF;
    ok = ok && Read16(stream, objectIndex);
    // Point and distance may already hold stream data here, so the record is cleared. Clear does
    // not touch the network id and object index, hence the two extra resets.
    if (!ok || stream.IsOverflow()) {
        Clear();
        m_netId = mpENTITY_ID_NONE;
        m_objectIndex = -1;
        return false;
    }
    m_flags = flags | entHIT_VALID;
    m_index1 = index1 == kIndex1None ? -1 : int32_t(index1);
    m_netId = netId;
    m_index2 = index2 == kIndex2None ? -1 : int32_t(index2);
    m_objectIndex = int16_t(uint16_t(objectIndex));
    return true;
}

// Depends on the id and object index that Read stored, and looks the entity up first because the
// meaning of the object index hangs on it.
void entHIT_INFO::Resolve()
{
    entENTITY* entity = nullptr;
    if (m_netId != mpENTITY_ID_NONE) {
        const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(m_netId);
        entity = record ? record->entity : nullptr;
    }
    if (entity) {
        m_entity.Set(entity);
        m_instance = entity->GetInstance();
        m_flags |= entHIT_HAS_ENTITY;
    } else {
        // No entity of that id here (or none sent): nothing to name it by.
        m_entity.Release();
        m_instance = nullptr;
        // The flag with an empty reference makes the record not live, so a hit on an entity
        // unknown here is not taken for a hit on the static world.
        if (m_netId != mpENTITY_ID_NONE)
            m_flags |= entHIT_HAS_ENTITY;
    }
    m_object = nullptr;
    if (m_objectIndex >= 0) {
        // The index counts within the instance's nodes, or within the scene's static objects when
        // no entity id was sent. With an id that was not found the node stays null; the index
        // would otherwise pick an unrelated static object.
        if (m_instance) {
            m_object = m_instance->GetObject(m_objectIndex);
        } else if (m_netId == mpENTITY_ID_NONE) {
            const objSCENE* scene = objGetScene();
            if (scene && m_objectIndex < scene->staticObjects.Count())
                m_object = scene->staticObjects[m_objectIndex];
        }
    }
}
