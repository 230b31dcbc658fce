/*
 * Holds the part of the shader ABI that passes share: the table of common defines, the rules that
 * switch them on in a shader key, and helpers that choose vertex streams. A pass first registers
 * the defines for its kind, and that fills the masks the rules later filter by. For a draw, the
 * stream helpers build the mask, vidPassApplyCommonRules turns it and the platform, object and
 * block into key bits, and vidPassApplyAlphaKillRule adds one more from the render state. The
 * tables are constant and the functions write only to their arguments, so the order of calls is
 * the caller's to keep.
 */
#include "engine/pass/vid_pass_common.h"

#include <algorithm>

#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// The stream defines: index, name, the stream bit that sets it (96 has
// none: the instancing rule sets it).
struct STREAM_DEFINE {
    int32_t index;
    const char* name;
    // A bit from 0 to 63 of the two-word stream mask, or -1.
    int32_t streamBit;
};

// The indices run from 96 to 153 without a gap, but the stream bits do not: 0, 20, 25, 51 and
// 61-63 have no row. The shifts in vidPassApplyCommonRules encode this same mapping by hand, so a
// row that changes here must change there too.
constexpr STREAM_DEFINE kStreamDefines[] = {
    {96, "_INSTANCING", -1},
    {97, "_VERT_2D", 2},
    {98, "_VERT_4D", 1},
    {99, "_COMPRESSED_VERT", 3},
    {100, "_INSTANCED_VERT", 4},
    {101, "_WEIGHT1", 5},
    {102, "_WEIGHT2", 6},
    {103, "_WEIGHT3", 7},
    {104, "_WEIGHT4", 8},
    {105, "_COMPRESSED_WEIGHT", 9},
    {106, "_INSTANCED_WEIGHT", 10},
    {107, "_INDEX", 11},
    {108, "_NORM", 12},
    {109, "_COMPRESSED_NORM", 13},
    {110, "_INSTANCED_NORM", 14},
    {111, "_NORM_IN_VERT4", 15},
    {112, "_TANG0", 16},
    {113, "_TANG1", 17},
    {114, "_TANG2", 18},
    {115, "_TANG3", 19},
    {116, "_COMPRESSED_TANG_0", 21},
    {117, "_COMPRESSED_TANG_1", 22},
    {118, "_COMPRESSED_TANG_2", 23},
    {119, "_COMPRESSED_TANG_3", 24},
    {120, "_INSTANCED_TANG_0", 26},
    {121, "_INSTANCED_TANG_1", 27},
    {122, "_INSTANCED_TANG_2", 28},
    {123, "_INSTANCED_TANG_3", 29},
    {124, "_COL0", 30},
    {125, "_COL1", 31},
    {126, "_COL2", 32},
    {127, "_INSTANCED_COL0", 33},
    {128, "_INSTANCED_COL1", 34},
    {129, "_INSTANCED_COL2", 35},
    {130, "_TEX0", 36},
    {131, "_TEX1", 37},
    {132, "_TEX2", 38},
    {133, "_TEX3", 39},
    {134, "_TEX4", 40},
    {135, "_COMPRESSED_TEX_0", 41},
    {136, "_COMPRESSED_TEX_1", 42},
    {137, "_COMPRESSED_TEX_2", 43},
    {138, "_COMPRESSED_TEX_3", 44},
    {139, "_COMPRESSED_TEX_4", 45},
    {140, "_TEX0_4D", 46},
    {141, "_TEX1_4D", 47},
    {142, "_TEX2_4D", 48},
    {143, "_TEX3_4D", 49},
    {144, "_TEX4_4D", 50},
    {145, "_TEX1_4D_BYTE", 52},
    {146, "_TEX2_4D_BYTE", 53},
    {147, "_TEX3_4D_BYTE", 54},
    {148, "_TEX4_4D_BYTE", 55},
    {149, "_TEX0_INSTANCED", 56},
    {150, "_TEX1_INSTANCED", 57},
    {151, "_TEX2_INSTANCED", 58},
    {152, "_TEX3_INSTANCED", 59},
    {153, "_TEX4_INSTANCED", 60},
};

// The define of each stream bit, -1 for none.
struct STREAM_DEFINE_TABLE {
    // Holds the index less vidPASS_COMMON_FIRST, since an index such as 153 would not fit in an
    // int8_t, whose largest value is 127.
    int8_t define[64];

