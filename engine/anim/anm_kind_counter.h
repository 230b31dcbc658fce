// Kind ids of class families: each family (a base class, such as the blend
// nodes or the body-set changes) has one program-wide 16-bit counter, and
// each class of the family takes its id from it once, on its first kind
// query (the first class to ask gets 0), and keeps it. Ids hold within one
// run.
//
// Any thread.
#pragma once

#include <atomic>
#include <cstdint>

// Advances FAMILY's counter and answers its new value.
template <class FAMILY>
uint16_t animNextKind()
{
    // The last id given; the first class to ask gets 0.
    static std::atomic<uint16_t> counter{0xFFFF};
    return uint16_t(counter.fetch_add(1) + 1);
}

// The kind id of class CLASS within FAMILY: taken on the first call, the same after.
template <class FAMILY, class CLASS>
uint16_t animKind()
{
    static const uint16_t kind = animNextKind<FAMILY>();
    return kind;
}
