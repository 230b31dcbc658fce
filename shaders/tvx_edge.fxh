// Edge smoothing of an image read texel for texel (its texel size
// `texel`), params = {edge threshold, scale}. Edges are where the
// luminance, estimated by the green channel, steps by more than the
// threshold towards one of the four neighbours; elsewhere the pixel comes
// back as read. With "TVX_EDGE_FXAA" defined the luminance gradient's
// direction picks two taps along the edge, blended in by the local
// contrast; without, the pixel blends with its two neighbours across the
// edge by half the scale. The edge-smoothing pass and the tone map that
// smooths as it reads the frame share it.
#ifndef TVX_EDGE_FXH
#define TVX_EDGE_FXH

vec4 tvxEdgeTap(sampler2D image, vec2 uv, vec2 texel, vec2 offset) { return texture(image, uv + offset * texel); }

vec4 tvxSmoothEdge(sampler2D image, vec2 uv, vec2 texel, vec2 params, out bool edge)
{
    vec4 centre = tvxEdgeTap(image, uv, texel, vec2(0.0));
    // The luminance of the pixel and its four neighbours: two gathers of
    // the 2 x 2 texels up-left and down-right of it.
    vec4 before = textureGather(image, uv - 0.5 * texel, 1);
    vec4 after = textureGather(image, uv + 0.5 * texel, 1);
    float c = before.y, left = before.x, up = before.z, down = after.x, right = after.z;
    float threshold = max(params.x, 1e-4);
    float range = max(max(max(abs(c - left), abs(c - right)), abs(c - up)), abs(c - down));
    edge = range > threshold;
    if (!edge)
        return centre;
#if defined(TVX_EDGE_FXAA)
    vec2 gradient = vec2(right - left, down - up);
    vec2 along = normalize(vec2(-gradient.y, gradient.x) + vec2(1e-5));
    vec4 taps = 0.5 * (tvxEdgeTap(image, uv, texel, along * 0.75) + tvxEdgeTap(image, uv, texel, -along * 0.75));
    float blend = clamp(range / (max(c, 0.05) * 2.0) * params.y, 0.0, 1.0);
    return mix(centre, taps, blend);
#else
    vec2 side = abs(left - right) > abs(up - down) ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec4 across = 0.5 * (tvxEdgeTap(image, uv, texel, -side) + tvxEdgeTap(image, uv, texel, side));
    return mix(centre, across, clamp(params.y, 0.0, 1.0) * 0.5);
#endif
}

#endif
