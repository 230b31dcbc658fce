// The breakable physics object "main_rb_hkx": hits that change nothing,
// a piece's health and its break on the third hit, a hit naming no piece,
// the object's own shots, the reach of "radiusIgnoreExplosiveDmg", hits
// that arrive outside the physics step and an operation whose property is
// gone; the "OnHit" and "PIECE_DESTROYED" reports, frozen pieces, hits the
// physics system drops, ExplodePhys and the floating host's hand-over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/attack/prop_rb_hkx.h"
#include "engine/damage/dmg_damage.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Keeps what the last "OnHit" and "PIECE_DESTROYED" carried.
const char* const kReportScript = "var hits : int\n"
                                  "var lastType : string\n"
                                  "var lastAmount : float\n"
                                  "var lastName : string\n"
                                  "var lastHealth : float\n"
                                  "var lastDistance : float\n"
                                  "var destroyed : int\n"
                                  "var destroyedCount : int\n"
                                  "var lastDmg : dmgSIMPLE_DAMAGE\n"
                                  "override OnHit(*)\n"
                                  "  hits := hits + 1\n"
                                  "  lastType := dmgType\n"
                                  "  lastAmount := dmgAmount\n"
                                  "  lastName := objName\n"
                                  "  lastHealth := health\n"
                                  "  lastDistance := distance\n"
                                  "  lastDmg := dmg\n"
                                  "end\n"
                                  "override PIECE_DESTROYED(*)\n"
                                  "  destroyed := nmb + 100\n"
                                  "  destroyedCount := destroyedCount + 1\n"
                                  "end\n";

// A body set that keeps the breaks asked of it.
class BREAK_LOG_SET final : public physBODY_SET {
public:
    using physBODY_SET::physBODY_SET;
    void BreakPiece(physBODY* piece, const m3dV& point) override { breaks.push_back({piece, point}); }
    struct BREAK {
        physBODY* piece;
        m3dV point;
    };
    std::vector<BREAK> breaks;
};

// The physics system's part of a break: the bodies it hears of.
class BREAK_NOTE_SYSTEM final : public physSYSTEM {
public:
    void OnBodyBreak(const physBODY* body) override { broken.push_back(body); }
    std::vector<const physBODY*> broken;
};

// The one-shot effects the owner plays.
struct PLAYED_SFX {
    std::string effect;
    entENTITY* entity;
    m3dOBJECT* node;
    float scale;
};
std::vector<PLAYED_SFX> gPlayedSfx;
std::string gRbHkxDebugText;
void RbHkxCollectDebug(const char* text) { gRbHkxDebugText += text; }
void KeepPlayedSfx(dsSTRID effect, entENTITY* entity, m3dOBJECT* node, float scale)
{
    gPlayedSfx.push_back({effect.GetStr(), entity, node, scale});
}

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
        auto* set = new BREAK_LOG_SET(instance, physRB_PARAMS{});
        m_set = set;
        for (int i = 0; i < 2; ++i) {
            m_nodes.push_back(std::make_unique<m3dOBJECT>());
            m_nodes.back()->SetName(i == 0 ? "lid" : "side");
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
        m_desc->baseHealth = 100.0f;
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
        m_object = sslOBJ_REF();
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
        damage.params.SetHitObject(piece >= 0 ? m_nodes[size_t(piece)].get() : nullptr);
        damage.params.direction = {1.0f, 0.0f, 0.0f};
        damage.params.isDirectHit = 1;
        return damage;
    }
    bool Released(int piece) const { return (m_pieces[size_t(piece)]->GetFlags() & physBODY_RELEASED) != 0; }
    // How often the set was asked to break piece i.
    int Breaks(int piece) const
    {
        int count = 0;
        for (const BREAK_LOG_SET::BREAK& b : m_set->breaks)
            count += b.piece == m_pieces[size_t(piece)] ? 1 : 0;
        return count;
    }
    // The property's script object with kReportScript.
    void BindScript()
    {
        // A class of the property's own, whose natives' owner is the
        // property (the game's entities share theirs: demo check
        // DemoShardCrateBreaksWithItsEffectOnce).
        m_desc->SetFlags(uint8_t(m_desc->GetFlags() & ~propFLAG_SHARES_OWNER_CLASS));
        ASSERT_TRUE(m_desc->BuildClass(false, false));
        const sslCLASS_REF klass = sys->CreateClass(m_desc->GetClass());
        ASSERT_TRUE(klass.ParseScript(kReportScript, "test").IsOk());
        m_object = sys->CreateObject(klass, "crate", m_property);
        m_property->SetSslObj(m_object);
    }
    dsDATA Var(const char* name)
    {
        dsDATA value;
        EXPECT_TRUE(m_object.GetVarByName(dsSTRID(name), value).IsOk()) << name;
        return value;
    }
    float FloatVar(const char* name) { return Var(name).AsFloat(); }
    std::string StringVar(const char* name)
    {
        dsSTRING text;
        Var(name).GetString(text, dsCONV_EXPLICIT);
        return text.CStr();
    }

    BREAK_NOTE_SYSTEM m_physics;
    const dmgTYPE* m_bullet = nullptr;
    const dmgTYPE* m_wave = nullptr;
    const dmgTYPE* m_blast = nullptr;
    entENTITY* m_entity = nullptr;
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
    std::vector<physBODY*> m_pieces;
    BREAK_LOG_SET* m_set = nullptr;
    dsREF_PTR<propRB_HKX_DESC> m_desc;
    propRB_HKX* m_property = nullptr;
    sslOBJ_REF m_object;
};

