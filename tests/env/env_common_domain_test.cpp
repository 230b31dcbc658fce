// Common domains switching the presets the level lists for them as viewers
// enter and leave, and locking themselves while a cinematic runs.
#include "engine/env/env_common_domain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/env/env_preset_sys.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "tests/actor/dom_test_support.h"

namespace {

using dom_test::kInside;
using dom_test::kOutside;

// The debug sink is a plain function without a context argument, so the lines it receives are
// gathered in this global.
std::vector<std::string> gCommonLines;
void KeepCommonLine(const char* text) { gCommonLines.emplace_back(text ? text : ""); }

// For "dom1" the list gives three pairs from its first and last entries. The third entry has a
// name and nothing else, and "DOM1" differs in case and does not match. "rain" is listed although
// the level defines no weather presets, so it appears in the pair list but switches nothing.
constexpr const char* kCommonLevel = "presets {\n"
                                     "  ambient { list = [ { name = \"warm\" } ] }\n"
                                     "  lightzones { list = [ { name = \"lamp_on\" } ] }\n"
                                     "  DOM {\n"
                                     "    list = [\n"
                                     "      { name = \"dom1\"; lightzones = \"lamp_on\"; weather = \"rain\" },\n"
                                     "      { name = \"elsewhere\"; ambient = \"cold\" },\n"
                                     "      { name = \"dom1\" },\n"
                                     "      { name = \"DOM1\"; ambient = \"upper\" },\n"
                                     "      { name = \"dom1\"; ambient = \"warm\" }\n"
                                     "    ]\n"
                                     "  }\n"
                                     "}\n";

class CommonDomainTest : public dom_test::DomTest {
protected:
    void SetUp() override
    {
        DomTest::SetUp();
        // The class must be registered before the next line derives "t_common" from "dom_common".
        ASSERT_TRUE(gsRegisterCommonDomain());
        // The cinematic flag is put in front of the shared domain script, whose event counters the
        // tests read through Counts.
        Derive("t_common", "dom_common", std::string("isCinematicLock = true\n") + dom_test::kDomScript);
        m_scene = std::make_unique<objSCENE>();
        m_scene->params = Section(kCommonLevel);
        // Only a raw pointer is handed over. The fixture keeps ownership, so the scene must
        // outlive everything that looks it up.
        objSetScene(m_scene.get());
        gCommonLines.clear();
        // Installed last, so output from the set-up is not collected; the old sink is kept for
        // TearDown.
        m_oldSink = osSetDebugOutputSink(&KeepCommonLine);
    }
    void TearDown() override
    {
        osSetDebugOutputSink(m_oldSink);
        // The global pointer is cleared before the base fixture shuts down, and the scene itself
        // is freed only after that.
        objSetScene(nullptr);
        DomTest::TearDown();
        m_scene.reset();
    }
    gsCOMMON_DOMAIN* MakeCommon(const char* name = "dom1")
    {
        // Gives null when the object made is not a common domain, which is why callers assert on
        // the result first.
        return dynamic_cast<gsCOMMON_DOMAIN*>(MakeDomain("t_common", name));
    }
    // The level starts and its presets load.
    void StartLevelWithPresets()
    {
        StartLevel();
        // Follows the level start, since the preset system that loads the presets is made there.
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_LOADING, 0);
        // Drops whatever start and loading printed, so the tests see only the switching lines.
        gCommonLines.clear();
    }
    int CountLines(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : gCommonLines)
            n += l == line;
        return n;
    }

    std::unique_ptr<objSCENE> m_scene;
    osDEBUG_OUTPUT_SINK m_oldSink = nullptr;
};

TEST_F(CommonDomainTest, TheListIsTheDomainsPairsInOrder)
{
    gsCOMMON_DOMAIN* domain = MakeCommon();
    ASSERT_NE(domain, nullptr);
    StartLevel();
    ASSERT_NE(gsFindPresetSystem(), nullptr) << "made at the level start";
    const dsVECTOR<gsCOMMON_PRESET>& presets = domain->GetPresets();
    ASSERT_EQ(presets.Count(), 3);
    // The order is that of the list and, within an entry, of its keys; the entry's own name is not
    // taken as a pair.
    const char* want[3][2] = {{"lightzones", "lamp_on"}, {"weather", "rain"}, {"ambient", "warm"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(presets[i].typeName, want[i][0]) << i;
        EXPECT_EQ(presets[i].presetName, want[i][1]) << i;
    }
    // A level without "presets.DOM.list", or a domain it names nowhere.
    struct CASE {
        const char* params;
        const char* domain;
    };
    // In the last case the list holds a number and a string instead of sections; even the string
    // "dom1" must not count as a match.
    const CASE cases[] = {{"presets { ambient { list = [] } }\n", "dom1"},
                          {"", "dom1"},
                          {kCommonLevel, "nobody"},
                          {"presets { DOM { list = [ 3, \"dom1\" ] } }\n", "dom1"}};
    for (const CASE& c : cases) {
        domain->SetName(dsSTRING(c.domain));
        // Runs on a domain that already has three pairs, so the expected 0 also shows that
        // building replaces the old list and does not add to it.
        domain->BuildPresetList(Section(c.params));
        EXPECT_EQ(domain->GetPresets().Count(), 0) << c.params << " " << c.domain;
    }
}

TEST_F(CommonDomainTest, EachViewerEnteringSwitchesOnAndEachLeavingOff)
{
    gsCOMMON_DOMAIN* domain = MakeCommon();
    ASSERT_NE(domain, nullptr);
    const int32_t a = AddPlayer(kOutside);
    const int32_t b = AddPlayer(kOutside);
    StartLevelWithPresets();
    RunFrame();
    // Viewers who start outside cause no switching.
    EXPECT_TRUE(gCommonLines.empty());

    Move(a, kInside);
    Move(b, kInside);
    RunFrame();
    // Twice each, in the list's order; "weather" is no type.
    ASSERT_EQ(gCommonLines.size(), 4u);
    EXPECT_EQ(gCommonLines[0], "presets: lightzones lamp_on on\n");
    EXPECT_EQ(gCommonLines[1], "presets: ambient warm on\n");
    EXPECT_EQ(CountLines("presets: lightzones lamp_on on\n"), 2);
    EXPECT_EQ(CountLines("presets: ambient warm on\n"), 2);

    // One viewer leaving switches the presets off although the other is still inside: the domain
    // passes on each crossing and does not wait for the last one out.
    Move(a, kOutside);
    RunFrame();
    EXPECT_EQ(CountLines("presets: lightzones lamp_on off\n"), 1);
    EXPECT_EQ(CountLines("presets: ambient warm off\n"), 1);
    Move(b, kOutside);
    RunFrame();
    EXPECT_EQ(CountLines("presets: ambient warm off\n"), 2);
    // Four lines for switching on and four for switching off.
    EXPECT_EQ(gCommonLines.size(), 8u);
    // The first two counters stay at 1 with two viewers while the last two reach 2; with a single
    // viewer, in the next test, all four are 1.
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 1, 2, 2}));
}

