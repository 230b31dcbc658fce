// Skin compounds: part entries, their order, joining and the compound
// objects (see obj_skin_compound.h).
#include "engine/obj/obj_skin_compound.h"

int objCompareMask64(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
