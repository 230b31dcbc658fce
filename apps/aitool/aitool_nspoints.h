// aitool's nav-system point verb (aitool_nspoints.cpp).
#pragma once

#include <cstdio>

// aitool nspoints FILE NAVSYS X Y Z: reads the navigation data FILE as "nav"
// does, gathers the waypoints of the nav system NAVSYS (by its exact name)
// around the point into a fresh point record, as the AI's behaviour does,
// and prints
//   nspoints: NAVSYS: N points, best K of kind M
// (N the record's points, K those SelectBest picks, M their kind: 4 for
// gathered points, and 4 also when there are none). A nav system the file
// lacks prints "aitool: NAVSYS: no such nav system" (exit 1).
int aitoolNsPoints(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
