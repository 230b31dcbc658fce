// The world's entity registry: own and farm id allocation, the static list
// and its checksum, names of farm entities made inside a domain event,
// destruction, release, farm state, owners the registry refuses, and the
// world history replayed onto late objects.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/mp/mp_entity_alloc.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"

namespace {

// A synchronised object that notes what the registry calls on it.
class REG_OBJECT final : public mpSYNC_STATE {
public:
    explicit REG_OBJECT(bool farmed = false) : farm(farmed) {}
    bool GetRegistrationOption() const override { return farm; }
    void OnWorldDestroy() override
    {
        ++destroyed;
        mpSYNC_STATE::OnWorldDestroy();
    }
    void OnWorldHistory(mpWORLD_HISTORY kind, int32_t client) override
    {
        history.push_back(std::to_string(int(kind)) + ":" + std::to_string(client));
    }
    bool farm;
    int destroyed = 0;
    std::vector<std::string> history;
};

// A machine current for the test, with the local client and joined mask.
class EntityRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        Net().SetLocalClientId(2);
        Net().SetJoinedClientMask((1u << 2) | (1u << 3));
    }
    void TearDown() override { apClearState(APP_APPLYING_HOST_STATE | APP_SYNC_WORLD); }
    mpENTITY_MAP& Net() { return m_machine.GetNetwork(); }
    int CountOut(mpWORLD_OUT_KIND kind)
    {
        int n = 0;
        for (const mpWORLD_OUT& out : m_machine.GetNetwork().GetOutgoing())
            n += out.kind == kind ? 1 : 0;
        return n;
    }

    mpMACHINE m_machine;
    mpMACHINE_SCOPE m_scope{m_machine};
};

TEST(EntityAllocTest, ReleasedSerialsWaitFor256OtherReleases)
{
    mpID_ALLOCATOR alloc;
    EXPECT_EQ(alloc.Alloc(), 0);
    EXPECT_EQ(alloc.Alloc(), 1);
    alloc.ReleaseNow(0);
    EXPECT_EQ(alloc.Alloc(), 0);   // freed at once: the lowest again
    alloc.Take(2);
    EXPECT_EQ(alloc.Alloc(), 3);   // taken serials are skipped

    // A full word is skipped: the scan reaches the next one.
    mpID_ALLOCATOR full;
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(full.Alloc(), i);
    full.ReleaseDelayed(5);
    EXPECT_TRUE(full.IsUsed(5));
    for (int i = 0; i < 255; ++i)
        full.ReleaseDelayed(10);   // the same serial, kept in every other slot
    EXPECT_TRUE(full.IsUsed(5));
    full.ReleaseDelayed(11);   // the 257th release frees the first
    EXPECT_FALSE(full.IsUsed(5));
    EXPECT_EQ(full.Alloc(), 5);

    full.Reset();
    EXPECT_EQ(full.Alloc(), 0);
}

TEST(EntityAllocTest, AnExhaustedAllocatorAnswersMinusOne)
{
    mpID_ALLOCATOR alloc;
    for (int32_t i = 0; i < mpID_ALLOCATOR::kSerials; ++i)
        alloc.Take(i);
    EXPECT_EQ(alloc.Alloc(), -1);
    alloc.ReleaseNow(mpID_ALLOCATOR::kSerials - 1);
    EXPECT_EQ(alloc.Alloc(), mpID_ALLOCATOR::kSerials - 1);
}

TEST_F(EntityRegistry, OwnIdsCarryTheClientAndReturnOnlyAfter256Releases)
{
    mpSYNC_RECORD object;
    std::set<int32_t> seen;
    int32_t first = -1;
    for (int i = 0; i < 257; ++i) {
        const int32_t id = Net().RegisterNewEntity("crate", &object, false);
        ASSERT_NE(id, -1);
        EXPECT_EQ(mpEntityOwner(id), 2);
        EXPECT_EQ(object.netId, id);
        if (i == 0)
            first = id;
        EXPECT_TRUE(seen.insert(id).second) << i;
        Net().Unregister(id);
        EXPECT_EQ(Net().FindByUid(id), nullptr);
    }
    EXPECT_EQ(seen.size(), 257u);
    EXPECT_EQ(Net().RegisterNewEntity("crate", &object, false), first);
}