TEST_F(PropRbHkx, APieceLosesHealthTwiceAndBreaksAtTheThirdHit)
{
    dmgDAMAGE hit = Hit(40.0f, 1);
    hit.params.CopyPoint({0.5f, 1.0f, 0.0f});
    m_property->ApplyHit(hit);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 60.0f);
    m_property->ApplyHit(hit);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 20.0f);
    EXPECT_EQ(m_physics.CountBodyCallbacks(), 0);
    m_property->ApplyHit(hit);
    // The break waits for the physics system's next pass, then the set
    // breaks the piece at the hit point; it stays in the set.
    EXPECT_EQ(m_physics.CountBodyCallbacks(), 1);
    EXPECT_EQ(Breaks(1), 0);
    m_physics.PostStep(0.016f);
    ASSERT_EQ(Breaks(1), 1);
    EXPECT_FLOAT_EQ(m_set->breaks[0].point.y, 1.0f);
    EXPECT_FALSE(Released(1));
    // The other piece was never hit; the fireable took every hit.
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), -1.0f);
    EXPECT_EQ(Breaks(0), 0);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 0.0f);

    // A piece that left its set before the pass is not broken.
    dmgDAMAGE fatal = Hit(100.0f, 0);
    m_property->ApplyHit(fatal);
    EXPECT_EQ(m_physics.CountBodyCallbacks(), 1);
    m_set->Forget(m_pieces[0]);
    m_physics.PostStep(0.016f);
    EXPECT_EQ(Breaks(0), 0);
    m_set->Add(m_pieces[0]);
}

