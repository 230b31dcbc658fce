/*
 * Moves a camera's fog from a source block to a target block over a set time. Entering or leaving
 * a domain edits the entry list and then retargets. Retargeting restarts the clock from the fog
 * now shown, so a change in mid-blend causes no jump.
 */
#include "engine/env/fog_camera.h"

#include <algorithm>

void fogSetCameraFog(fogCAMERA& camera, const fogPARAMS& fog)
{
    camera.base = camera.current = camera.target = camera.source = fog;
    camera.elapsed = 0.0f;
    camera.duration = fogBASE_TRANSITION;
}

void fogRetarget(fogCAMERA& camera)
{
    camera.source = camera.current;
    if (camera.entered.Count() == 0) {
        camera.target = camera.base;
        camera.duration = fogBASE_TRANSITION;
    } else {
        const fogTARGET* last = camera.entered[camera.entered.Count() - 1];
        camera.target = last->fog;
        camera.duration = last->transitionTime;
    }
    camera.elapsed = 0.0f;
}

void fogEnterDomain(fogCAMERA& camera, const fogTARGET* domain)
{
    camera.entered.Push(domain);
    fogRetarget(camera);
}

void fogLeaveDomain(fogCAMERA& camera, const fogTARGET* domain)
{
    for (int32_t i = 0; i < camera.entered.Count(); ++i)
        if (camera.entered[i] == domain) {
            camera.entered.Erase(i);
            fogRetarget(camera);
            return;
        }
}

void fogAdvance(fogCAMERA& camera, float seconds)
{
    camera.elapsed += seconds;
    // Testing the negation sends a duration of 0 here, ahead of the division below. With 0.5 of
    // 1.5 seconds elapsed, t is one third.
    if (!(camera.elapsed < camera.duration)) {
        camera.current = camera.target;
        return;
    }
    const float t = std::clamp(camera.elapsed / camera.duration, 0.0f, 1.0f);
    // The blend leaves the alpha and height scale of `out` as they are:
    // they come from the target.
    fogPARAMS out = camera.target;
    fogBlend(camera.target, camera.source, out, t);
    camera.current = out;
}
