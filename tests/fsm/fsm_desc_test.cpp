/*
 * Builds state-machine descriptions from short script texts and checks the event targets, links,
 * routes and flags that come out. Each text goes through Section, which parses it and takes its
 * first section, and then through Read, which applies that section to an empty description or to a
 * copy of a base one. Index, Targets and Route turn state numbers back into names, so most
 * expectations hold whatever numbers the states get. The loader, the factory and the log hook are
 * set up and undone around each test, and the logged lines collect in one global.
 */
#include "engine/fsm/fsm_desc.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fsm/fsm_factory.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// Global because the log hook is a plain function pointer that carries no object. SetUp empties
// it, so a test counts only lines logged since its own start.
std::vector<std::string> gLog;
// A null text is stored as an empty string, since a std::string can't be made from null; the line
// still counts in gLog.size().
void CaptureLog(const char* text) { gLog.push_back(text ? text : ""); }

// Descriptions read with a common factory from parameter-script text.
class DescTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        // The hook goes in before the loader and the factory are made, so anything they log lands
        // in gLog too.
        m_oldHook = osSetLogOutputHook(&CaptureLog);
        psLoaderCreate();
        m_factory = fsmMakeCommonFactory("desc_test");
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp. Descriptions are locals of the test body, so they
        // are gone before the factory is deleted.
        delete m_factory;
        psLoaderDestroy();
        osSetLogOutputHook(m_oldHook);
    }

    // The first section of the text.
    static psSECTION Section(const std::string& text)
    {
        // The parsed root only wraps the text: its value 0 is the "m { ... }" section that the
        // tests write.
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION first;
        // EXPECT, not ASSERT, because ASSERT can't be used in a function that returns a value.
        // When the text has no section, the failure prints it and a default section is returned.
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), first)) << text;
        return first;
    }

    // A description read from the text, over `base` when given.
    fsmDESC Read(const std::string& text, const fsmDESC* base = nullptr)
    {
        fsmDESC desc;
        // Reading over a copy is what makes a derived description: what the text leaves out stays
        // as in the base, and the caller's base object is not written to.
        if (base)
            desc = *base;
        // The last argument names the description; the state-limit test looks for it in the log.
        desc.Read(Section(text), m_factory, dsSTRID("fsm_test"));
        return desc;
    }

    // Gives -1 when no state has the name, which tests use to show that a state was not added.
    static int Index(const fsmDESC& desc, const char* name) { return desc.FindState(dsSTRID(name)); }

    // Target names in stored order; an event without targets gives an empty list.
    static std::vector<std::string> Targets(const fsmDESC& desc, const char* state, const char* event)
    {
        dsVECTOR<int> targets;
        desc.GetEventTargets(Index(desc, state), dsSTRID(event), targets);
        std::vector<std::string> names;
        for (int target : targets)
            names.push_back(desc.GetState(target).name.GetStr());
        return names;
    }

    // "type next" of the route, with names.
    static std::string Route(const fsmDESC& desc, const char* from, const char* to)
    {
        // Only the first step of the way is given. The type prints as a number: 0 for no way, 1
        // for inst, 2 for wait, so "1 b" means an inst step to b.
        const fsmROUTE_STEP step = desc.GetRoute(Index(desc, from), Index(desc, to));
        return std::to_string(step.type) + " " + desc.GetState(step.next).name.GetStr();
    }

    // Owned by the fixture and lent to each Read; deleted in TearDown.
    fsmSTATE_FACTORY* m_factory = nullptr;
    osOUTPUT_HOOK m_oldHook = nullptr;
};

using NAMES = std::vector<std::string>;

