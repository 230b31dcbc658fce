/*
 * Passes the camera positions and the level scene to the visibility system, if one exists.
 */
#include "engine/render/gsr_force_visibility.h"

#include "engine/env/vis_system.h"
#include "engine/obj/obj_scene.h"

void gsrForceVisibility(const m3dV& first, const m3dV* second)
{
    if (visSYSTEM* visibility = visFindSystem())
        visibility->Refresh(true, &first, second, objGetScene());
}
