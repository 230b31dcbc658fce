// The navigation aid manager: the aids the level's "navaid" objects give
// it, activation by name with its script object and marker, the user
// events and the inside flag, the level's end, the start-up, and the
// player's watch reaching the events through the hooks the start-up installs.
#include "engine/world/ws_navaid_mng.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/obj/obj_scene.h"
#include "engine/player/plr_navaid_notify.h"
#include "engine/player/plr_ui_observer.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Records the users the events saw in the aid's own variable.
const char* const kTrail = "var users : string\n"
                           "override OnEnter(*)\n  users := users + \"+\" + nameUser\nend\n"
                           "override OnLeave(*)\n  users := users + \"-\" + nameUser\nend\n"
                           "override OnForceStopCamera(*)\n  users := users + \"!\" + nameUser\nend\n";

class WsNavAidMng : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        plrRegisterObservableKinds();
        plrSetUiObserver(&m_observer);
        ASSERT_TRUE(wsNavAidInit(nullptr, nullptr));
        m_manager = wsGetNavAidMng();
        ASSERT_NE(m_manager, nullptr);
    }
    void TearDown() override
    {
        wsReleaseNavAidMng();
        plrSetUiObserver(nullptr);
        EntityTest::TearDown();
    }
    // A placed "navaid" object handed to the loader's handler.
    void Load(const char* name, const char* script)
    {
        objINSTANCE* instance = NewInstance(name);
        if (script) {
            psSECTION params = psLOADER::Get()->ParseText(dsSTRING("placed = 1\n"), "aid", "", "mem");
            ASSERT_TRUE(params.SetValue("ssl_script", dsDATA::FromString(dsSTRING(script))));
            instance->SetParams(params);
        }
        gsCLASS_HANDLER* handler = gsCLASS_HANDLER_REGISTRY::Find(wsNAVAID_OBJECT_TYPE);
        ASSERT_NE(handler, nullptr);
        EXPECT_TRUE(handler->TakeInstance(instance));
    }
    std::string Var(const char* name) const
    {
        dsDATA value;
        if (!m_manager->GetActiveObject().GetVarByName(dsSTRID(name), value).IsOk())
            return "<none>";
        return value.AsString().CStr();
    }
    void EndLevel() { iaMANAGER::Get().NotifyListeners(iaMSG_LEVEL_ENDED, 0, nullptr); }

    plrUI_OBSERVER m_observer;
    wsNAVAID_MNG* m_manager = nullptr;
};

TEST_F(WsNavAidMng, StartUpMakesOneManagerEntityAndTheHandler)
{
    EXPECT_EQ(std::string(m_manager->GetName().CStr()), "navaid_mng");
    EXPECT_NE(brand->FindDesc(wsNAVAID_MNG_CLASS), nullptr);
    ASSERT_TRUE(wsNavAidInit(nullptr, nullptr));
    EXPECT_EQ(wsGetNavAidMng(), m_manager) << "made once";
    EXPECT_TRUE(m_manager->IsKeptOnReload());
    const sslOBJ_REF object = sys->FindObject("navaid_mng");
    ASSERT_FALSE(object.IsNull());
    EXPECT_GE(object.GetClass().FindMember(dsSTRID("SetWP_")), 0);
    EXPECT_GE(object.GetClass().FindMember(dsSTRID("OnForceStopCamera")), 0);
}

TEST_F(WsNavAidMng, AnAidGetsItsObjectAndAMarkerOnlyWithItsInstance)
{
    Load("wp_crate", "var mine : int");
    m_manager->AddAid(dsSTRING("wp_far"), dsSTRING());   // no instance of that name
    ASSERT_EQ(m_manager->GetAids().Count(), 2);
    EXPECT_EQ(std::string(m_manager->GetAids()[0].script.CStr()), "var mine : int");

    m_manager->SetWP("wp_crate");
    EXPECT_EQ(std::string(m_manager->GetWP().CStr()), "wp_crate");
    EXPECT_FALSE(sys->FindObject("wp_crate").IsNull());
    EXPECT_GE(m_manager->GetActiveObject().GetClass().FindMember(dsSTRID("mine")), 0);
    ASSERT_EQ(m_observer.GetObservableCount(), 1);
    EXPECT_EQ(std::string(m_observer.GetObservable(0)->GetKindName()), "NavObjIndicator");

    // The next aid replaces it: the marker and the object go.
    m_manager->SetWP("wp_far");
    EXPECT_EQ(std::string(m_manager->GetWP().CStr()), "wp_far");
    EXPECT_TRUE(sys->FindObject("wp_crate").IsNull());
    EXPECT_FALSE(m_manager->GetActiveObject().IsNull());
    EXPECT_EQ(m_observer.GetObservableCount(), 0) << "no instance, no marker";
}

TEST_F(WsNavAidMng, AnEmptyScriptStillGetsAnObjectOfTheManagersClass)
{
    Load("wp_plain", "");
    m_manager->SetWP("wp_plain");
    ASSERT_FALSE(m_manager->GetActiveObject().IsNull());
    EXPECT_GE(m_manager->GetActiveObject().GetClass().FindMember(dsSTRID("OnEnter")), 0);
    EXPECT_EQ(Var("users"), "<none>");
}

TEST_F(WsNavAidMng, AnUnknownNameLeavesNoAidActive)
{
    Load("wp_crate", kTrail);
    m_manager->SetWP("wp_crate");
    ASSERT_EQ(m_observer.GetObservableCount(), 1);
    for (const char* name : {"wp_none", "WP_CRATE", ""}) {
        m_manager->SetWP("wp_crate");
        m_manager->SetWP(name);
        EXPECT_TRUE(m_manager->GetActiveObject().IsNull()) << name;
        EXPECT_EQ(std::string(m_manager->GetWP().CStr()), "") << name;
        EXPECT_EQ(m_observer.GetObservableCount(), 0) << name;
    }
}

