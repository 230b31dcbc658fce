// dsHASH_MAP: the engine's hash map and multimap with pooled nodes.
//
// Keys are 32-bit integers, pointers or strings (a key policy supplies the
// hash and the equality). Buckets hash with the data system's randomised
// scheme: dsHashInt (key, multiplier, addend) (dsStrHash for string keys)
// modulo the bucket count, with parameters drawn from dsMakeHashParams when
// the map is constructed. The bucket vector is empty until the first insert,
// which makes 17 buckets; unique maps grow by the rule in Insert, multimaps
// never grow. Nodes {next, key, value} come from a pool of blocks (16 nodes
// a block unless set) that is freed only by Destroy; Clear keeps the blocks.
//
// A multimap (dsHASH_MULTIMAP) puts a new node at the front of its bucket's
// chain without any search; Notify calls the handlers of one key in chain
// order, the most recently inserted first.
//
// Iterators {map, node, bucket} stay valid until the next insert or removal.
// Not thread-safe: the owner locks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/ds/ds_hash.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_heap.h"

// Default key policy: integers and enumerations (sign-extended from 32 bits
// as the engine's keys are 32-bit), and pointers by address.
template <class K>
struct dsHASH_KEY {
    static_assert(std::is_integral_v<K> || std::is_enum_v<K> || std::is_pointer_v<K>,
                  "give dsHASH_MAP a key policy for this key type");

    static int64_t Wide(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
            return static_cast<int64_t>(reinterpret_cast<intptr_t>(key));
        else if constexpr (sizeof(K) <= sizeof(int32_t))
            return static_cast<int32_t>(key);
        else
            return static_cast<int64_t>(key);
    }
    static uint32_t Hash(const K& key, const dsHASH_PARAMS& p) { return dsHashInt(Wide(key), p.multiplier, p.addend); }
    static bool Equal(const K& a, const K& b) { return a == b; }
};

// Key policy for a small class that is one 32-bit word (an id or a handle):
// the word hashes as an int key; keys compare with the class's ==.
// Specialise dsHASH_KEY<T> as deriving from it.
template <class T>
struct dsWORD32_KEY {
    static_assert(sizeof(T) == sizeof(int32_t) && std::is_trivially_copyable_v<T>, "one 32-bit word");

    static uint32_t Hash(const T& key, const dsHASH_PARAMS& p)
    {
        return dsHashInt(int64_t(std::bit_cast<int32_t>(key)), p.multiplier, p.addend);
    }
    static bool Equal(const T& a, const T& b) { return a == b; }
};

// String keys hash their text with dsStrHash and compare texts byte-wise.
template <class CH>
struct dsHASH_KEY<dsTSTRING<CH>> {
    template <class S>
    static uint32_t Hash(const S& key, const dsHASH_PARAMS& p)
    {
        return dsStrHash(key, p.multiplier, p.addend);
    }
    template <class S>
    static bool Equal(const S& a, const S& b)
    {
        return a.Length() == b.Length() &&
               std::memcmp(a.CStr(), b.CStr(), sizeof(CH) * static_cast<size_t>(a.Length())) == 0;
    }
};

template <class K, class V, class KEY_POLICY = dsHASH_KEY<K>, bool MULTI = false>
class dsHASH_MAP {
public:
    struct NODE {
        NODE* next;
        K key;
        V value;
    };
    static_assert(alignof(NODE) <= alignof(std::max_align_t), "pool blocks come from dsMalloc");

    static constexpr int32_t FIRST_BUCKET_COUNT = 17;
    static constexpr int32_t DEFAULT_POOL_BLOCK = 16;

    class ITERATOR {
    public:
        ITERATOR() = default;
        ITERATOR(dsHASH_MAP* m, NODE* n, int32_t b) : map(m), node(n), bucket(b) {}

        bool IsValid() const { return node != nullptr; }
        explicit operator bool() const { return node != nullptr; }
        const K& Key() const { return node->key; }
        V& Value() const { return node->value; }
        NODE* Node() const { return node; }
        int32_t Bucket() const { return bucket; }
        dsHASH_MAP* Map() const { return map; }

        // Next node of the map (chain, then the following buckets).
        ITERATOR& operator++()
        {
            node = node->next;
            while (!node && ++bucket < map->buckets.Count())
                node = map->buckets[bucket];
            return *this;
        }
        // Next node with the same key in this chain, or the empty iterator.
        ITERATOR& NextSameKey()
        {
            NODE* n = node->next;
            while (n && !KEY_POLICY::Equal(n->key, node->key))
                n = n->next;
            node = n;
            return *this;
        }
        bool operator==(const ITERATOR& other) const { return node == other.node; }
        bool operator!=(const ITERATOR& other) const { return node != other.node; }
        ITERATOR& operator*() { return *this; }

    private:
        dsHASH_MAP* map = nullptr;
        NODE* node = nullptr;
        int32_t bucket = 0;
    };

