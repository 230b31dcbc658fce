// The refine filters of character collision: the named collision filters
// through which a character description chooses how its floor probe, body
// sphere, body contacts and debug colouring see the world.
//
// Nine names go into the collision filter registry (engine/col
// cdt_filter.h), each with a factory that builds a new filter of one of
// four acceptance variants:
//   plain    the collision filter's own tests;
//   bodies   plain, and with an ignored instance also an instance whose
//            entity follows the ignored instance's entity (a carried item);
//   floor    refuses an instance whose first physics body has
//            cdtBODY_NO_FLOOR, then bodies; refuses an object with
//            cdtOBJ_NO_FLOOR among its kind flags;
//   AI floor refuses an instance with cdtINST2_OFF_AI_MOVE, then floor.
//
// The caller of a factory owns the filter. Main thread, like the movers.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"

// The first physics body's flag: no character stands on the body.
inline constexpr uint32_t cdtBODY_NO_FLOOR = 0x1000;
// The object kind flag: no character stands on the object.
inline constexpr uint32_t cdtOBJ_NO_FLOOR = 0x8000000;

class cdtBODIES_FILTER : public cdtFILTER {
public:
    using cdtFILTER::cdtFILTER;
    bool AcceptInstance(objINSTANCE* instance) override;
};

class cdtFLOOR_FILTER : public cdtBODIES_FILTER {
public:
    using cdtBODIES_FILTER::cdtBODIES_FILTER;
    bool AcceptInstance(objINSTANCE* instance) override;
    bool AcceptObject(m3dOBJECT* object) override;
};

class cdtAI_FLOOR_FILTER : public cdtFLOOR_FILTER {
public:
    using cdtFLOOR_FILTER::cdtFLOOR_FILTER;
    bool AcceptInstance(objINSTANCE* instance) override;
};

// Registers the nine factories in the process's filter registry, in the
// order "refine_floor_plr", "refine_sphere_plr", "refine_bodies_plr",
// "refine_colorize_plr", "refine_floor_ai", "refine_sphere_ai",
// "refine_sphere_ai_fly", "refine_bodies_ai", "refine_colorize_ai"; a name
// registered before keeps its first factory.
void cdtRegisterCharFilters();
