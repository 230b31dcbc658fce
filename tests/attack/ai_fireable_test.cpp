// "ai_fireable": the AI units' health. Which hits are ignored, the amount
// that arrives, bleeding in revitalize mode, the death kinds with their
// marks and impulses, the one death path through the unit's handler.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/ai_fireable.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/damage/dmg_type.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Keeps the name of each script event instead of passing it on to the base class, so tests can
// count what the health code raised. The other two arguments are dropped.
class RECORDING_UNIT : public aiUNIT {
public:
    void RaiseScriptEvent(const char* name, int, dsDATA*) override { events.emplace_back(name); }
    int Count(const char* name) const
    {
        int n = 0;
        for (const std::string& e : events)
            n += e == name ? 1 : 0;
        return n;
    }
    std::vector<std::string> events;
};

// Stands in for the unit's body. It logs each event it is sent and reports it as handled, and it
// answers the "can_bleed" state flag from a switch the test sets; for other flags the answer is
// false.
struct RECORDING_BODY : aiBODY {
    using aiBODY::aiBODY;
    bool SendEventArg(dsSTRID event, void*) override
    {
        events.emplace_back(event.GetStr());
        return true;
    }
    bool HasStateFlag(const aiBODY_FLAG& flag) const override { return canBleed && flag.name == dsSTRID("can_bleed"); }
    std::vector<std::string> events;
    bool canBleed = false;
};

// A perception that records the hits it hears and the damage it is told
// its unit dealt.
struct HEARING_PERCEPTION : aiPERCEPTION_NULL {
    using aiPERCEPTION_NULL::aiPERCEPTION_NULL;
    bool DamageDealt(const iaIACTOR* object, float amount, bool killed) override
    {
        dealt.push_back({object, amount, killed});
        return killed;
    }
    // A heard hit carries no kill information, so the notice's killed field is plain false here
    // and means nothing in the hits list.
    void Hit(iaIACTOR* attacker, float amount) override { hits.push_back({attacker, amount, false}); }
    struct NOTICE {
        const iaIACTOR* other;
        float amount;
        bool killed;
    };
    std::vector<NOTICE> dealt, hits;
};

// Counts removals without calling the base class, which lets a test see whether a unit was
// reported as removed more than once.
struct COUNTING_MANAGER : aiSYSTEM {
    void UnitRemoved(iaIACTOR*) override { ++out; }
    int out = 0;
};

