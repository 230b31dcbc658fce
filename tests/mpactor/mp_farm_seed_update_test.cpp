// "SYNC_FARM_UPDATE" of the interface "UPDATE_SYS": the record's wire form
// and its bad forms, what an arriving record does to the farm's entries in
// either list, and the message between two machines.
#include "engine/mpactor/mp_farm_seed_update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/actor/ent_farm.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_update_scheduler.h"
#include "engine/mpactor/mp_farm_seed.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// The two ids differ so that a record can be aimed at one entry in one list, and a wrong match
// would show.
constexpr int32_t kFarmUpdateAutoId = 0x3F0011;
constexpr int32_t kFarmUpdateOnDemandId = 0x3F0012;

FARM_UPDATE_DATA FarmUpdateRecord(int32_t id, m3dV pos, std::vector<uint8_t> state)
{
    FARM_UPDATE_DATA record;
    record.idEntity = id;
    record.pos = pos;
    for (uint8_t byte : state)
        record.state.Push(byte);
    return record;
}

// Gives the bytes as they would travel. The last byte may hold unused bits, because the bit count
// is rounded up to whole bytes.
std::vector<uint8_t> FarmUpdateBytes(const FARM_UPDATE_DATA& record)
{
    ds::BIT_STREAM stream(1024);
    EXPECT_TRUE(record.Write(stream));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

// Puts one seed in each of the farm's lists, both with default parameters and known network ids,
// so that records can be matched by id without admitting level objects or creating entities.
class FarmSeedUpdate : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(entFarmRegister());
        ASSERT_TRUE(mpFarmSeedRegister());
        m_farm = entFarmGet();
        ASSERT_NE(m_farm, nullptr);
        m_auto = new FARM_SEED(FARM_PARAMS(), kFarmUpdateAutoId);
        m_onDemand = new FARM_SEED(FARM_PARAMS(), kFarmUpdateOnDemandId);
        // From here the farm holds the seeds. The fixture keeps plain pointers for its checks and
        // never deletes them; TearDown takes them out by id.
        m_farm->AddEntry(m_auto);
        m_farm->AddOnDemandEntry(m_onDemand);
    }
    void TearDown() override
    {
        // The entries go by network id whichever list holds them, and before the farm and the
        // scene are taken down.
        entFarmRemoveByNetId(kFarmUpdateAutoId);
        entFarmRemoveByNetId(kFarmUpdateOnDemandId);
        entFarmSetSeeds(nullptr);
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }
    entFARM* m_farm = nullptr;
    FARM_SEED* m_auto = nullptr;
    FARM_SEED* m_onDemand = nullptr;
    bool m_ownEvents = false;
};

