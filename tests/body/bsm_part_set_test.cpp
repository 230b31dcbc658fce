// The part set's lists and the shared pointers they hold parts by, the
// instance it works on, the description's part table, the mover's release
// order and the shared default animation part.
#include "engine/body/bsm_part_set.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/cover/ho_interaction.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ent_entity_test_support.h"

namespace part_set_test {

// Most tests here register parts that write to a shared log when they are destroyed, so that both
// the moment and the order of release can be checked as a list of strings. The log is global and
// carries over between tests, so the tests that read it clear it first. Ownership is tried on bare
// lists, sets and shared pointers, then on a mover and on a body built from a description. The
// entity fixture follows the instance behind a part set, and the table test feeds parsed text
// through the description.
std::vector<std::string> gLog;

// A part that logs its end under its name.
class LOGGED_PART final : public bfsmPART {
public:
    // Keeps the pointer, not a copy, so the name must outlive the part; the tests pass string
    // literals.
    explicit LOGGED_PART(const char* name) : m_name(name) {}
    ~LOGGED_PART() override { gLog.push_back(m_name); }

private:
    const char* m_name;
};

// A collision part that logs its end and the matrix source it is given.
class LOGGED_CDT final : public cdtCHAR {
public:
    explicit LOGGED_CDT(cdtCHAR_OWNER& owner) : cdtCHAR(owner) {}
    ~LOGGED_CDT() override { gLog.push_back("cdt"); }
    // Logs only whether a source was given or withdrawn, then forwards the call so that the base
    // class still does its own work.
    void SetMatrixSource(cdtMATRIX_SOURCE* source) override
    {
        gLog.push_back(source ? "cdt source" : "cdt no source");
        cdtCHAR::SetMatrixSource(source);
    }
};

class LOGGED_INTERACTION final : public hoINTERACTION {
public:
    ~LOGGED_INTERACTION() override { gLog.push_back("interaction"); }
};

TEST(BsmPartSet, ASecondPartUnderANameReplacesTheFirst)
{
    gLog.clear();
    bfsmPART_SET set(nullptr, nullptr);
    const dsSTRID name("main");
    set.RegisterPart(bfsmPART_ANIM, name, std::make_unique<LOGGED_PART>("first"));
    ASSERT_EQ(set.Count(bfsmPART_ANIM), 1);
    EXPECT_EQ(set.anim.At(0).part.UseCount(), 1) << "the list is the only owner";

    // Shared elsewhere, the first part outlives its replacement in the list.
    dsSHARED_PTR<bfsmPART> kept = set.anim.At(0).part;
    // The first part has two owners here, the list and `kept`. Replacing it drops only the list's
    // reference, so the count falls from 2 to 1 and nothing is logged yet.
    set.RegisterPart(bfsmPART_ANIM, name, std::make_unique<LOGGED_PART>("second"));
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(kept.UseCount(), 1);
    kept.Release();
    EXPECT_EQ(gLog, std::vector<std::string>{"first"});
    // Held by the list alone, it goes at once.
    set.RegisterPart(bfsmPART_ANIM, name, std::make_unique<LOGGED_PART>("third"));
    // "second" had no owner but the list, so its count went from 1 to 0 within the registration
    // that replaced it.
    EXPECT_EQ(gLog, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(set.Count(bfsmPART_ANIM), 1);

    // A null part, or a list of no category, changes nothing.
    set.RegisterPart(bfsmPART_ANIM, name, nullptr);
    // The unique pointer passes ownership in, so a refused part is destroyed rather than handed
    // back. That is why "refused" reaches the log although no count changes.
    set.RegisterPart(bfsmPART_CATEGORY_COUNT, name, std::make_unique<LOGGED_PART>("refused"));
    // The category is valid this time, but a LOGGED_PART is not a cdtCHAR, so the collision list
    // does not take it.
    set.RegisterPart(bfsmPART_COLLISION, name, std::make_unique<LOGGED_PART>("not collision"));
    EXPECT_NE(set.Find(bfsmPART_ANIM, name), nullptr);
    EXPECT_EQ(set.Count(bfsmPART_ANIM), 1);
    EXPECT_EQ(set.Count(bfsmPART_COLLISION), 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"first", "second", "refused", "not collision"}));

    set.SetAiFlags(false, true);
    // The second argument sets the bit of value 2; the first, being false, adds nothing.
    EXPECT_EQ(set.GetAiFlags(), 2);
    set.Term();
    EXPECT_EQ(set.Count(bfsmPART_ANIM), 0);
    // Term lets go of the parts while the set itself is still in scope, so "third" is logged
    // before the set's destructor runs.
    EXPECT_EQ(gLog.back(), "third");
}

