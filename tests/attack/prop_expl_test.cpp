// The explosive on one machine: it goes off once (also when asked again or
// by its health's death), raises its two events, deals its damage list from
// its centre with the instigator as shooter, creates its effects (one per
// classed entry, only on a surface when asked, upright unless aligned,
// named within 63 characters), kills its health and removes its owner
// unless the health keeps it.
#include "engine/attack/prop_expl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/damage/dmg_dispatcher.h"
#include "engine/damage/dmg_type.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Dispatchers are registered by class and named in the keys, so a test has no object to hand its
// vector to. This pointer links them to the running fixture. It is set in SetUp and nulled in
// TearDown, and the recorder drops what arrives while it is null.
std::vector<dspPARAMS>* gBlasts = nullptr;

class BLAST_RECORDER final : public dmgDISPATCHER {
public:
    bool Dispatch(dspPARAMS& params) override
    {
        if (gBlasts)
            gBlasts->push_back(params);
        return true;
    }
};

// What the effect entities were made with: their names and matrices.
struct EFFECT_SEEN {
    std::string name;
    // A copy taken when the effect starts, so it stays readable after the effect entity is gone.
    m3dMATR matrix;
};
std::vector<EFFECT_SEEN>* gEffects = nullptr;

// A property of the effect class that notes its owner when it starts.
class EFFECT_WITNESS final : public propBASE {
public:
    // Reads the name and matrix during the start, so the test sees only what the explosive had set
    // by then. An effect without an instance is not recorded and would be missing from the counts.
    bool Init() override
    {
        auto* entity = dynamic_cast<entENTITY*>(GetOwner());
        if (gEffects && entity && entity->GetInstance()) {
            EFFECT_SEEN seen;
            seen.name = entity->GetName().CStr();
            entity->GetInstance()->GetMatrix(seen.matrix);
            gEffects->push_back(seen);
        }
        return propBASE::Init();
    }
};

// Lives at file scope because GetClassMask returns a reference to it and the registration in SetUp
// uses the same object.
dsCLASS_MASK gWitnessMask;

class WITNESS_DESC final : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return gWitnessMask; }
};

const char* const kBarrelScript = "#ssl_begin\nvar explodes : int\n"
                                  "override OnExplode\n  explodes := explodes + 1\nend\n#ssl_end\n";

class PropExpl : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gBlasts = &m_blasts;
        gEffects = &m_effects;
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        RegisterClass<BLAST_RECORDER>("t_blast_record", "null", &dmgREGISTRY::Get().Dispatchers());
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(explosiveRegister());
        RegisterKindClass<WITNESS_DESC, EFFECT_WITNESS>("t_witness", "prop_base", propGetBrand(), gWitnessMask,
                                                        &propDESC::s_classMask);
        // "t_sfx" names this template by nameTpl. It gives each effect an instance, without which
        // the witness records nothing.
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("t_sfx_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_sfx_tpl", "", psSECTION(), object);
        Derive("t_sfx", "entity", "nameTpl = \"t_sfx_tpl\"\nproperties {\n w { type = \"t_witness\" }\n}\n");
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        // The entities go first, while the templates, damage types and recording vectors they may
        // refer to still exist. The pointers are nulled before the fixture's vectors die.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        dmgREGISTRY::Get().Clear();
        gBlasts = nullptr;
        gEffects = nullptr;
        EntityTest::TearDown();
    }

    // A started barrel whose explosive has the keys and whose health the
    // health keys; its script counts "OnExplode".
    propEXPL* Barrel(const std::string& explosive, const std::string& health = "hp = 10", const char* name = "barrel")
    {
        // The keys are part of the class text, so each barrel needs a class of its own. A test may
        // make several, and m_barrel, Explodes, Health and Removed then refer to the latest one.
        const std::string cls = "t_barrel" + std::to_string(++m_classes);
        Derive(cls.c_str(), "entity",
               "properties {\n boom { type = \"explosive\"\n" + explosive + "\n }\n hp { type = \"main\"\n" + health +
                   "\n }\n}\n" + kBarrelScript);
        m_barrel = StartEntity(cls.c_str(), name);
        EXPECT_NE(m_barrel, nullptr);
        return m_barrel ? dynamic_cast<propEXPL*>(propFindExplosive(m_barrel->GetContainer())) : nullptr;
    }
    int Explodes()
    {
        dsDATA value;
        EXPECT_TRUE(m_barrel->GetSslObj().GetVarByName(dsSTRID("explodes"), value).IsOk());
        return value.AsInt();
    }
    propFIREABLE* Health() { return dynamic_cast<propFIREABLE*>(propFindFireable(m_barrel->GetContainer())); }
    // Removal only marks the entity, so a test can still read the barrel and its health after it
    // has exploded.
    bool Removed() const { return (m_barrel->GetFlags() & iaFLAG_DEAD) != 0; }

    entENTITY* m_barrel = nullptr;
    std::vector<dspPARAMS> m_blasts;
    std::vector<EFFECT_SEEN> m_effects;
    int m_classes = 0;
};

