/*
 * Turns the part of a mesh piece that lies in a decal's box into vertices and indices appended to
 * a batch. BuildDecalGeometry first works out what the whole job shares (box, scales, layers,
 * light source, curve bytes, clone shift), then goes face by face: ReadCorner gathers the corners,
 * fxClipDecalPolygon cuts the triangle plane by plane, and small helpers pack the polygon that is
 * left. Clipping and atlas mapping happen in the piece's space; positions and directions go
 * through the placement afterwards. The batch is the only state changed, and its dirty flag is not
 * touched.
 */
#include "engine/fx/fx_decal_clip.h"

#include <algorithm>
#include <cmath>

#include "engine/fx/fx_light_sample.h"
#include "engine/fx/scr_base.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

constexpr float kCutTolerance = 1e-4f;
constexpr float kParallaxScale = 0.05333333f;
// A polygon of this many vertices is not cut by the remaining planes.
constexpr int32_t kStopClipping = 8;
constexpr size_t kMaxBatchVertices = 65536;

// What a corner of the source triangle brings.
struct CORNER {
    m3dV position;
    float uv[2];
    m3dV normal;
    m3dV tangent;
    // +1 or -1: the sign that turns N x T into the bitangent.
    float handedness;
};

// Truncates toward zero: 0.5 gives 16383, and -1 gives -32767, so -32768 never appears. NaN is
// caught first because std::clamp would pass it on and converting it to an integer is undefined.
int16_t PackSigned(float value)
{
    if (!std::isfinite(value))
        return 0;
    return int16_t(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
}

// Also truncates, so 0.5 gives 127 and only a full 1 gives 255.
uint8_t UnitByte(float value)
{
    if (!std::isfinite(value))
        return 0;
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// The vector of length `length` along coordinate axis 0, 1 or 2.
m3dV Axis(int axis, float length)
{
    return m3dV{axis == 0 ? length : 0.0f, axis == 1 ? length : 0.0f, axis == 2 ? length : 0.0f};
}

// Any unit vector perpendicular to n.
m3dV Perpendicular(const m3dV& n)
{
    // The axis must not be nearly parallel to n, or almost nothing is left after the projection.
    // For n = (1, 0, 0) the z axis is taken and comes back unchanged.
    const m3dV axis = std::fabs(n.x) < 0.9f ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 0.0f, 1.0f};
    m3dV t = axis - n * m3dV::Dot(axis, n);
    return t.NormalizeOrUp();
}

// A direction through the matrix as a surface normal: two vectors across
// it turned and crossed.
m3dV PlaceNormal(const m3dMATR& placement, const m3dV& n)
{
    // Crossing two turned vectors that lie in the surface keeps the result perpendicular to it
    // even when the matrix stretches the axes unevenly; turning n itself would tilt it. Since a x
    // (n x a) is n, an identity placement changes nothing.
    m3dV a = Perpendicular(n);
    m3dV b = m3dV::Cross(n, a);
    placement.RotateVector(a);
    placement.RotateVector(b);
    m3dV out = m3dV::Cross(a, b);
    return out.NormalizeOrUp();
}

float AxisScale(const m3dMATR& m, int axis)
{
    const m3dV row{m.m[axis][0], m.m[axis][1], m.m[axis][2]};
    const float length = row.Length();
    // A mirrored frame gives its axes a negative scale.
    const m3dV x{m.m[0][0], m.m[0][1], m.m[0][2]}, y{m.m[1][0], m.m[1][1], m.m[1][2]},
        z{m.m[2][0], m.m[2][1], m.m[2][2]};
    const float sign = m3dV::Dot(m3dV::Cross(x, y), z) < 0.0f ? -1.0f : 1.0f;
    // A collapsed axis counts as 1 because the box planes are divided by this value.
    return length < 1e-6f ? 1.0f : length * sign;
}

// Fails only when the position cannot be used. A missing normal falls back to the face normal, a
// missing tangent to any perpendicular, and a missing coordinate set to (0, 0).
bool ReadCorner(const m3dOBJECT& object, int32_t face, int32_t corner, int32_t uvSet, int32_t tangentSet,
                const m3dV& faceNormal, float rotation, CORNER& out)
{
    const int32_t vertex = object.GetFaceVertexIndex(face, corner);
    if (vertex < 0 || !object.GetVertex(vertex, out.position) || !out.position.IsFinite())
        return false;
    m3dV2 uv{0.0f, 0.0f};
    if (uvSet >= 0)
        object.GetFaceTexCoord(face, corner, uvSet, uv);
    out.uv[0] = uv.u;
    out.uv[1] = uv.v;
    if (!object.GetNormal(vertex, out.normal) || !out.normal.IsFinite() || !out.normal.Normalize())
        out.normal = faceNormal;
    float tangent[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool hasTangent = tangentSet >= 0 && object.GetVec4(tangentSet, vertex, tangent);
    m3dV t{tangent[0], tangent[1], tangent[2]};
    if (!hasTangent || !t.IsFinite())
        t = Perpendicular(out.normal);
    // The part along the normal is removed before the rotation, so that the tangent turns within
    // the surface and stays perpendicular to the normal.
    t = t - out.normal * m3dV::Dot(t, out.normal);
    t.NormalizeOrUp();
    if (std::fabs(rotation) > 1e-6f)
        m3dRotateAroundAxis(m3dV{0.0f, 0.0f, 0.0f}, out.normal, rotation, t, t);
    out.tangent = t;
    out.handedness = std::isfinite(tangent[3]) && tangent[3] < 0.0f ? -1.0f : 1.0f;
    return true;
}

// The lightmap of the job's object at a piece-space point of a face.
bool DecalClipReadLightmap(const cdtRESULT& named, int32_t face, const m3dMATR& toWorld, const m3dV& p,
                           fxSURFACE_LIGHT& out)
{
    // Works on a copy, which keeps the object the hit names while face, flags and point are set
    // for this vertex.
    cdtRESULT at = named;
    at.face = face;
    at.flags = cdtHIT | cdtKIND_FACE;
    at.point = p;
    toWorld.TransformPoint(at.point);
    return fxReadHitLight(at, out);
}

}   // namespace

// Walks the edges once, keeping inside corners and adding a point where an edge crosses the plane.
// Points are changed only when something is cut, and a failure found while cutting also sets count
// to 0.
int fxClipDecalPolygon(m3dV* points, int32_t& count, const m3dV& point, const m3dV& normal)
{
    if (count < 3)
        return 1;
    float distance[fxDECAL_POLY_CAPACITY];
    bool anyOut = false;
    for (int32_t i = 0; i < count; ++i) {
        distance[i] = m3dV::Dot(normal, points[i] - point);
        // Written as a negated test so that a NaN distance counts as outside.
        anyOut |= !(distance[i] >= 0.0f);
    }
    if (!anyOut)
        return -1;
    m3dV out[fxDECAL_POLY_CAPACITY];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = i + 1 == count ? 0 : i + 1;
        const bool inI = distance[i] >= 0.0f, inJ = distance[j] >= 0.0f;
        if (inI) {
            if (n == fxDECAL_POLY_CAPACITY)
                return count = 0, 1;
            out[n++] = points[i];
        }
        if (inI != inJ) {
            // Distances 1 and -3 give t = 1 / 4, a quarter of the way from i to j. The two
            // distances lie on different sides, so for finite values the divisor is not zero.
            const float t = distance[i] / (distance[i] - distance[j]);
            // A cut at the corner that is kept is that corner (kept before
            // or next); a cut next to a corner just outside the plane is
            // the polygon's edge point there and stays.
            const bool atKeptCorner = inI ? !(t > kCutTolerance) : !(t < 1.0f - kCutTolerance);
            // With distances 0 and -2, t is 0 and corner i is already stored, so adding the cut
            // would put the same point in twice.
            if (!atKeptCorner) {
                if (n == fxDECAL_POLY_CAPACITY)
                    return count = 0, 1;
                out[n++] = points[i] + (points[j] - points[i]) * t;
            }
        }
    }
    if (n < 3) {
        count = 0;
        return 1;
    }
    // The result is built aside because the loop still reads the old points while it writes new
    // ones.
    std::copy(out, out + n, points);
    count = n;
    return 0;
}

