// entHIT_INFO: the game's record of what a ray, a sweep or an attack hit.
//
// It turns a collision result (cdtRESULT) into a record that names the hit
// by text (instance, template and class name), keeps the hit entity only
// through a weak reference, can travel over the network and can be turned
// back into a collision result.
//
// Every query first decides whether the hit is live: the record is valid
// and, when it has an entity, that entity still exists and is not dead
// (managed-object bit iaFLAG_DEAD). A record whose entity ended answers
// null and -1 where it would name the entity, its instance, node or
// indices, but still gives its distance and point. The instance and node
// pointers are not counted: they are only answered while the record is
// live.
//
// Wire form (Write after PrepareSend; Read, then Resolve):
//   point        3 x 16 bits, each axis clamped to the world box (entWorldBox)
//                and quantised over it;
//   distance     16 bits quantised over 0..100 (larger values clamp);
//   flags        6 bits;
//   index 1      16 bits unsigned; 0xFFFF is none;
//   network id   the entity-id form (mpWriteEntityId);
//   index 2      8 bits; 255 is none (always none without an entity);
//   object index 16 bits signed; -1 is none.
// Indices that do not fit their field (index 1 outside 0..65534, index 2
// outside 0..254) go out as none rather than wrapped. On a byte-swapping
// stream the 16-bit fields are swapped. A stream that ends early fails the
// read, leaves the record cleared and never reads past its end.
//
// Main thread, like the entities it references.
#pragma once

#include <cstdint>

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class m3dOBJECT;
class objINSTANCE;

// Flag bits of the record.
enum : uint32_t {
    entHIT_VALID = 0x1,            // the record holds a hit
    entHIT_HAS_ENTITY = 0x2,       // the entity reference was set
    entHIT_FACE = 0x4,             // index 1 is a face index
    entHIT_PART = 0x8,             // index 1 is a part index
    entHIT_SUB_PART = 0x10,        // index 1 is a sub-part index
    entHIT_SUB_PART_FACE = 0x20,   // index 2 is a face of the sub-part
    entHIT_WIRE_FLAGS = 0x3F,
};

// The scene's level bounds, or the box from (-1000, -1000, -1000) to
// (1000, 1000, 1000) without a scene or bounds.
void entWorldBox(m3dBOX& out);

class entHIT_INFO {
public:
    // Empty names, then Clear.
    entHIT_INFO() = default;
    // Empty names, then SetFromResult.
    explicit entHIT_INFO(const cdtRESULT& result) { SetFromResult(result); }
    // Copies every field, network id and object index included.
    entHIT_INFO(const entHIT_INFO&) = default;
    entHIT_INFO& operator=(const entHIT_INFO&) = default;
    // Moves the names and the entity reference; the source is left valid.
    entHIT_INFO(entHIT_INFO&&) noexcept = default;
    entHIT_INFO& operator=(entHIT_INFO&&) noexcept = default;

    // --- filling --------------------------------------------------------------
    // No hit: flags 0, no entity, instance or node, distance 0, point zero,
    // indices -1. The three names are kept.
    void Clear()
    {
        m_flags = 0;
        m_entity.Release();
        m_instance = nullptr;
        m_object = nullptr;
        m_distance = 0.0f;
        m_point = {0.0f, 0.0f, 0.0f};
        m_index1 = -1;
        m_index2 = -1;
    }
    // What a new record holds: Clear, the names empty, no network id or
    // object index. Names are emptied only when there are some (a record
    // asked again and again keeps its buffers untouched).
    void Reset()
    {
        if (!m_instanceName.IsEmpty() || !m_templateName.IsEmpty() || !m_className.IsEmpty())
            ClearNames();
        Clear();
        m_netId = -1;
        m_objectIndex = -1;
    }
    void SetFromResult(const cdtRESULT& result);
    // A valid hit at the point on the instance's node; names and entity
    // from the instance when there is one.
    void Set(const m3dV& hitPoint, objINSTANCE* hitInstance, m3dOBJECT* hitObject);
    // A valid hit at the point and nothing more.
    void SetPoint(const m3dV& hitPoint)
    {
        Clear();
        m_flags = entHIT_VALID;
        m_point = hitPoint;
    }
    // Marks the hit a part hit of that part (index 1, flag entHIT_PART).
    void SetPart(int32_t part)
    {
        m_flags |= entHIT_PART;
        m_index1 = part;
    }
    // The hit object alone (the point and the rest kept): a record with an
    // object is valid; a null object leaves it naming none. The record never
    // changes the object it names.
    void SetHitObject(const m3dOBJECT* hitObject)
    {
        m_object = const_cast<m3dOBJECT*>(hitObject);
        if (hitObject)
            m_flags |= entHIT_VALID;
    }
    // Replaces the point only.
    void CopyPoint(const m3dV& hitPoint) { m_point = hitPoint; }
    // The names from the instance; the entity (flag entHIT_HAS_ENTITY) when
    // the instance is its entity's own.
    void FillFromInstance();

