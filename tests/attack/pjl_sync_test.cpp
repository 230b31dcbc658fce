// Projectiles between machines over an in-process session: a host's launch
// flies on the client from its record, the record reads back what was
// written (in both byte orders), names that give no projectile create
// nothing, ids of nobody resolve to nothing, and every cut record is
// dropped.
#include "engine/attack/pjl_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/pjl_base.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dsp_desc.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/physactor/phys_point_mover.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Host and client are two machine objects in one process that share one scene and one registry. A
// launch that reaches the client therefore shows up as a second instance in the same scene, which
// is what the tests count.
class PjlSync : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(pjlRegister());
        objSetPhysWorld(&m_world);
        gsFRAME_STATE::SetFrameTime(0.033f);
        // The projectile class names its model by this template, so the model is put into the
        // library before the class is derived.
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("t_bolt_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_bolt_tpl", "", psSECTION(), model);
        Derive("t_bolt_pjl", "pjl_base", "nameTpl = \"t_bolt_tpl\"\ntimeLife = 3\n");
        BRAND* registry = dspCreateDispatcherRegistry();
        RegisterClass<dspPJL>("dsp_pjl", "dsp_base", registry);
        RegisterClass<dspINST>("dsp_inst", "dsp_base", registry);
        // One dispatcher that can launch, followed by three that cannot: one names "-" as its
        // projectile, one names none, and one is of another dispatcher type.
        DeriveDsp("t_bolt", "dsp_pjl", "namePjl = \"t_bolt_pjl\"\nspeedIni = 40\n");
        DeriveDsp("t_none", "dsp_pjl", "namePjl = \"-\"\nspeedIni = 40\n");
        DeriveDsp("t_empty", "dsp_pjl", "speedIni = 40\n");
        DeriveDsp("t_inst", "dsp_inst", "");
        // Called for its effect alone, before either machine joins the session.
        pjlReplicatorInterface();
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
    }
    void TearDown() override
    {
        // The machines leave while the registry, the library and the world still exist; those are
        // taken down afterwards.
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        dspDestroyDispatcherRegistry();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        objSetPhysWorld(nullptr);
        cdtSetWorld(nullptr);
        EntityTest::TearDown();
    }
    void DeriveDsp(const char* name, const char* parent, const char* text)
    {
        const psSECTION section = m_loader.ParseText(dsSTRING(text), "x", "", "mem");
        // A fatal failure leaves only this helper, so the caller goes on and fails later, where
        // the dispatcher is looked up.
        ASSERT_NE(dspGetDispatcherRegistry()->DeriveDesc(name, parent, section), nullptr);
    }
    // The life of 2.5 and the scale of 0.75 have exact binary forms and can be compared for
    // equality after the round trip. The sender and shooter ids keep their defaults.
    static PJL_SYNC_DATA Data(const char* name)
    {
        PJL_SYNC_DATA data;
        data.dspName = dsSTRID(name);
        data.position = m3dV{1.0f, 2.0f, 3.0f};
        data.direction = m3dV{0.0f, 0.0f, 1.0f};
        data.lifeTime = 2.5f;
        data.launchFlag = true;
        data.dmgScale = 0.75f;
        return data;
    }
    static std::vector<uint8_t> Record(const PJL_SYNC_DATA& data, bool swap = false)
    {
        ds::BIT_STREAM stream(128);
        // The byte order has to be chosen before the first write, since it applies to what is
        // written from then on.
        stream.SetByteSwap(swap);
        data.Write(stream);
        // Copies just the bytes written, so that the size of the record is its true length. The
        // test that cuts records relies on this.
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
    }

    psLOADER m_loader;
    phystest::TEST_WORLD m_world;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
};

