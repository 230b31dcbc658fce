/*
 * Reads up to two numbers from a section and answers with the constant, a fresh draw or the
 * bounds, according to how many were read.
 */
#include "engine/fsm/fsm_rand_value.h"

#include <algorithm>

#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

void fsmRAND_VALUE::Read(const psSECTION& section, const char* key)
{
    const psARRAY values = section.GetArray(key);
    const int size = values.Count();
    if (size <= 0)
        return;
    // Numbers after the second are ignored: 1, 5, 9 gives the range 1 to 5.
    count = uint8_t(std::min(size, 2));
    first = values.GetFloat(0, 0.0f);
    second = count == 2 ? values.GetFloat(1, 0.0f) : 0.0f;
}

bool fsmRAND_VALUE::Evaluate(float& out) const
{
    switch (count) {
    case 0: return false;
    case 1: out = first; return true;
    default: out = m3dGlobalRand().NextFloatRange(first, second); return true;
    }
}

float fsmRAND_VALUE::Value() const
{
    float value = 0.0f;
    Evaluate(value);
    return value;
}

float fsmRAND_VALUE::Min() const
{
    // The bounds may come in either order: 5 then 2 still gives Min 2 and Max 5.
    if (count == 2)
        return std::min(first, second);
    return count == 1 ? first : 0.0f;
}

float fsmRAND_VALUE::Max() const
{
    if (count == 2)
        return std::max(first, second);
    return count == 1 ? first : 0.0f;
}
