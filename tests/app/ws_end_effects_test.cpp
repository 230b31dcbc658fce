// The "end_effects" family: binding its script members once per registry,
// starting and stopping its objects (script class and object, navigation
// indicator), the level-ended message and the script relays.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/ws_end_effects.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/player/plr_ui_observer.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_system.h"
#include "tests/app/shell_test_support.h"

namespace {

// Registers "end_effects" classes from small parameter texts, creates objects from them and checks
// what starting, stopping and messages do to the script system and the UI observer. A class
// description binds five script members on its first parse; an object's Start then derives a
// script class from it, makes a script object and, if the scene has a matching instance, registers
// an indicator. Stop, the level-ended message and the destructor each take these down again. The
// fixture supplies the scene and observer through global pointers, so objects must go before
// either is withdrawn.
psSECTION Section(const char* text) { return psLOADER::Get()->ParseText(dsSTRING(text), "x", "", "mem"); }

// Records the script waypoint and the users the events saw.
const char* const kNavScript = "#ssl_begin\n"
                               "var wp : string\n"
                               "var users : string\n"
                               "override func SetWP_\n  wp := nameObj\nend\n"
                               "override func GetWP\n  return wp\nend\n"
                               "override OnEnter(*)\n  users := users + \"+\" + nameUser\nend\n"
                               "override OnLeave(*)\n  users := users + \"-\" + nameUser\nend\n"
                               "override OnForceStopCamera(*)\n  users := users + \"!\" + nameUser\nend\n"
                               "#ssl_end\n";

// Holds one brand, one scene, one observer and at most one object per test, so the counts checked
// below start from zero each time.
class EndEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        system = sslGetSystem();
        system->Init();
        brand = new wsEND_EFFECTS_BRAND();
        objSetScene(&scene);
        plrRegisterObservableKinds();
        plrSetUiObserver(&observer);
    }
    // The object goes first: destroying a running one removes its script object and its indicator,
    // which needs the observer, the brand and the script system still in place. The global
    // pointers are cleared because the scene and observer die with the fixture.
    void TearDown() override
    {
        delete object;
        plrSetUiObserver(nullptr);
        objSetScene(nullptr);
        delete brand;
        system->Term();
    }

    // Adds a class to the brand from its parameter text, with "null" as the parent of a root
    // class. The returned entry belongs to the brand.
    BRAND_ENTRY* Register(const char* name, const char* parent, const char* text)
    {
        return brand->AddDesc(brand->CreateEntry(), name, parent, Section(text));
    }
    // Null when the name is not registered, or when its prototype is absent or of another type.
    wsEND_EFFECTS_DESC* Desc(const char* name)
    {
        const BRAND_ENTRY* entry = brand->FindDesc(name);
        return entry ? dynamic_cast<wsEND_EFFECTS_DESC*>(entry->prototype.Get()) : nullptr;
    }
    void AddInstance(const char* name) { scene.AllocInstance(nullptr)->SetName(name); }
    std::string ScriptVar(const char* name) const
    {
        dsDATA value;
        if (!object->GetScriptObject().GetVarByName(dsSTRID(name), value).IsOk())
            return "<none>";
        return value.AsString().CStr();
    }

    sslSystem* system = nullptr;
    wsEND_EFFECTS_BRAND* brand = nullptr;
    objSCENE scene;
    plrUI_OBSERVER observer;
    // Deleted by TearDown. A test that deletes it earlier must set it back to null.
    wsEND_EFFECT* object = nullptr;
};

