// Test support: a pass kind with a field of every kind in its record, on
// the parameter-record mechanics, standing in the slot of the base pass
// (its name "base", record size 32 and common define block). It takes
// property-text overrides under "vid.sdr.base.".
//
// Record: bool "flag" (default false), enum "blendMode" ("none", "blend",
// "add"; required), int "count" (default 3), float "scale" (default 1),
// colour "tint", texture "tex" (required; retried as the base name with
// "_nm"), group "layer" with float "speed" (default 0) and texture "mask"
// (required).
//
// Its key: own define 0 "TEST_FLAG" when flag is on, 1 "TEST_TEX" with a
// texture; the common rules; alpha kill (and the alpha-kill rule) when the
// texture's usage has "MAK". Streams: the position and skin rules plus the
// first texture-coordinate set. Constants: vertex c20 the tint, pixel c40 {scale,
// count, speed, 0}, the texture at sampler 0 and the mask at 257; a test may
// make it write pixel c41 too, outside its ABI.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_kind.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_resource_collector.h"

namespace tvxtest {

struct TEST_PASS_PARAMS {
    uint8_t flag = 0;
    uint8_t blendMode = 0;
    int32_t count = 3;
    float scale = 1.0f;
    float tint[4] = {};
    txmTEXTURE_REF tex;
    struct {
        float speed = 0.0f;
        txmTEXTURE_REF mask;
    } layer;
};

inline constexpr const char* kTestBlendNames[] = {"none", "blend", "add"};
inline constexpr vidPASS_ABI_CONSTANT kTestConstants[] = {
    {vidDEFINE_VERTEX, 20, 1, "tint"},
    {vidDEFINE_PIXEL, 40, 1, "params"},
};
inline constexpr vidPASS_ABI_SAMPLER kTestSamplers[] = {{0, "tex"}, {257, "mask"}};
inline constexpr vidPASS_ABI kTestAbi = {kTestConstants, 2, kTestSamplers, 2};

class TEST_FIELD_PASS final : public vidPASS_KIND {
public:
    using OPS = vidPASS_RECORD_OPS<TEST_PASS_PARAMS>;

    TEST_FIELD_PASS() : vidPASS_KIND(vidPASS_INDEX_BASE, kTestAbi)
    {
        RegisterOwnDefine(0, "TEST_FLAG", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
        RegisterOwnDefine(1, "TEST_TEX", vidDEFINE_PIXEL);
    }

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override
    {
        const TEST_PASS_PARAMS& p = *static_cast<const TEST_PASS_PARAMS*>(record);
        GetStreamMask(streams, block, object, platform, record);
        ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
        if (p.flag)
            key.Set(0);
        if (p.tex) {
            key.Set(1);
            if (p.tex->desc.usage & (1u << 7)) {   // "MAK"
                state.alphaKill = 1;
                state.alphaRef = uint32_t(p.tex->desc.alphaKillRef);
            }
        }
        if (p.blendMode == 1)
            state.blend = 3;
        ApplyAlphaKillRule(key, state);
    }
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&, const vidRENDER_BLOCK&,
                      const vidPASS_OBJ&, vidSHADER_FEATURES, const void* record) const override
    {
        const TEST_PASS_PARAMS& p = *static_cast<const TEST_PASS_PARAMS*>(record);
        driver.SetVSConstants(20, p.tint, 1);
        const float params[4] = {p.scale, float(p.count), p.layer.speed, 0.0f};
        driver.SetPSConstants(40, params, 1);
        if (breakAbi)
            driver.SetPSConstants(41, params, 1);
        driver.SetTexture(p.tex.Get(), 0, 0, -1);
        driver.SetTexture(p.layer.mask.Get(), 257, 0, -1);
    }
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override
    {
        SetConstants(driver, instance, key, block, object, features, record);
    }
    void SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                              const void*) const override
    {
    }
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const override
    {
        flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_DEPTH;
    }
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void*) const override
    {
        vidPassPositionStreams(streams, object, platform);
        vidPassSkinStreams(streams, object);
        streams.Set(vidSTREAM_TEX0);
    }
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                       const vidPASS_PLATFORM&, const void*) const override
    {
        flags = 0;
    }
    void* CreateParams() const override { return OPS::Create(); }
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override
    {
        TEST_PASS_PARAMS& p = *static_cast<TEST_PASS_PARAMS*>(record);
        vidPASS_READER r(section, overrides, "vid.sdr.base");
        r.Bool("flag", p.flag, false);
        if (!r.Enum("blendMode", kTestBlendNames, 3, p.blendMode))
            return false;
        r.Int("count", p.count, 3);
        r.Float("scale", p.scale, 1.0f);
        r.Colour("tint", p.tint);
        if (!r.Texture("tex", p.tex, baseName, "_nm"))
            return false;
        vidPASS_READER layer = r.Group("layer");
        layer.Float("speed", p.layer.speed, 0.0f);
        return layer.Texture("mask", p.layer.mask);
    }
    bool WriteParams(psSECTION& section, const void* record) const override
    {
        const TEST_PASS_PARAMS& p = *static_cast<const TEST_PASS_PARAMS*>(record);
        vidPASS_WRITER w(section);
        w.Bool("flag", p.flag != 0);
        w.Enum("blendMode", kTestBlendNames, 3, p.blendMode);
        w.Int("count", p.count);
        w.Float("scale", p.scale);
        w.Colour("tint", p.tint);
        w.Texture("tex", p.tex);
        psSECTION layer;
        layer.Create();
        vidPASS_WRITER l(layer);
        l.Float("speed", p.layer.speed);
        l.Texture("mask", p.layer.mask);
        return w.Group("layer", layer);
    }
    void CopyParams(void* destination, const void* source) const override { OPS::Copy(destination, source); }
    int32_t CompareParams(const void* a, const void* b) const override
    {
        if (a == b)
            return 1;
        const TEST_PASS_PARAMS& x = *static_cast<const TEST_PASS_PARAMS*>(a);
        const TEST_PASS_PARAMS& y = *static_cast<const TEST_PASS_PARAMS*>(b);
        return x.flag == y.flag && x.blendMode == y.blendMode && x.count == y.count && x.scale == y.scale &&
               vidNearlyEqual4(x.tint, y.tint, vidCOLOUR_TOLERANCE) && x.tex.Get() == y.tex.Get() &&
               x.layer.speed == y.layer.speed && x.layer.mask.Get() == y.layer.mask.Get();
    }
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override
    {
        const TEST_PASS_PARAMS& p = *static_cast<const TEST_PASS_PARAMS*>(record);
        collector.Append(p.tex.Get());
        collector.Append(p.layer.mask.Get());
    }
    void DestroyParams(void* record) const override { OPS::Destroy(record); }

    bool breakAbi = false;
};

}   // namespace tvxtest
