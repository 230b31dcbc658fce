// vidPASS_KIND: the base of every render pass kind of the pass library.
//
// A kind is built once, for its index of the registry (vid_pass.h): its
// name, common-cache flag and record size are the registry's, and its
// constructor registers the common define block of its index
// (vid_pass_common.h) before the kind registers its own defines (0-95).
//
// Beside its define table each kind keeps its shader ABI
// (vid_pass_abi.h): the constant registers it loads and the samplers it
// binds.
//
// vidPASS_SCREEN_KIND is the base of the kinds that draw screen quads for
// the scene pipeline: they ask nothing of the object and skip no draw (no
// render or extra flags), read the quad's texture coordinates (with its
// positions where the kind says so), load the same constants for the
// driver's draws and the draw loop's, and have no material constants.
//
// A kind holds no state besides its tables: its operations may run on any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/pass/vid_pass_abi.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/video/vid_pass.h"

// One of a kind's own defines, as the kinds' define tables list them.
struct vidPASS_OWN_DEFINE {
    int32_t index;   // 0-95
    const char* name;
    int32_t stages;   // vidDEFINE_VERTEX, vidDEFINE_PIXEL or both
};

class vidPASS_KIND : public vidPASS {
public:
    const char* GetName() const final;
    bool UsesCommonCache() const final;
    uint32_t GetParamsSize() const final;

    int32_t GetIndex() const { return m_index; }
    const vidPASS_ABI& GetAbi() const { return m_abi; }

protected:
    // The kind of registry index `index` (0-34) with its ABI (borrowed: a
    // static table).
    vidPASS_KIND(int32_t index, const vidPASS_ABI& abi);

    // Registers one of the kind's own defines (0-95); false outside.
    bool RegisterOwnDefine(int32_t index, const char* name, int32_t stages);
    // Registers each define of a kind's table.
    template <size_t N>
    void RegisterOwnDefines(const vidPASS_OWN_DEFINE (&table)[N])
    {
        for (const vidPASS_OWN_DEFINE& d : table)
            RegisterOwnDefine(d.index, d.name, d.stages);
    }
    // The common rules over this kind's table (vid_pass_common.h).
    void ApplyCommonRules(vidSHADER_KEY& key, const vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                          vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                          uint8_t renderFlags) const
    {
        vidPassApplyCommonRules(GetDefines(), key, streams, object, features, block, platform, renderFlags);
    }
    void ApplyAlphaKillRule(vidSHADER_KEY& key, const vidRENDER_STATE& state) const
    {
        vidPassApplyAlphaKillRule(GetDefines(), key, state);
    }

private:
    int32_t m_index;
    vidPASS_ABI m_abi;
};

// Whether a screen kind's quad streams carry the quad's positions beside its
// texture coordinates.
enum class vidSCREEN_QUAD : uint8_t {
    TEXCOORDS = 0,
    POSITIONS_TEXCOORDS = 1,
};

class vidPASS_SCREEN_KIND : public vidPASS_KIND {
public:
    // 0: no render flags (the scene pipeline draws the quad itself).
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    // The quad's texture coordinates (0x10 in the second word), and its
    // positions (0x1 in the first) with vidSCREEN_QUAD::POSITIONS_TEXCOORDS.
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    // 0: no draw is skipped.
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform, const void* record) const final;
    // As SetConstants.
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const final;
    // Loads nothing.
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const final;

protected:
    vidPASS_SCREEN_KIND(int32_t index, const vidPASS_ABI& abi, vidSCREEN_QUAD quad)
        : vidPASS_KIND(index, abi), m_quad(quad)
    {
    }

    // A screen quad's states: no depth writes, no depth test, no culling.
    static void SetScreenStates(vidRENDER_STATE& state);

private:
    vidSCREEN_QUAD m_quad;
};
