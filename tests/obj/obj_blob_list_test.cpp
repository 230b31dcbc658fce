// A template's named data blobs (chunk 787): reading with the platform
// filter, bad sizes, lookups and the round trip through a template file.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_template.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;

// The size written: the byte count of bytes.
constexpr int32_t kOwnSize = INT32_MIN;

// The bytes end at the first zero, because BlobChunk measures them with strlen.
struct BLOB {
    const char* name;
    const char* bytes;
    int32_t size;   // as written, or kOwnSize
};

// Writes the count, then a name, a size and the raw bytes for each blob. A negative count stands
// for the real number of blobs; another value is written as given, so a test can announce more
// entries than follow.
BYTES BlobChunk(std::initializer_list<BLOB> blobs, int32_t count = -1)
{
    BUILDER b;
    b.Begin(objCHUNK_PLATFORMS);
    b.U32(uint32_t(count >= 0 ? count : int32_t(blobs.size())));
    for (const BLOB& blob : blobs) {
        b.Str(blob.name);
        const int32_t n = int32_t(std::strlen(blob.bytes));
        // A size other than kOwnSize falsifies just this field; the n real bytes still follow it.
        b.U32(uint32_t(blob.size != kOwnSize ? blob.size : n));
        for (int32_t i = 0; i < n; ++i)
            b.U8(uint8_t(blob.bytes[i]));
    }
    b.End();
    return b.Take();
}

// Reads the chunk at the start of bytes into list: Read's answer.
bool ReadChunk(const BYTES& bytes, objTPL_BLOB_LIST& list)
{
    fioFILE_MEM file;
    file.OpenBuffer(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), fioFLAG_READ);
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_PLATFORMS, c))
        return false;
    return list.Read(file, c);
}

std::string Data(const objTPL_BLOB_LIST& list, const char* name)
{
    int32_t size = -1;
    const void* data = list.Find(name, size);
    return data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string("<none>");
}

TEST(ObjBlobListTest, OtherPlatformsAreSkippedAndThePcPrefixDropped)
{
    objTPL_BLOB_LIST list;
    ASSERT_TRUE(ReadChunk(BlobChunk({{"x360_hkxData", "xbox", kOwnSize},
                                     {"pc_hkxData", "mesh", kOwnSize},
                                     {"ps3_hkxData", "cell", kOwnSize},
                                     {"extra", "", kOwnSize},
                                     {"pc_hkxData", "second", kOwnSize}}),
                          list));
    // Five entries less the x360_ and ps3_ ones. The second pc_hkxData is stored as well; the
    // lookup just stops at the first match.
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list.GetEntry(0).name.CStr(), "hkxData");
    EXPECT_EQ(Data(list, "hkxData"), "mesh");   // the first of two
    EXPECT_EQ(Data(list, "extra"), "");
    EXPECT_EQ(Data(list, "x360_hkxData"), "<none>");
    // The reader places the data on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list.GetEntry(0).data) % 16, 0u);
}

TEST(ObjBlobListTest, ASizePastTheChunkEndsTheList)
{
    struct CASE {
        const char* name;
        int32_t badSize;
    };
    for (const CASE c : {CASE{"past the chunk", 1000}, CASE{"negative", -5}}) {
        SCOPED_TRACE(c.name);
        objTPL_BLOB_LIST list;
        // Read still answers true and keeps what came before the bad size. Entry "c" is lost too,
        // since its start cannot be found without the size of "b".
        EXPECT_TRUE(
            ReadChunk(BlobChunk({{"a", "one", kOwnSize}, {"b", "two", c.badSize}, {"c", "three", kOwnSize}}), list));
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(Data(list, "a"), "one");
    }
    // A skipped platform's size is checked too.
    objTPL_BLOB_LIST skipped;
    EXPECT_TRUE(ReadChunk(BlobChunk({{"ps3_a", "one", 1 << 30}, {"b", "two", kOwnSize}}), skipped));
    EXPECT_EQ(skipped.GetCount(), 0);
    // A count larger than the entries present runs into the chunk's end.
    objTPL_BLOB_LIST cut;
    // One entry is present but three are announced. Unlike a bad size, this makes Read answer
    // false.
    EXPECT_FALSE(ReadChunk(BlobChunk({{"a", "one", kOwnSize}}, 3), cut));
}

TEST(ObjBlobListTest, AddCopyKeepsNamesUnique)
{
    objTPL_BLOB_LIST list;
    list.AddCopy("hkxData", "abc", 3);
    // The first data stays: AddCopy ignores a name already in the list, whereas Read stores
    // duplicates.
    list.AddCopy("hkxData", "zzzz", 4);
    list.AddCopy("empty", nullptr, 0);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Data(list, "hkxData"), "abc");
    EXPECT_EQ(Data(list, "empty"), "");
    // Starts at 7 so that the 0 below proves Find writes the size on a miss too.
    int32_t size = 7;
    EXPECT_EQ(list.Find("missing", size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(ObjBlobListTest, TemplatesKeepTheirBlobsThroughTheFile)
{
    objInstallBlobListChunks();
    objTEMPLATE source;
    source.name = "crate";
    source.AdoptRoot(objtest::CrateTree());
    source.blobList = new objTPL_BLOB_LIST;
    // The zero byte in the middle shows that the length is saved and not found by strlen, which
    // would stop at 2.
    source.blobList->AddCopy("hkxData", "\x01\x02\x00\x03", 4);
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(false); });
    objTEMPLATE copy;
    ASSERT_EQ(objtest::LoadTemplate(bytes, copy), 1);
    ASSERT_NE(copy.blobList, nullptr);
    EXPECT_EQ(Data(*copy.blobList, "hkxData"), std::string("\x01\x02\x00\x03", 4));

    objTEMPLATE plain;
    plain.name = "plain";
    plain.AdoptRoot(objtest::CrateTree());
    objTEMPLATE plainCopy;
    ASSERT_EQ(objtest::LoadTemplate(objtest::SavedBytes([&] { return plain.Save(false); }), plainCopy), 1);
    // A template saved without a list loads with a null pointer, not with an empty list.
    EXPECT_EQ(plainCopy.blobList, nullptr);
    // The handlers are not tied to a template, so they would outlast this test if they were not
    // taken out here.
    objSetChunkReader(objCHUNK_PLATFORMS, false, nullptr);
    objSetChunkWriter(objCHUNK_PLATFORMS, false, nullptr);
}

}   // namespace
