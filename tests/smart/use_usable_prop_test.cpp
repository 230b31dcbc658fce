// The usable property: availability without controllers or condition, a
// condition that does not compile, the owner's lock, the user and the
// program-wide list, the controller list's inheritance, and the five script
// functions.
#include "engine/smart/use_usable_prop.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_names.h"
#include "engine/smart/ctrl_fsm.h"
#include "tests/fsm/use_test_support.h"

namespace {

using usetest::UsableDoorClass;

// A controller class whose triggers run only when asked by name: each
// marks a flag of its own in the controller's context.
const char kMarks[] =
    " a { type = \"flags\"\n isMainPass = false\n isExcludedPass = true\n recipient = \"controller\"\n"
    " list = [\"usable_test_a\"] }\n"
    " b { type = \"flags\"\n isMainPass = false\n isExcludedPass = true\n recipient = \"controller\"\n"
    " list = [\"usable_test_b\"] }\n";

// The marking triggers have the controller as recipient, so their flags can be read from its own
// pending flags right after the call, with no frame in between.
bool Pending(ctrlBASE* controller, const char* flag)
{
    return controller->GetContext().GetPendingFlags().Test(static_cast<uint32_t>(fsmNameIndex(dsSTRID(flag))));
}

// Most tests here start a user and a door, then follow a usable between two places: the processor
// of its user, or the program-wide list when it is external and has none. The "marks" controller
// class is registered for each test.
class Usable : public usetest::UseTest {
protected:
    void SetUp() override
    {
        UseTest::SetUp();
        ASSERT_TRUE(ctrlRegisterOperators());
        ControllerClass("marks", kMarks);
    }

