// The passes' define tables and shader ABIs: the reviewed dump of every
// pass the registry builds, their invariants, the ABI header, and the
// check that holds a pass's constants to its ABI.
#include "engine/pass/vid_pass_abi.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/pass/vid_pass_kind.h"
#include "engine/pass/vid_pass_registry.h"
#include "tests/pass/pass_recording_interface.h"
#include "tests/pass/pass_test_pass.h"
#include "tests/support/source_path.h"

namespace {

// 176-191 empty, the masks exactly the entries' stages, own entries only
// below 96.
void ExpectTableInvariants(const vidPASS& pass)
{
    const vidPASS_DEFINES& d = pass.GetDefines();
    for (int32_t i = 0; i < vidPASS_MAX_DEFINES; ++i) {
        const vidPASS_DEFINE& e = d.entries[i];
        if (i >= vidPASS_COMMON_END) {
            EXPECT_EQ(e.name, nullptr) << pass.GetName() << " " << i;
        }
        const bool vertex = (d.vertexMask[i >> 5] >> (i & 31)) & 1u;
        const bool pixel = (d.pixelMask[i >> 5] >> (i & 31)) & 1u;
        EXPECT_EQ(vertex, e.name && (e.stages & vidDEFINE_VERTEX)) << pass.GetName() << " " << i;
        EXPECT_EQ(pixel, e.name && (e.stages & vidDEFINE_PIXEL)) << pass.GetName() << " " << i;
    }
}

// The dump of the registry's passes, an empty slot as "not built", is the
// reviewed file tests/data/pass/defines.txt (TVX_WRITE_FIXTURES=1 rewrites
// it for review).
TEST(PassDefines, TheRegistrysTablesMatchTheReviewedDump)
{
    vidClearPasses();
    RegisterAllPasses();
    std::string text = "# The define tables of the render passes (vidPassDumpDefines), in index order.\n";
    for (int32_t i = 0; i < vidPASS_COUNT; ++i) {
        if (const vidPASS* pass = vidGetPass(i)) {
            ExpectTableInvariants(*pass);
            text += vidPassDumpDefines(i, *pass);
        } else {
            text += "pass " + std::to_string(i) + " " + vidGetPassIdentity(i)->name + ": not built\n";
        }
    }
    vidClearPasses();

    const std::filesystem::path path = tvxtest::SourcePath("tests/data/pass") / "defines.txt";
    const char* write = std::getenv("TVX_WRITE_FIXTURES");
    if (write && write[0] == '1') {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good()) << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, text);
}

TEST(PassDefines, TheDumpListsEntriesStagesAndMasks)
{
    const tvxtest::TEST_FIELD_PASS pass;
    ExpectTableInvariants(pass);
    const std::string dump = vidPassDumpDefines(0, pass);
    EXPECT_EQ(dump.rfind("pass 0 base\n  0 TEST_FLAG vs+ps\n  1 TEST_TEX ps\n  96 _INSTANCING vs\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("  157 _NV_HW vs+ps\n"), std::string::npos);
    EXPECT_NE(dump.find("  vertex 00000001 00000000 00000000 ffffffff "), std::string::npos) << dump;
    EXPECT_NE(dump.find("  pixel 00000003 00000000 00000000 00000000 "), std::string::npos) << dump;
}

TEST(PassAbi, TheHeaderDefinesEveryRangeAndSampler)
{
    const std::string header = vidPassAbiHeader("base", tvxtest::kTestAbi);
    EXPECT_EQ(header, "// The shader ABI of the pass \"base\": generated, do not edit.\n"
                      "#ifndef BASE_ABI_H\n"
                      "#define BASE_ABI_H\n"
                      "#define BASE_VC_TINT c20\n"
                      "#define BASE_VC_TINT_COUNT 1\n"
                      "#define BASE_VC_TINT_REG 20\n"
                      "#define BASE_PC_PARAMS c40\n"
                      "#define BASE_PC_PARAMS_COUNT 1\n"
                      "#define BASE_PC_PARAMS_REG 40\n"
                      "#define BASE_S_TEX s0\n"
                      "#define BASE_S_TEX_UNIT 0\n"
                      "#define BASE_VS_MASK s0\n"
                      "#define BASE_VS_MASK_UNIT 16\n"
                      "#endif\n");
    EXPECT_TRUE(tvxtest::kTestAbi.HasConstants(vidDEFINE_VERTEX, 20, 1));
    EXPECT_TRUE(tvxtest::kTestAbi.HasConstants(vidDEFINE_PIXEL, 40, 0));
    EXPECT_FALSE(tvxtest::kTestAbi.HasConstants(vidDEFINE_PIXEL, 40, 2));
    EXPECT_FALSE(tvxtest::kTestAbi.HasConstants(vidDEFINE_PIXEL, 20, 1));
    EXPECT_FALSE(tvxtest::kTestAbi.HasConstants(vidDEFINE_VERTEX, -1, 1));
    EXPECT_TRUE(tvxtest::kTestAbi.HasSampler(257));
    EXPECT_FALSE(tvxtest::kTestAbi.HasSampler(1));
}

// The recording interface records what SetConstants sends, and fails the
// test of a pass that touches a register outside its ABI.
TEST(PassAbi, ConstantsOutsideTheAbiFailTheTest)
{
    tvxtest::TEST_FIELD_PASS pass;
    tvxtest::TEST_PASS_PARAMS params;
    params.tint[0] = 0.5f;
    params.scale = 2.0f;
    tvxtest::RECORDING_INTERFACE driver;
    driver.CheckAbi(&pass.GetAbi());
    pass.SetConstants(driver, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), vidPASS_OBJ(), 0, &params);
    ASSERT_EQ(driver.writes.size(), 2u);
    EXPECT_EQ(driver.writes[0].stage, vidDEFINE_VERTEX);
    EXPECT_EQ(driver.writes[0].first, 20u);
    EXPECT_EQ(driver.writes[0].values[0], 0.5f);
    EXPECT_EQ(driver.writes[1].first, 40u);
    EXPECT_EQ(driver.writes[1].values, (std::vector<float>{2.0f, 3.0f, 0.0f, 0.0f}));
    ASSERT_EQ(driver.binds.size(), 2u);
    EXPECT_EQ(driver.binds[1].sampler, 257u);
    EXPECT_EQ(driver.binds[1].texture, "");
    EXPECT_EQ(driver.binds[1].word, -1);

    pass.breakAbi = true;
    EXPECT_NONFATAL_FAILURE(
        pass.SetConstants(driver, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), vidPASS_OBJ(), 0, &params),
        "pixel registers 41+1 lie outside the pass's ABI");
    EXPECT_NONFATAL_FAILURE(driver.ResetSampler(3), "sampler 3 lies outside the pass's ABI");
}

}   // namespace
