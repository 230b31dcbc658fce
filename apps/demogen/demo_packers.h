// demogen --packers FILE: the demo's packer file (data/demo/packers.dat).
#pragma once

#include <cstdio>

// Collects statistics from a run of the demo's records (mp_stat_sample.h),
// chooses each key's packer kind from them and writes the packer file:
// "demogen: FILE: N packers". 0, or 1 after saying why on err.
int WriteDemoPackers(const char* path, std::FILE* out, std::FILE* err);
