/*
 * Checks the drawing of geometry handed over call by call: vertices, indices and instance records
 * are copied into the buffer manager's ring buffers and drawn from where they landed. The fixture
 * opens a driver on a null Direct3D 9 system, whose snapshots keep a draw's operation, arguments
 * and stream bindings for comparison with values worked out by hand. Begin takes a slot, the fills
 * return byte offsets into the rings, Draw takes those offsets, and End gives the slot back. The
 * one-call helpers run that sequence themselves and must leave no slot in use.
 */
#include "engine/video/vid_dyn_geom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/d3d9/d3d_fvf_descr.h"
#include "engine/video/d3d9/d3d_vbuf_mng.h"
#include "engine/video/vid_fvf_descr.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"
#include "tests/video/null_adapter_driver.h"

namespace {

// Needs no device, since the count is a plain function of kind and vertex (or index) count. Lists
// divide and drop the remainder (7 / 3 = 2, 5 / 2 = 2), a fan gives count - 2 and a strip count -
// 1.
TEST(VidDynGeomPrimitives, CountsPerKind)
{
    struct {
        int32_t kind, count;
        // Unsigned, so counts too small must be held at 0 instead of wrapping: a fan of 0 would
        // otherwise come out as -2. The last row pairs kind 7 with 9 vertices, enough for any of
        // the named kinds, so its 0 comes from the kind.
        uint32_t primitives;
    } const cases[] = {
        {vidDYNGEOM_TRIANGLE_LIST, 6, 2},
        {vidDYNGEOM_TRIANGLE_LIST, 7, 2},
        {vidDYNGEOM_TRIANGLE_LIST, 2, 0},
        {vidDYNGEOM_TRIANGLE_FAN, 5, 3},
        {vidDYNGEOM_TRIANGLE_FAN, 3, 1},
        {vidDYNGEOM_TRIANGLE_FAN, 2, 0},
        {vidDYNGEOM_TRIANGLE_FAN, 0, 0},
        {vidDYNGEOM_LINE_STRIP, 4, 3},
        {vidDYNGEOM_LINE_STRIP, 1, 0},
        {vidDYNGEOM_LINE_LIST, 6, 3},
        {vidDYNGEOM_LINE_LIST, 5, 2},
        {vidDYNGEOM_LINE_LIST, -4, 0},
        {7, 9, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vidDynGeomPrimitiveCount(c.kind, c.count), c.primitives) << c.kind << " " << c.count;
}

// A started Direct3D driver on the default null adapter, opened at
// 1280 x 720, with a running buffer manager over its device and a
// position-only vertex format (stride 12).
struct DynGeomFixture : ::testing::Test {
    // A failing ASSERT leaves SetUp at once, but gtest still runs TearDown. That is why the
    // pointers start as null and the system is created before anything that can fail.
    void SetUp() override
    {
        system = new d3d9NULL_SYSTEM();
        ASSERT_NO_FATAL_FAILURE(tvxtest::StartNullAdapterDriver(system, driver));
        const int32_t index = driver->FindBestMode(1280, 720);
        // The index is tested first, so a negative result from the mode search never reaches
        // SetMode. The mode is set before Open, and the manager below needs the device that
        // opening provides.
        ASSERT_TRUE(index >= 0 && driver->SetMode(index, nullptr, 0, 0) && driver->Open());
        manager = new d3dVBUF_MNG(driver->GetDevice());
        ASSERT_TRUE(manager->Init());
        vidSetVbufManager(manager);
        // One float3 at offset 0 of stream 0 is 3 * 4 = 12 bytes, which has to agree with the
        // stride set by hand below. The end marker closes the list, as Direct3D requires.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, d3d9DECL_END};
        ASSERT_EQ(driver->GetDevice()->CreateVertexDeclaration(elements, &format.declaration), D3D_OK);
        format.streamMask = 1;
        format.streamStride[0] = 12;
        // Borrowed from the driver and never deleted here. It lives as long as the driver stays
        // open, so a test that closes the driver must not use this pointer afterwards.
        dynGeom = driver->GetInterface()->GetDynGeom();
        ASSERT_NE(dynGeom, nullptr);
    }
    // Undoes SetUp from the device objects outwards: declaration and ring buffers first, then the
    // driver, then the null system. Another order would leave objects alive at the count below.
    void TearDown() override
    {
        vidSetVbufManager(nullptr);
        // The checks on declaration and manager cover a SetUp that stopped early; deleting a null
        // pointer is harmless by itself.
        if (format.declaration)
            format.declaration->Release();
        format.declaration = nullptr;
        if (manager)
            manager->ReleaseAll();
        delete manager;
        delete driver;
        // Makes each test of this fixture a leak check as well. A test that creates its own
        // declaration must release it before it ends.
        EXPECT_EQ(system->LiveObjects(), 0u);
        system->Release();
    }
    d3d9NULL_DEVICE* Null() const { return system->Device(); }
    // Casts to the Direct3D class because the tests read and write its used and size fields and
    // reach the device buffer behind it.
    d3dBUFFER* Ring(int32_t kind) const { return dynamic_cast<d3dBUFFER*>(manager->GetRingBuffer(kind)); }
    // The ring's vertex bytes at `offset`.
    std::vector<float> RingFloats(uint32_t offset, uint32_t count) const
    {
        // Filled with zeros, which is what a failed lock returns. Comparisons should therefore
        // expect at least one value other than 0. The offset is in bytes while count is in floats
        // of 4 bytes.
        std::vector<float> out(count);
        void* data = nullptr;
        d3d9VERTEX_BUFFER* buffer = Ring(vidBUF_VERTEX)->vertexBuffer;
        if (d3d9Succeeded(buffer->Lock(offset, count * 4, &data, 0))) {
            std::memcpy(out.data(), data, count * 4);
            buffer->Unlock();
        }
        return out;
    }

    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
    d3dVBUF_MNG* manager = nullptr;
    d3dFVF_DESCR format;
    vidDRIVER_DYNGEOM_BUFFER* dynGeom = nullptr;
};

using VidDynGeomSlots = DynGeomFixture;
using VidDynGeomDraw = DynGeomFixture;

// There are four slots. A fifth Begin does not block: it returns null at once, and the caller has
// to cope with that.
TEST_F(VidDynGeomSlots, AFifthSlotWaitsUntilOneEnds)
{
    vidDYNGEOM_SLOT* slots[4] = {};
    for (vidDYNGEOM_SLOT*& slot : slots) {
        slot = dynGeom->Begin(&format);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->format, &format);
    }
    EXPECT_NE(slots[0], slots[3]);
    EXPECT_EQ(dynGeom->Begin(&format), nullptr);
    // Ending null changes nothing, so a caller may pass on a failed Begin without a check; the
    // count stays at 4.
    dynGeom->End(nullptr);
    EXPECT_EQ(dynGeom->GetSlotsInUse(), 4);
    dynGeom->End(slots[2]);
    // The slot just ended is the one free slot, so Begin must hand out that same pointer. It also
    // shows that a slot can be taken without a format. The array still holds four distinct slots
    // in use, so the loop below ends each of them once.
    EXPECT_EQ(dynGeom->Begin(nullptr), slots[2]);
    for (vidDYNGEOM_SLOT* slot : slots)
        dynGeom->End(slot);
    EXPECT_EQ(dynGeom->GetSlotsInUse(), 0);

    // A null slot locks nothing.
    int32_t offset = 5;
    void* memory = nullptr;
    // Returns false and leaves the pointer null, so there is nothing a caller could write through.
    EXPECT_FALSE(dynGeom->LockVertices(nullptr, 12, 3, &offset, &memory));
    EXPECT_EQ(memory, nullptr);
}

TEST_F(VidDynGeomDraw, AFanOfFiveVerticesDrawsThreeTrianglesFromTheRing)
{
    const float fan[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}};
    vidDYNGEOM_SLOT* slot = dynGeom->Begin(&format);
    ASSERT_NE(slot, nullptr);
    // Something else wrote to the ring first: the fan lands after it.
    ASSERT_EQ(manager->WriteRing(vidBUF_VERTEX, fan, 20, 0), 0);
    vidDYNGEOM_VERTICES vertices;
    vertices.slot = slot;
    vertices.source = fan;
    vertices.stride = 12;
    vertices.count = 5;
    // Starts at -1, the value that means no vertices, so a fill that forgot to store its offset
    // would be noticed.
    int32_t offset = -1;
    ASSERT_TRUE(dynGeom->FillVertices(vertices, &offset));
    // The 20 bytes written before are rounded up to the next multiple of 16, which is 32. As 32 is
    // no multiple of the stride 12, the place can't be given as a start vertex and has to go into
    // the stream offset.
    EXPECT_EQ(offset, 32);
    // The fifth vertex starts 4 * 12 = 48 bytes into the fan, at byte 80 of the ring. Finding it
    // there shows that the copy ran to the end.
    EXPECT_EQ(RingFloats(uint32_t(offset) + 12 * 4, 3), std::vector<float>({-1, 1, 0}));

