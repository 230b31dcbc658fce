// The capture point: team counts and speed, the progress over the capture
// clock, the network events that start, abort and finish a capture, the
// map marker and the progress record's wire form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/actor/dom_capture.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_net_event.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/actor/dom_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using dom_test::DomTest;
using dom_test::kInside;
using dom_test::kOutside;

uint32_t gNowMs = 0;
uint32_t TestClock() { return gNowMs; }

int gMarkersShown = 0;
void OnMarkerShown(const dsEVENT*) { ++gMarkersShown; }

// The domains' network side of the tests: every capture point has network
// id 7 and is found by it.
class NET_STUB final : public gsDOMAIN_NET {
public:
    int32_t GetNetId(const gsDOMAIN& domain) const override { return &domain == target ? 7 : -1; }
    gsDOMAIN* FindByNetId(int32_t netId) const override { return netId == 7 ? target : nullptr; }
    gsDOMAIN* target = nullptr;
};

// Counts the capture events and their wins and keeps the last progress.
const char kCaptureScript[] = "#ssl_begin\n"
                              "var starts : int\n"
                              "var finishes : int\n"
                              "var won : int\n"
                              "var progress : float\n"
                              "var owner : int\n"
                              "override event OnCaptureStart\n  starts := starts + 1\nend\n"
                              "override event OnCaptureFinish\n  finishes := finishes + 1\n"
                              "  if result\n    won := won + 1\n  end\nend\n"
                              "override event OnCaptureProgress\n  progress := value\nend\n"
                              "override event OnEnter\n  owner := GetOwnerTeam()\nend\n"
                              "#ssl_end\n";

class DomCapture : public DomTest {
protected:
    void SetUp() override
    {
        DomTest::SetUp();
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(domCaptureRegister());
        m_scope = std::make_unique<mpMACHINE_SCOPE>(m_machine);
        mpDISPATCHER::Instance().RegisterAllInterfaces();
        mpENTITY_MAP& network = mpENTITY_MAP::Get();
        network.SetSessionRunning(true);
        network.SetHost(true);
        network.SetLocalClientId(0);
        network.SetJoinedClientMask(1);
        objSetScene(&m_scene);
        ASSERT_TRUE(phystest::BuildGrid(m_scene));
        gsSetDomainNet(&m_net);
        domCaptureSetClock(&TestClock);
        gNowMs = 1000;
        gMarkersShown = 0;
        Derive("t_cap", "dom_capture", kCaptureScript);
        Derive("t_cap2", "dom_capture", std::string("DOM_CAPTURE {\n owner = \"team2\"\n}\n") + kCaptureScript);
    }
    void TearDown() override
    {
        domCaptureSetClock(nullptr);
        DomTest::TearDown();
        objSetScene(nullptr);
        m_scope.reset();
        mpClearNetEventHandlers();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    domCAPTURE* MakeCapture(const char* cls = "t_cap")
    {
        auto* capture = dynamic_cast<domCAPTURE*>(MakeDomain(cls, "cap"));
        m_net.target = capture;
        return capture;
    }

    // A started player entity of the team, flagged for domain searches.
    entENTITY* Member(int32_t team, const m3dV& at)
    {
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        EXPECT_NE(entity, nullptr);
        if (!entity)
            return nullptr;
        if (!m_solid)
            m_solid = phystest::SolidTemplate(m_scene);
        objINSTANCE* instance = m_scene.CreateInstance(m_solid, nullptr);
        instance->Show();
        instance->SetGroups(cdtGROUP_DEFAULT);
        instance->SetPosition(at);
        entity->SetInstance(instance);
        entity->SetEntityFlags(entFLAG_DOMAIN_EVENTS);
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        gsPLAYER player;
        player.entity = entity;
        player.team = team;
        gsGetPlayerList().AddPlayerRecord(player);
        return entity;
    }

    // One frame `ms` milliseconds after the last.
    void Tick(uint32_t ms)
    {
        gNowMs += ms;
        RunFrame();
    }

    static float FloatVar(const gsDOMAIN* domain, const char* name)
    {
        dsDATA value;
        float out = -1000.0f;
        if (domain->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk())
            value.GetFloat(out, dsCONV_EXPLICIT);
        return out;
    }

    static CAPTURE_PROGRESS Record(int8_t speed, float progress)
    {
        CAPTURE_PROGRESS record;
        record.speed = speed;
        record.progress = progress;
        return record;
    }

    mpMACHINE m_machine;
    std::unique_ptr<mpMACHINE_SCOPE> m_scope;
    objSCENE m_scene;
    objTEMPLATE* m_solid = nullptr;   // the entities' instances: with collision
    NET_STUB m_net;
    bool m_ownEvents = false;
};

TEST_F(DomCapture, SpeedFollowsTheBalanceOfTheTeams)
{
    struct CASE {
        int32_t count1, count2, owner, speed;
    };
    const CASE cases[] = {{1, 0, 1, 1}, {2, 0, 1, 2}, {0, 1, 1, -1}, {1, 0, 0, -1},
                          {0, 3, 0, 3}, {2, 1, 1, 0}, {0, 0, 1, 0},  {1, 1, 0, 0}};
    for (const CASE& c : cases)
        EXPECT_EQ(domCaptureSpeed(c.count1, c.count2, c.owner), c.speed)
            << c.count1 << " " << c.count2 << " " << c.owner;
}

TEST_F(DomCapture, TheOwnerTeamDecidesWhoCaptures)
{
    // Owner "team2": team 2 raises the progress and "GetOwnerTeam" is 0.
    domCAPTURE* capture = MakeCapture("t_cap2");
    ASSERT_NE(capture, nullptr);
    Member(2, kInside);
    StartLevel();
    Tick(0);   // the host starts the capture: the event comes back at once
    EXPECT_TRUE(capture->IsCapturing());
    EXPECT_EQ(Var(capture, "starts"), 1);
    EXPECT_EQ(capture->GetOwnerTeam(), 0);
    Tick(1000);
    EXPECT_NEAR(capture->GetProgress(), 0.2f, 1e-4f);
    EXPECT_NEAR(FloatVar(capture, "progress"), 0.2f, 1e-4f);
    capture->GetSslObj().HandleEvent(capture->GetDomainDesc()->GetDomMemberIndex(gsDOM_MEMBER_ON_ENTER), 0, nullptr);
    EXPECT_EQ(Var(capture, "owner"), 0);   // "OnEnter" asked the script method

    // Any other owner (none here): team 1 captures, "GetOwnerTeam" is 1.
    Derive("t_cap3", "dom_capture", std::string("DOM_CAPTURE {\n owner = \"Team2\"\n}\n") + kCaptureScript);
    iaMANAGER::Get().RemoveObject(capture, nullptr);
    RunFrame();
    gsGetPlayerList().Clear();
    m_nodes.clear();
    domCAPTURE* other = MakeCapture("t_cap3");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetOwnerTeam(), 1);
}