// Sets up a running level with two damage types, a counting AI system and one unit with 100
// health. Tests add further units through Unit() and Health(), and the fixture owns them until
// TearDown.
class AiFireable : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        dmgREGISTRY::Get().Clear();
        // The types have to be registered before a test calls Hit(), which looks them up by name.
        dmgREGISTRY::Get().AddType("default");
        dmgREGISTRY::Get().AddType("explosive");
        ASSERT_TRUE(atkRegisterAiFireable());
        apSetState(APP_LEVEL_RUNNING);
        aiSetSystem(&m_manager);
        m_unit = Unit();
        m_property = Health(*m_unit);
    }
    void TearDown() override
    {
        // The global system pointer refers to a member of this fixture, so it is cleared before
        // the fixture goes away.
        aiSetSystem(nullptr);
        apClearState(APP_LEVEL_RUNNING);
        // The properties go first because each was attached to a unit by address.
        m_properties.clear();
        m_units.clear();
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }
    // The vector holds pointers, so its growth does not move the units, and the raw pointer
    // returned here stays good until TearDown.
    RECORDING_UNIT* Unit()
    {
        m_units.push_back(std::make_unique<RECORDING_UNIT>());
        RECORDING_UNIT* unit = m_units.back().get();
        unit->SetUp();   // its death handler
        return unit;
    }
    // Builds the health property the way a brand would: find the entry, parse it, create the
    // object, then describe, attach and initialise it in that order. The description belongs to
    // the brand entry rather than to the property, so a test that changes it has to put the old
    // value back.
    aiFIREABLE* Health(RECORDING_UNIT& unit)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("ai_fireable");
        EXPECT_NE(entry, nullptr);
        propGetBrand()->ParseDescTree(entry);
        auto* desc = dynamic_cast<aiFIREABLE_DESC*>(entry->prototype.Get());
        // Set before Init() so that the unit starts with a known 100 health, the figure the
        // expected values in the tests are worked out from.
        desc->baseHealth = 100.0f;
        m_properties.emplace_back(dynamic_cast<aiFIREABLE*>(propCreateObject(entry)));
        aiFIREABLE* property = m_properties.back().get();
        property->SetDesc(desc);
        property->Attach(&unit, propCREATE_CONTEXT{});
        EXPECT_TRUE(property->Init());
        return property;
    }
    // Names the same entity as shooter and sender. A null shooter stands for a hit that nobody
    // fired.
    static dmgDAMAGE Hit(float amount, entENTITY* shooter, const char* type = "default")
    {
        dmgDAMAGE damage(dmgREGISTRY::Get().FindType(type), amount);
        damage.params.shooter.Set(shooter);
        damage.params.sender.Set(shooter);
        return damage;
    }
    // The body is handed to the unit and not deleted by the test; the reference is for switching
    // canBleed and reading the events.
    RECORDING_BODY& Body(RECORDING_UNIT& unit)
    {
        auto* body = new RECORDING_BODY(&unit);
        unit.SetBody(body);
        return *body;
    }

    COUNTING_MANAGER m_manager;
    std::vector<std::unique_ptr<RECORDING_UNIT>> m_units;
    std::vector<std::unique_ptr<aiFIREABLE>> m_properties;
    RECORDING_UNIT* m_unit = nullptr;
    aiFIREABLE* m_property = nullptr;
};

TEST_F(AiFireable, FriendlyFireSelfDamageAndExplosionsDecideWhatHurts)
{
    RECORDING_UNIT* mate = Unit();   // the same (neutral) team
    struct CASE {
        const char* what;
        entENTITY* shooter;
        const char* type;
        bool friendlyFire;
        // What is left of 100 after a hit of 20: a value of 100 means the hit was ignored, 80 that
        // it arrived in full.
        float health;
    };
    const CASE cases[] = {
        {"a team mate", mate, "default", false, 100.0f},
        {"itself", nullptr, "default", false, 100.0f},   // the unit, set below
        {"a team mate's explosive", mate, "explosive", false, 80.0f},
        {"a team mate with friendly fire on", mate, "default", true, 80.0f},
        {"itself with friendly fire on", nullptr, "default", true, 80.0f},
        {"nobody", nullptr, "default", false, 80.0f},
    };
    for (const CASE& c : cases) {
        // A new unit for each row keeps the damage of one case out of the next.
        RECORDING_UNIT* unit = Unit();
        aiFIREABLE* health = Health(*unit);
        health->SetFriendlyFire(c.friendlyFire);
        // The label selects the shooter here. Rows beginning with "itself" use the unit just made,
        // while "nobody" has the same null pointer in the table and keeps it, so rewording a label
        // can change what is tested.
        const bool self = std::string(c.what).find("itself") == 0;
        health->TakeDamage(Hit(20.0f, self ? unit : c.shooter, c.type));
        EXPECT_FLOAT_EQ(health->GetHealthAbs(), c.health) << c.what;
    }
    // A unit accepting friendly fire takes its mate's hit.
    m_unit->GetState().flags |= aiFLAG2_FRIENDLY_FIRE;
    m_property->TakeDamage(Hit(20.0f, mate));
    EXPECT_FLOAT_EQ(m_property->GetHealthAbs(), 80.0f);
}

