// Machines made from description handles (plain, inside the container's
// holder, the choice between them), the library's cache-only lookups, its
// level-load clearing, and the first factory of a name staying.
#include <gtest/gtest.h>

#include "engine/fsm/fsm_event_ids.h"
#include "tests/fsm/fsm_machine_test_support.h"
#include "tests/support/memory_files.h"

namespace {

using namespace fsm_test;

class DescRefTest : public MachineFixture {
protected:
    void SetUp() override
    {
        MachineFixture::SetUp();
        // The base set-up has created the loader by now. From here on, files it asks for come from
        // m_files, which also counts the reads.
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
    }
    void TearDown() override
    {
        // The library outlives the test, so descriptions made with this fixture's factory must not
        // stay in it for the next one.
        fsmLibrary().ClearDescs();
        // The loader holds only a pointer to m_files, so it is unset while the loader still exists
        // and before the member is destroyed.
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        MachineFixture::TearDown();
    }

    tvxtest::MEMORY_FILES m_files;
};

TEST_F(DescRefTest, AStateTheFactoryCannotMakeLeavesItsIndexEmpty)
{
    m_factory->AddKind(
        "gone", [] { return static_cast<fsmSTATE*>(new PROBE()); },
        [] { return static_cast<fsmSTATE_DESC*>(new PROBE_DESC()); }, &CopyProbeDesc);
    // The description of this kind reads normally; it is the creation of the state that returns
    // null.
    m_factory->AddKind(
        "barren", [] { return static_cast<fsmSTATE*>(nullptr); },
        [] { return static_cast<fsmSTATE_DESC*>(new PROBE_DESC()); }, &CopyProbeDesc);
    const struct {
        const char* what;
        const char* kind;
    } cases[] = {
        {"a kind never registered", "nowhere"},
        {"a kind removed after the description was read", "gone"},
        {"a kind whose creation gives nothing", "barren"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The kind under test sits at index 2 with good states on both sides, so a shift of the
        // later ones would show.
        const fsmDESC_REF ref =
            Desc(std::string(R"(m { states { a { type = "probe" } b { type = "probe" } c { type = ")") + c.kind +
                 R"(" } d { type = "probe" } e { type = "probe" } } })");
        // Has to come after the description is read; removed earlier, the kind would just be an
        // unregistered one, like the first case.
        if (std::string(c.kind) == "gone")
            m_factory->Remove(dsSTRID("gone"));
        const dsSHARED_PTR<fsmMACHINE> machine = ref.Instantiate();
        ASSERT_TRUE(machine);
        // The slot stays null and is not closed up, so an index taken from the description still
        // names the same state: "d" remains 3. Code that walks the states must therefore expect
        // null.
        EXPECT_EQ(machine->GetState(2), nullptr);
        for (const int index : {0, 1, 3, 4}) {
            ASSERT_NE(machine->GetState(index), nullptr) << index;
            EXPECT_EQ(machine->GetState(index)->GetIndex(), index);
            EXPECT_EQ(machine->GetState(index)->GetParent(), machine.Get());
        }
        EXPECT_EQ(machine->FindState(dsSTRID("d")), 3);
        // Puts "gone" back after the case that removes it.
        m_factory->AddKind(
            "gone", [] { return static_cast<fsmSTATE*>(new PROBE()); },
            [] { return static_cast<fsmSTATE_DESC*>(new PROBE_DESC()); }, &CopyProbeDesc);
    }
}

