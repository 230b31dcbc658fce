// The physical categories: the registry "phys_cat" with its class file, the
// root's defaults, inheritance, the clamp of the no-collision throw distance
// and the collision layer's names.
#include "engine/props/prop_phys_category.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/memory_files.h"

namespace {

// The class file the fixture serves from memory. It has no section for "base", the parent most
// entries name, so the root must come from the code's defaults. The last three entries form a
// small tree: "multi" sets many keys, "multi_child" none, and "multi_override" changes two.
const char* const kCategories = "phys_cat {\n"
                                "  far_throw { parentDesc = \"base\" ; noCollisionThrowDist = 1.5 }\n"
                                "  near_throw { parentDesc = \"base\" ; noCollisionThrowDist = -2 }\n"
                                "  edge_throw { parentDesc = \"base\" ; noCollisionThrowDist = 1 }\n"
                                "  debris_layer { parentDesc = \"base\" ; collisionLayer = \"phys_debris\" }\n"
                                "  biped_layer { parentDesc = \"base\" ; collisionLayer = \"biped_char\" }\n"
                                "  props_layer { parentDesc = \"base\" ; collisionLayer = \"phys_props\" }\n"
                                "  unknown_layer { parentDesc = \"base\" ; collisionLayer = \"no_such_group\" }\n"
                                "  number_layer { parentDesc = \"base\" ; collisionLayer = 6 }\n"
                                "  far_number_layer { parentDesc = \"base\" ; collisionLayer = 40 }\n"
                                "  multi { parentDesc = \"base\"\n"
                                "    isUseMultipleDamage = true\n"
                                "    velocity = 12\n"
                                "    nameDisp = \"Crate\"\n"
                                "    physCategoryType = \"heavyObj\"\n"
                                "    collisionLayer = \"phys_debris\"\n"
                                "    noCollisionThrowDist = 0.75\n"
                                "  }\n"
                                "  multi_child { parentDesc = \"multi\" }\n"
                                "  multi_override { parentDesc = \"multi\"\n"
                                "    isUseMultipleDamage = false\n"
                                "    radius = 2 }\n"
                                "}\n";

// Builds the category registry anew for each test from the text above, without reading a file from
// disk.
class PropPhysCategory : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        // The loader now gets its files from m_files. This and the entry for the class file must
        // be in place before RegisterListedClasses reads the list.
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        m_files.ignoreFolders = true;
        m_files.files[propPHYS_CATEGORY_FILE] = kCategories;
        m_brand = propCreatePhysCategoryBrand();
        ASSERT_NE(m_brand, nullptr);
        m_brand->RegisterListedClasses();
    }
    void TearDown() override
    {
        // The registry goes while the loader still exists, and the loader lets go of m_files
        // before it is destroyed, since m_files ends with the fixture.
        BRAND_LIST::Destroy();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
    }
    const propPHYS_CATEGORY& Category(const char* name)
    {
        const propPHYS_CATEGORY* category = propFindPhysCategory(name);
        EXPECT_NE(category, nullptr) << name;
        // A category that is not found fails the expectation, and the test then reads a default
        // object instead of a null reference. It is static so that the returned reference stays
        // valid after the call.
        static const propPHYS_CATEGORY none;
        return category ? *category : none;
    }

    tvxtest::MEMORY_FILES m_files;
    BRAND_FACTORY* m_brand = nullptr;
};

