// Per-pass distance switches of scene objects, and the small services the
// instance submission reaches the video layer through.
//
// Each object's render data (vidORD) keeps one far flag per render pass:
// whether the object's distance to the view of that pass lies beyond the
// video driver's far-switch distance. The flags are refreshed in one frame
// out of five per object (objIsSliceFrame), spread over the objects by
// their sub-object index, and the render manager hears of each flag that
// changes through the pass-switch hook.
//
// objUpdatePassFarFlags runs on the job threads, each for the objects of
// its own blocks: it writes only the object's own render data.
#pragma once

#include <cstdint>

#include "engine/video/vid_sdr_cache.h"

class m3dOBJECT;
class vidBUFFER;

// Passes a far-flag update can name: two 32-bit mask words.
inline constexpr int objPASS_FAR_PASSES = 64;

// The video driver's far-switch distance (the driver sets it with its
// settings); 1,000,000 until set.
void objSetFarSwitchDistance(float distance);
float objGetFarSwitchDistance();

// The render manager's per-object pass notification: called with the
// object and the pass whose far flag just changed. Null: nobody is told.
using objPASS_SWITCH_HOOK = void (*)(m3dOBJECT* object, int pass);
void objSetPassSwitchHook(objPASS_SWITCH_HOOK hook);

// True when (the object's sub-object index + its slice counter) mod 5 is 0.
// The slice counter is kept in the object's render data and advances with
// each objUpdatePassFarFlags call; false without render data.
bool objIsSliceFrame(const m3dOBJECT* object);

// For each pass i (0-63) whose bit is set in passMaskLow (passes 0-31) or
// passMaskHigh (32-63), in a slice frame of the object: the far flag of
// pass i becomes distances[i] > the far-switch distance; a flag that
// changes is stored and reported through the pass-switch hook. Then the
// object's slice counter advances. `distances` holds 64 entries (one per
// pass). Nothing for an object without render data or null distances.
void objUpdatePassFarFlags(m3dOBJECT* object, uint32_t passMaskLow, uint32_t passMaskHigh, const float* distances);
// The stored far flag of a pass (0 or 1); 0 without render data or for a
// pass out of range.
uint8_t objGetPassFarFlag(const m3dOBJECT* object, int pass);

// The running buffer manager's buffer of an index; null without a manager
// or for an index out of range.
vidBUFFER* objGetVideoBuffer(int32_t index);

// A shader pair of the shader cache resolved on first use. Both shader
// words hold objSHADER_UNRESOLVED until then; the cache fills them and its
// entry of the pair.
inline constexpr intptr_t objSHADER_UNRESOLVED = -2;
struct objSHADER_PAIR_REF {
    int32_t pair = -1;   // the cache's pair number
    intptr_t vertexShader = objSHADER_UNRESOLVED;
    intptr_t pixelShader = objSHADER_UNRESOLVED;
    vid_sdrCACHE::PAIR entry{};
};
// Resolves ref through the cache (the running one for null) when both of
// its shader words are unresolved; true when they are resolved afterwards
// (either shader may be null). False, the words unchanged, without a cache
// or for a pair the cache never handed out.
bool objResolveShaderPair(objSHADER_PAIR_REF& ref, vid_sdrCACHE* cache = nullptr);
