// The scene's level data: preparing it after a level is loaded, removing
// level objects, and unloading the level.
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_camera.h"
#include "engine/obj/obj_template.h"

namespace {

// Whether the object is the root or a descendant of it; the walk up is
// bounded by the depth a node index can name.
bool InTree(const m3dOBJECT* object, const m3dOBJECT* root)
{
    int32_t steps = 0;
    for (const m3dOBJECT* node = object; node && steps <= 0x10000; node = node->parent, ++steps)
        if (node == root)
            return true;
    return false;
}

}   // namespace

bool objSCENE::PrepareLevel()
{
    RebuildObjectTable();
    RebuildDrawList();
    for (m3dOBJECT* object : staticObjects)
        if (object) {
            object->flags |= m3dOBJ_LEVEL_OBJECT;
            // The draws read an object's normals and texture sets from one
            // interleaved buffer, in their compact forms; stored files hold
            // them as separate plain streams.
            object->CompressStreams();
            object->InterleaveStreams();
            // Seen by both cameras until a visibility system says
            // otherwise: the render push leaves out of the game views the
            // objects without these bits.
            object->byte = uint8_t((object->byte & ~objVIS_NO_CAMERA) | objVIS_CAMERA0 | objVIS_CAMERA1);
        }
    m3dBOX box;
    box.Reset();
    // A tree without geometry takes its pivots' box, as the level loader's
    // bounds do: the instance grid still has a box to cover.
    if (staticRoot && m3dOBJECT::GetTreeBoxOrPivot(staticRoot, box, nullptr, nullptr, nullptr))
        SetBounds(&box);
    else
        SetBounds(nullptr);
    m_boundsWithInstances = m_bounds;
    if (m_hasBounds)
        for (objINSTANCE* instance = m_first; instance; instance = instance->m_next)
            if (instance->GetFlags() & objINST_IN_LEVEL_BOUNDS) {
                m3dV position;
                instance->GetPos(position);
                m_boundsWithInstances.AddPoint(position);
            }
    return BuildInstanceGrid();
}

void objSCENE::RebuildObjectTable()
{
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::CollectTree(staticRoot, nodes);
    staticObjects.Clear();
    staticObjects.Resize(nodes.Count(), nullptr);
    for (m3dOBJECT* node : nodes)
        if (node->nodeIndex >= 0 && node->nodeIndex < staticObjects.Count())
            staticObjects[node->nodeIndex] = node;
}

void objSCENE::RebuildDrawList()
{
    drawList.Reserve(staticObjects.Count());
    drawBounds.Reserve(staticObjects.Count());
    drawList.Clear();
    drawBounds.Clear();
    for (m3dOBJECT* object : staticObjects) {
        if (!object || object->faceCount <= 0 || !object->geom || (object->hideFlags & objHIDE_NOT_DRAWN))
            continue;
        m3dBOX box;
        object->GetLocalBox(box);
        drawList.Push(object);
        drawBounds.Push(box);
    }
}

bool objSCENE::RemoveLevelObject(m3dOBJECT* object, bool keepChildren)
{
    if (!object || object == staticRoot || !InTree(object, staticRoot))
        return false;
    // Children leave first: to the parent, or removed the same way (each
    // removal takes its child out of this ring, so the loop ends).
    while (m3dOBJECT* child = object->firstChild) {
        if (keepChildren)
            m3dOBJECT::LinkToParent(child, object->parent);
        else
            RemoveLevelObject(child, false);
    }
    if (object->nodeIndex >= 0 && object->nodeIndex < staticObjects.Count() &&
        staticObjects[object->nodeIndex] == object)
        staticObjects[object->nodeIndex] = nullptr;
    object->Unlink();
    if (m_ownsStaticRoot)
        m3dOBJECT::DeleteTree(object);
    RebuildDrawList();
    return true;
}

void objSCENE::UnloadLevel(bool keepTemplates)
{
    DestroyInstanceGrid();
    for (objTEMPLATE* tpl = NextTemplate(nullptr); tpl && !keepTemplates; tpl = NextTemplate(tpl))
        if ((tpl->flags & objTPL_IN_SCENE) && !IsTemplateReferred(tpl))
            ReleaseTemplate(tpl);
    if (m_ownsStaticRoot)
        m3dOBJECT::DeleteTree(staticRoot);
    staticRoot = nullptr;
    m_ownsStaticRoot = false;
    staticObjects.Destroy();
    drawList.Destroy();
    drawBounds.Destroy();
    SetBounds(nullptr);
    instanceRecords.Destroy();
    paramPool.Clear();
    lights.Destroy();
    m_nameIndex.Destroy();
    for (objCELL_INDEX* grid : voxelGrids)
        delete grid;
    voxelGrids.Destroy();
    namedValues.Destroy();
    text = dsSTRING();
    bytes.Destroy();
    textTriples.Destroy();
    name = dsSTRING();
    params = psSECTION();
    delete camera;
    camera = nullptr;
}
