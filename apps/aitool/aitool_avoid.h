// aitool's avoidance verb (aitool_avoid.cpp).
#pragma once

#include <cstdio>

// aitool avoid grenade|bonfire REACTIONS [X]: one avoidance command
// (AvoidGrenade or AvoidBonfire with the reactions text) on a headless unit
// with a grenade or a fire 2 m away, the grenade avoidance drawing X
// (default 0) for its reaction; prints the reaction ("roll away", "roll
// away and wait", "fall down", "wait", "none"; "refused" when the command
// answers false) and "done after T s", the time at which the behaviour
// has ended (frames of 0.05 s, at most 20 s; "not done after 20.00 s" past
// that). The fire goes out after 1 s ("fire out after 1.00 s"), which ends
// a fire wait. Another kind, or an X that is not a
// number in [0, 1], is a usage error (2).
int aitoolAvoid(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
