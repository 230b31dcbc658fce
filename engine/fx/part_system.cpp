#include "engine/fx/part_system.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "engine/fx/part_cdt.h"
#include "engine/fx/part_draw_lists.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_thread.h"

namespace {

// The slot index the update's threads take their slots from lies on a
// cache line of its own: the frame's cameras and time, which every thread
// reads, do not move with it.
struct UPDATE_STATE {
    partCAMERA_SET cameras;
    float dt = 0.0f;
    alignas(64) std::atomic<int32_t> nextSlot{0};
    alignas(64) std::atomic<int32_t> updated{0};
};

// Slots a thread takes at a time: a few records each, so that the threads
// meet at the shared index a few hundred times a frame, not 1,800.
constexpr int32_t kSlotsPerTake = 8;

UPDATE_STATE gUpdate;
partSYSTEM* gSystem = nullptr;

// The draw lists the record joins after its update: its render kind's in
// every view it is not hidden in.
void ListForDrawing(partEMITTER* record, int32_t thread, uint8_t renderKind)
{
    if (!record->drawData || !record->HasParticles())
        return;
    if (!(record->flags2 & partFLAG2_HIDDEN_VIEW0))
        partAddToDrawList(record, 0, renderKind, thread);
    if (!(record->flags2 & partFLAG2_HIDDEN_VIEW1))
        partAddToDrawList(record, 1, renderKind, thread);
}

}   // namespace

void partPrepareUpdate(const partCAMERA_SET& cameras, float dt)
{
    sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    table.ReleaseFinished();
    table.drawnParticles[0].store(0, std::memory_order_relaxed);
    table.drawnParticles[1].store(0, std::memory_order_relaxed);
    if (gSystem) {
        gSystem->BeginFrame();
    } else {
        partCdtBeginFrame();
        partClearDrawLists();
    }
    gUpdate.cameras = cameras;
    gUpdate.dt = dt;
    gUpdate.nextSlot.store(0, std::memory_order_relaxed);
    gUpdate.updated.store(0, std::memory_order_relaxed);
}

void partRunUpdate(int threadIndex)
{
    const int32_t thread = threadIndex >= 0 && threadIndex < partDRAW_THREADS ? threadIndex : 0;
    if (gSystem)
        gSystem->MarkThread(1u << thread);
    const sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    const partCAMERA_SET cameras = gUpdate.cameras;
    const float dt = gUpdate.dt;
    int32_t updated = 0;
    for (int32_t first = gUpdate.nextSlot.fetch_add(kSlotsPerTake, std::memory_order_relaxed); first < sfxEMITTER_SLOTS;
         first = gUpdate.nextSlot.fetch_add(kSlotsPerTake, std::memory_order_relaxed)) {
        const int32_t end = std::min(first + kSlotsPerTake, sfxEMITTER_SLOTS);
        for (int32_t slot = first; slot < end; ++slot) {
            partEMITTER* record = table.Get(slot);
            if (!record || (record->flags2 & (partFLAG2_CHILD | partFLAG2_RELEASE)))
                continue;
            if (!(record->flags & partFLAG_ACTIVE) && !record->HasParticles())
                continue;
            record->Update(cameras, dt);
            if (!(record->flags & partFLAG_ACTIVE) && !record->HasParticles())
                record->flags &= uint16_t(~partFLAG_COLLISIONS);
            ListForDrawing(record, thread, table.GetRenderKind(slot));
            ++updated;
        }
    }
    gUpdate.updated.fetch_add(updated, std::memory_order_relaxed);
}

int32_t partGetUpdatedCount() { return gUpdate.updated.load(std::memory_order_relaxed); }

void partCountLive(int32_t& records, int32_t& particles)
{
    records = 0;
    particles = 0;
    const sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    for (int32_t slot = 0; slot < sfxEMITTER_SLOTS; ++slot) {
        const partEMITTER* record = table.Get(slot);
        if (!record)
            continue;
        ++records;
        particles += record->particles.count;
    }
}

void partReportLive()
{
    if (!osDebugOutputOn())
        return;
    int32_t records = 0;
    int32_t particles = 0;
    partCountLive(records, particles);
    char line[96];
    std::snprintf(line, sizeof(line), "part: %d emitter%s live, %d particle%s\n", int(records), records == 1 ? "" : "s",
                  int(particles), particles == 1 ? "" : "s");
    osDebugPrint(line);
}

// --- the system -------------------------------------------------------------------------

partSYSTEM::~partSYSTEM()
{
    partFreeDrawLists();
    for (partBATCH_RECORD& record : m_views)
        record.Free();
    m_shared.Free();
}

int32_t partSYSTEM::DrawView(vidREND_DRIVER& driver, const m3dCAMERA* camera, int32_t view, int32_t mode,
                             txmTEXTURE* depth)
{
    if (view < 0 || view >= partDRAW_VIEWS)
        return 0;
    m_drawingThread = osGetCurrentThreadId();
    const partDRAW_PASS pass{&driver, camera, view, mode, depth};
    if (mode == 2)
        return partBuildBatches(pass, m_views[view], 1 << 30, 1 << 30);
    // The shared record's lists hold exactly its limits.
    if (m_shared.batches.capacity() != size_t(partSHARED_BATCHES)) {
        std::vector<partBATCH>().swap(m_shared.batches);
        m_shared.batches.reserve(partSHARED_BATCHES);
    }
    if (m_shared.indices.capacity() != size_t(partSHARED_INDICES)) {
        std::vector<int32_t>().swap(m_shared.indices);
        m_shared.indices.reserve(partSHARED_INDICES);
    }
    const int32_t drawn = partBuildBatches(pass, m_shared, partSHARED_BATCHES, partSHARED_INDICES);
    m_shared.Reset();
    return drawn;
}

int32_t partSYSTEM::DrawShadow(vidREND_DRIVER&, int32_t) { return 0; }

void partSYSTEM::ResetViews()
{
    for (partBATCH_RECORD& record : m_views)
        record.Reset();
}

void partSYSTEM::FreeBuffers()
{
    const sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    for (int32_t slot = 0; slot < sfxEMITTER_SLOTS; ++slot)
        if (partEMITTER* record = table.Get(slot)) {
            record->particles.Clear();
            std::vector<partPARTICLE>().swap(record->particles.items);
            record->particles.capacity = 0;
        }
    partFreeDrawLists();
    for (partBATCH_RECORD& record : m_views)
        record.Free();
}

void partSYSTEM::BeginFrame()
{
    partCdtBeginFrame();
    partClearDrawLists();
    m_marks.store(0, std::memory_order_relaxed);
}

void partSYSTEM::LaunchCollisionJob(int32_t layout) { partLaunchCollisionJob(layout); }

void partSYSTEM::MarkThread(uint32_t mask)
{
    if (mask == 0)
        return;
    int32_t thread = 31;
    while (!(mask >> thread))
        --thread;
    m_marks.fetch_or(1u << thread, std::memory_order_relaxed);
}

bool partSYSTEM::IsThreadMarked(int32_t thread) const
{
    return thread >= 0 && thread < 32 && (m_marks.load(std::memory_order_relaxed) >> thread & 1u);
}

partSYSTEM* partGetSystem() { return gSystem; }

void partCreateSystem()
{
    if (!gSystem)
        gSystem = new partSYSTEM();
}

void partDeleteSystem()
{
    delete gSystem;
    gSystem = nullptr;
}
