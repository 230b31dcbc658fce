// Two packet streams and a bandwidth controller over the in-memory network.
#include "engine/net/net_link_trial.h"

#include <algorithm>

#include "engine/net/net_bandwidth_ctrl.h"
#include "engine/net/net_mem_physical.h"
#include "engine/net/net_packet_stream_pc.h"

namespace net {

namespace {

// One hour of simulated time; at the default tick of 33 ms that is at most 109091 passes of the
// loop.
constexpr uint32_t kLinkTrialLimitMs = 3600u * 1000u;
constexpr uint32_t kLinkTrialStartMs = 10000;

// One end of the link. The network creates the station and RunLinkTrial releases it; the stream
// belongs to the side itself.
struct LINK_TRIAL_SIDE {
    MEM_PHYSICAL* station = nullptr;
    IP_PORT address;
    PACKET_STREAM_PC stream;
};

// Reads every waiting datagram of a side; the rate reports that arrive go
// to report (the last one wins). False when none came.
bool LinkTrialReceive(LINK_TRIAL_SIDE& side, int& reportedRate, int& reportedLatency)
{
    bool reported = false;
    uint8_t buffer[kStreamMaxDatagram];
    int length = 0;
    IP_PORT from;
    // Receive answers 0 with length 0 when nothing is due, so both conditions are needed to end
    // the loop.
    while (side.station->Receive(buffer, int(sizeof buffer), length, from) == 0 && length > 0) {
        ds::BIT_STREAM reader;
        int bits = 0;
        uint16_t sentAt = 0;
        int32_t value = 0;
        uint8_t sequence = 0;
        const int remote = side.stream.ParseLinkDatagram(buffer, length, false, reader, bits, sentAt, value, sequence);
        // The payload is read in the order B writes it, 32 bits of rate and then 16 of latency. A
        // report cut short sets the reader's overflow flag and leaves the caller's values alone.
        if (remote >= 0 && (bits & 0x80)) {
            uint32_t rate = 0;
            uint32_t latency = 0;
            reader.Read(rate, 32);
            reader.Read(latency, 16);
            if (!reader.IsOverflow()) {
                reportedRate = int(rate);
                reportedLatency = int(latency);
                reported = true;
            }
        }
    }
    side.stream.CommitReceived();
    return reported;
}

}   // namespace

// Each pass advances the clock, lets both sides read, settles the fates A has learned, then lets A
// and B send at most one datagram each. Nothing waits on real time. With the default delay of 20
// ms and tick of 33 ms, a datagram not held back is read on the pass after it was sent.
LINK_TRIAL_RESULT RunLinkTrial(const LINK_TRIAL_SETTINGS& settings)
{
    LINK_TRIAL_RESULT result;
    MEM_NETWORK_SETTINGS carried;
    carried.lossPercent = settings.lossPercent;
    carried.reorderPercent = settings.reorderPercent;
    carried.delayMs = settings.delayMs;
    carried.seed = settings.seed;
    MEM_NETWORK network(carried, kLinkTrialStartMs);
    // The guard must stay alive for the whole trial, since the streams' timing follows the
    // network's clock only while it exists.
    auto clock = network.InstallClock();
    STREAM_CHANNELS::RegisterStandard();

    LINK_TRIAL_SIDE a;
    LINK_TRIAL_SIDE b;
    a.address = IP_PORT(0x7F000001u, 7101);
    b.address = IP_PORT(0x7F000001u, 7102);
    a.station = network.CreateStation(a.address);
    b.station = network.CreateStation(b.address);
    a.station->Init();
    b.station->Init();
    a.station->Open(a.address);
    b.station->Open(b.address);
    // A: slot 0 carries the numbered datagrams, slot 1 fillers that keep
    // the stream moving once they are out. B: slot 0 its reports.
    const int dataSlot = a.stream.AllocSlot(1);
    const int fillerSlot = a.stream.AllocSlot(2);
    const int reportSlot = b.stream.AllocSlot(1);
    // Each side is told which of its slots pairs with which slot of the peer. B's one report slot
    // is paired with both of A's slots.
    a.stream.MapRemoteSlot(dataSlot, reportSlot);
    b.stream.MapRemoteSlot(reportSlot, dataSlot);
    b.stream.MapRemoteSlot(reportSlot, fillerSlot);

    BANDWIDTH_CTRL control;
    control.SetMaxRate(settings.maxRate);
    control.Reset();
    const int entry = control.AddEntry(0);

    int expected = 0;
    int reported = 0;
    uint8_t buffer[kStreamMaxDatagram];
    while (reported < settings.datagrams && network.Now() - kLinkTrialStartMs < kLinkTrialLimitMs) {
        network.Advance(uint32_t(settings.tickMs));

        int rate = 0;
        int latency = 0;
        // The rate and latency mean something only when this answers true. The call for B below
        // may overwrite them, which is harmless because A's controller has already used them.
        if (LinkTrialReceive(a, rate, latency)) {
            control.Adapt(rate, entry, latency);
            ++result.reports;
        }
        LinkTrialReceive(b, rate, latency);
        uint8_t voice[502];
        VOICE_DRIVER& heard = b.stream;
        while (heard.PopVoice(voice) > 0) {
            ++result.voiceFrames;
        }

        uint8_t sequence = 0;
        bool arrived = false;
        int32_t value = 0;
        int slot = -1;
        while ((slot = a.stream.NextNotification(sequence, arrived, value)) >= 0) {
            // Sequences are 8 bits wide, so the expected value is cut to 8 bits too: after 255 it
            // holds 256, which compares as 0.
            if (sequence != uint8_t(expected)) {
                ++result.outOfOrder;
            }
            expected = sequence + 1;
            // Filler fates take part in the order check but not in the totals, so reported counts
            // numbered datagrams alone and can end the loop.
            if (slot == dataSlot) {
                ++reported;
                ++(arrived ? result.delivered : result.lost);
            }
        }
        // B's own notifications are taken out and dropped; the trial keeps no count of what
        // happens to reports.
        while (b.stream.NextNotification(sequence, arrived, value) >= 0) {
        }

        const uint8_t frame[20] = {uint8_t(result.sent)};
        VOICE_DRIVER& spoken = a.stream;
        spoken.PushVoice(frame, int(sizeof frame));

        // A sends what its controller allows; a full window sends only an
        // acknowledgement.
        control.Tick();
        int allowed = 0;
        int32_t member = 0;
        if (control.PickNext(allowed, member) == entry) {
            const bool more = result.sent < settings.datagrams;
            // The allowance includes the UDP overhead, so it is taken off here and added back in
            // AccountSent. Slot -1 asks for a datagram without slot data.
            a.stream.Prepare(a.stream.HasRoom() ? (more ? dataSlot : fillerSlot) : -1, allowed - kStreamUdpOverhead);
            const int payload = std::max(1, std::min(a.stream.Room(), 1000));
            for (int i = 0; i < payload; ++i) {
                a.stream.Channel(0).Write(uint32_t(i), 8);
            }
            // Read before the datagram is built, because building may use up the room and this
            // must tell whether a numbered datagram went out.
            const bool data = a.stream.HasRoom();
            const int length = a.stream.BuildLinkDatagram(buffer, int(sizeof buffer));
            if (length > 0) {
                a.station->Send(b.address, buffer, length);
                control.AccountSent(entry, length + kStreamUdpOverhead);
                result.sent += data && more ? 1 : 0;
            }
        }

        // B answers every tick: its rate report when one is due, else an
        // acknowledgement.
        STREAM_RATE measured;
        if (b.stream.TakeRate(measured)) {
            b.stream.Prepare(reportSlot, kStreamMaxDatagram);
            b.stream.Channel(1).Write(uint32_t(measured.bytesPerSecond), 32);
            // The latency field has 16 bits, so larger values are held at 65535 instead of losing
            // their high bits.
            b.stream.Channel(1).Write(uint32_t(std::clamp(measured.latency, 0, 65535)), 16);
        } else {
            b.stream.Prepare(-1, 0);
        }
        const int length = b.stream.BuildLinkDatagram(buffer, int(sizeof buffer));
        if (length > 0) {
            b.station->Send(a.address, buffer, length);
        }
    }
    // False when the time limit ended the loop first; the counts then cover only the fates known
    // so far.
    result.finished = reported >= settings.datagrams;
    result.finalRate = control.GetEntry(entry).rate;
    result.elapsedMs = network.Now() - kLinkTrialStartMs;
    // Release destroys the station and removes it from the network's list, so neither pointer may
    // be used afterwards.
    a.station->Release();
    b.station->Release();
    return result;
}

}   // namespace net