TEST_F(DescRefTest, ADescriptionWithAContainerRunsInsideItsHolder)
{
    const struct {
        const char* what;
        const char* container;
        bool holder;
        bool syncEnabled;
    } cases[] = {
        {"no container", "", false, true},
        {"a container", "fsm { states { p { type = \"probe\"; tag = \"p\" } } }", true, true},
        {"a container keeping its changes", "fsm { isSyncBySelf = true; states { p { type = \"probe\" } } }", true,
         false},
        // The container's own machine gives way to the described one.
        {"a container with a machine of its own",
         "fsm { descFsm { states { x { type = \"probe\" } y { type = \"probe\" } z { type = \"probe\" } } } }", true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fsmDESC_REF ref =
            Desc(std::string("m { ") + c.container + R"( states { a { type = "probe" } b { type = "probe" } } })");
        // Gives the holder when the description has a container section and the bare machine
        // otherwise, so the result is typed as the common state base.
        const dsSHARED_PTR<fsmSTATE> made = ref.CreateMachine();
        ASSERT_TRUE(made);
        auto* holder = dynamic_cast<fsmHOLDER*>(made.Get());
        EXPECT_EQ(holder != nullptr, c.holder);
        fsmMACHINE* machine = holder ? holder->GetMachine() : dynamic_cast<fsmMACHINE*>(made.Get());
        ASSERT_NE(machine, nullptr);
        // The two states are the description's own "a" and "b". In the last case the container's
        // machine has three, so the count tells which one was used.
        EXPECT_EQ(machine->StateCount(), 2);
        EXPECT_EQ(machine->GetMachineDesc(), ref.description.Get());
        // For a bare machine holder is null, so this also checks that it has no parent.
        EXPECT_EQ(machine->GetParent(), holder);
        if (holder) {
            EXPECT_EQ(holder->GetMachineHandle().UseCount(), 1) << "the holder alone holds its machine";
        }
        // Server start switches syncing on, except where the container sets isSyncBySelf, which is
        // the one row expecting false.
        machine->HandleEventId(fsmGetServerStartEventId());
        EXPECT_EQ(machine->IsSyncServer(), c.syncEnabled);

        // Without a container there is no holder to make.
        EXPECT_EQ(ref.InstantiateWithHolder() != nullptr, c.holder);
    }
    // An empty handle gives null from all three calls.
    EXPECT_EQ(fsmDESC_REF().InstantiateWithHolder(), nullptr);
    EXPECT_FALSE(fsmDESC_REF().CreateMachine());
    EXPECT_FALSE(fsmDESC_REF().Instantiate());
}

TEST_F(DescRefTest, ClearingTheKeptDescriptionsLeavesRunningMachinesAlone)
{
    fsmLIBRARY& library = fsmLibrary();
    // Starts from an empty library, so the counts below are absolute numbers.
    library.ClearDescs();
    EXPECT_EQ(library.DescCount(), 0) << "nothing to clear changes nothing";

    // Each ping moves the machine to the other state, so it has to consult its description on
    // every step; that is what shows the description is still alive later.
    m_files.files["fsm_door"] = R"(states { UNDEF { type = "probe"; tag = "U"; onEvent { test__ping = "open" } }
                                           open { type = "probe"; tag = "o"; onEvent { test__ping = "UNDEF" } } })";
    // The lookups by name never load.
    EXPECT_FALSE(library.InstantiateByName(dsSTRID("fsm_door")));
    EXPECT_EQ(library.InstantiateWithHolderByName(dsSTRID("fsm_door")), nullptr);
    EXPECT_EQ(m_files.reads["fsm_door"], 0);

    // This is the call that reads the file, the first of two reads, and leaves the description in
    // the library for the lookups by name.
    const fsmDESC_REF kept = library.GetDesc("fsm_door", m_factory.get());
    ASSERT_FALSE(kept.IsEmpty());
    const dsSHARED_PTR<fsmMACHINE> machine = library.InstantiateByName(dsSTRID("fsm_door"));
    ASSERT_TRUE(machine);
    EXPECT_EQ(library.InstantiateWithHolderByName(dsSTRID("fsm_door")), nullptr) << "no container";
    // The reset event puts the machine into UNDEF, the starting point for the pings below.
    machine->HandleEventId(fsmGetResetEventId());
    EXPECT_EQ(Current(*machine), "UNDEF");

    // The library lets go of its handle while "kept" and the running machine remain.
    library.ClearDescs();
    EXPECT_EQ(library.DescCount(), 0);
    EXPECT_FALSE(library.InstantiateByName(dsSTRID("fsm_door")));
    // The creator's handle keeps the description: the machine still runs.
    machine->HandleEventId(Ping());
    EXPECT_EQ(Current(*machine), "open");
    machine->HandleEventId(Ping());
    EXPECT_EQ(Current(*machine), "UNDEF");
    // The next request reads the description again into a new object.
    const fsmDESC_REF again = library.GetDesc("fsm_door", m_factory.get());
    ASSERT_FALSE(again.IsEmpty());
    // "kept" still holds the old object, so its address cannot have been reused and different
    // pointers do mean a new description.
    EXPECT_NE(again.description.Get(), kept.description.Get());
    // One read for each GetDesc that found nothing kept; the machine made by name in between added
    // none.
    EXPECT_EQ(m_files.reads["fsm_door"], 2);
    EXPECT_EQ(library.DescCount(), 1);
}

TEST(DescLibrary, TheFirstFactoryOfANameStays)
{
    // The constructor enters the factory into the library under its name, so no AddFactory call is
    // needed.
    fsmSTATE_FACTORY first("twice_named");
    {
        fsmSTATE_FACTORY second("twice_named");
        EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("twice_named")), &first);
        // An explicit request is refused as well, so a taken name is never handed over to a later
        // factory.
        EXPECT_FALSE(fsmLibrary().AddFactory(dsSTRID("twice_named"), &second));
    }
    // The second one going takes nothing of the first's entry.
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("twice_named")), &first);
}

}   // namespace