    // Calls the entity's script function with the arguments.
    static void Call(const entENTITY* entity, const char* function, dsDATA* arguments, int count)
    {
        // Only the call's own success is checked, so a function that ignores its arguments must
        // still return without an error.
        EXPECT_TRUE(entity->GetSslObj().CallFuncByName(dsSTRID(function), arguments, count, nullptr).IsOk())
            << function;
    }
    // A null entity becomes a default object reference, the script's null object, which the tests
    // use to clear a user.
    static dsDATA Object(const entENTITY* entity)
    {
        dsDATA value;
        dsDataFromObjectRef(value, entity ? entity->GetSslObj() : sslOBJ_REF());
        return value;
    }
};

TEST_F(Usable, WithoutControllersOrConditionItIsAvailableToItsHolderAndWhenExternalToAPlayer)
{
    usePROCESSOR* npc = StartUser("npc", false);
    ASSERT_NE(npc, nullptr);
    // Kept before the player is started, so the held usable gets the npc whatever that does to
    // m_user.
    entENTITY* npcEntity = m_user;
    entENTITY* held = StartDoor("held", "properties {\n usable { type = \"usable\" } }\n");
    entENTITY* external =
        StartDoor("external", "properties {\n usable { type = \"usable\"\n isExternalRegister = true } }\n");
    ASSERT_NE(held, nullptr);
    ASSERT_NE(external, nullptr);
    propUSABLE* heldUsable = UsableOf(held);
    ASSERT_NE(heldUsable, nullptr);
    EXPECT_EQ(heldUsable->ControllerCount(), 0);
    // With a user set the usable belongs to the npc's processor, so the npc's next frame marks it
    // even though it is not external.
    heldUsable->SetUser(npcEntity);
    Frame(npc);
    EXPECT_TRUE(heldUsable->IsMarked());
    // Only a player's processor walks the program-wide list.
    EXPECT_FALSE(UsableOf(external)->IsMarked());

    usePROCESSOR* player = StartUser("player", true);
    ASSERT_NE(player, nullptr);
    // The external usable has no user; the player's frame reaches it through the program-wide
    // list.
    Frame(player);
    EXPECT_TRUE(UsableOf(external)->IsMarked());
    // The frame binds a listed usable to the player's context just for the evaluation. A binding
    // left behind would point to a context the usable does not belong to.
    EXPECT_EQ(UsableOf(external)->GetBoundParent(), nullptr);   // unbound after the frame
}

TEST_F(Usable, AConditionThatDoesNotCompileIsIgnored)
{
    // The third row is the control: the same flag in a valid condition gives false, so true in the
    // two broken rows means the condition was dropped, not that the flag was set.
    const struct {
        const char* condition;
        bool available;
    } cases[] = {
        {"(usable_test_on", true},    // unclosed bracket
        {"usable_test_on |", true},   // trailing operator
        {"usable_test_on", false},    // the flag is not set
        {"!usable_test_on", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case needs a door class of its own, so the names count up: cond0, cond1 and so on.
        const std::string name = "cond" + std::to_string(n++);
        entENTITY* door =
            StartDoor(name.c_str(), std::string("properties {\n usable { type = \"usable\"\n condition = \"") +
                                        c.condition + "\" } }\n");
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(UsableOf(door)->Evaluate(), c.available) << c.condition;
    }
}

TEST_F(Usable, AnExternalUsableOnALockedOwnerIsAvailableOnlyWithAUser)
{
    usePROCESSOR* processor = StartUser("locker", false);
    ASSERT_NE(processor, nullptr);
    entENTITY* door = StartDoor("locked", UsableDoorClass("marks"));
    ASSERT_NE(door, nullptr);
    propUSABLE* usable = UsableOf(door);
    // The lock counts only while there is no user: locked and free is false, locked with a user
    // true, and after SetUser(nullptr) false again until the count is back to 0.
    door->SetLockCount(1);
    EXPECT_FALSE(usable->Evaluate());
    usable->SetUser(m_user);
    EXPECT_TRUE(usable->Evaluate());
    usable->SetUser(nullptr);
    EXPECT_FALSE(usable->Evaluate());
    door->SetLockCount(0);
    EXPECT_TRUE(usable->Evaluate());
}

TEST_F(Usable, TheSameUserTwiceChangesNothingAndAClearedUsableIsListedOnce)
{
    usePROCESSOR* processor = StartUser("holder", false);
    ASSERT_NE(processor, nullptr);
    entENTITY* door = StartDoor("door", UsableDoorClass("marks"));
    propUSABLE* usable = UsableOf(door);
    // The door's usable is external, so it is listed as soon as the door starts, before it has a
    // user.
    ASSERT_EQ(useUSABLE_SYSTEM::Get()->Count(), 1);
    // The user may bring usables of its own, so the counts below are taken relative to this one.
    const int32_t own = processor->UsableCount();
    // The second round repeats the call with the same user: the processor must still hold own + 1
    // usables, not own + 2. Taking a user also removes the usable from the program-wide list, so
    // it is in one place at a time.
    for (int i = 0; i < 2; ++i) {
        usable->SetUser(m_user);
        EXPECT_EQ(processor->UsableCount(), own + 1);
        EXPECT_EQ(useUSABLE_SYSTEM::Get()->Count(), 0);
        EXPECT_EQ(usable->GetBoundParent(), &processor->GetContext());
        // This is the chain that lookups climb: controller context, then usable context, then the
        // processor's context.
        EXPECT_EQ(usable->GetController(0)->GetContext().GetParent(), &usable->GetUsableContext());
    }
    // Clearing twice must not list the usable twice, so the count stays 1 in the second round as
    // well.
    for (int i = 0; i < 2; ++i) {
        usable->SetUser(nullptr);
        EXPECT_EQ(processor->UsableCount(), own);
        EXPECT_EQ(useUSABLE_SYSTEM::Get()->Count(), 1);
        EXPECT_EQ(usable->GetBoundParent(), nullptr);
    }
    // A user that ended is no user.
    usable->SetUser(m_user);
    // Nobody calls SetUser(nullptr) here; the usable must find out by itself that its user is
    // gone.
    iaMANAGER::Get().RemoveObject(m_user, nullptr);
    iaMANAGER::Get().Purge();
    EXPECT_EQ(usable->GetUser(), nullptr);
}

TEST_F(Usable, AProcessorInClientModeTakesOnlyAUsableThatAllowsIt)
{
    usePROCESSOR* processor = StartUser("client", false);
    ASSERT_NE(processor, nullptr);
    // Client mode is a property of the processor, so this user needs a class with its own
    // use_processor section beside the shared user state machine.
    Derive("client_user", "entity",
           std::string("properties {\n") + usetest::kUserFsm +
               " use_processor {\n type = \"use_processor\"\n isClientMode = true\n }\n}\n");
    entENTITY* client = StartEntity("client_user", "client_user");
    ASSERT_NE(client, nullptr);
    usePROCESSOR* clientProcessor = useFindProcessor(client);
    entENTITY* plain = StartDoor("plain", "properties {\n usable { type = \"usable\" } }\n");
    entENTITY* allowed =
        StartDoor("allowed", "properties {\n usable { type = \"usable\"\n isUseInClientMode = true } }\n");
    const int32_t own = clientProcessor->UsableCount();
    // Refused without an error: the call returns and the processor's count stays the same.
    UsableOf(plain)->SetUser(client);
    EXPECT_EQ(clientProcessor->UsableCount(), own);
    UsableOf(allowed)->SetUser(client);
    EXPECT_EQ(clientProcessor->UsableCount(), own + 1);
}

TEST_F(Usable, EvalTriggerRunsTheNamedTriggerOfTheNamedControllerOnly)
{
    // Both controllers are of the same class and so both have triggers a and b. A wrong controller
    // or a wrong trigger would each leave its own mark among the four possible ones.
    entENTITY* door = StartDoor("switch", "properties {\n usable {\n type = \"usable\"\n controllers {\n"
                                          " one { type = \"marks\" }\n two { type = \"marks\" } } } }\n");
    propUSABLE* usable = UsableOf(door);
    ASSERT_EQ(usable->ControllerCount(), 2);
    ctrlBASE* one = usable->FindController(dsSTRID("one"));
    ctrlBASE* two = usable->FindController(dsSTRID("two"));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // The argument has the form controller|trigger. These lack the trigger, the controller or the
    // separator, name an unknown controller or trigger, or are empty, and none may leave a mark.
    for (const char* name : {"one", "one|", "|a", "three|a", "onea", "one|c", ""}) {
        dsDATA arguments[2] = {dsDATA(dsSTRING(name)), dsDATA()};
        Call(door, "EvalTrigger", arguments, 2);
        EXPECT_FALSE(Pending(one, "usable_test_a") || Pending(one, "usable_test_b")) << name;
        EXPECT_FALSE(Pending(two, "usable_test_a") || Pending(two, "usable_test_b")) << name;
    }
    dsDATA arguments[2] = {dsDATA(dsSTRING("two|b")), dsDATA()};
    Call(door, "EvalTrigger", arguments, 2);
    // "two|b" may set one mark of the four; a on the same controller and b on the other one must
    // stay clear.
    EXPECT_TRUE(Pending(two, "usable_test_b"));
    EXPECT_FALSE(Pending(two, "usable_test_a"));
    EXPECT_FALSE(Pending(one, "usable_test_b"));
    // Too few arguments: nothing.
    Call(door, "EvalTrigger", arguments, 1);
}

TEST_F(Usable, ScriptsSetTheHeldFlagsAndTheUser)
{
    usePROCESSOR* processor = StartUser("scripted_user", false);
    ASSERT_NE(processor, nullptr);
    entENTITY* door = StartDoor("scripted", UsableDoorClass("marks"));
    propUSABLE* usable = UsableOf(door);
    const uint32_t flag = static_cast<uint32_t>(fsmNameIndex(dsSTRID("usable_test_held")));

    // The script writes the persistent flags only; they reach the effective flags with the next
    // UpdateFlags, which is why the flag is tested in both sets before and after it.
    dsDATA set[2] = {dsDATA(dsSTRING("usable_test_held")), dsDATA(true)};
    Call(door, "SetUsableFlag", set, 2);
    EXPECT_TRUE(usable->GetUsableContext().GetPersistentFlags().Test(flag));
    EXPECT_FALSE(usable->GetUsableContext().GetEffectiveFlags().Test(flag));
    usable->UpdateFlags();
    EXPECT_TRUE(usable->GetUsableContext().GetEffectiveFlags().Test(flag));
    dsDATA clear[2] = {dsDATA(dsSTRING("usable_test_held")), dsDATA(false)};
    Call(door, "SetUsableFlag", clear, 2);
    // Clearing also acts on the persistent set at once, without waiting for an update.
    EXPECT_FALSE(usable->GetUsableContext().GetPersistentFlags().Test(flag));

    dsDATA user = Object(m_user);
    Call(door, "SetUserSSL", &user, 1);
    EXPECT_EQ(usable->GetUser(), m_user);
    // Setting the user from a script must bind the usable to the processor's context just as
    // SetUser does.
    EXPECT_EQ(usable->GetBoundParent(), &processor->GetContext());
    // The null object is no user.
    dsDATA none = Object(nullptr);
    Call(door, "SetUserSSL", &none, 1);
    EXPECT_EQ(usable->GetUser(), nullptr);
    EXPECT_EQ(usable->GetBoundParent(), nullptr);
    // Without a user the external usable returns to the program-wide list, exactly once.
    EXPECT_EQ(useUSABLE_SYSTEM::Get()->Count(), 1);
}

TEST_F(Usable, ADerivedClassRemovesOrRedeclaresAnInheritedController)
{
    // The fsm_place class below has a controller section of this type, so the type must be known
    // before an entity of that class starts.
    ASSERT_TRUE(soRegisterFsmController());
    Derive("two_places", "entity",
           "properties {\n usable {\n type = \"usable\"\n controllers {\n"
           " a { type = \"marks\"\n condition = \"usable_test_x\" }\n b { type = \"marks\" } } } }\n");
    // Sections merge by name: this one mentions only b, so a is inherited unchanged and one
    // controller is left.
    Derive("one_place", "two_places", "properties {\n usable {\n controllers {\n b { remove = true } } } }\n");
    // Naming a again changes the inherited entry instead of adding a third, so the count stays 2.
    Derive("same_type", "two_places",
           "properties {\n usable {\n controllers {\n a { type = \"marks\"\n typeUsage = \"internal\" } } } }\n");
    // The controller section has no type key; its name, ctrl_fsm, selects the class.
    Derive("fsm_place", "entity",
           "properties {\n usable {\n type = \"usable\"\n controllers {\n"
           " ctrl_fsm { descFsm { nameStateFactory = \"common\"\n states { UNDEF { type = \"base\" } } } } } } }\n");
    struct CASE {
        const char* cls;
        int controllers;
    };
    for (const CASE& c : {CASE{"two_places", 2}, CASE{"one_place", 1}, CASE{"same_type", 2}, CASE{"fsm_place", 1}}) {
        entENTITY* entity = StartEntity(c.cls, (std::string(c.cls) + "_1").c_str());
        ASSERT_NE(entity, nullptr) << c.cls;
        EXPECT_EQ(UsableOf(entity)->ControllerCount(), c.controllers) << c.cls;
    }
    // The redeclared controller keeps the condition it does not set.
    entENTITY* same = StartEntity("same_type", "same_type_2");
    const ctrlBASE_DESC* desc = UsableOf(same)->FindController(dsSTRID("a"))->GetDesc();
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->typeUsage, ctrlUSAGE_INTERNAL);
    // An empty set gives false and the flag turns it true, so the condition came down from
    // two_places. Had the redeclaration dropped it, the first check would have given true, as an
    // absent condition does.
    STRID_FLAGS flags;
    EXPECT_FALSE(desc->condition.Evaluate(flags));
    flags.Set(static_cast<uint32_t>(fsmNameIndex(dsSTRID("usable_test_x"))));
    EXPECT_TRUE(desc->condition.Evaluate(flags));
    // A sub-section named after a class makes that class.
    entENTITY* withFsm = StartEntity("fsm_place", "fsm_place_1");
    // The count of 1 above does not tell which class was made; the cast does.
    EXPECT_NE(dynamic_cast<ctrlFSM*>(UsableOf(withFsm)->FindController(dsSTRID("ctrl_fsm"))), nullptr);
}

}   // namespace
