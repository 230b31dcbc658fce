#include "engine/video/vid_mtl_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_body.h"
#include "engine/video/vid_pass.h"
#include "tests/support/byte_pass.h"
#include "tests/support/source_path.h"

namespace {

// Reads records from tests/data/materials and counts how often each name is
// asked for.
class MtlLibRecords final : public INCLUDE_PREPROCESSOR {
public:
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        ++reads[name];
        std::ifstream in(tvxtest::SourcePath("tests/data/materials") / name, std::ios::binary);
        if (!in) {
            m_error = dsSTRING("Can't open file ") + name;
            return false;
        }
        std::stringstream all;
        all << in.rdbuf();
        text = all.str().c_str();
        return true;
    }

    std::map<std::string, int> reads;
};

// A pass whose material data block keeps the text of the entry it was read
// from and the base name; live blocks are counted.
class MtlLibPass final : public tvxtest::BYTE_PASS {
public:
    struct BLOCK {
        psSECTION entry;
        std::string base;
    };

    explicit MtlLibPass(const char* name) : BYTE_PASS(name) {}
    void* CreateParams() const override
    {
        ++live;
        return new BLOCK;
    }
    bool ReadParams(void* block, const psSECTION& entry, objPROP_TEXT*, const char* baseName) const override
    {
        static_cast<BLOCK*>(block)->entry = entry.Clone();
        static_cast<BLOCK*>(block)->base = baseName;
        return true;
    }
    void CopyParams(void* destination, const void* source) const override
    {
        *static_cast<BLOCK*>(destination) = *static_cast<const BLOCK*>(source);
    }
    void DestroyParams(void* block) const override
    {
        --live;
        delete static_cast<BLOCK*>(block);
    }
    // Records of sections are never pooled as one.
    int32_t CompareParams(const void* a, const void* b) const override { return a == b; }

    mutable int live = 0;
};

class VidMtlLib : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_records);
        vidClearPasses();
        vidSetPass(0, &m_glt);
        vidSetPass(5, &m_shd);
        vidSetPass(7, &m_gltAgain);
        m_lib.Reset();
        m_lib.Init();
    }
    void TearDown() override
    {
        m_lib.Reset();
        vidClearPasses();
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        psLoaderDestroy();
    }

    static std::string Str(const psSECTION& section, const char* path)
    {
        return section.GetStringDef(path, dsSTRING("-"), PS_FIND_OWN_ONLY).CStr();
    }
    static int Int(const psSECTION& section, const char* path) { return section.GetIntDef(path, -1, PS_FIND_OWN_ONLY); }
    static std::string Name(const psSECTION& section)
    {
        const char* name = section.GetName().GetStr();
        return name ? name : "";
    }

    MtlLibRecords m_records;
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
    MtlLibPass m_glt{"glt"};
    MtlLibPass m_shd{"shd"};
    MtlLibPass m_gltAgain{"GLT"};
    vidMTL_LIB m_lib;
};

TEST_F(VidMtlLib, TheDefaultLayerIsTheEmptyTemplateNamedDefault)
{
    EXPECT_TRUE(m_lib.IsDefaultLoaded());
    EXPECT_EQ(Name(m_lib.GetDefaultLayer()), "default");
    EXPECT_EQ(Str(m_lib.GetDefaultLayer(), "origin"), "empty");

    // A missing template is an empty section, never null, and is asked for
    // once however often it is wanted.
    for (int i = 0; i < 2; ++i) {
        const psSECTION missing = m_lib.GetTemplate("absent");
        EXPECT_FALSE(missing.IsNull());
        EXPECT_TRUE(missing.IsEmpty());
        EXPECT_EQ(Name(missing), "default");
    }
    EXPECT_EQ(m_records.reads["mtl_template_absent.td"], 1);
}

TEST_F(VidMtlLib, LayersLieOverTheirTemplatesAndPassEntriesOverTheirPresets)
{
    const psSECTION stone = m_lib.GetGlobalMaterial("stone");
    ASSERT_EQ(stone.Count(), 2);

    // No "preset": merged over "mtl_template_.td", which does not exist, so
    // the layer stands alone.
    const psSECTION bare = stone.GetSectionDef("bare", PS_FIND_OWN_ONLY);
    EXPECT_EQ(m_records.reads["mtl_template_.td"], 1);
    EXPECT_EQ(Name(bare), "bare");
    EXPECT_EQ(Int(bare, "gloss"), 5);
    EXPECT_EQ(Str(bare, "origin"), "-");
    // Preset "default": the default preset record alone.
    EXPECT_EQ(Int(bare, "shaders.glt.a"), 1);
    EXPECT_EQ(Int(bare, "shaders.glt.b"), 1);
    EXPECT_EQ(Int(bare, "shaders.glt.c"), -1);
    EXPECT_EQ(Int(bare, "shaders.glt.own"), 1);
    EXPECT_EQ(m_records.reads["glt_sdr_preset_default.sd"], 1);

    // Over "shiny": the layer's own keys win. Preset "Default" is not
    // "default": its own record lies over the default one, the entry's keys
    // over both.
    const psSECTION polished = stone.GetSectionDef("polished", PS_FIND_OWN_ONLY);
    EXPECT_EQ(Name(polished), "polished");
    EXPECT_EQ(Int(polished, "gloss"), 6);
    EXPECT_EQ(Int(polished, "tint"), 3);
    EXPECT_EQ(Str(polished, "origin"), "shiny");
    EXPECT_EQ(Int(polished, "shaders.glt.a"), 1);
    EXPECT_EQ(Int(polished, "shaders.glt.b"), 2);
    EXPECT_EQ(Int(polished, "shaders.glt.c"), 5);
    EXPECT_EQ(m_records.reads["glt_sdr_preset_Default.sd"], 1);
    // The template in the cache is untouched by the layers laid over it.
    EXPECT_EQ(Int(m_lib.GetTemplate("shiny"), "gloss"), 9);
}

