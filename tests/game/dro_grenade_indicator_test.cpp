// The grenade indicator: the list from the grenades' announcements (the
// last moved into a gap, told by "ReIndex"), the danger radius against the
// camera's distance, a local player's own throw hidden for its first
// second, the view coordinates, and only the cameras of local players.
#include "game/player/dro_grenade_indicator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/prop_expl.h"
#include "engine/ds/ds_event.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/world/ws_pjl_phys.h"
#include "tests/actor/ent_entity_test_support.h"

namespace grenade_indicator_test {

// One event as the tests read it back. An index key the event did not carry reads as -1, but a
// missing x or y reads as 0, so a centred grenade and an absent coordinate look the same here.
struct HEARD {
    std::string event;
    int index = -1;
    int oldIndex = -1;
    int newIndex = -1;
    int player = -1;
    float x = 0.0f;
    float y = 0.0f;
    bool behind = false;
    float distance = 0.0f;
};

// One handler for all five events: each is flattened on arrival and copied, so nothing here points
// into the event after HandleEvent returns. The vector keeps the order of arrival, which the
// removal test depends on.
class RECORDER final : public dsEVENT_HANDLER {
public:
    void HandleEvent(const dsEVENT* event) override
    {
        HEARD heard;
        heard.event = dsEVENT_MGR::GetEventName(event->eventIndex).GetStr();
        const auto number = [&](const char* key, float fallback) {
            const dsDATA* value = event->FindParam(dsSTRID(key));
            return value ? value->AsFloat() : fallback;
        };
        heard.index = int(number("index", -1.0f));
        heard.oldIndex = int(number("oldIndex", -1.0f));
        heard.newIndex = int(number("newIndex", -1.0f));
        heard.player = int(number("player_id", -1.0f));
        heard.x = number("x", 0.0f);
        heard.y = number("y", 0.0f);
        const dsDATA* behind = event->FindParam(dsSTRID("behind"));
        heard.behind = behind && behind->AsBool();
        heard.distance = number("distance", -1.0f);
        heard_.push_back(heard);
    }
    std::vector<HEARD> heard_;
};

constexpr const char* kEvents[] = {"asGrenadeIndicatorCreate", "asGrenadeIndicatorDestroy", "asGrenadeIndicatorReIndex",
                                   "asGrenadeIndicatorUpdate", "asGrenadeIndicatorHide"};

class droGrenadeIndicator : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The event manager may already exist. Then this thread is only attached, and TearDown
        // must not destroy what this fixture did not create.
        m_ownEvents = !dsEVENT_MGR::IsCreated();
        ASSERT_TRUE(m_ownEvents ? dsEVENT_MGR::Create() : dsEVENT_MGR::AttachThread());
        // The recorder listens before the indicator is started, so even its first event is caught.
        // It is a member of the fixture, and TearDown has to unsubscribe it by the same names
        // before it goes.
        for (const char* name : kEvents)
            ASSERT_TRUE(dsEVENT_MGR::Subscribe(dsEVENT_MGR::RegisterEventByText(name), &m_recorder, 0));
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(explosiveRegister());
        ASSERT_TRUE(wsRegisterPjlPhys());
        // Two damage spheres of different size, the larger one second: an indicator that took the
        // first entry would report 2 instead of 5, and the distance limit tested below would be 4
        // instead of 10.
        const std::string boom = "properties {\n boom { type = \"explosive\"\n"
                                 "  damage = [{ dispatcher = \"dmg_sphere\"; radius = 2 }, { dispatcher = "
                                 "\"dmg_sphere\"; radius = 5 }] }\n}\n";
        Derive("t_live", "entity", boom);
        Derive("t_thrown", "pjl_phys", "maxLifeTime = 100\n" + boom);
        Derive("t_dud", "entity", "");
        apSetState(APP_LEVEL_RUNNING);
        m_indicator = new droGRENADE_INDICATOR_MGR();
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_indicator, 0));
        ASSERT_TRUE(m_indicator->Subscribe());
        m_player = StartEntity("t_dud", "player");
        // One unit behind the camera, which Aim puts at the origin. The gap separates two
        // measures: a grenade at z = 9.9 is 9.9 from the camera, which decides whether it is
        // shown, and 10.9 from the character, which is the distance reported.
        m_player->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, -1.0f});
        gsGetPlayerList().AddEntity(m_player, m_player->GetSslObj(), true);
        gsClearCameras();
        ASSERT_EQ(gsAddCamera(), 0);
        Aim(0, m3dV{0.0f, 0.0f, 0.0f});
    }
    void TearDown() override
    {
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        for (const char* name : kEvents)
            dsEVENT_MGR::Unsubscribe(dsEVENT_MGR::RegisterEventByText(name), &m_recorder, 0);
        gsGetPlayerList().Clear();
        gsClearCameras();
        // The frame time is global: without this the 0.9 seconds of the throw test would carry
        // over into the next one.
        gsFRAME_STATE::SetFrameTime(0.0f);
        apClearState(APP_LEVEL_RUNNING);
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    // Camera i at the point, looking along +z with 90 degrees each way.
    static void Aim(int index, const m3dV& at)
    {
        m3dCAMERA* camera = gsGetCamera(index);
        // At 90 degrees the half width of the view equals the depth, so a view coordinate is
        // simply the offset divided by the depth, and the edges lie at -1 and 1.
        camera->SetFovXYDeg(90.0f, 90.0f);
        camera->SetPosition(at.x, at.y, at.z);
        camera->SetDirection(m3dV{0.0f, 0.0f, 1.0f});
    }
    static void Announce(const char* event, entENTITY* grenade)
    {
        // The grenade travels as a script object reference under "obj". The tests check the list
        // right after this call, so they count on the handlers having run before FireEvent
        // returns.
        dsVECTOR_PARAM_LIST params;
        dsDATA object;
        dsDataFromObjectRef(object, grenade->GetSslObj());
        params.Add(dsSTRID("obj"), object);
        dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(event), &params);
    }
    entENTITY* Grenade(const char* name, const m3dV& at)
    {
        entENTITY* grenade = StartEntity("t_live", name);
        grenade->GetInstance()->SetPosition(at);
        Announce("OnGrenadeInit", grenade);
        return grenade;
    }
    std::vector<HEARD> Heard(const char* event) const
    {
        std::vector<HEARD> found;
        for (const HEARD& h : m_recorder.heard_)
            if (h.event == event)
                found.push_back(h);
        return found;
    }

    RECORDER m_recorder;
    droGRENADE_INDICATOR_MGR* m_indicator = nullptr;
    entENTITY* m_player = nullptr;
    bool m_ownEvents = false;
};

