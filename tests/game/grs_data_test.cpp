// Grass data: the block list, the "grs" cache's round trip and its refusals.
#include "game/env/grs_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/obj_scene.h"
#include "engine/render/gsr_named_blob.h"
#include "game/env/grs_types.h"

namespace {

// Saves grass blocks to a file beside the level, reads them back, and feeds the loader altered
// images that it must refuse. Saving and loading rely on global state set up by the fixture: the
// scene with its signature, the level path and the type table. Fill provides the usual pair of
// blocks, which go through grsDATA to disk and return through a named blob. Teardown clears all of
// that state and removes the folder, so a test can't see another one's file.
constexpr int32_t kGrassVersion = 7;

// A level: a scene with a known signature and a level path in a fresh
// folder; three grass types, two of them used.
class GrassData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array rather than a pointer to a literal. The unique folder also keeps parallel
        // runs apart.
        char pattern[] = "/tmp/tvx_grs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        objSCENE_ID id;
        for (int i = 0; i < 4; ++i)
            id.words[i] = 0x51 + uint32_t(i);
        m_scene.Prepare(id);
        objSetScene(&m_scene);
        gsSetCurrentLevelPath((m_dir + "/meadow.lvl").c_str());
        grsClearTypeTable();
        grsTYPE_TABLE& table = grsGetTypeTable();
        for (const char* name : {"fern", "reed", "clover"})
            table.types.PushDefault().name = name;
        // Slots number the used types only, in an order that differs from the table: slot 0 is
        // "clover" (index 2), slot 1 is "fern" (index 0), and "reed" has none. A mix-up of slot
        // and index therefore shows. usedCount has to agree with the slots handed out.
        table.types[2].useSlot = 0;
        table.types[0].useSlot = 1;
        table.usedCount = 2;
    }
    void TearDown() override
    {
        // m_scene is a member and outlives TearDown only briefly, so the global pointer to it is
        // dropped first.
        objSetScene(nullptr);
        gsSetCurrentLevelPath(nullptr);
        gsrGetNamedBlobTable().Clear();
        grsClearTypeTable();
        std::filesystem::remove_all(m_dir);
    }
    std::string SidePath() const { return m_dir + "/meadow.grs"; }

    // Two blocks: one of three instances, one of none.
    static void Fill(grsBLOCK_LIST& blocks)
    {
        blocks.Resize(2);
        grsBLOCK& a = blocks[0];
        a.flags = grsBLOCK_WIND | grsBLOCK_SHADOWS;
        a.typeSlot = 1;
        a.origin[0] = 10.0f;
        a.origin[1] = -4.0f;
        a.edgeU[0] = 8.0f;
        a.edgeV[1] = 6.0f;
        a.minHeight = 1.0f;
        a.maxHeight = 3.0f;
        a.fade[0] = 12.0f;
        a.anim[2] = 0.5f;
        a.gvtScale = 2.0f;
        a.domains[3] = 0x80000001u;
        a.sourceIndex = 9;
        for (int i = 0; i < 3; ++i) {
            grsINSTANCE& in = a.instances.PushDefault();
            in.position[0] = int16_t(-1000 * i);
            in.position[1] = int16_t(7 + i);
            in.position[2] = 32767;
            in.tilt = uint8_t(10 + i);
            in.heading = 200;
            in.scale = 25;
            // The middle instance already has the top bit (0x80 | 64 = 192) while the others have
            // 100, so the round trip covers weights with and without the bit that reading sets.
            in.weight = uint8_t(i == 1 ? 0x80 | 64 : 100);
            in.colour = 0xFF102030u + uint32_t(i);
        }
        blocks[1].typeSlot = 0;
        blocks[1].sourceIndex = -1;
    }

    std::string m_dir;
    objSCENE m_scene;
};

