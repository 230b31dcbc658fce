#include "engine/anim/anim_tpl_flag_values.h"

bool animTPL_FLAG_VALUES::GetBool(int32_t i) const
{
    if (i < 0 || i / 32 >= boolWords.Count())
        return false;
    return (boolWords[i / 32] >> (i % 32) & 1u) != 0;
}

bool animTPL_FLAG_VALUES::SetBool(int32_t i, bool value)
{
    if (i < 0 || i >= MAX_BOOL_INDEX)
        return false;
    const int32_t word = i / 32;
    if (word >= boolWords.Count())
        boolWords.Resize(word + 1, 0u);
    const uint32_t bit = 1u << (i % 32);
    if (value)
        boolWords[word] |= bit;
    else
        boolWords[word] &= ~bit;
    return true;
}

float animTPL_FLAG_VALUES::GetFloat(int32_t i) const { return i >= 0 && i < floats.Count() ? floats[i] : 0.0f; }

uint8_t animTPL_FLAG_VALUES::GetByte(int32_t i) const { return i >= 0 && i < bytes.Count() ? bytes[i] : uint8_t(255); }

dsSTRID animTPL_FLAG_VALUES::GetStrId(int32_t i) const
{
    if (strIds.IsEmpty())
        return dsSTRID();
    return i >= 0 && i < strIds.Count() ? strIds[i] : strIds[0];
}
