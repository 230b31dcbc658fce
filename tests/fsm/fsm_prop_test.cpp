// The property "fsm" with its script interface, and the kind "esender"
// that reports to it. The machine's root here is a stand-in state that
// records what reaches it.
#include "engine/fsm/fsm_prop.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_esender.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/memory_files.h"

namespace {

using EVENTS = std::vector<std::string>;

// A machine that records the events that reach it: "id", or "id+record"
// with a record.
class RECORDING_ROOT : public fsmMACHINE {
public:
    // The event is noted before the base class handles it, so events stand in the order of arrival
    // even if handling one sends another. The base call has to stay, or the machine would not act
    // on its events.
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        events.push_back(std::string(eventId.GetStr()) + (data ? "+record" : ""));
        fsmMACHINE::ReceiveEvent(eventId, data);
    }
    // Broadcasts are not added to events; just the owner entity is picked out of them. This is why
    // the start of an entity leaves a single reset event in the list.
    void BroadcastEvent(fsmEVENT_ID eventId, void* data) override
    {
        if (eventId == fsmGetEntHolderEventId())
            holder = static_cast<entENTITY*>(data);
        fsmMACHINE::BroadcastEvent(eventId, data);
    }
    // Sums the time steps that reach the machine, so a test can check that each Advance was passed
    // on once.
    void Update(float dt) override
    {
        time += dt;
        fsmMACHINE::Update(dt);
    }

    EVENTS events;
    entENTITY* holder = nullptr;
    float time = 0.0f;
};

// Installed in the library as root creator by SetUp. The casts in Root() hold only for machines
// made through it.
fsmSTATE* NewRecordingRoot() { return new RECORDING_ROOT(); }

// A test subscriber of the property's notification point.
struct SUBSCRIBER {
    // Static, so that it fits the function pointer of Subscribe; the object comes back as the
    // context, and its address is also what Unsubscribe is given.
    static void Seen(void* context, void* data)
    {
        auto* self = static_cast<SUBSCRIBER*>(context);
        ++self->calls;
        self->lastData = data;
    }
    int calls = 0;
    // Null before the first call and also after a call without data, so read it together with
    // calls.
    void* lastData = nullptr;
};

// A fragment for the inside of an fsm block. It closes its own braces, and the tests add the two
// that end the fsm and properties blocks.
const char kDoorFsm[] = "descFsm {\n nameStateFactory = \"common\"\n states {\n"
                        "  UNDEF { type = \"base\" }\n"
                        "  closed { type = \"base\"\n onEvent { open = \"opened\" } }\n"
                        "  opened { type = \"base\" }\n } }\n";

class FsmProp : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        // An earlier test's tear-down emptied the library.
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        // Has to be in place before an entity starts, since the machine's root is made during the
        // start.
        fsmLibrary().SetRootCreator(&NewRecordingRoot);
        // The loader now refers to a member of this fixture, so TearDown has to take it out again
        // before the fixture is destroyed.
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
    }
    void TearDown() override
    {
        // The base tear-down runs while the library is still filled. The loader is fetched anew
        // after it and tested for null, so it may be gone by then.
        EntityTest::TearDown();
        psLOADER* loader = psLOADER::Get();
        if (loader)
            loader->SetIncludePreprocessor(nullptr);
        // The library is shared by the tests of the process. Emptying it and dropping the creator
        // keeps named descriptions and recording roots out of the next test; SetUp puts the common
        // factory back.
        fsmLibrary().Clear();
        fsmLibrary().SetRootCreator(nullptr);
        fsmReleaseEventMaps();
    }

    // A started entity of the class and its "fsm" property.
    propFSM* StartFsm(const char* cls, const char* name)
    {
        // Replaces m_entity, so Call and StringVar work on the entity started last. A test that
        // starts a second one has to finish its script checks on the first before that.
        m_entity = StartEntity(cls, name);
        if (!m_entity)
            return nullptr;
        // Gives null both for a missing property and for one of another class, so callers need one
        // check.
        return dynamic_cast<propFSM*>(propFindFsm(m_entity->GetContainer()));
    }
    // An unchecked cast: it is valid while NewRecordingRoot is the creator and the property has a
    // root. The test with plain machines uses a dynamic_cast instead.
    RECORDING_ROOT* Root(propFSM* fsm) { return static_cast<RECORDING_ROOT*>(fsm->GetRoot()); }

    // Runs a script function on the current entity by name. The arguments are taken by value
    // because the call wants a mutable array; the last null means that no result is fetched.
    sslRESULT Call(const char* function, std::vector<dsDATA> arguments)
    {
        return m_entity->GetSslObj().CallFuncByName(dsSTRID(function), arguments.data(), int(arguments.size()),
                                                    nullptr);
    }
    // A variable that cannot be read gives a marker text, which keeps it apart from one that
    // exists and is still empty.
    std::string StringVar(const char* name)
    {
        dsDATA value;
        if (!m_entity->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk())
            return "<none>";
        return value.AsString().CStr();
    }

    tvxtest::MEMORY_FILES m_files;
    entENTITY* m_entity = nullptr;
};

dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }
dsDATA Null() { return dsDATA(); }

TEST_F(FsmProp, TheClassIsRegisteredUnderTheSyncablePropertyWithTheFsmMask)
{
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("fsm");
    ASSERT_NE(entry, nullptr);
    propGetBrand()->ParseDescTree(entry);
    // A missing prototype casts to null just like one of a wrong class, so the assertion below
    // covers both.
    auto* desc = dynamic_cast<propFSM_DESC*>(entry->prototype.Get());
    ASSERT_NE(desc, nullptr);
    EXPECT_TRUE(desc->GetClassMask().Includes(propGetKindMask(propKIND_SYNCABLE)));
    EXPECT_TRUE(desc->GetClassMask().Includes(propGetKindMask(propKIND_FSM)));
    fsmRegisterFsmTypes();   // a second registration adds nothing
    // Comparing the entry's address shows that the second registration did not replace the first
    // one.
    EXPECT_EQ(propGetBrand()->FindDesc("fsm"), entry);
}

TEST_F(FsmProp, InitBuildsTheMachineAndFailsWithoutADescription)
{
    Derive("door", "entity", std::string("properties {\n fsm {\n type = \"fsm\"\n ") + kDoorFsm + " }\n}\n");
    propFSM* fsm = StartFsm("door", "door_1");
    ASSERT_NE(fsm, nullptr);
    RECORDING_ROOT* root = Root(fsm);
    ASSERT_NE(root, nullptr);
    // Without a holder in the description, the root itself is the active state; with one it would
    // be the holder.
    EXPECT_EQ(fsm->GetActiveState(), root);
    EXPECT_EQ(root->holder, m_entity);   // "ent_hld" with the owner entity
    // The holder notice arrived by broadcast and is therefore not in this list.
    EXPECT_EQ(root->events, (EVENTS{"fsm__reset"}));
    EXPECT_EQ(root->GetName(), dsSTRID("door_1"));   // the instance's name

    fsm->Advance(0.25f);
    fsm->Advance(0.5f);
    // Both steps are exact in binary, and the sum also shows that the start itself advanced the
    // machine by no time.
    EXPECT_FLOAT_EQ(root->time, 0.75f);

    root->events.clear();
    fsm->OnLevelStart();
    EXPECT_EQ(root->events, (EVENTS{"fsm__init"}));

    // No description: the property does not initialise.
    auto* desc = dynamic_cast<propFSM_DESC*>(propGetBrand()->FindDesc("fsm")->prototype.Get());
    ASSERT_NE(desc, nullptr);
    // The brand's prototype description was not given a machine, so Init has nothing to build from
    // and has to leave the root null.
    propFSM bare;
    bare.SetDesc(desc);
    EXPECT_FALSE(bare.Init());
    EXPECT_EQ(bare.GetRoot(), nullptr);
}

