/*
 * Serves state machine descriptions from text held in memory and checks how the library loads,
 * shares and refuses them, then how a state factory and the timer parameter type behave by
 * themselves. The library tests put a record into the file map, ask for it by name, and compare
 * the returned handles, the read counts and the log lines. Both fixtures send log output through a
 * hook into one namespace-level vector, so they clear it and install the hook before a test and
 * put the old hook back afterwards.
 */
#include "engine/fsm/fsm_factory.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fsm/fsm_param_types.h"
#include "engine/fsm/fsm_state.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"
#include "tests/support/memory_files.h"

namespace {

// At namespace scope because the hook is a plain function that receives only the text and has no
// argument through which to reach a fixture.
std::vector<std::string> gFactoryLog;
// Null becomes an empty entry, since building a std::string from a null pointer is undefined; the
// line still counts in the size checks.
void CaptureFactoryLog(const char* text) { gFactoryLog.push_back(text ? text : ""); }

// A kind with a parameter of its own, to see what a copy carries.
class SPEED_DESC : public fsmSTATE_DESC {
public:
    // The default doubles as a marker: a test that reads 1.0f knows that nothing was copied over
    // it.
    float speed = 1.0f;
};
fsmSTATE_DESC* NewSpeedDesc() { return new SPEED_DESC(); }
// Copies just the field that SPEED_DESC adds. The casts are unchecked, so both arguments must
// really be SPEED_DESC objects.
void CopySpeedDesc(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    static_cast<SPEED_DESC&>(destination).speed = static_cast<const SPEED_DESC&>(source).speed;
}
fsmSTATE* NewState() { return new fsmSTATE(); }
// Also makes a SPEED_DESC, so that a test may cast a description of the "other" kind and read its
// speed.
fsmSTATE_DESC* NewFactoryOtherDesc() { return new SPEED_DESC(); }

// The library over description records served from memory.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFactoryLog.clear();
        // Installed before the loader is created, so that lines logged during the rest of the
        // set-up are captured too.
        m_oldHook = osSetLogOutputHook(&CaptureFactoryLog);
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        m_common = fsmMakeCommonFactory("lib_common");
    }
    void TearDown() override
    {
        // Kept descriptions would otherwise answer requests by name in the next test. This comes
        // before the delete because handles carry a raw pointer to their factory.
        fsmLibrary().Clear();
        delete m_common;
        // The loader was given the address of a fixture member, which must not stay registered
        // once the fixture is gone.
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
        osSetLogOutputHook(m_oldHook);
    }

    tvxtest::MEMORY_FILES m_files;
    // Owned by the fixture: made in SetUp and deleted in TearDown.
    fsmSTATE_FACTORY* m_common = nullptr;
    osOUTPUT_HOOK m_oldHook = nullptr;
};

// A failed lookup is not remembered, so a record that appears later can still be found: two
// requests for "fsm_missing" make two reads. A successful one is kept, so two requests for
// "fsm_door" make one read and give the same object.
TEST_F(LibraryTest, MissingRecordsAreTriedAgainAndPresentOnesAreKept)
{
    EXPECT_TRUE(fsmLibrary().GetDesc("fsm_missing", m_common).IsEmpty());
    EXPECT_TRUE(fsmLibrary().GetDesc("fsm_missing", m_common).IsEmpty());
    EXPECT_EQ(m_files.reads["fsm_missing"], 2);

    // An empty record is no description either.
    m_files.files["fsm_blank"] = "";
    EXPECT_TRUE(fsmLibrary().GetDesc("fsm_blank", m_common).IsEmpty());

    m_files.files["fsm_door"] = R"(states { open { type = "base" } shut { type = "base" } })";
    const fsmDESC_REF first = fsmLibrary().GetDesc("fsm_door", m_common);
    ASSERT_FALSE(first.IsEmpty());
    const fsmDESC_REF second = fsmLibrary().GetDesc("fsm_door", m_common);
    EXPECT_EQ(m_files.reads["fsm_door"], 1);
    EXPECT_EQ(first.description.Get(), second.description.Get());
    EXPECT_EQ(first.factory, m_common);
    EXPECT_EQ(first.description->StateCount(), 2);
    // The library and both handles share it.
    EXPECT_EQ(first.description.UseCount(), 3);
}

