// phystool ragdoll: a ragdoll template of a physics asset dropped onto a
// ground.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// phystool ragdoll ASSET [NAME] [-frames N] [-pivot BONE]: argv[2] names the
// asset, whose bytes the caller read. The template NAME (the asset's first
// without one) becomes a dynamic ragdoll over a fixed ground whose top is
// y = 0, the bone BONE kept keyframed in its template place when given (a
// chain hangs from it); after N frames of 1/30 s (default 150) prints
// "bone NAME X Y Z asleep|awake" per bone. Exit 1 for a bad argument, bytes
// that are no sound asset, a template the asset does not hold or a pivot
// bone the ragdoll lacks.
int phystoolRagdoll(int argc, const char* const* argv, const std::vector<uint8_t>& bytes, std::FILE* out,
                    std::FILE* err);
