// aitool's script-table verb (aitool_natives.cpp).
#pragma once

#include <cstdio>

// aitool natives: the counts of the unit table and the global AI table,
// then one line per member with its signature, in registration order.
int aitoolNatives(std::FILE* out, std::FILE* err);
