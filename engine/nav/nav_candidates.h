// Node candidate queries: ranked lists of navigation nodes ({node id,
// cost}, cheapest first) that target and cover choices build and try in
// order, a test that two curves stay close, and a search for a node behind
// a point.
//
// CollectCandidates writes one shared result list (reused by every call,
// valid until the next); PickCandidates ranks into a second scratch list
// and appends what its test accepts to the shared one. Both sort with the
// node search's one sort (navSortByCost: insertion sort up to 100
// entries, heap sort above). Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_destination.h"
#include "engine/nav/nav_node_search.h"

class navMANAGER;
class navSYSTEM;
struct navNODE;

using navCANDIDATE_LIST = dsVECTOR<navCANDIDATE_COST>;

// The cost PickCandidates ranks by at most.
inline constexpr float navPICK_COST_LIMIT = 99.0f;
// A curve position past its last key.
inline constexpr float navCURVE_END = 2000000.0f;
// The most nodes FindNodeBehind looks at.
inline constexpr int32_t navBEHIND_MAX_NODES = 50;

// The shared result list: every source whose node exists and is usable
// (none of 0x5007; an object-bound node only while active) priced by the
// visitor, kept when its cost is below the limit, with the source's cost
// added. Sorted when asked; a keep count above 0 and below the size cuts
// the list to that many.
const navCANDIDATE_LIST& navCollectCandidates(navMANAGER& manager, navNODE_VISITOR& cost, float limit,
                                              const navCANDIDATE_LIST& sources, bool sort, int32_t keep);

// Asked with the node and the cost's point; true accepts the candidate.
using navCANDIDATE_TRY = bool (*)(navNODE& node, const m3dV& costPoint, void* context);

// Ranks the sources as navCollectCandidates does (limit 99, sorted) and
// tries them cheapest first, at most 3 x wanted (a negative wanted: all):
// a node free for every unit under mask 6 is tried with its test point
// (offset) at `point` and flag 0x800 clear, both reset afterwards. An
// accepted candidate is appended to the shared result list, which is
// emptied first. The number accepted; it stops once `wanted` are.
int32_t navPickCandidates(navMANAGER& manager, navNODE_VISITOR& cost, const m3dV& costPoint, int32_t wanted,
                          const m3dV& point, const navCANDIDATE_LIST& sources, navCANDIDATE_TRY tryFn, void* context);
const navCANDIDATE_LIST& navSharedCandidates();

// The node of the id when it may be walked to: null for an id with bit 15
// set, without a manager, or when the system finds no path from `fromId`.
navNODE* navUsableNodeOrNull(navSYSTEM& system, int32_t fromId, int32_t id);

// The two curves, read at every key of either in order of position (the
// other sampled there), differ by no more than the limit. False when
// either has no key.
bool navCurvesStayClose(const m3dSPL_LINEAR1D& a, const m3dSPL_LINEAR1D& b, float limit);

// A node behind the origin along the direction: from origin - direction x
// backOff, the nearest nodes within the radius (at most 50, by distance);
// the first whose centre, seen from `from`, has a cosine with the direction
// below the threshold. Its id into `out` (-1 when none: false).
bool navFindNodeBehind(navMANAGER& manager, navCANDIDATE_SET& set, const m3dV& origin, float backOff, float radius,
                       const m3dV& from, const m3dV& direction, float threshold, int16_t& out);
