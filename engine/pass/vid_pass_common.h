// The common shader defines: the block of define indices 96-175 that every
// render pass shares, and the rules that turn a draw's vertex streams,
// object record, render block and platform into bits of it.
//
// Stream defines 96-153 are the vertex elements a vertex shader reads (one
// vidSTREAM_MASK bit each; 96 "_INSTANCING" for any instanced stream).
// 154-161 follow the platform record, 163 "_MSAA" is never set, 164-168 the
// coordinate space and skinning, 169-171 the render block, 172 the alpha
// kill, 173-174 billboards, 175 "_DEBUG" the debug-shader feature. Each
// pass kind registers the block once (vidPassRegisterCommonDefines, by its
// index: the kinds differ in a few entries and stages), and a rule never
// sets the bit of an entry its pass left empty.
//
// Also the two rules most object passes begin GetStreamMask with: the
// position rule and the skin rule.
//
// Everything here only reads its arguments: any thread may call it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/video/txm_texture.h"
#include "engine/video/vid_pass.h"

struct vidPASS_OBJ;
struct vidRENDER_STATE;

// Indices of the common block.
enum : int32_t {
    vidDEF_INSTANCING = 96,
    vidDEF_INSTANCED_WEIGHT = 106,
    vidDEF_AP_XENON = 154,
    vidDEF_AP_PC = 155,
    vidDEF_AP_PS3 = 156,
    vidDEF_NV_HW = 157,
    vidDEF_Z_SAMPLING_DOT = 159,
    vidDEF_Z_SAMPLING_FLOAT = 160,
    vidDEF_DXN_COMPRESSION = 161,
    vidDEF_MSAA = 163,
    vidDEF_VP_SCREEN_SPACE = 164,
    vidDEF_VP_PROJ_SPACE = 165,
    vidDEF_VP_WORLD_SPACE = 166,
    vidDEF_VP_USE_SKIN = 167,
    vidDEF_VP_USE_SKIN_COMPOUND = 168,
    vidDEF_RENDERBLOCK_DEPTH = 169,
    vidDEF_RENDERBLOCK_SM = 170,
    vidDEF_RENDERBLOCK_DUDV = 171,
    vidDEF_ALPHA_KILL = 172,
    vidDEF_BILLBOARD = 173,
    vidDEF_BILLBOARD_AXIS_Y = 174,
    vidDEF_DEBUG = 175,
};

// Stream-mask bits the object stream rules use.
enum : int32_t {
    vidSTREAM_POSITION = 0,
    vidSTREAM_COMPRESSED_POSITION = 3,
    vidSTREAM_WEIGHT4 = 8,
    vidSTREAM_COMPRESSED_WEIGHT = 9,
    vidSTREAM_INDEX = 11,
    vidSTREAM_TEX0 = 36,
};

// The define a stream-mask bit turns on (96-153), or -1 for a bit that
// sets none (0, 20, 25, 51, 61-63, or a bit outside 0-63).
int32_t vidStreamDefine(int32_t streamBit);

// Registers the common block into the table of pass kind `passIndex`
// (0-34), with that kind's entries and stages. Nothing for another index.
void vidPassRegisterCommonDefines(vidPASS_DEFINES& defines, int32_t passIndex);

// ORs into the key the platform, stream, object, block, billboard and
// debug rules, each only where `defines` has the entry: streams is what the
// pass's GetStreamMask gave, renderFlags what its GetRenderFlags gave.
void vidPassApplyCommonRules(const vidPASS_DEFINES& defines, vidSHADER_KEY& key, const vidSTREAM_MASK& streams,
                             const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                             const vidPASS_PLATFORM& platform, uint8_t renderFlags);
// The alpha-kill rule, after the pass's own render-state decisions: 172
// when the state's alphaKill is on and the pass has the entry.
void vidPassApplyAlphaKillRule(const vidPASS_DEFINES& defines, vidSHADER_KEY& key, const vidRENDER_STATE& state);

// The position rule: {1, 0}; the first word 9 (plain and compressed
// positions) when geom has compr_vert, except for a skinned object on the
// "PS3" platform, which keeps plain positions.
void vidPassPositionStreams(vidSTREAM_MASK& streams, const vidPASS_OBJ& object, const vidPASS_PLATFORM& platform);
// The skin rule: a skinned object adds the bone indices (11), "dual_quat"
// also the four compressed weights (8, 9).
void vidPassSkinStreams(vidSTREAM_MASK& streams, const vidPASS_OBJ& object);
// The first texture coordinates (the tex0 stream, 41 as well when geom has
// compr_tex).
void vidPassTexStreams(vidSTREAM_MASK& streams, const vidPASS_OBJ& object);
// The normal streams geom names, each on its own: 12 plain, 13
// compressed, 15 in the fourth position component.
void vidPassNormalStreams(vidSTREAM_MASK& streams, const vidPASS_OBJ& object);

// Whether the texture is there and carries one of the usage bits
// (txmUSAGE_ALPHA_KILL, txmUSAGE_TRANSLUCENT and the others). Inline, as
// the next: every draw of an instance asks them.
inline bool vidPassHasUsage(const txmTEXTURE* texture, uint32_t usage)
{
    return texture && (texture->desc.usage & usage);
}

// The texture's alpha-kill reference ("akill_ref", read from data) as the
// device takes it: clamped to 0-255, so a negative or too large setting
// never reaches the device wrapped.
inline uint32_t vidPassAlphaKillReference(const txmTEXTURE& texture)
{
    return uint32_t(std::clamp(texture.desc.alphaKillRef, 0, 255));
}
