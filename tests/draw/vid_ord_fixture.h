// Test support of the render data tests: the null device's driver opened,
// the Direct3D buffer manager and format table installed, a render driver,
// fake passes, and scene objects with faces, positions and one part per run
// of faces.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/ds/ds_string.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/d3d9/d3d_fvf_descr.h"
#include "engine/video/d3d9/d3d_vbuf_mng.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_sdr_cache.h"
#include "engine/video/vid_vbuf_mng.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/byte_pass.h"
#include "tests/support/data_runtime.h"
#include "tests/support/source_path.h"
#include "tests/video/null_adapter_driver.h"

namespace tvxtest {

// A pass whose render flags, extra flags and render state the test sets.
// Its records are single bytes; BuildShaderKey sets the blend code and the
// key (define 0 always, define 1 in variant 1); SetConstants counts
// the draws issued with it.
class OrdFakePass final : public BYTE_PASS {
public:
    explicit OrdFakePass(uint8_t renderFlags, const char* name = "sdrc_basic") : BYTE_PASS(name, renderFlags)
    {
        vidRegisterPassDefine(EditDefines(), 0, "SKIN", vidDEFINE_VERTEX);
        vidRegisterPassDefine(EditDefines(), 1, "FOG", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
    }
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK&, const vidPASS_OBJ&,
                        vidSHADER_FEATURES, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM&, const void*,
                        uint8_t) const override
    {
        state.blend = blend;
        key.words[0] = block.variant ? 0x3 : 0x1;
    }
    // Leaves itself out of every block, or of the block `skipBlock`.
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ&, vidSHADER_FEATURES,
                       const vidPASS_PLATFORM&, const void*) const override
    {
        flags = (refuse || block.block == skipBlock) ? vidEXTRA_FLAG_SKIP : 0;
    }
    void SetConstants(vidDRIVER_INTERFACE&, const m3dOBJECT*, const vidSHADER_KEY& key, const vidRENDER_BLOCK&,
                      const vidPASS_OBJ&, vidSHADER_FEATURES, const void*) const override
    {
        ++draws;
        lastKey = key;
    }

    uint8_t blend = 2;
    bool refuse = false;
    int skipBlock = -1;
    mutable int draws = 0;
    mutable vidSHADER_KEY lastKey;
};

