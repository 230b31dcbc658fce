// The particle system's frame: the preparation ("part_update_prepare"),
// the update of every top-level record of the emitter table on the job
// threads ("part_update") and the launch of the collision job after it.
//
// Threads: partPrepareUpdate and partLaunchCollisions on the main thread
// between graphs; partRunUpdate on every job thread of the update's mask at
// once, each taking whole records through one shared slot index.
#pragma once

#include <cstdint>

#include "engine/fx/part_emitter.h"

// The preparation: the table drops finished records, the collision
// queries of the last frame are forgotten (their answers stay readable),
// the drawn counts restart, and the update's cameras, frame time and slot
// index are set.
void partPrepareUpdate(const partCAMERA_SET& cameras, float dt);
// Takes slots until none is left: each top-level record (not a child) that
// is active or holds particles is updated; a record left with nothing to
// run or show loses its collision gate (a start opens it again).
void partRunUpdate(int threadIndex);
// The records updated since the preparation.
int32_t partGetUpdatedCount();
// The records the table holds (children included) and their particles.
void partCountLive(int32_t& records, int32_t& particles);
// With the debug output on: `part: R emitters live, N particles` of
// partCountLive.
void partReportLive();
