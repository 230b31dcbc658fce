// The level shadow cache: records written and read back, caches of other
// levels and versions ignored, and damaged caches loading nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/render/gsr_shadow_cache.h"

namespace {

// Records are built in memory, written by gsSmWriteCache into a memory file, taken out as bytes
// and read back by gsSmReadCache from a copy of those bytes. The tests compare the records that
// come back, or change the bytes in between and expect a failing status with an empty list.
// Patched offsets follow the written layout: signature, version at byte 16, record count at byte
// 20, then the records. A change to that layout, or to the casters that Record makes, has to be
// carried into those offsets and sizes.
const uint8_t kSignature[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

m3dOBJECT* Caster(float x)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->SetName("caster");
    object->AllocLocalMatrix().SetTranslation(x, 0, 0);
    return object;
}

// Appends casters and keeps the parallel lists in step: entry i of objects, domains, faces and
// textures belongs to one caster. Faces grow only if the record has them, textures only for
// transhole casters. The record's kind and dynamicFlag must be set before the call, because
// HasFaces is asked here.
void AddCasters(gsSM_STATIC_LIGHT& record, gsSM_CASTER_LIST& list, int count, bool transhole, uint8_t firstFace)
{
    for (int i = 0; i < count; ++i) {
        // Count is read before the push, so the first caster gets x = 1 and the second x = 2.
        // Swapped casters then show up as a wrong x in ExpectSameList.
        list.objects.Push(Caster(float(list.objects.Count() + 1)));
        gsSM_DOMAIN_MASK mask;
        // Caster 0 gets 0x80000001 in word 0, caster 1 gets 0x80000002 in word 1, so masks that
        // change places or lose their top bit compare unequal.
        mask.words[i % 8] = 0x80000001u + uint32_t(i);
        list.domains.Push(mask);
        // With firstFace 4 the two casters get faces 4 and 5; the modulo keeps the byte within 0
        // to 5, since a face over 5 counts as bad data.
        if (record.HasFaces())
            list.faces.Push(uint8_t((firstFace + i) % 6));
        if (transhole)
            list.textures.Push(dsSTRING(i == 0 ? "leaves" : "fence"));
    }
}

// Gives the record two opaque and two transhole casters; the size and offset sums in the tests
// below count on these numbers. The new record is pushed to a RECORDS list, which destroys it.
gsSM_STATIC_LIGHT* Record(int32_t kind, int32_t dynamicFlag, const char* name)
{
    auto* record = new gsSM_STATIC_LIGHT();
    record->kind = kind;
    record->dynamicFlag = dynamicFlag;
    record->position = {1.5f, 2.0f, -3.0f};
    record->direction = {0.0f, -1.0f, 0.0f};
    record->range = 25.0f;
    record->coneAngle = 0.75f;
    std::strcpy(record->name, name);
    AddCasters(*record, record->opaque, 2, false, 0);
    AddCasters(*record, record->transhole, 2, true, 4);
    return record;
}

// Destroys the records at the end of the scope, also when a failed ASSERT leaves the test early.
struct RECORDS {
    dsVECTOR<gsSM_STATIC_LIGHT*> list;
    ~RECORDS() { gsSmDestroyRecords(list); }
};

// Uses EXPECT because the ASSERT macros return no value and so do not compile in a function that
// returns a vector. The bytes are copied out while the file still exists.
std::vector<uint8_t> Written(const dsVECTOR<gsSM_STATIC_LIGHT*>& records, const uint8_t* signature = kSignature)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    EXPECT_TRUE(gsSmWriteCache(file, signature, records));
    EXPECT_TRUE(file.Close());
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

// Taking bytes by value lets callers pass a const vector and gives OpenBuffer a writable buffer
// that outlives the file object. An empty vector goes in as null with length 0, the first cut of
// the shortened cache test.
gsSM_CACHE_READ Read(std::vector<uint8_t> bytes, dsVECTOR<gsSM_STATIC_LIGHT*>& out)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    return gsSmReadCache(file, kSignature, nullptr, out);
}

// The sample cache: a point light with faces, a point light with the
// dynamic flag, a spot light.
void Sample(RECORDS& records)
{
    records.list.Push(Record(gsSM_KIND_POINT, 0, "bulb"));
    records.list.Push(Record(gsSM_KIND_POINT, 1, "torch"));
    records.list.Push(Record(gsSM_KIND_SPOT, 0, "spot"));
}

