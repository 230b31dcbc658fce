#include "engine/obj/m3d_object.h"

namespace {
constexpr int32_t kMaxTreeNodes = 1000000;
}

void m3dOBJECT::AddChild(m3dOBJECT* child)
{
    if (!child)
        return;
    m3dOBJECT** link = &firstChild;
    while (*link)
        link = &(*link)->nextSibling;
    *link = child;
}

bool m3dOBJECT::GetFaceVerts(int32_t face, m3dV corners[3], m3dV& normal, bool worldSpace) const
{
    if (!geometry || !geometry->hasFaceTable || !geometry->vertexData || !geometry->vertexData->hasPositions)
        return false;
    if (face < 0 || face >= geometry->faces.Count())
        return false;
    const dsVECTOR<m3dV>& positions = geometry->vertexData->positions;
    for (int i = 0; i < 3; ++i) {
        int32_t v = geometry->faces[face].v[i];
        if (v < 0 || v >= positions.Count())
            return false;
        corners[i] = positions[v];
        if (worldSpace)
            world.TransformPoint(corners[i]);
    }
    normal = m3dV::Cross(corners[1] - corners[0], corners[2] - corners[0]);
    normal.NormalizeOrUp();
    return true;
}

void m3dOBJECT::CollectTree(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out)
{
    if (!root)
        return;
    // Depth first without recursion: children are pushed in reverse so that
    // the first child comes out next.
    dsVECTOR<m3dOBJECT*> stack;
    stack.Push(root);
    while (!stack.IsEmpty() && out.Count() < kMaxTreeNodes) {
        m3dOBJECT* o = stack.Last();
        stack.Pop();
        out.Push(o);
        int32_t mark = stack.Count();
        for (m3dOBJECT* c = o->firstChild; c && stack.Count() - mark < kMaxTreeNodes; c = c->nextSibling)
            stack.Push(c);
        for (int32_t a = mark, b = stack.Count() - 1; a < b; ++a, --b) {
            m3dOBJECT* t = stack[a];
            stack[a] = stack[b];
            stack[b] = t;
        }
    }
}