TEST_F(EntityRegistry, OwnRecordsHoldNameAndPresenceAndAnnounceOnceTheWorldBegan)
{
    mpSYNC_RECORD object;
    const int32_t id = Net().RegisterNewEntity("barrel", &object, false);
    const mpENTITY_RECORD* record = Net().FindRecord(id);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name.CStr(), "barrel");
    EXPECT_EQ(record->presenceMask, uint64_t(1) << 2);
    EXPECT_EQ(record->flags, 0u);
    EXPECT_FALSE(object.shared);
    EXPECT_EQ(CountOut(mpWORLD_OUT_KIND::ENTITY_CREATION), 0);   // the world has not begun

    Net().StartWorld();
    mpSYNC_RECORD later;
    const int32_t laterId = Net().RegisterNewEntity("later", &later, false);
    ASSERT_EQ(CountOut(mpWORLD_OUT_KIND::ENTITY_CREATION), 1);
    EXPECT_EQ(Net().GetOutgoing().back().id, laterId);
    EXPECT_EQ(Net().GetOutgoing().back().mask, uint64_t(1) << 3);   // the others
    EXPECT_EQ(Net().FindRecord(laterId)->sentMask, uint64_t(1) << 3);
}

// The same small level loaded on two machines: its farm entities in the
// same order, own entities of each machine in between.
void LoadLevel(mpENTITY_MAP& net, std::vector<mpSYNC_RECORD>& objects, const std::vector<const char*>& names,
               mpSYNC_RECORD& own)
{
    objects.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_NE(net.RegisterNewEntity(names[i], &objects[i], true), -1);
        if (i == 1)
            net.RegisterNewEntity("player", &own, false);
    }
}

TEST(EntityRegistryLevel, TwoMachinesLoadingOneLevelAgreeOnFarmIdsAndChecksum)
{
    const std::vector<const char*> names = {"crate", "door_01", "lift", "crate"};
    mpMACHINE host, client;
    std::vector<mpSYNC_RECORD> onHost, onClient;
    mpSYNC_RECORD hostOwn, clientOwn;
    {
        mpMACHINE_SCOPE scope(host);
        host.GetNetwork().SetLocalClientId(0);
        LoadLevel(host.GetNetwork(), onHost, names, hostOwn);
        EXPECT_EQ(host.GetNetwork().StartWorld(), 4);
    }
    {
        mpMACHINE_SCOPE scope(client);
        client.GetNetwork().SetLocalClientId(1);
        LoadLevel(client.GetNetwork(), onClient, names, clientOwn);
        EXPECT_EQ(client.GetNetwork().StartWorld(), 4);
    }
    uint32_t crc = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(onHost[i].netId, int32_t(0x3F0000 + i)) << i;
        EXPECT_EQ(onClient[i].netId, onHost[i].netId) << i;
        EXPECT_EQ(onHost[i].domainIndex, int32_t(i));
        const mpENTITY_RECORD* record = host.GetNetwork().FindRecord(onHost[i].netId);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->flags, mpENTITY_STATIC | mpENTITY_PRISTINE);
        EXPECT_STREQ(record->name.CStr(), names[i]);
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(names[i]), uInt(std::string(names[i]).size())));
    }
    EXPECT_EQ(host.GetNetwork().GetStaticChecksum(), crc);
    EXPECT_EQ(client.GetNetwork().GetStaticChecksum(), crc);
    EXPECT_NE(hostOwn.netId, clientOwn.netId);   // own ids carry each client
}

TEST_F(EntityRegistry, FarmEntitiesAfterTheWorldBeganOnlyInsideADomainEventAndNamedBySerial)
{
    std::vector<mpSYNC_RECORD> statics(26);
    for (mpSYNC_RECORD& object : statics)
        Net().RegisterNewEntity("static", &object, true);
    EXPECT_EQ(Net().StartWorld(), 26);

    mpSYNC_RECORD crate;
    EXPECT_EQ(Net().RegisterNewEntity("crate", &crate, true), -1);   // outside a domain event
    EXPECT_EQ(crate.netId, -1);

    apSetState(APP_APPLYING_HOST_STATE);
    const int32_t id = Net().RegisterNewEntity("crate", &crate, true);
    apClearState(APP_APPLYING_HOST_STATE);
    ASSERT_EQ(id, 0x3F001A);
    EXPECT_STREQ(Net().FindRecord(id)->name.CStr(), "crate_u1a");
    EXPECT_EQ(Net().FindRecord(id)->flags, 0u);
    EXPECT_EQ(Net().GetStaticCount(), 26);   // not a static entity

    // The same name from an id another machine gave.
    mpSYNC_RECORD copy;
    mpMACHINE other;
    mpMACHINE_SCOPE scope(other);
    ASSERT_TRUE(other.GetNetwork().RegisterEntityWithId(&copy, "crate", 0x3F001A));
    EXPECT_STREQ(other.GetNetwork().FindRecord(0x3F001A)->name.CStr(), "crate_u1a");
    EXPECT_EQ(copy.domainIndex, 0);
}

