// The client update pass writes for the served client: a string its objects
// send again and again becomes that client's dynamic id on the other
// machine, while the same string written outside the pass stays inline.
#include "engine/mp/mp_client_updater.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_str_sync.h"
#include "engine/mp/mp_update_object.h"

namespace {

// What the receiving machine read: the texts, and false for a string that
// did not read.
std::vector<std::string> gUpdStrRead;

class UPDSTR_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        ds::BIT_STREAM in(payload.record.Data(), uint32_t(payload.record.Count()));
        dsSTRING text;
        mpSTR_SYNC* strings = mpSTR_SYNC::GetCurrent();
        gUpdStrRead.push_back(strings && strings->ReadString(in, text) ? std::string(text.CStr()) : "<unread>");
    }
};

class UPDSTR_IFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    UPDSTR_IFACE() : mpSTATIC_SYNC_INTERFACE("tstUPDATE_STRINGS") {}
    void RegisterMessages() override { RegisterMessage(0, 3, &m_handler, 1, "MP_UPDATE_STRING"); }

private:
    UPDSTR_HANDLER m_handler;
};

UPDSTR_IFACE gUpdStrIface;

// Sends its name to the served client, a string write each turn; keeps the
// bits each write took.
class UPDSTR_NODE final : public mpUPDATE_OBJECT {
public:
    UPDSTR_NODE() { record.netId = 0x10001; }
    void SendUpdate(int32_t client) override
    {
        ds::BIT_STREAM out(64);
        mpSTR_SYNC::GetCurrent()->WriteString(out, "walker_body");
        bits.push_back(out.GetBitPos());
        mpSendInterfaceRecord(mpClientBit(client), mpTARGET{gUpdStrIface.GetId(), nullptr}, 0, out.GetData(),
                              out.GetByteSize());
    }
    mpSYNC_RECORD* GetSyncRecord() override { return &record; }
    mpSYNC_INTERFACE* GetInterface() override { return &gUpdStrIface; }
    mpSYNC_RECORD record;
    std::vector<uint32_t> bits;
};

// The host (machine 0, serving client 1) and the client, each with its
// string dictionary connected to the loopback session.
class ClientUpdaterStrings : public ::testing::Test {
protected:
    void SetUp() override
    {
        gUpdStrRead.clear();
        ASSERT_TRUE(m_session.Join(m_machines[0], 0, true));
        ASSERT_TRUE(m_session.Join(m_machines[1], 1, false));
        dsVECTOR<dsSTRING> dictionary;
        dictionary.Push(dsSTRING("crate"));
        for (int i = 0; i < 2; ++i) {
            m_strings[i] = std::make_unique<mpSTR_SYNC>(m_machines[i]);
            m_strings[i]->SetDictionary(dictionary, "test");
            m_strings[i]->Connect(&m_session);
        }
        mpMACHINE_SCOPE host(m_machines[0]);
        m_updater.StartSession(0, 0, mpClientBit(0) | mpClientBit(1));
        m_machines[0].GetNetwork().Begin();
        m_node = std::make_unique<UPDSTR_NODE>();
        ASSERT_TRUE(m_machines[0].GetNetwork().Register(&m_node->record));
    }
    void TearDown() override
    {
        {
            mpMACHINE_SCOPE host(m_machines[0]);
            m_machines[0].GetNetwork().Release(m_node->record.netId);
            m_node.reset();
            m_updater.Detach();
        }
        for (auto& strings : m_strings)
            strings.reset();
        for (auto& machine : m_machines)
            m_session.Leave(machine);
    }
    // One pass for client 1 on the host, delivered.
    void Pass(uint32_t nowMs)
    {
        {
            mpMACHINE_SCOPE host(m_machines[0]);
            m_updater.SendUpdates(1, 1400, nowMs);
        }
        m_session.Pump();
    }
    // The host announces what it queued; the client's answer comes back.
    void Announce()
    {
        {
            mpMACHINE_SCOPE host(m_machines[0]);
            m_strings[0]->Update();
        }
        m_session.Pump();
        m_session.Pump();
    }

    mpMACHINE m_machines[2];
    mpLOOPBACK_SESSION m_session;
    std::unique_ptr<mpSTR_SYNC> m_strings[2];
    mpCLIENT_UPDATER m_updater;
    std::unique_ptr<UPDSTR_NODE> m_node;
};

}   // namespace

TEST_F(ClientUpdaterStrings, ARepeatedStringBecomesTheClientsDynamicId)
{
    const uint32_t inlineBits = 17 + 8 * 11;
    uint32_t now = 1000;
    for (int i = 0; i < 4; ++i)
        Pass(now += 100);
    Announce();
    Pass(now += 100);
    Pass(now += 100);
    ASSERT_EQ(m_node->bits.size(), 6u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_node->bits[i], inlineBits) << "write " << i;
    // Announced and accepted: a marker, the form bit and the 16-bit id.
    EXPECT_EQ(m_node->bits[4], 18u);
    EXPECT_EQ(m_node->bits[5], 18u);
    ASSERT_EQ(gUpdStrRead.size(), 6u);
    for (const std::string& text : gUpdStrRead)
        EXPECT_EQ(text, "walker_body");
}

TEST_F(ClientUpdaterStrings, OutsideThePassTheStringStaysInline)
{
    for (int i = 0; i < 6; ++i) {
        mpMACHINE_SCOPE host(m_machines[0]);
        m_node->SendUpdate(1);
    }
    Announce();
    {
        mpMACHINE_SCOPE host(m_machines[0]);
        m_node->SendUpdate(1);
    }
    m_session.Pump();
    ASSERT_EQ(m_node->bits.size(), 7u);
    EXPECT_EQ(m_node->bits.back(), 17u + 8 * 11);
    EXPECT_EQ(m_strings[0]->GetRecordCount(), 0);
    ASSERT_EQ(gUpdStrRead.size(), 7u);
    EXPECT_EQ(gUpdStrRead.back(), "walker_body");
}
