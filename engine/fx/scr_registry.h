// The decal-type registry "scorch_marks" and its scorch requests.
//
// scorchRegister (sfx_registration.h) makes the one registry and registers
// "scr_base" (scr_base.h) in it; the game data derives the concrete types.
// A scorch request names a type and carries the hit; CreateScorch prepares
// the mark and hands it on, in this order, every refusal answering false
// with nothing made:
//   1. the hit must hold a hit on a mesh face (cdtKIND_FACE);
//   2. the type is found by name (any letter case) and must have textures;
//   3. further draws come from a generator seeded with one whole step of
//      the global one, so one request costs the global generator one step;
//   4. size: an entry picked by weight (the last when none is reached) and
//      drawn in its range, or, without entries, radiusMin..radiusMax times
//      the request's factor (the factor then becomes 1);
//   5. a direction shorter than 1e-6 becomes the hit's surface normal;
//   6. distance: with no game camera nothing is made; a camera passes when
//      the type's limit is 0 or less, or its distance to the hit is below
//      limit x zoom (zoom = near / window width x 1.6782);
//   7. the texture index is drawn; a zero rotation (below 1e-6) is chosen
//      by the type (one of its values, its value, or value +- dispersion),
//      any other is kept;
//   8. the mark goes to the decal manager's add (fxAddDecal, fx_decals.h).
// Between 5 and 6 the decal manager is asked whether the spot is already
// covered (a covered spot makes nothing; the old decals a new mark
// replaces are removed); both tests run before any geometry work.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/scr_base.h"
#include "engine/m3d/m3d_vector.h"

// What the decal placement is asked to lay.
struct scrREQUEST {
    dsSTRING typeName;
    cdtRESULT hit;
    float sizeFactor = 1.0f;
    float size = 0.0f;
    int32_t textureIndex = 0;
    // Degrees; 0 lets the type choose.
    float rotation = 0.0f;
    // Zero: the hit's surface normal.
    m3dV direction{0.0f, 0.0f, 0.0f};
    // Whoever asked (a dispatcher's description), carried through.
    const void* source = nullptr;
};

class scrSCORCH_MARKS : public BRAND {
public:
    // Named "scorch_marks", replace flag set.
    scrSCORCH_MARKS();

    // The type of that name (any letter case), parsed; null when unknown.
    dsREF_PTR<scrBASE> FindType(const char* name);
    // Steps 1-7 of the top on a copy of the request, written to `out` with
    // the type; false (out unspecified) when the mark is refused.
    bool Prepare(const scrREQUEST& request, scrREQUEST& out, dsREF_PTR<scrBASE>& type);
    // Prepare, then the manager's add; false when refused by either (with
    // no manager, only by Prepare: the mark reaches the observer alone).
    bool CreateScorch(const scrREQUEST& request);
};

// The registry while it exists (scrCreateRegistry to scrDeleteRegistry).
scrSCORCH_MARKS* scrGetRegistry();
// Makes the registry with "scr_base" registered; the existing one when it
// exists.
scrSCORCH_MARKS* scrCreateRegistry();
void scrDeleteRegistry();
