// The animation set's keys: the part that plays a key, the queries and the
// command forwarded to it, the keys parts report, transitions between
// keys and the keyed event test of bit 30.
#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_body_set.h"

namespace {

// The event bit IsEventRaised30 asks.
constexpr int32_t kEventBit30 = 30;

}   // namespace

// Finds the part that plays a key, through the key's cache entry when it has one. A miss goes to
// the range and stores the result for next time.
int32_t objBODY_SET::GetPartIndexCached(const objBODY_KEY& key) const
{
    int32_t index = -1;
    objBODY_KEY_CACHE* cache = GetKeyCache(key);
    if (cache && cache->partIndex != objBODY_NO_CACHED_PART) {
        index = cache->partIndex;
    } else if (const m3dANIM_RANGE* range = FindPart(key)) {
        index = range->partIndex;
        // The cache holds one byte and reserves objBODY_NO_CACHED_PART for "not looked up yet", so
        // an index at or above that value is not stored and is looked up again on each call.
        if (cache && index >= 0 && index < objBODY_NO_CACHED_PART)
            cache->partIndex = uint8_t(index);
    }
    // The check covers both paths: a cached or range index that matches no current part becomes
    // -1.
    return index >= 0 && index < m_parts.Count() ? index : -1;
}

// A partIndex of 0 or more names the part directly and skips the lookup; a negative one means
// "find it from the key".
int32_t objBODY_SET::KeyQuery(const objBODY_KEY& key, int32_t partIndex) const
{
    const objBODY_PART* part = GetPart(partIndex >= 0 ? partIndex : GetPartIndexCached(key));
    return part ? part->KeyQuery(key) : 0;
}

// A key without a part gives index -1, GetPart turns that into null, and the answer is 0. Callers
// can't tell this from a part that answers 0. The other forwarded queries work the same way.
int32_t objBODY_SET::KeyQueryB(const objBODY_KEY& key) const
{
    const objBODY_PART* part = GetPart(GetPartIndexCached(key));
    return part ? part->KeyQueryB(key) : 0;
}

int32_t objBODY_SET::KeyQueryC(const objBODY_KEY& key) const
{
    const objBODY_PART* part = GetPart(GetPartIndexCached(key));
    return part ? part->KeyQueryC(key) : 0;
}

int32_t objBODY_SET::KeyQueryD(const objBODY_KEY& key) const
{
    const objBODY_PART* part = GetPart(GetPartIndexCached(key));
    return part ? part->KeyQueryD(key) : 0;
}

int32_t objBODY_SET::KeyValueQuery(const objBODY_KEY& key, float value) const
{
    const objBODY_PART* part = GetPart(GetPartIndexCached(key));
    return part ? part->KeyValueQuery(key, value) : 0;
}

void objBODY_SET::KeyValueCommand(const objBODY_KEY& key, float value)
{
    // Without a part for the key the command is dropped silently.
    if (objBODY_PART* part = GetPart(GetPartIndexCached(key)))
        part->KeyValueCommand(key, value);
}

objBODY_KEY objBODY_SET::GetPartKey2(int32_t index) const
{
    const objBODY_PART* part = GetPart(index);
    const objBODY_PLAY_RECORD* record = part ? part->GetCurrentRecord() : nullptr;
    // A record that is inactive or has no animation counts as playing nothing.
    if (!record || record->key.index == -1 || !record->active)
        return {-1, -1};
    return record->key;
}

objBODY_KEY objBODY_SET::GetPartKeyInto(int32_t index) const
{
    objBODY_KEY key{-1, -1};
    // Unlike GetPartKey2, no active test is made here; the part decides what it writes. The preset
    // key is what a missing part yields.
    if (const objBODY_PART* part = GetPart(index))
        part->FillKey(key);
    return key;
}

bool objBODY_SET::GetTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) const
{
    // The transition table is indexed by template animation, so both keys need sub -1. On false,
    // out is left unwritten.
    if (from.sub != -1 || to.sub != -1 || !m_transitions)
        return false;
    m_transitions->Get(from.index, to.index, out.cell, 0);
    out.target = out.cell.target;
    out.next = -1;
    return true;
}

bool objBODY_SET::IsEventRaised30(const objBODY_KEY& key) const
{
    objBODY_KEY asked = key;
    // Keys with sub below -1 must not be read as template animations, since IsRaised treats
    // negative subs alike. {5, -2} becomes {-2, -1}, which its index check rejects, while {5, -1}
    // still tests the mask of animation 5.
    if (key.sub < 0)
        asked = {key.sub == -1 ? key.index : -2, -1};
    return m_marks.IsRaised(asked, kEventBit30);
}
