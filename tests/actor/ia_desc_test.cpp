// The actor class description: the keys of a class section over the
// parent's values, the state-name table, the script methods on the root
// class, the properties' events and functions under the class's own script,
// and the rule condition "State".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/sml/sml_compile.h"
#include "engine/sml/sml_program.h"
#include "engine/sml/sml_registry.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/sound/snd_system.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

using actor_test::IaActorTest;

class IaDescTest : public IaActorTest {};

// A sound system that knows every id and keeps the volumes it was given.
struct KEPT_SOUND final : snd::BUFFER {
    void Play() override { m_flags |= snd::BUFFER_PLAYING; }
    void Stop(bool) override { m_flags = (m_flags & ~snd::BUFFER_PLAYING) | snd::BUFFER_FINISHED; }
    void SetVolume(float v) override { volume = v; }
    float volume = 0.0f;
};
struct KEEPING_SYSTEM final : snd::SYSTEM {
    snd::BUFFER* GetBuffer(dsSTRID, const snd::PLAY_PARAMS*) override
    {
        sounds.push_back(std::make_unique<KEPT_SOUND>());
        sounds.back()->AddBufferRef();
        return sounds.back().get();
    }
    std::vector<std::unique_ptr<KEPT_SOUND>> sounds;
};

// Each case: a parent section, a child section, what the child's
// description ends with.
TEST_F(IaDescTest, ClassKeysOverTheParentsValues)
{
    struct CASE {
        const char* what;
        const char* parent;
        const char* child;
        int priority, nmbLocks, maxLocks, minLocks, syncMode;
    };
    // clang-format off
    const CASE cases[] = {
        {"limits clamp the lock count", "", "IACTIVE {\n maxLocks = 2\n minLocks = 3\n nmbLocks = 5\n}", 50, 3, 3, 3, 1},
        {"locks beside the other keys", "", "nmbLocks = 4\nmaxLocks = 2", 50, 2, 2, -1, 1},
        {"a child without IACTIVE inherits the locks", "IACTIVE {\n nmbLocks = 1\n maxLocks = 1\n}", "priority = 44", 44, 1, 1, -1, 1},
        {"priority out of range is ignored", "", "priority = 60", 50, 0, -1, -1, 1},
        {"priority at the low edge", "", "priority = 36", 36, 0, -1, -1, 1},
        {"priority below the range", "", "priority = 35", 50, 0, -1, -1, 1},
        {"a data priority is kept over the child's", "priority = 40", "priority = 45", 40, 0, -1, -1, 1},
        {"syncMode of another text is 0", "", "DOMAIN {\n syncMode = \"remote\"\n}", 50, 0, -1, -1, 0},
        {"syncMode names", "", "DOMAIN {\n syncMode = \"local_player\"\n}", 50, 0, -1, -1, 3},
        {"syncMode missing keeps the parent's", "DOMAIN {\n syncMode = \"sync\"\n}", "priority = 50", 50, 0, -1, -1, 2},
    };
    // clang-format on
    int n = 0;
    for (const CASE& c : cases) {
        const std::string parent = "p" + std::to_string(n);
        const std::string child = "c" + std::to_string(n++);
        Derive(parent.c_str(), "iactor", c.parent);
        Derive(child.c_str(), parent.c_str(), c.child);
        const iactor* desc = Desc(child.c_str());
        ASSERT_NE(desc, nullptr) << c.what;
        EXPECT_EQ(desc->GetPriority(), c.priority) << c.what;
        EXPECT_EQ(desc->GetNmbLocks(), c.nmbLocks) << c.what;
        EXPECT_EQ(desc->GetMaxLocks(), c.maxLocks) << c.what;
        EXPECT_EQ(desc->GetMinLocks(), c.minLocks) << c.what;
        EXPECT_EQ(desc->GetSyncMode(), c.syncMode) << c.what;
    }
}

