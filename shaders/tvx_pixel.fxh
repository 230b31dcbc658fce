// The pixel stage's common part of every pass: the alpha kill and the
// colour encodings.
//
// Registers (the device's `pc` array): 24 the target's texel size, 38 the
// alpha-kill reference in x (0-1).
//
// Screen positions: gl_FragCoord counts from the target's top left (the
// device's clip origin), so a pixel's screen coordinates are its position
// times the texel size, as a full-screen quad's texture set has them.
#ifndef TVX_PIXEL_FXH
#define TVX_PIXEL_FXH

// "COMMON_ALPHA_KILL": a pixel whose alpha is below the reference is not
// drawn.
void tvxAlphaKill(float alpha)
{
#if defined(COMMON_ALPHA_KILL)
    if (alpha < pc[38].x)
        discard;
#endif
}

// The pixel's screen coordinates (0-1 over the target, top left first).
vec2 tvxScreenUv() { return gl_FragCoord.xy * pc[24].xy; }

// The texture's colour at uv filtered in the shader from the four texels
// around it (for samplers bound with point filtering).
vec4 tvxBilinear(sampler2D map, vec2 uv)
{
    vec2 size = vec2(textureSize(map, 0));
    vec2 texel = uv * size - 0.5;
    vec2 base = floor(texel);
    vec2 weight = texel - base;
    vec4 a = texture(map, (base + vec2(0.5, 0.5)) / size), b = texture(map, (base + vec2(1.5, 0.5)) / size);
    vec4 c = texture(map, (base + vec2(0.5, 1.5)) / size), d = texture(map, (base + vec2(1.5, 1.5)) / size);
    return mix(mix(a, b, weight.x), mix(c, d, weight.x), weight.y);
}

// The luminance of a linear colour.
float tvxLuminance(vec3 colour) { return dot(colour, vec3(0.3, 0.59, 0.11)); }

#endif
