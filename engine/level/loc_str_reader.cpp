#include "engine/level/loc_str_reader.h"

#include <cstddef>
#include <vector>

namespace {

// The state of one line being split into its key and text.
class LINE_PARSER {
public:
    // Parses units [begin, end) of one line (little-endian pairs of bytes
    // from `base`); true with the line's tokens when it is valid and not
    // empty.
    bool Parse(const uint8_t* base, int32_t begin, int32_t end);

    char m_key[locSTR_KEY_MAX];
    int32_t m_keyLength = 0;
    // Room for the longest text of the line: the text is never longer.
    std::vector<char16_t> m_text;
    int32_t m_textLength = 0;

private:
    // Appends a character to the current token; false when it is a key
    // character outside ASCII.
    bool Emit(char16_t c);

    int m_token = 0;   // 0 key, 1 text, 2 and above ignored
    bool m_inToken = false;
};

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

inline bool LINE_PARSER::Emit(char16_t c)
{
    m_inToken = true;
    if (m_token == 0) {
        if (c == 0 || c > 127)
            return false;
        if (m_keyLength < locSTR_KEY_MAX)
            m_key[m_keyLength++] = static_cast<char>(c);
    } else if (m_token == 1) {
        m_text[static_cast<size_t>(m_textLength++)] = c;
    }
    return true;
}

// The i-th unit of little-endian UTF-16 bytes.
inline char16_t Unit(const uint8_t* base, int32_t i)
{
    return static_cast<char16_t>(base[2 * i] | (base[2 * i + 1] << 8));
}

bool LINE_PARSER::Parse(const uint8_t* base, int32_t begin, int32_t end)
{
    m_keyLength = 0;
    m_textLength = 0;
    if (m_text.size() < static_cast<size_t>(end - begin))
        m_text.resize(static_cast<size_t>(end - begin));
    m_token = 0;
    m_inToken = false;
    if (begin == end || Unit(base, begin) == u';')
        return false;
    bool quoted = false;
    for (int32_t p = begin; p < end; ++p) {
        const char16_t c = Unit(base, p);
        if (m_token == 1) {
            // A run of plain text characters in one go.
            int32_t q = p;
            for (char16_t d = c; d != u'"' && d != u'\\' && (quoted || (d != u' ' && d != u'\t'));) {
                m_text[static_cast<size_t>(m_textLength++)] = d;
                if (++q == end)
                    break;
                d = Unit(base, q);
            }
            if (q > p) {
                m_inToken = true;
                p = q - 1;
                continue;
            }
        }
        if (c == u'"') {
            quoted = !quoted;
            m_inToken = true;
            continue;
        }
        if (!quoted && (c == u' ' || c == u'\t')) {
            if (m_inToken) {
                ++m_token;
                m_inToken = false;
            }
            continue;
        }
        if (c != u'\\') {
            if (!Emit(c))
                return false;
            continue;
        }
        if (++p == end)
            return false;
        const char16_t escaped = Unit(base, p);
        switch (escaped) {
        case u'"':
        case u'\\':
            if (!Emit(escaped))
                return false;
            break;
        case u'n':
            if (!Emit(u'\n'))
                return false;
            break;
        case u'0': {
            // The numeric escape takes the rest of the line.
            uint32_t value = 0;
            for (++p; p < end; ++p) {
                const int digit = HexDigit(Unit(base, p));
                if (digit < 0)
                    return false;
                value = (value * 16 + static_cast<uint32_t>(digit)) & 0xFFFFu;
            }
            return Emit(static_cast<char16_t>(value));
        }
        default: return false;
        }
    }
    // A line of blanks has no key token.
    return !quoted && (m_token > 0 || m_inToken);
}

}   // namespace

bool locReadStringFile(const uint8_t* bytes, int32_t size, locSTR_SINK sink, void* context)
{
    if (!bytes || size < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)
        return false;
    // The units after the mark; a trailing odd byte is dropped.
    const uint8_t* const base = bytes + 2;
    const int32_t end = (size - 2) / 2;
    LINE_PARSER parser;
    int32_t p = 0;
    while (p < end) {
        int32_t lineEnd = p;
        while (lineEnd < end && Unit(base, lineEnd) != u'\r' && Unit(base, lineEnd) != u'\n')
            ++lineEnd;
        if (parser.Parse(base, p, lineEnd)) {
            const locSTR_LINE line{parser.m_key, parser.m_keyLength, parser.m_text.data(), parser.m_textLength};
            sink(context, line);
        }
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    return true;
}
