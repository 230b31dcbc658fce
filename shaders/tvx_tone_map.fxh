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

vec3 tvxToneMapNoBloom(vec4 stored, vec4 exposure)
{
    float storedLuminance = dot(stored.rgb, vec3(0.27, 0.67, 0.06));
    bool over = stored.a > 0.0 && storedLuminance > 0.0;
    float luminance = over ? 1.0 + stored.a * 100.0 * max(exposure.y, 1e-6) : storedLuminance;
    return stored.rgb * ((over ? luminance : 1.0) * (1.0 + luminance * exposure.z) /
                         ((over ? storedLuminance : 1.0) * (1.0 + luminance)));
}

#endif
