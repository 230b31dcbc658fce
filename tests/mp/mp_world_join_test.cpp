// The join sweep over the in-process session: a client that joins the
// host's world keeps the shared entities the host still has (with their
// state), loses those the host destroyed or farmed out, gets one the host
// made in play, and drops state messages that do not come from the host
// or name no shared entity.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_replicate.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_world_sync.h"

namespace {

struct WJOIN_TEST_REC {
    static constexpr const char* kTypeName = "WJOIN_TEST_REC";
    int32_t tag = 0;
    void Write(ds::BIT_STREAM& stream) const { stream.Write(uint32_t(tag), 16); }
    bool Read(ds::BIT_STREAM& stream)
    {
        uint32_t value = 0;
        if (!stream.Read(value, 16))
            return false;
        tag = int32_t(value);
        return true;
    }
};

const dsDATA_TYPE& WjoinTestType() { return mpRecordType<WJOIN_TEST_REC>(); }
const mpREPLICATE_KIND* gWjoinKind = nullptr;

// A shared entity of the tests: a value joining machines receive, a tag its
// creation carries, and whether the world destroyed it.
class WJOIN_OBJECT : public mpSYNC_STATE {
public:
    explicit WJOIN_OBJECT(int32_t tag = 0) : tag(tag) {}
    bool GetRegistrationOption() const override { return true; }
    bool Serialize(ds::BIT_STREAM& stream) override
    {
        stream.Write(uint32_t(value), 32);
        return true;
    }
    void Deserialize(ds::BIT_STREAM& stream) override
    {
        uint32_t read = 0;
        if (stream.Read(read, 32))
            value = int32_t(read);
    }
    bool FillReplicateInfo(dsDATA& info) override
    {
        WJOIN_TEST_REC rec{tag};
        dsDATA data;
        data.AssignTyped(&WjoinTestType(), &rec);
        info = mpMakeReplicateInfo(*gWjoinKind, data);
        return true;
    }
    void OnWorldDestroy() override
    {
        destroyed = true;
        Unregister();
    }
    int32_t tag;
    int32_t value = 0;
    bool destroyed = false;
};

std::vector<std::unique_ptr<WJOIN_OBJECT>> gWjoinMade;

bool WjoinCreate(const mpREPLICATE_CONTEXT&, const dsDATA& value)
{
    const auto* rec = static_cast<const WJOIN_TEST_REC*>(value.GetConstData());
    auto made = std::make_unique<WJOIN_OBJECT>(rec->tag);
    if (!made->Register("made"))
        return false;
    gWjoinMade.push_back(std::move(made));
    return true;
}

std::vector<int32_t> gWjoinRemovedSeeds;
bool WjoinRemoveSeed(int32_t id)
{
    gWjoinRemovedSeeds.push_back(id);
    return true;
}

class WJOIN_LISTENER final : public mpENTITY_MAP::EVENT_LISTENER {
public:
    void OnDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload) override
    {
        ds::BIT_STREAM stream(payload.data(), uint32_t(payload.size()));
        UID_DATA uid;
        uid.Read(stream);
        seen.push_back(std::string(eventId.GetStr()) + "/" + std::to_string(client) + "/" + std::to_string(uid.id));
    }
    std::vector<std::string> seen;
};

// The level's shared entities, registered on a machine before its world
// starts, in the level's order.
struct WJOIN_LEVEL {
    WJOIN_OBJECT crate, door, lift, gate;
    void Load()
    {
        for (auto* object : {&crate, &door, &lift, &gate})
            ASSERT_TRUE(object->Register("shared"));
    }
};

class WorldJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_kind = std::make_unique<mpREPLICATE_KIND>("WJOIN_TEST", &WjoinTestType, &WjoinCreate);
        mpNumberReplicateKinds();
        gWjoinKind = m_kind.get();
        m_hooks = mpENTITY_MAP::GetFarmSeedHooks();
        mpFARM_SEED_HOOKS hooks;
        hooks.removeSeed = &WjoinRemoveSeed;
        mpENTITY_MAP::SetFarmSeedHooks(hooks);
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
        {
            mpMACHINE_SCOPE scope(m_host);
            m_hostLevel.Load();
            Host().Start(0, 0, 0x3);
        }
        mpMACHINE_SCOPE scope(m_client);
        m_clientLevel.Load();
        Client().AddEventListener(&m_clientLog);
    }
    void TearDown() override
    {
        for (mpMACHINE* machine : {&m_client, &m_host}) {
            m_session.Leave(*machine);
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().RemoveEventListener(&m_clientLog);
            machine->GetNetwork().Stop();
        }
        gWjoinMade.clear();
        gWjoinRemovedSeeds.clear();
        mpENTITY_MAP::SetFarmSeedHooks(m_hooks);
        gWjoinKind = nullptr;
        m_kind.reset();
        mpNumberReplicateKinds();
    }
    // The client starts its world; `started` runs before the host's state
    // arrives.
    void JoinClient(const std::function<void()>& started = {})
    {
        {
            mpMACHINE_SCOPE scope(m_client);
            Client().Start(0, 1, 0x3);
            if (started)
                started();
        }
        m_session.Pump();
        ASSERT_EQ(Client().GetEventDomain().GetState(), mpEVENT_DOMAIN::STATE_SYNCED);
    }
    mpENTITY_MAP& Host() { return m_host.GetNetwork(); }
    mpENTITY_MAP& Client() { return m_client.GetNetwork(); }

    std::unique_ptr<mpREPLICATE_KIND> m_kind;
    mpFARM_SEED_HOOKS m_hooks;
    mpMACHINE m_host;
    mpMACHINE m_client;
    mpLOOPBACK_SESSION m_session;
    WJOIN_LEVEL m_hostLevel;
    WJOIN_LEVEL m_clientLevel;
    WJOIN_LISTENER m_clientLog;
};

TEST_F(WorldJoin, TheClientKeepsWhatTheHostHasAndSweepsTheRest)
{
    const int32_t crate = m_hostLevel.crate.GetNetId();
    const int32_t door = m_hostLevel.door.GetNetId();
    const int32_t lift = m_hostLevel.lift.GetNetId();
    const int32_t gate = m_hostLevel.gate.GetNetId();
    {
        mpMACHINE_SCOPE scope(m_host);
        // The crate changed since the level loaded; the door is farmed out
        // on the host; the lift was destroyed there.
        Host().FindRecord(crate)->flags &= ~mpENTITY_PRISTINE;
        m_hostLevel.crate.value = 42;
        Host().DetachObject(door);
        Host().DestroyEntity(lift);
        EXPECT_TRUE(m_hostLevel.lift.destroyed);
    }
    // The client farmed its gate out.
    JoinClient([&] { Client().DetachObject(gate); });

    // Every machine agrees on the level's ids.
    EXPECT_EQ(m_clientLevel.crate.GetNetId(), crate);
    const mpENTITY_RECORD* kept = Client().FindRecord(crate);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->flags & (mpENTITY_REMOVED | mpENTITY_PRISTINE), 0u);
    EXPECT_EQ(m_clientLevel.crate.value, 42);
    EXPECT_FALSE(m_clientLevel.crate.destroyed);
    // The host has the gate: its record stays, farmed out here.
    ASSERT_NE(Client().FindRecord(gate), nullptr);
    EXPECT_EQ(Client().FindRecord(gate)->flags & mpENTITY_REMOVED, 0u);
    EXPECT_TRUE(gWjoinRemovedSeeds.empty());

    for (int32_t id : {door, lift})
        EXPECT_EQ(Client().FindRecord(id), nullptr) << std::hex << id;
    EXPECT_TRUE(m_clientLevel.door.destroyed);
    EXPECT_TRUE(m_clientLevel.lift.destroyed);
    EXPECT_EQ(Client().GetStaticCount(), 2);
    // The farmed-out door reached the client's listeners with its id.
    EXPECT_EQ(m_clientLog.seen, (std::vector<std::string>{"msgSyncFarmedEntity/0/" + std::to_string(door)}));
    EXPECT_EQ(Client().GetWorldDropCount(), 0u);
    EXPECT_EQ(Host().GetWorldDropCount(), 0u);
}

