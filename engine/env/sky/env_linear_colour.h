// Colours as the sky and fog data give them: four components on a 0-255
// scale, taken to linear light (each over 255, then to the power 2.2) for
// the passes, which mix in linear light.
#pragma once

struct m3dCOLOR;

// red, green, blue, alpha of `colour` (components 0-255; alpha included)
// in linear light. A component below 0, or one that is no number, gives
// 0 and one above 255 gives 1, so that no colour turns into a NaN.
void envLinearColour(const m3dCOLOR& colour, float out[4]);
