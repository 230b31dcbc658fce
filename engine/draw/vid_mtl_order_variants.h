// The variant build of one render order of a scene object: the object side
// of material variants (vid_mtl_variant.h).
//
// The inputs come from the object: the base name is the name of the base
// layer's texture (none for the texture manager's default texture), the
// material text the prefix text followed by the material blocks of the
// object's property text, the type the base layer's global-material type.
// The variants land in the part record's table: an entry with the same key
// is overwritten in place, others are appended, and no entry is removed
// (ReleaseVariants does that).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/video/vid_mtl_variant.h"

class m3dOBJECT;
class vidMTL_LIB;
struct vidMTL_LAYER;
struct vidORD_PART;

// The base name of a base layer: its first texture's name, "" when it has
// none or holds the texture manager's default texture.
dsSTRING vidMtlBaseName(const vidMTL_LAYER* base);
// Fills the part's variant table from the base layer, the object and the
// prefix text through the library's variant cache. layers, when given,
// receives the gathered layer list, in order, for the material database.
void vidBuildOrderVariants(vidMTL_LIB& lib, vidORD_PART& order, const vidMTL_LAYER* base, const m3dOBJECT& object,
                           const dsSTRING& prefix, vidMTL_LAYER_LIST* layers = nullptr);