// The physics system hears of the broken piece once; the break effect is
// the owner's one-shot "sfxBreak" at the object it is given.
TEST_F(PropRbHkx, ABreakTellsThePhysicsSystemWhichPlaysTheBreakEffect)
{
    for (int i = 0; i < 3; ++i)
        m_property->ApplyHit(Hit(40.0f, 1));
    ASSERT_EQ(m_physics.broken.size(), 1u);
    EXPECT_EQ(m_physics.broken[0], m_pieces[1]);

    gPlayedSfx.clear();
    entSetPlaySfxHandler(&KeepPlayedSfx);
    m_property->PlayBreakEffect(m_nodes[0].get());
    EXPECT_TRUE(gPlayedSfx.empty()) << "no sfxBreak";
    m_desc->sfxBreak = dsSTRID("fx_crate_break");
    gRbHkxDebugText.clear();
    const osDEBUG_OUTPUT_SINK sink = osSetDebugOutputSink(&RbHkxCollectDebug);
    m_property->PlayBreakEffect(m_nodes[0].get());
    osSetDebugOutputSink(sink);
    m_property->PlayBreakEffect(nullptr);
    entSetPlaySfxHandler(nullptr);
    const std::string line = "rb_hkx: " + std::string(m_entity->GetName().CStr()) + " breaks " + m_nodes[0]->GetName() +
                             ", effect fx_crate_break\n";
    EXPECT_EQ(gRbHkxDebugText, line) << "one line for the one break";
    ASSERT_EQ(gPlayedSfx.size(), 2u);
    EXPECT_EQ(gPlayedSfx[0].effect, "fx_crate_break");
    EXPECT_EQ(gPlayedSfx[0].entity, m_entity);
    EXPECT_FLOAT_EQ(gPlayedSfx[0].scale, 1.0f);
    EXPECT_EQ(gPlayedSfx[1].node, m_entity->GetRootObject()) << "the root without an object";
}

TEST_F(PropRbHkx, APieceBreaksOnceHoweverOftenItIsHitBeforeItsBreakRuns)
{
    BindScript();
    dmgDAMAGE hit = Hit(60.0f, 1);
    hit.params.CopyPoint({0.5f, 1.0f, 0.0f});
    for (int i = 0; i < 3; ++i)
        m_property->ApplyHit(hit);
    // The second hit took it below 0; the third finds it broken already.
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), -20.0f);
    EXPECT_EQ(m_physics.CountBodyCallbacks(), 1);
    EXPECT_EQ(Var("destroyedCount").AsInt(), 1);
    m_physics.PostStep(0.016f);
    EXPECT_EQ(Breaks(1), 1);
    EXPECT_EQ(Var("destroyedCount").AsInt(), 1);
    // A later hit on the broken piece breaks nothing either.
    m_property->ApplyHit(hit);
    m_physics.PostStep(0.016f);
    EXPECT_EQ(Breaks(1), 1);
    EXPECT_EQ(Var("destroyedCount").AsInt(), 1);
}

TEST_F(PropRbHkx, HitsThatChangeNothing)
{
    dmgDAMAGE own = Hit(40.0f, 0);
    own.params.shooter.Set(m_entity);
    m3dOBJECT stranger;
    dmgDAMAGE elsewhere = Hit(40.0f, -1);
    elsewhere.params.SetHitObject(&stranger);
    struct CASE {
        const char* what;
        const dmgDAMAGE* damage;
    };
    const dmgDAMAGE wave = Hit(40.0f, 0, m_wave);
    // A type the description gives no damage strength.
    dmgREGISTRY::Get().AddType("soft");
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
        EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 100.0f);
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
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 70.0f);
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
        blast.params.isDirectHit = 0;
        blast.params.radius = 50.0f;
        blast.params.CopyPoint(
            {bounds.max.x + 3.0f, (bounds.min.y + bounds.max.y) * 0.5f, (bounds.min.z + bounds.max.z) * 0.5f});
        m_property->ApplyHit(blast);
        // Every piece within the blast's radius loses health.
        EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), reach < 0.0f ? 90.0f : -1.0f);
        EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), reach < 0.0f ? 90.0f : -1.0f);
    }
}

TEST_F(PropRbHkx, AnExplosionReachesThePiecesInItsRadiusOrReleasesThemAll)
{
    dmgDAMAGE blast = Hit(10.0f, 1, m_blast);
    blast.params.radius = 5.0f;
    blast.params.CopyPoint({1.0f, 0.0f, 0.0f});
    // A direct hit: the piece it names takes it for the fireable too.
    m_property->ApplyHit(blast);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 90.0f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 90.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 90.0f);
    // Out of reach: nothing.
    blast.params.CopyPoint({10.0f, 0.0f, 0.0f});
    m_property->ApplyHit(blast);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 90.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 90.0f);
    // With removeAllBodiesOnExpl every piece is released at once.
    m_desc->removeAllBodiesOnExpl = true;
    m_property->ApplyHit(blast);
    EXPECT_TRUE(Released(0));
    EXPECT_TRUE(Released(1));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 90.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 80.0f);
}

