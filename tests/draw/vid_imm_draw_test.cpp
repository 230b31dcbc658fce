// Immediate drawing through the recording dynamic geometry buffer of the
// least video render driver: polygon batches, screen quads, the coloured
// operations and their draw state, the tags and the 2D quad path.

#include "engine/draw/vid_imm_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/os/os_heap.h"
#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/d3d9/d3d_vbuf_mng.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_fvf_descr.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/video/null_adapter_driver.h"

namespace {

std::string ImmTagText(uint32_t tag)
{
    return std::string{char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24)};
}

std::vector<vidIMM_VERTEX> ImmRecordedVertices(const vidIMM_DRAW_RECORD& r)
{
    std::vector<vidIMM_VERTEX> out(r.vertices.size() / sizeof(vidIMM_VERTEX));
    std::memcpy(out.data(), r.vertices.data(), out.size() * sizeof(vidIMM_VERTEX));
    return out;
}

// A batch over its own buffers, the way the flare system keeps one.
struct ImmBatchFixture {
    std::vector<uint8_t> vertexStore = std::vector<uint8_t>(64 * sizeof(vidIMM_VERTEX));
    std::vector<uint16_t> triangleStore = std::vector<uint16_t>(3 * 8);
    vidPOLY_BATCH batch;
    ImmBatchFixture()
    {
        batch.vertices = vertexStore.data();
        batch.triangles = triangleStore.data();
        batch.maxTriangles = 8;
    }
    std::vector<uint16_t> Triangles() const
    {
        return std::vector<uint16_t>(triangleStore.begin(), triangleStore.begin() + 3 * batch.triangleCount);
    }
};

TEST(VidPolyBatch, PolygonsAddTheirFanTrianglesAndCountTheirVertices)
{
    ImmBatchFixture f;
    const int32_t size = int32_t(sizeof(vidIMM_VERTEX));
    ASSERT_TRUE(f.batch.AddPolygon(vidFORMAT_COLOURED, 16, size, 3));
    EXPECT_EQ(f.batch.triangleCount, 1);
    // Two points: no triangle, but their vertices count.
    ASSERT_TRUE(f.batch.AddPolygon(vidFORMAT_COLOURED, 16, size, 2));
    EXPECT_EQ(f.batch.triangleCount, 1);
    EXPECT_EQ(f.batch.vertexCount, 5);
    // The first format stays.
    ASSERT_TRUE(f.batch.AddPolygon(vidFORMAT_POSITION, 0, size, 4));
    EXPECT_EQ(f.batch.formatFlags, vidFORMAT_COLOURED);
    EXPECT_EQ(f.batch.formatVariant, 16);
    EXPECT_EQ(f.batch.vertexCount, 9);
    EXPECT_EQ(f.batch.vertexBytes, 9 * size);
    EXPECT_EQ(f.Triangles(), (std::vector<uint16_t>{0, 1, 2, 5, 6, 7, 5, 7, 8}));
    // Past the owner's triangle buffer: refused, nothing changed.
    EXPECT_FALSE(f.batch.AddPolygon(vidFORMAT_COLOURED, 16, size, 9));
    EXPECT_EQ(f.batch.triangleCount, 3);
    EXPECT_EQ(f.batch.vertexCount, 9);
    EXPECT_FALSE(f.batch.AddPolygon(vidFORMAT_COLOURED, 16, size, -1));
}

