// Light zones switching named render lights per view, and light domains
// switching light zones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/env/env_light_domain.h"
#include "engine/env/env_light_zones.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_draw_desc.h"

namespace {

std::vector<std::string> gDebugLines;
void KeepDebug(const char* text) { gDebugLines.emplace_back(text ? text : ""); }

constexpr uint32_t kViews = objLIGHTF_ON | objLIGHTF_ON2;

// Five lights looked up by name and a zone manager that groups them. Requests on m_zones are
// recorded first; the lights' view bits change when ApplySwitches runs, so a test requests,
// applies and then reads Views. One camera is the default, and tests that need split-screen set
// two.
class LightZonesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(objLIGHT_MNG::Create());
        vidSetCameraCount(1);
        for (const char* name : {"a1", "a2", "b1", "c1", "loose"}) {
            objLIGHT* light = objLIGHT_MNG::Get()->CreateLight();
            light->desc->name = dsSTRING(name);
            m_lights.push_back(light);
        }
        auto* desc = new gsLIGHT_ZONES_DESC();
        desc->SetZone("A", Names({"a1", "a2"}));
        desc->SetZone("B", Names({"b1"}));
        desc->SetZone("C", Names({"c1"}));
        desc->SetZone("twice", Names({"a1", "a1"}));
        // "loose" is left out here and in the other zones, so no zone request reaches it.
        desc->SetZone(gsLIGHT_ZONE_ALL, Names({"a1", "a2", "b1", "c1"}));
        m_zones = std::make_unique<gsLIGHT_ZONES>();
        m_zones->SetClassDesc(desc);
        gDebugLines.clear();
        m_oldSink = osSetDebugOutputSink(&KeepDebug);
    }
    void TearDown() override
    {
        // The sink goes back first, so lines printed while the zones are destroyed do not reach
        // gDebugLines. The zones go before the lights they switch, and the lights before their
        // manager.
        osSetDebugOutputSink(m_oldSink);
        m_zones.reset();
        for (objLIGHT* light : m_lights)
            light->Release();
        vidSetCameraCount(0);
        objLIGHT_MNG::Destroy();
    }
    static dsVECTOR<dsSTRING> Names(std::initializer_list<const char*> names)
    {
        dsVECTOR<dsSTRING> out;
        for (const char* name : names)
            out.Push(dsSTRING(name));
        return out;
    }
    objLIGHT* Light(const char* name) const
    {
        for (objLIGHT* light : m_lights)
            if (light->desc->name == name)
                return light;
        return nullptr;
    }
    // The light's view bits: 1 on in the first view, 2 in the second.
    uint32_t Views(const char* name) const { return Light(name)->flags & kViews; }
    void AllOn()
    {
        for (objLIGHT* light : m_lights)
            light->flags |= kViews;
    }

    std::vector<objLIGHT*> m_lights;
    std::unique_ptr<gsLIGHT_ZONES> m_zones;
    osDEBUG_OUTPUT_SINK m_oldSink = nullptr;
};

TEST_F(LightZonesTest, TheLastRequestOfAFrameWins)
{
    // Both requests hit the same lights before the apply, and the later one replaces the earlier:
    // on then off ends off and leaves no current zone; the reverse order below ends on with A
    // current. Applying also empties the list of pending records.
    m_zones->EnableZone("A", true, true);
    m_zones->EnableZone("A", false, true);
    m_zones->ApplySwitches();
    EXPECT_EQ(Views("a1"), 0u);
    EXPECT_EQ(Views("a2"), 0u);
    EXPECT_TRUE(m_zones->GetCurrentZone().IsEmpty());
    EXPECT_EQ(m_zones->GetPending().GetSwitches().Count(), 0);

    m_zones->EnableZone("A", false, true);
    m_zones->EnableZone("A", true, true);
    m_zones->ApplySwitches();
    EXPECT_EQ(Views("a1"), kViews);
    EXPECT_EQ(m_zones->GetCurrentZone(), "A");
    EXPECT_EQ(Views("b1"), 0u);
}

