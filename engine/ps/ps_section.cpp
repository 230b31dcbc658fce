#include "engine/ps/ps_section.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>

#include "engine/ds/ds_arena.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/os/os_sanitizer.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_section_body.h"

const psSECTION psSECTION::Null;

namespace ps_section {

namespace {

// Bodies visited by full recounts (see RecountWork).
std::atomic<int64_t> g_recountWork{0};
// Trees freed whole (see WholeFrees).
std::atomic<int64_t> gWholeFrees{0};

// The tree cannot be freed whole any more; for an inner tree, the tree
// whose chunks hold it cannot (its chunk is marked).
inline void Mix(psSECTION_TREE* tree)
{
    if ((tree->flags & (PS_TREE_INNER | PS_TREE_MIXED)) == PS_TREE_INNER)
        dsArenaMarkMixed(tree);
    tree->flags |= PS_TREE_MIXED;
}

// True when this thread's arena builds `tree`: it claimed the arena, or is
// an inner tree of the arena's owner.
inline bool Building(const psSECTION_TREE* tree)
{
    if (tree->flags & PS_TREE_CLAIMED)
        return dsARENA::Current() == tree->claim;
    if ((tree->flags & (PS_TREE_INNER | PS_TREE_MIXED)) != PS_TREE_INNER)
        return false;
    dsARENA* arena = dsARENA::Current();
    return arena != nullptr && arena->Owner() != nullptr && arena->Serial() == tree->serial;
}

// A block of this thread's arena goes to `tree` (null: a new tree): when
// the arena is another tree's, that tree cannot be freed whole.
inline void NoteArenaUse(const psSECTION_TREE* tree)
{
    dsARENA* arena = dsARENA::Current();
    if (arena != nullptr && arena->Owner() != nullptr && arena->Owner() != tree &&
        (tree == nullptr || !(tree->flags & PS_TREE_INNER) || tree->serial != arena->Serial()))
        arena->MarkMixed();
}

// The tree lets the chunks of its arena go (it is freed by the walk, or
// its bodies moved to another tree): a claimed tree's arena lets them go
// as it ends, a sealed tree's chunks each go with their last block.
void LetChunksGo(psSECTION_TREE* tree)
{
    if (tree->flags & PS_TREE_CLAIMED) {
        tree->claim->ForgetOwner();
        tree->claim = nullptr;
    }
    if (tree->flags & PS_TREE_SEALED) {
        dsArenaUnsealChunks(tree->chunks);
        dsArenaDropChunks(tree->chunks);
        tree->chunks = nullptr;
    }
    tree->flags = static_cast<uint8_t>((tree->flags & ~(PS_TREE_CLAIMED | PS_TREE_SEALED)) | PS_TREE_MIXED);
}

// Lists a body of a claimed tree whose key list or index the arena could
// not hold (too large for a chunk), so that freeing the tree whole frees it.
void ListHeapParts(psSECTION_BODY* body);

inline void NoteHeapParts(psSECTION_BODY* body)
{
    if (body->heapParts)
        return;
    const void* keys = body->keys.Data();
    if ((keys == nullptr || dsArenaOwns(keys)) && (body->index == nullptr || dsArenaOwns(body->index)))
        return;
    ListHeapParts(body);
}

void ListHeapParts(psSECTION_BODY* body)
{
    psSECTION_TREE* tree = body->tree;
    if (!Building(tree))
        return;
    if (!(tree->flags & PS_TREE_CLAIMED))
        tree = static_cast<psSECTION_TREE*>(dsARENA::Current()->Owner());
    // The root's parts are freed with it in any case.
    body->heapParts = 1;
    if (body == tree->root)
        return;
    if (tree->heapBodies.Capacity() == 0)
        tree->heapBodies.ReserveIn(dsARENA::Current(), 4);
    tree->heapBodies.Push(body);
}

// Bodies and tree blocks come from pools of their own: chunks carved in
// bulk, and a free list, so that taking and returning one is a few
// instructions under one lock however many are alive, and a large tree is
// built from a few large allocations. When the last block of a pool is
// returned, its chunks but the newest go back to the heap: the one kept
// serves the next tree, so a program that reads and drops one small tree
// after another (file after file) does not take a chunk from the heap and
// ask for its pages again for every tree. Under AddressSanitizer both
// come from the heap instead, so that a stale pointer is caught.
template <class T>
class BLOCK_POOL {
public:
    static BLOCK_POOL& Get()
    {
        // Never destroyed: sections may outlive static destruction.
        static BLOCK_POOL* pool = new BLOCK_POOL;
        return *pool;
    }

    void* Alloc()
    {
        const GUARD guard(m_lock);
        ++m_live;
        if (m_free != nullptr) {
            FREE* block = m_free;
            m_free = block->next;
            return block;
        }
        // The newest chunk hands out its blocks in address order, so a tree
        // built at once lies together and a chunk's memory is first written
        // by the block that uses it.
        if (m_next == m_end)
            AddChunk();
        return m_next++;
    }

    void Free(void* block)
    {
        const GUARD guard(m_lock);
        FREE* freed = static_cast<FREE*>(block);
        freed->next = m_free;
        m_free = freed;
        if (--m_live == 0)
            KeepNewestChunk();
    }

private:
    union FREE {
        FREE* next;
        alignas(T) unsigned char block[sizeof(T)];
    };
    struct CHUNK {
        CHUNK* next;
    };
    static constexpr size_t kChunkBytes = 64 * 1024;
    static constexpr size_t kHeader = (sizeof(CHUNK) + alignof(FREE) - 1) / alignof(FREE) * alignof(FREE);
    static constexpr size_t kPerChunk = (kChunkBytes - kHeader) / sizeof(FREE);

    void AddChunk()
    {
        CHUNK* chunk = static_cast<CHUNK*>(::operator new(kChunkBytes));
        dsPrefault(chunk, kChunkBytes);
        chunk->next = m_chunks;
        m_chunks = chunk;
        m_next = reinterpret_cast<FREE*>(reinterpret_cast<char*>(chunk) + kHeader);
        m_end = m_next + kPerChunk;
    }

    // With no block alive: frees every chunk but the newest, which hands
    // out its blocks from the start again.
    void KeepNewestChunk()
    {
        CHUNK* older = m_chunks->next;
        while (older != nullptr) {
            CHUNK* next = older->next;
            ::operator delete(older);
            older = next;
        }
        m_chunks->next = nullptr;
        m_free = nullptr;
        m_next = reinterpret_cast<FREE*>(reinterpret_cast<char*>(m_chunks) + kHeader);
        m_end = m_next + kPerChunk;
    }