TEST(VidPolyBatch, FlushDrawsOneIndexedListAndClears)
{
    vidREND_DRIVER driver;
    ImmBatchFixture f;
    const int32_t size = int32_t(sizeof(vidIMM_VERTEX));
    // Only a two-point polygon: nothing to draw, but the batch is cleared.
    ASSERT_TRUE(f.batch.AddPolygon(vidFORMAT_COLOURED, 16, size, 2));
    f.batch.Flush(driver);
    EXPECT_TRUE(driver.GetDynGeom().Draws().empty());
    EXPECT_EQ(driver.GetWorldMatrixSets(), 0);
    EXPECT_EQ(f.batch.vertexCount, 0);
    EXPECT_EQ(f.batch.vertexBytes, 0);
    EXPECT_EQ(f.batch.formatFlags, 0u);

    vidIMM_VERTEX quad[4];
    vidREND_DRIVER::FillRectVertices(quad, 0, 0, 0, 0, 1, 1, 1, 1, 0.5f);
    std::memcpy(f.vertexStore.data(), quad, sizeof(quad));
    ASSERT_TRUE(f.batch.AddPolygon(vidFORMAT_COLOURED, 16, size, 4));
    f.batch.Flush(driver);
    ASSERT_EQ(driver.GetDynGeom().Draws().size(), 1u);
    const vidIMM_DRAW_RECORD& r = driver.GetDynGeom().Draws()[0];
    EXPECT_EQ(ImmTagText(r.tag), "PBAT");
    EXPECT_EQ(r.kind, vidPRIM_TRIANGLE_LIST);
    EXPECT_EQ(r.vertexCount, 4);
    EXPECT_EQ(r.format.size, size);
    EXPECT_EQ(r.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(std::memcmp(r.vertices.data(), quad, sizeof(quad)), 0);
    EXPECT_EQ(driver.GetWorldMatrixSets(), 1);
    EXPECT_EQ(f.batch.triangleCount, 0);
    EXPECT_EQ(f.batch.vertexCount, 0);
}

TEST(VidScreenQuad, CornersAndTextureCoordinates)
{
    vidSCREEN_VERTEX v[4];
    EXPECT_EQ(vidMakeScreenQuad(v, 1280, 720, 0.25f, 256, 128, nullptr, nullptr), nullptr);
    EXPECT_NEAR(v[0].x, -1.00078125f, 1e-6f);
    EXPECT_NEAR(v[0].y, 1.00138889f, 1e-6f);
    EXPECT_NEAR(v[2].x, 1.0f - 1.0f / 1280, 1e-6f);
    EXPECT_NEAR(v[2].y, -1.0f + 1.0f / 720, 1e-6f);
    const float u[4] = {0, 1, 1, 0}, w[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].z, 0.25f);
        EXPECT_EQ(v[k].w, 0.0f);
        EXPECT_EQ(v[k].u, u[k]);
        EXPECT_EQ(v[k].v, w[k]);
    }

    // Source texels 64..192 x 32..96 of 256 x 128; destination the right
    // half, top quarter to middle.
    const float source[4] = {64, 32, 192, 96};
    const float destination[4] = {0.5f, 0.25f, 1.0f, 0.5f};
    EXPECT_EQ(vidMakeScreenQuad(v, 100, 50, 0, 256, 128, source, destination), destination);
    EXPECT_NEAR(v[0].x, -1.0f - 0.01f + 1.0f, 1e-6f);
    EXPECT_NEAR(v[1].x, v[0].x + 1.0f, 1e-6f);
    EXPECT_NEAR(v[0].y, 1.0f + 0.02f - 0.5f, 1e-6f);
    EXPECT_NEAR(v[3].y, v[0].y - 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[0].v, 0.25f);
    EXPECT_FLOAT_EQ(v[2].u, 0.75f);
    EXPECT_FLOAT_EQ(v[2].v, 0.75f);

    // A driver whose pixel centres lie on the grid does not offset.
    vidREND_DRIVER driver;
    EXPECT_EQ(driver.GetPixelCentre(), vidPIXEL_CENTRE::HALF_PIXEL_OFFSET);
    driver.SetPixelCentre(vidPIXEL_CENTRE::EXACT);
    driver.MakeScreenQuad(v, 1280, 720, 0, 1, 1, nullptr, nullptr);
    EXPECT_EQ(v[0].x, -1.0f);
    EXPECT_EQ(v[0].y, 1.0f);
    EXPECT_EQ(v[2].x, 1.0f);
    EXPECT_EQ(v[2].y, -1.0f);
}

