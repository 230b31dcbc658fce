// End-effect classes and their parameters, the sets of the dispatchers, the
// bone table and the surface kind of a hit.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/col/cdt_result.h"
#include "engine/env/mat_database.h"
#include "engine/fx/ee_base.h"
#include "engine/fx/ee_bone_registry.h"
#include "engine/fx/ee_set.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/cdt_scene_fixture.h"
#include "tests/support/memory_files.h"

namespace {

// The section's name matters as much as its text, because an effect object takes its typeId from
// it. Tests of sets and bones read just the entries inside, and use the default name.
psSECTION ParseSet(const std::string& text, const char* name = "t")
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text.c_str()), name, "", "mem");
}

// Reads effect objects from text and checks what they hold, without making any entity, so no actor
// scene, clock or camera is set up. Derive adds a class with its own default data, Read makes an
// object of a class, and the eeSET tests go through the same registry by naming classes in their
// type keys.
class EeSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Constructing the member m_registry is enough for eeGetRegistry to return it. The classes
        // registered with null on the next line go into this brand, where Derive then finds them
        // as parents.
        ASSERT_EQ(eeGetRegistry(), &m_registry);
        ASSERT_TRUE(eeRegisterClasses(nullptr));
    }
    void TearDown() override { matSetMaterialLookups(matLOOKUPS()); }

    // A class derived from data under the parent.
    void Derive(const char* name, const char* parent, const std::string& text)
    {
        ASSERT_NE(m_registry.DeriveDesc(name, parent, ParseSet(text, name)), nullptr) << name;
    }
    // An object of the class read from a section of that name.
    dsREF_PTR<eeBASE> Read(const char* className, const char* kind, const std::string& text)
    {
        const dsREF_PTR<dscDESC> desc = m_registry.InitDescByName(className, ParseSet(text, kind), "test", nullptr);
        return dsREF_PTR<eeBASE>(dynamic_cast<eeBASE*>(desc.Get()));
    }

    // The test framework builds a new fixture object for each test, so classes derived in one test
    // are gone in the next.
    BRAND m_registry{"end_effects", true};
};

TEST_F(EeSetTest, TheFourClassesMakeTheirObjects)
{
    // NONE is accepted as a class name and gives a plain object, neither blood nor shared.
    const struct {
        const char* name;
        bool blood;
        bool shared;
    } cases[] = {
        {"ee_base", false, false}, {"NONE", false, false}, {"ee_blood_base", true, false}, {"ee_shared", false, true}};
    for (const auto& c : cases) {
        const dsREF_PTR<eeBASE> object = Read(c.name, "default", "");
        ASSERT_TRUE(object) << c.name;
        EXPECT_EQ(dynamic_cast<eeBLOOD_BASE*>(object.Get()) != nullptr, c.blood) << c.name;
        EXPECT_EQ(dynamic_cast<eeSHARED*>(object.Get()) != nullptr, c.shared) << c.name;
        EXPECT_EQ(object->typeId, dsSTRID("default")) << "the type id is the section's name";
        // Compares the whole flag word, so aligning to the normal is the one option that is on by
        // default.
        EXPECT_EQ(object->flags, uint32_t(eeFLAG_ALIGN_NORMAL)) << c.name;
        EXPECT_TRUE(object->scorchMarks) << "an empty table of its own";
    }
    // A class of the data takes its parent's kind.
    Derive("ee_blood_red", "ee_blood_base", "nameClass = \"fx_blood\"");
    EXPECT_NE(dynamic_cast<eeBLOOD_BASE*>(Read("ee_blood_red", "player", "").Get()), nullptr);
}