TEST_F(IaDescTest, ADataPriorityWinsOverCodeDefaults)
{
    Derive("fixed", "iactor", "priority = 40");
    Derive("loose", "iactor", "");
    iactor* fixed = Desc("fixed");
    iactor* loose = Desc("loose");
    ASSERT_TRUE(fixed && loose);
    fixed->SetPriority(70);
    loose->SetPriority(70);
    EXPECT_EQ(fixed->GetPriority(), 40);
    EXPECT_EQ(loose->GetPriority(), 70);
}

TEST_F(IaDescTest, ScriptMemberDefaultsFromClassKeys)
{
    Derive("base_door", "iactor", "#ssl_begin\nvar speed : int\nvar label : string\n#ssl_end\n");
    // A key named like a data member sets its default without "exportToSSL".
    Derive("fast_door", "base_door", "speed = 7\nunrelated = 3");
    Derive("export_door", "base_door", "width = 4\nexportToSSL = [\"width\"]");
    iaIACTOR* base = Start("base_door", "b");
    iaIACTOR* fast = Start("fast_door", "f");
    iaIACTOR* exported = Start("export_door", "e");
    ASSERT_TRUE(base && fast && exported);
    EXPECT_EQ(IntVar(*fast, "speed"), 7);
    // The parent's default is its own.
    EXPECT_EQ(IntVar(*base, "speed"), 0);
    EXPECT_EQ(IntVar(*fast, "unrelated"), -1000);
    EXPECT_EQ(IntVar(*exported, "width"), 4);
}

TEST_F(IaDescTest, CustomMergesOverTheParentsAndReachesTheScript)
{
    Derive("cbase", "iactor", "custom {\n a = 1\n b = 2\n}");
    Derive("cchild", "cbase", "custom {\n b = 5\n c = 6\n}");
    const iactor* base = Desc("cbase");
    const iactor* child = Desc("cchild");
    ASSERT_TRUE(base && child);
    EXPECT_EQ(child->GetCustom().GetIntDef("a", 0), 1);
    EXPECT_EQ(child->GetCustom().GetIntDef("b", 0), 5);
    EXPECT_EQ(child->GetCustom().GetIntDef("c", 0), 6);
    // The parent's section is not changed by the child's.
    EXPECT_EQ(base->GetCustom().GetIntDef("b", 0), 2);
    EXPECT_FALSE(base->GetCustom().HasKey("c"));

    iaIACTOR* actor = Start("cchild", "x");
    ASSERT_NE(actor, nullptr);
    dsDATA value;
    ASSERT_TRUE(actor->GetSslObj().GetVarByName(dsSTRID("custom"), value).IsOk());
    psSECTION custom;
    ASSERT_TRUE(psDataToSection(value, custom));
    EXPECT_EQ(custom.GetIntDef("c", 0), 6);
}

TEST_F(IaDescTest, StateNamesArePositionsInTheClassTable)
{
    Derive("states", "iactor", "");
    iactor* desc = Desc("states");
    ASSERT_NE(desc, nullptr);
    const int32_t before = desc->GetStateNameCount();
    EXPECT_EQ(desc->FindStateName("zz_unlisted"), -1);
    EXPECT_EQ(desc->GetStateNameCount(), before);   // testing never adds
    const int32_t open = desc->AddStateName("OPEN");
    EXPECT_EQ(open, before);
    EXPECT_EQ(desc->AddStateName("OPEN"), open);
    EXPECT_EQ(desc->FindStateName("open"), -1);   // letter case counts

    // "START" is looked up once and cached.
    const int32_t start = desc->StateBitStart();
    EXPECT_EQ(desc->StateBitStart(), start);
    EXPECT_EQ(desc->GetStateNameCount(), before + 2);

    // Names from position 64 on have no bit.
    while (desc->GetStateNameCount() < 64)
        desc->AddStateName(("n" + std::to_string(desc->GetStateNameCount())).c_str());
    EXPECT_EQ(desc->AddStateName("far"), 64);
    iaIACTOR* actor = Start("states", "s");
    ASSERT_NE(actor, nullptr);
    actor->SetStateBit("far");
    EXPECT_FALSE(actor->GetStateBits().Any());
    EXPECT_FALSE(actor->TestStateBit("far"));
    actor->SetStateBit("OPEN");
    EXPECT_TRUE(actor->GetStateBits().Test(open));
    EXPECT_TRUE(actor->TestStateBit("OPEN"));

    // A class derived later starts with the table as it is now.
    Derive("states2", "states", "");
    EXPECT_EQ(Desc("states2")->FindStateName("far"), 64);
}

