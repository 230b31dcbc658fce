// Effect descriptions and the entity's effect list: the registry's kinds,
// the base keys and their inheritance, inline descriptions and their
// generated names, descriptions loaded from ".sfx" files and the ones
// refused, the list an entity builds and the script operations on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fx/sfx_least_kinds.h"
#include "engine/fx/sfx_part.h"
#include "engine/fx/sfx_static_streamer.h"
#include "tests/fx/sfx_test_support.h"
#include "tests/support/error_capture.h"

namespace {

using SfxEntityEffects = sfx_test::SfxTest;

// Neither entry has a "file" key, so each needs a generated name, and each has a parentDesc, so
// each is registered. The parents differ, which lets a test tell which entry got which name.
const char* const kTwoInline =
    "sfx {\n a {\n  parentDesc = \"sfx_part\"\n }\n b {\n  parentDesc = \"sfx_base\"\n }\n}\n";

TEST_F(SfxEntityEffects, InlineDescriptionsAreNamedFromTheScene)
{
    // The four words are written in hexadecimal without padding and joined: 0x1a, 0, 0xbeef and 7
    // give "1a", "0", "beef" and "7", so every name starts with "1a0beef7". A zero word still adds
    // its one digit. An underscore and the counter follow.
    objSCENE_ID id;
    id.words[0] = 0x1a;
    id.words[1] = 0;
    id.words[2] = 0xbeef;
    id.words[3] = 7;
    // The scene needs its id before the first Derive, because the names are made while the class
    // is derived.
    m_scene->Prepare(id);

    Derive("torch", "entity", kTwoInline);
    EXPECT_EQ(Files("torch"), (std::vector<std::string>{"1a0beef7_1", "1a0beef7_2"}));
    ASSERT_NE(Effect("1a0beef7_1"), nullptr);
    EXPECT_EQ(m_registry->FindDesc("1a0beef7_1")->parent, m_registry->FindDesc("sfx_part"));
    EXPECT_EQ(m_registry->FindDesc("1a0beef7_2")->parent, m_registry->FindDesc("sfx_base"));
    EXPECT_EQ(m_registry->FindDesc("1a0beef7_1")->tag, BRAND_TAG_LEVEL);

    // While a level's class database loads, the second counter names them.
    entSetLevelClassDbLoading(true);
    Derive("lamp", "entity", kTwoInline);
    EXPECT_EQ(Files("lamp"), (std::vector<std::string>{"1a0beef7_1_clsdb", "1a0beef7_2_clsdb"}));
    entSetLevelClassDbLoading(false);
    // The first counter goes on at 3: the two names made for "lamp" moved only the other counter,
    // and clearing the flag did not reset this one.
    Derive("candle", "entity", kTwoInline);
    EXPECT_EQ(Files("candle"), (std::vector<std::string>{"1a0beef7_3", "1a0beef7_4"}));

    // A new scene generation starts both counters over; the names made
    // again replace the descriptions of the last scene.
    BRAND_ENTRY* old = m_registry->FindDesc("1a0beef7_1");
    // The id is the same as before, so the restarted counter makes exactly the same names again.
    // That is what brings about the replacement checked below.
    m_scene->Prepare(id);
    Derive("brazier", "entity", kTwoInline);
    EXPECT_EQ(Files("brazier"), (std::vector<std::string>{"1a0beef7_1", "1a0beef7_2"}));
    // Since the name is unchanged, only the address can show that a new entry took the place of
    // the old one. The old pointer is compared here and not read through.
    EXPECT_NE(m_registry->FindDesc("1a0beef7_1"), old);
}

TEST_F(SfxEntityEffects, StartUpAndSceneLessNamesCountTheRegistry)
{
    objSetScene(nullptr);
    // Taken before Derive, because the number in a scene-less name is the count of registered
    // names at that moment. With 11 names held, the first entry becomes "inline_sfx_11";
    // registering it raises the count, so the second becomes "inline_sfx_12".
    const int names = m_registry->GetNames().Count();
    Derive("torch", "entity", kTwoInline);
    const std::string first = "inline_sfx_" + std::to_string(names);
    const std::string second = "inline_sfx_" + std::to_string(names + 1);
    EXPECT_EQ(Files("torch"), (std::vector<std::string>{first, second}));
    ASSERT_NE(Effect(first.c_str()), nullptr);

    // During start-up a name the m_registry holds is not registered again.
    apSetState(APP_STARTING);
    BRAND_ENTRY* held = m_registry->FindDesc(first.c_str());
    // The entry asks for a held name under a different parent, sfx_base instead of sfx_part. If it
    // were registered again, the entry's address or its parent would change, and the next two
    // checks look at both.
    Derive("lamp", "entity", "sfx {\n a {\n  parentDesc = \"sfx_base\"\n  file = \"" + first + "\"\n }\n}\n");
    EXPECT_EQ(m_registry->FindDesc(first.c_str()), held);
    EXPECT_EQ(held->parent, m_registry->FindDesc("sfx_part"));
    apClearState(APP_STARTING);
    // Undoes the objSetScene(nullptr) at the top, so that the current scene is the fixture's again
    // when the test ends.
    objSetScene(m_scene);
}

TEST_F(SfxEntityEffects, WithoutParentDescNothingIsRegistered)
{
    const int names = m_registry->GetNames().Count();
    // Three ways to miss a registration: a plain string that names a description, a table with
    // only a file, and a table whose parentDesc is unknown. Files still lists all three names, so
    // an entry keeps its file name even where no description stands behind it, as with "mine".
    Derive("torch", "entity",
           "sfx {\n a = \"sfx_base\"\n b {\n  file = \"sfx_part\"\n }\n c {\n  parentDesc = \"no_such\"\n"
           "  file = \"mine\"\n }\n}\n");
    EXPECT_EQ(Files("torch"), (std::vector<std::string>{"sfx_base", "sfx_part", "mine"}));
    EXPECT_EQ(m_registry->GetNames().Count(), names);
    EXPECT_EQ(m_registry->FindDesc("mine"), nullptr);
}

TEST_F(SfxEntityEffects, KindsAreRegisteredInOrderUnderTheirParentsWithNestedMasks)
{
    struct KIND {
        const char* name;
        const char* parent;
    };
    // The row number is also the expected index in the registry, so a kind registered between
    // these must be added at the same place here. Kinds registered after them do no harm, because
    // the count is only checked as a minimum. Each parent stands above its children.
    const KIND kinds[] = {
        {"sfx_base", nullptr},
        {"sfx_part", "sfx_base"},
        {"sfx_streamer", "sfx_base"},
        {"sfx_static_streamer", "sfx_streamer"},
        {"sfx_trail", "sfx_streamer"},
        {"sfx_triangle_trail", "sfx_streamer"},
        {"sfx_light", "sfx_base"},
        {"sfx_flare", "sfx_base"},
        {"sfx_color", "sfx_base"},
        {"sfx_tex_anim", "sfx_base"},
        {"sfx_pointer", "sfx_static_streamer"},
    };
    ASSERT_GE(m_registry->GetNames().Count(), int(std::size(kinds)));
    for (int i = 0; i < int(std::size(kinds)); ++i) {
        SCOPED_TRACE(kinds[i].name);
        EXPECT_STREQ(m_registry->GetNames()[i].CStr(), kinds[i].name);
        BRAND_ENTRY* entry = m_registry->FindDesc(kinds[i].name);
        ASSERT_NE(entry, nullptr);
        const sfxDESC* desc = Effect(kinds[i].name);
        ASSERT_NE(desc, nullptr);
        EXPECT_FALSE(desc->GetClassMask().IsEmpty());
        if (!kinds[i].parent) {
            EXPECT_EQ(entry->parent, nullptr);
            continue;
        }
        ASSERT_NE(entry->parent, nullptr);
        EXPECT_STREQ(entry->parent->name.CStr(), kinds[i].parent);
        const dsCLASS_MASK& parent = Effect(kinds[i].parent)->GetClassMask();
        // Both directions are needed: a child's mask holds its parent's, but not the other way
        // round. Two kinds with equal masks would pass the first check and fail the second.
        EXPECT_TRUE(desc->GetClassMask().Includes(parent));
        EXPECT_FALSE(parent.Includes(desc->GetClassMask()));
    }
    // The streamer and pointer kinds carry keys for their children only.
    EXPECT_EQ(sfxCreateByName("sfx_streamer"), nullptr);
    EXPECT_EQ(sfxCreateByName("sfx_pointer"), nullptr);
    // The created effect belongs to the caller, so the test deletes it. The check before that is
    // an EXPECT, so the delete is reached even if the cast fails.
    sfxEFFECT* strip = sfxCreateByName("sfx_static_streamer");
    EXPECT_NE(dynamic_cast<sfx_static_streamer*>(strip), nullptr);
    delete strip;
    EXPECT_EQ(m_registry->GetExtension(), dsSTRING(".sfx"));
    // The emitter property joins the property registry.
    ASSERT_TRUE(sfxRegisterEmitterProp());
    BRAND_ENTRY* emitter = propGetBrand()->FindDesc("obj_emitter");
    ASSERT_NE(emitter, nullptr);
    EXPECT_STREQ(emitter->parent->name.CStr(), "prop_ent");
}

TEST_F(SfxEntityEffects, BaseKeysAreReadAndAnInlineDescriptionWithOnlyItsParentMatchesIt)
{
    // The values differ from the defaults checked at the end of this test, so a key that is not
    // read shows up. Among the emitters, "fire" and "smoke" are tables and count, while "note = 1"
    // is a plain number and does not, which leaves two.
    m_registry->DeriveDesc("fx_glow", "sfx_part",
                           Section("dbgID = 7\n timeLife = 2.5\n isWaitForEmptiness = true\n nameParent = \"muzzle\"\n"
                                   "useOwnerColor = true\n useSelfColor = true\n coloration { shiftFromOrig = 0.25 }\n"
                                   "blur { time = 1\n timeFadeIn = 0.5\n timeFadeOut = 300\n distMin = 2\n"
                                   " distMax = 12\n tintColor = [10, 20, 30, 40]\n tintIntensity = 3\n"
                                   " scale = [0, 1, 10, 0.5, 99] }\n"
                                   "emitters { fire { }\n smoke { }\n note = 1 }\n"));
    const sfxDESC* glow = Effect("fx_glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->dbgId, 7);
    EXPECT_FLOAT_EQ(glow->timeLife, 2.5f);
    EXPECT_TRUE(glow->isWaitForEmptiness && glow->useOwnerColor && glow->useSelfColor);
    EXPECT_EQ(glow->nameParent, dsSTRING("muzzle"));
    EXPECT_FLOAT_EQ(glow->shiftFromOrig, 0.25f);
    EXPECT_FLOAT_EQ(glow->blurTime, 1.0f);
    EXPECT_FLOAT_EQ(glow->blurTimeFadeIn, 0.5f);
    EXPECT_FLOAT_EQ(glow->blurTimeFadeOut, 300.0f);
    EXPECT_FLOAT_EQ(glow->blurDistMin, 2.0f);
    EXPECT_FLOAT_EQ(glow->blurDistMax, 12.0f);
    EXPECT_FLOAT_EQ(glow->blurTintIntensity, 3.0f);
    // Five numbers make two keys; the odd last one is left out.
    ASSERT_NE(glow->blurScale, nullptr);
    ASSERT_EQ(glow->blurScale->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(glow->blurScale->Evaluate(0.0f), 1.0f);
    // Time 5 is halfway between the keys (0, 1) and (10, 0.5), and the curve is linear there: 1 +
    // 0.5 * (0.5 - 1) = 0.75.
    EXPECT_FLOAT_EQ(glow->blurScale->Evaluate(5.0f), 0.75f);
    EXPECT_FLOAT_EQ(glow->blurScale->Evaluate(10.0f), 0.5f);
    const auto* part = dynamic_cast<const sfxPART_DESC*>(glow);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->emitters.size(), 2u);

    // An inline description naming only its parent holds the parent's keys,
    // its own copy of the curve.
    Derive("lamp", "entity", "sfx {\n a {\n  parentDesc = \"fx_glow\"\n }\n}\n");
    // The generated name depends on the scene and its counter, so it is looked up instead of being
    // written out.
    const std::vector<std::string> files = Files("lamp");
    ASSERT_EQ(files.size(), 1u);
    const sfxDESC* child = Effect(files[0].c_str());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->dbgId, glow->dbgId);
    EXPECT_EQ(child->timeLife, glow->timeLife);
    EXPECT_EQ(child->nameParent, glow->nameParent);
    EXPECT_EQ(child->blurDistMax, glow->blurDistMax);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(child->blurTintColor[i], glow->blurTintColor[i]);
    ASSERT_NE(child->blurScale, nullptr);
    // The same key count at a different address tells a copied curve from a shared one.
    EXPECT_NE(child->blurScale.get(), glow->blurScale.get());
    EXPECT_EQ(child->blurScale->GetKeyCount(), 2);
    ASSERT_NE(dynamic_cast<const sfxPART_DESC*>(child), nullptr);
    EXPECT_EQ(dynamic_cast<const sfxPART_DESC*>(child)->emitters.size(), 2);

    // A kind below another takes its parent kind's keys.
    m_registry->DeriveDesc("fx_beam", "sfx_static_streamer", Section("timeLife = 4\n"));
    // timeLife is a key of sfx_base, two kinds above fx_beam's parent, so the value has to be read
    // through the whole chain.
    EXPECT_FLOAT_EQ(Effect("fx_beam")->timeLife, 4.0f);
    // The defaults where nothing sets a key.
    const sfxDESC* base = Effect("sfx_base");
    EXPECT_EQ(base->dbgId, -1);
    EXPECT_FLOAT_EQ(base->shiftFromOrig, 1.0f);
    EXPECT_FLOAT_EQ(base->blurTintColor[0], 255.0f);
    EXPECT_FLOAT_EQ(base->blurTintIntensity, 1.0f);
    EXPECT_EQ(base->blurScale, nullptr);
}

TEST_F(SfxEntityEffects, EntriesBuildOneEffectEachAtTheirIndexScaledAndAutoStarted)
{
    // Only the file's text is set up here. Nothing registers fx_fire beforehand, so building the
    // entity's list has to load it, whereas fx_calm is registered on the next line and needs no
    // file.
    m_files.files["fx_fire.sfx"] = "root { parentDesc = \"sfx_part\"\n timeLife = 3\n blur { time = 0.5 } }";
    m_registry->DeriveDesc("fx_calm", "sfx_base", Section(""));
    tvxtest::ERROR_CAPTURE errors;
    sfxENTITY_EFFECTS* list = StartWith("campfire", "sfx {\n flame {\n  file = \"fx_fire\"\n  isAutoStart = true\n }\n"
                                                    " calm {\n  file = \"fx_calm\"\n  isAutoStart = true\n }\n"
                                                    " ghost = \"not_registered\"\n spark = \"fx_calm\"\n}\n");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 4);
    const char* names[] = {"flame", "calm", "ghost", "spark"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->At(i)->GetName(), dsSTRID(names[i]));
    // The file's description, loaded under its parent; the blur waits.
    EXPECT_EQ(list->At(0)->GetDesc(), Effect("fx_fire"));
    EXPECT_STREQ(m_registry->FindDesc("fx_fire")->parent->name.CStr(), "sfx_part");
    // PLAYING comes from isAutoStart and BLUR_PENDING from the blur time in the file. The "calm"
    // effect starts the same way but has no blur, so it carries PLAYING alone.
    EXPECT_EQ(list->At(0)->flags, sfxFLAG_PLAYING | sfxFLAG_BLUR_PENDING);
    EXPECT_FLOAT_EQ(list->At(0)->lifeLeft, 3.0f);
    EXPECT_EQ(list->At(1)->flags, sfxFLAG_PLAYING);
    // A name no description has keeps its index with a base effect.
    EXPECT_EQ(list->At(2)->GetDesc(), Effect("sfx_base"));
    // "spark" is given as a plain string, so it has no isAutoStart and is built without being
    // started.
    EXPECT_EQ(list->At(3)->flags, 0u);
    // The one line comes from "ghost": it is neither registered nor among the files, and the
    // message names the file that was looked for, with the extension added.
    ASSERT_EQ(errors.Lines().size(), 1u);
    EXPECT_NE(errors.Lines()[0].find("not_registered.sfx"), std::string::npos) << errors.Lines()[0];
}

