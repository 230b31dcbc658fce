// The older line-oriented parameter-script format: [section] and key=value lines.
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/ds/ds_arena.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section_body.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// What the line scan tells of each byte: nothing (an ordinary byte or a
// blank), a line break, a byte that makes the line empty (any other below
// 32, any above 127), or one of the three marks a line is split at.
enum : uint8_t {
    OLD_PLAIN = 0,
    OLD_BREAK = 1,
    OLD_BAD = 2,
    OLD_EQUALS = 3,
    OLD_CLOSE = 4,
    OLD_DOT = 5,
};

struct OLD_BYTE_CLASSES {
    uint8_t of[256];
    constexpr OLD_BYTE_CLASSES() : of()
    {
        for (int b = 0; b < 256; ++b)
            of[b] = b < 32 || b > 127 ? OLD_BAD : OLD_PLAIN;
        of['\r'] = of['\n'] = OLD_BREAK;
        of['='] = OLD_EQUALS;
        of[']'] = OLD_CLOSE;
        of['.'] = OLD_DOT;
    }
};
constexpr OLD_BYTE_CLASSES kOldBytes;

// A blank as the format trims it: a space (any other byte up to 32 makes
// its line empty before trimming).
inline bool IsOldBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// One line of the older format as one pass over it found it.
struct OLD_LINE {
    const char* lineStart;   // where the line begins
    const char* next;        // where the line after it begins
    // The line trimmed; empty (start == end) when it holds control bytes or
    // bytes above 127.
    const char* start;
    const char* end;
    // The first "=", "]" and "." of the line; null when it has none.
    const char* equals;
    const char* close;
    const char* dot;
    // A section line "[name]" with a plain name: the name (trimmed) and its
    // hash in the string table; its id when the lookahead found it interned.
    const char* name;
    uint32_t nameLength;
    uint32_t nameHash;
    dsSTRID id;

    dsSTRING Text() const { return dsSTRING(start, static_cast<int>(end - start)); }
};

// Notes the byte at `c` that is no plain byte (an OLD_... class other than
// OLD_PLAIN); true when it is the line break.
[[gnu::always_inline]] inline bool NoteOldByte(const char* c, OLD_LINE& line, bool& bad)
{
    const uint8_t k = kOldBytes.of[static_cast<unsigned char>(*c)];
    if (k == OLD_BREAK)
        return true;
    if (k == OLD_BAD)
        bad = true;
    else if (k == OLD_EQUALS)
        line.equals = line.equals != nullptr ? line.equals : c;
    else if (k == OLD_CLOSE)
        line.close = line.close != nullptr ? line.close : c;
    else if (k == OLD_DOT)
        line.dot = line.dot != nullptr ? line.dot : c;
    return false;
}

// The line break that ends the line at `at` (or the end of the text),
// noting the line's bad bytes and marks on the way.
[[gnu::always_inline]] inline const char* ScanOldBytes(const char* at, const char* end, OLD_LINE& line, bool& bad)
{
    const char* c = at;
#if defined(__SSE2__)
    // Sixteen bytes a step: a byte below 32 or above 127 (negative as a
    // signed byte), "=", "]" or "." sets its bit, and only those are looked
    // at one by one.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i close = _mm_set1_epi8(']');
    const __m128i dot = _mm_set1_epi8('.');
    for (; end - c >= 16; c += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
        const __m128i marks =
            _mm_or_si128(_mm_cmpeq_epi8(x, equals), _mm_or_si128(_mm_cmpeq_epi8(x, close), _mm_cmpeq_epi8(x, dot)));
        for (auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(x, space), marks)));
             found != 0; found &= found - 1) {
            const char* b = c + __builtin_ctz(found);
            if (NoteOldByte(b, line, bad))
                return b;
        }
    }
#endif
    for (; c < end; ++c) {
        if (kOldBytes.of[static_cast<unsigned char>(*c)] != OLD_PLAIN && NoteOldByte(c, line, bad))
            return c;
    }
    return c;
}

