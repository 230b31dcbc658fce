// Geometry editing of one node: appending faces of another node, remapping,
// compacting and un-welding vertices, tidying the vertex sets the materials
// name, point-on-face queries, the open-edge search and geometry hooks.
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

objCLEAN_PARAMS& objDefaultCleanParams()
{
    static objCLEAN_PARAMS params;
    return params;
}

bool m3dOBJECT::AppendFaces(m3dOBJECT*, int32_t, int32_t, bool) { return false; }
bool m3dOBJECT::RemapVertices(const int32_t*, int32_t) { return false; }
bool m3dOBJECT::CompactVertices(const objCLEAN_PARAMS*) { return false; }
bool m3dOBJECT::UnweldVertices(bool) { return false; }
bool m3dOBJECT::IsUnwelded() const { return false; }
bool m3dOBJECT::DropUnusedStreams() { return false; }
bool m3dOBJECT::PackStreams() { return false; }
bool m3dOBJECT::FaceBarycentric(int32_t, const m3dV&, float&, float&) const { return false; }
bool m3dOBJECT::FacePosition(int32_t, float, float, m3dV&) const { return false; }
bool m3dOBJECT::FaceTexCoord(int32_t, int32_t, float, float, m3dV2&) const { return false; }
bool m3dOBJECT::FaceColour(int32_t, int32_t, float, float, float*) const { return false; }
void m3dOBJECT::BuildEdgeTable(m3dEDGE_TABLE& table) const { table.entries.Clear(); }
bool m3dOBJECT::NearestOpenEdge(const m3dEDGE_TABLE&, const m3dV&, float maxDistance, bool, float& distance) const
{
    distance = maxDistance;
    return false;
}
bool m3dOBJECT::NearestOpenEdge(const m3dV&, float maxDistance, bool, float& distance) const
{
    distance = maxDistance;
    return false;
}
void m3dOBJECT::RemoveHooks() {}

int m3dOBJECT_HOOK::Attach(m3dOBJECT*) { return 0; }
void m3dOBJECT_HOOK::Detach() {}
bool m3dOBJECT_HOOK::ComesBefore(const m3dOBJECT_HOOK* a, const m3dOBJECT_HOOK* b)
{
    return a->GetGroup() == b->GetGroup() && a->m_id > b->m_id;
}