// An effect that keeps the scales it was given.
class SCALED : public sfxEFFECT {
public:
    using sfxEFFECT::sfxEFFECT;
    // Keeps every call instead of the last value, so an empty list means that SetScale was not
    // called at all, which a single number could not tell from a call with 1.
    void SetScale(float scale) override { scales.push_back(scale); }
    std::vector<float> scales;
};

class SCALED_DESC : public sfxDESC {
public:
    sfxEFFECT* CreateEffect(dsSTRID name) override { return new SCALED(this, name); }
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    // The mask is one object for the whole class, and GetClassMask returns the same one. As a
    // static inside the function it exists from its first use, whatever the order in which other
    // globals are set up.
    static dsCLASS_MASK& ClassMask()
    {
        static dsCLASS_MASK mask;
        return mask;
    }
};

TEST_F(SfxEntityEffects, AnEntrysScaleTimesTheEffectScaleIsSetWhenItIsNotOne)
{
    ASSERT_TRUE(sfxRegisterKind<SCALED_DESC>("t_scaled", "sfx_base", &sfxDESC::ClassMask()));
    struct CASE {
        const char* entryScale;
        const char* scaleEffect;
        std::vector<float> scales;
    };
    // The product of the two scales decides. As a float, 1.0000001 rounds to the next value above
    // 1, so its empty list shows that the comparison with 1 has a tolerance. In the last row 0.5 *
    // 4 = 2, a result that neither factor gives alone.
    const CASE cases[] = {
        {"1", "1", {}},
        {"1.0000001", "1", {}},
        {"2", "1", {2.0f}},
        {"0.5", "4", {2.0f}},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(n);
        // Each case derives a class under its own name, "scaled_0" to "scaled_3", so no case meets
        // the keys of another.
        const std::string cls = "scaled_" + std::to_string(n++);
        sfxENTITY_EFFECTS* list = StartWith(
            cls.c_str(), std::string("scaleEffect = ") + c.scaleEffect +
                             "\n sfx {\n a {\n  file = \"t_scaled\"\n  scale = " + c.entryScale + "\n }\n}\n");
        ASSERT_NE(list, nullptr);
        auto* effect = dynamic_cast<SCALED*>(list->At(0));
        ASSERT_NE(effect, nullptr);
        // Comparing the whole list also checks that the scale is set once and not repeated.
        EXPECT_EQ(effect->scales, c.scales);
    }
}

