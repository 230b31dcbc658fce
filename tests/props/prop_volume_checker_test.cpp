// The volume checker: its keys, the volumes its model resolves, which
// instances make a volume taken (not the owner's own), names it does not
// know, and the script function its class binds.
#include "engine/props/prop_volume_checker.h"

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

class PropVolumeChecker : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        objSetPhysWorld(&m_world);
        ASSERT_TRUE(volumeCheckerRegister());
        m_cube = phystest::CubeTemplate(*m_scene, {m3dV{0, 0, 0}});
    }
    void TearDown() override
    {
        delete m_checker;
        delete m_owner;
        objSetPhysWorld(nullptr);
        EntityTest::TearDown();
    }
    // A shown unit cube with its lower corner at `at`; its node named
    // `node` when given.
    objINSTANCE* Cube(const m3dV& at)
    {
        objINSTANCE* instance = m_scene->CreateInstance(m_cube, nullptr);
        instance->SetPosition(at);
        instance->Show();
        instance->SetGroups(1);
        m_scene->RefreshInstanceGrid();
        return instance;
    }
    // The owner: an entity on a cube at the origin whose node is "vol", with
    // a checker of the keys.
    propVOLUME_CHECKER* Checker(const char* keys)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("volume_checker");
        EXPECT_NE(entry, nullptr);
        auto* desc = dynamic_cast<propVOLUME_CHECKER_DESC*>(entry->prototype.Get());
        desc->ReadParams(m_loader.ParseText(dsSTRING(keys), "x", "", "mem"), "test");
        objINSTANCE* instance = Cube(m3dV{0, 0, 0});
        instance->GetRootObject()->SetName("vol");
        m_owner = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        m_owner->SetInstance(instance);
        m_checker = dynamic_cast<propVOLUME_CHECKER*>(propCreateObject(entry));
        m_checker->SetDesc(desc);
        m_checker->Attach(m_owner, propCREATE_CONTEXT{});
        EXPECT_TRUE(m_checker->Init());
        return m_checker;
    }

    physSYSTEM m_system;
    phystest::TEST_WORLD m_world;
    objTEMPLATE* m_cube = nullptr;
    psLOADER m_loader;
    entENTITY* m_owner = nullptr;
    propVOLUME_CHECKER* m_checker = nullptr;
};

TEST_F(PropVolumeChecker, AVolumeIsFreeUntilAnotherInstanceLiesInItsBox)
{
    propVOLUME_CHECKER* checker = Checker("volumeList = [\"missing\", \"vol\", \"vol\"]\nignoreList = [\"x\"]\n");
    // The missing name is skipped; the same object twice is listed twice.
    ASSERT_EQ(checker->GetVolumes().Count(), 2);
    EXPECT_STREQ(checker->GetVolumes()[0].name.CStr(), "vol");
    // Its own instance fills the box and does not count.
    EXPECT_TRUE(checker->CheckVolume("vol"));
    // A cube well away leaves it free; one overlapping takes it.
    Cube(m3dV{5, 0, 0});
    EXPECT_TRUE(checker->CheckVolume("vol"));
    Cube(m3dV{0.5f, 0, 0});
    EXPECT_FALSE(checker->CheckVolume("vol"));
    // Names it does not hold, the empty one too, are free; letter case counts.
    EXPECT_TRUE(checker->CheckVolume(""));
    EXPECT_TRUE(checker->CheckVolume("missing"));
    EXPECT_TRUE(checker->CheckVolume("VOL"));
}

TEST_F(PropVolumeChecker, TheVolumeMovesWithItsInstance)
{
    propVOLUME_CHECKER* checker = Checker("volumeList = [\"vol\"]\n");
    Cube(m3dV{10.2f, 0, 0});
    EXPECT_TRUE(checker->CheckVolume("vol"));
    m_owner->GetInstance()->SetPosition(m3dV{10, 0, 0});
    m_scene->RefreshInstanceGrid();
    EXPECT_FALSE(checker->CheckVolume("vol"));
}

TEST_F(PropVolumeChecker, TheClassIsRegisteredOnceAndBindsCheckVolume)
{
    EXPECT_TRUE(volumeCheckerRegister());
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("volume_checker");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "prop_ent");
    auto* desc = dynamic_cast<propVOLUME_CHECKER_DESC*>(entry->prototype.Get());
    ASSERT_NE(desc, nullptr);
    desc->SetFlags(static_cast<uint8_t>(desc->GetFlags() & ~propFLAG_SHARES_OWNER_CLASS));
    ASSERT_TRUE(desc->BuildClass(false, false));
    EXPECT_GE(desc->GetClass().FindMember(dsSTRID("CheckVolume")), 0);

    // Called on the checker's own script object: the empty name is free,
    // the taken volume is not.
    propVOLUME_CHECKER* checker = Checker("volumeList = [\"vol\"]\n");
    Cube(m3dV{0.5f, 0, 0});
    const sslOBJ_REF object = sys->CreateObject(desc->GetClass(), "checker", checker);
    dsDATA result;
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("CheckVolume"), nullptr, 0, &result).IsOk());
    EXPECT_TRUE(result.AsBool());
    dsDATA name = dsDATA::FromString(dsSTRING("vol"));
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("CheckVolume"), &name, 1, &result).IsOk());
    EXPECT_FALSE(result.AsBool());
}

}   // namespace
