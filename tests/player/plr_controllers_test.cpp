// The player controllers: their registration in order under "ctrl_plain";
// "plr_ctrl_common" publishes the player's cameras in its use processor,
// marks the player's instance and binds the pain
// handlers (the cover scaling only outside multiplayer) until it detaches;
// a hit in cover is scaled by the player's cover user;
// "plr_ctrl_listener" moves the listener of the player's index.
#include <gtest/gtest.h>

#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/cover/ho_user.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/gs_camera_list.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_controllers.h"
#include "engine/player/plr_ctrl_keys.h"
#include "engine/player/plr_fireable.h"
#include "engine/player/plr_pain_effects.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_player_effects.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class PlrControllers : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(useRegisterActionBase());
        plrRegisterControllers();
        gsGetPlayerList().Clear();
        sndResetPlayerEffects();
        SetMp(false);
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        m_controllers.clear();
        ctrlUnregisterDescriptions();
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }
    static void SetMp(bool on)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsMP", false), dsDATA::FromBool(on));
    }
    entENTITY* Player(const char* name)
    {
        entENTITY* owner = StartEntity("entity", name);
        EXPECT_NE(owner, nullptr);
        auto* fsm = new propFSM();
        fsm->SetDesc(m_fsmDesc.Get());
        owner->GetContainer()->AppendPlain(fsm);
        fsm->Attach(owner, propCREATE_CONTEXT());
        return owner;
    }
    ctrlBASE* Controller(const char* cls, entENTITY* owner)
    {
        ctrlBASE* controller = ctrlCreateController(cls);
        EXPECT_NE(controller, nullptr) << cls;
        if (!controller)
            return nullptr;
        m_controllers.emplace_back(controller);
        controller->SetActor(owner);
        return controller;
    }
    static propFSM* FsmOf(entENTITY* owner) { return dynamic_cast<propFSM*>(propFindFsm(owner->GetContainer())); }

    dsREF_PTR<propFSM_DESC> m_fsmDesc{new propFSM_DESC()};
    std::vector<dsREF_PTR<ctrlBASE>> m_controllers;
    bool m_ownEvents = false;
};