    constexpr STREAM_DEFINE_TABLE() : define()
    {
        // Zero is a valid offset, so the zeroed array cannot itself mean "no define"; each slot is
        // set to -1 first.
        for (int8_t& d : define)
            d = -1;
        // The "_INSTANCING" row is skipped because its -1 would index in front of the array.
        for (const STREAM_DEFINE& s : kStreamDefines)
            if (s.streamBit >= 0)
                define[s.streamBit] = int8_t(s.index - vidPASS_COMMON_FIRST);
    }
};
// Built at compile time, so a stream bit beyond 63 in the table stops the build instead of writing
// out of bounds.
constexpr STREAM_DEFINE_TABLE kStreamDefineTable;

// The instanced streams: 4, 14, 26-29, 33-35 and 56-60 (not 10).
constexpr uint32_t kInstancedLow = (1u << 4) | (1u << 14) | (0xFu << 26);
// Bits of the second word, that is the stream bit less 32: 33-35 become 1-3 and 56-60 become
// 24-28.
constexpr uint32_t kInstancedHigh = (0x7u << 1) | (0x1Fu << 24);

// The pass kinds as bits of a 64-bit set.
constexpr uint64_t Kind(int32_t index) { return uint64_t(1) << index; }
// Sets one bit per kind. The shift is defined only while vidPASS_COUNT stays below 64.
constexpr uint64_t kAllKinds = (uint64_t(1) << vidPASS_COUNT) - 1;
constexpr uint64_t kAllButGrass = kAllKinds & ~Kind(vidPASS_INDEX_GRASS);

// The other common defines: index, name, stages, the kinds that register
// it, and the kinds that give it other stages.
struct COMMON_DEFINE {
    int32_t index;
    const char* name;
    int32_t stages;
    // A kind outside this set does not get the define at all, and the rules then drop its bit from
    // the key.
    uint64_t kinds;
    // Consulted only for kinds that are also in the set above; alone it registers nothing.
    uint64_t otherKinds;
    // Replaces the usual stages rather than adding to them, so it can narrow as well as widen.
    int32_t otherStages;
};

constexpr int32_t kCommonBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;

