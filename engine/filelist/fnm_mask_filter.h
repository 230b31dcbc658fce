// File-name masks: which names a directory walk or a configuration list
// selects.
//
// A mask is literal text with '*' wildcards, alternatives separated by '|',
// and an exclusion part introduced by '~' (a second '~' returns to the
// inclusion part). "*.txt|*.bak~old*" selects names ending in ".txt" or
// ".bak" except those starting with "old". Set compiles a mask once into
// include and exclude patterns, each a prefix, up to four inner words that
// must occur in order, and a suffix; Accepts then tests names without
// backtracking. Without case sensitivity mask and names compare in lower
// case (single-byte rules). An empty mask accepts every name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One compiled alternative. Texts are offsets into the filter's pool
// (-1: absent), so a filter can be copied freely.
struct fnmMASK_PATTERN {
    int32_t prefix;
    int32_t inner[4];
    int32_t suffix;
    uint16_t prefixLength;
    uint16_t suffixLength;
    uint16_t innerLength[4];
    uint16_t minLength;   // sum of the lengths above
    uint8_t hasInner;     // at least one inner word
    uint8_t exact;        // a single literal: the name must equal the prefix
};

class fnmMASK_FILTER {
public:
    // Drops the previous patterns and compiles mask (null or empty: accept
    // every name).
    void Set(const char* mask, bool caseSensitive);
    // True when the name matches some include pattern and no exclude pattern.
    bool Accepts(const char* name) const;
    // One pattern against a name (already lower-cased when the filter is not
    // case sensitive).
    bool MatchPattern(const char* name, const fnmMASK_PATTERN& pattern) const;

    int GetIncludeCount() const { return static_cast<int>(m_include.size()); }
    int GetExcludeCount() const { return static_cast<int>(m_exclude.size()); }

private:
    void Compile(const std::vector<std::string>& words, fnmMASK_PATTERN& out);
    int32_t AddText(const std::string& text);

    std::string m_pool;   // every pattern text, each NUL-terminated
    std::vector<fnmMASK_PATTERN> m_include;
    std::vector<fnmMASK_PATTERN> m_exclude;
    bool m_caseSensitive = true;
};