TEST_F(AiFireable, RevitalizeModeBleedsInsteadOfDyingAndIsTinyUntilItMayBleed)
{
    RECORDING_BODY& body = Body(*m_unit);
    m_property->SetRevitalizeMode(true);
    // While the body may not bleed, the hit is scaled down to 50 * 1e-9 = 5e-8, far below the
    // tolerance of the check.
    m_property->TakeDamage(Hit(50.0f, nullptr));
    EXPECT_NEAR(m_property->GetHealthAbs(), 100.0f, 1e-4f);   // x 1e-9
    body.canBleed = true;
    // More than the 100 health left. The property then counts as dead, yet the unit only gets the
    // bleeding condition and raises OnBleed in place of OnDeath.
    m_property->TakeDamage(Hit(150.0f, nullptr));
    EXPECT_TRUE(m_property->IsDead());
    EXPECT_NE(m_unit->GetState().conditionFlags & aiFLAG_DEAD_ALT, 0u);
    EXPECT_EQ(m_unit->Count("OnBleed"), 1);
    EXPECT_EQ(m_unit->Count("OnDeath"), 0);
    m_property->Revitalize();
    EXPECT_EQ(m_unit->GetState().conditionFlags & aiFLAG_DEAD_ALT, 0u);
    EXPECT_FALSE(m_property->IsDead());
}

TEST_F(AiFireable, DeathKindsMarkTheUnitAndKillItOnce)
{
    struct CASE {
        const char* kind;
        uint32_t mark;
        float impulse;
    };
    // FALL and RAGDOLL expect no mark. KEEP and RAGDOLL expect the large impulse, and the
    // remaining kinds the small one of 50.
    for (const CASE& c :
         {CASE{"PIERCE", aiDEATH_PIERCE, 50.0f}, CASE{"MIND", aiDEATH_MIND, 50.0f},
          CASE{"KEEP", aiDEATH_KEEP, 2000000.0f}, CASE{"BURN", aiDEATH_BURN, 50.0f},
          CASE{"WATER", aiDEATH_WATER, 50.0f}, CASE{"FALL", 0u, 50.0f}, CASE{"RAGDOLL", 0u, 2000000.0f}}) {
        RECORDING_UNIT* unit = Unit();
        aiFIREABLE* health = Health(*unit);
        health->DieByKind(c.kind);
        EXPECT_TRUE(health->IsDead()) << c.kind;
        EXPECT_TRUE(unit->IsDead()) << c.kind;
        // The mask keeps bits 4 to 8, so other condition bits set by the death do not disturb the
        // comparison.
        EXPECT_EQ(unit->GetState().conditionFlags & 0x1F0u, c.mark) << c.kind;
        EXPECT_FLOAT_EQ(health->GetLastKill().amount, 110.0f) << c.kind;   // health + 10
        EXPECT_FLOAT_EQ(health->GetLastKill().impulse, c.impulse) << c.kind;
        EXPECT_EQ(unit->Count("OnDeath"), 1) << c.kind;
        EXPECT_EQ(unit->Count("OnAIKill"), 1) << c.kind;
        EXPECT_EQ(unit->Count("OnComplete"), 1) << c.kind;   // the death handler ran
        // This flag must not outlast the call, or the property would still look as if it were in
        // the middle of applying a kind.
        EXPECT_EQ(health->GetFlags() & aiFIREABLE_APPLYING_KIND, 0u) << c.kind;
    }
}

TEST_F(AiFireable, RagdollOnABleedingUnitRevivesItThenKillsIt)
{
    RECORDING_BODY& body = Body(*m_unit);
    body.canBleed = true;
    m_property->SetRevitalizeMode(true);
    m_property->TakeDamage(Hit(150.0f, nullptr));
    // The rest only makes sense for a unit that is bleeding, so the test stops here if it is not.
    ASSERT_EQ(m_unit->Count("OnBleed"), 1);
    m_property->DieByKind("RAGDOLL");
    EXPECT_TRUE(m_property->IsRagdollRequested());
    EXPECT_NE(m_unit->GetState().conditionFlags & aiDEATH_RAGDOLL_FROM_BLEEDING, 0u);
    EXPECT_NE(m_unit->GetState().conditionFlags & aiFLAG_DEAD, 0u);
    // The bleeding condition is gone and the real death condition is set, which shows that the
    // unit was revived first and then killed. OnBleed stays at one, so the second blow did not
    // start another bleeding.
    EXPECT_EQ(m_unit->GetState().conditionFlags & aiFLAG_DEAD_ALT, 0u);
    EXPECT_FLOAT_EQ(m_property->GetLastKill().impulse, 2000000.0f);
    EXPECT_EQ(m_unit->Count("OnDeath"), 1);
    EXPECT_EQ(m_unit->Count("OnBleed"), 1);
    bool ragdoll = false;
    // The body receives other events too, so the whole log is searched instead of one position.
    for (const std::string& e : body.events)
        ragdoll = ragdoll || e == "ragdoll__start";
    EXPECT_TRUE(ragdoll);
}

