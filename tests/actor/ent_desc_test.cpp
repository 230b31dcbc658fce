// The entity class description: its keys over the parent's values, the farm
// parameters, the constraint, the tags and the inline effect list as read
// from class sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/mp/mp_farm_params.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

using actor_test::IaActorTest;

// Runs each case through a parent and a child class, so that inherited values, overrides and
// defaults all pass through the real class sections.
class EntDescTest : public IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // Registered after the base set-up and asserted, since every class in these tests derives
        // from "entity".
        ASSERT_TRUE(entRegisterEntityClasses());
    }

    // The parsed description of a class derived from "entity" through a
    // parent: each case gets fresh names.
    entity* Derived(const std::string& parent, const std::string& child)
    {
        // Both names use the same number, which moves on only in the second line: the first call
        // makes "p0" and "c0", the next "p1" and "c1". The parent is derived first because the
        // child names it as its base. The result is null if the child's description is not an
        // entity.
        const std::string p = "p" + std::to_string(m_next);
        const std::string c = "c" + std::to_string(m_next++);
        Derive(p.c_str(), "entity", parent);
        Derive(c.c_str(), p.c_str(), child);
        return dynamic_cast<entity*>(Desc(c.c_str()));
    }

private:
    // gtest makes a new fixture object for each test, so the numbering starts again at 0 in each
    // of them.
    int m_next = 0;
};

// The entity bits of the flag word (iactor keeps the low four).
uint32_t EntityBits(const entity& desc) { return desc.GetFlags() & ~0xFu; }

