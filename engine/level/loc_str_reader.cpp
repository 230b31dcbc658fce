#include "engine/level/loc_str_reader.h"

#include <vector>

namespace {

// The state of one line being split into its key and text.
class LINE_PARSER {
public:
    // Parses units [begin, end) of one line; true with the line's tokens
    // when it is valid and not empty.
    bool Parse(const char16_t* begin, const char16_t* end);

    char m_key[locSTR_KEY_MAX];
    int32_t m_keyLength = 0;
    std::vector<char16_t> m_text;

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

bool LINE_PARSER::Emit(char16_t c)
{
    m_inToken = true;
    if (m_token == 0) {
        if (c == 0 || c > 127)
            return false;
        if (m_keyLength < locSTR_KEY_MAX)
            m_key[m_keyLength++] = static_cast<char>(c);
    } else if (m_token == 1) {
        m_text.push_back(c);
    }
    return true;
}

bool LINE_PARSER::Parse(const char16_t* begin, const char16_t* end)
{
    m_keyLength = 0;
    m_text.clear();
    m_token = 0;
    m_inToken = false;
    if (begin == end || *begin == u';')
        return false;
    bool quoted = false;
    for (const char16_t* p = begin; p < end; ++p) {
        const char16_t c = *p;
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
        switch (*p) {
        case u'"':
        case u'\\':
            if (!Emit(*p))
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
                const int digit = HexDigit(*p);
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
    const int32_t count = (size - 2) / 2;
    std::vector<char16_t> units(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        units[static_cast<size_t>(i)] = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    LINE_PARSER parser;
    const char16_t* p = units.data();
    const char16_t* const end = p + count;
    while (p < end) {
        const char16_t* lineEnd = p;
        while (lineEnd < end && *lineEnd != u'\r' && *lineEnd != u'\n')
            ++lineEnd;
        if (parser.Parse(p, lineEnd)) {
            const locSTR_LINE line{parser.m_key, parser.m_keyLength, parser.m_text.data(),
                                   static_cast<int32_t>(parser.m_text.size())};
            sink(context, line);
        }
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    return true;
}