TEST_F(EntityRegistry, RegistrationUnderAGivenIdChecksItsOwner)
{
    struct CASE {
        int32_t id;
        bool accepted;
    };
    const CASE cases[] = {
        {(3 << 16) | 5, true},     // a joined client
        {(2 << 16) | 6, true},     // this machine's client
        {0x3F0007, true},          // the farm
        {(7 << 16) | 5, false},    // a client that has not joined
        {(64 << 16) | 5, false},   // no client index
        {int32_t(0xFF000005), false},
        {-1, false},
    };
    for (const CASE& c : cases) {
        mpSYNC_RECORD object;
        EXPECT_EQ(Net().RegisterEntityWithId(&object, "x", c.id), c.accepted) << std::hex << c.id;
        EXPECT_EQ(Net().FindByUid(c.id) == &object, c.accepted) << std::hex << c.id;
        if (c.accepted)
            Net().Release(c.id);
    }
    // An id whose record holds another object is refused.
    mpSYNC_RECORD first, second;
    ASSERT_TRUE(Net().RegisterEntityWithId(&first, "x", (3 << 16) | 9));
    EXPECT_FALSE(Net().RegisterEntityWithId(&second, "x", (3 << 16) | 9));
    EXPECT_EQ(Net().FindByUid((3 << 16) | 9), &first);
}

TEST_F(EntityRegistry, DestroyEntityActsOnceAndLeavesOtherClientsEntitiesAlone)
{
    REG_OBJECT own;
    ASSERT_TRUE(own.Register("own"));
    apSetState(APP_SYNC_WORLD);
    Net().DestroyEntity(own.GetNetId());
    Net().DestroyEntity(own.GetNetId());
    EXPECT_EQ(own.destroyed, 1);
    EXPECT_EQ(CountOut(mpWORLD_OUT_KIND::DESTROY_ENTITY), 1);
    EXPECT_EQ(Net().FindByUid(own.GetNetId()), nullptr);
    EXPECT_TRUE(own.IsReleased());

    // A farm entity outside a domain event: the domain event goes out once.
    mpSYNC_RECORD farm;
    const int32_t farmId = Net().RegisterNewEntity("lift", &farm, true);
    Net().DestroyEntity(farmId);
    Net().DestroyEntity(farmId);
    EXPECT_EQ(CountOut(mpWORLD_OUT_KIND::DOMAIN_DESTROY), 1);
    // No world synchronisation runs here: the event executes at once.
    EXPECT_EQ(Net().FindByUid(farmId), nullptr);

    // Inside one it goes at once: the record leaves the domain.
    REG_OBJECT farmObject(true);
    ASSERT_TRUE(farmObject.Register("gate"));
    const int32_t farmObjectId = farmObject.GetNetId();
    apSetState(APP_APPLYING_HOST_STATE);
    Net().DestroyEntity(farmObjectId);
    apClearState(APP_APPLYING_HOST_STATE);
    EXPECT_EQ(farmObject.destroyed, 1);
    EXPECT_EQ(Net().FindRecord(farmObjectId)->id, -1);

    // Another client's entity is not this machine's to destroy.
    REG_OBJECT theirs;
    ASSERT_TRUE(Net().RegisterEntityWithId(&theirs, "theirs", (3 << 16) | 4));
    const size_t before = Net().GetOutgoing().size();
    Net().DestroyEntity((3 << 16) | 4);
    EXPECT_EQ(theirs.destroyed, 0);
    EXPECT_EQ(Net().GetOutgoing().size(), before);
    EXPECT_EQ(Net().FindByUid((3 << 16) | 4), &theirs);

    // Alone in the world, a farm entity goes at once.
    Net().SetJoinedClientMask(1u << 2);
    REG_OBJECT alone(true);
    ASSERT_TRUE(alone.Register("alone"));
    const size_t queued = Net().GetOutgoing().size();
    Net().DestroyEntity(alone.GetNetId());
    EXPECT_EQ(alone.destroyed, 1);
    EXPECT_EQ(Net().GetOutgoing().size(), queued);
}