TEST_F(LightZonesTest, ExclusiveChoosesAViewOnlyInSplitScreen)
{
    struct CASE {
        int32_t cameras;
        bool exclusive;
        uint32_t views;
    };
    // With one camera the exclusive argument makes no difference and both views are switched. With
    // two, true addresses the second view and false the first.
    const CASE cases[] = {{1, true, kViews}, {1, false, kViews}, {2, true, objLIGHTF_ON2}, {2, false, objLIGHTF_ON}};
    for (const CASE& c : cases) {
        // A request leaves the view it does not address alone, so bits left from the row before
        // would show up in this row's result.
        for (objLIGHT* light : m_lights)
            light->flags &= ~kViews;
        vidSetCameraCount(c.cameras);
        m_zones->EnableZone("B", true, c.exclusive);
        m_zones->ApplySwitches();
        EXPECT_EQ(Views("b1"), c.views) << c.cameras << " " << c.exclusive;
    }
    // Off in the second view only leaves the first as it was.
    AllOn();
    m_zones->EnableZone("B", false, true);
    m_zones->ApplySwitches();
    EXPECT_EQ(Views("b1"), objLIGHTF_ON);
    // A record keeps the last request over every view it addressed this
    // frame: off in the second, then on in the first, is on in both.
    for (objLIGHT* light : m_lights)
        light->flags &= ~kViews;
    m_zones->EnableZone("B", false, true);
    m_zones->EnableZone("B", true, false);
    // Read before ApplySwitches, which empties the list this reference points into.
    const gsLIGHT_SWITCH& record = m_zones->GetPending().GetSwitches()[0];
    EXPECT_EQ(record.views, gsLIGHT_VIEW_BOTH);
    EXPECT_EQ(record.state, gsLIGHT_VIEW_BOTH);
    m_zones->ApplySwitches();
    EXPECT_EQ(Views("b1"), kViews);
    // Views 3 with one state bit: each view set on its own.
    m_zones->EnableZone("B", true, false);
    m_zones->EnableZone("B", false, true);
    m_zones->ApplySwitches();
    // The light was on in both views. The later request is off and takes in the first view as
    // well, so neither stays on.
    EXPECT_EQ(Views("b1"), 0u);
}

TEST_F(LightZonesTest, TheZoneOnlyLockDropsZoneRequests)
{
    AllOn();
    // Turns B on and the other zones off, then locks. C is dark after the apply because of this
    // call, as the request that follows is dropped.
    m_zones->EnableZoneOnly("B");
    m_zones->EnableZone("C", false, true);
    m_zones->ApplySwitches();
    EXPECT_EQ(Views("a1"), 0u);
    EXPECT_EQ(Views("b1"), kViews);
    EXPECT_EQ(Views("c1"), 0u);
    EXPECT_TRUE(m_zones->IsZoneOnlyLocked());

    // This would light c1 if the lock had ended with the apply; it lasts until ResetZoneOnly.
    m_zones->EnableZone("C", true, true);
    m_zones->ApplySwitches();
    EXPECT_EQ(Views("c1"), 0u);
    // Single lights pass the lock.
    m_zones->EnableLight("c1", true, false);
    m_zones->ApplySwitches();
    EXPECT_EQ(Views("c1"), kViews);

    m_zones->ResetZoneOnly();
    m_zones->EnableZone("C", false, true);
    m_zones->ApplySwitches();
    EXPECT_EQ(Views("c1"), 0u);
}

TEST_F(LightZonesTest, ClearingTheSuspendBitReleasesTheLock)
{
    struct CASE {
        uint32_t clear;
        uint32_t set;
        bool locked;
    };
    // The lock goes when bit 0x10 is cleared and not set again by the same call: clear 0x10 with
    // set 0x10 keeps it, and so does clearing a different bit such as 0x1.
    const CASE cases[] = {{0x10, 0, false}, {0x10, 0x10, true}, {0, 0x10, true}, {0x1, 0, true}};
    for (const CASE& c : cases) {
        m_zones->EnableZoneOnly("B");
        m_zones->ChangeSuspendMask(c.clear, c.set);
        EXPECT_EQ(m_zones->IsZoneOnlyLocked(), c.locked) << c.clear << " " << c.set;
    }
}