// A failed ASSERT leaves only this function, not the calling test. Counts are compared before each
// loop so that b is not indexed past its end.
void ExpectSameList(const gsSM_CASTER_LIST& a, const gsSM_CASTER_LIST& b)
{
    ASSERT_EQ(a.objects.Count(), b.objects.Count());
    for (int32_t i = 0; i < a.objects.Count(); ++i) {
        ASSERT_NE(b.objects[i]->localMatrix, nullptr);
        EXPECT_EQ(a.objects[i]->localMatrix->m[3][0], b.objects[i]->localMatrix->m[3][0]);
        // The written objects were named "caster", so this name comes from the reader and not from
        // the source object.
        EXPECT_STREQ(b.objects[i]->GetName(), "shadow_map");
        EXPECT_EQ(std::memcmp(a.domains[i].words, b.domains[i].words, 32), 0);
    }
    ASSERT_EQ(a.faces.Count(), b.faces.Count());
    for (int32_t i = 0; i < a.faces.Count(); ++i)
        EXPECT_EQ(a.faces[i], b.faces[i]);
    ASSERT_EQ(a.textures.Count(), b.textures.Count());
    for (int32_t i = 0; i < a.textures.Count(); ++i)
        EXPECT_STREQ(a.textures[i].CStr(), b.textures[i].CStr());
}

}   // namespace

TEST(ShadowCache, WriteThenReadGivesEqualRecords)
{
    RECORDS records;
    Sample(records);
    const std::vector<uint8_t> bytes = Written(records.list);
    RECORDS back;
    ASSERT_EQ(Read(bytes, back.list), gsSM_CACHE_READ::OK);
    ASSERT_EQ(back.list.Count(), 3);
    for (int32_t r = 0; r < 3; ++r) {
        const gsSM_STATIC_LIGHT& a = *records.list[r];
        const gsSM_STATIC_LIGHT& b = *back.list[r];
        EXPECT_STREQ(a.name, b.name);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.dynamicFlag, b.dynamicFlag);
        EXPECT_EQ(a.position.x, b.position.x);
        EXPECT_EQ(a.direction.y, b.direction.y);
        EXPECT_EQ(a.range, b.range);
        EXPECT_EQ(a.coneAngle, b.coneAngle);
        ExpectSameList(a.opaque, b.opaque);
        ExpectSameList(a.transhole, b.transhole);
    }
    // Only the point light with a clear dynamic flag carries face bytes.
    EXPECT_EQ(back.list[0]->opaque.faces.Count(), 2);
    EXPECT_EQ(back.list[1]->opaque.faces.Count(), 0);
    EXPECT_EQ(back.list[2]->transhole.faces.Count(), 0);
    // Tags: record index low, the face bit high for the point light.
    EXPECT_EQ(back.list[0]->CasterTag(0, back.list[0]->transhole, 1), (1u << (5 + 2)) << 16);
    // Without faces the high half is 0xFFFF and the low half the record index, here 2. In the
    // check before it, face 5 gives 1 << 7 = 0x80, so the tag is 0x00800000.
    EXPECT_EQ(back.list[2]->CasterTag(2, back.list[2]->opaque, 0), 0xFFFF0002u);
}

TEST(ShadowCache, FaceBytesOnlyForPointLightsWithAClearDynamicFlag)
{
    // The same casters in three records: the files differ by the face bytes alone.
    struct CASE {
        int32_t kind;
        int32_t dynamicFlag;
        int32_t faceBytes;
    };
    RECORDS plain;
    plain.list.Push(Record(gsSM_KIND_SPOT, 0, "x"));
    // A spot light has no face bytes. Name length and casters are the same in the other records,
    // so any difference from this size comes from faces.
    const size_t base = Written(plain.list).size();
    for (const CASE c : {CASE{gsSM_KIND_POINT, 0, 4}, CASE{gsSM_KIND_POINT, 1, 0}, CASE{gsSM_KIND_DIRECTIONAL, 0, 0}}) {
        RECORDS one;
        one.list.Push(Record(c.kind, c.dynamicFlag, "x"));
        EXPECT_EQ(Written(one.list).size(), base + size_t(c.faceBytes)) << c.kind << " " << c.dynamicFlag;
    }
}

TEST(ShadowCache, OtherLevelsAndVersionsAreIgnored)
{
    RECORDS records;
    Sample(records);
    // Only the last byte differs, so a comparison that stops before byte 16 would take this
    // signature for the right one.
    const uint8_t other[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17};
    RECORDS back;
    EXPECT_EQ(Read(Written(records.list, other), back.list), gsSM_CACHE_READ::WRONG_LEVEL);
    EXPECT_TRUE(back.list.IsEmpty());

    std::vector<uint8_t> bytes = Written(records.list);
    const int32_t version = 1045;
    // The version follows the 16 signature bytes. The signature still matches, so the version
    // alone stops this read.
    std::memcpy(bytes.data() + 16, &version, 4);
    EXPECT_EQ(Read(bytes, back.list), gsSM_CACHE_READ::WRONG_VERSION);
    EXPECT_TRUE(back.list.IsEmpty());

    // Read passes kSignature, so the case of a null signature opens the file by hand.
    fioFILE_MEM file;
    bytes = Written(records.list);
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    EXPECT_EQ(gsSmReadCache(file, nullptr, nullptr, back.list), gsSM_CACHE_READ::WRONG_LEVEL);
}

