/*
 * Tests how an object's faces and vertex streams reach the buffers and how the draw entries of its
 * parts are chosen. PrepareObjectBuffers fills the object's vidORD record with chunks, or with a
 * marker for data left in system memory; GetFaceRange and GetStreamRange turn those slots into a
 * buffer and an offset. BuildRecords then picks passes for the colour, kind1, kind2 and extra
 * entries of a part. Bits in stateFlags record which of these steps are done. The last tests
 * follow the camera matrices through SetViewTransforms to the installed hooks.
 */
#include "engine/draw/vid_ord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/ds/ds_ref.h"
#include "engine/video/d3d9/d3d_buffer.h"
#include "tests/draw/vid_ord_fixture.h"

namespace {

using OrdBuffers = tvxtest::OrdDeviceFixture;

// The bytes a chunk holds.
std::vector<uint8_t> OrdChunkBytes(vidDEFRAG_CHUNK* chunk)
{
    // The size comes from the chunk itself, so the caller must pass a real chunk: null or the
    // system-memory marker would be dereferenced here. The tests check vidOrdIsChunk first.
    std::vector<uint8_t> out(chunk->GetSize());
    const void* bytes = chunk->Lock();
    // A failed lock gives an empty vector, which then fails the callers' size checks instead of
    // passing for data.
    if (!bytes)
        return {};
    std::memcpy(out.data(), bytes, out.size());
    chunk->Unlock();
    return out;
}

// Covers a clone that draws a later stretch of its template's faces. Preparing the clone alone
// must also prepare the template, and both records must then name the same chunks, differing only
// in the byte offset.
TEST_F(OrdBuffers, InstanceDrawsTheTemplatesFaceChunkFromItsFirstFace)
{
    m3dOBJECT* shape = MakeObject(12, 8, 4);
    m3dOBJECT* instance = shape->Clone(true);
    objects.push_back(instance);
    // The offset counts faces, not bytes. A face is three 16-bit indices, 6 bytes, so 3 faces
    // become the byte offset 18 expected below.
    instance->geom->faceOffset = 3;

    render->PrepareObjectBuffers(instance);

    const vidORD* own = vidORD::Of(shape);
    const vidORD* view = vidORD::Of(instance);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(view, nullptr);
    // The template was prepared first; the instance names its chunks.
    ASSERT_TRUE(vidOrdIsChunk(own->faceChunk));
    EXPECT_EQ(own->faceByteOffset, 0u);
    EXPECT_EQ(view->faceChunk, own->faceChunk);
    EXPECT_EQ(view->faceByteOffset, 6u * 3u);
    EXPECT_EQ(view->streamChunks[0], own->streamChunks[0]);
    EXPECT_EQ(view->elementSizes[0], 12);
    // No second copy: the template's faces and positions only.
    EXPECT_EQ(manager->GetTrackedChunkCount(), 2);
    // 0x600 covers the two prepared bits. Both objects carry them, although only the instance was
    // passed in.
    EXPECT_EQ(shape->stateFlags & 0x600, 0x600);
    EXPECT_EQ(instance->stateFlags & 0x600, 0x600);
    const std::vector<uint8_t> faces = OrdChunkBytes(own->faceChunk);
    ASSERT_EQ(faces.size(), 8u * 6u);
    EXPECT_EQ(std::memcmp(faces.data(), shape->GetStream(m3dSTREAM_FACES), faces.size()), 0);

    // The instance's part 1 starts 18 bytes after the template's.
    const vidBUFFER_RANGE a = render->GetFaceRange(shape, 1, *own);
    // The same part number is asked of both objects, so the part's own first face cancels out and
    // the difference is the instance's offset alone.
    const vidBUFFER_RANGE b = render->GetFaceRange(instance, 1, *view);
    ASSERT_NE(a.buffer, nullptr);
    EXPECT_EQ(b.buffer, a.buffer);
    EXPECT_EQ(b.offset, a.offset + 18u);

    // Prepared again, nothing new is allocated.
    render->PrepareObjectBuffers(instance);
    EXPECT_EQ(manager->GetTrackedChunkCount(), 2);
}

// An upload the buffer manager refuses (its chunk limit reached) leaves
// the object's slots empty and its prepared bits clear, so the next
// preparation tries again; once there is room the object is uploaded whole.
TEST_F(OrdBuffers, ARefusedUploadLeavesTheObjectUnpreparedAndIsTriedAgain)
{
    m3dOBJECT* o = MakeObject(12, 8, 4);
    manager->SetTrackedChunkLimit(1);   // less than the two chunks it needs
    render->PrepareObjectBuffers(o);
    const vidORD* ord = vidORD::Of(o);
    ASSERT_NE(ord, nullptr);
    EXPECT_EQ(ord->faceChunk, nullptr);
    EXPECT_EQ(ord->streamChunks[0], nullptr);
    // 255 is the element size of a stream slot that holds nothing; a filled positions slot has 12,
    // three floats.
    EXPECT_EQ(ord->elementSizes[0], 255);
    EXPECT_EQ(o->stateFlags & 0x600, 0);
    // The limit left room for one chunk, yet none is tracked afterwards: a preparation that can't
    // get everything it needs keeps nothing.
    EXPECT_EQ(manager->GetTrackedChunkCount(), 0);

    manager->SetTrackedChunkLimit(vidMAX_TRACKED_CHUNKS);
    // The record made by the refused attempt is used again, which is why ord can still be read
    // below without another lookup.
    render->PrepareObjectBuffers(o);
    ASSERT_TRUE(vidOrdIsChunk(ord->faceChunk));
    ASSERT_TRUE(vidOrdIsChunk(ord->streamChunks[0]));
    EXPECT_EQ(o->stateFlags & 0x600, 0x600);
    EXPECT_EQ(manager->GetTrackedChunkCount(), 2);
    EXPECT_EQ(OrdChunkBytes(ord->streamChunks[0]).size(), 12u * 12u);
}

// With the system-memory bits set for a stream, preparation allocates no chunk and stores a marker
// in the slot. The data is copied into a shared ring buffer when a range is asked for.
TEST_F(OrdBuffers, DataKeptInSystemMemoryIsStreamedThroughTheRings)
{
    m3dOBJECT* o = MakeObject(6, 4, 2);
    o->geom->words[0] = vidDATA_SYS_FACES | vidDATA_SYS_POSITIONS;
    render->PrepareObjectBuffers(o);
    const vidORD* ord = vidORD::Of(o);
    ASSERT_NE(ord, nullptr);
    // The marker differs from null, so a slot whose data stays in system memory can be told from
    // an empty one. The element size is still filled in, as 12 below shows.
    EXPECT_EQ(ord->faceChunk, vidOrdSystemMemory());
    EXPECT_EQ(ord->streamChunks[0], vidOrdSystemMemory());
    EXPECT_EQ(ord->elementSizes[0], 12);
    EXPECT_EQ(manager->GetTrackedChunkCount(), 0);

    const vidBUFFER_RANGE faces = render->GetFaceRange(o, 1, *ord);
    EXPECT_EQ(faces.buffer, manager->GetRingBuffer(vidBUF_INDEX));
    const vidBUFFER_RANGE positions = render->GetStreamRange(0, *ord, o);
    EXPECT_EQ(positions.buffer, manager->GetRingBuffer(vidBUF_VERTEX));
    // Kinds the object lacks, and kinds out of range, have no buffer.
    EXPECT_EQ(render->GetStreamRange(1, *ord, o).buffer, nullptr);
    EXPECT_EQ(render->GetStreamRange(7, *ord, o).buffer, nullptr);
}

// Joins the two cases above: a clone with a face offset whose source keeps its faces in system
// memory. The offset has to be applied when the faces are copied into the ring, since there is no
// chunk to offset into.
TEST_F(OrdBuffers, AnInstanceStreamsItsOwnFacesOfASourceInSystemMemory)
{
    m3dOBJECT* shape = MakeObject(12, 8, 4);
    shape->geom->words[0] = vidDATA_SYS_FACES;
    m3dOBJECT* instance = shape->Clone(true);
    objects.push_back(instance);
    instance->geom->faceOffset = 2;
    render->PrepareObjectBuffers(instance);
    const vidORD* view = vidORD::Of(instance);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->faceChunk, vidOrdSystemMemory());
    // Two faces of 6 bytes each.
    EXPECT_EQ(view->faceByteOffset, 12u);