TEST_F(LightZonesTest, SingleLightsAndUnknownNames)
{
    vidSetCameraCount(2);
    m_zones->EnableLight("loose", true, true);
    m_zones->EnableZone("nowhere", true, true);
    m_zones->EnableLight("no such light", true, true);
    m_zones->ApplySwitches();
    // Both views in split-screen play too; an unknown zone is no current one.
    EXPECT_EQ(Views("loose"), kViews);
    EXPECT_TRUE(m_zones->GetCurrentZone().IsEmpty());
}

TEST_F(LightZonesTest, ANameListedTwiceHasOneRecord)
{
    m_zones->EnableZone("twice", true, true);
    m_zones->EnableLight("b1", true, true);
    m_zones->EnableLight("a2", false, true);
    const dsVECTOR<gsLIGHT_SWITCH>& records = m_zones->GetPending().GetSwitches();
    // Four names are requested, a1 twice, and three records result. They stand in name order, not
    // request order: a2 was asked for last but comes before b1.
    ASSERT_EQ(records.Count(), 3);
    EXPECT_EQ(records[0].lightName, "a1");
    EXPECT_EQ(records[1].lightName, "a2");
    EXPECT_EQ(records[2].lightName, "b1");
}

TEST_F(LightZonesTest, ZoneRequestsArePrinted)
{
    m_zones->EnableZone("A", false, true);
    vidSetCameraCount(2);
    m_zones->EnableZone("A", true, true);
    m_zones->EnableZone("nowhere", true, true);
    // Lines are printed at the request, with no apply needed, and the unknown zone prints none.
    // Exclusive with one camera addresses views 3, with two cameras view 2.
    ASSERT_EQ(gDebugLines.size(), 2u);
    EXPECT_EQ(gDebugLines[0], "light zones: A off (views 3)\n");
    EXPECT_EQ(gDebugLines[1], "light zones: A on (views 2)\n");
}

TEST_F(LightZonesTest, ShadowLightsOutsideTheCurrentZone)
{
    objINSTANCE owner;
    objLIGHT* shadowed = Light("a1");
    shadowed->desc->flags |= objLIGHTD_SHADOW;
    shadowed->owner = &owner;
    objLIGHT* other = Light("c1");
    other->desc->flags |= objLIGHTD_SHADOW;
    other->owner = &owner;
    objLIGHT* plain = Light("b1");
    plain->owner = &owner;

    // No zone current: only lights without shadow map.
    EXPECT_FALSE(IsLightAllowedByZone(*shadowed));
    EXPECT_TRUE(IsLightAllowedByZone(*plain));
    m_zones->EnableZone("A", true, true);
    EXPECT_TRUE(IsLightAllowedByZone(*shadowed));
    EXPECT_TRUE(IsLightAllowedByZone(*other));
    // The light c1 is outside zone A; having a shadow map is not enough to bar it there, but this
    // flag is.
    other->flags |= objLIGHTF_NOT_IN_SPLIT;
    EXPECT_FALSE(IsLightAllowedByZone(*other));
    // A light on no node is always allowed.
    other->owner = nullptr;
    EXPECT_TRUE(IsLightAllowedByZone(*other));
    // The owner is a local of this test and is gone before TearDown releases the lights, so no
    // light may keep pointing at it.
    shadowed->owner = nullptr;
    plain->owner = nullptr;

    m_zones.reset();
    other->owner = &owner;
    EXPECT_TRUE(IsLightAllowedByZone(*other));
    other->owner = nullptr;
}

TEST(LightZonesNames, TheFarmObjectOfALight)
{
    struct CASE {
        const char* light;
        const char* object;
    };
    // The cut is at the last bar: "a|b|c" gives "a|b". Without a bar the whole name is returned,
    // and a single bar in front gives an empty one.
    const CASE cases[] = {{"crate|lamp", "crate"}, {"a|b|c", "a|b"}, {"lamp", "lamp"}, {"|x", ""}, {"", ""}};
    for (const CASE& c : cases)
        EXPECT_EQ(gsLightObjectName(c.light), c.object) << c.light;
}

// --- light domains -----------------------------------------------------------------------

