// Rate control of the members of a session.
#include "engine/net/net_bandwidth_ctrl.h"

#include <algorithm>

#include "engine/net/net_clock.h"

namespace net {

namespace {

// Signed distance between two 16-bit millisecond times that survives the wrap: 5 minus 65,530
// gives 11. Distances above 32,767 come out negative.
int RateDiff16(uint16_t a, uint16_t b) { return int16_t(uint16_t(a - b)); }

bool RateInUse(const RATE_ENTRY& entry) { return entry.state != RATE_FREE; }

}   // namespace

// Slower links get fewer, larger datagrams. Each bound belongs to the next step: 1,649 gives 5 and
// 1,650 gives 6.
int PacketsPerSecond(int rate)
{
    if (rate < 1650)
        return 5;
    if (rate < 1800)
        return 6;
    if (rate < 2000)
        return 7;
    if (rate < 2600)
        return 8;
    if (rate < 4100)
        return 10;
    if (rate < 5000)
        return 12;
    if (rate < 6200)
        return 15;
    return 20;
}

int FramesPerDatagram(int rate, int averageMs)
{
    if (averageMs <= 0) {
        return 0;
    }
    // Rounded up to whole ticks: 12,000 B/s means 20 datagrams a second, one per 50 ms, which at
    // 33 ms a tick is (50 + 32) / 33 = 2.
    const int frames = (1000 / PacketsPerSecond(rate) + averageMs - 1) / averageMs;
    return frames < 0 ? 0 : frames;
}

// Drops all entries, so indices handed out earlier no longer hold. The maximum set by SetMaxRate
// is kept, and the average tick of 0 blocks PickNext until Tick has run.
void BANDWIDTH_CTRL::Reset()
{
    m_entries.clear();
    m_lastTick = uint16_t(GetTimeMs());
    std::fill(std::begin(m_intervals), std::end(m_intervals), uint16_t(0));
    m_averageTick = 0;
    m_totalRate = 0;
    m_globalBucket = 0;
    m_tickBudget = 0;
    m_longGap = 0;
    m_strictLatency = 1;
}

// Returns the index by which the caller names the entry from then on. The first free slot is
// reused before the list grows, and no other entry moves.
int BANDWIDTH_CTRL::AddEntry(int32_t value)
{
    size_t index = 0;
    while (index < m_entries.size() && RateInUse(m_entries[index])) {
        ++index;
    }
    if (index == m_entries.size()) {
        if (m_entries.capacity() == m_entries.size()) {
            m_entries.reserve(std::max(m_entries.capacity() * 2, m_entries.size() + 1));
        }
        m_entries.emplace_back();
    }
    const uint32_t now = GetTimeMs();
    RATE_ENTRY entry;
    entry.state = RATE_NEW;
    entry.maxRate = m_maxRate;
    entry.stateTime = now;
    entry.windowStart = uint16_t(now);
    entry.lastSendTime = uint16_t(now);
    entry.value = value;
    m_entries[index] = entry;
    for (RATE_ENTRY& other : m_entries) {
        if (RateInUse(other)) {
            other.referenceRate = 0;
        }
    }
    // The new entry is not holding, so this affects only the others: those holding below their
    // maximum start probing at once, as the share of the line may have changed.
    Reprobe(true);
    return int(index);
}

void BANDWIDTH_CTRL::RemoveEntry(int index)
{
    if (index < 0 || index >= int(m_entries.size())) {
        return;
    }
    // The slot stays in the list so that the indices of the other entries remain valid.
    m_entries[size_t(index)].state = RATE_FREE;
    for (RATE_ENTRY& other : m_entries) {
        if (RateInUse(other)) {
            other.referenceRate = 0;
        }
    }
    Reprobe(true);
}

void BANDWIDTH_CTRL::HoldAll()
{
    for (RATE_ENTRY& entry : m_entries) {
        if (RateInUse(entry)) {
            entry.rate = kRateStart;
            entry.backoffRate = kRateStart;
            entry.state = RATE_HOLDING;
            // The hold lasts a whole re-probe delay from now.
            entry.stateTime = GetTimeMs();
        }
    }
}

int BANDWIDTH_CTRL::FrameInterval(uint16_t now)
{
    const int interval = RateDiff16(now, m_lastTick);
    m_lastTick = now;
    // A long gap leaves the stored intervals as they are, so one stall does not distort the
    // average.
    if (interval >= kRateLongGapMs) {
        m_longGap = 1;
    } else {
        m_longGap = 0;
        for (int i = 3; i > 0; --i) {
            m_intervals[i] = m_intervals[i - 1];
        }
        m_intervals[0] = uint16_t(interval);
    }
    int sum = 0;
    int count = 0;
    for (uint16_t value : m_intervals) {
        // Slots not yet filled, and intervals of zero or less, do not count: 30, 34, 0, 0 averages
        // to 32.
        if (int16_t(value) > 0) {
            sum += int16_t(value);
            ++count;
        }
    }
    const int average = count > 0 ? sum / count : 0;
    return average > 0 ? average : kRateDefaultTickMs;
}

void BANDWIDTH_CTRL::Tick()
{
    const uint16_t now = uint16_t(GetTimeMs());
    // Must be taken before FrameInterval, which overwrites m_lastTick.
    int elapsed = RateDiff16(now, m_lastTick);
    // A negative distance means more than 32,767 ms went by, so the longest measurable time is
    // used instead.
    if (elapsed < 0) {
        elapsed = 32767;
    }
    m_averageTick = FrameInterval(now);
    bool allQuiet = true;
    for (RATE_ENTRY& entry : m_entries) {
        if (!RateInUse(entry)) {
            continue;
        }
        // Drains what the rate allows for the elapsed time: 33 ms at 12,000 B/s frees 396 bytes.
        // Stopping at 0 keeps an idle entry from saving up credit for a burst. The product is
        // 64-bit because a long gap times a raised rate can exceed 32 bits.
        entry.usedBytes = int32_t(std::max<int64_t>(0, entry.usedBytes - int64_t(elapsed) * entry.rate / 1000));
        if (entry.state != RATE_HOLDING) {
            allQuiet = false;
        }
    }
    // Timed re-probes happen only while no entry is new, probing or backing off.
    if (allQuiet) {
        Reprobe(false);
    }
    // Uses the total rate of the previous tick, which covers the time being drained; the new total
    // is summed afterwards.
    m_globalBucket = int(std::max<int64_t>(0, m_globalBucket - int64_t(elapsed) * m_totalRate / 1000));
    m_totalRate = 0;
    for (RATE_ENTRY& entry : m_entries) {
        if (RateInUse(entry)) {
            m_totalRate += entry.rate;
        }
        // Zero marks the entry as not yet offered in this tick.
        entry.allowedBytes = 0;
    }
    m_tickBudget = int(int64_t(m_totalRate) * m_averageTick / 1000);
}

int BANDWIDTH_CTRL::PickNext(int& bytes, int32_t& value)
{
    bytes = 0;
    value = -1;
    // Before the first tick no entry has an allowance, and an entry given
    // none would stay unmarked and be offered again and again.
    if (m_entries.empty() || m_averageTick <= 0 || m_globalBucket > m_tickBudget) {
        return -1;
    }
    const uint16_t now = uint16_t(GetTimeMs());
    int best = -1;
    int bestAge = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const RATE_ENTRY& entry = m_entries[i];
        // An entry waits while its bucket holds more than half a tick's worth of bytes: at 12,000
        // B/s and 33 ms, more than 198.
        if (!RateInUse(entry) || entry.allowedBytes > 0 ||
            int64_t(entry.usedBytes) > int64_t(entry.rate) * m_averageTick / 2000) {
            continue;
        }
        const int age = RateDiff16(now, entry.lastSendTime);
        // The entry that has gone longest without sending wins, the lower index on a tie, so no
        // member is starved by its place in the list.
        if (best < 0 || age > bestAge) {
            best = int(i);
            bestAge = age;
        }
    }
    if (best < 0) {
        return -1;
    }
    RATE_ENTRY& entry = m_entries[size_t(best)];
    // The allowance covers the ticks until the next datagram is due: 2 ticks x 33 ms x 12,000 B/s
    // is 792 bytes. Being above zero, it also keeps the entry from being picked again this tick.
    // Bytes still in the bucket are taken off below: with 100 left, 692 are offered.
    entry.allowedBytes =
        int32_t(int64_t(FramesPerDatagram(entry.rate, m_averageTick)) * m_averageTick * entry.rate / 1000);
    bytes = std::min(entry.allowedBytes - entry.usedBytes, 1500);
    value = entry.value;
    return best;
}

