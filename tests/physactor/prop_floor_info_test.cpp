// The floor-info property "prop_floor_info": the drop onto the floor at
// Init (and the turn to the slope), which hits become the floor, the
// position in the floor's frame on a moving and on a static floor, the
// materials refreshed once per change, and the record's reset.
#include "engine/physactor/prop_floor_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/actor/ent_desc.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/env/mat_database.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/physkit/phys_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

int gLookups = 0;

// An entity class description whose flag bits the test sets.
struct FLAGGED_DESC : entity {
    using entity::SetFlagBits;
};

int32_t CountingLookup(const cdtRESULT& /*hit*/)
{
    ++gLookups;
    return 7;
}

// A scene with its instance grid and the test world (its ground far below)
// in which unit cubes with exact collision shapes stand; entities are cubes
// too, with a class description of the test's flags.
class PropFloorInfo : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterFloorInfo());
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        objSetPhysWorld(&m_world);
        m_cube = phystest::CubeTemplate(*m_scene, {{0, 0, 0}});
        gLookups = 0;
        matSetSurfaceLookup(&CountingLookup);
    }
    void TearDown() override
    {
        matSetSurfaceLookup(nullptr);
        for (propBASE* property : m_properties)
            delete property;
        for (entENTITY* owner : m_owners)
            delete owner;
        objSetPhysWorld(nullptr);
        EntityTest::TearDown();
    }
    objINSTANCE* Place(const m3dV& at)
    {
        objINSTANCE* instance = m_scene->CreateInstance(m_cube, nullptr);
        instance->SetPosition(at);
        instance->Show();
        instance->SetGroups(1);
        m_scene->RefreshInstanceGrid();
        return instance;
    }
    // An entity on a cube at `at` whose class has the description flags.
    entENTITY* Owner(const m3dV& at, uint32_t descFlags)
    {
        auto* owner = new entENTITY();
        dsREF_PTR<FLAGGED_DESC> desc(new FLAGGED_DESC());
        desc->SetFlagBits(descFlags, true);
        owner->SetDesc(desc.Get());
        owner->SetInstance(Place(at));
        m_owners.push_back(owner);
        return owner;
    }
    propFLOOR_INFO* Property(entENTITY* owner)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("prop_floor_info");
        propGetBrand()->ParseDescTree(entry);
        auto* property = dynamic_cast<propFLOOR_INFO*>(propCreateObject(entry));
        EXPECT_NE(property, nullptr);
        property->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        property->Attach(owner, propCREATE_CONTEXT{});
        m_properties.push_back(property);
        return property;
    }
    // The hit of a ray straight down onto what lies below the point.
    cdtRESULT Below(const m3dV& from)
    {
        cdtFILTER filter = phystest::AllFilter(0);
        cdtRESULT result;
        EXPECT_TRUE(cdtWORLD::CastRay(from, m3dV{0, -1, 0}, 100.0f, &filter, &result));
        return result;
    }
    static m3dV Pos(objINSTANCE* instance)
    {
        m3dV p;
        instance->GetPos(p);
        return p;
    }

    physSYSTEM m_system;
    phystest::TEST_WORLD m_world;
    objTEMPLATE* m_cube = nullptr;
    std::vector<entENTITY*> m_owners;
    std::vector<propBASE*> m_properties;
};

TEST_F(PropFloorInfo, RegisteredUnderTheSynchronisedProperty)
{
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("prop_floor_info");
    ASSERT_NE(entry, nullptr);
    const dsCLASS_MASK& mask = propFLOOR_INFO_DESC::s_classMask;
    EXPECT_TRUE(mask.Includes(propGetKindMask(propKIND_SYNCABLE)));
    EXPECT_TRUE(propRegisterFloorInfo());   // a second time changes nothing
    EXPECT_EQ(propGetBrand()->FindDesc("prop_floor_info"), entry);
}

