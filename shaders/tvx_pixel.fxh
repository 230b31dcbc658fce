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

// The texel of the map at texel position p, read through its sampler at
// the texel's centre (not texelFetch: the sampler's colour decoding holds
// for sampled reads only).
vec4 tvxTexel(sampler2D map, ivec2 p) { return texture(map, (vec2(p) + 0.5) / vec2(textureSize(map, 0))); }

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

// A normal map's texel as a tangent-space normal: x and y from red and
// green, z rebuilt (two-channel maps hold no z).
vec3 tvxTangentNormal(vec4 texel)
{
    vec2 xy = texel.rg * 2.0 - 1.0;
    return vec3(xy, sqrt(clamp(1.0 - dot(xy, xy), 0.0, 1.0)));
}

// The ambient light of the seven ambient rows from pixel register `at`
// (the red, green and blue linear terms, the three quadratic terms and the
// last one) at the world normal n.
vec3 tvxAmbientRows(int at, vec3 n)
{
    vec4 n4 = vec4(n, 1.0);
    vec3 linear = vec3(dot(pc[at], n4), dot(pc[at + 1], n4), dot(pc[at + 2], n4));
    vec4 b = n.xyzz * n.yzzx;
    vec3 quadratic = vec3(dot(pc[at + 3], b), dot(pc[at + 4], b), dot(pc[at + 5], b));
    return linear + quadratic + pc[at + 6].rgb * (n.x * n.x - n.y * n.y);
}

// The light buffer's light at the pixel (its colour at sampler `colour`),
// with the relief of a mapped normal against the lights' main direction
// (the direction target at `direction`) over the surface's own normal.
vec3 tvxLightBuffer(sampler2D colour, sampler2D direction, vec3 normal, vec3 surface)
{
    vec2 uv = tvxScreenUv();
    vec3 light = texture(colour, uv).rgb;
    vec4 toward = texture(direction, uv);
    if (toward.a <= 0.0)
        return light;
    vec3 l = normalize(toward.xyz * 2.0 - 1.0);
    float relief = (0.25 + max(dot(normal, l), 0.0)) / (0.25 + max(dot(surface, l), 0.0));
    return light * clamp(relief, 0.0, 2.0);
}

// A record's tint: its colour and alpha as given, or white for a record
// that gives none (all four components 0, the records' default).
vec4 tvxRecordTint(vec4 tint) { return all(equal(tint, vec4(0.0))) ? vec4(1.0) : tint; }

#endif