TEST_F(FarmSeedUpdate, TheRecordReadsBackAndBadFormsAreDroppedAndCounted)
{
    // The three records cover no id with no state, an ordinary one, and 512 bytes of state, the
    // largest size that is written.
    for (const FARM_UPDATE_DATA& sent :
         {FarmUpdateRecord(-1, {0, 0, 0}, {}), FarmUpdateRecord(kFarmUpdateAutoId, {1.5f, -2.0f, 1e6f}, {1, 2, 3}),
          FarmUpdateRecord(0x10002, {0, 0, 0}, std::vector<uint8_t>(512, 0xEE))}) {
        SCOPED_TRACE(sent.idEntity);
        const std::vector<uint8_t> bytes = FarmUpdateBytes(sent);
        ds::BIT_STREAM reader(bytes.data(), uint32_t(bytes.size()));
        FARM_UPDATE_DATA got;
        ASSERT_TRUE(got.Read(reader));
        EXPECT_EQ(got.idEntity, sent.idEntity);
        EXPECT_EQ(got.pos.x, sent.pos.x);
        EXPECT_EQ(got.pos.z, sent.pos.z);
        ASSERT_EQ(got.state.Count(), sent.state.Count());
        // With no state there may be no buffer, and memcmp must not be given a null pointer even
        // for zero bytes.
        if (sent.state.Count() > 0) {
            EXPECT_EQ(std::memcmp(got.state.Data(), sent.state.Data(), size_t(sent.state.Count())), 0);
        }
    }
    // Too much state is not written at all.
    ds::BIT_STREAM big(2048);
    // One byte more than the limit of 512 makes Write fail, so the sender learns of it before
    // anything is sent.
    EXPECT_FALSE(FarmUpdateRecord(1, {0, 0, 0}, std::vector<uint8_t>(513, 0)).Write(big));
    EXPECT_STREQ(mpGetFarmUpdateDataType().GetTypeName(), "__MP_DATA_WRAPPER__");

    // A record of 8 state bytes with its byte count rewritten in place.
    const FARM_UPDATE_DATA record = FarmUpdateRecord(kFarmUpdateAutoId, {4, 5, 6}, {9, 9, 9, 9, 9, 9, 9, 9});
    const std::vector<uint8_t> whole = FarmUpdateBytes(record);
    // Builds a record whose stated size can disagree with the 8 bytes that follow, which the
    // record's own Write cannot do.
    auto withSize = [&](int32_t size) {
        FARM_UPDATE_DATA copy = record;
        copy.state.Clear();
        ds::BIT_STREAM head(64);
        copy.Write(head);   // the id, the position and a count of 0
        // Rewrite: the same head with the count `size`, then the 8 bytes.
        ds::BIT_STREAM out(2048);
        // The fields must follow the order and packing of the record's Write: id, position, packed
        // size, then the raw bytes. Otherwise the bad cases would fail for the wrong reason.
        mpWriteEntityId(out, copy.idEntity);
        out.WriteV3(copy.pos);
        mp::PACKER_REGISTRY::Pack(mp::PackerKey("dsRAW_DATA::dataSize", "mp_farm_seed_update"), out, size);
        out.WriteBits(record.state.Data(), 8 * 8);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetByteSize());
    };
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Size 9 needs 72 bits, but only 64 bits of state follow, plus at most 7 from rounding up to a
    // byte, so it always runs past the end. 100000 is over the limit of 512, and -1 must be
    // refused before it is used as a length.
    const CASE bad[] = {
        {"a cut position", std::vector<uint8_t>(whole.begin(), whole.begin() + 6)},
        {"nothing", {}},
        {"a size above the bits left", withSize(9)},
        {"a size above the farm's limit", withSize(100000)},
        {"a negative size", withSize(-1)},
    };
    for (const CASE& c : bad) {
        SCOPED_TRACE(c.what);
        // The drop count runs on across cases and tests, so each case compares with the value just
        // before its own read and expects exactly one more.
        const uint32_t dropped = mpFarmUpdateDropped();
        ds::BIT_STREAM reader(c.bytes.data(), uint32_t(c.bytes.size()));
        FARM_UPDATE_DATA got;
        EXPECT_FALSE(got.Read(reader));
        EXPECT_EQ(mpFarmUpdateDropped(), dropped + 1);
    }
    // The rewriting itself keeps a good count good.
    const std::vector<uint8_t> eight = withSize(8);
    ds::BIT_STREAM reader(eight.data(), uint32_t(eight.size()));
    FARM_UPDATE_DATA got;
    EXPECT_TRUE(got.Read(reader));
}

TEST_F(FarmSeedUpdate, AnArrivingRecordMovesTheEntryAndReplacesItsStateInEitherList)
{
    struct CASE {
        int32_t id;
        FARM_SEED* changed;
    };
    // Covers an entry in each list, an id that no entry has, and -1, which must not match an entry
    // that lacks an id.
    for (const CASE& c : {CASE{kFarmUpdateAutoId, m_auto}, CASE{kFarmUpdateOnDemandId, m_onDemand},
                          CASE{0x3F0099, nullptr}, CASE{-1, nullptr}}) {
        SCOPED_TRACE(c.id);
        const m3dV autoBefore = m_auto->GetPosition();
        const int32_t autoSaved = m_auto->GetSavedSize();
        // The result tells whether an entry with that id was found, in either list.
        EXPECT_EQ(mpFarmOnUpdateMessage(FarmUpdateRecord(c.id, {7.0f, 8.0f, 9.0f}, {0xA1, 0xB2})),
                  c.changed != nullptr);
        if (!c.changed) {
            // Nothing changed anywhere.
            EXPECT_EQ(m_auto->GetPosition().x, autoBefore.x);
            EXPECT_EQ(m_auto->GetSavedSize(), autoSaved);
            continue;
        }
        EXPECT_EQ(c.changed->GetPosition().y, 8.0f);
        EXPECT_TRUE(c.changed->IsBlobStream());
        EXPECT_EQ(c.changed->GetBlob(), (std::vector<uint8_t>{0xA1, 0xB2}));
        // Back to zero, so that a later record applied by mistake would show: it would bring x = 7
        // again, which could not be told from a position left at 7.
        c.changed->SetPosition({0, 0, 0});
    }
}

