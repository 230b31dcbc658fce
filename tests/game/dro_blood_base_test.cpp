// The game's blood end effect in weightlessness: the per-entity limit with
// and without the rules' section, the classes made only in or only out of
// weightlessness, hits on nothing, rules that disagree, effects removed,
// and bad input.
#include "game/fx/dro_blood_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/col/cdt_result.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace dro_blood_test {

std::vector<std::string> gBloodErrors;
// A null text is kept as an empty one, so the number of entries still equals the number of errors
// put out.
void KeepBloodError(const char* text) { gBloodErrors.emplace_back(text ? text : ""); }

// Sets up a gravity level, the end effect classes and two entity classes for the effects to
// create. Tests build an effect from text with Blood, pick the gravity mode with Weightless, and
// count with Made how many of several attempts gave an entity.
class DroBlood : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        // StartGravityLevel can fail inside its own body, which does not end SetUp; this check
        // does.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(entRegisterCreation());
        m_registry = new BRAND("end_effects", true);
        ASSERT_TRUE(eeRegisterClasses(m_registry));
        ASSERT_TRUE(droRegisterBloodBase(m_registry));
        // Both effect classes name this one template, so it goes into the library before they are
        // derived and first used.
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("blood_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("blood_tpl", "", psSECTION(), model);
        Derive("fx_drops", "entity", "nameTpl = \"blood_tpl\"");
        Derive("fx_pool", "entity", "nameTpl = \"blood_tpl\"");
        m_body = StartEntity("entity", "body");
        // A fixed random state makes each run repeat the same way. The old state is saved here and
        // put back in TearDown, because the generator is global.
        m_savedRandom = m3dGlobalRand().state;
        m3dGlobalRand().state = 99u;
        gBloodErrors.clear();
        // Hooked in last and after the clear, so messages from the setup are not counted by the
        // tests that expect exactly one error.
        m_savedHook = osSetErrorOutputHook(&KeepBloodError);
    }
    void TearDown() override
    {
        osSetErrorOutputHook(m_savedHook);
        m3dGlobalRand().state = m_savedRandom;
        lvlTEMPLATE_LIBRARY::Get().Clear();
        // The gravity objects are released while the physics world still stands, and the entities
        // go next; the world and the kit come last.
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }
    dsREF_PTR<droBLOOD_BASE> Blood(const std::string& text)
    {
        psLOADER loader;
        const psSECTION section = loader.ParseText(dsSTRING(text.c_str()), "player", "", "mem");
        const dsREF_PTR<dscDESC> desc = m_registry->InitDescByName("dro_blood_base", section, "test", nullptr);
        // A description of another type casts to null, so the ASSERT_TRUE(blood) in the tests also
        // checks the class that the registry made.
        return dsREF_PTR<droBLOOD_BASE>(dynamic_cast<droBLOOD_BASE*>(desc.Get()));
    }
    cdtRESULT HitOnBody(entENTITY* body = nullptr) const
    {
        // Without an argument the hit falls on the fixture's own body.
        entENTITY* on = body ? body : m_body;
        cdtRESULT hit;
        hit.Clear();
        hit.Set(on->GetInstance(), 0, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, -1, cdtHIT | cdtKIND_OBJECT);
        return hit;
    }
    static cdtRESULT HitOnNothing()
    {
        cdtRESULT hit;
        hit.Clear();
        // Only a point is set and no instance, so there is no body whose gravity could be asked or
        // whose effects could be counted.
        hit.SetPoint(m3dV{0.0f, 0.0f, 0.0f});
        return hit;
    }
    // The number of `tries` effects on the hit that made an entity.
    static int Made(droBLOOD_BASE& blood, const cdtRESULT& hit, int tries, std::vector<entENTITY*>* made = nullptr)
    {
        // Refused attempts come back as null and are not counted: 5 tries under a limit of 3 give
        // 3. The created entities are added to the list only when one is passed.
        int count = 0;
        for (int i = 0; i < tries; ++i) {
            entENTITY* entity = blood.Create(hit, nullptr, nullptr, nullptr, 0.0f, nullptr);
            if (entity && made)
                made->push_back(entity);
            count += entity ? 1 : 0;
        }
        return count;
    }
    static void Weightless(bool on) { droGetGravity()->SetGravityMode(on ? 1 : 0); }
    // The entity leaves the actor manager and is destroyed.
    static void Remove(entENTITY* entity)
    {
        // Both steps are needed: the first takes the entity out of the manager, the purge then
        // carries out the removal. The effect's records are left alone and notice the loss at a
        // later attempt.
        iaMANAGER::Get().RemoveObject(entity, nullptr);
        iaMANAGER::Get().Purge();
    }

    droPHYS_SYSTEM m_physics;
    BRAND* m_registry = nullptr;
    entENTITY* m_body = nullptr;
    uint32_t m_savedRandom = 0;
    osOUTPUT_HOOK m_savedHook = nullptr;
};

