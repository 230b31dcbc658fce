// Boost.MSM's side of bench/fsm_machine_bench.cpp: the ring of 40 states
// behind a plain interface, so that the library's headers stay in their
// own C++17 unit.
#pragma once

#include <memory>

class benchBOOST_RING {
public:
    benchBOOST_RING();
    ~benchBOOST_RING();
    // One "next" event: the machine goes to the following state.
    void Next();
    // The current state's number, 0 to 39.
    int Current() const;

private:
    struct MACHINE;
    std::unique_ptr<MACHINE> m_machine;
};
