// sfxRING: the circular queue of the effect code (the triangle trail's
// points, the object emitter's pieces): items, ring size, first and last
// index and count. Appending past the ring size grows the ring to the new
// count times 3/2 (integer arithmetic), reallocating only when that
// exceeds what is allocated, and moves the wrapped part so that the items
// keep their order. Indices of At count from the oldest item (0).
//
// Not locked: its owner locks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
class sfxRING {
public:
    int32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // Slots in use by the ring (at least Count) and slots allocated.
    int32_t RingSize() const { return m_size; }
    int32_t Allocated() const { return int32_t(m_items.size()); }
    T& At(int32_t i) { return m_items[size_t((m_first + i) % m_size)]; }
    const T& At(int32_t i) const { return m_items[size_t((m_first + i) % m_size)]; }
    T& Last() { return At(m_count - 1); }
    const T& Last() const { return At(m_count - 1); }

    // The item after the newest.
    void Append(const T& item)
    {
        if (m_count == m_size)
            Grow((m_count + 1) * 3 / 2);
        m_last = (m_first + m_count) % m_size;
        m_items[size_t(m_last)] = item;
        ++m_count;
    }
    void DropFirst()
    {
        if (m_count == 0)
            return;
        m_first = (m_first + 1) % m_size;
        --m_count;
        if (m_count == 0)
            m_first = m_last = 0;
    }
    // Count, indices and ring size back to 0 (the allocation stays).
    void Clear() { m_count = m_first = m_last = m_size = 0; }

private:
    void Grow(int32_t size)
    {
        if (size > int32_t(m_items.size()))
            m_items.resize(size_t(size));
        // The wrapped part (from the first index to the old ring's end)
        // moves to the end of the new ring.
        if (m_count > 0 && m_first + m_count > m_size) {
            const int32_t tail = m_size - m_first;
            for (int32_t i = tail - 1; i >= 0; --i)
                m_items[size_t(size - tail + i)] = m_items[size_t(m_first + i)];
            m_first = size - tail;
        }
        m_size = size;
    }

    std::vector<T> m_items;
    int32_t m_size = 0;
    int32_t m_first = 0;
    int32_t m_last = 0;
    int32_t m_count = 0;
};
