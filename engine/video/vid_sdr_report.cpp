/*
 * Names a failed shader variant once on stderr and in the debug output. The report function builds
 * a key from pass, kind and mask, and a locked set that lives as long as the program decides
 * whether the key is new. Only then is the define list put together from the pass's table and the
 * line printed.
 */
#include "engine/video/vid_sdr_report.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "engine/os/dbg_debug.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_sdrc.h"

namespace {

// A variant's identity: pass, kind and the six mask words.
using REPORT_KEY = std::array<uint32_t, 2 + vid_sdrc::SDR_MASK_WORDS>;

std::mutex gReportLock;
std::set<REPORT_KEY>& Reported()
{
    // Allocated and never freed, so the set stays usable while other static objects are destroyed
    // at exit.
    static std::set<REPORT_KEY>* reported = new std::set<REPORT_KEY>();
    return *reported;
}

}   // namespace

void vidShaderDefineList(int32_t pass, const uint32_t* mask, char* out, int32_t size)
{
    if (!out || size <= 0)
        return;
    out[0] = 0;
    const vidPASS* owner = vidGetPass(pass);
    int32_t length = 0;
    for (int32_t j = 0; owner && mask && j < vidPASS_MAX_DEFINES; ++j) {
        const char* name = owner->GetDefines().entries[j].name;
        if (!name || !(mask[j / 32] & (1u << (j % 32))))
            continue;
        // A space goes before every name but the first; defines A and C give "A C".
        const int written = std::snprintf(out + length, size_t(size - length), "%s%s", length ? " " : "", name);
        if (written < 0 || written >= size - length)
            break;
        length += written;
    }
    if (length == 0)
        std::snprintf(out, size_t(size), "none");
}

bool vidReportShaderFailure(int32_t pass, int32_t kind, const uint32_t* mask, const char* what)
{
    // Zero-filled, so a null mask and an empty mask count as the same variant.
    REPORT_KEY key = {};
    key[0] = uint32_t(pass);
    key[1] = uint32_t(kind);
    if (mask)
        std::memcpy(key.data() + 2, mask, sizeof(uint32_t) * vid_sdrc::SDR_MASK_WORDS);
    {
        // The lock covers the insertion alone; the text is built and printed after it is released.
        std::lock_guard<std::mutex> hold(gReportLock);
        if (!Reported().insert(key).second)
            return false;
    }
    char defines[2048];
    vidShaderDefineList(pass, mask, defines, int32_t(sizeof defines));
    // One line: a reason of several lines is cut at its first line end.
    const char* text = what ? what : "";
    const int length = int(std::strcspn(text, "\r\n"));
    std::fprintf(stderr, "shader %.*s (defines %s)\n", length, text, defines);
    dbgPrint("shader %.*s (defines %s)\n", length, text, defines);
    return true;
}
