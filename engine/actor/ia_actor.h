// iaIACTOR: the actor object, the managed object that owns a property tree.
//
// The least the properties need of it so far: the owner class and its 64
// per-frame state bits. The rest of the actor (class description, script
// object, property container, locks, sounds, termination) is the actor's
// own to add.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"

class iaIACTOR;

// 64 numbered state bits of one actor, set during a frame and cleared after
// the actor's update. Numbers of 64 and beyond have no bit: setting and
// clearing them does nothing, testing them answers false.
struct iaSTATE_BITS {
    uint32_t words[2] = {0, 0};
    iaIACTOR* actor = nullptr;

    void Set(uint32_t bit)
    {
        if (bit < 64)
            words[bit >> 5] |= 1u << (bit & 31);
    }
    void Clear(uint32_t bit)
    {
        if (bit < 64)
            words[bit >> 5] &= ~(1u << (bit & 31));
    }
    bool Test(uint32_t bit) const { return bit < 64 && (words[bit >> 5] & (1u << (bit & 31))) != 0; }
    bool Any() const { return (words[0] | words[1]) != 0; }
    void ClearAll() { words[0] = words[1] = 0; }
};

class iaIACTOR : public iaOBJECT {
public:
    // Update priority 0 (the creator sets the class's priority), no bit set.
    iaIACTOR();

    iaSTATE_BITS& GetStateBits() { return m_stateBits; }
    const iaSTATE_BITS& GetStateBits() const { return m_stateBits; }

private:
    iaSTATE_BITS m_stateBits;
};

// The class mask of "iactor", which every actor class includes, and of
// "entity"; the "entities" registry assigns them when it registers those
// classes (all zero until then). Property descriptions name them as the
// kind of owner they need.
dsCLASS_MASK& iaGetActorClassMask();
dsCLASS_MASK& iaGetEntityClassMask();