TEST_F(PlrControllers, TheFiveClassesAreRegisteredUnderThePlainController)
{
    BRAND_KIND* brand = ctrlGetControllerBrand();
    for (const char* name :
         {"plr_ctrl_common_simple", "plr_ctrl_common", "plr_ctrl_debug", "plr_ctrl_wpn_list", "plr_ctrl_listener"}) {
        const BRAND_ENTRY* entry = brand->FindDesc(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_STREQ(entry->parent->name.CStr(), "ctrl_plain") << name;
    }
    const BRAND_ENTRY* common = brand->FindDesc("plr_ctrl_common");
    plrRegisterControllers();
    EXPECT_EQ(brand->FindDesc("plr_ctrl_common"), common) << "a second run keeps the first";
}

TEST_F(PlrControllers, TheCommonControllerBindsThePainHandlersUntilItDetaches)
{
    entENTITY* player = Player("player_1");
    ctrlBASE* common = Controller("plr_ctrl_common", player);
    ASSERT_NE(common, nullptr);
    ctrlCONTEXT parent;
    ASSERT_TRUE(common->Attach(&parent));
    EXPECT_NE(player->GetInstance()->GetFlags() & 0x1000u, 0u);
    propFSM* fsm = FsmOf(player);
    EXPECT_TRUE(fsm->HasHandler(dsSTRID("cb_dmg_modifier")));
    EXPECT_TRUE(fsm->HasHandler(dsSTRID("cb_health_changed")));
    EXPECT_TRUE(fsm->HasHandler(dsSTRID("bfsm__dmg_applied")));
    common->Detach();
    EXPECT_FALSE(fsm->HasHandler(dsSTRID("cb_health_changed")));

    // A multiplayer level: no cover scaling, the other two still.
    SetMp(true);
    entENTITY* other = Player("player_2");
    ctrlBASE* mp = Controller("plr_ctrl_common", other);
    ASSERT_TRUE(mp->Attach(&parent));
    EXPECT_FALSE(FsmOf(other)->HasHandler(dsSTRID("cb_dmg_modifier")));
    EXPECT_TRUE(FsmOf(other)->HasHandler(dsSTRID("cb_health_changed")));
    EXPECT_TRUE(FsmOf(other)->HasHandler(dsSTRID("bfsm__dmg_applied")));
    mp->Detach();
}

TEST_F(PlrControllers, TheCommonControllerPublishesThePlayersCameraUntilItDetaches)
{
    ASSERT_TRUE(useRegisterProcessor());
    ASSERT_TRUE(plrRegisterCamera());
    gsClearCameras();
    gsGetCamera(gsAddCamera());
    entENTITY* player = Player("player_1");
    auto* processor = dynamic_cast<usePROCESSOR*>(propCreateObject(propGetBrand()->FindDesc("use_processor")));
    ASSERT_NE(processor, nullptr);
    dsREF_PTR<usePROCESSOR_DESC> processorDesc(new usePROCESSOR_DESC());
    processor->SetDesc(processorDesc.Get());
    player->GetContainer()->AppendPlain(processor);
    auto* camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
    ASSERT_NE(camera, nullptr);
    dsREF_PTR<plrCAMERA_DESC> cameraDesc(new plrCAMERA_DESC());
    cameraDesc->ReadParams(psLOADER::Get()->ParseText(dsSTRING("c {\n}\n"), "x", "", "mem").GetSectionDef("c"), "t");
    camera->SetDesc(cameraDesc.Get());
    player->GetContainer()->AppendPlain(camera);
    camera->Attach(player, propCREATE_CONTEXT());
    ASSERT_TRUE(camera->Init());

    ctrlBASE* common = Controller("plr_ctrl_common", player);
    ctrlCONTEXT parent;
    ASSERT_TRUE(common->Attach(&parent));
    ctrlCONTEXT& context = processor->GetContext();
    EXPECT_EQ(context.Lookup(gPlrKeyCamera), camera);
    EXPECT_EQ(context.Lookup(gPlrKeyCameraBase), static_cast<plrCAMERA_BASE*>(camera));
    EXPECT_EQ(context.Lookup(gCtrlKeyCamera), camera->GetRenderCamera());
    common->Detach();
    EXPECT_EQ(context.Lookup(gPlrKeyCamera), nullptr);
    gsClearCameras();
}

// A machine that reports "hideout" while `inCover`.
class COVER_FSM : public propFSM {
public:
    void ReportFlagsAndTarget(STRID_FLAGS& flags, void* /*target*/) override
    {
        if (inCover)
            flags.Set(uint32_t(fsmNameIndex(dsSTRID("hideout"))));
    }
    bool inCover = true;
};

TEST_F(PlrControllers, AHitInCoverIsScaledByThePlayersCoverUser)
{
    ASSERT_TRUE(useRegisterProcessor());
    entENTITY* player = StartEntity("entity", "player_1");
    ASSERT_NE(player, nullptr);
    auto* fsm = new COVER_FSM();
    fsm->SetDesc(m_fsmDesc.Get());
    player->GetContainer()->AppendPlain(fsm);
    fsm->Attach(player, propCREATE_CONTEXT());
    auto* processor = dynamic_cast<usePROCESSOR*>(propCreateObject(propGetBrand()->FindDesc("use_processor")));
    ASSERT_NE(processor, nullptr);
    dsREF_PTR<usePROCESSOR_DESC> processorDesc(new usePROCESSOR_DESC());
    processor->SetDesc(processorDesc.Get());
    player->GetContainer()->AppendPlain(processor);
    processor->GetUser().fsm = fsm;

    plrDMG_SENS_TABLE table;
    table.Push(plrDMG_SENS{dsSTRID("default"), 0.5f, 0.5f, 0.5f});
    plrPAIN_EFFECTS effects;
    effects.Bind(player, fsm, &table, false);
    // Cover facing +z with protection 0.5: a hit travelling along +z takes
    // 0.5 × 0.5 + 0.5 of its amount.
    auto* edge = new hoCANDIDATE();
    edge->protection = 0.5f;
    dsREF_PTR<hoUSER> cover = hoHIDEOUT_SYS::GetCoverUser(edge, player);
    const auto amountAfterHit = [&]() {
        processor->PreUpdate();
        dmgDAMAGE hit(nullptr, 10.0f);
        hit.params.direction = {0.0f, 0.0f, 1.0f};
        plrDMG_MODIFIER record{&hit, 0};
        fsm->Notify(dsSTRID("cb_dmg_modifier"), &record);
        return hit.amount;
    };
    EXPECT_EQ(amountAfterHit(), 10.0f) << "the cover user is not ready yet";
    cover->SetReady(true);
    EXPECT_NEAR(amountAfterHit(), 7.5f, 1e-5f);
    fsm->inCover = false;
    EXPECT_EQ(amountAfterHit(), 10.0f) << "the machine reports no cover";
    fsm->inCover = true;
    cover = dsREF_PTR<hoUSER>();
    EXPECT_EQ(amountAfterHit(), 10.0f) << "no cover user";
    effects.Unbind();
}

TEST_F(PlrControllers, TheListenerFollowsThePlayerOfItsIndex)
{
    entENTITY* first = Player("player_1");
    entENTITY* second = Player("player_2");
    gsGetPlayerList().AddEntity(first, sslOBJ_REF(), true);
    gsGetPlayerList().AddEntity(second, sslOBJ_REF(), true);
    second->GetInstance()->SetPosition({3.0f, 4.0f, 5.0f});
    ctrlBASE* listener = Controller("plr_ctrl_listener", second);
    ASSERT_NE(listener, nullptr);
    ctrlCONTEXT parent;
    ASSERT_TRUE(listener->Attach(&parent));
    listener->Process();
    EXPECT_EQ(sndGetPlayerEffects().listener[1][0], 3.0f);
    EXPECT_EQ(sndGetPlayerEffects().listener[1][2], 5.0f);
    EXPECT_EQ(sndGetPlayerEffects().listener[0][0], 0.0f);
    listener->Detach();
}

}   // namespace
