// Test support for one pass kind: the test textures with the built-ins
// "__white__" and "flat_nm", the pass's key, state and streams of a record
// as rows (pass_rows.h), and the recording interface held to the pass's
// ABI with the last value of a register and the last bind of a sampler.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_kind.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"
#include "tests/pass/pass_recording_interface.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_textures.h"

namespace tvxtest {

// A section of parameter-script text.
inline psSECTION KindSection(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), section)) << parser.GetError().CStr();
    if (section.IsNull())
        section.Create();
    return section;
}

// A record of RECORD made, and freed, by the pass.
template <class RECORD>
struct KIND_RECORD {
    explicit KIND_RECORD(const vidPASS& p) : pass(p), params(static_cast<RECORD*>(p.CreateParams())) {}
    ~KIND_RECORD() { pass.DestroyParams(params); }
    KIND_RECORD(const KIND_RECORD&) = delete;
    KIND_RECORD& operator=(const KIND_RECORD&) = delete;
    RECORD* operator->() { return params; }
    RECORD& operator*() { return *params; }

    const vidPASS& pass;
    RECORD* params;
};

class PassKind : public PassTextures {
protected:
    struct DRAW {
        vidSHADER_KEY key;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        uint8_t flags = 0;
        std::vector<std::string> defines;
        bool Has(const char* name) const { return std::find(defines.begin(), defines.end(), name) != defines.end(); }
    };

    explicit PassKind(const vidPASS& p) : pass(p) {}

    void SetUp() override
    {
        PassTextures::SetUp();
        Manager()->SetBuiltIn(txmBUILT_IN_WHITE, Make("__white__"));
        Manager()->SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, Make("flat_nm"));
        driver = std::make_unique<RECORDING_INTERFACE>();
        driver->CheckAbi(&static_cast<const vidPASS_KIND&>(pass).GetAbi());
    }
    void TearDown() override
    {
        driver.reset();
        PassTextures::TearDown();
    }

    DRAW Build(const void* record, uint8_t block = vidBLOCK_MAIN, vidSHADER_FEATURES features = 0,
               vidPASS_PLATFORM platform = {}) const
    {
        DRAW d;
        vidRENDER_BLOCK b;
        b.block = block;
        pass.GetRenderFlags(d.flags, object, record);
        pass.BuildShaderKey(d.key, d.state, d.streams, object, features, b, platform, record, d.flags);
        d.defines = KeyDefineNames(pass.GetDefines(), d.key);
        return d;
    }
    // SetConstants of the draw's key in a block, on a cleared recording.
    void Load(const void* record, const vidSHADER_KEY& key, uint8_t block = vidBLOCK_MAIN,
              const m3dOBJECT* instance = nullptr)
    {
        driver->Clear();
        vidRENDER_BLOCK b;
        b.block = block;
        pass.SetConstants(*driver, instance, key, b, object, 0, record);
    }
    // The last value loaded into a register (empty: none).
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
    // The binds as "sampler:texture/flags" in call order.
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
};

}   // namespace tvxtest