    dsHASH_MAP() { dsMakeHashParams(&params); }
    dsHASH_MAP(const dsHASH_MAP& other) : dsHASH_MAP() { Assign(other); }
    dsHASH_MAP& operator=(const dsHASH_MAP& other)
    {
        Assign(other);
        return *this;
    }
    ~dsHASH_MAP() { Destroy(); }

    int32_t Count() const { return count; }
    bool IsEmpty() const { return count == 0; }
    int32_t BucketCount() const { return buckets.Count(); }
    const dsHASH_PARAMS& GetHashParams() const { return params; }

    // Replaces the hash parameters (tests, or a caller that wants a fixed
    // distribution); the nodes are redistributed when buckets exist.
    void SetHashParams(int32_t multiplier, int32_t addend)
    {
        params.multiplier = multiplier;
        params.addend = addend;
        if (buckets.Count())
            Rebuild(buckets.Count());
    }

    // Sets the bucket count, rounded up to a prime that is not the multiplier.
    void SetBucketCount(int32_t n) { Rebuild(n < 1 ? 1 : n); }

    // Nodes per pool block from now on. Refused (false) for a size below 1
    // or one whose block would not fit a 32-bit request.
    bool SetPoolBlockSize(int32_t nodes)
    {
        if (nodes < 1 || static_cast<uint64_t>(nodes) * sizeof(NODE) > INT32_MAX)
            return false;
        poolBlockSize = nodes;
        return true;
    }

    ITERATOR begin()
    {
        for (int32_t b = 0; b < buckets.Count(); ++b)
            if (buckets[b])
                return ITERATOR(this, buckets[b], b);
        return end();
    }
    ITERATOR end() { return ITERATOR(this, nullptr, buckets.Count()); }

    // The first node with the key, or the empty iterator.
    ITERATOR Find(const K& key)
    {
        if (buckets.Count() == 0)
            return ITERATOR();
        int32_t b = BucketOf(key);
        for (NODE* n = buckets[b]; n; n = n->next)
            if (KEY_POLICY::Equal(n->key, key))
                return ITERATOR(this, n, b);
        return ITERATOR();
    }

    // The value of the first node with the key, or null.
    V* FindValue(const K& key)
    {
        ITERATOR it = Find(key);
        return it ? &it.Value() : nullptr;
    }

    // Unique maps: an existing key gets the new value (*found = true);
    // otherwise a node is appended to the bucket's chain and the growth rule
    // may rebuild the table. Multimaps: the node goes to the front of its
    // bucket's chain, no search, no growth. Returns the key's node with its
    // (current) bucket index.
    ITERATOR Insert(const K& key, const V& value, bool* found = nullptr)
    {
        if (found)
            *found = false;
        if (buckets.Count() == 0)
            buckets.Resize(FIRST_BUCKET_COUNT, nullptr);
        int32_t b = BucketOf(key);
        if constexpr (MULTI) {
            NODE* node = TakeNode(key, value);
            node->next = buckets[b];
            buckets[b] = node;
            ++count;
            return ITERATOR(this, node, b);
        } else {
            NODE* last = nullptr;
            int32_t chain = 0;
            for (NODE* n = buckets[b]; n; last = n, n = n->next, ++chain) {
                if (KEY_POLICY::Equal(n->key, key)) {
                    n->value = value;
                    if (found)
                        *found = true;
                    return ITERATOR(this, n, b);
                }
            }
            NODE* node = TakeNode(key, value);
            node->next = nullptr;
            if (last)
                last->next = node;
            else
                buckets[b] = node;
            ++count;
            if (chain > 0 && NeedsGrowth(chain)) {
                if (chain > 10)
                    dsMakeHashParams(&params);
                Rebuild(2 * static_cast<int64_t>(buckets.Count()));
                b = BucketOf(node->key);
            }
            return ITERATOR(this, node, b);
        }
    }

    // Removes every node with the key; returns how many.
    int32_t Remove(const K& key)
    {
        if (buckets.Count() == 0)
            return 0;
        int32_t removed = 0;
        NODE** link = &buckets[BucketOf(key)];
        while (NODE* n = *link) {
            if (KEY_POLICY::Equal(n->key, key)) {
                *link = n->next;
                FreeNode(n);
                ++removed;
            } else {
                link = &n->next;
            }
        }
        count -= removed;
        return removed;
    }

    // Removes the iterator's node; false when it is not a node of this map.
    bool Erase(const ITERATOR& it)
    {
        if (!it.Node() || it.Map() != this || it.Bucket() < 0 || it.Bucket() >= buckets.Count())
            return false;
        for (NODE** link = &buckets[it.Bucket()]; *link; link = &(*link)->next) {
            if (*link == it.Node()) {
                *link = it.Node()->next;
                FreeNode(it.Node());
                --count;
                return true;
            }
        }
        return false;
    }

    // Returns every node to the pool; the next insert makes 17 buckets.
    void Clear()
    {
        for (int32_t b = 0; b < buckets.Count(); ++b) {
            NODE* n = buckets[b];
            while (n) {
                NODE* next = n->next;
                FreeNode(n);
                n = next;
            }
        }
        buckets.Clear();
        count = 0;
    }