TEST_F(PropFloorInfo, TheDropLandsOnAFloorWithinReachOfTheBoxTop)
{
    // The floor cube's top at y 1 under x, z in [-0.5, 0.5].
    objINSTANCE* floor = Place({-0.5f, 0, -0.5f});
    struct CASE {
        float height;
        uint32_t flags;
        float expectedY;
        bool hasFloor;
    };
    const CASE cases[] = {
        {30, entDESC_FLOOR_PLACE, 1, true},      // 30 + 1 (box top) above the floor
        {49.5f, entDESC_FLOOR_PLACE, 1, true},   // the box top 49.5 above it
        {55, entDESC_FLOOR_PLACE, 55, false},    // the floor 55 below the box top: out of reach
        {60, entDESC_FLOOR_PLACE, 60, false},    // beyond the reach of 50
        {30, 0, 30, false},                      // no drop flag
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.height);
        entENTITY* owner = Owner({0, c.height, 0}, c.flags);
        propFLOOR_INFO* property = Property(owner);
        EXPECT_TRUE(property->Init());
        EXPECT_EQ(owner->GetFloorInfo(), property);
        EXPECT_NEAR(Pos(owner->GetInstance()).y, c.expectedY, 1e-4f);
        EXPECT_EQ(property->GetRecord().floorHit.IsValid(), c.hasFloor);
        if (c.hasFloor) {
            EXPECT_EQ(property->GetRecord().floorHit.GetInstance(), floor);
            EXPECT_EQ(property->GetRecord().floorChanged, 1);
        }
        // Out of the way of the next case.
        owner->GetInstance()->Hide();
        m_scene->RefreshInstanceGrid();
    }
}

TEST_F(PropFloorInfo, TheAlignFlagTurnsTheUpAxisToTheSlope)
{
    // A floor cube turned 30 degrees about z: its top slopes.
    objINSTANCE* floor = Place({0, 0, 0});
    floor->RotateZ(30.0f, 1);
    floor->SetPosition({-0.5f, 0, -0.5f});
    m_scene->RefreshInstanceGrid();
    const cdtRESULT slope = Below({0, 20, 0});
    m3dV normal;
    ASSERT_TRUE(slope.GetNormal(normal));
    ASSERT_GT(std::fabs(normal.x), 0.1f);
    for (bool align : {false, true}) {
        SCOPED_TRACE(align);
        entENTITY* owner = Owner({0, 10, 0}, entDESC_FLOOR_PLACE | (align ? entDESC_ALIGN_NORMAL : 0u));
        Property(owner)->Init();
        m3dV up;
        owner->GetInstance()->GetUp(up);
        const m3dV expected = align ? normal : m3dV{0, 1, 0};
        EXPECT_NEAR(up.x, expected.x, 1e-4f);
        EXPECT_NEAR(up.y, expected.y, 1e-4f);
        EXPECT_NEAR(up.z, expected.z, 1e-4f);
        owner->GetInstance()->Hide();
        m_scene->RefreshInstanceGrid();
    }
}

