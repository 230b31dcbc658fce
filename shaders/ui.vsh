// The user-interface pass, vertex stage: two-component positions through
// the transform rows (to clip space), the texture set from the texgen rows
// (bitmaps, "RENDER_BITMAPS": the vertices' own texture set) and the vertex
// colour ("CONVERT_RGB_COLORS": stored with red and blue
// swapped). Stereo output is never active, so the eye offset is left out.
#include "ui_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec4 vColour;

vec4 ui()
{
    vec4 position = vec4(tvxInputPosition().xy, 0.0, 1.0);
#if defined(RENDER_BITMAPS)
    vTexture = tvxInputTexture0();
#else
    vTexture = vec2(dot(vc[UI_VC_TEXGEN_REG], position), dot(vc[UI_VC_TEXGEN_REG + 1], position));
#endif
    vec4 colour = tvxInputColour();
#if defined(CONVERT_RGB_COLORS)
    colour = colour.bgra;
#endif
    vColour = colour;
    return vec4(dot(vc[UI_VC_TRANSFORM_REG], position), dot(vc[UI_VC_TRANSFORM_REG + 1], position), 0.0, 1.0);
}
