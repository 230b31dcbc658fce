// The game's physical categories read from a class file: defaults, clamps,
// the relax-time bound, the spin axis, "override_by", the gravity link's
// automatic choices and the shared record's last release.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/actor/brand.h"
#include "engine/ps/ps_loader.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"
#include "tests/support/memory_files.h"
#include "tests/support/source_path.h"

namespace {

// A file that cannot be opened gives an empty string without an error here; it would show later,
// when the categories are not found.
std::string ReadGravityData(const char* name)
{
    std::ifstream in(tvxtest::SourcePath("tests/data/gravity") / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class droPhysCategories : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader must exist before the in-memory files are attached to it, and the class text
        // must be stored before the listed classes are read. Registering names the file,
        // RegisterListedClasses takes up its classes, and ParseAll fills in their values.
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        m_files.ignoreFolders = true;
        m_files.files[droPHYS_CATEGORY_FILE] = ReadGravityData("dro_phys_cat.cls");
        ASSERT_TRUE(droRegisterPhysicsCategories());
        m_brand = propGetPhysCategoryBrand();
        ASSERT_NE(m_brand, nullptr);
        m_brand->RegisterListedClasses();
        m_brand->ParseAll();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the classes go first, then the loader lets go of m_files, which is
        // a member and dies with the fixture.
        BRAND_LIST::Destroy();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
    }

    const droPHYS_CATEGORY& Category(const char* name)
    {
        const droPHYS_CATEGORY* category = droFindPhysCategory(name);
        EXPECT_NE(category, nullptr) << name;
        // A missing category is recorded as a failure, and an empty static record is returned, so
        // the caller's reference stays valid and the test can go on.
        static const droPHYS_CATEGORY none;
        return category ? *category : none;
    }

    tvxtest::MEMORY_FILES m_files;
    BRAND_FACTORY* m_brand = nullptr;
};

TEST_F(droPhysCategories, AClassWithoutKeysHoldsTheConstructorValues)
{
    const droPHYS_CATEGORY& plain = Category("plain");
    EXPECT_EQ(plain.pumpMaxObjects, 32);
    EXPECT_FLOAT_EQ(plain.pumpTime, 2.0f);
    EXPECT_FLOAT_EQ(plain.manipulatorMaxDist, 25.0f);
    EXPECT_FLOAT_EQ(plain.pumpRelaxTimeRandRange, 2.0f);
    EXPECT_FLOAT_EQ(plain.soundVelocity, 3.6f);
    EXPECT_FLOAT_EQ(plain.velocity, 2000000.0f);
    EXPECT_TRUE(plain.isManipulable);
    EXPECT_FALSE(plain.isPumpByDirectHit);
    EXPECT_EQ(plain.typeName, dsSTRID("defaultObj"));
    EXPECT_EQ(plain.GetCollisionLayer(), -1);
    EXPECT_TRUE(plain.gravlinkAutoSelect.empty());
    // Registered in code beside the file's classes; the root is the plain base.
    EXPECT_NE(droFindPhysCategory("default"), nullptr);
    // The lookup ignores case: "PLAIN" finds the class written as "plain".
    EXPECT_NE(droFindPhysCategory("PLAIN"), nullptr);
    // The root class exists but is not a droPHYS_CATEGORY, so the game's lookup gives null where
    // the engine's finds it.
    EXPECT_EQ(droFindPhysCategory("base"), nullptr);
    EXPECT_NE(propFindPhysCategory("base"), nullptr);
}

TEST_F(droPhysCategories, ReadValuesAreBoundAndClamped)
{
    // 100 × 0.5 > 30 gives 12; 12 × 0.5 > 5 gives 2.
    EXPECT_NEAR(Category("relax_bound").pumpRelaxTimeRandRange, 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Category("priority_low").manipulatorPriority, 0.0f);
    EXPECT_FLOAT_EQ(Category("priority_high").manipulatorPriority, 1.0f);
    // The axis is scaled to length 1 when read. A zero axis has no direction and must stay exactly
    // zero instead of being divided by its length, hence the exact comparisons below.
    const m3dV longAxis = Category("spin_long").pushSpinAxis;
    EXPECT_NEAR(longAxis.x, 0.0f, 1e-6f);
    EXPECT_NEAR(longAxis.y, 0.0f, 1e-6f);
    EXPECT_NEAR(longAxis.z, 1.0f, 1e-5f);
    const m3dV zero = Category("spin_zero").pushSpinAxis;
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

TEST_F(droPhysCategories, OverrideByCopiesTheBaseValuesButKeepsSoundAndPump)
{
    const droPHYS_CATEGORY& heavy = Category("heavy");
    EXPECT_EQ(heavy.GetCollisionLayer(), 6);
    const droPHYS_CATEGORY& overridden = Category("overridden");
    EXPECT_EQ(overridden.typeName, dsSTRID("heavyObj"));
    EXPECT_FLOAT_EQ(overridden.velocity, 12.0f);
    EXPECT_NE(overridden.flags & propPHYS_CAT_MULTIPLE_DAMAGE, 0);
    // The layer's bits come along, the mark that one was given does not.
    EXPECT_EQ((overridden.flags & propPHYS_CAT_LAYER_MASK) >> propPHYS_CAT_LAYER_SHIFT, 6);
    EXPECT_EQ(overridden.flags & propPHYS_CAT_LAYER_GIVEN, 0);
    // Sound velocity, pump time and pump count stay the class's own, while type, velocity and
    // flags came from "heavy".
    EXPECT_FLOAT_EQ(overridden.soundVelocity, 1.5f);
    EXPECT_FLOAT_EQ(overridden.pumpTime, 3.0f);
    EXPECT_EQ(overridden.pumpMaxObjects, 4);

    // An "override_by" that names no known class copies nothing: the type stays the default, and
    // the velocity is 8, not the constructor's 2000000.
    const droPHYS_CATEGORY& unknown = Category("override_unknown");
    EXPECT_EQ(unknown.typeName, dsSTRID("defaultObj"));
    EXPECT_FLOAT_EQ(unknown.velocity, 8.0f);
}

TEST_F(droPhysCategories, AutoSelectKeepsOneEntryPerTakenAction)
{
    const droPHYS_CATEGORY& autoselect = Category("autoselect");
    ASSERT_EQ(autoselect.gravlinkAutoSelect.size(), 1u);
    EXPECT_EQ(autoselect.gravlinkAutoSelect[0].action, dsSTRID("gvl_autoselect_lowg"));
    EXPECT_FLOAT_EQ(autoselect.gravlinkAutoSelect[0].lowGravityBound, 3.0f);
    EXPECT_FLOAT_EQ(autoselect.gravlinkAutoSelect[0].highGravityBound, 4.0f);
    // A child starts from its parent's entries.
    const droPHYS_CATEGORY& child = Category("autoselect_child");
    ASSERT_EQ(child.gravlinkAutoSelect.size(), 1u);
    EXPECT_FLOAT_EQ(child.gravlinkAutoSelect[0].highGravityBound, 4.0f);
    // The child has a pump time of its own and still holds the inherited entry, so reading its
    // keys did not clear the list.
    EXPECT_FLOAT_EQ(child.pumpTime, 9.0f);
}

// The engine's class file and the game's, each once.
TEST_F(droPhysCategories, RegisteringTwiceListsTheFileOnce)
{
    ASSERT_TRUE(droRegisterPhysicsCategories());
    EXPECT_EQ(m_brand->GetListFileCount(), 2);
}

// Bodies on two threads share a record; the last release deletes it once.
TEST(droPhysCategoryRecord, TheLastReleaseOfASharedRecordDestroysItOnce)
{
    // Static because member functions of a local struct cannot use the enclosing function's
    // ordinary locals. It is set back to 0 in every round.
    static int destroyed = 0;
    struct COUNTED : droPHYS_CATEGORY {
        ~COUNTED() override { ++destroyed; }
    };
    for (int round = 0; round < 50; ++round) {
        destroyed = 0;
        dsREF_PTR<droPHYS_CATEGORY> shared(new COUNTED());
        dsREF_PTR<droPHYS_CATEGORY> a = shared;
        dsREF_PTR<droPHYS_CATEGORY> b = shared;
        // The test gives up its own reference before the threads start, so a and b are the last
        // two holders, and whichever thread finishes later deletes the record.
        shared = dsREF_PTR<droPHYS_CATEGORY>();
        std::thread first([&a] {
            // Taking and dropping copies makes both threads change the shared count at the same
            // time. Each thread touches its own pointer only, so the count is all they share.
            for (int i = 0; i < 100; ++i) {
                dsREF_PTR<droPHYS_CATEGORY> copy = a;
            }
            a = dsREF_PTR<droPHYS_CATEGORY>();
        });
        std::thread second([&b] {
            for (int i = 0; i < 100; ++i) {
                dsREF_PTR<droPHYS_CATEGORY> copy = b;
            }
            b = dsREF_PTR<droPHYS_CATEGORY>();
        });
        first.join();
        second.join();
        // Read after both joins, so the value is settled. 0 would mean that the record was not
        // freed, 2 that it was freed twice.
        ASSERT_EQ(destroyed, 1);
    }
}

}   // namespace