TEST_F(FarmSeedUpdate, TheHostsMessageReachesTheClientsFarm)
{
    mpMACHINE host;
    mpMACHINE client;
    mpLOOPBACK_SESSION session;
    ASSERT_TRUE(session.Join(host, 0, true));
    ASSERT_TRUE(session.Join(client, 1, false));
    const int32_t hostIndex = host.GetDispatcher().FindIndexByName("UPDATE_SYS:SYNC_FARM_UPDATE");
    const int32_t clientIndex = client.GetDispatcher().FindIndexByName("UPDATE_SYS:SYNC_FARM_UPDATE");
    ASSERT_GE(hostIndex, 0);
    ASSERT_GE(clientIndex, 0);
    EXPECT_EQ(host.GetDispatcher().GetEntry(hostIndex)->globalId,
              client.GetDispatcher().GetEntry(clientIndex)->globalId);
    EXPECT_EQ(host.GetDispatcher().GetEntry(hostIndex)->flags, 3u);
    // The farm's message travels on the same interface that the update scheduler uses, not on one
    // of its own.
    EXPECT_EQ(mpUPDATE_SCHEDULER::Instance().GetInterface(), &mpUpdateSysInterface());

    // The worlds run; the client takes updates only from a machine that
    // streams its world to it.
    host.GetNetwork().Start(0, 0, mpClientBit(0) | mpClientBit(1));
    client.GetNetwork().Start(0, 1, mpClientBit(0) | mpClientBit(1));
    client.GetNetwork().Begin();
    {
        mpMACHINE_SCOPE scope(host);
        // True says only that the message was sent. The client does not take it yet, because the
        // host is not in its stream mask.
        EXPECT_TRUE(mpFarmSendUpdate(mpClientBit(1), FarmUpdateRecord(kFarmUpdateAutoId, {3, 2, 1}, {5, 6, 7})));
    }
    session.Pump();
    // The message has arrived and was ignored, so the entry has not moved. It is not kept for
    // later either; the update is sent again below.
    EXPECT_EQ(m_auto->GetPosition().x, 0.0f);
    // Marks client 0, the host, as streaming its world to this client, which opens the way for its
    // updates.
    client.GetNetwork().OnStartStreaming(0);
    ASSERT_TRUE(client.GetNetwork().GetStreamMask() & mpClientBit(0));

    // Read after the first pump, so that only the three messages below can change the count.
    const uint32_t dropped = mpFarmUpdateDropped();
    {
        mpMACHINE_SCOPE scope(host);
        // An unknown id, a cut record, then the entry's update.
        EXPECT_TRUE(mpFarmSendUpdate(mpClientBit(1), FarmUpdateRecord(0x3F0099, {1, 1, 1}, {1})));
        const uint8_t cut[] = {0x01};
        mpSendInterfaceRecord(mpClientBit(1), mpTARGET{mpUpdateSysInterface().GetId(), nullptr}, mpSYNC_FARM_UPDATE,
                              cut, sizeof(cut));
        EXPECT_TRUE(mpFarmSendUpdate(mpClientBit(1), FarmUpdateRecord(kFarmUpdateAutoId, {3, 2, 1}, {5, 6, 7})));
    }
    // Both machines share this process's farm, so an unchanged position also shows that sending
    // does not apply the record on the host.
    EXPECT_EQ(m_auto->GetPosition().x, 0.0f);
    session.Pump();
    // Only the cut record counts as dropped. The one with the unknown id reads well and simply
    // finds no entry.
    EXPECT_EQ(mpFarmUpdateDropped(), dropped + 1);
    // The good update was sent last, so its arrival shows that the two before it did not stop the
    // messages behind them.
    EXPECT_EQ(m_auto->GetPosition().x, 3.0f);
    EXPECT_EQ(m_auto->GetBlob(), (std::vector<uint8_t>{5, 6, 7}));
    host.GetNetwork().Stop();
    client.GetNetwork().Stop();
    session.Leave(client);
    session.Leave(host);
}

}   // namespace
