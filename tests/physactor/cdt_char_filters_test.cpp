// The refine filters of character collision: the nine registered names
// with their flags, masks and acceptance variants.
#include "engine/physactor/cdt_char_filters.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Creates filters by name from the registry and checks first their stored values, then their
// decisions on a live instance and object. Registration has to run before a name is looked up, and
// each lookup hands back a new filter that the caller owns. The variants build on one another: the
// bodies filter refuses what the ignored instance carries, the floor filter also refuses bodies
// and objects marked as no floor, and the AI floor filter adds the AI movement switch. The second
// test applies one condition at a time and undoes it before the next, so a refusal has a single
// cause.
std::unique_ptr<cdtFILTER> MakeFilter(const char* name)
{
    return std::unique_ptr<cdtFILTER>(cdtGetFilterRegistry().Create(dsSTRID(name)));
}

TEST(CdtCharFilters, TheNineNamesBuildTheirRows)
{
    cdtRegisterCharFilters();
    // The two bodies rows have type mask 0 and the narrow group mask 0x180. The player and AI
    // versions of the bodies and colorize filters have equal values, while the floor and sphere
    // ones differ.
    struct ROW {
        const char* name;
        uint32_t queryFlags;
        uint32_t groupMask;
        uint64_t typeMask;
    };
    // clang-format off
    const ROW rows[] = {
        {"refine_floor_plr",     0x400, 0xFFFE9277u, 0x1},
        {"refine_sphere_plr",    0x404, 0xFFFE9277u, 0x1},
        {"refine_bodies_plr",    0x10,  0x180,       0},
        {"refine_colorize_plr",  0x100, 0xFFFF9677u, 0x100},
        {"refine_floor_ai",      0x404, 0xFFFF9273u, 0x3},
        {"refine_sphere_ai",     0x404, 0xFFFF9277u, 0x2},
        {"refine_sphere_ai_fly", 0x404, 0xFFFF9277u, 0x400},
        {"refine_bodies_ai",     0x10,  0x180,       0},
        {"refine_colorize_ai",   0x100, 0xFFFF9677u, 0x100},
    };
    // clang-format on
    for (const ROW& row : rows) {
        const std::unique_ptr<cdtFILTER> filter = MakeFilter(row.name);
        ASSERT_NE(filter, nullptr) << row.name;
        EXPECT_EQ(filter->queryFlags, row.queryFlags) << row.name;
        EXPECT_EQ(filter->groupMask, row.groupMask) << row.name;
        EXPECT_EQ(filter->typeMask, row.typeMask) << row.name;
        // A new filter ignores nobody; the code using it has to fill in the instance itself.
        EXPECT_EQ(filter->ignoredInstance, nullptr) << row.name;
    }
    // The variants: each name's filter is a new one of its kind.
    EXPECT_NE(dynamic_cast<cdtFLOOR_FILTER*>(MakeFilter("refine_floor_plr").get()), nullptr);
    // The cast tests the dynamic type, so this shows that the player's floor filter lacks the AI
    // rules, which equal masks alone could not reveal.
    EXPECT_EQ(dynamic_cast<cdtAI_FLOOR_FILTER*>(MakeFilter("refine_floor_plr").get()), nullptr);
    EXPECT_NE(dynamic_cast<cdtAI_FLOOR_FILTER*>(MakeFilter("refine_sphere_ai_fly").get()), nullptr);
    EXPECT_NE(dynamic_cast<cdtBODIES_FILTER*>(MakeFilter("refine_bodies_ai").get()), nullptr);
    EXPECT_EQ(dynamic_cast<cdtBODIES_FILTER*>(MakeFilter("refine_colorize_ai").get()), nullptr);
    // Both temporaries live until the comparison ends, so different addresses prove two separate
    // filters and not one address used twice.
    EXPECT_NE(MakeFilter("refine_bodies_plr"), MakeFilter("refine_bodies_plr"));
}

// The variants on one instance and one object, in the order of their rules.
class CdtCharFilterVariants : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        cdtRegisterCharFilters();
    }
};

