// The general lit-object pass, vertex stage: the position, the first
// texture set, the vertex colour ("GLT_USE_VERTEX_COLOR") and the object's
// ambient light at the vertex: its seven ambient rows (c20-c26, the same
// rows as pixel c47-c53) evaluated at the world normal. Skinning, tangents
// and the effects' extra sets are not read yet.
//
// The ambient rows are a smooth (second-order) function of the normal, so
// they are evaluated here and interpolated rather than per pixel: on a
// flat face the normal is the same at every vertex and the pixels get the
// value the pixel stage would compute. A software rasteriser pays for
// every register a pixel stage reads, and these are seven.
#include "glt_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
#if defined(GLT_USE_VERTEX_COLOR)
out vec4 vColour;
#endif
// The object's ambient colour (pixel c42) plus its ambient rows at the
// vertex: the colour is the same at every vertex, so the sum interpolates
// to the colour plus the rows' interpolated value.
out vec3 vAmbient;
// The draw's tint (pixel c37) and the light buffer's map from the pixel
// position (c24's texel size scaled by c70.xy, then c70.zw), read once
// here rather than at every pixel.
flat out vec4 vTint;
flat out vec4 vToLightBuffer;

// The ambient rows at a world direction, made unit length (a direction of
// length 0 takes +z).
vec3 gltAmbientRows(vec3 direction)
{
    const int at = GLT_VC_AMBIENT_LIGHT_REG;
    vec3 n = length(direction) > 0.0 ? normalize(direction) : vec3(0.0, 0.0, 1.0);
    vec4 n4 = vec4(n, 1.0);
    vec3 linear = vec3(dot(vc[at], n4), dot(vc[at + 1], n4), dot(vc[at + 2], n4));
    vec4 b = n.xyzz * n.yzzx;
    vec3 quadratic = vec3(dot(vc[at + 3], b), dot(vc[at + 4], b), dot(vc[at + 5], b));
    return linear + quadratic + vc[at + 6].rgb * (n.x * n.x - n.y * n.y);
}

vec4 glt()
{
    vTint = pc[GLT_PC_TINT_REG];
    vToLightBuffer = vec4(pc[24].xy * pc[GLT_PC_LIGHT_BUFFER_REG].xy, pc[GLT_PC_LIGHT_BUFFER_REG].zw);
    vTexture = tvxInputTexture0();
    vAmbient = pc[GLT_PC_AMBIENT_COLOUR_REG].rgb + gltAmbientRows(tvxWorldDirection(tvxInputNormal()));
#if defined(GLT_USE_VERTEX_COLOR)
    vColour = tvxInputColour();
#endif
    return tvxClipPosition();
}
