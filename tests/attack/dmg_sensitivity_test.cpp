// Damage and impulse sensitivity tables: their section format, the entry a
// hit takes (kind, the type's ancestors, the default), the part node of the
// hit object or of the hit bone, the bone nodes of the bone registry's
// bones, and the descriptions' shared tables copied before they change.
#include <gtest/gtest.h>

#include <string>

#include "engine/attack/dmg_sensitivity.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_damage.h"
#include "engine/fx/ee_bone_registry.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/support/bone_model.h"

namespace {

class DmgSensitivity : public ::testing::Test {
protected:
    void SetUp() override
    {
        dmgREGISTRY& registry = dmgREGISTRY::Get();
        registry.Clear();
        registry.AddType("base");
        m_default = registry.AddChildType("default", registry.FindType("base"));
        m_bullet = registry.AddChildType("bullet", m_default);
        m_pistol = registry.AddChildType("pistol", m_bullet);
        m_fire = registry.AddChildType("fire", m_default);
    }
    void TearDown() override { dmgREGISTRY::Get().Clear(); }

    psSECTION Section(const char* text) { return m_loader.ParseText(dsSTRING(text), "x", "", "mem"); }
    dmgSENSITIVITY_TABLE Table(const char* text)
    {
        dmgSENSITIVITY_TABLE table("dmg_sensitivity");
        table.Read(Section(text));
        return table;
    }

    psLOADER m_loader;
    const dmgTYPE* m_default = nullptr;
    const dmgTYPE* m_bullet = nullptr;
    const dmgTYPE* m_pistol = nullptr;
    const dmgTYPE* m_fire = nullptr;
};

TEST_F(DmgSensitivity, AnEntryCountsItsTypeItsDescendantsAndItsKindsAndAllTheRest)
{
    const dmgSENSITIVITY_TABLE table = Table("dmg_sensitivity {\n"
                                             "  all = [0, 0]\n"
                                             "  bullet = [0, 1.5]\n"
                                             "  fire_splash = [0, 3]\n"
                                             "  pistol_direct = [10, 2]\n"
                                             "  unknown = [0, 9]\n"
                                             "  default = [0, 1, 2]\n"
                                             "}\n");
    const dmgDAMAGE hit;
    struct CASE {
        const dmgTYPE* type;
        bool direct;
        float amount;
        float counted;
    };
    const CASE cases[] = {
        {m_bullet, true, 10.0f, 15.0f},   // both kinds
        {m_bullet, false, 10.0f, 15.0f},
        {m_pistol, false, 10.0f, 15.0f},   // the parent's entry: no splash entry of its own
        {m_pistol, true, 20.0f, 40.0f},    // its own direct entry
        {m_pistol, true, 5.0f, 0.0f},      // below its threshold
        {m_fire, false, 10.0f, 30.0f},     // splash only
        {m_fire, true, 10.0f, 0.0f},       // a direct hit takes "all"
        {m_default, true, 10.0f, 0.0f},    // three elements: ignored, "all"
        {nullptr, true, 10.0f, 0.0f},      // no type: the default entry
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.type ? c.type->GetName().CStr() : "none") << " " << c.direct << " " << c.amount);
        EXPECT_FLOAT_EQ(table.GetSensitivity(hit, c.type, c.direct, c.amount), c.counted);
    }
    EXPECT_TRUE(table.IsSensitive(hit, m_bullet, false));
    EXPECT_FALSE(table.IsSensitive(hit, m_default, false));
}

TEST_F(DmgSensitivity, WithoutADefaultATypeFallsBackOnItsOwnEntryAndNothingCountsBelowZero)
{
    const dmgSENSITIVITY_TABLE table = Table("dmg_sensitivity { fire = [0, -2] }");
    const dmgDAMAGE hit;
    EXPECT_FLOAT_EQ(table.GetSensitivity(hit, m_bullet, true, 7.0f), 7.0f);   // the type's own [0, 1]
    EXPECT_FLOAT_EQ(table.GetSensitivity(hit, m_fire, true, 7.0f), 0.0f);     // never negative
    EXPECT_FALSE(table.IsSensitive(hit, m_fire, true));
}

