#include "engine/fx/part_system.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/part_cdt.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_draw_lists.h"
#include "engine/fx/part_light_vis_scene.h"
#include "engine/fx/part_screen_bound.h"
#include "engine/fx/part_threads.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_thread.h"
#include "engine/postproc/gsr_hdr_state.h"

namespace {

// A run of slots the update's threads take records from, through its own
// index on a cache line of its own.
struct alignas(64) SLOT_RANGE {
    std::atomic<int32_t> next{0};
    int32_t end = 0;
};

// The most ranges the table is cut into: one for each job thread, up to
// the job manager's table of workers.
constexpr int32_t kMaxRanges = jbmWORKER_TABLE_SIZE;

// The frame's cameras and time, which every thread reads, lie apart from
// the ranges' indices, which they write.
struct UPDATE_STATE {
    partCAMERA_SET cameras;
    float dt = 0.0f;
    // The slots of records linked to others: advanced by thread 0 alone, in
    // slot order, so that a family never runs on two threads; the count
    // left for its serial pass.
    uint8_t serial[sfxEMITTER_SLOTS] = {};
    int32_t serialCount = 0;
    int32_t rangeCount = 1;
    SLOT_RANGE ranges[kMaxRanges];
    alignas(64) std::atomic<int32_t> updated{0};
};

// Slots a thread takes at a time: a few records each, so that the threads
// meet at a run's index a few hundred times a frame, not 1,800.
constexpr int32_t kSlotsPerTake = 8;
// The records of one family listed for drawing at most, and the levels of
// children looked through (links may loop: the limits end the walk).
constexpr int32_t kFamilyListed = 32;
constexpr int32_t kFamilyDepth = 4;

UPDATE_STATE gUpdate;
partSYSTEM* gSystem = nullptr;
std::atomic<bool> gStopped{false};
std::atomic<bool> gToldThreadOutside{false};
int32_t gThreadTables = partMIN_THREAD_TABLES;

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

// The records a walked record runs (its collision, death and flight
// children and its linked record, and theirs, a few levels down) join the
// draw lists as it does: nothing else lists them. A record met twice (by
// two links) is listed once.
void ListFamilyForDrawing(const sfxEMITTER_TABLE& table, const partEMITTER* parent, int32_t thread,
                          const partEMITTER** listed, int32_t& listedCount, int32_t depth)
{
    if (depth <= 0 || !(parent->flags2 & partFLAG2_HAS_CHILDREN))
        return;
    auto take = [&](partEMITTER* child) {
        if (!child || child == parent || (child->flags2 & partFLAG2_RELEASE))
            return;
        for (int32_t i = 0; i < listedCount; ++i)
            if (listed[i] == child)
                return;
        if (listedCount >= kFamilyListed)
            return;
        listed[listedCount++] = child;
        const int32_t slot = child->GetSlotIndex();
        ListForDrawing(child, thread, slot >= 0 ? table.GetRenderKind(slot) : uint8_t(partRENDER_COMMON));
        ListFamilyForDrawing(table, child, thread, listed, listedCount, depth - 1);
    };
    for (partEMITTER* child : parent->eventChildren)
        take(child);
    for (partEMITTER* child : parent->flightChildren)
        take(child);
    take(parent->linked);
}

// Whether the update walk takes the record at all: a top-level record (a
// child runs in its parent's update) that is not being dropped and is
// active or holds particles.
bool Walked(const partEMITTER* record)
{
    return record && !(record->flags2 & (partFLAG2_CHILD | partFLAG2_RELEASE)) &&
           ((record->flags & partFLAG_ACTIVE) || record->HasParticles());
}

// One slot's frame on `thread`: the record's update (none while dt is 0:
// a paused frame advances nothing, and what has particles is still
// drawn), its collision gate, its draw lists and its light registration.
// True when it was updated.
bool Advance(const sfxEMITTER_TABLE& table, int32_t slot, int32_t thread)
{
    partEMITTER* record = table.Get(slot);
    if (!Walked(record))
        return false;
    const float dt = gUpdate.dt;
    if (dt > 0.0f) {
        record->Update(gUpdate.cameras, dt);
        if (!(record->flags & partFLAG_ACTIVE) && !record->HasParticles())
            record->flags &= uint16_t(~partFLAG_COLLISIONS);
    }
    ListForDrawing(record, thread, table.GetRenderKind(slot));
    const partEMITTER* listed[kFamilyListed];
    int32_t listedCount = 0;
    ListFamilyForDrawing(table, record, thread, listed, listedCount, kFamilyDepth);
    if (dt > 0.0f && record->HasParticles())
        partUpdateEmitterLights(thread, *record, gUpdate.cameras.count, dt);
    return dt > 0.0f;
}

// Cuts the table into one run of slots for each of `threads` job threads
// (at most kMaxRanges; without a job manager, one for each per-thread
// table), each holding about as many of the `held` records that are not
// linked to others. Thread t starts on run t and then takes what is left
// of the others in turn: from frame to frame each thread mostly updates
// the same records, whose particles then are still in its processor's
// cache (one shared index hands each record to a different thread every
// frame, and its particles then come from another processor's cache), and
// a thread that starts late or never leaves its records to the others.
void CutRanges(int32_t threads, int32_t held)
{
    const sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    const int32_t count = std::clamp(threads, 1, kMaxRanges);
    gUpdate.rangeCount = count;
    int32_t slot = 0;
    int32_t seen = 0;
    for (int32_t r = 0; r < count; ++r) {
        SLOT_RANGE& range = gUpdate.ranges[r];
        range.next.store(slot, std::memory_order_relaxed);
        const int32_t upTo = int32_t(int64_t(held) * (r + 1) / count);
        if (r == count - 1) {
            slot = sfxEMITTER_SLOTS;
        } else {
            for (; slot < sfxEMITTER_SLOTS && seen < upTo; ++slot)
                seen += table.Get(slot) && !gUpdate.serial[slot] ? 1 : 0;
        }
        range.end = slot;
    }
}

// The next record this thread will update, brought towards the cache
// while the current one runs: its fields and the start of its particles.
void Prefetch(const partEMITTER* record)
{
    if (!Walked(record))
        return;
    __builtin_prefetch(record);
    __builtin_prefetch(reinterpret_cast<const char*>(record) + 64);
    if (!record->particles.items.empty())
        __builtin_prefetch(record->particles.items.data() + record->particles.head);
}

}   // namespace

