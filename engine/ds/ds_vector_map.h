// dsVECTOR_MAP: a small map kept as a dsVECTOR of {key, value} pairs in
// insertion order. A lookup compares keys for equality (operator==: string
// ids by identity, strings by their text) and takes the first match; a new
// key is appended; nothing is sorted. For the few entries of a description,
// where the order written is the order of matching.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

template <class K, class V>
class dsVECTOR_MAP {
public:
    struct PAIR {
        K key;
        V value;
    };

    // The value of the first pair with the key; null when none.
    V* Find(const K& key)
    {
        for (PAIR& pair : m_pairs)
            if (pair.key == key)
                return &pair.value;
        return nullptr;
    }
    const V* Find(const K& key) const { return const_cast<dsVECTOR_MAP*>(this)->Find(key); }
    // The value of the key, appended default-made when absent.
    V& FindOrAdd(const K& key)
    {
        if (V* found = Find(key))
            return *found;
        PAIR& pair = m_pairs.PushDefault();
        pair.key = key;
        return pair.value;
    }
    // The key's value becomes `value` (appended when absent).
    void Set(const K& key, const V& value) { FindOrAdd(key) = value; }

    int32_t Count() const { return m_pairs.Count(); }
    bool IsEmpty() const { return m_pairs.IsEmpty(); }
    const PAIR& At(int32_t i) const { return m_pairs[i]; }
    const PAIR* begin() const { return m_pairs.begin(); }
    const PAIR* end() const { return m_pairs.end(); }

private:
    dsVECTOR<PAIR> m_pairs;
};