// Each row gives the text of the parent and child sections and the complete expected result, so a
// key that changes a value it should not touch is noticed as well.
TEST_F(EntDescTest, ClassSectionsOverTheParentsValues)
{
    struct CASE {
        const char* what;
        const char* parent;
        const char* child;
        // 70 is the value without an accepted key. The child's 40 replaces it, while a refused 60
        // leaves it at 70.
        int priority;
        float scale[3];
        float scaleEffect;
        // Compared through EntityBits, so the low four bits of the flag word take no part in it.
        uint32_t bits;
        // 0xA3 is the value without keys. Turning off suspension in pause clears 0x02 and gives
        // 0xA1; turning on suspension in cinematics adds 0x10 and gives 0xB3.
        uint32_t suspendable;
        int dbgId;
    };
    // clang-format off
    const CASE cases[] = {
        {"no keys", "", "", 70, {1, 1, 1}, 1, 0, 0xA3, -1},
        {"a priority the actor accepts", "", "priority = 40", 40, {1, 1, 1}, 1, 0, 0xA3, -1},
        {"a priority the actor refuses", "", "priority = 60", 70, {1, 1, 1}, 1, 0, 0xA3, -1},
        {"one float scales all axes", "", "scaleInst = 2.0", 70, {2, 2, 2}, 1, 0, 0xA3, -1},
        {"a vector keeps its values", "", "scaleInst = [1 2 3]", 70, {1, 2, 3}, 1, 0, 0xA3, -1},
        {"scales are inherited", "scaleInst = [4 5 6]\nscaleEffect = 3", "dbgID = 7", 70, {4, 5, 6}, 3, 0, 0xA3, 7},
        {"the top-level isFloorPlace wins", "", "ENTITY {\n isFloorPlace = true\n}\nisFloorPlace = false", 70, {1, 1, 1}, 1, 0, 0xA3, -1},
        {"isFloorPlace inside ENTITY", "", "ENTITY {\n isFloorPlace = true\n}", 70, {1, 1, 1}, 1, entDESC_FLOOR_PLACE, 0xA3, -1},
        {"isHidden at the top", "", "isHidden = true", 70, {1, 1, 1}, 1, entDESC_HIDDEN, 0xA3, -1},
        {"isAlignNormal inside ENTITY is not read", "", "ENTITY {\n isAlignNormal = true\n}", 70, {1, 1, 1}, 1, 0, 0xA3, -1},
        {"isAlignNormal at the top", "", "isAlignNormal = true", 70, {1, 1, 1}, 1, entDESC_ALIGN_NORMAL, 0xA3, -1},
        {"a child clears an inherited flag", "isNoUpdate = true\nisKiller = true", "isNoUpdate = false", 70, {1, 1, 1}, 1, entDESC_KILLER, 0xA3, -1},
        {"not suspended in pause", "", "ENTITY {\n isSuspendedInPause = false\n}", 70, {1, 1, 1}, 1, 0, 0xA1, -1},
        {"suspended in cinematics", "", "isSuspendedInCine = true", 70, {1, 1, 1}, 1, 0, 0xB3, -1},
        {"an empty farm clears isNoFarm", "farm {\n isNoFarm = true\n}", "farm {\n}", 70, {1, 1, 1}, 1, 0, 0xA3, -1},
        {"isNoFarm is inherited without a farm", "farm {\n isNoFarm = true\n}", "", 70, {1, 1, 1}, 1, entDESC_NO_FARM, 0xA3, -1},
        {"constraintObj without useOfs", "", "ANIM_PROP {\n constraintActor = \"crane\"\n}", 70, {1, 1, 1}, 1, 0, 0xA3, -1},
        {"constraintObj sets the offset bit", "", "ANIM_PROP {\n constraintObj = \"hook\"\n}", 70, {1, 1, 1}, 1, entDESC_USE_OFS, 0xA3, -1},
        {"useOfs false clears it again", "", "ANIM_PROP {\n constraintObj = \"hook\"\n useOfs = false\n}", 70, {1, 1, 1}, 1, 0, 0xA3, -1},
        {"useOfs alone", "", "ANIM_PROP {\n useOfs = true\n}", 70, {1, 1, 1}, 1, entDESC_USE_OFS, 0xA3, -1},
    };
    // clang-format on
    for (const CASE& c : cases) {
        // Names the row in a failure message, which otherwise would show only the values.
        SCOPED_TRACE(c.what);
        const entity* desc = Derived(c.parent, c.child);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->GetPriority(), c.priority);
        EXPECT_FLOAT_EQ(desc->GetScaleInst()[0], c.scale[0]);
        EXPECT_FLOAT_EQ(desc->GetScaleInst()[1], c.scale[1]);
        EXPECT_FLOAT_EQ(desc->GetScaleInst()[2], c.scale[2]);
        EXPECT_FLOAT_EQ(desc->GetScaleEffect(), c.scaleEffect);
        EXPECT_EQ(EntityBits(*desc), c.bits);
        EXPECT_EQ(desc->GetSuspendableMask(), c.suspendable);
        EXPECT_EQ(desc->GetDbgId(), c.dbgId);
    }
}

// Shows how flags and radii depend on each other: a radius given in the section sets further
// flags, and a missing destroy radius is derived from the create radius.
TEST_F(EntDescTest, FarmSectionsGiveTheFarmParameters)
{
    struct CASE {
        const char* what;
        const char* section;
        // Any radius gives 0x7, unless isFarmPVS = false takes 0x2 away and leaves 0x5. Without a
        // radius the bit 0x1 stays clear, so the last row ends at 0xE.
        uint32_t flags;
        // -1 means not given, which is why a radius of 0 counts as a value. If radDestroy is
        // missing it becomes radCreate + 10, so 30 gives 40 and 0 gives 10. With radDestroy alone,
        // radCreate remains -1.
        float radCreate, radDestroy;
        const char* group;
    };
    // clang-format off
    const CASE cases[] = {
        {"no farm section", "", 0, -1, -1, ""},
        {"an empty section", "farm {\n}", FARM_FROM_SECTION, -1, -1, ""},
        {"radCreate alone", "farm {\n radCreate = 30\n}", 0x7, 30, 40, ""},
        {"radDestroy beyond radCreate stays", "farm {\n radCreate = 30\n radDestroy = 100\n}", 0x7, 30, 100, ""},
        {"radDestroy alone", "farm {\n radDestroy = 0\n}", 0x7, -1, 0, ""},
        {"radius 0 counts", "farm {\n radCreate = 0\n}", 0x7, 0, 10, ""},
        {"isFarmPVS off after a radius", "farm {\n radCreate = 5\n isFarmPVS = false\n}", 0x5, 5, 15, ""},
        {"keys without a radius", "farm {\n isFarmPVS = true\n isDestroyOnFarm = true\n farmGroup = \"g1\"\n}", 0xE, -1, -1, "g1"},
    };
    // clang-format on
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const entity* desc = Derived("", c.section);
        ASSERT_NE(desc, nullptr);
        const FARM_PARAMS& farm = desc->GetFarmParams();
        EXPECT_EQ(farm.flags, c.flags);
        EXPECT_FLOAT_EQ(farm.radCreate, c.radCreate);
        EXPECT_FLOAT_EQ(farm.radDestroy, c.radDestroy);
        EXPECT_STREQ(farm.farmGroup.GetStr(), c.group);
    }
}

