// Parameter-script text writer.
#include "engine/ps/ps_text_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/ds/ds_types_string.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// How much care the text needs. When the finished text holds "#if" (or a
// stray closing directive), the reader runs the conditional pass over all of
// it, which knows nothing of strings: each line that holds a "#" keeps only
// the directive word and one more word. The writer then checks each entry
// and leaves out (as an "//err:" comment) what the pass would change.
struct WRITE_MODE {
    bool passSafe = false;
};

dsSTRING ValueText(int level, const dsDATA& value, const WRITE_MODE& mode);

// Appends to a text that grows entry by entry: its room at least doubles
// when it runs out, so a section or array of n entries is written in time
// linear in n (a plain append makes room for exactly the new characters).
void AppendGrowing(dsSTRING& out, const dsSTRING& text)
{
    const int needed = out.Length() + text.Length();
    if (out.Capacity() < needed)
        out.Reserve(needed <= (1 << 29) ? needed * 2 : needed);
    out += text;
}

void Indent(dsSTRING& out, int level)
{
    for (int i = 0; i < level; ++i)
        out += '\t';
}

bool IsWordChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '"' || c == '_' ||
           c == '.' || c == '|' || c == '%' || c == '*' || c == '#';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A control character that no quoted string can hold as it is.
bool IsBareControl(unsigned char c) { return c < 32 && c != '\t' && c != '\n' && c != '\r'; }

// True when the conditional pass leaves `text` exactly as it is (it holds
// no directive and no "#" line that the pass would cut).
bool PassKeeps(const dsSTRING& text)
{
    if (!text.Contains("#"))
        return true;
    dsSTRING out;
    dsSTRING error;
    const char* s = text.CStr();
    if (!psRunConditionalPass(s, s + text.Length(), nullptr, 0, out, error))
        return false;
    return out == text;
}

// The value's text under explicit conversion; empty when it does not convert.
dsSTRING ExplicitText(const dsDATA& value)
{
    if (value.IsEmpty())
        return dsSTRING();
    dsDATA copy = value;
    if (!copy.ConvertTo(&dsGetStringType(), 2))
        return dsSTRING();
    return copy.AsString();
}

dsSTRING Quoted(const dsSTRING& text)
{
    dsSTRING out = "\"";
    out += psEscapeText(text.CStr(), text.Length());
    out += '"';
    return out;
}

// A raw block reads back only when its text holds no ">>>" and does not end
// in ">" (which would join the closing ">>>").
bool FitsRawBlock(const char* s, int length)
{
    return std::strstr(s, ">>>") == nullptr && (length == 0 || s[length - 1] != '>');
}

// A string that holds a control character other than tab, line feed and
// carriage return. A raw block carries it; the reader unescapes a raw
// block's text, so each backslash is doubled. Where no raw block fits, a
// quoted string still carries a control character that follows a
// backslash: the reader takes the pair as it is. Empty when neither fits.
dsSTRING ControlText(const dsSTRING& text)
{
    const char* s = text.CStr();
    const int length = text.Length();
    if (FitsRawBlock(s, length)) {
        dsSTRING out = "<<<";
        for (int i = 0; i < length; ++i) {
            if (s[i] == '\\')
                out += '\\';
            out += s[i];
        }
        out += ">>>";
        return out;
    }
    dsSTRING out = "\"";
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\' && i + 1 < length && IsBareControl(static_cast<unsigned char>(s[i + 1]))) {
            out += '\\';
            out += s[++i];
            continue;
        }
        if (IsBareControl(c))
            return dsSTRING();
        out += psEscapeText(s + i, 1);
    }
    out += '"';
    return out;
}

bool HasBareControl(const char* s)
{
    for (; *s != 0; ++s) {
        if (IsBareControl(static_cast<unsigned char>(*s)))
            return true;
    }
    return false;
}

// A string value: a raw block when its first line feed is among its first
// five characters, else quoted. Text with a backslash or ">>>", or ending
// in ">", is quoted, since a raw block would not read back unchanged.
dsSTRING StringText(const dsSTRING& text)
{
    const char* s = text.CStr();
    if (HasBareControl(s))
        return ControlText(text);
    const char* lf = std::strchr(s, '\n');
    bool raw = lf != nullptr && lf - s <= 4 && std::strchr(s, '\\') == nullptr && FitsRawBlock(s, text.Length());
    if (!raw)
        return Quoted(text);
    dsSTRING out = "<<<";
    out += text;
    out += ">>>";
    return out;
}