TEST_F(AiFireable, RemoveRemovesOnceAndADeadUnitTakesTheNextKind)
{
    m_property->DieByKind("REMOVE");
    m_property->DieByKind("REMOVE");
    // Two requests, one removal: the second REMOVE must not reach the system again.
    EXPECT_EQ(m_manager.out, 1);

    RECORDING_UNIT* unit = Unit();
    aiFIREABLE* health = Health(*unit);
    health->DieByKind("PIERCE");
    health->DieByKind("PIERCE");   // dead: nothing
    EXPECT_EQ(unit->Count("OnDeath"), 1);
    health->DieByKind("RAGDOLL");   // still handled
    EXPECT_TRUE(health->IsRagdollRequested());
    // PIERCE left an impulse of 50 in the last kill; the large value proves that the ragdoll
    // request on the dead unit replaced it.
    EXPECT_FLOAT_EQ(health->GetLastKill().impulse, 2000000.0f);
}

TEST_F(AiFireable, AnAiShootersDamageCurveAndTheDeadStillTakeHits)
{
    RECORDING_UNIT* shooter = Unit();
    shooter->GetState().flags |= 0x4000;   // it may hit its mates
    // The distance matters for the curve, so the shooter is moved before the hit is dealt.
    shooter->SetPosition({0.0f, 0.0f, 10.0f});
    shooter->SetDamageCurve("0;1|20;0.5");   // 0.75 at 10
    m_property->TakeDamage(Hit(40.0f, shooter));
    // The curve falls from 1 at distance 0 to 0.5 at 20, which gives 0.75 at 10. The hit arrives
    // as 40 * 0.75 = 30 and leaves 70.
    EXPECT_NEAR(m_property->GetHealthAbs(), 70.0f, 1e-3f);
    EXPECT_EQ(m_unit->Count("OnWounded"), 1);

    m_property->DieByKind("PIERCE");
    EXPECT_TRUE(m_property->AcceptsHitObject(dmgREGISTRY::Get().DefaultType(), true, entHIT_INFO()));
}

TEST_F(AiFireable, TheHitUnitsPerceptionHearsTheHitAndTheShootersItsDamage)
{
    RECORDING_UNIT* shooter = Unit();
    shooter->GetState().flags |= 0x4000;   // it may hit its mates
    auto* heard = new HEARING_PERCEPTION(m_unit);
    auto* told = new HEARING_PERCEPTION(shooter);
    // Each side gets its own recorder, so what the victim hears and what the shooter is told can
    // be checked apart.
    m_unit->GetSubsystems().perc.Reset(heard);
    shooter->GetSubsystems().perc.Reset(told);

    m_property->TakeDamage(Hit(30.0f, shooter));
    ASSERT_EQ(heard->hits.size(), 1u);
    EXPECT_EQ(heard->hits[0].other, shooter);
    EXPECT_NEAR(heard->hits[0].amount, 30.0f, 1e-4f);
    ASSERT_EQ(told->dealt.size(), 1u);
    EXPECT_EQ(told->dealt[0].other, m_unit);
    EXPECT_FALSE(told->dealt[0].killed);

    // A hit nobody fired is heard without anyone to tell.
    m_property->TakeDamage(Hit(10.0f, nullptr));
    ASSERT_EQ(heard->hits.size(), 2u);
    EXPECT_EQ(heard->hits[1].other, nullptr);
    EXPECT_EQ(told->dealt.size(), 1u);

    // The killing hit tells the shooter of the kill; the dead hear nothing more.
    m_property->TakeDamage(Hit(500.0f, shooter));
    ASSERT_EQ(told->dealt.size(), 2u);
    EXPECT_TRUE(told->dealt[1].killed);
    EXPECT_EQ(heard->hits.size(), 2u);
    m_property->TakeDamage(Hit(5.0f, shooter));
    EXPECT_EQ(told->dealt.size(), 2u);
    EXPECT_EQ(heard->hits.size(), 2u);
    // The recorders are detached last because the checks above still read through heard and told.
    m_unit->GetSubsystems().perc.Reset(nullptr);
    shooter->GetSubsystems().perc.Reset(nullptr);
}