    // A spin lock: held for a few instructions, and sections are mostly
    // built and freed by one thread at a time.
    struct GUARD {
        explicit GUARD(std::atomic<bool>& lock) : held(lock)
        {
            while (held.exchange(true, std::memory_order_acquire))
                while (held.load(std::memory_order_relaxed))
                    std::this_thread::yield();
        }
        ~GUARD() { held.store(false, std::memory_order_release); }
        std::atomic<bool>& held;
    };

    std::atomic<bool> m_lock{false};
    FREE* m_free = nullptr;
    FREE* m_next = nullptr;   // blocks of the newest chunk not handed out yet
    FREE* m_end = nullptr;
    CHUNK* m_chunks = nullptr;
    int64_t m_live = 0;
};

template <class T>
void* AllocBlock()
{
#if defined(TVX_ADDRESS_SANITIZER)
    return ::operator new(sizeof(T));
#else
    return BLOCK_POOL<T>::Get().Alloc();
#endif
}

template <class T>
void FreeBlock(T* block)
{
    block->~T();
#if defined(TVX_ADDRESS_SANITIZER)
    ::operator delete(block);
#else
    BLOCK_POOL<T>::Get().Free(block);
#endif
}

// While a reader builds a tree (an arena is open on the thread), bodies and
// tree blocks come from its arena with the keys and values, so that a tree
// read at once lies together; otherwise from the pools.
template <class T>
void* AllocNode()
{
    if (dsARENA* arena = dsARENA::Current())
        return arena->Alloc(sizeof(T));
    return AllocBlock<T>();
}

template <class T>
void FreeNode(T* node)
{
    if (dsArenaOwns(node)) {
        node->~T();
        dsArenaFree(node, sizeof(T));
        return;
    }
    FreeBlock(node);
}

psSECTION_BODY* AllocBody() { return static_cast<psSECTION_BODY*>(AllocNode<psSECTION_BODY>()); }

void FreeTree(psSECTION_TREE* tree) { FreeNode(tree); }

psSECTION_TREE* NewTree(psSECTION_BODY* root)
{
    NoteArenaUse(nullptr);
    psSECTION_TREE* tree = ::new (AllocNode<psSECTION_TREE>()) psSECTION_TREE{0, root, 0, {}, nullptr, 0, nullptr, {}};
    return tree;
}

inline void AddMember(psSECTION_TREE* tree, psSECTION_BODY* body)
{
    body->tree = tree;
    // Most trees a reader builds have a few members; their list starts in
    // its arena.
    if (tree->members.Capacity() == 0)
        tree->members.ReserveIn(dsARENA::Current(), 4);
    body->memberIndex = tree->members.Push(body);
}

// Removes a body from its tree's member list (the last member fills the gap).
void RemoveMember(psSECTION_BODY* body)
{
    psSECTION_TREE* tree = body->tree;
    const int32_t i = body->memberIndex;
    const int32_t last = tree->members.Count() - 1;
    if (i != last) {
        tree->members[i] = tree->members[last];
        tree->members[i]->memberIndex = i;
    }
    tree->members.Pop();
}

// A key value or link of `holder` has come to hold a reference on `target`
// (the reference itself is already counted on `target`). Inside one tree it
// is no outside reference.
void HoldAdded(const psSECTION_BODY* holder, psSECTION_BODY* target)
{
    ++target->heldBy;
    if (holder->tree == target->tree)
        --target->tree->count;
}

// A key value or link of `holder` no longer holds its reference on `target`;
// the reference is still counted and is released by the caller. Inside one
// tree it becomes an outside reference first, which balances that release.
void HoldRemoved(const psSECTION_BODY* holder, psSECTION_BODY* target)
{
    --target->heldBy;
    if (holder->tree == target->tree)
        ++target->tree->count;
}

// The references held on the tree's bodies from outside it: every body's
// count, less the links and the section key values that stay inside. Walks
// the whole tree; only trees marked recount pending need it.
void Recount(psSECTION_TREE* tree)
{
    g_recountWork.fetch_add(tree->members.Count(), std::memory_order_relaxed);
    int32_t count = 0;
    for (psSECTION_BODY* body : tree->members) {
        count += body->refCount;
        for (const psSECTION& link : body->links)
            if (link.GetBody() && link.GetBody()->tree == tree)
                --count;
        for (const psSECTION_KEY& key : body->keys) {
            const psSECTION_BODY* held = BodyOf(key.value);
            if (held && held->tree == tree)
                --count;
        }
    }
    tree->count = count;
}

// Frees a tree whose outside count reached 0. Releases made meanwhile on
// its bodies (from cascades through other trees) are ignored. One walk over
// each body's links and keys releases what they hold outside the tree (a
// cascade through other trees finds this tree's bodies still allocated and
// marked destroying); references inside the tree need nothing. The walk
// only reads the keys (numbers and flags need no destruction, strings are
// let go without a call through their type), and the lists are then freed
// without running their elements' destructors; the bodies are freed last,
// without being read again. The bodies and key lists of a few members
// ahead are asked for early, so that their cache misses overlap.
void DestroyWhole(psSECTION_TREE* tree);

void DestroyTree(psSECTION_TREE* tree)
{
    if ((tree->flags & (PS_TREE_SEALED | PS_TREE_MIXED)) == PS_TREE_SEALED && !dsArenaChunksShared(tree->chunks)) {
        DestroyWhole(tree);
        return;
    }
    // An inner tree going first (a read that failed, a value taken out and
    // dropped) leaves the tree whose chunks hold it to the walk: a list of
    // that tree may name its bodies.
    Mix(tree);
    LetChunksGo(tree);
    tree->flags |= PS_TREE_DESTROYING;
    // The tree's arena blocks lie together: their chunks are counted down
    // a run at a time.
    const dsARENA_FREE_BATCH freeBatch;
    static const dsDATA_TYPE* const sectionType = SectionTypeRaw();
    static const dsDATA_TYPE* const intType = &dsGetIntType();
    static const dsDATA_TYPE* const floatType = &dsGetFloatType();
    static const dsDATA_TYPE* const stringType = &dsGetStringType();
    static_assert(std::is_trivially_destructible_v<psBOOL>, "a flag value needs no destruction");
    static const dsDATA_TYPE* const flagType = &psGetBoolType();
    psSECTION_BODY* const* members = tree->members.Data();
    const int count = tree->members.Count();
    constexpr int kAhead = 8;
    for (int i = 0; i < count && i < kAhead; ++i)
        __builtin_prefetch(members[i]);
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(members[i + kAhead]);
        if (i + kAhead / 2 < count)
            __builtin_prefetch(members[i + kAhead / 2]->keys.Data());
        psSECTION_BODY* body = members[i];
        for (psSECTION& link : body->links) {
            psSECTION_BODY* held = link.GetBody();
            if (held != nullptr && held->tree != tree) {
                --held->heldBy;
                link.~psSECTION();
            }
        }
        body->links.DropUndestroyed();
        for (psSECTION_KEY& key : body->keys) {
            const dsDATA_TYPE* type = key.value.GetType();
            if (type == intType || type == floatType || type == flagType || type == nullptr)
                continue;
            if (type == stringType) {
                std::launder(static_cast<dsSTRING*>(key.value.Word()))->~dsSTRING();
                continue;
            }
            if (type == sectionType) {
                psSECTION* handle = std::launder(static_cast<psSECTION*>(key.value.Word()));
                psSECTION_BODY* held = handle->GetBody();
                // A reference inside the tree needs nothing.
                if (held == nullptr || held->tree == tree)
                    continue;
                --held->heldBy;
            }
            type->Destroy(key.value.Word());
        }
        body->keys.DropUndestroyed();
        FreeIndex(body);
    }
    // What the bodies held is gone: only their blocks are left to free.
    for (int i = 0; i < count; ++i) {
        psSECTION_BODY* body = members[i];
        if (dsArenaOwns(body))
            dsArenaFree(body, sizeof(psSECTION_BODY));
        else
            FreeBlock(body);
    }
    FreeTree(tree);
}

// Frees a sealed tree that nothing outside holds a block of: only what lies
// outside its chunks is freed one by one (the root body, the tree block,
// the member list, and the key lists and indexes too large for a chunk);
// nothing inside needs releasing (every value lies in the chunks), and the
// chunks go back whole.
void DestroyWhole(psSECTION_TREE* tree)
{
    tree->flags |= PS_TREE_DESTROYING;
    gWholeFrees.fetch_add(1, std::memory_order_relaxed);
    const dsARENA_CHUNKS chunks = tree->chunks;
    const auto freeHeapParts = [](psSECTION_BODY* body) {
        if (body->keys.Data() != nullptr && !dsArenaOwns(body->keys.Data()))
            body->keys.DropUndestroyed();
        if (body->index != nullptr && !dsArenaOwns(body->index))
            FreeIndex(body);
    };
    for (psSECTION_BODY* body : tree->heapBodies)
        freeHeapParts(body);
    psSECTION_BODY* root = tree->root;
    root->keys.DropUndestroyed();
    root->links.DropUndestroyed();
    FreeIndex(root);
    FreeNode(root);
    FreeTree(tree);
    dsArenaReleaseChunksWhole(chunks);
}

// Moves `body` and every member below it from its tree into `to`, keeping
// the counts of both trees exact without walking either. What moves is
// measured from the moving bodies alone: their reference counts, the
// references they hold among themselves and on the two trees, and how many
// of their references come from key values and links elsewhere. The caller
// names `knownFromTo` such references that members of `to` hold on `body`
// (the key that makes it a child). When the references from elsewhere are
// exactly those, they are all accounted for; otherwise some come from places
// that cannot be told apart cheaply (the rest of the old tree, the rest of
// `to`, or other trees), and both trees are left to a recount instead.
void MoveSubtree(psSECTION_BODY* body, psSECTION_TREE* to, int knownFromTo)
{
    psSECTION_TREE* from = body->tree;
    if (from == to)
        return;
    // Neither tree is what its arena built any more: bodies of one arena's
    // chunks go to another tree, or bodies from elsewhere come in.
    Mix(to);
    if (to->flags & PS_TREE_CLAIMED)
        to->claim->MarkMixed();
    if (from->flags & PS_TREE_CLAIMED)
        from->claim->MarkMixed();
    Mix(from);
    const bool whole = from->root == body;
    dsVECTOR<psSECTION_BODY*> collected;
    if (!whole) {
        // Collect first: moving changes the member list.
        for (psSECTION_BODY* member : from->members)
            if (IsWithin(member, body))
                collected.Push(member);
    }
    const dsVECTOR<psSECTION_BODY*>& moving = whole ? from->members : collected;

    int64_t refs = 0;     // references on the moving bodies
    int64_t held = 0;     // of those, held by key values and links anywhere
    int64_t inside = 0;   // held by moving bodies on moving bodies
    int64_t onFrom = 0;   // held by moving bodies on the rest of the old tree
    int64_t onTo = 0;     // held by moving bodies on members of `to`
    const auto measure = [&](const psSECTION_BODY* target) {
        if (!target)
            return;
        if (target->tree == from) {
            if (whole || IsWithin(target, body))
                ++inside;
            else
                ++onFrom;
        } else if (target->tree == to) {
            ++onTo;
        }
    };
    for (const psSECTION_BODY* member : moving) {
        refs += member->refCount;
        held += member->heldBy;
        for (const psSECTION& link : member->links)
            measure(link.GetBody());
        for (const psSECTION_KEY& key : member->keys)
            measure(BodyOf(key.value));
    }
    const bool exact = held - inside == knownFromTo;
    to->count += static_cast<int32_t>(refs - inside - onTo - knownFromTo);
    if (!exact)
        to->flags |= PS_TREE_RECOUNT;

    if (whole) {
        // The whole tree moves; its block goes.
        for (psSECTION_BODY* member : from->members)
            AddMember(to, member);
        LetChunksGo(from);
        FreeTree(from);
        return;
    }
    from->count -= static_cast<int32_t>(refs - inside - onFrom);
    if (!exact)
        from->flags |= PS_TREE_RECOUNT;
    for (psSECTION_BODY* member : collected) {
        RemoveMember(member);
        AddMember(to, member);
    }
}

}   // namespace

