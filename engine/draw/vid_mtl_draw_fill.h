// The fills of a part's object record (vidPASS_OBJ,
// engine/video/vid_pass_obj.h) from a scene object and a geometry part's
// material layers.
//
// They live in the object library because they read its types (m3dOBJECT,
// m3dGEOM_PART, vidMTL_LAYER, objMATRIX_TABLE); the record itself belongs to
// the video layer, below it.
//
// What the fill reads of the object:
//   kind flags     0x1 world-space geometry (coordSpace "world"), 0x4
//                  skinned (skinType "dual_quat"), 0x8 compound skin
//                  ("compound", wins), 0x4000000 (decal)
//   second flags   bit 29 (billboard "simple"), with bit 30 ("axis_y")
//   byte           the bias level n: z_bias -5e-7 n, z_bias_ss -n
//   scale          skinned: the mean of the owning instance's three scale
//                  factors (1.0 without an instance); else the mean of the
//                  axis scales of the object's matrix in the matrix table
//                  (by node index), 1.0 without a table or matrix
//   geometry       the union of its streams' format words (element bits
//                  and interleaved layout) for formatFlags; 0 without
// Of the part: its layer list split by kind (the last base layer, the last
// lightmap, the first three blend layers) and its per-set texture densities
// (rows 0 and 1). A layer's texture-coordinate set is its setA0; a set
// outside 0-4 has no densities (1).
#pragma once

#include <cstdint>

class m3dOBJECT;
class objMATRIX_TABLE;
class vidMTL_LAYERS;
struct m3dGEOM_PART;
struct vidPASS_OBJ;

// The geometry's bias units per bias level: depth and slope-scaled depth.
inline constexpr float vidZ_BIAS_PER_LEVEL = -5e-7f;
inline constexpr float vidZ_BIAS_SS_PER_LEVEL = -1.0f;
// Kind flag of an object drawn as a decal.
inline constexpr uint32_t vidMTL_OBJ_DECAL = 0x4000000;
// Bits of the object's second flag word that give the billboard mode.
inline constexpr uint32_t vidMTL_OBJ_BILLBOARD = 0x20000000;
inline constexpr uint32_t vidMTL_OBJ_BILLBOARD_AXIS_Y = 0x40000000;

// Fills the record of a part with a material: object (may be null: no
// object values, geom 0), part (may be null: no layers), matrix table (may
// be null), coordinate space (the caller's). The material groups follow the
// layers; fields the material setup keeps (tints, detail and reflection
// textures and their values) are left as they are, except that a blend
// layer the material does not have is cleared whole.
void FillDrawRecord(vidPASS_OBJ& record, const m3dOBJECT* object, const m3dGEOM_PART* part, objMATRIX_TABLE* table,
                    uint8_t coordSpace);

// The fields FillDrawRecord takes from the object alone, the same for each
// of its parts: worked out once when all of them are filled.
struct vidDRAW_RECORD_HEAD {
    uint8_t coordSpace = 0;
    uint8_t skinType = 0;
    uint8_t billboard = 0;
    uint8_t decal = 0;
    float z_bias = 0.0f;
    float z_bias_ss = 0.0f;
    float scale = 1.0f;
    uint32_t geom = 0;
};
// Every field read here is an input of the record build's kept head
// (vidOrdHeadInputs, vid_ord_key_cache.h) too.
vidDRAW_RECORD_HEAD vidDrawRecordHeadOf(const m3dOBJECT* object, objMATRIX_TABLE* table, uint8_t coordSpace);
// The head's scale (see the list above).
float vidDrawRecordScale(const m3dOBJECT& object, objMATRIX_TABLE* table);
// FillDrawRecord with the object's fields worked out before.
void FillDrawRecord(vidPASS_OBJ& record, const vidDRAW_RECORD_HEAD& head, const m3dGEOM_PART* part);

// The reduced record of a one-off draw: the caller's coordinate space and
// stream words (geom by FormatFlagsOf), no object values, scale 1, a white
// base tint, the groups from the default layers (vidDefaultDrawLayers) with
// densities 1.
void FillDefaultDrawRecord(vidPASS_OBJ& record, uint8_t coordSpace, uint32_t streamLow, uint32_t streamHigh);

// The layers that FillDefaultDrawRecord reads: empty until the owner of a
// default material fills them.
vidMTL_LAYERS& vidDefaultDrawLayers();