// The text of a key name in a "name = value" line: quoted when it is empty
// or holds a character that is not a word character, and when it begins
// with a digit, "#" or a double quote (the reader would take those for a
// number, a command or a quoted string).
dsSTRING KeyText(const char* name)
{
    if (HasBareControl(name))
        return ControlText(dsSTRING(name));
    bool quote = name[0] == 0;
    for (const char* c = name; *c != 0; ++c) {
        if (!IsWordChar(static_cast<unsigned char>(*c)))
            quote = true;
    }
    char first = name[0];
    if (IsDigit(first) || first == '#' || first == '"')
        quote = true;
    return quote ? Quoted(dsSTRING(name)) : dsSTRING(name);
}

// The reader's accumulation of a real's digits: the whole part as a 32-bit
// integer (wrapping), then each fraction digit times a weight that starts
// at 0.1 and shrinks by 0.1, all in 32-bit float arithmetic.
float AddDigit(float value, int digit, float weight) { return value + static_cast<float>(digit) * weight; }

// True when the reader reads the real `text` (sign, digits, ".", digits)
// as exactly `real`, bit for bit.
bool ReadsAs(const char* text, float real)
{
    const char* s = text;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    uint32_t whole = 0;
    for (; IsDigit(*s); ++s)
        whole = whole * 10u + static_cast<uint32_t>(*s - '0');
    if (*s != '.')
        return false;
    float value = static_cast<float>(static_cast<int32_t>(whole));
    float weight = 0.1f;
    for (++s; IsDigit(*s); ++s) {
        value = AddDigit(value, *s - '0', weight);
        weight *= 0.1f;
    }
    if (*s != 0)
        return false;
    const float read = negative ? -value : value;
    return std::memcmp(&read, &real, sizeof read) == 0;
}

// Finds fraction digits that take `value` to `target` under the reader's
// accumulation; a few alternatives per digit, a bounded number of steps.
bool FindFraction(float value, float weight, float target, char* digits, int depth, int& budget)
{
    if (value == target)
        return true;
    if (depth >= 48 || weight == 0.0f || --budget < 0)
        return false;
    int largest = 0;
    for (int d = 9; d >= 0; --d) {
        const float next = AddDigit(value, d, weight);
        if (next == target) {
            digits[depth] = static_cast<char>('0' + d);
            digits[depth + 1] = 0;
            return true;
        }
        if (next < target && largest == 0)
            largest = d;
    }
    for (int d = largest; d >= 0 && d >= largest - 1; --d) {
        digits[depth] = static_cast<char>('0' + d);
        digits[depth + 1] = 0;
        if (FindFraction(AddDigit(value, d, weight), weight * 0.1f, target, digits, depth + 1, budget))
            return true;
    }
    return false;
}

// A real as text that the reader reads back as the same float, bit for bit:
// the whole part, a ".", and the fewest fraction digits the reader's float
// accumulation needs (at least one). Empty when no such text exists: not a
// number, infinite, or beyond 2^31, which the reader's integer part cannot
// hold.
dsSTRING PlainRealText(float real)
{
    if (!std::isfinite(real))
        return dsSTRING();
    const bool negative = std::signbit(real);
    const float target = negative ? -real : real;
    if (target > 2147483648.0f)
        return dsSTRING();
    // The usual six decimals, where they read back exactly.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(real));
    if (ReadsAs(buffer, real))
        return dsSTRING(buffer);
    // 2^31 itself is read from 2147483647, which rounds to it as a float.
    const uint32_t whole = target >= 2147483648.0f ? 2147483647u : static_cast<uint32_t>(target);
    const float start = static_cast<float>(static_cast<int32_t>(whole));
    char digits[64] = "0";
    bool found = start == target;
    if (!found) {
        int budget = 4096;
        digits[0] = 0;
        found = start < target && FindFraction(start, 0.1f, target, digits, 0, budget);
    }
    if (!found)
        return dsSTRING();
    std::snprintf(buffer, sizeof buffer, "%s%u.%s", negative ? "-" : "", static_cast<unsigned>(whole), digits);
    return dsSTRING(buffer);
}

