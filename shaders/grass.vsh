// The grass pass, vertex stage: one grass mesh drawn once per instance of
// its batch. Per instance (the instance stream): texture set 1 the position
// in the batch's quantisation box and a seed (four normalised shorts, x, y,
// z, seed), texture set 2 four bytes tilt, azimuth, scale and state (bit 7
// visible, bits 0-6 the shade), which the device hands over as scale,
// azimuth, tilt, state; texture set 3 the light colour at the instance
// (r, g, b, a).
//
// The batch's rows from vc20: vc20 = (fadeStart, fadeEnd - fadeStart, 0,
// 0), vc21 the quantisation box's minimum, vc22 its maximum, then the
// animation rows from vc23. Wind and plain batches: A0 = (0, 0, 0, time),
// A1 = (scale x 0.1, vertical scale x 0.1, scale x 0.01, 0), A2 =
// (falloffStart, 1 / (falloffEnd - falloffStart), 0, 0). Gravity
// ("GRASS_IS_AFFECTED_BY_GRAVITY"): A0 = (settle time, phase, release,
// amount) of the batch's state, then three disturbers of two rows each,
// (centre, radius) and their state row. vc19.x is the instance count.
//
// Blades shrink to nothing from the fade start to the fade end, and a cut
// instance (state bit 7 clear) to nothing at once. "GRASS_IS_AFFECTED_BY_WIND"
// sways the tips by A1.x (dipping by A1.y), stiller from the falloff start
// to its end; "GRASS_IS_AFFECTED_BY_GRAVITY" lifts the blades by the larger
// of the batch's amount and each disturber's within its radius;
// "GRASS_IS_VOLUME" keeps the instance upright.
#include "grass_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec3 vNormal;
out vec4 vColour;

vec4 grass()
{
    const int rows = GRASS_VC_PATCH_REG;
    vec4 fade = vc[rows];
    vec3 low = vc[rows + 1].xyz, high = vc[rows + 2].xyz;
    vec4 anim0 = vc[rows + 3];
    vec4 stored = tvxInputTexture1();
    vec3 base = low + (stored.xyz * 32767.0 + 32768.0) / 65535.0 * (high - low);
    float seed = clamp(stored.w, 0.0, 1.0);
    vec4 bytes = floor(tvxInputTexture2() * 255.0 + 0.5);
    float scale = bytes.x / 25.5, azimuth = bytes.y / 40.58451, tilt = bytes.z / 40.58451;
    float visible = bytes.w >= 128.0 ? 1.0 : 0.0;
    float shade = mod(bytes.w, 128.0) / 127.0;

    vec3 camera = tvxCameraPosition();
    float away = length(base - camera);
    float grow = visible * clamp(1.0 - (away - fade.x) / max(fade.y, 1e-4), 0.0, 1.0);

    vec3 position = tvxInputPosition().xyz * scale * grow;
    float height = max(position.y, 0.0);
    vec2 uv = tvxInputTexture0();
#if !defined(GRASS_IS_VOLUME)
    // Leant by the tilt about x, then turned by the azimuth about up.
    float ct = cos(tilt), st = sin(tilt);
    position = vec3(position.x, ct * position.y - st * position.z, st * position.y + ct * position.z);
#endif
    float ca = cos(azimuth), sa = sin(azimuth);
    position = vec3(ca * position.x + sa * position.z, position.y, -sa * position.x + ca * position.z);
    vec3 normal = vec3(ca * tvxInputNormal().x + sa * tvxInputNormal().z, tvxInputNormal().y,
                       -sa * tvxInputNormal().x + ca * tvxInputNormal().z);
    float bend = height * height;
#if defined(GRASS_IS_AFFECTED_BY_WIND) && !defined(GRASS_IS_VOLUME)
    vec4 anim1 = vc[rows + 4], anim2 = vc[rows + 5];
    float still = clamp((away - anim2.x) * anim2.y, 0.0, 1.0);
    float wave = sin(anim0.w + base.x * 0.7 + base.z * 0.5 + seed * 6.2831853) * (1.0 - still);
    position.xz += vec2(1.0, 0.5) * anim1.x * wave * bend;
    position.y -= anim1.y * abs(wave) * bend;
#endif
#if defined(GRASS_IS_AFFECTED_BY_GRAVITY)
    float lift = anim0.w;
    for (int k = 0; k < 3; ++k) {
        vec4 sphere = vc[rows + 4 + 2 * k], state = vc[rows + 5 + 2 * k];
        float reach = length(base - sphere.xyz);
        if (sphere.w > 0.0 && reach < sphere.w)
            lift = max(lift, state.w * (1.0 - reach / sphere.w));
    }
    position.y += lift * (0.5 + 0.5 * seed) * grow;
    position.xz += vec2(cos(anim0.y + seed * 6.2831853), sin(anim0.y + seed * 6.2831853)) * lift * 0.1 * grow;
#endif
    vTexture = uv;
    vNormal = normalize(vec3(0.0, 1.0, 0.0) + normal * 0.5);
    vec4 light = tvxInputTexture3();
    vColour = vec4(light.rgb, mix(0.6, 1.0, shade));
    return tvxProject(vec4(position + base, 1.0));
}
