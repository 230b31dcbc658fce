// Test support: a render pass whose parameter record is one byte, whose
// render and extra flags the test sets, and which counts the render flags
// asked of it. Its key, state, streams and constants are left as the
// driver gave them; fakes with more to say derive from it.
#pragma once

#include <cstdint>

#include "engine/video/vid_pass.h"

namespace tvxtest {

class BYTE_PASS : public vidPASS {
public:
    explicit BYTE_PASS(const char* name, uint8_t renderFlags = 0) : renderFlags(renderFlags), m_name(name) {}

    void BuildShaderKey(vidSHADER_KEY&, vidRENDER_STATE&, vidSTREAM_MASK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                        const vidRENDER_BLOCK&, const vidPASS_PLATFORM&, const void*, uint8_t) const override
    {
    }
    void SetConstants(vidDRIVER_INTERFACE&, const m3dOBJECT*, const vidSHADER_KEY&, const vidRENDER_BLOCK&,
                      const vidPASS_OBJ&, vidSHADER_FEATURES, const void*) const override
    {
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
    const char* GetName() const override { return m_name; }
    bool UsesCommonCache() const override { return commonCache; }
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const override
    {
        ++renderFlagCalls;
        flags = renderFlags;
    }
    void GetStreamMask(vidSTREAM_MASK&, const vidRENDER_BLOCK&, const vidPASS_OBJ&, const vidPASS_PLATFORM&,
                       const void*) const override
    {
    }
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                       const vidPASS_PLATFORM&, const void*) const override
    {
        flags = extraFlags;
    }
    void* CreateParams() const override { return new uint8_t(0); }
    uint32_t GetParamsSize() const override { return paramsSize; }
    bool ReadParams(void*, const psSECTION&, objPROP_TEXT*, const char*) const override { return true; }
    bool WriteParams(psSECTION&, const void*) const override { return true; }
    void CopyParams(void* d, const void* s) const override
    {
        *static_cast<uint8_t*>(d) = *static_cast<const uint8_t*>(s);
    }
    int32_t CompareParams(const void* a, const void* b) const override
    {
        return *static_cast<const uint8_t*>(a) == *static_cast<const uint8_t*>(b);
    }
    void CollectResources(vidRESOURCE_COLLECTOR&, const void*) const override {}
    void DestroyParams(void* record) const override { delete static_cast<uint8_t*>(record); }

    // The define table, for tests that register defines.
    vidPASS_DEFINES& EditDefines() { return Defines(); }

    uint8_t renderFlags = 0;
    uint8_t extraFlags = 0;
    bool commonCache = false;
    uint32_t paramsSize = 1;
    mutable int renderFlagCalls = 0;

private:
    const char* m_name;
};

}   // namespace tvxtest
