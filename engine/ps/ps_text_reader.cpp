// Parameter-script text reader: lexer, grammar, commands and parent links.
#include "engine/ps/ps_text_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/ds/ds_arena.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section_body.h"

// --- escaping ------------------------------------------------------------------------------

dsSTRING psEscapeText(const char* text, int length)
{
    dsSTRING out;
    if (text == nullptr)
        return out;
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    for (int i = 0; i < length && text[i] != 0; ++i) {
        char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

namespace {

// Decodes the escapes of text[0, n) into `out` when it is not null; returns
// the decoded length either way, so a caller can size the result first.
int UnescapeInto(const char* text, int n, char* out)
{
    int length = 0;
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < n) {
            const char next = text[++i];
            switch (next) {
            case '\\': c = '\\'; break;
            case '"': c = '"'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default:
                // Not an escape: the backslash stays before the character.
                if (out)
                    out[length] = '\\';
                ++length;
                c = next;
                break;
            }
        }
        if (out)
            out[length] = c;
        ++length;
    }
    return length;
}

}   // namespace

dsSTRING psUnescapeText(const char* text, int length)
{
    if (text == nullptr)
        return dsSTRING();
    // The text ends at `length` characters or at a zero byte.
    const int n =
        length < 0 ? static_cast<int>(std::strlen(text)) : static_cast<int>(strnlen(text, static_cast<size_t>(length)));
    if (n == 0)
        return dsSTRING();
    // While a reader builds a tree, its strings come from its arena.
    dsARENA* arena = dsARENA::Current();
    dsSTRING out;
    // Most texts hold no backslash: one copy, one allocation.
    if (std::memchr(text, '\\', static_cast<size_t>(n)) == nullptr) {
        std::memcpy(out.AllocBuffer(n, arena), text, static_cast<size_t>(n));
        return out;
    }
    const int decoded = UnescapeInto(text, n, nullptr);
    UnescapeInto(text, n, out.AllocBuffer(decoded, arena));
    return out;
}

int psLineOf(const char* start, const char* at, const char** lineStart)
{
    int line = 1;
    const char* begin = start;
    for (const char* s = start; s < at;) {
#if defined(__SSE2__)
        // Runs of 16 bytes without a line break are passed at once.
        while (at - s >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')))));
            if (found != 0) {
                s += __builtin_ctz(found);
                break;
            }
            s += 16;
        }
        if (s == at)
            break;
#endif
        const char c = *s++;
        if (c != '\n' && c != '\r')
            continue;
        if (s < at && (*s == '\n' || *s == '\r') && *s != c)
            ++s;
        ++line;
        begin = s;
    }
    if (lineStart != nullptr)
        *lineStart = begin;
    return line;
}

// --- tokens ----------------------------------------------------------------------------------

// The reader's hot helpers are forced into the loops that read statements
// and values when the build optimises: left to itself the compiler keeps some
// of them out of line as the reader grows, and the calls cost several percent
// of a parse. An unoptimised build calls them instead; forced into the loops
// there, each use would keep locals of its own in the loop's stack frame,
// which then grows to tens of kilobytes (with AddressSanitizer's guard zones)
// and text nested to the depth bound would exhaust the native stack.
#if defined(__OPTIMIZE__)
#define PS_READER_INLINE [[gnu::always_inline]]
#else
#define PS_READER_INLINE
#endif

namespace {

enum TOKEN_KIND : uint8_t {
    TK_NONE,
    TK_END,
    TK_NEWLINE,
    TK_BLANK,
    TK_PUNCT,   // one of [ ] { } , ; = #  (the character in `punct`)
    TK_INT,
    TK_REAL,
    TK_STRING,
    TK_FLAG,
};

// Read flags of a token request.
enum {
    RF_SKIP_BLANKS = 1,
    RF_SKIP_NEWLINES = 2,
    RF_WORDS_AS_STRINGS = 4,
};

constexpr int kSkipAll = RF_SKIP_BLANKS | RF_SKIP_NEWLINES;

// The lexer fills the fields a token's kind has (Next sets the position
// fields and kind, punct, escaped, word and dotted of every token), so a
// token is left uninitialised until it is read.
struct TOKEN {
    // The token's text (a quoted string or raw block: between its delimiters).
    const char* start;
    const char* end;
    // The lexer state before the token, for putting it back.
    const char* before;
    const char* beforeLineStart;
    int beforeLine;
    TOKEN_KIND kind;
    char punct;
    // A string token that may hold a backslash (its text needs decoding).
    bool escaped;
    // A word (no quoted string or raw block), and whether it holds a "."
    // that is no escaped character (only set for a word without escapes).
    bool word;
    bool dotted;
    union {
        int32_t intValue;
        float realValue;
    };
    psBOOL flag;

    bool Is(char c) const { return kind == TK_PUNCT && punct == c; }
};

// Character classes of the scanning loops.
enum : uint8_t {
    CC_WORD = 1,          // a-z, A-Z, 0-9 and " _ . | % * (a word goes on past a "#" too, see Next)
    CC_QUOTED_STOP = 2,   // what stops a quoted string's plain run: its quote, a backslash, a control character, "#"
    CC_BLANK = 4,         // space, tab
    CC_BREAK = 8,         // line feed, carriage return
    CC_PUNCT = 16,        // the characters that are tokens of their own
    CC_NUMBER = 32,       // what a number begins with: a digit, a sign, a point
    CC_DIGIT = 64,
    CC_DOT = 128,
};

constexpr struct CHAR_CLASSES {
    uint8_t of[256] = {};
    constexpr CHAR_CLASSES()
    {
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] |= CC_WORD;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] |= CC_WORD;
        for (int c = '0'; c <= '9'; ++c)
            of[c] |= CC_WORD | CC_NUMBER | CC_DIGIT;
        for (unsigned char c : {'"', '_', '.', '|', '%', '*'})
            of[c] |= CC_WORD;
        for (int c = 0; c < 32; ++c)
            of[c] |= CC_QUOTED_STOP;
        of[static_cast<unsigned char>('"')] |= CC_QUOTED_STOP;
        of[static_cast<unsigned char>('\\')] |= CC_QUOTED_STOP;
        of[static_cast<unsigned char>('#')] |= CC_QUOTED_STOP;
        of[static_cast<unsigned char>(' ')] |= CC_BLANK;
        of[static_cast<unsigned char>('\t')] |= CC_BLANK;
        of[static_cast<unsigned char>('\n')] |= CC_BREAK;
        of[static_cast<unsigned char>('\r')] |= CC_BREAK;
        for (unsigned char c : {'[', ']', '{', '}', ',', ';', '=', '#'})
            of[c] |= CC_PUNCT;
        for (unsigned char c : {'-', '+', '.'})
            of[c] |= CC_NUMBER;
        of[static_cast<unsigned char>('.')] |= CC_DOT;
    }
} kCharClasses;

inline uint8_t ClassOf(char c) { return kCharClasses.of[static_cast<unsigned char>(c)]; }

// The first position at or after `s` that stops the plain run of a quoted
// string (CC_QUOTED_STOP), or `end`; sixteen bytes a step where they are
// there to read.
PS_READER_INLINE inline const char* QuotedRunEnd(const char* s, const char* end)
{
#if defined(__SSE2__)
    while (end - s >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i quote = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
        const __m128i backslash = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
        const __m128i hash = _mm_cmpeq_epi8(x, _mm_set1_epi8('#'));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(31)), x);
        const unsigned stop = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), _mm_or_si128(hash, control))));
        if (stop != 0)
            return s + __builtin_ctz(stop);
        s += 16;
    }
#endif
    while (s < end && !(ClassOf(*s) & CC_QUOTED_STOP))
        ++s;
    return s;
}

#if defined(__SSE2__)
// One bit per byte of `x` (bit i for byte i) that is a letter, a digit or
// "_": OR-ing 0x20 makes "A"-"Z" the lower-case letters and takes no other
// byte into "a"-"z". Each is a word character other than "." (CC_WORD).
inline unsigned PlainWordBytes(__m128i x)
{
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i digit = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(25)), letter);
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const __m128i isUnderscore = _mm_cmpeq_epi8(x, _mm_set1_epi8('_'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(isLetter, isDigit), isUnderscore)));
}
#endif

// The digits of a fraction are added as digit * w, where w starts at 0.1 and
// is multiplied by 0.1 in float after each digit: the products of the first
// places are taken from this table, which the same float operations fill,
// so that a number reads to the same bits without the multiplications in
// its chain of additions.
struct FRACTION_DIGITS {
    static constexpr int kPlaces = 48;
    float of[kPlaces][10];
    float weightAfter;   // w at the first place past the table

    FRACTION_DIGITS()
    {
        float weight = 0.1f;
        for (int k = 0; k < kPlaces; ++k) {
            for (int d = 0; d < 10; ++d)
                of[k][d] = static_cast<float>(d) * weight;
            weight *= 0.1f;
        }
        weightAfter = weight;
    }
};

const FRACTION_DIGITS& FractionDigits()
{
    static const FRACTION_DIGITS digits;
    return digits;
}