TEST_F(LibraryTest, ParentContentWithANamedFactory)
{
    // The caller owns the factory that is made here. It is found through its name, "lib_special",
    // which the child's text mentions.
    const std::unique_ptr<fsmSTATE_FACTORY> owner(fsmMakeCommonFactory("lib_special"));
    fsmSTATE_FACTORY& special = *owner;
    special.AddKind("speedy", &NewState, &NewSpeedDesc, &CopySpeedDesc);
    m_files.files["fsm_parent"] = R"(states { idle { type = "base"; onEvent { go = "run" } } run { type = "base" } })";
    // Only the parent is read from the memory files; the child's text is parsed directly and
    // handed over as a section.
    const psSECTION root = psLOADER::Get()->ParseText(
        dsSTRING(R"(nameStateFactory = "lib_special"; parent = "fsm_parent"; states { dash { type = "speedy" } })"),
        "root", "", "child.ps");

    // m_common is passed as the factory, yet the one named in the text wins, as the next checks
    // show.
    const fsmDESC_REF child = fsmLibrary().ParseDesc(root, fsmDESC_REF(), "fsm_child", m_common);
    ASSERT_FALSE(child.IsEmpty());
    EXPECT_EQ(child.factory, &special);
    const fsmDESC& desc = *child.description;
    ASSERT_EQ(desc.StateCount(), 3);
    // The parent's states come first, so the order is idle 0, run 1, dash 2. Indices taken from
    // the parent therefore stay valid in the child.
    EXPECT_EQ(desc.GetState(0).name, dsSTRID("idle"));
    ASSERT_NE(dynamic_cast<const SPEED_DESC*>(desc.GetState(2).description.Get()), nullptr);
    EXPECT_EQ(desc.GetState(2).description->factory, &special);
    dsVECTOR<int> targets;
    // State 0 is idle, whose "go" names "run"; that resolves to index 1.
    desc.GetEventTargets(0, dsSTRID("go"), targets);
    ASSERT_EQ(targets.Count(), 1);
    EXPECT_EQ(targets[0], 1);
    // The parent was loaded with the named factory and kept.
    const fsmDESC_REF parent = fsmLibrary().FindDesc(dsSTRID("fsm_parent"));
    ASSERT_FALSE(parent.IsEmpty());
    EXPECT_EQ(parent.factory, &special);
}

// An unknown factory name does not fall back to the factory passed in. The result is a handle that
// is not empty but has a null factory and no states, and unlike a missing record it is kept, so a
// second request gives the same object.
TEST_F(LibraryTest, AnUnknownFactoryNameLeavesTheDescriptionUnbuilt)
{
    m_files.files["fsm_orphan"] = R"(nameStateFactory = "no_such_factory"; states { a { type = "base" } })";
    const fsmDESC_REF orphan = fsmLibrary().GetDesc("fsm_orphan", m_common);
    ASSERT_FALSE(orphan.IsEmpty());
    EXPECT_EQ(orphan.factory, nullptr);
    EXPECT_EQ(orphan.description->StateCount(), 0);
    // Kept that way.
    EXPECT_EQ(fsmLibrary().GetDesc("fsm_orphan", m_common).description.Get(), orphan.description.Get());
}

TEST_F(LibraryTest, AParentLoopIsRefusedWithALogLine)
{
    m_files.files["fsm_a"] = R"(parent = "fsm_b"; states { a { type = "base" } })";
    m_files.files["fsm_b"] = R"(parent = "fsm_a"; states { b { type = "base" } })";
    // Building a asks for b, and b asks for a, which is still being built. That inner request is
    // refused with one log line, b gets only its own state, and a adds its own to that, which
    // makes two.
    const fsmDESC_REF a = fsmLibrary().GetDesc("fsm_a", m_common);
    ASSERT_FALSE(a.IsEmpty());
    // b was built without its parent, a over b.
    EXPECT_EQ(a.description->StateCount(), 2);
    ASSERT_EQ(gFactoryLog.size(), 1u);
    EXPECT_NE(gFactoryLog[0].find("fsm_a"), std::string::npos) << gFactoryLog[0];
    // Neither is kept: each request meets the loop again.
    EXPECT_TRUE(fsmLibrary().FindDesc(dsSTRID("fsm_a")).IsEmpty());
    EXPECT_TRUE(fsmLibrary().FindDesc(dsSTRID("fsm_b")).IsEmpty());
    // Starting from the other end meets the same loop and logs a second line, which could not
    // happen if the first request had left either description in the library.
    EXPECT_FALSE(fsmLibrary().GetDesc("fsm_b", m_common).IsEmpty());
    EXPECT_EQ(gFactoryLog.size(), 2u);

    // A description that names itself.
    m_files.files["fsm_self"] = R"(parent = "fsm_self"; states { s { type = "base" } })";
    // The parent request is refused at once, so only the state s remains, and the third line is
    // logged.
    EXPECT_EQ(fsmLibrary().GetDesc("fsm_self", m_common).description->StateCount(), 1);
    EXPECT_EQ(gFactoryLog.size(), 3u);
}

