/*
 * Keeps a copy of one body's state as atomic 64-bit words guarded by a sequence count, so that it
 * can be read while another thread replaces it. Refresh, Write and SetInverseMass each prepare a
 * whole physMIRROR_STATE under m_writeLock and pass it to Store, which replaces every word between
 * two steps of the count. Read and the single-field getters go through Load, which finds the words
 * that hold the wanted bytes at compile time and repeats its copy until the count shows that no
 * Store overlapped it.
 */
#include "engine/phys/phys_body_mirror.h"

#include <algorithm>
#include <cstring>

#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_body_proxy.h"

physMIRROR_STATE::physMIRROR_STATE()
{
    for (auto& row : inertia.m)
        for (float& x : row)
            x = 0.0f;
    transform.SetIdentity();
    stepTransform.SetIdentity();
}

void physBODY_MIRROR::ClampVelocities()
{
    if (m_body)
        m_body->ClampVelocities();
}

void physBODY_MIRROR::Refresh(const physBODY_PROXY& proxy)
{
    std::lock_guard<std::mutex> hold(m_writeLock);
    // The first fill records the active state too: a body that sleeps
    // from its second refresh on would otherwise read inactive while it
    // moved, and never be copied again.
    uint16_t flags;
    Load<offsetof(physMIRROR_STATE, flags)>(flags);
    const bool wasActive = (flags & physMIRROR_ACTIVE) != 0;
    const bool active = proxy.IsActive();
    // A body that falls asleep is copied once more, because wasActive is still true. That copy
    // takes its resting place and clears physMIRROR_ACTIVE, and the next refresh returns here. A
    // state passed to Write without physMIRROR_FILLED forces a copy, even of a sleeping body.
    if ((flags & physMIRROR_FILLED) && !active && !wasActive)
        return;
    // Every word is written below: fetched while the proxy answers.
    for (size_t at = 0; at < sizeof(m_words); at += 64)
        __builtin_prefetch(reinterpret_cast<const unsigned char*>(m_words) + at, 1);
    // The fields kept from before are the dampings and the inverse mass
    // once copied; every other one is the proxy's.
    physMIRROR_STATE state;
    state.flags = uint16_t(active ? flags | physMIRROR_ACTIVE : flags & ~physMIRROR_ACTIVE);
    if (flags & physMIRROR_DAMPINGS) {
        Load<offsetof(physMIRROR_STATE, linearDamping)>(state.linearDamping);
        Load<offsetof(physMIRROR_STATE, angularDamping)>(state.angularDamping);
    } else {
        state.linearDamping = proxy.GetLinearDamping();
        state.angularDamping = proxy.GetAngularDamping();
        state.flags |= physMIRROR_DAMPINGS;
    }
    if (flags & physMIRROR_INV_MASS) {
        Load<offsetof(physMIRROR_STATE, inverseMass)>(state.inverseMass);
    } else {
        state.inverseMass = proxy.GetInverseMass();
        state.flags |= physMIRROR_INV_MASS;
    }
    proxy.GetLinearVelocity(state.linearVelocity);
    proxy.GetAngularVelocity(state.angularVelocity);
    proxy.GetCenterOfMassWorld(state.centreOfMass);
    proxy.GetTransform(state.transform);
    proxy.GetStepTransform(state.stepTransform);
    proxy.GetInertiaLocal(state.inertia);
    // The cap comes before the narrowing: 70000 constraints are kept as 65535, where the cast
    // alone would give 4464.
    state.constraintCount = uint16_t(std::min<int32_t>(proxy.CountConstraints(), 0xffff));
    state.flags = uint16_t(proxy.IsFixed() ? state.flags | physMIRROR_FIXED : state.flags & ~physMIRROR_FIXED);
    state.flags |= physMIRROR_FILLED;
    // The state was gathered in a local first, so the count is odd only while the words are
    // stored, not during the calls to the proxy. Readers retry for that short time only.
    Store(state);
}