TEST(BsmPartSet, ListsStaySortedAndTruncateReleases)
{
    gLog.clear();
    bfsmPART_LIST<bfsmPART> list;
    // Registered out of order, so the sorted result has to come from the list's own insertion.
    const char* names[] = {"p_m", "p_a", "p_z", "p_c", "p_q"};
    for (const char* name : names)
        list.RegisterPart(dsSTRID(name), std::make_unique<LOGGED_PART>(name));
    ASSERT_EQ(list.Count(), 5);
    // Checks each neighbouring pair by the ids' own ordering, which need not match the spelling of
    // the names. With a strict comparison this also rules out duplicates.
    for (int32_t i = 1; i < list.Count(); ++i)
        EXPECT_TRUE(bfsmIdBelow(list.At(i - 1).name, list.At(i).name));
    // Find gives an index into the sorted list, or -1 when the name is absent.
    for (const char* name : names)
        EXPECT_EQ(list.At(list.Find(dsSTRID(name))).name, dsSTRID(name));
    EXPECT_EQ(list.Find(dsSTRID("p_missing")), -1);

    // A length above the count neither grows the list nor releases anything.
    list.TruncateParts(9);
    EXPECT_EQ(list.Count(), 5);
    // A capacity below the count cuts the list: 5 parts become 3 and two ends are logged. Only the
    // log's size is compared, since which parts go depends on the id order.
    list.SetCapacity(3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(gLog.size(), 2u);
    list.TruncateParts(0);
    EXPECT_EQ(gLog.size(), 5u);
}

TEST(BsmPartSet, SharedPointerAssignmentKeepsCountAndObject)
{
    gLog.clear();
    dsSHARED_PTR<bfsmPART> a(new LOGGED_PART("a"));
    // Makes both sides of the assignment the same object. An assignment that released the old part
    // before taking the new one would drop the count from 1 to 0 and destroy the part it is about
    // to keep.
    dsSHARED_PTR<bfsmPART>& self = a;
    a = self;
    EXPECT_EQ(a.UseCount(), 1);
    ASSERT_NE(a.Get(), nullptr);
    dsSHARED_PTR<bfsmPART> b(a);
    EXPECT_EQ(a.UseCount(), 2);
    // `b` already shares this part, so one reference is gained and one given up, and the count
    // stays at 2.
    b = a;
    EXPECT_EQ(a.UseCount(), 2);
    a.Release();
    EXPECT_TRUE(gLog.empty());
    b.Release();
    EXPECT_EQ(gLog, std::vector<std::string>{"a"});
}

TEST(BsmPartSet, DestroyingTheMoverReleasesTheCollisionSubObjectFirstAndThePartSetLast)
{
    gLog.clear();
    propBODY_FSM_DESC desc;
    // Serves as the owner that the collision part needs by reference. Declared before the mover,
    // it is still alive while the mover is torn down.
    bfsmBODY body(desc, nullptr);
    auto* set = new bfsmPART_SET(nullptr, &desc.bodyParams);
    set->RegisterPart(bfsmPART_ANIM, dsSTRID("in set"), std::make_unique<LOGGED_PART>("part set"));
    // The temporary pointer hands the set over, which leaves the mover as its only owner. The raw
    // `set` and `mover` pointers must not be used once `held` is released.
    auto* mover = new bfsmMOVER(dsSHARED_PTR<bfsmPART_SET>(set));
    dsSHARED_PTR<bfsmMOVER> held(mover);
    mover->anim = dsSHARED_PTR<bfsmPART>(new LOGGED_PART("anim"));
    mover->collision = dsSHARED_PTR<cdtCHAR>(new LOGGED_CDT(body));
    mover->movement = dsSHARED_PTR<bfsmPART>(new LOGGED_PART("movement"));
    mover->interaction = std::make_shared<LOGGED_INTERACTION>();
    mover->ragdoll = dsSHARED_PTR<bfsmPART>(new LOGGED_PART("ragdoll"));
    // Gives the collision part its matrix source, which accounts for the first log entry. All the
    // later entries come from the release below.
    mover->cdt.Attach(mover->collision.Get());
    held.Release();
    // The source is withdrawn while the collision part still exists, hence "cdt no source" ahead
    // of "cdt". The parts then end in the reverse of the order they were assigned above, and the
    // set, with the part registered in it, goes after them.
    EXPECT_EQ(gLog, (std::vector<std::string>{"cdt source", "cdt no source", "ragdoll", "interaction", "movement",
                                              "cdt", "anim", "part set"}));
}

TEST(BsmPartSet, TheMoverStartsFromTheFirstPartOfEachList)
{
    // The description refers to kinds by name and the body creates its parts while it is
    // constructed, so the kinds have to be registered before that.
    bfsmRegisterPartKinds();
    propBODY_FSM_DESC desc;
    // The arguments are the group, the part's name within it and the kind to create.
    desc.parts.Set(dsSTRID("anim"), dsSTRID("main"), dsSTRID("anim_simple"));
    desc.parts.Set(dsSTRID("cs"), dsSTRID("walk"), dsSTRID("cs_phys"));
    desc.parts.Set(dsSTRID("cdt"), dsSTRID("sphere"), dsSTRID("cdt_sphere"));
    desc.parts.Set(dsSTRID("rag"), dsSTRID("rag"), dsSTRID("rag_simple"));
    bfsmBODY body(desc, nullptr);
    const bfsmPART_SET& set = body.GetPartSet();
    // The cast proves that the kind's name selected the concrete class, not merely that some part
    // exists under "main".
    EXPECT_NE(dynamic_cast<bfsmANIM_SIMPLE*>(set.Find(bfsmPART_ANIM, dsSTRID("main"))), nullptr);
    EXPECT_NE(set.Find(bfsmPART_MOVEMENT, dsSTRID("walk")), nullptr);
    EXPECT_NE(set.Collision(dsSTRID("sphere")), nullptr);
    EXPECT_NE(dynamic_cast<bfsmRAG_SIMPLE*>(set.Find(bfsmPART_RAGDOLL, dsSTRID("rag"))), nullptr);
    const bfsmMOVER& mover = body.GetMover();
    EXPECT_EQ(mover.partSet.Get(), &set);
    EXPECT_EQ(mover.anim.Get(), set.Find(bfsmPART_ANIM, dsSTRID("main")));
    EXPECT_EQ(mover.collision.Get(), set.Collision(dsSTRID("sphere")));
    EXPECT_EQ(mover.movement.Get(), set.Find(bfsmPART_MOVEMENT, dsSTRID("walk")));
    EXPECT_EQ(mover.ragdoll.Get(), set.Find(bfsmPART_RAGDOLL, dsSTRID("rag")));
    // The mover shares the list's object instead of making its own, so a change made through one
    // is seen through the other.
    EXPECT_EQ(mover.anim.UseCount(), 2) << "the list's and the mover's";
}

// Registers the property, state machine types, commands and state registries that an entity with a
// body needs, and clears the library and event maps again after each test.
class BsmPartSetOnAnEntity : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        bfsmEnterStateRegistries();
    }
    void TearDown() override
    {
        // The base fixture is torn down first, while the state machine library and the event maps
        // are still filled.
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }
};