// Reads the line at `at`: its line break (CR LF, LF, CR or LF CR, or the
// end of the text), its bad bytes and marks, in one pass, and the trimmed
// text.
void ScanOldLine(const char* at, const char* end, OLD_LINE& line)
{
    line.lineStart = at;
    line.equals = line.close = line.dot = nullptr;
    line.name = nullptr;
    line.id = dsSTRID();
    bool bad = false;
    const char* const lineEnd = ScanOldBytes(at, end, line, bad);
    const char* next = lineEnd;
    if (next < end) {
        const char b = *next++;
        if (next < end && (*next == '\r' || *next == '\n') && *next != b)
            ++next;
    }
    line.next = next;
    if (bad) {
        line.start = line.end = at;
        return;
    }
    const char* s = at;
    const char* e = lineEnd;
    while (s < e && IsOldBlank(*s))
        ++s;
    while (e > s && IsOldBlank(e[-1]))
        --e;
    line.start = s;
    line.end = e;
}

// The trimmed part of [s, e).
inline void TrimOld(const char*& s, const char*& e)
{
    while (s < e && IsOldBlank(*s))
        ++s;
    while (e > s && IsOldBlank(e[-1]))
        --e;
}

// The lines a few ahead of the parser, each read once. For a section line
// "[name]" the lookahead asks for the cache line where the name's lookup in
// the string table begins as it reads the line and, half the way to the
// parser, looks the name up (without interning) and asks for the root's
// index record of it, so that in a file of many sections the lookups
// overlap their cache misses instead of stalling the parser one after the
// other. It only reads: a line it takes for a section line wrongly costs a
// wasted request.
class OLD_LINES {
public:
    OLD_LINES(const char* start, const char* end, const psSECTION_BODY* root) : m_scan(start), m_end(end), m_root(root)
    {
    }

    // The next line; false at the end of the text.
    bool Next(const OLD_LINE*& line)
    {
        while (m_scan < m_end && m_scanned < m_taken + kLinesAhead) {
            OLD_LINE& l = m_lines[m_scanned % kLinesAhead];
            ScanOldLine(m_scan, m_end, l);
            m_scan = l.next;
            ++m_scanned;
            NoteSection(l);
        }
        if (m_taken == m_scanned)
            return false;
        while (m_lookedUp < m_scanned && m_lookedUp <= m_taken + kLinesAhead / 2) {
            OLD_LINE& l = m_lines[m_lookedUp % kLinesAhead];
            if (l.name != nullptr) {
                l.id = m_names.Find(l.name, l.nameLength, l.nameHash);
                if (l.id.IsValid())
                    ps_section::PrefetchKey(m_root, l.id);
            }
            ++m_lookedUp;
        }
        line = &m_lines[m_taken % kLinesAhead];
        ++m_taken;
        return true;
    }

private:
    static constexpr int64_t kLinesAhead = 16;

    void NoteSection(OLD_LINE& l)
    {
        if (l.start == l.end || *l.start != '[' || l.close == nullptr || (l.dot != nullptr && l.dot < l.close))
            return;
        const char* s = l.start + 1;
        const char* e = l.close;
        TrimOld(s, e);
        if (s == e)
            return;
        l.name = s;
        l.nameLength = static_cast<uint32_t>(e - s);
        l.nameHash = m_names.Hash(s, l.nameLength);
        l.id = dsSTRID();
        m_names.Prefetch(l.nameHash);
    }

    dsSTRID_TABLE& m_names = dsSTRID_TABLE::Get();
    const char* m_scan;
    const char* const m_end;
    const psSECTION_BODY* m_root;
    int64_t m_scanned = 0;    // lines read
    int64_t m_lookedUp = 0;   // of those, lines whose section name was looked up
    int64_t m_taken = 0;      // of those, lines given to the parser
    OLD_LINE m_lines[kLinesAhead];
};

