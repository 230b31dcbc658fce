// The video driver.
//
// One driver object, created by the video layer's start-up (gsVideoInit,
// render/gs_video.h) and reached through vidGetDriver; null when there is no
// video. The shell tests its existence before video hot keys act, and the
// video layer refuses to apply settings without it.
//
// The least the shell and the frame need: the object and its global; the
// start-up counter the start-up sequence lowers at its end; the
// suspend count ("freeze" frames raise it, the level control lowers it); the
// frames-per-second figure the frame timer stores; the owning job-thread
// index (-1: none) and the device lock, which the frame binds to the thread
// that renders while the render jobs run and makes shared again afterwards
// (osCRITICAL_SECTION's owner mark). What the video layer and the options
// pages read of the driver's state: its name, the settings it runs with
// (the copy the video layer stores when it applies settings), its current
// colour correction and its current display mode. The video subsystem
// builds the driver in place (device, modes, textures, shaders).
//
// Main thread, except the owning index and the lock's owner mark, which the
// render worker clears ("unbind_vid_drv"): those are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/os/os_lock.h"
#include "engine/video/vid_caps.h"
#include "engine/video/vid_settings.h"

// The colour correction the driver applies to its output.
struct vidCOLOUR_CORRECTION {
    float gamma = 1.0f;
    float brightness = 0.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
};

class vidDRIVER {
public:
    vidDRIVER() = default;
    vidDRIVER(const vidDRIVER&) = delete;
    vidDRIVER& operator=(const vidDRIVER&) = delete;
    virtual ~vidDRIVER() = default;

    // Raise and lower the suspend count by one.
    void Suspend() { ++m_suspendCount; }
    void Resume() { --m_suspendCount; }
    int32_t GetSuspendCount() const { return m_suspendCount; }

    float GetFramesPerSecond() const { return m_framesPerSecond; }
    void SetFramesPerSecond(float rate) { m_framesPerSecond = rate; }

    // The job thread that owns the driver while it renders; -1 for none.
    int32_t GetOwnerThread() const { return m_ownerThread.load(std::memory_order_acquire); }
    void SetOwnerThread(int32_t index) { m_ownerThread.store(index, std::memory_order_release); }

    osCRITICAL_SECTION& GetDeviceLock() { return m_deviceLock; }

    // The start-up counter: 1 from construction until the start-up sequence's
    // last video step lowers it (EndStartup; never below 0).
    void EndStartup()
    {
        if (m_startupCount > 0)
            --m_startupCount;
    }
    int32_t GetStartupCount() const { return m_startupCount; }

    // The adapter's modes and capabilities (video/vid_caps.h); the fixed
    // Linux answers until the adapter detection fills them.
    const vidCAPS& GetCaps() const { return m_caps; }
    vidCAPS& GetCaps() { return m_caps; }
    int FindBestMode(int width, int height) const { return vidFindBestMode(m_caps, width, height); }

    // The adapter's name as shown to the user.
    const dsSTRING& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

    // The settings the driver runs with; the video layer stores them when
    // it applies new ones (gsVideoApply).
    const vidSETTINGS& GetCurrentSettings() const { return m_currentSettings; }
    void SetCurrentSettings(const vidSETTINGS& settings) { m_currentSettings = settings; }

    const vidCOLOUR_CORRECTION& GetColourCorrection() const { return m_colour; }
    void SetColourCorrection(const vidCOLOUR_CORRECTION& colour) { m_colour = colour; }

    // The index of the current display mode in GetCaps().modes; -1 none.
    int32_t GetCurrentMode() const { return m_currentMode; }
    void SetCurrentMode(int32_t index) { m_currentMode = index; }
    // The current mode's record; null when there is none (or the index is
    // not in the mode table).
    const vidMODE_INFO* GetCurrentModeInfo() const;

private:
    int32_t m_suspendCount = 0;
    int32_t m_startupCount = 1;
    float m_framesPerSecond = 0.0f;
    std::atomic<int32_t> m_ownerThread{-1};
    osCRITICAL_SECTION m_deviceLock;
    vidCAPS m_caps = vidLinuxCaps();
    dsSTRING m_name;
    vidSETTINGS m_currentSettings;
    vidCOLOUR_CORRECTION m_colour;
    int32_t m_currentMode = -1;
};

// The driver; null when there is none.
vidDRIVER* vidGetDriver();
void vidSetDriver(vidDRIVER* driver);
