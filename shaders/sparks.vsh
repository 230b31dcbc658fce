// The sparks pass, vertex stage: every spark is vc19.x vertices of the
// batch (the vertex's number over that count), its two rows of the
// caller's table from vc40 up: {position, size}, {direction of travel,
// age 0-1}. A vertex's texture set 0 (0-1 over the sprite) places it on
// the spark: "SPARKS_BILLBOARDS" a square facing the camera, turned by
// the rotation speed (vc20.y) times the age with
// "SPARKS_VIEWSPACE_ROTATION"; else a streak along the direction of
// travel. The sprite is one of the texture's shapes across (vc20.z: one
// over their count) by the spark's number; vc21 = {additive, blended}.
//
// With vc19.x 0 the draw is the rain's sprite strips, instanced: a vertex
// is the sprite mesh's {x, y, u, v} (its position's four components), an
// instance the sprite's placement, rows x, y and z in texture sets 1-3
// (world = row . (p, 1)), and four bytes in set 4 (opacity, number along
// the strip, frame, -, as the device hands them). The table holds the
// strip: vc40 = {points n - 2, sprites per strip, phase, 0}, then per
// point {position, weight}, {side, u}. A sprite's place along the strip's
// inner points is (number + phase) / sprites per strip, wrapped; x runs
// along the side there, y along the strip ("SPARKS_BILLBOARDS": across
// and up the view), v moves down by the frame.
#include "sparks_abi.fxh"
#include "tvx_vertex.fxh"

layout(location = ATTR_TEXCOORD4) in vec4 inStripBytes;

out vec2 vTexture;
out vec4 vColour;

vec4 sparksStrip()
{
    vec4 head = vc[SPARKS_VC_TRAILS_REG];
    int inner = max(int(head.x), 2);
    vec4 bytes = floor(inStripBytes * 255.0 + 0.5);
    float s = fract((bytes.y + head.z) / max(head.y, 1.0)) * float(inner - 1);
    int i = clamp(int(floor(s)), 0, inner - 2);
    float f = s - float(i);
    int row = SPARKS_VC_TRAILS_REG + 1 + 2 * (i + 1);
    row = min(row, SPARKS_VC_TRAILS_REG + SPARKS_VC_TRAILS_COUNT - 4);
    vec4 p0 = vc[row], s0 = vc[row + 1], p1 = vc[row + 2], s1 = vc[row + 3];
    vec3 centre = mix(p0.xyz, p1.xyz, f);
    vec3 side = mix(s0.xyz, s1.xyz, f);
    side = length(side) > 0.0 ? normalize(side) : vec3(1.0, 0.0, 0.0);
    vec3 along = p1.xyz - p0.xyz;
    along = length(along) > 0.0 ? normalize(along) : vec3(0.0, 1.0, 0.0);
    vec4 corner = tvxInputPosition();
    vec3 local = centre + side * corner.x + along * corner.y;
    vec4 rx = tvxInputTexture1(), ry = tvxInputTexture2(), rz = tvxInputTexture3();
    vec3 world = vec3(dot(rx, vec4(local, 1.0)), dot(ry, vec4(local, 1.0)), dot(rz, vec4(local, 1.0)));
#if defined(SPARKS_BILLBOARDS)
    vec3 middle = vec3(dot(rx, vec4(centre, 1.0)), dot(ry, vec4(centre, 1.0)), dot(rz, vec4(centre, 1.0)));
    vec3 right = normalize(vc[0].xyz + vec3(1e-6, 0.0, 0.0)), up = normalize(vc[1].xyz + vec3(0.0, 1e-6, 0.0));
    world = middle + right * corner.x + up * corner.y;
#endif
    vTexture = vec2(corner.z, corner.w + bytes.z / 255.0);
    vColour = vec4(1.0, 1.0, 1.0, bytes.x / 255.0 * mix(p0.w, p1.w, f));
    return tvxProject(vec4(world, 1.0));
}

vec4 sparks()
{
    if (vc[SPARKS_VC_SPRITES_REG].x == 0.0)
        return sparksStrip();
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
