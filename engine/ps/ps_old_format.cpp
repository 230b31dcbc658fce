// The older line-oriented parameter-script format: [section] and key=value lines.
#include <cstdint>
#include <cstring>

#include "engine/ds/ds_arena.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section_body.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// One line of the older format, trimmed; empty when it holds control bytes.
struct OLD_LINE {
    const char* start = nullptr;
    const char* end = nullptr;
    bool IsEmpty() const { return start == end; }
    dsSTRING Text() const { return dsSTRING(start, static_cast<int>(end - start)); }
};

void TrimOld(const char*& s, const char*& e)
{
    while (s < e && static_cast<unsigned char>(*s) <= 32)
        ++s;
    while (e > s && static_cast<unsigned char>(e[-1]) <= 32)
        --e;
}

// The end of the line at `at` (its line break or the end of the text) and,
// in `next`, the start of the line after it.
const char* LineEnd(const char* at, const char* end, const char*& next)
{
    const char* cr = at;
    while (cr < end && *cr != '\r' && *cr != '\n')
        ++cr;
    next = cr;
    if (next < end) {
        const char c = *next++;
        if (next < end && (*next == '\r' || *next == '\n') && *next != c)
            ++next;
    }
    return cr;
}

// Reads a few lines ahead of the parser for section lines "[name]": for
// each it asks for the cache line where the name's lookup begins and, some
// lines later, for the root's index record of the name, so that in a file
// of many sections the lookups overlap their cache misses instead of
// stalling the parser one after the other. It only reads: a line it takes
// for a section line wrongly costs a wasted request.
class SECTION_LOOKAHEAD {
public:
    SECTION_LOOKAHEAD(const char* start, const char* end, const psSECTION_BODY* root)
        : m_scan(start), m_end(end), m_root(root)
    {
    }

    // The parser moves to its next line: the lookahead reads one more.
    void Advance()
    {
        ++m_parserLine;
        while (m_scan < m_end && m_scanLine < m_parserLine + kLinesAhead) {
            const char* next;
            const char* lineEnd = LineEnd(m_scan, m_end, next);
            Look(m_scan, lineEnd);
            m_scan = next;
            ++m_scanLine;
        }
        // A section line half the way ahead is looked up, without interning.
        while (m_count > 0 && m_ahead[m_first].line <= m_parserLine + kLinesAhead / 2) {
            const AHEAD& a = m_ahead[m_first];
            const dsSTRID id = m_names.Find(a.name, a.length, a.hash);
            if (id.IsValid())
                ps_section::PrefetchKey(m_root, id);
            m_first = (m_first + 1) % kMaxAhead;
            --m_count;
        }
    }

private:
    static constexpr int kLinesAhead = 16;
    static constexpr int kMaxAhead = kLinesAhead;

    struct AHEAD {
        const char* name;
        size_t length;
        uint32_t hash;
        int64_t line;
    };

    void Look(const char* s, const char* e)
    {
        TrimOld(s, e);
        if (s == e || *s != '[' || m_count == kMaxAhead)
            return;
        const char* close = static_cast<const char*>(std::memchr(s, ']', static_cast<size_t>(e - s)));
        if (close == nullptr)
            return;
        const char* nameStart = s + 1;
        const char* nameEnd = close;
        TrimOld(nameStart, nameEnd);
        const size_t length = static_cast<size_t>(nameEnd - nameStart);
        if (length == 0)
            return;
        AHEAD& a = m_ahead[(m_first + m_count++) % kMaxAhead];
        a.name = nameStart;
        a.length = length;
        a.hash = m_names.Hash(nameStart, length);
        a.line = m_scanLine;
        m_names.Prefetch(a.hash);
    }

    dsSTRID_TABLE& m_names = dsSTRID_TABLE::Get();
    const char* m_scan;
    const char* const m_end;
    const psSECTION_BODY* m_root;
    int64_t m_scanLine = 0;     // lines the lookahead has read
    int64_t m_parserLine = 0;   // lines the parser has begun
    AHEAD m_ahead[kMaxAhead];
    int m_first = 0;
    int m_count = 0;
};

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

    psSECTION current;
    SECTION_LOOKAHEAD lookahead(start, end, root.GetBody());
    const char* next = start;
    while (next < end) {
        const char* lineStart = next;
        // The line ends at its line break: CR LF, LF, CR or LF CR.
        const char* cr = LineEnd(lineStart, end, next);
        lookahead.Advance();
        ++m_line;
        m_lineStart = lineStart;

        OLD_LINE line;
        line.start = lineStart;
        line.end = cr;
        for (const char* c = lineStart; c < cr; ++c) {
            unsigned char b = static_cast<unsigned char>(*c);
            if (b < 32 || b > 127) {
                line.end = line.start;
                break;
            }
        }
        TrimOld(line.start, line.end);
        if (line.IsEmpty() || *line.start == ';')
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
            const char* close = static_cast<const char*>(std::memchr(line.start, ']', line.end - line.start));
            if (close == nullptr) {
                m_error = "No right bracket at line ";
                m_error += line.Text();
                return false;
            }
            const char* nameStart = line.start + 1;
            const char* nameEnd = close;
            TrimOld(nameStart, nameEnd);
            const size_t nameLength = static_cast<size_t>(nameEnd - nameStart);
            if (nameLength == 4 && std::memcmp(nameStart, "#ssl", 4) == 0) {
                root.SetValue("#ssl", dsDATA::FromString(dsSTRING(next, static_cast<int>(end - next))));
                return true;
            }
            if (std::memchr(nameStart, '.', nameLength) == nullptr) {
                // A plain name: a key of the root. A new section is made in
                // the root's tree and added under it; a repeated header
                // carries on in the section it made before.
                psSECTION_BODY* rootBody = root.GetBody();
                const dsSTRID id = dsSTRID_TABLE::Get().Intern(nameStart, nameLength);
                const int existing = ps_section::FindKey(rootBody, id);
                if (existing < 0) {
                    current = psSECTION::Adopt(ps_section::NewChildBody(rootBody));
                    ps_section::AddKey(rootBody, id, dsDataFromSection(current), 0);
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

        const char* eq = static_cast<const char*>(std::memchr(line.start, '=', line.end - line.start));
        const char* keyStart = line.start;
        const char* keyEnd = eq != nullptr ? eq : line.start;
        const char* valueStart = eq != nullptr ? eq + 1 : line.start;
        const char* valueEnd = line.end;
        TrimOld(keyStart, keyEnd);
        TrimOld(valueStart, valueEnd);
        const size_t keyLength = static_cast<size_t>(keyEnd - keyStart);
        // A repeated key replaces the earlier one (RemoveKey could release
        // the handle of a section left empty, so the replace flag is used).
        // The value's text is kept in the read's arena, as the text
        // reader's strings are.
        dsSTRING valueText;
        if (valueEnd > valueStart) {
            const size_t valueLength = static_cast<size_t>(valueEnd - valueStart);
            std::memcpy(valueText.AllocBuffer(static_cast<int>(valueLength), dsARENA::Current()), valueStart,
                        valueLength);
        }
        dsDATA value = dsDataFromPsOld(valueText);
        const int setFlags = keyLength == 0 ? 0 : PS_SET_REPLACE;
        if (std::memchr(keyStart, '.', keyLength) == nullptr) {
            // A plain key of the current section.
            const dsSTRID id = dsSTRID_TABLE::Get().Intern(keyStart, keyLength);
            if (ps_section::AddKey(current.GetBody(), id, static_cast<dsDATA&&>(value), setFlags) >= 0)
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
