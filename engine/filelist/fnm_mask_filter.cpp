/*
 * Compiles wildcard masks into flat patterns and tests names against them. Set splits the text at
 * its separators into lists of words, Compile turns each list into one pattern, and AddText stores
 * the word texts back to back in m_pool, which the patterns address by offset. Accepts lowers the
 * name once if needed, then MatchPattern checks its length, both ends and last the inner words.
 * Mask and names must be lowered alike, so Set and Accepts share ToLower.
 */
#include "engine/filelist/fnm_mask_filter.h"

#include <cctype>
#include <cstring>

static void ToLower(std::string& s)
{
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char for
    // bytes above 0x7f.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Longer words than this cannot be stored in a pattern's 16-bit lengths; a
// mask that long is no file-name mask, and such words are cut.
static const size_t kMaxWord = 0xffff / 8;

int32_t fnmMASK_FILTER::AddText(const std::string& text)
{
    // An offset stays right when the append moves the pool's buffer; a pointer would not.
    int32_t at = static_cast<int32_t>(m_pool.size());
    m_pool.append(text, 0, kMaxWord);
    m_pool.push_back('\0');
    return at;
}

void fnmMASK_FILTER::Compile(const std::vector<std::string>& words, fnmMASK_PATTERN& p)
{
    p.prefix = p.suffix = -1;
    for (int32_t& w : p.inner)
        w = -1;
    p.prefixLength = p.suffixLength = p.minLength = 0;
    for (uint16_t& l : p.innerLength)
        l = 0;
    p.hasInner = p.exact = 0;

    bool anyText = false;
    for (const std::string& w : words)
        if (!w.empty())
            anyText = true;
    // With no words, or only wildcards, a zero-length prefix is enough: comparing no bytes
    // succeeds for every name.
    if (!anyText) {
        p.prefix = AddText("");   // matches every name
        return;
    }
    auto len = [](const std::string& w) { return static_cast<uint16_t>(w.size() < kMaxWord ? w.size() : kMaxWord); };
    // "ab*c*de" arrives as ab, "", c, "", de, so the first and last words anchor the ends. For
    // "*c*" both are empty and stay at -1.
    size_t n = words.size();
    if (!words[0].empty()) {
        p.prefix = AddText(words[0]);
        p.prefixLength = len(words[0]);
        if (n == 1) {
            p.exact = 1;
            p.minLength = p.prefixLength;
            return;
        }
    }
    if (n >= 2 && !words[n - 1].empty()) {
        p.suffix = AddText(words[n - 1]);
        p.suffixLength = len(words[n - 1]);
    }
    int taken = 0;
    for (size_t i = 1; i + 1 < n && taken < 4; ++i) {
        if (words[i].empty())
            continue;
        p.inner[taken] = AddText(words[i]);
        p.innerLength[taken] = len(words[i]);
        ++taken;
    }
    p.hasInner = taken > 0 ? 1 : 0;
    // Six words of at most 8191 characters add up to 49146, which fits the 16-bit minLength.
    int total = p.prefixLength + p.suffixLength;
    for (int i = 0; i < taken; ++i)
        total += p.innerLength[i];
    p.minLength = static_cast<uint16_t>(total);
}

void fnmMASK_FILTER::Set(const char* mask, bool caseSensitive)
{
    m_pool.clear();
    m_include.clear();
    m_exclude.clear();
    if (!mask || !*mask)
        return;
    m_caseSensitive = caseSensitive;
    std::string text = mask;
    if (!caseSensitive)
        ToLower(text);

    // Alternatives as lists of words; an empty word stands for a '*'.
    using ALT = std::vector<std::string>;
    std::vector<ALT> include(1), exclude;
    std::vector<ALT>* current = &include;
    size_t start = 0;
    // The index runs one past the end, where c is 0, so the last word is stored like the others.
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : '\0';
        if (c != '\0' && c != '*' && c != '|' && c != '~')
            continue;
        if (i > start)
            current->back().push_back(text.substr(start, i - start));
        start = i + 1;
        if (c == '*') {
            current->back().push_back(std::string());
        } else if (c == '|') {
            current->emplace_back();
        } else if (c == '~') {
            // Each '~' opens a new alternative on the other side: "*.txt~old*~a" gives two
            // includes and one exclude.
            current = current == &include ? &exclude : &include;
            current->emplace_back();
        }
    }
    // A mask that begins with '~' leaves one empty include alternative,
    // which compiles to the match-everything pattern.
    m_include.resize(include.size());
    for (size_t i = 0; i < include.size(); ++i)
        Compile(include[i], m_include[i]);
    m_exclude.resize(exclude.size());
    for (size_t i = 0; i < exclude.size(); ++i)
        Compile(exclude[i], m_exclude[i]);
    m_pool.shrink_to_fit();
    m_include.shrink_to_fit();
    m_exclude.shrink_to_fit();
}

bool fnmMASK_FILTER::MatchPattern(const char* name, const fnmMASK_PATTERN& p) const
{
    const char* pool = m_pool.c_str();
    if (p.exact)
        return std::strcmp(name, pool + p.prefix) == 0;
    size_t n = std::strlen(name);
    // Keeps the comparisons below inside the name and the two ends from overlapping: "ab*ba" needs
    // four characters, so "aba" fails.
    if (n < p.minLength)
        return false;
    if (p.prefix >= 0 && std::memcmp(name, pool + p.prefix, p.prefixLength) != 0)
        return false;
    if (p.suffix >= 0 && std::memcmp(name + n - p.suffixLength, pool + p.suffix, p.suffixLength) != 0)
        return false;
    if (!p.hasInner)
        return p.prefix >= 0 || p.suffix >= 0;
    size_t pos = p.prefixLength;
    size_t end = n - p.suffixLength;
    for (int i = 0; i < 4 && p.inner[i] >= 0; ++i) {
        // The leftmost occurrence leaves the most room for the words after it, so no other one
        // needs trying.
        const char* found = std::strstr(name + pos, pool + p.inner[i]);
        if (!found)
            return false;
        size_t wordEnd = static_cast<size_t>(found - name) + p.innerLength[i];
        // An inner word may not reach into the suffix: for "a*b*bc" and "axbc" end is 2, but the b
        // found ends at 3.
        if (wordEnd > end)
            return false;
        pos = wordEnd;
    }
    return true;
}

bool fnmMASK_FILTER::Accepts(const char* name) const
{
    if (m_include.empty() && m_exclude.empty())
        return true;
    // Declared out here because name points into it until the last pattern is tested.
    std::string lowered;
    if (!name)
        name = "";
    if (!m_caseSensitive) {
        lowered = name;
        ToLower(lowered);
        name = lowered.c_str();
    }
    bool included = false;
    for (const fnmMASK_PATTERN& p : m_include)
        if (MatchPattern(name, p)) {
            included = true;
            break;
        }
    if (!included)
        return false;
    for (const fnmMASK_PATTERN& p : m_exclude)
        if (MatchPattern(name, p))
            return false;
    return true;
}