psSECTION_BODY* NewBody()
{
    NoteArenaUse(nullptr);
    psSECTION_BODY* body =
        ::new (AllocBody()) psSECTION_BODY{1, 0, dsSTRID(), nullptr, {}, {}, nullptr, nullptr, 0, 0, 0, 0};
    psSECTION_TREE* tree = NewTree(body);
    tree->count = 1;
    AddMember(tree, body);
    return body;
}

psSECTION_BODY* NewInnerBody()
{
    dsARENA* arena = dsARENA::Current();
    if (arena == nullptr || arena->Owner() == nullptr)
        return NewBody();
    psSECTION_BODY* body =
        ::new (AllocBody()) psSECTION_BODY{1, 0, dsSTRID(), nullptr, {}, {}, nullptr, nullptr, 0, 0, 0, 0};
    psSECTION_TREE* tree = ::new (AllocNode<psSECTION_TREE>()) psSECTION_TREE{0, body, 0, {}, nullptr, 0, nullptr, {}};
    tree->count = 1;
    tree->serial = arena->Serial();
    tree->flags = PS_TREE_INNER;
    // Freed whole only as blocks of the arena.
    if (!dsArenaOwns(body) || !dsArenaOwns(tree) || dsArenaSerialOf(body) != tree->serial ||
        dsArenaSerialOf(tree) != tree->serial) {
        tree->flags |= PS_TREE_MIXED;
        arena->MarkMixed();
    }
    AddMember(tree, body);
    return body;
}