// For example, "_NV_HW" is a pixel define but goes to both stages for the base pass, while
// "COMMON_RENDERBLOCK_DEPTH" goes to both stages in general but to the vertex stage alone for
// decals.
constexpr COMMON_DEFINE kCommonDefines[] = {
    {vidDEF_AP_XENON, "_AP_XENON", kCommonBoth, kAllKinds, 0, 0},
    {vidDEF_AP_PC, "_AP_PC", kCommonBoth, kAllKinds, 0, 0},
    {vidDEF_AP_PS3, "_AP_PS3", kCommonBoth, kAllKinds, 0, 0},
    {vidDEF_NV_HW, "_NV_HW", vidDEFINE_PIXEL, kAllKinds, Kind(vidPASS_INDEX_BASE), kCommonBoth},
    {vidDEF_Z_SAMPLING_DOT, "_Z_SAMPLING_DOT", vidDEFINE_PIXEL, kAllKinds, 0, 0},
    {vidDEF_Z_SAMPLING_FLOAT, "_Z_SAMPLING_FLOAT", vidDEFINE_PIXEL, kAllKinds,
     Kind(vidPASS_INDEX_LIGHTBUFFER) | Kind(vidPASS_INDEX_PARTICLES) | Kind(vidPASS_INDEX_SM_MASK), kCommonBoth},
    {vidDEF_DXN_COMPRESSION, "_DXN_COMPRESSION", vidDEFINE_PIXEL, kAllKinds, 0, 0},
    {vidDEF_MSAA, "_MSAA", kCommonBoth, Kind(vidPASS_INDEX_GRASS) | Kind(vidPASS_INDEX_ZFILL), 0, 0},
    {vidDEF_VP_SCREEN_SPACE, "COMMON_VP_SCREEN_SPACE", vidDEFINE_VERTEX, kAllButGrass, 0, 0},
    {vidDEF_VP_PROJ_SPACE, "COMMON_VP_PROJ_SPACE", vidDEFINE_VERTEX, kAllButGrass, 0, 0},
    {vidDEF_VP_WORLD_SPACE, "COMMON_VP_WORLD_SPACE", vidDEFINE_VERTEX, kAllButGrass, 0, 0},
    {vidDEF_VP_USE_SKIN, "COMMON_VP_USE_SKIN", vidDEFINE_VERTEX, kAllButGrass, 0, 0},
    {vidDEF_VP_USE_SKIN_COMPOUND, "COMMON_VP_USE_SKIN_COMPOUND", vidDEFINE_VERTEX, kAllButGrass, 0, 0},
    {vidDEF_RENDERBLOCK_DEPTH, "COMMON_RENDERBLOCK_DEPTH", kCommonBoth,
     Kind(vidPASS_INDEX_BASE) | Kind(vidPASS_INDEX_DECAL) | Kind(vidPASS_INDEX_GRASS) | Kind(vidPASS_INDEX_PARTICLES) |
         Kind(vidPASS_INDEX_TERRAIN) | Kind(vidPASS_INDEX_TREE),
     Kind(vidPASS_INDEX_DECAL), vidDEFINE_VERTEX},
    {vidDEF_RENDERBLOCK_SM, "COMMON_RENDERBLOCK_SM", vidDEFINE_VERTEX, kAllKinds,
     Kind(vidPASS_INDEX_GLT_TESS) | Kind(vidPASS_INDEX_GRASS) | Kind(vidPASS_INDEX_TERRAIN) | Kind(vidPASS_INDEX_TREE),
     kCommonBoth},
    {vidDEF_RENDERBLOCK_DUDV, "COMMON_RENDERBLOCK_DUDV", vidDEFINE_PIXEL,
     Kind(vidPASS_INDEX_RAIN) | Kind(vidPASS_INDEX_SFX) | Kind(vidPASS_INDEX_WATER), Kind(vidPASS_INDEX_RAIN),
     kCommonBoth},
    {vidDEF_ALPHA_KILL, "COMMON_ALPHA_KILL", vidDEFINE_PIXEL,
     Kind(vidPASS_INDEX_BASE) | Kind(vidPASS_INDEX_FORCEFIELD) | Kind(vidPASS_INDEX_GLT) | Kind(vidPASS_INDEX_GRASS) |
         Kind(vidPASS_INDEX_ITEM_HIGHLIGHT) | Kind(vidPASS_INDEX_SFX) | Kind(vidPASS_INDEX_SPARKS) |
         Kind(vidPASS_INDEX_TRAIL) | Kind(vidPASS_INDEX_TREE),
     Kind(vidPASS_INDEX_BASE) | Kind(vidPASS_INDEX_GRASS), kCommonBoth},
    {vidDEF_BILLBOARD, "COMMON_BILLBOARD", vidDEFINE_VERTEX, kAllButGrass, 0, 0},
    {vidDEF_BILLBOARD_AXIS_Y, "COMMON_BILLBOARD_AXIS_Y", vidDEFINE_VERTEX, kAllButGrass, 0, 0},
    {vidDEF_DEBUG, "_DEBUG", vidDEFINE_PIXEL, Kind(vidPASS_INDEX_GLT), 0, 0},
};

// The bits of the platform, object, block and debug rules in words 4 and 5
// of a key (defines 128-159, 160-191).
constexpr uint32_t kFamilyBits[3] = {1u << (vidDEF_AP_PC - 128), 1u << (vidDEF_AP_XENON - 128),
                                     1u << (vidDEF_AP_PS3 - 128)};
// Indexed by coordSpace; the first space adds no define.
constexpr uint32_t kSpaceBits[4] = {0, 1u << (vidDEF_VP_WORLD_SPACE - 160), 1u << (vidDEF_VP_SCREEN_SPACE - 160),
                                    1u << (vidDEF_VP_PROJ_SPACE - 160)};
constexpr uint32_t kSkinBits[3] = {0, 1u << (vidDEF_VP_USE_SKIN - 160), 1u << (vidDEF_VP_USE_SKIN_COMPOUND - 160)};
// The third entry sets two bits: a billboard about the Y axis also counts as a plain billboard.
constexpr uint32_t kBillboardBits[3] = {0, 1u << (vidDEF_BILLBOARD - 160),
                                        1u << (vidDEF_BILLBOARD - 160) | 1u << (vidDEF_BILLBOARD_AXIS_Y - 160)};
