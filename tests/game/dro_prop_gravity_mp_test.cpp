// The gravity property's network side: the wire forms of its records, and
// a host and a client machine in one process (an in-process session) whose
// gravity objects agree on flags, sources, holds and pumps, with the
// messages a receiver must not apply.
#include "game/gravity/dro_prop_gravity_mp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/dom_domain.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_record_type.h"
#include "engine/level/gs_level.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_update_object.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_text_reader.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_pump.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body_char.h"
#include "game/gravity/grav_body_phys.h"
#include "game/gravity/grav_events.h"
#include "game/gravity/grav_sync_entry.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// One quantisation step of a 16-bit value over a range.
float Step(float lo, float hi) { return (hi - lo) / 65536.0f; }

template <class RECORD>
std::vector<uint8_t> Bytes(const RECORD& record, bool swap = false)
{
    ds::BIT_STREAM stream(64);
    stream.SetByteSwap(swap);
    record.Write(stream);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

template <class RECORD>
bool ReadBack(const std::vector<uint8_t>& bytes, RECORD& out, bool swap = false)
{
    ds::BIT_STREAM reader(bytes.data(), uint32_t(bytes.size()));
    reader.SetByteSwap(swap);
    return out.Read(reader);
}

MP_GRAVOBJ_HOLD_DATA HoldAt(const m3dV& position)
{
    MP_GRAVOBJ_HOLD_DATA hold;
    hold.objId = 2;
    hold.position = position;
    hold.strength = 1.0f;
    return hold;
}

class droGravObjWire : public entity_test::EntityTest {};

TEST_F(droGravObjWire, HoldPositionsClampToTheWorldBoxWidenedToFiveHundred)
{
    const float farOut = 1000.0f;
    MP_GRAVOBJ_HOLD_DATA back;
    // Without bounds every axis spans [-500, 500]: the top step.
    ASSERT_TRUE(ReadBack(Bytes(HoldAt({farOut, 0.0f, -farOut})), back));
    EXPECT_NEAR(back.position.x, 500.0f - Step(-500.0f, 500.0f), 1e-3f);
    EXPECT_LT(back.position.x, 500.0f);
    EXPECT_NEAR(back.position.z, -500.0f, 1e-3f);

    // A box of [-800, 800] on x (and a small one on y and z, widened).
    m3dBOX bounds;
    bounds.min = {-800.0f, -10.0f, -10.0f};
    bounds.max = {800.0f, 10.0f, 10.0f};
    m_scene->SetBounds(&bounds);
    m3dBOX box;
    droGravityHoldBox(box);
    EXPECT_EQ(box.min.x, -800.0f);
    EXPECT_EQ(box.max.y, 500.0f);
    EXPECT_EQ(box.min.z, -500.0f);
    ASSERT_TRUE(ReadBack(Bytes(HoldAt({farOut, 3.0f, 0.0f})), back));
    EXPECT_NEAR(back.position.x, 800.0f - Step(-800.0f, 800.0f), 1e-3f);
    EXPECT_LT(back.position.x, 800.0f);
    EXPECT_NEAR(back.position.y, 3.0f, Step(-500.0f, 500.0f));
    EXPECT_EQ(back.objId, 2);
}

TEST_F(droGravObjWire, RotationsFlagsAndNotANumberArriveAsSpecified)
{
    // w = 1 with no vector part: w at the top step, the vector zero.
    MP_GRAVOBJ_HOLD_DATA back;
    ASSERT_TRUE(ReadBack(Bytes(HoldAt({0.0f, 0.0f, 0.0f})), back));
    EXPECT_NEAR(back.rotation.w, 1.0f - Step(-1.0f, 1.0f), 1e-6f);
    EXPECT_LT(back.rotation.w, 1.0f);
    EXPECT_EQ(back.rotation.x, 0.0f);
    EXPECT_EQ(back.rotation.y, 0.0f);
    EXPECT_EQ(back.rotation.z, 0.0f);
    EXPECT_NEAR(back.strength, 1.0f, Step(0.0f, 2.0f));

    // A quarter turn about y keeps its axis within the polar form's steps.
    MP_GRAVOBJ_HOLD_DATA turned = HoldAt({0.0f, 0.0f, 0.0f});
    turned.rotation = {0.70710677f, 0.0f, 0.70710677f, 0.0f};
    ASSERT_TRUE(ReadBack(Bytes(turned), back));
    EXPECT_NEAR(back.rotation.w, 0.70710677f, 1e-4f);
    EXPECT_NEAR(back.rotation.y, 0.70710677f, 1e-3f);
    EXPECT_NEAR(back.rotation.x, 0.0f, 1e-3f);
    EXPECT_NEAR(back.rotation.z, 0.0f, 1e-3f);

    // A NaN position or strength goes out as its range's low end.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MP_GRAVOBJ_HOLD_DATA bad = HoldAt({nan, 0.0f, nan});
    bad.strength = nan;
    ASSERT_TRUE(ReadBack(Bytes(bad), back));
    EXPECT_EQ(back.position.x, -500.0f);
    EXPECT_EQ(back.position.z, -500.0f);
    EXPECT_EQ(back.strength, 0.0f);

    // The flags word travels in 16 bits unchanged.
    MP_GRAVOBJ_STATE_DATA state;
    state.flags = 0xFFFF;
    EXPECT_EQ(Bytes(state).size(), 2u);
    MP_GRAVOBJ_STATE_DATA stateBack;
    ASSERT_TRUE(ReadBack(Bytes(state), stateBack));
    EXPECT_EQ(stateBack.flags, 0xFFFF);
}

TEST_F(droGravObjWire, EveryRecordRoundTripsOnASwappingStreamAndShortOnesFail)
{
    MP_GRAVOBJ_DATA data;
    data.objId = 0x01020304;
    MP_GRAVOBJ_AREA_DATA area;
    area.objId = 3;
    area.sourceId = 0x00000107;
    MP_GRAVOBJ_HOLD_DATA hold = HoldAt({12.5f, -40.0f, 200.0f});
    hold.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
    hold.strength = 0.25f;
    MP_GRAVOBJ_STATE_DATA state;
    state.flags = 0x1234;
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        MP_GRAVOBJ_DATA dataBack;
        ASSERT_TRUE(ReadBack(Bytes(data, swap), dataBack, swap));
        EXPECT_EQ(dataBack.objId, 0x01020304);
        MP_GRAVOBJ_AREA_DATA areaBack;
        ASSERT_TRUE(ReadBack(Bytes(area, swap), areaBack, swap));
        EXPECT_EQ(areaBack.objId, 3);
        EXPECT_EQ(areaBack.sourceId, 0x00000107);
        MP_GRAVOBJ_HOLD_DATA holdBack;
        ASSERT_TRUE(ReadBack(Bytes(hold, swap), holdBack, swap));
        EXPECT_EQ(holdBack.objId, 2);
        EXPECT_NEAR(holdBack.position.x, 12.5f, Step(-500.0f, 500.0f));
        EXPECT_NEAR(holdBack.position.y, -40.0f, Step(-500.0f, 500.0f));
        EXPECT_NEAR(holdBack.position.z, 200.0f, Step(-500.0f, 500.0f));
        EXPECT_NEAR(holdBack.rotation.w, 0.5f, 1e-4f);
        EXPECT_NEAR(holdBack.rotation.x, 0.5f, 1e-3f);
        EXPECT_NEAR(holdBack.rotation.y, 0.5f, 1e-3f);
        EXPECT_NEAR(holdBack.rotation.z, 0.5f, 1e-3f);
        EXPECT_NEAR(holdBack.strength, 0.25f, Step(0.0f, 2.0f));
        MP_GRAVOBJ_STATE_DATA stateBack;
        ASSERT_TRUE(ReadBack(Bytes(state, swap), stateBack, swap));
        EXPECT_EQ(stateBack.flags, 0x1234);
    }
    // Swapped 16-bit words differ on the wire.
    EXPECT_NE(Bytes(state, true), Bytes(state, false));

    // A record cut short does not read.
    std::vector<uint8_t> cut = Bytes(hold);
    cut.pop_back();
    MP_GRAVOBJ_HOLD_DATA holdBack;
    EXPECT_FALSE(ReadBack(cut, holdBack));
    MP_GRAVOBJ_AREA_DATA areaBack;
    EXPECT_FALSE(ReadBack(std::vector<uint8_t>{1, 0, 0}, areaBack));
    MP_GRAVOBJ_STATE_DATA stateBack;
    EXPECT_FALSE(ReadBack(std::vector<uint8_t>{1}, stateBack));

    // The four value types are registered wrappers that carry the record.
    const droGRAVOBJ_TYPE kinds[] = {droGRAVOBJ_TYPE::DATA, droGRAVOBJ_TYPE::AREA, droGRAVOBJ_TYPE::HOLD,
                                     droGRAVOBJ_TYPE::STATE};
    for (droGRAVOBJ_TYPE kind : kinds) {
        const dsDATA_TYPE& type = droGravObjDataType(kind);
        EXPECT_STREQ(type.GetTypeName(), "__MP_DATA_WRAPPER__");
        EXPECT_GE(type.GetTypeIndex(), int(dsTYPE_INDEX_FIRST_FREE));
        for (droGRAVOBJ_TYPE other : kinds)
            if (other != kind) {
                EXPECT_NE(&droGravObjDataType(other), &type);
            }
    }
    const dsDATA_TYPE& areaType = droGravObjDataType(droGRAVOBJ_TYPE::AREA);
    void* written = nullptr;
    areaType.ConstructFrom(&written, &area);
    ds::BIT_STREAM typed(64);
    areaType.WriteBits(&written, &typed, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(typed.GetData(), typed.GetData() + typed.GetByteSize()), Bytes(area));
    areaType.Destroy(&written);
}

