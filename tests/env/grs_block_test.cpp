// The stored grass block "grs": its round trip, its refusals, and the
// generator's batches written and read back.
#include "engine/env/grass/grs_block.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/env/grass/grs_generate.h"
#include "engine/env/grass/grs_types.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_level_path.h"
#include "engine/render/gsr_named_blob.h"
#include "tests/env/grs_test_support.h"

namespace {

constexpr int32_t kVersion = grsDEFAULT_VERSION;

// The grass level with a level path in a fresh folder, and three grass
// types of which two are used ("clover" first).
class GrassBlock : public grs_test::GRASS_LEVEL {
protected:
    void SetUp() override
    {
        GRASS_LEVEL::SetUp();
        char pattern[] = "/tmp/tvx_grs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        gsSetCurrentLevelPath((m_dir + "/meadow.lvl").c_str());
    }
    void TearDown() override
    {
        grsReleaseBlock();
        std::filesystem::remove_all(std::filesystem::path(SidePath()).parent_path());
        gsSetCurrentLevelPath(nullptr);
        gsrGetNamedBlobTable().Clear();
        std::filesystem::remove_all(m_dir);
        GRASS_LEVEL::TearDown();
    }
    static std::string SidePath() { return grsGetBlock().SidePath().CStr(); }

    static void UseThreeTypes()
    {
        grsTYPE_TABLE& table = grsGetTypeTable();
        const char* names[] = {"fern", "reed", "clover"};
        for (int i = 0; i < 3; ++i)
            table.types[i].name = names[i];
        table.count = 3;
        table.types[2].levelIndex = 0;
        table.types[0].levelIndex = 1;
        table.usedTypes = 2;
    }

    // Two packed batches: one of three instances, one of none.
    static void Fill(grsBATCH_LIST& batches)
    {
        batches.Resize(2);
        grsBATCH& a = batches[0];
        a.flags = grsBATCH_WIND | grsBATCH_SHADOWS;
        a.type = 1;
        a.origin[0] = 10.0f;
        a.origin[1] = -4.0f;
        a.edgeA[0] = 8.0f;
        a.edgeB[1] = 6.0f;
        a.minY = 1.0f;
        a.maxY = 3.0f;
        a.fadeStart = 12.0f;
        a.anim[2] = 0.5f;
        a.droScale = 2.0f;
        a.domainMask[3] = 0x80000001u;
        a.source = 9;
        for (int i = 0; i < 3; ++i) {
            grsPACKED_INSTANCE& in = a.packed.PushDefault();
            in.position[0] = int16_t(-1000 * i);
            in.position[1] = int16_t(7 + i);
            in.position[2] = 32767;
            in.tilt = uint8_t(10 + i);
            in.azimuth = 200;
            in.scale = 25;
            in.state = uint8_t(i == 1 ? 0x80 | 64 : 100);
            in.colour = 0xFF102030u + uint32_t(i);
        }
    }

    std::vector<char> ReadSide() const
    {
        fioFILE_DISK file(SidePath().c_str(), fioFLAG_READ);
        std::vector<char> bytes(size_t(file.GetSize()));
        file.Read(bytes.data(), int32_t(bytes.size()));
        return bytes;
    }
    // The image as the level's "grs" block (its data in memory).
    static bool Store(std::vector<char>& image)
    {
        fioFILE_MEM stream;
        stream.OpenBuffer(image.data(), int32_t(image.size()), fioFLAG_READ);
        return gsrGetNamedBlobTable().Store(stream, "grs");
    }