TEST_F(SfxEntityEffects, BadEffectFilesAreRefusedWithTheirFileAndKey)
{
    m_files.files["fx_unknown.sfx"] = "root { parentDesc = \"no_such_kind\" }";
    // Loading fx_loop_a leads to fx_loop_b, which asks for fx_loop_a while that is still being
    // loaded. The circle is noticed in the second file, so the error names fx_loop_b.sfx although
    // fx_loop_a was requested.
    m_files.files["fx_loop_a.sfx"] = "root { parentDesc = \"fx_loop_b\" }";
    m_files.files["fx_loop_b.sfx"] = "root { parentDesc = \"fx_loop_a\" }";
    m_files.files["fx_self.sfx"] = "root { parentDesc = \"fx_self\" }";
    m_files.files["fx_orphan.sfx"] = "root { timeLife = 1 }";
    m_files.files["fx_good.sfx"] = "root { parentDesc = \"sfx_base\"\n timeLife = 1 }";
    struct CASE {
        const char* file;
        const char* named;   // the file the line names
    };
    const CASE cases[] = {
        {"fx_unknown", "fx_unknown.sfx"},
        {"fx_loop_a", "fx_loop_b.sfx"},
        {"fx_self", "fx_self.sfx"},
        {"fx_orphan", "fx_orphan.sfx"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        // Made anew for each case, so the count of lines below covers this file only.
        tvxtest::ERROR_CAPTURE errors;
        EXPECT_EQ(sfxLoadNamedDesc(c.file), nullptr);
        EXPECT_EQ(m_registry->FindDesc(c.file), nullptr);
        // One line even for the loop: the outer file fails as well, but adds no message of its
        // own.
        ASSERT_EQ(errors.Lines().size(), 1u);
        EXPECT_NE(errors.Lines()[0].find(c.named), std::string::npos) << errors.Lines()[0];
        EXPECT_NE(errors.Lines()[0].find("parentDesc"), std::string::npos) << errors.Lines()[0];
    }
    // The entity keeps its other effects, each at its entry's index.
    tvxtest::ERROR_CAPTURE errors;
    sfxENTITY_EFFECTS* list = StartWith(
        "brazier", "sfx {\n a = \"fx_unknown\"\n b = \"fx_good\"\n c = \"fx_loop_a\"\n d = \"fx_orphan\"\n}\n");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->At(1)->GetDesc(), Effect("fx_good"));
    EXPECT_FLOAT_EQ(list->At(1)->lifeLeft, 1.0f);
    // The refused entries get a base effect as a placeholder, so "b" stays at index 1 and does not
    // move up to 0.
    for (int i : {0, 2, 3})
        EXPECT_EQ(list->At(i)->GetDesc(), Effect("sfx_base"));
}

