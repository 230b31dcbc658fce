// A null-device fixture for draws of the passes: the stand-in shader
// sources in a folder of the test suite's own, a shader cache over them and,
// unless the fixture turns it off, the device's texture manager. Derived
// fixtures register the passes they draw after SetUp.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_sdr_cache.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/pass/pass_sources.h"

namespace tvxtest {

struct PassDeviceFixture : OrdDeviceFixture {
    void SetUp() override
    {
        OrdDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        const char* suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        root = std::filesystem::path(::testing::TempDir()) / (std::string(suite) + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        ASSERT_TRUE(WritePassStandInSources(root / "sources"));
        cache = new vid_sdrCACHE();
        cache->Init((root / "local").c_str(), (root / "sources").c_str(), (root / "prebuild").c_str(),
                    driver->CreateShaderCompiler());
        cache->SetPlatform("pc_test", "vs_3_0", "ps_3_0", 0);
        vidSetShaderCache(cache);
        if (withTextures) {
            textures = driver->CreateTextureManager();
            ASSERT_NE(textures, nullptr);
            txmSetManager(textures);
        }
    }
    void TearDown() override
    {
        ClearDrawData();
        vidSetShaderCache(nullptr);
        delete cache;
        if (textures) {
            txmSetManager(nullptr);
            delete textures;
        }
        OrdDeviceFixture::TearDown();
        std::filesystem::remove_all(root);
    }

    bool withTextures = true;
    std::filesystem::path root;
    vid_sdrCACHE* cache = nullptr;
    txmMANAGER* textures = nullptr;
};

}   // namespace tvxtest
