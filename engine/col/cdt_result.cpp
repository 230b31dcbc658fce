#include "engine/col/cdt_result.h"

#include <cstring>

#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_poly.h"

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

// Faces of an oriented box as the box-face kind numbers them.
constexpr int32_t kBoxFaces = 8;

m3dOBJECT* StaticObject(int32_t index)
{
    const objSCENE* scene = objGetScene();
    if (!scene || index < 0 || index >= scene->staticObjects.Count())
        return nullptr;
    return scene->staticObjects[index];
}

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

int32_t cdtRESULT::GetBoneIndex() const { return IsHit() && (flags & cdtKIND_PRIM_LOCAL) ? index : -1; }

int32_t cdtRESULT::GetPrimitiveIndex() const { return IsHit() && (flags & cdtKIND_PRIMITIVE) ? index : -1; }

bool cdtRESULT::IsValid() const
{
    if (!IsHit())
        return false;
    if (!instance) {
        const m3dOBJECT* object = StaticObject(index);
        return object && face >= 0 && face < object->faceCount;
    }
    const int32_t objects = instance->GetObjectCount();
    if ((flags & cdtKIND_OBJECT) && (index < 0 || index >= objects))
        return false;
    if ((flags & (cdtKIND_PRIM_LOCAL | cdtKIND_PRIMITIVE)) && (index < 0 || index >= cdtMAX_PRIMITIVES))
        return false;
    // Only an instance's collision primitive list can vouch for a face
    // inside one of its primitives.
    if (flags & cdtKIND_PRIM_FACE)
        return false;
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
        if (!(flags & cdtKIND_FACE)) {
            // Box faces only; a face inside a collision primitive needs the
            // instance's primitive list.
            if ((flags & (cdtKIND_PRIM_FACE | 0xB000u)) || !(flags & cdtKIND_BOX_FACE))
                return false;
            m3dOBJECT* holder = instance->GetObject(index);
            if (!holder)
                return false;
            m3dOBOX box;
            holder->GetOBox(box);
            m3dPOLY poly;
            m3dV faceNormal;
            box.GetFace(face, &poly, &faceNormal);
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

bool cdtRESULT::GetLocalNormal(m3dV& normal) const
{
    normal = {0.0f, -1.0f, 0.0f};
    const m3dOBJECT* object = GetObject();
    if (!object || !(flags & (cdtKIND_FACE | cdtKIND_PRIM_FACE)))
        return false;
    return object->GetFaceNormalLocal(face, normal);
}

bool cdtRESULT::GetLocalTriangle(cdtTRIANGLE& triangle) const
{
    const m3dOBJECT* object = GetObject();
    if (!object || !(flags & (cdtKIND_FACE | cdtKIND_PRIM_FACE)))
        return false;
    m3dV normal;
    triangle.count = 3;
    return object->GetFaceVerts(face, triangle.corners, normal, false);
}