// Indexed by block number: the render flag a draw must carry before that block's define is set.
constexpr uint8_t kBlockFlags[4] = {0, vidRENDER_FLAG_DEPTH, vidRENDER_FLAG_SHADOW_MAP, vidRENDER_FLAG_DUDV};

}   // namespace

int32_t vidStreamDefine(int32_t streamBit)
{
    // Checked before the lookup, as the table has exactly 64 slots.
    if (streamBit < 0 || streamBit >= 64)
        return -1;
    const int32_t define = kStreamDefineTable.define[streamBit];
    // Adds back the offset taken off in the table: stream bit 30 gives 124, and bit 20, which has
    // no row, gives -1.
    return define < 0 ? -1 : define + vidPASS_COMMON_FIRST;
}

void vidPassRegisterCommonDefines(vidPASS_DEFINES& defines, int32_t passIndex)
{
    // Returns without registering anything; the test also keeps the shift in Kind within range.
    if (passIndex < 0 || passIndex >= vidPASS_COUNT)
        return;
    for (const STREAM_DEFINE& s : kStreamDefines)
        vidRegisterPassDefine(defines, s.index, s.name, vidDEFINE_VERTEX);
    const uint64_t kind = Kind(passIndex);
    // The stream defines above go to every kind, these only to the kinds listed. Grass, for
    // instance, gets "_MSAA" but none of the "COMMON_VP_" defines.
    for (const COMMON_DEFINE& d : kCommonDefines)
        if (d.kinds & kind)
            vidRegisterPassDefine(defines, d.index, d.name, (d.otherKinds & kind) ? d.otherStages : d.stages);
}

void vidPassApplyCommonRules(const vidPASS_DEFINES& defines, vidSHADER_KEY& key, const vidSTREAM_MASK& streams,
                             const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                             const vidPASS_PLATFORM& platform, uint8_t renderFlags)
{
    // Stream rule: the stream bits move to their defines in runs (bit b to
    // define 96 + d): 1 and 2 swap (98, 97), 3-19 keep their place, 21-24
    // move down one, 26-50 two, 52-60 three; 0, 20, 25, 51 and 61-63 drop.
    // Word by word: the mask was just written a word at a time, and one
    // read of both words would wait for those writes to settle.
    const uint32_t s0 = streams.words[0], s1 = streams.words[1];
    // Bit n of w3 is define 96 + n. Stream bit 30 moves down two to bit 28, which is define 124,
    // "_COL0". The last term lifts stream bits 32 and 33 to the top as defines 126 and 127, and
    // the rest of s1 falls off the end.
    uint32_t w3 = ((s0 >> 1) & 0x2) | ((s0 << 1) & 0x4) | (s0 & 0xFFFF8) | ((s0 >> 1) & (0xFu << 20)) |
                  ((s0 >> 2) & (0x3Fu << 24)) | (s1 << 30);               // defines 96-127: stream bits 0-33
    // Stream bit 36 is bit 4 of s1 and lands on bit 2, define 130, "_TEX0"; bit 52 lands on 17,
    // define 145. Bit 51 would fall just outside both masks and so disappears.
    uint32_t w4 = ((s1 >> 2) & 0x1FFFF) | ((s1 >> 3) & (0x1FFu << 17));   // 128-159: bits 34-60
    uint32_t w5 = 0;                                                      // 160-191
    if ((s0 & kInstancedLow) || (s1 & kInstancedHigh))
        w3 |= 1u;   // 96 "_INSTANCING"

    // Platform rule.
    if (platform.id < 3)
        w4 |= kFamilyBits[platform.id];
    // Each test yields 0 or 1 and is shifted into place without a branch. The word has to suit the
    // define: one renumbered from below 160 to 160 or above must move from w4 to w5, or the shift
    // count is out of range.
    w4 |= uint32_t(platform.vendor == vidPLATFORM_VENDOR_NV) << (vidDEF_NV_HW - 128) |
          uint32_t(platform.z_sample_dot != 0) << (vidDEF_Z_SAMPLING_DOT - 128);
    w5 |= uint32_t(platform.z_sample_float != 0) << (vidDEF_Z_SAMPLING_FLOAT - 160) |
          uint32_t(platform.dxn != 0) << (vidDEF_DXN_COMPRESSION - 160);

    // Object rule: a space without skinning, a skin in local space; and the
    // billboard rule, in local space only.
    if (object.skinType == vidOBJ_SKIN_NONE && object.coordSpace < 4)
        w5 |= kSpaceBits[object.coordSpace];
    // A skinned object in another space matches neither this test nor the one above, and so gets
    // no space, skin or billboard define.
    if (object.coordSpace == vidOBJ_COORD_LOCAL) {
        // The bounds guard the three-entry tables; an unknown skin type or billboard value adds
        // nothing.
        if (object.skinType < 3)
            w5 |= kSkinBits[object.skinType];
        if (object.billboard < 3)
            w5 |= kBillboardBits[object.billboard];
    }

    // Block rules: a block's define needs its render flag.
    if (block.block >= vidBLOCK_DEPTH && block.block <= vidBLOCK_DUDV && (renderFlags & kBlockFlags[block.block]))
        w5 |= 1u << (vidDEF_RENDERBLOCK_DEPTH - 160 + block.block - vidBLOCK_DEPTH);

    // Debug rule.
    w5 |= uint32_t((features & vidFEATURE_DEBUG_SHADERS) != 0) << (vidDEF_DEBUG - 160);

    // Only the entries the pass has.
    key.words[3] |= w3 & (defines.vertexMask[3] | defines.pixelMask[3]);
    // Bits are merged with OR, so those already in the key stay, and words 0-2 are not touched.
    // The filter lets the rules above ignore the pass kind: a skinned grass object sets its skin
    // bit in w5, but grass never registered that define, so the bit is dropped here.
    key.words[4] |= w4 & (defines.vertexMask[4] | defines.pixelMask[4]);
    key.words[5] |= w5 & (defines.vertexMask[5] | defines.pixelMask[5]);
}

