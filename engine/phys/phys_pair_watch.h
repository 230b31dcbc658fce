// What the body-pair rules (engine/physkit/phys_pair_rules.h) keep of a
// body: its link's bytes, its object's body set and ragdoll and the bits of
// theirs the rules read, found once and kept while the rules' generation
// stays the same. Everything those bits come from tells the generation
// (and with it the watched limits) when it changes: a link's owner and the
// bits of its flag and state bytes the rules read (physLINK_FLAGS,
// physLINK_STATE, phys_body.h), attaching a body set or a ragdoll to an
// instance, a body set going, a set's rule flags, settings and name list,
// a ragdoll's object-collision bit (physWATCHED_FLAGS below), a body's
// collision layer.
#pragma once

#include <atomic>
#include <cstdint>

class objINSTANCE;
class physBODY_SET;
class physRAGDOLL_BASE;

// Starts at 1: a table whose entries hold 0 has never filled them.
inline std::atomic<uint32_t> gPairRulesGeneration{1};

inline uint32_t physPairRulesGeneration() { return gPairRulesGeneration.load(std::memory_order_relaxed); }

// Something the rules read of an object changed: the generation moves on
// and every watched limit (below) drops to 0 at once, so that no fast path
// reads an entry filled before the change.
void physPairRulesChanged();

// The limit of a pair table's fast path (phys_pair_rules.h): 0 from each
// change of the rules until the table has begun filling its entries again
// and gives the limit back. A table watches its limit from its making to
// its end.
void physWatchPairLimit(std::atomic<uint64_t>* limit);
void physUnwatchPairLimit(std::atomic<uint64_t>* limit);
// Gives the limit VALUE back unless the rules changed since GENERATION
// (the table then fills its entries again first). Any thread may change
// the rules while the table's thread gives its limit back.
void physGiveBackPairLimit(std::atomic<uint64_t>* limit, uint64_t value, uint32_t generation);

// What the pair filter's table keeps of one body's object beside the bits
// the rules read of every pair (main thread).
struct physPAIR_SIDE_CACHE {
    // The rules' bits of the link and of the owner's set and ragdoll
    // (phys_pair_rules.cpp).
    uint32_t bits = 0;
    const objINSTANCE* owner = nullptr;
    const physBODY_SET* set = nullptr;
    const physRAGDOLL_BASE* ragdoll = nullptr;
};

// A flag word of which the rules read the WATCHED bits: a change of one of
// them starts a new generation.
template <class T, T WATCHED>
class physWATCHED_FLAGS {
public:
    constexpr physWATCHED_FLAGS(T bits = 0) : m_bits(bits) {}
    physWATCHED_FLAGS(const physWATCHED_FLAGS&) = delete;
    physWATCHED_FLAGS& operator=(const physWATCHED_FLAGS&) = delete;

    operator T() const { return m_bits; }
    physWATCHED_FLAGS& operator=(T bits)
    {
        if ((bits ^ m_bits) & WATCHED)
            physPairRulesChanged();
        m_bits = bits;
        return *this;
    }
    physWATCHED_FLAGS& operator|=(T bits) { return *this = T(m_bits | bits); }
    physWATCHED_FLAGS& operator&=(T bits) { return *this = T(m_bits & bits); }

private:
    T m_bits;
};