// The part set works on the instance the body animates now: the entity's
// current one (the body was built over its first), or the one the body was
// given.
TEST_F(BsmPartSetOnAnEntity, TheSetWorksOnTheInstanceTheBodyAnimatesNow)
{
    Derive("set_walker", "entity",
           "properties {\n body {\n  type = \"body_fsm\"\n  body { anim { main = \"anim_simple\" } }\n"
           "  descFsm { nameStateFactory = \"human\"\n states { UNDEF { type = \"base\" } } }\n }\n}\n");
    entENTITY* entity = StartEntity("set_walker", "walker_1");
    ASSERT_NE(entity, nullptr);
    auto* property = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(entity->GetContainer()));
    ASSERT_NE(property, nullptr);
    ASSERT_NE(property->GetBody(), nullptr);
    bfsmBODY& body = *property->GetBody();
    const bfsmPART_SET& set = body.GetPartSet();
    // Nothing has been given to the body yet, so the set answers with the entity's instance.
    EXPECT_EQ(set.GetInstance(), entity->GetInstance());

    // The entity's first instance goes; a new one (perhaps at its address)
    // becomes the entity's.
    objINSTANCE* first = entity->GetInstance();
    // The entity lets go of the instance before the scene removes it, so it is not left pointing
    // at a removed one.
    entity->SetInstance(nullptr);
    m_scene->RemoveInstance(first);
    // Null here shows that the set asks for the instance at each call; a pointer remembered from
    // construction would still name the removed one.
    EXPECT_EQ(set.GetInstance(), nullptr);
    objINSTANCE* second = NewInstance("walker_2");
    entity->SetInstance(second);
    EXPECT_EQ(set.GetInstance(), second);

    objINSTANCE* given = NewInstance("given");
    // An instance given to the body takes precedence over the entity's until null is given, which
    // brings the entity's back.
    body.SetInstance(given);
    EXPECT_EQ(set.GetInstance(), given);
    body.SetInstance(nullptr);
    EXPECT_EQ(set.GetInstance(), second) << "back to the entity's";
    // Removed only now that the body no longer refers to it.
    m_scene->RemoveInstance(given);
}