TEST_F(VidMtlLib, MaterialsWithoutLayersHaveOneDefaultLayerEqualToEmpty)
{
    for (const char* name : {"plain", "no_such_material"}) {
        const psSECTION material = m_lib.GetGlobalMaterial(name);
        ASSERT_EQ(material.Count(), 1) << name;
        const psSECTION layer = material.GetSectionDef("default", PS_FIND_OWN_ONLY);
        EXPECT_EQ(Name(layer), "default") << name;
        // A copy of "empty" whose pass entries lie over their presets as
        // every layer's do; the default layer itself stays as loaded.
        const psSECTION expected = m_lib.GetDefaultLayer().Clone();
        m_lib.ApplyShaderPresets(expected.GetSectionDef("shaders", PS_FIND_OWN_ONLY));
        EXPECT_STREQ(layer.ToText().CStr(), expected.ToText().CStr()) << name;
        EXPECT_FALSE(layer.IsSame(m_lib.GetDefaultLayer())) << name;
        EXPECT_EQ(Int(layer, "shaders.glt.tone"), 7) << name;
        EXPECT_EQ(Int(layer, "shaders.glt.a"), 1) << name;
    }
    EXPECT_EQ(Int(m_lib.GetDefaultLayer(), "shaders.glt.a"), -1);
}

TEST_F(VidMtlLib, AMissingPresetStopsThePassOverTheRestOfTheLayer)
{
    const psSECTION layer = m_lib.GetGlobalMaterial("gmtl_stops").GetSectionDef("layer", PS_FIND_OWN_ONLY);
    EXPECT_EQ(Int(layer, "shaders.glt.a"), 1);
    EXPECT_EQ(Int(layer, "shaders.glt.x"), 1);
    EXPECT_EQ(Int(layer, "shaders.lonely.y"), 2);
    EXPECT_EQ(Int(layer, "shaders.glt2.z"), 3);
    EXPECT_EQ(Int(layer, "shaders.glt2.from_preset"), -1);
    EXPECT_EQ(m_records.reads["glt2_sdr_preset_default.sd"], 0);
}

TEST_F(VidMtlLib, PresetCacheKeepsPairsThatJoinToOneTextApart)
{
    // ("ab", "c") and ("a", "bc") both read "abc" when joined bare.
    const psSECTION first = m_lib.GetShaderPreset("c", "ab");
    const psSECTION second = m_lib.GetShaderPreset("bc", "a");
    EXPECT_EQ(Str(first, "pair"), "ab+c");
    EXPECT_EQ(Str(second, "pair"), "a+bc");
    // Both cached: asking again reads nothing.
    m_lib.GetShaderPreset("c", "ab");
    m_lib.GetShaderPreset("bc", "a");
    EXPECT_EQ(m_records.reads["ab_sdr_preset_c.sd"], 1);
    EXPECT_EQ(m_records.reads["a_sdr_preset_bc.sd"], 1);
}

TEST_F(VidMtlLib, EveryRecordIsReadAtMostOncePerLevel)
{
    for (int round = 0; round < 2; ++round)
        for (const char* name : {"stone", "plain", "no_such_material", "gmtl_stops", "plain"})
            m_lib.GetGlobalMaterial(name);
    m_lib.GetShaderPreset("default", "glt");
    m_lib.GetTemplate("shiny");
    m_lib.GetTemplate("");
    ASSERT_FALSE(m_records.reads.empty());
    int total = 0;
    for (const auto& [name, count] : m_records.reads) {
        EXPECT_EQ(count, 1) << name;
        total += count;
    }
    EXPECT_EQ(m_lib.GetRecordLoadCount(), total);

    // Only the materials are forgotten: templates and presets stay.
    m_lib.ClearGlobalCache();
    m_lib.GetGlobalMaterial("stone");
    EXPECT_EQ(m_records.reads["stone.td"], 2);
    EXPECT_EQ(m_records.reads["mtl_template_shiny.td"], 1);
    EXPECT_EQ(m_records.reads["glt_sdr_preset_Default.sd"], 1);

    // A new level reads everything afresh.
    m_lib.Reset();
    EXPECT_FALSE(m_lib.IsDefaultLoaded());
    m_lib.Init();
    m_lib.GetGlobalMaterial("stone");
    EXPECT_EQ(m_records.reads["mtl_template_empty.td"], 2);
    EXPECT_EQ(m_records.reads["mtl_template_shiny.td"], 2);
}

