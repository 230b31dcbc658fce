// dsSORTED_VECTOR: a dsVECTOR kept in ascending key order.
//
// One template serves every key family; a policy says how an element yields
// its key and how two keys compare:
//   struct POLICY {
//       using KEY = ...;
//       static KEY KeyOf(const T& element);
//       static int Compare(const KEY& a, const KEY& b);   // -1, 0 or 1
//   };
// The families of the engine: signed 32-bit integers (dsSORT_BY_INT),
// pointers by address (dsSORT_BY_ADDRESS), records keyed by their first word
// as an unsigned 32-bit number (dsSORT_BY_FIRST_WORD), {integer key, value}
// pairs (dsSORT_BY_PAIR_KEY) and strings by the C library's byte-wise text
// comparison (dsSORT_BY_TEXT). Finds use binary search; Insert takes a mode
// that says what to do when the key is already present.
//
// Not thread-safe: the owner locks.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

template <class CH>
class dsTSTRING;

// Insert modes, applied when the key is already present.
enum dsSORTED_INSERT_MODE : int {
    dsSORTED_REPLACE = 0,     // replace the element with the key; its index
    dsSORTED_KEEP = 1,        // leave the array unchanged; the index
    dsSORTED_DUPLICATE = 3,   // insert another element at the hit's index; that index
};                            // any other mode: -1 on a hit

template <class T, class POLICY>
class dsSORTED_VECTOR {
public:
    using KEY = typename POLICY::KEY;

    int32_t Count() const { return items.Count(); }
    bool IsEmpty() const { return items.IsEmpty(); }
    const T& operator[](int32_t i) const { return items[i]; }
    const T* begin() const { return items.begin(); }
    const T* end() const { return items.end(); }
    const dsVECTOR<T>& Vector() const { return items; }

    // Element access for changing the parts of an element that are not its
    // key; changing the key breaks the order.
    T& At(int32_t i) { return items[i]; }

    static int CompareKeys(const KEY& a, const KEY& b) { return POLICY::Compare(a, b); }