TEST_F(PropRbHkx, EachPieceOfABlastCountsItsDamageByItsOwnPart)
{
    // The side's part takes half an explosion; every other part takes it
    // whole.
    psLOADER loader;
    m_desc->ReadParams(loader.ParseText(dsSTRING("dmg_sensitivity {\n"
                                                 "  root { all = [0, 1] }\n"
                                                 "  side { explosion = [0, 0.5] }\n"
                                                 "}\n"),
                                        "x", "", "mem"),
                       "test");
    dmgDAMAGE blast = Hit(10.0f, 0, m_blast);
    blast.params.radius = 5.0f;
    blast.params.CopyPoint({1.0f, 0.0f, 0.0f});
    m_property->ApplyHit(blast);
    // The blast named the lid; the side is counted by its own part.
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 90.0f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 95.0f);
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

TEST_F(PropRbHkx, HitsAreReportedPerPieceAndABreakNamesThePiece)
{
    BindScript();
    // The owner's physics property hears the break (its state bit).
    ASSERT_TRUE(propRegisterPhys());
    BRAND_ENTRY* physEntry = propGetBrand()->FindDesc("phys");
    ASSERT_NE(physEntry, nullptr);
    propGetBrand()->ParseDescTree(physEntry);
    propBASE* phys = propCreateObject(physEntry);
    phys->SetDesc(dynamic_cast<propDESC*>(physEntry->prototype.Get()));
    m_entity->GetContainer()->AppendPlain(phys);
    phys->Attach(m_entity, propCREATE_CONTEXT{});
    // A point hit: the taking piece, its health before the hit, the
    // distance to the sender (none: 0).
    dmgDAMAGE hit = Hit(40.0f, 1);
    hit.params.CopyPoint({3.0f, 4.0f, 0.0f});
    m_property->ApplyHit(hit);
    EXPECT_EQ(Var("hits").AsInt(), 1);
    EXPECT_EQ(StringVar("lastType"), "bullet");
    EXPECT_FLOAT_EQ(FloatVar("lastAmount"), 40.0f);
    EXPECT_EQ(StringVar("lastName"), "side");
    EXPECT_FLOAT_EQ(FloatVar("lastHealth"), 100.0f);
    EXPECT_FLOAT_EQ(FloatVar("lastDistance"), 0.0f);
    const dmgSIMPLE_DAMAGE* dmg = dmgSimpleDamageOf(Var("lastDmg"));
    ASSERT_NE(dmg, nullptr);
    EXPECT_FLOAT_EQ(dmg->amount, 40.0f);
    // With a sender the distance is measured from it (its instance sits at
    // the origin).
    entENTITY* gun = Make("entity", "gun");
    hit.params.sender.Set(gun);
    m_property->ApplyHit(hit);
    EXPECT_FLOAT_EQ(FloatVar("lastHealth"), 60.0f);
    EXPECT_NEAR(FloatVar("lastDistance"), 5.0f, 1e-4f);
    EXPECT_EQ(Var("destroyed").AsInt(), 0);
    EXPECT_FALSE(m_entity->TestStateBit("BREAK_HAPPENED"));
    m_property->ApplyHit(hit);
    m_physics.PostStep(0.016f);
    EXPECT_EQ(Breaks(1), 1);
    EXPECT_EQ(Var("destroyed").AsInt(), 101);
    EXPECT_TRUE(m_entity->TestStateBit("BREAK_HAPPENED"));
    delete gun;

    // An area hit: only the piece that takes it, unless every piece is to
    // be reported; a type named "explosive..." reports "explosive".
    const dmgTYPE* grenade = dmgREGISTRY::Get().AddType("explosive_grenade", true);
    dmgDAMAGE blast = Hit(10.0f, 0, grenade);
    blast.params.radius = 50.0f;
    blast.params.CopyPoint({0.0f, 2.0f, 0.0f});
    for (const bool everyPiece : {false, true}) {
        SCOPED_TRACE(everyPiece);
        m_desc->usePerBodyHitEvent = everyPiece;
        const int before = Var("hits").AsInt();
        m_property->ApplyHit(blast);
        EXPECT_EQ(Var("hits").AsInt() - before, everyPiece ? 2 : 1);
        EXPECT_EQ(StringVar("lastType"), "explosive");
        // A direct hit measures the distance only for every piece.
        EXPECT_NEAR(FloatVar("lastDistance"), everyPiece ? 2.0f : 0.0f, 1e-4f);
    }
}