// The null device's first adapter, opened at 1024 x 768, with a Direct3D
// buffer manager and format table installed and a render driver.
struct OrdDeviceFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(StartDataRuntime("/tmp/tvx_ord"));
        system = new d3d9NULL_SYSTEM();
        dsSTRING reason;
        driver = DetectNullAdapter(system, reason);
        ASSERT_NE(driver, nullptr) << reason.CStr();
        ASSERT_TRUE(driver->StartDriver());
        const int32_t mode = driver->FindBestMode(1024, 768);
        ASSERT_TRUE(mode >= 0 && driver->SetMode(mode, nullptr, 0, 0) && driver->Open());
        manager = new d3dVBUF_MNG(driver);
        ASSERT_TRUE(manager->Init());
        vidSetVbufManager(manager);
        formats = new vidFVF_TABLE(d3dCreateFvfDescr);
        vidSetFormatTable(formats);
        render = new vidREND_DRIVER();
        variants.reserve(32);
    }
    void TearDown() override
    {
        // Views go before the objects they borrow from.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            m3dOBJECT::Destroy(*it);
        objects.clear();
        delete render;
        ClearDrawData();
        vidClearPasses();
        vidSetFormatTable(nullptr);
        delete formats;
        vidSetVbufManager(nullptr);
        delete manager;
        delete driver;
        if (system)
            system->Release();
    }

    // An object of `vertices` float positions (vertex i at (i, 2i, 3i)) and
    // `faces` faces (face f: vertices f, f + 1, f + 2 modulo the count), cut
    // into parts of `facesPerPart` faces; destroyed with the fixture.
    m3dOBJECT* MakeObject(int32_t vertices, int32_t faces, int32_t facesPerPart)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        objects.push_back(o);
        o->CreateGeometry();
        o->ResizePositions(vertices);
        o->ResizeFaces(faces);
        for (int32_t v = 0; v < vertices; ++v)
            o->SetVertex(v, m3dV{float(v), float(2 * v), float(3 * v)});
        for (int32_t f = 0; f < faces; ++f)
            for (int32_t c = 0; c < 3; ++c)
                o->SetFaceVertexIndex(f, c, (f + c) % vertices);
        const int32_t partCount = facesPerPart > 0 ? (faces + facesPerPart - 1) / facesPerPart : 0;
        m3dGEOM_PARTS* parts = o->NewParts();
        parts->Resize(partCount);
        for (int32_t p = 0; p < partCount; ++p) {
            m3dGEOM_PART& part = *parts->items[p];
            part.firstFace = uint16_t(p * facesPerPart);
            part.faceCount = uint16_t(std::min(facesPerPart, faces - p * facesPerPart));
        }
        o->UpdatePartVertexRanges();
        return o;
    }
    // A variant table of one variant over the passes, each with the pooled
    // byte `data`; kept by the fixture.
    const vidMTL_VARIANT* OneVariant(std::initializer_list<int32_t> passes, uint8_t data = 0)
    {
        variants.emplace_back();
        vidMTL_VARIANT& v = variants.back();
        for (int32_t pass : passes) {
            const int32_t index = FindOrAddPassData(&data, pass);
            EXPECT_GE(index, 0) << "pass " << pass;
            v.slots[v.passCount].pass = uint8_t(pass);
            v.slots[v.passCount].data = uint16_t(index);
            ++v.passCount;
        }
        return &v;
    }
    // The object's record with every part given a table of the variant
    // (each part owns its table).
    vidORD* GiveVariant(m3dOBJECT* o, const vidMTL_VARIANT* variant)
    {
        vidORD* ord = vidORD::Ensure(o);
        for (int32_t i = 0; ord && i < ord->partCount; ++i) {
            vidMtlFreeVariants(ord->parts[i]->variants, ord->parts[i]->variantCount);
            EXPECT_TRUE(vidMtlPutVariant(ord->parts[i]->variants, ord->parts[i]->variantCount, *variant));
            ord->parts[i]->currentVariant = 0;
        }
        return ord;
    }

    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
    d3dVBUF_MNG* manager = nullptr;
    vidFVF_TABLE* formats = nullptr;
    vidREND_DRIVER* render = nullptr;
    std::vector<m3dOBJECT*> objects;
    std::vector<vidMTL_VARIANT> variants;   // reserved: entries keep their addresses
};

// The device fixture with a shader cache over the test shaders (its
// archives in a fresh temporary folder), a colour pass in slot 3 and the
// depth-fill pass.
struct OrdShaderFixture : OrdDeviceFixture {
    void SetUp() override
    {
        OrdDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        root = std::filesystem::path(::testing::TempDir()) / ("ord_draw_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        vidSetPass(3, &colour);
        vidSetPass(vidPASS_INDEX_ZFILL, &fallback);
        cache = new vid_sdrCACHE();
        const std::string sources = SourcePath("tests/data/shaders").string();
        cache->Init((root / "local").c_str(), sources.c_str(), (root / "prebuild").c_str(),
                    driver->CreateShaderCompiler());
        cache->SetPlatform("pc_test", "vs_3_0", "ps_3_0", 0);
        vidSetShaderCache(cache);
    }
    void TearDown() override
    {
        vidSetShaderCache(nullptr);
        delete cache;
        OrdDeviceFixture::TearDown();
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
    vid_sdrCACHE* cache = nullptr;
    OrdFakePass colour{vidRENDER_FLAG_MAIN};
    OrdFakePass fallback{vidRENDER_FLAG_DEPTH};
};

}   // namespace tvxtest
