// `pstool mtl FILE.ps`: the game-material database a "materials.ps" file
// makes, one material a line.
#pragma once

#include <cstdio>

// Loads the database from the file's record "mtl_db" and prints the five
// built-ins, then the file's new names in id order:
//   mtl ID NAME ricochet %g dust 0|1 endEffect NAME
// 0 on success; 1 (the reason on err) when the file does not load or has
// no record "mtl_db".
int pstoolMtl(const char* path, std::FILE* out, std::FILE* err);
