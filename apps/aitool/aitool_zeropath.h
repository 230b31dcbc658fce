// aitool zeropath FILE.ps [-cut LENGTH] [-plan]: the jumps a weightless unit makes along a path
// over wall hideouts (game/cover dro_ho_zero_graph.h): the file's
// "waypoints" (one section each: at, normal, facing, surface, flags, wall,
// grapple, placement, links) and its "path" (waypoint names). Prints
//   jumps: N
// then one line a jump, "FROM -> TO wall|hideout|grappler". With -cut, two
// jumps in a row become one flight while their ends lie within LENGTH and
// see each other (droBHV_ZERO_PATH::CutByJumpLength; the tool has no level,
// so every waypoint sees every other); a LENGTH that is no number above 0
// is refused (exit 2). With -plan, then
//   plans: N
// and one line a multi-jump plan (droPlanJumps), "EVENT: TARGET, ...", for
// a body that may jump from walls, free at the start unless the path
// starts on a wall hideout. A file that
// does not parse, names an unknown waypoint or holds a hideout without a
// surface is refused with "aitool: FILE: PROBLEM" (exit 1).
#pragma once

#include <cstdio>

int aitoolZeroPath(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