// A real as text that reads back bit for bit: the plain form where one
// exists, else a percent. A percent ("2.7%" is 2.7 times 0.01, rounded) can
// fall between the sums that fraction digits reach; written as the percent
// of a plain real, it reads back itself. That real is one of the few floats
// next to the quotient. Empty when neither form exists.
dsSTRING RealText(float real)
{
    dsSTRING plain = PlainRealText(real);
    if (!plain.IsEmpty() || !std::isfinite(real))
        return plain;
    const bool negative = std::signbit(real);
    const float target = negative ? -real : real;
    float hundreds = target / 0.01f;
    for (int step = 0; step < 4; ++step)
        hundreds = std::nextafter(hundreds, 0.0f);
    for (int step = 0; step < 9; ++step, hundreds = std::nextafter(hundreds, HUGE_VALF)) {
        const dsSTRING base = hundreds * 0.01f == target ? PlainRealText(hundreds) : dsSTRING();
        if (!base.IsEmpty())
            return dsSTRING(negative ? "-" : "") + base + "%";
    }
    return dsSTRING();
}

// True when `text` is a number that the reader takes whole: a sign, digits
// (at most nine, so the integer cannot wrap) and an optional fraction.
bool IsPlainNumber(const char* text)
{
    const char* s = text;
    if (*s == '-' || *s == '+')
        ++s;
    int digits = 0;
    while (IsDigit(*s)) {
        ++s;
        ++digits;
    }
    if (digits == 0 || digits > 9)
        return false;
    if (*s == '.') {
        ++s;
        if (!IsDigit(*s))
            return false;
        while (IsDigit(*s))
            ++s;
    }
    return *s == 0;
}

// An old-format value: its text as it is when the reader takes it as one
// number or one word, else as a quoted string (old-format text may hold
// anything up to the line's end).
dsSTRING OldText(const dsDATA& value)
{
    dsSTRING text = ExplicitText(value);
    const char* s = text.CStr();
    if (text.IsEmpty() || IsPlainNumber(s))
        return text;
    bool word = !IsDigit(s[0]) && s[0] != '.' && s[0] != '+' && s[0] != '-';
    for (const char* c = s; *c != 0 && word; ++c)
        word = IsWordChar(static_cast<unsigned char>(*c)) && *c != '"' && *c != '#';
    return word ? text : StringText(text);
}

// The "#ssl" script as a "#ssl_begin" block, or, where a block cannot hold
// it (a line of it begins "#ssl_end") or the conditional pass would change
// the block, as a quoted "#ssl" key: in its usual string form, else, for the
// conditional pass, on a single line with its line breaks escaped. Either
// way the script gains a line break in front when it has none, so all forms
// read back alike. Empty when no form reads back.
dsSTRING ScriptEntry(int level, const dsSTRING& script, const WRITE_MODE& mode)
{
    const bool leadingBreak = !script.IsEmpty() && (script[0] == '\n' || script[0] == '\r');
    dsSTRING out;
    if (!script.Contains("#ssl_end")) {
        Indent(out, level);
        out += "#ssl_begin";
        if (!leadingBreak)
            out += '\n';
        out += script;
        out += '\n';
        Indent(out, level);
        out += "#ssl_end\n";
        if (!mode.passSafe || PassKeeps(out))
            return out;
    }
    const dsSTRING text = leadingBreak ? script : dsSTRING("\n") + script;
    const dsSTRING forms[] = {StringText(text), HasBareControl(text.CStr()) ? dsSTRING() : Quoted(text)};
    for (const dsSTRING& value : forms) {
        if (value.IsEmpty())
            continue;
        out.Clear();
        Indent(out, level);
        out += KeyText("#ssl");
        out += '=';
        out += value;
        out += '\n';
        if (!mode.passSafe || PassKeeps(out))
            return out;
    }
    return dsSTRING();
}

// The line of a key whose value cannot be written: a comment, which names
// the key unless the conditional pass would change the line.
dsSTRING ErrorEntry(int level, const char* name, const WRITE_MODE& mode)
{
    dsSTRING out;
    Indent(out, level);
    out += "//err: ";
    dsSTRING line = out;
    line += KeyText(name);
    line += "    =    \n";
    if (!line.Contains("\r") && line.FindSubstring("\n") == line.Length() - 1 && (!mode.passSafe || PassKeeps(line)))
        return line;
    out += '\n';
    return out;
}