    // Part 0 of the instance is faces 2 and 3 of the shape's: the ring
    // holds those bytes.
    const vidBUFFER_RANGE range = render->GetFaceRange(instance, 0, *view);
    // The range gives the general buffer type; the cast reaches the Direct3D index buffer, so that
    // its bytes can be read back and compared.
    const auto* ring = dynamic_cast<const d3dBUFFER*>(range.buffer);
    ASSERT_TRUE(ring && ring->indexBuffer);
    void* bytes = nullptr;
    // Only the stretch the range names is locked: part 0 has 4 faces, 24 bytes. They must equal
    // the shape's bytes 12 to 35.
    ASSERT_EQ(ring->indexBuffer->Lock(range.offset, 4 * 6, &bytes, D3DLOCK_READONLY), D3D_OK);
    const auto* faces = static_cast<const uint8_t*>(shape->GetStream(m3dSTREAM_FACES));
    EXPECT_EQ(std::memcmp(bytes, faces + 2 * 6, 4 * 6), 0);
    ring->indexBuffer->Unlock();
    // A part past the faces has no range.
    instance->GetParts()->items[1]->firstFace = 6;
    EXPECT_EQ(render->GetFaceRange(instance, 1, *view).buffer, nullptr);
}

// An object flagged against buffers, one without faces and one met after the device was closed
// must not even get a vidORD record, so the lookup stays null for each.
TEST_F(OrdBuffers, ObjectsNotToBePreparedAreLeftAlone)
{
    m3dOBJECT* flagged = MakeObject(6, 4, 2);
    flagged->flags |= vidOBJ_NO_BUFFERS;
    m3dOBJECT* empty = MakeObject(6, 0, 0);
    render->PrepareObjectBuffers(flagged);
    render->PrepareObjectBuffers(empty);
    EXPECT_EQ(vidORD::Of(flagged), nullptr);
    EXPECT_EQ(vidORD::Of(empty), nullptr);
    // A closed device prepares nothing either.
    m3dOBJECT* o = MakeObject(6, 4, 2);
    // The device is closed last because the two checks above must fail for the objects' own
    // reasons, not for want of a device.
    driver->Close();
    render->PrepareObjectBuffers(o);
    EXPECT_EQ(vidORD::Of(o), nullptr);
    EXPECT_EQ(o->stateFlags & 0x600, 0);
}