TEST_F(SfxEntityEffects, ScriptFunctionsDriveTheEffectsByName)
{
    m_registry->DeriveDesc("fx_spark", "sfx_base", Section(""));
    m_registry->DeriveDesc("fx_glow", "sfx_base", Section("useOwnerColor = true\n"));
    // Both entries are plain strings without isAutoStart, so both effects begin stopped and every
    // running state below comes from a call in this test.
    sfxENTITY_EFFECTS* list = StartWith("torch", "sfx {\n spark = \"fx_spark\"\n glow = \"fx_glow\"\n}\n");
    ASSERT_NE(list, nullptr);
    entENTITY* torch = list->GetOwner();
    ASSERT_NE(torch, nullptr);
    sfxEFFECT* spark = list->Find(dsSTRID("spark"));
    sfxEFFECT* glow = list->Find(dsSTRID("glow"));
    ASSERT_TRUE(spark && glow);

    torch->StartSfx("spark");
    // A name that is not in the list is ignored; the two checks after it show that no other effect
    // was started instead.
    torch->StartSfx("no_such_effect");
    EXPECT_TRUE(spark->IsRunning());
    EXPECT_FALSE(glow->IsRunning());
    torch->PlaySfxAll();
    EXPECT_TRUE(spark->IsRunning() && glow->IsRunning());
    torch->StopSfx("glow");
    EXPECT_FALSE(glow->IsRunning());
    // The effect was stopped just before, so restarting also starts one that is not running.
    torch->RestartSfx("glow");
    EXPECT_TRUE(glow->IsRunning());

    // Hiding the entity suspends its effects (running stays) and hides them.
    torch->Hide();
    // The flags are compared as a whole. PLAYING has to survive the hiding, since Show only takes
    // the other two flags away and the effect goes on without a new start.
    EXPECT_EQ(spark->flags, sfxFLAG_PLAYING | sfxFLAG_SUSPENDED | sfxFLAG_HIDDEN);
    torch->Show();
    EXPECT_EQ(spark->flags, sfxFLAG_PLAYING);
    torch->HideSfxAll();
    EXPECT_TRUE(glow->flags & sfxFLAG_HIDDEN);
    torch->ShowSfxAll();
    EXPECT_FALSE(glow->flags & sfxFLAG_HIDDEN);
    // Suspension by view hides the view.
    torch->SetSuspended(1);
    EXPECT_TRUE(spark->flags & sfxFLAG_HIDDEN_VIEW1);
    torch->ClearSuspended(1);
    EXPECT_FALSE(spark->flags & sfxFLAG_HIDDEN_VIEW1);

    // The owner colour is packed on the list.
    torch->SetEffectColor(1.0f, 0.0f, 1.0f, 0.5f);
    // The mask leaves the top byte out of the check. Full red, no green and full blue give 0xFF,
    // 0x00 and 0xFF in the lower three bytes.
    EXPECT_EQ(list->ownerColor & 0x00FFFFFFu, 0x00FF00FFu);

    torch->StopSfxAll();
    EXPECT_FALSE(spark->IsRunning() || glow->IsRunning());
}

