// Event and variable indexes kept across calls.
//
// A new event manager numbers its names afresh, so an index kept from an
// earlier one names another entry in it: code that keeps an index in a
// function-local static or a global keeps one of these instead, which looks
// the name up again whenever the manager was made anew since.
#pragma once

#include <atomic>
#include <cstdint>

// A number of the event manager that exists now, one that no earlier manager
// of the process had; 0 without a manager.
uint32_t dsEventGeneration();

// An event's index, registered on first use and again in each new manager.
// Any thread; `name` outlives the object.
class dsEVENT_INDEX {
public:
    explicit constexpr dsEVENT_INDEX(const char* name) : m_name(name) {}
    // The event's index in the current manager; -1 as RegisterEventByText.
    int32_t Get() const;

private:
    const char* m_name;
    mutable std::atomic<uint64_t> m_kept{0};   // generation << 32 | index
};

// A variable's index, likewise.
class dsVAR_INDEX {
public:
    constexpr dsVAR_INDEX(const char* name, bool changeEvent) : m_name(name), m_changeEvent(changeEvent) {}
    // The variable's index in the current manager; -1 as RegisterVarByText.
    int32_t Get() const;

private:
    const char* m_name;
    bool m_changeEvent;
    mutable std::atomic<uint64_t> m_kept{0};   // generation << 32 | index
};
