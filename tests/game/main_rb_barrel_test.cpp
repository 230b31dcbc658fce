// The game's barrel "main_rb_barrel": which damage types leave a hit effect
// and which still get the breakable's handling, the script's "isActed",
// the switch of the effect class at a gravity of 1e-6, hits after death,
// the effects' removal at death, and classes that cannot be made; the
// plain prop "main_rb_sd".
#include "game/fx/main_rb_barrel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/damage/dmg_damage.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_system.h"
#include "game/fx/main_rb_sd.h"
#include "game/gravity/grav_body.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// Strikes a barrel with different damage types and looks at two results: the effect entity left at
// the hit point and the health of the struck piece. The fixture builds a barrel with one body, two
// effect classes and the damage types. A test that hits the barrel calls MakeBarrel first, since
// it creates the property and holds the physics, and BindScript needs the description it leaves
// behind. Hit then builds the damage that TakeDamage turns into an effect, a reaction, both or
// neither.
class MainRbBarrel : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(entRegisterCreation());
        gravity_test::RegisterGravityProperty();
        // A failed ASSERT inside a helper returns only from that helper, so SetUp has to check for
        // it before going on.
        ASSERT_FALSE(HasFatalFailure());
        dmgREGISTRY& types = dmgREGISTRY::Get();
        types.Clear();
        types.AddType("default");
        m_bullet = types.AddType("bullet");
        for (const char* name : {"grap_wave", "kinetic", "melee", "hit_burst"})
            m_excluded.push_back(types.AddType(name));
        // The parent has to be registered first. This type is on no list by name and counts as
        // excluded only through "melee".
        m_derived = types.AddChildType("melee_kick", types.FindType("melee"));
        ASSERT_TRUE(droRegisterRbProps());
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("barrel_hit_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("barrel_hit_tpl", "", psSECTION(), model);
        // Both classes use the same template, so the class name is the only thing that tells which
        // effect was chosen.
        Derive("t_hit", "entity", "nameTpl = \"barrel_hit_tpl\"");
        Derive("t_hit_grav", "entity", "nameTpl = \"barrel_hit_tpl\"");

        m_barrel = Make("entity", "barrel");
        ASSERT_NE(m_barrel, nullptr);
        objINSTANCE* instance = m_barrel->GetInstance();
        auto* set = new physBODY_SET(instance, physRB_PARAMS{});
        m_node = std::make_unique<m3dOBJECT>();
        m_node->SetName("staves");
        m_piece = new physBODY(instance);
        // The link to the node connects a hit to this piece: Hit names the node as its hit object,
        // and the piece's health is then what changes.
        m_piece->GetLink().SetNode(0, m_node.get());
        set->Add(m_piece);
        physAttachBodySet(instance, set);
    }
    void TearDown() override
    {
        // This also runs after tests that took no hold or have already released theirs.
        m_physics.Release();
        // The script object is bound to the property, so its reference goes before the property is
        // deleted.
        m_script = sslOBJ_REF();
        // MakeBarrel attaches the property without putting it into the entity's container, so the
        // fixture has to delete it.
        delete m_property;
        // The body set hangs on the barrel's instance and must come off while that instance still
        // exists.
        physAttachBodySet(m_barrel->GetInstance(), nullptr);
        delete m_barrel;
        lvlTEMPLATE_LIBRARY::Get().Clear();
        dmgREGISTRY::Get().Clear();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    // The barrel's property with the two class names, inside the physics
    // step (its hits apply at once).
    void MakeBarrel(const char* hit, const char* hitGravity)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(droMAIN_RB_BARREL_CLASS);
        ASSERT_NE(entry, nullptr);
        propGetBrand()->ParseDescTree(entry);
        // Works on a copy, because the prototype belongs to the registered class and changes to it
        // would reach later tests. The entry has to be parsed before its prototype is used.
        m_desc = new droMAIN_RB_BARREL_DESC(*dynamic_cast<droMAIN_RB_BARREL_DESC*>(entry->prototype.Get()));
        EXPECT_TRUE(m_desc->nameSfxHit.IsEmpty()) << "empty by default";
        m_desc->baseHealth = 100.0f;
        m_desc->nameSfxHit = dsSTRING(hit);
        m_desc->nameSfxHitGravity = dsSTRING(hitGravity);
        m_property = dynamic_cast<droMAIN_RB_BARREL*>(propCreateObject(entry));
        ASSERT_NE(m_property, nullptr);
        m_property->SetDesc(m_desc.Get());
        m_property->Attach(m_barrel, propCREATE_CONTEXT{});
        ASSERT_TRUE(m_property->Init());
        m_physics.Hold();
    }
    void BindScript(const char* text)
    {
        // The script text is parsed into a class derived from the property's own one, and the
        // object gets the property as its native side. The property must therefore exist, so
        // MakeBarrel comes first.
        ASSERT_TRUE(m_desc->BuildClass(false, false));
        const sslCLASS_REF klass = sys->CreateClass(m_desc->GetClass());
        ASSERT_TRUE(klass.ParseScript(text, "test").IsOk());
        m_script = sys->CreateObject(klass, "barrel", m_property);
        m_property->SetSslObj(m_script);
    }
    dmgDAMAGE Hit(const dmgTYPE* type, float amount = 10.0f) const
    {
        dmgDAMAGE damage(type, amount);
        damage.params.SetHitObject(m_node.get());
        damage.params.CopyPoint({1.0f, 2.0f, 3.0f});
        damage.params.direction = {1.0f, 0.0f, 0.0f};
        damage.params.isDirectHit = true;
        return damage;
    }
    // The breakable's handling reached the piece: it has a health now.
    bool Reacted() const { return m_property->GetPieceHealth(m_piece) >= 0.0f; }
    static std::string ClassOf(const entENTITY* entity)
    {
        return entity && entity->GetDesc() && entity->GetDesc()->GetEntry() ? entity->GetDesc()->GetEntry()->name.CStr()
                                                                            : "";
    }
    // Counts the references kept, including those whose entity is gone; for such a one Effect
    // returns null.
    int Effects() const { return m_property->GetHitEffects().Count(); }
    entENTITY* Effect(int i) const { return m_property->GetHitEffects()[i].Get(); }

    physSYSTEM m_physics;
    const dmgTYPE* m_bullet = nullptr;
    const dmgTYPE* m_derived = nullptr;
    std::vector<const dmgTYPE*> m_excluded;
    entENTITY* m_barrel = nullptr;
    std::unique_ptr<m3dOBJECT> m_node;
    physBODY* m_piece = nullptr;
    dsREF_PTR<droMAIN_RB_BARREL_DESC> m_desc;
    droMAIN_RB_BARREL* m_property = nullptr;
    sslOBJ_REF m_script;
};

