/*
 * Keeps a load request's strings within their buffers and its entity filter under one owner. Both
 * string setters go through CopyCut, and a move hands the filter over through SetEntityFilter,
 * which deletes the one held before.
 */
#include "engine/levelsys/gs_level_request.h"

#include <cstring>
#include <utility>

namespace {
// Copies at most max characters and terminates; true when src fitted.
bool CopyCut(char* dst, int max, const char* src)
{
    if (!src)
        src = "";
    // Looks one character past max to detect a cut: with max 63, a 70-character name gives length
    // 64, kept 63 and false. dst needs max + 1 bytes.
    const size_t length = strnlen(src, static_cast<size_t>(max) + 1);
    const size_t kept = length > static_cast<size_t>(max) ? static_cast<size_t>(max) : length;
    std::memcpy(dst, src, kept);
    dst[kept] = '\0';
    return kept == length;
}
}   // namespace

gsLEVEL_REQUEST::gsLEVEL_REQUEST(gsLEVEL_REQUEST&& other) noexcept { *this = std::move(other); }

gsLEVEL_REQUEST& gsLEVEL_REQUEST::operator=(gsLEVEL_REQUEST&& other) noexcept
{
    if (this == &other)
        return *this;
    std::memcpy(m_levelPath, other.m_levelPath, sizeof m_levelPath);
    std::memcpy(m_anchorName, other.m_anchorName, sizeof m_anchorName);
    filterActive = other.filterActive;
    notifyAfterStart = other.notifyAfterStart;
    SetEntityFilter(other.m_entityFilter);
    // Without this both requests would delete the same filter.
    other.m_entityFilter = nullptr;
    return *this;
}

gsLEVEL_REQUEST::~gsLEVEL_REQUEST() { delete m_entityFilter; }

bool gsLEVEL_REQUEST::SetLevelPath(const char* path) { return CopyCut(m_levelPath, gsLEVEL_REQUEST_PATH_MAX, path); }

bool gsLEVEL_REQUEST::SetAnchorName(const char* name)
{
    return CopyCut(m_anchorName, gsLEVEL_REQUEST_ANCHOR_MAX, name);
}

void gsLEVEL_REQUEST::SetEntityFilter(gsENTITY_FILTER* filter)
{
    // Setting the held filter again must not delete it.
    if (filter == m_entityFilter)
        return;
    delete m_entityFilter;
    m_entityFilter = filter;
}