// Scaling by the largest channel keeps the hue of colours brighter than 1, and alpha carries the
// scale. For (2, 1, 0.5), m is 2, alpha is 0.25^0.25 = 0.707 or 180, and the word is 0xB4FF7F3F.
// With no channel above 0.5, alpha is 255.
uint32_t fxEncodeDecalColour(float r, float g, float b)
{
    float m = std::max({r, g, b, 0.5f});
    // An infinite channel makes m infinite; the answer is then plain white.
    if (!std::isfinite(m))
        return 0xFFFFFFFFu;
    const uint32_t a = UnitByte(std::pow(0.5f / m, 0.25f));
    return a << 24 | uint32_t(UnitByte(r / m)) << 16 | uint32_t(UnitByte(g / m)) << 8 | UnitByte(b / m);
}

// Zero has no exact byte: it packs to 127 and unpacks to about -0.004, while -1 and 1 survive the
// round trip. A component that is not finite becomes 128, close to zero.
void fxPackDecalDirection(const m3dV& v, uint8_t w, uint8_t out[4])
{
    const float c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i)
        out[i] = std::isfinite(c[i]) ? uint8_t(std::clamp((c[i] + 1.0f) * 127.5f, 0.0f, 255.0f)) : 128;
    out[3] = w;
}

m3dV fxUnpackDecalDirection(const uint8_t in[4])
{
    return m3dV{in[0] / 127.5f - 1.0f, in[1] / 127.5f - 1.0f, in[2] / 127.5f - 1.0f};
}

