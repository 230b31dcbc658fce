// The program-wide particle-emitter slot table and its release at shut-down.
//
// The table has sfxEMITTER_SLOTS slots, each empty or holding one reference
// to a reference-counted particle emitter; an emitter in the table knows its
// slot index (-1 when it has none). The particle code fills the table while
// the game runs; sfxReleaseAllEmitters empties it when the game systems shut
// down: afterwards every slot is empty and every emitter that nobody else
// held is destroyed, while one still held elsewhere lives on with slot
// index -1.
//
// The table and the release run on the main thread; an emitter's count is
// interlocked, so other holders may drop their references from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

inline constexpr int sfxEMITTER_SLOTS = 1800;
// Per-thread pools of emitter render buffers.
inline constexpr int sfxEMITTER_BUFFER_POOLS = 8;
// The emitter's gravity is to be worked out again (bit of its flag word):
// set by the gravity code when gravity may have changed, cleared by its
// pass once the gravity vector is stored.
inline constexpr uint16_t sfxEMITTER_REFRESH_GRAVITY = 0x400;

class sfxPARTICLE_EMITTER {
public:
    // Made with new and a count of 1 (the maker's reference).
    sfxPARTICLE_EMITTER() = default;
    sfxPARTICLE_EMITTER(const sfxPARTICLE_EMITTER&) = delete;
    sfxPARTICLE_EMITTER& operator=(const sfxPARTICLE_EMITTER&) = delete;

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; at 0 or less the emitter is torn down and freed.
    void Release();
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

    int32_t GetSlotIndex() const { return m_slotIndex; }
    void SetSlotIndex(int32_t index) { m_slotIndex = index; }

    uint16_t flags = 0;
    // The origin in the emitter's own space, and its placement (row-vector
    // matrix: three axis rows and the translation).
    m3dV localOrigin = {0.0f, 0.0f, 0.0f};
    m3dMATR worldMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // The gravity the particles feel; the particle update only reads it.
    m3dV gravity = {0.0f, 0.0f, 0.0f};

protected:
    // Destroys the parts the emitter owns before its memory is freed.
    virtual void Teardown() {}
    virtual ~sfxPARTICLE_EMITTER() = default;

private:
    std::atomic<int32_t> m_refCount{1};
    int32_t m_slotIndex = -1;
};

class sfxEMITTER_TABLE {
public:
    // The emitter in slot `index`; null when empty or out of range.
    sfxPARTICLE_EMITTER* Get(int index) const;
    // Puts `emitter` into an empty slot, taking a reference and setting its
    // slot index; false (nothing changes) when the index is out of range, the
    // slot is taken or the emitter is null.
    bool Put(int index, sfxPARTICLE_EMITTER* emitter);
    // Empties every slot as sfxReleaseAllEmitters describes.
    void ReleaseAll();
    int CountUsed() const;

private:
    sfxPARTICLE_EMITTER* m_slots[sfxEMITTER_SLOTS] = {};
};

// The program-wide table.
sfxEMITTER_TABLE& sfxGetEmitterTable();

// Hands every buffer of the per-thread pools of emitter render buffers to the
// video driver when there is one; the pool lists are left as they are.
void sfxReleaseEmitterBufferPools();

// At the game systems' shut-down: the render buffer pools go back to the
// driver, then each slot in index order loses its emitter (slot index -1, one
// reference dropped; destroyed when that was the last).
void sfxReleaseAllEmitters();