// With no session running, one call goes through both stages at once: the state moves from 0 to
// requested and exploded together, with no message to wait for. Both later calls are refused,
// whether they come through the request or straight to the local explosion with -1 for no
// instigator.
TEST_F(PropExpl, ItExplodesOnceRaisingBothEventsAndKillsItsHealth)
{
    propEXPL* explosive = Barrel("", "hp = 10\nisKeepEntAlive = true");
    ASSERT_NE(explosive, nullptr);
    EXPECT_EQ(explosive->GetState(), 0u);
    // The script's "Explode": the barrel is its own instigator.
    ASSERT_TRUE(m_barrel->GetSslObj().CallFuncByName(dsSTRID("Explode"), nullptr, 0, nullptr).IsOk());
    EXPECT_EQ(explosive->GetState(), propEXPL_REQUESTED | propEXPL_EXPLODED);
    EXPECT_EQ(Explodes(), 1);
    EXPECT_TRUE(m_barrel->GetStateBits().TestByName("EXPLODE"));
    // No "damage": nothing dealt, yet the health dies; "isKeepEntAlive"
    // keeps the owner.
    EXPECT_TRUE(m_blasts.empty());
    EXPECT_TRUE(Health()->IsDead());
    EXPECT_FALSE(Removed());
    // Asked again, directly or by the local path, nothing happens.
    explosive->Explode(nullptr);
    explosive->ExplodeLocal(-1);
    EXPECT_EQ(Explodes(), 1);
}

TEST_F(PropExpl, TheOwnerGoesUnlessItsHealthKeepsIt)
{
    struct CASE {
        const char* health;
        bool removed;
    };
    // The second case leaves out "isKeepEntAlive" and the owner stays, so keeping the entity is
    // the default and removal has to be asked for. The health dies either way.
    for (const CASE& c : {CASE{"hp = 10\nisKeepEntAlive = false", true}, CASE{"hp = 10", false}}) {
        propEXPL* explosive = Barrel("", c.health);
        ASSERT_NE(explosive, nullptr);
        explosive->Explode(nullptr);
        EXPECT_TRUE(Health()->IsDead()) << c.health;
        EXPECT_EQ(Removed(), c.removed) << c.health;
    }
}

// The health's death sets off the explosive, and the explosion in turn kills the health. The count
// of 1 shows that this circle does not start a second explosion, nor does a repeated Die.
TEST_F(PropExpl, ADeathWithExplodeOnDeathExplodesOnce)
{
    propEXPL* explosive = Barrel("", "hp = 10\nisExplodeOnDeath = true");
    ASSERT_NE(explosive, nullptr);
    Health()->Die();
    EXPECT_TRUE(explosive->HasExploded());
    EXPECT_EQ(Explodes(), 1);
    Health()->Die();
    EXPECT_EQ(Explodes(), 1);
}

TEST_F(PropExpl, TheDamageGoesFromTheOwnerWithTheInstigatorAsShooterAndTheWeaponType)
{
    propEXPL* explosive = Barrel("damage = [{ dispatcher = \"t_blast_record\" } { dispatcher = \"t_blast_record\" }]\n"
                                 "nameWpnType = \"barrel_gun\"\nobjDmgCenter = \"no_such_node\"");
    ASSERT_NE(explosive, nullptr);
    m3dMATR placed;
    placed.SetIdentity();
    // Row 3 of the matrix holds the position, so the blasts are expected at (4, 1, -2).
    placed.m[3][0] = 4.0f;
    placed.m[3][1] = 1.0f;
    placed.m[3][2] = -2.0f;
    m_barrel->GetInstance()->SetMatrix(placed);
    // The gunner has no network id, and the instigator is passed on as an id. The shooter
    // therefore falls back to the barrel itself.
    entENTITY* gunner = StartEntity("entity", "gunner");
    ASSERT_NE(gunner, nullptr);
    explosive->Explode(gunner);
    // Both dispatchers, in order, from the owner's position (the node is
    // not there): without a network id the instigator is not known.
    ASSERT_EQ(m_blasts.size(), 2u);
    for (const dspPARAMS& blast : m_blasts) {
        EXPECT_NEAR(blast.origin.x, 4.0f, 1e-5f);
        EXPECT_NEAR(blast.origin.y, 1.0f, 1e-5f);
        EXPECT_NEAR(blast.origin.z, -2.0f, 1e-5f);
        EXPECT_EQ(blast.sender.Get(), m_barrel);
        EXPECT_EQ(blast.shooter.Get(), m_barrel);
        // The one key "nameWpnType" fills both weapon type fields.
        EXPECT_EQ(blast.typeGun, dsSTRID("barrel_gun"));
        EXPECT_EQ(blast.typeToolGun, dsSTRID("barrel_gun"));
    }
}

