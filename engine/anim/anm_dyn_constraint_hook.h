// The character collision's dynamic-constraint list, as the animation
// properties reach it.
//
// Animated entities whose description asks for it announce themselves every
// frame to the character collision, which keeps an announced entity as a
// dynamic constraint for a while and pushes characters out of its box. The
// animation library links no physics, so the character collision installs
// its callback here at registration; with none installed an announcement is
// not made.
//
// Main thread only.
#pragma once

class entENTITY;

class animDYN_CONSTRAINT_HOOK {
public:
    virtual ~animDYN_CONSTRAINT_HOOK() = default;
    // The entity stays a dynamic constraint for the list's keep time.
    virtual void Announce(entENTITY* entity) = 0;
};

// Installs the hook (null removes it); the hook object outlives its use.
void animSetDynConstraintHook(animDYN_CONSTRAINT_HOOK* hook);
animDYN_CONSTRAINT_HOOK* animGetDynConstraintHook();
