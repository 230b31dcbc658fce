// The level's pre-placed decal list: whole, cut and hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fx/fx_decal_scr.h"

namespace {

// Appends the value's four bytes in the host's byte order; counts, name lengths and, through
// PutFloat, the floats of the built lists all go through here.
void PutInt(std::vector<uint8_t>& out, int32_t v)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void PutFloat(std::vector<uint8_t>& out, float v)
{
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    PutInt(out, bits);
}

// One record is the name's length, the name without a terminator, eight floats (position, normal,
// size, rotation) and the alias byte: 37 bytes plus the name, so 43 for "mark_0".
void PutDecal(std::vector<uint8_t>& out, const std::string& name, float x, float size = 0.5f, uint8_t alias = 0)
{
    PutInt(out, int32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    for (float v : {x, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, size, 30.0f})
        PutFloat(out, v);
    out.push_back(alias);
}

// The declared count and the number of records written are separate, so a list can promise more
// than it holds: List(7, 4) says 7 and carries 4.
std::vector<uint8_t> List(int32_t count, int32_t written)
{
    std::vector<uint8_t> out;
    PutInt(out, count);
    for (int32_t i = 0; i < written; ++i)
        PutDecal(out, "mark_" + std::to_string(i), float(i), 0.5f, uint8_t(i));
    return out;
}

TEST(DecalList, AWholeListGivesEveryDecalAsWritten)
{
    const std::vector<uint8_t> bytes = List(7, 7);
    // Starts true so that the check below proves the reader clears the flag for a whole list.
    bool cut = true;
    const std::vector<PlacedDecal> decals = fxReadPlacedDecals(bytes.data(), bytes.size(), "demo.scr", &cut);
    EXPECT_FALSE(cut);
    ASSERT_EQ(decals.size(), 7u);
    EXPECT_EQ(decals[6].typeName, "mark_6");
    EXPECT_FLOAT_EQ(decals[6].position.x, 6.0f);
    EXPECT_FLOAT_EQ(decals[6].position.z, 2.0f);
    EXPECT_FLOAT_EQ(decals[6].normal.y, 1.0f);
    EXPECT_FLOAT_EQ(decals[6].size, 0.5f);
    EXPECT_FLOAT_EQ(decals[6].rotation, 30.0f);
    EXPECT_EQ(decals[6].alias, 6);
    // Null data of size 0 gives an empty list, and the cut flag may be left out.
    EXPECT_TRUE(fxReadPlacedDecals(nullptr, 0, "none.scr").empty());
}

TEST(DecalList, ACutFileKeepsTheDecalsBeforeTheCutAndSaysWhere)
{
    std::vector<uint8_t> bytes = List(7, 4);
    // Five bytes less take the alias byte and the rotation off the fourth record. Indices 0 to 2
    // stay whole, and the message names index 3.
    bytes.resize(bytes.size() - 5);
    testing::internal::CaptureStderr();
    bool cut = false;
    const std::vector<PlacedDecal> decals = fxReadPlacedDecals(bytes.data(), bytes.size(), "demo.scr", &cut);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(cut);
    EXPECT_EQ(decals.size(), 3u);
    EXPECT_EQ(said, "decals: demo.scr: cut at decal 3 of 7\n");
}

TEST(DecalList, HostileCountsAndNamesAreBoundByTheBytesLeft)
{
    std::vector<uint8_t> longName;
    PutInt(longName, 1);
    PutInt(longName, 1 << 30);
    longName.insert(longName.end(), {'a', 'b', 'c'});
    std::vector<uint8_t> negativeName;
    PutInt(negativeName, 2);
    PutInt(negativeName, -4);
    std::vector<uint8_t> zeroInName;
    PutInt(zeroInName, 1);
    // The explicit length 9 keeps the zero byte in the name; built from the bare literal, the
    // string would end after "mark".
    PutDecal(zeroInName, std::string("mark\0tail", 9), 1.0f);
    std::vector<uint8_t> notFinite;
    PutInt(notFinite, 2);
    // This record is complete, so it is dropped without counting as a cut, and reading goes on to
    // "fine": one of two is kept.
    PutDecal(notFinite, "nan", 1.0f, std::nanf(""));
    PutDecal(notFinite, "fine", 2.0f);
    // A negative count reads as an empty list and not as a cut, although two records follow it.
    // Three bytes cannot even hold the count, which is a cut.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t kept;
        bool cut;
    } cases[] = {
        {"a negative count", List(-3, 2), 0, false},
        {"a huge count", List(0x7FFFFFFF, 2), 2, true},
        {"a name longer than the file", longName, 0, true},
        {"a negative name length", negativeName, 0, true},
        {"a zero byte inside a name", zeroInName, 1, false},
        {"a size that is not a number", notFinite, 1, false},
        {"three bytes", {1, 0, 0}, 0, true},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        bool cut = false;
        const std::vector<PlacedDecal> decals = fxReadPlacedDecals(c.bytes.data(), c.bytes.size(), "bad.scr", &cut);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(decals.size(), c.kept) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
        // Ties the memory to the file's size instead of the declared count: reserving for
        // 0x7FFFFFFF decals would fail here even though only two are read.
        EXPECT_LE(decals.capacity(), c.bytes.size() / fxPLACED_DECAL_MIN_BYTES + 1) << c.what;
        for (const PlacedDecal& decal : decals)
            EXPECT_EQ(decal.typeName.find('\0'), std::string::npos) << c.what;
    }
}

}   // namespace