TEST_F(DomCapture, AContestedPointHoldsAndDefendersPullThreeTimesAsFast)
{
    domCAPTURE* capture = MakeCapture();
    ASSERT_NE(capture, nullptr);
    Member(1, kInside);
    Member(1, kInside);
    Member(2, kInside);
    Member(2, kOutside);
    StartLevel();
    Tick(0);
    EXPECT_EQ(capture->GetSpeed(), 0);
    EXPECT_FALSE(capture->IsCapturing());

    // A client integrates the last speed it got: -1 for 1000 ms is -0.6.
    mpENTITY_MAP::Get().SetHost(false);
    capture->OnStart(Record(-1, 0.8f));
    Tick(1000);
    EXPECT_TRUE(capture->IsCapturing());
    EXPECT_NEAR(capture->GetProgress(), 0.2f, 1e-4f);

    // After "Reset()" the first update integrates nothing.
    capture->Reset();
    capture->OnStart(Record(1, 0.5f));
    Tick(5000);
    EXPECT_NEAR(capture->GetProgress(), 0.5f, 1e-6f);
    Tick(500);
    EXPECT_NEAR(capture->GetProgress(), 0.6f, 1e-4f);
}

TEST_F(DomCapture, TheHostAbortsAndFinishesThroughTheNetworkEvents)
{
    domCAPTURE* capture = MakeCapture();
    ASSERT_NE(capture, nullptr);
    entENTITY* attacker = Member(1, kInside);
    StartLevel();
    Tick(0);
    ASSERT_TRUE(capture->IsCapturing());
    Tick(4000);
    EXPECT_NEAR(capture->GetProgress(), 0.8f, 1e-4f);
    Tick(2000);   // above 1: finished
    EXPECT_TRUE(capture->IsCaptured());
    EXPECT_FALSE(capture->IsCapturing());
    EXPECT_EQ(Var(capture, "finishes"), 1);
    EXPECT_EQ(Var(capture, "won"), 1);

    // Finished: nothing more until "Reset()", then a new start.
    for (int i = 0; i < 3; ++i)
        Tick(1000);
    EXPECT_EQ(Var(capture, "starts"), 1);
    EXPECT_FALSE(capture->IsPending());
    capture->Reset();
    Tick(100);
    EXPECT_EQ(Var(capture, "starts"), 2);

    // The attacker leaves and a defender comes: the progress falls below 0
    // and the host aborts.
    Tick(1000);
    attacker->GetInstance()->SetPosition(kOutside);
    Member(2, kInside);
    Tick(0);
    EXPECT_EQ(capture->GetSpeed(), -1);
    Tick(1000);
    EXPECT_FALSE(capture->IsCapturing());
    EXPECT_EQ(Var(capture, "finishes"), 2);
    EXPECT_EQ(Var(capture, "won"), 1);
}

