// The scene's lights as the particles see them: the keys of each view's
// selected dynamic lights (the light manager's shadow lights, which the
// particle light sets register emitters with), the light chosen for an
// emitter and the two light registers of its constant block.
//
// A useDynamic emitter is lit by its single strongest light: first the
// view's ordinary lights (factor 1), then its selected dynamic lights, each
// weighted by the emitter's visibility value for it (part_light_vis.h). A
// local light (point or spot with a range D) counts only where it reaches
// the emitter's box: its centre within D + the box's half diagonal and the
// box meeting the cube of half size 2 D about the light; its strength is
// its attenuation at the box's centre x its intensity x (R + G + B) / 3 x
// the factor, other lights the same without the attenuation. Only
// strengths above 0 count and a later light wins only when stronger.
// Another emitter with a light1 radius or colour gets that point light at
// lightPos from the emitter (in its frame for a local-space emitter).
//
// The registers: light[0] the light's world position and radius (0: no
// fall-off), light[1] its colour x intensity and its visibility factor;
// all zero without a light. The particle shader brightens the particle
// colour by colour x factor x (1 - distance / radius).
//
// Main thread for the selection (after the renderer's light selection);
// render thread for the rest (the manager's snapshot of the frame).
#pragma once

#include <cstdint>

#include "engine/fx/part_lights.h"

class objLIGHT_MNG;
class partEMITTER;
struct objLIGHT_DESC;

// A light's key: its list kind and id, never 0.
uint32_t partLightKey(const objLIGHT_DESC& light);

// The selection of up to partVIEW_LIGHTS lights (the rest dropped).
partLIGHT_SELECTION partSelectionOfLights(const objLIGHT_DESC* lights, int32_t count);
// Each camera's shadow lights of the manager's snapshot, for at most
// partLIGHT_VIEWS cameras (every view of `out` emptied first); the views
// filled (0 without a manager or without `out`).
int32_t partSelectSceneLights(const objLIGHT_MNG* lights, partLIGHT_SELECTION out[partLIGHT_VIEWS]);

// The lights a view draws with: its ordinary lights and its selected
// dynamic lights, in the order of the view's selection.
struct partSCENE_LIGHTS {
    const objLIGHT_DESC* ordinary = nullptr;
    int32_t ordinaryCount = 0;
    const objLIGHT_DESC* selected = nullptr;
    int32_t selectedCount = 0;
};
// The manager's snapshot for the view (empty without a manager or for a
// view out of range).
partSCENE_LIGHTS partSceneLightsOfView(const objLIGHT_MNG* lights, int32_t view);

// The strongest light at the emitter for the view (above), or null; factor
// the winner's (1 with none).
const objLIGHT_DESC* partFindStrongestLight(const partEMITTER& record, int32_t view, const partSCENE_LIGHTS& lights,
                                            float& factor);

// The emitter's two light registers for the view (above).
void partEmitterLightRegisters(const partEMITTER& record, int32_t view, const partSCENE_LIGHTS& lights,
                               float out[2][4]);