TEST(BsmPartTable, EmptyRemovesAnInheritedPartAndTheLaterValueWins)
{
    psLOADER loader;
    const psSECTION parent = loader.ParseText(
        dsSTRING("body { anim { main = \"anim_simple\" }\n cdt { sphere = \"cdt_sphere\"\n feet = \"cdt_bodies\" } "
                 "}\n"),
        "walker", "", "parent.ps");
    ASSERT_FALSE(parent.IsNull());
    propBODY_FSM_DESC desc;
    // Reading two sections into one description is how inheritance works here: the second read is
    // laid over what the first left.
    desc.ReadParams(parent, "walker");
    const dsSTRID anim("anim"), cdt("cdt");
    EXPECT_EQ(desc.parts.Kind(anim, dsSTRID("main")), dsSTRID("anim_simple"));
    EXPECT_EQ(desc.parts.Kind(cdt, dsSTRID("feet")), dsSTRID("cdt_bodies"));

    // Covers one case each: `feet` removes an inherited part, `absent` removes one that was never
    // there, `sphere` overrides, `rag` adds a group and `other` is ignored.
    const psSECTION child = loader.ParseText(
        dsSTRING("body { cdt { feet = \"empty\"\n absent = \"empty\"\n sphere = \"cdt_sphere_small\" }\n"
                 " rag { rag = \"rag_simple\" }\n other { x = \"y\" } }\n"),
        "runner", "", "child.ps");
    ASSERT_FALSE(child.IsNull());
    desc.ReadParams(child, "runner");
    // A part that is not in the table reads as an invalid id, whether it was removed or never set.
    EXPECT_FALSE(desc.parts.Kind(cdt, dsSTRID("feet")).IsValid());
    EXPECT_FALSE(desc.parts.Kind(cdt, dsSTRID("absent")).IsValid());
    EXPECT_EQ(desc.parts.Kind(cdt, dsSTRID("sphere")), dsSTRID("cdt_sphere_small"));
    EXPECT_EQ(desc.parts.Kind(anim, dsSTRID("main")), dsSTRID("anim_simple"));
    EXPECT_EQ(desc.parts.Kind(dsSTRID("rag"), dsSTRID("rag")), dsSTRID("rag_simple"));
    EXPECT_EQ(desc.parts.FindGroup(dsSTRID("other")), -1) << "only the four groups are read";
    // These are anim, cdt and rag. The cdt group survives the removal of `feet` because `sphere`
    // is still in it.
    EXPECT_EQ(desc.parts.Count(), 3);
    for (int32_t i = 1; i < desc.parts.Count(); ++i)
        EXPECT_TRUE(bfsmIdBelow(desc.parts.groups[size_t(i - 1)].group, desc.parts.groups[size_t(i)].group));

    // "empty" for a group the table lacks adds nothing; erasing stays in range.
    bfsmPART_TABLE table;
    table.Set(anim, dsSTRID("main"), dsSTRID("empty"));
    EXPECT_EQ(table.Count(), 0);
    // Refers into the table's own groups, so it must not be used after the truncation below.
    bfsmPART_GROUP& group = table.groups[size_t(table.FindOrAddGroup(anim))];
    bfsmPART_TABLE::SetPair(group, dsSTRID("a"), dsSTRID("k"));
    bfsmPART_TABLE::SetPair(group, dsSTRID("b"), dsSTRID("k"));
    // The range runs past the end of the two pairs, so it is cut to the one at index 1, and "a"
    // remains.
    bfsmPART_TABLE::ErasePairs(group, 1, 5);
    EXPECT_EQ(group.pairs.size(), 1u);
    // A negative start erases nothing.
    bfsmPART_TABLE::ErasePairs(group, -1, 1);
    EXPECT_EQ(group.pairs.size(), 1u);
    table.TruncateGroups(0);
    EXPECT_EQ(table.Count(), 0);
}

TEST(BsmPartSet, TheDefaultAnimationPartIsShared)
{
    const dsSHARED_PTR<bfsmANIM_PART> a = chrDefaultAnimPart();
    const dsSHARED_PTR<bfsmANIM_PART> b = chrDefaultAnimPart();
    ASSERT_NE(a.Get(), nullptr);
    // Both calls give the same object, so whatever a caller changes in it is seen by its other
    // holders.
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_FALSE(a->IsAnimated());
}

}   // namespace part_set_test