TEST_F(VidMtlLib, EffectMaterialsSkipEntriesOfUnknownPasses)
{
    EXPECT_EQ(vidFindPassByName("glt"), 0);
    EXPECT_EQ(vidFindPassByName("Shd"), 5);
    EXPECT_EQ(vidFindPassByName("nopass"), vidPASS_NONE);
    EXPECT_EQ(vidFindPassByName(""), vidPASS_NONE);

    vidMTL_PASS_LIST refs;
    vidAppendPassRef(refs, 5, m_shd.CreateParams());
    m_lib.GetEffectMaterial("fx", "spark", refs);
    // The old reference is freed; "nopass" gets no reference.
    ASSERT_EQ(refs.Count(), 2);
    EXPECT_EQ(refs[0].pass, 0);
    EXPECT_EQ(refs[1].pass, 5);
    const auto* glt = static_cast<const MtlLibPass::BLOCK*>(refs[0].data);
    EXPECT_EQ(Int(glt->entry, "size"), 2);
    EXPECT_EQ(Int(glt->entry, "a"), 1);   // over its preset
    EXPECT_EQ(glt->base, "fx");
    EXPECT_EQ(m_glt.live, 1);
    EXPECT_EQ(m_shd.live, 1);

    // Without that layer, or without the record: the default layer's pass.
    for (const char* record : {"fx", "no_such_record"}) {
        m_lib.GetEffectMaterial(record, "other", refs);
        ASSERT_EQ(refs.Count(), 1) << record;
        EXPECT_EQ(refs[0].pass, 0) << record;
        EXPECT_EQ(Int(static_cast<const MtlLibPass::BLOCK*>(refs[0].data)->entry, "tone"), 7) << record;
    }
    refs.Clear();
    EXPECT_EQ(m_glt.live, 0);
    EXPECT_EQ(m_shd.live, 0);
}

TEST_F(VidMtlLib, PassReferencesCopyAndFreeTheirBlocksThroughTheirPass)
{
    vidMTL_PASS_LIST list;
    list.Reserve(vidMTL_PASS_LIST_CAPACITY);
    void* block = m_glt.CreateParams();
    static_cast<MtlLibPass::BLOCK*>(block)->base = "kept";
    EXPECT_EQ(vidAppendPassRef(list, 0, block).data, block);   // taken over, not copied
    EXPECT_EQ(m_glt.live, 1);
    {
        const vidMTL_PASS_LIST copy = list;
        ASSERT_EQ(copy.Count(), 1);
        EXPECT_NE(copy[0].data, list[0].data);
        EXPECT_EQ(static_cast<const MtlLibPass::BLOCK*>(copy[0].data)->base, "kept");
        EXPECT_EQ(m_glt.live, 2);
    }
    EXPECT_EQ(m_glt.live, 1);
    list[0].Reset();
    EXPECT_EQ(list[0].pass, -1);
    EXPECT_EQ(list[0].data, nullptr);
    EXPECT_EQ(m_glt.live, 0);
}

TEST_F(VidMtlLib, PassIndicesByNameListEveryMatchingPassInOrder)
{
    dsVECTOR<dsSTRING> names;
    names.Push("shd");
    names.Push("none");
    names.Push("glt");
    dsVECTOR<uint8_t> indices;
    vidPassIndicesByName(names, indices);
    ASSERT_EQ(indices.Count(), 3);
    EXPECT_EQ(indices[0], 5);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 7);
}

TEST_F(VidMtlLib, ALayerIsNamedWithUnderscoresForDots)
{
    psSECTION layer;
    layer.SetValue("gloss", dsDATA(4));
    // Older binary data may hold a name with a dot; the library's copy is
    // named as psSECTION::SetName writes it.
    layer.GetBody()->name = dsSTRID("a.b");
    const psSECTION applied = m_lib.ApplyTemplate(m_lib.GetTemplate("shiny"), layer);
    EXPECT_EQ(Name(applied), "a_b");
    EXPECT_EQ(Int(applied, "gloss"), 4);
    EXPECT_EQ(Int(applied, "tint"), 3);
}

TEST_F(VidMtlLib, AnUnreadableRecordIsNamedOnStderrOnceALevelAndAMissingOneNot)
{
    testing::internal::CaptureStderr();
    // Cut short: the material has its default layer and says why, once
    // however often it is asked for.
    EXPECT_EQ(Name(m_lib.GetGlobalMaterial("broken").GetSectionDef("default", PS_FIND_OWN_ONLY)), "default");
    EXPECT_TRUE(m_lib.LoadMaterialFile("broken").IsNull());
    // A material without a record of its own is normal: no line.
    m_lib.GetGlobalMaterial("absent");
    std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, "material record broken.td (8) : closing '}' not found\n");

    // The next level says it again.
    m_lib.Reset();
    m_lib.Init();
    testing::internal::CaptureStderr();
    m_lib.GetGlobalMaterial("broken");
    lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

}   // namespace