TEST_F(EndEffects, FirstParseBindsTheMembersAndLaterParsesBindNothing)
{
    ASSERT_NE(Register("navaid", "null", "v = 1\n"), nullptr);
    ASSERT_NE(Register("navaid_door", "navaid", "v = 2\n"), nullptr);
    // Both classes are registered before parsing, so the child can be checked against a parent
    // that has already bound its members.
    brand->ParseAll();

    wsEND_EFFECTS_DESC* root = Desc("navaid");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsParseOk());
    EXPECT_TRUE(root->IsBound());
    // The family's members follow the actor's and the entity's on the root
    // class.
    const int first = int(iaMEMBER_COUNT) + int(entMEMBER_COUNT);
    const sslCLASS_REF cls = root->GetClass();
    ASSERT_FALSE(cls.IsNull());
    ASSERT_EQ(cls.GetMemberCount(), first + 5);
    // The three arrays run in parallel, in binding order: entry i must sit at index first + i. For
    // i = 2 that is OnEnter, an event at first + 2.
    const int indices[] = {root->GetSetWpIndex(), root->GetGetWpIndex(), root->GetOnEnterIndex(),
                           root->GetOnLeaveIndex(), root->GetOnForceStopCameraIndex()};
    const char* names[] = {"SetWP_", "GetWP", "OnEnter", "OnLeave", "OnForceStopCamera"};
    const int kinds[] = {MK_CB_FUNC, MK_CB_FUNC, MK_EVENT, MK_EVENT, MK_EVENT};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(indices[i], first + i);
        EXPECT_EQ(cls.FindMember(dsSTRID(names[i])), first + i);
        EXPECT_EQ(cls.GetMemberKind(first + i), kinds[i]);
        // GetWP, at i = 1, takes no parameter; the other four take one, the waypoint's or the
        // user's name.
        EXPECT_EQ(cls.GetParamCount(first + i), i == 1 ? 0 : 1);
    }

    // The child starts as a copy of its parent: bound, same indices, no
    // members of its own.
    wsEND_EFFECTS_DESC* child = Desc("navaid_door");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsParseOk());
    EXPECT_TRUE(child->IsBound());
    EXPECT_EQ(child->GetOnEnterIndex(), first + 2);
    EXPECT_EQ(child->GetClass().GetMemberCount(), first + 5);

    // A description made from the class parses again and binds nothing.
    const dsREF_PTR<dscDESC> copy = brand->InitDescByName("navaid", Section("v = 3\n"), "ctx", nullptr);
    const wsEND_EFFECTS_DESC* again = dynamic_cast<const wsEND_EFFECTS_DESC*>(copy.Get());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsParseOk());
    // The same class is handed on, not a new one, and its member count stays at first + 5. A
    // second binding would have added the names again or failed on them.
    EXPECT_EQ(again->GetClass(), cls);
    EXPECT_EQ(cls.GetMemberCount(), first + 5);
}

// A description whose class already has a member of a bound name fails at
// that binding; the members bound before it stay.
class CLASHING_DESC : public wsEND_EFFECTS_DESC {
public:
    // The actor's members, then a member named like the family's third.
    bool RegisterScriptMethods() override
    {
        // Must be read before the base call, which binds the actor's members and so changes the
        // answer. It limits the extra event to the first parse.
        const bool fresh = !iactor::IsBound();
        const bool ok = wsEND_EFFECTS_DESC::RegisterScriptMethods();
        if (fresh)
            GetClass().AddEvent("OnEnter()", nullptr, nullptr);
        // Passes on the base result alone. The clash shows up later, when the family binds its own
        // members.
        return ok;
    }
};

// The extra OnEnter takes one slot, hence the + 1 in `first`. SetWP_ and GetWP then bind at first
// and first + 1, the third binding meets the existing name and stops the sequence, and OnLeave is
// never reached, so both event indices stay -1.
TEST_F(EndEffects, AFailingBindingFailsTheParse)
{
    dsREF_PTR<CLASHING_DESC> desc(new CLASHING_DESC());
    desc->Parse(Section("v = 1\n"), "ctx");
    const int first = int(iaMEMBER_COUNT) + int(entMEMBER_COUNT) + 1;
    EXPECT_FALSE(desc->IsParseOk());
    // The description counts as bound despite the failure. That is why the second parse below
    // skips the binding and reports success, with the OnEnter index still -1.
    EXPECT_TRUE(desc->IsBound());
    EXPECT_EQ(desc->GetSetWpIndex(), first);
    EXPECT_EQ(desc->GetGetWpIndex(), first + 1);
    EXPECT_EQ(desc->GetOnEnterIndex(), -1);
    EXPECT_EQ(desc->GetOnLeaveIndex(), -1);

    // Later parses bind nothing and succeed.
    desc->Parse(Section("v = 2\n"), "ctx");
    EXPECT_TRUE(desc->IsParseOk());
    EXPECT_EQ(desc->GetOnEnterIndex(), -1);
}