// What a body heard from the network.
struct NET_HEARD {
    int resets = 0;
    int sources = 0;
    droGRAVITY_SOURCE* source = nullptr;
    int holds = 0;
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dQUAT rotation = {0.0f, 0.0f, 0.0f, 0.0f};
    float strength = -1.0f;
    int pumps = 0;
};

class SYNC_BODY final : public gravBODY {
public:
    explicit SYNC_BODY(NET_HEARD& heard, droPHYS_CATEGORY* category = nullptr) : m_heard(heard)
    {
        SetCategory(category);
    }
    void ResetToNormalGravity() override { ++m_heard.resets; }
    void SetGravitySource(droGRAVITY_SOURCE* source) override
    {
        ++m_heard.sources;
        m_heard.source = source;
    }
    void SetHoldTarget(const m3dV& position, const m3dQUAT& rotation, float strength) override
    {
        ++m_heard.holds;
        m_heard.position = position;
        m_heard.rotation = rotation;
        m_heard.strength = strength;
    }
    bool Pump(float, const m3dV&, iaIACTOR*) override
    {
        ++m_heard.pumps;
        return true;
    }

private:
    NET_HEARD& m_heard;
};

// The domain side of the network: records the ids asked for, knows none.
class DOMAIN_IDS final : public gsDOMAIN_NET {
public:
    gsDOMAIN* FindByNetId(int32_t netId) const override
    {
        asked.push_back(netId);
        return nullptr;
    }
    mutable std::vector<int32_t> asked;
};

