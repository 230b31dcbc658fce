// dsVECTOR: the engine's growable array.
//
// {items, count, capacity} on the engine heap. An empty vector holds a null
// item pointer and count and capacity 0. Growth by Push and InsertRange takes
// the larger of twice the capacity and the needed count; Reserve, Resize and
// ShrinkToFit reallocate to exactly the asked size.
//
// Items may also come from an arena (ds_arena.h; ReserveIn): such a vector
// grows into the calling thread's current arena when one is open, else onto
// the heap, and frees its items to wherever they came from.
//
// Element requirement: items are moved by plain byte copies when the buffer
// is reallocated (and when the tail shifts on insert or erase), so every
// element type must survive being relocated bytewise: no pointers into the
// element itself, no registration of its own address elsewhere. All engine
// value types qualify (strings, ids, values, references are handles).
// Copies are made with the element's copy constructor, removals run its
// destructor; trivially copyable elements use memcpy and no destructor.
//
// Not thread-safe: the owner locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/ds/ds_arena.h"
#include "engine/os/os_heap.h"

class dsWEAK_TARGET;

// False for element types that must not be moved bytewise. Weak-reference
// targets are known to their control blocks by address; other such types
// specialise this to false so that a vector of them does not compile.
template <class T>
struct dsIS_BYTEWISE_RELOCATABLE : std::bool_constant<!std::is_base_of_v<dsWEAK_TARGET, T>> {
};

template <class T>
class dsVECTOR {
    static_assert(!std::is_reference_v<T> && !std::is_const_v<T>, "dsVECTOR holds plain object elements");
    static_assert(alignof(T) <= alignof(std::max_align_t),
                  "dsVECTOR items come from dsRealloc: no over-aligned elements");
    static_assert(std::is_nothrow_destructible_v<T>, "elements are destroyed in place");
    static_assert(dsIS_BYTEWISE_RELOCATABLE<T>::value,
                  "dsVECTOR moves its elements bytewise: hold such objects by pointer");

public:
    dsVECTOR() = default;
    dsVECTOR(const dsVECTOR& other) { Assign(other); }
    dsVECTOR(dsVECTOR&& other) noexcept : items(other.items), count(other.count), capacity(other.capacity)
    {
        other.items = nullptr;
        other.count = other.capacity = 0;
    }
    ~dsVECTOR() { Destroy(); }

    dsVECTOR& operator=(const dsVECTOR& other)
    {
        Assign(other);
        return *this;
    }
    dsVECTOR& operator=(dsVECTOR&& other) noexcept
    {
        if (this != &other) {
            Destroy();
            items = other.items;
            count = other.count;
            capacity = other.capacity;
            other.items = nullptr;
            other.count = other.capacity = 0;
        }
        return *this;
    }