TEST_F(EndEffects, StartMakesClassObjectAndIndicatorForAnExistingInstance)
{
    Register("navaid", "null", kNavScript);
    // Spelled with a capital on purpose: the object is created as "door_01", so a match shows that
    // the instance is found without regard to case.
    AddInstance("Door_01");
    object = brand->CreateObject("navaid", "door_01");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetUpdatePriority(), 70);
    ASSERT_TRUE(object->Start());

    const sslCLASS_REF cls = object->GetScriptClass();
    ASSERT_FALSE(cls.IsNull());
    // The object gets a script class of its own, derived from the description's class and not
    // shared with it.
    EXPECT_EQ(cls->base, Desc("navaid")->GetClass());
    // The script's own variable comes after the inherited native members, so its index is at least
    // the count of actor, entity and family members together.
    EXPECT_GE(cls.FindMember(dsSTRID("wp")), int(iaMEMBER_COUNT) + int(entMEMBER_COUNT) + 5);
    // Kept in a local because the object forgets its reference on Stop. Only this copy can show
    // afterwards that the script object is dead.
    const sslOBJ_REF script = object->GetScriptObject();
    ASSERT_FALSE(script.IsNull());
    EXPECT_EQ(std::string(script.GetName().CStr()), "door_01");
    EXPECT_EQ(script.GetNative(), object);
    EXPECT_EQ(system->FindObject("door_01"), script);

    // The marker names the instance as the scene spells it.
    ASSERT_EQ(observer.GetObservableCount(), 1);
    EXPECT_EQ(std::string(observer.GetObservable(0)->name.CStr()), "Door_01");
    EXPECT_STREQ(observer.GetObservable(0)->GetKindName(), "NavObjIndicator");

    object->Stop();
    EXPECT_EQ(observer.GetObservableCount(), 0);
    EXPECT_TRUE(object->GetScriptObject().IsNull());
    EXPECT_TRUE(object->GetScriptClass().IsNull());
    EXPECT_TRUE(script.IsDead());
    EXPECT_TRUE(system->FindObject("door_01").IsNull());
}

TEST_F(EndEffects, WithoutTheInstanceOrTheObserverNoIndicatorIsRegistered)
{
    Register("navaid", "null", "v = 1\n");
    // An instance is present but under another name. Start still succeeds with a script object,
    // because the indicator is optional.
    AddInstance("other");
    object = brand->CreateObject("navaid", "door_01");
    ASSERT_TRUE(object->Start());
    EXPECT_FALSE(object->GetScriptObject().IsNull());
    EXPECT_EQ(observer.GetObservableCount(), 0);
    object->Stop();

    AddInstance("door_01");
    plrSetUiObserver(nullptr);
    ASSERT_TRUE(object->Start());
    EXPECT_FALSE(object->GetScriptObject().IsNull());
    // Putting the observer back adds nothing by itself: the indicator is registered during Start
    // or not at all.
    plrSetUiObserver(&observer);
    EXPECT_EQ(observer.GetObservableCount(), 0);

    // Starting again replaces the running script object.
    const sslOBJ_REF first = object->GetScriptObject();
    // Started without a Stop in between. The old script object dies and, now that both the
    // instance and the observer are there, one indicator appears.
    ASSERT_TRUE(object->Start());
    EXPECT_TRUE(first.IsDead());
    EXPECT_EQ(observer.GetObservableCount(), 1);
}

// Two pairs give the message something to empty. Both messages return 1, so the difference has to
// be read from the pairs, the script object and the observer.
TEST_F(EndEffects, LevelEndedStopsAndEmptiesThePairsThenGoesOn)
{
    Register("navaid", "null", "v = 1\n");
    AddInstance("door_01");
    object = brand->CreateObject("navaid", "door_01");
    ASSERT_TRUE(object->Start());
    object->AddPair(dsSTRING("a"), dsSTRING("b"));
    object->AddPair(dsSTRING("c"), dsSTRING("d"));
    const sslOBJ_REF script = object->GetScriptObject();

    // Other messages reach the entity's handling and change nothing here.
    EXPECT_EQ(object->DefaultMessage(iaMSG_UPDATE, 0, nullptr), 1);
    EXPECT_EQ(object->GetPairs().Count(), 2);
    EXPECT_FALSE(object->GetScriptObject().IsNull());

    // Does the work of Stop and also clears the pairs, while the object itself stays alive for
    // TearDown to delete.
    EXPECT_EQ(object->DefaultMessage(iaMSG_LEVEL_ENDED, 0, nullptr), 1);
    EXPECT_EQ(object->GetPairs().Count(), 0);
    EXPECT_TRUE(object->GetScriptObject().IsNull());
    EXPECT_TRUE(script.IsDead());
    EXPECT_EQ(observer.GetObservableCount(), 0);
}

