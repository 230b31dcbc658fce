// Decals: marks laid on surfaces (blood, scorch marks), each a decal type of
// the registry "scorch_marks" (scr_registry.h) at a surface hit.
//
// fxPlaceDecal is the entry of code that hit a surface and names a type:
// the request goes through the registry's CreateScorch (size, rotation,
// texture, the covered test, the distance test), which hands the prepared
// mark to fxAddDecal, the decal manager's add (fx_scorch_manager.h). Without
// a registry nothing is made.
//
// An observer (a test's or a tool's; none by default) sees each mark that
// reaches the add, and each placement made while no registry exists, with
// the type's name, the hit point and the direction. Main thread.
#pragma once

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

class eeSET;
class scrBASE;
struct scrREQUEST;

using fxDECAL_OBSERVER = void (*)(const char* name, const m3dV& position, const m3dV& normal);

// Installs the observer (null: none); answers the one it replaces.
fxDECAL_OBSERVER fxSetDecalObserver(fxDECAL_OBSERVER observer);
// Lays a decal of the type `name` at the surface hit, projected along the
// unit `normal`.
void fxPlaceDecal(const char* name, const cdtRESULT& hit, const m3dV& normal);
// How a mark's source (what asked for it, scrREQUEST::source: an attack
// dispatcher's description) gives the end-effect set the decal's material
// test reads, with the counted object that owns the set, held by the decal.
// Installed by the owner of the dispatchers while they exist; none, or a
// null source: the decal carries no end effects.
using fxDECAL_SOURCE_EFFECTS = const eeSET* (*)(const void* source, dsREF_PTR<dsREF_COUNT>& owner);
void fxSetDecalSourceEffects(fxDECAL_SOURCE_EFFECTS resolve);
// The manager's add of a prepared mark (scrSCORCH_MARKS::Prepare) of the
// type; false when nothing was made (no manager, or the add refused it).
bool fxAddDecal(const scrREQUEST& mark, const scrBASE& type);
// Whether the manager finds the spot of a mark of the type and size already
// covered (old decals the new one replaces are removed when it is not).
// False without a manager.
bool fxDecalSpotCovered(const scrBASE& type, const m3dV& centre, float size);
