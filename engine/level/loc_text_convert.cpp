// The string table's text conversions: wide text to ASCII with a
// replacement, UTF-8 to wide and back, each into a buffer of the calling
// thread.
#include "engine/level/loc_localization.h"

namespace {

// Counts the terminator, so a conversion yields at most 4095 units or bytes; a longer result is
// refused with null, not cut.
constexpr int kBufferLength = 4096;

// Each call overwrites its buffer, so a returned pointer keeps its text only until the same
// function runs again on that thread.
thread_local char16_t gWideBuffer[kBufferLength];
thread_local char gNarrowBuffer[kBufferLength];

}   // namespace

// False means a character was replaced or the text was cut; the buffer is still terminated unless
// it is null or has no room. Null text gives an empty string and true. A surrogate pair becomes
// two replacements, one for each unit.
bool locSTRING_TABLE::WideToNarrow(const char16_t* wide, char* buffer, int bufferLength, char replacement)
{
    if (!buffer || bufferLength < 1)
        return false;
    bool exact = true;
    int n = 0;
    if (wide) {
        for (; wide[n] && n < bufferLength - 1; ++n) {
            const char16_t c = wide[n];
            if (c < 128) {
                buffer[n] = static_cast<char>(c);
            } else {
                buffer[n] = replacement;
                exact = false;
            }
        }
        // Text left over means the buffer filled up: with bufferLength 4, "abcd" gives "abc" and
        // false, while "abc" gives true.
        if (wide[n])
            exact = false;
    }
    buffer[n] = 0;
    return exact;
}

const char16_t* locSTRING_TABLE::ToWide(const char* narrow)
{
    if (!narrow)
        return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(narrow);
    int n = 0;
    while (*p) {
        uint32_t code = 0;
        int more = 0;
        if (*p < 0x80) {
            code = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            code = *p & 0x1Fu;
            more = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            code = *p & 0x0Fu;
            more = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            code = *p & 0x07u;
            more = 3;
        } else {
            return nullptr;
        }
        ++p;
        // The terminator is no continuation byte, so a sequence cut short returns here before p
        // can pass the end.
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return nullptr;
            code = (code << 6) | (*p & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are refused.
        static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0 with one continuation byte, below the least value 0x80, so
        // they are refused.
        if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return nullptr;
        const int units = code >= 0x10000 ? 2 : 1;
        if (n + units > kBufferLength - 1)
            return nullptr;
        if (units == 2) {
            // For U+1F600 this leaves 0xF600, giving the units D83D and DE00.
            code -= 0x10000;
            gWideBuffer[n++] = static_cast<char16_t>(0xD800 + (code >> 10));
            gWideBuffer[n++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            gWideBuffer[n++] = static_cast<char16_t>(code);
        }
    }
    gWideBuffer[n] = 0;
    return gWideBuffer;
}

const char* locSTRING_TABLE::ToNarrow(const char16_t* wide)
{
    if (!wide)
        return nullptr;
    int n = 0;
    for (const char16_t* p = wide; *p; ++p) {
        uint32_t code = *p;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // At the last unit p[1] is the terminator, which fails this test, so a lone high
            // surrogate gives null.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF)
                return nullptr;
            code = 0x10000 + ((code - 0xD800) << 10) + (p[1] - 0xDC00u);
            ++p;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return nullptr;
        }
        const int bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (n + bytes > kBufferLength - 1)
            return nullptr;
        if (bytes == 1) {
            gNarrowBuffer[n++] = static_cast<char>(code);
            continue;
        }
        static constexpr unsigned char kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        // U+20AC takes three bytes: lead E0 | 2 = E2, then 82 and AC from the lower two groups of
        // six bits.
        gNarrowBuffer[n++] = static_cast<char>(kLead[bytes] | (code >> (6 * (bytes - 1))));
        for (int i = bytes - 2; i >= 0; --i)
            gNarrowBuffer[n++] = static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
    }
    gNarrowBuffer[n] = 0;
    return gNarrowBuffer;
}