TEST(VidRendDriver, DrawRectSetsTheColourStateAndDrawsFourVertices)
{
    txmMANAGER manager;
    txmSetManager(&manager);
    txmTEXTURE texture("rect");
    vidREND_DRIVER driver;
    driver.DrawRect(10, 20, 0, 0, 30, 40, 1, 1, 0.5f, 7, 0x80FF0000u, &texture);
    txmSetManager(nullptr);

    const vidDRAW_STATE& s = driver.GetDrawState();
    EXPECT_FLOAT_EQ(s.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(s.colour[1], 0.0f);
    EXPECT_FLOAT_EQ(s.colour[2], 0.0f);
    EXPECT_NEAR(s.colour[3], 0.50196f, 1e-5f);
    EXPECT_EQ(s.texture, &texture);
    EXPECT_EQ(s.value, 7);
    EXPECT_EQ(s.formatFlags, 0x40000001u);
    EXPECT_EQ(s.formatVariant, 16);
    EXPECT_EQ(s.constants[0], 2);
    EXPECT_EQ(s.constants[1], 0);
    // The reference held for the call is given back.
    EXPECT_EQ(texture.GetRefCount(), 0);

    ASSERT_EQ(driver.GetDynGeom().Draws().size(), 1u);
    const vidIMM_DRAW_RECORD& r = driver.GetDynGeom().Draws()[0];
    EXPECT_EQ(ImmTagText(r.tag), "POLY");
    EXPECT_EQ(r.kind, vidPRIM_POLYGON);
    EXPECT_EQ(r.indexCount, 0);
    EXPECT_EQ(r.firstIndex, -1);
    EXPECT_EQ(r.state.texture, &texture);
    const std::vector<vidIMM_VERTEX> v = ImmRecordedVertices(r);
    ASSERT_EQ(v.size(), 4u);
    const float expect[4][4] = {{10, 20, 0, 0}, {10, 40, 0, 1}, {30, 40, 1, 1}, {30, 20, 1, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].x, expect[k][0]);
        EXPECT_EQ(v[k].y, expect[k][1]);
        EXPECT_EQ(v[k].u, expect[k][2]);
        EXPECT_EQ(v[k].v, expect[k][3]);
        EXPECT_EQ(v[k].z, 0.5f);
        EXPECT_EQ(v[k].colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(driver.GetWorldMatrixSets(), 1);
    EXPECT_TRUE(driver.GetWorldMatrix().IsIdentity());

    vidSetDefaultDrawState(driver);
    EXPECT_EQ(driver.GetDrawState().colour[3], 1.0f);
    EXPECT_EQ(driver.GetDrawState().texture, nullptr);
}

TEST(VidRendDriver, DrawsCarryTheirKindAndTag)
{
    vidREND_DRIVER driver;
    const m3dV points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    driver.DrawPolygon(points, 3, vidFORMAT_POSITION, 0);
    driver.DrawTriangleList(points, 3, vidFORMAT_POSITION, 0);
    driver.DrawLines(points, 2, vidFORMAT_POSITION, 0);
    driver.DrawLineStrip(points, 3, vidFORMAT_POSITION, 0);
    m3dOBOX box;
    box.Set({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 3, 4});
    driver.DrawOBox(box);
    const vidPOINT_LIST list = {3, points};
    driver.DrawPointPolygon(list, 0, 0xFF00FF00u, nullptr);

    struct Expect {
        const char* tag;
        int32_t kind;
        int32_t vertices;
        int32_t indices;
    };
    const Expect expect[] = {{"POLY", 1, 3, 0}, {"TRIL", 0, 3, 0},  {"LINE", 2, 2, 0},
                             {"LINE", 3, 3, 0}, {"OBB ", 0, 8, 36}, {"POLY", 1, 3, 0}};
    const std::vector<vidIMM_DRAW_RECORD>& draws = driver.GetDynGeom().Draws();
    ASSERT_EQ(draws.size(), std::size(expect));
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ImmTagText(draws[i].tag), expect[i].tag);
        EXPECT_EQ(draws[i].kind, expect[i].kind);
        EXPECT_EQ(draws[i].vertexCount, expect[i].vertices);
        EXPECT_EQ(draws[i].indexCount, expect[i].indices);
    }
    EXPECT_EQ(driver.GetWorldMatrixSets(), 6);

    // The box: its corners, and the first triangles of its index list.
    m3dV corners[8];
    box.GetCorners(corners);
    EXPECT_EQ(std::memcmp(draws[4].vertices.data(), corners, sizeof(corners)), 0);
    EXPECT_EQ(std::vector<uint16_t>(draws[4].indices.begin(), draws[4].indices.begin() + 6),
              (std::vector<uint16_t>{3, 2, 1, 3, 1, 0}));
    EXPECT_EQ(draws[4].format.flags, 1u);

    // Points become {x, y, z, colour, 0, 0}.
    const std::vector<vidIMM_VERTEX> v = ImmRecordedVertices(draws[5]);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].x, 1.0f);
    EXPECT_EQ(v[1].colour, 0xFF00FF00u);
    EXPECT_EQ(v[1].u, 0.0f);
}

TEST(VidRendDriver, WorldMatrixSlotIsIdleOutsideImmediateMode)
{
    vidREND_DRIVER driver;
    m3dMATR m;
    m.SetTranslation(1, 2, 3);
    driver.SetWorldMatrix(&m);
    EXPECT_EQ(driver.GetWorldMatrixSets(), 1);
    driver.SetImmediateMode(false);
    driver.SetWorldMatrix(nullptr);
    EXPECT_EQ(driver.GetWorldMatrixSets(), 1);
    EXPECT_FALSE(driver.GetWorldMatrix().IsIdentity());
}