TEST_F(WorldJoin, ARecordTheClientFarmedOutAndTheHostLacksLosesItsSeed)
{
    const int32_t gate = m_hostLevel.gate.GetNetId();
    {
        mpMACHINE_SCOPE scope(m_host);
        Host().DestroyEntity(gate);
    }
    JoinClient([&] { Client().DetachObject(gate); });
    EXPECT_EQ(gWjoinRemovedSeeds, (std::vector<int32_t>{gate}));
    EXPECT_EQ(Client().FindRecord(gate), nullptr);
    // The object had left the record: the world did not destroy it.
    EXPECT_FALSE(m_clientLevel.gate.destroyed);
}

TEST_F(WorldJoin, ASharedEntityTheHostMadeInPlayIsMadeOnTheClient)
{
    WJOIN_OBJECT barrel(7);
    {
        mpMACHINE_SCOPE scope(m_host);
        // Made while a domain event executes: a farm entity after the
        // world began.
        apSetState(APP_APPLYING_HOST_STATE);
        ASSERT_TRUE(barrel.Register("barrel"));
        apClearState(APP_APPLYING_HOST_STATE);
        barrel.value = 5;
        EXPECT_EQ(Host().FindRecord(barrel.GetNetId())->flags & mpENTITY_STATIC, 0u);
    }
    JoinClient();
    ASSERT_EQ(gWjoinMade.size(), 1u);
    EXPECT_EQ(gWjoinMade[0]->GetNetId(), barrel.GetNetId());
    EXPECT_EQ(gWjoinMade[0]->tag, 7);
    EXPECT_EQ(gWjoinMade[0]->value, 5);
    const mpENTITY_RECORD* made = Client().FindRecord(barrel.GetNetId());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->flags & mpENTITY_REMOVED, 0u);
    EXPECT_EQ(Client().GetWorldDropCount(), 0u);
}

TEST_F(WorldJoin, StateFromAnotherThanTheHostOrForNoSharedEntityIsDropped)
{
    JoinClient();
    const int32_t crate = m_hostLevel.crate.GetNetId();
    const int32_t listener = Host().GetWorldListenerId();
    const dsSTRID msgSyncEntity = mpWorldEventNames().msgSyncEntity;
    // A state message: the form bit (0), then {id, state}.
    auto state = [](int32_t id, int32_t value) {
        SYNC_ENTITY_DATA record;
        record.id = id;
        ds::BIT_STREAM bytes(8u);
        bytes.Write(uint32_t(value), 32);
        record.state.assign(bytes.GetData(), bytes.GetData() + bytes.GetByteSize());
        ds::BIT_STREAM stream(64u);
        stream.Write(0u, 1);
        record.Write(stream);
        return mpWorldEventData(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize()));
    };
    {
        // A client cannot tell the host what to keep.
        mpMACHINE_SCOPE scope(m_client);
        const dsDATA data = state(crate, 99);
        Client().GetEventDomain().SendToClient(0, listener, msgSyncEntity, &data);
    }
    {
        // The host names an id no shared entity has, and sends a creation
        // cut after its form bit.
        mpMACHINE_SCOPE scope(m_host);
        const dsDATA unknown = state(0x3F0099, 1);
        Host().GetEventDomain().SendToClient(1, listener, msgSyncEntity, &unknown);
        const dsDATA cut = mpWorldEventData({0x80});
        Host().GetEventDomain().SendToClient(1, listener, msgSyncEntity, &cut);
    }
    m_session.Pump();
    EXPECT_EQ(Host().GetWorldDropCount(), 1u);
    EXPECT_EQ(m_hostLevel.crate.value, 0);
    EXPECT_EQ(Client().GetWorldDropCount(), 2u);
    EXPECT_EQ(Client().FindRecord(0x3F0099), nullptr);
}

}   // namespace
