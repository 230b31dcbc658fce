// Test support of the shader tests: the passes whose shaders live in
// shaders/ and the variants tested, each a pass and the names of the
// defines set (the pass's own and the common block's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_fill.h"
#include "engine/pass/vid_pass_kind.h"
#include "engine/pass/vid_pass_ui.h"
#include "engine/pass/vid_pass_zfill.h"
#include "engine/video/vid_sdrc.h"

namespace tvxtest {

using SHADER_PASS = const vidPASS_KIND* (*)();

inline const vidPASS_KIND* ShaderPassBase() { return static_cast<const vidPASS_KIND*>(vidGetPassBase()); }
inline const vidPASS_KIND* ShaderPassZfill() { return static_cast<const vidPASS_KIND*>(vidGetPassZfill()); }
inline const vidPASS_KIND* ShaderPassFill() { return static_cast<const vidPASS_KIND*>(vidGetPassFill()); }
inline const vidPASS_KIND* ShaderPassUi() { return static_cast<const vidPASS_KIND*>(vidGetPassUi()); }

inline const std::vector<SHADER_PASS>& ShaderPasses()
{
    static const std::vector<SHADER_PASS> passes = {ShaderPassBase, ShaderPassZfill, ShaderPassFill, ShaderPassUi};
    return passes;
}

struct SHADER_VARIANT {
    SHADER_PASS pass;
    std::vector<const char*> defines;

    std::string Name() const
    {
        std::string name = pass()->GetName();
        for (const char* define : defines)
            name += std::string(" ") + define;
        return name;
    }
};

// Object draws (positions in the object's space, the world rows and the
// camera), screen quads (clip or pixel positions) and the passes' own
// branches.
inline const std::vector<SHADER_VARIANT>& ShaderVariants()
{
    static const std::vector<SHADER_VARIANT> variants = {
        {ShaderPassBase, {"_TEX0"}},
        {ShaderPassBase, {"_TEX0", "_COL0", "BBL_RGB_MUL_VERTEX", "BBL_ALPHA_MUL_VERTEX"}},
        {ShaderPassBase, {"_TEX0", "_COL0", "BBL_ALPHA_ADD_VERTEX", "COMMON_ALPHA_KILL"}},
        {ShaderPassBase, {"_VERT_4D", "_TEX0", "_COL0", "COMMON_VP_PROJ_SPACE", "OUTPUT_HDR"}},
        {ShaderPassBase, {"_VERT_2D", "_TEX0", "COMMON_VP_SCREEN_SPACE"}},
        {ShaderPassBase, {"_NORM", "_TEX0", "COMMON_VP_WORLD_SPACE"}},
        {ShaderPassZfill, {}},
        {ShaderPassZfill, {"_TEX0", "ZFILL_AKILL"}},
        {ShaderPassZfill, {"_NORM", "ZFILL_WRITE_NORMAL"}},
        {ShaderPassZfill, {"_COMPRESSED_NORM", "ZFILL_WRITE_W"}},
        {ShaderPassFill, {"_TEX0", "GAMMA"}},
        {ShaderPassFill, {"_TEX0", "GAMMA_BICUBIC0"}},
        {ShaderPassFill, {"_TEX0", "DEPTH_DOWNSAMPLE", "WRITE_COLOR"}},
        {ShaderPassFill, {"_TEX0", "FILL_MAX_Z", "WRITE_DEPTH"}},
        {ShaderPassFill, {"_TEX0", "DEPTH_DOWNSAMPLE_NORMALS", "COMMON_VP_PROJ_SPACE"}},
        {ShaderPassUi, {"_VERT_2D", "SOURCE_CONSTANT_COLOR"}},
        {ShaderPassUi, {"_VERT_2D", "_COL0", "SOURCE_DIFFUSE", "CONVERT_RGB_COLORS"}},
        {ShaderPassUi, {"_VERT_2D", "SOURCE_TEXTURE", "APPLY_CXFORM"}},
        {ShaderPassUi, {"_VERT_2D", "_COL0", "SOURCE_DIFFUSE_TEXTURE_MIX", "ALPHA_MOD_TEX"}},
        {ShaderPassUi, {"_VERT_2D", "_COL0", "RENDER_BITMAPS"}},
        {ShaderPassUi, {"_VERT_2D", "SOURCE_TEXTURE", "CONVERT_YUV_TO_RGB_NEW"}},
    };
    return variants;
}

// The variant's mask over its pass's define table; false when a name is
// not in the table.
inline bool VariantMask(const SHADER_VARIANT& variant, uint32_t* mask)
{
    const vidPASS_DEFINES& table = variant.pass()->GetDefines();
    for (const char* define : variant.defines) {
        bool found = false;
        for (int32_t j = 0; j < vidPASS_MAX_DEFINES && !found; ++j) {
            if (table.entries[j].name && std::string(table.entries[j].name) == define) {
                mask[j / 32] |= 1u << (j % 32);
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

}   // namespace tvxtest
