/*
 * Hit tests one character part by carrying the query into the frame of the bone node that places
 * it, instead of moving the mesh. Init picks the collision shape once. Each query then goes
 * through Place, which brings the instance up to date and yields the shape, node, geometry and
 * inverse matrix. The shape's body tests in the node's frame, and ToWorld brings the hit back. The
 * caller's result is written only on a hit.
 */
#include "engine/col/cdt_bone_mesh.h"

#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"

namespace {

// What the queries refresh before they read node matrices.
constexpr uint32_t kQueryDirty = objDIRTY_MATRIX | objDIRTY_TREE;
constexpr float kMinDirection = 1e-6f;

bool CoversObject(const cdtTPL_SHAPE* shape, int16_t index)
{
    // A missing shape or description covers nothing, so a shape Init has found can be used without
    // another null test.
    if (!shape || !shape->desc)
        return false;
    for (int16_t covered : shape->desc->nodeIndices)
        if (covered == index)
            return true;
    return false;
}

m3dV Translation(const m3dMATR& matrix) { return {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]}; }

}   // namespace

bool cdtSPECIAL_MESH::Init(const objTEMPLATE& tpl, const m3dOBJECT& meshObject, int32_t boneNodeIndex,
                           int32_t ragdollBoneIndex, bool exactBone, dsSTRID name, const char* material)
{
    // The search ends before any field is written, which is what leaves the record alone on
    // failure. With shapes covering {4, 5}, {7} and {7, 9}, an object of index 7 gives found = 1.
    int32_t found = -1;
    for (int32_t i = 0; i < tpl.shapes.Count() && found < 0; ++i)
        if (CoversObject(tpl.shapes[i], meshObject.nodeIndex))
            found = i;
    if (found < 0)
        return false;
    meshName = name;
    ragdollBone = ragdollBoneIndex;
    boneNode = int16_t(boneNodeIndex);
    // Without a ragdoll bone the flag is dropped, whatever the caller passed.
    isExactBone = exactBone && ragdollBoneIndex != -1;
    meshIndex = found;
    meshMaterial = dsSTRID(material);
    const cdtTPL_SHAPE* shape = tpl.shapes[found];
    // Emptied first, so that a shape without a source object does not keep the box of an earlier
    // Init.
    meshBounds.Reset();
    if (shape->source)
        shape->source->GetLocalBox(meshBounds);
    return true;
}

m3dOBJECT* cdtSPECIAL_MESH::GetNode(const objINSTANCE& instance) const
{
    // A negative boneNode is answered here and never reaches GetObject.
    return boneNode < 0 ? nullptr : instance.GetObject(boneNode);
}

m3dV cdtSPECIAL_MESH::GetNodePos(const objINSTANCE& instance) const
{
    m3dOBJECT* node = GetNode(instance);
    return node ? Translation(node->AllocWorldMatrix()) : m3dV{0, 0, 0};
}

m3dV cdtSPECIAL_MESH::GetParentToNodeDir(const objINSTANCE& instance) const
{
    m3dOBJECT* node = GetNode(instance);
    if (!node || !node->parent)
        return {0, 1, 0};
    // Both positions are in world space, so the direction is too. A parent at the origin and a
    // node at (3, 0, 4) give length 5 and (0.6, 0, 0.8).
    const m3dV d = Translation(node->AllocWorldMatrix()) - Translation(node->parent->AllocWorldMatrix());
    const float length = d.Length();
    // Written as a negated >= so that a NaN length also takes the fallback instead of being
    // divided by.
    if (!(length >= kMinDirection))
        return {0, 1, 0};
    return d * (1.0f / length);
}