TEST_F(FsmProp, NameFsmWinsOverDescFsm)
{
    // The file name is what nameFsm refers to, and the loader reads it from memory. Its one state
    // differs from the door's, so the two sources can be told apart.
    m_files.files["fsm_named"] = "nameStateFactory = \"common\"\nstates { a { type = \"base\" } }\n";
    Derive("named", "entity",
           std::string("properties {\n fsm {\n type = \"fsm\"\n nameFsm = \"fsm_named\"\n ") + kDoorFsm + " }\n}\n");
    propFSM* fsm = StartFsm("named", "n_1");
    ASSERT_NE(fsm, nullptr);
    const auto* desc = dynamic_cast<const propFSM_DESC*>(fsm->GetDesc());
    ASSERT_NE(desc, nullptr);
    const fsmDESC_REF named = fsmLibrary().FindDesc(dsSTRID("fsm_named"));
    ASSERT_FALSE(named.IsEmpty());
    // Equal addresses show that the property uses the library's own description and not a second
    // parse of it.
    EXPECT_EQ(desc->GetFsmDesc().description.Get(), named.description.Get());
    // A state that is not found gives -1. The state asked for stands in the inline description,
    // which has to be ignored here.
    EXPECT_EQ(named.description->FindState(dsSTRID("closed")), -1);
}

