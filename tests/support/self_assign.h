// Test support: assigns and moves a value to itself through a second name,
// so that tests of self-assignment say what they do without the compiler's
// warning about an assignment it sees as a mistake.
#pragma once

#include <utility>

namespace tvxtest {

template <class T>
void SelfAssign(T& value)
{
    T& same = value;
    value = same;
}

template <class T>
void SelfMove(T& value)
{
    T& same = value;
    value = std::move(same);
}

}   // namespace tvxtest
