/*
 * Keeps one device's acquisition, its ring of key and button changes and its motion sums under a
 * single mutex. A backend pushes changes, motion and focus in through Note*, while the main thread
 * acquires and then reads. Nothing is gathered until Acquire succeeds, and losing the focus ends a
 * foreground acquisition until Acquire is called again.
 */
#include "platform/plt_input_device.h"

#include <algorithm>

namespace {

int32_t ClampToInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Sums that stay far inside 64 bits whatever a backend feeds.
int64_t AddBounded(int64_t sum, int64_t value)
{
    // Both operands stay within 2^48, so their sum is at most 2^49 and cannot overflow before the
    // outer clamp.
    constexpr int64_t kLimit = int64_t(1) << 48;
    return std::clamp<int64_t>(sum + std::clamp<int64_t>(value, -kLimit, kLimit), -kLimit, kLimit);
}

}   // namespace

pltINPUT_DEVICE_BASE::pltINPUT_DEVICE_BASE(pltINPUT_KIND kind, int bufferSize)
    : m_kind(kind), m_events(size_t(std::clamp(bufferSize, 0, pltINPUT_MAX_BUFFER)))
{
}

pltINPUT_RESULT pltINPUT_DEVICE_BASE::Acquire()
{
    // Asked before locking: std::mutex is not recursive, so an override that used a locking method
    // would deadlock.
    if (!IsAttached())
        return pltINPUT_FAILED;
    std::lock_guard<std::mutex> hold(m_lock);
    if ((m_level & pltINPUT_FOREGROUND) && !m_focused)
        return pltINPUT_NOT_ACQUIRED;
    if (!m_acquired) {
        // Motion from before the acquisition is not reported.
        m_acquired = true;
        // Only the motion restarts; changes buffered during an earlier acquisition stay in the
        // ring until read or flushed.
        m_motion[0] = m_motion[1] = m_motion[2] = 0;
    }
    m_lost = false;
    return pltINPUT_OK;
}

void pltINPUT_DEVICE_BASE::Unacquire()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_acquired = false;
    m_lost = false;
}

pltINPUT_RESULT pltINPUT_DEVICE_BASE::ReadEvents(pltINPUT_EVENT* out, int max, int& count)
{
    count = 0;
    const pltINPUT_RESULT status = ReadStatus();
    if (status != pltINPUT_OK)
        return status;
    std::lock_guard<std::mutex> hold(m_lock);
    const int capacity = int(m_events.size());
    // A null out takes nothing and leaves the changes buffered. With capacity 4, m_first 3 and
    // m_count 2, slots 3 and 0 are copied and m_first becomes 1.
    const int taken = out ? std::clamp(max, 0, m_count) : 0;
    for (int i = 0; i < taken; i++)
        out[i] = m_events[size_t((m_first + i) % capacity)];
    // Also keeps a ring of capacity 0 from reaching the modulo.
    if (taken > 0) {
        m_first = (m_first + taken) % capacity;
        m_count -= taken;
    }
    count = taken;
    return pltINPUT_OK;
}

void pltINPUT_DEVICE_BASE::Flush()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_first = 0;
    m_count = 0;
}

uint32_t pltINPUT_DEVICE_BASE::GetLevel() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_level;
}

bool pltINPUT_DEVICE_BASE::IsAcquired() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_acquired;
}

void pltINPUT_DEVICE_BASE::NoteEvent(int key, bool down)
{
    if (key < 0 || key > UINT16_MAX)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    const int capacity = int(m_events.size());
    // With capacity 0 the count already equals it, so this returns before the modulo below.
    if (!m_acquired || m_count == capacity)
        return;
    m_events[size_t((m_first + m_count) % capacity)] = pltINPUT_EVENT{uint16_t(key), uint8_t(down ? 1 : 0)};
    m_count++;
}

void pltINPUT_DEVICE_BASE::NoteMotion(int64_t x, int64_t y, int64_t z)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_acquired)
        return;
    m_motion[0] = AddBounded(m_motion[0], x);
    m_motion[1] = AddBounded(m_motion[1], y);
    m_motion[2] = AddBounded(m_motion[2], z);
}

void pltINPUT_DEVICE_BASE::NoteFocus(bool focused)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_focused = focused;
    if (!focused && m_acquired && (m_level & pltINPUT_FOREGROUND)) {
        m_acquired = false;
        // Lets ReadStatus tell a loss from a plain Unacquire; Acquire and Unacquire clear it.
        m_lost = true;
    }
}

bool pltINPUT_DEVICE_BASE::StoreLevel(uint32_t level, bool focused)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_acquired)
        return false;
    m_level = level;
    m_focused = focused;
    return true;
}

pltINPUT_RESULT pltINPUT_DEVICE_BASE::ReadStatus()
{
    if (!IsAttached())
        return pltINPUT_FAILED;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_acquired)
        return pltINPUT_OK;
    return m_lost ? pltINPUT_LOST : pltINPUT_NOT_ACQUIRED;
}

void pltINPUT_DEVICE_BASE::TakeMotion(int32_t& x, int32_t& y, int32_t& z)
{
    std::lock_guard<std::mutex> hold(m_lock);
    x = ClampToInt32(m_motion[0]);
    y = ClampToInt32(m_motion[1]);
    z = ClampToInt32(m_motion[2]);
    m_motion[0] = m_motion[1] = m_motion[2] = 0;
}
