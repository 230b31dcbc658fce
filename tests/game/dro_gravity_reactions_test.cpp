// The gravity property's reactions: pumps on one body with their admission
// and events, the gravity events, the gravity link's connection, the
// category and master changes, the object's zone and the grouping of a
// body rebuild.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/prop_damager.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_world_listener.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"
#include "game/gravity/grav_body_rb.h"
#include "tests/actor/dom_test_support.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// A body that counts the pumps it is given and, when it takes them,
// announces the performed pump as a real body does.
class PUMP_BODY final : public gravBODY {
public:
    // Counts each call, even one it refuses, so a test can tell a pump that was stopped before the
    // body from one the body turned down. Only an accepted pump is announced through the handler
    // map.
    bool Pump(float amount, const m3dV&, iaIACTOR* pumper) override
    {
        ++pumps;
        last = amount;
        if (!accept)
            return false;
        gravPUMP_PERFORM_PARAM perform;
        perform.pumper = pumper;
        // The sign of the amount decides the kind: -5 is announced as low, while 5 and also 0 are
        // announced as high.
        perform.low = amount < 0.0f;
        if (GetHandlerMap())
            GetHandlerMap()->Notify(gravEventKey(gravEV_PUMP_PERFORM), &perform);
        return true;
    }
    // Records the call but announces nothing, so a delayed pump shows in delayed and last while
    // pumps stays as it was.
    bool PumpDelayed(float amount, const m3dV&, iaIACTOR*) override
    {
        ++delayed;
        last = amount;
        return accept;
    }
    void Grab() override { ++grabs; }
    void ReleaseHold() override { ++releases; }
    bool IsManipulable() const override { return manipulable; }
    // Sets a real downward gravity as well as counting, because the test of the blocking physics
    // property reads the outcome from IsWeightless and not from resets.
    void ResetToNormalGravity() override
    {
        ++resets;
        SetGravity({0.0f, -9.8f, 0.0f});
    }
    // The counters start at zero with each new body. The two bools are answers a test may change:
    // manipulable is what IsManipulable returns, accept is what both pump methods return.
    int pumps = 0;
    int delayed = 0;
    int grabs = 0;
    int releases = 0;
    int resets = 0;
    bool manipulable = true;
    float last = 0.0f;
    bool accept = true;
};

// The owner's script answers the low admission question by a variable.
const char kCrate[] = "properties {\n gravity {\n  type = \"gravity\"\n }\n}\n"
                      "#ssl_begin\n"
                      "var allowLow : bool = true\n"
                      "func CheckAllowGravityChangeToLow : bool\n  return allowLow\nend\n"
                      "#ssl_end\n";

// Gives each test a started crate_1 whose gravity property has already been through OnLevelStart.
// A fatal assertion in SetUp keeps the test body from running, so the tests use both pointers
// without checking them.
class droGravityReactions : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The property type is registered before t_crate is derived, because the text in kCrate
        // names a property of type gravity.
        gravity_test::RegisterGravityProperty();
        Derive("t_crate", "entity", kCrate);
        m_entity = StartEntity("t_crate", "crate_1");
        ASSERT_NE(m_entity, nullptr);
        m_gravity = droFindGravityProperty(m_entity);
        ASSERT_NE(m_gravity, nullptr);
        m_gravity->OnLevelStart();
    }
    // Whether a pump event was raised since the flag was last cleared.
    bool Raised() const { return (m_gravity->GetFlags() & propGRAVITY_PUMP_EVENT_RAISED) != 0; }
    // A pump body as the property's only body, with the category.
    PUMP_BODY* UsePumpBody(droPHYS_CATEGORY* category = nullptr)
    {
        // The category is set before the body is added, and Term comes before AddBody so that the
        // new body becomes body 0. Use the returned pointer only until the next Term or
        // UsePumpBody call, since the property then lets go of the body.
        auto* body = new PUMP_BODY();
        body->SetCategory(category);
        m_gravity->Term();
        m_gravity->AddBody(body);
        return body;
    }

    entENTITY* m_entity = nullptr;
    propGRAVITY* m_gravity = nullptr;
};

