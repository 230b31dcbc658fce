// Material decal types: which decal type a material part of an object
// declares for the attack that made a mark, so that the geometry collection
// (fx_decal_collect.h), filtering by material without a material id, keeps
// the parts that declare the decal's own type or "null".
//
// The declaration follows the attack's end effects (the context's eeSET):
//   1. a part without a base layer, or a context without end effects:
//      "null";
//   2. a "game_material" block in the object's property text: its "type",
//      upper-cased (so "metal" and "METAL" agree), keys the material whose
//      key halves are the CRC-32 of that text and of "mtl"; its end effect's
//      scorch table names the type for the material "mtl";
//   3. else an "end_effect_type" block: its "type" (a name never interned
//      is no type) finds the end effect, whose table names the type for the
//      base layer's texture's material;
//   4. else the end effect of the base layer's texture and its two material
//      checksums, the type as in 3.
// Every missing piece (no end effect, no entry, no default entry) is
// "null"; nothing is reported.
//
// Main thread (under the decal lock).
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

class m3dOBJECT;
class vidMTL_LAYERS;
struct DecalProjectionContext;

// Writes the declared type into result and answers it.
dsSTRID GetDeclaredDecalType(const vidMTL_LAYERS& layers, const DecalProjectionContext& context, dsSTRID& result,
                             int32_t groupIndex, const m3dOBJECT& object);