// Release clears the prepared bits in both cases but empties the chunk slots only if the object
// has faces. The two objects are prepared alike and differ only in the face count set by hand
// afterwards.
TEST_F(OrdBuffers, ReleaseForgetsTheChunksOfObjectsWithFacesOnly)
{
    m3dOBJECT* withFaces = MakeObject(6, 4, 2);
    render->PrepareObjectBuffers(withFaces);
    // Set by hand so that the exact comparisons below show release leaving this bit alone while it
    // clears the 0x600 bits.
    withFaces->stateFlags |= vidRFLAG_RECORDS;
    m3dOBJECT* noFaces = MakeObject(6, 4, 2);
    render->PrepareObjectBuffers(noFaces);
    noFaces->stateFlags |= vidRFLAG_RECORDS;
    vidORD* kept = vidORD::Of(noFaces);
    ASSERT_NE(kept, nullptr);
    vidDEFRAG_CHUNK* keptFaces = kept->faceChunk;
    kept->ownership = vidORD_OWN_FACES | 0x1;
    // The count drops to 0 only after preparation, so the record still holds real chunks that
    // release could have forgotten.
    noFaces->faceCount = 0;

    render->ReleaseObjectBuffers(noFaces);
    EXPECT_EQ(noFaces->stateFlags, vidRFLAG_RECORDS);
    // The bits are gone but the slots, sizes and ownership stand as they were: with no faces,
    // release doesn't touch the record's contents.
    EXPECT_EQ(kept->faceChunk, keptFaces);
    EXPECT_EQ(kept->elementSizes[0], 12);
    EXPECT_EQ(kept->ownership, vidORD_OWN_FACES | 0x1);

    render->ReleaseObjectBuffers(withFaces);
    // Release empties the record but doesn't free it. The same pointer is read again after the
    // next preparation.
    const vidORD* ord = vidORD::Of(withFaces);
    EXPECT_EQ(withFaces->stateFlags, vidRFLAG_RECORDS);
    EXPECT_EQ(ord->faceChunk, nullptr);
    for (int k = 0; k < vidORD_STREAMS; ++k) {
        EXPECT_EQ(ord->streamChunks[k], nullptr);
        EXPECT_EQ(ord->elementSizes[k], 255);
    }
    // The next preparation uploads again.
    render->PrepareObjectBuffers(withFaces);
    EXPECT_TRUE(vidOrdIsChunk(ord->faceChunk));
    EXPECT_EQ(withFaces->stateFlags & 0x600, 0x600);
}