    int32_t Count() const { return count; }
    int32_t Capacity() const { return capacity; }
    bool IsEmpty() const { return count == 0; }
    T* Data() { return items; }
    const T* Data() const { return items; }

    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }
    T& Last() { return items[count - 1]; }
    const T& Last() const { return items[count - 1]; }

    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    // Appends a copy of value and returns its index. value may be an element
    // of this vector: it is found again after the buffer moves.
    int32_t Push(const T& value)
    {
        const T* source = &value;
        if (count + 1 > capacity) {
            ptrdiff_t inside = IndexOf(source);
            Grow(count + 1);
            if (inside >= 0)
                source = items + inside;
        }
        CopyConstruct(items + count, source, 1);
        return count++;
    }

    // Appends value moved in (not an element of this vector) and returns
    // its index.
    int32_t Push(T&& value)
    {
        if (count + 1 > capacity)
            Grow(count + 1);
        new (items + count) T(std::move(value));
        return count++;
    }

    // Appends an element built in place from the arguments (braced, so
    // aggregates work) and returns a reference to it. No argument may refer
    // into this vector: growing moves the buffer first.
    template <class... ARGS>
    T& Emplace(ARGS&&... args)
    {
        if (count + 1 > capacity)
            Grow(count + 1);
        T* slot = new (items + count) T{std::forward<ARGS>(args)...};
        ++count;
        return *slot;
    }

    // Appends a default-constructed element and returns a reference to it.
    T& PushDefault()
    {
        if (count + 1 > capacity)
            Grow(count + 1);
        T* slot = new (items + count) T();
        ++count;
        return *slot;
    }

    // Removes the last element; false when empty.
    bool Pop()
    {
        if (count == 0)
            return false;
        Truncate(count - 1);
        return true;
    }

    // Inserts n copies of source[0..n) at position (0..count). The source may
    // lie inside this vector, even in the part that moves up: each element is
    // read from where it lives after the move. False on a bad position or n.
    bool InsertRange(int32_t position, const T* source, int32_t n)
    {
        if (position < 0 || position > count || n < 0)
            return false;
        if (n == 0)
            return true;
        ptrdiff_t inside = IndexOf(source);
        if (static_cast<int64_t>(count) + n > INT32_MAX)
            dsHeapOutOfMemory();
        if (count + n > capacity) {
            Grow(count + n);
            if (inside >= 0)
                source = items + inside;
        }
        std::memmove(static_cast<void*>(items + position + n), static_cast<const void*>(items + position),
                     sizeof(T) * static_cast<size_t>(count - position));
        if (inside < 0) {
            CopyConstruct(items + position, source, n);
        } else {
            // Elements at or past the position moved up by n.
            for (int32_t k = 0; k < n; ++k) {
                int64_t from = inside + k;
                if (from >= position)
                    from += n;
                CopyConstruct(items + position + k, items + from, 1);
            }
        }
        count += n;
        return true;
    }

    // Inserts one copy of value at position; value may be an element of this vector.
    bool Insert(int32_t position, const T& value) { return InsertRange(position, &value, 1); }

    // Reallocates to exactly n when the capacity is smaller; never shrinks.
    void Reserve(int32_t n)
    {
        if (n > capacity)
            Reallocate(n);
    }

    // As Reserve, the new items taken from `arena` (the heap when null).
    void ReserveIn(dsARENA* arena, int32_t n)
    {
        if (n <= capacity)
            return;
        if (arena == nullptr)
            Reallocate(n);
        else
            MoveInto(static_cast<T*>(arena->Alloc(sizeof(T) * static_cast<size_t>(n))), n);
    }

    // Takes over `block`, room for `room` elements of which the first n are
    // made, as the vector's items; the vector has none (no capacity). The
    // block comes from an arena or the engine heap, where it is freed to.
    void TakeItems(T* block, int32_t n, int32_t room)
    {
        items = block;
        count = n;
        capacity = room;
    }

    // Appends the n elements at `source` by moving them bytewise, as the
    // vector moves its own: `source` is raw memory afterwards (its elements
    // are neither destroyed nor used again). Room is made for exactly the
    // new count, from `arena` when given (see ReserveIn).
    void AppendRelocated(T* source, int32_t n, dsARENA* arena)
    {
        if (n <= 0)
            return;
        if (static_cast<int64_t>(count) + n > INT32_MAX)
            dsHeapOutOfMemory();
        ReserveIn(arena, count + n);
        std::memcpy(static_cast<void*>(items + count), static_cast<const void*>(source),
                    sizeof(T) * static_cast<size_t>(n));
        count += n;
    }

    // Gives back the unused room of items that are the last block the
    // thread's current arena handed out (a list just filled); anything else
    // stays as it is.
    void TrimInArena()
    {
        if (count > 0 && count < capacity && dsArenaOwns(items) &&
            dsArenaResizeInPlace(items, sizeof(T) * static_cast<size_t>(capacity),
                                 sizeof(T) * static_cast<size_t>(count)))
            capacity = count;
    }

    // Reallocates to exactly the count; a count of 0 frees the items.
    void ShrinkToFit()
    {
        if (capacity != count)
            Reallocate(count);
    }

    // Cuts to n (destroying the removed elements) or grows to n with
    // default-constructed elements, reallocating to exactly n when needed.
    void Resize(int32_t n)
    {
        if (n < 0)
            return;
        if (n <= count) {
            Truncate(n);
            return;
        }
        if (n > capacity)
            Reallocate(n);
        for (int32_t i = count; i < n; ++i)
            new (items + i) T();
        count = n;
    }

    // As Resize (n), new elements copied from fill (which may be an element
    // of this vector).
    void Resize(int32_t n, const T& fill)
    {
        if (n < 0)
            return;
        if (n <= count) {
            Truncate(n);
            return;
        }
        const T* source = &fill;
        if (n > capacity) {
            ptrdiff_t inside = IndexOf(source);
            Reallocate(n);
            if (inside >= 0)
                source = items + inside;
        }
        for (int32_t i = count; i < n; ++i)
            CopyConstruct(items + i, source, 1);
        count = n;
    }

    // Destroys the elements from position on; the capacity stays.
    void Truncate(int32_t position)
    {
        if (position < 0)
            position = 0;
        if (position >= count)
            return;
        DestroyRange(items + position, count - position);
        count = position;
    }

    void Clear() { Truncate(0); }

    // Destroys n elements from position and moves the tail down. Ranges are
    // clipped to the elements present.
    void Erase(int32_t position, int32_t n = 1)
    {
        if (position < 0 || position >= count || n <= 0)
            return;
        if (n > count - position)
            n = count - position;
        DestroyRange(items + position, n);
        std::memmove(static_cast<void*>(items + position), static_cast<const void*>(items + position + n),
                     sizeof(T) * static_cast<size_t>(count - position - n));
        count -= n;
    }

    // Makes this a copy of other. Nothing happens when both share the same
    // items; the buffer is kept only when its capacity equals other's count.
    void Assign(const dsVECTOR& other)
    {
        if (items == other.items)
            return;
        Clear();
        if (capacity != other.count) {
            FreeItems();
            items = nullptr;
            capacity = 0;
        }
        InsertRange(0, other.items, other.count);
    }

    // Appends copies of other's elements (other may be this vector). The
    // concatenation is built in a new buffer of exactly the total size.
    void Append(const dsVECTOR& other)
    {
        if (other.count == 0)
            return;
        int64_t total = static_cast<int64_t>(count) + other.count;
        if (total > INT32_MAX)
            dsHeapOutOfMemory();
        T* fresh = static_cast<T*>(dsMalloc(sizeof(T) * static_cast<size_t>(total)));
        if (count)
            std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(items),
                        sizeof(T) * static_cast<size_t>(count));
        const T* source = (&other == this) ? fresh : other.items;
        CopyConstruct(fresh + count, source, other.count);
        FreeItems();
        items = fresh;
        count = capacity = static_cast<int32_t>(total);
    }

    // Index of the first element at or after start that equals value, or -1.
    int32_t FindFrom(const T& value, int32_t start = 0) const
    {
        if (start < 0)
            start = 0;
        for (int32_t i = start; i < count; ++i)
            if (items[i] == value)
                return i;
        return -1;
    }

    // Frees the items without running the elements' destructors, for a
    // caller that has released what each element held; the vector is left
    // empty.
    void DropUndestroyed()
    {
        FreeItems();
        items = nullptr;
        count = capacity = 0;
    }

    // Destroys every element and frees the items.
    void Destroy()
    {
        DestroyRange(items, count);
        FreeItems();
        items = nullptr;
        count = capacity = 0;
    }

