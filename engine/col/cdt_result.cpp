/*
 * Stores what a collision query hit and turns it back into objects, triangles, normals and surface
 * samples. The kind bits in flags decide what index and face mean, and a null instance makes index
 * a place in the scene's static object list. The record holds indices, not object pointers, so
 * GetObject and the face getters check them through IsValid and look the object up afresh on each
 * call.
 */
#include "engine/col/cdt_result.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_layer.h"

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_scene.h"

namespace {

// Faces of an oriented box as the box-face kind numbers them.
constexpr int32_t kBoxFaces = 8;
// The instance switch that allows surface samples (instFlags).
constexpr uint32_t kInstSurfaceSample = 0x40;
// The layer source that takes the samples from vertex colours.
constexpr uint32_t kSourceVertex = 1;
constexpr float kByteScale = 1.0f / 255.0f;

// One sample: red, green, blue, alpha, each 0..1.
struct SAMPLE {
    float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The bytes run alpha, red, green, blue from the top: 0x80FF0000 gives red 1, green 0, blue 0 and
// alpha 128/255, about 0.5.
SAMPLE FromArgb(uint32_t argb)
{
    SAMPLE s;
    s.c[0] = float((argb >> 16) & 0xFF) * kByteScale;
    s.c[1] = float((argb >> 8) & 0xFF) * kByteScale;
    s.c[2] = float(argb & 0xFF) * kByteScale;
    s.c[3] = float(argb >> 24) * kByteScale;
    return s;
}

// The weights (u, v) of corners 1 and 2 for the point in the triangle.
void Barycentric(const m3dV corner[3], const m3dV& point, float& u, float& v)
{
    const m3dV e1 = corner[1] - corner[0];
    const m3dV e2 = corner[2] - corner[0];
    const m3dV p = point - corner[0];
    const float d11 = m3dV::Dot(e1, e1), d12 = m3dV::Dot(e1, e2), d22 = m3dV::Dot(e2, e2);
    const float p1 = m3dV::Dot(p, e1), p2 = m3dV::Dot(p, e2);
    // For corners (0,0,0), (2,0,0), (0,2,0) and the point (1,0.5,0), det is 16, u is 8/16 = 0.5
    // and v is 4/16 = 0.25, which leaves 0.25 for corner 0. Nothing clamps the weights, so a point
    // outside the triangle gives one below 0 or above 1.
    const float det = d11 * d22 - d12 * d12;
    u = v = 0.0f;
    // A triangle without area keeps both weights at 0, which stands for corner 0. Written as a
    // negated comparison, the test also catches NaN.
    if (!(std::fabs(det) > 1e-12f))
        return;
    u = (d22 * p1 - d12 * p2) / det;
    v = (d11 * p2 - d12 * p1) / det;
}

float Mix(float a, float b, float c, float u, float v) { return a * (1.0f - u - v) + b * u + c * v; }

// The byte colour of set `set` at (u, v) over the face's corners.
SAMPLE VertexColour(const m3dOBJECT& object, const int32_t vertex[3], int32_t set, float u, float v)
{
    // Colours are split into channels before mixing; blending the packed words would carry from
    // one channel into the next.
    SAMPLE corner[3];
    for (int k = 0; k < 3; ++k)
        corner[k] = FromArgb(object.GetIntSetValue(set, vertex[k]));
    SAMPLE out;
    for (int ch = 0; ch < 4; ++ch)
        out.c[ch] = Mix(corner[0].c[ch], corner[1].c[ch], corner[2].c[ch], u, v);
    return out;
}

m3dOBJECT* StaticObject(int32_t index)
{
    const objSCENE* scene = objGetScene();
    if (!scene || index < 0 || index >= scene->staticObjects.Count())
        return nullptr;
    return scene->staticObjects[index];
}

// Either pointer may be null. The default triangle lies flat at height 0, and its corner order
// agrees with the default normal, straight up.
void SetDefaults(cdtTRIANGLE* triangle, m3dV* normal)
{
    if (normal)
        *normal = {0.0f, 1.0f, 0.0f};
    if (triangle) {
        triangle->count = 3;
        triangle->corners[0] = {-1.0f, 0.0f, 0.0f};
        triangle->corners[1] = {0.0f, 0.0f, 1.0f};
        triangle->corners[2] = {1.0f, 0.0f, 0.0f};
    }
}

}   // namespace

// Wipes raw bytes, so the class must stay plain data: a virtual function or an owning member would
// be destroyed by it.
void cdtRESULT::Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void cdtRESULT::Set(objINSTANCE* hitInstance, int32_t hitIndex, float distance, const m3dV& hitPoint, int32_t hitFace,
                    uint32_t hitFlags)
{
    marks = 0;
    instance = hitInstance;
    index = hitIndex;
    face = hitFace;
    point = hitPoint;
    dist = distance;
    flags = hitFlags;
}

void cdtRESULT::SetPoint(const m3dV& hitPoint)
{
    // Comes first, since clearing afterwards would wipe the point.
    Clear();
    point = hitPoint;
    flags |= cdtHIT | cdtKIND_OBJECT;
}

void cdtRESULT::SetDistance(float distance)
{
    marks |= cdtMARK_DISTANCE;
    dist = distance;
}

void cdtRESULT::SetPointOnly(const m3dV& hitPoint)
{
    marks |= cdtMARK_POINT;
    point = hitPoint;
}

// One index field serves several kinds, so it is given out as a bone only under that kind's bit.
int32_t cdtRESULT::GetBoneIndex() const { return IsHit() && (flags & cdtKIND_PRIM_LOCAL) ? index : -1; }

int32_t cdtRESULT::GetPrimitiveIndex() const { return IsHit() && (flags & cdtKIND_PRIMITIVE) ? index : -1; }

bool cdtRESULT::IsValid() const
{
    if (!IsHit())
        return false;
    // A static hit is judged by index and face alone; its other kind bits play no part.
    if (!instance) {
        const m3dOBJECT* object = StaticObject(index);
        return object && face >= 0 && face < object->faceCount;
    }
    const int32_t objects = instance->GetObjectCount();
    if ((flags & cdtKIND_OBJECT) && (index < 0 || index >= objects))
        return false;
    if ((flags & (cdtKIND_PRIM_LOCAL | cdtKIND_PRIMITIVE)) && (index < 0 || index >= cdtMAX_PRIMITIVES))
        return false;
    // A face inside a primitive: its list says whether the face is there.
    if (flags & cdtKIND_PRIM_FACE)
        return objPRIM_LIST::IsHitFaceValid(*this);
    // Kinds without a face are done here; their face value goes unchecked, so whoever uses it must
    // test it.
    if (!(flags & (cdtKIND_FACE | cdtKIND_BOX_FACE)))
        return true;
    const m3dOBJECT* object = instance->GetObject(index);
    if (!object)
        return false;
    if ((flags & cdtKIND_FACE) && (face < 0 || face >= object->faceCount))
        return false;
    if ((flags & cdtKIND_BOX_FACE) && (face < 0 || face >= kBoxFaces))
        return false;
    return true;
}

m3dOBJECT* cdtRESULT::GetObject() const
{
    if (!IsValid())
        return nullptr;
    if (!instance)
        return StaticObject(index);
    // For primitive hits index counts primitives, so using it on the instance's objects would
    // fetch an unrelated one.
    if ((flags & (cdtKIND_PRIM_LOCAL | cdtKIND_PRIMITIVE)) ||
        !(flags & (cdtKIND_OBJECT | cdtKIND_FACE | cdtKIND_BOX_FACE)))
        return nullptr;
    return instance->GetObject(index);
}

bool cdtRESULT::GetFaceGeometry(cdtTRIANGLE* triangle, m3dV* normal) const
{
    SetDefaults(triangle, normal);
    if (!IsValid())
        return false;
    m3dOBJECT* object = nullptr;
    if (instance) {
        if (flags & cdtKIND_PRIM_FACE) {
            // Gathered in locals so that a failing second call leaves the caller with the
            // defaults, not half a result.
            cdtTRIANGLE corners;
            m3dV faceNormal;
            if (!objPRIM_LIST::GetHitTriangle(*this, corners) || !objPRIM_LIST::GetHitNormal(*this, faceNormal))
                return false;
            if (triangle)
                *triangle = corners;
            if (normal)
                *normal = faceNormal;
            return true;
        }
        if (!(flags & cdtKIND_FACE)) {
            // Box faces only.
            if ((flags & 0xB000u) || !(flags & cdtKIND_BOX_FACE))
                return false;
            m3dOBJECT* holder = instance->GetObject(index);
            if (!holder)
                return false;
            m3dOBOX box;
            holder->GetOBox(box);
            m3dPOLY poly;
            m3dV faceNormal;
            box.GetFace(face, &poly, &faceNormal);
            // Only three of the polygon's points fit; they give the face's plane, not its whole
            // area. The count of 3 comes from SetDefaults.
            if (triangle)
                for (int k = 0; k < 3; ++k)
                    triangle->corners[k] = poly.points[k];
            if (normal)
                *normal = faceNormal;
            return true;
        }
        object = instance->GetObject(index);
    } else {
        object = StaticObject(index);
    }
    m3dV corners[3];
    m3dV faceNormal;
    if (!object || !object->GetFaceVerts(face, corners, faceNormal, true))
        return false;
    if (triangle)
        for (int k = 0; k < 3; ++k)
            triangle->corners[k] = corners[k];
    if (normal)
        *normal = faceNormal;
    return true;
}

m3dOBJECT* cdtRESULT::FaceObject() const
{
    // A face inside a primitive lies on its template shape's source object.
    if (flags & cdtKIND_PRIM_FACE)
        return IsValid() ? objPRIM_LIST::ResolveHitObject(*this) : nullptr;
    return GetObject();
}

bool cdtRESULT::GetLocalNormal(m3dV& normal) const
{
    normal = {0.0f, -1.0f, 0.0f};
    const m3dOBJECT* object = FaceObject();
    // A box-face hit has an object too, but its face numbers a side of the box, not a mesh face,
    // so the kind is tested as well.
    if (!object || !(flags & (cdtKIND_FACE | cdtKIND_PRIM_FACE)))
        return false;
    return object->GetFaceNormalLocal(face, normal);
}

bool cdtRESULT::GetLocalTriangle(cdtTRIANGLE& triangle) const
{
    const m3dOBJECT* object = FaceObject();
    if (!object || !(flags & (cdtKIND_FACE | cdtKIND_PRIM_FACE)))
        return false;
    m3dV normal;
    triangle.count = 3;
    return object->GetFaceVerts(face, triangle.corners, normal, false);
}

bool cdtRESULT::GetSurfaceSample(float tint[4], m3dV* worldNormal, float* colour, float* alpha, float* parameter) const
{
    for (int ch = 0; ch < 4; ++ch) {
        tint[ch] = 1.0f;
        if (colour)
            colour[ch] = 1.0f;
    }
    if (worldNormal)
        *worldNormal = {0.0f, 1.0f, 0.0f};
    if (alpha)
        *alpha = 0.0f;
    if (parameter)
        *parameter = 1.0f;
    // The surface sample switch is asked only of instances; static objects are sampled without it.
    if (!IsHit() || (instance && !(instance->GetFlags() & kInstSurfaceSample)) || index == -1 || face == -1)
        return false;
    const m3dOBJECT* object = GetObject();
    // GetObject lets an object hit through without looking at its face, so the range is tested
    // here.
    if (!object || face < 0 || face >= object->faceCount)
        return false;
    const m3dGEOM_PARTS* parts = object->GetParts();
    const int32_t part = object->PartOfFace(face);
    if (!parts || part < 0 || part >= parts->count || !parts->items[part])
        return false;
    const vidMTL_LAYERS& layers = parts->items[part]->layers;
    const vidMTL_LAYER* layer = nullptr;
    for (int32_t i = 0; i < layers.Count() && !layer; ++i)
        if (layers[i].kind == vidMTL_BASE_LAYER)
            layer = &layers[i];
    if (!layer)
        return false;

    // Every check that can fail comes before the corners are transformed.
    int32_t vertex[3];
    for (int k = 0; k < 3; ++k) {
        vertex[k] = object->GetFaceVertexIndex(face, k);
        if (vertex[k] < 0)
            return false;
    }
    const bool fromVertices = layer->GetSource() == kSourceVertex;
    m3dV2 uv[3];
    txmTEXTURE* texture = nullptr;
    if (!fromVertices) {
        for (int k = 0; k < 3; ++k)
            if (!object->GetFaceTexCoord(face, k, layer->setA0, uv[k]))
                return false;
        texture = layer->texture[0];
        if (!texture)
            return false;
    }
    m3dV corner[3];
    for (int k = 0; k < 3; ++k)
        if (!object->GetFaceCornerWorld(face, k, corner[k]))
            return false;
    float u = 0.0f, v = 0.0f;
    Barycentric(corner, point, u, v);

    SAMPLE first, second;
    if (fromVertices) {
        first = VertexColour(*object, vertex, layer->setB0, u, v);
        second = VertexColour(*object, vertex, layer->setB1, u, v);
    } else {
        const float s = Mix(uv[0].u, uv[1].u, uv[2].u, u, v);
        const float t = Mix(uv[0].v, uv[1].v, uv[2].v, u, v);
        // The texture holds two images stacked along t, each squeezed to half height: t = 0.4
        // reads 0.2 for the first and 0.7 for the second. Only a t from 0 to 1 keeps both reads in
        // their own halves.
        first = FromArgb(texture->SampleBilinear(s, t * 0.5f));
        second = FromArgb(texture->SampleBilinear(s, (t + 1.0f) * 0.5f));
    }
    if (alpha)
        *alpha = second.c[3];
    if (parameter)
        *parameter = layer->GetMaxIntensity();

    // A zero alpha would give an infinite colour: at least one step.
    const float a = std::max(first.c[3], kByteScale);
    // The first sample's alpha acts as a shared divisor, raised to the fourth power: 1 gives a
    // scale of 0.5, 0.5 gives 8, and the floor of 1/255 about 2.1e9, still finite in a float.
    const float scale = 0.5f / (a * a * a * a);
    float rgb[3];
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = first.c[ch] * scale;
    if (colour) {
        for (int ch = 0; ch < 3; ++ch)
            colour[ch] = rgb[ch];
        colour[3] = 1.0f;
    }
    // Maps the stored 0..1 to -1..1, so 0.5 means no tilt. Mixing and byte rounding change the
    // vector's length, hence the normalising before its z is used.
    m3dV n = {(second.c[0] - 0.5f) * 2.0f, (second.c[1] - 0.5f) * 2.0f, (second.c[2] - 0.5f) * 2.0f};
    n.Normalize();
    // Scales the colour by the share of the sampled normal along the surface's own: a normal of
    // (0.6, 0, 0.8) keeps 80 percent.
    for (int ch = 0; ch < 3; ++ch)
        tint[ch] = rgb[ch] * n.z;
    tint[3] = 1.0f;

    if (worldNormal) {
        float tangent[3][4];
        m3dV normal[3];
        for (int k = 0; k < 3; ++k)
            if (!object->GetVec4World(layer->setC0, vertex[k], tangent[k]) ||
                !object->GetNormalWorld(vertex[k], normal[k]))
                return false;
        m3dV T = {Mix(tangent[0][0], tangent[1][0], tangent[2][0], u, v),
                  Mix(tangent[0][1], tangent[1][1], tangent[2][1], u, v),
                  Mix(tangent[0][2], tangent[1][2], tangent[2][2], u, v)};
        // Scales the second tangent axis; its sign decides which way that axis points.
        const float w = Mix(tangent[0][3], tangent[1][3], tangent[2][3], u, v);
        m3dV N = {Mix(normal[0].x, normal[1].x, normal[2].x, u, v), Mix(normal[0].y, normal[1].y, normal[2].y, u, v),
                  Mix(normal[0].z, normal[1].z, normal[2].z, u, v)};
        T.Normalize();
        N.Normalize();
        // Turns the sampled normal from the surface's axes to the world's; (0, 0, 1) gives N
        // itself. T is not made square to N, so the sum is normalised again.
        m3dV out = T * n.x + m3dV::Cross(N, T) * (w * n.y) + N * n.z;
        out.Normalize();
        *worldNormal = out;
    }
    return true;
}
