// objBODY_SET_CHANGE: a change handed to the parts of a body set.
//
// A change names the part it is for (its target: -2 every part of the set;
// -1, a negative or an out-of-range index: no part) and answers its kind,
// by which a part tells the changes it understands. Each change class takes
// its kind id once, on its first kind query, from one program-wide 16-bit
// counter of change kinds (objBodySetChangeKind<CLASS>; the first class
// to ask gets 0), and keeps it.
//
// Kind ids: any thread. A change object belongs to the thread that made it.
#pragma once

#include <cstdint>

#include "engine/anim/anm_kind_counter.h"

// Every part of the set.
inline constexpr int32_t objBODY_SET_ALL_PARTS = -2;

class objBODY_SET_CHANGE {
public:
    explicit objBODY_SET_CHANGE(int32_t target) : m_target(target) {}
    virtual ~objBODY_SET_CHANGE() = default;

    virtual uint16_t GetKind() const = 0;
    int32_t GetTarget() const { return m_target; }

private:
    int32_t m_target;
};

// The kind id of change class CLASS: taken on the first call, the same after.
template <class CLASS>
uint16_t objBodySetChangeKind()
{
    return animKind<objBODY_SET_CHANGE, CLASS>();
}
