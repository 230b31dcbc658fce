/*
 * Checks the texture descriptions: usage texts to bits and back, sections of text read into a
 * TEXTURE_DESC, the writer against the reader, and the choice of a description file by texture
 * name. DescSection parses a text and ReadDesc turns it into a description, so the section tests
 * state just a text and the fields it must give. The file test needs the loader as well, which it
 * makes and destroys itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_desc.h"

namespace {

// Create makes the section real before the parser fills it; a default psSECTION is what the reader
// refuses further down.
psSECTION DescSection(const std::string& text)
{
    psSECTION section;
    section.Create();
    psPARSER parser;
    EXPECT_TRUE(parser.Parse(text.c_str(), text.c_str() + text.size(), section)) << text;
    return section;
}

TEXTURE_DESC ReadDesc(const std::string& text)
{
    TEXTURE_DESC desc;
    EXPECT_TRUE(ReadTextureDesc(desc, DescSection(text))) << text;
    return desc;
}

}   // namespace

TEST(TxmDesc, UsageTextsParseOrFailWhole)
{
    // A colon ends the text, so in "MD:anything at all+X" the X is neither read nor counted. One
    // trailing plus is accepted, an empty name between two is not, and the names are
    // case-sensitive. "MD+NOPE" leaves usage 0 although MD came first: the result is written only
    // when the whole text is good.
    const struct {
        const char* text;
        bool ok;
        uint32_t usage;
        int32_t count;
    } cases[] = {
        {"MD+MSC", true, 0x3, 2}, {"MD:anything at all+X", true, 0x1, 1},
        {"MD+", true, 0x1, 1},    {"", true, 0x0, 0},
        {"MD++MSC", false, 0, 0}, {"md", false, 0, 0},
        {"MD+NOPE", false, 0, 0}, {"HDR+MSCG+MRC", true, 0x10000 | 0x20000 | 0x40000, 3},
    };
    for (const auto& c : cases) {
        TEXTURE_DESC desc;
        EXPECT_EQ(ParseUsage(c.text, desc), c.ok) << c.text;
        EXPECT_EQ(desc.usage, c.usage) << c.text;
        EXPECT_EQ(desc.usageCount, c.count) << c.text;
    }
}

TEST(TxmDesc, FormatUsageWritesEachSetBitOnce)
{
    TEXTURE_DESC desc;
    // The names come out in the order of their bits, MD 0x1 before MSC 0x2, not in the order they
    // were read.
    ASSERT_TRUE(ParseUsage("MSC+MD", desc));
    EXPECT_STREQ(FormatUsage(desc).CStr(), "MD+MSC");
    // "MD+MD" counts two names for one bit: the name is written once.
    TEXTURE_DESC twice;
    ASSERT_TRUE(ParseUsage("MD+MD", twice));
    EXPECT_EQ(twice.usageCount, 2);
    EXPECT_STREQ(FormatUsage(twice).CStr(), "MD");
    EXPECT_STREQ(FormatUsage(TEXTURE_DESC{}).CStr(), "");
}

TEST(TxmDesc, FilesReadTheirKeysWithTheirDefaults)
{
    const TEXTURE_DESC bare = ReadDesc("version = 1\nusage = \"MD\"\n");
    EXPECT_EQ(bare.usage, 0x1u);
    EXPECT_EQ(bare.alphaKillRef, 128);
    EXPECT_EQ(bare.detailScale, 1.0f);
    EXPECT_EQ(bare.hdrScale, 1.0f);
    EXPECT_EQ(bare.addressU, txmADDRESS_WRAP);
    EXPECT_EQ(bare.streamPriority, txmPRIORITY_NORMAL);
    EXPECT_EQ(bare.streamPriorityCine, txmPRIORITY_NORMAL);

    const TEXTURE_DESC full =
        ReadDesc("version = 1\nusage = \"MNM+MSP\"\n"
                 "mapping {\nlod_bias = -0.5\nanisotropy = 4\naddress_u = \"CLAMP\"\naddress_v = \"sideways\"\n}\n"
                 "rendering {\nakill_ref = 40\nlinear_rgb = true\nsm_hi = true\ndetail_scale = 3\n}\n"
                 "isUltraHiRes = true\nstrm_no_lowres = true\nstrm_priority = \"HIGHEST\"\n");
    EXPECT_EQ(full.usage, 0xCu);
    EXPECT_EQ(full.lodBias, -0.5f);
    EXPECT_EQ(full.lodBiasFixed, 0x1F80);
    EXPECT_EQ(full.anisotropy, 4);
    EXPECT_EQ(full.addressU, txmADDRESS_CLAMP);
    EXPECT_EQ(full.addressV, txmADDRESS_WRAP);   // an unknown mode leaves wrap
    EXPECT_EQ(full.alphaKillRef, 40);
    EXPECT_EQ(full.linearRgb, 1);
    EXPECT_EQ(full.shadowMapHi, 1);
    EXPECT_EQ(full.detailScale, 3.0f);
    EXPECT_EQ(full.ultraHiRes, 1);
    EXPECT_EQ(full.noLowRes, 1);
    EXPECT_EQ(full.streamPriority, txmPRIORITY_HIGHEST);
    EXPECT_EQ(full.streamPriorityCine, txmPRIORITY_HIGHEST);   // copies strm_priority

    // An unknown priority name reads as normal. strm_priority_cine, when present, wins over the
    // copy of strm_priority.
    const TEXTURE_DESC cine =
        ReadDesc("version = 1\nusage = \"MD\"\nstrm_priority = \"soon\"\nstrm_priority_cine = \"not_stream\"\n");
    EXPECT_EQ(cine.streamPriority, txmPRIORITY_NORMAL);
    EXPECT_EQ(cine.streamPriorityCine, txmPRIORITY_NOT_STREAMED);
}

TEST(TxmDesc, OtherVersionsAreAcceptedUnreadAndBadUsagesRefused)
{
    TEXTURE_DESC desc;
    // Version 2 answers true but reads nothing, so usage stays 0 in spite of the MD in the text.
    EXPECT_TRUE(ReadTextureDesc(desc, DescSection("version = 2\nusage = \"MD\"\n")));
    EXPECT_EQ(desc.usage, 0u);
    EXPECT_EQ(desc.streamPriority, txmPRIORITY_NORMAL);

    for (const char* text : {"version = 1\n", "version = 1\nusage = \"MD++MSC\"\n"}) {
        TEXTURE_DESC kept;
        // A marker value: a refused section has to leave the caller's description as it was.
        kept.anisotropy = 7;
        EXPECT_FALSE(ReadTextureDesc(kept, DescSection(text))) << text;
        EXPECT_EQ(kept.anisotropy, 7);
    }
    TEXTURE_DESC none;
    EXPECT_FALSE(ReadTextureDesc(none, psSECTION()));
}

TEST(TxmDesc, TheWriterWritesWhatTheReaderTakesBack)
{
    // MLMDIF is in the usage so that hdr_scale is written; the plain description below, with
    // neither lightmap nor HDR use, goes without the key.
    TEXTURE_DESC desc = ReadDesc(
        "version = 1\nusage = \"MLMDIF+MD\"\nmapping {\nlod_bias = 1.5\nanisotropy = 8\naddress_v = \"mirror\"\n}\n"
        "rendering {\nakill_ref = 12\nlinear_rgb = true\nhdr_scale = 2\n}\nisUltraHiRes = true\n");
    psSECTION written;
    WriteTextureDesc(written, desc);
    const std::string text = written.ToText().CStr();
    EXPECT_NE(text.find("hdr_scale"), std::string::npos);
    EXPECT_EQ(text.find("sm_hi"), std::string::npos);   // only when set
    EXPECT_EQ(text.find("strm_priority"), std::string::npos);

    TEXTURE_DESC back;
    ASSERT_TRUE(ReadTextureDesc(back, written));
    EXPECT_EQ(back.usage, desc.usage);
    EXPECT_EQ(back.usageCount, 2);
    EXPECT_EQ(back.lodBias, 1.5f);
    EXPECT_EQ(back.anisotropy, 8);
    EXPECT_EQ(back.addressV, txmADDRESS_MIRROR);
    EXPECT_EQ(back.alphaKillRef, 12);
    EXPECT_EQ(back.linearRgb, 1);
    EXPECT_EQ(back.hdrScale, 2.0f);
    EXPECT_EQ(back.ultraHiRes, 1);

    // A negative alpha-kill reference and a texture without lightmap or
    // HDR use leave their keys out.
    TEXTURE_DESC plain;
    plain.alphaKillRef = -1;
    psSECTION other;
    WriteTextureDesc(other, plain);
    const std::string otherText = other.ToText().CStr();
    EXPECT_EQ(otherText.find("akill_ref"), std::string::npos);
    EXPECT_EQ(otherText.find("hdr_scale"), std::string::npos);
}

TEST(TxmDesc, TexturesTakeTheirOwnFileOrTheDefaultOfTheirSuffix)
{
    // The process id keeps test processes that run side by side out of each other's folder.
    const std::string dir = ::testing::TempDir() + "txm_desc_files_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const auto write = [&](const char* name, const char* text) { std::ofstream(dir + "/" + name) << text; };
    write("default_texdesc.td", "version = 1\nusage = \"MD\"\n");
    write("default_texdesc_nm.td", "version = 1\nusage = \"MNM\"\n");
    write("default_texdesc_det.td", "version = 1\nusage = \"MD++\"\n");   // bad: the fallback
    write("door_nm.td", "version = 1\nusage = \"MSP\"\n");
    psLoaderCreate();
    psLOADER::Get()->AddSearchDirectory(dir.c_str(), true);
    // Drops defaults read earlier, so that this folder's files are used; the call at the end does
    // the same for whatever test comes next.
    ResetDefaultDescriptions();
    // The suffix picks the default file, whatever its case, and a name without one takes
    // default_texdesc.td. A suffix without a file, as in rock_other, gives the fallback with usage
    // 0 and not the plain default; so does a file that cannot be read, as for rock_det.
    const struct {
        const char* name;
        uint32_t usage;
    } defaults[] = {
        {"rock_nm", 0x8}, {"rock_NM", 0x8}, {"rock", 0x1}, {"rock_other", 0x0}, {"rock_det", 0x0},
    };
    for (const auto& c : defaults)
        EXPECT_EQ(DefaultDescriptionFor(c.name).usage, c.usage) << c.name;
    EXPECT_EQ(DefaultDescriptionFor("rock_other").streamPriority, txmPRIORITY_NORMAL);
    // door_nm.td wins over the suffix; gate_nm has no file of its own and gets the _nm default.
    EXPECT_EQ(ReadDescriptionFor("door_nm").usage, 0x4u);
    EXPECT_EQ(ReadDescriptionFor("gate_nm").usage, 0x8u);
    ResetDefaultDescriptions();
    psLoaderDestroy();
    std::filesystem::remove_all(dir);
}

TEST(TxmDesc, AddressModeNames)
{
    // An unknown name answers false and leaves the mode as the last good call set it. The other
    // way round, a number without a name is written as wrap.
    int32_t mode = 9;
    EXPECT_TRUE(AddressModeFromName("Mirror", mode));
    EXPECT_EQ(mode, txmADDRESS_MIRROR);
    EXPECT_FALSE(AddressModeFromName("border", mode));
    EXPECT_EQ(mode, txmADDRESS_MIRROR);
    EXPECT_STREQ(AddressModeName(txmADDRESS_CLAMP), "clamp");
    EXPECT_STREQ(AddressModeName(17), "wrap");
}