dsSTRING SectionText(int level, const psSECTION& section, const WRITE_MODE& mode)
{
    dsSTRING out;
    if (section.IsNull())
        return out;
    if (level > 0)
        out += "{\n";
    int count = section.Count();
    for (int i = 0; i < count; ++i) {
        dsSTRID id = section.GetKeyName(i);
        const char* name = id.IsValid() ? id.GetStr() : "";
        dsDATA value = section.GetValueAt(i);
        // The "#ssl" key holds a script; its text may also come unconverted
        // from the older format, and is written as a script all the same (as
        // a quoted string it would read back as a script and be written in
        // another form the next time).
        const psVALUE_KIND kind = psValueKind(value);
        if (std::strcmp(name, "#ssl") == 0 && (kind == PS_KIND_STRING || kind == PS_KIND_OLD)) {
            const dsSTRING script = kind == PS_KIND_STRING ? value.AsString() : ExplicitText(value);
            dsSTRING entry = ScriptEntry(level, script, mode);
            AppendGrowing(out, entry.IsEmpty() ? ErrorEntry(level, name, mode) : entry);
            continue;
        }
        dsSTRING text;
        if (std::strchr(name, '.') == nullptr)
            text = ValueText(level + 1, value, mode);
        // Only a section may stand without a name: it reads back as an
        // unnamed block. A name with control characters that neither a raw
        // block nor a quoted string keeps has no key text: like a value no
        // form carries, its entry becomes an error line.
        const bool unnamed = name[0] == 0 && kind == PS_KIND_SECTION;
        const dsSTRING key = text.IsEmpty() || unnamed ? dsSTRING() : KeyText(name);
        dsSTRING entry;
        if (!text.IsEmpty() && (unnamed || !key.IsEmpty())) {
            Indent(entry, level);
            if (!unnamed) {
                entry += key;
                // A line with a "#" has no blanks the conditional pass could
                // cut it at.
                entry += key.Contains("#") || text.Contains("#") ? "=" : "    =    ";
            }
            entry += text;
            entry += '\n';
            if (mode.passSafe && !PassKeeps(entry))
                entry.Clear();
        }
        AppendGrowing(out, entry.IsEmpty() ? ErrorEntry(level, name, mode) : entry);
    }
    if (level > 0) {
        Indent(out, level - 1);
        out += '}';
    }
    return out;
}

// An array, one element per line. An empty element is an empty line; at the
// end it takes a "," after it, since the reader drops an empty last element
// that no comma follows. Empty when an element cannot be written for the
// conditional pass.
dsSTRING ArrayText(int level, const psARRAY& array, const WRITE_MODE& mode)
{
    dsSTRING out = "[\n";
    int count = array.Count();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            AppendGrowing(out, dsSTRING(",\n"));
        dsSTRING element;
        Indent(element, level);
        dsSTRING text = ValueText(level + 1, array.Get(i), mode);
        element += text;
        if (mode.passSafe && !PassKeeps(element))
            return dsSTRING();
        if (text.IsEmpty() && i == count - 1)
            element += ',';
        AppendGrowing(out, element);
    }
    out += '\n';
    Indent(out, level > 0 ? level - 1 : 0);
    out += ']';
    return out;
}

dsSTRING ValueText(int level, const dsDATA& value, const WRITE_MODE& mode)
{
    // A tree built in code can hold itself through an array; past this
    // depth nothing is written (the key's line becomes an "//err: " comment).
    if (level > psWRITE_MAX_DEPTH)
        return dsSTRING();
    switch (psValueKind(value)) {
    case PS_KIND_SECTION: return SectionText(level, psSECTION::FromData(value), mode);
    case PS_KIND_ARRAY: {
        psARRAY array;
        psDataToArray(value, array);
        return ArrayText(level, array, mode);
    }
    case PS_KIND_STRING: return StringText(value.AsString());
    case PS_KIND_FLOAT: return RealText(value.AsFloat());
    case PS_KIND_OLD: return OldText(value);
    default: return ExplicitText(value);
    }
}

}   // namespace

dsSTRING psValueToText(int level, const dsDATA& value)
{
    WRITE_MODE mode;
    dsSTRING text = ValueText(level, value, mode);
    if (!psNeedsConditionalPass(text.CStr(), text.CStr() + text.Length()))
        return text;
    mode.passSafe = true;
    return ValueText(level, value, mode);
}

dsSTRING psSECTION::ToText() const
{
    if (IsNull())
        return dsSTRING();
    return psValueToText(0, dsDataFromSection(*this));
}