template <class T>
T Load(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// True when the n bytes at a and b are equal; reads only those bytes.
PS_READER_INLINE inline bool SameBytes(const char* a, const char* b, int n)
{
    if (n >= 8) {
        if (n > 16)
            return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
        return Load<uint64_t>(a) == Load<uint64_t>(b) && Load<uint64_t>(a + n - 8) == Load<uint64_t>(b + n - 8);
    }
    if (n >= 4)
        return Load<uint32_t>(a) == Load<uint32_t>(b) && Load<uint32_t>(a + n - 4) == Load<uint32_t>(b + n - 4);
    if (n >= 2)
        return Load<uint16_t>(a) == Load<uint16_t>(b) && Load<uint16_t>(a + n - 2) == Load<uint16_t>(b + n - 2);
    return n == 0 || a[0] == b[0];
}

// A quick hash of the n bytes at `text` (n > 0) for the reader's caches of
// names and string values; reads only those bytes.
PS_READER_INLINE inline uint64_t QuickHash(const char* text, int n)
{
    uint64_t word;
    if (n > 16)
        // (Longer texts often share their first or last bytes: the middle
        // ones count too.)
        word = Load<uint64_t>(text) ^ (Load<uint64_t>(text + n - 8) * 0xC2B2AE3D27D4EB4Full) ^
               (Load<uint64_t>(text + n / 2 - 4) * 0x165667B19E3779F9ull);
    else if (n >= 8)
        word = Load<uint64_t>(text) ^ (Load<uint64_t>(text + n - 8) * 0xC2B2AE3D27D4EB4Full);
    else if (n >= 4)
        word = Load<uint32_t>(text) | uint64_t(Load<uint32_t>(text + n - 4)) << 32;
    else
        word = uint64_t(static_cast<unsigned char>(text[0])) | uint64_t(static_cast<unsigned char>(text[n / 2])) << 8 |
               uint64_t(static_cast<unsigned char>(text[n - 1])) << 16;
    return (word ^ uint64_t(n)) * 0x9E3779B97F4A7C15ull;
}

// A stack of values or keys the reader holds while it reads: the keys of
// open blocks (each block's keys lie above those of the block that holds
// it) and the values of open value lists. A list or block that completes
// takes its part off the top in one move (its elements are relocated
// bytewise, as every dsVECTOR moves its own), so a section's key list or an
// array is made once at its exact size.
template <class T>
class SCRATCH_STACK {
public:
    SCRATCH_STACK() = default;
    SCRATCH_STACK(const SCRATCH_STACK&) = delete;
    SCRATCH_STACK& operator=(const SCRATCH_STACK&) = delete;
    ~SCRATCH_STACK()
    {
        Truncate(0);
        dsFree(m_items);
    }

    int32_t Count() const { return m_count; }
    T* At(int32_t i) { return m_items + i; }
    T& operator[](int32_t i) { return m_items[i]; }

    T& Push()
    {
        if (m_count == m_capacity)
            Grow();
        return *::new (m_items + m_count++) T();
    }
    // Room for one more element on top, left unmade: the caller makes it
    // there before anything else looks at the stack.
    void* PushRoom()
    {
        if (m_count == m_capacity)
            Grow();
        return m_items + m_count++;
    }
    // Destroys the elements from `count` on.
    void Truncate(int32_t count)
    {
        while (m_count > count)
            m_items[--m_count].~T();
    }
    // Drops the elements from `count` on without destroying them (they were
    // moved away bytewise).
    void Forget(int32_t count) { m_count = count; }

private:
    void Grow()
    {
        const int64_t grown = m_capacity ? int64_t(m_capacity) * 2 : 256;
        if (grown > INT32_MAX)
            dsHeapOutOfMemory();
        m_items = static_cast<T*>(dsRealloc(m_items, sizeof(T) * static_cast<size_t>(grown)));
        m_capacity = static_cast<int32_t>(grown);
    }

    T* m_items = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// A section body being read. Its keys wait on the key stack until the body
// is complete (or something needs them in the body earlier), unless they go
// straight into the body (`direct`: the root, which may hold keys already).
struct FRAME {
    psSECTION_BODY* body;
    FRAME* outer;
    int32_t first;   // its first key on the key stack
    bool direct;
    // An index over its keys on the stack, once they are many.
    psKEY_RECORD* index;
    int indexBits;
    // Below that, one bit per name (by a hash of its id) for the names its
    // keys have: a name whose bit is clear is not among them, so most new
    // names are told apart without a scan.
    uint64_t nameBits;
    // The first of its keys on the stack that holds a section (INT32_MAX
    // while none does).
    int32_t firstSection = INT32_MAX;
};

// The bit of `name` in FRAME::nameBits.
inline uint64_t NameBit(dsSTRID name)
{
    return uint64_t(1) << ((reinterpret_cast<uintptr_t>(name.GetStr()) * 0x9E3779B97F4A7C15ull) >> 58);
}

}   // namespace

// One parse over a psPARSER's state: the lexer and the grammar. The lexer
// state lives here while the text is read and goes back to the parser at
// the end (Sync).
struct psPARSE_RUN {
    psPARSE_RUN(psPARSER& parser, bool watchText)
        : p(parser), pos(parser.m_pos), end(parser.m_end), lineStart(parser.m_lineStart), line(parser.m_line),
          watch(watchText)
    {
    }

    psPARSER& p;
    const char* pos;
    const char* const end;
    const char* lineStart;
    int line;
    // The first read of a text not checked beforehand: every byte the
    // reader passes is looked at for a zero byte or a directive, and either
    // ends the read as a fault (Stops), for Parse to read the text again the
    // way that reports it. Off for a text already checked, which holds none.
    const bool watch;

    // Scratch stacks shared by the nested reads, so a key or a value list
    // does not allocate one buffer of its own: each read works above the
    // count it found and cuts the stack back to it when done.
    dsVECTOR<char> keyText;
    SCRATCH_STACK<dsDATA> values;
    SCRATCH_STACK<psSECTION_KEY> keys;
    FRAME* current = nullptr;
    // True while every value the read has made lies in its arena alone:
    // numbers, flags, strings whose block the arena gave, arrays built there
    // from such values, and sections (which the tree looks at where they go
    // in any case). The reader vouches so for the values it hands the tree,
    // which then does not look at each again to tell whether it can be
    // freed whole (ps_section::AddKey). It goes false for the rest of the
    // read at the first value of another kind: a macro's value, a string or
    // an array's element list on the heap (too long for a chunk, or no chunk
    // to be had), the "#ssl" text. Once false it stays false, so that what
    // it says at a hand-over holds for every value made before.
    bool vouching = true;

    dsSTRID_TABLE& names = dsSTRID_TABLE::Get();
    const FRACTION_DIGITS& fractions = FractionDigits();
    const dsDATA_TYPE* const intType = &dsGetIntType();
    const dsDATA_TYPE* const floatType = &dsGetFloatType();
    const dsDATA_TYPE* const flagType = &psGetBoolType();
    const dsDATA_TYPE* const arrayType = &psGetArrayType();
    const dsDATA_TYPE* const sectionType = &psGetSectionType();
    const dsDATA_TYPE* const stringType = &dsGetStringType();

    // The plain keys of the root wait here a few statements before they go
    // in: the slots their names and their index records lie in are asked for
    // when each key is read, and looked at when several more have been read,
    // so that in a large root the cache misses of a few keys overlap instead
    // of stalling the reader one after the other. They go in in the order of
    // the text; a name not interned yet is interned only then, and before any
    // other new name is (see InternName), so names are interned in the order
    // of the text too. A key that is taken is reported with the line it was
    // read at; what was read after it is dropped, as if the reader had
    // stopped there.
    struct RING_KEY {
        const char* text;
        int32_t length;
        uint32_t hash;
        dsSTRID id;
        bool lookedUp;
        int line;
        const char* lineStart;
        dsDATA value;
    };
    static constexpr int kRingKeys = 16;
    static constexpr int kRingLookAhead = 8;
    RING_KEY ring[kRingKeys];
    int ringFirst = 0;
    int ringCount = 0;
    int ringLookedUp = 0;   // of the ringCount keys from ringFirst
    psSECTION* ringSection = nullptr;

    // The names interned lately and the string values made lately, by a
    // hash of their text (on the heap: a reader may run on a small stack).
    // A file names the same few keys over and over, and a hit skips the
    // string table; it repeats the same few texts in many values (class and
    // model names, states), and a hit shares the block (strings copy on
    // write), so that a tree holds each such text once. The cache holds
    // references on each block it lists (see CACHED_TEXT).
    //
    // The caches are kept for the next read on the thread (CACHES_LEASE):
    // making and clearing their 120 KB cost more than reading a few
    // kilobytes, and most files read are that small. The names stay listed
    // (an id lives as long as the process, and an entry is compared with
    // the text before it is used, so one from an earlier read is as good as
    // a new one); the string values are let go when the read ends, since
    // they hold blocks of the tree just read, and only the sets filled are
    // visited to do so.
    // A name of at most eight bytes is told by its bytes, kept in the entry
    // (NameHead); a longer one by its text, read through its id.
    // `plain`: the name was read as a plain key (PlainKey), so that the
    // same bytes are one again wherever PlainKey finds them.
    struct NAME_CACHE_ENTRY {
        dsSTRID id;
        uint64_t head = 0;
        int32_t length = -1;
        bool plain = false;
    };
    // A string of a cache with the references the cache keeps on its block
    // beside the string's own (dsSTRING::ReserveUnsealed): a value made from
    // the cache takes one of them over (Share), so that a hit reads and
    // writes only the cache's entry, never the string's block. While the
    // cache lists a block its count stays above what the values hold, so a
    // value dropped during the read never frees it; when the cache lets go
    // it gives back what it kept, and the count is the values' again. The
    // blocks are this read's arena's or the heap's (see ShareInto).
    // `length`: that of the text the entry is found by, -1 when empty.
    static constexpr int32_t kKeptShares = 1 << 20;
    struct CACHED_TEXT {
        dsSTRING text;
        int32_t kept = 0;
        int32_t length = -1;

        void Set(dsSTRING&& fresh, int32_t textLength) noexcept
        {
            Forget();
            text = static_cast<dsSTRING&&>(fresh);
            text.ReserveUnsealed(kKeptShares);
            kept = kKeptShares;
            length = textLength;
        }
        PS_READER_INLINE dsSTRING Share() noexcept
        {
            if (kept == 0) [[unlikely]] {
                text.ReserveUnsealed(kKeptShares);
                kept = kKeptShares;
            }
            --kept;
            return dsSTRING::TakeReserved(text);
        }
        void Forget() noexcept
        {
            text.DropReserved(kept);
            kept = 0;
            text.Release();
            length = -1;
        }
    };
    // A string value by its text, whose first bytes the entry holds: a text
    // of up to kStringHead bytes is told by the entry alone.
    static constexpr int kStringHead = 16;
    struct STRING_CACHE_ENTRY : CACHED_TEXT {
        char head[kStringHead];
    };
    // A string value by its text as written (`length` bytes at `written`,
    // in the text being read, the first of them kept in the entry), for
    // texts that may hold escapes.
    static constexpr int kEscapedHead = 40;
    struct ESCAPED_CACHE_ENTRY : CACHED_TEXT {
        const char* written = nullptr;
        char head[kEscapedHead];
    };
    static_assert(sizeof(STRING_CACHE_ENTRY) == 32 && sizeof(ESCAPED_CACHE_ENTRY) == 64);
    // The string caches are sets of two entries (in one or two cache lines)
    // found by the text's hash, the one met last first: a text found in the
    // second moves to the front, and a text missing from its set goes to
    // the front, dropping the second entry when the set is full.
    static constexpr int kNameCacheBits = 10;
    static constexpr int kStringSetBits = 10;
    static constexpr int kEscapedSetBits = 8;
    static constexpr int kCacheWays = 2;
    template <class ENTRY>
    struct alignas(64) CACHE_SET {
        ENTRY way[kCacheWays];
    };
    struct CACHES {
        NAME_CACHE_ENTRY names[1 << kNameCacheBits];
        CACHE_SET<STRING_CACHE_ENTRY> strings[1 << kStringSetBits];
        CACHE_SET<ESCAPED_CACHE_ENTRY> escaped[1 << kEscapedSetBits];
        // The sets filled since the read began (each once).
        uint16_t filled[1 << kStringSetBits];
        int32_t filledCount = 0;
        uint16_t escapedFilled[1 << kEscapedSetBits];
        int32_t escapedFilledCount = 0;

        void ForgetStrings() noexcept
        {
            for (int i = 0; i < filledCount; ++i)
                for (STRING_CACHE_ENTRY& entry : strings[filled[i]].way)
                    entry.Forget();
            filledCount = 0;
            for (int i = 0; i < escapedFilledCount; ++i)
                for (ESCAPED_CACHE_ENTRY& entry : escaped[escapedFilled[i]].way) {
                    entry.Forget();
                    entry.written = nullptr;
                }
            escapedFilledCount = 0;
        }
    };
    // The caches of this thread's reads while one runs: the thread's kept
    // ones, or caches of its own for a read that starts while another is
    // running on the thread (from a callback of it).
    class CACHES_LEASE {
    public:
        CACHES_LEASE()
        {
            if (t_busy) {
                m_own.reset(new CACHES);
                m_caches = m_own.get();
                return;
            }
            if (!t_kept)
                t_kept.reset(new CACHES);
            t_busy = true;
            m_caches = t_kept.get();
        }
        ~CACHES_LEASE()
        {
            m_caches->ForgetStrings();
            if (!m_own)
                t_busy = false;
        }
        CACHES_LEASE(const CACHES_LEASE&) = delete;
        CACHES_LEASE& operator=(const CACHES_LEASE&) = delete;
        CACHES* operator->() const noexcept { return m_caches; }

    private:
        static inline thread_local std::unique_ptr<CACHES> t_kept;
        static inline thread_local bool t_busy = false;
        std::unique_ptr<CACHES> m_own;
        CACHES* m_caches;
    };
    const CACHES_LEASE caches;

    void Sync()
    {
        p.m_pos = pos;
        p.m_line = line;
        p.m_lineStart = lineStart;
    }

    // The bytes of a name of 1 to 8 bytes in one word (the first in the low
    // byte), zero above them. `readable`: eight bytes can be read at `text`.
    static uint64_t NameHead(const char* text, int length, bool readable)
    {
        if (readable)
            return Load<uint64_t>(text) & (~uint64_t(0) >> (64 - 8 * length));
        uint64_t head = 0;
        for (int i = 0; i < length; ++i)
            head |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
        return head;
    }

    // The name cache's entry for a name of 1 to 8 bytes, by its NameHead.
    NAME_CACHE_ENTRY& ShortNameEntry(uint64_t head, int length) const
    {
        return caches->names[((head ^ uint64_t(length)) * 0x9E3779B97F4A7C15ull) >> (64 - kNameCacheBits)];
    }

    // The id of a key name (the null id for the empty text). False only when
    // keys of the root waiting behind the reader had to go in first (a new
    // name is interned in the order of the text) and one of them faulted.
    // `plainKey`: the name is a key PlainKey read (it lies in the text read).
    PS_READER_INLINE bool InternName(const char* text, int length, dsSTRID& id, bool plainKey = false)
    {
        id = dsSTRID();
        if (length <= 0)
            return true;
        if (length <= 8) {
            const uint64_t head = NameHead(text, length, plainKey && end - text >= 8);
            NAME_CACHE_ENTRY& entry = ShortNameEntry(head, length);
            // A name holds no zero byte (a read stops at one), so its head
            // tells its length too; an entry of a longer name has head 0.
            if (entry.head == head) {
                id = entry.id;
                return true;
            }
            return InternUncached(text, length, head, entry, id, plainKey);
        }
        NAME_CACHE_ENTRY& entry = caches->names[QuickHash(text, length) >> (64 - kNameCacheBits)];
        if (entry.length == length && SameBytes(entry.id.GetStr(), text, length)) {
            id = entry.id;
            return true;
        }
        return InternUncached(text, length, 0, entry, id, false);
    }

    // For InternName: a name not in the reader's cache, looked up in the
    // string table (interned when new) and then cached in `entry` (with
    // `head`, its NameHead when it is short, and whether it is a plain key).
    [[gnu::noinline]] bool InternUncached(const char* text, int length, uint64_t head, NAME_CACHE_ENTRY& entry,
                                          dsSTRID& id, bool plainKey)
    {
        const uint32_t hash = names.Hash(text, static_cast<size_t>(length));
        if (ringCount > 0) {
            id = names.Find(text, static_cast<size_t>(length), hash);
            if (!id.IsValid() && !CommitRing())
                return false;
        }
        if (!id.IsValid())
            id = names.Intern(text, static_cast<size_t>(length), hash);
        entry.id = id;
        entry.head = head;
        entry.length = length;
        entry.plain = plainKey;
        return true;
    }

    // --- lexer -----------------------------------------------------------------------------

    // For a zero byte or "#" at `at` that the reader passes over: true when
    // the read must stop there (see watch).
    bool Stops(const char* at) const { return watch && StopsAt(at, end); }
    // True when the read must stop at the character escaped by the
    // backslash at `at` (one stands after it).
    bool StopsAtEscaped(const char* at) const { return (at[1] == 0 || at[1] == '#') && Stops(at + 1); }
    // The check itself is kept out of the scanning loops: most texts never
    // reach it.
    [[gnu::cold]] static bool StopsAt(const char* at, const char* end) { return *at == 0 || psIsDirectiveAt(at, end); }

    // Moves pos to `to`, counting the line breaks passed.
    void AdvanceTo(const char* to)
    {
        const char* s = pos;
        while (s < to) {
            const char c = *s++;
            if (c != '\n' && c != '\r')
                continue;
            if (s < to && (*s == '\n' || *s == '\r') && *s != c)
                ++s;
            ++line;
            lineStart = s;
        }
        pos = s;
    }

    // The first position at or after `at` that is no space or tab. Most
    // gaps are none or one blank: those are settled without the loop.
    PS_READER_INLINE const char* PastBlanks(const char* at) const
    {
        if (end - at >= 2) {
            if (!(ClassOf(at[0]) & CC_BLANK))
                return at;
            if (!(ClassOf(at[1]) & CC_BLANK))
                return at + 1;
            at += 2;
        }
        while (at < end && (ClassOf(*at) & CC_BLANK))
            ++at;
        return at;
    }

    void PutBack(const TOKEN& t)
    {
        pos = t.before;
        lineStart = t.beforeLineStart;
        line = t.beforeLine;
    }

    // The text from `at` to the end of its line (at most 64 bytes), escaped
    // as in a quoted string: a message about it stays on one line.
    bool FailUnknownToken(const char* at)
    {
        const char* stop = at;
        while (stop < end && *stop != 0 && *stop != '\n' && *stop != '\r' && stop - at < 64)
            ++stop;
        p.m_error = "unknown token \"";
        p.m_error += psEscapeText(at, static_cast<int>(stop - at));
        p.m_error += "\"...";
        return false;
    }

    // A string token that does not read: the position stays at its start, so
    // the reported line is the one where the string begins.
    bool FailString(const char* message)
    {
        p.m_error = message;
        return false;
    }

    // A character below 32 inside a quoted string, other than after a backslash.
    bool FailBadStringChar(unsigned char c)
    {
        char text[64];
        std::snprintf(text, sizeof text, "control character 0x%02X inside a quoted string", c);
        p.m_error = text;
        return false;
    }

    // How many of the eight bytes of `word` (in text order) are digits
    // before the first that is none: from the bytes that are no digit.
    static int DigitCount(uint64_t word)
    {
        const uint64_t high = word & 0xF0F0F0F0F0F0F0F0ull;
        const uint64_t shifted = (word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull;
        const uint64_t other = (high ^ 0x3030303030303030ull) | (shifted ^ 0x3030303030303030ull);
        return other == 0 ? 8 : __builtin_ctzll(other) / 8;
    }

    // A number read where it stands: where it ends, whether it is a real,
    // and its value's bits (an int32 or a float).
    struct NUMBER_READ {
        const char* end;
        uint32_t bits;
        bool real;
    };

    // The value of the `count` (1 to 8) digits at the start of `word` (in
    // text order): by combining pairs, then fours.
    PS_READER_INLINE static uint32_t DigitsValue(uint64_t word, unsigned count)
    {
        uint64_t digitValues = (word - 0x3030303030303030ull) << (64 - 8 * count);
        digitValues = digitValues * 10 + (digitValues >> 8);
        digitValues = (((digitValues & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
                       (((digitValues >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
                      32;
        return static_cast<uint32_t>(digitValues);
    }

    // Adds the fraction's first places to `value` in order, from `word`
    // (the eight bytes after the point; `count` of them digits): a byte past
    // the digits is added as the digit 0, whose product is 0.0f; adding it
    // leaves the value as it is (never -0.0f here), so the sum is the one
    // the place-by-place loop makes, without a branch at each place.
    PS_READER_INLINE float AddFractionPlaces(float value, uint64_t word, unsigned count) const
    {
        static constexpr uint64_t kKept[9] = {0,
                                              0xFFull,
                                              0xFFFFull,
                                              0xFFFFFFull,
                                              0xFFFFFFFFull,
                                              0xFFFFFFFFFFull,
                                              0xFFFFFFFFFFFFull,
                                              0xFFFFFFFFFFFFFFull,
                                              ~uint64_t(0)};
        const uint64_t digitValues = (word - 0x3030303030303030ull) & kKept[count];
        for (int k = 0; k < 4; ++k)
            value += fractions.of[k][(digitValues >> (8 * k)) & 0xFF];
        // Most fractions have four places or fewer, past which the second
        // group would add 0.0f only.
        if (count > 4)
            for (int k = 4; k < 8; ++k)
                value += fractions.of[k][(digitValues >> (8 * k)) & 0xFF];
        return value;
    }

    // Reads a number at `s` into `n`; false when none stands there. The
    // whole part is accumulated in 32 bits (wrapping), the fraction's
    // digits are added in order as digit * w (w from 0.1 down by a factor
    // of 0.1 in float), "%" is a factor of 0.01. Most numbers (at most eight
    // digits a part, no suffix, 18 bytes of text to read) are told apart in
    // one 16-byte step that finds both digit runs; every other goes through
    // ReadNumberSlow, which reads the same value digit by digit.
    PS_READER_INLINE bool ReadNumberAt(const char* s, NUMBER_READ& n) const
    {
#if defined(__SSE2__)
        if (end - s >= 18) [[likely]] {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i fromZero = _mm_sub_epi8(x, _mm_set1_epi8('0'));
            const unsigned digitBits = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero)));
            // The sign is taken without a branch: numbers of either sign
            // mix at random in most data.
            const uint32_t negative = *s == '-';
            const uint32_t sign = negative | static_cast<uint32_t>(*s == '+');
            // (The bits above the sixteen looked at are clear, so each run
            // ends at the window's end at the latest.)
            const unsigned wholeCount = static_cast<unsigned>(__builtin_ctz(~(digitBits >> sign)));
            if (wholeCount <= 8) [[likely]] {
                const char* const whole = s + sign;
                const uint32_t wholeValue = wholeCount == 0 ? 0 : DigitsValue(Load<uint64_t>(whole), wholeCount);
                const char* const after = whole + wholeCount;
                const char c = *after;
                if (c == '.') {
                    const unsigned place0 = sign + wholeCount + 1;
                    const unsigned count = static_cast<unsigned>(__builtin_ctz(~(digitBits >> place0)));
                    // The fraction ends inside the sixteen bytes, so what
                    // follows it is known; its eight bytes lie in the 18.
                    if (count <= 8 && place0 + count < 16) [[likely]] {
                        if (wholeCount == 0 && count == 0)
                            return false;
                        const char* const stop = s + place0 + count;
                        if (*stop != 'f' && *stop != '%') [[likely]] {
                            const float value = AddFractionPlaces(static_cast<float>(static_cast<int32_t>(wholeValue)),
                                                                  Load<uint64_t>(s + place0), count);
                            uint32_t bits;
                            std::memcpy(&bits, &value, sizeof bits);
                            // Negation flips the sign bit, here without a branch.
                            n.bits = bits ^ (negative << 31);
                            n.real = true;
                            n.end = stop;
                            return true;
                        }
                    }
                } else if (c != '%') [[likely]] {
                    if (wholeCount == 0)
                        return false;
                    n.bits = (wholeValue ^ (0u - negative)) + negative;
                    n.real = false;
                    n.end = after;
                    return true;
                }
            }
        }
#endif
        return ReadNumberSlow(s, n);
    }

    // ReadNumberAt for any number: near the text's end, with more than
    // eight digits in a part, or with a suffix ("f" after a fraction, "%").
    [[gnu::noinline]] bool ReadNumberSlow(const char* s, NUMBER_READ& n) const
    {
        uint32_t negative = 0;
        if (s < end) {
            negative = *s == '-';
            s += negative | static_cast<uint32_t>(*s == '+');
        }
        uint32_t whole = 0;
        const char* digitsStart = s;
        bool more = true;
        if (end - s >= 8) {
            // Up to eight digits at once.
            const int count = DigitCount(Load<uint64_t>(s));
            if (count > 0) {
                whole = DigitsValue(Load<uint64_t>(s), static_cast<unsigned>(count));
                s += count;
            }
            more = count == 8;
        }
        while (more && s < end && (ClassOf(*s) & CC_DIGIT)) {
            whole = whole * 10u + static_cast<uint32_t>(*s - '0');
            ++s;
        }
        const bool digits = s != digitsStart;
        bool real = false;
        float value = 0.0f;
        if (s < end && *s == '.') {
            const char* f = s + 1;
            value = static_cast<float>(static_cast<int32_t>(whole));
            int place = 0;
            bool moreFraction = true;
            if (end - f >= 8) {
                // The first eight places at once.
                const int count = DigitCount(Load<uint64_t>(f));
                value = AddFractionPlaces(value, Load<uint64_t>(f), static_cast<unsigned>(count));
                f += count;
                place = count;
                moreFraction = count == 8;
            }
            while (moreFraction && f < end && (ClassOf(*f) & CC_DIGIT) && place < FRACTION_DIGITS::kPlaces) {
                value += fractions.of[place][*f - '0'];
                ++f;
                ++place;
            }
            // (Fewer than eight places read at once end the fraction.)
            if (moreFraction && f < end && (ClassOf(*f) & CC_DIGIT)) {
                // Past the table: the weight is carried on as the table's
                // own filling did.
                float weight = fractions.weightAfter;
                while (f < end && (ClassOf(*f) & CC_DIGIT)) {
                    value += static_cast<float>(*f - '0') * weight;
                    weight *= 0.1f;
                    ++f;
                }
            }
            if (!digits && f == s + 1)
                return false;
            real = true;
            s = f;
            if (s < end && *s == 'f')
                ++s;
        } else if (!digits) {
            return false;
        }
        if (s < end && *s == '%') {
            if (!real)
                value = static_cast<float>(static_cast<int32_t>(whole));
            value *= 0.01f;
            real = true;
            ++s;
        }
        if (real) {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            n.bits = bits ^ (negative << 31);
        } else {
            n.bits = (whole ^ (0u - negative)) + negative;
        }
        n.real = real;
        n.end = s;
        return true;
    }

    // Tries a number at pos; false (nothing consumed) when none stands there.
    PS_READER_INLINE bool TryNumber(TOKEN& t)
    {
        NUMBER_READ n;
        if (!ReadNumberAt(pos, n))
            return false;
        t.kind = n.real ? TK_REAL : TK_INT;
        // An int and a real are both four bytes of the token's value.
        std::memcpy(&t.intValue, &n.bits, sizeof n.bits);
        t.start = pos;
        t.end = n.end;
        pos = n.end;
        return true;
    }

    // The bytes of `text` (2 to 5 of them) in one word, letters folded to
    // lower case: OR-ing 0x20 makes "A"-"Z" the lower-case letters and
    // takes no other byte into "a"-"z", so the word equals a lower-case
    // word's exactly when the text equals it but for the case of letters.
    static uint64_t FoldedShortWord(const char* text, long length)
    {
        uint64_t word;
        if (length >= 4)
            word = Load<uint32_t>(text) | uint64_t(static_cast<unsigned char>(text[length - 1])) << (8 * (length - 1));
        else
            word = Load<uint16_t>(text) | uint64_t(static_cast<unsigned char>(text[length - 1])) << (8 * (length - 1));
        return word | (0x2020202020ull >> (8 * (5 - length)));
    }

    // The word of up to eight lower-case letters as FoldedShortWord makes it.
    static constexpr uint64_t ShortWord(const char* word)
    {
        uint64_t value = 0;
        for (int i = 0; word[i] != 0; ++i)
            value |= uint64_t(static_cast<unsigned char>(word[i])) << (8 * i);
        return value;
    }

    PS_READER_INLINE static void RecogniseFlag(TOKEN& t)
    {
        // The flag words are two to five letters long, in any case.
        const long length = t.end - t.start;
        if (length < 2 || length > 5)
            return;
        const uint64_t word = FoldedShortWord(t.start, length);
        bool value;
        int style;
        switch (word) {
        case ShortWord("true"): value = true, style = PS_BOOL_STYLE_TRUE_FALSE; break;
        case ShortWord("false"): value = false, style = PS_BOOL_STYLE_TRUE_FALSE; break;
        case ShortWord("yes"): value = true, style = PS_BOOL_STYLE_YES_NO; break;
        case ShortWord("no"): value = false, style = PS_BOOL_STYLE_YES_NO; break;
        case ShortWord("on"): value = true, style = PS_BOOL_STYLE_ON_OFF; break;
        case ShortWord("off"): value = false, style = PS_BOOL_STYLE_ON_OFF; break;
        default: return;
        }
        t.kind = TK_FLAG;
        t.flag = psBOOL(value, style);
    }

    // Reads the next token by the read flags. False on a lexical fault, with
    // the error set and the position on the line where the token begins.
    template <int FLAGS>
    bool Next(TOKEN& t)
    {
        // The value fields are read only for the kinds that set them.
        t.kind = TK_NONE;
        t.punct = 0;
        t.escaped = false;
        t.word = false;
        t.dotted = false;
        t.before = pos;
        t.beforeLineStart = lineStart;
        t.beforeLine = line;
        if (pos > end) {
            p.m_error = "unexpected EOF";
            return false;
        }
        // Blanks and line breaks are passed with the position in a local,
        // stored back when the token is found.
        const char* s = pos;
        uint8_t cls;
        for (;;) {
            if (s >= end) {
                pos = s;
                t.start = t.end = s;
                t.kind = TK_END;
                return true;
            }
            const char c = *s;
            cls = ClassOf(c);
            if (cls & CC_BLANK) {
                const char* blank = s;
                while (++s < end && (ClassOf(*s) & CC_BLANK)) {
                }
                if (!(FLAGS & RF_SKIP_BLANKS)) {
                    t.start = blank;
                    pos = s;
                    return Finish(t, TK_BLANK);
                }
                continue;
            }
            if (cls & CC_BREAK) {
                // One line break: LF or CR, optionally followed by the other.
                const char* lineBreak = s++;
                if (s < end && (*s == '\n' || *s == '\r') && *s != c)
                    ++s;
                ++line;
                lineStart = s;
                if (!(FLAGS & RF_SKIP_NEWLINES)) {
                    t.start = lineBreak;
                    pos = s;
                    return Finish(t, TK_NEWLINE);
                }
                continue;
            }
            if (c == '/') {
                const char* at = s;
                pos = at;
                t.start = at;
                const char* n = at + 1;
                if (n < end && *n == '/') {
                    s = n + 1;
                    for (; s < end && *s != '\n' && *s != '\r'; ++s)
                        if ((*s == 0 || *s == '#') && Stops(s))
                            return false;
                    pos = s;
                } else if (n < end && *n == '*') {
                    const char* q = n + 1;
                    for (; q < end && !(*q == '*' && q + 1 < end && q[1] == '/'); ++q)
                        if ((*q == 0 || *q == '#') && Stops(q))
                            return false;
                    AdvanceTo(q >= end ? q : q + 2);
                } else {
                    return FailUnknownToken(at);
                }
                if (!(FLAGS & RF_SKIP_BLANKS))
                    return Finish(t, TK_BLANK);
                s = pos;
                continue;
            }
            break;
        }
        pos = s;
        t.start = s;

        const char* at = s;
        const char c = *at;
        if (cls & CC_PUNCT) {
            if (c == '#' && Stops(at))
                return false;
            t.punct = c;
            pos = at + 1;
            return Finish(t, TK_PUNCT);
        }
        // A number begins with a digit, a sign or a point.
        if ((cls & CC_NUMBER) && TryNumber(t))
            return true;
        if (c == '"')
            return QuotedString(t, at);
        if (c == '<') {
            if (at + 1 >= end || at[1] != '<' || at + 2 >= end || at[2] != '<')
                return FailUnknownToken(at);
            s = at + 3;
            for (; !(s >= end || (*s == '>' && s + 1 < end && s[1] == '>' && s + 2 < end && s[2] == '>')); ++s)
                if ((*s == 0 || *s == '#') && Stops(s))
                    return false;
            if (s >= end)
                return FailString("raw block '<<<' not closed by '>>>' before the end of the text");
            t.kind = TK_STRING;
            t.start = at + 3;
            t.end = s;
            t.escaped = true;
            AdvanceTo(s + 3);
            return true;
        }
        if ((cls & CC_WORD) || c == '\\') {
            uint8_t seen = 0;
            bool escaped = false;
            for (;;) {
                while (s < end && (ClassOf(*s) & CC_WORD))
                    seen |= ClassOf(*s++);
                // A "#" inside a word is a word character; the loops that
                // read words where they stand leave such a word to this one.
                if (s < end && *s == '#') {
                    if (Stops(s))
                        return false;
                    ++s;
                    continue;
                }
                if (s >= end || *s != '\\')
                    break;
                if (s + 1 < end && StopsAtEscaped(s))
                    return false;
                escaped = true;
                s += s + 1 >= end ? 1 : 2;
            }
            t.start = at;
            t.end = s;
            t.escaped = escaped;
            t.word = true;
            t.dotted = (seen & CC_DOT) != 0;
            // Only an escaped character can be a line break in a word.
            if (escaped)
                AdvanceTo(s);
            else
                pos = s;
            t.kind = TK_STRING;
            if (!(FLAGS & RF_WORDS_AS_STRINGS))
                RecogniseFlag(t);
            return true;
        }
        return FailUnknownToken(at);
    }

    PS_READER_INLINE bool QuotedString(TOKEN& t, const char* at)
    {
        const char* s = at + 1;
        bool escaped = false;
        for (;;) {
            s = QuotedRunEnd(s, end);
            if (s >= end)
                return FailString("quoted string not closed before the end of the text");
            const unsigned char ch = static_cast<unsigned char>(*s);
            if (ch == '\\') {
                // The escaped character is taken whatever it is; a zero
                // byte still ends the text.
                if (s + 1 >= end)
                    return FailString("quoted string not closed before the end of the text");
                if (StopsAtEscaped(s))
                    return false;
                escaped = true;
                s += 2;
                continue;
            }
            if (ch == '"')
                break;
            if (!PastHashInString(s))
                return false;
        }
        t.kind = TK_STRING;
        t.start = at + 1;
        t.end = s;
        t.escaped = escaped;
        // Only an escaped character can be a line break here.
        if (escaped)
            AdvanceTo(s + 1);
        else
            pos = s + 1;
        return true;
    }

    // For QuotedString, at a character that stops the plain run of a quoted
    // string and is no quote or backslash: a "#" is passed (true) unless the
    // read stops there; a control character is a fault.
    [[gnu::cold]] bool PastHashInString(const char*& s)
    {
        const unsigned char ch = static_cast<unsigned char>(*s);
        if (ch != '#')
            return FailBadStringChar(ch);
        if (Stops(s))
            return false;
        ++s;
        return true;
    }

    // The first position at or after `at` that is no blank or line break,
    // with the line breaks passed counted into `atLine` and `atLineStart`
    // (as Next counts them). Out of line: most gaps in a value list hold
    // no line break.
    [[gnu::noinline]] const char* PastGap(const char* at, int& atLine, const char*& atLineStart) const
    {
        for (;;) {
            at = PastBlanks(at);
            if (at >= end || !(ClassOf(*at) & CC_BREAK))
                return at;
            const char c = *at++;
            if (at < end && (*at == '\n' || *at == '\r') && *at != c)
                ++at;
            ++atLine;
            atLineStart = at;
        }
    }

    // Next<kSkipAll> for a value position: a number, quoted string, word,
    // "[" or "{" after blanks and line breaks is read where it stands;
    // anything else (a comment, other punctuation, the end) goes through
    // Next, from the position before the gap.
    PS_READER_INLINE bool NextValue(TOKEN& t)
    {
        const char* s = PastBlanks(pos);
        int atLine = line;
        const char* atLineStart = lineStart;
        if (s < end && (ClassOf(*s) & CC_BREAK)) [[unlikely]]
            s = PastGap(s, atLine, atLineStart);
        if (s < end) {
            const char c = *s;
            const uint8_t cls = ClassOf(c);
            const char* const before = pos;
            if ((cls & CC_NUMBER) && !(cls & CC_PUNCT)) {
                pos = s;
                if (TryNumber(t)) {
                    line = atLine;
                    lineStart = atLineStart;
                    return true;
                }
                pos = before;
            } else if (c == '"') {
                t.escaped = false;
                t.word = false;
                // (A string that does not read is reported on its line.)
                pos = s;
                line = atLine;
                lineStart = atLineStart;
                return QuotedString(t, s);
            } else if ((cls & CC_WORD) && !(cls & CC_PUNCT)) {
                const char* w = s;
                while (w < end && (ClassOf(*w) & CC_WORD))
                    ++w;
                // A word holding an escape or a "#" is read by Next.
                if (w >= end || (*w != '\\' && *w != '#')) {
                    t.kind = TK_STRING;
                    t.start = s;
                    t.end = w;
                    t.escaped = false;
                    t.word = true;
                    pos = w;
                    line = atLine;
                    lineStart = atLineStart;
                    RecogniseFlag(t);
                    return true;
                }
            } else if (c == '[' || c == '{') {
                // The token Next would make: its state before is that
                // before the gap.
                t.before = pos;
                t.beforeLineStart = lineStart;
                t.beforeLine = line;
                t.kind = TK_PUNCT;
                t.punct = c;
                t.escaped = false;
                t.word = false;
                t.dotted = false;
                t.start = s;
                t.end = pos = s + 1;
                line = atLine;
                lineStart = atLineStart;
                return true;
            }
        }
        return Next<kSkipAll>(t);
    }

    bool Finish(TOKEN& t, TOKEN_KIND kind)
    {
        t.kind = kind;
        t.end = pos;
        return true;
    }

    // The decoded text of a string token. The text read holds no zero byte
    // (a read stops at one), so only a token with a backslash needs the
    // full decoding.
    static dsSTRING TokenText(const TOKEN& t)
    {
        const int n = static_cast<int>(t.end - t.start);
        if (t.escaped || n == 0)
            return psUnescapeText(t.start, n);
        dsSTRING text;
        std::memcpy(text.AllocBuffer(n, dsARENA::Current()), t.start, static_cast<size_t>(n));
        return text;
    }

    // Room for decoding a string value's escapes.
    dsVECTOR<char> decoded;

    // Makes the empty `slot` the string value of the token's decoded text;
    // one met lately shares its block (see CACHES).
    PS_READER_INLINE void SetString(dsDATA& slot, const TOKEN& t)
    {
        const int n = static_cast<int>(t.end - t.start);
        if (n == 0) {
            slot = dsDATA::FromString(dsSTRING());
            return;
        }
        if (!t.escaped)
            ShareInto(slot, CachedString(t.start, n));
        else
            SetEscapedString(slot, t.start, n);
    }

    // For SetString: a text of n (> 0) bytes at `text` that may hold
    // escapes is looked for as written first: such texts repeat as the
    // others do, and a hit needs no decoding.
    [[gnu::noinline]] void SetEscapedString(dsDATA& slot, const char* text, int n)
    {
        const auto set = static_cast<uint16_t>(QuickHash(text, n) >> (64 - kEscapedSetBits));
        ESCAPED_CACHE_ENTRY* const ways = caches->escaped[set].way;
        for (int i = 0; i < kCacheWays; ++i)
            if (HoldsWritten(ways[i], text, n)) {
                ShareInto(slot, ToFront(ways, i));
                return;
            }
        ShareInto(slot, CacheEscaped(text, n, set));
    }

    // True when an entry of `length` bytes, whose first kHead bytes it
    // holds in `head` and whose whole text lies at `whole`, is that of the
    // n bytes at `text`: a text of up to kHead bytes is told by the entry
    // alone.
    template <int kHead>
    PS_READER_INLINE static bool SameEntryText(int32_t length, const char* head, const char* whole, const char* text,
                                               int n)
    {
        if (length != n)
            return false;
        if (n <= kHead)
            return SameBytes(head, text, n);
        return SameBytes(head, text, kHead) && SameBytes(whole + kHead, text + kHead, n - kHead);
    }

    // True when the escaped-text entry is that of the n bytes written at
    // `text`.
    PS_READER_INLINE static bool HoldsWritten(const ESCAPED_CACHE_ENTRY& entry, const char* text, int n)
    {
        return SameEntryText<kEscapedHead>(entry.length, entry.head, entry.written, text, n);
    }

    // For SetString: the n bytes written at `text`, which may hold escapes,
    // decoded, found in or put into the string cache, and put into the
    // first entry of the escaped texts' `set` (the entries point into the
    // text being read, and are let go when the read ends).
    [[gnu::noinline]] ESCAPED_CACHE_ENTRY& CacheEscaped(const char* text, int n, uint16_t set)
    {
        decoded.Resize(n);
        STRING_CACHE_ENTRY& decodedEntry = CachedString(decoded.Data(), UnescapeInto(text, n, decoded.Data()));
        ESCAPED_CACHE_ENTRY* const ways = caches->escaped[set].way;
        if (ways[0].length < 0)
            caches->escapedFilled[caches->escapedFilledCount++] = set;
        ESCAPED_CACHE_ENTRY& entry = FrontForNew(ways);
        entry.Set(decodedEntry.Share(), n);
        entry.written = text;
        std::memcpy(entry.head, text, static_cast<size_t>(n < kEscapedHead ? n : kEscapedHead));
        return entry;
    }

    // The string cache's entry of the n (> 0) bytes at `text`, made when it
    // is not there.
    PS_READER_INLINE STRING_CACHE_ENTRY& CachedString(const char* text, int n)
    {
        const auto set = static_cast<uint16_t>(QuickHash(text, n) >> (64 - kStringSetBits));
        STRING_CACHE_ENTRY* const ways = caches->strings[set].way;
        if (HoldsText(ways[0], text, n)) [[likely]]
            return ways[0];
        return CachedFurther(text, n, set);
    }

    // For CachedString: the string of a text not in the first entry of its
    // `set`, from a later one (moved to the front) or made.
    [[gnu::noinline]] STRING_CACHE_ENTRY& CachedFurther(const char* text, int n, uint16_t set)
    {
        STRING_CACHE_ENTRY* const ways = caches->strings[set].way;
        for (int i = 1; i < kCacheWays; ++i)
            if (HoldsText(ways[i], text, n))
                return ToFront(ways, i);
        return CacheString(text, n, set);
    }

    // True when the string entry is that of the n bytes at `text`.
    PS_READER_INLINE static bool HoldsText(const STRING_CACHE_ENTRY& entry, const char* text, int n)
    {
        return SameEntryText<kStringHead>(entry.length, entry.head, entry.text.CStr(), text, n);
    }

    // Entry i of a set moves to the front, the ones before it one place on.
    template <class ENTRY>
    static ENTRY& ToFront(ENTRY* ways, int i) noexcept
    {
        for (; i > 0; --i)
            std::swap(ways[i], ways[i - 1]);
        return ways[0];
    }

    // The empty entry at a set's front for a new text: the first empty one
    // moved there, or when none is, the last one let go and moved there.
    template <class ENTRY>
    static ENTRY& FrontForNew(ENTRY* ways) noexcept
    {
        int i = 0;
        while (i < kCacheWays - 1 && ways[i].length >= 0)
            ++i;
        ways[i].Forget();
        return ToFront(ways, i);
    }

    // For CachedString: a string made of the text goes into the first entry
    // of the cache's `set`.
    STRING_CACHE_ENTRY& CacheString(const char* text, int n, uint16_t set)
    {
        STRING_CACHE_ENTRY* const ways = caches->strings[set].way;
        if (ways[0].length < 0)
            caches->filled[caches->filledCount++] = set;
        STRING_CACHE_ENTRY& entry = FrontForNew(ways);
        dsSTRING fresh;
        std::memcpy(fresh.AllocBuffer(n, dsARENA::Current()), text, static_cast<size_t>(n));
        entry.Set(static_cast<dsSTRING&&>(fresh), n);
        std::memcpy(entry.head, text, static_cast<size_t>(n < kStringHead ? n : kStringHead));
        if (!dsArenaOwns(entry.text.GetBlock()))
            vouching = false;
        return entry;
    }

    // Makes the empty `slot` a string value sharing the block of `cached`,
    // a string of a cache: the value takes over one of the references the
    // cache keeps (see CACHED_TEXT), and the block is not touched. The
    // string type keeps its string in the value word: the copy is made
    // there, without a call through the type. A string copy tells an arena
    // block's chunk of the new reference (dsArenaNoteShare), which counts it
    // only once the chunk is sealed; the caches list blocks of this read's
    // own arena alone (its chunks are sealed when the read has ended, after
    // the caches let them go) or of the heap, so no chunk is told here.
    PS_READER_INLINE void ShareInto(dsDATA& slot, CACHED_TEXT& cached)
    {
        slot.SetPlainWord(stringType, 0);
        ::new (slot.Word()) dsSTRING(cached.Share());
    }

    // The token escaped as in a quoted string (a line break reads "\n"), so
    // the message is one line holding the whole token. A line break is
    // reported on the line it ends, not on the next one.
    bool FailUnexpected(const TOKEN& t, const char* suffix = "")
    {
        if (t.kind == TK_NEWLINE)
            PutBack(t);
        p.m_error = "unexpected token \"";
        p.m_error += psEscapeText(t.start, static_cast<int>(t.end - t.start));
        p.m_error += "\"";
        p.m_error += suffix;
        return false;
    }

    // --- keys ------------------------------------------------------------------------------

    // The key of `frame`'s pending keys that is named `name`, -1 when none.
    int FindPending(const FRAME& frame, dsSTRID name)
    {
        const psSECTION_KEY* pending = keys.At(frame.first);
        if (frame.index != nullptr)
            return ps_section::IndexFind(frame.index, frame.indexBits, pending, name);
        if (!(frame.nameBits & NameBit(name)))
            return -1;
        for (int i = keys.Count() - frame.first - 1; i >= 0; --i)
            if (pending[i].name == name)
                return i;
        return -1;
    }

    // Adds a pending key to `frame` (its name, when it has one, is not among
    // the frame's keys yet), keeping the frame's index as the body's own
    // would be kept: made past psSECTION_INDEX_MIN_KEYS keys, doubled when
    // half full.
    PS_READER_INLINE void PushPending(FRAME& frame, dsSTRID name, dsDATA&& value)
    {
        // The value is moved word by word (it was mostly just written so:
        // one wider read of it would wait for both writes to land) and
        // left empty.
        auto* key = static_cast<psSECTION_KEY*>(keys.PushRoom());
        uintptr_t word;
        std::memcpy(&word, value.Word(), sizeof word);
        const dsDATA_TYPE* type = value.GetType();
        ::new (key) psSECTION_KEY{name, dsDATA()};
        key->value.SetPlainWord(type, word);
        value.SetPlainWord(nullptr, 0);
        const int count = keys.Count() - frame.first;
        if (type == sectionType && frame.firstSection == INT32_MAX)
            frame.firstSection = count - 1;
        if (count <= psSECTION_INDEX_MIN_KEYS) {
            if (name.IsValid())
                frame.nameBits |= NameBit(name);
            return;
        }
        IndexPending(frame, name, count);
    }

    // For PushPending past psSECTION_INDEX_MIN_KEYS keys: the new key (the
    // last of `count`) goes into the frame's index, which is made or doubled
    // first when needed.
    [[gnu::noinline]] void IndexPending(FRAME& frame, dsSTRID name, int count)
    {
        if (frame.index != nullptr && int64_t(count) * 2 <= (int64_t(1) << frame.indexBits)) {
            if (name.IsValid())
                ps_section::IndexPut(frame.index, frame.indexBits, name, count - 1);
            return;
        }
        if (frame.index != nullptr)
            ps_section::FreeIndexTable(frame.index, frame.indexBits);
        frame.indexBits = ps_section::IndexBitsFor(count);
        frame.index = ps_section::NewIndex(frame.indexBits);
        const psSECTION_KEY* pending = keys.At(frame.first);
        for (int i = 0; i < count; ++i)
            if (pending[i].name.IsValid())
                ps_section::IndexPut(frame.index, frame.indexBits, pending[i].name, i);
    }

    // Hands `frame`'s pending keys to its body, which takes every further key
    // at once. The frame's keys are the top of the key stack.
    void Materialize(FRAME& frame)
    {
        if (frame.direct)
            return;
        frame.direct = true;
        const int count = keys.Count() - frame.first;
        ps_section::AdoptKeys(frame.body, keys.At(frame.first), count, frame.index, frame.indexBits, vouching,
                              frame.firstSection < count ? frame.firstSection : count);
        frame.index = nullptr;
        keys.Forget(frame.first);
    }

    // Materialize, out of line, for a rare path inside a hot function.
    [[gnu::noinline]] void MaterializeRarely(FRAME& frame) { Materialize(frame); }

    // Every open frame hands its keys to its body (before the text can have
    // an effect outside the reader: a macro reference).
    bool MaterializeAll()
    {
        for (FRAME* frame = current; frame != nullptr; frame = frame->outer)
            Materialize(*frame);
        return CommitRing();
    }

    // Adds `key` (of `length` characters) holding `value` (moved in). A
    // key that is no `path` (holds no ".") names one key of the section
    // itself, so it is interned and added straight away; a path goes
    // through SetValue.
    bool AddKey(psSECTION& section, FRAME& frame, const char* key, int length, bool path, dsDATA&& value,
                bool stable = true)
    {
        psSECTION_BODY* body = section.GetBody();
        bool added;
        if (body != nullptr && !path) {
            if (frame.outer == nullptr && frame.direct) {
                if (stable)
                    return QueueRootKey(section, key, length, static_cast<dsDATA&&>(value));
                if (!CommitRing())
                    return false;
            }
            dsSTRID name;
            if (!InternName(key, length, name))
                return false;
            if (!frame.direct) {
                if (!name.IsValid() || FindPending(frame, name) < 0) {
                    PushPending(frame, name, static_cast<dsDATA&&>(value));
                    return true;
                }
                // The name is taken: a block made in this tree leaves it
                // first, so that dropping the value frees it.
                ps_section::Disown(value, body);
                value.Clear();
                return FailKeyExists(section, key, length);
            }
            // Linear lookup while keys are added (SetSortedLookup(false)).
            body->flags = static_cast<uint8_t>((body->flags | PS_SECTION_LINEAR_LOOKUP) & ~PS_SECTION_ORDER_DIRTY);
            added = ps_section::AddKey(body, name, static_cast<dsDATA&&>(value), 0, vouching) >= 0;
            if (added)
                return true;
        } else {
            // A path may intern new names: the root's waiting keys go first.
            if (!CommitRing())
                return false;
            MaterializeRarely(frame);
            section.SetSortedLookup(false);
            added = section.SetValue(dsSTRING(key, length).CStr(), value, 0);
        }
        if (added) {
            section.SetSortedLookup(false);
            return true;
        }
        return FailKeyExists(section, key, length);
    }

    bool FailKeyExists(const psSECTION& section, const char* key, int length)
    {
        p.m_error = "key \"";
        p.m_error += section.GetPath();
        p.m_error += ".";
        p.m_error += dsSTRING(key, length);
        p.m_error += "\" already exists";
        return false;
    }

    // Appends the unescaped text of `t` to the key text stack (unterminated).
    // The text read holds no zero byte (a read stops at one).
    void PushKeyText(const TOKEN& t)
    {
        const int length = static_cast<int>(t.end - t.start);
        if (length == 0)
            return;
        const int at = keyText.Count();
        keyText.Resize(at + length);
        char* out = &keyText[at];
        std::memcpy(out, t.start, static_cast<size_t>(length));
        // Decoding never writes past the character it has read, so it can
        // run in place.
        if (t.escaped)
            keyText.Truncate(at + UnescapeInto(out, length, out));
    }

    // --- the root's waiting keys ------------------------------------------------------------

    // Adds a plain key of the root (its text lies in the text read, or is
    // constant) behind the keys waiting; false when the oldest, which goes in
    // to make room, faults.
    bool QueueRootKey(psSECTION& section, const char* text, int length, dsDATA&& value)
    {
        if (ringCount == kRingKeys && !CommitOldest())
            return false;
        ringSection = &section;
        RING_KEY& key = ring[(ringFirst + ringCount) % kRingKeys];
        key.text = text;
        key.length = length;
        key.hash = length > 0 ? names.Hash(text, static_cast<size_t>(length)) : 0;
        key.lookedUp = false;
        key.id = dsSTRID();
        key.line = line;
        key.lineStart = lineStart;
        key.value = static_cast<dsDATA&&>(value);
        if (length > 0)
            names.Prefetch(key.hash);
        ++ringCount;
        if (ringCount - ringLookedUp > kRingLookAhead)
            LookUp(ring[(ringFirst + ringLookedUp++) % kRingKeys]);
        return true;
    }

    // Finds a waiting key's id when its name is interned (without interning
    // it), and asks for the index record it will be looked for in.
    void LookUp(RING_KEY& key)
    {
        key.lookedUp = true;
        if (key.length <= 0)
            return;
        key.id = names.Find(key.text, static_cast<size_t>(key.length), key.hash);
        if (key.id.IsValid())
            ps_section::PrefetchKey(ringSection->GetBody(), key.id);
    }

    // The oldest waiting key goes in. On a fault (the name is taken) every
    // waiting key is dropped and the fault is reported where that key was read.
    bool CommitOldest()
    {
        RING_KEY& key = ring[ringFirst];
        if (ringLookedUp > 0)
            --ringLookedUp;
        else
            LookUp(key);
        ringFirst = (ringFirst + 1) % kRingKeys;
        --ringCount;
        psSECTION_BODY* body = ringSection->GetBody();
        dsSTRID name = key.id;
        if (key.length > 0 && !name.IsValid())
            name = names.Intern(key.text, static_cast<size_t>(key.length), key.hash);
        body->flags = static_cast<uint8_t>((body->flags | PS_SECTION_LINEAR_LOOKUP) & ~PS_SECTION_ORDER_DIRTY);
        if (ps_section::AddKey(body, name, static_cast<dsDATA&&>(key.value), 0, vouching) >= 0)
            return true;
        line = key.line;
        lineStart = key.lineStart;
        FailKeyExists(*ringSection, key.text, key.length);
        DropRing();
        return false;
    }

    // The waiting keys are dropped (a block made in the root's tree leaves it).
    void DropRing()
    {
        for (; ringCount > 0; --ringCount) {
            RING_KEY& key = ring[ringFirst];
            ps_section::Disown(key.value, ringSection->GetBody());
            key.value.Clear();
            ringFirst = (ringFirst + 1) % kRingKeys;
        }
        ringLookedUp = 0;
    }

    // Every waiting key goes in; false on the first that faults.
    bool CommitRing()
    {
        while (ringCount > 0)
            if (!CommitOldest())
                return false;
        ringLookedUp = 0;
        return true;
    }

    // --- grammar ---------------------------------------------------------------------------

    // Where a body ended at a "}" that was read and put back: the state
    // before it (as put back) and after it, so that the block reading it
    // takes the "}" without reading it again.
    struct CLOSE_AHEAD {
        const char* before = nullptr;
        const char* after;
        const char* lineStart;
        int line;
    } closeAhead;

    // Reads the token after a block's body: true when it is "}" (taken),
    // false otherwise or on a lexical fault (with the error set).
    bool CloseBlock()
    {
        if (closeAhead.before == pos && pos != nullptr) {
            pos = closeAhead.after;
            line = closeAhead.line;
            lineStart = closeAhead.lineStart;
            closeAhead.before = nullptr;
            return true;
        }
        TOKEN t;
        return Next<kSkipAll>(t) && t.Is('}');
    }

    // Reads a section body into `section`; ends (true) at a token that does
    // not begin a statement, which is put back. The keys go into the body at
    // once when `direct`, else when the body is complete.
    bool ReadBody(psSECTION& section, int depth, bool direct)
    {
        FRAME frame{section.GetBody(), current, keys.Count(), direct || section.IsNull(), nullptr, 0, 0};
        current = &frame;
        bool ok = ReadStatements(section, frame, depth);
        // The root's waiting keys were read before whatever ended it; one
        // that faults is the first fault.
        if (frame.outer == nullptr && !CommitRing())
            ok = false;
        Materialize(frame);
        current = frame.outer;
        // Sorted lookup from here on (SetSortedLookup(true)).
        if (psSECTION_BODY* body = section.GetBody())
            body->flags = static_cast<uint8_t>((body->flags | PS_SECTION_ORDER_DIRTY) & ~PS_SECTION_LINEAR_LOOKUP);
        return ok;
    }

    // The key of a statement "word =" or "word {" whose word is plain (no
    // escape, no "."), read where it stands: true with the position after
    // the "=" or "{" and `opener` set to it. False, nothing read, for any
    // other statement start.
    PS_READER_INLINE bool PlainKey(const char*& key, int& keyLength, char& opener, dsSTRID& name)
    {
        const char* s = pos;
        int atLine = line;
        const char* atLineStart = lineStart;
        // Where the key's word is known to run to without a "." (set when
        // the gap is passed in one step).
        const char* plainEnd = nullptr;
#if defined(__SSE2__)
        // The gap before a statement (a line break and the indent) mostly
        // lies in the next 16 bytes: passed in one step when it holds no
        // carriage return (whose pairing the loop below settles). The same
        // bytes tell how far the word after the gap runs in letters, digits
        // and "_", the characters of most keys.
        if (end - s >= 16) [[likely]] {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i space = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
            const unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
            const unsigned gap =
                lf |
                static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')))));
            // The gap ends at the first byte that is no line feed, space or
            // tab; a carriage return there is left to the loop below, from
            // the start (it may pair with the line feed before it).
            const unsigned first = static_cast<unsigned>(__builtin_ctz(~gap | 0x10000u));
            if (first < 16 && s[first] != '\r') [[likely]] {
                const unsigned breaks = lf & ((1u << first) - 1);
                if (breaks != 0) {
                    // Mostly one line break.
                    ++atLine;
                    for (unsigned left = breaks & (breaks - 1); left != 0; left &= left - 1)
                        ++atLine;
                    atLineStart = s + (31 - __builtin_clz(breaks)) + 1;
                }
                s += first;
                // Mostly the key is one read before as a plain key, followed
                // by " =" or " {": its bytes up to the blank find its name in
                // the name cache, which tells it is one again.
                const unsigned toSpace = static_cast<unsigned>(
                    __builtin_ctz((static_cast<unsigned>(_mm_movemask_epi8(space)) | 0x10000u) >> first));
                if (toSpace <= 8 && first + toSpace <= 14 && end - s >= 8) {
                    const unsigned next = Load<uint16_t>(s + toSpace);
                    const int length = static_cast<int>(toSpace);
                    const uint64_t head = NameHead(s, length, true);
                    const NAME_CACHE_ENTRY& entry = ShortNameEntry(head, length);
                    // The length is compared too: these bytes are not
                    // checked yet, and a zero byte among them would give the
                    // head of a shorter name.
                    if (entry.head == head && entry.length == length && entry.plain &&
                        (next == (' ' | '=' << 8) || next == (' ' | '{' << 8))) {
                        name = entry.id;
                        key = s;
                        keyLength = length;
                        opener = static_cast<char>(next >> 8);
                        pos = s + toSpace + 2;
                        line = atLine;
                        lineStart = atLineStart;
                        return true;
                    }
                }
                const unsigned wordLength = static_cast<unsigned>(__builtin_ctz(~(PlainWordBytes(x) >> first)));
                plainEnd = s + wordLength;
                // Mostly the word is followed by " =" or " {" (inside the
                // sixteen bytes): such a key is settled here. Its word begins
                // with a letter or "_" (no digit, which would begin a number)
                // and runs to the blank, so it holds no ".".
                if (wordLength != 0 && first + wordLength <= 14 && static_cast<unsigned char>(*s - '0') > 9) {
                    const unsigned next = Load<uint16_t>(plainEnd);
                    if (next == (' ' | '=' << 8) || next == (' ' | '{' << 8)) {
                        name = dsSTRID();
                        key = s;
                        keyLength = static_cast<int>(wordLength);
                        opener = static_cast<char>(next >> 8);
                        pos = plainEnd + 2;
                        line = atLine;
                        lineStart = atLineStart;
                        return true;
                    }
                }
            }
        }
#endif
        // Past a gap passed in one step, s is at a byte that is no blank or
        // line break, inside the text.
        if (plainEnd == nullptr) {
            for (;;) {
                if (s >= end)
                    return false;
                const char c = *s;
                const uint8_t cls = ClassOf(c);
                if (cls & CC_BLANK) {
                    ++s;
                    continue;
                }
                if (cls & CC_BREAK) {
                    ++s;
                    if (s < end && (*s == '\n' || *s == '\r') && *s != c)
                        ++s;
                    ++atLine;
                    atLineStart = s;
                    continue;
                }
                break;
            }
        }
        {
            const char c = *s;
            const uint8_t cls = ClassOf(c);
            // A word that is no number, quoted string or "#".
            if (!(cls & CC_WORD) || (cls & (CC_NUMBER | CC_PUNCT)) || c == '"') {
                if (c == '}') {
                    // The body ends here: the block takes the "}" from here.
                    closeAhead.before = pos;
                    closeAhead.after = s + 1;
                    closeAhead.line = atLine;
                    closeAhead.lineStart = atLineStart;
                }
                return false;
            }
        }
        const char* word = s;
        uint8_t seen = 0;
        // The word goes on past plainEnd only at a word character of
        // another kind (or past the 16 bytes looked at).
        if (plainEnd != nullptr)
            s = plainEnd;
        while (s < end && (ClassOf(*s) & CC_WORD))
            seen |= ClassOf(*s++);
        if ((seen & CC_DOT) || s >= end)
            return false;
        const char* wordEnd = s;
        char c = *s;
        if (c == ' ' || c == '\t') {
            s = PastBlanks(s + 1);
            if (s >= end)
                return false;
            c = *s;
        }
        // (A word followed by a backslash goes on: it is no plain key.)
        if (c != '=' && c != '{')
            return false;
        name = dsSTRID();
        key = word;
        keyLength = static_cast<int>(wordEnd - word);
        opener = c;
        pos = s + 1;
        line = atLine;
        lineStart = atLineStart;
        return true;
    }

    // The value list after a key's "=" when it is one number, flag, word or
    // quoted string followed on its line by nothing but blanks and a line
    // break, a ";", a "}" or the end: the value and the position ReadValueList
    // would give, read where they stand. False, nothing read, for any other
    // list (ReadValueList reads it, and reports what does not read).
    PS_READER_INLINE bool ReadSingleValue(int depth, dsDATA& value)
    {
        if (depth >= psPARSE_MAX_DEPTH)
            return false;
        const char* s = PastBlanks(pos);
        if (s >= end)
            return false;
        const char c = *s;
        const uint8_t cls = ClassOf(c);
        TOKEN t;
        t.intValue = 0;
        // Each kind settles its value where it is told apart, so that the
        // kind is branched on once.
        if ((cls & CC_NUMBER) && !(cls & CC_PUNCT)) {
            NUMBER_READ n;
            if (!ReadNumberAt(s, n) || !EndsLine(n.end))
                return false;
            SetNumber(value, n.real ? floatType : intType, n.bits);
            return true;
        }
        if (c == '[') {
            // An array of numbers alone on its line.
            const int first = values.Count();
            const char* const before = pos;
            pos = s + 1;
            if (ReadNumberArray(depth + 1)) {
                if (EndsLine(pos + 1)) {
                    value = MakeArray(first);
                    return true;
                }
                values.Truncate(first);
            }
            pos = before;
            return false;
        }
        if (c == '"') {
            // A quoted string without faults, and no escaped line break
            // (which would count a line).
            const char* q = s + 1;
            bool escaped = false;
            for (;;) {
                // A string holding a "#" is left to the full read.
                q = QuotedRunEnd(q, end);
                if (q >= end || *q != '\\')
                    break;
                if (q + 1 >= end || q[1] == '\n' || q[1] == '\r' || StopsAtEscaped(q))
                    return false;
                escaped = true;
                q += 2;
            }
            if (q >= end || *q != '"' || !EndsLine(q + 1))
                return false;
            t.kind = TK_STRING;
            t.start = s + 1;
            t.end = q;
            t.escaped = escaped;
            SetString(value, t);
            return true;
        }
        if ((cls & CC_WORD) && !(cls & CC_PUNCT)) {
            const char* w = s;
            while (w < end && (ClassOf(*w) & CC_WORD))
                ++w;
            // A word that goes on past a "#" or an escape does not end the line here.
            if ((w < end && *w == '\\') || !EndsLine(w))
                return false;
            t.kind = TK_STRING;
            t.start = s;
            t.end = w;
            t.escaped = false;
            RecogniseFlag(t);
            if (t.kind == TK_FLAG)
                SetNumber(value, flagType, t.flag);
            else
                SetString(value, t);
            return true;
        }
        return false;
    }

    // The values of an array after its "[" when they are numbers separated
    // by commas and blanks, up to a "]" on the same line: read where they
    // stand onto the value stack, with the position left at the "]" (as
    // ReadValueList leaves it). False, nothing read, for any other list
    // (ReadValueList reads it, and reports what does not read).
    PS_READER_INLINE bool ReadNumberArray(int depth)
    {
        if (depth >= psPARSE_MAX_DEPTH)
            return false;
        const int first = values.Count();
        const char* s = PastBlanks(pos);
        NUMBER_READ n;
        while (s < end && (ClassOf(*s) & CC_NUMBER) && ReadNumberAt(s, n)) {
            SetNumber(*::new (values.PushRoom()) dsDATA(), n.real ? floatType : intType, n.bits);
            // Mostly ", " and the next value.
            if (end - n.end >= 3 && Load<uint16_t>(n.end) == (',' | ' ' << 8) && !(ClassOf(n.end[2]) & CC_BLANK)) {
                s = n.end + 2;
                continue;
            }
            s = PastBlanks(n.end);
            if (s < end && *s == ',') {
                s = PastBlanks(s + 1);
                continue;
            }
            if (s < end && *s == ']') {
                pos = s;
                return true;
            }
            break;
        }
        // (Numbers are plain words: dropping them needs nothing more.)
        values.Forget(first);
        return false;
    }

    // For ReadSingleValue: true when the value ending at `valueEnd` is
    // followed on its line by nothing but blanks and a line break, a ";", a
    // "}" or the end, with the position moved where ReadValueList would leave
    // it (before the blanks of a line break or a "}", past a ";").
    PS_READER_INLINE bool EndsLine(const char* valueEnd)
    {
        // Mostly the line ends right after the value.
        if (valueEnd < end && *valueEnd == '\n') {
            pos = valueEnd;
            return true;
        }
        const char* after = PastBlanks(valueEnd);
        if (after < end && *after != '\n' && *after != '\r' && *after != ';' && *after != '}')
            return false;
        pos = after < end && *after == ';' ? after + 1 : valueEnd;
        return true;
    }

    // The value after a key's "=" or "{" (`opener`); `path` keys make their
    // blocks on their own. `singleTried`: the caller has tried
    // ReadSingleValue already (it read nothing).
    PS_READER_INLINE bool ReadKeyValue(psSECTION& section, char opener, bool path, int depth, dsDATA& value,
                                       bool singleTried = false)
    {
        // A block under a key of this section itself is made in this
        // section's tree at once (a key path's block is made on its own).
        psSECTION_BODY* blockParent = path ? nullptr : section.GetBody();
        if (opener == '{')
            return ReadBlock(value, depth, blockParent);
        if (!singleTried && ReadSingleValue(depth, value))
            return true;
        // Mostly a block or an array follows "=" alone on its line: read
        // here as ReadValueList would read it, without the list's token. A
        // block there counts one level, as one after the key alone
        // ("key {") does, through the same calls: the writer writes every
        // section as "key = {", so that a tree read from either form reads
        // back from the text it is written as.
        const char* const s = PastBlanks(pos);
        const int inner = s < end && *s == '{' ? depth : depth + 1;
        if (s < end && (*s == '{' || *s == '[') && inner < psPARSE_MAX_DEPTH) {
            pos = s + 1;
            if (!(*s == '{' ? ReadBlock(value, inner, blockParent) : ReadArray(inner, value)))
                return false;
            const char* const after = PastBlanks(pos);
            if (after < end && (*after == '\n' || *after == '\r'))
                return true;
            return ReadListAfterFirst(value, depth, blockParent);
        }
        const int first = values.Count();
        return TakeValueList(first, ReadValueList(false, depth, blockParent), blockParent, value);
    }

    // For ReadKeyValue: a block or an array read after "=" (in `value`)
    // that is not alone on its line is the first value of a list, which
    // goes on as ReadValueList reads it.
    [[gnu::noinline]] bool ReadListAfterFirst(dsDATA& value, int depth, psSECTION_BODY* blockParent)
    {
        const int first = values.Count();
        const bool block = value.GetType() == sectionType;
        values.Push() = static_cast<dsDATA&&>(value);
        if (block && first > lastBlockSlot)
            lastBlockSlot = first;
        return TakeValueList(first, ReadValueList(false, depth, blockParent, true), blockParent, value);
    }

    // After "[": the array's values and its "]", into `out` (empty).
    bool ReadArray(int depth, dsDATA& out)
    {
        const int first = values.Count();
        if (!ReadNumberArray(depth) && !ReadValueList(true, depth))
            return false;
        // The list mostly ends at the "]", which it leaves where it
        // stands: taken here as the token it is.
        if (pos < end && *pos == ']') {
            ++pos;
        } else {
            TOKEN close;
            if (!Next<kSkipAll>(close))
                return false;
            if (!close.Is(']')) {
                p.m_error = "closing ']' not found";
                return false;
            }
        }
        out = MakeArray(first);
        return true;
    }

    // For ReadKeyValue: the value of the list read (`ok`) onto the value
    // stack from `first`: its one value or an array of them.
    PS_READER_INLINE bool TakeValueList(int first, bool ok, psSECTION_BODY* blockParent, dsDATA& value)
    {
        const int count = values.Count() - first;
        // A block made in this tree that ends up in an array, or
        // not added at all, leaves the tree.
        if (count > 0 && (!ok || count > 1))
            ps_section::Disown(values[first], blockParent);
        if (!ok)
            return false;
        if (count == 0) {
            p.m_error = "no values found";
            return false;
        }
        if (count == 1) {
            value = static_cast<dsDATA&&>(values[first]);
            values.Truncate(first);
        } else {
            value = MakeArray(first);
        }
        return true;
    }

    bool ReadStatements(psSECTION& section, FRAME& frame, int depth)
    {
        for (;;) {
            {
                const char* key;
                int keyLength;
                char opener;
                // The key's name when PlainKey found it in the name cache.
                dsSTRID known;
                if (PlainKey(key, keyLength, opener, known)) {
                    dsDATA value;
                    // Most values are one on their line: read here, without
                    // the call that reads every other kind.
                    const bool single = opener == '=' && ReadSingleValue(depth, value);
                    if (!single && !ReadKeyValue(section, opener, false, depth, value, opener == '='))
                        return false;
                    // Most keys are the first of their name in a block that
                    // is still being read: they go onto the key stack here.
                    if (!frame.direct) {
                        dsSTRID name = known;
                        if (!name.IsValid() && !InternName(key, keyLength, name, true))
                            return false;
                        if (name.IsValid() && !(frame.nameBits & NameBit(name)) && frame.index == nullptr) {
                            PushPending(frame, name, static_cast<dsDATA&&>(value));
                            continue;
                        }
                    }
                    if (!AddKey(section, frame, key, keyLength, false, static_cast<dsDATA&&>(value)))
                        return false;
                    continue;
                }
            }
            // The body ends at a "}" seen past the blanks (put back, as the
            // token would be).
            if (closeAhead.before == pos)
                return true;
            const int read = ReadOtherStatement(section, frame, depth);
            if (read <= 0)
                return read == 0;
        }
    }

    // For ReadStatements: a statement that does not begin with a plain key
    // (or the token that ends the body, put back). 1 when one was read, 0
    // at the body's end, -1 on a fault. Out of line: most statements begin
    // with a plain key, and the loop that reads them stays small.
    [[gnu::noinline]] int ReadOtherStatement(psSECTION& section, FRAME& frame, int depth)
    {
        TOKEN t;
        if (!Next<kSkipAll | RF_WORDS_AS_STRINGS>(t))
            return -1;
        if (t.Is(';'))
            return 1;
        if (t.Is('#')) {
            bool stop = false;
            if (!ReadCommand(section, frame, stop))
                return -1;
            if (stop)
                return 0;
            return 1;
        }
        if (t.Is('{')) {
            // An anonymous block: made in this section's tree, as its
            // key makes it a child.
            dsDATA block;
            if (!ReadBlock(block, depth, frame.body))
                return -1;
            if (!frame.direct)
                PushPending(frame, dsSTRID(), static_cast<dsDATA&&>(block));
            else if (frame.outer == nullptr) {
                if (!QueueRootKey(section, "", 0, static_cast<dsDATA&&>(block)))
                    return -1;
            } else
                ps_section::AddKey(frame.body, dsSTRID(), static_cast<dsDATA&&>(block), 0, vouching);
            return 1;
        }
        if (t.kind != TK_STRING) {
            PutBack(t);
            return 0;
        }
        // A key of one plain word is read where it lies in the text;
        // the words of a longer key, joined by '.', and a key with
        // escapes or a "." (a path) are put together on the key text
        // stack.
        const int keyStart = keyText.Count();
        const char* key = t.start;
        int keyLength = static_cast<int>(t.end - t.start);
        bool path =
            keyLength > 0 &&
            (t.word && !t.escaped ? t.dotted : std::memchr(key, '.', static_cast<size_t>(keyLength)) != nullptr);
        bool stacked = path || t.escaped;
        if (stacked)
            PushKeyText(t);
        TOKEN n;
        for (;;) {
            // A key is mostly followed by blanks and "=" or "{": those
            // are taken here without reading a token.
            const char* after = PastBlanks(pos);
            if (after < end && (*after == '=' || *after == '{')) {
                n.kind = TK_PUNCT;
                n.punct = *after;
                pos = after + 1;
                break;
            }
            if (!Next<RF_SKIP_BLANKS | RF_WORDS_AS_STRINGS>(n))
                return -1;
            if (n.kind != TK_STRING)
                break;
            if (!stacked)
                PushKeyText(t);
            stacked = true;
            keyText.Push('.');
            PushKeyText(n);
            path = true;
        }
        if (stacked) {
            keyLength = keyText.Count() - keyStart;
            keyText.Push(0);
        }
        if (!n.Is('{') && !n.Is('=')) {
            FailUnexpected(n);
            return -1;
        }
        dsDATA value;
        if (!ReadKeyValue(section, n.punct, path, depth, value))
            return -1;
        // The nested reads may have moved the stack; a key there is found by its offset.
        if (!AddKey(section, frame, stacked ? &keyText[keyStart] : key, keyLength, path, static_cast<dsDATA&&>(value),
                    !stacked))
            return -1;
        keyText.Truncate(keyStart);
        return 1;
    }

    // An array value holding the values from `first` to the top of the
    // value stack, which are moved into it and leave the stack; an empty
    // "[ ]" is still an array value.
    PS_READER_INLINE dsDATA MakeArray(int first)
    {
        const int count = values.Count() - first;
        dsDATA value;
        value.SetPlainWord(arrayType, 0);
        bool whole = false;
        const bool noSection = lastBlockSlot < first;
        ::new (value.Word()) psARRAY(psARRAY::FromRelocated(values.At(first), count, vouching, &whole, noSection));
        if (!whole)
            vouching = false;
        values.Forget(first);
        if (!noSection)
            lastBlockSlot = first - 1;
        return value;
    }

    // No slot of the value stack above this one holds a block read by
    // ReadValueList (the one place a section goes onto the stack, besides a
    // macro's value, after which the reader vouches for nothing): an upper
    // bound, lowered when the values above a point leave for an array.
    int lastBlockSlot = -1;

    // A value holding the section `body`, taking over the reference the
    // caller holds on it.
    dsDATA SectionValue(psSECTION_BODY* body)
    {
        dsDATA value;
        value.SetPlainWord(sectionType, 0);
        ::new (value.Word()) psSECTION(psSECTION::Adopt(body));
        return value;
    }

    // After "{": a body in a new section and the closing "}". With a
    // `parent`, the section is made in the parent's tree, for a key of the
    // parent that the caller adds.
    bool ReadBlock(dsDATA& out, int depth, psSECTION_BODY* parent = nullptr)
    {
        if (depth >= psPARSE_MAX_DEPTH) {
            p.m_error = "nesting too deep";
            return false;
        }
        // The value holds the reference the new body comes with.
        dsDATA value = SectionValue(parent != nullptr ? ps_section::NewChildBody(parent) : ps_section::NewInnerBody());
        psSECTION& block = *std::launder(static_cast<psSECTION*>(value.Word()));
        bool ok = ReadBody(block, depth + 1, false);
        if (ok && !CloseBlock()) {
            p.m_error = "closing '}' not found";
            ok = false;
        }
        if (!ok) {
            // No key will hold it: it leaves the parent's tree, so that
            // dropping it frees it.
            if (parent != nullptr)
                ps_section::MoveToOwnTree(block.GetBody());
            return false;
        }
        // The block is complete: a key list filled in place (not from the
        // key stack) gives back the room it did not use where it can.
        block.GetBody()->keys.TrimInArena();
        out = static_cast<dsDATA&&>(value);
        return true;
    }

    // Makes the empty `slot` a number or flag of `type` (an inline scalar
    // type, whose value lies in the first bytes of a zeroed word).
    template <class T>
    static void SetNumber(dsDATA& slot, const dsDATA_TYPE* type, T number)
    {
        static_assert(sizeof(T) <= sizeof(uintptr_t));
        uintptr_t word = 0;
        std::memcpy(&word, &number, sizeof number);
        slot.SetPlainWord(type, word);
    }

    // Reads the values after "=" (inArray false) or after "[" (inArray true)
    // onto the value stack. A block as the first value is made in
    // `blockParent`'s tree when given (see ReadBlock). `firstRead`: the
    // list's first value is on the stack already (its top), and the list
    // goes on after it.
    bool ReadValueList(bool inArray, int depth, psSECTION_BODY* blockParent = nullptr, bool firstRead = false)
    {
        const int first = values.Count() - (firstRead ? 1 : 0);
        if (depth >= psPARSE_MAX_DEPTH) {
            p.m_error = "nesting too deep";
            return false;
        }
        TOKEN t;
        if (firstRead) {
            const int next = NextInListCalled(inArray, t);
            if (next <= 0)
                return next == 0;
        } else if (!NextValue(t)) {
            return false;
        }
        for (;;) {
            // This value's slot; the nested reads push above it.
            const int slot = values.Count();
            values.Push();
            if (t.kind == TK_INT) {
                // Numbers are plain words, written straight into the slot.
                SetNumber(values[slot], intType, t.intValue);
            } else if (t.kind == TK_REAL) {
                SetNumber(values[slot], floatType, t.realValue);
            } else if (t.kind == TK_STRING) {
                SetString(values[slot], t);
            } else if (t.kind == TK_FLAG) {
                // A flag is a plain word too (trivially destroyed).
                static_assert(std::is_trivially_copyable_v<psBOOL> && std::is_trivially_destructible_v<psBOOL>);
                SetNumber(values[slot], flagType, t.flag);
            } else if (t.Is('[')) {
                dsDATA array;
                if (!ReadArray(depth + 1, array))
                    return false;
                values[slot] = static_cast<dsDATA&&>(array);
            } else if (t.Is('{')) {
                dsDATA block;
                if (!ReadBlock(block, depth + 1, slot == first ? blockParent : nullptr))
                    return false;
                values[slot] = static_cast<dsDATA&&>(block);
                if (slot > lastBlockSlot)
                    lastBlockSlot = slot;
            } else if (t.Is(',')) {
                PutBack(t);
            } else if (t.Is('#')) {
                dsDATA macro;
                if (!ReadMacroReference(macro))
                    return false;
                values[slot] = static_cast<dsDATA&&>(macro);
                // Whatever the resolver gave.
                vouching = false;
            } else {
                values.Truncate(slot);
                if (!inArray && t.Is(';'))
                    return true;
                PutBack(t);
                return true;
            }

            const int next = NextInList(inArray, t);
            if (next <= 0)
                return next == 0;
        }
    }

    // NextInList for a list whose first value was read before it (rare):
    // a call, so that the list's loop holds the one inline copy.
    [[gnu::noinline]] int NextInListCalled(bool inArray, TOKEN& t) { return NextInList(inArray, t); }

    // For ReadValueList, after a value: 1 with the token that follows in
    // `t` (the next value, or what ends the list), 0 when the list ends
    // here, -1 on a lexical fault.
    PS_READER_INLINE int NextInList(bool inArray, TOKEN& t)
    {
        // In an array line breaks separate values too; outside one a line
        // break ends the list unless a comma stands before it. The usual
        // separators, a comma or a line break after blanks, are settled here
        // without reading a token; a list ended by a line break leaves the
        // position before the blanks, as a token put back would; an array's
        // "]" is left where it stands, for the caller that takes it.
        const char* after = PastBlanks(pos);
        if (after < end) {
            if (*after == ',') {
                pos = after + 1;
                return NextValue(t) ? 1 : -1;
            }
            if (!inArray && (*after == '\n' || *after == '\r'))
                return 0;
            if (inArray) {
                // In an array a comma or the "]" mostly follows a value
                // or a line break and the next line's indent.
                int atLine = line;
                const char* atLineStart = lineStart;
                if (ClassOf(*after) & CC_BREAK)
                    after = PastGap(after, atLine, atLineStart);
                if (after < end && (*after == ']' || *after == ',')) {
                    line = atLine;
                    lineStart = atLineStart;
                    pos = after;
                    if (*after == ']')
                        return 0;
                    ++pos;
                    return NextValue(t) ? 1 : -1;
                }
            }
        }
        TOKEN sep;
        if (!(inArray ? Next<kSkipAll>(sep) : Next<RF_SKIP_BLANKS>(sep)))
            return -1;
        if (!sep.Is(','))
            t = sep;
        else if (!Next<kSkipAll>(t))
            return -1;
        return 1;
    }

    // After "#" in a value position: the reference name and its value. The
    // resolver may look anywhere, so every open section has its keys first.
    bool ReadMacroReference(dsDATA& out)
    {
        if (p.m_dataOnly) {
            p.m_error = "not data: a macro reference";
            return false;
        }
        dsSTRING name;
        TOKEN t;
        for (;;) {
            if (!Next<RF_SKIP_BLANKS | RF_WORDS_AS_STRINGS>(t))
                return false;
            if (t.kind != TK_STRING)
                break;
            if (!name.IsEmpty())
                name += '.';
            name += TokenText(t);
        }
        PutBack(t);
        if (!MaterializeAll())
            return false;
        dsSTRING error;
        if (p.m_resolver != nullptr)
            out = p.m_resolver(name.CStr(), error, p.m_resolverContext);
        if (out.IsEmpty()) {
            if (p.m_resolver == nullptr || error.IsEmpty()) {
                p.m_error = "unknown macro \"";
                p.m_error += name;
                p.m_error += "\"";
            } else {
                p.m_error = error;
            }
            return false;
        }
        return true;
    }

    // After "#" in a section body. `stop` is set when the command ends the text.
    // A command acts on the tree at once: the root's waiting keys go first.
    bool ReadCommand(psSECTION& section, FRAME& frame, bool& stop)
    {
        if (p.m_dataOnly) {
            p.m_error = "not data: a command";
            return false;
        }
        if (!CommitRing())
            return false;
        // Set in full (the compiler cannot tell that every token read has
        // its text set; commands are few).
        TOKEN t{};
        if (!Next<RF_WORDS_AS_STRINGS>(t))
            return false;
        if (t.kind != TK_STRING)
            return FailUnexpected(t, ", waiting cmd name");
        int length = static_cast<int>(t.end - t.start);
        auto is = [&](const char* name) {
            return length == static_cast<int>(std::strlen(name)) && std::memcmp(t.start, name, length) == 0;
        };
        if (is("parent")) {
            TOKEN name;
            if (!Next<RF_SKIP_BLANKS | RF_WORDS_AS_STRINGS>(name))
                return false;
            if (name.kind != TK_STRING)
                return FailUnexpected(name, ", waiting parent section");
            if (section.IsNull())
                section.Create();
            p.m_linkSections.Push(dsDataFromSection(section));
            p.m_linkNames.Push(dsSTRING(name.start, static_cast<int>(name.end - name.start)));
            return true;
        }
        if (is("no_parent")) {
            if (section.IsNull())
                section.Create();
            section.SetNoParentSearch(true);
            return true;
        }
        if (is("ssl")) {
            if (watch && psFirstNulOrDirective(t.end, end) != end)
                return false;
            dsSTRING script(t.end, static_cast<int>(end - t.end));
            vouching = false;
            if (!AddKey(section, frame, "#ssl", 4, false, dsDATA::FromString(script)))
                return false;
            AdvanceTo(end);
            stop = true;
            return true;
        }
        if (is("ssl_begin")) {
            static const char marker[] = "#ssl_end";
            const int markerLength = static_cast<int>(sizeof marker - 1);
            for (const char* q = t.end; q < end; ++q) {
                if (end - q < markerLength || std::memcmp(q, marker, markerLength) != 0)
                    continue;
                const char* b = q;
                while (b > t.end && (b[-1] == ' ' || b[-1] == '\t'))
                    --b;
                // The marker begins a line: after a line feed, or after a
                // carriage return that is a line break of its own.
                if (b <= t.end || (b[-1] != '\n' && b[-1] != '\r'))
                    continue;
                // A directive counts by the whole text after it, as the
                // checked read sees it, not by the script's end.
                if (watch && psFirstNulOrDirective(t.end, end) < q)
                    return false;
                dsSTRING script(t.end, static_cast<int>(b - 1 - t.end));
                vouching = false;
                if (!AddKey(section, frame, "#ssl", 4, false, dsDATA::FromString(script)))
                    return false;
                AdvanceTo(q + markerLength);
                return true;
            }
            p.m_error = "no #ssl_end found";
            return false;
        }
        p.m_error = "unknown command \"";
        p.m_error += dsSTRING(t.start, length);
        p.m_error += "\"";
        return false;
    }

    // Links each section of a pending "#parent" to the section it names.
    bool ResolveParentLinks()
    {
        for (int i = 0; i < p.m_linkSections.Count(); ++i) {
            psSECTION section = psSECTION::FromData(p.m_linkSections[i]);
            const dsSTRING& name = p.m_linkNames[i];
            const char* lookup = name.CStr();
            psSECTION found;
            if (lookup[0] != '.') {
                found = section.GetParent().GetSectionDef(lookup, 0);
            } else {
                ++lookup;
                psSECTION root = section;
                for (psSECTION up = root.GetParent(); !up.IsNull(); up = up.GetParent())
                    root = up;
                found = root.GetSectionDef(lookup, 0);
            }
            if (found.IsNull()) {
                p.m_error = "can't find parent \"";
                p.m_error += lookup;
                p.m_error += "\" for section ";
                p.m_error += section.GetPath();
                return false;
            }
            section.LinkSection(found);
        }
        return true;
    }
};

// --- psPARSER ---------------------------------------------------------------------------------

namespace {

// True when nothing but the caller's handle knows `body` and it holds
// nothing that a new body lacks: a read into it can be undone by giving the
// handle a new body.
bool IsUntouched(const psSECTION_BODY* body)
{
    return body->refCount == 1 && body->parent == nullptr && body->keys.Count() == 0 && body->links.Count() == 0 &&
           !body->name.IsValid() && body->flags == 0 && body->tree->members.Count() == 1;
}

}   // namespace

void psPARSER::Begin(const char* start, const char* end)
{
    m_error.Clear();
    m_linkSections.Resize(0);
    m_linkNames.Resize(0);
    m_start = m_pos = m_lineStart = start;
    m_end = end;
    m_line = 1;
}

bool psPARSER::ReadText(const char* start, const char* end, psSECTION& section, bool watch)
{
    // The keys and values read come from one arena; its chunks go with
    // the last of their blocks.
    dsARENA arena;
    const dsARENA_SCOPE arenaScope(arena);
    // A new tree is built from the arena alone, so that it can be freed whole.
    ps_section::ClaimArena(section.GetBody(), arena);
    psPARSE_RUN run{*this, watch};
    TOKEN t;
    if (!run.Next<kSkipAll>(t)) {
        run.Sync();
        return false;
    }
    if (t.Is('[')) {
        // The older format is read from the text checked beforehand.
        if (watch)
            return false;
        psOLD_FORMAT_PARSER old;
        bool ok = old.Parse(start, end, section);
        m_start = start;
        m_end = end;
        m_line = old.GetLine();
        m_lineStart = old.GetLineStart();
        if (!ok) {
            m_error = "(old format) ";
            m_error += old.GetError();
        }
        return ok;
    }
    run.PutBack(t);
    bool ok = run.ReadBody(section, 0, true) && run.Next<kSkipAll>(t);
    if (ok && t.kind != TK_END)
        ok = run.FailUnexpected(t);
    run.Sync();
    ok = ok && run.ResolveParentLinks();
    // The sections named for "#parent" are let go before the arena ends:
    // a tree read from text counts the references on it from then on.
    m_linkSections.Resize(0);
    m_linkNames.Resize(0);
    return ok;
}

bool psPARSER::Parse(const char* start, const char* end, psSECTION& section, const char* const* symbols,
                     int symbolCount)
{
    if (start == nullptr || end < start)
        end = start;
    m_conditioned.Clear();
    if (section.IsNull())
        section.Create();

    // A text without a zero byte, a directive or a fault is read in one
    // pass that watches for the first two. Whatever stops that read (it
    // made a new body, which goes) has the text read again below, checked
    // first as before, so that every fault is reported as it always was.
    if (IsUntouched(section.GetBody())) {
        Begin(start, end);
        if (ReadText(start, end, section, true))
            return true;
        section.Create();
    }
    Begin(start, end);

    // A zero byte anywhere is the first fault; the scan that looks for one
    // also finds the first directive, past which only zero bytes are looked for.
    const char* const first = psFirstNulOrDirective(start, end);
    const bool conditional = first != end && *first == '#';
    const char* nul = first != end && *first == 0 ? first : nullptr;
    if (conditional)
        nul = static_cast<const char*>(std::memchr(first, 0, static_cast<size_t>(end - first)));
    if (nul != nullptr) {
        m_line = psLineOf(start, nul, &m_lineStart);
        m_error = psNUL_BYTE_MESSAGE;
        return false;
    }

    if (conditional && m_dataOnly) {
        m_line = psLineOf(start, first, &m_lineStart);
        m_error = "not data: a preprocessor directive";
        return false;
    }
    if (conditional) {
        dsSTRING error;
        const char* errorAt = nullptr;
        if (!psRunConditionalPass(start, end, symbols, symbolCount, m_conditioned, error, &errorAt)) {
            // The directive's line in the text as given.
            if (errorAt != nullptr)
                m_line = psLineOf(start, errorAt, &m_lineStart);
            m_error = "preprocessor: ";
            m_error += error;
            return false;
        }
        m_start = m_pos = m_lineStart = m_conditioned.CStr();
        m_end = m_start + m_conditioned.Length();
    }
    return ReadText(start, end, section, false);
}

dsSTRING psPARSER::GetExcerpt() const
{
    if (m_lineStart == nullptr)
        return dsSTRING();
    const char* s = m_lineStart;
    int breaks = 0;
    while (s < m_end && *s != 0 && s - m_lineStart < 256) {
        if (*s == '\n' || *s == '\r') {
            if (++breaks == 2)
                break;
            if (s + 1 < m_end && (s[1] == '\n' || s[1] == '\r') && s[1] != *s)
                ++s;
        }
        ++s;
    }
    int length = static_cast<int>(s - m_lineStart);
    if (length > 256)
        length = 256;
    return dsSTRING(m_lineStart, length);
}