// Collects what the wound hook is given. The hook is a plain function without room for a test's
// state, so the list is static and has to be cleared at the start of a test that uses it.
struct WOUNDS {
    struct WOUND {
        iaIACTOR* owner;
        float amount;
    };
    static std::vector<WOUND>& Seen()
    {
        static std::vector<WOUND> seen;
        return seen;
    }
    static void Hook(iaIACTOR& owner, const dmgSIMPLE_DAMAGE& damage) { Seen().push_back({&owner, damage.amount}); }
};

// A wound reaches the body only through the hook the body installs (which
// makes the body's own hit record of it), never as the damage sent for the
// body's hit states to read as a record; a unit not started yet and a
// class that applies its hits ("hitLevel" 2) hand it none.
TEST_F(AiFireable, AWoundGoesToTheBodyThroughItsHook)
{
    WOUNDS::Seen().clear();
    // The setter returns the hook that was installed before; it is put back at the end so that
    // later tests find it unchanged.
    const aiWOUND_BODY_HOOK previous = aiSetWoundBodyHook(&WOUNDS::Hook);
    RECORDING_BODY& body = Body(*m_unit);
    m_property->TakeDamage(Hit(20.0f, nullptr));
    // The hits in this test take at most 4 * 20 = 80 of the 100 health, so no death gets mixed in
    // with the wounds.
    ASSERT_EQ(WOUNDS::Seen().size(), 1u);
    EXPECT_EQ(WOUNDS::Seen()[0].owner, m_unit);
    EXPECT_FLOAT_EQ(WOUNDS::Seen()[0].amount, 20.0f);
    for (const std::string& e : body.events)
        EXPECT_NE(e, "hit__wounding");

    m_unit->GetState().flags |= aiFLAG2_NOT_STARTED;
    m_property->TakeDamage(Hit(20.0f, nullptr));
    EXPECT_EQ(WOUNDS::Seen().size(), 1u);
    m_unit->GetState().flags &= ~uint32_t(aiFLAG2_NOT_STARTED);

    auto* desc = dynamic_cast<aiFIREABLE_DESC*>(m_property->GetDesc());
    ASSERT_NE(desc, nullptr);
    // With this level the property sends the body "hit__apply" and leaves the hook alone, so the
    // number of wounds stays at one.
    desc->hitLevel = 2;
    m_property->TakeDamage(Hit(20.0f, nullptr));
    // Put back right after the hit, because the description is shared through the brand entry.
    desc->hitLevel = 0;
    EXPECT_EQ(WOUNDS::Seen().size(), 1u);
    // Calling back() on an empty vector is undefined, so the test ends here if nothing was logged.
    ASSERT_FALSE(body.events.empty());
    EXPECT_EQ(body.events.back(), "hit__apply");

    // Without a hook the body hears nothing of a wound.
    aiSetWoundBodyHook(nullptr);
    // Clears the earlier "hit__apply", so that an empty log afterwards speaks for the last hit
    // alone.
    body.events.clear();
    m_property->TakeDamage(Hit(20.0f, nullptr));
    EXPECT_TRUE(body.events.empty());
    aiSetWoundBodyHook(previous);
}

}   // namespace
