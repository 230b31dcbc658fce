// sndSOUND_DESC: the description of one sound that actors play from: its
// id, its settings (attachment object, flags, radii, delay) and its sound
// group in the class's sound set. Shared by reference between sound sets and
// the sound front end's cache; copied before a set changes one.
//
// Main thread only (the count changes atomically).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ps/ps_section.h"

// Settings flags.
enum : uint32_t {
    sndDESC_NO_DESTROY = 0x1,     // "isNoDestroy"
    sndDESC_2D = 0x2,             // "is2D"
    sndDESC_NO_3D_UPDATE = 0x4,   // "no3DUpdate"
    sndDESC_UPDATE_SPEED = 0x8,   // "updateSpeed"
};

class sndSOUND_DESC {
public:
    struct SETTINGS {
        dsSTRID object;   // "nameObj"
        uint32_t flags = 0;
        float radius2d = -1.0f;   // -1 unset
        float radius3d = -1.0f;
        int32_t delay = 0;
    };
    // Reference count 1, the id, default settings, no group.
    explicit sndSOUND_DESC(dsSTRID id) : m_id(id) {}
    sndSOUND_DESC(const sndSOUND_DESC&) = delete;
    sndSOUND_DESC& operator=(const sndSOUND_DESC&) = delete;

    // A private copy (reference count 1) with every field.
    sndSOUND_DESC* Clone() const;
    // Reads the sound's info from the sound system; false when it does not
    // know the id.
    bool Bind();
    // The settings keys of a section into *out ("isNoDestroy", "is2D",
    // "no3DUpdate", "updateSpeed", "delay", "nameObj", "radius2d",
    // "radius3d": a negative radius is 0, one radius alone gives both); true
    // when any was present.
    static bool ReadDefaults(const psSECTION& section, SETTINGS* out);
    // The sound's own section over its settings, and "events" (at most two
    // object-event names); false when the entry is not a section.
    bool ReadEntry(const psSECTION& section);

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_acq_rel); }
    // Deletes the description with its last reference.
    void Release();

    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }
    dsSTRID GetId() const { return m_id; }
    bool Is3D() const { return m_is3D; }
    int32_t GetLength() const { return m_length; }   // ms; -1 endless
    bool IsLooping() const { return m_length < 0; }
    SETTINGS settings;
    int32_t group = -1;   // the sound group's index, -1 none
    dsSTRID events[2];    // "events": the object events that start the sound

private:
    ~sndSOUND_DESC() = default;
    std::atomic<int32_t> m_refCount{1};
    dsSTRID m_id;
    bool m_is3D = true;
    int32_t m_length = 0;
};

// Where a sound set finds a description it does not hold: the sound front
// end's cache (it installs itself); null answers none.
using sndDESC_SOURCE = sndSOUND_DESC* (*)(dsSTRID id);
void sndSetDescSource(sndDESC_SOURCE source);
sndDESC_SOURCE sndGetDescSource();