// With a list of damage objects only the listed pieces are reported, and a
// blast that releases every piece hurts the fireable only when its root
// object is listed (the fixture's instance has none).
TEST_F(PropRbHkx, OnlyDamageObjectsAreReportedAndHurtTheFireable)
{
    BindScript();
    m_desc->damageObjects.Push(dsSTRING("lid"));
    m_property->ApplyHit(Hit(40.0f, 1));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 60.0f);
    EXPECT_EQ(Var("hits").AsInt(), 0);
    m_property->ApplyHit(Hit(40.0f, 0));
    EXPECT_EQ(Var("hits").AsInt(), 1);
    EXPECT_EQ(StringVar("lastName"), "lid");

    const float health = m_property->GetHealthAbs();
    dmgDAMAGE blast = Hit(10.0f, 1, m_blast);
    blast.params.radius = 5.0f;
    m_desc->removeAllBodiesOnExpl = true;
    m_property->ApplyHit(blast);
    EXPECT_TRUE(Released(0));
    EXPECT_TRUE(Released(1));
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), health);
    EXPECT_EQ(Var("hits").AsInt(), 1);
    // Without a list every object counts; the fireable reports the hit it
    // takes for the whole set.
    m_desc->damageObjects.Clear();
    m_property->ApplyHit(blast);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), health - 10.0f);
    EXPECT_EQ(Var("hits").AsInt(), 2);
}

TEST_F(PropRbHkx, AFrozenPieceTakesHitsOnlyWhenMarkedBreakable)
{
    m_pieces[0]->SetFlagBits(physBODY_FROZEN);
    m_property->ApplyHit(Hit(40.0f, 0));
    m_property->ApplyHit(Hit(40.0f, 0));
    m_property->ApplyHit(Hit(40.0f, 0));
    EXPECT_FALSE(Released(0));
    m_pieces[0]->SetFlagBits(physBODY_HIT_BREAKABLE);
    m_property->ApplyHit(Hit(40.0f, 0));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 60.0f);
}