void vidPassApplyAlphaKillRule(const vidPASS_DEFINES& defines, vidSHADER_KEY& key, const vidRENDER_STATE& state)
{
    // The name shows whether the pass registered the define. A decal, which does not, keeps
    // state.alphaKill but gets no key bit.
    if (state.alphaKill && defines.entries[vidDEF_ALPHA_KILL].name)
        key.Set(vidDEF_ALPHA_KILL);
}

void vidPassPositionStreams(vidSTREAM_MASK& streams, const vidPASS_OBJ& object, const vidPASS_PLATFORM& platform)
{
    // Plain assignment starts the mask afresh, so this helper has to run before the others, which
    // only add bits.
    streams.words[0] = 1u << vidSTREAM_POSITION;
    streams.words[1] = 0;
    const bool skinned = object.skinType != vidOBJ_SKIN_NONE;
    // The compressed stream is set in addition to the position stream. Skinned objects on PS3 are
    // the exception: they keep the position stream alone even if the mesh is marked as compressed.
    if ((object.geom & vidPASS_GEOM_COMPR_VERT) && !(skinned && platform.id == vidPLATFORM_PS3))
        streams.Set(vidSTREAM_COMPRESSED_POSITION);
}

void vidPassTexStreams(vidSTREAM_MASK& streams, const vidPASS_OBJ& object)
{
    // Set without asking whether the mesh has texture coordinates, so the caller must know that it
    // does.
    streams.Set(vidSTREAM_TEX0);
    if (object.geom & vidPASS_GEOM_COMPR_TEX)
        streams.Set(41);
}

void vidPassNormalStreams(vidSTREAM_MASK& streams, const vidPASS_OBJ& object)
{
    // The three tests are independent and their bits can be set together. Bits 12, 13 and 15
    // become "_NORM", "_COMPRESSED_NORM" and "_NORM_IN_VERT4" in the key.
    if (object.geom & vidPASS_GEOM_NORM)
        streams.Set(12);
    if (object.geom & vidPASS_GEOM_COMPR_NORM)
        streams.Set(13);
    if (object.geom & vidPASS_GEOM_NORM_IN_VERT4)
        streams.Set(15);
}

void vidPassSkinStreams(vidSTREAM_MASK& streams, const vidPASS_OBJ& object)
{
    if (object.skinType == vidOBJ_SKIN_NONE)
        return;
    // Any skin needs the bone index, but the weights are added only for dual quaternions, which
    // use four of them in compressed form.
    streams.Set(vidSTREAM_INDEX);
    if (object.skinType == vidOBJ_SKIN_DUAL_QUAT) {
        streams.Set(vidSTREAM_WEIGHT4);
        streams.Set(vidSTREAM_COMPRESSED_WEIGHT);
    }
}