TEST_F(PropPhysCategory, TheRegistryIsPhysCatWithItsClassFileAndTheRoot)
{
    EXPECT_EQ(BRAND_LIST::Instance()->FindBrand("phys_cat"), m_brand);
    EXPECT_EQ(m_brand->GetListFileCount(), 1);
    // A second call must hand back the same registry and must not list the class file again, so
    // the count stays at 1.
    EXPECT_EQ(propCreatePhysCategoryBrand(), m_brand) << "made once";
    EXPECT_EQ(m_brand->GetListFileCount(), 1);
    // The root without a section of its own holds the defaults.
    const propPHYS_CATEGORY& base = Category("base");
    EXPECT_EQ(std::string(base.typeName.GetStr()), "defaultObj");
    EXPECT_EQ(base.flags, 0);
    // With no layer given the answer is -1, which keeps "none" apart from the real layer 0. The
    // flags of 0 above agree, as the bit for a given layer is not set.
    EXPECT_EQ(base.GetCollisionLayer(), -1);
    EXPECT_FLOAT_EQ(base.velocity, 2000000.0f);
    EXPECT_FLOAT_EQ(base.soundVelocity, 3.6f);
    EXPECT_FLOAT_EQ(base.noCollisionThrowDist, 0.3f);
    EXPECT_FLOAT_EQ(base.cdtLinVelMax, -1.0f);
    EXPECT_FLOAT_EQ(base.maxLinVelThrownRagdoll, 10.0f);
    EXPECT_FLOAT_EQ(base.maxLinVelStopByTouchRagdoll, 5.0f);
}

TEST_F(PropPhysCategory, TheNoCollisionThrowDistanceIsClampedToZeroToOne)
{
    const struct {
        const char* name;
        // The input 1.5 is cut to 1 and -2 raised to 0; the bound 1 itself and the inner value
        // 0.75 pass unchanged.
        float expected;
    } cases[] = {{"far_throw", 1.0f}, {"near_throw", 0.0f}, {"edge_throw", 1.0f}, {"multi", 0.75f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Category(c.name).noCollisionThrowDist, c.expected) << c.name;
}

// A group name gives its bit's index; an unknown name or a number outside
// the 32 layers gives layer 0, still marked as given.
TEST_F(PropPhysCategory, TheCollisionLayerIsTheIndexOfTheNamedGroupBit)
{
    // A name is turned into a bit position, not a mask: "phys_debris" gives 3, the position of the
    // bit 0x8. A number is taken as the position itself, so 6 stays 6 while 40 lies past the last
    // layer, 31.
    const struct {
        const char* name;
        int layer;
    } cases[] = {{"debris_layer", 3},  {"biped_layer", 7},  {"props_layer", 16},
                 {"unknown_layer", 0}, {"number_layer", 6}, {"far_number_layer", 0}};
    for (const auto& c : cases) {
        const propPHYS_CATEGORY& category = Category(c.name);
        // Checked apart from the layer, because a result of 0 alone would not tell a fallback from
        // a layer that was asked for.
        EXPECT_NE(category.flags & propPHYS_CAT_LAYER_GIVEN, 0) << c.name;
        EXPECT_EQ(category.GetCollisionLayer(), c.layer) << c.name;
    }
}

TEST_F(PropPhysCategory, AChildWithoutKeysEqualsItsParentAndKeepsItsFlags)
{
    const propPHYS_CATEGORY& parent = Category("multi");
    const propPHYS_CATEGORY& child = Category("multi_child");
    // The whole word is compared, so the multiple-damage bit and the bit for a given layer must
    // both be inherited.
    EXPECT_EQ(child.flags, parent.flags);
    EXPECT_NE(child.flags & propPHYS_CAT_MULTIPLE_DAMAGE, 0);
    EXPECT_EQ(child.GetCollisionLayer(), 3);
    EXPECT_EQ(std::string(child.typeName.GetStr()), "heavyObj");
    EXPECT_EQ(std::string(child.nameDisp.CStr()), "Crate");
    EXPECT_FLOAT_EQ(child.velocity, 12.0f);
    EXPECT_FLOAT_EQ(child.noCollisionThrowDist, 0.75f);

    const propPHYS_CATEGORY& other = Category("multi_override");
    // An explicit false has to clear the inherited bit, and that bit alone: the layer 3 from the
    // parent must survive, as must the velocity of 12, which this section does not mention.
    EXPECT_EQ(other.flags & propPHYS_CAT_MULTIPLE_DAMAGE, 0);
    EXPECT_EQ(other.GetCollisionLayer(), 3);
    EXPECT_FLOAT_EQ(other.radius, 2.0f);
    EXPECT_FLOAT_EQ(other.velocity, 12.0f);
}

}   // namespace
