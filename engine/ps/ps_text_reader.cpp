// Parameter-script text reader: lexer, grammar, commands and parent links.
#include "engine/ps/ps_text_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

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

namespace {

enum TOKEN_KIND {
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

// The lexer fills the fields a token's kind has (Next sets the position
// fields and kind, punct and escaped of every token), so a token is left
// uninitialised until it is read.
struct TOKEN {
    // The token's text (a quoted string or raw block: between its delimiters).
    const char* start;
    const char* end;
    // The lexer state before the token, for putting it back.
    const char* before;
    const char* beforeLineStart;
    int beforeLine;
    TOKEN_KIND kind;
    int32_t intValue;
    float realValue;
    char punct;
    // A string token that may hold a backslash (its text needs decoding).
    bool escaped;
    psBOOL flag;

    bool Is(char c) const { return kind == TK_PUNCT && punct == c; }
};

// Character classes of the scanning loops: word characters (a-z, A-Z, 0-9
// and " _ . | % * #), and the characters that stop the plain run of a
// quoted string (its quote, a backslash, a control character).
enum : uint8_t {
    CC_WORD = 1,
    CC_QUOTED_STOP = 2,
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
            of[c] |= CC_WORD;
        for (unsigned char c : {'"', '_', '.', '|', '%', '*', '#'})
            of[c] |= CC_WORD;
        for (int c = 0; c < 32; ++c)
            of[c] |= CC_QUOTED_STOP;
        of[static_cast<unsigned char>('"')] |= CC_QUOTED_STOP;
        of[static_cast<unsigned char>('\\')] |= CC_QUOTED_STOP;
    }
} kCharClasses;

bool IsWordChar(unsigned char c) { return kCharClasses.of[c] & CC_WORD; }
bool StopsQuotedRun(unsigned char c) { return kCharClasses.of[c] & CC_QUOTED_STOP; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters that are tokens of their own (TK_PUNCT).
bool IsPunct(char c)
{
    switch (c) {
    case '[':
    case ']':
    case '{':
    case '}':
    case ',':
    case ';':
    case '=':
    case '#': return true;
    default: return false;
    }
}

bool EqualsNoCase(const char* a, const char* aEnd, const char* word)
{
    for (; a < aEnd; ++a, ++word) {
        char c = *a;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (*word == 0 || c != *word)
            return false;
    }
    return *word == 0;
}

}   // namespace

// One parse over a psPARSER's state: the lexer and the grammar.
struct psPARSE_RUN {
    explicit psPARSE_RUN(psPARSER& parser) : p(parser) {}

    psPARSER& p;
    // Scratch stacks shared by the nested reads, so a key or a value list
    // does not allocate one buffer of its own: each read works above the
    // count it found and cuts the stack back to it when done.
    dsVECTOR<char> keyText;
    dsVECTOR<dsDATA> values;

    // The names interned lately, by a hash of their text: a file names the
    // same few keys over and over, and a hit here skips the string table.
    struct NAME_CACHE_ENTRY {
        dsSTRID id;
        int32_t length = -1;
    };
    static constexpr int kNameCacheBits = 9;
    NAME_CACHE_ENTRY nameCache[1 << kNameCacheBits];

    dsSTRID InternName(const char* text, int length)
    {
        uint32_t hash = 2166136261u ^ static_cast<uint32_t>(length);
        for (int i = 0; i < length; ++i)
            hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
        NAME_CACHE_ENTRY& entry = nameCache[(hash ^ (hash >> 15)) & ((1u << kNameCacheBits) - 1)];
        if (entry.length == length) {
            // Names are short: compared here rather than by a library call.
            const char* cached = entry.id.GetStr();
            int i = 0;
            while (i < length && cached[i] == text[i])
                ++i;
            if (i == length)
                return entry.id;
        }
        entry.id = dsSTRID_TABLE::Get().Intern(text, static_cast<size_t>(length));
        entry.length = length;
        return entry.id;
    }

    // --- lexer -----------------------------------------------------------------------------