// A source another machine knows by its domain's id.
class NAMED_SOURCE final : public droGRAVITY_SOURCE {
public:
    int32_t GetOwnerNetId() const override { return 0x00000107; }
};

constexpr int32_t kCrateId = 0x00000007;   // made by the host, client 0

// A physics-layer body that moves nothing.
class PHYS_BODY final : public gravBODY_PHYS {
public:
    PHYS_BODY() : gravBODY_PHYS(nullptr, nullptr) {}
};

class droPropGravityMp : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        gsSetDomainNet(&m_domainIds);
        m_crate = new droPHYS_CATEGORY();
        m_crate->typeName = dsSTRID("crate");
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            mpMACHINE_SCOPE scope(m_hostMachine);
            m_host = Place("crate@host", 1.0f, m_hostHeard);
        }
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            m_client = Place("crate@client", 100.0f, m_clientHeard);
        }
    }
    void TearDown() override
    {
        for (objINSTANCE* instance : m_withSets)
            physAttachBodySet(instance, nullptr);
        osSetThreadIndex(-1);
        if (m_ownsEvents)
            dsEVENT_MGR::Destroy();
        gsSetDomainNet(nullptr);
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }
    // The event variable "IsMP" (the event manager made for the test when
    // there is none).
    void SetIsMp(bool on)
    {
        if (!dsEVENT_MGR::IsCreated())
            m_ownsEvents = dsEVENT_MGR::Create();
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsMP", false), dsDATA(on));
    }

    // A gravity object at x with two recording bodies (the first hears into
    // `heard`, the second into m_spare), registered under kCrateId in the
    // current machine's map, with a syncable entity.
    propGRAVITY* Place(const char* name, float x, NET_HEARD& heard)
    {
        entENTITY* entity = StartEntity("entity", name);
        entity->GetInstance()->SetGroups(cdtGROUP_DEFAULT);
        entity->GetInstance()->SetPosition({x, 0.0f, 0.0f});
        propGRAVITY* gravity = gravity_test::AddGravity(entity, {});
        gravity->Term();
        gravity->SetPumpableLow(true, false);
        gravity->AddBody(new SYNC_BODY(heard, m_crate.Get()));
        gravity->AddBody(new SYNC_BODY(m_spare, m_crate.Get()));
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("prop_syncable_entity");
        propGetBrand()->ParseDescTree(entry);
        propBASE* syncable = propCreateObject(entry);
        syncable->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        syncable->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(syncable);
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kCrateId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        m_scene->RefreshInstanceGrid();
        return gravity;
    }
    // A message as the client's dispatcher receives it from `sender`: with
    // the crate's id, or with an extended context of the crate's id and the
    // key when one is given.
    void ReceiveOnClient(int32_t sender, const char* name, const std::vector<uint8_t>& record, int64_t key = -1)
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
        const int32_t index = dispatcher.FindIndexByName((std::string("propGRAVITY:") + name).c_str());
        ASSERT_GE(index, 0) << name;
        const bool extended = key >= 0;
        mpPAYLOAD payload;
        payload.contextType = extended ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
        payload.netId = kCrateId;
        payload.key = extended ? uint32_t(key) : 0;
        for (uint8_t byte : record)
            payload.record.Push(byte);
        const int32_t variant = extended ? 1 : 0;
        const mpDISPATCH_ENTRY* entry = dispatcher.GetEntry(index + variant);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->variant, variant);
        dispatcher.OnReceive(sender, entry->globalId, payload, 0);
    }
    propSYNCABLE_ENTITY* ClientSyncable() { return mpFindSyncableEntity(m_client->GetOwner()); }
    // The owner's body set with `count` bodies (detached at the end).
    physBODY_SET* GiveBodySet(propGRAVITY* gravity, int count)
    {
        objINSTANCE* instance = dynamic_cast<entENTITY*>(gravity->GetOwner())->GetInstance();
        auto* set = new physBODY_SET(instance, physRB_PARAMS{});
        for (int i = 0; i < count; ++i)
            set->Add(new physBODY(instance));
        physAttachBodySet(instance, set);
        m_withSets.push_back(instance);
        return set;
    }
    // The syncable entity floats ("MPIsFloating").
    static void MakeFloating(propSYNCABLE_ENTITY& syncable)
    {
        auto* desc = new propSYNCABLE_ENTITY_DESC(*dynamic_cast<const propSYNCABLE_ENTITY_DESC*>(syncable.GetDesc()));
        const std::string text = "MPIsFloating = 1\n";
        psPARSER parser;
        psSECTION section;
        parser.Parse(text.data(), text.data() + text.size(), section);
        desc->ReadParams(section, "test");
        syncable.SetDesc(desc);
    }
    // A part of the crate on the current machine: its own gravity property
    // with a recording body, speaking under the crate's identity in `slot`.
    propGRAVITY* PlacePart(const char* name, uint32_t slot, NET_HEARD& heard)
    {
        entENTITY* entity = StartEntity("entity", name);
        propGRAVITY* gravity = gravity_test::AddGravity(entity, {});
        gravity->Term();
        gravity->AddBody(new SYNC_BODY(heard, m_crate.Get()));
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("prop_mp_owner_ref");
        propGetBrand()->ParseDescTree(entry);
        auto* ref = dynamic_cast<propMP_OWNER_REF*>(propCreateObject(entry));
        EXPECT_NE(ref, nullptr);
        ref->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        ref->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(ref);
        ref->SetReference(kCrateId, slot);
        return gravity;
    }

    droPHYS_SYSTEM m_physics;
    DOMAIN_IDS m_domainIds;
    dsREF_PTR<droPHYS_CATEGORY> m_crate;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    NET_HEARD m_hostHeard;
    NET_HEARD m_clientHeard;
    NET_HEARD m_spare;
    propGRAVITY* m_host = nullptr;
    propGRAVITY* m_client = nullptr;
    bool m_ownsEvents = false;
    std::vector<objINSTANCE*> m_withSets;
};