class LightDomainTest : public LightZonesTest {
protected:
    void SetUp() override
    {
        LightZonesTest::SetUp();
        m_desc = new gsLIGHT_DOMAIN_DESC();
        m_domain = std::make_unique<gsLIGHT_DOMAIN>();
        m_domain->SetClassDesc(m_desc);
    }
    void TearDown() override
    {
        m_domain.reset();
        LightZonesTest::TearDown();
    }

    // Kept to change groups, lock and zones after m_domain has been given the description; the
    // domain works from the same object.
    gsLIGHT_DOMAIN_DESC* m_desc = nullptr;
    std::unique_ptr<gsLIGHT_DOMAIN> m_domain;
};

TEST_F(LightDomainTest, EffectedGroupsSwitchOffFirstThenOn)
{
    psLoaderCreate();
    const psSECTION section = psLOADER::Get()->ParseText(
        dsSTRING("EffectedGroups {\n  A = true\n  B = false\n  C = 0\n}\nisCinematicLock = true\n"), "dom", "", "mem");
    m_desc->DeclareFields(section, "dom");
    psLoaderDestroy();
    // The value decides the list: false and 0 both go to the disable list, so there are two
    // entries there.
    ASSERT_EQ(m_desc->GetEnableList().Count(), 1);
    EXPECT_EQ(m_desc->GetEnableList()[0], "A");
    ASSERT_EQ(m_desc->GetDisableList().Count(), 2);
    EXPECT_EQ(m_desc->GetDisableList()[0], "B");
    EXPECT_TRUE(m_desc->IsCinematicLock());

    // Unbound: nothing.
    m_domain->ApplyEffectedGroups(false);
    EXPECT_TRUE(gDebugLines.empty());

    AllOn();
    m_desc->SetLightZones(m_zones.get());
    // Off requests go first, so a light in both an enabled and a disabled zone ends on, the last
    // request being the one kept.
    m_domain->ApplyEffectedGroups(false);
    ASSERT_EQ(gDebugLines.size(), 3u);
    EXPECT_EQ(gDebugLines[0], "light zones: B off (views 3)\n");
    EXPECT_EQ(gDebugLines[1], "light zones: C off (views 3)\n");
    EXPECT_EQ(gDebugLines[2], "light zones: A on (views 3)\n");
    m_zones->ApplySwitches();
    EXPECT_EQ(Views("b1"), 0u);
    EXPECT_EQ(Views("a1"), kViews);
    EXPECT_EQ(m_zones->GetCurrentZone(), "A");
}

TEST_F(LightDomainTest, TheZoneOnlyLockStopsTheDomain)
{
    m_desc->AddGroup("A", true);
    m_desc->SetLightZones(m_zones.get());
    m_zones->EnableZoneOnly("B");
    // Drops whatever taking the lock printed, so that a line found below could come from the
    // domain alone.
    gDebugLines.clear();
    m_domain->ApplyEffectedGroups(false);
    EXPECT_TRUE(gDebugLines.empty());
}

TEST_F(LightDomainTest, TheCinematicLockReleasesTheZoneOnlyLock)
{
    struct CASE {
        bool cinematic;
        uint32_t clear;
        uint32_t set;
        bool locked;
    };
    // The rows fit one rule: bits set again drop out of the cleared ones, and what is left must be
    // exactly 0x10. So 0x12 cleared keeps the lock, while 0x12 cleared with 0x2 set leaves 0x10
    // and releases it. Without the cinematic lock, clearing 0x10 releases nothing.
    const CASE cases[] = {{true, 0x10, 0, false},
                          {false, 0x10, 0, true},
                          {true, 0x10 | 0x2, 0, true},
                          {true, 0x10 | 0x2, 0x2, false},
                          {true, 0, 0x10, true}};
    m_desc->SetLightZones(m_zones.get());
    for (const CASE& c : cases) {
        m_desc->SetCinematicLock(c.cinematic);
        m_zones->EnableZoneOnly("B");
        m_domain->ChangeSuspendMask(c.clear, c.set);
        EXPECT_EQ(m_zones->IsZoneOnlyLocked(), c.locked) << c.cinematic << " " << c.clear << " " << c.set;
    }
}

}   // namespace
