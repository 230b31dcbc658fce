// The particle update's per-thread tables (the draw lists, the light
// lists and the world collision query lists) have one entry per job thread
// index. They are sized from the job manager's thread count at every
// update preparation, and never below partMIN_THREAD_TABLES, so that the
// thread indices the program hands out beside its job workers (the main
// thread's 0, the loading screen's 7) always have an entry of their own.
#pragma once

#include <cstdint>

inline constexpr int32_t partMIN_THREAD_TABLES = 8;

// Grows every per-thread table to max(threads, partMIN_THREAD_TABLES)
// entries (never shrinks them). Only while no update runs.
void partSizeThreadTables(int32_t threads);
// The entries each table has.
int32_t partGetThreadTableSize();