TEST_F(EeSetTest, TheEntitiesComeInTwoForms)
{
    const struct {
        const char* what;
        const char* text;
        size_t count;
        const char* first;
        uint8_t fright;
    } cases[] = {
        {"nameClass alone", "nameClass = \"fx_a\"; isAttachToInst = false", 1, "fx_a", 0},
        {"nameClass beside entities wins; frigt_player is not read",
         "nameClass = \"fx_a\"\nentities = { x = { nameClass = \"fx_b\" }; y = { nameClass = \"fx_c\" } }\n"
         "frigt_player = { frightRadius = 3 }",
         1, "fx_a", 0},
        {"entities", "entities = { x = { nameClass = \"fx_b\"; freqAppear = 0.5 }; y = { nameClass = \"fx_c\" } }", 2,
         "fx_b", 0},
        {"entities with a fright", "entities = { x = { nameClass = \"fx_b\" } }\nfrigt_player = { frightRadius = 3 }",
         1, "fx_b", 1},
        {"entities not a section keeps the class's list", "entities = 5\nfreqAppear = 0.5", 1, "fx_class", 0},
        {"no entities keeps the class's list", "freqAppear = 0.5", 1, "fx_class", 0},
    };
    // All the cases read this class, so "fx_class" shows up as the first entity exactly when the
    // section brought no usable list. The counts show that a list in the section replaces the
    // class's list and is not added to it.
    Derive("ee_one", "ee_base", "nameClass = \"fx_class\"");
    for (const auto& c : cases) {
        const dsREF_PTR<eeBASE> object = Read("ee_one", "default", c.text);
        ASSERT_TRUE(object) << c.what;
        ASSERT_EQ(object->entities.size(), c.count) << c.what;
        EXPECT_STREQ(object->entities[0].nameClass.CStr(), c.first) << c.what;
        EXPECT_EQ(object->fright, c.fright) << c.what;
    }
    const dsREF_PTR<eeBASE> keyed =
        Read("ee_base", "default",
             "entities = { x = { nameClass = \"fx_b\"; freqAppear = 0.25; isAttachToChar = true; "
             "randRotY = { value = 90; disp = 10 } } }\nisTestAppear = true\nisAlignNormal = false\nfilterTime = 2");
    ASSERT_TRUE(keyed && keyed->entities.size() == 1);
    const eeENTITY_DESC& entry = keyed->entities[0];
    EXPECT_EQ(entry.freqAppear, 0.25f);
    EXPECT_EQ(entry.isAttachToChar, 1);
    // Not given in the text, so this is the entry's default. isAttachToChar is set beside it and
    // does not turn it off.
    EXPECT_EQ(entry.isAttachToInst, 1);
    EXPECT_EQ(entry.randRotYValue, 90.0f);
    EXPECT_EQ(entry.randRotYDisp, 10.0f);
    // isAlignNormal = false takes away the default flag and isTestAppear adds its own, which
    // leaves exactly one.
    EXPECT_EQ(keyed->flags, uint32_t(eeFLAG_TEST_APPEAR));
    EXPECT_EQ(keyed->filterTime, 2.0f);
}

TEST_F(EeSetTest, TheScorchTableIsTheClassesUnlessTheSectionHasOne)
{
    Derive("ee_marked", "ee_base", "scorch_marks = { a = { material = [\"mtlDEFAULT\"]; scorchmark = \"hole\" } }");
    const dsREF_PTR<eeBASE> shared = Read("ee_marked", "wood", "freqAppear = 0.5");
    // An empty scorch_marks section still counts as having one. The object gets a table without
    // rules, which is how a surface opts out of its class's marks.
    const dsREF_PTR<eeBASE> own = Read("ee_marked", "metal", "scorch_marks = { }");
    const dsREF_PTR<eeBASE> prototype = Read("ee_marked", "stone", "");
    ASSERT_TRUE(shared && own && prototype);
    // The two objects point to one and the same table, so a change made through either would show
    // in both.
    EXPECT_EQ(shared->scorchMarks.Get(), prototype->scorchMarks.Get());
    EXPECT_EQ(shared->scorchMarks->GetRuleCount(), 1);
    EXPECT_NE(own->scorchMarks.Get(), shared->scorchMarks.Get());
    EXPECT_EQ(own->scorchMarks->GetRuleCount(), 0);
}