TEST_F(GrassData, ARoundTripKeepsTheBlocksAndTheirInstanceBytes)
{
    grsBLOCK_LIST written;
    Fill(written);
    grsDATA out(&written);
    ASSERT_TRUE(out.Save(grsGetBlob(), kGrassVersion));
    // The file has to be closed by now, because the same path is opened again for the load below.
    EXPECT_FALSE(out.HasOpenFile());
    ASSERT_TRUE(std::filesystem::exists(SidePath()));

    grsBLOCK_LIST read;
    grsDATA in(&read);
    ASSERT_TRUE(in.Load(grsGetBlob(), kGrassVersion));
    ASSERT_EQ(read.Count(), 2);
    const grsBLOCK& a = read[0];
    EXPECT_EQ(a.flags, grsBLOCK_WIND | grsBLOCK_SHADOWS);
    EXPECT_EQ(a.typeSlot, 1);
    EXPECT_FLOAT_EQ(a.origin[0], 10.0f);
    EXPECT_FLOAT_EQ(a.edgeV[1], 6.0f);
    EXPECT_FLOAT_EQ(a.maxHeight, 3.0f);
    EXPECT_FLOAT_EQ(a.fade[0], 12.0f);
    // Fill leaves fade[1] alone, so this is the default of a new block carried through the file.
    EXPECT_FLOAT_EQ(a.fade[1], 45.0f);
    EXPECT_FLOAT_EQ(a.anim[2], 0.5f);
    EXPECT_FLOAT_EQ(a.gvtScale, 2.0f);
    EXPECT_EQ(a.domains[3], 0x80000001u);
    EXPECT_EQ(a.sourceIndex, 9);
    // Loading fills in only the count and the file offset of the instances. Their records stay in
    // the file until ReadInstances fetches them, which is why the file remains open after Load.
    EXPECT_TRUE(a.instances.IsEmpty());
    EXPECT_EQ(a.instanceCount, 3);
    // The frame of x 10..18, y 1..3, z -4..2.
    EXPECT_EQ(a.frame.centre[0], 14);
    // Extents are half sizes: y from 1 to 3 gives (3 - 1) / 2 = 1, and z from -4 to 2 gives (2 +
    // 4) / 2 = 3. The second element of origin and of the edges is z, since the heights supply y.
    EXPECT_EQ(a.frame.extent[1], 1);
    EXPECT_EQ(a.frame.extent[2], 3);
    EXPECT_EQ(read[1].instanceCount, 0);
    // Just after the block's count: its records, as written, bit 7 set.
    EXPECT_EQ(read[1].instanceOffset, a.instanceOffset + 3 * grsINSTANCE_RECORD_SIZE + grsBLOCK_RECORD_SIZE + 4);
    grsINSTANCE got[3];
    ASSERT_TRUE(in.ReadInstances(a.instanceOffset, got, 3));
    for (int i = 0; i < 3; ++i) {
        const grsINSTANCE& w = written[0].instances[i];
        EXPECT_EQ(std::memcmp(got[i].position, w.position, sizeof w.position), 0) << i;
        EXPECT_EQ(got[i].tilt, w.tilt);
        EXPECT_EQ(got[i].heading, w.heading);
        EXPECT_EQ(got[i].scale, w.scale);
        EXPECT_EQ(got[i].colour, w.colour);
        // The read mark is ORed in, not added: 100 becomes 228, while the middle instance's 192
        // stays 192.
        EXPECT_EQ(got[i].weight, w.weight | grsINSTANCE_READ) << i;
        // Fill sets no random value, so there is nothing to compare with and just the upper limit
        // is checked.
        EXPECT_LE(got[i].random, 32767);
    }
    EXPECT_FALSE(in.ReadInstances(a.instanceOffset, got, 1000));   // not there whole

    // Close releases the file and the blob's data.
    in.Close();
    EXPECT_FALSE(in.HasOpenFile());
    EXPECT_FALSE(in.ReadInstances(a.instanceOffset, got, 1));
}

