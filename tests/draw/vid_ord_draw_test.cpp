// End to end on the null device: an object is prepared, its records built
// and its shaders realised, then one colour entry is drawn by a fake pass.
// The draw's snapshot (render states, vertex declaration, streams, shader
// defines, constants) is compared with tests/data/obj/vid_ord_draw.txt;
// with TVX_WRITE_FIXTURES=1 in the environment the test writes that file
// afresh instead.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/draw/d3d_rend_driver.h"
#include "engine/draw/obj_submit.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/video/d3d9/d3d_fvf_descr.h"
#include "engine/video/vid_draw_desc.h"
#include "engine/video/vid_sdr_cache.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/support/source_path.h"

namespace {

namespace fs = std::filesystem;

// The snapshot as text: the draw, the non-zero render states, the vertex
// declaration of the entry's format, the bound streams, the shaders'
// defines and the non-zero constant registers.
std::string OrdSnapshotText(const d3d9DRAW_SNAPSHOT& shot, const vidFVF_DESCR* format)
{
    std::string text;
    char line[160];
    std::snprintf(line, sizeof(line), "draw %s(%lld, %lld, %lld, %lld, %lld, %lld)\n", d3d9OpName(shot.op),
                  static_cast<long long>(shot.args[0]), static_cast<long long>(shot.args[1]),
                  static_cast<long long>(shot.args[2]), static_cast<long long>(shot.args[3]),
                  static_cast<long long>(shot.args[4]), static_cast<long long>(shot.args[5]));
    text += line;
    for (uint32_t i = 0; i < d3d9RENDER_STATE_COUNT; ++i) {
        if (shot.renderStates[i]) {
            std::snprintf(line, sizeof(line), "state %u = 0x%X\n", i, shot.renderStates[i]);
            text += line;
        }
    }
    if (format) {
        D3DVERTEXELEMENT9 elements[vidFVF_ELEMENT_COUNT + 1];
        const int32_t count = d3dFvfDeclarationElements(*format, elements);
        for (int32_t i = 0; i + 1 < count; ++i) {
            std::snprintf(line, sizeof(line), "element stream %u offset %u type %u usage %u index %u\n",
                          elements[i].Stream, elements[i].Offset, elements[i].Type, elements[i].Usage,
                          elements[i].UsageIndex);
            text += line;
        }
    }
    for (uint32_t s = 0; s < d3d9STREAM_COUNT; ++s) {
        const d3d9STREAM_BINDING& b = shot.streams[s];
        if (b.buffer) {
            std::snprintf(line, sizeof(line), "stream %u offset %u stride %u frequency %u\n", s, b.offset, b.stride,
                          b.frequency);
            text += line;
        }
    }
    text += std::string("index buffer ") + (shot.indexBuffer ? "bound" : "none") + "\n";
    text += std::string("shaders ") + (shot.vertexShader ? "vs" : "-") + " " + (shot.pixelShader ? "ps" : "-") + "\n";
    auto defines = [&text](const char* kind, const std::vector<std::string>& names) {
        text += kind;
        for (const std::string& n : names)
            text += " " + n;
        text += "\n";
    };
    defines("vs defines", shot.vsDefines);
    defines("ps defines", shot.psDefines);
    auto constants = [&text, &line](const char* kind, const float(*regs)[4]) {
        for (int r = 0; r < 256; ++r) {
            if (regs[r][0] == 0.0f && regs[r][1] == 0.0f && regs[r][2] == 0.0f && regs[r][3] == 0.0f)
                continue;
            std::snprintf(line, sizeof(line), "%s %d = %g %g %g %g\n", kind, r, double(regs[r][0]), double(regs[r][1]),
                          double(regs[r][2]), double(regs[r][3]));
            text += line;
        }
    };
    constants("vs constant", shot.vsConstants);
    constants("ps constant", shot.psConstants);
    return text;
}

using OrdDraw = tvxtest::OrdShaderFixture;

TEST_F(OrdDraw, OneColourEntryOfAFakePassMatchesItsSnapshot)
{
    m3dOBJECT* o = MakeObject(6, 4, 2);
    o->stateFlags |= vidRFLAG_VIEW_0;   // view 0 flagged: both defines
    vidORD* ord = GiveVariant(o, OneVariant({3}));
    colour.blend = 1;

    render->PrepareObjectBuffers(o);
    ASSERT_EQ(render->BuildRecords(o, 1), 1);
    const vidRENDER_ENTRY& entry = ord->parts[1]->colour[0];
    ASSERT_EQ(entry.pass, 3);
    ASSERT_GE(entry.shaderPair, 0);
    // Building names the pair; realising loads both of its shaders.
    EXPECT_EQ(cache->GetPairEntry(entry.shaderPair).slot[0], vid_sdrCACHE::NO_SLOT);
    render->RealiseShaders(o, 0);
    EXPECT_NE(cache->GetPairEntry(entry.shaderPair).slot[0], vid_sdrCACHE::NO_SLOT);
    EXPECT_NE(cache->GetPairEntry(entry.shaderPair).slot[1], vid_sdrCACHE::NO_SLOT);
    EXPECT_EQ(ord->parts[1]->kind1.pass, vidPASS_INDEX_ZFILL);

    driver->BeginScene();
    system->SetRecording(false, true);
    vidPASS_DRAW draw;
    draw.object = o;
    draw.ord = ord;
    draw.part = 1;
    draw.entry = &entry;
    draw.block.variant = 1;
    EXPECT_TRUE(render->DrawRecord(draw));
    driver->EndScene();
    // SetConstants ran with the variant's key, before the draw.
    EXPECT_EQ(colour.draws, 1);
    EXPECT_EQ(colour.lastKey.words[0], 0x3u);
    ASSERT_EQ(system->Snapshots().size(), 1u);
    const std::string text = OrdSnapshotText(system->Snapshots()[0], formats->Get(entry.vertexFormat));

    const fs::path path = tvxtest::SourcePath("tests/data/obj") / "vid_ord_draw.txt";
    const char* write = std::getenv("TVX_WRITE_FIXTURES");
    if (write && write[0] == '1') {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good()) << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, text);

