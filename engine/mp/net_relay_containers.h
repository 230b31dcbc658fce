// The relay's containers: wrap-around order, ordered arrays and ring queues.
//
// Exec ids (16-bit) and datagram sequence numbers (8-bit) wrap, so they
// compare by the sign of their difference: a precedes b when a - b, read as
// a signed number of their width, is negative. Keys exactly half the range
// apart precede each other; every search asks "does the element precede the
// key" first, so there the element already stored counts as the earlier.
//
// Ordered arrays are dsVECTORs of records with a 16-bit key member, kept in
// ascending wrap-around order without duplicates by RelayInsertIfAbsent.
//
// dsRING_QUEUE is a first-in, first-out ring whose growth keeps item i in
// slot (head + i) mod ring size: when the items wrap, the shorter of the
// two runs is copied into the new room. Items that fall out through
// SetCountAtFront or SetCountAtBack stay in their slots until a PushBack
// overwrites them or the queue is cleared. Slots are T(): the empty state.
//
// Nothing here locks; one thread at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/ds/ds_vector.h"

namespace net {

// -1 when a precedes b, 1 when b precedes a, 0 when equal.
constexpr int Compare16(uint16_t a, uint16_t b)
{
    if (uint16_t(a - b) & 0x8000u)
        return -1;
    if (uint16_t(b - a) & 0x8000u)
        return 1;
    return 0;
}
constexpr int Compare8(uint8_t a, uint8_t b)
{
    if (uint8_t(a - b) & 0x80u)
        return -1;
    if (uint8_t(b - a) & 0x80u)
        return 1;
    return 0;
}

// Binary search in wrap-around order; `found` tells whether the key is
// there, the answer is its index or the index it would be inserted at.
template <class T, uint16_t T::*KEY>
int32_t RelayLowerBound(const dsVECTOR<T>& items, uint16_t key, bool& found)
{
    int32_t lo = 0;
    int32_t hi = items.Count();
    found = false;
    while (lo != hi) {
        const int32_t mid = (lo + hi) / 2;
        const uint16_t at = items[mid].*KEY;
        if (Compare16(at, key) < 0)
            lo = mid + 1;
        else if (Compare16(key, at) < 0)
            hi = mid;
        else {
            found = true;
            return mid;
        }
    }
    return lo;
}

// The index of the record with that key, or -1.
template <class T, uint16_t T::*KEY>
int32_t RelayFind(const dsVECTOR<T>& items, uint16_t key)
{
    bool found = false;
    const int32_t at = RelayLowerBound<T, KEY>(items, key, found);
    return found ? at : -1;
}

// The index of the record with the record's key; when there is none a copy
// goes in at the place that keeps the order.
template <class T, uint16_t T::*KEY>
int32_t RelayInsertIfAbsent(dsVECTOR<T>& items, const T& record)
{
    bool found = false;
    const int32_t at = RelayLowerBound<T, KEY>(items, record.*KEY, found);
    if (found)
        return at;
    const T copy(record);   // the record may live in the array itself
    items.Insert(at, copy);
    return at;
}

// The first record whose 8-bit key equals, from the front, or -1.
template <class T, uint8_t T::*KEY>
int32_t RelayFindFirst(const dsVECTOR<T>& items, uint8_t key)
{
    for (int32_t i = 0; i < items.Count(); ++i)
        if (items[i].*KEY == key)
            return i;
    return -1;
}

template <class T>
class dsRING_QUEUE {
public:
    int32_t Count() const { return m_count; }
    int32_t RingSize() const { return m_ringSize; }
    int32_t Allocated() const { return int32_t(m_slots.size()); }
    int32_t Head() const { return m_head; }
    int32_t Tail() const { return m_tail; }
    bool IsEmpty() const { return m_count == 0; }

    // Item i, 0 the oldest.
    T& At(int32_t i) { return m_slots[size_t((m_head + i) % m_ringSize)]; }
    const T& At(int32_t i) const { return m_slots[size_t((m_head + i) % m_ringSize)]; }
    // The raw slot (tests look at where items live).
    const T& Slot(int32_t slot) const { return m_slots[size_t(slot)]; }

    T& PushBack(const T& item)
    {
        SetCountAtBack(m_count + 1);
        T& slot = m_slots[size_t(m_tail)];
        slot = item;
        return slot;
    }
    // Keeps the n oldest items, or grows the queue at the back to n.
    void SetCountAtBack(int32_t n)
    {
        Grow(n);
        m_count = n;
        if (n == 0) {
            m_head = m_tail = 0;
            return;
        }
        m_tail = (m_head + n - 1) % m_ringSize;
    }
    // Keeps the n newest items.
    void SetCountAtFront(int32_t n)
    {
        Grow(n);
        m_count = n;
        if (n == 0) {
            m_head = m_tail = 0;
            return;
        }
        m_head = m_tail - n + 1;
        if (m_head < 0)
            m_head += m_ringSize;
    }
    // Drops the oldest item (its slot is emptied).
    void PopFront()
    {
        if (m_count == 0)
            return;
        m_slots[size_t(m_head)] = T();
        if (m_count == 1) {
            m_count = 0;
            m_head = m_tail = 0;
            return;
        }
        m_head = (m_head + 1) % m_ringSize;
        --m_count;
    }
    // Empties every slot; the array stays.
    void Clear()
    {
        for (T& slot : m_slots)
            slot = T();
        m_head = m_tail = m_count = m_ringSize = 0;
    }
    void Destroy()
    {
        Clear();
        std::vector<T>().swap(m_slots);
    }

private:
    void Grow(int32_t n)
    {
        const int32_t s = m_ringSize;
        if (n <= s)
            return;
        const int32_t size = (3 * n) / 2;
        if (size > int32_t(m_slots.size()))
            m_slots.resize(size_t(size));
        for (int32_t i = s; i < size; ++i)
            m_slots[size_t(i)] = T();
        m_ringSize = size;
        if (m_count == 0 || m_tail >= m_head)
            return;
        if (m_tail + 1 < s - m_head) {
            for (int32_t i = 0; i <= m_tail; ++i)
                m_slots[size_t(s + i)] = m_slots[size_t(i)];
            m_tail += s;
        } else {
            const int32_t shift = size - s;
            for (int32_t i = s - 1; i >= m_head; --i)
                m_slots[size_t(i + shift)] = m_slots[size_t(i)];
            m_head += shift;
        }
    }

    std::vector<T> m_slots;
    int32_t m_ringSize = 0;
    int32_t m_head = 0;
    int32_t m_tail = 0;
    int32_t m_count = 0;
};

}   // namespace net