TEST(VidImmDraw, FailedCopiesAndUnknownFormatsDrawNothing)
{
    vidDYNGEOM_BUFFER buffer(2 * sizeof(vidIMM_VERTEX), 4);
    vidIMM_VERTEX v[3] = {};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 1};
    struct Case {
        const char* what;
        vidIMM_DRAW draw;
        int32_t overflows;   // a draw the record cannot hold counts; bad input does not
    };
    const Case cases[] = {
        {"vertices past the area", {vidPRIM_POLYGON, v, 3, nullptr, 0, vidFORMAT_COLOURED, 16, 1, 0}, 1},
        {"indices past the area", {vidPRIM_TRIANGLE_LIST, v, 2, indices, 6, vidFORMAT_COLOURED, 16, 2, 0}, 1},
        {"a format without descriptor", {vidPRIM_POLYGON, v, 2, nullptr, 0, 0x1234, 3, 3, 0}, 0},
        {"a negative vertex count", {vidPRIM_POLYGON, v, -2, nullptr, 0, vidFORMAT_COLOURED, 16, 4, 0}, 0},
        {"indices counted but missing", {vidPRIM_TRIANGLE_LIST, v, 2, nullptr, 3, vidFORMAT_COLOURED, 16, 5, 0}, 0},
        {"vertices counted but missing", {vidPRIM_POLYGON, nullptr, 2, nullptr, 0, vidFORMAT_COLOURED, 16, 6, 0}, 0},
    };
    int64_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(vidImmDraw(buffer, c.draw));
        EXPECT_FALSE(buffer.InBlock());
        EXPECT_TRUE(buffer.Draws().empty());
        EXPECT_EQ(buffer.Overflows(), c.overflows);
        total += c.overflows;
        EXPECT_EQ(buffer.TotalOverflows(), total);
        buffer.NewFrame();
        EXPECT_EQ(buffer.Overflows(), 0);
    }
    // No vertices: drawn, first vertex -1.
    EXPECT_TRUE(vidImmDraw(buffer, {vidPRIM_LINE_LIST, nullptr, 0, nullptr, 0, vidFORMAT_COLOURED, 16, 4, 0}));
    ASSERT_EQ(buffer.Draws().size(), 1u);
    EXPECT_EQ(buffer.Draws()[0].firstVertex, -1);
    // A second draw of the frame follows the first one's vertices.
    EXPECT_TRUE(vidImmDraw(buffer, {vidPRIM_POLYGON, v, 1, nullptr, 0, vidFORMAT_COLOURED, 16, 5, 0}));
    EXPECT_TRUE(vidImmDraw(buffer, {vidPRIM_POLYGON, v, 1, nullptr, 0, vidFORMAT_COLOURED, 16, 5, 0}));
    EXPECT_EQ(buffer.Draws()[2].firstVertex, 1);
    // A new frame starts with empty areas and no records.
    buffer.NewFrame();
    EXPECT_TRUE(buffer.Draws().empty());
    EXPECT_TRUE(vidImmDraw(buffer, {vidPRIM_POLYGON, v, 2, nullptr, 0, vidFORMAT_COLOURED, 16, 6, 0}));
    EXPECT_EQ(buffer.Draws()[0].firstVertex, 0);
}

TEST(VidImmDraw, KindsMapOntoTheDynamicGeometryBuffersKinds)
{
    // The buffer numbers line strips 2 and line lists 3, the other way
    // round from the immediate kinds.
    EXPECT_EQ(vidImmDynGeomKind(vidPRIM_TRIANGLE_LIST), vidDYNGEOM_TRIANGLE_LIST);
    EXPECT_EQ(vidImmDynGeomKind(vidPRIM_POLYGON), vidDYNGEOM_TRIANGLE_FAN);
    EXPECT_EQ(vidImmDynGeomKind(vidPRIM_LINE_LIST), vidDYNGEOM_LINE_LIST);
    EXPECT_EQ(vidImmDynGeomKind(vidPRIM_LINE_STRIP), vidDYNGEOM_LINE_STRIP);
    EXPECT_EQ(vidImmDynGeomKind(4), -1);
    // Without a running driver the draws are only recorded.
    EXPECT_EQ(vidGetDynGeom(), nullptr);
}