// CloneInto gives another object a record naming the same chunks without uploading anything. The
// target counts as prepared, although PrepareObjectBuffers was not called for it.
TEST_F(OrdBuffers, CloneIntoSharesChunksBlockAndParts)
{
    m3dOBJECT* a = MakeObject(6, 4, 2);
    m3dOBJECT* b = MakeObject(6, 4, 2);
    render->PrepareObjectBuffers(a);
    vidORD* from = vidORD::Of(a);
    ASSERT_NE(from, nullptr);
    auto* counted = new dsREF_COUNT();
    // This reference stands for the source record's own. CloneInto takes one more for the target,
    // which makes the count of 2 checked below.
    counted->AddRef();
    from->object = counted;
    // A value a fresh part wouldn't hold, so finding 3 in the target shows that the part contents
    // were copied too.
    from->parts[1]->currentVariant = 3;
    from->ownership = 0x1;

    from->CloneInto(b);
    const vidORD* to = vidORD::Of(b);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->faceChunk, from->faceChunk);
    EXPECT_EQ(to->streamChunks[0], from->streamChunks[0]);
    EXPECT_EQ(to->elementSizes[0], 12);
    // The chunks are shared but the ownership bits are not copied: the source has 0x1, the clone
    // 0.
    EXPECT_EQ(to->ownership, 0);
    EXPECT_EQ(to->object, counted);
    EXPECT_EQ(counted->GetRefCount(), 2);
    ASSERT_EQ(to->partCount, 2);
    EXPECT_EQ(to->parts[1]->currentVariant, 3);
    EXPECT_EQ(b->stateFlags & 0x600, 0x600);
    // The size counts the record, and for each of the two parts the part itself and its entry in
    // the pointer array.
    EXPECT_EQ(to->GetMemSize(), sizeof(vidORD) + 2 * (sizeof(vidORD_PART) + sizeof(vidORD_PART*)));
}

// The parts a record is made with live in its own block; more come one
// block each. Growing and cutting across that line keeps every part that
// stays, with what it holds, and makes new ones empty; the direct lookup
// finds each where the pointer array says, every part starting a cache
// line.
TEST(OrdParts, GrowingAndCuttingAcrossTheRecordsOwnPartsKeepsThoseThatStay)
{
    vidORD* ord = vidORD::Create(2);
    ASSERT_NE(ord, nullptr);
    // True if Part(i) and the pointer array agree for each part and each part is aligned to 64
    // bytes. It has to hold after every resize, whichever block a part lives in.
    auto lookedUp = [](const vidORD& record) {
        for (int32_t i = 0; i < record.partCount; ++i)
            if (&record.Part(i) != record.parts[i] || reinterpret_cast<uintptr_t>(record.parts[i]) % 64 != 0)
                return false;
        return true;
    };
    // Gives each part from the given index on a value tied to its position, 10 for part 0, 11 for
    // part 1. A part that was lost, swapped or made anew then shows up as a wrong value.
    auto mark = [&](int32_t from) {
        for (int32_t i = from; i < ord->partCount; ++i)
            ord->parts[i]->currentVariant = uint8_t(10 + i);
    };
    mark(0);
    vidORD_PART* first = ord->parts[0];
    // The record starts with 2 parts of its own. The steps grow past them (5), cut into them (1),
    // cross again (3), keep the size (3), drop everything (0), regrow from nothing (4) and end at
    // the starting count (2).
    for (const int32_t count : {5, 1, 3, 3, 0, 4, 2}) {
        const int32_t before = ord->partCount;
        ASSERT_TRUE(ord->ResizeParts(count)) << count;
        ASSERT_EQ(ord->partCount, count);
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_NE(ord->parts[i], nullptr);
            // Going from 2 to 5, parts 0 and 1 must still hold 10 and 11, while parts 2 to 4 must
            // be empty. Going from 0 to 4, all four must be empty, so old marks may not reappear.
            const uint8_t expected = i < before ? uint8_t(10 + i) : vidMTL_VARIANT::NONE;
            EXPECT_EQ(ord->parts[i]->currentVariant, expected) << count << " part " << i;
        }
        // The first part stays where the record made it.
        EXPECT_TRUE(count == 0 || ord->parts[0] == first) << count;
        EXPECT_TRUE(lookedUp(*ord)) << count;
        // Marks only the parts this step added: from 2 to 5 it starts at part 2. After a cut it
        // starts at the new count, so nothing is marked again and the survivors' values stay a
        // true test.
        mark(before < count ? before : count);
    }
    // A negative count is refused and the record keeps the parts it had.
    EXPECT_FALSE(ord->ResizeParts(-1));
    EXPECT_EQ(ord->partCount, 2);
    ord->Destroy();

    // A record of many parts, each its own block.
    vidORD* many = vidORD::Create(200);
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(many->partCount, 200);
    many->parts[199]->currentVariant = 7;
    EXPECT_TRUE(lookedUp(*many));
    // Cutting to 3 drops part 199 with its value 7. Growing to 201 must make it anew and empty,
    // not bring the old contents back.
    ASSERT_TRUE(many->ResizeParts(3));
    ASSERT_TRUE(many->ResizeParts(201));
    EXPECT_EQ(many->parts[199]->currentVariant, vidMTL_VARIANT::NONE);
    EXPECT_TRUE(lookedUp(*many));
    many->Destroy();
}

