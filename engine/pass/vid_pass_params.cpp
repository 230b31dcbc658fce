/*
 * Moves pass parameter records between memory and sections of keyed values. A read first looks for
 * an override block under the full dotted key and takes the section's value only when there is
 * none; a nested group extends the key prefix and keeps the same override text. Selecting a block
 * moves the current block of that shared text, and the value is then read from wherever it stands,
 * so the two steps must follow each other directly and one override text must not serve two
 * threads at once. Numbers, names and textures all start from the same text lookup.
 */
#include "engine/pass/vid_pass_params.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_array.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_resource_collector.h"

namespace {

// The text cut to the records' longest text.
std::string CutText(const char* text)
{
    // A null text becomes an empty one.
    std::string out(text ? text : "");
    if (out.size() > size_t(vidPASS_TEXT_MAX))
        out.resize(size_t(vidPASS_TEXT_MAX));
    return out;
}

const char* SkipSpace(const char* text)
{
    // The cast is needed because isspace is undefined for negative values, which a plain char
    // above 127 can have.
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

// strtol with base 0 in the "C" locale, clamped to 32 bits; `end` after
// the number (at `text` when there is none).
int32_t ParseInt(const char* text, const char** end, int base)
{
    char* stop = nullptr;
    // strtoll itself stops at the 64-bit limits, so a number of any length reaches the clamp below
    // with the right sign: "3000000000" gives 2147483647. Text without a number gives 0.
    const long long value = std::strtoll(text, &stop, base);
    *end = stop;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

}   // namespace

float vidPassTextToFloat(const char* text)
{
    if (!text)
        return 0.0f;
    // from_chars accepts neither leading white space nor a plus sign, so both are consumed here
    // first.
    text = SkipSpace(text);
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // from_chars reads as the "C" locale does, whatever the process's.
    float value = 0.0f;
    const char* end = text + std::strlen(text);
    // Reading stops at the first character that does not belong to the number: " -2.5x" gives
    // -2.5.
    const std::from_chars_result result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = (*text == '0' || *text == '.') ? 0.0f : HUGE_VALF;
    else if (result.ec != std::errc())
        value = 0.0f;
    return negative ? -value : value;
}

int32_t vidPassTextToInt(const char* text)
{
    if (!text)
        return 0;
    const char* end = nullptr;
    // Base 10, unlike the colour components: "010" is 10 here, and "0x10" is 0 because the number
    // ends at the x.
    return ParseInt(text, &end, 10);
}

txmTEXTURE* vidPassFindTexture(const char* name)
{
    txmMANAGER* manager = txmGetManager();
    if (!manager || !name || !*name)
        return nullptr;
    return manager->GetTexture(name, 0, true);
}

// A zero divisor gives 0 instead of an infinity or NaN, so the zero size that vidPassTextureSize
// reports for a null texture can be divided by.
float vidPassRatio(float n, float d) { return d != 0.0f ? n / d : 0.0f; }

void vidPassTextureSize(const txmTEXTURE* texture, float& width, float& height)
{
    width = texture ? float(texture->GetWidth()) : 0.0f;
    height = texture ? float(texture->GetHeight()) : 0.0f;
}

// --- reading ------------------------------------------------------------------------------------

vidPASS_READER::vidPASS_READER(const psSECTION& section, objPROP_TEXT* overrides, const char* prefix)
    : m_section(section), m_overrides(overrides), m_prefix(prefix ? prefix : "")
{
}

vidPASS_READER vidPASS_READER::Group(const char* key) const
{
    // The temporary string behind c_str() lives until the constructor has copied it into the new
    // reader's prefix.
    return vidPASS_READER(m_section.GetSectionDef(key), m_overrides, LongKey(key).c_str());
}

std::string vidPASS_READER::LongKey(const char* key) const
{
    if (m_prefix.empty())
        return key;
    return m_prefix + "." + key;
}

bool vidPASS_READER::SelectOverride(const char* key)
{
    // On success the block becomes the current one of the override text, which is what
    // OverrideValue reads next. Without an override text this is false, so OverrideValue is never
    // reached with a null pointer.
    return m_overrides && m_overrides->SelectBlock(LongKey(key).c_str(), false);
}

bool vidPASS_READER::OverrideValue(std::string& value) const
{
    // The first pair's value line, only when that pair lies in the current
    // block: the text's slot reads do not check it.
    const int32_t block = m_overrides->GetCurrentBlock();
    const int32_t count = m_overrides->GetLineCount();
    if (block < 0 || block + 2 >= count || m_overrides->GetLine(block + 1).kind != objPROP_TEXT::KIND_KEY ||
        m_overrides->GetLine(block + 2).kind != objPROP_TEXT::KIND_VALUE)
        return false;
    dsSTRING text;
    if (!m_overrides->GetStringAt(0, text))
        return false;
    value = CutText(text.CStr());
    return true;
}

void vidPASS_READER::Bool(const char* key, uint8_t& out, bool def)
{
    // The block's presence is the value.
    if (SelectOverride(key)) {
        // The block's own value line is not looked at, so an override can turn a flag on but not
        // off.
        out = 1;
        return;
    }
    out = m_section.GetBoolDef(key, def ? 1 : 0) ? 1 : 0;
}

void vidPASS_READER::Int(const char* key, int32_t& out, int32_t def)
{
    std::string value;
    // A block that is there but holds no value falls through to the section, as if there were no
    // override.
    if (SelectOverride(key) && OverrideValue(value)) {
        out = vidPassTextToInt(value.c_str());
        return;
    }
    out = m_section.GetIntDef(key, def);
}

void vidPASS_READER::Float(const char* key, float& out, float def)
{
    std::string value;
    if (SelectOverride(key) && OverrideValue(value)) {
        out = vidPassTextToFloat(value.c_str());
        return;
    }
    out = m_section.GetFloatDef(key, def);
}

void vidPASS_READER::Colour(const char* key, float out[4])
{
    std::string value;
    if (SelectOverride(key) && OverrideValue(value)) {
        // "%i %i %i %i": the components in order, as many as the line has.
        const char* text = value.c_str();
        for (int32_t i = 0; i < 4; ++i) {
            const char* end = nullptr;
            // Base 0 also takes hexadecimal and octal: "0x80" is 128 and "010" is 8. With "255
            // 128" the third pass finds no number, end equals text and the loop ends, leaving
            // out[2] and out[3] as the caller had them.
            const int32_t component = ParseInt(text, &end, 0);
            if (end == text)
                break;
            out[i] = float(component) * vidPASS_COLOUR_SCALE;
            text = end;
        }
        return;
    }
    const m3dCOLOR colour = m_section.GetVector4Def(key, m3dCOLOR{0.0f, 0.0f, 0.0f, 0.0f});
    out[0] = colour.r * vidPASS_COLOUR_SCALE;
    out[1] = colour.g * vidPASS_COLOUR_SCALE;
    out[2] = colour.b * vidPASS_COLOUR_SCALE;
    out[3] = colour.a * vidPASS_COLOUR_SCALE;
}

// Leaves `out` untouched on failure, on which Enum and Texture rely to tell a missing key from a
// present one.
bool vidPASS_READER::Text(const char* key, std::string& out)
{
    if (SelectOverride(key) && OverrideValue(out))
        return true;
    char buffer[vidPASS_TEXT_MAX + 1];
    if (!m_section.GetText(key, buffer, int(sizeof buffer)))
        return false;
    out = buffer;
    return true;
}

bool vidPASS_READER::Enum(const char* key, const char* const* names, int32_t count, uint8_t& out)
{
    std::string text;
    if (!Text(key, text))
        return false;
    // A name that is not in the table is no failure: the result is whatever index vidPassNameIndex
    // returns for it.
    out = vidPassNameIndex(names, count, text.c_str());
    return true;
}

// False means only that the key has no text. When neither the name nor the fallback finds a
// texture, the result is still true and null is assigned to the reference.
bool vidPASS_READER::Texture(const char* key, txmTEXTURE_REF& out, const char* fallbackBase, const char* suffix)
{
    std::string name;
    if (!Text(key, name))
        return false;
    txmTEXTURE* texture = vidPassFindTexture(name.c_str());
    if (!texture && fallbackBase && *fallbackBase) {
        const std::string fallback = std::string(fallbackBase) + (suffix ? suffix : "");
        // A fallback name that is too long is skipped, not cut, since a cut name could match a
        // different texture.
        if (fallback.size() <= size_t(vidPASS_TEXT_MAX))
            texture = vidPassFindTexture(fallback.c_str());
    }
    out.Assign(texture);
    return true;
}

// --- writing ------------------------------------------------------------------------------------

bool vidPASS_WRITER::Bool(const char* key, bool value)
{
    return m_section.SetValue(key, dsDATA(value), PS_SET_REPLACE);
}

bool vidPASS_WRITER::Int(const char* key, int32_t value)
{
    return m_section.SetValue(key, dsDATA(int(value)), PS_SET_REPLACE);
}

bool vidPASS_WRITER::Float(const char* key, float value)
{
    return m_section.SetValue(key, dsDATA::FromFloat(value), PS_SET_REPLACE);
}

bool vidPASS_WRITER::Colour(const char* key, const float value[4])
{
    return m_section.SetValue(key, dsDataFromVector4(value[0], value[1], value[2], value[3]), PS_SET_REPLACE);
}

bool vidPASS_WRITER::Enum(const char* key, const char* const* names, int32_t count, uint8_t value)
{
    if (!names || count <= 0)
        return false;
    // A value outside the table is written as the first name: with 4 names, 7 is stored as
    // names[0].
    return Text(key, value < count ? names[value] : names[0]);
}

bool vidPASS_WRITER::Texture(const char* key, const txmTEXTURE_REF& texture)
{
    // The key is written even without a texture, because the reader's Texture fails when the key
    // is missing.
    return Text(key, texture ? texture->GetName().CStr() : "");
}

bool vidPASS_WRITER::Text(const char* key, const char* text)
{
    return m_section.SetValue(key, dsDATA::FromString(dsSTRING(text ? text : "")), PS_SET_REPLACE);
}

bool vidPASS_WRITER::Group(const char* key, const psSECTION& group)
{
    return m_section.SetValue(key, dsDataFromSection(group), PS_SET_REPLACE);
}

void vidPassCollectTextures(vidRESOURCE_COLLECTOR& collector, std::initializer_list<const txmTEXTURE_REF*> textures)
{
    // The pointers themselves must not be null, but the references behind them may be empty and
    // are skipped, so a pass can list all its texture slots without testing them.
    for (const txmTEXTURE_REF* texture : textures)
        if (*texture)
            collector.Append(texture->Get());
}
