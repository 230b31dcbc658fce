// sndSOUND_DESC: the shared description of one sound that the actors play
// from, handed out by the sound front end's cache (gsSOUND_MGR::GetSoundDesc)
// with a reference for each caller.
//
// Main thread only (the count changes atomically).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_strid.h"

class sndSOUND_DESC {
public:
    // Reference count 1, the id, the sound info not read yet.
    explicit sndSOUND_DESC(dsSTRID id) : m_id(id) {}
    sndSOUND_DESC(const sndSOUND_DESC&) = delete;
    sndSOUND_DESC& operator=(const sndSOUND_DESC&) = delete;

    // Reads the sound's info from the sound system; false when it does not
    // know the id.
    bool Bind();
    void AddRef() { m_refCount.fetch_add(1, std::memory_order_acq_rel); }
    // Deletes the description with its last reference.
    void Release();

    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }
    dsSTRID GetId() const { return m_id; }
    bool Is3D() const { return m_is3D; }
    int32_t GetLength() const { return m_length; }   // ms; -1 endless
    bool IsLooping() const { return m_length < 0; }

private:
    ~sndSOUND_DESC() = default;
    std::atomic<int32_t> m_refCount{1};
    dsSTRID m_id;
    bool m_is3D = true;
    int32_t m_length = 0;
};
