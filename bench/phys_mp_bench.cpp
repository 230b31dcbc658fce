// The multiplayer rigid bodies' scheduler pass: 1,000 objects x 4 clients,
// each object's state run through the change test against the client's
// snapshot and packed into its 216-bit wire form, handed to a session that
// counts the bytes; beside a plain peer that writes the 13 raw floats of
// each state with memcpy for every client. Every object moves between
// passes, so every state is sent. Reported per pass: the time and the
// bytes written ("bytes" counter).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_update_object.h"
#include "engine/physactor/phys_mp_rb.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kClients = 4;

// Counts the bytes of the wire forms it is handed.
class COUNT_SESSION final : public mpSESSION {
public:
    bool HasRelay() const override { return true; }
    void SendMessage(mpDISPATCHER&, uint64_t, int32_t, const mpPAYLOAD&) override {}
};

physMP_BODY_STATE StateOf(int object, int pass)
{
    physMP_BODY_STATE state;
    state.position = m3dV{float(object % 50) + 0.1f * float(pass), float(object / 50), 1.0f};
    state.linearVelocity = m3dV{1.0f, 0.5f, -2.0f};
    state.rotation.SetAxisAngleDeg(float((object + pass) % 360), m3dV{0.0f, 1.0f, 0.0f});
    state.angularVelocity = m3dV{0.0f, 3.0f, 0.0f};
    return state;
}

// A scheduler node whose state is given: the rigid body's change test and
// send, without the body read.
class STATE_NODE final : public mpUPDATE_OBJECT {
public:
    explicit STATE_NODE(int index) : m_index(index) { m_record.netId = index; }
    void SendUpdate(int32_t client) override
    {
        const physMP_BODY_STATE state = StateOf(m_index, gPass);
        if (!physMpStateChanged(m_snapshots, client, state))
            return;
        // The record is written in place (the stream keeps a byte spare): a
        // send allocates no stream.
        uint8_t bytes[physMP_STATE_BYTES + 1];
        ds::BIT_STREAM record(ds::BIT_STREAM::WRITE_TO, bytes, sizeof bytes);
        physMpWriteState(record, state);
        physMpSend(physSystemMp(), &m_object, mpClientBit(client), physMP_MSG_PHYS_UPDATE, record);
    }
    mpSYNC_RECORD* GetSyncRecord() override { return &m_record; }
    mpSYNC_INTERFACE* GetInterface() override { return &physSystemMp(); }

    static int gPass;

private:
    // The payload's context comes from this object's record: none here.
    class OBJECT final : public physMP_OBJECT {
    public:
        mpSYNC_INTERFACE* GetInterface() override { return &physSystemMp(); }
        mpSYNC_RECORD* GetSyncRecord() override { return nullptr; }
        bool GetTransform(m3dV&, m3dQUAT&) override { return false; }
    };
    int m_index;
    mpSYNC_RECORD m_record;
    OBJECT m_object;
    dsVECTOR<physMP_SNAPSHOT> m_snapshots;
};

int STATE_NODE::gPass = 0;

void BM_physMpSchedulerPass(benchmark::State& state)
{
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    COUNT_SESSION session;
    mpDISPATCHER::Instance().RegisterAllInterfaces();
    mpDISPATCHER::Instance().AttachSession(&session);
    mpENTITY_MAP::Get().SetJoinedClientMask((uint64_t(1) << kClients) - 1);
    std::vector<std::unique_ptr<STATE_NODE>> nodes;
    for (int i = 0; i < kObjects; ++i)
        nodes.push_back(std::make_unique<STATE_NODE>(i));
    uint32_t now = 1000;
    uint64_t bytes = 0;
    for (auto _ : state) {
        ++STATE_NODE::gPass;
        const uint64_t before = mpDISPATCHER::Instance().GetSentBytes();
        for (int32_t client = 0; client < kClients; ++client)
            mpSendNodeUpdates(client, UINT32_MAX, now);
        bytes = mpDISPATCHER::Instance().GetSentBytes() - before;
        now += 100;
    }
    state.counters["bytes"] = double(bytes);
    mpDISPATCHER::Instance().DetachSession();
}
BENCHMARK(BM_physMpSchedulerPass)->Unit(benchmark::kMicrosecond);

// The plain peer: the 13 floats of each state copied for every client.
void BM_RawFloatsMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> buffer(size_t(kObjects) * kClients * 13 * sizeof(float));
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        uint8_t* out = buffer.data();
        for (int32_t client = 0; client < kClients; ++client) {
            for (int i = 0; i < kObjects; ++i) {
                const physMP_BODY_STATE s = StateOf(i, pass);
                const float raw[13] = {s.position.x,       s.position.y,       s.position.z,        s.linearVelocity.x,
                                       s.linearVelocity.y, s.linearVelocity.z, s.rotation.w,        s.rotation.x,
                                       s.rotation.y,       s.rotation.z,       s.angularVelocity.x, s.angularVelocity.y,
                                       s.angularVelocity.z};
                std::memcpy(out, raw, sizeof raw);
                out += sizeof raw;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = double(buffer.size());
}
BENCHMARK(BM_RawFloatsMemcpy)->Unit(benchmark::kMicrosecond);

}   // namespace