// Read works on top of the values already in the structure, which is how a child class keeps its
// parent's farm settings.
TEST_F(EntDescTest, FarmParamsReadKeepsTheValuesItStartsFrom)
{
    FARM_PARAMS params;
    // These stand for inherited values. The destroy radius of 20 is deliberately smaller than the
    // create radius of 50, so that the read has to correct it.
    params.flags = FARM_DESTROY_ON_FARM;
    params.radCreate = 50.0f;
    params.radDestroy = 20.0f;
    params.farmGroup = dsSTRID("old");
    // A section with no keys: the radii were given before, so the distance
    // bits are set and radDestroy moves past radCreate.
    FARM_PARAMS::Read(Section(""), params);
    // The flag set beforehand survives, and the bits 0x7 that come with a radius are added to it,
    // which gives 0xF.
    EXPECT_EQ(params.flags, 0xFu);
    // 20 does not lie beyond 50, so it is replaced by 50 + 10 = 60.
    EXPECT_FLOAT_EQ(params.radDestroy, 60.0f);
    EXPECT_EQ(params.farmGroup, dsSTRID("old"));

    FARM_PARAMS untouched;
    // A null section, unlike the empty one above, changes nothing: even the flag that marks a
    // section as read stays clear.
    FARM_PARAMS::Read(psSECTION(), untouched);
    EXPECT_EQ(untouched.flags, 0u);
    EXPECT_FLOAT_EQ(untouched.radCreate, -1.0f);
}

TEST_F(EntDescTest, ConstraintTagsAndScriptText)
{
    // Parent and child both have tags and an ANIM_PROP section, with different contents, to show
    // how the two levels are combined.
    const entity* desc = Derived("tags = [\"heavy\" \"metal\"]\nANIM_PROP {\n constraintActor = \"crane\"\n}",
                                 "tags = [\"loud\"]\ntimeToFreeze = 2.5\nnameTpl = \"barrel\"\n"
                                 "ANIM_PROP {\n constraintObj = \"hook\"\n}");
    ASSERT_NE(desc, nullptr);
    std::vector<std::string> tags;
    for (const dsSTRID& tag : desc->GetTags())
        tags.push_back(tag.GetStr());
    // Tags are added up and not replaced: the parent's come first in their own order, then the
    // child's.
    EXPECT_EQ(tags, (std::vector<std::string>{"heavy", "metal", "loud"}));
    // The child's ANIM_PROP gives only constraintObj. The parent's constraintActor must survive
    // it, so the sections are combined key by key.
    EXPECT_EQ(std::string(desc->GetConstraintActor().CStr()), "crane");
    EXPECT_EQ(std::string(desc->GetConstraintObj().CStr()), "hook");
    EXPECT_FLOAT_EQ(desc->GetTimeToFreeze(), 2.5f);
    EXPECT_EQ(std::string(desc->GetNameTpl().CStr()), "barrel");
    EXPECT_TRUE(desc->IsParseOk());

    // The class mask is the entity's, which includes the actor's.
    dsCLASS_MASK mask;
    desc->GetClassMask(mask);
    EXPECT_TRUE(mask.Includes(iaGetEntityClassMask()));
    EXPECT_TRUE(mask.Includes(iaGetActorClassMask()));
}