psSECTION_BODY* NewChildBody(psSECTION_BODY* parent)
{
    psSECTION_TREE* tree = parent->tree;
    const bool building = Building(tree);
    if (!building)
        NoteArenaUse(tree);
    psSECTION_BODY* body =
        ::new (AllocBody()) psSECTION_BODY{1, 0, dsSTRID(), nullptr, {}, {}, nullptr, nullptr, 0, 0, 0, 0};
    // The caller's handle is a reference from outside the tree.
    ++parent->tree->count;
    AddMember(parent->tree, body);
    // A tree freed whole frees no body but its root one by one (those of the
    // arena being built from need nothing), and an inner tree no member list
    // (tested once the new member is in: the list may have left the arena).
    if (!building || !dsArenaOwns(body) || ((tree->flags & PS_TREE_INNER) && !dsArenaOwns(tree->members.Data())))
        Mix(tree);
    return body;
}

void MoveToOwnTree(psSECTION_BODY* body)
{
    if (body->tree->root == body)
        return;
    body->parent = nullptr;
    MoveSubtree(body, NewTree(body), 0);
}

void Disown(const dsDATA& value, psSECTION_BODY* parent)
{
    psSECTION_BODY* body = BodyOf(value);
    if (parent != nullptr && body != nullptr && body->tree == parent->tree && body->parent == nullptr &&
        body->heldBy == 0)
        MoveToOwnTree(body);
}

int64_t RecountWork() { return g_recountWork.load(std::memory_order_relaxed); }

int64_t WholeFrees() { return gWholeFrees.load(std::memory_order_relaxed); }

namespace {

// The arena hands its chunks to the tree it built as it ends.
void TakeChunks(void* owner, dsARENA_CHUNKS chunks, bool mixed)
{
    auto* tree = static_cast<psSECTION_TREE*>(owner);
    tree->flags &= ~PS_TREE_CLAIMED;
    tree->claim = nullptr;
    if (mixed || (tree->flags & PS_TREE_MIXED)) {
        Mix(tree);
        dsArenaDropChunks(chunks);
        return;
    }
    tree->chunks = chunks;
    tree->flags |= PS_TREE_SEALED;
    dsArenaSealChunks(chunks);
}

}   // namespace

bool ClaimArena(psSECTION_BODY* root, dsARENA& arena)
{
    psSECTION_TREE* tree = root->tree;
    if (tree->root != root || tree->members.Count() != 1 || tree->flags != 0 || !root->keys.IsEmpty() ||
        !root->links.IsEmpty() || dsARENA::Current() != &arena || !arena.SetOwner(tree, TakeChunks))
        return false;
    tree->flags |= PS_TREE_CLAIMED;
    tree->claim = &arena;
    tree->serial = arena.Serial();
    return true;
}

PLAIN_TYPES MakePlainTypes()
{
    return PLAIN_TYPES{&dsGetIntType(), &dsGetFloatType(), &psGetBoolType(), &dsGetStringType(), SectionTypeRaw()};
}

bool HeldWithinSlow(const dsDATA& value, uint64_t serial)
{
    // HeldWithin has told numbers, flags, strings and sections apart
    // before the call: an array is the one kind left that can be held.
    static const dsDATA_TYPE* const arrayType = &psGetArrayType();
    return value.GetType() == arrayType && ArrayHeldWithin(value.Word(), serial);
}

// A body in an arena's chunk also tells the chunk (dsArenaNoteShare), so
// that a tree freed whole knows whether a section of it is held.
void AddRef(psSECTION_BODY* body)
{
    dsArenaNoteShare(body, 1);
    ++body->refCount;
    ++body->tree->count;
}

void Release(psSECTION_BODY* body)
{
    dsArenaNoteShare(body, -1);
    psSECTION_TREE* tree = body->tree;
    if (tree->flags & PS_TREE_DESTROYING)
        return;
    if (tree->flags & PS_TREE_RECOUNT) {
        tree->flags &= ~PS_TREE_RECOUNT;
        Recount(tree);
    }
    --body->refCount;
    if (--tree->count <= 0)
        DestroyTree(tree);
}

bool IsWithin(const psSECTION_BODY* body, const psSECTION_BODY* ancestor)
{
    for (; body; body = body->parent)
        if (body == ancestor)
            return true;
    return false;
}

bool SetParent(psSECTION_BODY* body, psSECTION_BODY* parent, int heldByParent)
{
    if (body->parent == parent)
        return true;
    if (parent && IsWithin(parent, body))
        return false;
    psSECTION_TREE* target = parent ? parent->tree : nullptr;
    if (!target) {
        target = NewTree(body);
        body->parent = nullptr;
        MoveSubtree(body, target, 0);
    } else {
        body->parent = parent;
        MoveSubtree(body, target, heldByParent);
    }
    return true;
}

namespace {

// The name id's hash: its top bits pick the slot where a probe starts, and
// its top 32 bits go into the record, so that a record alone tells where
// its probe starts in a table of any size (GrowIndexTable).
inline uint64_t IndexHash(dsSTRID name)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name.GetStr())) * 0x9E3779B97F4A7C15ull;
}

constexpr uint64_t kRecordHashBits = ~uint64_t(0) << 32;

