/*
 * Runs a closed loop in one process: a pool of random texts is drawn, machines are joined and
 * connected to a loopback session, and then random pairs write and read back one string at a time.
 * The sender's bits are classified and measured before the receiver decodes them, so wrong reads
 * and form counts come from the same stream. One generator drives texts, pairs and losses alike,
 * so adding or moving any draw changes everything after it.
 */
#include "engine/mp/mp_str_sync_trial.h"

#include <memory>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_str_sync.h"

namespace {

struct STR_TRIAL_RANDOM {
    // Must not be 0: the shifts and xors would then return 0 forever. The + 1 in the seeding gives
    // seed 0 the state 1.
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
    int Below(int n) { return n > 0 ? int(Next() % uint32_t(n)) : 0; }
};

struct STR_TRIAL_LOSS {
    STR_TRIAL_RANDOM* random;
    int percent;
};

// At 0 percent no number is drawn, so runs with the same seed but different loss share the pool
// and the first 16 writes, then may diverge.
bool StrTrialLost(void* context)
{
    auto* loss = static_cast<STR_TRIAL_LOSS*>(context);
    return loss->percent > 0 && loss->random->Below(100) < loss->percent;
}

}   // namespace

mpSTR_SYNC_TRIAL_RESULT mpRunStrSyncTrial(const mpSTR_SYNC_TRIAL_SETTINGS& settings)
{
    mpSTR_SYNC_TRIAL_RESULT result;
    const int peers =
        settings.peers < 2 ? 2 : (settings.peers > mpSTR_SYNC_MAX_CLIENTS ? mpSTR_SYNC_MAX_CLIENTS : settings.peers);
    const int poolSize = settings.strings < 1 ? 1 : settings.strings;
    STR_TRIAL_RANDOM random{uint64_t(settings.seed) * 0x9E3779B97F4A7C15ull + 1};

    dsVECTOR<dsSTRING> pool;
    for (int i = 0; i < poolSize; ++i) {
        const int length = 1 + random.Below(24);
        dsSTRING text;
        for (int c = 0; c < length; ++c)
            text += char('a' + random.Below(26));
        pool.Push(text);
    }
    dsVECTOR<dsSTRING> dictionary;
    const int staticCount = poolSize / 5 > 0 ? poolSize / 5 : 1;
    for (int i = 0; i < staticCount; ++i)
        dictionary.Push(pool[i]);

    std::vector<std::unique_ptr<mpMACHINE>> machines;
    std::vector<std::unique_ptr<mpSTR_SYNC>> syncs;
    mpLOOPBACK_SESSION session;
    result.joined = true;
    for (int i = 0; i < peers; ++i) {
        machines.push_back(std::make_unique<mpMACHINE>());
        // Join stands before && so that each machine still joins after an earlier failure.
        result.joined = session.Join(*machines.back(), i, i == 0) && result.joined;
    }
    for (int i = 0; i < peers; ++i) {
        syncs.push_back(std::make_unique<mpSTR_SYNC>(*machines[size_t(i)]));
        syncs.back()->SetDictionary(dictionary, "trial");
        syncs.back()->Connect(&session);
    }
    STR_TRIAL_LOSS loss{&random, settings.lossPercent};
    mpSTR_SYNC::SetLossFilter(&StrTrialLost, &loss);

    for (int w = 0; w < settings.writes && result.joined; ++w) {
        const int from = random.Below(peers);
        // The offset is 1 to peers - 1, so a machine never writes to itself: with 3 peers, from 2
        // and a draw of 1, (2 + 1 + 1) % 3 gives 1.
        const int to = (from + 1 + random.Below(peers - 1)) % peers;
        const dsSTRING& text = pool[random.Below(poolSize)];
        ds::BIT_STREAM stream(64 + uint32_t(text.Length()));
        {
            mpMACHINE_SCOPE scope(*machines[size_t(from)]);
            mpSTR_SYNC_PEER_SCOPE peer(mpSTR_SYNC_ROLE::WRITE_FOR, to, &session);
            syncs[size_t(from)]->WriteString(stream, text);
        }
        const uint32_t bits = stream.GetBitPos();
        // 17 is the marker bit plus the 16-bit length; "abc" costs 17 + 24 = 41 bits.
        const uint32_t inlineBits = 17 + 8 * uint32_t(text.Length());
        ++result.writes;
        result.bits += bits;
        result.inlineBits += inlineBits;
        if (bits > inlineBits)
            ++result.overMarker;
        const uint8_t* data = stream.GetData();
        if (data[0] & 1)
            ++((data[0] & 2) ? result.staticForms : result.dynamicForms);
        else
            ++result.inlineForms;
        ds::BIT_STREAM in(stream.GetData(), stream.GetByteSize());
        dsSTRING back;
        bool read = false;
        {
            mpMACHINE_SCOPE scope(*machines[size_t(to)]);
            // Dynamic ids are kept per sender, so the read has to name `from`.
            mpSTR_SYNC_PEER_SCOPE peer(mpSTR_SYNC_ROLE::READ_FROM, from, &session);
            read = syncs[size_t(to)]->ReadString(in, back);
        }
        if (!read || !(back == text))
            ++result.wrong;
        // True at w = 15, 31 and so on; 20 writes give one exchange, and the last four are
        // followed by none.
        if (w % 16 == 15) {
            for (int i = 0; i < peers; ++i) {
                mpMACHINE_SCOPE scope(*machines[size_t(i)]);
                syncs[size_t(i)]->Update();
            }
            session.Pump();
        }
    }
    // The filter is static and points at locals of this function, so it must be cleared before
    // they go.
    mpSTR_SYNC::SetLossFilter(nullptr, nullptr);
    for (auto& sync : syncs)
        sync->Disconnect();
    syncs.clear();
    for (auto& machine : machines)
        session.Leave(*machine);
    return result;
}