TEST_F(CdtCharFilterVariants, EachVariantAddsItsRulesToTheOneBefore)
{
    entENTITY* character = Make("entity", "hero");
    entENTITY* item = Make("entity", "rifle");
    ASSERT_NE(character, nullptr);
    ASSERT_NE(item, nullptr);
    objINSTANCE* instance = item->GetInstance();
    instance->SetGroups(cdtGROUP_BIPED_CHAR);
    const std::unique_ptr<cdtFILTER> plain(new cdtFILTER(0, 0xFFFFFFFFu, cdtTYPE_MASK_ALL));
    const std::unique_ptr<cdtFILTER> bodies = MakeFilter("refine_bodies_plr");
    std::unique_ptr<cdtFILTER> floor = MakeFilter("refine_floor_plr");
    std::unique_ptr<cdtFILTER> aiFloor = MakeFilter("refine_sphere_ai");
    // The registered group masks of these two could refuse the instance for its group, so they are
    // opened up. The bodies filter keeps its own mask, which already lets this group through.
    floor->groupMask = aiFloor->groupMask = 0xFFFFFFFFu;
    for (cdtFILTER* filter : {plain.get(), bodies.get(), floor.get(), aiFloor.get()})
        EXPECT_TRUE(filter->AcceptInstance(instance));

    // A carried item: refused once its carrier is the ignored instance.
    item->GetFollowLink().FollowEntity(character, nullptr, false);
    ASSERT_EQ(item->GetFollowLink().GetLinkedEntity(), character);
    // The ignored instance is the carrier, not the item. The plain filter compares only the
    // instance it is given and still accepts the item; the variants follow the link to the
    // carrier.
    for (cdtFILTER* filter : {plain.get(), bodies.get(), floor.get(), aiFloor.get()})
        filter->ignoredInstance = character->GetInstance();
    EXPECT_TRUE(plain->AcceptInstance(instance));
    EXPECT_FALSE(bodies->AcceptInstance(instance));
    EXPECT_FALSE(floor->AcceptInstance(instance));
    item->GetFollowLink().Clear();
    // `ignoredInstance` is still set here, so acceptance returns only because the link is gone.
    EXPECT_TRUE(bodies->AcceptInstance(instance));

    // A physics body flagged as no floor.
    physBODY_SET* set = new physBODY_SET();
    set->Add(new physBODY(instance));
    set->At(0)->SetFlags(cdtBODY_NO_FLOOR);
    physAttachBodySet(instance, set);
    // The no-floor mark says nothing about being a body to collide with, so the bodies filter goes
    // on accepting.
    EXPECT_TRUE(bodies->AcceptInstance(instance));
    EXPECT_FALSE(floor->AcceptInstance(instance));
    EXPECT_FALSE(aiFloor->AcceptInstance(instance));
    set->At(0)->SetFlags(0);
    // Acceptance has to return once the flag is cleared, or the checks below could pass for the
    // wrong reason.
    EXPECT_TRUE(floor->AcceptInstance(instance));
    physAttachBodySet(instance, nullptr);

    // The AI movement switch.
    instance->SetFlags2On(cdtINST2_OFF_AI_MOVE);
    // The switch concerns AI movement only, so the player's floor filter must not react to it.
    EXPECT_TRUE(floor->AcceptInstance(instance));
    EXPECT_FALSE(aiFloor->AcceptInstance(instance));
    instance->SetFlags2Off(cdtINST2_OFF_AI_MOVE);

    // Objects: the floor variants refuse the no-floor kind flag.
    m3dOBJECT object;
    // Both movement types are set because the masks differ: the player's floor filter looks for
    // 0x1, the AI sphere filter for 0x2.
    object.flags64[0] = cdtTYPE_PLR_MOVE | cdtTYPE_AI_MOVE;
    EXPECT_TRUE(floor->AcceptObject(&object));
    EXPECT_TRUE(aiFloor->AcceptObject(&object));
    object.flags = cdtOBJ_NO_FLOOR;
    EXPECT_FALSE(floor->AcceptObject(&object));
    EXPECT_FALSE(aiFloor->AcceptObject(&object));
    // This filter was registered with type mask 0, so it needs a type in common with the object
    // before its answer can say anything about the no-floor flag. That flag is still set, and the
    // filter accepts regardless.
    bodies->typeMask = cdtTYPE_PLR_MOVE;
    EXPECT_TRUE(bodies->AcceptObject(&object));
    // A null object is refused, not dereferenced.
    EXPECT_FALSE(floor->AcceptObject(nullptr));
    delete item;
    delete character;
}

}   // namespace