    ASSERT_EQ(driver->GetDevice()->BeginScene(), D3D_OK);
    system->ClearLog();
    // An index offset of -1 asks for a draw without indices, so the vertex count of 5 decides the
    // number of triangles.
    dynGeom->Draw(&format, vidDYNGEOM_TRIANGLE_FAN, offset, 5, -1, 0);
    // Without vertices nothing is drawn.
    dynGeom->Draw(&format, vidDYNGEOM_TRIANGLE_FAN, -1, 5, -1, 0);
    // Too few for one triangle: nothing either.
    dynGeom->Draw(&format, vidDYNGEOM_TRIANGLE_FAN, offset, 2, -1, 0);
    driver->GetDevice()->EndScene();
    dynGeom->End(slot);

    // Three Draw calls, one snapshot: the calls without vertices and with two vertices never
    // reached the device.
    ASSERT_EQ(system->Snapshots().size(), 1u);
    const d3d9DRAW_SNAPSHOT& draw = system->Snapshots()[0];
    EXPECT_EQ(draw.op, d3d9OP_DrawPrimitive);
    EXPECT_EQ(draw.args[0], D3DPT_TRIANGLEFAN);
    // The start vertex is 0 because the stream is bound at byte 32 already; adding a start as well
    // would skip past the fan. The next argument is the primitive count, 5 - 2 = 3.
    EXPECT_EQ(draw.args[1], 0);
    EXPECT_EQ(draw.args[2], 3);
    EXPECT_EQ(draw.streams[0].buffer, Ring(vidBUF_VERTEX)->vertexBuffer->GetId());
    EXPECT_EQ(draw.streams[0].offset, 32u);
    EXPECT_EQ(draw.streams[0].stride, 12u);
    EXPECT_EQ(draw.declaration, format.declaration->GetId());
}