TEST_F(LibraryTest, FactoriesAreFoundByNameUntilTheyGo)
{
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("lib_common")), m_common);
    {
        // Construction alone makes a factory findable. Leaving the block destroys it, and the
        // lookup must then give null instead of a dangling pointer.
        fsmSTATE_FACTORY temporary("lib_temporary");
        EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("lib_temporary")), &temporary);
    }
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("lib_temporary")), nullptr);
}

TEST(FactoryTest, KindsAreReplacedByNameAndCopiedOnlyWithinTheirKind)
{
    fsmSTATE_FACTORY factory("kinds_test");
    factory.AddKind("speedy", &NewState, &NewFactoryOtherDesc, nullptr);
    factory.AddKind("other", &NewState, &NewFactoryOtherDesc, nullptr);
    // Replaces the first "speedy" together with its missing copy function; the count stays at 2
    // and the copy below can carry 9.0f.
    factory.AddKind("speedy", &NewState, &NewSpeedDesc, &CopySpeedDesc);
    EXPECT_EQ(factory.KindCount(), 2);

    SPEED_DESC fast;
    fast.kind = dsSTRID("speedy");
    fast.speed = 9.0f;
    // The result belongs to the caller, who deletes it; the source stays untouched on the stack.
    fsmSTATE_DESC* copy = factory.CreateDesc(dsSTRID("speedy"), &fast);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, dsSTRID("speedy"));
    EXPECT_EQ(static_cast<SPEED_DESC*>(copy)->speed, 9.0f);
    delete copy;

    // Here the source is of another kind than the one requested, so the new description keeps its
    // default speed, and its kind is the requested one.
    fsmSTATE_DESC* other = factory.CreateDesc(dsSTRID("other"), &fast);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->kind, dsSTRID("other"));
    EXPECT_EQ(static_cast<SPEED_DESC*>(other)->speed, 1.0f);
    delete other;

    // An unknown kind gives null for descriptions and states alike, so callers have to check
    // before use.
    EXPECT_EQ(factory.CreateDesc(dsSTRID("nothing"), nullptr), nullptr);
    EXPECT_EQ(factory.CreateState(dsSTRID("nothing")), nullptr);
    fsmSTATE* state = factory.CreateState(dsSTRID("speedy"));
    EXPECT_NE(state, nullptr);
    delete state;

    // A removed kind is unknown; removing it again finds nothing.
    EXPECT_TRUE(factory.Remove(dsSTRID("speedy")));
    EXPECT_FALSE(factory.Remove(dsSTRID("speedy")));
    EXPECT_EQ(factory.CreateState(dsSTRID("speedy")), nullptr);
    EXPECT_TRUE(factory.HasKind(dsSTRID("other")));
    EXPECT_EQ(factory.KindCount(), 1);
}

TEST(FactoryTest, RegistrationBuildsTheCommonFactoryAndTheScriptTypes)
{
    fsmRegisterFsmTypes();
    fsmSTATE_FACTORY* common = fsmGetCommonFactory();
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->GetName(), dsSTRID("common"));
    EXPECT_TRUE(common->HasKind(dsSTRID("base")));
    // Compared by address: the script system must hold the very object that the accessor returns,
    // not an equal one.
    EXPECT_EQ(sslGetSystem()->FindType("TIMER_PARAM"), &fsmGetTimerParamType());
    EXPECT_EQ(sslGetSystem()->FindType("fsmPARAM"), &fsmGetParamType());
    EXPECT_EQ(sslGetSystem()->FindType("EVENT_CB_PARAM"), &fsmGetEventCbParamType());
    // The name the type reports has a "ref" prefix that the name it is found under lacks.
    EXPECT_STREQ(fsmGetEventCbParamType().GetTypeName(), "refEVENT_CB_PARAM");
}

