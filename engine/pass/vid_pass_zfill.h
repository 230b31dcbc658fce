// vidPASS_ZFILL: the depth-fill pass ("zfill", index 34): draws scene
// objects into the depth block and the shadow-map block. It writes depth
// (and the depth value as colour where the platform reads depth back from
// a float target), kills the pixels of alpha-tested base textures and, in
// the depth block, writes normals. Object materials that take part in depth
// and shadow rendering carry its record; the render driver interns one of
// its own for an object whose material has no depth pass (the record's one
// byte is the translucency flag), and the scene pipeline draws its own
// depth-only geometry with it.
//
// The base texture is "alpha-killed" when the object record's base texture
// exists and its description's usage has "MAK"; its "akill_ref" is then
// the kill reference.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"

// The record. isTransparent: the object draws without depth writes (key
// "isTransparent", default false). depthInTarget2: a draw of the main
// block that writes the view depth as colour writes it to colour target 2
// (the pixel stage's third output) rather than target 0, for a draw into a
// target bound beside two others; not read from text.
struct vidPASS_ZFILL_PARAMS {
    uint8_t isTransparent = 0;
    uint8_t depthInTarget2 = 0;
};
static_assert(sizeof(vidPASS_ZFILL_PARAMS) == 2, "the render driver interns the record from its two bytes");

// The pass's own defines (0-4; 5-95 empty).
enum : int32_t {
    vidZFILL_AKILL = 0,
    vidZFILL_USE_VERTEX_COLOR = 1,   // registered, never set by the pass
    vidZFILL_WRITE_W = 2,
    vidZFILL_WRITE_NORMAL = 3,
    vidZFILL_W_IN_TARGET2 = 4,   // with vidZFILL_WRITE_W: the depth into the third output
};

// The render states' fixed platform value of the pass's draws.
inline constexpr int8_t vidZFILL_PLATFORM_VALUE0 = 80;

class vidPASS_ZFILL final : public vidPASS_KIND {
public:
    vidPASS_ZFILL();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The base texture (with "ZFILL_AKILL" in the key) and the alpha-kill
    // reference of an instance: its increment (0 without object data), plus
    // the texture's reference for an alpha-killed, non-transparent draw, at
    // most 255.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    // SetConstants.
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    // Nothing.
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // The depth and shadow-map blocks; the object's first mark with an
    // alpha-killed base texture.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // Reads "isTransparent" (default false); no overrides; always true.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    // Nothing: the record holds no texture.
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassZfill();