TEST_F(EndEffects, RelaysReachTheScriptOnlyWhileItRuns)
{
    Register("navaid", "null", kNavScript);
    // No instance is added, so no indicator exists either; the relays depend on the script object
    // alone.
    object = brand->CreateObject("navaid", "door_01");

    // Not started: nothing to call and nothing fails.
    object->OnEnter("ann");
    object->SetWP("wp_1");
    EXPECT_EQ(std::string(object->GetWP().CStr()), "");

    ASSERT_TRUE(object->Start());
    object->OnEnter("ann");
    object->OnLeave("bob");
    object->OnForceStopCamera("cy");
    // A null user reaches the script as an empty name. The four calls append "+ann", "-bob", "!cy"
    // and a bare "+", which gives the string checked below.
    object->OnEnter(nullptr);
    EXPECT_EQ(ScriptVar("users"), "+ann-bob!cy+");
    // Passes through the script's SetWP_, which stores the name in `wp`, and GetWP reads it back
    // through the script's override.
    object->SetWP("wp_7");
    EXPECT_EQ(ScriptVar("wp"), "wp_7");
    EXPECT_EQ(std::string(object->GetWP().CStr()), "wp_7");

    // From here the relays behave as before the first Start: the event goes nowhere and GetWP
    // answers empty, though wp_7 had been set.
    object->Stop();
    object->OnEnter("dan");
    EXPECT_EQ(std::string(object->GetWP().CStr()), "");
}

// Without a script of its own the class answers with the declared natives.
TEST_F(EndEffects, UnscriptedClassesAnswerTheEmptyWaypoint)
{
    Register("navaid", "null", "v = 1\n");
    object = brand->CreateObject("navaid", "door_01");
    ASSERT_TRUE(object->Start());
    // The native SetWP_ stores nothing that GetWP would return, so the answer stays empty even
    // while the object runs.
    object->SetWP("wp_1");
    EXPECT_EQ(std::string(object->GetWP().CStr()), "");
    // An event without a script handler has to pass without effect; reaching the end of the test
    // is the check.
    object->OnEnter("ann");
}

// Destroying a running object removes its script object, which would
// otherwise keep the destroyed entity as its native owner.
TEST_F(EndEffects, DestroyingARunningObjectStopsIt)
{
    Register("navaid", "null", "v = 1\n");
    AddInstance("door_01");
    object = brand->CreateObject("navaid", "door_01");
    ASSERT_TRUE(object->Start());
    const sslOBJ_REF script = object->GetScriptObject();
    delete object;
    // Cleared at once, or TearDown would delete the same object again.
    object = nullptr;
    EXPECT_TRUE(script.IsDead());
    EXPECT_EQ(observer.GetObservableCount(), 0);
}

TEST_F(EndEffects, ObjectsComeOnlyFromRegisteredClasses)
{
    EXPECT_EQ(brand->CreateObject("missing", "x"), nullptr);
    ASSERT_NE(brand->AddClass("navaid", "null"), nullptr);
    // Derives a class at run time from one added without any text, then creates an object of it,
    // so both ways of registering lead to a usable description.
    ASSERT_NE(brand->DeriveDesc("navaid_data", "navaid", Section("v = 1\n")), nullptr);
    object = brand->CreateObject("navaid_data", "x");
    ASSERT_NE(object, nullptr);
    EXPECT_NE(dynamic_cast<wsEND_EFFECTS_DESC*>(object->GetDesc()), nullptr);
    EXPECT_TRUE(brand->GetReplace());
    EXPECT_EQ(std::string(brand->GetName().CStr()), "end_effects");
}

}   // namespace
