// The geometry export's accumulator (obj_geom_accum.h).
#include "engine/geom/obj_geom_accum.h"

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

objGEOM_ACCUM::objGEOM_ACCUM() : materials(new m3dGEOM_PARTS()) {}

objGEOM_ACCUM::~objGEOM_ACCUM() { m3dGEOM_PARTS::Destroy(materials); }

void objGEOM_ACCUM::Clear()
{
    positions.Clear();
    normals.Clear();
    for (auto& s : uvSets)
        s.Clear();
    for (auto& s : vec4Channels)
        s.Clear();
    for (auto& s : colorChannels)
        s.Clear();
    indices.Clear();
    faceTags.Clear();
    lastSource = nullptr;
    materials->Clear();
}

bool objGEOM_ACCUM::AppendPart(m3dOBJECT*, const m3dGEOM_PART&, uint32_t) { return false; }

void objGEOM_ACCUM::AppendAccumulator(const objGEOM_ACCUM&) {}

bool objGEOM_ACCUM::CopyFaces(const dsVECTOR<int32_t>&, objGEOM_ACCUM&) const { return false; }

void objGEOM_ACCUM::RemoveUnusedVertices() {}

int32_t objGEOM_ACCUM::WeldExact(float) { return 0; }

int32_t objGEOM_ACCUM::WeldClosest(int32_t, float) { return 0; }

bool objGEOM_ACCUM::ExtractToObject(m3dOBJECT*) const { return false; }