TEST(ShadowCache, EveryShortenedCacheLoadsNoRecord)
{
    RECORDS records;
    Sample(records);
    const std::vector<uint8_t> bytes = Written(records.list);
    // The record count still says 3 after a cut, so a cut exactly between two records must fail
    // too, and records read before the cut must not stay in the list. The status is only required
    // not to be OK.
    for (size_t length = 0; length < bytes.size(); ++length) {
        RECORDS back;
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        EXPECT_NE(Read(cut, back.list), gsSM_CACHE_READ::OK) << length;
        EXPECT_TRUE(back.list.IsEmpty()) << length;
    }
}

TEST(ShadowCache, DamagedCountsLengthsAndFacesLoadNoRecord)
{
    RECORDS records;
    records.list.Push(Record(gsSM_KIND_POINT, 0, "bulb"));
    const std::vector<uint8_t> bytes = Written(records.list);
    // Offsets in the first record: 16 header, 4 version, 4 count, then
    // position, direction, range and cone (32), kind (4), name length (4).
    const size_t nameLength = 16 + 4 + 4 + 32 + 4;
    // With the name "bulb" this is 60 + 4 for the length + 4 for the letters + 4 for the field
    // after the name = 72. A name of another length moves it.
    const size_t opaqueCount = nameLength + 4 + 4 + 4;
    struct CASE {
        const char* what;
        size_t offset;
        int32_t value;
        bool word;
    };
    const CASE cases[] = {
        {"record count beyond the file", 20, 100000, true},
        {"negative record count", 20, -1, true},
        {"name length beyond the file", nameLength, 1 << 20, true},
        {"negative name length", nameLength, -5, true},
        {"opaque count beyond the file", opaqueCount, 1 << 24, true},
        // Faces (2 + 2) and masks (4 x 32) end the file.
        {"face byte over 5", bytes.size() - 4 - 4 * 32, 6, false},
    };
    for (const CASE& c : cases) {
        std::vector<uint8_t> bad = bytes;
        // The face case changes a single byte to leave its neighbours valid: at size - 132 lies
        // the first of the four face bytes, 0 before and 6 after.
        if (c.word)
            std::memcpy(bad.data() + c.offset, &c.value, 4);
        else
            bad[c.offset] = uint8_t(c.value);
        RECORDS back;
        EXPECT_EQ(Read(bad, back.list), gsSM_CACHE_READ::BAD_DATA) << c.what;
        EXPECT_TRUE(back.list.IsEmpty()) << c.what;
    }
}

TEST(ShadowCache, LongNamesAreCutTo63Characters)
{
    // A record without casters: object records hold absolute chunk ends,
    // which the longer name would move.
    RECORDS records;
    records.list.Push(new gsSM_STATIC_LIGHT());
    records.list[0]->kind = gsSM_KIND_SPOT;
    std::strcpy(records.list[0]->name, "n");
    std::vector<uint8_t> bytes = Written(records.list);
    // Replace the one-character name by 70 characters.
    const size_t nameLength = 16 + 4 + 4 + 32 + 4;
    const int32_t length = 70;
    std::memcpy(bytes.data() + nameLength, &length, 4);
    // The name starts at 60 + 4 = 64. One byte goes out and 70 come in, which agrees with the
    // length just written.
    bytes.erase(bytes.begin() + std::ptrdiff_t(nameLength + 4));
    bytes.insert(bytes.begin() + std::ptrdiff_t(nameLength + 4), 70, 'a');
    RECORDS back;
    // The reader has to skip the 7 letters it does not keep; otherwise the fields after the name
    // would be read from the wrong place.
    ASSERT_EQ(Read(bytes, back.list), gsSM_CACHE_READ::OK);
    EXPECT_EQ(std::strlen(back.list[0]->name), 63u);
    EXPECT_EQ(back.list[0]->kind, gsSM_KIND_SPOT);
}

TEST(ShadowCache, RecordWithoutCastersReadsBackAtTheEndOfTheFile)
{
    // The smallest record (52 bytes) closes the file.
    RECORDS records;
    records.list.Push(new gsSM_STATIC_LIGHT());
    const std::vector<uint8_t> bytes = Written(records.list);
    // The 52 bytes are 32 of floats and five fields of 4: kind, name length, the field after the
    // name and the two caster counts.
    EXPECT_EQ(bytes.size(), size_t(16 + 4 + 4 + 52));
    RECORDS back;
    EXPECT_EQ(Read(bytes, back.list), gsSM_CACHE_READ::OK);
    EXPECT_EQ(back.list.Count(), 1);
}

TEST(ShadowCache, WriterRefusesListsOfDifferentLengths)
{
    RECORDS records;
    records.list.Push(Record(gsSM_KIND_POINT, 0, "bulb"));
    // Leaves two opaque casters with one face byte.
    records.list[0]->opaque.faces.Resize(1);
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    EXPECT_FALSE(gsSmWriteCache(file, kSignature, records.list));
    // Nothing is written at all, not even the signature, when the lists disagree.
    EXPECT_EQ(file.GetSize(), 0);
}
