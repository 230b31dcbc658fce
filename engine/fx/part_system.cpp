#include "engine/fx/part_system.h"

#include <atomic>
#include <cstdio>

#include "engine/fx/part_cdt.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/os/os_crash.h"

namespace {

struct UPDATE_STATE {
    partCAMERA_SET cameras;
    float dt = 0.0f;
    std::atomic<int32_t> nextSlot{0};
    std::atomic<int32_t> updated{0};
};

UPDATE_STATE gUpdate;

}   // namespace

void partPrepareUpdate(const partCAMERA_SET& cameras, float dt)
{
    sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    table.ReleaseFinished();
    table.drawnParticles[0].store(0, std::memory_order_relaxed);
    table.drawnParticles[1].store(0, std::memory_order_relaxed);
    partCdtBeginFrame();
    gUpdate.cameras = cameras;
    gUpdate.dt = dt;
    gUpdate.nextSlot.store(0, std::memory_order_relaxed);
    gUpdate.updated.store(0, std::memory_order_relaxed);
}

void partRunUpdate(int)
{
    const sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    for (int32_t slot = gUpdate.nextSlot.fetch_add(1, std::memory_order_relaxed); slot < sfxEMITTER_SLOTS;
         slot = gUpdate.nextSlot.fetch_add(1, std::memory_order_relaxed)) {
        partEMITTER* record = table.Get(slot);
        if (!record || (record->flags2 & (partFLAG2_CHILD | partFLAG2_RELEASE)))
            continue;
        if (!(record->flags & partFLAG_ACTIVE) && !record->HasParticles())
            continue;
        record->Update(gUpdate.cameras, gUpdate.dt);
        if (!(record->flags & partFLAG_ACTIVE) && !record->HasParticles())
            record->flags &= uint16_t(~partFLAG_COLLISIONS);
        gUpdate.updated.fetch_add(1, std::memory_order_relaxed);
    }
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
