/*
 * Checks that a container state treats its child states as one: how their descriptions are read
 * and inherited, how calls and events pass down, and how the answers combine. Text goes through
 * Read, which makes a container description by way of the factory, optionally over a base one, and
 * Build turns that into a live container. The children are probes that log the calls they get and
 * answer from fields the test sets. A description has to stay alive while a container built from
 * it is in use.
 */
#include "engine/fsm/fsm_container.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// A child kind that records what reaches it and answers as it is told.
class CONTAINER_PROBE_DESC : public fsmSTATE_DESC {
public:
    // Forwards to the static function, which a further class could name as its parent map, as this
    // one names that of fsmSTATE_DESC.
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* /*label*/) override
    {
        // The present value serves as the default, so a key missing from the text keeps what was
        // copied from a base: speed = 10 over speed 1, colour 2 gives 10 and 2.
        speed = section.GetIntDef("speed", speed);
        colour = section.GetIntDef("colour", colour);
    }
    int speed = 0;
    int colour = 0;
};

class CONTAINER_PROBE : public fsmSTATE_BASE {
public:
    void Enter() override { log.push_back("enter"); }
    void Exit() override { log.push_back("exit"); }
    bool IsFinished() override { return finished; }
    bool Poll() override
    {
        log.push_back("poll");
        return polls;
    }
    bool DefersSwitch(const fsmSTATE_ENTRY* /*target*/) override { return defers; }
    void Update(float /*dt*/) override { log.push_back("update"); }
    // OnPing and OnStraight are not virtual; they are reached only through the handlers bound in
    // ClassEventMap.
    void OnPing() { log.push_back("ping"); }
    void OnStraight() { log.push_back("straight"); }

    std::vector<std::string> log;
    // True by default, so a container of fresh probes is finished until a test clears the flag on
    // one of them.
    bool finished = true;
    bool polls = false;
    bool defers = false;
};

fsmEVENT_MAP* gProbeMap = nullptr;
dsSTRID ContainerPing() { return dsSTRID("test__ping"); }

const fsmEVENT_MAP* CONTAINER_PROBE_DESC::ClassEventMap()
{
    // The handlers are bound to CONTAINER_PROBE members, so a description of this class has to be
    // paired with a state of that class, as both registered kinds do.
    return fsmBuildClassEventMap(gProbeMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(ContainerPing(), fsmBindEvent<CONTAINER_PROBE, &CONTAINER_PROBE::OnPing>());
        map.AddEventHandler(fsmGetStraightEventId(), fsmBindEvent<CONTAINER_PROBE, &CONTAINER_PROBE::OnStraight>());
    });
}

fsmSTATE* NewProbe() { return new CONTAINER_PROBE(); }
fsmSTATE_DESC* NewProbeDesc() { return new CONTAINER_PROBE_DESC(); }
// The casts are unchecked, so this may be registered only for kinds described by
// CONTAINER_PROBE_DESC. A field added to that class must be copied here too, or a derived
// description would lose the base's value.
void CopyContainerProbeDesc(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    static_cast<CONTAINER_PROBE_DESC&>(destination).speed = static_cast<const CONTAINER_PROBE_DESC&>(source).speed;
    static_cast<CONTAINER_PROBE_DESC&>(destination).colour = static_cast<const CONTAINER_PROBE_DESC&>(source).colour;
}
// Another kind with the same description, to see a change of type.
fsmSTATE_DESC* NewOtherDesc() { return new CONTAINER_PROBE_DESC(); }

