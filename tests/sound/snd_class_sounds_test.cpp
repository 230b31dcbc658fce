// Class sound sets read from "sounds" sections: sharing with the parent,
// defaults, overrides, groups and their rules.
#include <gtest/gtest.h>

#include <string>

#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_class_sounds.h"

namespace {

// Builds sound sets from section text, often one on top of another, and checks which sounds and
// groups come out. Text without a "sounds" section gives back the parent itself with one more
// reference; text with one starts from the parent's content and leaves the parent unchanged. The
// fixture records each set it makes and gives back one reference for each in TearDown, before the
// loader is destroyed.
class SoundSets : public ::testing::Test {
protected:
    void SetUp() override { psLoaderCreate(); }
    void TearDown() override
    {
        // A shared set stands in the list once for each call that returned it and is released as
        // often, which matches its references. Null results are recorded too and skipped here.
        for (sndSOUND_SET* set : m_sets)
            if (set)
                set->Release();
        m_sets.clear();
        psLoaderDestroy();
    }
    psSECTION Parse(const std::string& text)
    {
        return psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "", "", "test.ps");
    }
    // The fixture keeps the reference, so a test must not release the set it gets.
    sndSOUND_SET* Set(sndSOUND_SET* parent, const std::string& text)
    {
        sndSOUND_SET* set = sndSoundSetFromSection(parent, Parse(text));
        m_sets.push_back(set);
        return set;
    }
    // Joins the ids in the order of descs, so comparing the text checks the order as well as the
    // content.
    static std::string Ids(const sndSOUND_SET* set)
    {
        std::string out;
        for (const sndSOUND_DESC* desc : set->descs)
            out += std::string(out.empty() ? "" : " ") + desc->GetId().GetStr();
        return out;
    }
    std::vector<sndSOUND_SET*> m_sets;
};

// "voice" names "Enemies" before that group is defined and in another case, and "vo*x" looks as if
// it would match "vox". The tests below rely on both, and on the order of the four plain sounds.
constexpr const char* kBase = "sounds = {\n"
                              "  sounds_list = { vo_intro_a = {}; vo_intro_b = {}; vox = {}; fx_door = { is2D = 1 };"
                              " \"wild*\" = {} }\n"
                              "  sound_groups = {\n"
                              "    voice = { sndList = [\"vo_*\"]; maxNumPlayed = 1; skip = [\"same\", \"Enemies\"] }\n"
                              "    enemies = { sndList = [\"vo*x\", \"fx_door\"]; replace = [\"all\", \"same\"] }\n"
                              "    calm = { addNext = [\"all\"] }\n"
                              "  }\n"
                              "}\n";

}   // namespace

TEST_F(SoundSets, AClassWithoutSoundsSharesItsParentsSet)
{
    sndSOUND_SET* base = Set(nullptr, kBase);
    ASSERT_NE(base, nullptr);
    // "wild*" is missing: a name with a mask is not taken up as a sound of its own.
    EXPECT_EQ(Ids(base), "vo_intro_a vo_intro_b vox fx_door");
    EXPECT_EQ(Set(base, "health = 3\n"), base);
    // One reference from making the set and one from the call that shared it.
    EXPECT_EQ(base->refCount.load(), 2);
    EXPECT_EQ(Set(nullptr, "health = 3\n"), nullptr);
    // The handle class shares in copies and reads its own section.
    sndCLASS_SOUNDS parent;
    parent.ReadFrom(Parse(kBase));
    sndCLASS_SOUNDS child = parent;
    EXPECT_EQ(child.GetSet(), parent.GetSet());
    child.ReadFrom(Parse("sounds = { sounds_list = { extra = {} } }\n"));
    EXPECT_NE(child.GetSet(), parent.GetSet());
    // Sounds are numbered from 1: the four inherited ones are 1 to 4, so "fx_door" is 4 below and
    // "extra" comes next as 5.
    EXPECT_EQ(child.Find(dsSTRID("extra")), 5);
    EXPECT_EQ(parent.Find(dsSTRID("extra")), sndNO_SOUND);
    EXPECT_EQ(child.NameOf(4), dsSTRID("fx_door"));
    // A number beyond the last sound gives an empty id.
    EXPECT_EQ(child.NameOf(9), dsSTRID());
}