TEST_F(GrassData, ForeignOrOtherVersionsAreRefused)
{
    grsBLOCK_LIST blocks;
    Fill(blocks);
    ASSERT_TRUE(grsDATA(&blocks).Save(grsGetBlob(), kGrassVersion));
    std::vector<char> bytes;
    {
        fioFILE_DISK file(SidePath().c_str(), fioFLAG_READ);
        bytes.resize(size_t(file.GetSize()));
        file.Read(bytes.data(), int32_t(bytes.size()));
    }
    // Puts the image in place of the level's file and loads it the normal way. The inner scope
    // ends the writer before the load opens the same path.
    auto loads = [&](const std::vector<char>& image, int32_t version) {
        {
            fioFILE_DISK file(SidePath().c_str(), fioFLAG_WRITE);
            file.Write(image.data(), int32_t(image.size()));
        }
        grsBLOCK_LIST read;
        // The list starts with one block, so loading is also tried on a list that isn't empty.
        read.Resize(1);
        grsDATA data(&read);
        const bool ok = data.Load(grsGetBlob(), version);
        // A refused load keeps its file open too, so the lambda has to call Close before the next
        // image is written to that path.
        EXPECT_EQ(data.HasOpenFile(), true);   // kept either way, until Close
        data.Close();
        return ok;
    };
    EXPECT_TRUE(loads(bytes, kGrassVersion));
    EXPECT_FALSE(loads(bytes, kGrassVersion + 1));   // a raised "grsVersion"
    // Byte 16 is the first one after the 16-byte signature. Trying a value on each side means that
    // a check for just a minimum or just a maximum would let one of them through.
    for (uint8_t format : {20, 22}) {
        std::vector<char> other = bytes;
        other[16] = char(format);
        EXPECT_FALSE(loads(other, kGrassVersion)) << int(format);
    }
    std::vector<char> foreign = bytes;
    // Flips a single bit inside the signature, so the file no longer belongs to the current scene
    // although the rest of it is intact.
    foreign[3] ^= 0x1;
    EXPECT_FALSE(loads(foreign, kGrassVersion));
    // Without a level nothing loads.
    objSetScene(nullptr);
    grsBLOCK_LIST read;
    EXPECT_FALSE(grsDATA(&read).Load(grsGetBlob(), kGrassVersion));
}

// Damaged files are refused (and the grass regenerated), never read past.
TEST_F(GrassData, DamagedCountsAndTypeIndicesAreRefused)
{
    grsBLOCK_LIST blocks;
    Fill(blocks);
    ASSERT_TRUE(grsDATA(&blocks).Save(grsGetBlob(), kGrassVersion));
    std::vector<char> bytes;
    {
        fioFILE_DISK file(SidePath().c_str(), fioFLAG_READ);
        bytes.resize(size_t(file.GetSize()));
        file.Read(bytes.data(), int32_t(bytes.size()));
    }
    // Layout: 16 signature, 8 versions, chunk 241 (6-byte header, counts,
    // two indices), chunk 242 (6-byte header, block count, ...).
    const size_t types = 24 + 6;
    // Chunk 241 holds two counts and two indices of 4 bytes, 16 in all, so with the next 6-byte
    // header the block count lies at 30 + 16 + 6 = 52.
    const size_t blocksAt = types + 16 + 6;
    const size_t firstCount = blocksAt + 4 + grsBLOCK_RECORD_SIZE;
    // Copies bytes instead of storing through a uint32_t pointer, because offsets such as 30
    // aren't aligned to 4.
    auto put = [](std::vector<char>& image, size_t at, uint32_t v) { std::memcpy(image.data() + at, &v, 4); };
    // A nonzero cut shortens the image to that many bytes and ignores at and value; with a cut of
    // 0 the value is written at the offset.
    struct CASE {
        const char* what;
        size_t at;
        uint32_t value;
        size_t cut;
    };
    // With three types in the table, indices 0 to 2 are valid and 3 is the first bad one. The file
    // really holds two blocks, and three instances in the first, so the counts of 1000 and 50
    // promise more than the bytes can supply.
    const CASE cases[] = {
        {"a type index past the table", types + 8, 3, 0},
        {"a used-type count past the bytes", types + 4, 0x10000000u, 0},
        {"a block count past the bytes", blocksAt, 1000, 0},
        {"an instance count past the bytes", firstCount, 50, 0},
        {"an instance count above 65,535", firstCount, 70000, 0},
        {"cut inside a block record", 0, 0, blocksAt + 30},
        {"cut inside the versions", 0, 0, 20},
    };
    for (const CASE& c : cases) {
        std::vector<char> image = bytes;
        if (c.cut)
            image.resize(c.cut);
        else
            put(image, c.at, c.value);
        // A separate blob filled from memory, so the altered bytes are what gets parsed and the
        // good file on disk isn't consulted.
        gsrNAMED_BLOB blob("grs");
        fioFILE_MEM stream;
        stream.OpenBuffer(image.data(), int32_t(image.size()), fioFLAG_READ);
        // The blob itself may refuse only an image shorter than the signature. The shortest one
        // here has 20 bytes, so a refusal at this stage fails the case.
        if (!blob.Load(stream)) {
            EXPECT_LT(image.size(), 16u) << c.what;
            continue;
        }
        grsBLOCK_LIST read;
        grsDATA data(&read);
        EXPECT_FALSE(data.Load(blob, kGrassVersion)) << c.what;
        // A refusal must leave no partly read blocks behind, even when the damage sits after the
        // first block's record.
        EXPECT_EQ(read.Count(), 0) << c.what;
    }
}