inline psKEY_RECORD MakeRecord(uint64_t hash, int at)
{
    return (hash & kRecordHashBits) | static_cast<uint32_t>(at + 1);
}

// True when the record holds the hash's bits.
inline bool RecordHashMatches(psKEY_RECORD record, uint64_t hash) { return ((record ^ hash) & kRecordHashBits) == 0; }

// The slot where the probe for a hash (or a record's hash bits) begins in a
// table of 1 << bits slots.
inline uint32_t HomeSlot(uint64_t hash, int bits) { return static_cast<uint32_t>(hash >> (64 - bits)); }

inline size_t IndexBytes(int bits) { return (size_t(1) << bits) * sizeof(psKEY_RECORD); }

}   // namespace

int IndexBitsFor(int count)
{
    int bits = 4;
    while ((int64_t(1) << bits) < int64_t(count) * 2)
        ++bits;
    return bits;
}

psKEY_RECORD* NewIndex(int bits)
{
    const size_t bytes = IndexBytes(bits);
    psKEY_RECORD* index;
    if (bytes >= dsARENA_TABLE_MIN_BYTES) {
        // Large tables are kept for reuse (ds_arena.h), so the next large
        // section takes no fresh pages for its index.
        index = static_cast<psKEY_RECORD*>(dsArenaTableAlloc(bytes));
    } else {
        dsARENA* arena = dsARENA::Current();
        index = static_cast<psKEY_RECORD*>(arena != nullptr ? arena->Alloc(bytes) : ::operator new(bytes));
        dsPrefault(index, bytes);
    }
    std::memset(index, 0, bytes);
    return index;
}

void FreeIndexTable(psKEY_RECORD* index, int bits)
{
    const size_t bytes = IndexBytes(bits);
    if (bytes >= dsARENA_TABLE_MIN_BYTES)
        dsArenaTableFree(index, bytes);
    else if (dsArenaOwns(index))
        dsArenaFree(index, bytes);
    else
        ::operator delete(index);
}

void IndexPut(psKEY_RECORD* index, int bits, dsSTRID name, int at)
{
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    const uint64_t hash = IndexHash(name);
    uint32_t slot = HomeSlot(hash, bits);
    while (index[slot] != 0)
        slot = (slot + 1) & mask;
    index[slot] = MakeRecord(hash, at);
}

psKEY_RECORD* GrowIndexTable(const psKEY_RECORD* index, int bits)
{
    psKEY_RECORD* grown = NewIndex(bits + 1);
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    const uint64_t grownMask = (mask << 1) | 1;
    // Each record is placed by the hash bits it holds, in slot order from
    // a free slot on (at most half are taken), so that no run of taken
    // slots wraps past the start: a record's slot in the doubled table is
    // about twice its slot here, and both tables are gone through in order
    // (a large one streams through the cache instead of being written at
    // random, as placing the keys in their order would).
    uint64_t start = 0;
    while (index[start] != 0)
        ++start;
    const auto place = [&](psKEY_RECORD record) {
        uint64_t slot = HomeSlot(record, bits + 1);
        while (grown[slot] != 0)
            slot = (slot + 1) & grownMask;
        grown[slot] = record;
    };
    // Eight slots at a time: which of them are taken is gathered without a
    // branch, and only the taken ones are visited (about half are free, so
    // a test of each would be mispredicted about every other slot).
    constexpr uint64_t kGroup = 8;
    uint64_t i = start;
    uint64_t left = mask + 1;
    for (; i % kGroup != 0 && left > 0; i = (i + 1) & mask, --left)
        if (index[i] != 0)
            place(index[i]);
    for (; left >= kGroup; i = (i + kGroup) & mask, left -= kGroup) {
        const psKEY_RECORD* group = index + i;
        unsigned taken = 0;
        for (unsigned k = 0; k < kGroup; ++k)
            taken |= unsigned(group[k] != 0) << k;
        for (; taken != 0; taken &= taken - 1)
            place(group[__builtin_ctz(taken)]);
    }
    for (; left > 0; i = (i + 1) & mask, --left)
        if (index[i] != 0)
            place(index[i]);
    return grown;
}

namespace {

// The position of `name` among `keys` by the index, or -1 with `freeSlot`
// set to the free slot where the probe ended: the one IndexPut would fill
// for the name.
inline int ProbeIndex(const psKEY_RECORD* index, int bits, const psSECTION_KEY* keys, dsSTRID name, uint32_t* freeSlot)
{
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    const uint64_t hash = IndexHash(name);
    for (uint32_t slot = HomeSlot(hash, bits);; slot = (slot + 1) & mask) {
        const psKEY_RECORD record = index[slot];
        if (record == 0) {
            *freeSlot = slot;
            return -1;
        }
        if (RecordHashMatches(record, hash)) {
            const int at = static_cast<int>(static_cast<uint32_t>(record)) - 1;
            if (keys[at].name == name)
                return at;
        }
    }
}

}   // namespace

int IndexFind(const psKEY_RECORD* index, int bits, const psSECTION_KEY* keys, dsSTRID name)
{
    uint32_t freeSlot;
    return ProbeIndex(index, bits, keys, name, &freeSlot);
}

void FreeIndex(psSECTION_BODY* body)
{
    if (body->index != nullptr)
        FreeIndexTable(body->index, body->indexBits);
    body->index = nullptr;
    body->indexBits = 0;
}

void RebuildIndex(psSECTION_BODY* body)
{
    // After the read the new index comes from whatever arena is current
    // (another read's, or none): not of the tree's chunks, and the other
    // read's tree then cannot be freed whole either.
    if (!Building(body->tree)) {
        NoteArenaUse(body->tree);
        Mix(body->tree);
    }
    FreeIndex(body);
    const int count = body->keys.Count();
    if (count <= psSECTION_INDEX_MIN_KEYS)
        return;
    const int bits = IndexBitsFor(count);
    body->index = NewIndex(bits);
    body->indexBits = static_cast<uint8_t>(bits);
    const psSECTION_KEY* keys = body->keys.Data();
    // A large index is written at random: the slots of the keys a few
    // places on are asked for early, so that their cache misses overlap.
    constexpr int kAhead = 16;
    const bool large = bits > 12;
    for (int i = 0; i < count; ++i) {
        if (large && i + kAhead < count)
            __builtin_prefetch(body->index + HomeSlot(IndexHash(keys[i + kAhead].name), bits), 1);
        if (keys[i].name.IsValid())
            IndexPut(body->index, bits, keys[i].name, i);
    }
    NoteHeapParts(body);
}