private:
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    // Index of p when it points at a live element of this vector, else -1.
    ptrdiff_t IndexOf(const T* p) const
    {
        if (!items || count == 0)
            return -1;
        auto addr = reinterpret_cast<uintptr_t>(p);
        auto first = reinterpret_cast<uintptr_t>(items);
        auto last = reinterpret_cast<uintptr_t>(items + count);
        if (addr < first || addr >= last)
            return -1;
        return static_cast<ptrdiff_t>((addr - first) / sizeof(T));
    }

    void Grow(int64_t needed)
    {
        int64_t doubled = 2 * static_cast<int64_t>(capacity);
        int64_t size = doubled > needed ? doubled : needed;
        if (size > INT32_MAX)
            size = INT32_MAX;
        if (size < needed)
            dsHeapOutOfMemory();
        Reallocate(static_cast<int32_t>(size));
    }

    // Moves the items bytewise into a buffer of exactly n elements (n >= count).
    void Reallocate(int32_t n)
    {
        if (n <= 0) {
            FreeItems();
            items = nullptr;
            capacity = 0;
            return;
        }
        if (dsArenaOwns(items)) {
            // A list being filled is most often the arena's last block.
            if (dsArenaResizeInPlace(items, sizeof(T) * static_cast<size_t>(capacity),
                                     sizeof(T) * static_cast<size_t>(n))) {
                capacity = n;
                return;
            }
            MoveInto(static_cast<T*>(dsArenaRegrow(items, sizeof(T) * static_cast<size_t>(n))), n);
            return;
        }
        items = static_cast<T*>(dsRealloc(items, sizeof(T) * static_cast<size_t>(n)));
        capacity = n;
    }

    // Moves the elements bytewise into `fresh` (room for n >= count), which
    // the vector takes over, freeing the old items.
    void MoveInto(T* fresh, int32_t n)
    {
        if (count)
            std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(items),
                        sizeof(T) * static_cast<size_t>(count));
        FreeItems();
        items = fresh;
        capacity = n;
    }

    void FreeItems() { dsArenaOrHeapFree(items, sizeof(T) * static_cast<size_t>(capacity)); }

    static void CopyConstruct(T* destination, const T* source, int32_t n)
    {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (n > 0)
                std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source),
                            sizeof(T) * static_cast<size_t>(n));
        } else {
            for (int32_t i = 0; i < n; ++i)
                new (destination + i) T(source[i]);
        }
    }

    static void DestroyRange(T* first, int32_t n)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = 0; i < n; ++i)
                first[i].~T();
        } else {
            (void)first;
            (void)n;
        }
    }
};