TEST_F(DroBlood, WithoutTheRulesTheLimitIsThreeWhateverTheSectionSays)
{
    dsREF_PTR<droBLOOD_BASE> blood = Blood("nameClass = \"fx_drops\"\nnumEEPerEnt = 1");
    ASSERT_TRUE(blood);
    // The section asks for 1, but without wlnCreateParams that number is not used and the limit is
    // 3.
    EXPECT_EQ(blood->numEEPerEnt, 3);
    EXPECT_TRUE(blood->wlnRules.empty());
    Weightless(false);
    // The gravity run comes first to show that its five effects leave no record. Had they been
    // counted, the weightless run below could not make three more.
    EXPECT_EQ(Made(*blood, HitOnBody(), 5), 5) << "no limit under gravity";
    EXPECT_TRUE(blood->wlnEntities.empty());
    Weightless(true);
    EXPECT_TRUE(droBLOOD_BASE::IsHitWeightless(HitOnBody()));
    EXPECT_EQ(Made(*blood, HitOnBody(), 5), 3);
    ASSERT_EQ(blood->wlnEntities.size(), 1u);
    EXPECT_EQ(blood->wlnEntities[0].entity.Get(), m_body);
    EXPECT_EQ(blood->wlnEntities[0].effects.size(), 3u);
    // Another body has a limit of its own.
    entENTITY* other = StartEntity("entity", "other");
    EXPECT_EQ(Made(*blood, HitOnBody(other), 5), 3);
    EXPECT_EQ(blood->wlnEntities.size(), 2u);
}

TEST_F(DroBlood, WithTheRulesAndNoLimitOnlyTheFirstEffectOnABodyIsMadeWhileItLives)
{
    dsREF_PTR<droBLOOD_BASE> blood =
        Blood("nameClass = \"fx_drops\"\nwlnCreateParams = { other = { nameClass = \"fx_pool\" } }");
    ASSERT_TRUE(blood);
    // With the rules present, a missing numEEPerEnt gives 0 and not the 3 used without them.
    EXPECT_EQ(blood->numEEPerEnt, 0);
    Weightless(true);
    std::vector<entENTITY*> made;
    // A limit of 0 still lets the first effect through, because the body has no record yet. That
    // effect creates the record, and from then on even an empty list has reached the limit: 0
    // effects against 0.
    EXPECT_EQ(Made(*blood, HitOnBody(), 3, &made), 1);
    ASSERT_EQ(made.size(), 1u);
    Remove(made[0]);
    EXPECT_EQ(Made(*blood, HitOnBody(), 2), 0) << "its record stays, with an empty list";
    ASSERT_EQ(blood->wlnEntities.size(), 1u);
    EXPECT_TRUE(blood->wlnEntities[0].effects.empty());
    // Once the body is gone its record goes at the next check.
    entENTITY* next = StartEntity("entity", "next");
    // This time the body itself goes. Its record is dropped when the next attempt, on another
    // body, checks the list, so one record remains and not two.
    Remove(m_body);
    // HitOnBody would otherwise fall back on the destroyed body.
    m_body = nullptr;
    EXPECT_EQ(Made(*blood, HitOnBody(next), 1), 1);
    ASSERT_EQ(blood->wlnEntities.size(), 1u);
    EXPECT_EQ(blood->wlnEntities[0].entity.Get(), next);
}

TEST_F(DroBlood, AfterTheEffectsAreRemovedTheNextAttemptPurgesAndIsAllowed)
{
    // An empty wlnCreateParams section still counts as present, so the limit is the 2 from the
    // text and not the default of 3.
    dsREF_PTR<droBLOOD_BASE> blood = Blood("nameClass = \"fx_drops\"\nwlnCreateParams = { }\nnumEEPerEnt = 2");
    ASSERT_TRUE(blood);
    Weightless(true);
    std::vector<entENTITY*> made;
    EXPECT_EQ(Made(*blood, HitOnBody(), 4, &made), 2);
    for (entENTITY* entity : made)
        Remove(entity);
    // Both slots were full. The attempt first drops the two dead effects and then adds its own,
    // which is why the list ends with 1 entry and not 3.
    EXPECT_EQ(Made(*blood, HitOnBody(), 1), 1);
    ASSERT_EQ(blood->wlnEntities.size(), 1u);
    EXPECT_EQ(blood->wlnEntities[0].effects.size(), 1u);
}