TEST_F(EntDescTest, ShowAndHideBitsAreCachedPositionsOfTheStateTable)
{
    entity* desc = Derived("", "");
    ASSERT_NE(desc, nullptr);
    const int32_t start = desc->StateBitStart();
    const int32_t show = desc->StateBitShow();
    const int32_t hide = desc->StateBitHide();
    // The accessors were called before these lookups by name, so they must find the states without
    // help from an earlier FindStateName.
    EXPECT_EQ(show, desc->FindStateName("SHOW"));
    EXPECT_EQ(hide, desc->FindStateName("HIDE"));
    EXPECT_NE(show, hide);
    EXPECT_NE(show, start);
    // A second call must return the same position as the first.
    EXPECT_EQ(desc->StateBitShow(), show);
    // Checked last, after all the lookups. If asking for a state added a name each time, the count
    // would be above 3 by now.
    EXPECT_EQ(desc->GetStateNameCount(), 3);
}

// --- inline effects ----------------------------------------------------------------------

struct EFFECT {
    // A plain copy of an effect entry, with standard strings, so that whole lists can be compared
    // in one expectation.
    std::string name, file, nameRoot;
    int autoStart;
    float scale;
    bool operator==(const EFFECT& o) const
    {
        // The scale is compared exactly, which works because the values used here (0.5, 1 and 2)
        // have an exact float form.
        return name == o.name && file == o.file && nameRoot == o.nameRoot && autoStart == o.autoStart &&
               scale == o.scale;
    }
};

// gtest finds this function through the type's namespace and uses it to print the fields of an
// entry when a comparison fails.
void PrintTo(const EFFECT& e, std::ostream* os)
{
    *os << "{" << e.name << ", " << e.file << ", " << e.nameRoot << ", " << e.autoStart << ", " << e.scale << "}";
}

// Copies the entries in list order, so the comparisons also check the order and any duplicates.
std::vector<EFFECT> Effects(const entity& desc)
{
    std::vector<EFFECT> out;
    for (const entSFX_ENTRY& e : desc.GetInlineEffects())
        out.push_back({e.name.GetStr(), e.file.CStr(), e.nameRoot.CStr(), e.isAutoStart, e.scale});
    return out;
}