TEST_F(droPropGravityMp, TheInterfaceRegistersItsFiveMessagesInOrder)
{
    mpMACHINE_SCOPE scope(m_hostMachine);
    const mpSYNC_INTERFACE& iface = droPropGravityInterface();
    EXPECT_STREQ(iface.GetName(), "propGRAVITY");
    const char* names[] = {"MP_RELAXOFF", "MP_RESET_TIME_THROW", "MP_CHANGE_AREA", "MP_MANIPULATOR_UPDATE",
                           "MP_GRAVITY_STATE"};
    const uint32_t kinds[] = {2, 2, 2, 3, 2};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        const int32_t index =
            mpDISPATCHER::Instance().FindIndexByName((std::string("propGRAVITY:") + names[i]).c_str());
        ASSERT_GE(index, 0);
        EXPECT_EQ(index, iface.GetMessageId(i, 0));
        EXPECT_EQ(mpDISPATCHER::Instance().GetEntry(index)->flags, kinds[i]);
        EXPECT_GE(iface.GetMessageId(i, 1), 0);
    }
}

TEST_F(droPropGravityMp, HostAndClientAgreeOnFlagsSourcesHoldsAndPumps)
{
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host->SetManipulable(true);
        m_host->SetPumpableHi(true, true);
        // The host's body takes a domain's source, then leaves it.
        NAMED_SOURCE source;
        droSendChangeArea(*m_host, m_host->GetBodies()[0].body.Get(), &source);
        droSendChangeArea(*m_host, m_host->GetBodies()[0].body.Get(), nullptr);
        // The gravity link holds the first body; its scheduler entry's
        // turn for client 1.
        gravSYNC_ENTRY entry(m_host->GetBodies()[0].body.Get(), mpFindSyncableEntity(m_host->GetOwner()), m_host);
        m3dQUAT turn = {0.0f, 0.0f, 1.0f, 0.0f};
        entry.SetHoldTarget({4.0f, 5.0f, -6.0f}, turn, 0.75f);
        entry.SetPriority(gravSYNC_HOLD_PRIORITY);
        EXPECT_TRUE(mpIsNodeScheduled(entry));
        entry.SendUpdate(1);
        // A lowering pump around the host's crate.
        droPUMP_REQUEST request;
        request.radius = 5.0f;
        droGetGravity()->PumpArea(request, -10.0f);
        droSendRelaxOff(*m_host);
    }
    EXPECT_EQ(m_session.Pump(), 7);
    EXPECT_EQ(m_session.GetDropCount(), 0);

    EXPECT_EQ(m_client->GetFlags(), m_host->GetFlags());
    EXPECT_NE(m_client->GetFlags() & propGRAVITY_MANIPULABLE, 0);
    EXPECT_NE(m_client->GetFlags() & propGRAVITY_PUMPABLE_HIGH, 0);
    // The id went out and was asked of the domains; the last change names
    // no source: the body leaves its zone or domain.
    EXPECT_EQ(m_domainIds.asked, std::vector<int32_t>{0x00000107});
    EXPECT_EQ(m_clientHeard.sources, 2);
    EXPECT_EQ(m_clientHeard.source, nullptr);
    ASSERT_EQ(m_clientHeard.holds, 1);
    EXPECT_NEAR(m_clientHeard.position.x, 4.0f, 0.02f);
    EXPECT_NEAR(m_clientHeard.position.z, -6.0f, 0.02f);
    EXPECT_NEAR(m_clientHeard.rotation.y, 1.0f, 1e-3f);
    EXPECT_NEAR(m_clientHeard.rotation.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(m_clientHeard.strength, 0.75f, 1e-4f);
    EXPECT_EQ(m_hostHeard.pumps, 1);
    EXPECT_EQ(m_clientHeard.pumps, 1);
    EXPECT_EQ(m_clientHeard.resets, 1);
    // Nothing came back to the host.
    EXPECT_EQ(m_hostHeard.sources + m_hostHeard.holds + m_hostHeard.resets, 0);
}

