// cdtSHARED_GEOM: the collision side's shared geometry object, made from a
// scene object and shared (reference counted) by every node whose geometry
// record holds it. The render driver marks it active once per frame and
// moves it to its object's world centre; its per-frame list is emptied when
// the scene's frame ends. The object it was made from is only remembered.
//
// cdtSHARED_GEOM_HOLDER is the slot of a geometry record (or of an
// instance's template data) that holds one reference.
//
// Lives in engine_colgeom, below the object library, so that the object
// library's records can hold it.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;

// A growable buffer of words filled during a frame; Free empties it and
// gives its storage back.
struct cdtFRAME_LIST {
    dsVECTOR<uint32_t> words;

    void Append(uint32_t word) { words.Push(word); }
    int32_t Count() const { return words.Count(); }
    int32_t Capacity() const { return words.Capacity(); }
    void Free() { words.Destroy(); }
};

class cdtSHARED_GEOM : public dsREF_COUNT {
public:
    // Made from object (may be null); not active, at the origin, value 0.
    explicit cdtSHARED_GEOM(const m3dOBJECT* object);

    const m3dOBJECT* GetSourceObject() const { return m_object; }

    // Sets or clears the active mark; true when that changed it.
    bool SetActive(bool on);
    bool IsActive() const { return m_active; }
    void SetPosition(const m3dV& position) { m_position = position; }
    const m3dV& GetPosition() const { return m_position; }
    void SetValue(uint32_t value) { m_value = value; }
    uint32_t GetValue() const { return m_value; }

    cdtFRAME_LIST frameList;

private:
    const m3dOBJECT* m_object;
    m3dV m_position = {0.0f, 0.0f, 0.0f};
    uint32_t m_value = 0;
    bool m_active = false;
};

class cdtSHARED_GEOM_HOLDER {
public:
    cdtSHARED_GEOM_HOLDER() = default;
    // A copied holder holds its own reference to the same object.
    cdtSHARED_GEOM_HOLDER(const cdtSHARED_GEOM_HOLDER& other) : m_object(other.m_object)
    {
        if (m_object)
            m_object->AddRef();
    }
    cdtSHARED_GEOM_HOLDER& operator=(const cdtSHARED_GEOM_HOLDER& other)
    {
        Set(other.m_object);
        return *this;
    }
    ~cdtSHARED_GEOM_HOLDER() { dsRelease(m_object); }

    // Takes a reference to object (null empties) and releases the old one.
    void Set(cdtSHARED_GEOM* object);
    bool IsEmpty() const { return m_object == nullptr; }
    // The object without a reference of its own.
    cdtSHARED_GEOM* Get() const { return m_object; }
    // An added reference (the caller releases it), or null.
    cdtSHARED_GEOM* GetSharedObject() const;

private:
    cdtSHARED_GEOM* m_object = nullptr;
};
