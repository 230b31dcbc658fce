/*
 * Keeps three counters for one level and moves them between memory and a small text file in the
 * user's cache folder. The bound level name decides the file: GetFilePath turns it into a data
 * path, GetCachePath makes a cache file name from that, and Load and Save both ask GetCachePath,
 * so they agree. Bind the name first; without one both return false. CountBuild changes memory
 * alone, and nothing reaches the disk until Save.
 */
#include "engine/physkit/cdt_stat.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_sysinfo.h"

namespace {

constexpr char kStatSubfolder[] = "collision_stats/";
constexpr int32_t kStatCountMax = 0x7fffffff;

std::string_view StatTrim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A decimal count 0 .. 2^31-1 and nothing else.
bool StatParseCount(std::string_view text, int32_t& out)
{
    // Ten characters are enough for 2147483647 and keep the sum below far from the int64 limit.
    // Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10)
        return false;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > kStatCountMax)
        return false;
    out = int32_t(value);
    return true;
}

// Adds without overflow, stopping at the maximum. The test subtracts b first, so b has to be zero
// or more. 2147483647 plus 1 stays 2147483647.
int32_t StatAdd(int32_t a, int32_t b) { return a > kStatCountMax - b ? kStatCountMax : a + b; }

}   // namespace

dsSTRING cdtSTAT::GetFilePath() const
{
    if (!m_levelName || !*m_levelName)
        return dsSTRING();
    std::string path(m_levelName);
    const size_t slash = path.find_last_of("/\\");
    // A dot starts an extension only when it comes after the last slash: "levels.v2/demo" keeps
    // its folder and becomes "levels.v2/demo.cdt".
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    path += ".cdt";
    return dsSTRING(path.c_str());
}

std::string cdtSTAT::GetCachePath() const
{
    const dsSTRING file = GetFilePath();
    if (file.IsEmpty())
        return {};
    char folder[osMAX_PATH];
    if (!osGetCacheFolder(folder, sizeof folder))
        return {};
    const std::string whole(file.CStr());
    const size_t slash = whole.find_last_of("/\\");
    std::string base = whole.substr(slash == std::string::npos ? 0 : slash + 1);
    base.erase(base.size() - 4);   // ".cdt"
    if (base.size() > 64)
        base.resize(64);
    for (char& c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            c = '_';
    // The checksum covers the uncut path, which separates "a/demo" from "b/demo" though both have
    // the base name "demo".
    const uLong key = crc32(0L, reinterpret_cast<const Bytef*>(whole.data()), uInt(whole.size()));
    char name[96];
    std::snprintf(name, sizeof name, "%s-%08lx.cdt", base.c_str(), static_cast<unsigned long>(key));
    return std::string(folder) + kStatSubfolder + name;
}

bool cdtParseStat(const char* text, size_t size, cdtSTAT_COUNTS& out, const char* origin)
{
    out = cdtSTAT_COUNTS();
    if (size > size_t(cdtSTAT_MAX_FILE)) {
        osErrorOutput("collision statistics: %.200s is over %d bytes; not read\n", origin, int(cdtSTAT_MAX_FILE));
        return false;
    }
    bool whole = true;
    std::string_view rest(text ? text : "", text ? size : 0);
    int line = 0;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view raw = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++line;
        const std::string_view trimmed = StatTrim(raw);
        if (trimmed.empty())
            continue;
        const size_t equals = trimmed.find('=');
        int32_t value = 0;
        const std::string_view key = StatTrim(trimmed.substr(0, equals));
        int32_t* field = key == "builds"        ? &out.builds
                         : key == "cacheBuilds" ? &out.cacheBuilds
                         : key == "objects"     ? &out.objects
                                                : nullptr;
        // The tests run in this order so that the value is parsed only once the equals sign and
        // the key are there. A key met twice keeps its last value; a key not met stays zero.
        if (equals == std::string_view::npos || !field ||
            !StatParseCount(StatTrim(trimmed.substr(equals + 1)), value)) {
            osErrorOutput("collision statistics: %.200s line %d is dropped\n", origin, line);
            whole = false;
            continue;
        }
        *field = value;
    }
    return whole;
}

std::string cdtFormatStat(const cdtSTAT_COUNTS& counts)
{
    char text[128];
    // Three lines with ten-digit counts take 66 characters, well inside the buffer. The keys have
    // to match those cdtParseStat looks for.
    std::snprintf(text, sizeof text, "builds = %d\ncacheBuilds = %d\nobjects = %d\n", int(counts.builds),
                  int(counts.cacheBuilds), int(counts.objects));
    return text;
}

bool cdtSTAT::Load()
{
    // Cleared before the first return, so a level without a file does not inherit the counts of
    // the level before it.
    m_counts = cdtSTAT_COUNTS();
    const std::string path = GetCachePath();
    if (path.empty())
        return false;
    const uint32_t attributes = osGetFileAttributes(path.c_str());
    if (attributes == osATTR_INVALID || (attributes & osATTR_DIRECTORY) != 0)
        return false;
    const int32_t length = osGetFileSizeByName(path.c_str());
    if (length < 0 || length > cdtSTAT_MAX_FILE) {
        osErrorOutput("collision statistics: %.200s is over %d bytes; not read\n", path.c_str(), int(cdtSTAT_MAX_FILE));
        return false;
    }
    int32_t size = 0;
    char* data = osReadWholeFileBytes(path.c_str(), &size, nullptr);
    if (!data)
        return false;
    cdtSTAT_COUNTS counts;
    // Dropped lines do not make Load fail: the lines that parsed still count and the result is
    // true.
    cdtParseStat(data, size_t(size), counts, path.c_str());
    dsFree(data);
    m_counts = counts;
    return true;
}

bool cdtSTAT::Save() const
{
    const std::string path = GetCachePath();
    if (path.empty())
        return false;
    const std::string text = cdtFormatStat(m_counts);
    osREPLACEMENT replacement = osBeginReplace(path.c_str(), osFILE_CREATE_FOLDERS);
    if (!replacement)
        return false;
    if (osWriteFile(osGetReplaceFile(replacement), text.data(), int32_t(text.size())) != int32_t(text.size())) {
        osAbandonReplace(replacement);
        return false;
    }
    return osCommitReplace(replacement);
}

void cdtSTAT::CountBuild(int32_t objects, bool fromCache)
{
    m_counts.builds = StatAdd(m_counts.builds, 1);
    if (fromCache)
        m_counts.cacheBuilds = StatAdd(m_counts.cacheBuilds, 1);
    // The builds add up, but this is the size of the latest build alone, with a negative size
    // taken as zero.
    m_counts.objects = objects < 0 ? 0 : objects;
}

cdtSTAT& cdtGetStat()
{
    static cdtSTAT stat;
    return stat;
}
