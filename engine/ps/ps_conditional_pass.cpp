// Conditional pass of parameter-script text: #ifdef groups against defined symbols.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// Branch states of one conditional group.
enum : uint8_t {
    COND_NONE = 0,        // outside any group (the bottom entry)
    COND_ACTIVE = 1,      // the taken branch is being copied
    COND_ELSE = 2,        // "#else" after no branch was taken: copied
    COND_WAITING = 3,     // no branch taken yet: skipped
    COND_DONE = 4,        // a branch was taken: the rest of the group is skipped
    COND_DONE_ELSE = 5,   // "#else" after a taken branch: skipped to "#endif"
};

bool IsDefined(const char* name, int length, const char* const* symbols, int count)
{
    for (int i = 0; i < count && symbols != nullptr; ++i) {
        const char* s = symbols[i];
        if (s != nullptr && static_cast<int>(std::strlen(s)) == length && std::memcmp(s, name, length) == 0)
            return true;
    }
    return false;
}

// Characters that end a directive word or its argument.
bool IsDirectiveEnd(char c) { return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first zero byte or "#" at or after `s`, or `end`; thirty-two bytes a
// step where they are there to read.
const char* FirstNulOrHash(const char* s, const char* end)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i hash = _mm_set1_epi8('#');
    while (end - s >= 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const unsigned low =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(a, hash))));
        const unsigned high =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, zero), _mm_cmpeq_epi8(b, hash))));
        const uint32_t found = low | (high << 16);
        if (found != 0)
            return s + __builtin_ctz(found);
        s += 32;
    }
#endif
    while (s < end && *s != 0 && *s != '#')
        ++s;
    return s;
}

}   // namespace

bool psIsDirectiveAt(const char* s, const char* end)
{
    static const char* const closers[] = {"#else", "#elifdef", "#elifndef", "#endif"};
    if (end - s > 4 && s[1] == 'i' && s[2] == 'f')
        return true;
    for (const char* word : closers) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(end - s) >= n && std::memcmp(s, word, n) == 0 &&
            (static_cast<size_t>(end - s) == n || IsDirectiveEnd(s[n])))
            return true;
    }
    return false;
}

const char* psFirstNulOrDirective(const char* start, const char* end)
{
    if (start == nullptr || end <= start)
        return end;
    for (const char* s = FirstNulOrHash(start, end); s < end; s = FirstNulOrHash(s + 1, end))
        if (*s == 0 || psIsDirectiveAt(s, end))
            return s;
    return end;
}

bool psNeedsConditionalPass(const char* start, const char* end)
{
    // The first directive decides: it counts when no zero byte stands
    // before it (so a text without any is read once, not twice).
    const char* at = psFirstNulOrDirective(start, end);
    return at != end && *at == '#';
}

bool psRunConditionalPass(const char* start, const char* end, const char* const* symbols, int count, dsSTRING& out,
                          dsSTRING& error, const char** errorAt)
{
    out.Clear();
    error.Clear();
    if (start == nullptr || end < start)
        return true;
    dsVECTOR<uint8_t> stack;
    stack.Push(COND_NONE);
    int inactive = 0;
    const char* p = start;
    while (p < end && *p != 0) {
        if (*p != '#') {
            const char* run = p;
            while (p < end && *p != 0 && *p != '#')
                ++p;
            if (inactive == 0)
                out += dsSTRING(run, static_cast<int>(p - run));
            continue;
        }
        const char* word = p;
        while (p < end && !IsDirectiveEnd(*p))
            ++p;
        int wordLength = static_cast<int>(p - word);
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        const char* arg = p;
        while (p < end && !IsDirectiveEnd(*p))
            ++p;
        int argLength = static_cast<int>(p - arg);
        while (p < end && *p != 0 && *p != '\n' && *p != '\r')
            ++p;
        if (p > start && p < end && ((p[-1] == '\r' && *p == '\n') || (p[-1] == '\n' && *p == '\r')))
            ++p;

        auto is = [&](const char* name) {
            return wordLength == static_cast<int>(std::strlen(name)) && std::memcmp(word, name, wordLength) == 0;
        };
        uint8_t& top = stack.Last();
        if (is("#ifdef") || is("#ifndef")) {
            bool take = IsDefined(arg, argLength, symbols, count) == is("#ifdef");
            stack.Push(take ? COND_ACTIVE : COND_WAITING);
            if (!take)
                ++inactive;
        } else if (is("#else")) {
            // After a taken branch every later alternative is skipped; a
            // second "#else" in one group is still a fault.
            if (top == COND_ACTIVE) {
                top = COND_DONE_ELSE;
                ++inactive;
            } else if (top == COND_DONE) {
                top = COND_DONE_ELSE;
            } else if (top == COND_WAITING) {
                top = COND_ELSE;
                --inactive;
            } else {
                error = "Unexpected #else";
                if (errorAt != nullptr)
                    *errorAt = word;
                return false;
            }
        } else if (is("#elifdef") || is("#elifndef")) {
            if (top == COND_ACTIVE) {
                top = COND_DONE;
                ++inactive;
            } else if (top == COND_DONE) {
                // Still skipping: a branch of this group was taken.
            } else if (top == COND_WAITING) {
                --inactive;
                bool take = IsDefined(arg, argLength, symbols, count) == is("#elifdef");
                top = take ? COND_ACTIVE : COND_WAITING;
                if (!take)
                    ++inactive;
            } else {
                error = "Unexpected #else";
                if (errorAt != nullptr)
                    *errorAt = word;
                return false;
            }
        } else if (is("#endif")) {
            if (top == COND_NONE) {
                error = "Unexpected #endif";
                if (errorAt != nullptr)
                    *errorAt = word;
                return false;
            }
            if (top == COND_WAITING || top == COND_DONE || top == COND_DONE_ELSE)
                --inactive;
            stack.Pop();
        } else if (inactive == 0) {
            // Another directive in active text stays for the parser: its
            // word and, except for "#ssl" (whose script follows on the next
            // lines), its first argument; the rest of its line is dropped.
            // In an inactive branch it is dropped like any other text.
            out += dsSTRING(word, wordLength);
            if (!is("#ssl") && argLength > 0) {
                out += ' ';
                out += dsSTRING(arg, argLength);
            }
        }
    }
    return true;
}
