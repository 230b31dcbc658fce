// The particles pass, vertex stage.
//
// "PASS_PARTICLE": each particle comes as four equal vertices (the layout
// of partSHADER_VERTEX, engine/fx/part_draw_vertex.h), told apart by the
// corner number in their packed word; the quad is built here from the
// constants of the particle's emitter, 19 registers from vc[40] for each
// of the batch's nine emitters: its drawing rows (the axes the quad lies
// along), its placement rows (its particles' space to world), two light
// registers (the emitter's one light, which brightens its particles by its
// colour, visibility and fall-off) and its description's 36-float block (part_shader_block.h):
// the texture rectangle and frame grid, the quad's ratio, the emitter's
// signed intensity and, for a description with curves, colour, alpha and
// size at four keys over the particle's life. A table colour is held in
// steps of 1/63 of its brightest component and exact when that component
// is full.
//
// The other steps: the scene pipeline's screen quads.
#include "particles_abi.fxh"
#include "tvx_vertex.fxh"

// A particle's quad has depth; the other steps' screen quads (w = 1) need
// no perspective correction.
#if defined(PASS_PARTICLE)
#define PARTICLES_INTERPOLATION
#else
#define PARTICLES_INTERPOLATION noperspective
#endif
PARTICLES_INTERPOLATION out vec2 vTexture;
PARTICLES_INTERPOLATION out vec4 vColour;

#if defined(PASS_PARTICLE)
// Bytes of the packed word as a colour: r the emitter's slot in its batch,
// g the low byte of its frame count, b its depth byte, a the corner.
layout(location = ATTR_BLENDINDICES) in vec4 inPacked;

const int kPartFirstRegister = PARTICLES_VC_EMITTERS_REG;
const int kPartRegisters = 19;
const int kPartBlock = 10;

float partSlot(int base, int i) { return vc[base + kPartBlock + i / 4][i % 4]; }

// Where age t lies among the four key times at slot `times`: the lower
// key and the weight of the next.
void partKey(int base, int times, float t, out int k, out float w)
{
    k = 0;
    w = 0.0;
    for (int i = 0; i < 3; ++i) {
        float a = partSlot(base, times + i);
        float b = partSlot(base, times + i + 1);
        if (t >= b) {
            k = i + 1;
        } else if (t > a) {
            k = i;
            w = (t - a) / max(b - a, 1e-6);
            return;
        } else {
            return;
        }
    }
}

// A table colour key: its four components in 0-1 of the brightest.
vec4 partUnpack(float word)
{
    float c0 = floor(word / 4096.0);
    float c1 = floor((word - c0 * 4096.0) / 64.0);
    float c2 = floor(word - c0 * 4096.0 - c1 * 64.0);
    float c3 = (word - floor(word)) * 64.0;
    return vec4(c0, c1, c2, c3) / 63.0;
}

vec4 particles()
{
    int slot = int(inPacked.r * 255.0 + 0.5);
    int corner = int(inPacked.a * 255.0 + 0.5);
    int base = kPartFirstRegister + kPartRegisters * slot;
    vec4 flags = tvxInputColour1();   // one bit a byte: b colour, g size, r add, a blend_add
    vec2 sizeFrame = tvxInputTexture0();
    vec4 angleAge = tvxInputTexture1();
    float age = angleAge.y;

    float extent = abs(sizeFrame.x);
    vec4 colour = tvxInputColour();
    if (flags.g > 0.5) {
        int k;
        float w;
        partKey(base, 28, age, k, w);
        extent *= mix(partSlot(base, 32 + k), partSlot(base, 32 + min(k + 1, 3)), w);
    }
    if (flags.b > 0.5) {
        int k;
        float w;
        partKey(base, 20, age, k, w);
        int n = min(k + 1, 3);
        vec4 key = mix(partUnpack(partSlot(base, 24 + k)), partUnpack(partSlot(base, 24 + n)), w);
        float intensity = mix(partSlot(base, k), partSlot(base, n), w);
        colour = vec4(colour.rgb * key.rgb, colour.a * key.a * intensity);
    }
    colour.rgb *= abs(partSlot(base, 11));

    // The corners go round the quad: (-1, 1), (1, 1), (1, -1), (-1, -1).
    vec2 side = vec2(corner == 1 || corner == 2 ? 1.0 : -1.0, corner < 2 ? 1.0 : -1.0);
    float ratio = abs(partSlot(base, 8));
    ratio = ratio > 0.0 ? ratio : 1.0;
    float turn = angleAge.x * 0.017453292;
    float c = cos(turn), s = sin(turn);
    float mirror = sizeFrame.x < 0.0 ? -1.0 : 1.0;
    vec2 local = vec2(side.x * extent * mirror, side.y * extent * ratio);
    vec4 offset = vec4(local.x * c - local.y * s, local.x * s + local.y * c, 0.0, 0.0);
    vec4 centre = tvxInputPosition();
    vec3 world = vec3(dot(centre, vc[base + 4]), dot(centre, vc[base + 5]), dot(centre, vc[base + 6]));

    // The emitter's light: its position and radius (0: no fall-off), its
    // colour and visibility; all zero without one.
    vec4 lightAt = vc[base + 8];
    vec4 lightColour = vc[base + 9];
    if (lightColour.w > 0.0) {
        float fall = lightAt.w > 0.0 ? clamp(1.0 - length(world - lightAt.xyz) / lightAt.w, 0.0, 1.0) : 1.0;
        colour.rgb *= vec3(1.0) + lightColour.rgb * (lightColour.w * fall);
    }
    world += vec3(dot(offset, vc[base]), dot(offset, vc[base + 1]), dot(offset, vc[base + 2]));

    // The frame's cell of the texture rectangle.
    vec2 frames = max(vec2(partSlot(base, 9), partSlot(base, 10)), vec2(1.0));
    float frame = clamp(floor(sizeFrame.y), 0.0, frames.x * frames.y - 1.0);
    vec2 cell = vec2(partSlot(base, 6), partSlot(base, 7)) / frames;
    vec2 origin = vec2(partSlot(base, 4), partSlot(base, 5)) + cell * vec2(mod(frame, frames.x), floor(frame / frames.x));
    vTexture = origin + cell * vec2(side.x > 0.0 ? 1.0 : 0.0, side.y > 0.0 ? 0.0 : 1.0);
    vColour = colour;
    return tvxProject(vec4(world, 1.0));
}
#else
vec4 particles()
{
    vTexture = tvxInputTexture0();
    vColour = tvxInputColour();
    return tvxClipPosition();
}
#endif