void PrefetchKey(const psSECTION_BODY* body, dsSTRID name)
{
    if (body->index == nullptr) {
        __builtin_prefetch(body->keys.Data());
        return;
    }
    const int bits = body->indexBits;
    __builtin_prefetch(body->index + HomeSlot(IndexHash(name), bits));
}

int FindKey(const psSECTION_BODY* body, dsSTRID name)
{
    if (!name.IsValid())
        return -1;
    const psSECTION_KEY* keys = body->keys.Data();
    if (body->index == nullptr) {
        // Few keys: the most recently added match wins (names are unique).
        for (int i = body->keys.Count() - 1; i >= 0; --i)
            if (keys[i].name == name)
                return i;
        return -1;
    }
    return IndexFind(body->index, body->indexBits, keys, name);
}

namespace {

// No index slot is known for a key being added.
constexpr uint32_t kNoFreeSlot = ~uint32_t(0);

// An index of fewer slots lies in cache: it is made anew from the keys when
// it doubles (placing them at random costs little there, and a pass over
// the keys has fewer hard-to-predict branches than one over the slots,
// half of which are free). A larger one doubles from its records, which
// streams through both tables in order instead of writing at random.
constexpr int kGrowFromRecordsBits = 18;

// Doubles the body's index from its records, without reading a key.
void GrowIndex(psSECTION_BODY* body)
{
    // As RebuildIndex: after the read, the new index is no block of the
    // tree's chunks.
    if (!Building(body->tree)) {
        NoteArenaUse(body->tree);
        Mix(body->tree);
    }
    const int bits = body->indexBits;
    psKEY_RECORD* grown = GrowIndexTable(body->index, bits);
    FreeIndex(body);
    body->index = grown;
    body->indexBits = static_cast<uint8_t>(bits + 1);
    NoteHeapParts(body);
}

// Key `at` has just been appended: enter it in the index, which is made
// when the body passes the threshold and doubled when half full. `freeSlot`
// is where the search for its name ended in the index as it stands (or
// kNoFreeSlot), so that entering it needs no second probe.
void IndexAdded(psSECTION_BODY* body, int at, uint32_t freeSlot)
{
    const int count = body->keys.Count();
    if (body->index == nullptr) {
        if (count > psSECTION_INDEX_MIN_KEYS)
            RebuildIndex(body);
        return;
    }
    if (int64_t(count) * 2 > (int64_t(1) << body->indexBits)) {
        if (body->indexBits < kGrowFromRecordsBits) {
            RebuildIndex(body);
            return;
        }
        GrowIndex(body);
        freeSlot = kNoFreeSlot;
    }
    const dsSTRID name = body->keys[at].name;
    if (!name.IsValid())
        return;
    if (freeSlot != kNoFreeSlot)
        body->index[freeSlot] = MakeRecord(IndexHash(name), at);
    else
        IndexPut(body->index, body->indexBits, name, at);
}

}   // namespace

namespace {

// SetParent(held, body, 1) for a section a key of `body` has just come to
// hold: one of the same tree (a block the reader made there) changes its
// parent without a call, as nothing moves between trees.
inline void AttachChild(psSECTION_BODY* held, psSECTION_BODY* body)
{
    if (held->tree == body->tree && held->parent != body && !IsWithin(body, held)) {
        held->parent = body;
        return;
    }
    SetParent(held, body, 1);
}

}   // namespace

int AddKey(psSECTION_BODY* body, dsSTRID name, dsDATA&& value, int setFlags, bool vouched)
{
    psSECTION_TREE* tree = body->tree;
    if (!Building(tree)) {
        NoteArenaUse(tree);
        Mix(tree);
    } else if (!(tree->flags & PS_TREE_MIXED)) {
        const PLAIN_TYPES& plain = PlainTypes();
        if ((!vouched || value.GetType() == plain.sectionType) && !HeldWithin(value, plain, tree, tree->serial))
            Mix(tree);
    }
    // A body with an index is probed once: the duplicate check ends on the
    // free slot that the new key takes.
    uint32_t freeSlot = kNoFreeSlot;
    if (name.IsValid()) {
        const int existing = body->index != nullptr
                                 ? ProbeIndex(body->index, body->indexBits, body->keys.Data(), name, &freeSlot)
                                 : FindKey(body, name);
        if (existing >= 0) {
            if (!(setFlags & PS_SET_REPLACE)) {
                Disown(value, body);
                value.Clear();
                return -1;
            }
            // Removing rebuilds the index.
            RemoveKeyAt(body, existing);
        }
    }
    // Room for a few keys at once: most sections hold several. While a
    // reader builds the tree, the keys come from its arena.
    if (body->keys.Capacity() == 0)
        body->keys.ReserveIn(dsARENA::Current(), 4);
    psSECTION_KEY& key = body->keys.PushDefault();
    key.name = name;
    key.value = static_cast<dsDATA&&>(value);
    const int index = body->keys.Count() - 1;
    IndexAdded(body, index, freeSlot);
    NoteHeapParts(body);
    if (!(body->flags & PS_SECTION_LINEAR_LOOKUP))
        body->flags |= PS_SECTION_ORDER_DIRTY;
    if (psSECTION_BODY* held = BodyOf(body->keys[index].value)) {
        // A section joins this body's tree (refused for this body and its
        // ancestors, which stay where they are); the new key holds it.
        HoldAdded(body, held);
        AttachChild(held, body);
        held->name = name;
    }
    return index;
}

