// The registry of the pass kinds and the record pools the driver keeps per
// pass.
#include "engine/pass/vid_pass_registry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/ps/ps_section.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_mtl_pass_ref.h"
#include "engine/video/vid_pass.h"
#include "tests/pass/pass_test_pass.h"
#include "tests/pass/pass_textures.h"
#include "tests/support/byte_pass.h"

namespace {

// Every call stores all 35 slots again, the same pass in each.
TEST(PassRegistry, EveryCallStoresTheSamePassesInEverySlot)
{
    vidClearPasses();
    RegisterAllPasses();
    vidPASS* first[vidPASS_COUNT];
    for (int32_t i = 0; i < vidPASS_COUNT; ++i) {
        first[i] = vidGetPass(i);
        EXPECT_NE(first[i], nullptr) << i;
    }
    tvxtest::BYTE_PASS stranger("stranger");
    vidSetPass(5, &stranger);
    RegisterAllPasses();
    for (int32_t i = 0; i < vidPASS_COUNT; ++i)
        EXPECT_EQ(vidGetPass(i), first[i]) << i;

    // Installed as the registrar, the driver's start runs it.
    vidSetPass(5, &stranger);
    vidSetPassRegistrar(RegisterAllPasses);
    EXPECT_TRUE(vidRegisterAllPasses());
    EXPECT_EQ(vidGetPass(5), first[5]);
    vidSetPassRegistrar(nullptr);
    vidClearPasses();
}

// Names find their index through the registry, without regard to case,
// also while the kind's slot is empty (callers take that for no pass).
TEST(PassRegistry, NamesFindTheirIndexByTheRegistry)
{
    vidClearPasses();
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {
        {"GLT", 9},    {"glt", 9},         {"gltx", vidPASS_NONE},  {"glt_tess", 10}, {"Item_Highlight", 15},
        {"zfill", 34}, {"", vidPASS_NONE}, {nullptr, vidPASS_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vidFindPassByName(c.name), c.index) << (c.name ? c.name : "null");
    EXPECT_EQ(vidGetPass(vidFindPassByName("GLT")), nullptr);
}

// Every kind the registry builds answers the identity of its slot.
TEST(PassRegistry, EveryKindAnswersTheIdentityOfItsSlot)
{
    vidClearPasses();
    RegisterAllPasses();
    for (int32_t i = 0; i < vidPASS_COUNT; ++i) {
        const vidPASS* pass = vidGetPass(i);
        const vidPASS_IDENTITY* identity = vidGetPassIdentity(i);
        ASSERT_NE(pass, nullptr) << i;
        ASSERT_NE(identity, nullptr) << i;
        EXPECT_STREQ(pass->GetName(), identity->name) << i;
        EXPECT_EQ(pass->UsesCommonCache(), identity->commonCache) << identity->name;
        EXPECT_EQ(pass->GetParamsSize(), identity->paramsSize) << identity->name;
        EXPECT_EQ(vidFindPassByName(identity->name), i);
    }
    vidClearPasses();
}

// A material naming each of the 35 kinds, its names in mixed letter case,
// loads a record of each, whatever its (empty) sub-section lacks.
TEST(PassRegistry, AMaterialNamingEveryKindLoadsARecordOfEach)
{
    vidClearPasses();
    RegisterAllPasses();
    psSECTION shaders;
    shaders.Create();
    for (int32_t i = 0; i < vidPASS_COUNT; ++i) {
        std::string name = vidGetPassIdentity(i)->name;
        for (size_t c = size_t(i % 2); c < name.size(); c += 2)
            name[c] = char(std::toupper(static_cast<unsigned char>(name[c])));
        psSECTION entry;
        entry.Create();
        ASSERT_TRUE(shaders.SetValue(name.c_str(), dsDataFromSection(entry))) << name;
    }
    vidMTL_PASS_LIST list;
    vidReadShaderEntries(shaders, dsSTRING(), "", list);
    ASSERT_EQ(list.Count(), vidPASS_COUNT);
    bool seen[vidPASS_COUNT] = {};
    for (int32_t i = 0; i < list.Count(); ++i) {
        ASSERT_GE(list[i].pass, 0);
        ASSERT_LT(list[i].pass, vidPASS_COUNT);
        EXPECT_FALSE(seen[list[i].pass]) << list[i].pass;
        seen[list[i].pass] = true;
        EXPECT_NE(list[i].data, nullptr) << list[i].pass;
    }
    list.Clear();
    vidClearPasses();
}

// The identity a kind takes from its index: the registry's name, cache
// flag and record size.
TEST(PassRegistry, AKindAnswersItsIdentity)
{
    const tvxtest::TEST_FIELD_PASS pass;
    EXPECT_STREQ(pass.GetName(), "base");
    EXPECT_TRUE(pass.UsesCommonCache());
    EXPECT_EQ(pass.GetParamsSize(), 32u);
    EXPECT_EQ(pass.GetIndex(), vidPASS_INDEX_BASE);
}

struct PassPools : tvxtest::PassTextures {
    void SetUp() override
    {
        tvxtest::PassTextures::SetUp();
        vidClearPasses();
        ClearDrawData();
        vidSetPass(vidPASS_INDEX_BASE, &pass);
    }
    void TearDown() override
    {
        ClearDrawData();
        vidClearPasses();
        tvxtest::PassTextures::TearDown();
    }
    tvxtest::TEST_FIELD_PASS pass;
};

// Equal records intern as one handle; the pool's copy holds uses of its
// own, given back when the pools clear.
TEST_F(PassPools, EqualRecordsInternAsOneHandleCountedOnce)
{
    txmTEXTURE* rock = Make("rock");
    tvxtest::TEST_PASS_PARAMS a, b;
    a.tex.Assign(rock);
    b.tex.Assign(rock);
    a.tint[0] = b.tint[0] = 0.5f;
    b.tint[1] = 0.0000005f;   // within the colour tolerance
    const uint32_t before = GetPassDataBytes();
    const int32_t handle = FindOrAddPassData(&a, vidPASS_INDEX_BASE);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FindOrAddPassData(&b, vidPASS_INDEX_BASE), handle);
    EXPECT_EQ(GetPassDataCount(vidPASS_INDEX_BASE), 1);
    EXPECT_EQ(GetPassDataBytes() - before, 32u);
    EXPECT_EQ(rock->GetRefCount(), 3);   // a, b and the pooled copy

    b.count = 4;
    EXPECT_EQ(FindOrAddPassData(&b, vidPASS_INDEX_BASE), handle + 1);
    EXPECT_EQ(GetPassDataBytes() - before, 64u);
    ClearDrawData();
    EXPECT_EQ(rock->GetRefCount(), 2);
    EXPECT_EQ(GetPassDataBytes(), 0u);
}

}   // namespace