TEST_F(FsmProp, SendFsmEventSendsThroughTheActiveStateAndSkipsEmptyNames)
{
    Derive("door", "entity", std::string("properties {\n fsm {\n type = \"fsm\"\n ") + kDoorFsm + " }\n}\n");
    propFSM* fsm = StartFsm("door", "door_1");
    ASSERT_NE(fsm, nullptr);
    RECORDING_ROOT* root = Root(fsm);
    root->events.clear();

    // Two record types are needed: both are accepted with an ordinary event, but a timer command
    // takes just the timer record.
    const auto timer = ds_data::REF_TYPE<TIMER_PARAM>::Create();
    const auto callback = ds_data::REF_TYPE<EVENT_CB_PARAM>::Create();
    dsDATA cbValue;
    // The value is filled from the address of the reference, and the reference stays alive until
    // the end of the test.
    cbValue.AssignTyped(&fsmGetEventCbParamType(), &callback);
    struct CASE {
        std::vector<dsDATA> arguments;
        EVENTS events;
    };
    const CASE cases[] = {
        {{Text("x")}, {"x"}},                                         // HandleEventId
        {{Text("x"), Null()}, {"x"}},                                 //
        {{Text("y"), fsmMakeTimerParamValue(timer)}, {"y+record"}},   // with the record
        {{Text(""), fsmMakeTimerParamValue(timer)}, {}},              // no name: nothing
        {{Text("z"), dsDATA(5)}, {}},                                 // no record: nothing
        {{Text("timer__set"), fsmMakeTimerParamValue(timer)}, {"timer__set+record"}},
        // A timer command with a record the timers cannot read: nothing.
        {{Text("timer__set"), cbValue}, {}},
        {{Text("w"), cbValue}, {"w+record"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Events add up in the root, so without this each case would also see those of the cases
        // before it.
        root->events.clear();
        // The script call succeeds in the refused cases too; a refusal shows only as an empty
        // event list.
        EXPECT_TRUE(Call("SendFsmEvent", cases[i].arguments).IsOk()) << i;
        EXPECT_EQ(root->events, cases[i].events) << i;
    }
}

TEST_F(FsmProp, ActivateCbReachesTheSubscribersNotTheStates)
{
    Derive("door", "entity", std::string("properties {\n fsm {\n type = \"fsm\"\n ") + kDoorFsm + " }\n}\n");
    propFSM* fsm = StartFsm("door", "door_1");
    ASSERT_NE(fsm, nullptr);
    RECORDING_ROOT* root = Root(fsm);
    root->events.clear();
    SUBSCRIBER ping;
    SUBSCRIBER other;
    fsm->Subscribe(dsSTRID("ping"), &SUBSCRIBER::Seen, &ping);
    // Bound to a different id, so a count here would mean that the name was not used to pick the
    // subscribers.
    fsm->Subscribe(dsSTRID("pong"), &SUBSCRIBER::Seen, &other);

    EXPECT_TRUE(Call("ActivateCB", {Text("ping")}).IsOk());
    // An empty name is no error and reaches nobody: the first subscriber's count stays at 1.
    EXPECT_TRUE(Call("ActivateCB", {Text(""), Null()}).IsOk());
    EXPECT_EQ(ping.calls, 1);
    EXPECT_EQ(ping.lastData, nullptr);
    EXPECT_EQ(other.calls, 0);
    // The notification point and the machine's events are separate ways; a callback name must not
    // turn up as a state event.
    EXPECT_TRUE(root->events.empty());

    fsm->Unsubscribe(&ping);
    EXPECT_TRUE(Call("ActivateCB", {Text("ping")}).IsOk());
    EXPECT_EQ(ping.calls, 1);
}

TEST_F(FsmProp, MovesAreTakenByTheMachineAtItsNextUpdate)
{
    Derive("door", "entity", std::string("properties {\n fsm {\n type = \"fsm\"\n ") + kDoorFsm + " }\n}\n");
    propFSM* fsm = StartFsm("door", "door_1");
    ASSERT_NE(fsm, nullptr);
    RECORDING_ROOT* root = Root(fsm);
    EXPECT_TRUE(Call("MoveFsm2State", {Text("opened")}).IsOk());
    // An empty name must not replace or cancel the move already asked for; the opened state is
    // still reached below.
    EXPECT_TRUE(Call("MoveFsm2State", {Text("")}).IsOk());
    // The call just stores the request. The state changes inside an update, so a script may ask
    // for a move while the machine is handling something.
    EXPECT_NE(root->GetCurrent(), root->FindState(dsSTRID("opened")));
    fsm->Advance(0.1f);
    fsm->Advance(0.1f);
    EXPECT_EQ(root->GetCurrent(), root->FindState(dsSTRID("opened")));
}

TEST_F(FsmProp, NativesWithoutAnFsmPropertyDoNothing)
{
    Derive("door", "entity", std::string("properties {\n fsm {\n type = \"fsm\"\n ") + kDoorFsm + " }\n}\n");
    ASSERT_NE(StartFsm("door", "door_1"), nullptr);
    // The script object of another object that has no property tree.
    const sslOBJ_REF stray = sys->CreateObject(m_entity->GetSslObj().GetClass(), "stray", nullptr);
    // The functions belong to the script class, so they can be called on an object with no
    // property behind it. Each has to find that out and return without an error.
    for (const char* function : {"MoveFsm2State", "SendFsmEvent", "ActivateCB"}) {
        dsDATA arguments[2] = {Text("x"), Null()};
        EXPECT_TRUE(stray.CallFuncByName(dsSTRID(function), arguments, 2, nullptr).IsOk()) << function;
    }
    // The object was created by hand, so the test removes it itself, after the last call on it.
    sys->RemoveObject(stray);
}

// The entity's script answers "InterceptEvent" and counts the state events.
const char kWatcherScript[] = "#ssl_begin\n"
                              "var entered : string\n"
                              "var left : string\n"
                              "override event OnEnterState\n  entered := name\nend\n"
                              "override event OnExitState\n  left := name\nend\n"
                              "func InterceptEvent(stateName : string, eventName : string) : bool\n"
                              "  return eventName = \"block\"\nend\n"
                              "#ssl_end\n";

TEST_F(FsmProp, AnEsenderReportsEnteringAndLeavingAndAsksTheScriptForListedEvents)
{
    Derive("door", "entity", std::string("properties {\n fsm {\n type = \"fsm\"\n ") + kDoorFsm + " }\n}\n");
    // The derived class inherits the fsm property and adds the script, so the same machine runs
    // with and without a listening script.
    Derive("watched_door", "door", kWatcherScript);
    propFSM* fsm = StartFsm("watched_door", "door_2");
    ASSERT_NE(fsm, nullptr);

    // Declared before the state that is initialised from it, so it is destroyed after that state.
    std::unique_ptr<fsmSTATE_DESC> desc(fsmGetCommonFactory()->CreateDesc(dsSTRID("esender"), nullptr));
    ASSERT_NE(desc, nullptr);
    // Set by hand because no states block names this description. The script gets this name in its
    // enter and exit events.
    desc->name = dsSTRID("opened");
    desc->Load(psLOADER::Get()->ParseText(dsSTRING("interceptEventList = [\"block\", \"pass\"]"), "x", "", "mem"),
               "test");
    std::unique_ptr<fsmSTATE> made(fsmGetCommonFactory()->CreateState(dsSTRID("esender")));
    auto* sender = dynamic_cast<fsmESENDER*>(made.get());
    ASSERT_NE(sender, nullptr);
    sender->InitFromDesc(desc.get(), fsmGetCommonFactory());
    // The event carries the owner entity, and from it the sender finds the property it reports to.
    // It has to come before Enter, whose report goes through that property.
    sender->HandleEvent(fsmGetEntHolderEventId(), m_entity);
    EXPECT_EQ(sender->GetProperty(), fsm);

    sender->Enter();
    EXPECT_EQ(StringVar("entered"), "opened");
    sender->Exit();
    EXPECT_EQ(StringVar("left"), "opened");

    dsVECTOR<int> goals;
    // The result is true although no goal was collected: the script has taken the event, and the
    // machine gets no state to move to.
    EXPECT_TRUE(sender->CollectGoals(dsSTRID("block"), goals));
    EXPECT_FALSE(sender->CollectGoals(dsSTRID("pass"), goals));    // asked; the script says no
    EXPECT_FALSE(sender->CollectGoals(dsSTRID("other"), goals));   // not listed
    EXPECT_EQ(goals.Count(), 0);
}

TEST_F(FsmProp, InterceptAnswersOnlyTurnTheResultTrue)
{
    Derive("door", "entity", std::string("properties {\n fsm {\n type = \"fsm\"\n ") + kDoorFsm + " }\n}\n");
    Derive("watched_door", "door", kWatcherScript);
    propFSM* fsm = StartFsm("watched_door", "door_2");
    ASSERT_NE(fsm, nullptr);
    struct CASE {
        const char* event;
        bool before;
        bool after;
    };
    // The script's answer is joined to the earlier result like a logical or: false with a yes
    // becomes true, false with a no stays false, and true with a no stays true.
    for (const CASE& c : {CASE{"block", false, true}, CASE{"pass", false, false}, CASE{"pass", true, true}}) {
        fsmINTERCEPT_RECORD record{dsSTRID("s"), dsSTRID(c.event), c.before};
        // The record is passed by address and the answer is written back into it, so it has to
        // live until Notify returns.
        fsm->Notify(fsmPropInterceptId(), &record);
        EXPECT_EQ(record.result, c.after) << c.event << " " << c.before;
    }

    // A class without "InterceptEvent": the result stays.
    propFSM* plain = StartFsm("door", "door_3");
    ASSERT_NE(plain, nullptr);
    // The event is the one the watcher script would say yes to. Both start values are tried, so a
    // handler that writes a fixed answer would fail one of them.
    for (bool before : {false, true}) {
        fsmINTERCEPT_RECORD record{dsSTRID("s"), dsSTRID("block"), before};
        plain->Notify(fsmPropInterceptId(), &record);
        EXPECT_EQ(record.result, before);
    }
}

TEST_F(FsmProp, AnEsenderWithAnEmptyListNeverAsks)
{
    Derive("door", "entity", std::string("properties {\n fsm {\n type = \"fsm\"\n ") + kDoorFsm + " }\n}\n");
    propFSM* fsm = StartFsm("door", "door_1");
    ASSERT_NE(fsm, nullptr);
    SUBSCRIBER asked;
    // Subscribed to the question itself, so being asked is counted directly and not guessed from
    // the false result.
    fsm->Subscribe(fsmPropInterceptId(), &SUBSCRIBER::Seen, &asked);
    std::unique_ptr<fsmSTATE_DESC> desc(fsmGetCommonFactory()->CreateDesc(dsSTRID("esender"), nullptr));
    std::unique_ptr<fsmSTATE> made(fsmGetCommonFactory()->CreateState(dsSTRID("esender")));
    auto* sender = static_cast<fsmESENDER*>(made.get());
    // The description is used as created, with nothing loaded into it, so its list of events to
    // ask about is empty.
    sender->InitFromDesc(desc.get(), fsmGetCommonFactory());
    // Gives the sender its property directly, without the holder event. Without a property the
    // count of zero would prove nothing, as there would be nobody to ask.
    sender->SetProperty(fsm);
    dsVECTOR<int> goals;
    EXPECT_FALSE(sender->CollectGoals(dsSTRID("block"), goals));
    EXPECT_EQ(asked.calls, 0);
}

// End to end: a door whose "open" state closes itself after a second.
const char kSelfClosingDoor[] = "properties {\n fsm {\n type = \"fsm\"\n descFsm {\n nameStateFactory = \"common\"\n"
                                " states {\n"
                                "  UNDEF { type = \"base\" }\n"
                                "  closed { type = \"base\" }\n"
                                "  open { type = \"container\"\n"
                                "   states {\n"
                                "    wait { type = \"timer\"\n timeActive = 1\n eventFinish = \"close\" }\n"
                                "    report { type = \"esender\" }\n"
                                "   }\n"
                                "   onEvent { close = \"closed\" }\n"
                                "  }\n"
                                " }\n"
                                "} } }\n";

TEST_F(FsmProp, AMovedDoorReportsItsStateAndClosesItselfAfterASecond)
{
    // Has to come before StartFsm, as the root is made there. From here on Root() must not be used
    // in this test.
    fsmLibrary().SetRootCreator(nullptr);   // plain machines
    Derive("self_closing", "entity", kSelfClosingDoor);
    Derive("watched_self_closing", "self_closing", kWatcherScript);
    propFSM* fsm = StartFsm("watched_self_closing", "door_9");
    ASSERT_NE(fsm, nullptr);
    auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->GetName(), dsSTRID("door_9"));

    // The state and the level message come before the first frame, so the frames below run as in a
    // started level.
    apSetState(APP_LEVEL_RUNNING);
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_STARTED, 0);
    // An eighth of a second is exact in binary, so the sums below carry no rounding error: eight
    // frames make one second.
    gsFRAME_STATE::SetFrameTime(0.125f);
    const auto current = [machine] { return std::string(machine->GetStateName(machine->GetCurrent()).GetStr()); };
    // Steps the manager by hand through one frame. The machine is updated from UpdateAll here and
    // not by a direct Advance, so the test covers the whole way from the manager to the state.
    const auto frame = [] {
        iaMANAGER& manager = iaMANAGER::Get();
        manager.DeliverQueued();
        manager.Purge();
        manager.Flush();
        manager.UpdateAll(nullptr);
        manager.Flush();
        manager.NextFrame();
    };
    frame();
    EXPECT_EQ(current(), "UNDEF");

    EXPECT_TRUE(Call("MoveFsm2State", {Text("open")}).IsOk());
    // The variable exists and is empty: the move has been asked for but not made, so no state has
    // reported yet.
    EXPECT_EQ(StringVar("entered"), "");
    frame();
    EXPECT_EQ(current(), "open");
    // The sender's own state is called report, yet the script gets the name of the container
    // around it.
    EXPECT_EQ(StringVar("entered"), "open");

    // The timer counts from the frame "open" was entered in.
    float time = 0.0f;
    // The limit of three seconds, 24 frames, ends the loop if the door does not close; the check
    // after it then fails instead of the test hanging.
    while (current() == "open" && time < 3.0f) {
        frame();
        time += 0.125f;
    }
    EXPECT_EQ(current(), "closed");
    // One frame less than the full second is accepted, because the frame of entry may already
    // count: 0.875 is the least value.
    EXPECT_GE(time, 1.0f - 0.125f);
    // Leaves four frames after the full second for the timer's event to go up to the container and
    // for the move to be made.
    EXPECT_LE(time, 1.5f);
    // Leaving the container also leaves the sender inside it, which reports the container's name
    // again.
    EXPECT_EQ(StringVar("left"), "open");
}

