// A null-device fixture for draws of the passes: the stand-in shader
// sources in a folder of the test suite's own, a shader cache over them and,
// unless the fixture turns it off, the device's texture manager. Derived
// fixtures register the passes they draw after SetUp.
#pragma once

#include <gtest/gtest.h>

#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/pass/pass_shader_cache.h"

namespace tvxtest {

struct PassDeviceFixture : OrdDeviceFixture {
    void SetUp() override
    {
        OrdDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        const char* suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        ASSERT_TRUE(shaders.Install(suite, driver->CreateShaderCompiler()));
        if (withTextures) {
            textures = driver->CreateTextureManager();
            ASSERT_NE(textures, nullptr);
            txmSetManager(textures);
        }
    }
    void TearDown() override
    {
        ClearDrawData();
        shaders.Remove();
        if (textures) {
            txmSetManager(nullptr);
            delete textures;
        }
        OrdDeviceFixture::TearDown();
    }

    bool withTextures = true;
    PASS_SHADER_CACHE shaders;
    txmMANAGER* textures = nullptr;
};

}   // namespace tvxtest
