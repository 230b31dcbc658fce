// Parameter-script text writer.
#include "ps/ps_text_writer.h"

#include <cstring>

#include "ds/ds_types_string.h"
#include "ps/ps_array.h"
#include "ps/ps_getters.h"
#include "ps/ps_old.h"
#include "ps/ps_section.h"
#include "ps/ps_text_reader.h"

namespace {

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

// A string value: a raw block when its first line feed is among its first
// five characters, else quoted. Text with a backslash or ">>>" is always
// quoted, since a raw block would not read back unchanged.
dsSTRING StringText(const dsSTRING& text)
{
    const char* s = text.CStr();
    const char* lf = std::strchr(s, '\n');
    bool raw = lf != nullptr && lf - s <= 4 && std::strchr(s, '\\') == nullptr && std::strstr(s, ">>>") == nullptr;
    if (!raw)
        return Quoted(text);
    dsSTRING out = "<<<";
    out += text;
    out += ">>>";
    return out;
}

// The text of a key name in a "name = value" line: quoted when it holds a
// character that is not a word character, and when it begins with a digit,
// "#" or a double quote (the reader would take those for a number, a
// command or a quoted string).
dsSTRING KeyText(const char* name)
{
    bool quote = false;
    for (const char* c = name; *c != 0; ++c) {
        if (!IsWordChar(static_cast<unsigned char>(*c)))
            quote = true;
    }
    char first = name[0];
    if ((first >= '0' && first <= '9') || first == '#' || first == '"')
        quote = true;
    return quote ? Quoted(dsSTRING(name)) : dsSTRING(name);
}

dsSTRING SectionText(int level, const psSECTION& section)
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
        if (std::strcmp(name, "#ssl") == 0) {
            dsSTRING script;
            dsDataToString(value, script);
            // The block's text runs from just after "#ssl_begin" to the line
            // break before "#ssl_end": a script that begins with a line break
            // is written directly after the command, so that reading it back
            // gives the same text and writing again adds nothing.
            Indent(out, level);
            out += "#ssl_begin";
            if (script.IsEmpty() || (script[0] != '\n' && script[0] != '\r'))
                out += '\n';
            out += script;
            out += '\n';
            Indent(out, level);
            out += "#ssl_end\n";
            continue;
        }
        dsSTRING text;
        if (std::strchr(name, '.') == nullptr)
            text = psValueToText(level + 1, value);
        Indent(out, level);
        if (text.IsEmpty())
            out += "//err: ";
        if (name[0] == 0) {
            out += text;
        } else {
            out += KeyText(name);
            out += "    =    ";
            out += text;
        }
        out += '\n';
    }
    if (level > 0) {
        Indent(out, level - 1);
        out += '}';
    }
    return out;
}

dsSTRING ArrayText(int level, const psARRAY& array)
{
    dsSTRING out = "[\n";
    int count = array.Count();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ",\n";
        Indent(out, level);
        out += psValueToText(level + 1, array.Get(i));
    }
    out += '\n';
    Indent(out, level > 0 ? level - 1 : 0);
    out += ']';
    return out;
}

} // namespace

dsSTRING psValueToText(int level, const dsDATA& value)
{
    // A tree built in code can hold itself through an array; past this
    // depth nothing is written (the key's line becomes an "//err: " comment).
    if (level > psWRITE_MAX_DEPTH)
        return dsSTRING();
    switch (psValueKind(value)) {
    case PS_KIND_SECTION:
        return SectionText(level, psSECTION::FromData(value));
    case PS_KIND_ARRAY: {
        psARRAY array;
        psDataToArray(value, array);
        return ArrayText(level, array);
    }
    case PS_KIND_STRING:
        return StringText(value.AsString());
    case PS_KIND_OLD: {
        dsSTRING text = ExplicitText(value);
        return text.Contains("\"") ? Quoted(text) : text;
    }
    default:
        return ExplicitText(value);
    }
}

dsSTRING psSECTION::ToText() const
{
    if (IsNull())
        return dsSTRING();
    return psValueToText(0, dsDataFromSection(*this));
}