// What the one-shot effect handler was handed.
struct PLAYED {
    dsSTRID desc;
    entENTITY* entity = nullptr;
    m3dOBJECT* node = nullptr;
    float scale = 0.0f;
    // Counts the calls, so that a handler that was not reached can be told from one that was
    // handed default values.
    int calls = 0;
};
// The handler below captures nothing, so it hands its arguments to the test through this global.
PLAYED gPlayed;

TEST_F(SfxEntityEffects, PlaySfxHandsItsDescriptionToTheOneShotHandler)
{
    entENTITY* crate = StartEntity("entity", "crate_1");
    ASSERT_NE(crate, nullptr);
    crate->PlaySfx("fx_burst", "", 2.0f);   // no handler: nothing
    // The global outlives a test run, so it is cleared before the handler is set.
    gPlayed = PLAYED{};
    entSetPlaySfxHandler([](dsSTRID desc, entENTITY* entity, m3dOBJECT* node, float scale) {
        gPlayed.desc = desc;
        gPlayed.entity = entity;
        gPlayed.node = node;
        gPlayed.scale = scale;
        ++gPlayed.calls;
    });
    // The node name matches nothing in the entity, and the handler is then given the entity's root
    // object, as checked below.
    crate->PlaySfx("fx_burst", "no_such_node", 2.0f);
    crate->PlaySfx("", "", 1.0f);
    // The handler is set for the whole program and not per entity, so it has to be removed or
    // later tests would still call it.
    entSetPlaySfxHandler(nullptr);
    // Two calls are made while the handler is set and one arrives. The scale of 2 shows that it is
    // the first.
    EXPECT_EQ(gPlayed.calls, 1);
    EXPECT_EQ(gPlayed.desc, dsSTRID("fx_burst"));
    EXPECT_EQ(gPlayed.entity, crate);
    EXPECT_EQ(gPlayed.node, crate->GetRootObject());
    EXPECT_FLOAT_EQ(gPlayed.scale, 2.0f);
}