TEST_F(droPropGravityMp, OnlyTheAuthoritativeMachineRewritesFlagsSourcesRelaxAndHolds)
{
    MP_GRAVOBJ_STATE_DATA state;
    state.flags = 0x0E74;
    MP_GRAVOBJ_AREA_DATA area;
    area.sourceId = -1;
    MP_GRAVOBJ_HOLD_DATA hold = HoldAt({1.0f, 2.0f, 3.0f});
    hold.objId = 0;
    auto applied = [&] {
        return int(m_client->GetFlags() == 0x0E74) + m_clientHeard.sources + m_clientHeard.resets + m_clientHeard.holds;
    };
    auto sendAll = [&](int32_t sender) {
        ReceiveOnClient(sender, "MP_GRAVITY_STATE", Bytes(state));
        ReceiveOnClient(sender, "MP_CHANGE_AREA", Bytes(area));
        ReceiveOnClient(sender, "MP_RELAXOFF", {});
        ReceiveOnClient(sender, "MP_MANIPULATOR_UPDATE", Bytes(hold));
    };
    // Client 1 does not run the host's crate: all four dropped.
    sendAll(1);
    EXPECT_EQ(applied(), 0);
    // The host does.
    sendAll(0);
    EXPECT_EQ(applied(), 4);

    // While client 1 is the crate's floating host, it is the one.
    m_clientHeard = NET_HEARD();
    m_client->ClearFlags(0xFFFF);
    ClientSyncable()->SetFloatingHost(1);
    sendAll(0);
    EXPECT_EQ(applied(), 0);
    sendAll(1);
    EXPECT_EQ(applied(), 4);

    // The reset-throw message stays open to every machine.
    ReceiveOnClient(1, "MP_RESET_TIME_THROW", {});
    EXPECT_EQ(m_session.GetDropCount(), 0);
}

TEST_F(droPropGravityMp, TheResetThrowRestartsTheThrowTimerOfEveryMachinesCopy)
{
    // The sets' operations apply at once on the main thread (no step is
    // running; TearDown gives the index back).
    osSetThreadIndex(0);
    physMEQ_LOCK direct;
    physBODY_SET* hostSet = GiveBodySet(m_host, 2);
    physBODY_SET* clientSet = GiveBodySet(m_client, 1);
    ASSERT_FALSE(clientSet->IsActorWindowOpen());
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        droSendResetTimeThrow(*m_host);
    }
    EXPECT_EQ(m_session.Pump(), 2);
    // The sender's copy too: each set's actor window is open again from 0
    // and it carries the thrown mark for its owner's next contact.
    for (const physBODY_SET* set : {hostSet, clientSet}) {
        EXPECT_TRUE(set->IsThrown());
        EXPECT_FLOAT_EQ(set->GetActorWindowTimer(), 0.0f);
        EXPECT_TRUE(set->IsActorWindowOpen());
    }

    // Open to any sender; a set without bodies, or no set, is left alone.
    clientSet->SetThrown(false);
    ReceiveOnClient(1, "MP_RESET_TIME_THROW", {});
    EXPECT_TRUE(clientSet->IsThrown());
    physBODY_SET* empty = GiveBodySet(m_client, 0);
    ReceiveOnClient(0, "MP_RESET_TIME_THROW", {});
    EXPECT_FALSE(empty->IsThrown());
    EXPECT_FALSE(empty->IsActorWindowOpen());
    physAttachBodySet(dynamic_cast<entENTITY*>(m_client->GetOwner())->GetInstance(), nullptr);
    ReceiveOnClient(0, "MP_RESET_TIME_THROW", {});
}

TEST_F(droPropGravityMp, AnOwnerReferenceReachesThePartPairedUnderItsSlot)
{
    NET_HEARD hostPartHeard;
    NET_HEARD clientPartHeard;
    propGRAVITY* hostPart = nullptr;
    propGRAVITY* clientPart = nullptr;
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        hostPart = PlacePart("arm@host", 3, hostPartHeard);
    }
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        clientPart = PlacePart("arm@client", 3, clientPartHeard);
        mpAddInterfaceSlot(*ClientSyncable(), 3, clientPart);
    }
    // The part speaks under the crate, which the host runs: its flags and
    // relax go out and reach the client's part, not the crate.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        EXPECT_TRUE(droIsGravityAuthoritative(*hostPart));
        hostPart->SetManipulable(true);
        droSendRelaxOff(*hostPart);
    }
    EXPECT_EQ(m_session.Pump(), 2);
    EXPECT_EQ(clientPart->GetFlags(), hostPart->GetFlags());
    EXPECT_EQ(m_client->GetFlags() & propGRAVITY_MANIPULABLE, 0);
    EXPECT_EQ(clientPartHeard.resets, 1);
    EXPECT_EQ(m_clientHeard.resets, 0);
    // A client that does not run the crate does not run its part either.
    ReceiveOnClient(1, "MP_RELAXOFF", {}, 3);
    EXPECT_EQ(clientPartHeard.resets, 1);

    // A key without a pair addresses nothing, not the crate's own gravity
    // property (the first of its tree, slot 0) either.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        mpRemoveInterfaceSlot(*ClientSyncable(), 3);
    }
    for (const int64_t key : {3, 0}) {
        ReceiveOnClient(0, "MP_RELAXOFF", {}, key);
        MP_GRAVOBJ_STATE_DATA state;
        state.flags = 0x0E74;
        ReceiveOnClient(0, "MP_GRAVITY_STATE", Bytes(state), key);
    }
    EXPECT_EQ(clientPartHeard.resets + m_clientHeard.resets, 1);
    EXPECT_EQ(m_client->GetFlags() & propGRAVITY_MANIPULABLE, 0);
    EXPECT_NE(m_client->GetFlags(), 0x0E74);
}

