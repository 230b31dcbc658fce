// The level-object records of ".slo" files: what the writer writes reads
// back, only version 2 with a count above 0 has records, and damaged files
// (cut at any byte, lying lengths and ends, more records than counted,
// placements that are not finite) end the reading with a reason, never
// outside the file.
#include "engine/obj/obj_slo_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"

namespace {

using BYTES = std::vector<uint8_t>;

BYTES Written(const std::vector<objSLO_RECORD>& records)
{
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_READ);
    EXPECT_TRUE(objWriteSloFile(file, records.data(), int32_t(records.size())));
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

objSLO_RECORD Record(const char* cls, float x, int32_t flag)
{
    objSLO_RECORD record;
    record.placement.SetRotationYDeg(90.0f);
    record.placement.m[3][0] = x;
    record.className = cls;
    record.flag = flag;
    return record;
}

struct READ {
    bool ok = false;
    objSLO_HEADER header;
    std::vector<objSLO_RECORD> records;
    std::string error;
};

READ Read(BYTES bytes)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    READ out;
    dsSTRING error;
    out.ok = objReadSloFile(
        file, out.header, [&](const objSLO_RECORD& record) { out.records.push_back(record); }, error);
    out.error = error.CStr();
    return out;
}

void Put32(BYTES& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Offsets in a file the writer made: the header chunk is 6 + 21 bytes, a
// record chunk's placement starts 6 after it, its name length 48 later.
constexpr size_t kFirstRecord = 27;
constexpr size_t kCountAt = 6 + 1 + 16;
constexpr size_t kNameLengthAt = kFirstRecord + 6 + 48;

TEST(ObjSloFile, WrittenRecordsReadBack)
{
    const READ r = Read(Written({Record("demo_crate", 1.5f, 0), Record("phys_chain", -2.0f, 1)}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.header.version, 2);
    EXPECT_EQ(r.header.count, 2);
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(std::string(r.records[1].className.CStr()), "phys_chain");
    EXPECT_EQ(r.records[1].flag, 1);
    EXPECT_FLOAT_EQ(r.records[0].placement.m[3][0], 1.5f);
    EXPECT_NEAR(r.records[0].placement.m[0][2], -1.0f, 1e-6f);
    // The fourth column is (0, 0, 0, 1) whatever was given.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(r.records[0].placement.m[row][3], row == 3 ? 1.0f : 0.0f);
}

TEST(ObjSloFile, OnlyVersionTwoWithACountHasRecords)
{
    BYTES file = Written({Record("a", 0, 0)});
    struct CASE {
        uint8_t version;
        int32_t count;
        size_t records;
    };
    for (const CASE& c : {CASE{1, 1, 0}, CASE{3, 1, 0}, CASE{2, 0, 0}, CASE{2, -5, 0}, CASE{2, 1, 1}}) {
        BYTES bytes = file;
        bytes[6] = c.version;
        Put32(bytes, kCountAt, c.count);
        const READ r = Read(bytes);
        EXPECT_TRUE(r.ok) << int(c.version) << " " << c.count << ": " << r.error;
        EXPECT_EQ(r.records.size(), c.records) << int(c.version) << " " << c.count;
    }
}

TEST(ObjSloFile, DamagedFilesStopWithAReason)
{
    const BYTES good = Written({Record("crate", 0, 0), Record("crate", 1, 1)});
    // Cut at every byte: never a record from past the cut, and a reason.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const READ r = Read(BYTES(good.begin(), good.begin() + cut));
        EXPECT_FALSE(r.ok) << cut;
        EXPECT_FALSE(r.error.empty()) << cut;
        EXPECT_LE(r.records.size(), 2u) << cut;
    }
    struct CASE {
        const char* what;
        void (*damage)(BYTES&);
        size_t records;
    };
    const CASE cases[] = {
        {"no header chunk", [](BYTES& b) { b[0] = 241; }, 0},
        {"a name longer than its chunk", [](BYTES& b) { Put32(b, kNameLengthAt, 40); }, 0},
        {"a negative name length", [](BYTES& b) { Put32(b, kNameLengthAt, -1); }, 0},
        {"a chunk ending past the file", [](BYTES& b) { Put32(b, kFirstRecord + 2, 1 << 30); }, 0},
        {"more records than counted", [](BYTES& b) { Put32(b, kCountAt, 1); }, 1},
        {"a placement that is not finite",
         [](BYTES& b) {
             const float nan = std::nanf("");
             std::memcpy(b.data() + kFirstRecord + 6, &nan, 4);
         },
         0},
    };
    for (const CASE& c : cases) {
        BYTES bytes = good;
        c.damage(bytes);
        const READ r = Read(bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        EXPECT_EQ(r.records.size(), c.records) << c.what;
    }
}

TEST(ObjSloFile, OtherChunksArePassedOverAndStateBytesLeftToTheCaller)
{
    BYTES bytes = Written({Record("crate", 0, 1)});
    // A chunk 7 of three bytes before the record, and two state bytes in
    // the record: its chunk end moved by them.
    const BYTES other = {7, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC};
    bytes.insert(bytes.begin() + kFirstRecord, other.begin(), other.end());
    Put32(bytes, kFirstRecord + 2, int32_t(kFirstRecord + other.size()));
    const size_t record = kFirstRecord + other.size();
    int32_t end = 0;
    std::memcpy(&end, bytes.data() + record + 2, 4);
    end += int32_t(other.size());
    const size_t stateAt = size_t(end);
    bytes.insert(bytes.begin() + stateAt, {0x11, 0x22});
    Put32(bytes, record + 2, end + 2);
    int32_t endMarker = 0;
    std::memcpy(&endMarker, bytes.data() + stateAt + 2 + 2, 4);
    Put32(bytes, stateAt + 2 + 2, endMarker + int32_t(other.size()) + 2);

    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    objSLO_HEADER header;
    dsSTRING error;
    int32_t stateBytes = -1;
    uint8_t first = 0;
    EXPECT_TRUE(objReadSloFile(
        file, header,
        [&](const objSLO_RECORD& r) {
            stateBytes = r.end - file.GetPosition();
            file.Read(&first, 1);
        },
        error))
        << error.CStr();
    EXPECT_EQ(stateBytes, 2);
    EXPECT_EQ(first, 0x11);
}

}   // namespace
