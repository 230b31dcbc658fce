// The contacts of a character's move: the weapon point kept out of walls
// (and never checked with "wpnPointDistMin" 0), the glass it breaks through
// "dsp_melee", and the floor crash check on a tilted physics body.
#include <gtest/gtest.h>

#include <memory>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/damage/dsp_desc.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_op_registry.h"
#include "engine/physactor/cdt_char.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using phystest::AllFilter;

class WEAPON_OWNER : public cdtCHAR_OWNER {
public:
    uint32_t GetCollisionMode() const override { return cdtCHAR_MODE_SPHERE; }
    const cdtCHAR_PARAMS& GetCdtParams() const override { return params; }
    bool KeepsBodiesOut() const override { return false; }
    cdtFILTER* GetCdtFilter(int32_t slot) const override { return const_cast<cdtFILTER*>(&filters[slot]); }

    cdtCHAR_PARAMS params;
    cdtFILTER filters[cdtCHAR_FILTER_COUNT] = {AllFilter(0), AllFilter(0), AllFilter(0), AllFilter(0)};
};

// A part whose weapon point keeps it out of walls.
class WEAPON_PART : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool TestsWeaponPoint() const override { return true; }
};

// Counts the attacks it is handed and keeps the last.
int* gGlassCount = nullptr;
dspPARAMS* gGlassLast = nullptr;

class COUNTING_DISPATCHER : public dspDESC {
public:
    void ApplyDamage(dspPARAMS& params) override
    {
        ++*gGlassCount;
        *gGlassLast = params;
    }
};

class CdtCharContactsTest : public phystest::CurrentSceneFixture {
protected:
    void TearDown() override
    {
        dspDestroyDispatcherRegistry();
        if (m_glass)
            m_glass->SetInstance(nullptr);
        delete m_glass;
        CurrentSceneFixture::TearDown();
    }

    // A move of a part standing at the origin (centre 0.7 up) with its
    // weapon point at `weapon`.
    const cdtMOVE_RESULT& Move(cdtCHAR& part, const m3dV& weapon, float distMin)
    {
        m_owner.params.wpnPointDistMin = distMin;
        part.Place(m3dV{0, 0.7f, 0}, false);
        cdtMOVE_REQUEST request;
        request.params = m_owner.params;
        request.centre = m3dV{0, 0.7f, 0};
        request.weaponPoint = weapon;
        request.weaponName = dsSTRID("pistol");
        request.dt = 0.05f;
        EXPECT_TRUE(part.MoveNow(request));
        return part.GetResult();
    }

    // A cube at x 0.8 .. 1.8 (its face toward the character at x = 0.8),
    // types `types`; with `glass` its entity is of class "glass".
    objINSTANCE* Wall(uint64_t types, bool glass)
    {
        objINSTANCE* wall = Place(CubeTemplate({{0, 0, 0}}), m3dV{0.8f, 0.5f, -0.5f});
        wall->GetRootObject()->flags64[0] = types;
        wall->GetTemplateRef()->root->flags64[0] = types;
        if (glass) {
            m_glass = new entENTITY();
            m_glass->SetInstance(wall);
            m_glass->SetCreatedClassName(dsSTRING("glass"));
        }
        return wall;
    }

    WEAPON_OWNER m_owner;
    entENTITY* m_glass = nullptr;
};

TEST_F(CdtCharContactsTest, TheWeaponPointKeepsTheCharacterOutOfAWallUnlessItsLeastDistanceIsZero)
{
    Wall(0x1, false);
    WEAPON_PART part(m_owner);
    const m3dV weapon{0.9f, 1.0f, 0};   // 0.1 into the wall
    const cdtMOVE_RESULT& none = Move(part, weapon, 0.0f);
    EXPECT_FALSE(none.weaponHit.IsHit());
    EXPECT_NEAR(none.displacement.x, 0.0f, 1e-6f);

    const cdtMOVE_RESULT& kept = Move(part, weapon, 0.1f);
    ASSERT_TRUE(kept.weaponHit.IsHit());
    // Out along the wall's normal, at most 1.5 x dt this step.
    EXPECT_NEAR(kept.displacement.x, -1.5f * 0.05f, 1e-4f);
    EXPECT_NEAR(kept.contactNormal.x, 1.0f, 1e-4f);
    const m3dV up{0, 1, 0};
    EXPECT_FALSE(part.DirectionAllowed(m3dV{1, 0, 0}, up));
    EXPECT_TRUE(part.DirectionAllowed(m3dV{-1, 0, 0}, up));

    // A plain part asks for no weapon-point check.
    cdtCHAR plain(m_owner);
    EXPECT_FALSE(Move(plain, weapon, 0.1f).weaponHit.IsHit());
}

