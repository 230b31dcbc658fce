// The fills of the material draw record (vidMTL_DRAW_RECORD,
// engine/video/vid_mtl_draw_record.h) from a scene object and a geometry
// part's material layers.
//
// They live in the object library because they read its types (m3dOBJECT,
// m3dGEOM_PART, vidMTL_LAYER, objMATRIX_TABLE); the record itself belongs to
// the video layer, below it.
//
// What the fill reads of the object:
//   kind flags     0x1 world-space geometry (kind 1), 0x4 skinned
//                  (layerMode 1), 0x8 compound skin (layerMode 2, wins),
//                  0x4000000 (flag26)
//   second flags   bit 29 (splitMode 1), with bit 30 (splitMode 2)
//   byte           the bias level n: biasA -5e-7 n, biasB -n
//   scale          skinned: the mean of the owning instance's three scale
//                  factors (1.0 without an instance); else the mean of the
//                  axis scales of the object's matrix in the matrix table
//                  (by node index), 1.0 without a table or matrix
//   geometry       the union of its streams' format words (element bits
//                  and interleaved layout) for formatFlags; 0 without
// Of the part: its layer list split by kind (last base, last special, first
// three extra layers) and its per-UV-set texel values (rows 0 and 1). A
// layer's UV set is its setA0; a set outside 0-4 has no texel values.
#pragma once

#include <cstdint>

class m3dOBJECT;
class objMATRIX_TABLE;
class vidMTL_LAYERS;
struct m3dGEOM_PART;
struct vidMTL_DRAW_RECORD;

// Kind flag of an object drawn as a decal (flag26 of its records).
inline constexpr uint32_t vidMTL_OBJ_DECAL = 0x4000000;
// Bits of the object's second flag word that give splitMode.
inline constexpr uint32_t vidMTL_OBJ_SPLIT = 0x20000000;
inline constexpr uint32_t vidMTL_OBJ_SPLIT_2 = 0x40000000;

// Fills the record of a part with a material: object (may be null: no
// object values, formatFlags 0), part (may be null: no layers), matrix table
// (may be null), kind (the caller's value). The base, special and extra
// groups follow the layers; fields the material setup keeps (tints, detail
// and reflection textures, values) are left as they are, except that an
// extra group without a layer is cleared whole.
void FillDrawRecord(vidMTL_DRAW_RECORD& record, const m3dOBJECT* object, const m3dGEOM_PART* part,
                    objMATRIX_TABLE* table, uint8_t kind);

// Fills the record of a part without a material from the default layers
// (vidDefaultDrawLayers) and two vertex-format words: no object values,
// textureSlot -1, formatFlags from FormatFlagsOf, no texel values (1.0).
void FillDefaultDrawRecord(vidMTL_DRAW_RECORD& record, uint8_t kind, uint32_t formatLow, uint32_t formatHigh);

// The layers that FillDefaultDrawRecord reads: empty until the owner of a
// default material fills them.
vidMTL_LAYERS& vidDefaultDrawLayers();