// The "sfx" section counts as an entry itself, and so does each subsection: its own class plus a
// and b gives 3. An entry without a class makes nothing, and a class that does not exist is
// skipped without stopping the entries after it.
TEST_F(PropExpl, EveryClassedEffectEntryMakesOneEffect)
{
    struct CASE {
        const char* sfx;
        size_t effects;
    };
    const CASE cases[] = {
        {"sfx { class = \"t_sfx\" }", 1},
        {"sfx { class = \"t_sfx\"\n a { class = \"t_sfx\" }\n b { class = \"t_sfx\" }\n}", 3},
        {"sfx { a { class = \"t_sfx\" }\n b { objCenter = \"x\" }\n}", 1},
        {"sfx { class = \"no_such_class\"\n a { class = \"t_sfx\" }\n}", 1},
        {"", 0},
    };
    for (const CASE& c : cases) {
        // The witness keeps appending across barrels, so without this the second case would count
        // 4 effects instead of 3.
        m_effects.clear();
        propEXPL* explosive = Barrel(c.sfx);
        ASSERT_NE(explosive, nullptr);
        explosive->Explode(nullptr);
        EXPECT_EQ(m_effects.size(), c.effects) << c.sfx;
    }
}

// The test places nothing beside the barrel, so no surface is near enough and the effect is left
// out. The barrel itself does not count as one.
TEST_F(PropExpl, AnEffectOnlyOnASurfaceNeedsSomethingWithinHalfAUnit)
{
    propEXPL* explosive = Barrel("sfx { class = \"t_sfx\"\n isShowOnlyOnSurface = true }");
    ASSERT_NE(explosive, nullptr);
    explosive->Explode(nullptr);
    EXPECT_TRUE(m_effects.empty());
}

TEST_F(PropExpl, AnUnalignedEffectStandsUprightAtThePlaceAndTheNameIsCut)
{
    const std::string longName(80, 'b');
    propEXPL* explosive = Barrel("sfx { class = \"t_sfx\"\n a { class = \"t_sfx\"\n isAlignObjCenter = true }\n}",
                                 "hp = 10", longName.c_str());
    ASSERT_NE(explosive, nullptr);
    m3dMATR turned;
    turned.SetIdentity();
    // A quarter turn about the y axis: the first row becomes (0, 0, -1) and the third (1, 0, 0).
    // An upright effect has 1 at [0][0], while one that kept the turn has -1 at [0][2], so one
    // element is enough to tell them apart.
    turned.m[0][0] = 0.0f;
    turned.m[0][2] = -1.0f;
    turned.m[2][0] = 1.0f;
    turned.m[2][2] = 0.0f;
    turned.m[3][0] = 3.0f;
    m_barrel->GetInstance()->SetMatrix(turned);
    explosive->Explode(nullptr);
    // The section's own effect is made before its subsections, which is why index 0 is the
    // unaligned one.
    ASSERT_EQ(m_effects.size(), 2u);
    // The section's own entry is upright; the aligned one keeps the turn.
    EXPECT_NEAR(m_effects[0].matrix.m[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(m_effects[0].matrix.m[3][0], 3.0f, 1e-5f);
    EXPECT_NEAR(m_effects[1].matrix.m[0][2], -1.0f, 1e-5f);
    EXPECT_NEAR(m_effects[1].matrix.m[3][0], 3.0f, 1e-5f);
    // The 80 letters and "_sfx" make 84 characters. The cut falls inside the barrel's name, so the
    // suffix is lost completely.
    const std::string expected = (longName + "_sfx").substr(0, propEXPL_SFX_NAME_MAX);
    EXPECT_EQ(m_effects[0].name, expected);
}

}   // namespace