TEST_F(EeSetTest, SetsFindByKindWithTheirFallbacks)
{
    eeSET set;
    set.Read(ParseSet("default = { type = \"ee_base\" }\nplayer = { type = \"ee_base\" }\n"
                      "wood = { type = \"no_such_class\" }\nmetal = { type = \"EE_BASE\"; freqAppear = 0.1 }\n"
                      "plain = 4"));
    // A later read (a derived dispatcher's) replaces the kinds it repeats.
    set.Read(ParseSet("metal = { type = \"ee_base\"; freqAppear = 0.2 }"));
    // The three are default, player and metal. Wood is left out because its class is unknown, and
    // so a search for it ends at the default object like a search for glass, which was never
    // mentioned.
    EXPECT_EQ(set.Count(), 3) << "the unknown class and the plain value are skipped, a kind repeated replaces";
    eeBASE* const defaultObject = set.Find(dsSTRID("default"));
    eeBASE* const player = set.Find(dsSTRID("player"));
    ASSERT_NE(defaultObject, nullptr);
    ASSERT_NE(player, nullptr);
    const struct {
        const char* kind;
        // player_god falls back to player before default is considered. The kind "none" gives null
        // even though a default exists, so callers have to expect null from a filled set too.
        eeBASE* expected;
    } cases[] = {{"player_god", player}, {"none", nullptr}, {"wood", defaultObject}, {"glass", defaultObject}};
    for (const auto& c : cases)
        EXPECT_EQ(set.Find(dsSTRID(c.kind)), c.expected) << c.kind;
    ASSERT_NE(set.Find(dsSTRID("metal")), nullptr);
    EXPECT_EQ(set.Find(dsSTRID("metal"))->freqAppear, 0.2f);

    eeSET withoutDefault;
    withoutDefault.Read(ParseSet("wood = { type = \"ee_base\" }"));
    // With neither player nor default in the set, the chain of fallbacks ends in null.
    EXPECT_EQ(withoutDefault.Find(dsSTRID("player_god")), nullptr);
    EXPECT_NE(withoutDefault.Find(dsSTRID("wood")), nullptr);
    withoutDefault.Clear();
    EXPECT_TRUE(withoutDefault.IsEmpty());
}

dsSTRID WoodAtEveryHit(const cdtRESULT&) { return dsSTRID("wood"); }
// Metal for the material keyed (1, 2) when no texture is given.
dsSTRID MetalOfKey(const txmTEXTURE* texture, uint32_t high, uint32_t low)
{
    return !texture && high == 1 && low == 2 ? dsSTRID("metal") : dsSTRID("default");
}

TEST_F(EeSetTest, WithoutNodeOrBoneTheMaterialGivesTheKind)
{
    cdtRESULT hit;
    hit.Clear();
    hit.SetPoint(m3dV{1.0f, 0.0f, 0.0f});
    // Checked before any lookup is installed. The kind is then "default", a valid id that a set
    // can be searched with.
    EXPECT_EQ(eeGetEndEffectType(hit), dsSTRID("default")) << "no material database";
    matLOOKUPS lookups;
    lookups.endEffectOfHit = &WoodAtEveryHit;
    matSetMaterialLookups(lookups);
    EXPECT_EQ(eeGetEndEffectType(hit), dsSTRID("wood"));
    eeSET set;
    set.Read(ParseSet("wood = { type = \"ee_base\"; freqAppear = 0.3 }\ndefault = { type = \"ee_base\" }"));
    ASSERT_NE(set.FindForHit(hit), nullptr);
    EXPECT_EQ(set.FindForHit(hit)->freqAppear, 0.3f);

    // The function is added to the same struct, which is then installed again, so the lookup for
    // hits stays in force beside the new one.
    lookups.endEffectOfTexture = &MetalOfKey;
    matSetMaterialLookups(lookups);
    // A second Read adds metal and keeps the wood and default entries read before.
    set.Read(ParseSet("metal = { type = \"ee_base\"; freqAppear = 0.7 }"));
    EXPECT_EQ(set.FindForTexture(nullptr, 1, 2)->freqAppear, 0.7f);
    // The key (1, 3) is unknown to the lookup, which answers "default", so the set returns its
    // default object.
    EXPECT_EQ(set.FindForTexture(nullptr, 1, 3), set.Find(dsSTRID("default")));
}