    std::string m_dir;
};

TEST_F(GrassBlock, ARoundTripKeepsTheBatchesAndTheirInstanceBytes)
{
    UseThreeTypes();
    grsBATCH_LIST written;
    Fill(written);
    ASSERT_TRUE(grsWriteBlock(written, kVersion));
    ASSERT_TRUE(std::filesystem::exists(SidePath()));

    grsBATCH_LIST read;
    ASSERT_TRUE(grsReadBlock(read, kVersion));
    ASSERT_EQ(read.Count(), 2);
    const grsBATCH& a = read[0];
    EXPECT_EQ(a.flags, grsBATCH_WIND | grsBATCH_SHADOWS);
    EXPECT_EQ(a.type, 1);
    EXPECT_FLOAT_EQ(a.origin[0], 10.0f);
    EXPECT_FLOAT_EQ(a.edgeB[1], 6.0f);
    EXPECT_FLOAT_EQ(a.maxY, 3.0f);
    EXPECT_FLOAT_EQ(a.fadeStart, 12.0f);
    EXPECT_FLOAT_EQ(a.fadeEnd, 45.0f);
    EXPECT_FLOAT_EQ(a.lodPow, 1.0f);
    EXPECT_FLOAT_EQ(a.anim[2], 0.5f);
    EXPECT_FLOAT_EQ(a.droScale, 2.0f);
    EXPECT_EQ(a.domainMask[3], 0x80000001u);
    EXPECT_EQ(a.source, 9);
    EXPECT_TRUE(a.packed.IsEmpty());
    EXPECT_EQ(a.count, 3);
    // The quantisation box of x 10..18, y 1..3, z -4..2.
    EXPECT_EQ(a.quantMin[0], 10);
    EXPECT_EQ(a.quantMax[1], 3);
    EXPECT_EQ(a.quantMin[2], -4);
    EXPECT_EQ(read[1].count, 0);
    // Just after the batch's count: its records, as written, visible.
    EXPECT_EQ(read[1].streamOffset, a.streamOffset + 3 * grsINSTANCE_RECORD_SIZE + grsBATCH_HEADER_SIZE + 4);
    grsPACKED_INSTANCE got[3];
    ASSERT_TRUE(grsStreamInstances(a, got, 3));
    for (int i = 0; i < 3; ++i) {
        const grsPACKED_INSTANCE& w = written[0].packed[i];
        EXPECT_EQ(std::memcmp(got[i].position, w.position, sizeof w.position), 0) << i;
        EXPECT_EQ(got[i].tilt, w.tilt);
        EXPECT_EQ(got[i].azimuth, w.azimuth);
        EXPECT_EQ(got[i].scale, w.scale);
        EXPECT_EQ(got[i].colour, w.colour);
        EXPECT_EQ(got[i].state, w.state | grsSTATE_VISIBLE) << i;
        EXPECT_LE(got[i].seed, 32767);
    }
    EXPECT_FALSE(grsStreamInstances(a, got, 1000));   // not there whole

    // Releasing closes the block and frees its data.
    grsReleaseBlock();
    EXPECT_FALSE(grsStreamInstances(a, got, 1));
}

TEST_F(GrassBlock, ForeignOrOtherVersionsAreRefused)
{
    grsBATCH_LIST batches;
    Fill(batches);
    ASSERT_TRUE(grsWriteBlock(batches, kVersion));
    const std::vector<char> bytes = ReadSide();
    gsrGetNamedBlobTable().Clear();
    auto reads = [&](std::vector<char> image, int32_t version) {
        if (!Store(image))
            return false;
        grsBATCH_LIST read;
        const bool ok = grsReadBlock(read, version);
        grsReleaseBlock();
        gsrGetNamedBlobTable().Clear();
        return ok;
    };
    EXPECT_TRUE(reads(bytes, kVersion));
    EXPECT_FALSE(reads(bytes, kVersion + 1));   // a raised "grsVersion"
    for (uint8_t tag : {20, 22}) {
        std::vector<char> other = bytes;
        other[16] = char(tag);
        EXPECT_FALSE(reads(other, kVersion)) << int(tag);
    }
    std::vector<char> foreign = bytes;
    foreign[3] ^= 0x1;   // another scene's signature
    EXPECT_FALSE(reads(foreign, kVersion));
    // Without a level nothing reads.
    objSetScene(nullptr);
    grsBATCH_LIST read;
    EXPECT_FALSE(grsReadBlock(read, kVersion));
}

// Damaged blocks are refused (and the grass generated again), never read
// past.
TEST_F(GrassBlock, DamagedCountsChunkEndsAndTypePositionsAreRefused)
{
    UseThreeTypes();
    grsBATCH_LIST batches;
    Fill(batches);
    ASSERT_TRUE(grsWriteBlock(batches, kVersion));
    const std::vector<char> bytes = ReadSide();
    gsrGetNamedBlobTable().Clear();
    // Layout: 16 signature, 8 tag and version, chunk 241 (6-byte header,
    // counts, two positions), chunk 242 (6-byte header, batch count, ...).
    const size_t types = 24 + 6;
    const size_t batchesAt = types + 16 + 6;
    const size_t firstCount = batchesAt + 4 + grsBATCH_HEADER_SIZE;
    auto put = [](std::vector<char>& image, size_t at, uint32_t v) { std::memcpy(image.data() + at, &v, 4); };
    struct CASE {
        const char* what;
        size_t at;
        uint32_t value;
        size_t cut;
    };
    const CASE cases[] = {
        {"a type position past the table", types + 8, 3, 0},
        {"a negative type position", types + 8, 0xFFFFFFFFu, 0},
        {"a used-type count past the bytes", types + 4, 0x10000000u, 0},
        {"a types chunk ending past the data", 24 + 2, 0x7FFFFFF0u, 0},
        {"a batches chunk ending past the data", batchesAt - 4, 0x7FFFFFF0u, 0},
        {"a batch count past the bytes", batchesAt, 1000, 0},
        {"a negative batch count", batchesAt, 0x80000000u, 0},
        {"an instance count past the bytes", firstCount, 50, 0},
        {"an instance count above 65,535", firstCount, 70000, 0},
        {"cut inside a batch header", 0, 0, batchesAt + 30},
        {"cut inside the tag and version", 0, 0, 20},
    };
    for (const CASE& c : cases) {
        std::vector<char> image = bytes;
        if (c.cut)
            image.resize(c.cut);
        else
            put(image, c.at, c.value);
        if (!Store(image)) {
            EXPECT_LT(image.size(), 16u) << c.what;
            continue;
        }
        grsBATCH_LIST read;
        read.Resize(1);
        EXPECT_FALSE(grsReadBlock(read, kVersion)) << c.what;
        EXPECT_EQ(read.Count(), 0) << c.what;
        grsReleaseBlock();
        gsrGetNamedBlobTable().Clear();
    }
}

// Bounds that are not numbers or out of range still give a box within the
// 16-bit range.
TEST_F(GrassBlock, AnyBoundsGiveAQuantisationBoxWithinItsRange)
{
    grsBATCH batch;
    batch.origin[0] = std::nanf("");
    batch.edgeA[1] = 1e30f;
    batch.minY = -std::numeric_limits<float>::infinity();
    batch.UpdateQuantBox();
    EXPECT_EQ(batch.quantMin[0], 0);
    EXPECT_EQ(batch.quantMax[2], 32767);
    EXPECT_EQ(batch.quantMin[1], -32768);
    EXPECT_GT(batch.quantMax[1], batch.quantMin[1]);
}

TEST_F(GrassBlock, WritingRefusesABatchTooLargeForItsCount)
{
    grsBATCH_LIST batches;
    batches.Resize(1);
    batches[0].packed.Resize(grsMAX_STORED_INSTANCES + 1);
    EXPECT_FALSE(grsWriteBlock(batches, kVersion));
    EXPECT_FALSE(std::filesystem::exists(SidePath()));
    batches[0].packed.Resize(grsMAX_STORED_INSTANCES);
    EXPECT_TRUE(grsWriteBlock(batches, kVersion));
}

TEST_F(GrassBlock, AGenerationWithNoBatchWritesNoBlock)
{
    grsBATCH_LIST batches;
    EXPECT_FALSE(grsPrepareBatches(batches, kVersion));
    EXPECT_EQ(batches.Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(SidePath()));
}

// The stored block of a fixed level is pinned byte for byte: surface grass
// like the demo's patch, a dense patch thinned at its border, aligned to the
// normal and split into cells, and volume grass. A change to the generator
// that moves any stored byte (a draw order, a rounding) fails here. The
// bytes go through the square-root estimate, whose bits differ between
// processors, and the C library's mathematics: they are pinned for the run
// with the estimate at the low end of its error and the library without
// FMA, the same on every machine; the other runs check the figures only.
TEST_F(GrassBlock, AFixedLevelStoresTheSameBytes)
{
    Area("grass_patch", -6.0f, 0.5f, -5.0f, 3.0f,
         "Grass = { demo = { type = [\"blade\"]; density = 2; distBoundaryMaxDensity = 0 } }\n");
    Area("border", 5.0f, 1.0f, 5.0f, 4.0f,
         "Grass = { near = { type = [\"blade\", \"blade_tall\"]; density = 200; distBoundaryMaxDensity = 1;"
         " distBoundaryGamma = 1.5; scaleMinBoundary = 0.5; isAlignSurfNormal = 1; angleRandMax = 20 } }\n");
    Area(grs_test::Mesh("box", {{0, 1, 0}, {2, 1, 0}, {2, 1, 2}, {0, 1, 2}, {0, 3, 0}, {2, 3, 0}, {2, 3, 2}, {0, 3, 2}},
                        {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                         1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7}),
         "Grass = { p = { type = [\"blade_tall\"]; density = 2 } }\nisVolumeGrass = 1\n");
    grsBATCH_LIST generated;
    ASSERT_FALSE(grsPrepareBatches(generated, kVersion));
    int32_t instances = 0;
    for (const grsBATCH& b : generated)
        instances += b.packed.Count();
    const std::vector<char> bytes = ReadSide();
    uint64_t hash = 0xCBF29CE484222325ull;   // 64-bit FNV-1a
    for (char c : bytes) {
        hash ^= uint8_t(c);
        hash *= 0x100000001B3ull;
    }
    EXPECT_EQ(generated.Count(), 6);   // the dense patch's two meshes split in cells
    EXPECT_EQ(instances, 3365);
    EXPECT_EQ(bytes.size(), 47870u);
    const char* estimate = std::getenv("TVX_RSQRT_ESTIMATE");
    if (estimate && std::strcmp(estimate, "low") == 0) {
        EXPECT_EQ(hash, 9668696008653087422ull);
    }
}

// A generated level written and read back streams the bytes it packed; a
// raised version or another scene generates again.
TEST_F(GrassBlock, AGeneratedLevelReadsBackItsInstanceStreams)
{
    Area("patch", 0.0f, 1.0f, 0.0f, 6.0f, "Grass = { near = { type = [\"blade\"]; density = 4 } }\n");
    grsBATCH_LIST generated;
    ASSERT_FALSE(grsPrepareBatches(generated, kVersion));
    ASSERT_GT(generated.Count(), 0);
    ASSERT_TRUE(std::filesystem::exists(SidePath()));
    grsResetLevel();

    grsBATCH_LIST read;
    ASSERT_TRUE(grsPrepareBatches(read, kVersion));
    ASSERT_EQ(read.Count(), generated.Count());
    EXPECT_EQ(grsGetTypeTable().levelMeshes.Count(), 2);   // the type loaded again
    // Streamed last batch first, as a camera may ask for them: each blade
    // comes back whole, its seed too, so the level looks the same read as
    // generated.
    for (int32_t b = read.Count() - 1; b >= 0; --b) {
        ASSERT_EQ(read[b].count, generated[b].packed.Count());
        std::vector<grsPACKED_INSTANCE> got(read[b].count);
        ASSERT_TRUE(grsStreamInstances(read[b], got.data(), read[b].count));
        for (int32_t i = 0; i < read[b].count; ++i)
            EXPECT_EQ(std::memcmp(&got[size_t(i)], &generated[b].packed[i], sizeof got[0]), 0) << b << " " << i;
    }
    grsReleaseBlock();

    grsBATCH_LIST again;
    EXPECT_FALSE(grsReadBlock(again, kVersion + 1));
    objSCENE_ID id;
    id.words[0] = 0x99;
    m_scene.Prepare(id);
    EXPECT_FALSE(grsReadBlock(again, kVersion));
}

}   // namespace
