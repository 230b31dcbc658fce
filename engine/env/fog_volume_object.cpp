/*
 * Builds the volume in a local record and checks it completely before touching visibility domains
 * or the fog list, so a false return leaves nothing registered in either.
 */
#include "engine/env/fog_volume_object.h"

#include <algorithm>
#include <cstring>

#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/env/vis_system.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_log_output.h"

bool gsrAddFogVolumeFromObject(m3dOBJECT* object, const psSECTION& groupSection)
{
    if (!object)
        return false;
    gsrFOG_VOLUME volume;
    std::strncpy(volume.name, object->GetName(), sizeof volume.name - 1);
    std::fill(volume.colour, volume.colour + 4, 0.0f);
    object->GetOBox(volume.box);
    volume.object = object;
    // Negated so that a NaN size is refused too.
    for (int a = 0; a < 3; ++a)
        if (!(volume.box.size[a] > 0.0f)) {
            osErrorOutput("fog volume \"%s\": its box is %g along axis %d, not above 0; not added\n", volume.name,
                          double(volume.box.size[a]), a + 1);
            return false;
        }
    m3dV centre;
    volume.box.GetCenter(centre);
    const m3dMATR& world = object->GetWorld();
    const m3dV offset = centre - m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
    // The offset from the object's origin to the box centre, expressed along the box's axes: with
    // world-aligned unit axes, origin (10, 0, 0) and centre (10, 2, 0) give (0, 2, 0).
    for (int a = 0; a < 3; ++a)
        volume.centreOffset[a] = m3dV::Dot(offset, volume.box.axis[a]);

    dsSTRING error;
    // Group first, object second, into the same volume; a refused group section skips the
    // object's.
    if (!gsrReadFogVolumeParams(volume, groupSection, error) ||
        !gsrReadFogVolumeParams(volume, object->params, error)) {
        osErrorOutput("fog volume \"%s\": %s; not added\n", volume.name, error.CStr());
        return false;
    }

    if (!object->properties.Contains("visibility_ignore_pvs_system"))
        if (visSYSTEM* vis = visFindSystem()) {
            // The world-aligned bounds of a turned box are larger than it, so a domain touching
            // just their corner also counts.
            m3dBOX bounds;
            volume.box.GetAABB(bounds);
            for (int32_t d = 0; d < vis->GetDomainCount(); ++d) {
                visDOMAIN* domain = vis->GetDomain(d);
                if (domain && (domain->GetDescFlags() & (visDOM_INCLUDE_STAT | visDOM_INCLUDE_ANIM)) &&
                    domain->GetVolume().OverlapsBox(bounds))
                    vis->RegisterObject(object, d);
            }
        }
    // Reached even without a visibility system or an overlapping domain.
    gsrAddFogVolume(volume);
    return true;
}
