/*
 * Turns clock time into due frames and hands them to a sink in order. Begin sets frame 0, the
 * first update steps to frame 1 without the clock, and later updates measure from the start ticks
 * less the frames consumed, so rounding does not add up between updates.
 */
#include "engine/level/gs_vavozu_playhead.h"

#include <utility>

#include "engine/os/os_clock.h"

namespace {
constexpr float FRAME_TIME = 1.0f / static_cast<float>(gsVAVOZU_FPS);
}   // namespace

gsVAVOZU_CLOCK gsVavozuSystemClock() { return {osGetTicks, osGetTickFrequency}; }

void gsVAVOZU_PLAYHEAD::Begin(int frames, std::vector<gsVAVOZU_DELIMITER> delimiters)
{
    m_frames = frames;
    m_frame = 0;
    m_fraction = 0.0f;
    m_consumedFrames = 0;
    m_delimiters = std::move(delimiters);
}

void gsVAVOZU_PLAYHEAD::End()
{
    m_frame = -1;
    m_fraction = 0.0f;
    m_delimiters.clear();
}

void gsVAVOZU_PLAYHEAD::StartClock()
{
    m_startTicks = m_clock.now();
    m_consumedFrames = 1;
}

void gsVAVOZU_PLAYHEAD::RestartClock()
{
    m_startTicks = m_clock.now();
    m_consumedFrames = 0;
}

bool gsVAVOZU_PLAYHEAD::Update(gsVAVOZU_FRAME_SINK& sink)
{
    const int firstFrame = m_frame;
    if (m_frame == 0) {
        m_frame = 1;
        m_fraction = 0.0f;
    } else {
        const int64_t frequency = m_clock.frequency();
        const uint64_t ticks = m_clock.now() - m_startTicks;
        m_lastElapsedMs = frequency > 0
                              ? static_cast<float>(static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency))
                              : 0.0f;
        // At 90 ms with one frame consumed this gives about 0.0567 s; without a delimiter the loop
        // makes one step and leaves 0.0233 s.
        m_fraction = m_lastElapsedMs / 1000.0f - static_cast<float>(m_consumedFrames) * FRAME_TIME;
    }
    while (m_fraction > FRAME_TIME) {
        ++m_frame;
        // Only the front delimiter is compared, so the list must be in ascending order. A match
        // leaves the fraction alone and the loop steps again.
        if (!m_delimiters.empty() && m_delimiters.front().pos == m_frame) {
            gsVAVOZU_DELIMITER& delimiter = m_delimiters.front();
            ++delimiter.pos;
            if (--delimiter.width <= 0)
                m_delimiters.erase(m_delimiters.begin());
        } else {
            m_fraction -= FRAME_TIME;
            ++m_consumedFrames;
        }
    }
    const int frame = m_frame;
    const float fraction = m_fraction;
    for (int f = firstFrame + 1; f <= frame; ++f) {
        if (f >= m_frames)
            return true;
        // The sink must see the frame being applied, not the last due one. After a false return
        // nothing is restored, since the events may have called Begin or End.
        m_frame = f;
        m_fraction = 0.0f;
        if (!sink.ApplyDueFrame(f))
            return false;
        m_frame = frame;
        m_fraction = fraction;
    }
    if (m_fraction > IN_BETWEEN_THRESHOLD)
        sink.ApplyInBetween(m_frame, m_fraction);
    return false;
}