// --- records -----------------------------------------------------------------------------------

struct OrdRecords : tvxtest::OrdDeviceFixture {
    void SetUp() override
    {
        // The passes are members of the fixture, so a test can change their flags before a build.
        // In the expected values below, 34 means an entry taken from the fallback pass and 35 an
        // empty entry.
        tvxtest::OrdDeviceFixture::SetUp();
        vidSetPass(3, &colour);
        vidSetPass(5, &kind1);
        vidSetPass(6, &kinds12);
        vidSetPass(7, &extra);
        vidSetPass(vidPASS_INDEX_ZFILL, &fallback);
    }
    tvxtest::OrdFakePass colour{vidRENDER_FLAG_MAIN};
    tvxtest::OrdFakePass kind1{vidRENDER_FLAG_DEPTH};
    tvxtest::OrdFakePass kinds12{vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP};
    tvxtest::OrdFakePass extra{vidRENDER_FLAG_DUDV};
    tvxtest::OrdFakePass fallback{vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP};
};

// The first byte of the data an entry names, or 0xEE if it names none. The tests expect only 0 or
// 1, so missing data can't pass for a match.
uint8_t OrdDataByte(const vidRENDER_ENTRY& e)
{
    const void* item = GetPassData(e.pass, e.passData);
    return item ? *static_cast<const uint8_t*>(item) : 0xEE;
}