TEST_F(droPropGravityMp, AMessageForAPartThatWentChangesNothing)
{
    NET_HEARD partHeard;
    propGRAVITY* part = nullptr;
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        part = PlacePart("arm@client", 0, partHeard);
        mpAddInterfaceSlot(*ClientSyncable(), 0, part);
    }
    ReceiveOnClient(0, "MP_RELAXOFF", {}, 0);
    ASSERT_EQ(partHeard.resets, 1);
    // The part goes; its pair stays behind, holding nothing.
    iaMANAGER::Get().RemoveObject(part->GetOwner(), nullptr);
    iaMANAGER::Get().Purge();
    ASSERT_EQ(ClientSyncable()->GetInterfaceSlots().size(), 1u);
    const uint16_t flags = m_client->GetFlags();
    MP_GRAVOBJ_STATE_DATA state;
    state.flags = 0x0E74;
    ReceiveOnClient(0, "MP_RELAXOFF", {}, 0);
    ReceiveOnClient(0, "MP_GRAVITY_STATE", Bytes(state), 0);
    EXPECT_EQ(m_clientHeard.resets, 0);
    EXPECT_EQ(m_client->GetFlags(), flags);
    EXPECT_EQ(partHeard.resets, 1);
}

TEST_F(droPropGravityMp, AFloatingObjectIsClaimedByPumpsAndLockedWhileTheLinkHoldsIt)
{
    SetIsMp(true);
    mpMACHINE_SCOPE scope(m_clientMachine);
    propSYNCABLE_ENTITY* syncable = ClientSyncable();
    // A pump that claims an object that does not float changes nothing.
    gravPUMP_PERFORM_PARAM claim;
    claim.claim = true;
    m_client->GetHandlerMap().Notify(gravEventKey(gravEV_PUMP_PERFORM), &claim);
    EXPECT_EQ(syncable->GetFloatingHost(), -1);

    MakeFloating(*syncable);
    EXPECT_FALSE(droIsGravityAuthoritative(*m_client));
    // A pump without a pumper does not claim it; one with does.
    gravPUMP_PERFORM_PARAM plain;
    m_client->GetHandlerMap().Notify(gravEventKey(gravEV_PUMP_PERFORM), &plain);
    EXPECT_EQ(syncable->GetFloatingHost(), -1);
    m_client->GetHandlerMap().Notify(gravEventKey(gravEV_PUMP_PERFORM), &claim);
    EXPECT_EQ(syncable->GetFloatingHost(), 1);
    EXPECT_TRUE(droIsGravityAuthoritative(*m_client));
    EXPECT_FALSE(syncable->IsFloatingHostLocked());

    // Masters: one run by another machine, one run here, none.
    auto master = [&](const char* name, int32_t netId) {
        entENTITY* entity = StartEntity("entity", name);
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("prop_syncable_entity");
        propBASE* identity = propCreateObject(entry);
        identity->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        identity->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(identity);
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = netId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return entity;
    };
    struct CASE {
        const char* what;
        entENTITY* master;
        bool locked;
    };
    const CASE cases[] = {
        {"the host's player", master("player@host", 0x00000031), false},
        {"this machine's player", master("player@client", 0x00010031), true},
        {"no identity", StartEntity("entity", "turret"), true},
        {"no master", nullptr, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        syncable->SetFloatingHost(0);
        m_client->ConnectManipulator(c.master, nullptr);
        EXPECT_EQ(syncable->IsFloatingHostLocked(), c.locked);
        EXPECT_EQ(syncable->GetFloatingHost(), c.locked ? 1 : 0);
        // A locked host is kept; the disconnection unlocks it.
        syncable->DropFloatingHost();
        EXPECT_EQ(syncable->GetFloatingHost(), c.locked ? 1 : 0);
        m_client->DisconnectManipulatorLink(nullptr);
        EXPECT_FALSE(syncable->IsFloatingHostLocked());
    }
    syncable->DropFloatingHost();
    EXPECT_EQ(syncable->GetFloatingHost(), -1);
}

// A held body whose grab makes the link let go again at once: the link's
// handlers run between the connection and its lock (as a handler of
// "OnManipulatorConnected" that disconnects would).
class DROPPING_BODY final : public gravBODY {
public:
    void Grab() override
    {
        ++grabs;
        if (drops && gravity)
            gravity->DisconnectManipulatorLink(nullptr);
    }
    propGRAVITY* gravity = nullptr;
    bool drops = false;
    int grabs = 0;
};

TEST_F(droPropGravityMp, ALinkDisconnectedWhileItConnectsLeavesTheHostUnlocked)
{
    mpMACHINE_SCOPE scope(m_clientMachine);
    propSYNCABLE_ENTITY* syncable = ClientSyncable();
    MakeFloating(*syncable);
    DROPPING_BODY body;
    body.gravity = m_client;
    entENTITY* master = StartEntity("entity", "turret");
    for (const bool drops : {false, true}) {
        SCOPED_TRACE(drops);
        body.drops = drops;
        syncable->SetFloatingHost(0);
        m_client->ConnectManipulator(master, &body);
        // Dropped while connecting: no master, no lock, the host unchanged.
        EXPECT_EQ(m_client->GetConnectedMaster(), drops ? nullptr : master);
        EXPECT_EQ(syncable->IsFloatingHostLocked(), !drops);
        EXPECT_EQ(syncable->GetFloatingHost(), drops ? 0 : 1);
        m_client->DisconnectManipulatorLink(nullptr);
        EXPECT_FALSE(syncable->IsFloatingHostLocked());
    }
    EXPECT_EQ(body.grabs, 2);
}

// A body that records where it is steered.
template <class BASE>
class STEERED final : public BASE {
public:
    using BASE::BASE;
    void Hold(const m3dV& position, const m3dQUAT&, float strength) override
    {
        steered.push_back(position);
        lastStrength = strength;
    }
    std::vector<m3dV> steered;
    float lastStrength = -1.0f;
};

TEST_F(droPropGravityMp, AClientSteersAHeldBodyOnlyOnceATargetArrivedTheOriginIncluded)
{
    SetIsMp(true);
    mpMACHINE_SCOPE scope(m_clientMachine);
    auto* owner = dynamic_cast<entENTITY*>(m_client->GetOwner());
    dsREF_PTR<STEERED<gravBODY_PHYS>> crate(new STEERED<gravBODY_PHYS>(nullptr, nullptr));
    m_client->AddBody(crate.Get());
    dsREF_PTR<STEERED<gravBODY_NET>> player(new STEERED<gravBODY_NET>(nullptr, m_client, owner, nullptr));
    for (gravBODY_PHYS* body : {static_cast<gravBODY_PHYS*>(crate.Get()), static_cast<gravBODY_PHYS*>(player.Get())}) {
        ASSERT_NE(body->GetHoldLink(), nullptr);
        // The client does not run the object: the grab waits for the
        // host's target instead of steering to the origin.
        body->Grab();
        EXPECT_FALSE(body->GetHoldLink()->HasTarget());
        body->Update(0.1f);
    }
    EXPECT_TRUE(crate->steered.empty());
    EXPECT_TRUE(player->steered.empty());

    // The first update names the origin itself: a real target.
    m3dQUAT identity = {1.0f, 0.0f, 0.0f, 0.0f};
    for (gravBODY_PHYS* body : {static_cast<gravBODY_PHYS*>(crate.Get()), static_cast<gravBODY_PHYS*>(player.Get())}) {
        body->GetHoldLink()->SetHoldTarget({0.0f, 0.0f, 0.0f}, identity, 0.5f);
        body->Update(0.1f);
    }
    ASSERT_EQ(crate->steered.size(), 1u);
    ASSERT_EQ(player->steered.size(), 1u);
    EXPECT_EQ(crate->steered[0].LengthSq(), 0.0f);
    EXPECT_EQ(player->steered[0].LengthSq(), 0.0f);
    EXPECT_FLOAT_EQ(player->lastStrength, 0.5f);

    // Released and grabbed again: no target until the next update.
    crate->ReleaseHold();
    crate->Grab();
    crate->Update(0.1f);
    EXPECT_EQ(crate->steered.size(), 1u);
}

TEST_F(droPropGravityMp, BadIndicesShortRecordsAndRotationsAreHandledSafely)
{
    struct CASE {
        const char* what;
        int32_t objId;
        bool applied;
    };
    const CASE cases[] = {
        {"no body", -1, false},
        {"the body count", 2, false},
        {"far past the list", 0x7FFFFFFF, false},
        {"the smallest int", INT32_MIN, false},
        {"the second body", 1, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_spare = NET_HEARD();
        MP_GRAVOBJ_AREA_DATA area;
        area.objId = c.objId;
        ReceiveOnClient(0, "MP_CHANGE_AREA", Bytes(area));
        MP_GRAVOBJ_HOLD_DATA hold = HoldAt({0.0f, 0.0f, 0.0f});
        hold.objId = c.objId;
        ReceiveOnClient(0, "MP_MANIPULATOR_UPDATE", Bytes(hold));
        EXPECT_EQ(m_spare.sources + m_spare.holds, c.applied ? 2 : 0);
        EXPECT_EQ(m_clientHeard.sources + m_clientHeard.holds, 0);
    }

    // Records cut short and an extended context naming another slot change
    // nothing.
    std::vector<uint8_t> cut = Bytes(HoldAt({0.0f, 0.0f, 0.0f}));
    cut.resize(cut.size() - 2);
    MP_GRAVOBJ_HOLD_DATA first = HoldAt({0.0f, 0.0f, 0.0f});
    first.objId = 0;
    ReceiveOnClient(0, "MP_MANIPULATOR_UPDATE", cut);
    ReceiveOnClient(0, "MP_GRAVITY_STATE", {0x01});
    ReceiveOnClient(0, "MP_MANIPULATOR_UPDATE", Bytes(first), 3);
    EXPECT_EQ(m_clientHeard.holds, 0);
    EXPECT_EQ(m_client->GetFlags() & 0x00FF, propGRAVITY_PUMPABLE_LOW);

    // A rotation is a unit quaternion before the body sees it: a short one
    // is scaled up, one with no length becomes the identity.
    struct ROTATION {
        m3dQUAT sent;
        m3dQUAT seen;
    };
    const ROTATION rotations[] = {
        {{0.5f, 0.5f, 0.0f, 0.0f}, {0.70710677f, 0.70710677f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const ROTATION& r : rotations) {
        m_clientHeard = NET_HEARD();
        first.rotation = r.sent;
        ReceiveOnClient(0, "MP_MANIPULATOR_UPDATE", Bytes(first));
        ASSERT_EQ(m_clientHeard.holds, 1);
        EXPECT_NEAR(m_clientHeard.rotation.w, r.seen.w, 1e-3f);
        EXPECT_NEAR(m_clientHeard.rotation.x, r.seen.x, 1e-3f);
        EXPECT_NEAR(m_clientHeard.rotation.Length(), 1.0f, 1e-5f);
    }
}

TEST_F(droPropGravityMp, SendersKeepToTheirMasksAndAuthority)
{
    // The client does not host the crate: its flag changes stay local.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_client->SetManipulable(true);
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // A body outside the list names nothing.
        NET_HEARD other;
        dsREF_PTR<gravBODY> stray(new SYNC_BODY(other));
        droSendChangeArea(*m_host, stray.Get(), nullptr);
        m3dQUAT identity = {1.0f, 0.0f, 0.0f, 0.0f};
        droSendManipulatorUpdate(*m_host, stray.Get(), 1, {0.0f, 0.0f, 0.0f}, identity, 1.0f);
        EXPECT_EQ(m_session.GetQueuedCount(), 0);
        // The reset-throw message reaches every machine, the sender too.
        droSendResetTimeThrow(*m_host);
        EXPECT_EQ(m_session.GetQueuedCount(), 2);
        // The others reach every other machine only.
        droSendRelaxOff(*m_host);
        EXPECT_EQ(m_session.GetQueuedCount(), 3);
    }
    m_session.Pump();
    EXPECT_EQ(m_hostHeard.resets, 0);
    EXPECT_EQ(m_clientHeard.resets, 1);

    // An owner without a network identity sends nothing.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        entENTITY* bare = StartEntity("entity", "bare");
        propGRAVITY* gravity = gravity_test::AddGravity(bare, {});
        droSendRelaxOff(*gravity);
        droSendResetTimeThrow(*gravity);
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);

    // With "IsMP" set, the crate is the host's to run: authoritative there,
    // not on the client until the client floats it.
    SetIsMp(true);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        EXPECT_TRUE(droIsGravityAuthoritative(*m_host));
    }
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        EXPECT_FALSE(droIsGravityAuthoritative(*m_client));
        EXPECT_EQ(ClientSyncable()->GetHostClient(), 0);
        EXPECT_FALSE(ClientSyncable()->IsHostedHere());
    }
    SetIsMp(false);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        EXPECT_TRUE(droIsGravityAuthoritative(*m_client));
    }
}