TEST(VidImmFormat, TheVariantIsTheHighWordOfTheFormat)
{
    EXPECT_EQ(vidImmFormatWord(vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT),
              vidFVF_POSITION | vidFvfColour(0) | vidFvfTexture(0));
    EXPECT_EQ(vidImmFormatWord(vidFORMAT_POSITION, 0), vidFVF_POSITION);
    // Without a running format table there is no descriptor.
    EXPECT_EQ(vidImmDeviceFormat({vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT, 24}), nullptr);
}

// A started Direct3D driver on the null adapter, open at 1280 x 720, with a
// running buffer manager (and its format table) over its device.
class ImmDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_system = new d3d9NULL_SYSTEM();
        ASSERT_NO_FATAL_FAILURE(tvxtest::StartNullAdapterDriver(m_system, m_driver));
        const int32_t index = m_driver->FindBestMode(1280, 720);
        ASSERT_TRUE(index >= 0 && m_driver->SetMode(index, nullptr, 0, 0) && m_driver->Open());
        m_manager = new d3dVBUF_MNG(m_driver->GetDevice());
        ASSERT_TRUE(m_manager->Init());
        vidSetVbufManager(m_manager);
        ASSERT_NE(vidGetDynGeom(), nullptr);
    }
    void TearDown() override
    {
        vidSetVbufManager(nullptr);
        if (m_manager)
            m_manager->ReleaseAll();
        delete m_manager;
        delete m_driver;
        EXPECT_EQ(m_system->LiveObjects(), 0u);
        m_system->Release();
    }
    d3d9NULL_SYSTEM* m_system = nullptr;
    d3dDRIVER* m_driver = nullptr;
    d3dVBUF_MNG* m_manager = nullptr;
};

TEST_F(ImmDevice, DrawsReachTheDeviceInTheLayoutOfTheirFormat)
{
    const vidIMM_VERTEX polygon[4] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0},
                                      {1, 0, 0, 0xFFFFFFFFu, 1, 0},
                                      {1, 1, 0, 0xFFFFFFFFu, 1, 1},
                                      {0, 1, 0, 0xFFFFFFFFu, 0, 1}};
    const float quads[2][4][4] = {{{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}},
                                  {{-1, 1, 0, 0}, {1, 1, 0, 0}, {1, 0.9f, 0, 0}, {-1, 0.9f, 0, 0}}};
    vidREND_DRIVER driver;
    ASSERT_EQ(m_driver->GetDevice()->BeginScene(), D3D_OK);
    m_system->ClearLog();
    driver.DrawPolygon(polygon, 4, vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT);
    EXPECT_EQ(driver.DrawQuads(quads, 2, vidFORMAT_COLOURED, 16), 1);
    // Vertices of 20 bytes are not the 16 of the format: recorded only.
    EXPECT_EQ(driver.DrawQuads(quads, 1, vidFORMAT_COLOURED, 20), 1);
    m_driver->GetDevice()->EndScene();
    EXPECT_EQ(driver.GetDynGeom().Draws().size(), 3u);

    ASSERT_EQ(m_system->Snapshots().size(), 2u);
    const d3d9DRAW_SNAPSHOT& fan = m_system->Snapshots()[0];
    EXPECT_EQ(fan.op, d3d9OP_DrawPrimitive);
    EXPECT_EQ(fan.args[0], D3DPT_TRIANGLEFAN);
    EXPECT_EQ(fan.args[2], 2);
    EXPECT_EQ(fan.streams[0].stride, 24u);
    EXPECT_NE(fan.declaration, 0u);
    const d3d9DRAW_SNAPSHOT& list = m_system->Snapshots()[1];
    EXPECT_EQ(list.op, d3d9OP_DrawIndexedPrimitive);
    EXPECT_EQ(list.args[0], D3DPT_TRIANGLELIST);
    EXPECT_EQ(list.args[3], 8);   // vertices
    EXPECT_EQ(list.args[5], 4);   // triangles
    EXPECT_EQ(list.streams[0].stride, 16u);
    EXPECT_NE(list.declaration, 0u);
    EXPECT_NE(list.declaration, fan.declaration);
}