void AdoptKeys(psSECTION_BODY* body, psSECTION_KEY* keys, int count, psKEY_RECORD* index, int bits, bool vouched,
               int firstSection)
{
    if (count <= 0)
        return;
    psSECTION_TREE* tree = body->tree;
    dsARENA* arena = dsARENA::Current();
    const bool building = Building(tree);
    if (!building) {
        NoteArenaUse(tree);
        Mix(tree);
    }
    if (body->keys.Capacity() == 0 && body->index == nullptr && building) {
        // The usual case, a block read into the arena that builds its tree:
        // the list is made for exactly its keys (no old items to move), and
        // a small one needs no index.
        auto* items = static_cast<psSECTION_KEY*>(arena->Alloc(sizeof(psSECTION_KEY) * static_cast<size_t>(count)));
        std::memcpy(static_cast<void*>(items), static_cast<const void*>(keys),
                    sizeof(psSECTION_KEY) * static_cast<size_t>(count));
        body->keys.TakeItems(items, count, count);
        if (index != nullptr) {
            body->index = index;
            body->indexBits = static_cast<uint8_t>(bits);
        } else if (count > psSECTION_INDEX_MIN_KEYS) {
            RebuildIndex(body);
        }
    } else {
        if (index != nullptr && !body->keys.IsEmpty()) {
            // The index counts from the body's first key.
            FreeIndexTable(index, bits);
            index = nullptr;
        }
        body->keys.AppendRelocated(keys, count, arena);
        if (index != nullptr) {
            FreeIndex(body);
            body->index = index;
            body->indexBits = static_cast<uint8_t>(bits);
        } else {
            RebuildIndex(body);
        }
    }
    if (!(body->flags & PS_SECTION_LINEAR_LOOKUP))
        body->flags |= PS_SECTION_ORDER_DIRTY;
    NoteHeapParts(body);
    // The keys are read where they were: the copy's bytes were just
    // written, and reading them back waits for those writes.
    const psSECTION_KEY* added = keys;
    const PLAIN_TYPES& plain = PlainTypes();
    const uint64_t serial = tree->serial;
    bool check = !(tree->flags & PS_TREE_MIXED);
    // Vouched-for keys before `firstSection` hold no section: nothing to
    // look at there.
    int i = vouched && firstSection > 0 ? firstSection : 0;
    // The type is compared once a key: a section is looked at (it must be
    // a body of this tree) and becomes a child; any other value only when
    // not vouched for.
    for (; i < count; ++i) {
        const dsDATA& value = added[i].value;
        if (value.GetType() != plain.sectionType) {
            if (check && !vouched && !HeldWithin(value, plain, tree, serial)) {
                Mix(tree);
                check = false;
            }
            continue;
        }
        psSECTION_BODY* held = std::launder(static_cast<const psSECTION*>(value.Word()))->GetBody();
        if (check && (held == nullptr || held->tree != tree)) {
            Mix(tree);
            check = false;
        }
        if (held != nullptr) {
            HoldAdded(body, held);
            AttachChild(held, body);
            held->name = added[i].name;
        }
    }
}

void RemoveKeyAt(psSECTION_BODY* body, int index)
{
    if (index < 0 || index >= body->keys.Count())
        return;
    Mix(body->tree);
    dsDATA removed(static_cast<dsDATA&&>(body->keys[index].value));
    body->keys.Erase(index);
    // The keys after it moved down by one.
    if (body->index != nullptr)
        RebuildIndex(body);
    if (!(body->flags & PS_SECTION_LINEAR_LOOKUP))
        body->flags |= PS_SECTION_ORDER_DIRTY;
    if (psSECTION_BODY* held = BodyOf(removed)) {
        HoldRemoved(body, held);
        if (held->parent == body)
            SetParent(held, nullptr);
    }
}

}   // namespace ps_section

using namespace ps_section;

// --- handle ----------------------------------------------------------------------

psSECTION::psSECTION(const psSECTION& other) noexcept : m_body(other.m_body)
{
    if (m_body)
        AddRef(m_body);
}

psSECTION& psSECTION::operator=(const psSECTION& other) noexcept
{
    psSECTION_BODY* incoming = other.m_body;
    if (incoming)
        AddRef(incoming);
    psSECTION_BODY* old = m_body;
    m_body = incoming;
    if (old)
        ps_section::Release(old);
    return *this;
}

psSECTION& psSECTION::operator=(psSECTION&& other) noexcept
{
    if (this != &other) {
        psSECTION_BODY* old = m_body;
        m_body = other.m_body;
        other.m_body = nullptr;
        if (old)
            ps_section::Release(old);
    }
    return *this;
}

psSECTION::~psSECTION() { Release(); }

void psSECTION::Release()
{
    psSECTION_BODY* old = m_body;
    m_body = nullptr;
    if (old)
        ps_section::Release(old);
}

psSECTION psSECTION::FromBody(psSECTION_BODY* body)
{
    psSECTION handle;
    if (body) {
        AddRef(body);
        handle.m_body = body;
    }
    return handle;
}

void psSECTION::Create()
{
    Release();
    psGetSectionType();   // the section types are registered before the first body exists
    m_body = NewBody();
}

psSECTION_BODY* psSECTION::Ensure()
{
    if (!m_body)
        Create();
    return m_body;
}

bool psSECTION::IsEmpty() const { return !m_body || m_body->keys.IsEmpty(); }

int psSECTION::Count() const { return m_body ? m_body->keys.Count() : 0; }

dsSTRID psSECTION::GetName() const { return m_body ? m_body->name : dsSTRID(); }

dsSTRID psSECTION::SetName(const char* text)
{
    if (!text)
        text = "";
    if (!m_body && !*text)
        return dsSTRID();
    dsSTRING name(text);
    for (int i = 0; i < name.Length(); ++i)
        if (name[i] == '.')
            *name.WritableAt(i) = '_';
    Ensure()->name = dsSTRID(name);
    return m_body->name;
}

psSECTION psSECTION::GetParent() const { return m_body ? FromBody(m_body->parent) : psSECTION(); }

void psSECTION::SetParent(const psSECTION& parent)
{
    if (!m_body && !parent.m_body)
        return;
    ps_section::SetParent(Ensure(), parent.m_body);
}

dsSTRING psSECTION::GetPath() const
{
    if (!m_body)
        return dsSTRING();
    // Names from this body up to the root, then joined from the root down.
    dsVECTOR<const char*> names;
    for (const psSECTION_BODY* body = m_body; body; body = body->parent)
        names.Push(body->name.GetStr());
    dsSTRING path(names.Last());
    for (int i = names.Count() - 2; i >= 0; --i) {
        path.AppendChar('.');
        path.Append(names[i]);
    }
    return path;
}

int psSECTION::GetLinkCount() const { return m_body ? m_body->links.Count() : 0; }

psSECTION psSECTION::GetLink(int i) const
{
    if (!m_body || i < 0 || i >= m_body->links.Count())
        return psSECTION();
    return m_body->links[i];
}

void psSECTION::UnlinkSection(const psSECTION& section)
{
    if (!m_body || !section.m_body)
        return;
    for (int i = 0; i < m_body->links.Count(); ++i) {
        if (m_body->links[i].m_body != section.m_body)
            continue;
        Mix(m_body->tree);
        psSECTION taken(static_cast<psSECTION&&>(m_body->links[i]));
        m_body->links.Erase(i);
        HoldRemoved(m_body, taken.m_body);
        return;
    }
}