TEST_F(SfxEntityEffects, EntityEffectsAreAddedAndRemovedWithTheirEntries)
{
    m_registry->DeriveDesc("fx_a", "sfx_base", Section(""));
    m_registry->DeriveDesc("fx_b", "sfx_base", Section(""));
    sfxENTITY_EFFECTS* list = StartWith("post", "sfx {\n a = \"fx_a\"\n}\n");
    ASSERT_NE(list, nullptr);
    entENTITY* post = list->GetOwner();
    // The new effect goes to the end of the list, so "a" keeps index 0 and "b" gets index 1.
    sfxAddEntityEffect(post, dsSTRID("b"), dsSTRING(), dsSTRING("fx_b"));
    ASSERT_EQ(sfxGetEffectCount(post), 2);
    EXPECT_EQ(sfxGetEffect(post, 1)->GetDesc(), Effect("fx_b"));
    EXPECT_EQ(sfxGetEffect(post, 2), nullptr);
    EXPECT_FALSE(sfxRemoveEntityEffect(post, dsSTRID("none")));
    // Removing "a" closes the gap: "b" moves from index 1 to 0, so an index kept from before a
    // removal no longer fits.
    EXPECT_TRUE(sfxRemoveEntityEffect(post, dsSTRID("a")));
    ASSERT_EQ(sfxGetEffectCount(post), 1);
    EXPECT_EQ(sfxGetEffect(post, 0)->GetName(), dsSTRID("b"));
    // An index past the end is ignored. The single effect left is then removed by index 0, which
    // brings the count to zero.
    sfxRemoveEntityEffectAt(post, 5);
    sfxRemoveEntityEffectAt(post, 0);
    EXPECT_EQ(sfxGetEffectCount(post), 0);
    // The entries in the entity's description go together with the effects. The two lists are
    // matched by index, so adding or removing in one alone would pair effects with the wrong
    // entries.
    EXPECT_TRUE(post->GetDesc()->GetInlineEffects().IsEmpty());
}

}   // namespace
