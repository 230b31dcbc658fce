// phystool break: a physics asset as a breakable on a ground, broken once.
#pragma once

#include <cstdio>

// phystool break ASSET [-impulse X Y Z] [-frames N]: argv[2] is the asset.
// Prints "piece NAME X Y Z asleep|awake" per piece after N frames (default
// 90) of 1/30 s; exit 1 for a bad argument, a file that is no sound asset
// or an asset no breakable can be made of.
int phystoolBreak(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
