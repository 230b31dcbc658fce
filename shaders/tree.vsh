// The tree pass, vertex stage: the position and the world normal and
// tangent, texture set 0, the vertex colour. "TREE_ANIMATE" sways the tree:
// vc20 = {sway terms a, b, c, game time}, vc30 = {bending speed, bending
// amplitude, noise speed, noise amplitude}, vc31.y the bending centre's
// height below the object's origin: the whole tree bends sideways with the
// square of the height above the centre, and each vertex shakes by the
// noise of its position. In the main block the ambient light (vc23-29, the
// seven ambient rows scaled by the diffuse and ambient strengths) is taken
// at the normal, darkened by the vertex colour's alpha times the occlusion
// amount (vc21.x).
#include "tree_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec3 vNormal;
out vec4 vTangent;
out vec3 vAmbient;
out vec3 vToCamera;
out vec4 vColour;

vec4 tree()
{
    vec4 position = tvxInputPosition();
#if defined(TREE_ANIMATE)
    vec4 terms = vc[TREE_VC_SWAY_REG], bending = vc[TREE_VC_BENDING_REG];
    float height = max(position.y + vc[TREE_VC_BEND_CENTRE_REG].y, 0.0);
    float t = terms.w;
    vec2 sway = vec2(sin(t * bending.x), sin(t * bending.x * terms.x + terms.y)) * bending.y * height * height;
    position.xz += sway * vec2(1.0, terms.z);
    vec3 noise = sin(position.xyz * 3.1 + t * bending.z * vec3(1.0, 1.3, 0.7));
    position.xyz += noise * bending.w;
#endif
    vec4 world;
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE) || defined(COMMON_VP_WORLD_SPACE)
    world = position;
    vNormal = tvxInputNormal();
    vTangent = tvxInputTangent();
#else
    world = tvxWorldPosition(position);
    vNormal = tvxWorldDirection(tvxInputNormal());
    vTangent = vec4(tvxWorldDirection(tvxInputTangent().xyz), tvxInputTangent().w);
#endif
    vTexture = tvxInputTexture0();
    vColour = tvxInputColour();
    vToCamera = tvxCameraPosition() - world.xyz;
    vec3 n = length(vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0, 1.0, 0.0);
    const int at = TREE_VC_AMBIENT_REG;
    vec4 n4 = vec4(n, 1.0), b = n.xyzz * n.yzzx;
    vec3 ambient = vec3(dot(vc[at], n4), dot(vc[at + 1], n4), dot(vc[at + 2], n4)) +
                   vec3(dot(vc[at + 3], b), dot(vc[at + 4], b), dot(vc[at + 5], b)) + vc[at + 6].rgb * (n.x * n.x - n.y * n.y);
    vAmbient = max(ambient, vec3(0.0)) * (1.0 - (1.0 - vColour.a) * vc[TREE_VC_OCCLUSION_REG].x);
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE)
    return tvxClipPosition();
#else
    return tvxProject(world);
#endif
}