TEST_F(DroBlood, ARuledClassIsMadeOnlyOnItsSideOfWeightlessness)
{
    struct CASE {
        const char* rules;
        bool weightless;
        bool made;
    };
    // The two last rows list one class twice. Rule a allows it in weightlessness only, while b
    // leaves createInWln out, which acts like false and allows it under gravity only. Each rule
    // must agree, so the class is made on neither side. FX_DROPS does not match fx_drops, so that
    // row has no rule for the class.
    const CASE cases[] = {
        {"a = { nameClass = \"fx_drops\"; createInWln = true }", false, false},
        {"a = { nameClass = \"fx_drops\"; createInWln = true }", true, true},
        {"a = { nameClass = \"fx_drops\"; createInWln = false }", true, false},
        {"a = { nameClass = \"fx_drops\"; createInWln = false }", false, true},
        {"a = { nameClass = \"FX_DROPS\"; createInWln = true }", false, true},   // exact text only
        {"a = { nameClass = \"fx_drops\"; createInWln = true }; b = { nameClass = \"fx_drops\" }", false, false},
        {"a = { nameClass = \"fx_drops\"; createInWln = true }; b = { nameClass = \"fx_drops\" }", true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + (c.weightless ? " weightless" : " gravity"));
        // A limit of 5 for a single attempt keeps the count out of the result, and a new effect in
        // each case starts without records.
        dsREF_PTR<droBLOOD_BASE> blood =
            Blood(std::string("nameClass = \"fx_drops\"\nnumEEPerEnt = 5\nwlnCreateParams = { ") + c.rules + " }");
        ASSERT_TRUE(blood);
        Weightless(c.weightless);
        EXPECT_EQ(Made(*blood, HitOnBody(), 1), c.made ? 1 : 0);
    }
}

TEST_F(DroBlood, AHitOnNothingCountsAsGravityAndKeepsNoRecord)
{
    // In this weightless level the rule would refuse the class on a real body; it is made here
    // because the hit is treated as being under gravity.
    dsREF_PTR<droBLOOD_BASE> blood =
        Blood("nameClass = \"fx_drops\"\nwlnCreateParams = { a = { nameClass = \"fx_drops\"; createInWln = false } }");
    ASSERT_TRUE(blood);
    Weightless(true);
    EXPECT_FALSE(droBLOOD_BASE::IsHitWeightless(HitOnNothing()));
    // The limit is 0, which would stop after one effect on a body. Three out of three show that no
    // count is kept for a hit on nothing.
    EXPECT_EQ(Made(*blood, HitOnNothing(), 3), 3);
    EXPECT_TRUE(blood->wlnEntities.empty());
}

TEST_F(DroBlood, BadRulesAreWarnedAndSkipped)
{
    dsREF_PTR<droBLOOD_BASE> notASection = Blood("nameClass = \"fx_drops\"\nwlnCreateParams = 5\nnumEEPerEnt = 1");
    ASSERT_TRUE(notASection);
    EXPECT_EQ(gBloodErrors.size(), 1u);
    EXPECT_TRUE(notASection->wlnRules.empty());
    // A value that is no section is treated like a missing one: the limit is again 3 and the 1
    // from the text is not used.
    EXPECT_EQ(notASection->numEEPerEnt, 3);

    // The first part left one error in the list, and the next check expects exactly one again.
    gBloodErrors.clear();
    // Only the bad entry a is dropped, with one error; b after it is still read, so one mistake
    // does not lose the remaining rules.
    dsREF_PTR<droBLOOD_BASE> oneBad = Blood(
        "nameClass = \"fx_drops\"\nwlnCreateParams = { a = 7; b = { nameClass = \"fx_pool\"; createInWln = true } }");
    ASSERT_TRUE(oneBad);
    EXPECT_EQ(gBloodErrors.size(), 1u);
    ASSERT_EQ(oneBad->wlnRules.size(), 1u);
    EXPECT_STREQ(oneBad->wlnRules[0].nameClass.CStr(), "fx_pool");
    EXPECT_TRUE(oneBad->wlnRules[0].createInWln);
}

}   // namespace dro_blood_test
