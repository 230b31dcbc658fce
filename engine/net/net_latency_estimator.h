// One-way latency of a packet stream from the peer's 16-bit send stamps.
//
// The peer's clock is unknown, so the estimator keeps the smallest
// difference (own clock - peer's stamp) it has seen and exchanges it with
// the peer: the sum of both sides' minima is the shortest round trip, with
// the clock offset cancelled, and half of it the shortest one-way time.
// Each sample's latency is its excess over the minimum plus that half.
//
// The minimum is raised to the smallest difference of the last 256 samples
// once a window of samples has passed (on its 257th), so that clock drift
// between the stations does not leave it stale. A new minimum raises the
// report flag; the packet stream then sends the minimum as its echo
// (TakeReport) and stores each echo the peer sends (SetEchoed).
//
// Results are also averaged over periods of 1000 ms of the clock.
#pragma once

#include <cstdint>

namespace net {

constexpr uint32_t kLatencyWindowSamples = 256;
constexpr int kLatencyPeriodMs = 1000;

class LATENCY_ESTIMATOR {
public:
    void Reset() { *this = LATENCY_ESTIMATOR(); }

    // The latency in ms (at least 0) of a datagram stamped `stamp` by the
    // peer and read now (the low 16 bits of the network clock).
    int Estimate(uint16_t stamp);

    // The peer's minimum, as its datagrams echo it.
    void SetEchoed(int16_t value) { m_echoed = value; }
    int16_t GetEchoed() const { return m_echoed; }

    // True once, with the minimum, after each new minimum.
    bool TakeReport(uint16_t& minimum);
    bool HasReport() const { return m_report != 0; }

    bool HasMinimum() const { return m_hasMinimum != 0; }
    uint16_t GetMinimum() const { return m_minimum; }
    uint16_t GetWindowMinimum() const { return m_windowMinimum; }
    uint32_t GetWindowCount() const { return m_windowCount; }
    int64_t GetTotalResults() const { return m_totalResults; }
    uint32_t GetTotalSamples() const { return m_totalSamples; }
    // The average of the last finished period; -1 when it had no samples
    // or none has finished yet.
    int GetPeriodAverage() const { return m_periodAverage; }

private:
    uint8_t m_hasMinimum = 0;
    uint8_t m_hasWindowMinimum = 0;
    uint8_t m_report = 0;
    int16_t m_echoed = 0;
    uint16_t m_minimum = 0;
    uint16_t m_windowMinimum = 0;
    uint32_t m_windowCount = 0;
    int64_t m_totalResults = 0;
    uint32_t m_totalSamples = 0;
    int64_t m_periodSum = 0;
    uint32_t m_periodCount = 0;
    uint16_t m_periodStart = 0;
    int m_periodAverage = -1;
};

}   // namespace net