TEST_F(SoundSets, GroupsTakeTheirSoundsAndResolveTheirRules)
{
    const sndSOUND_SET* set = Set(nullptr, kBase);
    // Group names are found whatever their case: "VOICE" finds "voice".
    const int32_t voice = sndSoundSet::FindGroup(set, dsSTRID("VOICE"));
    const int32_t enemies = sndSoundSet::FindGroup(set, dsSTRID("Enemies"));
    ASSERT_GE(voice, 0);
    ASSERT_GE(enemies, 0);
    // "vo_*" takes every vo_ sound, "vo*x" nothing; fx_door by its id.
    const struct {
        const char* id;
        int32_t group;
    } members[] = {{"vo_intro_a", voice}, {"vo_intro_b", voice}, {"vox", -1}, {"fx_door", enemies}};
    for (const auto& m : members) {
        sndSOUND_DESC* desc = sndSoundSet::GetDesc(set, dsSTRID(m.id));
        ASSERT_NE(desc, nullptr) << m.id;
        EXPECT_EQ(desc->group, m.group) << m.id;
        // GetDesc hands out a reference that the caller has to give back, unlike GetGroup below,
        // whose result is only looked at.
        desc->Release();
    }
    const sndSOUND_GROUP* v = sndSoundSet::GetGroup(set, voice);
    EXPECT_EQ(v->maxNumPlayed, 1);
    // "same" becomes a flag and "Enemies" an index into the groups, although that group is defined
    // later in the text.
    EXPECT_EQ(v->skip.flags, sndRULE_SAME);
    ASSERT_EQ(v->skip.groups.Count(), 1);
    EXPECT_EQ(v->skip.groups[0], enemies);
    // "all" with "same" is a group named all.
    const sndSOUND_GROUP* e = sndSoundSet::GetGroup(set, enemies);
    EXPECT_EQ(e->replace.flags, sndRULE_SAME);
    ASSERT_EQ(e->replace.groups.Count(), 1);
    // No group of this name is defined in the text, so resolving the rule has added one.
    EXPECT_STREQ(sndSoundSet::GetGroup(set, e->replace.groups[0])->name.GetStr(), "all");
    // Standing alone, "all" is the flag and not a group name.
    EXPECT_EQ(sndSoundSet::GetGroup(set, sndSoundSet::FindGroup(set, dsSTRID("calm")))->addNext.flags, sndRULE_ALL);
    EXPECT_EQ(sndSoundSet::GetGroup(set, 99), nullptr);
    EXPECT_EQ(sndSoundSet::GetDesc(set, dsSTRID("nowhere")), nullptr);
}

TEST_F(SoundSets, OverridesAndDefaultsChangeACopyOfTheInheritedSet)
{
    sndSOUND_SET* base = Set(nullptr, kBase);
    // An empty override: no sounds, the groups stay.
    const sndSOUND_SET* empty = Set(base, "sounds = { overrideSoundsList = 1; sounds_list = {} }\n");
    EXPECT_EQ(empty->descs.Count(), 0);
    EXPECT_EQ(empty->groups.Count(), base->groups.Count());
    EXPECT_EQ(base->descs.Count(), 4);
    // Defaults reach every inherited sound on private copies.
    const sndSOUND_SET* far =
        Set(base, "sounds = { radius3d = -5; delay = 7; sounds_list = { vox = { is2D = 1 } } }\n");
    ASSERT_EQ(far->descs.Count(), 4);
    // The defaults are written into the sounds, so a descriptor shared with the base would change
    // the base too.
    EXPECT_NE(far->descs[0], base->descs[0]);
    // The given -5 is stored as 0, whereas the base, which gives no radius, holds -1.
    EXPECT_FLOAT_EQ(far->descs[0]->settings.radius3d, 0.0f);
    EXPECT_FLOAT_EQ(far->descs[0]->settings.radius2d, 0.0f);
    EXPECT_EQ(far->descs[0]->settings.delay, 7);
    // "vox" keeps its third place, index 2, and takes its own is2D on top of the defaults.
    EXPECT_EQ(far->descs[2]->settings.flags, uint32_t(sndDESC_2D));
    EXPECT_EQ(far->descs[0]->group, base->descs[0]->group);
    EXPECT_FLOAT_EQ(base->descs[0]->settings.radius3d, -1.0f);
    EXPECT_EQ(base->descs[3]->settings.flags, uint32_t(sndDESC_2D));
    // A sound given again without defaults takes over its place and group.
    const sndSOUND_SET* again = Set(base, "sounds = { sounds_list = { fx_door = {} } }\n");
    EXPECT_EQ(Ids(again), Ids(base));
    // The base's is2D is gone: the new entry replaces the settings whole and keeps only the fourth
    // place and the group.
    EXPECT_EQ(again->descs[3]->settings.flags, 0u);
    EXPECT_EQ(again->descs[3]->group, base->descs[3]->group);
}