template <size_t OFFSET, class T>
void physBODY_MIRROR::Load(T& out) const
{
    static_assert(std::is_trivially_copyable_v<T> && OFFSET + sizeof(T) <= sizeof(physMIRROR_STATE));
    // For inverseMass, at offset 4 with 4 bytes, first and last are both word 0, from is 4 and to
    // is 7 % 8 + 1 = 8, so the upper half of that word lands at the start of out.
    constexpr size_t first = OFFSET / 8;
    constexpr size_t last = (OFFSET + sizeof(T) - 1) / 8;
    // Each word's bytes go straight into their place in out: a copy
    // through a buffer of words would read them back wider than they were
    // written.
    auto* bytes = reinterpret_cast<unsigned char*>(&out);
    for (;;) {
        const uint32_t before = m_sequence.load(std::memory_order_acquire);
#pragma GCC unroll 16
        for (size_t w = first; w <= last; ++w) {
            const uint64_t word = m_words[w].load(std::memory_order_relaxed);
            const size_t from = w == first ? OFFSET % 8 : 0;
            const size_t to = w == last ? (OFFSET + sizeof(T) - 1) % 8 + 1 : 8;
            std::memcpy(bytes + (w * 8 + from - OFFSET), reinterpret_cast<const unsigned char*>(&word) + from,
                        to - from);
        }
        // The words are read before the count is read again.
        std::atomic_thread_fence(std::memory_order_acquire);
        // An odd count means a Store was running when the copy began, a changed one that a Store
        // ran since. Either way out may mix two states and is filled again from the start.
        if (!(before & 1) && m_sequence.load(std::memory_order_relaxed) == before)
            return;
    }
}

// There is no check of the count here: m_writeLock keeps other writers out, and without it the
// words could come from two states.
physMIRROR_STATE physBODY_MIRROR::Current() const
{
    physMIRROR_STATE state;
    auto* bytes = reinterpret_cast<unsigned char*>(&state);
    for (size_t i = 0; i < WORDS; ++i) {
        const uint64_t word = m_words[i].load(std::memory_order_relaxed);
        std::memcpy(bytes + i * 8, &word, 8);
    }
    return state;
}

void physBODY_MIRROR::Store(const physMIRROR_STATE& state)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&state);
    // Load and store need not be one atomic step, as only one writer runs at a time. The count
    // goes from 2 to 3 to 4, and its wrap at 32 bits keeps even and odd in order.
    const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    // The odd count is seen before any word changes.
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < WORDS; ++i) {
        uint64_t word;
        std::memcpy(&word, bytes + i * 8, 8);
        m_words[i].store(word, std::memory_order_relaxed);
    }
    m_sequence.store(sequence + 2, std::memory_order_release);
}

physBODY_MIRROR::physBODY_MIRROR(physBODY* body) : m_body(body)
{
    for (std::atomic<uint64_t>& word : m_words)
        word.store(0, std::memory_order_relaxed);
    // No lock is taken, since no other thread can know the mirror yet. The count goes from 0 to 2.
    Store(physMIRROR_STATE());
}

// All fields come from the same Store. Separate getter calls give no such promise, as a refresh
// may run between them.
physMIRROR_STATE physBODY_MIRROR::Read() const
{
    physMIRROR_STATE state;
    Load<0>(state);
    return state;
}

void physBODY_MIRROR::Write(const physMIRROR_STATE& state)
{
    std::lock_guard<std::mutex> hold(m_writeLock);
    Store(state);
}

uint16_t physBODY_MIRROR::GetFlags() const
{
    uint16_t flags;
    Load<offsetof(physMIRROR_STATE, flags)>(flags);
    return flags;
}

float physBODY_MIRROR::GetInverseMass() const
{
    float inverseMass;
    Load<offsetof(physMIRROR_STATE, inverseMass)>(inverseMass);
    return inverseMass;
}

// The lock spans both the read and the store, or a refresh in between would be undone.
// physMIRROR_INV_MASS is left as it is: while it is clear, the next copying refresh replaces this
// value, and once it is set, refreshes keep it.
void physBODY_MIRROR::SetInverseMass(float inverseMass)
{
    std::lock_guard<std::mutex> hold(m_writeLock);
    physMIRROR_STATE state = Current();
    state.inverseMass = inverseMass;
    Store(state);
}

void physBODY_MIRROR::GetLinearVelocity(m3dV& out) const { Load<offsetof(physMIRROR_STATE, linearVelocity)>(out); }

void physBODY_MIRROR::GetAngularVelocity(m3dV& out) const { Load<offsetof(physMIRROR_STATE, angularVelocity)>(out); }

void physBODY_MIRROR::GetCentreOfMass(m3dV& out) const { Load<offsetof(physMIRROR_STATE, centreOfMass)>(out); }

void physBODY_MIRROR::GetTransform(m3dMATR& out) const { Load<offsetof(physMIRROR_STATE, transform)>(out); }

void physBODY_MIRROR::GetStepTransform(m3dMATR& out) const { Load<offsetof(physMIRROR_STATE, stepTransform)>(out); }