TEST_F(DmgSensitivity, TheHitObjectOrItsNearestNamedAncestorPicksThePart)
{
    const dmgSENSITIVITY_TABLE table = Table("dmg_sensitivity {\n"
                                             "  root {\n all = [0, 1]\n bullet = [0, 2]\n }\n"
                                             "  Body { fire = [0, 5] }\n"
                                             "  head {\n parent = \"Body\"\n bullet_direct = [0, 4]\n }\n"
                                             "}\n");
    m3dOBJECT* body = m3dOBJECT::Create();
    body->SetName("body");
    m3dOBJECT* head = m3dOBJECT::Create();
    head->SetName("HEAD");
    m3dOBJECT* eye = m3dOBJECT::Create();
    eye->SetName("eye");
    m3dOBJECT::LinkToParent(head, body);
    m3dOBJECT::LinkToParent(eye, head);
    struct CASE {
        const m3dOBJECT* object;
        const dmgTYPE* type;
        bool direct;
        float counted;   // of 10
    };
    const CASE cases[] = {
        {nullptr, m_bullet, true, 20.0f},                                  // the root
        {body, m_bullet, true, 20.0f},                                     // the root's entries inherited
        {body, m_fire, true, 50.0f},      {head, m_bullet, true, 40.0f},   // its own direct entry, letter case ignored
        {head, m_bullet, false, 20.0f},                                    // the root's entry for splash hits
        {head, m_fire, true, 50.0f},                                       // from its parent part
        {eye, m_fire, false, 50.0f},                                       // the nearest named ancestor: head
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.object ? c.object->GetName() : "none") << " "
                                          << c.type->GetName().CStr() << " " << c.direct);
        dmgDAMAGE hit;
        hit.params.SetHitObject(c.object);
        EXPECT_FLOAT_EQ(table.GetSensitivity(hit, c.type, c.direct, 10.0f), c.counted);
    }
    // An object given picks the part over the hit's own.
    dmgDAMAGE onBody;
    onBody.params.SetHitObject(body);
    EXPECT_FLOAT_EQ(table.GetSensitivity(onBody, m_bullet, true, 10.0f, head), 40.0f);
    m3dOBJECT::DeleteTree(body);
}

TEST_F(DmgSensitivity, ABoneHitTakesThePartOfItsBoneOrTheNearestNamedBoneAbove)
{
    const dmgSENSITIVITY_TABLE table =
        Table("dmg_sensitivity {\n root { all = [0, 1] }\n neck { fire = [0, 3] }\n spine { fire = [0, 2] }\n}\n");
    // The model: spine > neck > jaw; capsules on the jaw (0), the spine (1)
    // and on "ring", a node outside the bones' chain (2).
    bonetest::BONE_MODEL model({"jaw", "spine", "ring"}, "ring");
    ASSERT_NE(model.instance, nullptr);
    m3dOBJECT* neck = model.neck;
    EXPECT_FLOAT_EQ(table.GetSensitivity(model.Hit(0), m_fire, true, 10.0f), 30.0f);   // jaw: the neck above
    EXPECT_FLOAT_EQ(table.GetSensitivity(model.Hit(1), m_fire, true, 10.0f), 20.0f);   // its own bone
    EXPECT_FLOAT_EQ(table.GetSensitivity(model.Hit(2), m_fire, true, 10.0f), 20.0f);   // ring: the spine above
    // The bone decides over an object given.
    EXPECT_FLOAT_EQ(table.GetSensitivity(model.Hit(1), m_fire, true, 10.0f, neck), 20.0f);
    // A capsule the list lacks, or an instance without a skeleton: the root.
    EXPECT_FLOAT_EQ(table.GetSensitivity(model.Hit(7), m_fire, true, 10.0f), 10.0f);
    model.instance->SetSkeleton(nullptr);
    EXPECT_FLOAT_EQ(table.GetSensitivity(model.Hit(0), m_fire, true, 10.0f, neck), 10.0f);
}

TEST_F(DmgSensitivity, ABoneNodeAnswersForItsBoneUnderTheNearestNamedPart)
{
    // "jaw" and "neck" are bones of the registry, "ring" is not.
    eeBONE_REGISTRY& bones = eeBONE_REGISTRY::Get();
    bones.Read(Section("jaw { ee = \"flesh\" }\nneck {}\n"));
    const dmgSENSITIVITY_TABLE table = Table("dmg_sensitivity {\n"
                                             "  root {\n all = [0, 1]\n neck { bullet = [0, 7] }\n }\n"
                                             "  spine {\n"
                                             "    fire = [0, 2]\n"
                                             "    jaw { fire_direct = [0, 6] }\n"
                                             "    ring { fire = [0, 9] }\n"
                                             "  }\n"
                                             "}\n");
    bonetest::BONE_MODEL model({"jaw", "spine", "ring", "neck"}, "ring");
    ASSERT_NE(model.instance, nullptr);
    struct CASE {
        int capsule;
        const dmgTYPE* type;
        bool direct;
        float counted;   // of 10
    };
    const CASE cases[] = {
        {0, m_fire, true, 60.0f},     // jaw: no part of its own, the spine's node for the jaw
        {0, m_fire, false, 20.0f},    // its entry is for direct hits: the spine's, which it took
        {0, m_bullet, true, 10.0f},   // the root's default through the spine
        {1, m_fire, true, 20.0f},     // the spine itself
        {2, m_fire, true, 20.0f},     // "ring" is no bone of the registry: its section is ignored
        {3, m_bullet, true, 70.0f},   // neck: the root's bone node, which the spine took
        {3, m_fire, true, 20.0f},     // that node took the spine's entries too
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.capsule << " " << c.type->GetName().CStr() << " " << c.direct);
        EXPECT_FLOAT_EQ(table.GetSensitivity(model.Hit(c.capsule), c.type, c.direct, 10.0f), c.counted);
    }
    ASSERT_NE(table.FindPart(dsSTRID("spine")), nullptr);
    EXPECT_EQ(table.FindPart(dsSTRID("spine"))->children.size(), 2u);   // jaw, and neck from the root
    bones.Clear();
}