    // First position whose key is not below key (Count () when none).
    int32_t LowerBound(const KEY& key) const
    {
        int32_t low = 0, high = items.Count();
        while (low < high) {
            int32_t middle = low + (high - low) / 2;
            if (POLICY::Compare(POLICY::KeyOf(items[middle]), key) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // Index of an element with the key (the first of equal ones), or -1.
    int32_t Find(const KEY& key) const
    {
        int32_t i = LowerBound(key);
        if (i < items.Count() && POLICY::Compare(POLICY::KeyOf(items[i]), key) == 0)
            return i;
        return -1;
    }

    // Find by an element's key, where elements and keys differ in type.
    int32_t Find(const T& element) const requires(!std::is_same_v<T, KEY>) { return Find(POLICY::KeyOf(element)); }

    // Linear search from start for an element with an equal key, or -1.
    int32_t FindFrom(const KEY& key, int32_t start = 0) const
    {
        for (int32_t i = start < 0 ? 0 : start; i < items.Count(); ++i)
            if (POLICY::Compare(POLICY::KeyOf(items[i]), key) == 0)
                return i;
        return -1;
    }

    // Inserts element by its key. On a hit: mode 0 replaces the element and
    // returns its index, mode 1 returns the index and changes nothing, mode 3
    // inserts a duplicate at the hit's index and returns it, other modes
    // return -1. On a miss the element goes to the lower bound in every mode
    // and that index is returned. element may be an element of this array.
    int32_t Insert(const T& element, int mode)
    {
        const KEY key = POLICY::KeyOf(element);
        int32_t i = LowerBound(key);
        bool hit = i < items.Count() && POLICY::Compare(POLICY::KeyOf(items[i]), key) == 0;
        if (hit) {
            switch (mode) {
            case dsSORTED_REPLACE:
                if (&items[i] != &element)
                    items[i] = element;
                return i;
            case dsSORTED_KEEP: return i;
            case dsSORTED_DUPLICATE: break;
            default: return -1;
            }
        }
        items.Insert(i, element);
        return i;
    }

    // Removes n elements from position (clipped to the elements present).
    void RemoveRange(int32_t position, int32_t n) { items.Erase(position, n); }
    void Erase(int32_t position, int32_t n = 1) { items.Erase(position, n); }
    void Truncate(int32_t position) { items.Truncate(position); }
    void Clear() { items.Clear(); }
    void Reserve(int32_t n) { items.Reserve(n); }
    void ShrinkToFit() { items.ShrinkToFit(); }
    void Destroy() { items.Destroy(); }

private:
    dsVECTOR<T> items;
};

// Three-way result of an ordered comparison.
template <class A>
inline int dsCompare3(const A& a, const A& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Signed 32-bit integers.
struct dsSORT_BY_INT {
    using KEY = int32_t;
    static KEY KeyOf(int32_t value) { return value; }
    static int Compare(KEY a, KEY b) { return dsCompare3(a, b); }
};

// Pointers by address.
template <class P>
struct dsSORT_BY_ADDRESS {
    static_assert(std::is_pointer_v<P>, "dsSORT_BY_ADDRESS sorts pointers");
    using KEY = P;
    static KEY KeyOf(P value) { return value; }
    static int Compare(P a, P b) { return dsCompare3(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b)); }
};

// String ids by their interned text's address (an order that lasts the
// process, not the alphabet's).
struct dsSORT_BY_ID {
    using KEY = dsSTRID;
    static KEY KeyOf(dsSTRID id) { return id; }
    static int Compare(dsSTRID a, dsSTRID b)
    {
        return dsCompare3(reinterpret_cast<uintptr_t>(a.GetStr()), reinterpret_cast<uintptr_t>(b.GetStr()));
    }
};

// Records keyed by their first 32-bit word, compared unsigned.
template <class R>
struct dsSORT_BY_FIRST_WORD {
    static_assert(sizeof(R) >= sizeof(uint32_t) && std::is_trivially_copyable_v<R>,
                  "records keyed by their first word");
    using KEY = uint32_t;
    static KEY KeyOf(const R& record)
    {
        uint32_t key;
        std::memcpy(&key, &record, sizeof key);
        return key;
    }
    static int Compare(KEY a, KEY b) { return dsCompare3(a, b); }
};

// {integer key, value} pairs, keys compared signed.
template <class V>
struct dsSORT_PAIR {
    int32_t key;
    V value;
};

template <class V>
struct dsSORT_BY_PAIR_KEY {
    using KEY = int32_t;
    static KEY KeyOf(const dsSORT_PAIR<V>& pair) { return pair.key; }
    static int Compare(KEY a, KEY b) { return dsCompare3(a, b); }
};

// Strings by their texts (byte-wise, as strcmp). S is a dsTSTRING<char>;
// keys are the C texts, so a find takes a plain C string too.
template <class S>
struct dsSORT_BY_TEXT {
    using KEY = const char*;
    static KEY KeyOf(const S& text) { return text.CStr(); }
    static int Compare(const char* a, const char* b)
    {
        int r = std::strcmp(a, b);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
};

using dsSORTED_INT_VECTOR = dsSORTED_VECTOR<int32_t, dsSORT_BY_INT>;
template <class P>
using dsSORTED_PTR_VECTOR = dsSORTED_VECTOR<P, dsSORT_BY_ADDRESS<P>>;
template <class R>
using dsSORTED_RECORD_VECTOR = dsSORTED_VECTOR<R, dsSORT_BY_FIRST_WORD<R>>;
template <class V>
using dsSORTED_PAIR_VECTOR = dsSORTED_VECTOR<dsSORT_PAIR<V>, dsSORT_BY_PAIR_KEY<V>>;
using dsSORTED_STRING_VECTOR = dsSORTED_VECTOR<dsTSTRING<char>, dsSORT_BY_TEXT<dsTSTRING<char>>>;