TEST_F(DomCapture, ALockedPointNeitherCountsNorIntegratesNorShowsItsMarker)
{
    const int32_t shown = dsEVENT_MGR::RegisterEvent(dsSTRID("UiObserverAddMPPoint"));
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(shown, &OnMarkerShown, 0));
    domCAPTURE* capture = MakeCapture();
    ASSERT_NE(capture, nullptr);
    Member(1, kInside);
    StartLevel();
    EXPECT_TRUE(capture->IsMarkerKnown());   // from the volume built at level start
    EXPECT_FLOAT_EQ(capture->GetMarkerPosition().x, 2.0f);
    capture->Lock();
    for (int i = 0; i < 3; ++i)
        Tick(1000);
    EXPECT_EQ(capture->GetSpeed(), 0);
    EXPECT_FALSE(capture->IsCapturing());
    capture->InitPointMarker();
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gMarkersShown, 0);

    capture->Unlock();   // the unlock shows the marker
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gMarkersShown, 1);
    Tick(0);
    EXPECT_TRUE(capture->IsCapturing());
    dsEVENT_MGR::Unsubscribe(shown, &OnMarkerShown, 0);
}

TEST_F(DomCapture, ProgressRecordsTravelAndNonFiniteValuesAreIgnored)
{
    // The wire form: 8 bits of speed, then the float.
    uint8_t bytes[8] = {};
    ds::BIT_STREAM out(ds::BIT_STREAM::WRITE_TO, bytes, sizeof bytes);
    Record(-3, 0.625f).Write(out);
    EXPECT_EQ(out.GetBitPos(), 40u);
    ds::BIT_STREAM in(bytes, CAPTURE_PROGRESS_BYTES);
    CAPTURE_PROGRESS back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.speed, -3);
    EXPECT_FLOAT_EQ(back.progress, 0.625f);
    ds::BIT_STREAM cut(bytes, 4);
    EXPECT_FALSE(back.Read(cut));

    // A progress message only counts while capturing, and a non-finite
    // progress leaves the integrated one as it is.
    domCAPTURE* capture = MakeCapture();
    ASSERT_NE(capture, nullptr);
    StartLevel();
    capture->OnProgress(Record(2, 0.5f));
    EXPECT_EQ(capture->GetSpeed(), 0);
    capture->OnStart(Record(1, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(capture->IsCapturing());
    EXPECT_EQ(capture->GetProgress(), 0.0f);
    capture->OnProgress(Record(2, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(capture->GetSpeed(), 2);
    EXPECT_EQ(capture->GetProgress(), 0.0f);
    capture->OnProgress(Record(2, 0.25f));
    EXPECT_EQ(capture->GetProgress(), 0.25f);

    // The network event reaches its handler through the interface's id; an
    // unknown domain id does nothing.
    uint8_t abortBytes[8] = {};
    ds::BIT_STREAM abortOut(ds::BIT_STREAM::WRITE_TO, abortBytes, sizeof abortBytes);
    Record(-1, 0.1f).Write(abortOut);
    EXPECT_TRUE(mpSendNetEvent(domCaptureInterface().GetId(), 8, dsSTRID("evtAbortCapture"), abortBytes,
                               CAPTURE_PROGRESS_BYTES));
    EXPECT_TRUE(capture->IsCapturing());
    EXPECT_TRUE(mpSendNetEvent(domCaptureInterface().GetId(), 7, dsSTRID("evtAbortCapture"), abortBytes,
                               CAPTURE_PROGRESS_BYTES));
    EXPECT_FALSE(capture->IsCapturing());
    EXPECT_FLOAT_EQ(capture->GetProgress(), 0.1f);
    EXPECT_EQ(Var(capture, "finishes"), 1);
}

TEST_F(DomCapture, ValueTypesAreNamedTextlessAndTravelWhole)
{
    // The three types are in the type table once the kind is registered,
    // under their names, and every value reads "undef".
    struct CASE {
        const dsDATA_TYPE* type;
        const char* name;
    };
    const CASE cases[] = {{&domGetCaptureProgressType(), "CAPTURE_PROGRESS"},
                          {&domGetCaptureWrapperType(), "__MP_DATA_WRAPPER__"},
                          {&domGetCaptureRefType(), "refDOM_CAPTURE"}};
    for (const CASE& c : cases) {
        EXPECT_STREQ(c.type->GetTypeName(), c.name);
        EXPECT_EQ(dsGetTypeByIndex(c.type->GetTypeIndex()), c.type) << c.name;
        dsDATA value;
        value.Reset(c.type);
        dsSTRING text;
        c.type->ToText(text, value.Word());
        EXPECT_STREQ(text.CStr(), "undef") << c.name;
    }

    // A progress value and a wrapped one come back whole through their
    // types' stream forms; the wrapper's 16-bit byte count comes first.
    dsDATA progress;
    progress.Reset(&domGetCaptureProgressType());
    *static_cast<CAPTURE_PROGRESS*>(progress.GetData()) = Record(-2, 0.375f);
    dsDATA wrapped;
    wrapped.Reset(&domGetCaptureWrapperType());
    static_cast<CAPTURE_PROGRESS_WRAPPER*>(wrapped.GetData())->record = Record(5, 0.75f);
    const auto recordOf = [](const dsDATA& value) {
        const void* data = value.GetConstData();
        return value.GetType() == &domGetCaptureWrapperType()
                   ? &static_cast<const CAPTURE_PROGRESS_WRAPPER*>(data)->record
                   : static_cast<const CAPTURE_PROGRESS*>(data);
    };
    for (const dsDATA* value : {&progress, &wrapped}) {
        const dsDATA_TYPE& type = *value->GetType();
        ds::BIT_STREAM out(64);
        type.WriteBits(value->Word(), &out, nullptr);
        EXPECT_EQ(out.GetBitPos(), &type == &domGetCaptureWrapperType() ? 16u + 40u : 40u);
        dsDATA back;
        back.Reset(&type);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        type.ReadBits(&in, back.Word(), nullptr);
        EXPECT_EQ(recordOf(back)->speed, recordOf(*value)->speed) << type.GetTypeName();
        EXPECT_EQ(recordOf(back)->progress, recordOf(*value)->progress) << type.GetTypeName();

        // Cut one byte short, the value reads as an empty record.
        ds::BIT_STREAM cut(out.GetData(), out.GetByteSize() - 1);
        type.ReadBits(&cut, back.Word(), nullptr);
        EXPECT_EQ(recordOf(back)->speed, 0) << type.GetTypeName();
        EXPECT_EQ(recordOf(back)->progress, 0.0f) << type.GetTypeName();
    }

    // The script reference follows the domain, its copy too, and turns null
    // once the domain is gone; it never travels.
    domCAPTURE* capture = MakeCapture();
    ASSERT_NE(capture, nullptr);
    dsDATA ref;
    ref.Reset(&domGetCaptureRefType());
    static_cast<domCAPTURE_REF*>(ref.GetData())->domain.Set(capture);
    dsDATA copy(ref);
    ds::BIT_STREAM out(8);
    domGetCaptureRefType().WriteBits(ref.Word(), &out, nullptr);
    EXPECT_EQ(out.GetBitPos(), 0u);
    EXPECT_EQ(static_cast<const domCAPTURE_REF*>(copy.GetConstData())->domain.Get(), capture);
    iaMANAGER::Get().RemoveObject(capture, nullptr);
    RunFrame();
    EXPECT_EQ(static_cast<const domCAPTURE_REF*>(ref.GetConstData())->domain.Get(), nullptr);
    EXPECT_EQ(static_cast<const domCAPTURE_REF*>(copy.GetConstData())->domain.Get(), nullptr);
}

}   // namespace
