/*
 * Gives body states and their loaders small independent helpers: packing a direction into two
 * angles and back, drawing from lists, and searching tables. Writer and reader must keep the same
 * angle order and ranges, or the direction comes back wrong. Picks advance the caller's own choice
 * object, while the shuffle draws from the shared global generator.
 */
#include "engine/body/bsm_support.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/cover/ho_interaction.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/m3d/m3d_release.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The default hold target, behind a pointer the release pass clears.
std::shared_ptr<hoINTERACTION>* gDefaultHoldTarget = nullptr;

}   // namespace

void WriteUnitDirection(ds::BIT_STREAM& stream, const m3dV& vector)
{
    // Both angles start at 0, which reads back as (0, 0, 1), so a zero, NaN or infinite vector
    // still sends a full pair. For (0, -3, 0) the length is 3, polar is acos(0) = pi/2 and azimuth
    // is -pi/2.
    float polar = 0.0f;
    float azimuth = 0.0f;
    const float length = std::sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
    if (std::isfinite(length) && length > 1e-6f) {
        // Rounding can push z / length just past 1, where acos would give NaN.
        polar = std::acos(std::fmax(-1.0f, std::fmin(1.0f, vector.z / length)));
        azimuth = std::atan2(vector.y, vector.x);
    }
    stream.WriteQuantized(polar, 0.0f, kPi);
    stream.WriteQuantized(azimuth, -kPi, kPi);
}

m3dV ReadUnitDirection(ds::BIT_STREAM& stream)
{
    float polar = 0.0f;
    float azimuth = 0.0f;
    if (!stream.ReadQuantized(polar, 0.0f, kPi) || !stream.ReadQuantized(azimuth, -kPi, kPi))
        return m3dV{0.0f, 0.0f, 1.0f};
    const float s = std::sin(polar);
    return m3dV{s * std::cos(azimuth), s * std::sin(azimuth), std::cos(polar)};
}

namespace {

// The next choice clamped to a list of `count` (> 0) entries.
int32_t NextChoice(m3dRAND_CYCLE& choice, int32_t count)
{
    const int32_t index = choice.Next();
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

}   // namespace

objBODY_KEY PickFromList(m3dRAND_CYCLE& choice, const dsVECTOR<objBODY_KEY>& list, int32_t* outIndex)
{
    if (list.IsEmpty())
        return objBODY_KEY{-1, -1};
    const int32_t index = NextChoice(choice, list.Count());
    if (outIndex)
        *outIndex = index;
    return list[index];
}

dsSTRID PickIdFromList(m3dRAND_CYCLE& choice, const dsVECTOR<dsSTRID>& list)
{
    return list.IsEmpty() ? dsSTRID() : list[NextChoice(choice, list.Count())];
}

void ShuffleList(dsVECTOR<objBODY_KEY>& list)
{
    dsVECTOR<objBODY_KEY> remaining = std::move(list);
    list.Clear();
    list.Reserve(remaining.Count());
    m3dRAND& random = m3dGlobalRand();
    while (!remaining.IsEmpty()) {
        const int32_t index = random.NextIndex(remaining.Count() - 1);
        list.Push(remaining[index]);
        remaining.Erase(index);
    }
}

int32_t FindRange(const dsVECTOR<bfsmRANGE_ENTRY>& table, float x)
{
    // The slack makes touching ranges overlap, and the earlier one wins: with [0, 1] and [1, 2], x
    // = 1 gives index 0.
    for (int32_t i = 0; i < table.Count(); ++i)
        if (table[i].lo - 1e-6f < x && x < table[i].hi + 1e-6f)
            return i;
    return -1;
}

int32_t FindPrefixEntry(const dsVECTOR<dsSTRID>& names, const char* text)
{
    if (!text)
        return -1;
    for (int32_t i = 0; i < names.Count(); ++i) {
        const char* name = names[i].GetStr();
        // A shorter name listed first hides a longer one: with "AB" before "ABC", the text "ABCD"
        // gives the index of "AB".
        if (name && std::strncmp(text, name, std::strlen(name)) == 0)
            return i;
    }
    return -1;
}

std::shared_ptr<hoINTERACTION> GetDefaultHoldTarget()
{
    return *m3dLazyGlobal<std::shared_ptr<hoINTERACTION>>(
        gDefaultHoldTarget, [](void* target) { delete static_cast<std::shared_ptr<hoINTERACTION>*>(target); },
        [] { return new std::shared_ptr<hoINTERACTION>(std::make_shared<hoINTERACTION>()); });
}