TEST_F(droGravityReactions, PumpsActAndRaiseTheirEventByTheFlags)
{
    // One row is one pump on a fresh body. The acted field is how many pumps must reach the body,
    // and event is whether the raised flag must be set afterwards. The two can differ: with low
    // pumps off but the event wanted, the body gets 0 pumps and the flag is still set.
    struct CASE {
        const char* what;
        bool low;
        bool pumpable;
        bool needEvent;
        bool ignored;   // SetPumpableEx(false)
        int acted;
        bool event;
    };
    const CASE cases[] = {
        {"low", true, true, false, false, 1, true},
        {"high", false, true, false, false, 1, true},
        {"low off, no event", true, false, false, false, 0, false},
        {"low off, the event", true, false, true, false, 0, true},
        {"high off, the event", false, false, true, false, 0, true},
        {"ignored", true, true, true, true, 0, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row with the raised flag cleared. The third row expects no event straight
        // after two rows that raised one, so a flag carried over would fail it.
        m_gravity->OnLevelStart();
        PUMP_BODY* body = UsePumpBody();
        if (c.low)
            m_gravity->SetPumpableLow(c.pumpable, c.needEvent);
        else
            m_gravity->SetPumpableHi(c.pumpable, c.needEvent);
        // Set after the low and high switches, so the last row shows that it overrides them:
        // pumpable and needEvent are both true there, yet the body is not pumped and no event is
        // raised.
        m_gravity->SetPumpableEx(!c.ignored);
        m_gravity->PumpBody(body, c.low ? -5.0f : 5.0f, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
        EXPECT_EQ(body->pumps, c.acted);
        EXPECT_EQ(Raised(), c.event);
    }
}

TEST_F(droGravityReactions, AnActOnceObjectIsStillPumpedAfterItsEvent)
{
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once);
        // The change is made on a copy, so the description the property held until now keeps its
        // own value of isActOncePumpEvent.
        auto* desc = new propGRAVITY_DESC(*dynamic_cast<propGRAVITY_DESC*>(m_gravity->GetDesc()));
        desc->isActOncePumpEvent = once;
        m_gravity->SetDesc(desc);
        m_gravity->OnLevelStart();
        m_gravity->SetPumpableLow(true, false);
        PUMP_BODY* body = UsePumpBody();
        m_gravity->PumpBody(body, -5.0f, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
        EXPECT_TRUE(Raised());
        // The second pump acts whether or not its event is raised.
        m_gravity->PumpBody(body, -5.0f, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
        // The count is 2 for both values of once, so the setting must not be taken as a limit on
        // the pumps themselves.
        EXPECT_EQ(body->pumps, 2);
        EXPECT_TRUE(Raised());
    }
}

TEST_F(droGravityReactions, ALowPumpWaitsOnlyForAPositiveStartDelay)
{
    for (const float delay : {0.0f, 0.5f}) {
        SCOPED_TRACE(delay);
        dsREF_PTR<droPHYS_CATEGORY> category(new droPHYS_CATEGORY());
        category->pumpStartDelayTime = delay;
        m_gravity->OnLevelStart();
        m_gravity->SetPumpableLow(true, false);
        PUMP_BODY* body = UsePumpBody(category.Get());
        // PumpBody returns true for a pump that is only delayed too, so a caller can't tell from
        // the result whether the body has been pumped yet. With a delay of 0.5 the call goes to
        // PumpDelayed, with 0 to Pump.
        EXPECT_TRUE(m_gravity->PumpBody(body, -5.0f, m3dV{0.0f, 0.0f, 0.0f}, nullptr));
        EXPECT_EQ(body->pumps, delay > 0.0f ? 0 : 1);
        EXPECT_EQ(body->delayed, delay > 0.0f ? 1 : 0);
        // Takes the body off the property before the local reference to its category ends with
        // this round of the loop.
        m_gravity->Term();
    }
}

TEST_F(droGravityReactions, TheOwnersScriptDecidesTheAdmissionAndTheFlagsTheBodiesQuestions)
{
    m_gravity->SetPumpableLow(true, false);
    PUMP_BODY* body = UsePumpBody();
    // The flag set before UsePumpBody outlives the Term inside it, and the script's variable
    // starts as true, so both conditions for a low pump hold here.
    EXPECT_TRUE(m_gravity->IsPumpableLowAllowed());
    // The variable is changed on the running object. The next question already gets the new
    // answer, so the script is asked each time and its answer must not be remembered.
    ASSERT_TRUE(m_entity->GetSslObj().SetVarByName(dsSTRID("allowLow"), dsDATA::FromBool(false)).IsOk());
    EXPECT_FALSE(m_gravity->IsPumpableLowAllowed());
    m_gravity->PumpBody(body, -5.0f, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
    // The low flag is still on at this point. The script's refusal alone is enough to keep the
    // pump from the body.
    EXPECT_EQ(body->pumps, 0);
    // The high question has no script function: allowed.
    EXPECT_TRUE(m_gravity->IsPumpableHighAllowed());
    // The bodies' question answers only while the flag is set.
    gravQUESTION_PARAM question;
    m_gravity->SetPumpableHi(true, false);
    m_gravity->GetHandlerMap().Notify(gravEventKey(gravEV_IS_PUMPABLE_HIGH), &question);
    EXPECT_TRUE(question.answer);
    m_gravity->SetPumpableHi(false, false);
    // The same question object is sent again with its answer still true from the first time. The
    // handler therefore has to write false when the flag is off; leaving the field alone would
    // fail the next check.
    m_gravity->GetHandlerMap().Notify(gravEventKey(gravEV_IS_PUMPABLE_HIGH), &question);
    EXPECT_FALSE(question.answer);
}

TEST_F(droGravityReactions, TheBodiesAskForConstantGravityThroughTheMap)
{
    gravEVENT_PARAM answer;
    // The question goes through the property's handler map, the way a body asks it, and the reply
    // comes back in the parameter: first tells whether constant gravity is on, and gravity holds
    // its vector.
    m_gravity->GetHandlerMap().Notify(gravEventKey(gravEV_GET_CONST_GRAVITY), &answer);
    EXPECT_FALSE(answer.first);
    m_gravity->ConstGravity(true, m3dV{0.0f, -2.0f, 0.0f});
    m_gravity->GetHandlerMap().Notify(gravEventKey(gravEV_GET_CONST_GRAVITY), &answer);
    EXPECT_TRUE(answer.first);
    EXPECT_FLOAT_EQ(answer.gravity.y, -2.0f);
}

TEST_F(droGravityReactions, ASecondConnectionOnlyAsksTheLinkToDropAndKeepsTheFirstMaster)
{
    PUMP_BODY* body = UsePumpBody();
    entENTITY* first = StartEntity("entity", "player_1");
    entENTITY* second = StartEntity("entity", "player_2");
    m_gravity->ConnectManipulator(first, body);
    EXPECT_EQ(m_gravity->GetConnectedMaster(), first);
    EXPECT_EQ(m_gravity->GetFlags() & propGRAVITY_DISCONNECT, 0);
    // The link is taken, so this call changes neither the master nor the body. It only sets the
    // disconnect flag, which asks the current link to let go.
    m_gravity->ConnectManipulator(second, body);
    EXPECT_EQ(m_gravity->GetConnectedMaster(), first);
    EXPECT_NE(m_gravity->GetFlags() & propGRAVITY_DISCONNECT, 0);
    // Two connect calls have been made, but only the first one grabbed the body, so grabs and
    // releases stay in balance after the disconnect below.
    EXPECT_EQ(body->grabs, 1);
    m_gravity->DisconnectManipulatorLink(body);
    EXPECT_EQ(m_gravity->GetConnectedMaster(), nullptr);
    EXPECT_EQ(body->releases, 1);
    // Free again: a new connection is taken.
    m_gravity->ConnectManipulator(second, body);
    EXPECT_EQ(m_gravity->GetConnectedMaster(), second);
    // The request to drop belongs to the old link. A new connection must start with the flag
    // clear, or it would be told to let go at once.
    EXPECT_EQ(m_gravity->GetFlags() & propGRAVITY_DISCONNECT, 0);
}

// The object's damaging volume deals damage while the link holds it.
TEST_F(droGravityReactions, TheDamagingVolumeIsOnWhileTheLinkHoldsTheObject)
{
    // The damager is put together by hand: its type is registered, its description is parsed, and
    // the object gets that description before it is attached and appended. Only after the append
    // can atkFindDamager find it in the container.
    ASSERT_TRUE(atkRegisterDamagerProperty());
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("prop_damager");
    ASSERT_NE(entry, nullptr);
    propGetBrand()->ParseDescTree(entry);
    auto* damager = dynamic_cast<propDAMAGER*>(propCreateObject(entry));
    ASSERT_NE(damager, nullptr);
    damager->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    damager->Attach(m_entity, propCREATE_CONTEXT{});
    m_entity->GetContainer()->AppendPlain(damager);
    ASSERT_EQ(atkFindDamager(m_entity->GetContainer()), damager);
    // Damage is switched off first, so finding it on after the connection proves that the
    // connection switched it on.
    damager->EnableDamage(false);
    PUMP_BODY* body = UsePumpBody();
    entENTITY* holder = StartEntity("entity", "holder");
    m_gravity->ConnectManipulator(holder, body);
    EXPECT_TRUE(damager->IsDamageEnabled());
    m_gravity->DisconnectManipulatorLink(body);
    EXPECT_FALSE(damager->IsDamageEnabled());
    // Letting go turns the damage off through its enable switch and leaves the separate pause
    // state unset.
    EXPECT_FALSE(damager->IsDamagePaused());
}

TEST_F(droGravityReactions, APushByUseMarksEveryBodyAndTheRayHardnessFollowsTheCategory)
{
    PUMP_BODY* body = UsePumpBody();
    m_gravity->PushByUse(nullptr);
    EXPECT_TRUE(m_gravity->IsPushedByUse());
    EXPECT_NE(body->GetFlags() & gravBODY_PUSHED_BY_USE, 0);
    EXPECT_FLOAT_EQ(m_gravity->UseAsManipulator(0.5f), 0.5f);   // no category
}

TEST_F(droGravityReactions, AnUnknownCategoryChangesNothing)
{
    m_gravity->SetFlags(propGRAVITY_MANIPULABLE);
    const uint16_t before = m_gravity->GetFlags();
    EXPECT_FALSE(m_gravity->SetCategoryByName("no_such_category"));
    // A null name is refused with false in the same way as an unknown one, and the flags stay as
    // they were in both cases.
    EXPECT_FALSE(m_gravity->SetCategoryByName(nullptr));
    EXPECT_EQ(m_gravity->GetFlags(), before);
}

TEST_F(droGravityReactions, AMasterIsAppliedAtOnceOrKeptForTheNextRebuild)
{
    entENTITY* other = StartEntity("t_crate", "crate_2");
    propGRAVITY* master = droFindGravityProperty(other);
    ASSERT_NE(master, nullptr);
    // Empties the master's list so that source becomes its body 0. Its gravity of (0, -3, 0) has a
    // magnitude of 3, which is the number the checks on the receiving body look for.
    master->Term();
    auto* source = new gravBODY();
    source->SetGravity({0.0f, -3.0f, 0.0f});
    master->AddBody(source);

    // Body 0 is the placeholder: the master waits for the rebuild.
    m_gravity->SetGravityMaster(other);
    EXPECT_TRUE(m_gravity->HasPendingMaster());
    // A real body takes the master's gravity at once.
    PUMP_BODY* body = UsePumpBody();
    m_gravity->SetGravityMaster(other);
    // Applying the master to a real body also ends the wait that began with the placeholder, so
    // the next rebuild does not apply it a second time.
    EXPECT_FALSE(m_gravity->HasPendingMaster());
    EXPECT_FLOAT_EQ(body->GetGravityMagnitude(), 3.0f);
    // An object without a gravity property clears a pending master.
    m_gravity->Term();
    // Called for its effect and not for its result: after Term it brings back a placeholder as
    // body 0, so that the next master is kept pending again.
    m_gravity->GetBody0();
    m_gravity->SetGravityMaster(other);
    ASSERT_TRUE(m_gravity->HasPendingMaster());
    entENTITY* plain = StartEntity("entity", "plain_1");
    m_gravity->SetGravityMaster(plain);
    EXPECT_FALSE(m_gravity->HasPendingMaster());
    // A rebuild without a body set leaves the default body, master used.
    m_gravity->SetGravityMaster(other);
    // Called directly, with no Update and no physics property. The pending master counts as used
    // even though no real body was built to receive it.
    m_gravity->RebuildBodies();
    EXPECT_FALSE(m_gravity->HasPendingMaster());
    ASSERT_EQ(m_gravity->GetBodies().size(), 1u);
    EXPECT_NE(m_gravity->GetBodies()[0].body->GetFlags() & gravBODY_DEFAULT, 0);
}

// A physics property on the entity, not started (no link: the test makes
// the body set).
propPHYS* AddPhysics(entENTITY* entity)
{
    // The check is not fatal because the helper returns a value, and the fatal gtest macros work
    // only in functions that return void.
    EXPECT_TRUE(propRegisterPhys());
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys");
    propGetBrand()->ParseDescTree(entry);
    auto* physics = dynamic_cast<propPHYS*>(propCreateObject(entry));
    // Null tells the caller that no physics property was made, so callers assert on the result
    // before they use it.
    if (!physics)
        return nullptr;
    physics->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    physics->Attach(entity, propCREATE_CONTEXT{});
    entity->GetContainer()->AppendPlain(physics);
    return physics;
}

// Follows one object through the life of a rebuild: waiting for a body set, building the groups
// when the physics property calls back, being asked to rebuild again, and losing the physics
// property while a listener is waiting. The steps depend on each other, so their order has to
// stay.
TEST_F(droGravityReactions, ARebuildMakesOneBodyPerGroupAndGivesEachThePendingMaster)
{
    entENTITY* other = StartEntity("t_crate", "crate_2");
    propGRAVITY* master = droFindGravityProperty(other);
    master->Term();
    auto* source = new gravBODY();
    source->SetGravity({0.0f, -3.0f, 0.0f});
    master->AddBody(source);
    // A physics owner without its body set: the placeholder, the physics
    // listener, and the master and pump kept for the breakage.
    propPHYS* physics = AddPhysics(m_entity);
    ASSERT_NE(physics, nullptr);
    // SetUp ran this once already, but the object had no physics property then. Running it again
    // lets the property register its listener with the new one.
    m_gravity->OnLevelStart();
    EXPECT_NE(m_gravity->GetFlags() & propGRAVITY_BODIES_LISTED, 0);
    EXPECT_EQ(physics->CountListeners(), 1);
    EXPECT_TRUE(m_gravity->IsListenerPending());
    m_gravity->SetGravityMaster(other);
    ASSERT_TRUE(m_gravity->HasPendingMaster());
    // No body set yet: the listener waits.
    physics->PostUpdate();
    // The callback came but there was no body set to build from, so the listener has to stay
    // registered. Dropping it here would leave the object with its placeholder.
    EXPECT_EQ(physics->CountListeners(), 1);

    // Two pieces without a constraint between them.
    objINSTANCE* instance = m_entity->GetInstance();
    // Two bodies with nothing joining them must give two groups of one body each, which is what
    // the loop over the bodies checks below. The set can be found only once it is attached to the
    // instance.
    auto* set = new physBODY_SET(instance, physRB_PARAMS{});
    set->Add(new physBODY(instance));
    set->Add(new physBODY(instance));
    physAttachBodySet(instance, set);
    m_gravity->Update();   // the bodies are not polled
    EXPECT_NE(m_gravity->GetBodies()[0].body->GetFlags() & gravBODY_DEFAULT, 0);
    physics->PostUpdate();
    // The listener is used up by a successful build: the count goes from 1 to 0 and nothing is
    // pending any more.
    EXPECT_EQ(physics->CountListeners(), 0);
    EXPECT_FALSE(m_gravity->IsListenerPending());
    const std::vector<propGRAVITY_BODY>& bodies = m_gravity->GetBodies();
    ASSERT_EQ(bodies.size(), 2u);
    for (const propGRAVITY_BODY& entry : bodies) {
        auto* group = dynamic_cast<gravBODY_RB*>(entry.body.Get());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->CountBodies(), 1);
        EXPECT_TRUE(group->IsManipulable());
        // Both groups get the magnitude of 3 from the pending master, so it is applied to the
        // whole list before it is cleared.
        EXPECT_FLOAT_EQ(group->GetGravityMagnitude(), 3.0f);
    }
    EXPECT_EQ(bodies[0].body->GetMainInstance(), instance);
    EXPECT_FALSE(m_gravity->HasPendingMaster());
    // Nothing more until the physics layer changes the set again.
    m_gravity->Update();
    physics->PostUpdate();
    EXPECT_EQ(m_gravity->GetBodies()[0].body.Get(), bodies[0].body.Get());
    m_gravity->SetFlags(propGRAVITY_REBUILD_BODIES);
    // While the rebuild flag is set GetBodies reports no bodies, so element 0 must not be read
    // until the rebuild is done.
    EXPECT_TRUE(m_gravity->GetBodies().empty());
    // One listener however many frames pass before the physics calls back.
    m_gravity->Update();
    m_gravity->Update();
    EXPECT_EQ(physics->CountListeners(), 1);
    physics->PostUpdate();
    EXPECT_EQ(m_gravity->GetBodies().size(), 2u);
    // The finished rebuild clears its own request. If the flag stayed set, the list would go on
    // reading as empty and the next Update would ask for another build.
    EXPECT_EQ(m_gravity->GetFlags() & propGRAVITY_REBUILD_BODIES, 0);
    // A physics property that ends drops the listener uncalled: the next
    // rebuild registers a new one.
    m_gravity->SetFlags(propGRAVITY_REBUILD_BODIES);
    m_gravity->Update();
    EXPECT_EQ(physics->CountListeners(), 1);
    physics->Term();
    EXPECT_EQ(physics->CountListeners(), 0);
    // The property hears that its listener was dropped and clears the pending state. Without that
    // it would wait for a callback that can't come, and the Update below would not register a new
    // listener.
    EXPECT_FALSE(m_gravity->IsListenerPending());
    m_gravity->Update();
    EXPECT_EQ(physics->CountListeners(), 1);
    physics->PostUpdate();
    EXPECT_EQ(m_gravity->GetBodies().size(), 2u);
    physAttachBodySet(instance, nullptr);
}

// The gravity link's questions: the autoselect action by the body's
// gravity, whether the link may hold the object or must drop it.
TEST_F(droGravityReactions, TheLinkAsksForTheAutoselectActionAndWhetherItMayHold)
{
    dsREF_PTR<droPHYS_CATEGORY> category(new droPHYS_CATEGORY());
    // Each entry holds an action name and the range of gravity it covers. With these two, 0 and 1
    // both pick the low action, so the upper bound belongs to the range, 9.8 falls between the
    // ranges and picks nothing, and 20 picks the other action.
    category->gravlinkAutoSelect.push_back({dsSTRID("gvl_autoselect_lowg"), 0.0f, 1.0f});
    category->gravlinkAutoSelect.push_back({dsSTRID("gvl_autoselect_hig"), 15.0f, 2000000.0f});
    PUMP_BODY* body = UsePumpBody(category.Get());
    m_gravity->SetFlags(propGRAVITY_AUTOSELECT);
    const struct {
        float magnitude;
        const char* action;   // null: none
    } picks[] = {
        {0.0f, "gvl_autoselect_lowg"}, {1.0f, "gvl_autoselect_lowg"}, {9.8f, nullptr}, {20.0f, "gvl_autoselect_hig"}};
    for (const auto& pick : picks) {
        body->SetGravity({0.0f, -pick.magnitude, 0.0f});
        EXPECT_EQ(m_gravity->GetAutoselectAction(nullptr), pick.action ? dsSTRID(pick.action) : dsSTRID())
            << pick.magnitude;
    }
    m_gravity->ClearFlags(propGRAVITY_AUTOSELECT);
    // The body still has the gravity of 20 from the last pick, which did have an action, so the
    // empty answer comes from the cleared flag alone.
    EXPECT_EQ(m_gravity->GetAutoselectAction(nullptr), dsSTRID());

    entENTITY* holder = StartEntity("entity", "holder");
    entENTITY* other = StartEntity("entity", "other");
    // Weightless, so that gravity gives no reason to refuse and only the missing manipulable flag
    // can decide the next check.
    body->SetGravity({0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(m_gravity->IsManipulableFor(holder, nullptr));   // no 0x0004
    m_gravity->SetFlags(propGRAVITY_MANIPULABLE);
    EXPECT_TRUE(m_gravity->IsManipulableFor(holder, nullptr));
    EXPECT_FALSE(m_gravity->MustDrop(holder, nullptr));
    // Under gravity only when forced.
    body->SetGravity({0.0f, -9.8f, 0.0f});
    EXPECT_FALSE(m_gravity->IsManipulableFor(holder, nullptr));
    m_gravity->SetFlags(propGRAVITY_MANIPULABLE_FORCED);
    EXPECT_TRUE(m_gravity->IsManipulableFor(holder, nullptr));
    // A body that cannot be held.
    body->manipulable = false;
    // The forced flag is still set here. It overrides the object's gravity but not the body's own
    // refusal.
    EXPECT_FALSE(m_gravity->IsManipulableFor(holder, nullptr));
    body->manipulable = true;
    // Held by one master: another may not.
    m_gravity->ConnectManipulator(holder, body);
    // The link being taken does not shut out the one who holds it; only a different master is
    // refused and told to drop.
    EXPECT_TRUE(m_gravity->IsManipulableFor(holder, nullptr));
    EXPECT_FALSE(m_gravity->IsManipulableFor(other, nullptr));
    EXPECT_TRUE(m_gravity->MustDrop(other, nullptr));
    // A disconnect asked for: dropped whatever else holds.
    m_gravity->DisconnectManipulator();
    // The holder is the rightful master and was accepted a moment ago, so this answer comes from
    // the disconnect request.
    EXPECT_TRUE(m_gravity->MustDrop(holder, nullptr));
}

// The game AI's questions about the bodies.
TEST_F(droGravityReactions, TheBodiesAreSettledAndRealOnceTheyHaveCategoriesAndGravity)
{
    // The placeholder of a property whose bodies were never built.
    EXPECT_FALSE(m_gravity->AreBodiesRealAndSet());
    PUMP_BODY* body = UsePumpBody();
    EXPECT_FALSE(m_gravity->AreBodiesRealAndSet());   // gravity never set
    EXPECT_FALSE(m_gravity->AreBodiesSettled());      // default source, no category
    body->SetGravity({0.0f, -9.8f, 0.0f});
    // The body has no category yet. This question needs a gravity that has been set, while
    // AreBodiesSettled also waits for the category given below, so the two can differ for the same
    // body.
    EXPECT_TRUE(m_gravity->AreBodiesRealAndSet());
    dsREF_PTR<droPHYS_CATEGORY> category(new droPHYS_CATEGORY());
    body->SetCategory(category.Get());
    EXPECT_TRUE(m_gravity->AreBodiesSettled());
    // With no bodies listed both hold.
    m_gravity->SetFlags(propGRAVITY_REBUILD_BODIES);
    // Both questions ask whether some body fails the test, and an empty list has none. A true
    // answer therefore does not prove that there are bodies.
    EXPECT_TRUE(m_gravity->AreBodiesSettled());
    EXPECT_TRUE(m_gravity->AreBodiesRealAndSet());
}

// The class's handlers for the gravity link and the suspend bit; four
// events without arguments of the gravity property's script stand for
// the handlers the class names.
const char kHeld[] = "properties {\n gravity {\n  type = \"gravity\"\n  ssl_programm = <<<\n"
                     "var log : string\n"
                     "override OnZeroGravity\n  log := log + \"connected;\"\nend\n"
                     "override OnNormalGravity\n  log := log + \"released;\"\nend\n"
                     "override OnHiGravity\n  log := log + \"set;\"\nend\n"
                     "override OnChangeGravity\n  log := log + \"cleared;\"\nend\n"
                     ">>>\n }\n}\n";

TEST_F(droGravityReactions, TheClassHandlersHearTheLinkAndThePushedObjectsSuspendBit)
{
    Derive("t_held", "entity", kHeld);
    entENTITY* held = StartEntity("t_held", "held_1");
    ASSERT_NE(held, nullptr);
    propGRAVITY* gravity = droFindGravityProperty(held);
    ASSERT_NE(gravity, nullptr);
    // The handler numbers are set on the class description and not on this one entity, which is
    // why they are put back at the end of the test.
    iactor* desc = held->GetClassDesc();
    ASSERT_NE(desc, nullptr);
    const sslCLASS_REF cls = held->GetSslObj().GetClass();
    const struct {
        iaDESC_HANDLER handler;
        const char* event;
    } names[] = {{iaHANDLER_MANIPULATOR_CONNECTED, "OnZeroGravity"},
                 {iaHANDLER_MANIPULATOR_DISCONNECTED, "OnNormalGravity"},
                 {iaHANDLER_SUSPEND_BIT_SET, "OnHiGravity"},
                 {iaHANDLER_SUSPEND_BIT_CLEARED, "OnChangeGravity"}};
    for (const auto& name : names) {
        // A handler is stored as the index of a script member. A missing name would give a
        // negative index, so the lookup is asserted before the number is stored.
        const int member = cls.FindMember(dsSTRID(name.event));
        ASSERT_GE(member, 0) << name.event;
        desc->SetHandler(name.handler, member);
    }
    // Reads the script's log afresh at each call. The handlers only append to it, so one
    // comparison checks which handlers ran, how often and in what order.
    const auto log = [held] {
        dsDATA value;
        EXPECT_TRUE(held->GetSslObj().GetVarByName(dsSTRID("log"), value).IsOk());
        dsSTRING text;
        value.GetString(text, dsCONV_EXPLICIT);
        return std::string(text.CStr());
    };
    entENTITY* holder = StartEntity("entity", "holder");
    gravBODY* body = gravity->GetBody0();
    gravity->ConnectManipulator(holder, body);
    gravity->ConnectManipulator(holder, body);   // only asks the link to drop
    gravity->DisconnectManipulatorLink(body);
    // Three calls leave two entries: the second connection, though made by the same holder, does
    // not reach the handler again.
    EXPECT_EQ(log(), "connected;released;");
    // Not pushed by use: the suspend bit is nobody's business.
    gravity->ChangeSuspendMask(0, 0x10);
    EXPECT_EQ(log(), "connected;released;");
    gravity->PushByUse(nullptr);
    // Only a change of bit 0x10 is heard. Going from 0x10 to 0x11 keeps that bit and changes
    // another, so nothing is logged; going from 0x11 to 0x1 takes it away and logs the cleared
    // entry.
    const struct {
        uint32_t before, after;
        const char* heard;
    } masks[] = {{0x0, 0x10, "set;"}, {0x10, 0x11, ""}, {0x11, 0x1, "cleared;"}, {0x1, 0x0, ""}};
    std::string expected = log();
    for (const auto& mask : masks) {
        // The mask is changed on the entity here, not on the property, so this also checks that
        // the entity passes the change on to its gravity property.
        held->ChangeSuspendMask(mask.before, mask.after);
        expected += mask.heard;
        EXPECT_EQ(log(), expected) << mask.before << " " << mask.after;
    }
    // Puts -1, which is no member index, back into the four handlers, so the class no longer
    // points at these script members.
    for (const auto& name : names)
        desc->SetHandler(name.handler, -1);
}

// The class's own script, beside a gravity property without a script of
// its own: it handles the property's pump events and calls its functions.
const char kListener[] = "properties {\n gravity {\n  type = \"gravity\"\n }\n}\n"
                         "#ssl_begin\n"
                         "var heard : string\n"
                         "override OnLoGravPump(*)\n  heard := heard + \"low;\"\nend\n"
                         "override OnHiGravPump(*)\n  heard := heard + \"high;\"\nend\n"
                         "func AllowPumps\n  SetPumpableLow(true)\n  SetPumpableHi(true)\nend\n"
                         "#ssl_end\n";

TEST_F(droGravityReactions, TheClassScriptHearsThePumpEventsAndCallsTheFunctions)
{
    Derive("t_listener", "entity", kListener);
    entENTITY* listener = StartEntity("t_listener", "listener_1");
    ASSERT_NE(listener, nullptr);
    propGRAVITY* gravity = droFindGravityProperty(listener);
    ASSERT_NE(gravity, nullptr);
    const sslCLASS_REF cls = listener->GetSslObj().GetClass();
    // None of these names has to come from a script on the property, which has none. The
    // property's events and functions must show up as members of the class itself for the class
    // script to override and call them.
    for (const char* member : {"OnLoGravPump", "OnHiGravPump", "SetPumpableLow", "GetGravityVal"})
        EXPECT_GE(cls.FindMember(dsSTRID(member)), 0) << member;
    gravity->OnLevelStart();
    auto* body = new PUMP_BODY();
    gravity->Term();
    gravity->AddBody(body);
    // Clears all flags first, so that the two pumpable flags found below can only have been set by
    // the script's AllowPumps.
    gravity->SetFlags(0);
    dsDATA result;
    ASSERT_TRUE(listener->GetSslObj().CallFuncByName(dsSTRID("AllowPumps"), nullptr, 0, &result).IsOk());
    EXPECT_EQ(gravity->GetFlags() & (propGRAVITY_PUMPABLE_LOW | propGRAVITY_PUMPABLE_HIGH),
              propGRAVITY_PUMPABLE_LOW | propGRAVITY_PUMPABLE_HIGH);
    // The low pump goes first and the high one second, and the log must show them in that order.
    gravity->PumpBody(body, -5.0f, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
    gravity->PumpBody(body, 5.0f, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
    EXPECT_EQ(body->pumps, 2);
    dsDATA value;
    ASSERT_TRUE(listener->GetSslObj().GetVarByName(dsSTRID("heard"), value).IsOk());
    dsSTRING text;
    value.GetString(text, dsCONV_EXPLICIT);
    EXPECT_STREQ(text.CStr(), "low;high;");
}

// A body that records the rides it hears.
class RIDE_BODY final : public gravBODY {
public:
    // Stores each call in order, so index 0 is the step made while riding and index 1 the step
    // made when the ride was over.
    void OnMoved(const m3dV& delta, const m3dV& velocity) override
    {
        deltas.push_back(delta);
        velocities.push_back(velocity);
    }
    std::vector<m3dV> deltas;
    std::vector<m3dV> velocities;
};

const char kRider[] = "properties {\n fsm {\n type = \"fsm\"\n descFsm {\n nameStateFactory = \"common\"\n"
                      " states {\n  UNDEF { type = \"base\" }\n }\n }\n }\n}\n";

// The bodies move with the owner's character while it rides, and hear
// zero motion when it does not; after Term they hear nothing.
TEST_F(droGravityReactions, TheBodiesRideWithTheOwnersCharacter)
{
    // The state types and the factory named common have to be there before the class is derived,
    // because kRider refers to both. The factory is added only if it is missing.
    fsmRegisterFsmTypes();
    if (!fsmLibrary().FindFactory(dsSTRID("common")))
        fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
    Derive("t_rider", "entity", kRider);
    entENTITY* rider = StartEntity("t_rider", "rider_1");
    ASSERT_NE(rider, nullptr);
    auto* fsm = dynamic_cast<propFSM*>(propFindFsm(rider->GetContainer()));
    ASSERT_NE(fsm, nullptr);
    propGRAVITY* gravity = gravity_test::AddGravity(rider, {});
    ASSERT_NE(gravity, nullptr);
    auto* body = new RIDE_BODY();
    gravity->AddBody(body);
    cdtRIDE_PROCESSED ride;
    ride.displacement = {0.5f, 0.0f, 0.0f};
    ride.velocity = {2.0f, 0.0f, 0.0f};
    ride.riding = true;
    fsm->Notify(cdtRideProcessedId(), &ride);
    // Only the riding field changes. The displacement of 0.5 and the velocity of 2 are still in
    // the event, so the zeros the body records next are put there by the property and not copied
    // from the event.
    ride.riding = false;
    fsm->Notify(cdtRideProcessedId(), &ride);
    ASSERT_EQ(body->deltas.size(), 2u);
    EXPECT_FLOAT_EQ(body->deltas[0].x, 0.5f);
    EXPECT_FLOAT_EQ(body->velocities[0].x, 2.0f);
    EXPECT_FLOAT_EQ(body->deltas[1].x, 0.0f);
    EXPECT_FLOAT_EQ(body->velocities[1].x, 0.0f);
    // A reference of the test's own keeps the body alive through Term, so its records can still be
    // read after the property has let it go.
    dsREF_PTR<RIDE_BODY> kept(body);
    gravity->Term();
    ride.riding = true;
    fsm->Notify(cdtRideProcessedId(), &ride);
    EXPECT_EQ(body->deltas.size(), 2u);
    // Undoes the registrations made at the start, since the library and the event maps are reached
    // through global functions and would outlast this test.
    fsmLibrary().Clear();
    fsmReleaseEventMaps();
}

// A contact ends every body's pushed-by-use mark; a push by use with the
// pushed body marks the physical container thrown.
TEST_F(droGravityReactions, AContactEndsThePushByUseMarkOfEveryBody)
{
    PUMP_BODY* body = UsePumpBody();
    objINSTANCE* instance = m_entity->GetInstance();
    physBODY pushed(instance);
    m_gravity->PushByUse(nullptr, &pushed);
    EXPECT_NE(m_gravity->GetContFlags() & physCONT_THROWN, 0);
    EXPECT_NE(body->GetFlags() & gravBODY_PUSHED_BY_USE, 0);
    physCOLLISION_EVENT contact{};
    m_gravity->OnContact(contact);
    EXPECT_EQ(body->GetFlags() & gravBODY_PUSHED_BY_USE, 0);
    // The contact ends the marks on the bodies only. The property goes on reporting that it was
    // pushed by use, so the two states must be kept apart.
    EXPECT_TRUE(m_gravity->IsPushedByUse());
}

// Without a physics property a requested rebuild happens at once.
TEST_F(droGravityReactions, ARebuildWithoutAPhysicsPropertyHappensAtOnce)
{
    objINSTANCE* instance = m_entity->GetInstance();
    auto* set = new physBODY_SET(instance, physRB_PARAMS{});
    set->Add(new physBODY(instance));
    physAttachBodySet(instance, set);
    // The flags are set by hand because the property was started before the body set existed. One
    // Update is then enough: with no physics property there is no callback to wait for.
    m_gravity->SetFlags(propGRAVITY_BODIES_LISTED | propGRAVITY_REBUILD_BODIES);
    m_gravity->Update();
    ASSERT_EQ(m_gravity->GetBodies().size(), 1u);
    EXPECT_NE(dynamic_cast<gravBODY_RB*>(m_gravity->GetBodies()[0].body.Get()), nullptr);
    physAttachBodySet(instance, nullptr);
}

// A blocking physics property refuses every pump and, while the object
// may be pumped low, sends weightless bodies back to normal gravity.
TEST_F(droGravityReactions, ABlockingPhysicsPropertyRefusesPumpsAndEndsWeightlessness)
{
    propPHYS* physics = AddPhysics(m_entity);
    ASSERT_NE(physics, nullptr);
    PUMP_BODY* body = UsePumpBody();
    m_gravity->SetFlags(propGRAVITY_PUMPABLE_LOW | propGRAVITY_PUMPABLE_HIGH);
    // Both flags are on and the script allows low pumps, so the refusals after SetBlocking can
    // only come from the physics property.
    EXPECT_TRUE(m_gravity->IsPumpableLowAllowed());
    physics->SetBlocking(true);
    EXPECT_FALSE(m_gravity->IsPumpableLowAllowed());
    EXPECT_FALSE(m_gravity->IsPumpableHighAllowed());
    EXPECT_FALSE(m_gravity->PumpBody(body, -5.0f, m3dV{0.0f, 0.0f, 0.0f}, nullptr));
    EXPECT_FALSE(m_gravity->PumpBody(body, 5.0f, m3dV{0.0f, 0.0f, 0.0f}, nullptr));
    EXPECT_EQ(body->pumps, 0);

    struct CASE {
        bool blocking;
        bool pumpableLow;
        bool normalAfter;
    };
    // Gravity returns only when both conditions hold. The first row has both and ends at normal
    // gravity; the other two lack one each and leave the body weightless.
    const CASE cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocking << c.pumpableLow);
        physics->SetBlocking(c.blocking);
        if (c.pumpableLow)
            m_gravity->SetFlags(propGRAVITY_PUMPABLE_LOW);
        else
            m_gravity->ClearFlags(propGRAVITY_PUMPABLE_LOW);
        // Every row starts from a weightless body. The first row ends with gravity restored, and
        // the second would otherwise begin with the wrong state.
        body->SetGravity({0.0f, 0.0f, 0.0f});
        ASSERT_TRUE(body->IsWeightless());
        m_gravity->Update();
        EXPECT_EQ(!body->IsWeightless(), c.normalAfter);
    }

    // A rebuild waiting for the physics property skips the bodies' updates,
    // not the check: the bodies there are back to normal gravity.
    physics->SetBlocking(true);
    m_gravity->SetFlags(propGRAVITY_PUMPABLE_LOW | propGRAVITY_REBUILD_BODIES);
    body->SetGravity({0.0f, 0.0f, 0.0f});
    m_gravity->Update();
    // The rebuild is still waiting for the physics property, yet the next check finds gravity
    // restored. The blocking check therefore has to run before Update leaves early for a waiting
    // rebuild.
    EXPECT_TRUE(m_gravity->IsListenerPending());
    EXPECT_FALSE(body->IsWeightless());
}

// With the gravity domain system and one gravity domain class.
class droGravityZones : public droGravityReactions {
protected:
    void SetUp() override
    {
        droGravityReactions::SetUp();
        gsSetLevelStateBits(~0u, false);
        // The plain domain system is registered and started before the gravity domain is
        // registered, and t_grav is derived last, because it is based on dom_gravity.
        gsDOMAIN_SYS* plain =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        ASSERT_NE(plain, nullptr);
        ASSERT_TRUE(plain->Start());
        ASSERT_TRUE(droRegisterGravityDomain());
        m_system = droGetGravityDomainSystem();
        ASSERT_NE(m_system, nullptr);
        Derive("t_grav", "dom_gravity", "DOMAIN {\n height = 2\n}\n");
    }
    void TearDown() override
    {
        // The domains go first because they were given raw pointers to the nodes. Clearing m_nodes
        // earlier would leave them pointing at deleted objects.
        droReleaseGravityDomains();
        m_nodes.clear();
        droGravityReactions::TearDown();
    }

    domGRAVITY_SYS* m_system = nullptr;
    // Owns the nodes that AddDomain receives as raw pointers, so a node has to stay here as long
    // as its domain is in use.
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
};

TEST_F(droGravityZones, AZoneOutsideEveryDomainReplacesTheObjectsEarlierZone)
{
    droGRAVITY_ZONE_REQUEST request;
    request.radius = 5.0f;
    request.acceptCategories = {dsSTRING("crate"), dsSTRING("barrel")};
    m_gravity->AddGravityZone(request, false);
    const int32_t first = m_gravity->GetZoneId();
    // Zone ids start at 0, so 0 is a valid zone and -1 stands for none. Test for a zone with >= 0
    // and not by treating the id as a bool.
    EXPECT_GE(first, 0);
    m_gravity->AddGravityZone(request, true);
    const int32_t second = m_gravity->GetZoneId();
    EXPECT_GE(second, 0);
    // A second request does not reuse the id. Whoever keeps an id has to read it again after each
    // AddGravityZone.
    EXPECT_NE(second, first);
    m_gravity->RemoveGravityZone();
    EXPECT_EQ(m_gravity->GetZoneId(), -1);

    // Body 0 inside a gravity domain: no zone.
    m_nodes.push_back(dom_test::SquareNode("dom1", -1.0f, false, -2.0f));
    // The domain is found by the name of its node, dom1, and not by its class t_grav. It has to be
    // in place before the zone is asked for, since the position of body 0 is tested at that
    // moment.
    m_system->AddDomain("t_grav", m_nodes.back().get());
    ASSERT_NE(m_system->FindDomain("dom1"), nullptr);
    m_gravity->AddGravityZone(request, false);
    EXPECT_EQ(m_gravity->GetZoneId(), -1);
}

// Bodies for the grouping: a table says who is connected to whom.
std::map<physBODY*, std::vector<physBODY*>> gLinks;

// Looks the body up in a global table because the grouping passes nothing but the body. A body
// without a row gets an empty list, as the map's operator adds one.
dsVECTOR<physBODY*> Linked(physBODY* body)
{
    dsVECTOR<physBODY*> out;
    for (physBODY* other : gLinks[body])
        out.Push(other);
    return out;
}

// Each case is compared in exact order, both the groups and the bodies inside them, so a change in
// the order of the walk fails the test even when the same bodies end up together.
TEST(gravGroupRigidBodies, GroupsFollowConnectionsAndLoseFixedBodies)
{
    physBODY a(nullptr), b(nullptr), c(nullptr), d(nullptr), fixed(nullptr);
    fixed.SetFlags(physBODY_FIXED);
    struct CASE {
        const char* what;
        std::map<physBODY*, std::vector<physBODY*>> links;
        std::vector<physBODY*> bodies;
        std::vector<std::vector<physBODY*>> groups;
        std::vector<bool> manipulable;
    };
    // In the second case a and b begin apart, then c names both and everything joins into one
    // group, read as a, c, b. In the third, the fixed body leaves its group but makes it not
    // manipulable, so a gets false while b, which never touched it, gets true.
    const CASE cases[] = {
        {"two unconnected pairs",
         {{&a, {&a, &b}}, {&b, {&b, &a}}, {&c, {&c, &d}}, {&d, {&d, &c}}},
         {&a, &b, &c, &d},
         {{&a, &b}, {&c, &d}},
         {true, true}},
        {"joined by a later body", {{&a, {&a}}, {&b, {&b}}, {&c, {&c, &a, &b}}}, {&a, &b, &c}, {{&a, &c, &b}}, {true}},
        {"a fixed body dropped",
         {{&a, {&a, &fixed}}, {&fixed, {&fixed, &a}}, {&b, {&b}}},
         {&a, &fixed, &b},
         {{&a}, {&b}},
         {false, true}},
        {"only a fixed body", {{&fixed, {&fixed}}}, {&fixed}, {}, {}},
        {"null skipped", {{&a, {&a}}}, {nullptr, &a}, {{&a}}, {true}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The table must be filled before the grouping runs, because Linked reads it during the
        // call.
        gLinks = c.links;
        const std::vector<gravRB_GROUP> groups = gravGroupRigidBodies(c.bodies, &Linked);
        // Fatal on purpose: the loop below uses the same index for the expected groups and flags,
        // and a surplus group would read past their ends.
        ASSERT_EQ(groups.size(), c.groups.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].bodies, c.groups[i]);
            EXPECT_EQ(groups[i].manipulable, c.manipulable[i]);
        }
    }
    // The table holds addresses of bodies that live on this function's stack, so it is emptied
    // before they go away.
    gLinks.clear();
}

}   // namespace