TEST_F(PropFloorInfo, IgnoredHitsLeaveTheFloor)
{
    objINSTANCE* floor = Place({-0.5f, 0, -0.5f});
    objINSTANCE* other = Place({5, 0, 0});
    entENTITY* owner = Owner({0, 3, 0}, 0);
    propFLOOR_INFO* property = Property(owner);
    property->Init();
    property->StoreAndUpdateFromHit(Below({0, 2.5f, 0}));
    ASSERT_EQ(property->GetRecord().floorHit.GetInstance(), floor);
    struct CASE {
        const char* what;
        void (*spoil)(objINSTANCE*);
    };
    const CASE cases[] = {
        {"a hidden object", [](objINSTANCE* i) { i->GetRootObject()->hideFlags |= 0x40u; }},
        {"a refused group", [](objINSTANCE* i) { i->SetGroups(0x0888); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const cdtRESULT hit = Below({5.5f, 2, 0.5f});
        ASSERT_EQ(hit.GetInstance(), other);
        c.spoil(other);
        property->UpdateFromHit(hit);
        EXPECT_EQ(property->GetRecord().floorHit.GetInstance(), floor);
        other->GetRootObject()->hideFlags = 0;
        other->SetGroups(1);
    }
    // The owner's own instance is no floor either.
    property->UpdateFromHit(Below({0.5f, 20, 0.5f}));
    EXPECT_EQ(property->GetRecord().floorHit.GetInstance(), floor);
    // A result without a hit keeps the floor.
    property->UpdateFromHit(cdtRESULT{});
    EXPECT_EQ(property->GetRecord().floorHit.GetInstance(), floor);
}

TEST_F(PropFloorInfo, TheRelativePositionRidesAMovingFloorAndIsWorldOnAStaticOne)
{
    objINSTANCE* platform = Place({-0.5f, 0, -0.5f});
    entENTITY* owner = Owner({0, 1, 0}, 0);
    propFLOOR_INFO* property = Property(owner);
    property->Init();
    property->StoreAndUpdateFromHit(Below({0, 0.9f, 0}));
    ASSERT_EQ(property->GetRecord().floorHit.GetInstance(), platform);
    const m3dV start = property->GetRecord().relativePos;
    EXPECT_NEAR(start.x, 0.5f, 1e-4f);
    EXPECT_NEAR(start.y, 1.0f, 1e-4f);
    // Platform and rider move together: the position in the platform's
    // frame stays.
    for (float step : {1.0f, 2.5f}) {
        platform->SetPosition({-0.5f + step, 0, -0.5f});
        owner->GetInstance()->SetPosition({step, 1, 0});
        m_scene->RefreshInstanceGrid();
        property->StoreAndUpdateFromHit(Below({step, 0.9f, 0}));
        EXPECT_NEAR(property->GetRecord().relativePos.x, start.x, 1e-4f);
        EXPECT_NEAR(property->GetRecord().relativePos.y, start.y, 1e-4f);
        EXPECT_NEAR(property->GetRecord().relativePos.z, start.z, 1e-4f);
    }
    // On a static node (flag-byte bit 0x1 or 0x4) it is the world position.
    for (uint8_t bit : {uint8_t(0x1), uint8_t(0x4)}) {
        SCOPED_TRACE(int(bit));
        platform->GetRootObject()->byte |= bit;
        property->StoreAndUpdateFromHit(Below({2.5f, 0.9f, 0}));
        EXPECT_NEAR(property->GetRecord().relativePos.x, 2.5f, 1e-4f);
        EXPECT_NEAR(property->GetRecord().relativePos.y, 1.0f, 1e-4f);
        platform->GetRootObject()->byte &= uint8_t(~bit);
    }
}

TEST_F(PropFloorInfo, MaterialsRefreshOncePerAcceptedChangeInPostUpdate)
{
    Place({-0.5f, 0, -0.5f});
    entENTITY* owner = Owner({0, 1, 0}, 0);
    propFLOOR_INFO* property = Property(owner);
    property->Init();
    property->PostUpdate();
    EXPECT_EQ(gLookups, 0);
    property->StoreAndUpdateFromHit(Below({0, 0.9f, 0}));
    EXPECT_EQ(gLookups, 0);   // not before PostUpdate
    for (int frame = 0; frame < 3; ++frame) {
        property->Update();
        property->PostUpdate();
    }
    EXPECT_EQ(gLookups, 1);
    ASSERT_EQ(property->GetRecord().materials.Count(), 1);
    EXPECT_EQ(property->GetRecord().materials[0], 7);
    EXPECT_EQ(property->GetRecord().floorChanged, 0);
    // The next accepted hit refreshes again, once.
    property->StoreAndUpdateFromHit(Below({0, 0.9f, 0}));
    property->PostUpdate();
    property->PostUpdate();
    EXPECT_EQ(gLookups, 2);
}

TEST_F(PropFloorInfo, AFloorThatEndsOrAQueryWithoutHitResetsTheRecord)
{
    Place({-0.5f, 0, -0.5f});
    entENTITY* owner = Owner({0, 1, 0}, 0);
    propFLOOR_INFO* property = Property(owner);
    property->Init();
    property->StoreAndUpdateFromHit(Below({0, 0.9f, 0}));
    property->PostUpdate();
    property->Update();
    ASSERT_TRUE(property->GetRecord().floorHit.IsValid());
    // The character left the ground: its query found nothing.
    property->StoreAndUpdateFromHit(cdtRESULT{});
    property->Update();
    EXPECT_FALSE(property->GetRecord().floorHit.IsValid());
    EXPECT_EQ(property->GetRecord().materials.Count(), 0);
    EXPECT_EQ(property->GetRecord().relativePos.y, 0.0f);
}

TEST_F(PropFloorInfo, TheOwnerForgetsThePropertyWhenItIsDeleted)
{
    entENTITY* owner = Owner({0, 1, 0}, 0);
    propFLOOR_INFO* property = Property(owner);
    property->Init();
    ASSERT_EQ(owner->GetFloorInfo(), property);
    m_properties.clear();
    delete property;
    EXPECT_EQ(owner->GetFloorInfo(), nullptr);
}

}   // namespace