// The ids of the key names met lately: a file names the same few keys in
// section after section. A name of at most eight bytes is told by its bytes
// (a name holds no zero byte, so they tell its length too); longer names
// go to the string table each time.
class OLD_KEY_NAMES {
public:
    dsSTRID Intern(const char* text, size_t length, const char* end)
    {
        if (length == 0)
            return dsSTRID();
        if (length > 8)
            return m_names.Intern(text, length);
        uint64_t head = 0;
        if (end - text >= 8) {
            std::memcpy(&head, text, 8);
            head &= ~uint64_t(0) >> (64 - 8 * length);
        } else {
            for (size_t i = 0; i < length; ++i)
                head |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
        }
        ENTRY& entry = m_entries[(head * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
        if (entry.head != head) {
            entry.id = m_names.Intern(text, length);
            entry.head = head;
        }
        return entry.id;
    }

private:
    static constexpr int kBits = 6;
    struct ENTRY {
        uint64_t head = 0;
        dsSTRID id;
    };
    dsSTRID_TABLE& m_names = dsSTRID_TABLE::Get();
    ENTRY m_entries[1 << kBits];
};

// A root whose key list is full while much of the text is still to be read
// gets room at once for the sections the rest is likely to hold (as many
// as the part read holds, in proportion to the text's length), so that a
// file of many sections grows its key list and its tree's member list a
// few times rather than by doubling, copying them each time. The room is at
// most 8 times what is in use, and never more than a section for every 4
// bytes of text still to be read.
void ReserveRootRoom(psSECTION_BODY* root, const char* start, const char* at, const char* end)
{
    constexpr int kFrom = 4096;
    const int count = root->keys.Count();
    if (count < kFrom || count != root->keys.Capacity() || at <= start)
        return;
    int64_t room = int64_t(count) * (end - start) / (at - start) + 16;
    room = std::min(room, int64_t(count) * 8);
    room = std::min(room, count + (end - at) / 4 + 16);
    room = std::min(room, int64_t(INT32_MAX / 2));
    if (room <= count)
        return;
    root->keys.Reserve(static_cast<int32_t>(room));
    root->tree->members.Reserve(static_cast<int32_t>(room + 1));
}

}   // namespace

bool psOLD_FORMAT_PARSER::Parse(const char* start, const char* end, psSECTION& root)
{
    m_error.Clear();
    m_line = 0;
    m_lineStart = start;
    if (start == nullptr || end < start)
        end = start;
    if (root.IsNull())
        root.Create();
    // A zero byte is a fault, never a silent end of the text.
    if (const void* nul = start < end ? std::memchr(start, 0, static_cast<size_t>(end - start)) : nullptr) {
        m_line = psLineOf(start, static_cast<const char*>(nul), &m_lineStart);
        m_error = psNUL_BYTE_MESSAGE;
        return false;
    }

    dsSTRID_TABLE& names = dsSTRID_TABLE::Get();
    const dsDATA_TYPE* const sectionType = &psGetSectionType();
    OLD_KEY_NAMES keyNames;
    psSECTION current;
    OLD_LINES lines(start, end, root.GetBody());
    const OLD_LINE* l;
    while (lines.Next(l)) {
        ++m_line;
        m_lineStart = l->lineStart;
        const OLD_LINE& line = *l;
        if (line.start == line.end || *line.start == ';')
            continue;

        if (*line.start == '[' || current.IsNull()) {
            // The section before is complete: its key list gives back the
            // room it did not use where it can.
            if (!current.IsNull())
                current.GetBody()->keys.TrimInArena();
            if (*line.start != '[') {
                m_error = "No left bracket at line ";
                m_error += line.Text();
                return false;
            }
            if (line.close == nullptr) {
                m_error = "No right bracket at line ";
                m_error += line.Text();
                return false;
            }
            const char* nameStart = line.start + 1;
            const char* nameEnd = line.close;
            TrimOld(nameStart, nameEnd);
            const size_t nameLength = static_cast<size_t>(nameEnd - nameStart);
            if (nameLength == 4 && std::memcmp(nameStart, "#ssl", 4) == 0) {
                root.SetValue("#ssl", dsDATA::FromString(dsSTRING(line.next, static_cast<int>(end - line.next))));
                return true;
            }
            if (line.dot == nullptr || line.dot > line.close) {
                // A plain name: a key of the root. A new section is made in
                // the root's tree and added under it; a repeated header
                // carries on in the section it made before.
                psSECTION_BODY* rootBody = root.GetBody();
                dsSTRID id = line.id;
                if (!id.IsValid())
                    id = line.name != nullptr ? names.Intern(line.name, line.nameLength, line.nameHash) : dsSTRID();
                const int existing = ps_section::FindKey(rootBody, id);
                if (existing < 0) {
                    ReserveRootRoom(rootBody, start, line.next, end);
                    current = psSECTION::Adopt(ps_section::NewChildBody(rootBody));
                    // The key's value is a second handle on the new section,
                    // made in the value word without a call through the type.
                    dsDATA value;
                    value.SetPlainWord(sectionType, 0);
                    ::new (value.Word()) psSECTION(current);
                    ps_section::AddKey(rootBody, id, static_cast<dsDATA&&>(value), 0);
                    continue;
                }
                current = psSECTION::FromData(rootBody->keys[existing].value);
                if (current.IsNull()) {
                    m_error = "can't add section \"";
                    m_error += dsSTRING(nameStart, static_cast<int>(nameLength));
                    m_error += "\"";
                    return false;
                }
                current.SetParent(root);
                current.SetName(id.GetStr());
                continue;
            }
            // A dotted header makes nested sections through the path.
            dsSTRING name(nameStart, static_cast<int>(nameLength));
            psSECTION section;
            section.Create();
            if (root.SetValue(name.CStr(), dsDataFromSection(section))) {
                current = section;
            } else {
                current = root.GetSectionDef(name.CStr(), PS_FIND_OWN_ONLY);
                if (current.IsNull()) {
                    m_error = "can't add section \"";
                    m_error += name;
                    m_error += "\"";
                    return false;
                }
            }
            continue;
        }

        // "key = value"; a line without "=" is the value of an anonymous key.
        const char* keyStart = line.start;
        const char* keyEnd = line.equals != nullptr ? line.equals : line.start;
        const char* valueStart = line.equals != nullptr ? line.equals + 1 : line.start;
        const char* valueEnd = line.end;
        TrimOld(keyStart, keyEnd);
        TrimOld(valueStart, valueEnd);
        const size_t keyLength = static_cast<size_t>(keyEnd - keyStart);
        // A repeated key replaces the earlier one (RemoveKey could release
        // the handle of a section left empty, so the replace flag is used).
        // The value's text is kept in the read's arena, as the text
        // reader's strings are; the reader vouches for it when it lies
        // there (see AddKey), so that the tree can go whole.
        dsSTRING valueText;
        if (valueEnd > valueStart) {
            const size_t valueLength = static_cast<size_t>(valueEnd - valueStart);
            std::memcpy(valueText.AllocBuffer(static_cast<int>(valueLength), dsARENA::Current()), valueStart,
                        valueLength);
        }
        const bool vouched = valueText.IsSharedEmpty() || dsArenaOwns(valueText.GetBlock());
        dsDATA value = dsDataFromPsOld(static_cast<dsSTRING&&>(valueText));
        const int setFlags = keyLength == 0 ? 0 : PS_SET_REPLACE;
        // The first "." of the line lies in the key when it comes before
        // the "=" (a key is never past it).
        if (line.dot == nullptr || line.equals == nullptr || line.dot > line.equals) {
            // A plain key of the current section.
            const dsSTRID id = keyNames.Intern(keyStart, keyLength, end);
            if (ps_section::AddKey(current.GetBody(), id, static_cast<dsDATA&&>(value), setFlags, vouched) >= 0)
                continue;
        } else if (current.SetValue(dsSTRING(keyStart, static_cast<int>(keyLength)).CStr(), value, setFlags)) {
            continue;
        }
        {
            const dsSTRING key(keyStart, static_cast<int>(keyLength));
            m_error = "can't add key \"";
            m_error += current.GetName().IsValid() ? current.GetName().GetStr() : "";
            m_error += ".";
            m_error += key;
            return false;
        }
    }
    return true;
}