TEST_F(EeSetTest, TheHitNodesPropertiesComeBeforeTheMaterial)
{
    matLOOKUPS lookups;
    lookups.endEffectOfHit = &WoodAtEveryHit;
    matSetMaterialLookups(lookups);
    objSCENE scene;
    // The material says wood for every hit. An end_effect_type property on the node overrides that
    // with metal, while a game_material property has no say in the kind and leaves wood standing.
    const struct {
        const char* properties;
        const char* kind;
    } cases[] = {{"end_effect_type\ntype\nmetal\n\n", "metal"}, {"game_material\ntype\nstone\n\n", "wood"}};
    for (const auto& c : cases) {
        objTEMPLATE* tpl = scene.AllocTemplate();
        m3dOBJECT* node = m3dOBJECT::Create();
        phystest::FillCube(*node, m3dV{0.0f, 0.0f, 0.0f});
        node->properties = dsSTRING(c.properties);
        tpl->AdoptRoot(node);
        objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
        ASSERT_NE(instance, nullptr);
        cdtRESULT hit;
        hit.Clear();
        hit.instance = instance;
        // Index 0 picks the root node of the template, which carries the properties.
        hit.index = 0;
        hit.face = 0;
        hit.flags = cdtHIT | cdtKIND_FACE;
        // Makes sure the hit leads to an object. If it did not, the second case would still give
        // wood, without the properties having been looked at.
        ASSERT_NE(hit.GetObject(), nullptr);
        EXPECT_EQ(eeGetEndEffectType(hit), dsSTRID(c.kind)) << c.properties;
    }
}

TEST(EeBoneRegistry, BonesOfTheRecord)
{
    eeBONE_REGISTRY& bones = eeBONE_REGISTRY::Get();
    // SPINE has no ee value and gets the kind "default". The plain value version is not a section
    // and is skipped, so its search gives an invalid id, which tells an unlisted bone from one
    // without a kind.
    bones.Read(ParseSet("HEAD { ee = \"helmet\" }\nSPINE {}\nversion = 2"));
    EXPECT_EQ(bones.Count(), 2);
    EXPECT_EQ(bones.Find(dsSTRID("HEAD")), dsSTRID("helmet"));
    EXPECT_EQ(bones.Find(dsSTRID("SPINE")), dsSTRID("default"));
    EXPECT_FALSE(bones.Find(dsSTRID("version")).IsValid());
    // The registry is a single global object, so its bones are removed for the tests that follow.
    bones.Clear();
}

TEST(EeBoneRegistry, OnlyAPrimitiveHitNamesABone)
{
    // The four rows are a primitive marked as local, a primitive that is also a face, a face
    // alone, and a primitive without the hit flag. None of them gives a valid kind.
    const struct {
        uint32_t flags;
    } cases[] = {{cdtHIT | cdtKIND_PRIMITIVE | cdtKIND_PRIM_LOCAL},
                 {cdtHIT | cdtKIND_PRIMITIVE | cdtKIND_FACE},
                 {cdtHIT | cdtKIND_FACE},
                 {cdtKIND_PRIMITIVE}};
    for (const auto& c : cases) {
        cdtRESULT hit;
        hit.Clear();
        hit.flags = c.flags;
        EXPECT_FALSE(eeGetBoneEndEffectType(hit).IsValid()) << std::hex << c.flags;
    }
}

TEST(EeBoneRegistry, AMissingRecordLeavesTheTableEmpty)
{
    tvxtest::MEMORY_FILES files;
    psLoaderCreate();
    psLOADER::Get()->SetIncludePreprocessor(&files);
    // Puts a bone in the table first, so that the count of 0 after loading shows that the old
    // entries were removed and not merely that nothing was added.
    eeBONE_REGISTRY::Get().Read(ParseSet("HEAD {}"));
    // Loading reports success although the file does not exist, and does so again for the broken
    // text further down. A true result therefore does not mean that there are any bones.
    ASSERT_TRUE(eeLoadBoneRegistry());
    EXPECT_EQ(eeBONE_REGISTRY::Get().Count(), 0);
    files.files["bones_ee_types.ps"] = "NECK { ee = \"flesh\" }\n";
    ASSERT_TRUE(eeLoadBoneRegistry());
    EXPECT_EQ(eeBONE_REGISTRY::Get().Find(dsSTRID("NECK")), dsSTRID("flesh"));
    // The text breaks off in the middle of a value. NECK from the previous load must not survive,
    // so the table is emptied here as well.
    files.files["bones_ee_types.ps"] = "NECK { ee = ";
    ASSERT_TRUE(eeLoadBoneRegistry());
    EXPECT_EQ(eeBONE_REGISTRY::Get().Count(), 0) << "an unreadable record: no bones";
    // The loader is global and files is local to this test, so the loader lets go of it before it
    // is destroyed.
    psLOADER::Get()->SetIncludePreprocessor(nullptr);
    eeBONE_REGISTRY::Get().Clear();
}

}   // namespace
