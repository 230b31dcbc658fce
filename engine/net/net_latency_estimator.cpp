// The latency estimate of a packet stream.
#include "engine/net/net_latency_estimator.h"

#include "engine/net/net_clock.h"

namespace net {

// With a smallest difference of 1020 and an echo of -980, half the round trip is (1020 - 980) / 2
// = 20; a sample with difference 1050 lies 30 above the minimum and yields 50 ms.
int LATENCY_ESTIMATOR::Estimate(uint16_t stamp)
{
    const uint16_t now = uint16_t(GetTimeMs());
    const uint16_t diff = uint16_t(now - stamp);
    // The sign of the 16-bit difference orders values across a wrap: 65530 counts as below 5,
    // because 65525 reads as -11.
    if (!m_hasMinimum || int16_t(uint16_t(diff - m_minimum)) < 0) {
        if (!m_hasMinimum) {
            // Until the peer's echo arrives, assume a zero round trip.
            m_echoed = int16_t(uint16_t(-diff));
        }
        m_minimum = diff;
        m_hasMinimum = 1;
        m_report = 1;
    }
    if (!m_hasWindowMinimum || int16_t(uint16_t(diff - m_windowMinimum)) < 0) {
        m_windowMinimum = diff;
        m_hasWindowMinimum = 1;
    }
    if (++m_windowCount > kLatencyWindowSamples) {
        // Only a window minimum above the current one is taken here; a smaller sample has already
        // lowered m_minimum on arrival.
        if (int16_t(uint16_t(m_windowMinimum - m_minimum)) > 0) {
            m_minimum = m_windowMinimum;
            m_report = 1;
        }
        m_windowCount = 0;
        m_hasWindowMinimum = 0;
    }
    const int excess = int16_t(uint16_t(diff - m_minimum));
    const int half = int16_t(uint16_t(m_minimum + uint16_t(m_echoed))) / 2;
    int result = excess + half;
    if (result < 0) {
        result = 0;
    }
    m_totalResults += result;
    ++m_totalSamples;
    m_periodSum += result;
    ++m_periodCount;
    const int sincePeriod = int16_t(uint16_t(now - m_periodStart));
    // A gap of more than 32767 ms can make the signed difference negative, which closes the period
    // as well.
    if (sincePeriod > kLatencyPeriodMs || sincePeriod < 0) {
        m_periodAverage = m_periodCount > 0 ? int(m_periodSum / m_periodCount) : -1;
        m_periodSum = 0;
        m_periodCount = 0;
        m_periodStart = now;
    }
    return result;
}

bool LATENCY_ESTIMATOR::TakeReport(uint16_t& minimum)
{
    if (!m_report) {
        return false;
    }
    m_report = 0;
    minimum = m_minimum;
    return true;
}

}   // namespace net