// The out parameters mean something only when a shape is returned: node may already be set when a
// later test fails.
const cdtTPL_SHAPE* cdtSPECIAL_MESH::Placed(objINSTANCE& instance, m3dOBJECT*& node, m3dOBJECT*& geometry) const
{
    const objTEMPLATE* tpl = instance.GetTemplateRef();
    // The record keeps a position and no pointer, so it is checked against the template of the
    // instance being asked.
    if (!tpl || meshIndex < 0 || meshIndex >= tpl->shapes.Count())
        return nullptr;
    const cdtTPL_SHAPE* shape = tpl->shapes[meshIndex];
    // Must come before the node is used: callers go on to read its world matrix, which would
    // otherwise be that of an older pose.
    instance.Update(kQueryDirty);
    node = GetNode(instance);
    if (!shape || !node || (node->hideFlags & m3dHIDE_COLLISION_OFF))
        return nullptr;
    // The tester is bound to the template's own object: the instance's
    // copy of a special mesh may have been deleted.
    geometry = shape->ResolveObject(nullptr, nullptr);
    return geometry ? shape : nullptr;
}

bool cdtSPECIAL_MESH::Place(objINSTANCE& instance, PLACEMENT& placement) const
{
    placement.shape = Placed(instance, placement.node, placement.geometry);
    // The order matters: node is certain to be set only once shape is non-null, and the matrix is
    // current because Placed has just updated the instance.
    return placement.shape && placement.node->GetWorld().Invert(placement.inverse);
}

// A hit found in the node's frame, back in the world: the bone as its index
// and the distance from `origin` to `point`.
void cdtSPECIAL_MESH::ToWorld(const m3dOBJECT& node, const m3dV& origin, cdtRESULT& result) const
{
    result.index = boneNode;
    node.GetWorld().TransformPoint(result.point);
    // Measured after the point is back in the world, since lengths in the node's frame carry its
    // scale. With a node scaled by 2, a hit 1.5 away locally is reported as 3.
    result.dist = (result.point - origin).Length();
}

bool cdtSPECIAL_MESH::SegmentHit(objINSTANCE& instance, const m3dV& from, const m3dV& to, cdtRESULT& result) const
{
    PLACEMENT at;
    if (!Place(instance, at))
        return false;
    m3dV localFrom, localTo;
    at.inverse.TransformPointTo(from, localFrom);
    at.inverse.TransformPointTo(to, localTo);
    // The body writes to a local result, so a miss leaves the caller's untouched.
    cdtRESULT local;
    local.Clear();
    if (!at.shape->body->RayCast(at.geometry, localFrom, localTo, nullptr, &local))
        return false;
    result = local;
    ToWorld(*at.node, from, result);
    return true;
}

bool cdtSPECIAL_MESH::SphereHit(objINSTANCE& instance, const m3dV& centre, float radius, cdtRESULT& result) const
{
    PLACEMENT at;
    if (!Place(instance, at))
        return false;
    // The radius in the node's frame: by its x axis's scale.
    float scale = 0.0f;
    at.node->GetWorld().GetScaleX(scale);
    // Guards the division below, and the negated test also turns away NaN. A radius of 0.5 under a
    // scale of 2 is tested as 0.25.
    if (!(scale > 0.0f))
        return false;
    m3dV local = centre;
    at.inverse.TransformPoint(local);
    cdtRESULT found;
    found.Clear();
    if (!at.shape->body->SphereTest(at.geometry, local, radius / scale, nullptr, found))
        return false;
    result = found;
    ToWorld(*at.node, centre, result);
    return true;
}

bool cdtSPECIAL_MESH::SweptSphereHit(objINSTANCE& instance, const m3dV& from, float radius, const m3dV& to,
                                     cdtSWEEP_RESULT& result) const
{
    PLACEMENT at;
    if (!Place(instance, at))
        return false;
    m3dV localFrom, localTo;
    at.inverse.TransformPointTo(from, localFrom);
    at.inverse.TransformPointTo(to, localTo);
    cdtSWEEP_RESULT local;
    local.ClearSweep();
    if (!at.shape->body->SphereCast(at.geometry, localFrom, radius, localTo, nullptr, local))
        return false;
    result = local;
    ToWorld(*at.node, from, result);
    // ToWorld moves only the contact point, so the centre has to follow before the distance is
    // taken from it. For a sphere of radius 1 that starts at the origin and touches (0, 0, 5) with
    // its centre at (0, 0, 4), dist is 4 and not 5.
    at.node->GetWorld().TransformPoint(result.centre);
    // A sweep's distance is its sphere's, from the start.
    result.dist = (result.centre - from).Length();
    return true;
}