// One fill of vertices and indices serves four draws of different kinds. With indices, the
// primitive count follows from the index count and not from the four vertices.
TEST_F(VidDynGeomDraw, IndexedKindsDrawFromTheIndexRing)
{
    const float quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    vidDYNGEOM_SLOT* slot = dynGeom->Begin(&format);
    ASSERT_NE(slot, nullptr);
    int32_t vertexOffset = -1, indexOffset = -1;
    ASSERT_TRUE(dynGeom->FillVertices({slot, quad, 12, 4}, &vertexOffset));
    ASSERT_EQ(manager->WriteRing(vidBUF_INDEX, indices, 2, 0), 0);
    ASSERT_TRUE(dynGeom->FillIndices({slot, indices, 6}, &indexOffset));
    // The 2 bytes written before the indices are rounded up to 16, the same step as in the vertex
    // ring. It must stay even, because the draw turns it into a start index of 16-bit entries.
    EXPECT_EQ(indexOffset, 16);

    struct {
        int32_t kind;
        int32_t indexCount;
        D3DPRIMITIVETYPE type;
        // Worked out from the index count: 6 / 3 = 2 triangles, 4 - 2 = 2 for the fan, 4 - 1 = 3
        // for the strip and 6 / 2 = 3 lines.
        int64_t primitives;
    } const cases[] = {
        {vidDYNGEOM_TRIANGLE_LIST, 6, D3DPT_TRIANGLELIST, 2},
        {vidDYNGEOM_TRIANGLE_FAN, 4, D3DPT_TRIANGLEFAN, 2},
        {vidDYNGEOM_LINE_STRIP, 4, D3DPT_LINESTRIP, 3},
        {vidDYNGEOM_LINE_LIST, 6, D3DPT_LINELIST, 3},
    };
    ASSERT_EQ(driver->GetDevice()->BeginScene(), D3D_OK);
    system->ClearLog();
    for (const auto& c : cases)
        dynGeom->Draw(&format, c.kind, vertexOffset, 4, indexOffset, c.indexCount);
    driver->GetDevice()->EndScene();
    dynGeom->End(slot);

    // The index ring is bound once.
    EXPECT_EQ(system->CountCalls(d3d9OP_SetIndices), 1u);
    ASSERT_EQ(system->Snapshots().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const d3d9DRAW_SNAPSHOT& draw = system->Snapshots()[i];
        EXPECT_EQ(draw.op, d3d9OP_DrawIndexedPrimitive) << i;
        EXPECT_EQ(draw.args[0], cases[i].type) << i;
        EXPECT_EQ(draw.args[3], 4) << i;   // vertex count
        EXPECT_EQ(draw.args[4], 8) << i;   // start index: byte offset 16 / 2
        EXPECT_EQ(draw.args[5], cases[i].primitives) << i;
        EXPECT_EQ(draw.indexBuffer, Ring(vidBUF_INDEX)->indexBuffer->GetId()) << i;
    }
}