TEST_F(IaDescTest, OneGlobalIndexPerNameAndAPositionPerClass)
{
    Derive("lists_a", "iactor", "");
    Derive("lists_b", "iactor", "");
    iactor* a = Desc("lists_a");
    iactor* b = Desc("lists_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(iaSTATE_NAMES::FindGlobal("zz_never_named"), -1);
    EXPECT_EQ(iaSTATE_NAMES::FindGlobal(nullptr), -1);

    // A name in two class lists (one that the root's list lacks): its own
    // position in each, one global index.
    const int32_t countA = a->GetStateNameCount();
    const int32_t countB = b->GetStateNameCount();
    a->AddStateName("zz_only_in_a");
    const int32_t inA = a->AddStateName("zz_START");
    const int32_t inB = b->AddStateName("zz_START");
    EXPECT_EQ(inA, countA + 1);
    EXPECT_EQ(inB, countB);
    const int32_t global = iaSTATE_NAMES::FindGlobal("zz_START");
    EXPECT_GE(global, 0);
    EXPECT_EQ(iaSTATE_NAMES::FindOrAddGlobal("zz_START"), global);
    const int32_t names = iaSTATE_NAMES::Count();
    EXPECT_EQ(iaSTATE_NAMES::FindOrAddGlobal("zz_new_global"), names);
    EXPECT_EQ(iaSTATE_NAMES::Count(), names + 1);

    // SetNamed answers the position it set; a position of 64 sets nothing.
    iaIACTOR* actor = Start("lists_a", "l");
    ASSERT_NE(actor, nullptr);
    iaSTATE_BITS& bits = actor->GetStateBits();
    EXPECT_EQ(bits.SetNamed("zz_START"), inA);
    EXPECT_TRUE(bits.TestNamed("zz_START"));
    bits.ClearAll();
    while (a->GetStateNameCount() < 64)
        a->AddStateName(("m" + std::to_string(a->GetStateNameCount())).c_str());
    EXPECT_EQ(bits.SetNamed("zz_sixty_fifth"), 64);
    EXPECT_FALSE(bits.Any());
    EXPECT_FALSE(bits.TestNamed("zz_sixty_fifth"));
    EXPECT_FALSE(bits.TestNamed("zz_not_in_the_list"));

    // Bits outside 0-63.
    struct CASE {
        int32_t bit;
        bool sets;
    };
    for (const CASE c : {CASE{-1, false}, CASE{0, true}, CASE{63, true}, CASE{64, false}}) {
        SCOPED_TRACE(c.bit);
        bits.ClearAll();
        bits.Set(c.bit);
        EXPECT_EQ(bits.Any(), c.sets);
        EXPECT_EQ(bits.Test(c.bit), c.sets);
    }
}

TEST_F(IaDescTest, TheRootClassBindsTheActorMethodsOnce)
{
    const iactor* root = Desc("iactor");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->IsBound());
    for (int m = 0; m < iaMEMBER_COUNT; ++m)
        EXPECT_GE(root->GetMemberIndex(iaMEMBER(m)), 0) << m;
    // Derived classes share the indices, and their script classes derive
    // from the root's, which is registered under the class name.
    Derive("child", "iactor", "#ssl_begin\nfunc Extra : int\n  return 1\nend\n#ssl_end\n");
    const iactor* child = Desc("child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetMemberIndex(iaMEMBER_TERMINATE), root->GetMemberIndex(iaMEMBER_TERMINATE));
    EXPECT_TRUE(IsDerivedFrom(child->GetClass().Get(), root->GetClass().Get()));
    EXPECT_EQ(sys->FindClass(dsSTRID("iactor")), root->GetClass());
    EXPECT_EQ(sys->FindClass(dsSTRID("child")), child->GetClass());
}

// A property class whose description binds the event "OnPing(n : int)" on
// the class it builds, as the properties with a script interface do.
class PING_DESC : public propDESC {
public:
    bool BuildClass(bool argument, bool force) override
    {
        const bool built = propDESC::BuildClass(argument, force);
        const sslCLASS_REF cls = GetClass();
        if (!cls.IsNull())
            cls.AddEventIfMissing("OnPing(n : int)", 0, "t_ping", nullptr);
        return built;
    }
    bool HasScriptInterface() const override { return true; }
};

std::vector<std::string> gDescScriptLog;

// The property's event raised on the actor's script object with n; false
// when the class has no such event or the handlers fail.
bool Ping(const iaIACTOR& actor, int n)
{
    const int index = actor.GetSslObj().GetClass().FindMember(dsSTRID("OnPing"));
    dsDATA argument = dsMakeIntData(n);
    return index >= 0 && actor.GetSslObj().HandleEvent(index, 1, &argument).IsOk();
}

// A property's functions and events are on the class before the class's
// own script compiles: the script handles the events (before a handler of
// the property's own text) and overrides the property's functions. A
// property without texts brings its events too, also to a class without a
// script, and derived classes inherit them with the handlers (without a
// class of their own).
TEST_F(IaDescTest, TheClassScriptHandlesItsPropertiesEventsAndOverridesTheirFunctions)
{
    static dsCLASS_MASK pingMask;
    RegisterKindClass<PING_DESC, actor_test::COUNT_PROP>("t_ping", "prop_base", propGetBrand(), pingMask,
                                                         &propDESC::s_classMask);
    gDescScriptLog.clear();
    sslSetLogCallback([](int, const char* text, int) { gDescScriptLog.push_back(text ? text : ""); });
    const std::string handler = "var pinged : int\noverride OnPing(*)\n  pinged := pinged + n\nend\n";
    Derive("pinged", "iactor",
           "properties {\n ping {\n  type = \"t_ping\"\n }\n}\n#ssl_begin\n" + handler + "#ssl_end\n");
    Derive("pinged_child", "pinged", "");
    Derive("quiet", "iactor", "properties {\n ping {\n  type = \"t_ping\"\n }\n}\n");
    Derive("greeter", "iactor",
           "properties {\n ping {\n  type = \"t_ping\"\n  ssl_programm = <<<\n"
           "func Greet : int\n  return 1\nend\n"
           "override OnPing(*)\n  pinged := pinged + 10 * n\nend\n"
           ">>>\n }\n}\n#ssl_begin\n" +
               handler + "override Greet\n  return 2\nend\n#ssl_end\n");

    struct CASE {
        const char* cls;
        int pinged;   // after OnPing(3); -1000: the class has no such variable
        int greet;    // Greet(); -1: the class has none
    };
    const CASE cases[] = {
        {"pinged", 3, -1},
        {"pinged_child", 3, -1},
        {"quiet", -1000, -1},
        {"greeter", 33, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.cls);
        ASSERT_NE(Desc(c.cls), nullptr);
        iaIACTOR* actor = Start(c.cls, c.cls);
        ASSERT_NE(actor, nullptr);
        EXPECT_TRUE(Ping(*actor, 3));
        EXPECT_EQ(IntVar(*actor, "pinged"), c.pinged);
        dsDATA result;
        const bool greets = actor->GetSslObj().CallFuncByName(dsSTRID("Greet"), nullptr, 0, &result).IsOk();
        EXPECT_EQ(greets ? result.AsInt() : -1, c.greet);
    }
    // The inherited events need no class of the child's own.
    EXPECT_EQ(Desc("pinged_child")->GetClass(), Desc("pinged")->GetClass());
    EXPECT_TRUE(gDescScriptLog.empty()) << gDescScriptLog.front();
    sslSetLogCallback(nullptr);
}

// A rule program of the class runs after each update with the actor as
// context; "State" tests the actor's bit of that name.
int gMarks = 0;

class MARK_ACTION final : public smlACTION {
public:
    void Parse(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>&, dsVECTOR<int32_t>&) override {}
    void Run(void*, int, int32_t*) override { ++gMarks; }
};

TEST_F(IaDescTest, TheStateConditionTestsTheActorsBit)
{
    if (smlGetRegistry().FindAction(dsSTRID("TestMark")) < 0) {
        ASSERT_TRUE(smlAddAction("TestMark", new MARK_ACTION()).IsOk());
    }
    gMarks = 0;
    Derive("ruled", "iactor", "sml_program {\n mark = \"if State(ARMED) TestMark() end\"\n}");
    iactor* desc = Desc("ruled");
    ASSERT_NE(desc, nullptr);
    ASSERT_NE(desc->GetProgram(), nullptr);
    // Compiling the rule put the name in the class's table.
    EXPECT_GE(desc->FindStateName("ARMED"), 0);

    iaIACTOR* actor = Start("ruled", "r");
    ASSERT_NE(actor, nullptr);
    StartLevel();
    RunFrame();
    EXPECT_EQ(gMarks, 0);
    actor->SetStateBit("ARMED");
    RunFrame();
    EXPECT_EQ(gMarks, 1);
    RunFrame();   // the bit was cleared after the update
    EXPECT_EQ(gMarks, 1);

    // Another argument count is refused.
    smlPROGRAM* program = nullptr;
    const sslRESULT bad =
        smlCompileProgram(program, desc, nullptr, Section("r = \"if State(A, B) TestMark() end\""), "");
    EXPECT_FALSE(bad.IsOk());
    EXPECT_EQ(program, nullptr);
}

// The rule kinds' sound actions reach the actor's sound record through the
// class's sound table, which a derived class inherits.
TEST_F(IaDescTest, SoundRulesPlayTheClassSoundsOnTheActor)
{
    Derive("sounding_base", "iactor", "");
    iactor* base = Desc("sounding_base");
    ASSERT_NE(base, nullptr);
    const int32_t step = base->GetSounds().Add(dsSTRID("step"));
    ASSERT_NE(step, sndNO_SOUND);
    Derive(
        "sounding", "sounding_base",
        "sml_program {\n"
        " play = \"if State(WALK) PlaySound(step, foot, \\\"-6\\\") PlaySound(whistle) SetSndParams(low, high) end\"\n"
        " mute = \"if State(HUSH) MuteSound(step, now) end\"\n"
        "}");
    iactor* desc = Desc("sounding");
    ASSERT_NE(desc, nullptr);
    ASSERT_NE(desc->GetProgram(), nullptr);
    EXPECT_EQ(desc->GetSounds().Find(dsSTRID("step")), step);

    KEEPING_SYSTEM system;
    snd::SetSystem(&system);
    iaIACTOR* actor = Start("sounding", "s");
    ASSERT_NE(actor, nullptr);
    StartLevel();
    RunFrame();
    EXPECT_EQ(actor->GetSoundList().Count(), 0);
    actor->SetStateBit("WALK");
    RunFrame();
    // "whistle" is no sound of the class: only "step" plays, at -6 dB.
    ASSERT_EQ(actor->GetSoundList().Count(), 1);
    ASSERT_EQ(system.sounds.size(), 1u);
    EXPECT_NEAR(system.sounds[0]->volume, 0.501f, 0.001f);
    EXPECT_EQ(actor->GetSoundList().GetHead()->desc->GetId(), dsSTRID("step"));
    // Playing it again starts a second sound.
    actor->SetStateBit("WALK");
    RunFrame();
    EXPECT_EQ(actor->GetSoundList().Count(), 2);
    // The mute stops both; the next frame drops them.
    actor->SetStateBit("HUSH");
    RunFrame();
    RunFrame();
    EXPECT_EQ(actor->GetSoundList().Count(), 0);
    iaIACTOR::ClearSounds(actor);
    snd::SetSystem(nullptr);
}

}   // namespace