TEST_F(FsmProp, ADescriptionWithAHolderRunsItsMachineInsideOne)
{
    Derive("held", "entity",
           "properties {\n fsm {\n type = \"fsm\"\n descFsm {\n nameStateFactory = \"common\"\n"
           " fsm { states { side { type = \"base\" } } }\n"
           " states {\n  UNDEF { type = \"base\" }\n  on { type = \"base\" }\n }\n} } }\n");
    // The inner fsm block gives the description a container with a state of its own, next to the
    // states of the machine.
    propFSM* fsm = StartFsm("held", "held_1");
    ASSERT_NE(fsm, nullptr);
    auto* holder = dynamic_cast<fsmHOLDER*>(fsm->GetHolder());
    ASSERT_NE(holder, nullptr);
    // The holder stands above the root here, so whatever is sent through the active state enters
    // at the holder.
    EXPECT_EQ(fsm->GetActiveState(), holder);
    EXPECT_EQ(holder->GetMachine(), fsm->GetRoot());
    EXPECT_EQ(holder->ChildCount(), 1);
    RECORDING_ROOT* root = Root(fsm);
    root->events.clear();
    // Events from outside go through the holder to the machine.
    EXPECT_TRUE(Call("SendFsmEvent", {Text("knock")}).IsOk());
    // The root records the event once and without a record, so the holder passed it on unchanged.
    EXPECT_EQ(root->events, EVENTS{"knock"});
}

