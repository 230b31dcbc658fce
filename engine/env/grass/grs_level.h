// The level's grass in the running game: when a level starts (after the
// visibility system has taken its domains) the batches are read from the
// level's "grs" block, else generated and the block written; they live
// until the level ends, when the block is released and the level's types
// forgotten. With diagnostic output on it says which:
//
//   grass: generated N instances in M batches
//   grass: read M batches from the level's "grs" block
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/env/grass/grs_batch.h"

// Adds the level hooks (once, however often called); false when they
// cannot be added.
bool grsStartLevelGrass();
// Takes the hooks out and forgets the batches.
void grsStopLevelGrass();
// The current level's batches.
const grsBATCH_LIST& grsGetLevelBatches();
// The instances of the batches: their packed streams, or the counts read.
int32_t grsCountInstances(const grsBATCH_LIST& batches);
// Prepares the level's batches now (the level-start hook's work); whether
// they were read from the block.
bool grsPrepareLevelGrass();