void BANDWIDTH_CTRL::AccountSent(int index, int bytes)
{
    if (index < 0 || index >= int(m_entries.size()) || !RateInUse(m_entries[size_t(index)])) {
        return;
    }
    RATE_ENTRY& entry = m_entries[size_t(index)];
    const uint16_t now = uint16_t(GetTimeMs());
    // After a pause of more than 200 ms the measured send rates say little about the link.
    // Clearing these makes Adapt skip the comparison with them and judge by latency.
    if (RateDiff16(now, entry.lastSendTime) > 200) {
        entry.streaming = 0;
        entry.sendRates[0] = 0;
    }
    const int elapsed = RateDiff16(now, entry.windowStart);
    // The window closes on the first send after a second, and is scaled by its real length: 24,000
    // bytes in 1,200 ms is 20,000 B/s. The present datagram is added afterwards and belongs to the
    // new window.
    if (elapsed > 1000) {
        entry.measuredRate = int32_t(int64_t(entry.windowBytes) * 1000 / elapsed);
        entry.windowBytes = 0;
        entry.windowPayloadBytes = 0;
        if (entry.streaming) {
            entry.sendRates[0] = entry.sendRates[1];
            entry.sendRates[1] = entry.sendRates[2];
            entry.sendRates[2] = entry.measuredRate;
        }
        entry.windowStart = now;
    }
    entry.usedBytes += bytes;
    entry.windowBytes += bytes;
    entry.windowPayloadBytes += bytes - 28;
    entry.lastSendTime = now;
    m_globalBucket += bytes;
}

