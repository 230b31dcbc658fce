// Tree walks, searches and subtree updates of object nodes: searches by
// name, prefix, index and id, counting, collecting and index tables,
// relations between nodes, and setters of flag words and per-geometry
// values over whole subtrees. Every walk is bounded (kWalkLimit nodes).
#include <cstring>

#include "engine/obj/m3d_object.h"

m3dOBJECT* m3dOBJECT::FindByName(m3dOBJECT* root, const char* text)
{
    if (!root || !text || !text[0])
        return nullptr;
    return FindIf(root, [text](const m3dOBJECT* o) { return std::strcmp(o->GetName(), text) == 0; });
}

m3dOBJECT* m3dOBJECT::FindByIndex(m3dOBJECT* root, int32_t index)
{
    return FindIf(root, [index](const m3dOBJECT* o) { return o->nodeIndex == index; });
}

int32_t m3dOBJECT::CountNodes(m3dOBJECT* root)
{
    int32_t count = 0;
    Walk(root, [&count](m3dOBJECT*) {
        ++count;
        return true;
    });
    return count;
}

int32_t m3dOBJECT::Renumber(m3dOBJECT* root, int32_t first)
{
    Walk(root, [&first](m3dOBJECT* o) {
        o->nodeIndex = int16_t(first++);
        return true;
    });
    return first;
}

void m3dOBJECT::SetFlagsTree(m3dOBJECT* root, uint32_t bits)
{
    Walk(root, [bits](m3dOBJECT* o) {
        o->flags |= bits;
        return true;
    });
}

void m3dOBJECT::ClearFlagsTree(m3dOBJECT* root, uint32_t bits)
{
    Walk(root, [bits](m3dOBJECT* o) {
        o->flags &= ~bits;
        return true;
    });
}

bool m3dOBJECT::IsDescendantOf(const m3dOBJECT* node, const m3dOBJECT* candidate, bool includeSelf)
{
    if (!node)
        return false;
    if (includeSelf && node == candidate)
        return true;
    int32_t depth = 0;
    for (const m3dOBJECT* p = node->parent; p && depth < kWalkLimit; p = p->parent, ++depth)
        if (p == candidate)
            return true;
    return false;
}

int m3dOBJECT::CompareNames(const m3dOBJECT* a, const m3dOBJECT* b)
{
    int c = std::strcmp(a ? a->GetName() : "", b ? b->GetName() : "");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void m3dOBJECT::CollectTree(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out)
{
    if (!root)
        return;
    dsVECTOR<m3dOBJECT*> stack;
    stack.Push(root);
    while (!stack.IsEmpty() && out.Count() < kWalkLimit) {
        m3dOBJECT* o = stack.Last();
        stack.Pop();
        out.Push(o);
        PushChildren(o, stack);
    }
}