    // --- queries ----------------------------------------------------------------
    bool IsValid() const { return IsLive(); }
    // Live, and its entity (when it has one) is not being destroyed: its
    // termination neither delivered nor queued.
    bool IsUsable() const;
    // Had an entity that has since ended or died.
    bool IsStale() const;
    // A referenced entity exists and is dead.
    bool IsEntityDead() const { return !m_entity.IsNull() && IsReferencedEntityDead(); }
    entENTITY* GetEntity() const;
    objINSTANCE* GetInstance() const { return IsLive() ? m_instance : nullptr; }
    m3dOBJECT* GetObject() const { return IsLive() ? m_object : nullptr; }
    float GetDistance() const { return m_distance; }
    const m3dV* GetPoint() const { return &m_point; }
    // Index 1 for a face hit, else index 2 for a face of a sub-part; -1.
    int32_t GetFaceIndex() const;
    int32_t GetPartIndex() const;
    int32_t GetSubPartIndex() const;
    bool IsFaceHit() const { return (m_flags & entHIT_FACE) != 0; }
    bool IsPartHit() const { return (m_flags & entHIT_PART) != 0; }
    bool IsSubPartHit() const { return (m_flags & entHIT_SUB_PART) != 0; }
    bool IsSubPartFaceHit() const { return (m_flags & entHIT_SUB_PART_FACE) != 0; }
    // The collision result the record stands for (cleared when not live).
    // A bare point (valid, nothing else: a shot's aim) is written here.
    void ToResult(cdtRESULT& out) const
    {
        if (m_flags != entHIT_VALID || m_object) {
            ToResultOfKinds(out);
            return;
        }
        out.marks = 0;
        out.instance = m_instance;
        out.index = 0;
        out.face = m_index1;
        out.point = m_point;
        out.dist = m_distance;
        out.flags = cdtHIT | cdtKIND_OBJECT;
    }

    // --- network form -------------------------------------------------------------
    // Fills the network id (of a live entity, else -1) and the object index.
    void PrepareSend();
    void Write(ds::BIT_STREAM& stream) const;
    // False, and the record cleared, when the stream ends early.
    bool Read(ds::BIT_STREAM& stream);
    // Entity, instance and node from the network id and object index read.
    void Resolve();

    // --- fields ---------------------------------------------------------------------
    uint32_t GetFlags() const { return m_flags; }
    const dsSTRING& GetInstanceName() const { return m_instanceName; }
    const dsSTRING& GetTemplateName() const { return m_templateName; }
    const dsSTRING& GetClassName() const { return m_className; }
    int32_t GetIndex1() const { return m_index1; }
    int32_t GetIndex2() const { return m_index2; }
    int32_t GetNetId() const { return m_netId; }
    int16_t GetObjectIndex() const { return m_objectIndex; }
    void SetIndices(int32_t index1, int32_t index2)
    {
        m_index1 = index1;
        m_index2 = index2;
    }

private:
    // Valid, and its entity (when it has one) exists and is not dead.
    bool IsLive() const { return (m_flags & entHIT_VALID) && (!(m_flags & entHIT_HAS_ENTITY) || IsEntityLive()); }
    bool IsEntityLive() const;
    bool IsReferencedEntityDead() const;
    void ClearNames();
    // ToResult of any record: the road of one with an entity, an object or
    // hit kinds, or one that is not live.
    void ToResultOfKinds(cdtRESULT& out) const;

    dsSTRING m_instanceName;
    dsSTRING m_templateName;
    dsSTRING m_className;
    uint32_t m_flags = 0;
    dsWEAK_REF<entENTITY> m_entity;
    objINSTANCE* m_instance = nullptr;
    m3dOBJECT* m_object = nullptr;
    m3dV m_point{0.0f, 0.0f, 0.0f};
    float m_distance = 0.0f;
    int32_t m_index1 = -1;
    int32_t m_index2 = -1;
    int32_t m_netId = -1;
    int16_t m_objectIndex = -1;
};
