// gsrRENDERER::TakeScreenshot: the back buffer of a rendered frame saved as
// an uncompressed 24-bit BMP named by the local date and time,
// "FOLDER\MM_DD (hh-mm-ss).bmp". An empty folder means the executable's
// folder. A second shot within the same second does not overwrite the
// first: it is saved as "... (hh-mm-ss) (2).bmp", then (3) and so on.
// Also the one shot into a named file that RequestShotFile arms.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/ds/ds_string.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_file.h"
#include "engine/os/os_sysinfo.h"
#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_picture.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/vid_caps.h"
#include "engine/video/vid_driver.h"

namespace {

// Shots of one second tried before giving up on a free name.
constexpr int kMaxShotsPerName = 1000;

gsrSHOT_TIME SystemTime()
{
    const time_t now = time(nullptr);
    tm local = {};
    gsrSHOT_TIME t;
    if (!localtime_r(&now, &local))
        return t;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

// The folder shots go to, into out: the configured one, else
// "Screenshots" in the user's save folder (the game writes into the
// user's folders only, never beside its program), else the working folder;
// its trailing separators dropped (the name adds one).
void ShotFolder(const dsSTRING& configured, char* out, size_t capacity)
{
    char saves[1024];
    dsSTRING folder(".");
    if (!configured.IsEmpty())
        folder = configured;
    else if (osGetSaveFolder(saves, int(sizeof saves)))
        folder = dsStrFormat("%sScreenshots", saves);
    snprintf(out, capacity, "%s", folder.CStr());
    size_t length = strlen(out);
    while (length > 1 && (out[length - 1] == '/' || out[length - 1] == '\\'))
        out[--length] = '\0';
}

}   // namespace

dsSTRING gsrRENDERER::FormatShotName(const dsSTRING& folder, const gsrSHOT_TIME& time)
{
    char name[1200];
    snprintf(name, sizeof name, "%s\\%02i_%02i (%02i-%02i-%02i).bmp", folder.CStr(), int(time.month), int(time.day),
             int(time.hour), int(time.minute), int(time.second));
    return dsSTRING(name);
}

void gsrRENDERER::RequestShotFile(const dsSTRING& path)
{
    std::lock_guard<std::mutex> hold(m_shotFileLock);
    m_shotFile = path;
    m_shotFileAfter = GetRenderedFrameCount();
    m_shotFileState.store(path.IsEmpty() ? SHOT_FILE_NONE : SHOT_FILE_ARMED, std::memory_order_release);
}

gsrRENDERER::SHOT_FILE_STATE gsrRENDERER::CancelShotFile()
{
    // Under the lock a shot being written finishes first.
    std::lock_guard<std::mutex> hold(m_shotFileLock);
    m_shotFile = dsSTRING();
    return SHOT_FILE_STATE(m_shotFileState.exchange(SHOT_FILE_NONE, std::memory_order_acq_rel));
}

// The armed file shot, once a frame handed over after the request may
// present.
void gsrRENDERER::TakeShotFile(vidDRIVER& driver)
{
    if (m_shotFileState.load(std::memory_order_acquire) != SHOT_FILE_ARMED || !MayPresent())
        return;
    std::lock_guard<std::mutex> hold(m_shotFileLock);
    // The render job's frame was counted before it started: a frame counted
    // no later than the request was already handed over when it came.
    if (m_shotFileState.load(std::memory_order_acquire) != SHOT_FILE_ARMED ||
        int32_t(GetRenderedFrameCount() - m_shotFileAfter) <= 0)
        return;
    bool saved = false;
    const vidMODE_INFO* mode = driver.GetCurrentModeInfo();
    pctPICTURE* picture = mode && mode->width > 0 && mode->height > 0
                              ? pctPICTURE::CreateWithFormat(0, mode->width, mode->height)
                              : nullptr;
    if (picture) {
        saved = driver.CaptureBackBuffer(picture) && pctSaveBmp(m_shotFile.CStr(), picture);
        pctPICTURE::Delete(picture);
    }
    m_shotFileState.store(saved ? SHOT_FILE_WRITTEN : SHOT_FILE_FAILED, std::memory_order_release);
}

bool gsrRENDERER::TakeScreenshot(vidDRIVER& driver)
{
    TakeShotFile(driver);
    uint32_t current = flags.load(std::memory_order_relaxed);
    if (!(current & gsrFLAG_SCREENSHOT))
        return false;
    if (!(current & gsrFLAG_KEEP_SHOOTING))
        flags.fetch_and(~gsrFLAG_SCREENSHOT, std::memory_order_relaxed);

    const vidMODE_INFO* mode = driver.GetCurrentModeInfo();
    if (!mode || mode->width <= 0 || mode->height <= 0)
        return false;
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, mode->width, mode->height);
    if (!picture)
        return false;
    bool saved = false;
    if (driver.CaptureBackBuffer(picture)) {
        const gsrSHOT_TIME time = m_shotClock ? m_shotClock() : SystemTime();
        char folder[1024];
        ShotFolder(shotFolder, folder, sizeof folder);
        if (!osFileExists(folder))
            osCreateDirectoryPath(folder);
        const dsSTRING base = FormatShotName(dsSTRING(folder), time);
        char path[1200];
        snprintf(path, sizeof path, "%s", base.CStr());
        const int stem = int(strlen(path)) - 4;   // without ".bmp"
        for (int n = 2; osFileExists(path) && n <= kMaxShotsPerName; ++n)
            snprintf(path, sizeof path, "%.*s (%d).bmp", stem, base.CStr(), n);
        if (!osFileExists(path) && pctSaveBmp(path, picture)) {
            shotCount.fetch_add(1, std::memory_order_relaxed);
            saved = true;
            osDebugPrint(dsStrFormat("video: screenshot saved to %s\n", path).CStr());
        }
    }
    pctPICTURE::Delete(picture);
    return saved;
}