using NAMES = std::vector<std::string>;

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Section parses through psLOADER::Get(), so the loader has to exist before a test reads
        // any text.
        psLoaderCreate();
        m_factory.reset(fsmMakeCommonFactory("container_test"));
        m_factory->AddKind("probe", &NewProbe, &NewProbeDesc, &CopyContainerProbeDesc);
        // Same state and description classes as "probe"; only the kind name differs, so the
        // inheritance test sees the effect of the name alone.
        m_factory->AddKind("other", &NewProbe, &NewOtherDesc, &CopyContainerProbeDesc);
    }
    void TearDown() override
    {
        // Taken down in the reverse of set-up, with the factory going before the event maps and
        // the loader.
        m_factory.reset();
        fsmReleaseEventMaps();
        psLoaderDestroy();
    }

    static psSECTION Section(const std::string& text)
    {
        // The parsed root holds the outer section as its first value, so for "c { states { } }"
        // the contents of c are returned and the name c plays no part.
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION first;
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void;
        // on a failure the section is returned as it stands.
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), first)) << text;
        return first;
    }

    // A container description read from `text`, over `base` when given.
    std::unique_ptr<fsmCONTAINER_DESC> Read(const std::string& text, const fsmCONTAINER_DESC* base = nullptr)
    {
        auto* desc = static_cast<fsmCONTAINER_DESC*>(m_factory->CreateDesc(dsSTRID("container"), base));
        EXPECT_NE(desc, nullptr);
        // Name and factory are set before Load because loading creates the child descriptions,
        // which take both from the container.
        desc->name = dsSTRID("box");
        desc->factory = m_factory.get();
        desc->Load(Section(text), "test");
        return std::unique_ptr<fsmCONTAINER_DESC>(desc);
    }

    std::unique_ptr<fsmCONTAINER> Build(const fsmCONTAINER_DESC& desc)
    {
        auto state = std::make_unique<fsmCONTAINER>();
        // The container itself is made directly; the factory is passed on to create its children
        // by kind.
        state->InitFromDesc(&desc, m_factory.get());
        return state;
    }

    static NAMES Names(const fsmCONTAINER_DESC& desc)
    {
        NAMES names;
        for (const auto& child : desc.children)
            names.push_back(child.name.GetStr());
        return names;
    }
    static const CONTAINER_PROBE_DESC& Child(const fsmCONTAINER_DESC& desc, const char* name)
    {
        // FindChild's answer is used as an index without a check, so the name must be present and
        // its child must be of a probe kind.
        return static_cast<const CONTAINER_PROBE_DESC&>(
            *desc.children[size_t(desc.FindChild(dsSTRID(name)))].description);
    }
    static CONTAINER_PROBE& Probe(const fsmCONTAINER& state, int index)
    {
        // Unchecked cast: the index must be that of a probe child. The reference lasts as long as
        // the container does.
        return static_cast<CONTAINER_PROBE&>(*state.GetChild(index));
    }

    std::unique_ptr<fsmSTATE_FACTORY> m_factory;
};

TEST_F(ContainerTest, AnEmptyContainerIsFinishedAndQuiet)
{
    const auto desc = Read("c { }");
    const auto state = Build(*desc);
    EXPECT_EQ(state->ChildCount(), 0);
    // With no children, "all are finished" holds and "any polls true" or "any defers" does not,
    // hence true here and false below.
    EXPECT_TRUE(state->IsFinished());
    EXPECT_FALSE(state->Poll());
    EXPECT_FALSE(state->DefersSwitch(nullptr));
    dsVECTOR<int> goals;
    EXPECT_FALSE(state->CollectGoals(ContainerPing(), goals));
    EXPECT_STREQ(state->Describe().CStr(), "()");
    // The plain base answers the same.
    fsmSTATE_BASE base;
    EXPECT_TRUE(base.IsFinished());
    EXPECT_FALSE(base.Poll());
    EXPECT_EQ(base.GetPriority(), 0);
    fsmROUTE route;
    EXPECT_FALSE(base.LookupGoalSlot(1, route));
    // A failed lookup leaves the route denying, so a caller that reads it anyway is not sent
    // anywhere.
    EXPECT_EQ(route.type, fsmROUTE_DENY);
    EXPECT_STREQ(base.Describe().CStr(), "");
}

TEST_F(ContainerTest, DerivedDescriptionsChangeReplaceAndRemoveChildren)
{
    // The kind of "d" is unknown to the factory, so that child is dropped while the other three
    // load normally.
    const auto base = Read(R"(c { states {
        a { type = "probe"; speed = 1; colour = 2 }
        b { type = "probe"; speed = 3; colour = 4 }
        c { type = "probe"; speed = 5 }
        d { type = "nothing_of_this_kind" } } })");
    ASSERT_EQ(Names(*base), (NAMES{"a", "b", "c"}));
    // The children carry the container's name and factory.
    EXPECT_EQ(base->children[0].description->name, dsSTRID("box"));
    EXPECT_EQ(base->children[0].description->factory, m_factory.get());

    // Covers each case over a, b, c: "a" is changed, "b" changes kind, "c" is removed, removing
    // the absent "e" does nothing, and "f" is added at the end.
    const auto derived = Read(R"(c { states {
        a { speed = 10 }
        b { type = "other"; speed = 30 }
        c { remove = true }
        e { remove = true }
        f { type = "probe"; colour = 9 } } })",
                              base.get());
    EXPECT_EQ(Names(*derived), (NAMES{"a", "b", "f"}));
    // Same type: only the given value changes.
    EXPECT_EQ(Child(*derived, "a").speed, 10);
    EXPECT_EQ(Child(*derived, "a").colour, 2);
    // Another type: a fresh description.
    EXPECT_EQ(Child(*derived, "b").kind, dsSTRID("other"));
    EXPECT_EQ(Child(*derived, "b").speed, 30);
    // The base's "b" had colour 4; 0 shows that nothing was carried over when the kind changed.
    EXPECT_EQ(Child(*derived, "b").colour, 0);
    // The base keeps what it had.
    EXPECT_EQ(Child(*base, "a").speed, 1);
    EXPECT_EQ(Child(*base, "b").kind, dsSTRID("probe"));

    // Removing moves the later children up one index.
    const auto state = Build(*derived);
    ASSERT_EQ(state->ChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state->GetChild(i)->GetIndex(), i);
        EXPECT_EQ(state->GetChild(i)->GetParent(), state.get());
    }
    // "f" took index 2, the place "c" had in the base, and its state points to the description
    // with colour 9.
    EXPECT_EQ(static_cast<const CONTAINER_PROBE_DESC*>(state->GetChild(2)->GetDescription())->colour, 9);
}