TEST_F(PjlSync, AHostsLaunchFliesOnTheClient)
{
    const dsREF_PTR<dspDESC> bolt = dspFindDispatcher("t_bolt");
    ASSERT_TRUE(bolt);
    const int32_t before = m_scene->GetInstanceCount();
    {
        // The launch counts as the host's only while this scope lives. It closes before the
        // session is pumped.
        mpMACHINE_SCOPE scope(m_hostMachine);
        atkSHOT_CONTEXT shot;
        shot.origin = m3dV{0.0f, 1.0f, 0.0f};
        shot.direction = m3dV{1.0f, 0.0f, 0.0f};
        bolt->Dispatch(shot);
    }
    // So far only the host's own projectile exists; the client's copy appears when the record is
    // delivered by Pump.
    EXPECT_EQ(m_scene->GetInstanceCount(), before + 1);
    EXPECT_EQ(m_session.Pump(), 1);   // to the client only
    EXPECT_EQ(m_session.GetDropCount(), 0);
    EXPECT_EQ(m_scene->GetInstanceCount(), before + 2);
}

// A replicator of a projectile class of its own: it sends a longer life,
// or, told to, refuses to send.
class LONG_REPLICATOR : public propPJL_REPLICATOR {
public:
    bool PreparePayload(PJL_SYNC_DATA& out) const override
    {
        // The base class fills in the record first and only the life is replaced afterwards.
        // Returning false means that no record is sent.
        if (refuse || !propPJL_REPLICATOR::PreparePayload(out))
            return false;
        out.lifeTime = 9.0f;
        return true;
    }
    // Static because the class system creates the replicator and the test has no pointer to it.
    // The test sets it back to false at the end.
    static bool refuse;
};
bool LONG_REPLICATOR::refuse = false;

TEST_F(PjlSync, AProjectilesReplicatorWritesItsLaunchRecord)
{
    BRAND_KIND* brand = propGetBrand();
    BRAND_ENTRY* entry = brand->FindDesc("prop_pjl_replicator");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->parent, brand->FindDesc("prop_base"));
    const BRAND_ENTRY* own = RegisterKindClass<propPJL_REPLICATOR_DESC, LONG_REPLICATOR>(
        "t_long_replicator", "prop_pjl_replicator", brand, propPJL_REPLICATOR_DESC::s_classMask,
        &propDESC::s_classMask);
    ASSERT_NE(own, nullptr);
    // The class itself says 3 seconds, so a life of 9 can only have come through the replicator's
    // record.
    Derive("t_long_pjl", "pjl_base",
           "nameTpl = \"t_bolt_tpl\"\ntimeLife = 3\nproperties {\n rep {\n type = \"t_long_replicator\"\n }\n}\n");
    DeriveDsp("t_long", "dsp_pjl", "namePjl = \"t_long_pjl\"\nspeedIni = 40\n");
    const dsREF_PTR<dspDESC> launcher = dspFindDispatcher("t_long");
    ASSERT_TRUE(launcher);
    // The projectiles of the scene that fly for 9 seconds.
    const auto longLived = [this] {
        int count = 0;
        for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
            if (const objINSTANCE* instance = m_scene->GetInstance(slot))
                if (const auto* pjl = dynamic_cast<const pjlBASE*>(instance->GetEntity()))
                    count += std::fabs(pjl->GetLifeTime() - 9.0f) < 1e-6f ? 1 : 0;
        return count;
    };
    struct CASE {
        bool refuse;
        int sent;
        int longLived;
    };
    // In the second round nothing is sent, and the count stays at 1 because the copy from the
    // first round is still flying.
    for (const CASE& c : {CASE{false, 1, 1}, CASE{true, 0, 1}}) {
        SCOPED_TRACE(c.refuse);
        LONG_REPLICATOR::refuse = c.refuse;
        {
            mpMACHINE_SCOPE scope(m_hostMachine);
            atkSHOT_CONTEXT shot;
            shot.direction = m3dV{1.0f, 0.0f, 0.0f};
            launcher->Dispatch(shot);
        }
        EXPECT_EQ(m_session.Pump(), c.sent);
        EXPECT_EQ(longLived(), c.longLived);
    }
    LONG_REPLICATOR::refuse = false;
}