TEST_F(CdtCharContactsTest, GlassIsBrokenOncePerMoveUnlessItBlocksWalking)
{
    int count = 0;
    dspPARAMS last;
    WEAPON_PART part(m_owner);
    const m3dV weapon{0.9f, 1.0f, 0};
    // Without the dispatcher: nothing, and no fault.
    objINSTANCE* glass = Wall(0x20, true);
    Move(part, weapon, 0.1f);
    gGlassCount = &count;
    gGlassLast = &last;
    ASSERT_NE(RegisterClass<COUNTING_DISPATCHER>(cdtCHAR_GLASS_DISPATCHER, "dsp_base", dspCreateDispatcherRegistry()),
              nullptr);
    Move(part, weapon, 0.1f);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(last.GetInstance(), glass);
    EXPECT_NEAR(last.origin.x, 0.8f - 0.01f, 1e-4f);   // just out of the face
    EXPECT_NEAR(last.direction.Length(), 1.0f, 1e-4f);
    Move(part, weapon, 0.1f);
    EXPECT_EQ(count, 2);
    // Glass that blocks walking is not broken by the weapon point.
    glass->GetRootObject()->flags64[0] = 0x21;
    glass->GetTemplateRef()->root->flags64[0] = 0x21;
    Move(part, weapon, 0.1f);
    EXPECT_EQ(count, 2);
    // Nor is dead glass.
    glass->GetRootObject()->flags64[0] = 0x20;
    glass->GetTemplateRef()->root->flags64[0] = 0x20;
    m_glass->SetFlags(iaFLAG_DEAD);
    Move(part, weapon, 0.1f);
    EXPECT_EQ(count, 2);
}

TEST_F(CdtCharContactsTest, ATooSteepPhysicsBodyCrashesTheFloorOnceAndAGentleOneClears)
{
    objINSTANCE* box = Place(CubeTemplate({{0, 0, 0}}), m3dV{0, 0, 0});
    physBODY_SET* set = new physBODY_SET();
    set->Add(new physBODY(box));
    set->At(0)->SetFlags(cdtBODY_CRASH_FLOOR);
    physAttachBodySet(box, set);
    const m3dV down{0, -1, 0};
    auto topHit = [&](float tiltDeg) {
        m3dMATR tilt;
        tilt.SetRotationZDeg(tiltDeg);
        box->SetMatrix(tilt);
        box->Update(objDIRTY_MATRIX | objDIRTY_TREE);
        cdtRESULT hit;
        hit.Set(box, 0, 0.1f, m3dV{0.5f, 1.0f, 0.5f}, 6, cdtHIT | cdtKIND_FACE);   // a face of the top
        return hit;
    };
    const uint32_t both = cdtCHAR::FLOOR_CRASH | cdtCHAR::FLOOR_CRASH_BEGAN;
    uint32_t flags = cdtCheckFloorCrash(0x1, topHit(31.0f), down);
    EXPECT_EQ(flags, 0x1 | both);
    flags = cdtCheckFloorCrash(flags, topHit(31.0f), down);
    EXPECT_EQ(flags, 0x1 | cdtCHAR::FLOOR_CRASH);
    EXPECT_EQ(cdtCheckFloorCrash(flags, topHit(29.0f), down), 0x1u);
    // Not flagged, or no instance hit: cleared.
    set->At(0)->SetFlags(0);
    EXPECT_EQ(cdtCheckFloorCrash(0x1 | both, topHit(31.0f), down), 0x1u);
    cdtRESULT level;
    level.Set(nullptr, 0, 0.1f, m3dV{0, 0, 0}, 0, cdtHIT | cdtKIND_FACE);
    EXPECT_EQ(cdtCheckFloorCrash(0x1 | both, level, down), 0x1u);
    physAttachBodySet(box, nullptr);
}

// Stands on the floor only: no sphere, so the platform's sides do not
// matter.
class FLOOR_OWNER : public WEAPON_OWNER {
public:
    uint32_t GetCollisionMode() const override { return cdtCHAR_MODE_FLOOR; }
};

TEST_F(CdtCharContactsTest, TheCharactersWeightPressesOnTheBodyItStandsOnUnlessItIsZero)
{
    objINSTANCE* platform = Place(CubeTemplate({{0, 0, 0}}), m3dV{0, 0, 0});
    physBODY_SET* set = new physBODY_SET();
    set->Add(new physBODY(platform));
    physAttachBodySet(platform, set);
    physOP_REGISTRY& operations = m_system.GetOperations();
    auto steps = [&] { return operations.CountSteps(false) + operations.CountSteps(true); };
    for (float weight : {0.0f, 80.0f}) {
        SCOPED_TRACE(weight);
        FLOOR_OWNER owner;
        owner.params.charPhysWeight = weight;
        cdtCHAR part(owner);
        part.Place(m3dV{0.5f, 1.7f, 0.5f}, false);
        cdtMOVE_REQUEST request;
        request.params = owner.params;
        request.position = m3dV{0.5f, 1.0f, 0.5f};
        request.centre = part.GetPosition();
        request.dt = 0.05f;
        ASSERT_TRUE(part.MoveNow(request));   // the support is found
        ASSERT_EQ(part.GetSupport().GetInstance(), platform);
        const int32_t before = steps();
        request.displacement = {0.01f, 0, 0};
        ASSERT_TRUE(part.MoveNow(request));
        EXPECT_EQ(steps() - before, weight != 0.0f ? 1 : 0);
    }
    operations.ClearAll();
    physAttachBodySet(platform, nullptr);
}

}   // namespace