TEST_F(EntityRegistry, AnotherClientsRecordReleasedHereKeepsItsIdAndPresence)
{
    mpSYNC_RECORD theirs;
    const int32_t id = (3 << 16) | 12;
    ASSERT_TRUE(Net().RegisterEntityWithId(&theirs, "theirs", id));
    EXPECT_TRUE(theirs.shared);   // client 3 keeps it alive
    Net().Unregister(id);
    const mpENTITY_RECORD* record = Net().FindRecord(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, id);
    EXPECT_EQ(record->presenceMask, (uint64_t(1) << 3) | (uint64_t(1) << 2));
    EXPECT_EQ(record->flags & mpENTITY_REMOVED, 0u);
    EXPECT_EQ(Net().FindByUid(id), nullptr);
    EXPECT_EQ(CountOut(mpWORLD_OUT_KIND::DESTROY_ENTITY), 0);   // not ours to announce
    // The record takes its object back (a farm seed's re-creation).
    EXPECT_TRUE(Net().AttachObject(id, &theirs));
    EXPECT_EQ(Net().FindByUid(id), &theirs);
}

TEST_F(EntityRegistry, FarmStateAndDetachingTellTheOthersOnlyOfChanges)
{
    mpSYNC_RECORD object;
    const int32_t id = Net().RegisterNewEntity("crate", &object, true);
    Net().SetFarmState(id, false);   // already present: nothing
    EXPECT_EQ(CountOut(mpWORLD_OUT_KIND::SET_FARM_STATE), 0);
    Net().SetFarmState(id, true);
    Net().SetFarmState(id, true);
    ASSERT_EQ(CountOut(mpWORLD_OUT_KIND::SET_FARM_STATE), 1);
    EXPECT_FALSE(Net().GetOutgoing().back().present);
    EXPECT_EQ(Net().GetOutgoing().back().mask, uint64_t(1) << 3);
    EXPECT_EQ(Net().FindRecord(id)->presenceMask, 0u);

    Net().SetFarmState(id, false);
    Net().DetachObject(id);
    EXPECT_EQ(Net().FindByUid(id), nullptr);
    EXPECT_EQ(CountOut(mpWORLD_OUT_KIND::SET_FARM_STATE), 3);
    EXPECT_TRUE(Net().AttachObject(id, &object));
    EXPECT_EQ(CountOut(mpWORLD_OUT_KIND::SET_FARM_STATE), 4);
    EXPECT_TRUE(Net().GetOutgoing().back().present);
    EXPECT_EQ(Net().FindByUid(id), &object);
    EXPECT_FALSE(Net().AttachObject(0x3F0FFF, &object));   // unknown id
}

TEST_F(EntityRegistry, LateObjectsReceiveTheWorldHistoryInOrder)
{
    REG_OBJECT early;
    const int32_t earlyId = Net().RegisterNewEntity("early", &early, true);
    REG_OBJECT late;
    const int32_t lateId = Net().RegisterNewEntity("late", &late, true);
    Net().DetachObject(lateId);   // farmed out while the world goes on
    Net().AppendHistory(mpWORLD_HISTORY::DOMAIN_STARTED, -1);
    Net().AppendHistory(mpWORLD_HISTORY::CLIENT_JOINED, 3);
    EXPECT_EQ(early.history, (std::vector<std::string>{"0:-1", "3:3"}));
    EXPECT_TRUE(late.history.empty());

    ASSERT_TRUE(Net().AttachObject(lateId, &late));
    EXPECT_EQ(late.history, (std::vector<std::string>{"0:-1", "3:3"}));
    Net().AppendHistory(mpWORLD_HISTORY::HOST_CHANGED, 3);
    EXPECT_EQ(late.history.size(), 3u);
    EXPECT_EQ(early.history.size(), 3u);
    EXPECT_EQ(Net().FindRecord(earlyId)->historyPos, Net().GetHistoryLength());
}

TEST_F(EntityRegistry, ObjectsGoneBeforeTheWorldBeganLeaveTheStaticList)
{
    mpSYNC_RECORD kept;
    Net().RegisterNewEntity("kept", &kept, true);
    {
        REG_OBJECT gone(true);
        ASSERT_TRUE(gone.Register("gone"));
        gone.Unregister();
    }
    EXPECT_EQ(Net().StartWorld(), 1);
    EXPECT_EQ(kept.netId, 0x3F0000);
    const char name[] = "kept";
    EXPECT_EQ(Net().GetStaticChecksum(), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), 4)));
}

}   // namespace
