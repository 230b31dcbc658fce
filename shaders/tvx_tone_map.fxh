// The final tone map of a stored high-dynamic-range colour that takes no
// bloom, shared by the steps that put the final image together.
//
// A stored colour is the linear colour times the exposure factor E
// (exposure.y), its luminance beyond display range in alpha as
// (E Y - 1) / (100 E). The exposed colour's luminance is the one its
// overflow gives, and the exposure and the tone curve (against the white
// point, exposure.z = 1 / white^2) are one scale of the stored colour.
#ifndef TVX_TONE_MAP_FXH
#define TVX_TONE_MAP_FXH

// The exposure row c28 as the tone map takes it, computed once a draw (in
// a vertex stage): y becomes the overflow's scale 100 E.
vec4 tvxToneMapRow(vec4 exposure) { return vec4(exposure.x, 100.0 * max(exposure.y, 1e-6), exposure.zw); }

// The tone-mapped colour of a stored one (its channels at least 0) by the
// prepared row. Without an overflow the luminance is the stored one and
// the scale's luminance ratio is 1; a stored black stays black whatever
// its scale (the floor keeps that scale finite).
vec3 tvxToneMapNoBloom(vec4 stored, vec4 row)
{
    float storedLuminance = dot(stored.rgb, vec3(0.27, 0.67, 0.06));
    float luminance = stored.a > 0.0 ? 1.0 + stored.a * row.y : storedLuminance;
    return stored.rgb * (luminance * (1.0 + luminance * row.z) / (max(storedLuminance, 1e-20) * (1.0 + luminance)));
}

#endif
