// The instant hit between machines: a host and a client of one in-process
// session. The host's hit damages there and plays its end effect on the
// client without damage; an unknown or non-instant dispatcher name is
// ignored, nothing goes out without a local client index, and every cut
// record is dropped.
#include <gtest/gtest.h>

#include <vector>

#include "engine/actor/brand.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/damage/dmg_type.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fx/ee_base.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// Two machines of one loopback session run in this process and share the dispatcher registry, the
// pending damage and the effect queue, so a count covers what both sides did. The fixture
// registers the dispatcher kinds, derives one instant and one projectile description from text,
// then joins the host as 0 and the client as 1. A test either dispatches a shot inside a machine's
// scope and pumps the session, or hands the bytes of a record straight to dspReceiveRemote.
class AtkDispMp : public ::testing::Test {
protected:
    void SetUp() override
    {
        apClearState(APP_STARTING);
        dmgREGISTRY::Get().Clear();
        ASSERT_TRUE(eeRegisterClasses(&m_endEffects));
        BRAND* registry = dspCreateDispatcherRegistry();
        // Both kinds have to be registered before the Derive calls, which name them as parents.
        RegisterClass<dspINST>("dsp_inst", "dsp_base", registry);
        RegisterClass<dspPJL>("dsp_pjl", "dsp_base", registry);
        Derive("t_gun", "dsp_inst",
               "damage = [ {\ndispatcher = \"dmg_point\"\namount = 5 } ]\nend_effect = {\ndefault = { type = "
               "\"ee_base\" } }");
        Derive("t_bolt", "dsp_pjl", "end_effect = {\ndefault = { type = \"ee_base\" } }");
        dspDispatcherInterface();
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        dspDestroyDispatcherRegistry();
        dmgREGISTRY::Get().Clear();
    }
    void Derive(const char* name, const char* parent, const char* text)
    {
        const psSECTION section = m_loader.ParseText(dsSTRING(text), "x", "", "mem");
        // A failure here leaves only this helper, not SetUp; gtest then skips the test body
        // because a fatal failure was recorded.
        ASSERT_NE(dspGetDispatcherRegistry()->DeriveDesc(name, parent, section), nullptr);
    }
    static atkSHOT_CONTEXT Shot()
    {
        atkSHOT_CONTEXT shot;
        shot.origin = m3dV{0.0f, 1.0f, 0.0f};
        shot.direction = m3dV{1.0f, 0.0f, 0.0f};
        // SetPoint also marks the result as a hit, without which an instant dispatcher does
        // nothing. The point lies 8 along +x from the origin, so it agrees with the distance set
        // next.
        shot.aimResult.SetPoint(m3dV{8.0f, 1.0f, 0.0f});
        shot.aimResult.SetDistance(8.0f);
        return shot;
    }
    // The record of a hit of the named dispatcher.
    static std::vector<uint8_t> Record(const char* name)
    {
        dspPARAMS params;
        params.SetPoint(m3dV{3.0f, 0.0f, 0.0f});
        params.origin = m3dV{0.0f, 0.0f, 0.0f};
        params.direction = m3dV{1.0f, 0.0f, 0.0f};
        params.ComputeNetIds();
        ds::BIT_STREAM stream(512);
        // The name goes in ahead of the parameters; the whole record is accepted only if this is
        // the order in which the receiver reads it.
        DSP_CONTEXT{dsSTRING(name)}.Write(stream);
        params.Write(stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
    }

    BRAND m_endEffects{"end_effects", true};
    psLOADER m_loader;
    dspEFFECT_QUEUE m_queue;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
};

TEST_F(AtkDispMp, AHostsHitPlaysOnTheClientWithoutDamage)
{
    const dsREF_PTR<dspDESC> gun = dspFindDispatcher("t_gun");
    ASSERT_TRUE(gun);
    {
        // The scope ends with this block, so Pump runs outside the host's scope.
        mpMACHINE_SCOPE scope(m_hostMachine);
        atkSHOT_CONTEXT shot = Shot();
        gun->Dispatch(shot);
    }
    EXPECT_EQ(dmgREGISTRY::Get().CountPending(), 1);   // the host's own damage
    EXPECT_EQ(m_queue.Count(), 1);                     // and its end effect
    EXPECT_EQ(m_session.Pump(), 1);                    // to the client only
    EXPECT_EQ(dmgREGISTRY::Get().CountPending(), 1);
    EXPECT_EQ(m_queue.Count(), 2);
    EXPECT_EQ(m_session.GetDropCount(), 0);
}

TEST_F(AtkDispMp, WithoutALocalClientIndexNothingIsSent)
{
    const dsREF_PTR<dspDESC> gun = dspFindDispatcher("t_gun");
    mpMACHINE_SCOPE scope(m_hostMachine);
    // Only the sending depends on this index: the local hit still queues its end effect, so the
    // queue below holds 1.
    mpENTITY_MAP::Get().SetLocalClientId(-1);
    atkSHOT_CONTEXT shot = Shot();
    gun->Dispatch(shot);
    mpENTITY_MAP::Get().SetLocalClientId(0);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    EXPECT_EQ(m_queue.Count(), 1);
}

TEST_F(AtkDispMp, OnlyAWholeRecordOfAnInstantDispatcherIsApplied)
{
    const std::vector<uint8_t> record = Record("T_GUN");   // by name, whatever the letter case
    // Every length from 0 to one byte short is tried, so cuts in the name and in the parameters
    // are both covered. The queue still being empty afterwards shows that nothing is applied
    // before the record has been read to its end.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(dspReceiveRemote(record.data(), uint32_t(cut)));
    }
    EXPECT_EQ(m_queue.Count(), 0);
    EXPECT_TRUE(dspReceiveRemote(record.data(), uint32_t(record.size())));
    EXPECT_EQ(m_queue.Count(), 1);
    EXPECT_EQ(dmgREGISTRY::Get().CountPending(), 0);   // never damage on the receiver
    // "t_bolt" is registered and would be found, but it derives from "dsp_pjl": knowing the name
    // is not enough, the kind has to be instant too.
    for (const char* name : {"no_such_dispatcher", "", "t_bolt"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> other = Record(name);
        EXPECT_FALSE(dspReceiveRemote(other.data(), uint32_t(other.size())));
    }
    EXPECT_EQ(m_queue.Count(), 1);
}

}   // namespace