TEST_F(PjlSync, TheRecordReadsBackInBothByteOrders)
{
    for (const bool swap : {false, true}) {
        const std::vector<uint8_t> record = Record(Data("t_bolt"), swap);
        ds::BIT_STREAM stream(record.data(), uint32_t(record.size()));
        // The reader has to use the same order as the writer, as the record is read here without
        // any hint of its own.
        stream.SetByteSwap(swap);
        PJL_SYNC_DATA read;
        ASSERT_TRUE(read.Read(stream)) << swap;
        EXPECT_EQ(read.dspName, dsSTRID("t_bolt"));
        EXPECT_EQ(read.senderId, -1);
        EXPECT_EQ(read.shooterId, -1);
        // Position and direction are compared with a tolerance, the life and the scale below
        // exactly.
        EXPECT_NEAR(read.position.x, 1.0f, 0.05f);
        EXPECT_NEAR(read.position.z, 3.0f, 0.05f);
        EXPECT_NEAR(read.direction.z, 1.0f, 1e-3f);
        EXPECT_EQ(read.lifeTime, 2.5f);
        EXPECT_TRUE(read.launchFlag);
        EXPECT_EQ(read.dmgScale, 0.75f);
    }
}

TEST_F(PjlSync, OnlyARegisteredProjectileDispatcherWithAClassCreatesOne)
{
    const std::vector<uint8_t> bolt = Record(Data("T_BOLT"));   // any letter case
    auto* made = dynamic_cast<pjlBASE*>(pjlReceiveSync(bolt.data(), uint32_t(bolt.size())));
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->GetDmgScale(), 0.75f);
    // The record's life wins over the 3 seconds of the class.
    EXPECT_FLOAT_EQ(made->GetLifeTime(), 2.5f);
    // The speed is the 40 from the dispatcher's text, laid along the record's direction, which
    // points along z.
    EXPECT_NEAR(made->GetMover()->GetVelocity().z, 40.0f, 1e-3f);
    EXPECT_TRUE(made->GetLaunchFlags() & pjlLAUNCH_MARK);
    // Ids of nobody leave both empty.
    EXPECT_EQ(made->GetShooter(), nullptr);
    EXPECT_EQ(made->GetSender(), nullptr);
    // Each name fails at its own point: one is not registered, two lead to no projectile class,
    // and one belongs to a dispatcher that launches no projectiles.
    for (const char* name : {"t_unknown", "t_none", "t_empty", "t_inst", ""}) {
        const std::vector<uint8_t> record = Record(Data(name));
        EXPECT_EQ(pjlReceiveSync(record.data(), uint32_t(record.size())), nullptr) << name;
    }
}

TEST_F(PjlSync, AReceivedProjectileTakesItsOwnersIdWhenItIsFree)
{
    const std::vector<uint8_t> record = Record(Data("t_bolt"));
    constexpr int32_t kOwnersId = 0x01800005;
    auto* first = dynamic_cast<pjlBASE*>(pjlReceiveSync(record.data(), uint32_t(record.size()), kOwnersId));
    ASSERT_NE(first, nullptr);
    // The copy carries the id but belongs to the machine that fired it.
    EXPECT_FALSE(first->IsOwnedHere());
    EXPECT_EQ(first->GetNetId(), kOwnersId);
    // The id is taken now: a second copy flies without one, and a record
    // without an id gives none.
    auto* second = dynamic_cast<pjlBASE*>(pjlReceiveSync(record.data(), uint32_t(record.size()), kOwnersId));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetNetId(), mpENTITY_ID_NONE);
    // The later copy must not take over the entry: the id still leads to the first projectile.
    EXPECT_EQ(mpENTITY_MAP::Get().FindByUid(kOwnersId)->entity, first);
    auto* third = dynamic_cast<pjlBASE*>(pjlReceiveSync(record.data(), uint32_t(record.size())));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetNetId(), mpENTITY_ID_NONE);
}

TEST_F(PjlSync, EveryCutRecordIsDropped)
{
    const std::vector<uint8_t> record = Record(Data("t_bolt"));
    const int32_t before = m_scene->GetInstanceCount();
    // Tries each shorter length, from no bytes at all to one byte less than the full record.
    for (size_t cut = 0; cut < record.size(); ++cut)
        EXPECT_EQ(pjlReceiveSync(record.data(), uint32_t(cut)), nullptr) << cut;
    // A null result alone could hide a projectile that was created and then left behind, so the
    // instances are counted as well.
    EXPECT_EQ(m_scene->GetInstanceCount(), before);
    // The same bytes at full length do create a projectile, so it was the cut that made the others
    // fail.
    EXPECT_NE(pjlReceiveSync(record.data(), uint32_t(record.size())), nullptr);
}

}   // namespace
