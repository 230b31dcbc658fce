// dsFIXED_VEC: a counted array with inline storage of fixed capacity N.
//
// {count, items[N]} with no heap storage; items are plain records (trivially
// copyable). Unused items are kept zeroed. Appending beyond the capacity is
// refused.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T, int32_t N>
class dsFIXED_VEC {
    static_assert(std::is_trivially_copyable_v<T>, "dsFIXED_VEC holds plain records");
    static_assert(N > 0);

public:
    dsFIXED_VEC() { std::memset(static_cast<void*>(items), 0, sizeof items); }

    static constexpr int32_t Capacity() { return N; }
    int32_t Count() const { return count; }
    bool IsEmpty() const { return count == 0; }
    bool IsFull() const { return count == N; }

    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    // Appends a copy; its index, or -1 when full.
    int32_t Push(const T& value)
    {
        if (count >= N)
            return -1;
        items[count] = value;
        return count++;
    }

    // The last item; the vector must not be empty.
    T& Last() { return items[count - 1]; }
    const T& Last() const { return items[count - 1]; }
    // Removes the last item; nothing when empty.
    void Pop()
    {
        if (count > 0)
            items[--count] = T();
    }

    // Removes item i and moves the tail down.
    void Erase(int32_t i)
    {
        if (i < 0 || i >= count)
            return;
        std::memmove(static_cast<void*>(items + i), static_cast<const void*>(items + i + 1),
                     sizeof(T) * static_cast<size_t>(count - i - 1));
        --count;
        std::memset(static_cast<void*>(items + count), 0, sizeof(T));
    }

    // Zeroes the used items and sets the count to 0.
    void Clear()
    {
        std::memset(static_cast<void*>(items), 0, sizeof(T) * static_cast<size_t>(count));
        count = 0;
    }

    // Clear, then append every item of other (up to the capacity).
    template <int32_t M>
    void CopyFrom(const dsFIXED_VEC<T, M>& other)
    {
        if (static_cast<const void*>(&other) == static_cast<const void*>(this))
            return;
        // Item by item: the few items of a small vector cost less than a
        // clear of them first.
        const int32_t n = other.Count() < N ? other.Count() : N;
        for (int32_t i = 0; i < n; ++i)
            items[i] = other[i];
        for (int32_t i = n; i < count; ++i)
            items[i] = T();
        count = n;
    }

private:
    int32_t count = 0;
    T items[N];
};