TEST_F(droPropGravityMp, AHeldBodysSchedulerTurnCarriesItsTargetToTheClient)
{
    dsREF_PTR<PHYS_BODY> held(new PHYS_BODY());
    dsREF_PTR<PHYS_BODY> mirror(new PHYS_BODY());
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_client->AddBody(mirror.Get());
    }
    mpMACHINE_SCOPE scope(m_hostMachine);
    m_host->AddBody(held.Get());
    // The property gave the body its hold link; the grab on the
    // authoritative machine schedules it.
    gravSYNC_ENTRY* link = held->GetHoldLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetGravity(), m_host);
    held->Grab();
    m3dQUAT rotation = {0.70710677f, 0.70710677f, 0.0f, 0.0f};
    held->SetHoldTarget({-20.0f, 7.5f, 3.0f}, rotation, 1.5f);
    EXPECT_TRUE(mpIsNodeScheduled(*link));
    EXPECT_GE(mpSendNodeUpdates(1, 1000, 5000), 1);
    EXPECT_GE(m_session.Pump(), 1);
    const gravSYNC_ENTRY* mirrored = mirror->GetHoldLink();
    ASSERT_NE(mirrored, nullptr);
    EXPECT_NEAR(mirrored->GetTargetPosition().x, -20.0f, 0.02f);
    EXPECT_NEAR(mirrored->GetTargetPosition().y, 7.5f, 0.02f);
    EXPECT_NEAR(mirrored->GetTargetRotation().x, 0.70710677f, 1e-3f);
    EXPECT_NEAR(mirrored->GetStrength(), 1.5f, 1e-4f);

    // The body outlives the property's list: its link no longer speaks
    // for the property.
    m_host->Term();
    EXPECT_EQ(link->GetGravity(), nullptr);
    EXPECT_FALSE(mpIsNodeScheduled(*link));
    // Added again, it gets a link of the property's once more.
    m_host->AddBody(held.Get());
    EXPECT_EQ(held->GetHoldLink()->GetGravity(), m_host);
}

TEST_F(droPropGravityMp, AnAiBodysReturnToNormalGravityReachesTheOthersFromItsAuthorityOnly)
{
    auto aiOf = [](propGRAVITY* gravity) {
        return dsREF_PTR<gravBODY_AI>(
            new gravBODY_AI(nullptr, gravity, dynamic_cast<entENTITY*>(gravity->GetOwner()), nullptr));
    };
    SetIsMp(true);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        aiOf(m_client)->ResetToNormalGravity();
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        aiOf(m_host)->ResetToNormalGravity();
    }
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(m_clientHeard.resets, 1);

    // A character body's change of source: sent once per real change.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_client->AddBody(new SYNC_BODY(m_spare));
    }
    mpMACHINE_SCOPE scope(m_hostMachine);
    dsREF_PTR<gravBODY_AI> ai = aiOf(m_host);
    m_host->AddBody(ai.Get());
    NAMED_SOURCE source;
    ai->SetGravitySource(&source);
    ai->SetGravitySource(&source);
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(m_spare.sources, 1);
    EXPECT_EQ(m_domainIds.asked, std::vector<int32_t>{0x00000107});
}

}   // namespace