TEST_F(VidDynGeomDraw, OneCallDrawsFromTheRunningDriversBuffer)
{
    EXPECT_EQ(vidGetDynGeom(), dynGeom);
    const float lines[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_EQ(driver->GetDevice()->BeginScene(), D3D_OK);
    system->ClearLog();
    // With null indices and an index count of 0 the vertices are drawn in order: 4 / 2 = 2 lines.
    EXPECT_TRUE(vidDynGeomDraw(*dynGeom, &format, vidDYNGEOM_LINE_LIST, lines, 12, 4, nullptr, 0));
    EXPECT_TRUE(vidDynGeomDraw(*dynGeom, &format, vidDYNGEOM_TRIANGLE_LIST, lines, 12, 4, indices, 3));
    // Nothing to draw, or indices missing: refused before a slot is taken.
    EXPECT_FALSE(vidDynGeomDraw(*dynGeom, &format, vidDYNGEOM_LINE_LIST, lines, 12, 0, nullptr, 0));
    // An index count of 3 with a null pointer is refused; it does not fall back to a draw without
    // indices.
    EXPECT_FALSE(vidDynGeomDraw(*dynGeom, &format, vidDYNGEOM_LINE_LIST, lines, 12, 4, nullptr, 3));
    driver->GetDevice()->EndScene();
    // Covers the served and the refused calls together: the helper gives back what it took.
    EXPECT_EQ(dynGeom->GetSlotsInUse(), 0);
    ASSERT_EQ(system->Snapshots().size(), 2u);
    EXPECT_EQ(system->Snapshots()[0].op, d3d9OP_DrawPrimitive);
    EXPECT_EQ(system->Snapshots()[0].args[0], D3DPT_LINELIST);
    EXPECT_EQ(system->Snapshots()[0].args[2], 2);
    EXPECT_EQ(system->Snapshots()[1].op, d3d9OP_DrawIndexedPrimitive);
    EXPECT_EQ(system->Snapshots()[1].args[5], 1);
    // The second draw's vertices follow the first's in the ring.
    EXPECT_EQ(system->Snapshots()[1].streams[0].offset, 48u);

    // All slots taken: refused.
    vidDYNGEOM_SLOT* slots[4];
    for (vidDYNGEOM_SLOT*& slot : slots)
        slot = dynGeom->Begin(nullptr);
    // The arguments are the same that were drawn above, so the refusal comes from the missing slot
    // alone.
    EXPECT_FALSE(vidDynGeomDraw(*dynGeom, &format, vidDYNGEOM_LINE_LIST, lines, 12, 4, nullptr, 0));
    for (vidDYNGEOM_SLOT* slot : slots)
        dynGeom->End(slot);

    // A closed driver offers none.
    manager->ReleaseAll();
    // The ring buffers belong to the device and are released before it closes. TearDown calls
    // ReleaseAll once more, so that call has to bear being repeated.
    driver->Close();
    EXPECT_EQ(vidGetDynGeom(), nullptr);
}

// A draw that meets the end of a ring: the lock restarts that ring and
// fails once; the fill asks again and the draw is served at the ring's
// start, for every caller of the buffer (one ring, the other or both).
TEST_F(VidDynGeomDraw, ADrawAtTheEndOfARingIsDrawnFromItsStart)
{
    const float quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Twelve 16-bit indices take 24 bytes and give four triangles; the quad's vertices take 48
    // bytes.
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
    struct {
        const char* what;
        bool vertexEnd, indexEnd;
    } const cases[] = {
        {"the vertex ring", true, false},
        {"the index ring", false, true},
        {"both rings", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 16 bytes left in a ring: too few for the quad's 48 or 24.
        Ring(vidBUF_VERTEX)->used = c.vertexEnd ? Ring(vidBUF_VERTEX)->size - 16 : 0;
        // The used field is where the next write goes. Setting it by hand puts the ring at its end
        // without filling it first.
        Ring(vidBUF_INDEX)->used = c.indexEnd ? Ring(vidBUF_INDEX)->size - 16 : 0;
        // Read back before the draw, because the draw moves used on.
        const uint32_t vertexBefore = Ring(vidBUF_VERTEX)->used;
        const uint32_t indexBefore = Ring(vidBUF_INDEX)->used;
        ASSERT_EQ(driver->GetDevice()->BeginScene(), D3D_OK);
        system->ClearLog();
        EXPECT_TRUE(vidDynGeomDraw(*dynGeom, &format, vidDYNGEOM_TRIANGLE_LIST, quad, 12, 4, indices, 12));
        driver->GetDevice()->EndScene();
        ASSERT_EQ(system->Snapshots().size(), 1u);
        const d3d9DRAW_SNAPSHOT& draw = system->Snapshots()[0];
        EXPECT_EQ(draw.args[5], 4);
        EXPECT_EQ(draw.streams[0].offset, c.vertexEnd ? 0u : vertexBefore);
        // The start index counts 16-bit entries, so a byte offset is halved before the comparison.
        EXPECT_EQ(draw.args[4], c.indexEnd ? 0 : int64_t(indexBefore / 2));
        // Byte 36 is the fourth vertex (3 * 12). Reading it through the offset of the draw shows
        // that the bound place really holds the quad.
        EXPECT_EQ(RingFloats(draw.streams[0].offset + 36, 3), std::vector<float>({0, 1, 0}));
    }
    EXPECT_EQ(dynGeom->GetSlotsInUse(), 0);

    // A caller filling by itself is served the same way.
    Ring(vidBUF_VERTEX)->used = Ring(vidBUF_VERTEX)->size - 16;
    vidDYNGEOM_SLOT* slot = dynGeom->Begin(&format);
    int32_t offset = -1;
    EXPECT_TRUE(dynGeom->FillVertices({slot, quad, 12, 4}, &offset));
    EXPECT_EQ(offset, 0);
    dynGeom->End(slot);
    // More than the whole ring is still refused.
    std::vector<uint16_t> tooMany(Ring(vidBUF_INDEX)->size / 2 + 1);
    // One index more than the whole ring holds. Restarting can't make room for it, so the retry
    // must end in a refusal and not go on asking.
    EXPECT_FALSE(vidDynGeomDraw(*dynGeom, &format, vidDYNGEOM_TRIANGLE_LIST, quad, 12, 4, tooMany.data(),
                                int32_t(tooMany.size())));
}

// The instance records meet the end of the vertex ring after the vertices
// went in before it: the restart discards them, so they are filled again
// after the records, and the draw reads both from the new ring.
TEST_F(VidDynGeomDraw, InstanceRecordsThatRestartTheVertexRingTakeTheVerticesAlong)
{
    d3dFVF_DESCR instanced;
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {15, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          d3d9DECL_END};
    ASSERT_EQ(driver->GetDevice()->CreateVertexDeclaration(elements, &instanced.declaration), D3D_OK);
    // A count above zero marks the format as instanced. It counts the elements read per copy, here
    // the one float4, and not the copies drawn.
    instanced.instanceCount = 1;
    // Bits 0 and 15: positions in stream 0, the records in the instance stream. The strides below
    // must match the 12 and 16 bytes of the declaration.
    instanced.streamMask = 1u | 1u << vidFVF_INSTANCE_STREAM;
    instanced.streamStride[0] = 12;
    instanced.streamStride[vidFVF_INSTANCE_STREAM] = 16;
    // The 7 in the last vertex occurs nowhere in the records, so the check below can't mistake
    // record bytes for vertices.
    const float blade[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 7}};
    const uint16_t indices[3] = {0, 1, 2};
    const float records[5][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
    // Room for the blade's 36 bytes, not then for the records' 80.
    Ring(vidBUF_VERTEX)->used = Ring(vidBUF_VERTEX)->size - 64;
    ASSERT_EQ(driver->GetDevice()->BeginScene(), D3D_OK);
    system->ClearLog();
    EXPECT_TRUE(vidDynGeomDrawInstanced(*dynGeom, &instanced, vidDYNGEOM_TRIANGLE_LIST, blade, 12, 3, indices, 3,
                                        records, 16, 5));
    driver->GetDevice()->EndScene();
    ASSERT_EQ(system->Snapshots().size(), 1u);
    const d3d9DRAW_SNAPSHOT& draw = system->Snapshots()[0];
    const uint32_t copies = draw.streams[vidFVF_INSTANCE_STREAM].offset;
    // The blade fits into the last 64 bytes, but at most 28 are left then, too few for the
    // records' 5 * 16 = 80. The restart puts the records at 0.
    EXPECT_EQ(copies, 0u);
    // The vertices have to start behind the records' 80 bytes; an overlap would overwrite the last
    // copies.
    EXPECT_GE(draw.streams[0].offset, copies + 80);
    // The third vertex, 2 * 12 bytes in. The next check reads byte 64, the start of the fifth
    // record, so both ends of the data are covered.
    EXPECT_EQ(RingFloats(draw.streams[0].offset + 24, 3), std::vector<float>({0, 1, 7}));
    EXPECT_EQ(RingFloats(copies + 64, 1), std::vector<float>({5}));
    EXPECT_EQ(dynGeom->GetSlotsInUse(), 0);

    // The vertices go in at a ring just restarted and the records, too long
    // for what is left, restart it again and land at its start as well: the
    // vertices under them are gone and no room is left behind the records,
    // so nothing is drawn (the draw would read the records as vertices).
    const uint32_t ringSize = Ring(vidBUF_VERTEX)->size;
    Ring(vidBUF_VERTEX)->used = 0;
    // The records take all but 16 bytes of the ring. They do not fit behind the 36 bytes of
    // vertices, and after the restart the 16 bytes left are too few for filling those again.
    std::vector<float> longRecords((ringSize - 16) / 4, 9.0f);
    ASSERT_EQ(driver->GetDevice()->BeginScene(), D3D_OK);
    system->ClearLog();
    EXPECT_FALSE(vidDynGeomDrawInstanced(*dynGeom, &instanced, vidDYNGEOM_TRIANGLE_LIST, blade, 12, 3, indices, 3,
                                         longRecords.data(), 16, int32_t(longRecords.size() / 4)));
    driver->GetDevice()->EndScene();
    EXPECT_TRUE(system->Snapshots().empty());
    EXPECT_EQ(dynGeom->GetSlotsInUse(), 0);
    // This format is local to the test, so TearDown does not release its declaration, and the
    // count of live objects would not reach 0.
    instanced.declaration->Release();
    instanced.declaration = nullptr;
}

TEST_F(VidDynGeomDraw, AnInstancedDrawReadsItsRecordsOnceACopyFromStream15AndLeavesLaterDrawsSingle)
{
    // Positions in stream 0 (stride 12), one float4 a copy in stream 15.
    d3dFVF_DESCR instanced;
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {15, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          d3d9DECL_END};
    ASSERT_EQ(driver->GetDevice()->CreateVertexDeclaration(elements, &instanced.declaration), D3D_OK);
    instanced.instanceCount = 1;
    instanced.streamMask = 1u | 1u << vidFVF_INSTANCE_STREAM;
    instanced.streamStride[0] = 12;
    instanced.streamStride[vidFVF_INSTANCE_STREAM] = 16;
    const float blade[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    const float records[5][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
    ASSERT_EQ(driver->GetDevice()->BeginScene(), D3D_OK);
    system->ClearLog();
    EXPECT_TRUE(vidDynGeomDrawInstanced(*dynGeom, &instanced, vidDYNGEOM_TRIANGLE_LIST, blade, 12, 3, indices, 3,
                                        records, 16, 5));
    // No copies, no indices or no records: refused before a slot is taken.
    EXPECT_FALSE(vidDynGeomDrawInstanced(*dynGeom, &instanced, vidDYNGEOM_TRIANGLE_LIST, blade, 12, 3, indices, 3,
                                         records, 16, 0));
    EXPECT_FALSE(vidDynGeomDrawInstanced(*dynGeom, &instanced, vidDYNGEOM_TRIANGLE_LIST, blade, 12, 3, nullptr, 0,
                                         records, 16, 5));
    EXPECT_FALSE(vidDynGeomDrawInstanced(*dynGeom, &instanced, vidDYNGEOM_TRIANGLE_LIST, blade, 12, 3, indices, 3,
                                         nullptr, 16, 5));
    // Uses the fixture's plain format right after the instanced draw. Stream frequencies are
    // device state that lasts until changed, so this draw would be repeated as well if they were
    // not put back.
    EXPECT_TRUE(vidDynGeomDraw(*dynGeom, &format, vidDYNGEOM_TRIANGLE_LIST, blade, 12, 3, indices, 3));
    driver->GetDevice()->EndScene();
    EXPECT_EQ(dynGeom->GetSlotsInUse(), 0);
    ASSERT_EQ(system->Snapshots().size(), 2u);
    const d3d9DRAW_SNAPSHOT& draw = system->Snapshots()[0];
    EXPECT_EQ(draw.op, d3d9OP_DrawIndexedPrimitive);
    // The primitive count is that of one copy. The number of copies travels in the frequency of
    // stream 0.
    EXPECT_EQ(draw.args[5], 1);
    EXPECT_EQ(draw.declaration, instanced.declaration->GetId());
    // Direct3D 9 takes the number of copies from the indexed stream, here 5. The instance stream's
    // value of 1 below moves it on by one record per copy.
    EXPECT_EQ(draw.streams[0].frequency, D3DSTREAMSOURCE_INDEXEDDATA | 5u);
    const d3d9STREAM_BINDING& copies = draw.streams[vidFVF_INSTANCE_STREAM];
    EXPECT_EQ(copies.frequency, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
    EXPECT_EQ(copies.stride, 16u);
    EXPECT_EQ(copies.buffer, Ring(vidBUF_VERTEX)->vertexBuffer->GetId());
    // The records follow the vertices in the ring.
    const std::vector<float> ring = RingFloats(copies.offset, 20);
    EXPECT_EQ(ring[0], 1.0f);
    // A record is 4 floats, so float 16 begins the fifth record.
    EXPECT_EQ(ring[16], 5.0f);
    // The plain draw after it is one copy again.
    EXPECT_EQ(system->Snapshots()[1].streams[0].frequency, 1u);
    EXPECT_EQ(system->Snapshots()[1].streams[vidFVF_INSTANCE_STREAM].frequency, 1u);
    instanced.declaration->Release();
    instanced.declaration = nullptr;
}

TEST_F(VidDynGeomDraw, ALostDeviceLocksNothingAndTheBufferGoesWithTheDeviceObjects)
{
    const float point[3] = {1, 2, 3};
    vidDYNGEOM_SLOT* slot = dynGeom->Begin(&format);
    Null()->InjectLoss();
    // Starts at 0, a valid offset, so the -1 below must have been written by the failing fill.
    // Draw takes -1 as no vertices, so a caller that ignores the false result draws nothing.
    int32_t offset = 0;
    EXPECT_FALSE(dynGeom->FillVertices({slot, point, 12, 1}, &offset));
    EXPECT_EQ(offset, -1);
    EXPECT_FALSE(dynGeom->FillIndices({slot, nullptr, 3}, &offset));
    dynGeom->End(slot);

    // Closing deletes the buffer; the next open makes a new one.
    bool notReset = false;
    // A lost device becomes ready for a reset after some polling. The loop stops at the first yes
    // and gives up after four polls, so a device that stays lost fails the test instead of hanging
    // it.
    for (int poll = 0; poll < 4 && !notReset; ++poll)
        notReset = driver->IsDeviceNotReset();
    ASSERT_TRUE(notReset);
    manager->ReleaseAll();
    driver->Close();
    // From here on the fixture's dynGeom points to a deleted object; the buffer has to be fetched
    // from the interface again.
    EXPECT_EQ(driver->GetInterface()->GetDynGeom(), nullptr);
    ASSERT_TRUE(driver->Open());
    EXPECT_NE(driver->GetInterface()->GetDynGeom(), nullptr);
}

}   // namespace