void psSECTION::LinkSection(const psSECTION& section)
{
    if (!section.m_body)
        return;
    // Held across the unlink, which may drop the last other reference.
    const psSECTION keep(section);
    psSECTION_BODY* body = Ensure();
    Mix(body->tree);
    UnlinkSection(keep);
    // Grows by exactly one element.
    body->links.Reserve(body->links.Count() + 1);
    body->links.Push(keep);
    HoldAdded(body, keep.m_body);
}

void psSECTION::SetNoLinkSearch(bool on)
{
    if (on)
        Ensure()->flags |= PS_SECTION_NO_LINK_SEARCH;
    else if (m_body)
        m_body->flags &= ~PS_SECTION_NO_LINK_SEARCH;
}

void psSECTION::SetNoParentSearch(bool on)
{
    if (on)
        Ensure()->flags |= PS_SECTION_NO_PARENT_SEARCH;
    else if (m_body)
        m_body->flags &= ~PS_SECTION_NO_PARENT_SEARCH;
}

void psSECTION::SetSortedLookup(bool on)
{
    if (!m_body)
        return;
    if (on)
        m_body->flags = static_cast<uint8_t>((m_body->flags | PS_SECTION_ORDER_DIRTY) & ~PS_SECTION_LINEAR_LOOKUP);
    else
        m_body->flags = static_cast<uint8_t>((m_body->flags | PS_SECTION_LINEAR_LOOKUP) & ~PS_SECTION_ORDER_DIRTY);
}

int psSECTION::GetFlags() const { return m_body ? m_body->flags : 0; }

void psSECTION::Compact()
{
    if (m_body) {
        Mix(m_body->tree);
        m_body->links.ShrinkToFit();
        m_body->keys.ShrinkToFit();
    }
}

namespace {

psSECTION_BODY* CloneBody(const psSECTION_BODY* source)
{
    psSECTION_BODY* copy = NewBody();
    copy->name = source->name;
    copy->flags = source->flags;
    copy->links.Assign(source->links);
    for (const psSECTION& link : copy->links)
        if (link.GetBody())
            HoldAdded(copy, link.GetBody());
    copy->keys.Reserve(source->keys.Count());
    for (const psSECTION_KEY& key : source->keys) {
        psSECTION_KEY& added = copy->keys.PushDefault();
        added.name = key.name;
        const psSECTION_BODY* held = BodyOf(key.value);
        if (held && held->parent == source) {
            const psSECTION child = psSECTION::Adopt(CloneBody(held));
            added.value = dsDataFromSection(child);
            HoldAdded(copy, child.GetBody());
            ps_section::SetParent(child.GetBody(), copy, 1);
        } else {
            added.value = key.value;
            if (psSECTION_BODY* shared = BodyOf(added.value))
                HoldAdded(copy, shared);
        }
    }
    RebuildIndex(copy);
    return copy;
}

}   // namespace

psSECTION psSECTION::Clone() const { return m_body ? Adopt(CloneBody(m_body)) : psSECTION(); }

namespace {

// Link depth beyond which a structure is taken for a cycle.
constexpr int kMaxLinkDepth = 64;

struct ACTIVE {
    const psSECTION_BODY* body;
    const ACTIVE* up;
};

bool IsEmptyDeepBody(const psSECTION_BODY* body, const ACTIVE* up, int depth)
{
    for (const ACTIVE* a = up; a; a = a->up)
        if (a->body == body)
            return true;   // already being tested further up: adds nothing
    if (depth > kMaxLinkDepth)
        return true;
    const ACTIVE here{body, up};
    for (const psSECTION& link : body->links)
        if (link.GetBody() && !IsEmptyDeepBody(link.GetBody(), &here, depth + 1))
            return false;
    return body->keys.IsEmpty();
}

}   // namespace

bool psSECTION::IsEmptyDeep() const { return !m_body || IsEmptyDeepBody(m_body, nullptr, 0); }

dsSTRID psSECTION::GetKeyName(int i) const
{
    if (!m_body || i < 0 || i >= m_body->keys.Count())
        return dsSTRID();
    return m_body->keys[i].name;
}

dsDATA psSECTION::GetValueAt(int i) const
{
    if (!m_body || i < 0 || i >= m_body->keys.Count())
        return dsDATA();
    return m_body->keys[i].value;
}

void psSECTION::RemoveKeyAt(int i)
{
    if (!m_body || i < 0 || i >= m_body->keys.Count())
        return;
    ps_section::RemoveKeyAt(m_body, i);
    if (m_body->keys.IsEmpty() && m_body->links.IsEmpty())
        Release();
}

namespace {

void MergeInto(psSECTION_BODY* target, const psSECTION_BODY* source, int flags)
{
    // The source cannot change while it is walked: it is neither the target
    // nor above it.
    const int count = source->keys.Count();
    for (int i = 0; i < count; ++i) {
        const psSECTION_KEY& key = source->keys[i];
        const psSECTION_BODY* held = BodyOf(key.value);
        if (!held) {
            AddKey(target, key.name, dsDATA(key.value), flags);
            continue;
        }
        const int existing = key.name.IsValid() ? FindKey(target, key.name) : -1;
        if (existing < 0) {
            psSECTION copy = psSECTION::FromBody(const_cast<psSECTION_BODY*>(held)).Clone();
            AddKey(target, key.name, dsDataFromSection(copy), flags);
            continue;
        }
        psSECTION_BODY* present = BodyOf(target->keys[existing].value);
        if (present && !IsWithin(present, held))
            MergeInto(present, held, flags);
    }
}

}   // namespace

bool psSECTION::Merge(const psSECTION& source, int flags)
{
    if (!source.m_body)
        return true;
    if (m_body && IsWithin(m_body, source.m_body))
        return false;
    // Held across the merge: adding keys may move or release sections.
    const psSECTION keep(source);
    MergeInto(Ensure(), keep.m_body, flags);
    return true;
}

psSECTION psSECTION::FromData(const dsDATA& value) { return FromBody(BodyOf(value)); }

bool psDataToSection(const dsDATA& value, psSECTION& out)
{
    psSECTION_BODY* body = BodyOf(value);
    if (!body)
        return false;
    out = psSECTION::FromBody(body);
    return true;
}
