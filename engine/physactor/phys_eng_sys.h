// The physics engine system actors: three system actors, one of each
// class, that run the frame's physics work at fixed update priorities.
//
//   "phys_eng_sys"         "physEng"     5    steps the world once a frame
//   "phys_eng_sys_mt_wait" "physEngMT"   100  the collision world's deferred
//                                             work, then FrameSync under the
//                                             physics lock
//   "phys_eng_sys_mt_sync" "physEngMT2"  101  the post-step work, then the
//                                             deferred work again
//
// Each class's field declaration reads no parameters and only sets its
// default priority, unless its description already had one from script
// data. The actors live from start-up to shut-down.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"

// The description of one of the classes: DeclareFields sets PRIORITY
// unless a priority came from data.
template <int32_t PRIORITY>
class physENG_SYS_DESC : public iactor {
public:
    void DeclareFields(const psSECTION&, const char*) override { SetPriority(PRIORITY); }
};

// "phys_eng_sys": suspendable mask 35; listens for the actor manager's
// removals (message 4) from its construction on.
class physENG_SYS : public iaIACTOR {
public:
    physENG_SYS();
    // Leaves the listeners, also when deleted without the manager.
    ~physENG_SYS() override;
    uint32_t GetSuspendableMask() const override { return 35; }
    void Update() override;
};

class physENG_SYS_MT_WAIT : public iaIACTOR {
public:
    void Update() override;
};

class physENG_SYS_MT_SYNC : public iaIACTOR {
public:
    void Update() override;
};

// Registers the three classes and creates and starts their instances (an
// instance still alive from an earlier call is kept). True; also without
// the actor-class registry, which has nothing to register in; false when
// an instance cannot be made or started.
bool physInitEngineSystem();