TEST_F(DescTest, DerivedArraysReplaceInheritedTargetsAndClearRemovesThem)
{
    const fsmDESC base = Read(R"(m { states {
        a { type = "base";  onEvent { e = "b";  f = "b";  g = "c" } }
        b { type = "base" } c { type = "base" } d { type = "base" } } })");
    EXPECT_EQ(Targets(base, "a", "e"), (NAMES{"b"}));

    // The derived text names only a, with no type. Its targets c and d are found among the states
    // copied from the base, e loses its old target b instead of adding to it, and g is not
    // mentioned, so it is inherited.
    const fsmDESC derived = Read(R"(m { states { a { onEvent { e = ["c", "d"];  f = "~clear~" } } } })", &base);
    EXPECT_EQ(Targets(derived, "a", "e"), (NAMES{"c", "d"}));
    EXPECT_EQ(Targets(derived, "a", "f"), NAMES{});
    EXPECT_EQ(Targets(derived, "a", "g"), (NAMES{"c"}));
    // The base stays as it was: the derived one replaced the shared description.
    EXPECT_EQ(Targets(base, "a", "e"), (NAMES{"b"}));
    EXPECT_NE(base.GetState(0).description.Get(), derived.GetState(0).description.Get());
    // The derived text gives no type, so this kind was carried over from the base's description.
    EXPECT_EQ(derived.GetState(0).description->kind, dsSTRID("base"));
}

TEST_F(DescTest, EventTablesStaySortedForTheBinarySearch)
{
    // Many events in text order: each is found again whatever order the ids
    // take.
    std::string text = "m { states { s { type = \"base\"; onEvent {";
    // Targets cycle through three names, so ev6, ev7 and ev8 expect t0, t1 and t2, and a lookup
    // that hits a wrong entry is likely to show. The t states are never declared: being named as a
    // target is enough to add them.
    for (int i = 0; i < 40; ++i)
        text += " ev" + std::to_string(i) + " = \"t" + std::to_string(i % 3) + "\";";
    text += " } } } }";
    const fsmDESC desc = Read(text);
    for (int i = 0; i < 40; ++i) {
        const std::string event = "ev" + std::to_string(i);
        EXPECT_EQ(Targets(desc, "s", event.c_str()), (NAMES{"t" + std::to_string(i % 3)})) << event;
    }
    EXPECT_EQ(Targets(desc, "s", "unknown"), NAMES{});
}

TEST_F(DescTest, AnyLinkReachesEveryOtherStateButTheStateStays)
{
    const fsmDESC desc = Read(R"(m { states {
        hub { type = "base"; links = [ { type = "inst"; state = "~ANY~" } ] }
        a { type = "base" } b { type = "base" } } })");
    const int hub = Index(desc, "hub");
    for (int k = 0; k < desc.StateCount(); ++k) {
        const fsmROUTE_STEP step = desc.GetRoute(hub, k);
        // Staying counts as a wait step whose next state is the state itself, and the any link
        // doesn't override that.
        if (k == hub) {
            EXPECT_EQ(step.type, fsmROUTE_WAIT);
        } else {
            EXPECT_EQ(step.type, fsmROUTE_INST) << k;
        }
        EXPECT_EQ(step.next, k);
    }
}

TEST_F(DescTest, RoutesFollowLinksOneWay)
{
    const fsmDESC desc = Read(R"(m { states {
        a { type = "base"; links = [ { type = "inst"; state = "b" } ] }
        b { type = "base"; links = [ { type = "wait"; state = "c" } ] }
        c { type = "base" } } })");
    // The way is a, b, c, and the answer is its first step with that link's own type: inst to b,
    // not the wait link that follows. Asking again from b gives the second step.
    EXPECT_EQ(Route(desc, "a", "c"), "1 b");
    EXPECT_EQ(Route(desc, "b", "c"), "2 c");
    EXPECT_EQ(Route(desc, "a", "a"), "2 a");
    // No way back: type 0 and next the target itself.
    EXPECT_EQ(Route(desc, "c", "a"), "0 a");
    EXPECT_EQ(Route(desc, "b", "a"), "0 a");
}

