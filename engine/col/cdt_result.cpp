#include "engine/col/cdt_result.h"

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

}   // namespace

void cdtRESULT::Clear() { *this = cdtRESULT(); }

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
