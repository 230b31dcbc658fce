// The breakable physics object "main_rb_hkx": hits that change nothing,
// a piece's health and its break on the third hit, a hit naming no piece,
// the object's own shots, the reach of "radiusIgnoreExplosiveDmg", hits
// that arrive outside the physics step and an operation whose property is
// gone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/attack/prop_rb_hkx.h"
#include "engine/damage/dmg_damage.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class PropRbHkx : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        m_bullet = dmgREGISTRY::Get().AddType("bullet");
        m_wave = dmgREGISTRY::Get().AddType("hit_wave");
        m_blast = dmgREGISTRY::Get().AddType("explosion", true);
        ASSERT_TRUE(atkRegisterRbHkxProperty());
        m_entity = Make("entity", "crate");
        ASSERT_NE(m_entity, nullptr);
        objINSTANCE* instance = m_entity->GetInstance();
        auto* set = new physBODY_SET(instance, physRB_PARAMS{});
        for (int i = 0; i < 2; ++i) {
            m_nodes.push_back(std::make_unique<m3dOBJECT>());
            auto* piece = new physBODY(instance);
            piece->GetLink().SetNode(0, m_nodes.back().get());
            set->Add(piece);
            m_pieces.push_back(piece);
        }
        physAttachBodySet(instance, set);
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("main_rb_hkx");
        ASSERT_NE(entry, nullptr);
        propGetBrand()->ParseDescTree(entry);
        m_desc = new propRB_HKX_DESC(*dynamic_cast<propRB_HKX_DESC*>(entry->prototype.Get()));
        m_property = dynamic_cast<propRB_HKX*>(propCreateObject(entry));
        ASSERT_NE(m_property, nullptr);
        m_property->SetDesc(m_desc.Get());
        m_property->Attach(m_entity, propCREATE_CONTEXT{});
        ASSERT_TRUE(m_property->Init());
        // Inside the physics step unless a test leaves it.
        m_physics.Hold();
    }
    void TearDown() override
    {
        m_physics.Release();
        delete m_property;
        physAttachBodySet(m_entity->GetInstance(), nullptr);
        delete m_entity;
        dmgREGISTRY::Get().Clear();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    // A point hit of the amount on piece i (none for -1).
    dmgDAMAGE Hit(float amount, int piece, const dmgTYPE* type = nullptr)
    {
        dmgDAMAGE damage(type ? type : m_bullet, amount);
        damage.hitObject = piece >= 0 ? m_nodes[size_t(piece)].get() : nullptr;
        damage.direction = {1.0f, 0.0f, 0.0f};
        damage.isDirectHit = 1;
        return damage;
    }
    bool Released(int piece) const { return (m_pieces[size_t(piece)]->GetFlags() & physBODY_RELEASED) != 0; }

    physSYSTEM m_physics;
    const dmgTYPE* m_bullet = nullptr;
    const dmgTYPE* m_wave = nullptr;
    const dmgTYPE* m_blast = nullptr;
    entENTITY* m_entity = nullptr;
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
    std::vector<physBODY*> m_pieces;
    dsREF_PTR<propRB_HKX_DESC> m_desc;
    propRB_HKX* m_property = nullptr;
};

TEST_F(PropRbHkx, APieceLosesHealthTwiceAndBreaksLooseAtTheThirdHit)
{
    m_property->ApplyHit(Hit(40.0f, 1));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 60.0f);
    EXPECT_FALSE(Released(1));
    m_property->ApplyHit(Hit(40.0f, 1));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 20.0f);
    EXPECT_FALSE(Released(1));
    m_property->ApplyHit(Hit(40.0f, 1));
    EXPECT_TRUE(Released(1));
    // The other piece was never hit; the fireable took every hit.
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), -1.0f);
    EXPECT_FALSE(Released(0));
    EXPECT_FLOAT_EQ(m_property->GetHealth(), 0.0f);
}

