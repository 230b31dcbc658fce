// The scene's instance grids: their setup over the level and the calls that
// keep them current.
#include <algorithm>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_grid.h"
#include "engine/obj/obj_scene.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr int kGridCapacity = 3000;
constexpr float kGridBoundsMargin = 20.0f;
constexpr float kCellSize = 15.0f;
constexpr int kGridMaxCells = 60;
// The bounds level data may give the cell sizes and counts: a size of 0
// would divide by zero, a huge count allocate without bound.
constexpr float kMinCellSize = 0.01f;
constexpr int kMaxCellsPerAxis = 256;

struct GRID_SETUP {
    m3dBOX box;
    float size[3] = {kCellSize, kCellSize, kCellSize};
    int maxCells[3] = {kGridMaxCells, kGridMaxCells, kGridMaxCells};
};

bool IsGridMarker(m3dOBJECT* object)
{
    if (!object || !object->geom || !object->geom->desc || object->vertexCount <= 0 || object->properties.IsEmpty())
        return false;
    objPROP_TEXT text(object->properties);
    return text.SelectBlock("cdt_cdtbox_anim", false);
}

// The marker's local box (placed by its instance's world matrix when it has one)
// and the "CDT" parameters it gives.
void TakeMarker(m3dOBJECT* marker, GRID_SETUP& setup)
{
    if (marker->instance) {
        m3dMATR world;
        marker->GetWorldMatrix(marker->instance, &world);
        marker->geom->desc->bounds.FromTransformedBox(world, setup.box);
    } else {
        setup.box = marker->geom->desc->bounds;
    }
    psSECTION cdt = marker->params.GetSectionDef("CDT");
    if (cdt.IsNull())
        return;
    const char* sizeKeys[3] = {"sizeX", "sizeY", "sizeZ"};
    const char* countKeys[3] = {"maxVoxX", "maxVoxY", "maxVoxZ"};
    for (int a = 0; a < 3; ++a) {
        cdt.GetFloat(sizeKeys[a], setup.size[a]);
        cdt.GetInt(countKeys[a], setup.maxCells[a]);
        if (!(setup.size[a] >= kMinCellSize))   // NaN too
            setup.size[a] = kMinCellSize;
        setup.maxCells[a] = std::clamp(setup.maxCells[a], 1, kMaxCellsPerAxis);
    }
}

}   // namespace

bool objSCENE::BuildInstanceGrid()
{
    DestroyInstanceGrid();
    if (!m_hasBounds)
        return false;
    GRID_SETUP setup;
    setup.box = m_bounds;
    setup.box.Inflate(kGridBoundsMargin);
    for (m3dOBJECT* object : staticObjects)
        if (IsGridMarker(object)) {
            TakeMarker(object, setup);
            break;
        }

    m_grids = new objINSTANCE_GRIDS();
    m_grids->SetScene(this);
    if (!m_grids->Build(kGridCapacity, 0, setup.size[0], setup.size[1], setup.size[2], setup.maxCells[0],
                        setup.maxCells[1], setup.maxCells[2], &setup.box)) {
        DestroyInstanceGrid();
        return false;
    }
    // Instances shown before the grids existed are filed on the next
    // refresh like any other.
    for (objINSTANCE* i = m_first; i; i = i->m_next)
        if (!i->IsHidden())
            m_grids->Update(i, false);
    return true;
}

void objSCENE::DestroyInstanceGrid()
{
    if (!m_grids)
        return;
    m_grids->Clear();
    delete m_grids;
    m_grids = nullptr;
}

void objSCENE::UpdateInstanceGrid(objINSTANCE* instance, bool remove)
{
    if (m_grids && instance && instance->GetScene() == this)
        m_grids->Update(instance, remove);
}

void objSCENE::RefreshInstanceGrid()
{
    if (m_grids)
        m_grids->Refresh();
}
