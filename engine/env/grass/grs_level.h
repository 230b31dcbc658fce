// The level's grass as the grass entity gets it (grs_entity.h): read from
// the level's "grs" block, else generated and the block written. With
// diagnostic output on it says which:
//
//   grass: generated N instances in M batches
//   grass: read M batches from the level's "grs" block
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/env/grass/grs_batch.h"

// The instances of the batches: their packed streams, or the counts read.
int32_t grsCountInstances(const grsBATCH_LIST& batches);
// The level's batches with the block's version (grsPrepareBatches), and
// the line above; whether they were read from the block.
bool grsPrepareLevelGrass(grsBATCH_LIST& batches, int32_t version);