TEST_F(PropRbHkx, HitsThatChangeNothing)
{
    dmgDAMAGE own = Hit(40.0f, 0);
    own.shooter.Set(m_entity);
    m3dOBJECT stranger;
    dmgDAMAGE elsewhere = Hit(40.0f, -1);
    elsewhere.hitObject = &stranger;
    struct CASE {
        const char* what;
        const dmgDAMAGE* damage;
    };
    const dmgDAMAGE wave = Hit(40.0f, 0, m_wave);
    // A type the description gives no damage strength.
    m_desc->damageStrength.Set("soft", 0.0f);
    const dmgDAMAGE none = Hit(40.0f, 0, dmgREGISTRY::Get().AddType("soft"));
    const CASE cases[] = {
        {"a hit wave", &wave},
        {"the object's own shot", &own},
        {"no strength", &none},
        {"an object that is no piece", &elsewhere},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_property->ApplyHit(*c.damage);
        EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), -1.0f);
        EXPECT_FLOAT_EQ(m_property->GetHealth(), 100.0f);
    }
    // While invulnerable to physics as well.
    m_property->SetInvulnerablePhys(true);
    m_property->ApplyHit(Hit(40.0f, 0));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), -1.0f);
    m_property->SetInvulnerablePhys(false);
    m_property->ApplyHit(Hit(40.0f, 0));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 60.0f);
}

TEST_F(PropRbHkx, AHitNamingNoObjectGoesToTheFireable)
{
    m_property->ApplyHit(Hit(30.0f, -1));
    EXPECT_FLOAT_EQ(m_property->GetHealth(), 70.0f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), -1.0f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), -1.0f);
}

TEST_F(PropRbHkx, AnExplosionFartherThanTheIgnoreRadiusFromTheBoundsIsIgnored)
{
    m3dBOX bounds;
    physGetBodySet(m_entity->GetInstance())->GetBounds(bounds);

    for (const float reach : {2.0f, -1.0f}) {
        SCOPED_TRACE(reach);
        m_desc->radiusIgnoreExplosiveDmg = reach;
        dmgDAMAGE blast = Hit(10.0f, 0, m_blast);
        blast.isDirectHit = 0;
        blast.radius = 50.0f;
        blast.hitPoint = {bounds.max.x + 3.0f, (bounds.min.y + bounds.max.y) * 0.5f,
                          (bounds.min.z + bounds.max.z) * 0.5f};
        m_property->ApplyHit(blast);
        // Every piece within the blast's radius loses health.
        EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), reach < 0.0f ? 90.0f : -1.0f);
        EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), reach < 0.0f ? 90.0f : -1.0f);
    }
}

TEST_F(PropRbHkx, AnExplosionReachesThePiecesInItsRadiusOrReleasesThemAll)
{
    dmgDAMAGE blast = Hit(10.0f, 1, m_blast);
    blast.radius = 5.0f;
    blast.hitPoint = {1.0f, 0.0f, 0.0f};
    // A direct hit: the piece it names takes it for the fireable too.
    m_property->ApplyHit(blast);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 90.0f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 90.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealth(), 90.0f);
    // Out of reach: nothing.
    blast.hitPoint = {10.0f, 0.0f, 0.0f};
    m_property->ApplyHit(blast);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 90.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealth(), 90.0f);
    // With removeAllBodiesOnExpl every piece is released at once.
    m_desc->removeAllBodiesOnExpl = true;
    m_property->ApplyHit(blast);
    EXPECT_TRUE(Released(0));
    EXPECT_TRUE(Released(1));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 90.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealth(), 80.0f);
}

TEST_F(PropRbHkx, AHitOutsideTheStepIsAppliedInTheNextOne)
{
    m_physics.Release();
    m_property->ApplyHit(Hit(40.0f, 0));
    m_property->TakeDamage(Hit(40.0f, 1));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), -1.0f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), -1.0f);
    m_physics.PostStep(0.016f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 60.0f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 60.0f);

    // A queued hit whose property is gone does nothing.
    m_property->TakeDamage(Hit(40.0f, 0));
    delete m_property;
    m_property = nullptr;
    m_physics.PostStep(0.016f);
    EXPECT_FALSE(Released(0));
    m_physics.Hold();
}

}   // namespace
