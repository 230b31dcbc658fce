// gsrRENDERER::TakeScreenshot: the back buffer of a rendered frame saved as
// an uncompressed 24-bit BMP named by the local date and time,
// "FOLDER\MM_DD (hh-mm-ss).bmp". An empty folder means the executable's
// folder. A second shot within the same second does not overwrite the
// first: it is saved as "... (hh-mm-ss) (2).bmp", then (3) and so on.
#include <cstdio>
#include <ctime>
#include <string>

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

// The folder shots go to: the configured one, else the executable's (its
// trailing separator dropped, the name adds one).
std::string ShotFolder(const dsSTRING& configured)
{
    std::string folder = configured.CStr();
    if (folder.empty()) {
        char exe[1024];
        if (osGetExecutableFolder(exe, int(sizeof exe)))
            folder = exe;
        else
            folder = ".";
    }
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

}   // namespace

dsSTRING gsrRENDERER::FormatShotName(const dsSTRING& folder, const gsrSHOT_TIME& time)
{
    char name[1200];
    snprintf(name, sizeof name, "%s\\%02i_%02i (%02i-%02i-%02i).bmp", folder.CStr(), int(time.month), int(time.day),
             int(time.hour), int(time.minute), int(time.second));
    return dsSTRING(name);
}

bool gsrRENDERER::TakeScreenshot(vidDRIVER& driver)
{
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
        const std::string folder = ShotFolder(shotFolder);
        if (!osFileExists(folder.c_str()))
            osCreateDirectoryPath(folder.c_str());
        const dsSTRING base = FormatShotName(dsSTRING(folder.c_str()), time);
        std::string path = base.CStr();
        const std::string stem = path.substr(0, path.size() - 4);   // without ".bmp"
        for (int n = 2; osFileExists(path.c_str()) && n <= kMaxShotsPerName; ++n)
            path = stem + " (" + std::to_string(n) + ").bmp";
        if (!osFileExists(path.c_str()) && pctSaveBmp(path.c_str(), picture)) {
            shotCount.fetch_add(1, std::memory_order_relaxed);
            saved = true;
        }
    }
    pctPICTURE::Delete(picture);
    return saved;
}
