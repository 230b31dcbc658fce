// How many bytes this station may send to each member, and in which order.
//
// One RATE_ENTRY per member with its own rate that follows the member's
// reports (its incoming rate and latency): it starts at 12,000 B/s, probes
// up by 55 % (at least 350 B/s) with each report that keeps up, backs off to
// half or nine tenths of what the member receives when the member reports
// congestion (latency above 200 ms, or above 70 ms and 30 % over its best,
// or receiving well below what was sent), recovers to the rate it backed
// off from, and holds once it reaches the maximum until a re-probe. Each
// entry has a token bucket drained at its rate, and the controller a global
// budget per tick (total rate x average tick interval). Intervals of 70 ms
// and more are long gaps and are not averaged in.
//
// States: 0 free, 1 new, 2 holding, 3 backing off, 4 probing. Rates are in
// bytes per second, clamped to [2,235, the maximum]; the maximum is 25,000
// unless SetMaxRate (the "MaxLinkRate" setting) says otherwise.
//
// A member reports its incoming rate in 16 bits, so a report of 65,535 means
// "at least 65,535": Adapt never reads it as the member receiving less than
// was sent, and a link with a raised maximum probes on from the rate this
// side measured sending (55 % up a report) to the maximum; a latency report
// still backs off, from the 65,535 the member is known to receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace net {

constexpr int kRateStart = 12000;
constexpr int kRateMin = 2235;
constexpr int kRateMax = 25000;
constexpr int kRateDefaultTickMs = 33;
constexpr int kRateLongGapMs = 70;
constexpr uint32_t kRateReprobeMs = 60000;
// The largest incoming rate a member's 16-bit report can carry.
constexpr int kRateReportMax = 65535;

enum RATE_STATE : int32_t {
    RATE_FREE = 0,
    RATE_NEW = 1,
    RATE_HOLDING = 2,
    RATE_BACKING_OFF = 3,
    RATE_PROBING = 4,
};

struct RATE_ENTRY {
    int32_t state = RATE_FREE;
    int32_t rate = kRateStart;
    int32_t backoffRate = kRateStart;
    int32_t backoffLatency = 0;
    int32_t recoveryCount = 0;
    int32_t usedBytes = 0;
    int32_t allowedBytes = 0;
    int32_t lastReportedRate = 0;
    uint8_t lowReport = 0;
    uint32_t stateTime = 0;
    uint16_t lastSendTime = 0;
    int32_t bestLatency = 0;
    uint8_t bestKnown = 0;   // a latency has been reported since probing began
    uint8_t streaming = 1;
    uint16_t windowStart = 0;
    int32_t windowBytes = 0;
    int32_t windowPayloadBytes = 0;
    int32_t measuredRate = 0;
    int32_t minRate = kRateMin;
    int32_t maxRate = kRateMax;
    int32_t referenceRate = 0;
    int32_t sendRates[3] = {0, 0, 0};   // oldest first
    int32_t value = -1;
};

// Datagrams per second for a rate (5 to 20).
int PacketsPerSecond(int rate);
// Ticks of averageMs per datagram at that rate (0 when negative).
int FramesPerDatagram(int rate, int averageMs);

class BANDWIDTH_CTRL {
public:
    BANDWIDTH_CTRL() { Reset(); }

    void Reset();
    // The maximum for entries added from now on (at least the minimum).
    void SetMaxRate(int rate) { m_maxRate = rate < kRateMin ? kRateMin : rate; }
    int AddEntry(int32_t value);
    void RemoveEntry(int index);
    void HoldAll();
    // At the start of every update of the sender.
    void Tick();
    // The entry to serve next and its byte allowance, each entry once a
    // tick; -1 for none now (always before the first tick after Reset).
    int PickNext(int& bytes, int32_t& value);
    // bytes sent to the entry's member, 28 of IP and UDP headers included.
    void AccountSent(int index, int bytes);
    // The member's report: its incoming rate and latency in ms.
    void Adapt(int reportedRate, int index, int reportedLatency);
    // While a game world is synchronised the latency rule is looser.
    void SetStrictLatency(bool on) { m_strictLatency = on ? 1 : 0; }

    int GetEntryCount() const { return int(m_entries.size()); }
    RATE_ENTRY& GetEntry(int index) { return m_entries[size_t(index)]; }
    const RATE_ENTRY& GetEntry(int index) const { return m_entries[size_t(index)]; }
    int GetAverageTick() const { return m_averageTick; }
    int GetTotalRate() const { return m_totalRate; }
    int GetGlobalBucket() const { return m_globalBucket; }
    int GetTickBudget() const { return m_tickBudget; }
    bool IsLongGap() const { return m_longGap != 0; }

private:
    int FrameInterval(uint16_t now);
    void Reprobe(bool force);

    uint16_t m_lastTick = 0;
    uint16_t m_intervals[4] = {0, 0, 0, 0};   // newest first
    std::vector<RATE_ENTRY> m_entries;
    int m_averageTick = 0;
    int m_totalRate = 0;
    int m_globalBucket = 0;
    int m_tickBudget = 0;
    uint8_t m_longGap = 0;
    uint8_t m_strictLatency = 1;
    int m_maxRate = kRateMax;
};

}   // namespace net