// Covers the forms of the sfx value, a string, a section or a number, and the question of when the
// child's value replaces the parent's list.
TEST_F(EntDescTest, InlineEffectListsFromSfx)
{
    struct CASE {
        const char* what;
        const char* parent;
        const char* child;
        std::vector<EFFECT> effects;
    };
    // A record with only parentDesc and __type_id does not count as a new list, so the parent's
    // effects stay. Another key, such as file, makes it count. Entries follow the order of the
    // keys in the section and not the alphabet, so b_fire comes before a_spark.
    const CASE cases[] = {
        {"a string names one effect", "", "sfx = \"smoke\"", {{"smoke", "smoke", "", 0, 1.0f}}},
        {"a string and a section with only a file, in key order",
         "",
         "sfx {\n b_fire = \"fire_big\"\n a_spark {\n  file = \"spark\"\n  nameRoot = \"tip\"\n  isAutoStart = true\n"
         "  scale = 2\n }\n}",
         {{"b_fire", "fire_big", "", 0, 1.0f}, {"a_spark", "spark", "tip", 1, 2.0f}}},
        {"no sfx keeps the parent's", "sfx = \"smoke\"", "dbgID = 1", {{"smoke", "smoke", "", 0, 1.0f}}},
        {"a new sfx replaces the parent's", "sfx = \"smoke\"", "sfx = \"steam\"", {{"steam", "steam", "", 0, 1.0f}}},
        {"only inherited records keep the parent's",
         "sfx = \"smoke\"",
         "sfx {\n e1 {\n  parentDesc = \"sfx_base\"\n  __type_id = 3\n }\n}",
         {{"smoke", "smoke", "", 0, 1.0f}}},
        {"a record with a third key is read",
         "sfx = \"smoke\"",
         "sfx {\n e1 {\n  __type_id = 3\n  file = \"dust\"\n  scale = 0.5\n }\n}",
         {{"e1", "dust", "", 0, 0.5f}}},
        {"a number empties the list", "sfx = \"smoke\"", "sfx = 3", {}},
        {"a value of another type leaves a default entry", "", "sfx {\n e1 = 4\n}", {{"e1", "", "", 0, 1.0f}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const entity* desc = Derived(c.parent, c.child);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(Effects(*desc), c.effects);
        // The list must hold no spare room after parsing. This also covers the row whose list is
        // empty, where both values are 0.
        EXPECT_EQ(desc->GetInlineEffects().Capacity(), desc->GetInlineEffects().Count());
    }
    // Without an effect registry nothing is registered anywhere, and the
    // entry keeps its file.
    const entity* inlined = Derived("", "sfx {\n e1 {\n  parentDesc = \"sfx_base\"\n  file = \"mine\"\n }\n}");
    ASSERT_NE(inlined, nullptr);
    EXPECT_EQ(Effects(*inlined), (std::vector<EFFECT>{{"e1", "mine", "", 0, 1.0f}}));
}

TEST_F(EntDescTest, ListOperationsEditTheClassList)
{
    // The description is not const here because the operations change the class's own list. The
    // class is derived for this test alone, so no other test sees the edits.
    entity* desc = Derived("", "sfx {\n a = \"fa\"\n b = \"fb\"\n c = \"fc\"\n}");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(entSfxEntryFind(*desc, dsSTRID("b")), 1);
    EXPECT_EQ(entSfxEntryFind(*desc, dsSTRID("zz")), -1);
    // Remove returns the position the entry had, 0 for the first one, or -1 if the name is not in
    // the list, as the repeated call shows.
    EXPECT_EQ(entSfxEntryRemove(*desc, dsSTRID("a")), 0);
    EXPECT_EQ(entSfxEntryRemove(*desc, dsSTRID("a")), -1);
    // Two entries are left, so position 5 is out of range. The call must leave the list as it is,
    // which the comparison below confirms.
    entSfxEntryErase(*desc, 5);
    // The root name comes before the file in this call, while the expected entry lists the file
    // first: "fd" is the file and "root" the nameRoot.
    entSfxEntryAppend(*desc, dsSTRID("d"), dsSTRING("root"), dsSTRING("fd"));
    // Pushes an entry taken from the same list, which must arrive intact even if the list has to
    // grow for it. It also shows that a name may occur twice.
    entSfxEntryPush(*desc, desc->GetInlineEffects()[0]);
    EXPECT_EQ(Effects(*desc), (std::vector<EFFECT>{{"b", "fb", "", 0, 1.0f},
                                                   {"c", "fc", "", 0, 1.0f},
                                                   {"d", "fd", "root", 0, 1.0f},
                                                   {"b", "fb", "", 0, 1.0f}}));
    // Erasing the first "b" moves the later entries down by one, so "c" goes from position 1 to 0.
    // The second "b" stays at the end.
    entSfxEntryErase(*desc, 0);
    EXPECT_EQ(entSfxEntryFind(*desc, dsSTRID("c")), 0);
    // Freeing must give back the storage as well as the entries, so the capacity is checked along
    // with the count.
    entSfxListFree(*desc);
    EXPECT_EQ(desc->GetInlineEffects().Count(), 0);
    EXPECT_EQ(desc->GetInlineEffects().Capacity(), 0);
}

}   // namespace