// A push that frees an animated piece shows it went through: the set's
// autoAnimSwitch takes the piece out of animation before the impulse.
TEST_F(PropRbHkx, PushesNeedAnImpulseTheSetsMeleePermissionAndAClosedActorWindow)
{
    const dmgTYPE* melee = dmgREGISTRY::Get().AddType("melee");
    physRB_PARAMS freeing;
    freeing.Set(physRB_AUTO_ANIM_SWITCH, true);
    physRB_PARAMS noMelee = freeing;
    noMelee.Set(physRB_NO_MELEE_PUSH, true);
    struct CASE {
        const char* what;
        const dmgTYPE* type;
        physRB_PARAMS params;
        float impulse;
        bool openWindow;
        bool freed;
    };
    const CASE cases[] = {
        {"a shot", m_bullet, freeing, 50.0f, false, true},
        {"a melee hit", melee, freeing, 50.0f, false, true},
        {"a melee hit where the set refuses them", melee, noMelee, 50.0f, false, false},
        {"a shot where the set refuses melee pushes", m_bullet, noMelee, 50.0f, false, true},
        {"no impulse", m_bullet, freeing, 0.0f, false, false},
        {"without autoAnimSwitch", m_bullet, physRB_PARAMS{}, 50.0f, false, false},
        {"the actor window open", m_bullet, freeing, 50.0f, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_set->SetParams(c.params);
        if (c.openWindow)
            m_set->OpenActorWindow(nullptr);
        m_pieces[0]->MakeAnimDriven();
        ASSERT_TRUE(m_pieces[0]->IsAnimDriven());
        dmgDAMAGE hit = Hit(1.0f, 0, c.type);
        hit.impulse = c.impulse;
        const float before = m_property->GetPieceHealth(m_pieces[0]);
        m_property->ApplyHit(hit);
        EXPECT_EQ(!m_pieces[0]->IsAnimDriven(), c.freed);
        // Pushed or not, the piece took the hit.
        EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), (before < 0.0f ? 100.0f : before) - 1.0f);
        m_pieces[0]->RestoreMotion();
    }
}

// An explosion releases the pieces a flexible-joint tree broke into that
// lie within its radius times the set's break-radius factor; they still
// take the hit.
TEST_F(PropRbHkx, AnExplosionReleasesMarkedPiecesWithinTheBreakRadius)
{
    struct CASE {
        const char* what;
        float factor;
        float distance;   // from the pieces (both at the origin)
        bool released;
    };
    const CASE cases[] = {
        {"inside the break radius", 0.5f, 1.5f, true},
        {"on its edge", 0.5f, 2.0f, true},
        {"outside it, inside the blast", 0.5f, 3.0f, false},
        {"a factor of 0", 0.0f, 0.0f, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        physRB_PARAMS params;
        params.fjConstrDisablingRadius = c.factor;
        m_set->SetParams(params);
        for (physBODY* piece : m_pieces)
            piece->ClearFlagBits(physBODY_RELEASED | physBODY_CONSTRAINTS_OFF);
        m_pieces[1]->SetFlagBits(physBODY_BLAST_RELEASE);
        dmgDAMAGE blast = Hit(1.0f, -1, m_blast);
        blast.params.isDirectHit = 0;
        blast.params.radius = 4.0f;
        blast.params.CopyPoint({c.distance, 0.0f, 0.0f});
        const float before = m_property->GetPieceHealth(m_pieces[1]);
        m_property->ApplyHit(blast);
        EXPECT_EQ(Released(1), c.released);
        EXPECT_EQ((m_pieces[1]->GetFlags() & physBODY_CONSTRAINTS_OFF) != 0, c.released);
        EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), (before < 0.0f ? 100.0f : before) - 1.0f);
        // An unmarked piece is never released.
        EXPECT_FALSE(Released(0));
    }
}

TEST_F(PropRbHkx, AHitOnAPieceThatTakesHitsLaterWaitsForThePostStepPass)
{
    m_pieces[1]->SetFlagBits(physBODY_HIT_LATER);
    // Without damage strength: dropped.
    dmgREGISTRY::Get().AddType("soft");
    m_desc->damageStrength.Set("soft", 0.0f);
    m_property->ApplyHit(Hit(40.0f, 1, dmgREGISTRY::Get().AddType("soft")));
    EXPECT_EQ(m_physics.CountBodyCallbacks(), 0);
    m_property->ApplyHit(Hit(40.0f, 1));
    EXPECT_EQ(m_physics.CountBodyCallbacks(), 1);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), -1.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 100.0f);
    // The pass hands it back: applied, though the piece keeps its mark (a
    // flexible-joint tree's pieces always have it), and not held again.
    m_physics.PostStep(0.016f);
    EXPECT_EQ(m_physics.CountBodyCallbacks(), 0);
    EXPECT_NE(m_pieces[1]->GetFlags() & physBODY_HIT_LATER, 0u);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 60.0f);
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 60.0f);
    m_physics.PostStep(0.016f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 60.0f);
    // The next hit waits again, once.
    m_property->ApplyHit(Hit(40.0f, 1));
    EXPECT_EQ(m_physics.CountBodyCallbacks(), 1);
    m_physics.PostStep(0.016f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[1]), 20.0f);
}

