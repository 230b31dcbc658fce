// The vertex stage's common part of every pass: the vertex inputs the
// draw's stream defines name, and the positions of the coordinate spaces.
//
// Registers (the device's `vc` array): 0-3 the camera's view-projection
// rows, 6 the target's texel size (1/w, 1/h, 0.5/w, 0.5/h), 13 the ranges
// of the object's texture sets 0-3 (the per-object constants), 15-17 the
// object's world rows (identity when the draw has none).
//
// Other streams: "_COL1" the second colour, "_TANG0" (or compressed) the
// first tangent with its handedness in w, "_TEX1"-"_TEX3" (two or four
// components) the further texture sets.
//
// Position streams: "_VERT_2D" two components, "_VERT_4D" four, else
// three. A compact texture set ("_COMPRESSED_TEX_0", 16-bit normalised)
// reads as its coordinates divided by the set's range R, so it is scaled
// back by R. Spaces: "COMMON_VP_SCREEN_SPACE" positions in pixels of the
// target, "COMMON_VP_PROJ_SPACE" already in clip space,
// "COMMON_VP_WORLD_SPACE" in world space; else in the object's space.
#ifndef TVX_VERTEX_FXH
#define TVX_VERTEX_FXH

#if defined(_VERT_2D)
layout(location = ATTR_POSITION) in vec2 inPosition;
vec4 tvxInputPosition() { return vec4(inPosition, 0.0, 1.0); }
#elif defined(_VERT_4D)
layout(location = ATTR_POSITION) in vec4 inPosition;
vec4 tvxInputPosition() { return inPosition; }
#else
layout(location = ATTR_POSITION) in vec3 inPosition;
vec4 tvxInputPosition() { return vec4(inPosition, 1.0); }
#endif

// Compact normals and tangents are four bytes x, y, z, w declared as a
// colour, whose bytes the device hands over in the order b, g, r, a: x
// arrives third and z first, so both are read back swizzled.
//
// A compact normal ("_COMPRESSED_NORM", four normalised bytes) comes with
// "_NORM" too when the pass takes its streams from the geometry; a pass
// whose stream set is fixed names both whatever the geometry holds, and
// its shader defines TVX_FULL_NORMALS first when its draws carry full
// normals.
#if defined(_COMPRESSED_NORM) && !defined(TVX_FULL_NORMALS)
layout(location = ATTR_NORMAL) in vec4 inNormal;
vec3 tvxInputNormal() { return inNormal.zyx * 2.0 - 1.0; }
#elif defined(_NORM)
layout(location = ATTR_NORMAL) in vec3 inNormal;
vec3 tvxInputNormal() { return inNormal; }
#else
vec3 tvxInputNormal() { return vec3(0.0, 0.0, 1.0); }
#endif

#if defined(_COL0)
layout(location = ATTR_COLOR0) in vec4 inColour0;
vec4 tvxInputColour() { return inColour0; }
#else
vec4 tvxInputColour() { return vec4(1.0); }
#endif

#if defined(_COL1)
layout(location = ATTR_COLOR1) in vec4 inColour1;
vec4 tvxInputColour1() { return inColour1; }
#else
vec4 tvxInputColour1() { return vec4(1.0); }
#endif

#if defined(_TANG0)
layout(location = ATTR_TANGENT) in vec4 inTangent0;
vec4 tvxInputTangent() { return inTangent0; }
#elif defined(_COMPRESSED_TANG_0)
layout(location = ATTR_TANGENT) in vec4 inTangent0;
vec4 tvxInputTangent() { return inTangent0.zyxw * 2.0 - 1.0; }
#else
vec4 tvxInputTangent() { return vec4(1.0, 0.0, 0.0, 1.0); }
#endif

// Texture sets 1-3 with all four components (two-component sets read z 0
// and w 1).
#if defined(_TEX1) || defined(_TEX1_4D) || defined(_COMPRESSED_TEX_1)
layout(location = ATTR_TEXCOORD1) in vec4 inTexture1;
vec4 tvxInputTexture1() { return inTexture1; }
#else
vec4 tvxInputTexture1() { return vec4(0.0, 0.0, 0.0, 1.0); }
#endif
#if defined(_TEX2) || defined(_TEX2_4D) || defined(_COMPRESSED_TEX_2)
layout(location = ATTR_TEXCOORD2) in vec4 inTexture2;
vec4 tvxInputTexture2() { return inTexture2; }
#else
vec4 tvxInputTexture2() { return vec4(0.0, 0.0, 0.0, 1.0); }
#endif
#if defined(_TEX3) || defined(_TEX3_4D) || defined(_COMPRESSED_TEX_3)
layout(location = ATTR_TEXCOORD3) in vec4 inTexture3;
vec4 tvxInputTexture3() { return inTexture3; }
#else
vec4 tvxInputTexture3() { return vec4(0.0, 0.0, 0.0, 1.0); }
#endif

#if defined(_COMPRESSED_TEX_0)
layout(location = ATTR_TEXCOORD0) in vec2 inTexture0;
vec2 tvxInputTexture0() { return inTexture0 * vc[13].x; }
#elif defined(_TEX0)
layout(location = ATTR_TEXCOORD0) in vec2 inTexture0;
vec2 tvxInputTexture0() { return inTexture0; }
#elif defined(_TEX0_4D)
layout(location = ATTR_TEXCOORD0) in vec4 inTexture0;
vec2 tvxInputTexture0() { return inTexture0.xy; }
#else
vec2 tvxInputTexture0() { return vec2(0.0); }
#endif

// The object's position in world space (the world rows applied).
vec4 tvxWorldPosition(vec4 position)
{
    return vec4(dot(vc[15], position), dot(vc[16], position), dot(vc[17], position), 1.0);
}

// A direction in world space (the world rows' rotation applied).
vec3 tvxWorldDirection(vec3 direction)
{
    return vec3(dot(vc[15].xyz, direction), dot(vc[16].xyz, direction), dot(vc[17].xyz, direction));
}

vec4 tvxProject(vec4 world) { return vec4(dot(vc[0], world), dot(vc[1], world), dot(vc[2], world), dot(vc[3], world)); }

// The camera's world position: the point the view-projection rows x, y
// and w take to zero.
vec3 tvxCameraPosition()
{
    mat3 rows = transpose(mat3(vc[0].xyz, vc[1].xyz, vc[3].xyz));
    vec3 offsets = vec3(vc[0].w, vc[1].w, vc[3].w);
    return abs(determinant(rows)) > 1e-12 ? inverse(rows) * -offsets : vec3(0.0);
}

// The input position in world space in the draw's space (screen and clip
// positions read as they are).
vec4 tvxInputWorldPosition()
{
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE) || defined(COMMON_VP_WORLD_SPACE)
    return tvxInputPosition();
#else
    return tvxWorldPosition(tvxInputPosition());
#endif
}

// The clip-space position of the input position in the draw's space.
vec4 tvxClipPosition()
{
    vec4 position = tvxInputPosition();
#if defined(COMMON_VP_SCREEN_SPACE)
    return vec4(position.x * 2.0 * vc[6].x - 1.0, 1.0 - position.y * 2.0 * vc[6].y, position.z, 1.0);
#elif defined(COMMON_VP_PROJ_SPACE)
    return position;
#elif defined(COMMON_VP_WORLD_SPACE)
    return tvxProject(position);
#else
    return tvxProject(tvxWorldPosition(position));
#endif
}

#endif