TEST_F(droGrenadeIndicator, RemovingMovesTheLastIntoTheGapAndTheLastAloneIsDestroyed)
{
    entENTITY* a = Grenade("a", m3dV{0.0f, 0.0f, 3.0f});
    entENTITY* b = Grenade("b", m3dV{1.0f, 0.0f, 3.0f});
    entENTITY* c = Grenade("c", m3dV{2.0f, 0.0f, 3.0f});
    // Without an explosive nothing is kept.
    Announce("OnGrenadeInit", StartEntity("t_dud", "dud"));
    ASSERT_EQ(m_indicator->Count(), 3);
    const std::vector<HEARD> created = Heard("asGrenadeIndicatorCreate");
    ASSERT_EQ(created.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(created[size_t(i)].index, i);
    EXPECT_NEAR(m_indicator->At(0).radius, 5.0f, 1e-5f) << "the largest of its damage entries";

    m_recorder.heard_.clear();
    // Entry 0 of three goes: the destroy for 0 comes first, then the last entry moves from 2 to 0.
    // A listener that took the two in the other order would drop the marker of c, which by then
    // carries index 0.
    Announce("OnGrenadeTerm", a);
    ASSERT_EQ(m_recorder.heard_.size(), 2u);
    EXPECT_EQ(m_recorder.heard_[0].event, "asGrenadeIndicatorDestroy");
    EXPECT_EQ(m_recorder.heard_[0].index, 0);
    EXPECT_EQ(m_recorder.heard_[1].event, "asGrenadeIndicatorReIndex");
    EXPECT_EQ(m_recorder.heard_[1].oldIndex, 2);
    EXPECT_EQ(m_recorder.heard_[1].newIndex, 0);
    ASSERT_EQ(m_indicator->Count(), 2);
    EXPECT_EQ(m_indicator->At(0).grenade, c);

    m_recorder.heard_.clear();
    // b still sits at 1, and with two entries left that is the last place. No gap opens, so there
    // is a destroy and no "ReIndex".
    Announce("OnGrenadeTerm", b);
    ASSERT_EQ(m_recorder.heard_.size(), 1u);
    EXPECT_EQ(m_recorder.heard_[0].event, "asGrenadeIndicatorDestroy");
    EXPECT_EQ(m_recorder.heard_[0].index, 1);
    // Twice, or never announced: nothing.
    m_recorder.heard_.clear();
    Announce("OnGrenadeTerm", b);
    EXPECT_TRUE(m_recorder.heard_.empty());
}

TEST_F(droGrenadeIndicator, AGrenadeIsShownWithinTwiceItsRadiusOfTheCamera)
{
    entENTITY* grenade = Grenade("near", m3dV{0.0f, 0.0f, 9.9f});
    // The limit is twice the radius, 2 * 5 = 10, and exclusive: 9.9 is shown and exactly 10 is
    // hidden. For "left and below" the depth is 4, so x = -2 / 4 = -0.5 and y = 1 / 4 = 0.25, with
    // y growing downwards. Behind the camera the depth is -2 and x = -1 / -2 = 0.5, so only the
    // flag tells that point from one in front.
    const struct {
        const char* what;
        m3dV at;
        bool shown;
        float x, y;
        bool behind;
    } cases[] = {
        {"9.9 ahead", m3dV{0.0f, 0.0f, 9.9f}, true, 0.0f, 0.0f, false},
        {"10 ahead", m3dV{0.0f, 0.0f, 10.0f}, false, 0.0f, 0.0f, false},
        // Looking along +z the view's right is -x.
        {"left and below", m3dV{2.0f, -1.0f, 4.0f}, true, -0.5f, 0.25f, false},
        {"behind", m3dV{1.0f, 0.0f, -2.0f}, true, 0.5f, 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        grenade->GetInstance()->SetPosition(c.at);
        m_recorder.heard_.clear();
        m_indicator->Update();
        ASSERT_EQ(m_recorder.heard_.size(), 1u);
        const HEARD& h = m_recorder.heard_[0];
        EXPECT_EQ(h.player, 0);
        EXPECT_EQ(h.index, 0);
        if (!c.shown) {
            EXPECT_EQ(h.event, "asGrenadeIndicatorHide");
            continue;
        }
        EXPECT_EQ(h.event, "asGrenadeIndicatorUpdate");
        EXPECT_NEAR(h.x, c.x, 1e-4f);
        EXPECT_NEAR(h.y, c.y, 1e-4f);
        EXPECT_EQ(h.behind, c.behind);
        EXPECT_NEAR(h.distance, (c.at - m3dV{0.0f, 0.0f, -1.0f}).Length(), 1e-4f) << "from the character";
    }
}

TEST_F(droGrenadeIndicator, ALocalThrowIsHiddenForASecondAndOnlyLocalPlayersCamerasCount)
{
    dspTHROW_LAUNCH launch;
    launch.shooter = m_player;
    // Made and started in two steps, because the launch data has to reach StartObject as its
    // parameter. The shooter in it is what marks the throw as the local player's own.
    auto* thrown = dynamic_cast<wsPJL_PHYS*>(Make("t_thrown", "thrown"));
    ASSERT_NE(thrown, nullptr);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(thrown, reinterpret_cast<intptr_t>(&launch)));
    thrown->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 2.0f});
    Announce("OnGrenadeInit", thrown);
    // A second camera without a second local player.
    ASSERT_EQ(gsAddCamera(), 1);
    // Same place and direction as camera 0, so the grenade would be in its range too. A single
    // event per update therefore proves that the camera without a player was skipped.
    Aim(1, m3dV{0.0f, 0.0f, 0.0f});

    m_recorder.heard_.clear();
    m_indicator->Update();
    ASSERT_EQ(m_recorder.heard_.size(), 1u) << "camera 0 only";
    EXPECT_EQ(m_recorder.heard_[0].event, "asGrenadeIndicatorHide");
    // Stays set for both steps below: 0.9 and 1.8 seconds after the throw fall on either side of
    // the one-second limit.
    gsFRAME_STATE::SetFrameTime(0.9f);
    thrown->Update();
    m_recorder.heard_.clear();
    m_indicator->Update();
    ASSERT_EQ(m_recorder.heard_.size(), 1u);
    EXPECT_EQ(m_recorder.heard_[0].event, "asGrenadeIndicatorHide") << "0.9 s on";
    thrown->Update();
    m_recorder.heard_.clear();
    m_indicator->Update();
    ASSERT_EQ(m_recorder.heard_.size(), 1u);
    EXPECT_EQ(m_recorder.heard_[0].event, "asGrenadeIndicatorUpdate") << "1.8 s on";
}

}   // namespace grenade_indicator_test