// Needs only the log hook, since these tests read no records.
class TimerParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFactoryLog.clear();
        m_oldHook = osSetLogOutputHook(&CaptureFactoryLog);
    }
    void TearDown() override { osSetLogOutputHook(m_oldHook); }
    osOUTPUT_HOOK m_oldHook = nullptr;
};

TEST_F(TimerParamTest, NewRecordsHoldTheDefaults)
{
    dsDATA made;
    const dsDATA_TYPE& type = fsmGetTimerParamType();
    dsDATA caller = fsmMakeTimerParamValue(ds_data::REF_TYPE<TIMER_PARAM>::Create());
    // The function is called through an existing value but must make a separate record, hence the
    // comparison of the two pointers.
    ASSERT_TRUE(type.CallFunction(dsSTRID("ref_New"), caller.Word(), nullptr, 0, &made));
    EXPECT_NE(fsmTimerParamFromValue(made), fsmTimerParamFromValue(caller));
    const TIMER_PARAM* record = fsmTimerParamFromValue(made);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->time, -1.0f);
    EXPECT_FALSE(record->nameTag.IsValid());
    dsSTRING text;
    type.ToText(text, made.Word());
    EXPECT_EQ(text, "undef");
    EXPECT_TRUE(type.HasFunction(dsSTRID("ref_New")));
    EXPECT_TRUE(type.HasProperty(dsSTRID("nameTag")));
    EXPECT_FALSE(type.HasProperty(dsSTRID("duration")));

    dsDATA none;
    EXPECT_FALSE(type.CallFunction(dsSTRID("Start"), made.Word(), nullptr, 0, &none));
    // Exactly one line: asking HasProperty about the unknown "duration" logs nothing, while
    // calling an unknown function does.
    EXPECT_EQ(gFactoryLog, (std::vector<std::string>{"EH<dsDATA>: func 'Start' not found"}));
}

TEST_F(TimerParamTest, FieldsAreWrittenUnlessTheHandleIsReadOnly)
{
    TIMER_PARAM kept;
    const dsDATA owned = fsmMakeTimerParamValue(ds_data::REF_TYPE<TIMER_PARAM>::Create());
    // Wraps a record on the stack, so the test can look at kept directly. Read-only belongs to the
    // handle; the record itself is an ordinary writable object.
    const dsDATA readOnly = fsmMakeTimerParamValue(ds_data::REF_TYPE<TIMER_PARAM>::Wrap(&kept, dsREF_READ_ONLY));
    const dsDATA_TYPE& type = fsmGetTimerParamType();
    const dsDATA seconds = dsDATA::FromFloat(2.5f);
    dsDATA tag;
    tag.AssignStrId(dsSTRID("reload"));

    // The cast is needed because Word() on a const value gives a const pointer. The write goes to
    // the record behind the handle.
    EXPECT_TRUE(type.SetProperty(dsSTRID("time"), const_cast<void*>(owned.Word()), &seconds));
    EXPECT_TRUE(type.SetProperty(dsSTRID("nameTag"), const_cast<void*>(owned.Word()), &tag));
    dsDATA out;
    ASSERT_TRUE(type.GetProperty(dsSTRID("time"), owned.Word(), &out));
    EXPECT_EQ(out.AsFloat(), 2.5f);
    ASSERT_TRUE(type.GetProperty(dsSTRID("nameTag"), owned.Word(), &out));
    EXPECT_EQ(out.AsStrId(), dsSTRID("reload"));
    EXPECT_TRUE(gFactoryLog.empty());

    // A refused write returns false, leaves the field at -1.0f and logs a line.
    EXPECT_FALSE(type.SetProperty(dsSTRID("time"), const_cast<void*>(readOnly.Word()), &seconds));
    EXPECT_EQ(kept.time, -1.0f);
    // Reading stays allowed.
    ASSERT_TRUE(type.GetProperty(dsSTRID("time"), readOnly.Word(), &out));
    EXPECT_EQ(out.AsFloat(), -1.0f);
    EXPECT_FALSE(type.GetProperty(dsSTRID("duration"), owned.Word(), &out));
    // Two lines in call order; the permitted read through the read-only handle added none.
    EXPECT_EQ(gFactoryLog, (std::vector<std::string>{"EH<dsDATA>: property 'time' write in RO object",
                                                     "EH<dsDATA>: property 'duration' not found"}));
}

}   // namespace