    // An empty entry draws nothing.
    vidRENDER_ENTRY empty;
    draw.entry = &empty;
    EXPECT_FALSE(render->DrawRecord(draw));
    EXPECT_EQ(colour.draws, 1);

    // An item drawn with a record of its own: the same pass and data in
    // variant 1 give the same entry as the object's flagged view-0 entry.
    const uint8_t zero = 0;
    vidRENDER_BLOCK variant1;
    variant1.variant = 1;
    const vidRENDER_ENTRY item = render->BuildItemRecord(o, 1, 3, FindOrAddPassData(&zero, 3), variant1);
    EXPECT_EQ(item.pass, entry.pass);
    EXPECT_EQ(item.stateBlock, entry.stateBlock);
    EXPECT_EQ(item.vertexFormat, entry.vertexFormat);
    EXPECT_EQ(item.shaderPair, entry.shaderPair);
    EXPECT_TRUE(render->BuildItemRecord(o, 7, 3, 0, vidRENDER_BLOCK()).IsEmpty());
    driver->BeginScene();
    EXPECT_TRUE(render->DrawItem(o, 1, 3, item.passData, variant1));
    driver->EndScene();
    EXPECT_EQ(colour.draws, 2);
    ASSERT_EQ(system->Snapshots().size(), 2u);
    EXPECT_EQ(system->Snapshots()[1].args[4], 6);   // part 1's first index
}