// Each case builds a one-part object from a list of passes and checks which pass each kind of
// entry ends up with. A kind none of the listed passes draws goes to the fallback pass, unless the
// colour pass's flags or the object's bits prevent it.
TEST_F(OrdRecords, MissingKindsFallBackToTheFallbackPass)
{
    struct CASE {
        const char* what;
        uint8_t colourFlags;
        std::vector<int32_t> passes;
        // renderFlags is the object's starting stateFlags, while kindFlags is added to its flags
        // field.
        uint16_t renderFlags;
        uint32_t kindFlags;
        int32_t colourCount;
        // A kind1Data of -1 skips the data check, and kind1Flags is compared only when kind1 is
        // not 35, since an empty entry has neither to compare.
        int32_t kind1, kind1Data, kind1Flags;
        int32_t kind2, extra;
        // The low two bits of stateFlags after the build. In these cases a colour pass with 0x10
        // sets 0x1 and one with 0x20 sets 0x2.
        uint16_t objectBits;
    };
    const CASE cases[] = {
        {"plain colour", 0x01, {3}, 0, 0, 1, 34, 0, 0x06, 34, 35, 0},
        {"colour drawing 0x20", 0x21, {3}, 0, 0, 1, 35, -1, 0, 35, 35, 0x2},
        {"colour drawing 0x20, kind flag", 0x21, {3}, 0, vidOBJ_FALLBACK_DATA, 1, 34, 1, 0x26, 35, 35, 0x2},
        {"colour 0x10 with a 0x2 pass", 0x11, {3, 5}, 0, 0, 1, 5, 0, 0x02, 34, 35, 0x1},
        {"no fallback 0x4 entry", 0x01, {3}, vidRFLAG_NO_FALLBACK_KIND2, 0, 1, 34, 0, 0x06, 35, 35, 0},
        {"0x2 and 0x4 from one pass", 0x01, {3, 6, 7}, 0, 0, 1, 6, 0, 0x06, 6, 7, 0},
        {"render flag 0x4000", 0x01, {3, 6, 7}, vidRFLAG_NO_COLOUR, 0, 0, 35, -1, 0, 35, 7, 0},
        {"render flag 0x10", 0x01, {3, 5, 7}, vidRFLAG_KIND2_ONLY, 0, 0, 35, -1, 0, 34, 35, 0},
        {"no passes", 0x01, {}, 0, 0, 0, 35, -1, 0, 35, 35, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        colour.renderFlags = c.colourFlags;
        m3dOBJECT* o = MakeObject(6, 4, 4);
        // Assigned, not added, so that a case starts with exactly its own bits and without the
        // records bit checked at the end.
        o->stateFlags = c.renderFlags;
        o->flags |= c.kindFlags;
        vidMTL_VARIANT* variant = nullptr;
        variants.emplace_back();
        variant = &variants.back();
        uint8_t zero = 0;
        for (int32_t pass : c.passes) {
            variant->slots[variant->passCount].pass = uint8_t(pass);
            // The passes' own data is a zero byte. The data value 1 in the third case therefore
            // comes from the fallback choice made for vidOBJ_FALLBACK_DATA.
            variant->slots[variant->passCount].data = uint16_t(FindOrAddPassData(&zero, pass));
            ++variant->passCount;
        }
        vidORD* ord = GiveVariant(o, variant);
        ASSERT_EQ(render->BuildRecords(o, 1), 1);
        const vidORD_PART& part = *ord->parts[0];
        EXPECT_EQ(part.colourCount, c.colourCount);
        // The four colour entries are two for each of two views, at view * 2 + i. With a count of
        // 1, entries 0 and 2 hold pass 3 and entries 1 and 3 are empty.
        for (int32_t view = 0; view < 2; ++view)
            for (int32_t i = 0; i < 2; ++i)
                EXPECT_EQ(part.colour[view * 2 + i].pass, i < c.colourCount ? 3 : 35);
        EXPECT_EQ(part.kind1.pass, c.kind1);
        if (c.kind1Data >= 0) {
            EXPECT_EQ(OrdDataByte(part.kind1), c.kind1Data);
        }
        if (c.kind1 != 35) {
            EXPECT_EQ(part.kind1.passFlags, c.kind1Flags);
        }
        EXPECT_EQ(part.kind2.pass, c.kind2);
        EXPECT_EQ(part.extra.pass, c.extra);
        EXPECT_EQ(part.extraCount, c.extra != 35 ? 1 : 0);
        EXPECT_EQ(o->stateFlags & 0x3, c.objectBits);
        EXPECT_TRUE(o->stateFlags & vidRFLAG_RECORDS);
    }
}

// An entry holds indices, not the things themselves: the state block and vertex format are looked
// up by number. The later steps show that a pass's refusal empties its entry while the build as a
// whole still succeeds.
TEST_F(OrdRecords, EntriesNameTheirBlockFormatAndRefusalsStayEmpty)
{
    m3dOBJECT* o = MakeObject(6, 4, 2);
    vidORD* ord = GiveVariant(o, OneVariant({3}));
    colour.blend = 5;
    ASSERT_EQ(render->BuildRecords(o, 0), 1);
    ASSERT_EQ(ord->partCount, 2);
    const vidRENDER_ENTRY& e = ord->parts[1]->colour[0];
    EXPECT_EQ(e.pass, 3);
    const vidRENDER_STATE* block = GetStateBlock(e.stateBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->blend, 5);
    EXPECT_EQ(block->cull, 2);   // the driver's default, which the pass left
    const vidFVF_DESCR* format = formats->Get(e.vertexFormat);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->format, vidFVF_POSITION);
    // Without a shader cache there is no pair.
    EXPECT_EQ(e.shaderPair, -1);

    // A pass that leaves itself out of a block leaves pass 35 there.
    // (A pass changed in place starts a new record generation.)
    colour.skipBlock = vidBLOCK_DEPTH;
    // Only the depth block is left out, so the colour entry is still built, while kind1, which the
    // fallback would have filled, stays empty.
    fallback.skipBlock = vidBLOCK_DEPTH;
    vidNewRecordGeneration();
    ASSERT_EQ(render->BuildRecords(o, 0), 1);
    EXPECT_FALSE(ord->parts[0]->colour[0].IsEmpty());
    EXPECT_TRUE(ord->parts[0]->kind1.IsEmpty());
    colour.refuse = true;
    // Without a new generation the parts would keep their records, and the change to the pass
    // would not show.
    vidNewRecordGeneration();
    ASSERT_EQ(render->BuildRecords(o, 0), 1);
    EXPECT_TRUE(ord->parts[0]->colour[0].IsEmpty());
    EXPECT_EQ(ord->parts[0]->colour[0].stateBlock, vidRENDER_ENTRY::NO_INDEX);

    // With the lock flag an object without faces is not built; a closed
    // device builds nothing.
    m3dOBJECT* bare = MakeObject(6, 0, 0);
    EXPECT_EQ(render->BuildRecords(bare, 1), 0);
    EXPECT_EQ(bare->stateFlags & vidRFLAG_RECORDS, 0);
    driver->Close();
    // Clears the bit left by the earlier builds, so that finding it clear below proves the closed
    // device built nothing.
    o->stateFlags = 0;
    EXPECT_EQ(render->BuildRecords(o, 0), 0);
    EXPECT_EQ(o->stateFlags & vidRFLAG_RECORDS, 0);
}

