// The sparks pass, vertex stage: every spark is vc19.x vertices of the
// batch (the vertex's number over that count), its two rows of the
// caller's table from vc40 up: {position, size}, {direction of travel,
// age 0-1}. A vertex's texture set 0 (0-1 over the sprite) places it on
// the spark: "SPARKS_BILLBOARDS" a square facing the camera, turned by
// the rotation speed (vc20.y) times the age with
// "SPARKS_VIEWSPACE_ROTATION"; else a streak along the direction of
// travel. The sprite is one of the texture's shapes across (vc20.z: one
// over their count) by the spark's number; vc21 = {additive, blended}.
#include "sparks_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec4 vColour;

vec4 sparks()
{
    int perSpark = max(int(vc[SPARKS_VC_SPRITES_REG].x), 1);
    int spark = gl_VertexID / perSpark;
    int row = SPARKS_VC_TRAILS_REG + 2 * clamp(spark, 0, SPARKS_VC_TRAILS_COUNT / 2 - 1);
    vec4 place = vc[row], travel = vc[row + 1];
    vec2 corner = vec2(tvxInputTexture0().x * 2.0 - 1.0, 1.0 - tvxInputTexture0().y * 2.0);
    vec4 shape = vc[SPARKS_VC_SPRITES_REG + 1];
    vec3 right = normalize(vc[0].xyz + vec3(1e-6, 0.0, 0.0)), up = normalize(vc[1].xyz + vec3(0.0, 1e-6, 0.0));
#if defined(SPARKS_BILLBOARDS)
#if defined(SPARKS_VIEWSPACE_ROTATION)
    float angle = shape.y * travel.w;
    corner = mat2(cos(angle), sin(angle), -sin(angle), cos(angle)) * corner;
#endif
    vec3 world = place.xyz + (right * corner.x + up * corner.y) * place.w;
#else
    vec3 along = length(travel.xyz) > 0.0 ? normalize(travel.xyz) : up;
    vec3 across = normalize(cross(along, cross(right, up)) + vec3(1e-6, 0.0, 0.0));
    vec3 world = place.xyz + along * corner.y * place.w * 3.0 + across * corner.x * place.w * 0.5;
#endif
    float sprites = shape.z > 0.0 ? shape.z : 1.0;
    vTexture = vec2((tvxInputTexture0().x + mod(float(spark), 1.0 / sprites)) * sprites, tvxInputTexture0().y);
    vColour = tvxInputColour() * vec4(1.0, 1.0, 1.0, 1.0 - travel.w * 0.5);
    return tvxProject(vec4(world, 1.0));
}