// Appends to whatever the batch already holds and answers only what this job added. A missing
// pointer or an unusable size or centre leaves the batch as it was.
DecalBuildResult BuildDecalGeometry(const DecalClipJob& job)
{
    DecalBuildResult result;
    if (!job.piece || !job.faces || !job.batch || !job.piece->object || !job.piece->layers)
        return result;
    if (!(job.size > 0.0f) || !std::isfinite(job.size) || !job.centre.IsFinite())
        return result;
    const m3dOBJECT& object = *job.piece->object;
    const vidMTL_LAYERS& layers = *job.piece->layers;
    DecalBatch& batch = *job.batch;
    const size_t startVertices = batch.vertices.size();
    const size_t startIndices = batch.indices.size();

    // The box, in the piece's space.
    const float parallax = std::max(job.parallaxOffset[0], job.parallaxOffset[1]);
    const float atlasSide = std::max(job.sizeU, job.sizeV);
    // The box grows by the reach of the parallax shift. With parallax 0.1, atlas side 0.5 and size
    // 10 the margin is 0.2 x 0.1 / 0.5 x 2 x 10 = 0.8, so half is 10.8. The test avoids dividing
    // by an empty atlas rectangle.
    const float margin = atlasSide > 1e-6f ? 0.2f * parallax / atlasSide * 2.0f * job.size : 0.0f;
    const float half = job.size + std::max(margin, 0.0f);
    float scale[3] = {1.0f, 1.0f, 1.0f};
    if (job.scaled)
        for (int axis = 0; axis < 3; ++axis)
            scale[axis] = AxisScale(job.placement, axis);

    // Layers: base coordinates, the tangents of the chosen layer.
    int32_t uvSet = -1, tangentSet = -1;
    // The first base layer supplies the surface coordinates and the fallback tangents. If no set
    // is found, the indices stay -1 and ReadCorner uses its substitutes.
    for (int32_t i = 0; i < layers.Count(); ++i)
        if (layers[i].kind == vidMTL_BASE) {
            uvSet = layers[i].setA0;
            tangentSet = layers[i].setC0;
            break;
        }
    // Replaces only the tangent set, and only with a layer that has one, so the base layer's
    // choice survives otherwise.
    for (int32_t i = 0; i < layers.Count(); ++i)
        if (layers[i].kind == job.layerKind && layers[i].setC0 >= 0) {
            tangentSet = layers[i].setC0;
            break;
        }

    // What every vertex of the job shares.
    const bool takesLight = job.type && job.type->isApplyColorFromLM;
    const bool fromLight = takesLight && job.light.present;
    bool fromLightmap = false;
    for (int32_t i = 0; i < layers.Count() && takesLight && job.lightmapHit.IsHit(); ++i)
        fromLightmap = fromLightmap || layers[i].kind == vidMTL_BASE_LAYER;
    // Lightmap reads are in the world; the vertices are in the batch's
    // space: the piece's world matrix, and back into the batch's space for
    // the direction when it is not the world.
    m3dMATR toWorld;
    toWorld.SetIdentity();
    if (object.worldMatrix)
        toWorld = *object.worldMatrix;
    m3dMATR worldToLocal;
    worldToLocal.SetIdentity();
    // A scaled job needs no way back, as its batch space is the world. A matrix that cannot be
    // inverted leaves the identity here.
    if (fromLightmap && !job.scaled && object.worldMatrix) {
        m3dMATR inverse;
        if (toWorld.Invert(inverse))
            worldToLocal = inverse;
    }
    uint8_t row = 255, blend = 0;
    if (job.type && job.type->animationCurve) {
        const float v = job.type->animationCurve->Evaluate(0.0f);
        if (std::isfinite(v)) {
            // The curve value splits into a row and a fraction toward the next: 3.25 gives row 3
            // and blend 64. The clamp matters for fractions close to 1, where 256.2 would not fit
            // a byte.
            const float whole = std::floor(v);
            row = uint8_t(std::clamp(whole + 0.5f, 0.0f, 255.0f));
            blend = uint8_t(std::clamp((v - whole) * 256.0f + 0.5f, 0.0f, 255.0f));
        }
    }
    const int16_t parallaxU = PackSigned(job.parallaxOffset[0] * kParallaxScale);
    const int16_t parallaxV = PackSigned(job.parallaxOffset[1] * kParallaxScale);
    const bool twoSided = (object.flags & fxDECAL_TWO_SIDED) != 0;
    // Without a type the offset is -1, which turns the clone off.
    const float cloneOffset = job.type ? job.type->cloneOffset : -1.0f;
    m3dV cloneShift{0.0f, 0.0f, 0.0f};
    if (cloneOffset > 0.0f) {
        m3dV direction = job.surfaceDirection;
        if (job.scaled) {
            // The surface direction taken into the piece's space.
            m3dMATR inverse;
            if (job.placement.Invert(inverse))
                direction = PlaceNormal(inverse, direction);
        }
        // With a direction that is not finite the shift stays zero; the copies are still made and
        // then coincide with their originals.
        if (direction.IsFinite())
            cloneShift = direction * cloneOffset;
        // The copies are placed with the vertices: the shift goes through
        // the placement's rotation.
        job.placement.RotateVector(cloneShift);
    }

    const std::vector<int32_t>& faces = *job.faces;
    const int32_t first = std::max(job.piece->firstFace, 0);
    // The sum is made in 64 bits so that a large face count cannot overflow, then cut to the list:
    // first 10 and count 20 in a list of 25 end at 25.
    const int32_t end = int32_t(std::min<int64_t>(int64_t(first) + job.piece->faceCount, int64_t(faces.size())));
    for (int32_t f = first; f < end; ++f) {
        const int32_t face = faces[size_t(f)];
        m3dV faceCorners[3], faceNormal;
        if (!object.GetFaceVerts(face, faceCorners, faceNormal, false))
            continue;
        CORNER corners[3];
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k)
            ok = ReadCorner(object, face, k, uvSet, tangentSet, faceNormal, job.rotation, corners[k]);
        if (!ok)
            continue;
        const m3dV e1 = corners[1].position - corners[0].position;
        const m3dV e2 = corners[2].position - corners[0].position;
        // The cross product's length is twice the area. Flat triangles must go because e1 and e2
        // have to span a plane for Decompose below; the negated test drops NaN as well.
        if (!(m3dV::Cross(e1, e2).LengthSq() > 1e-12f))
            continue;

        m3dV polygon[fxDECAL_POLY_CAPACITY];
        int32_t n = 3;
        for (int k = 0; k < 3; ++k)
            polygon[k] = corners[k].position;
        bool gone = false;
        for (int plane = 0; plane < 6 && !gone; ++plane) {
            // A plane adds at most one vertex to a convex polygon, so a triangle can reach 8 after
            // five planes at the earliest. Such a polygon skips the planes that remain and may
            // reach past the box there.
            if (n >= kStopClipping)
                break;
            const int axis = plane / 2;
            const float sign = plane % 2 == 0 ? 1.0f : -1.0f;
            // Dividing by the scale puts the plane at the right world distance: with half 10.8 and
            // scale 2 it lies 5.4 from the centre in piece space. Plane 3, for example, is axis 1
            // with sign -1, the -y side.
            const m3dV along = Axis(axis, sign / scale[axis] * half);
            const m3dV inward = Axis(axis, -sign);
            gone = fxClipDecalPolygon(polygon, n, job.centre + along, inward) == 1;
        }
        if (gone || n < 3)
            continue;
        // Room for all copies is checked before anything is stored, so a face goes in whole or not
        // at all and the 16-bit indices cannot wrap. Five vertices, two-sided and cloned, need 20.
        // Later, smaller faces may still fit, so the loop goes on.
        const int32_t copies = (twoSided ? 2 : 1) * (cloneOffset > 0.0f ? 2 : 1);
        if (batch.vertices.size() + size_t(n) * size_t(copies) > kMaxBatchVertices)
            continue;

        // The front polygon.
        const uint16_t base = uint16_t(batch.vertices.size());
        for (int32_t i = 0; i < n; ++i) {
            const m3dV& p = polygon[i];
            float a = 0.0f, b = 0.0f;
            // Finds a and b so that p is corner 0 plus a x e1 plus b x e2. Cut points are not
            // corners, so their attributes have to be interpolated with these weights.
            m3dV::Decompose(e1, e2, p - corners[0].position, a, b);
            DecalVertex vertex{};
            m3dV placed = p;
            job.placement.TransformPoint(placed);
            vertex.position[0] = placed.x;
            vertex.position[1] = placed.y;
            vertex.position[2] = placed.z;
            vertex.surfaceUV[0] = corners[0].uv[0] + (corners[1].uv[0] - corners[0].uv[0]) * a +
                                  (corners[2].uv[0] - corners[0].uv[0]) * b;
            vertex.surfaceUV[1] = corners[0].uv[1] + (corners[1].uv[1] - corners[0].uv[1]) * a +
                                  (corners[2].uv[1] - corners[0].uv[1]) * b;
            m3dV normal = corners[0].normal + (corners[1].normal - corners[0].normal) * a +
                          (corners[2].normal - corners[0].normal) * b;
            normal.NormalizeOrUp();
            m3dV tangent = corners[0].tangent + (corners[1].tangent - corners[0].tangent) * a +
                           (corners[2].tangent - corners[0].tangent) * b;
            tangent.NormalizeOrUp();
            // One corner's sign serves the whole face, since blending +1 and -1 would give lengths
            // between them.
            const float w = corners[2].handedness;
            const m3dV placedNormal = PlaceNormal(job.placement, normal);
            const m3dV placedTangent = PlaceNormal(job.placement, tangent);
            fxPackDecalDirection(placedNormal, 128, vertex.normal);
            fxPackDecalDirection(placedTangent, w < 0.0f ? 0 : 255, vertex.tangent);

            // Atlas coordinates from the piece-space frame.
            const m3dV bitangent = m3dV::Cross(normal, tangent) * w;
            m3dV d = p - job.centre;
            // The offset is scaled to world lengths because job.size is one.
            d.x *= scale[0];
            d.y *= scale[1];
            d.z *= scale[2];
            // The box maps onto the atlas rectangle: with posU 0.5 and sizeU 0.25, offsets of
            // -size, 0 and +size along the tangent give u = 0.5, 0.625 and 0.75.
            const float u = job.sizeU * (m3dV::Dot(d, tangent) / job.size + 1.0f) * 0.5f + job.posU;
            const float v = job.sizeV * (m3dV::Dot(d, bitangent) / job.size + 1.0f) * 0.5f + job.posV;
            // Halving lets coordinates from -2 to 2 fit the signed 16-bit range; u = 0.625 is
            // stored as 10239.
            vertex.atlasUV[0] = PackSigned(u * 0.5f);
            vertex.atlasUV[1] = PackSigned(v * 0.5f);

            // Colour and the light in the placed tangent frame.
            uint32_t colour = 0xFFFFFFFFu;
            m3dV light = placedNormal;
            float intensity = 0.0f;
            fxSURFACE_LIGHT read;
            // The read is made for each vertex. Where it fails, that vertex takes the job's
            // sample, or stays white with zero intensity, so one decal can mix sources.
            if (fromLightmap && DecalClipReadLightmap(job.lightmapHit, face, toWorld, p, read)) {
                colour = fxEncodeDecalColour(read.colour[0], read.colour[1], read.colour[2]);
                light = read.direction;
                // A scaled job's placement is the world matrix itself.
                if (!job.scaled) {
                    worldToLocal.RotateVector(light);
                    job.placement.RotateVector(light);
                    light.NormalizeOrUp();
                }
                intensity = read.intensity;
            } else if (fromLight) {
                colour = job.light.colour;
                // Used without any transform, so the caller must give it in the batch's space
                // already.
                light = job.light.direction;
                intensity = job.light.intensity;
            }
            const m3dV placedBitangent = m3dV::Cross(placedNormal, placedTangent) * w;
            vertex.colour = colour;
            // Packs intensity, then the light's share along tangent, bitangent and normal, each
            // moved from -1..1 to 0..1. Intensity 0 with shares 0, 0 and 1 gives 0x007F7FFF.
            vertex.light = uint32_t(UnitByte(intensity)) << 24 |
                           uint32_t(UnitByte((m3dV::Dot(light, placedTangent) + 1.0f) * 0.5f)) << 16 |
                           uint32_t(UnitByte((m3dV::Dot(light, placedBitangent) + 1.0f) * 0.5f)) << 8 |
                           UnitByte((m3dV::Dot(light, placedNormal) + 1.0f) * 0.5f);
            vertex.parallax[0] = parallaxU;
            vertex.parallax[1] = parallaxV;
            vertex.detail = job.detail;
            vertex.zero = 0;
            vertex.row = row;
            vertex.blend = blend;
            batch.vertices.push_back(vertex);
        }
        // A fan around the first vertex, which works because the clipped polygon is convex: five
        // vertices give (0,1,2), (0,2,3) and (0,3,4).
        for (int32_t k = 2; k < n; ++k) {
            batch.indices.push_back(base);
            batch.indices.push_back(uint16_t(base + k - 1));
            batch.indices.push_back(uint16_t(base + k));
        }

        // The back side: the normals negated, the fan reversed.
        if (twoSided) {
            const uint16_t back = uint16_t(batch.vertices.size());
            for (int32_t i = 0; i < n; ++i) {
                // Copied out by value, as the normal is changed and push_back may move the
                // storage.
                DecalVertex copy = batch.vertices[size_t(base) + size_t(i)];
                // Works on the packed bytes, so 255 becomes 0 and 0 becomes 255.
                const m3dV flipped = fxUnpackDecalDirection(copy.normal) * -1.0f;
                fxPackDecalDirection(flipped, copy.normal[3], copy.normal);
                batch.vertices.push_back(copy);
            }
            for (int32_t k = 2; k < n; ++k) {
                batch.indices.push_back(back);
                batch.indices.push_back(uint16_t(back + k));
                batch.indices.push_back(uint16_t(back + k - 1));
            }
        }

        // The clone: what this face made, moved along the surface direction.
        if (cloneOffset > 0.0f) {
            // Relies on the back vertices directly following the front ones. With n = 4 and base
            // 100, the front is 100 to 103, the back 104 to 107 and the clone 108 to 115.
            const int32_t made = twoSided ? 2 * n : n;
            const uint16_t clone = uint16_t(batch.vertices.size());
            for (int32_t i = 0; i < made; ++i) {
                DecalVertex copy = batch.vertices[size_t(base) + size_t(i)];
                copy.position[0] += cloneShift.x;
                copy.position[1] += cloneShift.y;
                copy.position[2] += cloneShift.z;
                batch.vertices.push_back(copy);
            }
            for (int32_t k = 2; k < n; ++k) {
                batch.indices.push_back(clone);
                batch.indices.push_back(uint16_t(clone + k - 1));
                batch.indices.push_back(uint16_t(clone + k));
            }
            if (twoSided) {
                // The clone keeps that layout, so its back half starts n vertices in, at 112 in
                // the same example.
                const uint16_t back = uint16_t(clone + n);
                for (int32_t k = 2; k < n; ++k) {
                    batch.indices.push_back(back);
                    batch.indices.push_back(uint16_t(back + k));
                    batch.indices.push_back(uint16_t(back + k - 1));
                }
            }
        }
    }
    result.vertices = int32_t(batch.vertices.size() - startVertices);
    result.indices = int32_t(batch.indices.size() - startIndices);
    return result;
}
