#include "engine/obj/m3d_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_render_hooks.h"
#include "engine/os/os_heap.h"

namespace {

constexpr int32_t kMaxTreeNodes = 1000000;
constexpr int32_t kMaxDepth = 1000000;

// Every stream kind, in the order MakeUnique and DestroyGeometry visit them.
// clang-format off
constexpr int32_t kStreamKinds[] = {
    m3dSTREAM_POSITIONS, m3dSTREAM_FACES,
    m3dSTREAM_TEXCOORD0, m3dSTREAM_VEC4_SET0, m3dSTREAM_TEXCOORD0 + 1, m3dSTREAM_VEC4_SET0 + 1,
    m3dSTREAM_TEXCOORD0 + 2, m3dSTREAM_VEC4_SET0 + 2, m3dSTREAM_TEXCOORD0 + 3, m3dSTREAM_VEC4_SET0 + 3,
    m3dSTREAM_TEXCOORD0 + 4, m3dSTREAM_VEC4_SET0 + 4,
    m3dSTREAM_NORMALS, m3dSTREAM_INT_SET0, m3dSTREAM_INT_SET0 + 1, m3dSTREAM_INT_SET0 + 2,
    m3dSTREAM_WEIGHTS, m3dSTREAM_INDICES, m3dSTREAM_RAW, m3dSTREAM_INTERLEAVED};
// clang-format on

char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(dsMalloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

const m3dMATR& Identity()
{
    static const m3dMATR identity = [] {
        m3dMATR m;
        m.SetIdentity();
        return m;
    }();
    return identity;
}

struct SCRATCH {
    m3dV* plain = nullptr;
    int32_t capacity = 0;
    dsVECTOR<m3dV> vector;

    ~SCRATCH() { dsFree(plain); }
};

thread_local SCRATCH gScratch;

}   // namespace

// --- scratch points ------------------------------------------------------------

m3dV* objScratchPoints::Reserve(int32_t n)
{
    if (n > gScratch.capacity) {
        gScratch.plain = static_cast<m3dV*>(dsRealloc(gScratch.plain, sizeof(m3dV) * size_t(n)));
        gScratch.capacity = n;
    }
    return gScratch.plain;
}

m3dV* objScratchPoints::ReserveVector(int32_t n)
{
    if (gScratch.vector.Count() < n + 1)
        gScratch.vector.Resize(n + 1);
    return gScratch.vector.Data();
}

int32_t objScratchPoints::Capacity() { return gScratch.capacity; }

void objScratchPoints::Release()
{
    dsFree(gScratch.plain);
    gScratch.plain = nullptr;
    gScratch.capacity = 0;
    gScratch.vector.Destroy();
}

// --- construction ----------------------------------------------------------------

m3dOBJECT::m3dOBJECT() = default;

m3dOBJECT::~m3dOBJECT()
{
    DestroyGeometry();
    if (name && !(borrowFlags & m3dBORROW_NAME))
        dsFree(name);
    delete worldMatrix;
    delete localMatrix;
    delete prevWorldMatrix;
}

// --- tree --------------------------------------------------------------------------

namespace {

// Takes node out of its parent's ring; the node becomes a root.
void DetachFromRing(m3dOBJECT* node)
{
    m3dOBJECT* p = node->parent;
    if (node->prevSibling == node) {
        if (p && p->firstChild == node)
            p->firstChild = nullptr;
    } else {
        node->nextSibling->prevSibling = node->prevSibling;
        node->prevSibling->nextSibling = node->nextSibling;
        if (p && p->firstChild == node)
            p->firstChild = node->nextSibling;
    }
    node->nextSibling = node->prevSibling = node;
    node->parent = nullptr;
}

}   // namespace

void m3dOBJECT::LinkToParent(m3dOBJECT* node, m3dOBJECT* parent)
{
    if (!node || (parent && IsDescendantOf(parent, node, true)))
        return;
    DetachFromRing(node);
    if (!parent)
        return;
    node->parent = parent;
    if (m3dOBJECT* first = parent->firstChild) {
        m3dOBJECT* last = first->prevSibling;
        node->nextSibling = first;
        node->prevSibling = last;
        last->nextSibling = node;
        first->prevSibling = node;
    } else {
        parent->firstChild = node;
    }
}

void m3dOBJECT::Unlink()
{
    DetachFromRing(this);
    if (instance)
        instance->RemoveObject(this);
    instance = nullptr;
    nodeId = -1;
}

void m3dOBJECT_ITER::Next()
{
    if (!current)
        return;
    if (!skipChildren && current->firstChild) {
        current = current->firstChild;
        return;
    }
    skipChildren = false;
    while (current != start) {
        m3dOBJECT* p = current->parent;
        if (!p)
            break;
        if (current->nextSibling != p->firstChild) {
            current = current->nextSibling;
            return;
        }
        current = p;
    }
    current = nullptr;
}

void m3dOBJECT::PushChildren(m3dOBJECT* o, dsVECTOR<m3dOBJECT*>& stack)
{
    // Pushed last to first, so that the first child comes off next.
    m3dOBJECT* first = o->firstChild;
    if (!first)
        return;
    int32_t pushed = 0;
    for (m3dOBJECT* c = first->prevSibling; pushed < kWalkLimit; c = c->prevSibling) {
        stack.Push(c);
        ++pushed;
        if (c == first)
            break;
    }
}

void m3dOBJECT::SetFlagsUp(uint32_t bits, m3dOBJECT* node)
{
    for (int32_t depth = 0; node && !(node->flags & bits) && depth < kMaxDepth; ++depth, node = node->parent)
        node->flags |= bits;
}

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

void m3dOBJECT::SetFlagsOn(m3dOBJECT* root, uint32_t bits)
{
    Walk(root, [bits](m3dOBJECT* o) {
        o->hideFlags |= bits;
        return true;
    });
}

void m3dOBJECT::SetFlagsOff(m3dOBJECT* root, uint32_t bits)
{
    Walk(root, [bits](m3dOBJECT* o) {
        o->hideFlags &= ~bits;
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
    for (const m3dOBJECT* p = node->parent; p && depth < kMaxDepth; p = p->parent, ++depth)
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
    while (!stack.IsEmpty() && out.Count() < kMaxTreeNodes) {
        m3dOBJECT* o = stack.Last();
        stack.Pop();
        out.Push(o);
        PushChildren(o, stack);
    }
}

m3dOBJECT* m3dOBJECT::CloneTree(m3dOBJECT* root)
{
    if (!root)
        return nullptr;
    struct ITEM {
        m3dOBJECT* source;
        m3dOBJECT* parent;
    };
    m3dOBJECT* top = nullptr;
    dsVECTOR<ITEM> stack;
    stack.Push({root, nullptr});
    for (int32_t seen = 0; !stack.IsEmpty() && seen < kWalkLimit; ++seen) {
        ITEM item = stack.Last();
        stack.Pop();
        m3dOBJECT* copy = item.source->Clone(true);
        if (!copy)
            continue;   // refused: the subtree stays out
        if (item.parent)
            LinkToParent(copy, item.parent);
        else
            top = copy;
        dsVECTOR<m3dOBJECT*> children;
        PushChildren(item.source, children);
        for (int32_t i = 0; i < children.Count(); ++i)
            stack.Push({children[i], copy});
    }
    return top;
}

void m3dOBJECT::DeleteTree(m3dOBJECT* root)
{
    dsVECTOR<m3dOBJECT*> nodes;
    CollectTree(root, nodes);
    // Clones borrow from the nodes they were made from: delete the later
    // nodes first, so that no borrower outlives its source in the tree.
    for (int32_t i = nodes.Count() - 1; i >= 0; --i)
        delete nodes[i];
}

// --- names, matrices --------------------------------------------------------------

bool m3dOBJECT::SetName(const char* text)
{
    // Copy first: `text` may be this node's own name.
    char* const copy = CopyText(text);
    if (name && !(borrowFlags & m3dBORROW_NAME))
        dsFree(name);
    name = copy;
    borrowFlags &= ~m3dBORROW_NAME;
    return true;
}

bool m3dOBJECT::UnshareName()
{
    if (!(borrowFlags & m3dBORROW_NAME))
        return true;
    name = CopyText(name);
    borrowFlags &= ~m3dBORROW_NAME;
    return true;
}

m3dMATR& m3dOBJECT::AllocWorldMatrix()
{
    if (!worldMatrix) {
        worldMatrix = new m3dMATR;
        worldMatrix->SetIdentity();
    }
    return *worldMatrix;
}

m3dMATR& m3dOBJECT::AllocLocalMatrix()
{
    if (!localMatrix) {
        localMatrix = new m3dMATR;
        localMatrix->SetIdentity();
    }
    return *localMatrix;
}

const m3dMATR& m3dOBJECT::GetWorld() const { return worldMatrix ? *worldMatrix : Identity(); }
const m3dMATR& m3dOBJECT::GetLocal() const { return localMatrix ? *localMatrix : Identity(); }

bool m3dOBJECT::GetWorldMatrix(objINSTANCE* owner, m3dMATR* out)
{
    if (!owner)
        owner = instance;
    if (!owner || (flags & m3dOBJ_NO_MATRIX)) {
        if (out)
            out->SetIdentity();
        return true;
    }
    owner->Lock();
    owner->Update(objDIRTY_TREE);
    if (out)
        *out = GetWorld();
    owner->Unlock();
    return true;
}

void m3dOBJECT::GetCenter(m3dV& out)
{
    m3dV local = {0.0f, 0.0f, 0.0f};
    if (const m3dGEOM_DESC* d = GetDesc())
        d->bounds.GetCenter(local);
    m3dMATR world;
    if (instance)
        GetWorldMatrix(instance, &world);
    else if (flags & m3dOBJ_NO_MATRIX)
        world.SetIdentity();
    else
        world = GetWorld();
    world.TransformPointTo(local, out);
}

// --- clones ---------------------------------------------------------------------------

void m3dOBJECT::CopyFields(m3dOBJECT* d, const m3dOBJECT* s)
{
    d->flags64[0] = s->flags64[0];
    d->flags64[1] = s->flags64[1];
    d->borrowFlags = s->borrowFlags;
    d->geom = s->geom;
    d->faceCount = s->faceCount;
    d->vertexCount = s->vertexCount;
    d->instance = s->instance;
    d->flags = s->flags;
    d->hideFlags = s->hideFlags;
    d->properties = s->properties;
    d->word = s->word;
    d->parent = s->parent;
    d->nextSibling = s->nextSibling;
    d->prevSibling = s->prevSibling;
    d->firstChild = s->firstChild;
    d->prevWorldMatrix = s->prevWorldMatrix;
    d->params = s->params;
    d->worldMatrix = s->worldMatrix;
    d->localMatrix = s->localMatrix;
    d->name = s->name;
    d->nodeIndex = s->nodeIndex;
    d->nodeId = s->nodeId;
    d->stateFlags = s->stateFlags;
    d->byte = s->byte;
}

m3dOBJECT* m3dOBJECT::Clone(bool keepShared)
{
    m3dOBJECT* copy = new m3dOBJECT();
    CopyFields(copy, this);
    copy->parent = nullptr;
    copy->firstChild = nullptr;
    copy->nextSibling = copy->prevSibling = copy;
    copy->geom = nullptr;
    copy->worldMatrix = copy->localMatrix = nullptr;
    copy->prevWorldMatrix = nullptr;
    if (worldMatrix)
        copy->AllocWorldMatrix() = *worldMatrix;
    if (localMatrix)
        copy->AllocLocalMatrix() = *localMatrix;
    copy->flags &= ~m3dOBJ_LENDS;
    copy->stateFlags &= uint16_t(~0x700u);
    copy->borrowFlags |= m3dBORROW_NAME;

    if (geom) {
        copy->geom = new m3dOBJ_GEOM(*geom);
        copy->geom->source = this;
        copy->geom->counter = 0;
        copy->geom->tagWord = 0;
        copy->geom->cloneHook = nullptr;
        copy->geom->hooks = nullptr;   // hooks stay with the node they attached to
        copy->geom->ord = nullptr;
        copy->geom->texUsage = nullptr;
        flags |= m3dOBJ_LENDS;
        uint64_t bits = m3dBORROW_DESC | m3dBORROW_FACES | m3dBORROW_POSITIONS | m3dBORROW_PARTS | m3dBORROW_NORMALS;
        if (const m3dGEOM_DESC* d = geom->desc) {
            if (d->boneWeights)
                bits |= m3dBORROW_WEIGHTS;
            if (d->boneIndices)
                bits |= m3dBORROW_INDICES;
            if (d->raw)
                bits |= m3dBORROW_RAW;
            if (d->interleaved)
                bits |= m3dBORROW_INTERLEAVED;
            for (int i = 0; i < 5; ++i) {
                if (d->texCoords[i])
                    bits |= m3dBORROW_TEXCOORD0 << i;
                if (d->vec4Sets[i])
                    bits |= m3dBORROW_VEC4_SET0 << i;
            }
            for (int j = 0; j < 3; ++j)
                if (d->intSets[j])
                    bits |= m3dBORROW_INT_SET0 << j;
        }
        copy->borrowFlags |= bits;
    }

    if (!keepShared) {
        copy->instance = nullptr;
        copy->nodeId = -1;
        copy->MakeUnique();
        return copy;
    }
    if (geom && geom->cloneHook && !geom->cloneHook->OnClone(copy)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool m3dOBJECT::MakeUnique()
{
    params = psSECTION();
    if (!UnshareName())
        return false;
    if (!geom)
        return true;
    UnshareGeomDesc();
    for (int32_t kind : kStreamKinds)
        if (kind != m3dSTREAM_WEIGHTS && kind != m3dSTREAM_INDICES && kind != m3dSTREAM_RAW &&
            kind != m3dSTREAM_INTERLEAVED && !UnshareStream(kind))
            return false;
    if (!UnshareFaceGroups() || !UnshareSkinStreams() || !UnshareRawBuffer() || !UnshareInterleaved())
        return false;
    geom->source = nullptr;
    geom->vertexOffset = 0;
    return true;
}

// --- geometry storage ------------------------------------------------------------------

bool m3dOBJECT::CreateGeometry()
{
    if (!geom) {
        geom = new m3dOBJ_GEOM();
        geom->desc = new m3dGEOM_DESC();
        borrowFlags &= ~m3dBORROW_DESC;
    }
    return true;
}

void m3dOBJECT::DestroyGeometry()
{
    if (!geom)
        return;
    DropHooks();
    // A borrowed record holds only borrowed buffers: owning one needs an
    // own record first.
    if (geom->desc && !(borrowFlags & m3dBORROW_DESC)) {
        for (int32_t kind : kStreamKinds) {
            void** slot = StreamSlot(kind);
            if (*slot && !(borrowFlags & GetStreamBorrowBit(kind)))
                dsFree(*slot);
        }
        if (!(borrowFlags & m3dBORROW_PARTS))
            delete geom->desc->parts;
        delete geom->desc;
    }
    if (geom->ord)
        geom->ord->Destroy();
    if (geom->texUsage)
        objReleaseTextureUsage(geom->texUsage);
    delete geom;
    geom = nullptr;
    borrowFlags &= m3dBORROW_NAME;
}

bool m3dOBJECT::UnshareGeomDesc()
{
    if (!geom || !(borrowFlags & m3dBORROW_DESC))
        return false;
    geom->desc = new m3dGEOM_DESC(*geom->desc);
    borrowFlags &= ~m3dBORROW_DESC;
    return true;
}

void m3dOBJECT::SetFormatFlags(uint64_t mask)
{
    if (!mask)
        return;
    CreateGeometry();
    UnshareGeomDesc();
    geom->desc->format |= mask;
}

void m3dOBJECT::ClearFormatFlags(uint64_t mask)
{
    if (!geom)
        return;
    UnshareGeomDesc();
    geom->desc->format &= ~mask;
}

void** m3dOBJECT::StreamSlot(int32_t kind) const
{
    if (!geom || !geom->desc)
        return nullptr;
    m3dGEOM_DESC* d = geom->desc;
    switch (kind) {
    case m3dSTREAM_POSITIONS: return &d->positions;
    case m3dSTREAM_WEIGHTS: return &d->boneWeights;
    case m3dSTREAM_INDICES: return &d->boneIndices;
    case m3dSTREAM_NORMALS: return &d->normals;
    case m3dSTREAM_RAW: return &d->raw;
    case m3dSTREAM_INTERLEAVED: return &d->interleaved;
    case m3dSTREAM_FACES: return &d->faces;
    default: break;
    }
    if (kind >= m3dSTREAM_VEC4_SET0 && kind < m3dSTREAM_VEC4_SET0 + 5)
        return &d->vec4Sets[kind - m3dSTREAM_VEC4_SET0];
    if (kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3)
        return &d->intSets[kind - m3dSTREAM_INT_SET0];
    if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5)
        return &d->texCoords[kind - m3dSTREAM_TEXCOORD0];
    return nullptr;
}

void* m3dOBJECT::GetStream(int32_t kind) const
{
    void** slot = StreamSlot(kind);
    return slot ? *slot : nullptr;
}

uint64_t m3dOBJECT::GetStreamBorrowBit(int32_t kind)
{
    switch (kind) {
    case m3dSTREAM_POSITIONS: return m3dBORROW_POSITIONS;
    case m3dSTREAM_WEIGHTS: return m3dBORROW_WEIGHTS;
    case m3dSTREAM_INDICES: return m3dBORROW_INDICES;
    case m3dSTREAM_NORMALS: return m3dBORROW_NORMALS;
    case m3dSTREAM_RAW: return m3dBORROW_RAW;
    case m3dSTREAM_INTERLEAVED: return m3dBORROW_INTERLEAVED;
    case m3dSTREAM_FACES: return m3dBORROW_FACES;
    default: break;
    }
    if (kind >= m3dSTREAM_VEC4_SET0 && kind < m3dSTREAM_VEC4_SET0 + 5)
        return m3dBORROW_VEC4_SET0 << (kind - m3dSTREAM_VEC4_SET0);
    if (kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3)
        return m3dBORROW_INT_SET0 << (kind - m3dSTREAM_INT_SET0);
    if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5)
        return m3dBORROW_TEXCOORD0 << (kind - m3dSTREAM_TEXCOORD0);
    return 0;
}

int32_t m3dOBJECT::GetStreamElementSize(int32_t kind) const
{
    const uint64_t f = GetFormat();
    switch (kind) {
    case m3dSTREAM_POSITIONS: return (f & m3dFMT_QUANT_POSITIONS) ? ((f & m3dFMT_QUANT_POSITIONS4) ? 8 : 6) : 12;
    case m3dSTREAM_WEIGHTS: return (f & m3dFMT_BYTE_WEIGHTS) ? 4 : 16;
    case m3dSTREAM_INDICES: return (f & m3dFMT_BYTE_BONES) ? 4 : 8;
    case m3dSTREAM_NORMALS: return (f & m3dFMT_PACKED_NORMALS) ? 4 : 12;
    case m3dSTREAM_RAW: return geom && geom->desc ? geom->desc->rawStride : 0;
    case m3dSTREAM_INTERLEAVED: return geom && geom->desc ? geom->desc->interleavedStride : 0;
    case m3dSTREAM_FACES: return (f & m3dFMT_FACES32) ? 12 : 6;
    default: break;
    }
    if (kind >= m3dSTREAM_VEC4_SET0 && kind < m3dSTREAM_VEC4_SET0 + 5)
        return (f & (m3dFMT_PACKED_VEC4_SET0 << (kind - m3dSTREAM_VEC4_SET0))) ? 4 : 16;
    if (kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3)
        return 4;
    if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5)
        return (f & (m3dFMT_PACKED_TEXCOORD0 << (kind - m3dSTREAM_TEXCOORD0))) ? 4 : 8;
    return 0;
}

int32_t m3dOBJECT::GetStreamCount(int32_t kind) const
{
    if (kind == m3dSTREAM_FACES)
        return faceCount;
    if (kind == m3dSTREAM_RAW)
        return geom && geom->desc ? geom->desc->rawCount : 0;
    return vertexCount;
}

void m3dOBJECT::UpdateElementFlags(int32_t kind, bool present)
{
    m3dGEOM_DESC* d = geom->desc;
    const uint64_t f = d->format;
    auto set = [d](uint64_t bits, bool on) { d->elements = on ? (d->elements | bits) : (d->elements & ~bits); };
    if (kind == m3dSTREAM_POSITIONS) {
        set(0x1 | 0x2 | 0x4 | 0x8, false);
        if (present)
            set(0x1 | ((f & m3dFMT_QUANT_POSITIONS) ? 0x8 : 0) | ((f & m3dFMT_QUANT_POSITIONS4) ? 0x2 : 0), true);
    } else if (kind == m3dSTREAM_WEIGHTS) {
        set(0x100 | 0x200, false);
        if (present)
            set(0x100 | ((f & m3dFMT_BYTE_WEIGHTS) ? 0x200 : 0), true);
    } else if (kind == m3dSTREAM_INDICES) {
        set(0x800, present);
    } else if (kind == m3dSTREAM_NORMALS) {
        set(0x1000 | 0x2000, false);
        if (present)
            set(0x1000 | ((f & m3dFMT_PACKED_NORMALS) ? 0x2000 : 0), true);
        else if (f & m3dFMT_NORMAL_IN_POSITION)
            set(0x8000, true);
    } else if (kind >= m3dSTREAM_VEC4_SET0 && kind < m3dSTREAM_VEC4_SET0 + 5) {
        int i = kind - m3dSTREAM_VEC4_SET0;
        set((0x10000ull << i) | (0x200000ull << i), false);
        if (present)
            set((0x10000ull << i) | ((f & (m3dFMT_PACKED_VEC4_SET0 << i)) ? (0x200000ull << i) : 0), true);
    } else if (kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3) {
        set(0x40000000ull << (kind - m3dSTREAM_INT_SET0), present);
    } else if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5) {
        int i = kind - m3dSTREAM_TEXCOORD0;
        set((1ull << (36 + i)) | (1ull << (41 + i)) | (1ull << (46 + i)) | (1ull << (51 + i)), false);
        if (present)
            set((1ull << (36 + i)) | ((f & (m3dFMT_PACKED_TEXCOORD0 << i)) ? (1ull << (41 + i)) : 0), true);
    }
}

void m3dOBJECT::SetStream(int32_t kind, void* buffer)
{
    void** slot = StreamSlot(kind);
    if (!slot)
        return;
    if (UnshareGeomDesc())
        slot = StreamSlot(kind);
    *slot = buffer;
    UpdateElementFlags(kind, buffer != nullptr);
}

bool m3dOBJECT::ResizeStream(int32_t kind, int32_t count)
{
    if (!geom || !StreamSlot(kind) || count < 0)
        return false;
    UnshareGeomDesc();
    void** slot = StreamSlot(kind);
    const int32_t size = GetStreamElementSize(kind);
    if (size <= 0)
        return false;
    const uint64_t bit = GetStreamBorrowBit(kind);
    int32_t oldCount = *slot ? GetStreamCount(kind) : 0;
    if (oldCount < 0)
        oldCount = 0;
    void* buffer;
    if (borrowFlags & bit) {
        // Never reallocate the source's buffer: copy what is kept.
        buffer = count ? dsMalloc(size_t(count) * size_t(size)) : nullptr;
        if (buffer && *slot)
            std::memcpy(buffer, *slot, size_t(std::min(oldCount, count)) * size_t(size));
        borrowFlags &= ~bit;
    } else if (count == 0) {
        dsFree(*slot);
        buffer = nullptr;
    } else {
        buffer = dsRealloc(*slot, size_t(count) * size_t(size));
    }
    if (buffer && count > oldCount) {
        const bool intSet = kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3;
        const bool opaque = kind == m3dSTREAM_RAW || kind == m3dSTREAM_INTERLEAVED;
        if (!opaque)
            std::memset(static_cast<char*>(buffer) + size_t(oldCount) * size_t(size), intSet ? 0xFF : 0,
                        size_t(count - oldCount) * size_t(size));
    }
    *slot = buffer;
    UpdateElementFlags(kind, buffer != nullptr);
    if (kind == m3dSTREAM_POSITIONS)
        vertexCount = count;
    else if (kind == m3dSTREAM_FACES)
        faceCount = count;
    else if (kind == m3dSTREAM_RAW)
        geom->desc->rawCount = count;
    return true;
}

bool m3dOBJECT::ResizeTexCoordSet(int32_t i, int32_t n)
{
    if (i < 0 || i > 4)
        return false;
    if (n == 0) {
        FreeTexCoordSet(i);
        return true;
    }
    return ResizeStream(m3dSTREAM_TEXCOORD0 + i, n);
}

bool m3dOBJECT::ResizeVec4Set(int32_t i, int32_t n)
{
    return i >= 0 && i < 5 && ResizeStream(m3dSTREAM_VEC4_SET0 + i, n);
}

bool m3dOBJECT::ResizeIntSet(int32_t j, int32_t n)
{
    return j >= 0 && j < 3 && ResizeStream(m3dSTREAM_INT_SET0 + j, n);
}

bool m3dOBJECT::ResizeSkinStreams(int32_t n)
{
    if (!geom)
        return false;
    if (!(flags & m3dOBJ_SKIN_ALT) && !ResizeStream(m3dSTREAM_WEIGHTS, n))
        return false;
    return ResizeStream(m3dSTREAM_INDICES, n);
}

bool m3dOBJECT::CreateRawBuffer(int32_t count, int32_t stride, uint64_t rawFlags)
{
    if (!geom || count < 0 || stride <= 0 || stride > 255)
        return false;
    FreeRawBuffer();
    geom->desc->rawStride = uint8_t(stride);
    geom->desc->rawFlags = rawFlags;
    return ResizeStream(m3dSTREAM_RAW, count);
}

bool m3dOBJECT::ResizeInterleaved(int32_t stride, uint64_t layout)
{
    if (!geom || stride <= 0 || stride > 255)
        return false;
    FreeInterleaved();
    geom->desc->interleavedStride = uint8_t(stride);
    geom->desc->layoutFlags = layout;
    return ResizeStream(m3dSTREAM_INTERLEAVED, vertexCount);
}

void m3dOBJECT::FreeStream(int32_t kind)
{
    if (!geom || !StreamSlot(kind))
        return;
    UnshareGeomDesc();
    void** slot = StreamSlot(kind);
    const uint64_t bit = GetStreamBorrowBit(kind);
    if (!(borrowFlags & bit))
        dsFree(*slot);
    *slot = nullptr;
    UpdateElementFlags(kind, false);
    borrowFlags &= ~bit;
    m3dGEOM_DESC* d = geom->desc;
    if (kind == m3dSTREAM_POSITIONS)
        vertexCount = 0;
    else if (kind == m3dSTREAM_FACES)
        faceCount = 0;
    else if (kind == m3dSTREAM_RAW) {
        d->rawCount = 0;
        d->rawStride = 0;
        d->rawFlags = 0;
    } else if (kind == m3dSTREAM_INTERLEAVED) {
        d->interleavedStride = 0;
        d->layoutFlags = 0;
    }
}

bool m3dOBJECT::UnshareStream(int32_t kind)
{
    if (!geom || !StreamSlot(kind))
        return false;
    const uint64_t bit = GetStreamBorrowBit(kind);
    if (!(borrowFlags & bit))
        return true;
    UnshareGeomDesc();
    borrowFlags &= ~bit;
    void** slot = StreamSlot(kind);
    if (!*slot)
        return true;
    const size_t bytes = size_t(std::max(GetStreamCount(kind), 0)) * size_t(GetStreamElementSize(kind));
    void* copy = bytes ? dsMalloc(bytes) : nullptr;
    if (copy)
        std::memcpy(copy, *slot, bytes);
    *slot = copy;
    UpdateElementFlags(kind, copy != nullptr);
    return true;
}

bool m3dOBJECT::UnshareSkinStreams() { return UnshareStream(m3dSTREAM_WEIGHTS) && UnshareStream(m3dSTREAM_INDICES); }

bool m3dOBJECT::UnshareFaceGroups()
{
    if (!geom)
        return false;
    if (!(borrowFlags & m3dBORROW_PARTS))
        return true;
    UnshareGeomDesc();
    borrowFlags &= ~m3dBORROW_PARTS;
    if (geom->desc->parts)
        geom->desc->parts = geom->desc->parts->Clone();
    return true;
}

void m3dOBJECT::FreeFaceGroups() { SetParts(nullptr); }

m3dGEOM_PARTS* m3dOBJECT::NewParts()
{
    m3dGEOM_PARTS* table = new m3dGEOM_PARTS();
    SetParts(table);
    return table;
}

void m3dOBJECT::SetParts(m3dGEOM_PARTS* table)
{
    if (!geom && !table)
        return;
    CreateGeometry();
    UnshareGeomDesc();
    m3dGEOM_DESC* d = geom->desc;
    if (d->parts != table && !(borrowFlags & m3dBORROW_PARTS))
        delete d->parts;
    d->parts = table;
    borrowFlags &= ~m3dBORROW_PARTS;
}

// --- geometry access -----------------------------------------------------------------

int32_t m3dOBJECT::GetFaceVertexIndex(int32_t face, int32_t corner) const
{
    const void* faces = GetStream(m3dSTREAM_FACES);
    if (!faces || face < 0 || face >= faceCount || corner < 0 || corner > 2)
        return -1;
    const size_t at = size_t(face) * 3 + size_t(corner);
    if (HasAnyFlag64(m3dFMT_FACES32))
        return static_cast<const int32_t*>(faces)[at];
    return static_cast<const uint16_t*>(faces)[at];
}

void m3dOBJECT::SetFaceVertexIndex(int32_t face, int32_t corner, int32_t vertex)
{
    if (!GetStream(m3dSTREAM_FACES) || face < 0 || face >= faceCount || corner < 0 || corner > 2)
        return;
    UnshareFaces();
    void* faces = GetStream(m3dSTREAM_FACES);
    const size_t at = size_t(face) * 3 + size_t(corner);
    if (HasAnyFlag64(m3dFMT_FACES32))
        static_cast<int32_t*>(faces)[at] = vertex;
    else
        static_cast<uint16_t*>(faces)[at] = uint16_t(vertex);
}

bool m3dOBJECT::GetVertex(int32_t index, m3dV& out) const
{
    const m3dGEOM_DESC* d = GetDesc();
    const void* positions = GetStream(m3dSTREAM_POSITIONS);
    if (!positions || index < 0 || index >= vertexCount)
        return false;
    if (d->format & m3dFMT_QUANT_POSITIONS) {
        const int32_t size = GetStreamElementSize(m3dSTREAM_POSITIONS);
        int16_t q[3];
        std::memcpy(q, static_cast<const char*>(positions) + size_t(index) * size_t(size), sizeof q);
        d->quant.UnpackPoint(q, out);
        return true;
    }
    std::memcpy(&out, static_cast<const char*>(positions) + size_t(index) * 12, 12);
    return true;
}

bool m3dOBJECT::SetVertex(int32_t index, const m3dV& v)
{
    if (!GetStream(m3dSTREAM_POSITIONS) || index < 0 || index >= vertexCount)
        return false;
    UnsharePositions();
    char* at = static_cast<char*>(GetStream(m3dSTREAM_POSITIONS));
    const m3dGEOM_DESC* d = GetDesc();
    if (d->format & m3dFMT_QUANT_POSITIONS) {
        const int32_t size = GetStreamElementSize(m3dSTREAM_POSITIONS);
        int16_t q[3];
        d->quant.PackPoint(v, q);
        at += size_t(index) * size_t(size);
        std::memcpy(at, q, sizeof q);
        // A fourth component holds the normal (kept) or 32767.
        if (size == 8 && !(d->format & m3dFMT_NORMAL_IN_POSITION)) {
            const int16_t w = 32767;
            std::memcpy(at + 6, &w, 2);
        }
        return true;
    }
    std::memcpy(at + size_t(index) * 12, &v, 12);
    return true;
}

bool m3dOBJECT::GetFaceVerts(int32_t face, m3dV corners[3], m3dV& normal, bool worldSpace) const
{
    for (int i = 0; i < 3; ++i) {
        if (!GetVertex(GetFaceVertexIndex(face, i), corners[i]))
            return false;
        if (worldSpace)
            GetWorld().TransformPoint(corners[i]);
    }
    normal = m3dV::Cross(corners[1] - corners[0], corners[2] - corners[0]);
    normal.NormalizeOrUp();
    return true;
}

void m3dOBJECT::TransformVertices(const m3dMATR& matrix)
{
    if (!GetStream(m3dSTREAM_POSITIONS) || vertexCount <= 0 || HasAnyFlag64(m3dFMT_QUANT_POSITIONS))
        return;
    UnsharePositions();
    m3dV* p = static_cast<m3dV*>(GetStream(m3dSTREAM_POSITIONS));
    matrix.TransformPoints(vertexCount, p, 12, p, 12);
}

void m3dOBJECT::ScaleVertices(float sx, float sy, float sz)
{
    m3dMATR scale;
    scale.SetIdentity();
    scale.Scale(sx, sy, sz, 2);
    TransformVertices(scale);
}

void m3dOBJECT::ComputeLocalBox(m3dBOX* box)
{
    if ((flags & (m3dOBJ_SKIN_ALT | m3dOBJ_HIDDEN_STATS)) || vertexCount <= 0 || !GetStream(m3dSTREAM_POSITIONS) ||
        HasAnyFlag64(m3dFMT_QUANT_POSITIONS))
        return;
    if (!box) {
        UnshareGeomDesc();
        box = &geom->desc->bounds;
    }
    box->Reset();
    m3dV v;
    for (int32_t i = 0; i < vertexCount; ++i)
        if (GetVertex(i, v))
            box->AddPoint(v);
    box->Inflate(0.01f);
}

void m3dOBJECT::ComputeLocalBoxTree(m3dOBJECT* node)
{
    Walk(node, [](m3dOBJECT* o) {
        o->ComputeLocalBox(nullptr);
        return true;
    });
}

bool m3dOBJECT::GetPivotBox(m3dOBJECT* node, m3dBOX& box, const m3dMATR* table, const m3dMATR* matrix)
{
    if (!node)
        return false;
    m3dV point = box.min;
    const m3dMATR* source = table ? &table[node->nodeIndex] : node->worldMatrix;
    if (source)
        point = {source->m[3][0], source->m[3][1], source->m[3][2]};
    if (matrix)
        matrix->TransformPoint(point);
    box.min = box.max = point;
    box.Inflate(0.01f);
    return true;
}

float m3dOBJECT::GetSurfaceArea() const
{
    float area = 0.0f;
    m3dV c[3];
    m3dV n;
    for (int32_t f = 0; f < faceCount; ++f) {
        if (!GetFaceVerts(f, c, n, false))
            continue;
        m3dV cross = m3dV::Cross(c[1] - c[0], c[2] - c[0]);
        area += std::sqrt(0.25f * (cross.x * cross.x + cross.y * cross.y + cross.z * cross.z));
    }
    return area;
}

float m3dOBJECT::GetSurfaceAreaTree(m3dOBJECT* node)
{
    float area = 0.0f;
    Walk(node, [&area](m3dOBJECT* o) {
        area += o->GetSurfaceArea();
        return true;
    });
    return area;
}

// --- parts --------------------------------------------------------------------------------

void m3dOBJECT::SplitPartsPerFace()
{
    m3dGEOM_PARTS* old = GetParts();
    if (faceCount <= 0 || faceCount > 0xFFFF)
        return;
    bool split = old && old->count == faceCount;
    for (int32_t i = 0; split && i < faceCount; ++i)
        split = old->items[i] && old->items[i]->firstFace == i && old->items[i]->faceCount == 1;
    if (split) {
        flags |= m3dOBJ_PARTS_PER_FACE;
        return;
    }
    m3dGEOM_PARTS* table = new m3dGEOM_PARTS();
    table->Resize(faceCount);
    for (int32_t i = 0; i < faceCount; ++i) {
        table->items[i]->firstFace = uint16_t(i);
        table->items[i]->faceCount = 1;
    }
    // Each face takes the layers and texture densities of the part holding it.
    for (int32_t p = 0; old && p < old->count; ++p) {
        const m3dGEOM_PART* from = old->items[p];
        for (int32_t f = from ? from->firstFace : 0; from && f < from->firstFace + from->faceCount && f < faceCount;
             ++f) {
            m3dGEOM_PART* to = table->items[f];
            to->layers = from->layers;
            for (int k = 0; k < 5; ++k) {
                to->rangeMin[k] = from->rangeMin[k];
                to->rangeMax[k] = from->rangeMax[k];
            }
        }
    }
    SetParts(table);
    flags |= m3dOBJ_PARTS_PER_FACE;
}

void m3dOBJECT::SplitPartsPerFaceTree(m3dOBJECT* node)
{
    Walk(node, [](m3dOBJECT* o) {
        o->SplitPartsPerFace();
        return true;
    });
}

bool m3dOBJECT::MergeParts(bool reorder)
{
    m3dGEOM_PARTS* old = GetParts();
    if (!geom || faceCount <= 0 || !old)
        return true;
    for (int32_t i = 0; i < old->count; ++i)
        if (!old->items[i])
            return true;   // a table with holes is left as it is
    const int32_t n = old->count;
    std::vector<int32_t> order(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i)
        order[size_t(i)] = i;
    auto less = [old](int32_t a, int32_t b) { return old->items[a]->layers.Compare(old->items[b]->layers) < 0; };
    if (reorder) {
        bool sorted = true;
        for (int32_t i = 0; i + 1 < n && sorted; ++i)
            sorted = old->items[order[size_t(i)]]->layers.Compare(old->items[order[size_t(i + 1)]]->layers) <= 0;
        if (!sorted)
            std::stable_sort(order.begin(), order.end(), less);
    }

    struct RECORD {
        int32_t start;
        int32_t count;
        float mins[5];
        float maxs[5];
        const m3dGEOM_PART* source;
    };
    std::vector<RECORD> records;
    int32_t total = 0;
    const m3dGEOM_PART* previous = nullptr;
    for (int32_t k : order) {
        const m3dGEOM_PART* p = old->items[k];
        if (!previous || p->layers.Compare(previous->layers) != 0) {
            RECORD r = {total, p->faceCount, {}, {}, p};
            for (int i = 0; i < 5; ++i) {
                r.mins[i] = p->rangeMin[i];
                r.maxs[i] = p->rangeMax[i];
            }
            records.push_back(r);
        } else {
            records.back().count += p->faceCount;
        }
        RECORD& r = records.back();
        for (int i = 0; i < 5; ++i) {
            r.mins[i] = std::min(r.mins[i], p->rangeMin[i]);
            r.maxs[i] = std::max(r.maxs[i], p->rangeMax[i]);
        }
        total += p->faceCount;
        previous = p;
    }

    m3dGEOM_PARTS* table = new m3dGEOM_PARTS();
    table->Resize(int32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        m3dGEOM_PART* part = table->items[i];
        part->firstFace = uint16_t(records[i].start);
        part->faceCount = uint16_t(records[i].count);
        part->layers = records[i].source->layers;
        for (int c = 0; c < 5; ++c) {
            part->rangeMin[c] = records[i].mins[c];
            part->rangeMax[c] = records[i].maxs[c];
        }
    }

    if (reorder && GetStream(m3dSTREAM_FACES)) {
        const size_t faceSize = size_t(GetStreamElementSize(m3dSTREAM_FACES));
        std::vector<char> copy(size_t(faceCount) * faceSize);
        std::memcpy(copy.data(), GetStream(m3dSTREAM_FACES), copy.size());
        UnshareFaces();
        char* faces = static_cast<char*>(GetStream(m3dSTREAM_FACES));
        int32_t next = 0;
        for (int32_t k : order) {
            const m3dGEOM_PART* p = old->items[k];
            // Parts that reach past the faces are not moved.
            if (int32_t(p->firstFace) + p->faceCount > faceCount || next + p->faceCount > faceCount)
                continue;
            std::memcpy(faces + size_t(next) * faceSize, copy.data() + size_t(p->firstFace) * faceSize,
                        size_t(p->faceCount) * faceSize);
            next += p->faceCount;
        }
    }

    SetParts(table);
    flags &= ~m3dOBJ_PARTS_PER_FACE;
    return true;
}

bool m3dOBJECT::MergePartsTree(m3dOBJECT* node, bool reorder)
{
    bool ok = true;
    Walk(node, [&ok, reorder](m3dOBJECT* o) {
        ok = o->MergeParts(reorder);
        return ok;
    });
    return ok;
}