TEST_F(MainRbBarrel, ExcludedTypesLeaveNoEffectButStillGetTheReaction)
{
    struct CASE {
        const char* name;
        bool effect;
    };
    const CASE cases[] = {{"bullet", true}, {"grap_wave", false}, {"kinetic", false},
                          {"melee", false}, {"hit_burst", false}, {"melee_kick", false}};
    MakeBarrel("t_hit", "t_hit_grav");
    // A running total: "bullet" raises it to 1 and the excluded types must leave it there.
    int expected = 0;
    for (const CASE& c : cases) {
        const dmgTYPE* type = dmgREGISTRY::Get().FindType(c.name);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(droMAIN_RB_BARREL::IsEffectlessType(Hit(type)), !c.effect) << c.name;
        // Before the first hit the piece has no health and the answer is negative, so the first
        // hit raises the number and later ones lower it. That is why the check below asks for a
        // change and not for a decrease.
        const float before = m_property->GetPieceHealth(m_piece);
        m_property->TakeDamage(Hit(type));
        expected += c.effect ? 1 : 0;
        EXPECT_EQ(Effects(), expected) << c.name;
        EXPECT_TRUE(Reacted()) << c.name;
        EXPECT_NE(m_property->GetPieceHealth(m_piece), before) << c.name << " took its share";
    }
    // The effect sits 0.01 off the hit point and follows the hit node.
    entENTITY* effect = Effect(0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(ClassOf(effect), "t_hit") << "no gravity property";
    m3dV at;
    effect->GetInstance()->GetPos(at);
    EXPECT_NEAR((at - m3dV{1.0f, 2.0f, 3.0f}).Length(), droBARREL_HIT_OFFSET, 1e-4f);
}

TEST_F(MainRbBarrel, AScriptWithoutIsActedShowsTheEffects)
{
    MakeBarrel("t_hit", "t_hit_grav");
    // The script is bound but declares a different variable, so the lookup of "isActed" finds
    // nothing and has to count as false.
    BindScript("var other : int\n");
    m_property->TakeDamage(Hit(m_bullet));
    EXPECT_FALSE(m_property->IsActed());
    EXPECT_EQ(Effects(), 1);
}

TEST_F(MainRbBarrel, IsActedTrueShowsNoEffectsButTheReaction)
{
    MakeBarrel("t_hit", "t_hit_grav");
    // A declared bool starts as false, so the first hit still shows its effect.
    BindScript("var isActed : bool\n");
    m_property->TakeDamage(Hit(m_bullet));
    EXPECT_EQ(Effects(), 1) << "false: shown";
    dsDATA yes;
    yes.SetBool(true);
    ASSERT_TRUE(m_script.SetVarByName(dsSTRID("isActed"), yes).IsOk());
    EXPECT_TRUE(m_property->IsActed());
    const float health = m_property->GetPieceHealth(m_piece);
    m_property->TakeDamage(Hit(m_bullet));
    EXPECT_EQ(Effects(), 1) << "acted: none";
    EXPECT_LT(m_property->GetPieceHealth(m_piece), health) << "the reaction still runs";
}

TEST_F(MainRbBarrel, TheGravityClassStartsAtOneMillionth)
{
    // The gravity property comes with the barrel (its lookup is cached).
    propGRAVITY* gravity = gravity_test::AddGravity(m_barrel, {0.0f, 0.0f});
    ASSERT_NE(gravity, nullptr);
    MakeBarrel("t_hit", "t_hit_grav");
    EXPECT_STREQ(m_property->HitEffectClass().CStr(), "t_hit") << "weightless";
    // At 0.9e-6 the body is still weightless and at exactly 1e-6 it is not, so the limit itself
    // belongs to the gravity class. The first body stays at zero, which shows that one body is
    // enough. The values are read at each call; the answer changes without a new Init.
    gravity->GetBodies()[1].body->SetGravity({0.0f, -0.0000009f, 0.0f});
    EXPECT_STREQ(m_property->HitEffectClass().CStr(), "t_hit");
    gravity->GetBodies()[1].body->SetGravity({0.0f, -0.000001f, 0.0f});
    EXPECT_STREQ(m_property->HitEffectClass().CStr(), "t_hit_grav") << "one body under gravity";
    m_property->TakeDamage(Hit(m_bullet));
    ASSERT_EQ(Effects(), 1);
    EXPECT_EQ(ClassOf(Effect(0)), "t_hit_grav");
}

TEST_F(MainRbBarrel, DeathRemovesTheEffectsStillThereAndLaterHitsDoNothing)
{
    MakeBarrel("t_hit", "t_hit_grav");
    // Three hits of 1 against a base health of 100 keep the barrel alive, so the death below comes
    // from Die alone.
    for (int i = 0; i < 3; ++i)
        m_property->TakeDamage(Hit(m_bullet, 1.0f));
    ASSERT_EQ(Effects(), 3);
    // Plain pointers, kept to inspect the entities after death. Purge frees made[1], so that one
    // must not be dereferenced afterwards.
    std::vector<entENTITY*> made{Effect(0), Effect(1), Effect(2)};
    // One goes on its own first.
    iaMANAGER::Get().RemoveObject(made[1], nullptr);
    iaMANAGER::Get().Purge();
    EXPECT_EQ(Effect(1), nullptr);

    m_property->Die();
    EXPECT_TRUE(m_property->IsDead());
    // Die only starts the removal, and no Purge follows it here, so the entity can still be read.
    // Any of the three stages of termination counts.
    EXPECT_TRUE(made[0]->GetFlags() & (iaFLAG_TERM_QUEUED | iaFLAG_TERMINATING | iaFLAG_DEAD));
    EXPECT_TRUE(made[2]->GetFlags() & (iaFLAG_TERM_QUEUED | iaFLAG_TERMINATING | iaFLAG_DEAD));
    EXPECT_EQ(Effects(), 3) << "the references stay";

    const float health = m_property->GetPieceHealth(m_piece);
    m_property->TakeDamage(Hit(m_bullet, 5.0f));
    EXPECT_EQ(Effects(), 3);
    EXPECT_EQ(m_property->GetPieceHealth(m_piece), health) << "no reaction after death";
}

TEST_F(MainRbBarrel, AClassThatCannotBeMadeDropsTheHitButNotAnExcludedOne)
{
    // An empty name and a name that no class has fail in the same way: the hit is dropped before
    // the breakable sees it.
    for (const char* name : {"", "t_nobody_registered"}) {
        SCOPED_TRACE(name);
        MakeBarrel(name, name);
        m_property->TakeDamage(Hit(m_bullet));
        EXPECT_EQ(Effects(), 0);
        EXPECT_FALSE(Reacted()) << "no reaction either";
        m_property->TakeDamage(Hit(m_excluded[0]));
        EXPECT_TRUE(Reacted()) << "an excluded type needs no effect";
        // Ends the hold taken by this pass's MakeBarrel. The pointer is cleared because TearDown
        // would otherwise delete the property a second time.
        m_physics.Release();
        delete m_property;
        m_property = nullptr;
    }
}

TEST_F(MainRbBarrel, TheDescriptionReadsBothNames)
{
    BRAND_ENTRY* entry = propGetBrand()->FindDesc(droMAIN_RB_BARREL_CLASS);
    ASSERT_NE(entry, nullptr);
    droMAIN_RB_BARREL_DESC desc;
    desc.ReadParams(Section("name_sfx_hit = \"a\"\nname_sfx_hit_gravity = \"b\"\nhp = 5"), "test");
    EXPECT_STREQ(desc.nameSfxHit.CStr(), "a");
    EXPECT_STREQ(desc.nameSfxHitGravity.CStr(), "b");
    // A second read into the same description, without the name keys, so the values of the first
    // read have to survive.
    desc.ReadParams(Section("isIgnoreSelfDamage = false"), "test");
    EXPECT_STREQ(desc.nameSfxHit.CStr(), "a") << "a missing key keeps its value";
    EXPECT_FALSE(desc.isIgnoreSelfDamage);
    EXPECT_TRUE(droRegisterRbProps()) << "a second registration changes nothing";
}

TEST_F(MainRbBarrel, ThePlainPropHasItsOwnNameAndChangesNothing)
{
    ASSERT_TRUE(droRegisterRbPropsSd());
    BRAND_ENTRY* entry = propGetBrand()->FindDesc(droMAIN_RB_SD_CLASS);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(propGetBrand()->FindDesc("main_rb"), nullptr);
    propGetBrand()->ParseDescTree(entry);
    auto* desc = dynamic_cast<droMAIN_RB_SD_DESC*>(entry->prototype.Get());
    ASSERT_NE(desc, nullptr);
    EXPECT_FLOAT_EQ(desc->impMaxImpact, 2000000.0f);
    std::unique_ptr<propBASE> property(propCreateObject(entry));
    auto* plain = dynamic_cast<droMAIN_RB_SD*>(property.get());
    ASSERT_NE(plain, nullptr);
    // As in MakeBarrel, a copy takes the changed health so that the shared prototype keeps its
    // own.
    dsREF_PTR<droMAIN_RB_SD_DESC> own(new droMAIN_RB_SD_DESC(*desc));
    own->baseHealth = 50.0f;
    plain->SetDesc(own.Get());
    plain->Attach(m_barrel, propCREATE_CONTEXT{});
    ASSERT_TRUE(plain->Init());
    // If the hit were taken off the overall health, 30 would be left.
    plain->ApplyDamage(dmgSIMPLE_DAMAGE(Hit(m_bullet, 20.0f)));
    EXPECT_FLOAT_EQ(plain->GetHealthAbs(), 50.0f);
}

}   // namespace
