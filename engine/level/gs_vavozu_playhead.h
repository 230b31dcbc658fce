// The cinematic playhead: which frame a running cinematic shows, driven by
// the playback clock.
//
// A position is an integer frame plus a fraction in seconds beyond it;
// frames are 1/30 s. The first update after the start moves from frame 0 to
// frame 1 without reading the clock; the clock starts when frame 1's events
// run (StartClock). Each later update turns the time since the clock start,
// less the time of the frames already consumed, into due frames. The frames
// of a delimiter (pos .. pos + width - 1) are stepped through in no playback
// time. Every due frame is handed to the sink in order; the first one that
// reaches the length ends playback. The clock is injectable so that tests
// step frames without waiting.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/level/gs_vavozu_desc.h"

struct gsVAVOZU_CLOCK {
    uint64_t (*now)();
    int64_t (*frequency)();   // ticks per second
};

// osGetTicks and osGetTickFrequency.
gsVAVOZU_CLOCK gsVavozuSystemClock();

class gsVAVOZU_FRAME_SINK {
public:
    virtual ~gsVAVOZU_FRAME_SINK() = default;
    // A due frame: pose it at fraction 0 and run its events. False when
    // its events stopped or replaced the cinematic: the update ends at once
    // and leaves the playhead as the events left it.
    virtual bool ApplyDueFrame(int frame) = 0;
    // The in-between pose of the current frame at `fraction` seconds.
    virtual void ApplyInBetween(int frame, float fraction) = 0;
};

class gsVAVOZU_PLAYHEAD {
public:
    // The fraction beyond which the in-between pose is applied.
    static constexpr float IN_BETWEEN_THRESHOLD = 1.0f / 300.0f;

    explicit gsVAVOZU_PLAYHEAD(gsVAVOZU_CLOCK clock) : m_clock(clock) {}

    // Frame 0, fraction 0, with the cinematic's length and delimiters.
    void Begin(int frames, std::vector<gsVAVOZU_DELIMITER> delimiters);
    // Idle: frame -1.
    void End();
    // The clock starts now with one frame consumed (frame 1 is shown).
    void StartClock();
    // The clock restarts now with no frame consumed: after a pause playback
    // resumes where it stood without catching up.
    void RestartClock();

    // One update: advances the position and hands the due frames to `sink`.
    // True when a due frame reached the length: playback has ended and the
    // caller stops the cinematic (not interrupted); the frames before it
    // were applied.
    bool Update(gsVAVOZU_FRAME_SINK& sink);

    int CurrentFrame() const { return m_frame; }
    float Fraction() const { return m_fraction; }
    float LastElapsedMs() const { return m_lastElapsedMs; }
    const std::vector<gsVAVOZU_DELIMITER>& Delimiters() const { return m_delimiters; }

private:
    gsVAVOZU_CLOCK m_clock;
    int m_frames = 0;
    int m_frame = -1;
    float m_fraction = 0.0f;
    uint64_t m_startTicks = 0;
    float m_lastElapsedMs = 0.0f;
    int m_consumedFrames = 0;
    std::vector<gsVAVOZU_DELIMITER> m_delimiters;
};