TEST_F(CommonDomainTest, WithoutThePresetSystemOnlyTheDomainsEventsRun)
{
    gsCOMMON_DOMAIN* domain = MakeCommon();
    ASSERT_NE(domain, nullptr);
    const int32_t a = AddPlayer(kOutside);
    StartLevelWithPresets();
    gsPRESET_SYS* system = gsFindPresetSystem();
    ASSERT_NE(system, nullptr);
    // Taken out after the presets have loaded, so the domain holds a full list but finds no system
    // to send it to.
    iaMANAGER::Get().RemoveObject(system, nullptr);
    RunFrame();
    ASSERT_EQ(gsFindPresetSystem(), nullptr);

    Move(a, kInside);
    RunFrame();
    Move(a, kOutside);
    RunFrame();
    EXPECT_TRUE(gCommonLines.empty());
    // The domain's own enter and leave events do not depend on the preset system.
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(CommonDomainTest, TheCinematicBitLocksAndUnlocks)
{
    // Same class without the cinematic flag, as a control that must ignore the mode changes.
    Derive("t_common_plain", "dom_common", dom_test::kDomScript);
    gsCOMMON_DOMAIN* cinematic = MakeCommon("dom1");
    gsCOMMON_DOMAIN* plain = dynamic_cast<gsCOMMON_DOMAIN*>(MakeDomain("t_common_plain", "dom2"));
    ASSERT_NE(cinematic, nullptr);
    ASSERT_NE(plain, nullptr);
    StartLevel();
    struct CASE {
        uint32_t previous;
        uint32_t next;
        int32_t locks;   // from one lock
    };
    // What counts is the exact set of bits added or removed. From 0x1 to 0x10 adds just 0x10 and
    // locks, though another bit goes away; from 0 to 0x11 adds 0x11 and does nothing. From 0x10 to
    // 0x3 removes just 0x10 and unlocks in spite of the added bits.
    const CASE cases[] = {
        {0, 0x10, 2},      // adds exactly 16: "Lock"
        {0x10, 0, 0},      // removes exactly 16: "Unlock"
        {0x10, 0x3, 0},    // removes 16, adds other bits
        {0, 0x11, 1},      // adds 17: neither
        {0x1, 0x10, 2},    // adds 16 while removing 1
        {0x10, 0x10, 1},   // no change
        {0x11, 0x1, 0},
    };
    for (const CASE& c : cases) {
        for (gsCOMMON_DOMAIN* domain : {cinematic, plain}) {
            // Starting from 1 makes both directions visible, as 2 or 0, and setting it anew for
            // each row keeps the rows independent.
            domain->SetLockCount(1);
            iaMODE_CHANGE_DATA data{};
            // The tag and the size describe the block to its receiver, as it travels as a bare
            // integer.
            data.header.tag = iaMSG_DATA_TAG;
            data.header.size = sizeof data;
            data.previousMode = c.previous;
            data.newMode = c.next;
            // The block lives on the stack of this loop pass, so its address is good only until
            // the pass ends.
            iaSendMessage(domain, iaMSG_MODE_CHANGE, reinterpret_cast<intptr_t>(&data), nullptr);
        }
        EXPECT_EQ(cinematic->GetLockCount(), c.locks) << c.previous << " -> " << c.next;
        EXPECT_EQ(plain->GetLockCount(), 1) << c.previous << " -> " << c.next;
    }
}

TEST_F(CommonDomainTest, ALockedDomainSwitchesNothing)
{
    gsCOMMON_DOMAIN* domain = MakeCommon();
    ASSERT_NE(domain, nullptr);
    StartLevelWithPresets();
    domain->SetLockCount(1);
    // Called directly, without players or a frame, so the lock is the only thing that can hold the
    // switching back.
    domain->ObjectEnter(0);
    domain->ObjectLeave(0);
    EXPECT_TRUE(gCommonLines.empty());
    domain->SetLockCount(0);
    domain->ObjectEnter(0);
    // The same call with the lock gone gives the two lines, so the silence above came from the
    // lock.
    EXPECT_EQ(gCommonLines.size(), 2u);
}

}   // namespace
