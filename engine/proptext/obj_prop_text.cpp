/*
 * Splits a property text once into typed line slots and answers lookups from them without changing
 * the text. The constructor runs Split, which marks each line as block name, key or value;
 * SelectBlock or NextBlock then sets the current slot, and the readers search forward from it.
 * Lookups by key go through FindValue and lookups by position through ValueIndex, and both give a
 * slot or -1. The number readers work on a terminated copy of the line. A failed read leaves the
 * caller's variable untouched, and the variants with a default build on that.
 */
#include "engine/proptext/obj_prop_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A line as a terminated copy, cut at a NUL byte inside it, so that the C
// library's number readers never run into the following lines.
std::string LineText(const objPROP_TEXT::LINE& line)
{
    std::string text(line.start, static_cast<size_t>(line.length));
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

int ReadInt(const objPROP_TEXT::LINE& line)
{
    const std::string text = LineText(line);
    // strtol already saturates to the range of long, and the checks below narrow that to int.
    // "3000000000" thus reads as 2147483647 whether long has 32 or 64 bits.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Out-of-range numbers saturate instead of overflowing.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float ReadFloat(const objPROP_TEXT::LINE& line)
{
    const std::string text = LineText(line);
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

bool LineEquals(const objPROP_TEXT::LINE& line, const char* text, size_t length)
{
    // The lengths are compared first, so memcmp never runs past the shorter text and "lod" does
    // not match "lod1".
    return static_cast<size_t>(line.length) == length && std::memcmp(line.start, text, length) == 0;
}

}   // namespace

// m_text holds a reference to the text for as long as the slots point into it, so it must not be
// changed after Split.
objPROP_TEXT::objPROP_TEXT(const dsSTRING& text) : m_text(text) { Split(); }

void objPROP_TEXT::Split()
{
    const char* base = m_text.CStr();
    const int total = m_text.Length();
    int32_t kind = KIND_BLOCK;
    int position = 0;
    // Only non-empty lines take a slot, so empty lines do not count towards MAX_LINES.
    while (position < total && m_count < MAX_LINES) {
        const void* feed = std::memchr(base + position, '\n', static_cast<size_t>(total - position));
        if (!feed)
            break;   // text after the last line feed is not a line
        const int end = static_cast<int>(static_cast<const char*>(feed) - base);
        const int length = end - position;
        if (length == 0) {
            kind = KIND_BLOCK;
        } else {
            m_lines[m_count] = {base + position, kind, length};
            ++m_count;
            // A name or a value is followed by a key, and a key by a value. The lines "lod", "n",
            // "1", an empty line and "armour" become the slots block, key, value, block.
            kind = (kind == KIND_KEY) ? KIND_VALUE : KIND_KEY;
        }
        position = end + 1;
    }
}

dsSTRING objPROP_TEXT::FormatOneLine() const
{
    dsSTRING out;
    for (int32_t i = 0; i < m_count; ++i) {
        const LINE& line = m_lines[i];
        const dsSTRING text(line.start, line.length);
        switch (line.kind) {
        case KIND_BLOCK:
            if (i > 0)
                out += ",";
            out += text;
            break;
        case KIND_KEY:
            out += "|";
            out += text;
            out += "=";
            break;
        default: out += text; break;
        }
    }
    return out;
}

bool objPROP_TEXT::SelectBlock(const char* name, bool prefix)
{
    // The old selection is dropped before anything is checked, so a null or unknown name leaves no
    // block selected and later reads fail instead of using the previous block.
    m_current = -1;
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    for (int i = 0; i < m_count; ++i) {
        const LINE& line = m_lines[i];
        if (line.kind != KIND_BLOCK)
            continue;
        // This also guarantees that the line holds at least as many bytes as memcmp reads below.
        // An empty name with prefix set matches the first block; without prefix it matches none,
        // as kept lines are never empty.
        if (prefix ? static_cast<size_t>(line.length) < length : static_cast<size_t>(line.length) != length)
            continue;
        if (std::memcmp(line.start, name, length) == 0) {
            m_current = i;
            return true;
        }
    }
    return false;
}

bool objPROP_TEXT::NextBlock()
{
    // With nothing selected m_current is -1, so the search starts at slot 0. A loop on NextBlock
    // therefore visits each block when started without a selection, and can be run again after it
    // has returned false.
    for (int i = m_current + 1; i < m_count; ++i) {
        if (m_lines[i].kind == KIND_BLOCK) {
            m_current = i;
            return true;
        }
    }
    m_current = -1;
    return false;
}

const char* objPROP_TEXT::GetBlockName() const { return m_current >= 0 ? m_lines[m_current].start : nullptr; }

int objPROP_TEXT::GetBlockNameLength() const { return m_current >= 0 ? m_lines[m_current].length : 0; }

int objPROP_TEXT::FindValue(const char* key) const
{
    if (m_current < 0 || !key)
        return -1;
    const size_t length = std::strlen(key);
    // Keys stand at every second slot after the name: current + 1, current + 3 and so on. The
    // first match wins, so for a repeated key this gives the earlier value, where
    // objPROP_BLOCK_LIST keeps the later one.
    for (int i = m_current + 1; i < m_count && m_lines[i].kind == KIND_KEY; i += 2) {
        if (LineEquals(m_lines[i], key, length))
            return i + 1 < m_count ? i + 1 : -1;   // a key without a kept value line is missing
    }
    return -1;
}

bool objPROP_TEXT::HasKey(const char* blockName, const char* key)
{
    if (!SelectBlock(blockName, false) || !key)
        return false;
    const size_t length = std::strlen(key);
    for (int i = m_current + 1; i < m_count && m_lines[i].kind == KIND_KEY; i += 2) {
        // The key line alone is enough here: a key on the last kept slot counts as present
        // although the getters report it missing.
        if (LineEquals(m_lines[i], key, length))
            return true;
    }
    return false;
}

bool objPROP_TEXT::IsValue(const char* key, const char* text) const
{
    const int v = FindValue(key);
    // Raw bytes are compared, so a line ending in a carriage return does not equal "1" even though
    // GetInt reads 1 from it.
    return v >= 0 && text && LineEquals(m_lines[v], text, std::strlen(text));
}

bool objPROP_TEXT::GetString(const char* key, dsSTRING& out) const
{
    const int v = FindValue(key);
    if (v < 0)
        return false;
    out = dsSTRING(LineText(m_lines[v]).c_str());
    return true;
}

bool objPROP_TEXT::GetFloat(const char* key, float& out) const
{
    const int v = FindValue(key);
    if (v < 0)
        return false;
    out = ReadFloat(m_lines[v]);
    return true;
}

float objPROP_TEXT::GetFloatOr(const char* key, float def) const
{
    // GetFloat writes to def only when the key is found, so def comes back unchanged otherwise.
    // The int and bool variants work the same way.
    GetFloat(key, def);
    return def;
}

bool objPROP_TEXT::GetInt(const char* key, int& out) const
{
    const int v = FindValue(key);
    if (v < 0)
        return false;
    out = ReadInt(m_lines[v]);
    return true;
}

int objPROP_TEXT::GetIntOr(const char* key, int def) const
{
    GetInt(key, def);
    return def;
}

bool objPROP_TEXT::GetBool(const char* key, bool& out) const
{
    int value = 0;
    if (!GetInt(key, value))
        return false;
    out = value != 0;
    return true;
}

bool objPROP_TEXT::GetBoolOr(const char* key, bool def) const
{
    GetBool(key, def);
    return def;
}

int objPROP_TEXT::ValueIndex(int index) const
{
    // The upper limit on index keeps 2 * index from overflowing; the test against m_count below
    // decides whether the slot exists.
    if (m_current < 0 || index < 0 || index > MAX_LINES)
        return -1;
    // With the block name at slot 0, index 0 gives slot 2, the first value, and index 1 gives slot
    // 4, the second.
    const int slot = m_current + 2 * index + 2;
    return slot < m_count ? slot : -1;
}

bool objPROP_TEXT::GetFloatAt(int index, float& out) const
{
    const int v = ValueIndex(index);
    if (v < 0)
        return false;
    out = ReadFloat(m_lines[v]);
    return true;
}

bool objPROP_TEXT::GetIntAt(int index, int& out) const
{
    const int v = ValueIndex(index);
    if (v < 0)
        return false;
    out = ReadInt(m_lines[v]);
    return true;
}

bool objPROP_TEXT::GetStringAt(int index, dsSTRING& out) const
{
    const int v = ValueIndex(index);
    if (v < 0)
        return false;
    out = dsSTRING(LineText(m_lines[v]).c_str());
    return true;
}

bool dsTestNameAgainstString(const dsSTRING& propertyText, const char* name, bool prefix)
{
    // Each call splits the text anew, so code testing several names on one text does less work
    // with a single objPROP_TEXT. A block beyond the kept lines is not found.
    objPROP_TEXT text(propertyText);
    return text.SelectBlock(name, prefix);
}
