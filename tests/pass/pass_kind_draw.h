// Test support of the passes beside the lit-object pass (their records:
// pass_record.h): a fixture with the test textures, the built-in
// "__white__" and the recording interface held to the pass's ABI, which
// builds a draw's key (as define names), render state (as changed fields)
// and streams, and records its constants.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_kind.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"
#include "tests/pass/pass_record.h"
#include "tests/pass/pass_recording_interface.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_textures.h"

namespace tvxtest {

struct ObjectDestroyer {
    void operator()(m3dOBJECT* o) const { m3dOBJECT::Destroy(o); }
};

class PassKindDraw : public PassTextures {
public:
    struct DRAW {
        uint8_t flags = 0;
        vidSHADER_KEY key;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        std::vector<std::string> defines;
        std::vector<std::string> changes;
        bool Has(const char* name) const { return std::find(defines.begin(), defines.end(), name) != defines.end(); }
    };

protected:
    explicit PassKindDraw(const vidPASS& p) : pass(p) {}
    void SetUp() override
    {
        PassTextures::SetUp();
        Manager()->SetBuiltIn(txmBUILT_IN_WHITE, Make("__white__"));
        driver = std::make_unique<RECORDING_INTERFACE>();
        driver->CheckAbi(&static_cast<const vidPASS_KIND&>(pass).GetAbi());
    }
    void TearDown() override
    {
        instance.reset();
        driver.reset();
        object = vidPASS_OBJ();
        PassTextures::TearDown();
    }

    // The render flags, then the key, state and streams of a draw.
    DRAW Build(const void* record, vidRENDER_BLOCK block = {}, vidPASS_PLATFORM platform = {},
               vidSHADER_FEATURES features = 0)
    {
        DRAW d;
        pass.GetRenderFlags(d.flags, object, record);
        pass.BuildShaderKey(d.key, d.state, d.streams, object, features, block, platform, record, d.flags);
        d.defines = KeyDefineNames(pass.GetDefines(), d.key);
        d.changes = StateChanges(d.state);
        return d;
    }
    // The pass's own defines (0-95) on in a draw's key, by name.
    std::vector<std::string> Own(const DRAW& d) const
    {
        std::vector<std::string> own;
        for (int32_t i = 0; i < vidPASS_COMMON_FIRST; ++i)
            if (d.key.Test(i))
                own.push_back(pass.GetDefines().entries[i].name);
        return own;
    }
    // SetConstants of the record (the key built for it) into the cleared
    // recording interface.
    void Constants(const void* record, const m3dOBJECT* o = nullptr, vidRENDER_BLOCK block = {},
                   vidPASS_PLATFORM platform = {}, vidSHADER_FEATURES features = 0)
    {
        const DRAW d = Build(record, block, platform, features);
        driver->Clear();
        pass.SetConstants(*driver, o, d.key, block, object, features, record);
    }
    // An object instance with object data.
    m3dOBJECT* Instance()
    {
        if (!instance) {
            instance.reset(m3dOBJECT::Create());
            EXPECT_TRUE(instance->CreateGeometry());
        }
        return instance.get();
    }
    // The last value loaded into a register of a stage (empty: none).
    std::vector<float> Reg(int32_t stage, uint32_t reg) const
    {
        std::vector<float> out;
        for (const RECORDING_INTERFACE::WRITE& w : driver->writes)
            if (w.stage == stage && reg >= w.first && reg < w.first + w.values.size() / 4)
                out.assign(w.values.begin() + 4 * (reg - w.first), w.values.begin() + 4 * (reg - w.first + 1));
        return out;
    }
    std::vector<float> PS(uint32_t reg) const { return Reg(vidDEFINE_PIXEL, reg); }
    std::vector<float> VS(uint32_t reg) const { return Reg(vidDEFINE_VERTEX, reg); }
    // The binds as "sampler:texture/flags", in order.
    std::vector<std::string> Binds() const
    {
        std::vector<std::string> rows;
        for (const RECORDING_INTERFACE::BIND& b : driver->binds)
            rows.push_back(std::to_string(b.sampler) + ":" + b.texture + "/" + std::to_string(b.flags));
        return rows;
    }

public:
    const vidPASS& pass;
    vidPASS_OBJ object;
    std::unique_ptr<RECORDING_INTERFACE> driver;
    std::unique_ptr<m3dOBJECT, ObjectDestroyer> instance;
};

inline vidRENDER_BLOCK KindBlock(uint8_t kind, int32_t lod = 0)
{
    vidRENDER_BLOCK block;
    block.block = kind;
    block.lod = lod;
    return block;
}

inline void ExpectKindRow(const std::vector<float>& row, std::initializer_list<float> expected)
{
    ASSERT_EQ(row.size(), 4u);
    int i = 0;
    for (float e : expected) {
        EXPECT_NEAR(row[i], e, 1e-6f) << "component " << i;
        ++i;
    }
}

}   // namespace tvxtest