    // Clear, then insert a copy of every node of other.
    void Assign(const dsHASH_MAP& other)
    {
        if (&other == this)
            return;
        Clear();
        for (int32_t b = 0; b < other.buckets.Count(); ++b)
            for (const NODE* n = other.buckets[b]; n; n = n->next)
                Insert(n->key, n->value);
    }

    // Calls value->Call (argument) for every node with the key, in chain
    // order. A handler may remove its own node while it is called.
    template <class ARG>
    void Notify(const K& key, ARG&& argument)
    {
        if (buckets.Count() == 0)
            return;
        NODE* n = buckets[BucketOf(key)];
        while (n) {
            NODE* next = n->next;
            if (KEY_POLICY::Equal(n->key, key))
                n->value->Call(argument);
            n = next;
        }
    }

    // For maps that own their values: deletes every value, then clears.
    void DeleteValuesAndClear() requires std::is_pointer_v<V>
    {
        for (int32_t b = 0; b < buckets.Count(); ++b)
            for (NODE* n = buckets[b]; n; n = n->next) {
                delete n->value;
                n->value = nullptr;
            }
        Clear();
    }

    // Destroys every node, frees the pool's blocks and the bucket vector.
    void Destroy()
    {
        Clear();
        for (int32_t i = 0; i < blocks.Count(); ++i)
            dsFree(blocks[i]);
        blocks.Destroy();
        buckets.Destroy();
        freeHead = nullptr;
        freeCount = 0;
    }

    // Pool inspection for tests and statistics.
    int32_t PoolFreeCount() const { return freeCount; }
    int32_t PoolBlockCount() const { return blocks.Count(); }

private:
    struct FREE_NODE {
        FREE_NODE* next;
    };
    static_assert(sizeof(NODE) >= sizeof(FREE_NODE));

    dsHASH_PARAMS params;
    int32_t count = 0;
    dsVECTOR<NODE*> buckets;
    int32_t poolBlockSize = DEFAULT_POOL_BLOCK;
    dsVECTOR<void*> blocks;
    FREE_NODE* freeHead = nullptr;
    int32_t freeCount = 0;

    int32_t BucketOf(const K& key) const
    {
        return static_cast<int32_t>(KEY_POLICY::Hash(key, params) % static_cast<uint32_t>(buckets.Count()));
    }

    // False while n <= 5B and (n <= 3B or L <= 10) and (n <= 2B or L <= 25).
    bool NeedsGrowth(int32_t chain) const
    {
        int64_t n = count, b = buckets.Count();
        return !(n <= 5 * b && (n <= 3 * b || chain <= 10) && (n <= 2 * b || chain <= 25));
    }

    // Redistributes every node into size buckets, each moved to the front of
    // its new chain. A size that is not prime becomes the next prime; a size
    // equal to the multiplier (which would send runs of keys to one bucket)
    // becomes the next prime after size + 17.
    void Rebuild(int64_t size)
    {
        int64_t s = size;
        if (!dsIsPrime(s)) {
            s = dsNextPrime(size);
            if (s == params.multiplier)
                s = dsNextPrime(size + 17);
        } else if (s == params.multiplier) {
            s = dsNextPrime(size + 17);
        }
        if (s > INT32_MAX)
            dsHeapOutOfMemory();
        dsVECTOR<NODE*> fresh;
        fresh.Resize(static_cast<int32_t>(s), nullptr);
        uint32_t freshCount = static_cast<uint32_t>(s);
        for (int32_t b = 0; b < buckets.Count(); ++b) {
            NODE* n = buckets[b];
            while (n) {
                NODE* next = n->next;
                uint32_t nb = KEY_POLICY::Hash(n->key, params) % freshCount;
                n->next = fresh[static_cast<int32_t>(nb)];
                fresh[static_cast<int32_t>(nb)] = n;
                n = next;
            }
        }
        buckets = std::move(fresh);
    }

    NODE* TakeNode(const K& key, const V& value)
    {
        if (!freeHead) {
            size_t nodeBytes = sizeof(NODE);
            char* block = static_cast<char*>(dsMalloc(nodeBytes * static_cast<size_t>(poolBlockSize)));
            blocks.Push(block);
            for (int32_t i = poolBlockSize - 1; i >= 0; --i)
                freeHead = new (block + nodeBytes * static_cast<size_t>(i)) FREE_NODE{freeHead};
            freeCount += poolBlockSize;
        }
        void* raw = freeHead;
        freeHead = freeHead->next;
        --freeCount;
        return new (raw) NODE{nullptr, key, value};
    }

    void FreeNode(NODE* node)
    {
        node->~NODE();
        freeHead = new (static_cast<void*>(node)) FREE_NODE{freeHead};
        ++freeCount;
    }
};

template <class K, class V, class KEY_POLICY = dsHASH_KEY<K>>
using dsHASH_MULTIMAP = dsHASH_MAP<K, V, KEY_POLICY, true>;