    // Parse turns a text holding a zero byte away before reading, so the
    // end of the range is the only end.
    bool AtEnd(const char* at) const { return at >= p.m_end; }

    void NoteLineBreak()
    {
        ++p.m_line;
        p.m_lineStart = p.m_pos;
    }

    // Moves m_pos to `to`, counting the line breaks passed.
    void AdvanceTo(const char* to)
    {
        while (p.m_pos < to) {
            const char c = *p.m_pos++;
            if (c != '\n' && c != '\r')
                continue;
            if (p.m_pos < to && (*p.m_pos == '\n' || *p.m_pos == '\r') && *p.m_pos != c)
                ++p.m_pos;
            NoteLineBreak();
        }
    }

    // The first position at or after `at` that is no space or tab.
    const char* PastBlanks(const char* at) const
    {
        while (!AtEnd(at) && (*at == ' ' || *at == '\t'))
            ++at;
        return at;
    }

    void PutBack(const TOKEN& t)
    {
        p.m_pos = t.before;
        p.m_lineStart = t.beforeLineStart;
        p.m_line = t.beforeLine;
    }

    // The text from `at` to the end of its line (at most 64 bytes), escaped
    // as in a quoted string: a message about it stays on one line.
    bool FailUnknownToken(const char* at)
    {
        const char* stop = at;
        while (stop < p.m_end && *stop != 0 && *stop != '\n' && *stop != '\r' && stop - at < 64)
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

    // Tries a number at m_pos; false (nothing consumed) when none stands there.
    bool TryNumber(TOKEN& t)
    {
        const char* s = p.m_pos;
        bool negative = false;
        if (!AtEnd(s) && (*s == '-' || *s == '+')) {
            negative = *s == '-';
            ++s;
        }
        uint32_t whole = 0;
        int digits = 0;
        while (!AtEnd(s) && IsDigit(*s)) {
            whole = whole * 10u + static_cast<uint32_t>(*s - '0');
            ++s;
            ++digits;
        }
        bool real = false;
        float value = 0.0f;
        if (!AtEnd(s) && *s == '.') {
            const char* f = s + 1;
            int fractionDigits = 0;
            float weight = 0.1f;
            value = static_cast<float>(static_cast<int32_t>(whole));
            while (!AtEnd(f) && IsDigit(*f)) {
                value += static_cast<float>(*f - '0') * weight;
                weight *= 0.1f;
                ++f;
                ++fractionDigits;
            }
            if (digits == 0 && fractionDigits == 0)
                return false;
            real = true;
            s = f;
            if (!AtEnd(s) && *s == 'f')
                ++s;
        } else if (digits == 0) {
            return false;
        }
        if (!AtEnd(s) && *s == '%') {
            if (!real)
                value = static_cast<float>(static_cast<int32_t>(whole));
            value *= 0.01f;
            real = true;
            ++s;
        }
        if (real) {
            t.kind = TK_REAL;
            t.realValue = negative ? -value : value;
        } else {
            t.kind = TK_INT;
            t.intValue = static_cast<int32_t>(negative ? 0u - whole : whole);
        }
        t.start = p.m_pos;
        t.end = s;
        p.m_pos = s;
        return true;
    }

    // Reads the next token by the read flags. False on a lexical fault, with
    // the error set and the position on the line where the token begins.
    bool Next(TOKEN& t, int flags)
    {
        // The value fields are read only for the kinds that set them.
        t.kind = TK_NONE;
        t.punct = 0;
        t.escaped = false;
        t.before = p.m_pos;
        t.beforeLineStart = p.m_lineStart;
        t.beforeLine = p.m_line;
        if (p.m_pos > p.m_end) {
            p.m_error = "unexpected EOF";
            return false;
        }
        // Blanks and line breaks are passed with the position in a local,
        // stored back when the token is found.
        const char* pos = p.m_pos;
        const char* const end = p.m_end;
        for (;;) {
            if (pos >= end) {
                p.m_pos = pos;
                t.start = t.end = pos;
                t.kind = TK_END;
                return true;
            }
            const char c = *pos;
            if (c == ' ' || c == '\t') {
                const char* blank = pos;
                while (++pos < end && (*pos == ' ' || *pos == '\t')) {
                }
                if (!(flags & RF_SKIP_BLANKS)) {
                    t.start = blank;
                    p.m_pos = pos;
                    return Finish(t, TK_BLANK);
                }
                continue;
            }
            if (c == '\n' || c == '\r') {
                // One line break: LF or CR, optionally followed by the other.
                const char* lineBreak = pos++;
                if (pos < end && (*pos == '\n' || *pos == '\r') && *pos != c)
                    ++pos;
                ++p.m_line;
                p.m_lineStart = pos;
                if (!(flags & RF_SKIP_NEWLINES)) {
                    t.start = lineBreak;
                    p.m_pos = pos;
                    return Finish(t, TK_NEWLINE);
                }
                continue;
            }
            if (c == '/') {
                const char* at = pos;
                p.m_pos = at;
                t.start = at;
                const char* n = at + 1;
                if (!AtEnd(n) && *n == '/') {
                    p.m_pos = n + 1;
                    while (!AtEnd(p.m_pos) && *p.m_pos != '\n' && *p.m_pos != '\r')
                        ++p.m_pos;
                } else if (!AtEnd(n) && *n == '*') {
                    const char* q = n + 1;
                    while (!AtEnd(q) && !(*q == '*' && !AtEnd(q + 1) && q[1] == '/'))
                        ++q;
                    AdvanceTo(AtEnd(q) ? q : q + 2);
                } else {
                    return FailUnknownToken(at);
                }
                if (!(flags & RF_SKIP_BLANKS))
                    return Finish(t, TK_BLANK);
                pos = p.m_pos;
                continue;
            }
            break;
        }
        p.m_pos = pos;
        t.start = pos;

        const char* at = p.m_pos;
        char c = *at;
        if (IsPunct(c)) {
            t.punct = c;
            ++p.m_pos;
            return Finish(t, TK_PUNCT);
        }
        // A number begins with a digit, a sign or a point.
        if ((IsDigit(c) || c == '-' || c == '+' || c == '.') && TryNumber(t))
            return true;
        if (c == '"') {
            const char* s = at + 1;
            bool escaped = false;
            for (;;) {
                while (!AtEnd(s) && !StopsQuotedRun(static_cast<unsigned char>(*s)))
                    ++s;
                if (AtEnd(s))
                    return FailString("quoted string not closed before the end of the text");
                unsigned char ch = static_cast<unsigned char>(*s);
                if (ch == '\\') {
                    // The escaped character is taken whatever it is; a zero
                    // byte still ends the text.
                    if (AtEnd(s + 1))
                        return FailString("quoted string not closed before the end of the text");
                    escaped = true;
                    s += 2;
                    continue;
                }
                if (ch == '"')
                    break;
                if (ch < 32)
                    return FailBadStringChar(ch);
                ++s;
            }
            t.kind = TK_STRING;
            t.start = at + 1;
            t.end = s;
            t.escaped = escaped;
            // Only an escaped character can be a line break here.
            if (escaped)
                AdvanceTo(s + 1);
            else
                p.m_pos = s + 1;
            return true;
        }
        if (c == '<') {
            if (AtEnd(at + 1) || at[1] != '<' || AtEnd(at + 2) || at[2] != '<')
                return FailUnknownToken(at);
            const char* s = at + 3;
            while (!(AtEnd(s) || (*s == '>' && !AtEnd(s + 1) && s[1] == '>' && !AtEnd(s + 2) && s[2] == '>')))
                ++s;
            if (AtEnd(s))
                return FailString("raw block '<<<' not closed by '>>>' before the end of the text");
            t.kind = TK_STRING;
            t.start = at + 3;
            t.end = s;
            t.escaped = true;
            AdvanceTo(s + 3);
            return true;
        }
        if (IsWordChar(static_cast<unsigned char>(c)) || c == '\\') {
            const char* s = at;
            bool escaped = false;
            for (;;) {
                while (!AtEnd(s) && IsWordChar(static_cast<unsigned char>(*s)))
                    ++s;
                if (AtEnd(s) || *s != '\\')
                    break;
                escaped = true;
                s += AtEnd(s + 1) ? 1 : 2;
            }
            t.start = at;
            t.end = s;
            t.escaped = escaped;
            // Only an escaped character can be a line break in a word.
            if (escaped)
                AdvanceTo(s);
            else
                p.m_pos = s;
            t.kind = TK_STRING;
            if (!(flags & RF_WORDS_AS_STRINGS))
                RecogniseFlag(t);
            return true;
        }
        return FailUnknownToken(at);
    }

    bool Finish(TOKEN& t, TOKEN_KIND kind)
    {
        t.kind = kind;
        t.end = p.m_pos;
        return true;
    }

    static void RecogniseFlag(TOKEN& t)
    {
        // The flag words are two to five letters long.
        const long length = t.end - t.start;
        if (length < 2 || length > 5)
            return;
        static const struct {
            const char* word;
            bool value;
            int style;
        } words[] = {
            {"true", true, PS_BOOL_STYLE_TRUE_FALSE}, {"false", false, PS_BOOL_STYLE_TRUE_FALSE},
            {"yes", true, PS_BOOL_STYLE_YES_NO},      {"no", false, PS_BOOL_STYLE_YES_NO},
            {"on", true, PS_BOOL_STYLE_ON_OFF},       {"off", false, PS_BOOL_STYLE_ON_OFF},
        };
        for (const auto& w : words) {
            if (EqualsNoCase(t.start, t.end, w.word)) {
                t.kind = TK_FLAG;
                t.flag = psBOOL(w.value, w.style);
                return;
            }
        }
    }

    // The decoded text of a string token. The text read holds no zero byte
    // (Parse refuses one first), so only a token with a backslash needs the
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

    // --- grammar ---------------------------------------------------------------------------

    // Reads a section body into `section`; ends (true) at a token that does
    // not begin a statement, which is put back.
    bool ReadBody(psSECTION& section, int depth)
    {
        bool ok = ReadStatements(section, depth);
        if (!section.IsNull())
            section.SetSortedLookup(true);
        return ok;
    }

    bool ReadStatements(psSECTION& section, int depth)
    {
        for (;;) {
            TOKEN t;
            if (!Next(t, RF_SKIP_BLANKS | RF_SKIP_NEWLINES | RF_WORDS_AS_STRINGS))
                return false;
            if (t.Is(';'))
                continue;
            if (t.Is('#')) {
                bool stop = false;
                if (!ReadCommand(section, stop))
                    return false;
                if (stop)
                    return true;
                continue;
            }
            if (t.Is('{')) {
                dsDATA block;
                if (!ReadBlock(block, depth))
                    return false;
                section.SetValue("", block);
                continue;
            }
            if (t.kind != TK_STRING) {
                PutBack(t);
                return true;
            }
            // A key of one plain word is read where it lies in the text;
            // the words of a longer key, joined by '.', and a key with
            // escapes or a "." (a path) are put together on the key text
            // stack.
            const int keyStart = keyText.Count();
            const char* key = t.start;
            int keyLength = static_cast<int>(t.end - t.start);
            bool path = keyLength > 0 && std::memchr(key, '.', static_cast<size_t>(keyLength)) != nullptr;
            bool stacked = path || t.escaped;
            if (stacked)
                PushKeyText(t);
            TOKEN n;
            for (;;) {
                // A key is mostly followed by blanks and "=" or "{": those
                // are taken here without reading a token.
                const char* after = PastBlanks(p.m_pos);
                if (!AtEnd(after) && (*after == '=' || *after == '{')) {
                    n.kind = TK_PUNCT;
                    n.punct = *after;
                    p.m_pos = after + 1;
                    break;
                }
                if (!Next(n, RF_SKIP_BLANKS | RF_WORDS_AS_STRINGS))
                    return false;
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
            dsDATA value;
            // A block under a key of this section itself is made in this
            // section's tree at once (a key path's block is made on its own).
            psSECTION_BODY* blockParent = path ? nullptr : section.GetBody();
            if (n.Is('{')) {
                if (!ReadBlock(value, depth, blockParent))
                    return false;
            } else if (n.Is('=')) {
                const int first = values.Count();
                const bool ok = ReadValueList(false, depth, blockParent);
                const int count = values.Count() - first;
                // A block made in this tree that ends up in an array, or
                // not added at all, leaves the tree.
                if (count > 0 && (!ok || count > 1))
                    Disown(values[first], blockParent);
                if (!ok)
                    return false;
                if (count == 0) {
                    p.m_error = "no values found";
                    return false;
                }
                if (count == 1) {
                    value = static_cast<dsDATA&&>(values[first]);
                } else {
                    psARRAY array;
                    array.AssignMoved(&values[first], count);
                    value = dsDataFromArray(array);
                }
                values.Truncate(first);
            } else {
                return FailUnexpected(n);
            }
            // The nested reads may have moved the stack; a key there is found by its offset.
            if (!AddKey(section, stacked ? &keyText[keyStart] : key, keyLength, path, static_cast<dsDATA&&>(value)))
                return false;
            keyText.Truncate(keyStart);
        }
    }

    // When `value` is a section made in `parent`'s tree (ReadBlock with a
    // parent) that no key of `parent` holds, it leaves that tree for one of
    // its own.
    static void Disown(const dsDATA& value, psSECTION_BODY* parent)
    {
        psSECTION_BODY* body = ps_section::BodyOf(value);
        if (parent != nullptr && body != nullptr && body->tree == parent->tree && body->parent == nullptr &&
            body->heldBy == 0)
            ps_section::MoveToOwnTree(body);
    }

    // Appends the unescaped text of `t` to the key text stack (unterminated);
    // true when the text holds a "." (the key is a path). The text read
    // holds no zero byte (Parse refuses one first).
    bool PushKeyText(const TOKEN& t)
    {
        const int length = static_cast<int>(t.end - t.start);
        if (length == 0)
            return false;
        const int at = keyText.Count();
        keyText.Resize(at + length);
        char* out = &keyText[at];
        bool dot = false;
        for (int i = 0; i < length; ++i) {
            out[i] = t.start[i];
            dot |= t.start[i] == '.';
        }
        // Decoding never writes past the character it has read, so it can
        // run in place.
        if (t.escaped)
            keyText.Truncate(at + UnescapeInto(out, length, out));
        return dot;
    }

    // Adds `key` (of `length` characters) holding `value` (moved in). A
    // key that is no `path` (holds no ".") names one key of the section
    // itself, so it is interned and added straight away; a path goes
    // through SetValue.
    bool AddKey(psSECTION& section, const char* key, int length, bool path, dsDATA&& value)
    {
        psSECTION_BODY* body = section.GetBody();
        bool added;
        if (body != nullptr && !path) {
            // Linear lookup while keys are added (SetSortedLookup(false)).
            body->flags = static_cast<uint8_t>((body->flags | PS_SECTION_LINEAR_LOOKUP) & ~PS_SECTION_ORDER_DIRTY);
            const dsSTRID name = InternName(key, length);
            // The name is taken, so adding fails: a block made in this tree
            // leaves it first, so that dropping the value frees it.
            if (ps_section::BodyOf(value) != nullptr && ps_section::FindKey(body, name) >= 0)
                Disown(value, body);
            added = ps_section::AddKey(body, name, static_cast<dsDATA&&>(value), 0) >= 0;
            if (added)
                return true;
        } else {
            section.SetSortedLookup(false);
            added = section.SetValue(dsSTRING(key, length).CStr(), value, 0);
        }
        if (added) {
            section.SetSortedLookup(false);
            return true;
        }
        p.m_error = "key \"";
        p.m_error += section.GetPath();
        p.m_error += ".";
        p.m_error += dsSTRING(key, length);
        p.m_error += "\" already exists";
        return false;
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
        psSECTION block;
        if (parent != nullptr)
            block = psSECTION::Adopt(ps_section::NewChildBody(parent));
        else
            block.Create();
        bool ok = ReadBody(block, depth + 1);
        TOKEN t;
        if (ok && (ok = Next(t, RF_SKIP_BLANKS | RF_SKIP_NEWLINES)) && !t.Is('}')) {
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
        // The block is complete: its key list gives back the room it did not
        // use where it can (when nothing was taken from the arena after it).
        block.GetBody()->keys.TrimInArena();
        out = dsDataFromSection(block);
        return true;
    }

    const dsDATA_TYPE* const intType = &dsGetIntType();
    const dsDATA_TYPE* const floatType = &dsGetFloatType();
    const dsDATA_TYPE* const flagType = &psGetBoolType();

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
    // `blockParent`'s tree when given (see ReadBlock).
    bool ReadValueList(bool inArray, int depth, psSECTION_BODY* blockParent = nullptr)
    {
        const int first = values.Count();
        if (depth >= psPARSE_MAX_DEPTH) {
            p.m_error = "nesting too deep";
            return false;
        }
        TOKEN t;
        if (!Next(t, RF_SKIP_BLANKS | RF_SKIP_NEWLINES))
            return false;
        for (;;) {
            // This value's slot; the nested reads push above it.
            const int slot = values.Count();
            values.PushDefault();
            dsDATA value;
            if (t.Is('[')) {
                if (!ReadValueList(true, depth + 1))
                    return false;
                TOKEN close;
                if (!Next(close, RF_SKIP_BLANKS | RF_SKIP_NEWLINES))
                    return false;
                if (!close.Is(']')) {
                    p.m_error = "closing ']' not found";
                    return false;
                }
                psARRAY array;
                const int count = values.Count() - (slot + 1);
                if (count == 0) {
                    // An empty "[ ]" is still an array value.
                    array.Append(dsDATA());
                    array.Clear();
                } else {
                    array.AssignMoved(&values[slot + 1], count);
                }
                values.Truncate(slot + 1);
                value = dsDataFromArray(array);
            } else if (t.Is('{')) {
                if (!ReadBlock(value, depth + 1, slot == first ? blockParent : nullptr))
                    return false;
            } else if (t.kind == TK_STRING) {
                value = dsDATA::FromString(TokenText(t));
            } else if (t.kind == TK_INT) {
                // Numbers are plain words, written straight into the slot.
                SetNumber(values[slot], intType, t.intValue);
            } else if (t.kind == TK_REAL) {
                SetNumber(values[slot], floatType, t.realValue);
            } else if (t.kind == TK_FLAG) {
                // A flag is a plain word too (trivially destroyed).
                static_assert(std::is_trivially_copyable_v<psBOOL> && std::is_trivially_destructible_v<psBOOL>);
                SetNumber(values[slot], flagType, t.flag);
            } else if (t.Is(',')) {
                PutBack(t);
            } else if (t.Is('#')) {
                if (!ReadMacroReference(value))
                    return false;
            } else {
                values.Pop();
                if (!inArray && t.Is(';'))
                    return true;
                PutBack(t);
                return true;
            }
            if (!value.IsEmpty())
                values[slot] = static_cast<dsDATA&&>(value);

            // In an array line breaks separate values too; outside one a
            // line break ends the list unless a comma stands before it. The
            // usual separators, a comma or a line break after blanks, are
            // settled here without reading a token; a list ended by a line
            // break leaves the position before the blanks, as a token put
            // back would.
            const char* after = PastBlanks(p.m_pos);
            if (!AtEnd(after)) {
                if (*after == ',') {
                    p.m_pos = after + 1;
                    if (!Next(t, RF_SKIP_BLANKS | RF_SKIP_NEWLINES))
                        return false;
                    continue;
                }
                if (!inArray && (*after == '\n' || *after == '\r'))
                    return true;
            }
            TOKEN sep;
            if (!Next(sep, inArray ? RF_SKIP_BLANKS | RF_SKIP_NEWLINES : RF_SKIP_BLANKS))
                return false;
            if (!sep.Is(',')) {
                t = sep;
            } else if (!Next(t, RF_SKIP_BLANKS | RF_SKIP_NEWLINES)) {
                return false;
            }
        }
    }

    // After "#" in a value position: the reference name and its value.
    bool ReadMacroReference(dsDATA& out)
    {
        dsSTRING name;
        TOKEN t;
        for (;;) {
            if (!Next(t, RF_SKIP_BLANKS | RF_WORDS_AS_STRINGS))
                return false;
            if (t.kind != TK_STRING)
                break;
            if (!name.IsEmpty())
                name += '.';
            name += TokenText(t);
        }
        PutBack(t);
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
    bool ReadCommand(psSECTION& section, bool& stop)
    {
        TOKEN t;
        if (!Next(t, RF_WORDS_AS_STRINGS))
            return false;
        if (t.kind != TK_STRING)
            return FailUnexpected(t, ", waiting cmd name");
        int length = static_cast<int>(t.end - t.start);
        auto is = [&](const char* name) {
            return length == static_cast<int>(std::strlen(name)) && std::memcmp(t.start, name, length) == 0;
        };
        if (is("parent")) {
            TOKEN name;
            if (!Next(name, RF_SKIP_BLANKS | RF_WORDS_AS_STRINGS))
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
            const char* stopAt = t.end;
            while (!AtEnd(stopAt))
                ++stopAt;
            dsSTRING script(t.end, static_cast<int>(stopAt - t.end));
            if (!AddKey(section, "#ssl", 4, false, dsDATA::FromString(script)))
                return false;
            AdvanceTo(stopAt);
            stop = true;
            return true;
        }
        if (is("ssl_begin")) {
            static const char marker[] = "#ssl_end";
            const int markerLength = static_cast<int>(sizeof marker - 1);
            for (const char* q = t.end; !AtEnd(q); ++q) {
                if (p.m_end - q < markerLength || std::memcmp(q, marker, markerLength) != 0)
                    continue;
                const char* b = q;
                while (b > t.end && (b[-1] == ' ' || b[-1] == '\t'))
                    --b;
                // The marker begins a line: after a line feed, or after a
                // carriage return that is a line break of its own.
                if (b <= t.end || (b[-1] != '\n' && b[-1] != '\r'))
                    continue;
                dsSTRING script(t.end, static_cast<int>(b - 1 - t.end));
                if (!AddKey(section, "#ssl", 4, false, dsDATA::FromString(script)))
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

bool psPARSER::Parse(const char* start, const char* end, psSECTION& section, const char* const* symbols,
                     int symbolCount)
{
    if (start == nullptr || end < start)
        end = start;
    m_error.Clear();
    m_conditioned.Clear();
    m_linkSections.Resize(0);
    m_linkNames.Resize(0);
    m_start = m_pos = m_lineStart = start;
    m_end = end;
    m_line = 1;
    if (section.IsNull())
        section.Create();

    if (const void* nul = start < end ? std::memchr(start, 0, static_cast<size_t>(end - start)) : nullptr) {
        m_line = psLineOf(start, static_cast<const char*>(nul), &m_lineStart);
        m_error = psNUL_BYTE_MESSAGE;
        return false;
    }

    if (psNeedsConditionalPass(start, end)) {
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

    // The keys and values read come from one arena; its chunks go with
    // the last of their blocks.
    dsARENA arena;
    const dsARENA_SCOPE arenaScope(arena);
    psPARSE_RUN run{*this};
    TOKEN t;
    if (!run.Next(t, RF_SKIP_BLANKS | RF_SKIP_NEWLINES))
        return false;
    if (t.Is('[')) {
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
    if (!run.ReadBody(section, 0))
        return false;
    if (!run.Next(t, RF_SKIP_BLANKS | RF_SKIP_NEWLINES))
        return false;
    if (t.kind != TK_END)
        return run.FailUnexpected(t);
    return run.ResolveParentLinks();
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