// Bounds that are not numbers or out of range still give a frame.
TEST_F(GrassData, AnyBoundsGiveAFrameWithinItsRange)
{
    grsBLOCK block;
    block.origin[0] = std::nanf("");
    block.edgeU[1] = 1e30f;
    block.minHeight = -std::numeric_limits<float>::infinity();
    block.UpdateFrame();
    // A NaN can't be ordered against the limits, so it needs its own answer, which is 0.
    EXPECT_EQ(block.frame.centre[0], 0);
    EXPECT_EQ(block.frame.extent[2], 32767);
    // The lower limit is -32767, not the -32768 that int16_t could hold, so the range is
    // symmetric.
    EXPECT_EQ(block.frame.centre[1], -32767);
}

TEST_F(GrassData, SaveRefusesABlockTooLargeForItsCount)
{
    grsBLOCK_LIST blocks;
    blocks.Resize(1);
    blocks[0].instances.Resize(grsMAX_BLOCK_INSTANCES + 1);
    EXPECT_FALSE(grsDATA(&blocks).Save(grsGetBlob(), kGrassVersion));
    // The count is checked before the file is created, so a refusal leaves no half-written cache.
    EXPECT_FALSE(std::filesystem::exists(SidePath()));
    blocks[0].instances.Resize(grsMAX_BLOCK_INSTANCES);
    EXPECT_TRUE(grsDATA(&blocks).Save(grsGetBlob(), kGrassVersion));
}

TEST_F(GrassData, ALevelWhoseGeneratorMakesNoBlockWritesNoFile)
{
    grsBLOCK_LIST blocks;
    grsDATA data(&blocks);
    EXPECT_FALSE(data.Prepare(grsGetBlob(), kGrassVersion));
    EXPECT_EQ(blocks.Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(SidePath()));
}

TEST_F(GrassData, ResizingFreesDroppedBlocksAndInitialisesNewOnes)
{
    grsBLOCK_LIST blocks;
    Fill(blocks);
    // Grows, dirties the last block, shrinks and grows again, so a block that kept its old values
    // in reused storage would show up below.
    blocks.Resize(3);
    blocks[2].instances.Resize(5);
    blocks[2].fade[0] = 1.0f;
    blocks.Resize(1);
    EXPECT_EQ(blocks.Count(), 1);
    EXPECT_EQ(blocks[0].instances.Count(), 3);
    blocks.Resize(3);
    for (int i = 1; i < 3; ++i) {
        const grsBLOCK& b = blocks[i];
        EXPECT_TRUE(b.instances.IsEmpty());
        EXPECT_FLOAT_EQ(b.fade[0], 30.0f);
        EXPECT_FLOAT_EQ(b.fade[1], 45.0f);
        EXPECT_FLOAT_EQ(b.fade[4], 1.0f);
        EXPECT_EQ(b.sourceIndex, -1);
        EXPECT_FLOAT_EQ(b.fadeFactor, -1.0f);
        EXPECT_FLOAT_EQ(b.distance, 2000000.0f);
        EXPECT_EQ(b.instanceOffset, -1);
        // The OR is 0 only if both spare words are 0.
        EXPECT_EQ(b.spare[0] | b.spare[1], 0u);
    }
    blocks.Truncate(5);   // not below the count: nothing
    EXPECT_EQ(blocks.Count(), 3);
    blocks.Truncate(1);
    EXPECT_EQ(blocks.Count(), 1);
}

TEST_F(GrassData, CloseWithoutAFileLeavesTheBlob)
{
    gsrNAMED_BLOB& blob = grsGetBlob();
    // Of the 40 bytes the first 16 are the signature, which leaves the 24 bytes of data expected
    // below.
    std::vector<char> image(40, '\x5');
    fioFILE_MEM stream;
    stream.OpenBuffer(image.data(), int32_t(image.size()), fioFLAG_READ);
    ASSERT_TRUE(blob.Load(stream));
    grsBLOCK_LIST blocks;
    grsDATA data(&blocks);
    // This object has never loaded anything, so it has no claim on the blob and must not release
    // its data.
    data.Close();
    EXPECT_NE(blob.data, nullptr);
    EXPECT_EQ(blob.size, 24);
    // A failed load keeps its file: Close then releases the blob's data.
    EXPECT_FALSE(data.Load(blob, kGrassVersion));
    data.Close();
    EXPECT_EQ(blob.data, nullptr);
}

}   // namespace
