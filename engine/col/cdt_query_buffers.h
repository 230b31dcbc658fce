// The collision search's per-thread candidate lists.
//
// A query that gathers instances from the scene's instance grids writes
// their slot numbers into the calling thread's own candidate list, so that
// queries on several threads never share scratch memory. The list is the
// grid result with storage of its own (cgmGRID_RESULT_LIST): slot numbers,
// their count, the capacity and flags, and the optional face arrays of
// two-level queries. The start-up makes the main thread's; every query
// that gathers candidates makes its thread's on first use.
#pragma once

#include "engine/geom/cgm_grid.h"

using cdtCANDIDATE_LIST = cgmGRID_RESULT_LIST;

// The capacity of a thread's candidate list.
inline constexpr int cdtTHREAD_CANDIDATES = 4000;

// Makes the calling thread's candidate list (cdtTHREAD_CANDIDATES entries)
// unless it exists. True.
bool cdtEnsureThreadCandidates();
// The calling thread's candidate list; null before cdtEnsureThreadCandidates.
cdtCANDIDATE_LIST* cdtGetThreadCandidates();
// Frees the calling thread's candidate list (the shut-down, for the main
// thread; a thread's list also goes when the thread ends).
void cdtFreeThreadCandidates();