TEST_F(DmgSensitivity, TheBoneRegistryKeepsSectionsWithTheirType)
{
    eeBONE_REGISTRY& bones = eeBONE_REGISTRY::Get();
    bones.Read(Section("head { ee = \"flesh_head\" }\nhand {}\nnote = \"x\"\n"));
    EXPECT_EQ(bones.Count(), 2);
    EXPECT_STREQ(bones.Find(dsSTRID("head")).GetStr(), "flesh_head");
    EXPECT_STREQ(bones.Find(dsSTRID("hand")).GetStr(), "default");
    EXPECT_FALSE(bones.Contains(dsSTRID("note")));
    bones.Read(psSECTION());
    EXPECT_EQ(bones.Count(), 0);
}

TEST_F(DmgSensitivity, ADerivedClassSharesItsParentsTablesUntilItReadsItsOwn)
{
    propFIREABLE_DESC parent;
    parent.ReadParams(Section("dmg_sensitivity { bullet = [0, 0.5] }\nimp_sensitivity { all = [0, 2] }\n"), "test");
    const dmgDAMAGE hit(m_bullet, 10.0f);
    EXPECT_FLOAT_EQ(parent.damageStrength.Evaluate(hit, 10.0f), 5.0f);
    EXPECT_FLOAT_EQ(parent.impulseStrength.Evaluate(hit, 10.0f), 20.0f);

    propFIREABLE_DESC same(parent);
    same.ReadParams(Section("hp = 50"), "test");
    EXPECT_EQ(same.damageStrength.Get(), parent.damageStrength.Get());

    propFIREABLE_DESC derived(parent);
    derived.ReadParams(Section("dmg_sensitivity { bullet = [0, 3] }"), "test");
    EXPECT_NE(derived.damageStrength.Get(), parent.damageStrength.Get());
    EXPECT_FLOAT_EQ(derived.damageStrength.Evaluate(hit, 10.0f), 30.0f);
    EXPECT_FLOAT_EQ(parent.damageStrength.Evaluate(hit, 10.0f), 5.0f);   // the parent's table is untouched
    EXPECT_EQ(derived.impulseStrength.Get(), parent.impulseStrength.Get());

    // Without a table every hit counts in full.
    const propFIREABLE_DESC plain;
    EXPECT_EQ(plain.damageStrength.Get(), nullptr);
    EXPECT_FLOAT_EQ(plain.damageStrength.Evaluate(hit, 10.0f), 10.0f);
}

TEST_F(DmgSensitivity, TheRegistryRefusesA256thTypeAndTablesSkipItsName)
{
    dmgREGISTRY& registry = dmgREGISTRY::Get();
    for (int i = registry.GetTypeCount(); i < dmgMAX_TYPES - 1; ++i)
        ASSERT_NE(registry.AddType(("filler_" + std::to_string(i)).c_str()), nullptr) << i;
    const dmgTYPE* last = registry.AddType("late_a");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetIndex(), dmgMAX_TYPES - 1);
    EXPECT_EQ(registry.AddType("late_b"), nullptr);
    EXPECT_EQ(registry.AddChildType("late_child", last), nullptr);
    EXPECT_EQ(registry.GetTypeCount(), dmgMAX_TYPES);
    dmgSENSITIVITY_TABLE table = Table("dmg_sensitivity {\n"
                                       "  all = [0, 1]\n"
                                       "  bullet = [0, 2]\n"
                                       "  late_a = [0, 5]\n"
                                       "  late_b = [0, 9]\n"
                                       "}\n");
    table.SetRootEntry("late_b", 0.0f, 7.0f);
    const dmgDAMAGE hit;
    EXPECT_FLOAT_EQ(table.GetSensitivity(hit, last, true, 10.0f), 50.0f);
    EXPECT_FLOAT_EQ(table.GetSensitivity(hit, m_bullet, true, 10.0f), 20.0f);
    EXPECT_EQ(table.GetRoot().entries.size(), 2u);
}

}   // namespace