TEST_F(FsmProp, ASubMachineIsAttachedAsAHolderStateAndDetachedAgain)
{
    Derive("door", "entity", std::string("properties {\n fsm {\n type = \"fsm\"\n ") + kDoorFsm + " }\n}\n");
    propFSM* fsm = StartFsm("door", "door_1");
    ASSERT_NE(fsm, nullptr);
    RECORDING_ROOT* root = Root(fsm);
    // Taken from the machine and not written as a number, so the check below holds for any door
    // description.
    const int before = root->StateCount();
    SUBSCRIBER attached;
    fsm->Subscribe(fsmGetAttachSubFsmEventId(), &SUBSCRIBER::Seen, &attached);

    // Parses a text straight into a description with no base, so nothing has to be stored in the
    // library under a name.
    const auto parse = [](const char* text) {
        return fsmLibrary().ParseDesc(psLOADER::Get()->ParseText(dsSTRING(text), "x", "", "mem"), fsmDESC_REF(), "sub",
                                      nullptr);
    };
    // Only a description with a container has a holder to attach.
    const fsmDESC_REF bare = parse("nameStateFactory = \"common\"\nstates { UNDEF { type = \"base\" } }");
    // A refused description must leave no trace: no state under the name, no notice to the
    // subscribers.
    EXPECT_EQ(fsm->AttachSubFsm(dsSTRID("bare"), bare), nullptr);
    EXPECT_EQ(root->FindState(dsSTRID("bare")), -1);
    EXPECT_EQ(attached.calls, 0);
    // An empty fsm block is enough to give the description its container; that is the one
    // difference from the refused text.
    const fsmDESC_REF sub = parse("nameStateFactory = \"common\"\nfsm { }\nstates { UNDEF { type = \"base\" } }");
    fsmSTATE* holder = fsm->AttachSubFsm(dsSTRID("lock"), sub);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(root->StateCount(), before + 1);
    EXPECT_EQ(root->GetState(root->FindState(dsSTRID("lock"))), holder);
    EXPECT_EQ(holder->GetParent(), root);
    EXPECT_EQ(attached.calls, 1);
    // The notice carries the new holder as its data, so a subscriber can work with the attached
    // machine at once.
    EXPECT_EQ(attached.lastData, holder);
    auto* machine = static_cast<fsmHOLDER*>(holder)->GetMachine();
    ASSERT_NE(machine, nullptr);
    // The given name serves twice: for the holder among the root's states and for the machine
    // inside it. The parents run from machine to holder to root.
    EXPECT_EQ(machine->GetName(), dsSTRID("lock"));
    EXPECT_EQ(machine->GetParent(), holder);

    // An empty reference is refused with null as well, before there is anything to build.
    EXPECT_EQ(fsm->AttachSubFsm(dsSTRID("none"), fsmDESC_REF()), nullptr);
    // The holder's address is the handle for detaching. After this line the pointer is not used
    // again, and the check looks the state up by name.
    fsm->DetachSubFsm(holder);
    EXPECT_EQ(root->GetState(root->FindState(dsSTRID("lock"))), nullptr);
}

}   // namespace