// A build whose parts all keep their records touches no device state: it
// runs while another thread holds the video lock. A part that is built
// again waits for the lock.
TEST_F(OrdRecords, AKeptBuildLeavesTheVideoLockAlone)
{
    m3dOBJECT* o = MakeObject(6, 4, 2);
    GiveVariant(o, OneVariant({3}));
    // This first build takes the video lock itself, so it must come before the holder thread. It
    // leaves the records that the second build can keep.
    ASSERT_EQ(render->BuildRecords(o, 1), 1);
    std::promise<void> held;
    std::promise<void> release;
    // Takes the lock, reports it through held and keeps it until release is set. Locking and
    // unlocking happen on this same thread.
    std::thread holder([&] {
        driver->LockVideo(__FILE__, __LINE__);
        held.set_value();
        release.get_future().wait();
        driver->UnlockVideo(__FILE__, __LINE__);
    });
    held.get_future().wait();
    auto kept = std::async(std::launch::async, [&] { return render->BuildRecords(o, 1); });
    // Ten seconds is only a bound for a build that wrongly blocks; a kept one returns at once. The
    // result is stored rather than asserted, because leaving the test here would destroy a thread
    // that is still joinable and end the program.
    const bool keptRan = kept.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    vidNewRecordGeneration();
    auto rebuilt = std::async(std::launch::async, [&] { return render->BuildRecords(o, 1); });
    // Still waiting after 50 ms counts as blocked on the lock. It can finish only once release is
    // set below.
    const bool rebuiltWaited = rebuilt.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
    release.set_value();
    holder.join();
    EXPECT_TRUE(keptRan);
    EXPECT_EQ(kept.get(), 1);
    EXPECT_TRUE(rebuiltWaited);
    EXPECT_EQ(rebuilt.get(), 1);
}

// --- views -------------------------------------------------------------------------------------

struct OrdViewHooks {
    int32_t viewport[4] = {};
    m3dMATR viewProjection = {};
    // Counts calls of both hooks together, so one SetViewTransforms with both installed adds 2.
    int calls = 0;
    static void Viewport(const int32_t v[4], void* context)
    {
        // The hooks are plain functions, so the object that receives the values travels as the
        // context pointer given to SetCameraHooks.
        auto* self = static_cast<OrdViewHooks*>(context);
        std::memcpy(self->viewport, v, sizeof(self->viewport));
        ++self->calls;
    }
    static void ViewProjection(const m3dMATR& m, void* context)
    {
        auto* self = static_cast<OrdViewHooks*>(context);
        self->viewProjection = m;
        ++self->calls;
    }
};