// Advances one entry's state by one member report. Percentages are compared as 64-bit integer
// products, which avoids both rounding and overflow.
void BANDWIDTH_CTRL::Adapt(int reportedRate, int index, int reportedLatency)
{
    if (index < 0 || index >= int(m_entries.size()) || !RateInUse(m_entries[size_t(index)])) {
        return;
    }
    RATE_ENTRY& entry = m_entries[size_t(index)];
    const uint32_t now = GetTimeMs();
    const int64_t r = reportedRate;
    const int64_t l = reportedLatency;
    const int64_t best = entry.bestLatency;
    // Stays 0, meaning no comparison, until three windows have been measured. Taking the smallest
    // keeps a single peak in sending from looking like loss.
    int64_t smallestSent = 0;
    if (entry.streaming && RateDiff16(uint16_t(now), entry.lastSendTime) < 200 && entry.sendRates[0] != 0 &&
        entry.sendRates[1] != 0 && entry.sendRates[2] != 0) {
        smallestSent = std::min({entry.sendRates[0], entry.sendRates[1], entry.sendRates[2]});
    }
    // A report at the field's maximum is a lower bound: it cannot show the
    // member receiving less than was sent, nor a low report.
    const bool saturated = r >= kRateReportMax;
    // Congested when the sent rate is more than 110 % of the received one: for 11,000 sent, a
    // report of 9,900 counts and 10,000 does not.
    const bool congestedByRate = !saturated && smallestSent > 0 && r * 110 < smallestSent * 100;

    switch (entry.state) {
    // The first report only starts the probing; its figures are not used. A last report of 0 lets
    // the next non-zero report pass the keeping-up test.
    case RATE_NEW:
        entry.bestLatency = 0;
        entry.bestKnown = 0;
        entry.lastReportedRate = 0;
        entry.state = RATE_PROBING;
        entry.stateTime = now;
        break;
    case RATE_HOLDING:
    case RATE_PROBING: {
        bool congested = congestedByRate;
        if (m_strictLatency) {
            congested = congested || l > 200 || (l > 70 && l * 100 > best * 130);
        } else {
            congested = congested || l > 250;
        }
        if (congested) {
            // Remembered as the rate to return to once the member recovers, while the entry itself
            // drops below it so that queued data can drain.
            entry.backoffRate = int32_t(std::max<int64_t>(r, entry.minRate));
            entry.lowReport = !saturated && r * 100 < int64_t(entry.rate) * 70 ? 1 : 0;
            entry.lastReportedRate = int32_t(r);
            entry.backoffLatency = int32_t(l);
            entry.recoveryCount = 0;
            // The cut depends on how far latency rose. With a best of 60 ms and 10,000 B/s
            // reported, 95 ms halves the rate to 5,000, and a milder case gives 9,000.
            entry.rate = int32_t(l * 100 > best * 150 ? r / 2 : r * 9 / 10);
            entry.rate = std::max(entry.rate, entry.minRate);
            entry.state = RATE_BACKING_OFF;
        } else if (entry.state == RATE_PROBING && r * 100 > int64_t(entry.lastReportedRate) * 90) {
            entry.lastReportedRate = int32_t(r);
            // A saturated report only says the member receives at least
            // that: probing goes on from what this side measured sending.
            const int64_t from = saturated ? std::max<int64_t>(r, entry.measuredRate) : r;
            // A report of 12,000 raises the rate to 18,600. The cap keeps the 64-bit result within
            // the field.
            entry.rate = int32_t(std::min<int64_t>(std::max(from * 155 / 100, from + 350), INT32_MAX));
            // A rate past the maximum is cut back by the clamp at the end: from 20,000 the step
            // gives 31,000, which becomes 25,000 and holds.
            if (entry.rate >= entry.maxRate) {
                entry.state = RATE_HOLDING;
                entry.stateTime = now;
            }
        }
        // A best of 0 right after the start means none yet, not a latency
        // nothing could beat.
        if (!entry.bestKnown || l < entry.bestLatency) {
            entry.bestLatency = int32_t(l);
            entry.bestKnown = 1;
        }
        break;
    }
    case RATE_BACKING_OFF:
        // Only reports below 110 % of the back-off rate count towards recovery. It then takes a
        // latency under 50 ms, or one under 110 % of that at the back-off, or the sixth such
        // report, so a lasting high latency cannot block the entry for good.
        if (r * 100 < int64_t(entry.backoffRate) * 110) {
            const int before = entry.recoveryCount++;
            if (before >= 5 || l < 50 || l * 100 < int64_t(entry.backoffLatency) * 110) {
                entry.rate = std::max(entry.backoffRate, entry.minRate);
                // Replaces the best even when it is higher, so that probing is measured against
                // the link as it is now.
                entry.bestLatency = int32_t(l);
                entry.bestKnown = 1;
                entry.state = RATE_PROBING;
                entry.stateTime = now;
            }
        }
        break;
    default: break;
    }
    // Applies after every state, since the steps above may leave the rate outside its limits.
    entry.rate = std::clamp(entry.rate, entry.minRate, entry.maxRate);
}

// Sends holding entries below their maximum back to probing, at once when forced and otherwise
// after their delay.
void BANDWIDTH_CTRL::Reprobe(bool force)
{
    const uint32_t now = GetTimeMs();
    for (RATE_ENTRY& entry : m_entries) {
        if (entry.state != RATE_HOLDING || entry.rate >= entry.maxRate) {
            continue;
        }
        // A reference rate, when one is known, re-probes sooner below it.
        uint32_t delay = kRateReprobeMs;
        // With a reference of 10,000, a rate of 9,000 waits 20 s, 12,000 waits 30 s, and 15,000
        // waits the full minute.
        if (entry.referenceRate > 0 && entry.rate < entry.referenceRate) {
            delay = 20000;
        } else if (entry.referenceRate > 0 && int64_t(entry.rate) * 2 < int64_t(entry.referenceRate) * 3) {
            delay = 30000;
        }
        // The unsigned difference stays right when the 32-bit clock wraps.
        if (force || now - entry.stateTime >= delay) {
            entry.state = RATE_PROBING;
            entry.stateTime = now;
        }
    }
}

}   // namespace net
