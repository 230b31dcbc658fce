// phystool break: a physics asset as a breakable on a ground, broken once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// phystool break ASSET [-impulse X Y Z] [-frames N]: argv[2] names the
// asset, whose bytes the caller read.
// Prints "piece NAME X Y Z asleep|awake" per piece after N frames (default
// 90) of 1/30 s; exit 1 for a bad argument, a file that is no sound asset
// or an asset no breakable can be made of.
int phystoolBreak(int argc, const char* const* argv, const std::vector<uint8_t>& bytes, std::FILE* out, std::FILE* err);