TEST_F(WsNavAidMng, TwoAidsOfOneNameActivateTheFirstLoaded)
{
    Load("wp_twin", "var which : string = \"first\"");
    Load("wp_twin", "var which : string = \"second\"");
    m_manager->SetWP("wp_twin");
    EXPECT_EQ(Var("which"), "first");
}

TEST_F(WsNavAidMng, TheEventsReachTheActiveAidAndTheInsideFlagOutlivesIt)
{
    // Without an aid only the flag changes.
    m_manager->UserEnter("hero");
    EXPECT_TRUE(m_manager->IsInside());
    m_manager->UserLeave("hero");
    EXPECT_FALSE(m_manager->IsInside());

    Load("wp_a", kTrail);
    Load("wp_b", kTrail);
    m_manager->SetWP("wp_a");
    m_manager->UserEnter("hero");
    m_manager->ForceStopCamera("hero");
    EXPECT_EQ(Var("users"), "+hero!hero");
    // A new aid while the user is inside hears of it with the empty name.
    m_manager->SetWP("wp_b");
    EXPECT_EQ(Var("users"), "+");
    m_manager->UserLeave("hero");
    EXPECT_EQ(Var("users"), "+-hero");
    m_manager->SetWP("wp_a");
    EXPECT_EQ(Var("users"), "") << "outside now: no event";
}

TEST_F(WsNavAidMng, TheScriptFunctionsDriveTheManager)
{
    Load("wp_crate", "");
    const sslOBJ_REF object = sys->FindObject("navaid_mng");
    dsDATA name = dsDATA::FromString(dsSTRING("wp_crate"));
    dsDATA result;
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("SetWP_"), &name, 1, &result).IsOk());
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("GetWP"), nullptr, 0, &result).IsOk());
    EXPECT_EQ(std::string(result.AsString().CStr()), "wp_crate");
    // The aid's own object reaches the manager too.
    const sslOBJ_REF aid = m_manager->GetActiveObject();
    ASSERT_TRUE(aid.CallFuncByName(dsSTRID("GetWP"), nullptr, 0, &result).IsOk());
    EXPECT_EQ(std::string(result.AsString().CStr()), "wp_crate");
}

TEST_F(WsNavAidMng, AfterTheLevelEndsNothingIsFound)
{
    Load("wp_crate", "");
    m_manager->SetWP("wp_crate");
    ASSERT_EQ(m_observer.GetObservableCount(), 1);
    EndLevel();
    EXPECT_TRUE(m_manager->GetActiveObject().IsNull());
    EXPECT_EQ(m_observer.GetObservableCount(), 0);
    EXPECT_EQ(m_manager->GetAids().Count(), 0);
    m_manager->SetWP("wp_crate");
    EXPECT_TRUE(m_manager->GetActiveObject().IsNull());
    // The next level's aids are found again.
    Load("wp_crate", "");
    m_manager->SetWP("wp_crate");
    EXPECT_FALSE(m_manager->GetActiveObject().IsNull());
}

// The player's watch, stepped with a player's position, tells the manager
// through the hooks: the active aid's instance and wsNAVAID_REACH make the
// area; the hooks go with the manager.
TEST_F(WsNavAidMng, ThePlayersWatchEntersAndLeavesTheActiveAidsArea)
{
    Load("wp_a", kTrail);
    Load("wp_b", kTrail);
    m_manager->AddAid(dsSTRING("wp_gone"), dsSTRING());   // no instance
    m3dV far{10.0f, 0.0f, 0.0f};
    ASSERT_NE(objGetScene(), nullptr);
    objGetScene()->FindInstance("wp_b")->SetPosition(far);
    plrNAVAID_WATCH watch;
    const m3dV nearA{0.0f, wsNAVAID_REACH - 0.1f, 0.0f};

    watch.Step("hero", nearA);
    EXPECT_FALSE(watch.IsInside()) << "no aid active";
    m_manager->SetWP("wp_a");
    watch.Step("hero", nearA);
    watch.Step("hero", nearA);
    EXPECT_EQ(Var("users"), "+hero") << "one entry while it stays";
    EXPECT_TRUE(m_manager->IsInside());
    watch.Step("hero", m3dV{0.0f, wsNAVAID_REACH + 0.1f, 0.0f});
    EXPECT_EQ(Var("users"), "+hero-hero");
    EXPECT_FALSE(m_manager->IsInside());

    // The active aid moves on: its area is the new aid's instance.
    watch.Step("hero", nearA);
    m_manager->SetWP("wp_b");
    watch.Step("hero", nearA);
    EXPECT_EQ(Var("users"), "+-hero") << "entered with the empty name, then left";
    watch.Step("hero", far);
    EXPECT_EQ(Var("users"), "+-hero+hero");
    // An aid without an instance has no area.
    m_manager->SetWP("wp_gone");
    watch.Step("hero", far);
    EXPECT_FALSE(watch.IsInside());
    EXPECT_FALSE(m_manager->IsInside());

    wsReleaseNavAidMng();
    EXPECT_EQ(plrGetNavaidNotice(), nullptr);
    EXPECT_EQ(plrGetNavaidArea(), nullptr);
    m3dV centre;
    float reach = 0.0f;
    EXPECT_FALSE(wsNavAidArea(centre, reach));
}

}   // namespace