TEST_F(ContainerTest, ChildrenAreAskedInOrderAndAnswersCombine)
{
    const auto desc = Read(R"(c { states { a { type = "probe" } b { type = "probe" } } })");
    const auto state = Build(*desc);
    CONTAINER_PROBE& a = Probe(*state, 0);
    CONTAINER_PROBE& b = Probe(*state, 1);

    state->Enter();
    state->Update(0.1f);
    state->Exit();
    EXPECT_EQ(a.log, (NAMES{"enter", "update", "exit"}));
    EXPECT_EQ(b.log, a.log);

    // Every child is polled even when the first answers true.
    a.log.clear();
    b.log.clear();
    a.polls = true;
    EXPECT_TRUE(state->Poll());
    EXPECT_EQ(b.log, (NAMES{"poll"}));

    EXPECT_TRUE(state->IsFinished());
    // Both probes started out finished; a single unfinished child is enough to keep the container
    // unfinished.
    b.finished = false;
    EXPECT_FALSE(state->IsFinished());
    EXPECT_FALSE(state->DefersSwitch(nullptr));
    // Deferring works the other way round: one child asking for it is enough, here the last one.
    b.defers = true;
    EXPECT_TRUE(state->DefersSwitch(nullptr));
}

TEST_F(ContainerTest, EventsReachEveryChildAndStraightEventsOnlyTheirHandlers)
{
    // A container inside a container: HandleEvent goes all the way down.
    const auto desc = Read(R"(c { states {
        a { type = "probe" }
        inner { type = "container"; states { x { type = "probe" } } } } })");
    const auto state = Build(*desc);
    ASSERT_EQ(state->ChildCount(), 2);
    auto& inner = static_cast<fsmCONTAINER&>(*state->GetChild(1));
    ASSERT_EQ(inner.ChildCount(), 1);
    CONTAINER_PROBE& a = Probe(*state, 0);
    CONTAINER_PROBE& x = Probe(inner, 0);

    // Two calls give two pings at both depths, so HandleEvent and BroadcastEvent each reach a
    // child exactly once.
    state->HandleEvent(ContainerPing(), nullptr);
    state->BroadcastEvent(ContainerPing(), nullptr);
    EXPECT_EQ(a.log, (NAMES{"ping", "ping"}));
    EXPECT_EQ(x.log, (NAMES{"ping", "ping"}));

    // Through the map: each child's own handlers run; the inner container's
    // handler passes it on once more.
    a.log.clear();
    x.log.clear();
    // "x" is reached only because the inner container has a handler of its own for this event; a
    // single entry in each log shows that nothing is delivered twice.
    state->RunEventHandlers(fsmGetStraightEventId(), nullptr);
    EXPECT_EQ(a.log, (NAMES{"straight"}));
    EXPECT_EQ(x.log, (NAMES{"straight"}));
}

TEST_F(ContainerTest, DescribeBreaksTheLineEverySixNames)
{
    std::string text = "c { states {";
    // Thirteen names make two full lines of six and one left over, so the break is seen twice and
    // the short last line once.
    for (int i = 1; i <= 13; ++i)
        text += " n" + std::to_string(i) + " { type = \"probe\" }";
    text += " } }";
    const auto desc = Read(text);
    const auto state = Build(*desc);
    // The break comes after the separator, so a full line ends in a comma and a space.
    EXPECT_STREQ(state->Describe().CStr(), "(n1, n2, n3, n4, n5, n6, \nn7, n8, n9, n10, n11, n12, \nn13)");
}

}   // namespace