// Draws of one frame past what the record holds: the device draws every
// one; the record keeps those that fit and counts the rest.
TEST_F(ImmDevice, DrawsPastTheRecordStillReachTheDevice)
{
    const vidIMM_VERTEX triangle[3] = {
        {0, 0, 0, 0xFFFFFFFFu, 0, 0}, {1, 0, 0, 0xFFFFFFFFu, 1, 0}, {1, 1, 0, 0xFFFFFFFFu, 1, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    const vidIMM_DRAW draw = {vidPRIM_TRIANGLE_LIST, triangle, 3, indices, 3, vidFORMAT_COLOURED, 16, 7, 0};
    struct Case {
        const char* what;
        bool recording;
        size_t recorded;
        int32_t overflows;
    };
    const Case cases[] = {
        {"recording: room for two of five", true, 2, 3},
        {"not recording", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vidDYNGEOM_BUFFER buffer(6 * sizeof(vidIMM_VERTEX), 64);
        buffer.SetRecording(c.recording);
        ASSERT_EQ(m_driver->GetDevice()->BeginScene(), D3D_OK);
        m_system->ClearLog();
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(vidImmDraw(buffer, draw)) << i;
        m_driver->GetDevice()->EndScene();
        EXPECT_EQ(m_system->Snapshots().size(), 5u);
        EXPECT_EQ(buffer.Draws().size(), c.recorded);
        EXPECT_EQ(buffer.Overflows(), c.overflows);
        EXPECT_EQ(buffer.BlocksEnded(), 5);
        EXPECT_FALSE(buffer.InBlock());
    }
}

// The streamers' case at the size of the running driver's record: thirteen
// batches of 6,402 vertices (about 2 MB) in one frame all reach the device,
// also the one that meets the end of the device's index ring, and
// DrawTriangles says so for each.
TEST_F(ImmDevice, AFrameLargerThanTheDriversRecordIsDrawnWhole)
{
    constexpr int32_t kVertices = 6402, kTriangles = kVertices / 3;
    std::vector<vidIMM_VERTEX> vertices(size_t(kVertices), vidIMM_VERTEX{0, 0, 0, 0xFFFFFFFFu, 0, 0});
    std::vector<uint16_t> indices(size_t(3 * kTriangles));
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i);
    vidREND_DRIVER driver;
    ASSERT_EQ(m_driver->GetDevice()->BeginScene(), D3D_OK);
    m_system->ClearLog();
    for (int batch = 0; batch < 13; ++batch)
        EXPECT_TRUE(driver.DrawTriangles(vertices.data(), kVertices, indices.data(), kTriangles, vidFORMAT_COLOURED,
                                         vidFORMAT_COLOURED_VARIANT, vidMakeTag("SFXS")))
            << batch;
    m_driver->GetDevice()->EndScene();
    EXPECT_EQ(m_system->Snapshots().size(), 13u);
    // 1 MB holds six batches of 153,648 bytes.
    EXPECT_EQ(driver.GetDynGeom().Draws().size(), 6u);
    EXPECT_EQ(driver.GetDynGeom().Overflows(), 7);
    // Longer index lists: the vertex ring and the index ring restart at
    // different draws, now and then both within one draw.
    driver.GetDynGeom().SetRecording(false);
    std::vector<uint16_t> many(size_t(3 * 21000));
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = uint16_t(i % size_t(kVertices));
    ASSERT_EQ(m_driver->GetDevice()->BeginScene(), D3D_OK);
    m_system->ClearLog();
    for (int batch = 0; batch < 40; ++batch)
        EXPECT_TRUE(driver.DrawTriangles(vertices.data(), kVertices, many.data(), 21000, vidFORMAT_COLOURED,
                                         vidFORMAT_COLOURED_VARIANT, vidMakeTag("SFXS")))
            << batch;
    m_driver->GetDevice()->EndScene();
    EXPECT_EQ(m_system->Snapshots().size(), 40u);
}

// A scratch draw with the device open and the record off is written
// straight into the device's rings: the draw reads the batch where it was
// written, the rings keep only what the batch used, a lock at a ring's end
// is served from its start, and an empty batch only gives its locks back.
// With the record on, the batch goes through the driver's own scratch.
TEST_F(ImmDevice, AScratchDrawIsWrittenWhereTheDeviceDrawsIt)
{
    const vidIMM_VERTEX triangle[3] = {
        {0, 0, 0, 0xFF0000FFu, 0, 0}, {1, 0, 0, 0xFF0000FFu, 1, 0}, {1, 1, 5, 0xFF0000FFu, 1, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    d3dBUFFER* vertexRing = dynamic_cast<d3dBUFFER*>(m_manager->GetRingBuffer(vidBUF_VERTEX));
    d3dBUFFER* indexRing = dynamic_cast<d3dBUFFER*>(m_manager->GetRingBuffer(vidBUF_INDEX));
    ASSERT_TRUE(vertexRing && indexRing);
    vidREND_DRIVER driver;
    driver.GetDynGeom().SetRecording(false);
    const auto batch = [&](int32_t triangles) {
        const vidREND_DRIVER::SCRATCH scratch = driver.BeginScratchDraw(vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT);
        EXPECT_GE(scratch.vertexBytes, int32_t(sizeof triangle));
        EXPECT_GE(scratch.indexBytes, int32_t(sizeof indices));
        std::memcpy(scratch.vertices, triangle, sizeof triangle);
        std::memcpy(scratch.indices, indices, sizeof indices);
        return driver.EndScratchDraw(3 * triangles, triangles, vidMakeTag("SFXS"));
    };
    // The triangle's vertices in the ring at `offset` (a restart discards
    // what was written before it: read before the next batch).
    const auto written = [&](uint32_t offset) {
        void* data = nullptr;
        if (vertexRing->vertexBuffer->Lock(offset, sizeof triangle, &data, 0) != D3D_OK)
            return false;
        const bool same = std::memcmp(data, triangle, sizeof triangle) == 0;
        vertexRing->vertexBuffer->Unlock();
        return same;
    };
    const int32_t locks = driver.GetScratchLocks();
    ASSERT_EQ(m_driver->GetDevice()->BeginScene(), D3D_OK);
    m_system->ClearLog();
    vertexRing->used = 64;
    indexRing->used = 32;
    EXPECT_TRUE(batch(1));
    EXPECT_TRUE(written(64));
    // Only the batch's 72 bytes and 6 bytes stay taken.
    EXPECT_EQ(vertexRing->used, 64u + 72u);
    EXPECT_EQ(indexRing->used, 32u + 6u);
    // An empty batch keeps nothing but the locks' alignment to 16 bytes.
    EXPECT_FALSE(batch(0));
    EXPECT_EQ(vertexRing->used, 144u);
    EXPECT_EQ(indexRing->used, 48u);
    // Too little room left in both rings for a batch's locks.
    vertexRing->used = vertexRing->size - 1000;
    indexRing->used = indexRing->size - 1000;
    EXPECT_TRUE(batch(1));
    EXPECT_TRUE(written(0));
    m_driver->GetDevice()->EndScene();
    EXPECT_EQ(driver.GetScratchLocks() - locks, 3);
    EXPECT_TRUE(driver.GetDynGeom().Draws().empty());
    ASSERT_EQ(m_system->Snapshots().size(), 2u);
    const uint32_t expectedVertexOffsets[2] = {64, 0};
    const int64_t expectedFirstIndices[2] = {16, 0};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const d3d9DRAW_SNAPSHOT& draw = m_system->Snapshots()[i];
        EXPECT_EQ(draw.op, d3d9OP_DrawIndexedPrimitive);
        EXPECT_EQ(draw.args[3], 3);
        EXPECT_EQ(draw.args[4], expectedFirstIndices[i]);
        EXPECT_EQ(draw.args[5], 1);
        EXPECT_EQ(draw.streams[0].stride, 24u);
        EXPECT_EQ(draw.streams[0].offset, expectedVertexOffsets[i]);
    }

    // The record on: the driver's own scratch, drawn and recorded through
    // DrawTriangles.
    driver.GetDynGeom().SetRecording(true);
    ASSERT_EQ(m_driver->GetDevice()->BeginScene(), D3D_OK);
    m_system->ClearLog();
    EXPECT_TRUE(batch(1));
    m_driver->GetDevice()->EndScene();
    EXPECT_EQ(m_system->Snapshots().size(), 1u);
    ASSERT_EQ(driver.GetDynGeom().Draws().size(), 1u);
    EXPECT_EQ(driver.GetDynGeom().Draws()[0].vertexCount, 3);
}

// A format the immediate table does not hold (the rain curtains': place,
// normal, tangent, colour and texture, 52 bytes) drawn from the size the
// caller gives: in the device's ring at that stride, or, with the record
// on, recorded with those bytes.
TEST_F(ImmDevice, AScratchDrawTakesTheVertexSizeItIsGiven)
{
    constexpr uint32_t kFlags = 0x40011001u;
    constexpr int32_t kVariant = 0x10;
    constexpr int32_t kSize = 52;
    ASSERT_EQ(vidFindVertexFormat(kFlags, kVariant), nullptr);
    uint8_t vertices[3 * kSize];
    for (size_t i = 0; i < sizeof vertices; ++i)
        vertices[i] = uint8_t(i);
    const uint16_t indices[3] = {0, 1, 2};
    vidREND_DRIVER driver;
    const auto batch = [&] {
        const vidREND_DRIVER::SCRATCH scratch = driver.BeginScratchDraw(kFlags, kVariant, kSize);
        EXPECT_GE(scratch.vertexBytes, int32_t(sizeof vertices));
        std::memcpy(scratch.vertices, vertices, sizeof vertices);
        std::memcpy(scratch.indices, indices, sizeof indices);
        return driver.EndScratchDraw(3, 1, vidMakeTag("RAIN"));
    };
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "in the ring");
        driver.GetDynGeom().SetRecording(recording);
        driver.GetDynGeom().ClearDraws();
        ASSERT_EQ(m_driver->GetDevice()->BeginScene(), D3D_OK);
        m_system->ClearLog();
        EXPECT_TRUE(batch());
        m_driver->GetDevice()->EndScene();
        ASSERT_EQ(m_system->Snapshots().size(), 1u);
        EXPECT_EQ(m_system->Snapshots()[0].streams[0].stride, uint32_t(kSize));
        EXPECT_EQ(driver.GetDynGeom().Draws().size(), recording ? 1u : 0u);
        if (recording) {
            EXPECT_EQ(driver.GetDynGeom().Draws()[0].vertices,
                      std::vector<uint8_t>(vertices, vertices + sizeof vertices));
        }
    }
}

// Once the records' storage is warm, a frame of draws allocates nothing;
// without recording nothing is copied or kept at all.
TEST(VidImmDraw, AWarmRecordAllocatesNothingPerDraw)
{
    const vidIMM_VERTEX quad[4] = {};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const vidIMM_DRAW draw = {vidPRIM_TRIANGLE_LIST, quad, 4, indices, 6, vidFORMAT_COLOURED, 16, 8, 0};
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        vidDYNGEOM_BUFFER buffer;
        buffer.SetRecording(recording);
        int64_t allocations = 0;
        for (int frame = 0; frame < 3; ++frame) {
            buffer.NewFrame();
            const int64_t before = dsHeapGetAllocationCount();
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ(vidImmDraw(buffer, draw), recording);
            allocations = dsHeapGetAllocationCount() - before;
        }
        EXPECT_EQ(allocations, 0);
        ASSERT_EQ(buffer.Draws().size(), recording ? 100u : 0u);
        if (recording) {
            const vidIMM_DRAW_RECORD& r = buffer.Draws()[99];
            EXPECT_EQ(r.firstVertex, 99 * 4);
            EXPECT_EQ(r.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
            EXPECT_EQ(r.vertices.size(), sizeof(quad));
        }
    }
}

TEST(RendDriverQuads, QuadsDrawAsTwoTrianglesEach)
{
    struct QuadVertex {
        float x, y, u, v;
    };
    const QuadVertex quads[8] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1},   {-1, -1, 0, 1},
                                 {-1, 1, 0, 0}, {1, 1, 0, 0}, {1, 0.9f, 0, 0}, {-1, 0.9f, 0, 0}};
    vidREND_DRIVER driver;
    EXPECT_EQ(driver.DrawQuads(quads, 2, 0x40000001u, 16), 1);
    ASSERT_EQ(driver.GetDynGeom().Draws().size(), 1u);
    const vidIMM_DRAW_RECORD& r = driver.GetDynGeom().Draws()[0];
    EXPECT_EQ(ImmTagText(r.tag), "QUAD");
    EXPECT_EQ(r.kind, vidPRIM_TRIANGLE_LIST);
    EXPECT_EQ(r.format.flags, 0x40000001u);
    EXPECT_EQ(r.format.size, 16);
    EXPECT_EQ(r.vertexCount, 8);
    EXPECT_EQ(r.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(std::memcmp(r.vertices.data(), quads, sizeof(quads)), 0);
    EXPECT_EQ(driver.GetWorldMatrixSets(), 1);

    EXPECT_EQ(driver.DrawQuads(quads, 0, 0x40000001u, 16), 0);
    EXPECT_EQ(driver.DrawQuads(quads, 2, 0x40000001u, 0), 0);
    EXPECT_EQ(driver.DrawQuads(quads, 0x4001, 0x40000001u, 16), 0);
    // The base has no geometry buffer.
    rendDRIVER base;
    EXPECT_EQ(base.DrawQuads(quads, 2, 0x40000001u, 16), 0);
}

}   // namespace
