// The program-wide particle-emitter slot table and its release at shut-down.
//
// The table has sfxEMITTER_SLOTS slots, each empty or holding one reference
// to a particle emitter record (part_emitter.h) with the render pass id and
// render kind the record's description gave it; a record in the table knows
// its slot index (-1 when it has none). A new record takes the first empty
// slot from a rotating index, so freed slots are found again without
// starting from 0 each time. sfxReleaseAllEmitters empties the table when
// the game systems shut down: afterwards every slot is empty and every
// record nobody else held is destroyed, while one still held elsewhere
// lives on with slot index -1.
//
// The table is filled and searched on the main thread; the update job's
// workers walk it. The two per-view counts of particles drawn since the
// last particle update are kept here for the start gate of the records.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/fx/part_emitter.h"

inline constexpr int sfxEMITTER_SLOTS = 1800;
// The record's gravity is to be worked out again (the record flag set by
// every reposition): the gravity code's pass clears it once the gravity
// direction is stored.
inline constexpr uint16_t sfxEMITTER_REFRESH_GRAVITY = partFLAG_POSITIONED;

class sfxEMITTER_TABLE {
public:
    // The record in slot `index`; null when empty or out of range.
    partEMITTER* Get(int index) const;
    // Puts the record into the first empty slot from the rotating index,
    // taking a reference, setting its slot index and clearing the slot's
    // render pass id and kind; the rotating index moves past it. -1 (the
    // record unchanged, the index where the search ended) when every slot
    // is taken or the record is null.
    int Take(partEMITTER* record);
    // Empties slot `index` when it holds `record` (slot index -1, the
    // table's reference dropped); false otherwise.
    bool Free(int index, partEMITTER* record);
    // The preparation pass of the particle update: empties the slots of
    // records marked for release (partFLAG2_RELEASE; each drops its
    // children's references first, so linked loops end) and of records
    // that hold no particles and no reference but the table's.
    void ReleaseFinished();
    // Empties every slot as sfxReleaseAllEmitters describes.
    void ReleaseAll();
    int CountUsed() const;
    int GetSearchIndex() const { return m_search; }

    uint8_t GetRenderPassId(int index) const;
    uint8_t GetRenderKind(int index) const;
    // Nothing for an index out of range.
    void SetRenderPassId(int index, uint8_t id);
    void SetRenderKind(int index, uint8_t kind);

    // Particles drawn per view since the last particle update: the drawing
    // adds, the update clears, the start gate reads the larger.
    std::atomic<int32_t> drawnParticles[2] = {0, 0};
    int32_t GetMaxDrawn() const;

private:
    struct SLOT {
        partEMITTER* record = nullptr;
        uint8_t renderPassId = 0;
        uint8_t renderKind = 0;
    };
    SLOT m_slots[sfxEMITTER_SLOTS] = {};
    int m_search = 0;
};

// The program-wide table.
sfxEMITTER_TABLE& sfxGetEmitterTable();

// Frees the particle update's per-thread pools (part_threads.h: the draw
// lists, the light lists and the world collision query lists, one of each
// for every job thread) and hands the pooled occlusion queries back to the
// video driver when there is one. The pools are empty afterwards and grow
// again with the next update.
void sfxReleaseEmitterBufferPools();

// At the game systems' shut-down: the per-thread pools are freed, then each
// slot in index order loses its record, its particles and its children's
// references dropped first (slot index -1, one reference dropped;
// destroyed when that was the last).
void sfxReleaseAllEmitters();