TEST_F(PropRbHkx, HitsReceivedWhileThePhysicsSystemDropsThemAreLost)
{
    m_physics.SetHitsDropped(true);
    m_property->TakeDamage(Hit(40.0f, 0));
    m_physics.SetHitsDropped(false);
    m_physics.PostStep(0.016f);
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), -1.0f);
    m_property->TakeDamage(Hit(40.0f, 0));
    EXPECT_FLOAT_EQ(m_property->GetPieceHealth(m_pieces[0]), 60.0f);
}

TEST_F(PropRbHkx, ExplodePhysBreaksTheNamedObjectOrTheRoot)
{
    dmgREGISTRY::Get().AddType("instant");
    objINSTANCE* instance = m_entity->GetInstance();
    if (!instance->GetRootObject())
        instance->AdoptTree(new m3dOBJECT());
    auto* lid = new m3dOBJECT();   // the instance's tree owns it
    lid->SetName("lid");
    instance->GetRootObject()->AddChild(lid);
    m_pieces[0]->GetLink().SetNode(0, lid);
    m_pieces[1]->GetLink().SetNode(0, instance->GetRootObject());
    BindScript();
    m_physics.Release();
    // Queued: nothing until the step.
    dsDATA name = dsDATA::FromString(dsSTRING("lid"));
    dsDATA result;
    ASSERT_TRUE(m_object.CallFuncByName(dsSTRID("ExplodePhys"), &name, 1, &result).IsOk());
    EXPECT_EQ(Var("destroyed").AsInt(), 0);
    // The step applies the hit, the pass after it breaks the piece.
    m_physics.PostStep(0.016f);
    EXPECT_EQ(Var("destroyed").AsInt(), 100);
    m_physics.PostStep(0.016f);
    EXPECT_EQ(Breaks(0), 1);
    EXPECT_EQ(Breaks(1), 0);
    // A name the tree lacks: the root.
    m_property->ExplodePhys("missing");
    m_physics.PostStep(0.016f);
    m_physics.PostStep(0.016f);
    EXPECT_EQ(Breaks(1), 1);
    EXPECT_EQ(Var("destroyed").AsInt(), 101);
    m_physics.Hold();
}

TEST_F(PropRbHkx, AHitFromTheFloatingHostHereHandsTheObjectOver)
{
    ASSERT_TRUE(propRegisterSyncable());
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    mpENTITY_MAP::Get().SetLocalClientId(1);
    psLOADER loader;
    auto floating = [&](entENTITY* owner, int32_t host) {
        auto* desc = new propSYNCABLE_ENTITY_DESC();
        desc->ReadParams(loader.ParseText(dsSTRING("MPIsFloating = 1\n"), "x", "", "mem"), "test");
        auto* syncable = new propSYNCABLE_ENTITY();
        syncable->SetDesc(desc);
        syncable->SetFloatingHost(host);
        owner->GetContainer()->AppendPlain(syncable);
        return syncable;
    };
    propSYNCABLE_ENTITY* own = floating(m_entity, 2);
    entENTITY* gun = Make("entity", "gun");
    propSYNCABLE_ENTITY* shooter = floating(gun, 0);
    dmgDAMAGE hit = Hit(10.0f, 0);
    hit.params.sender.Set(gun);
    // A sender hosted elsewhere changes nothing.
    m_property->ApplyHit(hit);
    EXPECT_EQ(own->GetFloatingHost(), 2);
    shooter->SetFloatingHost(1);
    m_property->ApplyHit(hit);
    EXPECT_EQ(own->GetFloatingHost(), 1);
    delete gun;
}

}   // namespace
