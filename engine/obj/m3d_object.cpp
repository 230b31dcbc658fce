#include "engine/obj/m3d_object.h"

#include <cstring>

#include "engine/obj/obj_instance.h"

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
    child->parent = this;
}

void m3dOBJECT::PushChildren(m3dOBJECT* o, dsVECTOR<m3dOBJECT*>& stack)
{
    int32_t mark = stack.Count();
    for (m3dOBJECT* c = o->firstChild; c && stack.Count() - mark < kWalkLimit; c = c->nextSibling) {
        stack.Push(c);
        if (c->nextSibling == o->firstChild)
            break;
    }
    for (int32_t a = mark, b = stack.Count() - 1; a < b; ++a, --b) {
        m3dOBJECT* t = stack[a];
        stack[a] = stack[b];
        stack[b] = t;
    }
}

m3dOBJECT* m3dOBJECT::FindByName(m3dOBJECT* root, const char* name)
{
    if (!root || !name || !name[0])
        return nullptr;
    return FindIf(root, [name](const m3dOBJECT* o) { return std::strcmp(o->name.CStr(), name) == 0; });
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

void m3dOBJECT::MarkNeededUp(uint32_t bit, m3dOBJECT* node)
{
    for (int32_t depth = 0; node && !(node->flags & bit) && depth < kWalkLimit; ++depth, node = node->parent)
        node->flags |= bit;
}

bool m3dOBJECT::IsDescendantOf(const m3dOBJECT* node, const m3dOBJECT* candidate, bool includeSelf)
{
    if (!node)
        return false;
    if (includeSelf && node == candidate)
        return true;
    for (const m3dOBJECT* p = node->parent; p; p = p->parent)
        if (p == candidate)
            return true;
    return false;
}

m3dOBJECT* m3dOBJECT::CloneTree(const m3dOBJECT* root)
{
    if (!root)
        return nullptr;
    struct ITEM {
        const m3dOBJECT* source;
        m3dOBJECT* parent;
    };
    m3dOBJECT* top = nullptr;
    dsVECTOR<ITEM> stack;
    stack.Push({root, nullptr});
    for (int32_t seen = 0; !stack.IsEmpty() && seen < kWalkLimit; ++seen) {
        ITEM item = stack.Last();
        stack.Pop();
        const m3dOBJECT* s = item.source;
        m3dOBJECT* copy = new m3dOBJECT();
        copy->flags = s->flags;
        copy->dataFlags = s->dataFlags;
        copy->geometry = s->geometry;
        copy->faceCount = s->faceCount;
        copy->vertexCount = s->vertexCount;
        copy->nodeIndex = s->nodeIndex;
        copy->name = s->name;
        copy->secondText = s->secondText;
        copy->local = s->local;
        copy->world = s->world;
        if (item.parent)
            item.parent->AddChild(copy);
        else
            top = copy;
        // Children in reverse so that they are appended in their order.
        int32_t mark = stack.Count();
        for (const m3dOBJECT* c = s->firstChild; c; c = c->nextSibling) {
            stack.Push({c, copy});
            if (c->nextSibling == s->firstChild)
                break;
        }
        for (int32_t a = mark, b = stack.Count() - 1; a < b; ++a, --b) {
            ITEM t = stack[a];
            stack[a] = stack[b];
            stack[b] = t;
        }
    }
    return top;
}

void m3dOBJECT::DeleteTree(m3dOBJECT* root)
{
    dsVECTOR<m3dOBJECT*> nodes;
    CollectTree(root, nodes);
    for (m3dOBJECT* o : nodes)
        delete o;
}

bool m3dOBJECT::GetWorldMatrix(objINSTANCE* instance, m3dMATR* out)
{
    if (!instance)
        instance = owner;
    if (!instance || (flags & m3dOBJ_NO_MATRIX)) {
        if (out)
            out->SetIdentity();
        return true;
    }
    instance->Lock();
    instance->Update(objDIRTY_TREE);
    if (out)
        *out = world;
    instance->Unlock();
    return true;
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
        PushChildren(o, stack);
    }
}