// A camera at (0, 0, -10) looking along +z, a 90-degree projection.
void OrdCamera(m3dMATR& view, m3dMATR& projection, m3dMATR& viewProjection)
{
    const m3dV eye{0.0f, 0.0f, -10.0f}, target{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    view.SetLookAtView(eye, target, up);
    // With the eye at z = -10 and a near distance of 1, the near plane lies at world z = -9, which
    // the last check of the clip-plane test relies on.
    projection.SetPerspectiveFov(1.5707964f, 1.0f, 1.0f, 100.0f);
    m3dMATR::Mul(view, projection, viewProjection);
}

// (p, 1) times the matrix.
void OrdTransform(const m3dV& p, const m3dMATR& m, float out[4])
{
    // The point is a row vector, so the translation sits in the matrix's fourth row and a product
    // is written view first, projection second.
    const float v[4] = {p.x, p.y, p.z, 1.0f};
    for (int c = 0; c < 4; ++c)
        out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
}

using OrdView = tvxtest::OrdDeviceFixture;

// The hook receives the matrix with rows and columns exchanged, and the viewport unchanged.
TEST_F(OrdView, WithoutAClipPlaneTheHooksGetTheViewProjectionTransposed)
{
    m3dMATR view, projection, viewProjection;
    OrdCamera(view, projection, viewProjection);
    OrdViewHooks hooks;
    render->SetCameraHooks({OrdViewHooks::Viewport, OrdViewHooks::ViewProjection, &hooks});
    const int32_t viewport[4] = {1, 2, 300, 200};
    render->SetViewTransforms(driver->GetInterface(), &view, projection, viewProjection, viewport);
    EXPECT_EQ(hooks.calls, 2);
    EXPECT_EQ(std::memcmp(hooks.viewport, viewport, sizeof(viewport)), 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(hooks.viewProjection.m[r][c], viewProjection.m[c][r]) << r << "," << c;

    // A closed device keeps the viewport and calls no hook.
    driver->Close();
    const int32_t other[4] = {5, 6, 7, 8};
    render->SetViewTransforms(driver->GetInterface(), &view, projection, viewProjection, other);
    EXPECT_EQ(hooks.calls, 2);
    // The viewport is stored even though the device is closed; only the hooks are skipped.
    EXPECT_EQ(render->GetViewport()[3], 8);
}

// The oblique projection replaces the depth column so that depth is 0 on the clip plane, positive
// on the side its normal points to and negative on the other.
TEST_F(OrdView, AClipPlaneBecomesTheNearPlane)
{
    m3dMATR view, projection, viewProjection;
    OrdCamera(view, projection, viewProjection);
    const m3dV point{0.0f, 0.0f, 5.0f}, normal{0.0f, 0.0f, 1.0f};
    m3dMATR oblique;
    ASSERT_TRUE(vidREND_DRIVER::ObliqueProjection(view, projection, point, normal, oblique));
    m3dMATR clip;
    m3dMATR::Mul(view, oblique, clip);
    struct CASE {
        m3dV p;
        int sign;   // of the depth
    };
    // The plane is z = 5. Two points lie on it, z = 9 is beyond it and z = 2 is in front. The last
    // is 12 from the eye, inside the plain range of 1 to 100, so it is the clip plane alone that
    // cuts it.
    const CASE cases[] = {
        {{0.0f, 0.0f, 5.0f}, 0}, {{3.0f, -2.0f, 5.0f}, 0}, {{1.0f, 1.0f, 9.0f}, 1}, {{0.0f, 0.0f, 2.0f}, -1}};
    for (const CASE& c : cases) {
        float a[4], b[4];
        OrdTransform(c.p, clip, a);
        OrdTransform(c.p, viewProjection, b);
        // x, y and w are the plain projection's; depth measures the plane.
        EXPECT_NEAR(a[0], b[0], 1e-4f);
        EXPECT_NEAR(a[1], b[1], 1e-4f);
        EXPECT_NEAR(a[3], b[3], 1e-4f);
        // Multiplying by the sign lets one comparison serve both sides: a negative depth times -1
        // has to come out clearly above zero.
        if (c.sign == 0)
            EXPECT_NEAR(a[2], 0.0f, 1e-4f);
        else
            EXPECT_GT(a[2] * float(c.sign), 1e-3f);
    }

    // The driver hands V x P' on when its clip plane is set.
    OrdViewHooks hooks;
    // The viewport hook and, below, the viewport itself are null: the view-projection hook must
    // work without either.
    render->SetCameraHooks({nullptr, OrdViewHooks::ViewProjection, &hooks});
    render->SetClipPlane(point, normal);
    render->SetViewTransforms(driver->GetInterface(), &view, projection, viewProjection, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(hooks.viewProjection.m[r][c], clip.m[c][r], 1e-5f) << r << "," << c;
    // A plane through the centre of the near plane has no oblique form.
    EXPECT_FALSE(
        vidREND_DRIVER::ObliqueProjection(view, projection, m3dV{0.0f, 0.0f, -9.0f}, m3dV{1.0f, 0.0f, 0.0f}, oblique));
}

}   // namespace
