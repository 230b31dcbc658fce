// Test support of the screen passes (shadow-map mask, light buffer, fog):
// the test textures and built-ins of PassTextures, a recording interface
// held to the pass's ABI, and the null device's driver started and opened
// at 1280 x 720, whose platform record the stereo rows read (the null
// adapter reports vendor 1, "NV"; SetVendor changes it).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_pass_obj.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/pass/pass_record.h"
#include "tests/pass/pass_recording_interface.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_textures.h"
#include "tests/support/data_runtime.h"
#include "tests/video/null_adapter_driver.h"

namespace tvxtest {

class PassScreen : public PassTextures {
protected:
    explicit PassScreen(const vidPASS& p) : pass(p) {}

    void SetUp() override
    {
        PassTextures::SetUp();
        Manager()->SetBuiltIn(txmBUILT_IN_WHITE, Make("__white__"));
        Manager()->SetBuiltIn(txmBUILT_IN_BLACK, Make("__black__"));
        Manager()->SetBuiltIn(txmBUILT_IN_FOG_NOISE, Make("noiseFogFactorTex"));
        ASSERT_TRUE(StartDataRuntime("/tmp/tvx_pass_screen"));
        system = new d3d9NULL_SYSTEM();
        dsSTRING reason;
        driver = DetectNullAdapter(system, reason);
        ASSERT_NE(driver, nullptr) << reason.CStr();
        ASSERT_TRUE(driver->StartDriver());
        const int32_t mode = driver->FindBestMode(1280, 720);
        ASSERT_TRUE(mode >= 0 && driver->SetMode(mode, nullptr, 0, 0) && driver->Open());
        recorder = std::make_unique<RECORDING_INTERFACE>();
        recorder->CheckAbi(&static_cast<const vidPASS_KIND&>(pass).GetAbi());
    }
    void TearDown() override
    {
        recorder.reset();
        delete driver;
        driver = nullptr;
        if (system)
            system->Release();
        system = nullptr;
        PassTextures::TearDown();
    }

    // The platform record's vendor: 0 "ATI" or 1 "NV".
    void SetVendor(int32_t vendor)
    {
        driver->GetCaps().gpuClass = vendor == 1 ? 0 : 4;
        driver->DerivePlatformCaps();
        ASSERT_EQ(driver->GetPlatformCaps().vendor, vendor);
    }
    void Constants(const void* record, const vidSHADER_KEY& key = {})
    {
        recorder->Clear();
        pass.SetConstants(*recorder, nullptr, key, vidRENDER_BLOCK{}, vidPASS_OBJ{}, 0, record);
    }
    // The last value loaded into a register of a stage (empty: none).
    std::vector<float> Reg(int32_t stage, uint32_t reg) const
    {
        std::vector<float> out;
        for (const RECORDING_INTERFACE::WRITE& w : recorder->writes)
            if (w.stage == stage && reg >= w.first && reg < w.first + w.values.size() / 4)
                out.assign(w.values.begin() + 4 * (reg - w.first), w.values.begin() + 4 * (reg - w.first + 1));
        return out;
    }
    std::vector<float> PS(uint32_t reg) const { return Reg(vidDEFINE_PIXEL, reg); }
    std::vector<float> VS(uint32_t reg) const { return Reg(vidDEFINE_VERTEX, reg); }
    // The registers a stage was loaded with, in order, each once.
    std::vector<uint32_t> Loaded(int32_t stage) const
    {
        std::vector<uint32_t> regs;
        for (const RECORDING_INTERFACE::WRITE& w : recorder->writes)
            for (uint32_t r = 0; w.stage == stage && r < w.values.size() / 4; ++r)
                regs.push_back(w.first + r);
        return regs;
    }
    // The binds as "sampler:texture:flags" rows, in order.
    std::vector<std::string> Binds() const
    {
        std::vector<std::string> rows;
        for (const RECORDING_INTERFACE::BIND& b : recorder->binds)
            rows.push_back(std::to_string(b.sampler) + ":" + b.texture + ":" + std::to_string(b.flags));
        return rows;
    }
    // The pass's own defines (0-95) on in the key, by name.
    std::vector<std::string> OwnDefines(const vidSHADER_KEY& key) const
    {
        vidSHADER_KEY own = key;
        for (int32_t i = vidPASS_COMMON_FIRST; i < vidPASS_MAX_DEFINES; ++i)
            own.words[i >> 5] &= ~(1u << (i & 31));
        return KeyDefineNames(pass.GetDefines(), own);
    }
    // The key, state and streams of a record over the default object.
    void Key(const void* record, vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
             const vidPASS_PLATFORM& platform = {}) const
    {
        key = {};
        state = {};
        streams = {};
        pass.BuildShaderKey(key, state, streams, vidPASS_OBJ{}, 0, vidRENDER_BLOCK{}, platform, record, 0);
    }

public:
    const vidPASS& pass;
    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
    std::unique_ptr<RECORDING_INTERFACE> recorder;
};

}   // namespace tvxtest
