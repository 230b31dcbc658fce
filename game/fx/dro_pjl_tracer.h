// "dro_pjl_tracer" (under "ws_pjl_tracer", engine/world/ws_pjl_tracer.h):
// the tracer bullet that passes its launcher's shield (dro_pjl_shield.h).
// Its keys, flight, streak and network form are the tracer's.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/world/ws_pjl_tracer.h"

inline constexpr const char droPJL_TRACER_CLASS[] = "dro_pjl_tracer";

class droPJL_TRACER : public wsPJL_TRACER {
public:
    ~droPJL_TRACER() override;
    // The tracer's Init; when it succeeds, the launcher's shield is
    // ignored. Answers the tracer's result.
    bool Init(intptr_t data) override;
};

// Registers "ws_pjl_tracer" when missing, then "dro_pjl_tracer" under it
// with the tracer's description (once); true, nothing done, without the
// actor registry or the projectile class.
bool droRegisterPjlTracer();
