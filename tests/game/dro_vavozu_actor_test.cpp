// The cinematic actor and the game's cinematics system: a level script's
// "StartCine()" reaches the system's start on the host, in a synchronised
// context and never on a client outside one; the actor manager's frame
// updates the system; "AbortCine()" stops it.
#include <gtest/gtest.h>

#include <string>

#include "engine/ds/ds_event.h"
#include "engine/level/gs_vavozu_sys.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "game/cinematics/dro_vavozu_actor.h"
#include "game/cinematics/dro_vavozu_host.h"
#include "game/cinematics/dro_vavozu_sys.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

constexpr const char* kCineClass = "#ssl_begin\n"
                                   "var starts : int\n"
                                   "var order : int\n"
                                   "#ssl_end\n";

void SetVar(const char* name, const dsDATA& value)
{
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID(name), false);
    ASSERT_GE(var, 0);
    dsEVENT_MGR::SetVar(var, value);
}

void ClearVar(const char* name) { dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVar(dsSTRID(name), false)); }

class VavozuActorTest : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_ownsEvents = dsEVENT_MGR::Create();
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(droRegisterVavozuActor());
        ASSERT_TRUE(droRegisterCinematics());
        Derive("t_cine", "vavozu_actor", kCineClass);
    }
    void TearDown() override
    {
        ClearVar("IsHost");
        ClearVar("SyncContext");
        IaActorTest::TearDown();
        EXPECT_EQ(gsGetVavozuSys(), nullptr);
        if (m_ownsEvents)
            dsEVENT_MGR::Destroy();
    }

    // A started cinematic actor whose instance holds the description.
    vavozu_actor* Cine(const char* name, const std::string& params)
    {
        auto* actor = dynamic_cast<vavozu_actor*>(iaCreateActorByClass("t_cine"));
        EXPECT_NE(actor, nullptr);
        if (!actor)
            return nullptr;
        objINSTANCE* instance = m_scene.CreateInstance(nullptr, nullptr);
        instance->SetParams(Section(params));
        actor->SetInstance(instance);
        actor->SetName(dsSTRING(name));
        if (!iaMANAGER::Get().StartObject(actor, 0)) {
            delete actor;
            return nullptr;
        }
        return actor;
    }
    // Runs the script text on the actor's script object, as level code would.
    void Script(vavozu_actor& actor, const char* text)
    {
        sslSTANDALONE_FUNC code;
        ASSERT_EQ(sslGetSystem()->CompileFunction(text, code, "test").code, 0) << text;
        actor.GetSslObj().CallStandalone(code);
    }

    objSCENE m_scene;
    bool m_ownsEvents = false;
};

const std::string kScripts = "sslOnStart = \"starts := starts + 1\"\n"
                             "sslOnAbort = \"order := order * 10 + 1\"\n"
                             "sslOnEnd = \"order := order * 10 + 2\"\n";
const std::string kDescription = kScripts + "frames = 20\n";

TEST_F(VavozuActorTest, StartUpMakesTheSystemAtPriority36)
{
    auto* system = dynamic_cast<droVAVOZU_SYS*>(gsVAVOZU_SYS::GetInstance());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetUpdatePriority(), 36);
    EXPECT_TRUE(system->GetFlags() & iaFLAG_STARTED);
    // Made once.
    EXPECT_TRUE(droRegisterCinematics());
    EXPECT_EQ(gsVAVOZU_SYS::GetInstance(), system);
}

TEST_F(VavozuActorTest, HostScriptStartsItOnceAndTheFrameEndsIt)
{
    // One frame long: the first update after the start ends it.
    vavozu_actor* actor = Cine("intro", kScripts + "frames = 1\n");
    ASSERT_NE(actor, nullptr);
    // No "IsHost": a game without network is its own host; the message is
    // delivered here.
    Script(*actor, "StartCine()\nStartCine()\n");
    gsVAVOZU_SYS* system = gsVAVOZU_SYS::GetInstance();
    ASSERT_TRUE(system->IsRunning());
    EXPECT_EQ(system->GetCurrentActor(), actor);
    EXPECT_TRUE(actor->IsStarted());
    EXPECT_EQ(IntVar(*actor, "starts"), 1);
    EXPECT_STREQ(static_cast<droVAVOZU_SYS*>(system)->LastCinematic().CStr(), "intro");
    // The actor manager's frame updates the system.
    RunFrame();
    EXPECT_FALSE(system->IsRunning());
    EXPECT_FALSE(actor->IsStarted());
    EXPECT_EQ(IntVar(*actor, "order"), 2);
}

TEST_F(VavozuActorTest, AClientStartsOnlyInASynchronisedContext)
{
    vavozu_actor* actor = Cine("intro", kDescription);
    ASSERT_NE(actor, nullptr);
    SetVar("IsHost", dsDATA::FromBool(false));
    Script(*actor, "StartCine()\n");
    EXPECT_FALSE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    EXPECT_FALSE(actor->IsStarted());

    dsDATA sync;
    sync.AssignStrId(dsSTRID("sync"));
    SetVar("SyncContext", sync);
    Script(*actor, "StartCine()\n");
    EXPECT_TRUE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    EXPECT_TRUE(actor->IsStarted());
}

TEST_F(VavozuActorTest, AbortCineStopsOnlyTheRunningActor)
{
    vavozu_actor* actor = Cine("intro", kDescription);
    vavozu_actor* other = Cine("other", kDescription);
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(other, nullptr);
    Script(*actor, "StartCine()\n");
    ASSERT_TRUE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    Script(*other, "AbortCine()\n");
    EXPECT_TRUE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    Script(*actor, "AbortCine()\n");
    EXPECT_FALSE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    EXPECT_EQ(IntVar(*actor, "order"), 12);
    // Started again after the stop.
    Script(*actor, "StartCine()\n");
    EXPECT_EQ(IntVar(*actor, "starts"), 2);
}

}   // namespace

namespace {

TEST_F(VavozuActorTest, ShakeCameraAddsAFullShakeOfScaleOne)
{
    vavozu_actor* actor = Cine("intro", kDescription);
    ASSERT_NE(actor, nullptr);
    auto* host = dynamic_cast<droVAVOZU_HOST*>(gsVAVOZU_SYS::GetInstance()->GetHost());
    ASSERT_NE(host, nullptr);
    Script(*actor, "ShakeCamera(0.5, 1, 2)\n");
    ASSERT_EQ(host->GetShakes().GetShakeCount(), 1);
    host->AdvanceShake(0.5f);
    EXPECT_NEAR(host->GetShakes().GetStrength(), 1.0f, 1e-5f);
    host->AdvanceShake(3.0f);
    EXPECT_EQ(host->GetShakes().GetShakeCount(), 0);
}

}   // namespace
