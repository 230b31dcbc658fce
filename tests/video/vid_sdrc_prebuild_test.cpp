#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/archive/obj_file_source.h"
#include "engine/fio/fio_system.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_sdrc_archive.h"
#include "tests/support/test_package.h"

namespace {

using vid_sdrc::PREBUILD_ARCHIVE;

std::string PreInt(int32_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += char(uint32_t(value) >> (8 * i));
    return out;
}

std::string PreStr(const std::string& text) { return PreInt(int32_t(text.size())) + text; }

// A list of strings as the "macro" member stores it.
std::string PreNames(const std::vector<std::string>& names)
{
    std::string out = PreInt(int32_t(names.size()));
    for (const std::string& name : names)
        out += PreStr(name);
    return out;
}

// The prebuilt archive "pc_nv_3_0_basic" of a pass with SKIN (0), FOG (1)
// and LIGHTS (2). Its macros: FOG (key byte 1), SKIN (2), OLD (3, which
// the pass lacks); binaries 0-2; probe members for three variants.
struct SdrcPrebuildArchive : ::testing::Test {
    void SetUp() override
    {
        vidRegisterPassDefine(defines, 0, "SKIN", vidDEFINE_VERTEX);
        vidRegisterPassDefine(defines, 1, "FOG", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
        vidRegisterPassDefine(defines, 2, "LIGHTS", vidDEFINE_PIXEL);
        members = {
            {"src", PreInt(1) + PreStr("basic.vsh") + PreInt(5)},
            {"binarydictionarysize", PreInt(3)},
            {"macro", PreNames({"FOG", "SKIN", "OLD"})},
            {"shaderbinary000000", "bin0"},
            {"shaderbinary000001", "bin1"},
            {"shaderbinary000002", "bin2"},
            {std::string("\x01\x01\x02", 3), PreInt(2)},   // vertex, FOG SKIN
            {std::string("\x02\x01", 2), PreInt(1)},       // pixel, FOG
            {std::string("\x01", 1), PreInt(0)},           // vertex, nothing
        };
    }
    void TearDown() override { fioSYSTEM::Get().RemoveSource("pc_nv_3_0_basic"); }

    // Registers the members as the package and loads the archive from it.
    bool Register()
    {
        fioSYSTEM::Get().RemoveSource("pc_nv_3_0_basic");
        std::vector<tvxtest::PACKAGE_FILE> files;
        for (const auto& [name, data] : members)
            files.push_back({name, data});
        package = tvxtest::BuildPackage(files);
        fioFILE_SOURCE* source =
            fioFILE_SOURCE::Create("pc_nv_3_0_basic", package.data(), int32_t(package.size()), false, 0);
        if (!source)
            return false;
        fioSYSTEM::Get().AddSource(source);
        return archive.Load("/nowhere/prebuild/pc_nv_3_0_basic");
    }

    int32_t Binary(int32_t kind, std::initializer_list<int> bits, std::string* bytes = nullptr)
    {
        uint32_t mask[vid_sdrc::SDR_MASK_WORDS] = {};
        for (int bit : bits)
            mask[bit / 32] |= 1u << (bit % 32);
        dsVECTOR<uint8_t> out;
        out.Push('x');
        const int32_t index = archive.GetBinary(kind, mask, out);
        if (bytes)
            *bytes = std::string(reinterpret_cast<const char*>(out.begin()), size_t(out.Count()));
        return index;
    }

    vidPASS_DEFINES defines;
    std::map<std::string, std::string> members;
    std::vector<unsigned char> package;
    PREBUILD_ARCHIVE archive{nullptr, &defines};
};

TEST_F(SdrcPrebuildArchive, WithoutAPreloadTableKeysAreProbed)
{
    ASSERT_TRUE(Register());
    EXPECT_EQ(archive.GetMacroCount(), 3);
    EXPECT_EQ(archive.GetPreloadCount(), 0);
    std::string bytes;
    EXPECT_EQ(Binary(0, {0, 1}, &bytes), 2);
    EXPECT_EQ(bytes, "bin2");
    EXPECT_EQ(Binary(1, {1}, &bytes), 1);
    EXPECT_EQ(bytes, "bin1");
    EXPECT_EQ(Binary(0, {}), 0);
    EXPECT_EQ(Binary(1, {0}, &bytes), -1);   // no such member
    EXPECT_EQ(bytes, "x");
    // LIGHTS is not among the macros: never served, whatever the bytecode.
    EXPECT_EQ(Binary(0, {0, 1, 2}), -1);
    EXPECT_EQ(Binary(0, {2}), -1);
    EXPECT_EQ(Binary(2, {}), -1);

    // A variant whose binary member is missing.
    members.erase("shaderbinary000002");
    ASSERT_TRUE(Register());
    int32_t index = -1;
    const uint32_t both[6] = {0x3};
    EXPECT_TRUE(archive.FindBinaryIndex(both, 0, index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Binary(0, {0, 1}, &bytes), -1);
    EXPECT_EQ(bytes, "x");
}

TEST_F(SdrcPrebuildArchive, APreloadTableIsAuthoritative)
{
    // Out of order on purpose: the table is sorted on load.
    members["filenamespreload"] =
        PreInt(2) + PreStr(std::string("\x02\x01", 2)) + PreInt(1) + PreStr(std::string("\x01\x02\x01", 3)) + PreInt(2);
    ASSERT_TRUE(Register());
    EXPECT_EQ(archive.GetPreloadCount(), 2);
    EXPECT_EQ(Binary(0, {0, 1}), 2);
    EXPECT_EQ(Binary(1, {1}), 1);
    EXPECT_EQ(Binary(0, {}), -1);   // a probe member exists, the table does not name it

    // A key naming a macro the pass lacks drops the table: probing again.
    members["filenamespreload"] = PreInt(1) + PreStr(std::string("\x01\x03", 2)) + PreInt(2);
    ASSERT_TRUE(Register());
    EXPECT_EQ(archive.GetPreloadCount(), 0);
    EXPECT_EQ(Binary(0, {}), 0);
}

TEST_F(SdrcPrebuildArchive, MissingOrDamagedMembersLeaveItUnloaded)
{
    std::vector<std::string> manyNames(256, "M");
    const struct {
        const char* member;
        std::string data;   // empty: removed
        const char* what;
    } cases[] = {
        {"src", "", "no src"},
        {"binarydictionarysize", "", "no binarydictionarysize"},
        {"macro", "", "no macro"},
        {"src", PreInt(2) + PreStr("basic.vsh") + PreInt(5), "src short"},
        {"src", PreInt(-1), "src count negative"},
        {"macro", PreNames(manyNames), "256 macros"},
        {"macro", PreInt(1) + PreInt(100) + "FOG", "macro name past the end"},
        {"filenamespreload", PreInt(1) + PreStr(std::string("\x01\x04", 2)) + PreInt(0), "key byte past the macros"},
        {"filenamespreload", PreInt(1) + PreStr(std::string("\x03", 1)) + PreInt(0), "kind byte 3"},
        {"filenamespreload", PreInt(1) + PreStr("") + PreInt(0), "empty key"},
        {"filenamespreload", PreInt(3) + PreStr(std::string("\x01", 1)) + PreInt(0), "count past the end"},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.data.empty())
            members.erase(c.member);
        else
            members[c.member] = c.data;
        EXPECT_FALSE(Register()) << c.what;
        EXPECT_FALSE(archive.IsLoaded()) << c.what;
        EXPECT_EQ(Binary(0, {}), -1) << c.what;
    }
    // 255 macros are fine.
    SetUp();
    members["macro"] = PreNames(std::vector<std::string>(255, "FOG"));
    EXPECT_TRUE(Register());
    archive.Reset();
    EXPECT_FALSE(archive.IsLoaded());
    EXPECT_EQ(Binary(0, {}), -1);
}

}   // namespace
