// The AI's collision query filters: their masks, and the refusal rules
// each adds to the base tests.
#include <gtest/gtest.h>

#include <memory>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

// The current scene points at a member of the fixture, so TearDown resets it before that member is
// destroyed.
class AiQueryFilter : public testing::Test {
protected:
    void SetUp() override { objSetScene(&m_scene); }
    void TearDown() override { objSetScene(nullptr); }
    // Makes an instance that only its group bits or a filter's own rule can get refused. Entities
    // and root objects set on it are locals of a test while the scene outlives the test body, so
    // each test unhooks them before it returns.
    objINSTANCE* Instance(uint32_t groups, entENTITY* entity = nullptr)
    {
        objINSTANCE* instance = m_scene.CreateInstance(nullptr, nullptr);
        // Shown and enabled: a candidate of the base test.
        instance->SetFlagsOff(cdtINST_COLLISION_OFF | objINST_DISABLED);
        instance->SetGroups(groups);
        if (entity)
            instance->SetEntity(entity);
        return instance;
    }
    objSCENE m_scene;
};

TEST_F(AiQueryFilter, TheMasksOfTheFamily)
{
    struct CASE {
        const char* name;
        std::unique_ptr<aiQUERY_FILTER> filter;
        uint32_t queryFlags;
        uint32_t groupMask;
        // The general filter takes this mask as two 32-bit halves, low first: 0x20 and 0x1 give
        // 0x1 << 32 | 0x20 = 0x100000020.
        uint64_t typeMask;
    };
    CASE cases[] = {
        {"owner", std::make_unique<aiOWNER_FILTER>(), 0x10, 0x180, 0},
        {"general", std::make_unique<aiGENERAL_FILTER>(0x2, 0x7, 0x20, 0x1, nullptr), 0x2, 0x7, 0x100000020ull},
        {"character A", std::make_unique<aiCHARACTER_FILTER>('A', nullptr), 0x400, 0xFFFE9277, 1},
        {"character B", std::make_unique<aiCHARACTER_FILTER>('B', nullptr), 0x404, 0xFFFE9277, 1},
        {"character C", std::make_unique<aiCHARACTER_FILTER>('C', nullptr), 0x404, 0xFFFE9277, 1},
        {"body A", std::make_unique<aiBODY_FILTER>('A', nullptr), 0x404, 0xFFFF9277, 2},
        {"body B", std::make_unique<aiBODY_FILTER>('B', nullptr), 0x404, 0xFFFF9277 & ~0x4u, 3},
        {"body C", std::make_unique<aiBODY_FILTER>('C', nullptr), 0x404, 0xFFFF9277, 0x400},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(c.filter->queryFlags, c.queryFlags) << c.name;
        EXPECT_EQ(c.filter->groupMask, c.groupMask) << c.name;
        EXPECT_EQ(c.filter->typeMask, c.typeMask) << c.name;
        // The level and the limit are the same for the whole family, whatever the letter or the
        // masks.
        EXPECT_EQ(c.filter->queryLevel, 9) << c.name;
        EXPECT_EQ(c.filter->queryLimit, 500) << c.name;
    }
}

TEST_F(AiQueryFilter, TheOwnerFilterRefusesTheOwnersOtherInstancesOnly)
{
    entENTITY owner;
    entENTITY other;
    objINSTANCE* ownInstance = Instance(0x100, &owner);
    objINSTANCE* ownPart = Instance(0x100);
    ownPart->SetEntity(&owner);
    objINSTANCE* otherInstance = Instance(0x100, &other);
    objINSTANCE* loose = Instance(0x100);
    // 0x1 & 0x180 is 0, so the group mask alone refuses this one; the others are in 0x100, which
    // the mask holds.
    objINSTANCE* otherGroup = Instance(0x1);

    // Without an ignored instance it accepts what the base accepts.
    aiOWNER_FILTER none;
    cdtFILTER base(0x10, 0x180);
    for (objINSTANCE* instance : {ownInstance, ownPart, otherInstance, loose, otherGroup})
        EXPECT_EQ(none.AcceptInstance(instance), base.AcceptInstance(instance));
    EXPECT_FALSE(none.AcceptInstance(otherGroup));

    // The owner is found through the ignored instance's entity: ownPart is refused because it
    // shares that entity, while loose, which has none, is still accepted.
    aiOWNER_FILTER filter(ownInstance);
    EXPECT_FALSE(filter.AcceptInstance(ownInstance));
    EXPECT_FALSE(filter.AcceptInstance(ownPart));
    EXPECT_TRUE(filter.AcceptInstance(otherInstance));
    EXPECT_TRUE(filter.AcceptInstance(loose));
    EXPECT_FALSE(filter.AcceptInstance(nullptr));
    ownInstance->SetEntity(nullptr);
    ownPart->SetEntity(nullptr);
    otherInstance->SetEntity(nullptr);
}

TEST_F(AiQueryFilter, TheRulesOfEachFilter)
{
    // The control: all four filters accept it. Group 0x1 is in each of their group masks, so a
    // refusal of one of the others comes from the single mark it carries.
    objINSTANCE* plain = Instance(0x1);
    objINSTANCE* bit13 = Instance(0x1);
    bit13->SetFlagsOn(0x2000);
    objINSTANCE* excluded = Instance(0x1);
    excluded->SetFlagsOn(cdtINST_EXCLUDE_CDT);
    m3dOBJECT root;
    // The mark is on the root object, not on the instance: bit 12 of its flags64[0], which rule P
    // refuses and character C lets through.
    root.flags64[0] = 0x1000;
    objINSTANCE* marked = Instance(0x1);
    marked->root = &root;

    struct CASE {
        const char* name;
        aiQUERY_FILTER* filter;
        bool plain, bit13, excluded, marked;
    };
    aiCHARACTER_FILTER a('A', nullptr);
    aiCHARACTER_FILTER c('C', nullptr);
    aiBODY_FILTER body('A', nullptr);
    aiGENERAL_FILTER general(0, 0x1, 1, 0, nullptr);
    const CASE cases[] = {
        {"character A", &a, true, true, true, false},   // rule P
        {"character C", &c, true, true, false, true},   // rule Q
        {"body A", &body, true, false, true, false},    // rules R and P
        {"general", &general, true, true, true, false},
    };
    for (const CASE& k : cases) {
        EXPECT_EQ(k.filter->AcceptInstance(plain), k.plain) << k.name;
        EXPECT_EQ(k.filter->AcceptInstance(bit13), k.bit13) << k.name;
        EXPECT_EQ(k.filter->AcceptInstance(excluded), k.excluded) << k.name;
        EXPECT_EQ(k.filter->AcceptInstance(marked), k.marked) << k.name;
    }
    // root is destroyed at the end of this test, before the scene that holds the instance.
    marked->root = nullptr;

    // Rule X: kind flag bit 27 refuses an object the base would take.
    m3dOBJECT object;
    // Matches character A's type mask of 1, so the object is accepted until the flag is set.
    object.flags64[0] = 0x1;
    EXPECT_TRUE(a.AcceptObject(&object));
    // 0x8000000 is 1 << 27. It goes into flags, not flags64, so the type bit still matches and the
    // refusals below come from rule X alone.
    object.flags |= 0x8000000;
    EXPECT_FALSE(a.AcceptObject(&object));
    EXPECT_FALSE(a.AcceptObject2(&object));
    aiOWNER_FILTER owner;
    // The owner filter starts with a type mask of 0, so it is given the object's type bit here.
    owner.typeMask = 1;
    EXPECT_TRUE(owner.AcceptObject(&object));   // the owner filter has no rule X
}

}   // namespace