void partSizeThreadTables(int32_t threads)
{
    const int32_t size = std::max(threads, partMIN_THREAD_TABLES);
    partSizeDrawLists(size);
    partSizeLightLists(size);
    partCdtSizeLists(size);
    gThreadTables = std::max(gThreadTables, size);
}

int32_t partGetThreadTableSize() { return gThreadTables; }

void partSetUpdateStopped(bool stopped) { gStopped.store(stopped, std::memory_order_relaxed); }

bool partIsUpdateStopped() { return gStopped.load(std::memory_order_relaxed); }

void partPrepareUpdate(const partCAMERA_SET& cameras, float dt, const partLIGHT_SELECTION* lights)
{
    const jbmMANAGER* jobs = jbmMANAGER::GetGlobal();
    partSizeThreadTables(jobs ? jobs->GetWorkerCount() : 0);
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
    int32_t serial = 0;
    int32_t held = 0;
    for (int32_t slot = 0; slot < sfxEMITTER_SLOTS; ++slot) {
        const partEMITTER* record = table.Get(slot);
        gUpdate.serial[slot] = record && (record->flags2 & partFLAG2_HAS_CHILDREN) ? 1 : 0;
        serial += gUpdate.serial[slot];
        held += record && !gUpdate.serial[slot] ? 1 : 0;
    }
    gUpdate.serialCount = serial;
    CutRanges(jobs ? jobs->GetWorkerCount() : gThreadTables, held);
    gUpdate.cameras = cameras;
    gUpdate.cameras.count = std::clamp(cameras.count, 0, 2);
    partPrepareLightSets(lights, lights ? gUpdate.cameras.count : 0);
    const bool paused = gsFRAME_STATE::TestMode(gsMODE_PAUSE | gsMODE_FREEZE) != 0 || partIsUpdateStopped();
    gUpdate.dt = paused ? 0.0f : dt;
    gUpdate.updated.store(0, std::memory_order_relaxed);
}

void partRunUpdate(int threadIndex)
{
    if (threadIndex < 0 || threadIndex >= gThreadTables) {
        if (!gToldThreadOutside.exchange(true, std::memory_order_relaxed))
            std::fprintf(stderr, "part_update: thread index %d has no per-thread tables (%d); it takes no emitters\n",
                         threadIndex, int(gThreadTables));
        return;
    }
    const int32_t thread = threadIndex;
    if (gSystem)
        gSystem->MarkThread(1u << (thread < 32 ? thread : 31));
    partCdtSetQueueList(thread);
    const sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    int32_t updated = 0;
    // The linked families, in slot order, on the main thread only.
    if (thread == 0)
        for (int32_t slot = 0; slot < sfxEMITTER_SLOTS && gUpdate.serialCount > 0; ++slot)
            if (gUpdate.serial[slot]) {
                --gUpdate.serialCount;
                updated += Advance(table, slot, thread);
            }
    for (int32_t step = 0; step < gUpdate.rangeCount; ++step) {
        SLOT_RANGE& range = gUpdate.ranges[(thread + step) % gUpdate.rangeCount];
        for (int32_t first = range.next.fetch_add(kSlotsPerTake, std::memory_order_relaxed); first < range.end;
             first = range.next.fetch_add(kSlotsPerTake, std::memory_order_relaxed)) {
            const int32_t end = std::min(first + kSlotsPerTake, range.end);
            for (int32_t slot = first; slot < end; ++slot) {
                if (gUpdate.serial[slot])
                    continue;
                for (int32_t next = slot + 1; next < end; ++next)
                    if (!gUpdate.serial[next]) {
                        Prefetch(table.Get(next));
                        break;
                    }
                updated += Advance(table, slot, thread);
            }
        }
    }
    partCdtSetQueueList(-1);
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
    if (view < 0 || view >= partDRAW_VIEWS || partIsUpdateStopped())
        return 0;
    m_drawingThread = osGetCurrentThreadId();
    // The view's adapted luminance and its lights of the frame.
    const partSCENE_LIGHTS lights = partSceneLightsOfView(objLIGHT_MNG::Get(), view);
    partDRAW_PASS pass{&driver, camera, view, mode, depth};
    pass.sceneLuminance = gsrGetCameraLuminance(driver.currentCamera);
    pass.lights = &lights;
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
    partResetScreenBounds();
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
    partEndDrawFrame();
    partClearDrawLists();
    partResetScreenBounds();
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

void partReportLastFrame()
{
    if (!osDebugOutputOn())
        return;
    // The frame being drawn when it drew anything, else the one before.
    const partDRAW_STATS& frame =
        partGetFrameDrawStats().particles > 0 ? partGetFrameDrawStats() : partGetLastFrameDrawStats();
    char line[128];
    std::snprintf(line, sizeof(line), "particles: last frame %d emitters, %d particles, %d draws\n",
                  int(frame.emitters), int(frame.particles), int(frame.draws));
    osDebugPrint(line);
}

void partDeleteSystem()
{
    if (gSystem)
        partReportLastFrame();
    delete gSystem;
    gSystem = nullptr;
}