TEST_F(DescTest, LinkKindsAndTheirFaults)
{
    const fsmDESC desc = Read(R"(m { states {
        a { type = "base"; links = [ { type = "inst"; state = "b" }, { type = "deny"; state = "c" },
                                    { type = "jump"; state = "d" }, { type = "inst"; state = "" },
                                    { type = "wait"; state = "b" } ] }
        b { type = "base"; links = [ { type = "inst"; state = "c" } ] }
        c { type = "base" } } })");
    // The later link to b replaced the first; the unknown type and the empty
    // state were skipped (no state "d").
    const std::vector<fsmROUTE>& links = desc.GetState(Index(desc, "a")).links;
    // Of the five links, two are left: deny to c, then wait to b. The link to b now stands after
    // the deny link, so it did not keep its first place.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].type, fsmROUTE_WAIT);
    // A skipped link doesn't add its target as a state, whereas a link that is accepted does, as
    // "gap" shows in the next test.
    EXPECT_EQ(Index(desc, "d"), -1);
    // A deny link does not stop the search for another way.
    EXPECT_EQ(Route(desc, "a", "c"), "2 b");
}

TEST_F(DescTest, PathsNeverPassThroughStatesWithoutDescription)
{
    // "gap" appears only as a link target; "ghost" has a kind the factory
    // does not know: neither gets a description, and so no route passes
    // through them, while routes to them are still direct.
    const fsmDESC desc = Read(R"(m { states {
        a { type = "base"; links = [ { type = "inst"; state = "gap" }, { type = "inst"; state = "ghost" } ] }
        ghost { type = "no_such_kind"; links = [ { type = "inst"; state = "c" } ] }
        c { type = "base" } } })");
    EXPECT_EQ(desc.GetState(Index(desc, "gap")).description.Get(), nullptr);
    EXPECT_EQ(desc.GetState(Index(desc, "ghost")).description.Get(), nullptr);
    // Its events and links were not read either.
    EXPECT_TRUE(desc.GetState(Index(desc, "ghost")).links.empty());
    EXPECT_EQ(Route(desc, "a", "gap"), "1 gap");
    // The text spells out a to ghost to c, yet c is unreachable because the way would lead through
    // ghost.
    EXPECT_EQ(Route(desc, "a", "c"), "0 c");
}

TEST_F(DescTest, RemoveRenumbersTheLaterStatesAndDropsWhatNamedIt)
{
    const fsmDESC base = Read(R"(m { states {
        a { type = "base"; onEvent { go = "b"; both = ["b", "c"] } links = [ { type = "inst"; state = "b" },
                                                                         { type = "inst"; state = "c" } ] }
        b { type = "base" }
        c { type = "base"; onEvent { back = "a" } links = [ { type = "wait"; state = "a" } ] } } })");
    // The base numbers a, b and c as 0, 1 and 2. Removing b moves c down to 1, so every stored
    // number above 1 has to move with it.
    const fsmDESC derived = Read(R"(m { states { b { remove = true } } })", &base);
    ASSERT_EQ(derived.StateCount(), 2);
    EXPECT_EQ(Index(derived, "c"), 1);
    // The event go had b as its only target and ends up empty, while both keeps its other target.
    EXPECT_EQ(Targets(derived, "a", "go"), NAMES{});
    EXPECT_EQ(Targets(derived, "a", "both"), (NAMES{"c"}));
    EXPECT_EQ(Targets(derived, "c", "back"), (NAMES{"a"}));
    const std::vector<fsmROUTE>& links = derived.GetState(0).links;
    ASSERT_EQ(links.size(), 1u);
    // This link held 2 in the base. Left unchanged, it would point past the two remaining states.
    EXPECT_EQ(links[0].target, 1);
    EXPECT_EQ(Route(derived, "a", "c"), "1 c");
    EXPECT_EQ(Route(derived, "c", "a"), "2 a");
}

