// The per-draw light constants.
//
// The light-constant table (vid_light_consts.h) holds, per light group,
// the packed records of the first list (up to 4 lights, one slot each) and
// the second list (up to 25 lights). A draw uploads the lights its mask
// selects into the pixel-shader registers its shaders read:
//   registers 4-7    one selector vector per first-list light drawn,
//                    (1, 0, 0, 0) for slot 0 ... (0, 0, 0, 1) for slot 3
//   registers 10-25  four first-list records, four registers each, the
//                    places past the lights drawn filled with padding
//                    records (all 0 but float 3 = 1)
//   registers 26-    the second-list records drawn, four registers each
//   samplers 7-10    the light textures of the first four second-list
//                    lights drawn
//
// The light textures are kept here, 26 places per group, filled by the
// object library's drawing code with its light objects' textures (null: the
// texture manager's default texture is bound).
//
// Nothing here locks: callers hold the video lock.
#pragma once

#include <cstdint>

class vidDRIVER_INTERFACE;
class txmTEXTURE;

inline constexpr uint32_t vidLIGHT_SELECTOR_REGISTER = 4;
inline constexpr uint32_t vidFIRST_LIST_REGISTER = 10;
inline constexpr uint32_t vidFIRST_LIST_END_REGISTER = 26;   // one past the first-list records
inline constexpr uint32_t vidSECOND_LIST_REGISTER = 26;
inline constexpr uint32_t vidLIGHT_SAMPLER0 = 7;
inline constexpr int32_t vidLIGHT_TEXTURED_MAX = 4;   // second-list lights whose texture is bound
inline constexpr int32_t vidLIGHT_TEXTURE_PLACES = 26;

// Uploads the first-list lights of `group` whose slot (0-3) has its bit
// in `mask`: the n-th such light's record at register 10 + 4n and its
// slot's selector at register 4 + n; then padding records up to register
// 25. The number of lights uploaded (0 for a group outside 0-1).
int32_t UploadFirstListLights(vidDRIVER_INTERFACE& states, int32_t group, uint64_t mask);
// Uploads the second-list lights of `group` whose place (0-24, below the
// group's second-list count) has its bit in `mask`, in place order from
// register 26, and binds the light textures of the first four at samplers
// 7-10. The number of lights uploaded (0 for a group outside 0-1).
int32_t UploadSecondListLights(vidDRIVER_INTERFACE& states, int32_t group, uint64_t mask);
// Uploads `count` padding records from register `reg`.
void UploadPaddingLights(vidDRIVER_INTERFACE& states, uint32_t reg, int32_t count);

// The 26 light-texture places of a group (0-1); null for another group.
// The table does not own the textures.
txmTEXTURE** vidGetLightTextures(int32_t group);
// Empties every light-texture place.
void vidClearLightTextures();