// Each view's colour entries are those of the main block with the view's
// variant mark, whether the two views are marked alike (view 1 then takes
// view 0's entries) or not.
TEST_F(OrdDraw, EachViewsColourEntriesFollowItsVariantMark)
{
    const uint16_t marks[] = {0, vidRFLAG_VIEW_0, vidRFLAG_VIEW_1, vidRFLAG_VIEW_0 | vidRFLAG_VIEW_1};
    for (const uint16_t mark : marks) {
        SCOPED_TRACE(mark);
        m3dOBJECT* o = MakeObject(6, 4, 2);
        o->stateFlags |= mark;
        vidORD* ord = GiveVariant(o, OneVariant({3}));
        ASSERT_EQ(render->BuildRecords(o, 1), 1);
        const vidORD_PART& part = *ord->parts[0];
        for (int32_t view = 0; view < vidORD_PART::VIEWS; ++view) {
            vidRENDER_BLOCK block;
            block.variant = (mark & (view == 0 ? vidRFLAG_VIEW_0 : vidRFLAG_VIEW_1)) ? 1 : 0;
            const vidRENDER_ENTRY& entry = part.colour[view * vidORD_PART::MAX_COLOUR];
            const vidRENDER_ENTRY alone = render->BuildItemRecord(o, 0, entry.pass, entry.passData, block);
            ASSERT_EQ(entry.pass, 3);
            EXPECT_GE(entry.shaderPair, 0);
            EXPECT_EQ(entry.shaderPair, alone.shaderPair) << "view " << view;
            EXPECT_EQ(entry.stateBlock, alone.stateBlock);
            EXPECT_EQ(entry.vertexFormat, alone.vertexFormat);
            EXPECT_EQ(entry.passFlags, alone.passFlags);
        }
        // The two marks give two shader pairs.
        EXPECT_EQ(part.colour[0].shaderPair == part.colour[vidORD_PART::MAX_COLOUR].shaderPair,
                  ((mark & vidRFLAG_VIEW_0) != 0) == ((mark & vidRFLAG_VIEW_1) != 0));
    }
}

TEST_F(OrdDraw, TheDirect3DRenderDriverLoadsTheCameraConstants)
{
    const vidFRONT_HOOKS saved = vidGetFrontHooks();
    EXPECT_EQ(driver->CreateRenderDriver(), nullptr);
    d3dInstallRenderDriverFactory();
    vidREND_DRIVER* made = driver->CreateRenderDriver();
    vidSetFrontHooks(saved);
    objSetSubmitServices({});
    vidSetTextureSetService(nullptr);
    ASSERT_NE(dynamic_cast<d3dREND_DRIVER*>(made), nullptr);
    EXPECT_TRUE(made->CollectGpuTimers());

    m3dOBJECT* o = MakeObject(6, 4, 4);
    vidORD* ord = GiveVariant(o, OneVariant({3}));
    made->PrepareObjectBuffers(o);
    ASSERT_EQ(made->BuildRecords(o, 1), 1);
    // A camera made current loads its transposed view-projection (a
    // register a column, as the shaders take dot products with row-vector
    // positions) into vertex registers 0-3, its eye into vertex register 9
    // and pixel register 36, and the view's transpose into the transform
    // registers.
    m3dCAMERA camera;
    camera.SetPositionV(m3dV{1.0f, 2.0f, -8.0f});
    camera.SetDirection(m3dV{-1.0f, -2.0f, 8.0f});
    camera.SetFovDeg(60.0f);
    m3dMATR view, projection, viewProjection;
    made->GetCameraMatrices(camera, &view, &projection, &viewProjection);
    driver->BeginScene();
    made->SetCamera(0, &camera);
    system->SetRecording(false, true);
    vidPASS_DRAW draw;
    draw.object = o;
    draw.ord = ord;
    draw.entry = &ord->parts[0]->colour[0];
    made->DrawRecord(draw);
    driver->EndScene();
    ASSERT_EQ(system->Snapshots().size(), 1u);
    const d3d9DRAW_SNAPSHOT& shot = system->Snapshots()[0];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(shot.vsConstants[r][c], viewProjection.m[c][r]) << r << "," << c;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(shot.vsConstants[15 + r][c], view.m[c][r]) << r << "," << c;
    const float eye[4] = {1.0f, 2.0f, -8.0f, 1.0f};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(shot.vsConstants[9][c], eye[c]);
        EXPECT_FLOAT_EQ(shot.psConstants[36][c], eye[c]);
    }
    // A world point the camera looks at lands inside the clip volume.
    const float point[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float clip[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            clip[r] += shot.vsConstants[r][k] * point[k];
    EXPECT_GT(clip[3], 0.0f);
    EXPECT_LT(std::fabs(clip[0]), clip[3]);
    EXPECT_LT(std::fabs(clip[1]), clip[3]);
    EXPECT_GT(clip[2], 0.0f);
    EXPECT_LT(clip[2], clip[3]);
    // Vertex register 12 cleared by ClearConstant12 with the key's entry.
    EXPECT_EQ(made->ClearConstant12(0x1234), nullptr);
    delete made;
}

}   // namespace