TEST_F(DescTest, TwoParentsGiveTheSecondsTablesAndBothLinks)
{
    const fsmDESC desc = Read(R"(m { states {
        p1 { type = "base"; priority = 3; onEvent { e = "x" } links = [ { type = "inst"; state = "x" } ] }
        p2 { type = "base"; priority = 7; refillGoalStack = true; onEvent { f = "y" }
             links = [ { type = "wait"; state = "y" } ] }
        x { type = "base" } y { type = "base" }
        kid { parent = ["p1", "p2"] } } })");
    const fsmSTATE_ENTRY& kid = desc.GetState(Index(desc, "kid"));
    // Single values come from the last parent that is read: 7 from p2, not 3 from p1.
    EXPECT_EQ(kid.priority, 7);
    EXPECT_TRUE(kid.refillGoalStack);
    // Event tables are replaced whole, not merged, so p1's event e is gone. Links do add up, in
    // parent order.
    EXPECT_EQ(Targets(desc, "kid", "e"), NAMES{});
    EXPECT_EQ(Targets(desc, "kid", "f"), (NAMES{"y"}));
    ASSERT_EQ(kid.links.size(), 2u);
    EXPECT_EQ(desc.GetState(kid.links[0].target).name, dsSTRID("x"));
    EXPECT_EQ(desc.GetState(kid.links[1].target).name, dsSTRID("y"));
    // No "type": the kind comes from the template (the second parent's).
    ASSERT_NE(kid.description.Get(), nullptr);
    EXPECT_EQ(kid.description->kind, dsSTRID("base"));
    // Only the kind is taken from the parent; the description carries the state's own name.
    EXPECT_EQ(kid.description->name, dsSTRID("kid"));
}

TEST_F(DescTest, MoreThan254StatesStopAddingAndNameTheDescription)
{
    std::string text = "m { states {";
    // Each state names the next as its target, so states are added through targets as well as
    // through their own sections, and both ways meet the limit.
    for (int i = 0; i < 300; ++i)
        text +=
            " s" + std::to_string(i) + " { type = \"base\"; onEvent { next = \"s" + std::to_string(i + 1) + "\" } }";
    text += " } }";
    const fsmDESC desc = Read(text);
    EXPECT_EQ(desc.StateCount(), fsmMAX_STATES);
    // The last state's target would have been state 254: it is left out
    // rather than wrapped onto "any".
    EXPECT_EQ(Targets(desc, "s252", "next"), (NAMES{"s253"}));
    EXPECT_EQ(Targets(desc, "s253", "next"), NAMES{});
    // 46 of the 300 states don't fit, yet the limit is reported once, not once for each state.
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_NE(gLog[0].find("'fsm_test'"), std::string::npos) << gLog[0];
    EXPECT_NE(gLog[0].find("254"), std::string::npos) << gLog[0];
}

TEST_F(DescTest, FlagsKeepTheirValueWhenMissingAndNothingHappensWithoutAFactory)
{
    fsmDESC desc = Read(R"(m { isSelfSyncHack = true; states { a { type = "base" } } })");
    EXPECT_TRUE(desc.IsSelfSyncHack());
    EXPECT_FALSE(desc.IsSyncResetHack());
    // A second Read on the same object: the flag that this text leaves out stays true, and the one
    // it gives is set.
    desc.Read(Section(R"(m { isSyncResetHack = true })"), m_factory, dsSTRID());
    EXPECT_TRUE(desc.IsSelfSyncHack());
    EXPECT_TRUE(desc.IsSyncResetHack());

    fsmDESC bare;
    // With a null factory nothing at all is read, not even the flag, which needs no state to be
    // made.
    bare.Read(Section(R"(m { isSelfSyncHack = true; states { a { type = "base" } } })"), nullptr, dsSTRID());
    EXPECT_EQ(bare.StateCount(), 0);
    EXPECT_FALSE(bare.IsSelfSyncHack());
    // A container section gives a holder description; none without it.
    const fsmDESC held = Read(R"(m { fsm { priority = 1 } states { a { type = "base" } } })");
    ASSERT_NE(held.GetContainer(), nullptr);
    EXPECT_EQ(held.GetContainer()->kind, dsSTRID("fsm_holder"));
    EXPECT_EQ(desc.GetContainer(), nullptr);
}

}   // namespace
