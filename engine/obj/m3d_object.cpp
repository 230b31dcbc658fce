/*
 * Implements the core of the object node: linking into sibling rings, pre-order walking, cloning,
 * names, vertex and box helpers, and rebuilding the parts table. A clone starts as a shallow view
 * whose borrowFlags say which buffers belong to its source. Code that writes or frees such a
 * buffer therefore tests the bit or unshares first, and fetches the stream pointer again
 * afterwards. The part operations build a complete new table from the old one and install it with
 * SetParts as their last use of the old. Point scratch memory is kept per thread, while the
 * destroyed hook is one atomic pointer shared by all threads.
 */
#include "engine/obj/m3d_object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_link_map.h"
#include "engine/obj/obj_render_hooks.h"
#include "engine/os/os_heap.h"

namespace {

// Bounds the climb in SetFlagsUp, so a parent chain that loops still ends.
constexpr int32_t kMaxParentDepth = 1000000;

// The copy comes from dsMalloc because names are released with dsFree. Null stays null, so a node
// without a name stays without one, while an empty text gives a one-byte buffer.
char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(dsMalloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// Two independent buffers: capacity counts the points of plain only, and vector keeps its own
// count.
struct SCRATCH {
    m3dV* plain = nullptr;
    int32_t capacity = 0;
    dsVECTOR<m3dV> vector;

    ~SCRATCH() { dsFree(plain); }
};

thread_local SCRATCH gScratch;

// Stored with release and loaded with acquire, so a thread that sees a hook also sees what the
// installing thread wrote before it.
std::atomic<m3dOBJECT::DESTROYED> gDestroyed{nullptr};

}   // namespace

// --- scratch points ------------------------------------------------------------

m3dV* objScratchPoints::Reserve(int32_t n)
{
    // Grows to exactly n, not geometrically. Growth may move the block, so a pointer from an
    // earlier Reserve on this thread must not be used after a larger request.
    if (n > gScratch.capacity) {
        gScratch.plain = static_cast<m3dV*>(dsRealloc(gScratch.plain, sizeof(m3dV) * size_t(n)));
        gScratch.capacity = n;
    }
    return gScratch.plain;
}

m3dV* objScratchPoints::ReserveVector(int32_t n)
{
    // The extra element means that even n = 0 leaves one point in the vector. As with Reserve, a
    // call that grows it may invalidate pointers handed out before.
    if (gScratch.vector.Count() < n + 1)
        gScratch.vector.Resize(n + 1);
    return gScratch.vector.Data();
}

int32_t objScratchPoints::Capacity() { return gScratch.capacity; }

void objScratchPoints::Release()
{
    // Pointer and capacity are reset together: with the old capacity left in place, the next
    // Reserve would skip the allocation and return freed memory.
    dsFree(gScratch.plain);
    gScratch.plain = nullptr;
    gScratch.capacity = 0;
    gScratch.vector.Destroy();
}

// --- construction ----------------------------------------------------------------

m3dOBJECT::m3dOBJECT() = default;

m3dOBJECT::~m3dOBJECT()
{
    // Trees are torn down node by node, their rings still linked: the
    // search for borrowers would walk nodes already deleted.
    ReleaseGeometry(false);
    if (name && !(borrowFlags & m3dBORROW_NAME))
        dsFree(name);
    delete worldMatrix;
    delete localMatrix;
    delete prevWorldMatrix;
    // From here on the name and matrix pointers are stale, since they are freed but not cleared.
    // The hook that runs last should treat the node as an address to look up, not as an object to
    // read.
    objLINK_MAP::Get().Forget(this);
    if (const DESTROYED hook = gDestroyed.load(std::memory_order_acquire))
        hook(this);
}

void m3dOBJECT::SetDestroyedHook(DESTROYED hook) { gDestroyed.store(hook, std::memory_order_release); }

// --- tree --------------------------------------------------------------------------

namespace {

// Takes node out of its parent's ring; the node becomes a root.
void DetachFromRing(m3dOBJECT* node)
{
    m3dOBJECT* p = node->parent;
    // A node alone in its ring can only be its parent's sole child, so the parent ends with none.
    // Otherwise the neighbours are joined and firstChild moves on: taking A out of A, B, C leaves
    // B, C with B first. This must happen before the node's own links are closed on itself,
    // because nextSibling is still needed.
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
    // Tested before anything is detached, so a refused call leaves the tree as it was. Linking a
    // node below itself would cut the loop off from the root. A null parent passes the test and
    // just makes the node a root; unlike Unlink, that keeps instance and nodeId.
    if (!node || (parent && IsDescendantOf(parent, node, true)))
        return;
    DetachFromRing(node);
    if (!parent)
        return;
    // The node may bring borrowers into the parent's tree.
    objLINK_MAP::Get().NoteChange();
    node->parent = parent;
    // The last child is found without a walk as the first one's prevSibling. With a single child
    // A, first and last are the same node, and adding B leaves A and B pointing at each other both
    // ways. The empty case needs no ring work, since DetachFromRing already closed the node on
    // itself.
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
    // The instance is told while nodeId still holds the node's slot; both fields are cleared only
    // afterwards.
    if (instance)
        instance->RemoveObject(this);
    instance = nullptr;
    nodeId = -1;
}

void m3dOBJECT_ITER::Next()
{
    if (!current)
        return;
    // Walks without a stack, by parent and sibling links. For a start S with children A and B, and
    // A1 under A, the order is A, A1, B: A1 is last in its ring, so the walk climbs to A and steps
    // to B, whose next sibling is the first child again, so it climbs to S and ends.
    if (!skipChildren && current->firstChild) {
        current = current->firstChild;
        return;
    }
    // The request covers one node only; left set, it would pass over the subtrees of later nodes
    // too.
    skipChildren = false;
    while (current != start) {
        m3dOBJECT* p = current->parent;
        if (!p)
            break;
        // In a closed ring, a next sibling equal to the parent's first child marks the last child.
        if (current->nextSibling != p->firstChild) {
            current = current->nextSibling;
            return;
        }
        current = p;
    }
    current = nullptr;
}

namespace {

// Pushed last to first, so that the first child comes off next.
template <class STACK>
void PushChildrenOnto(m3dOBJECT* o, STACK& stack)
{
    m3dOBJECT* first = o->firstChild;
    if (!first)
        return;
    int32_t pushed = 0;
    // Starts at the last child and runs backwards until the first has been pushed. An only child
    // is its own prevSibling, so it is pushed once.
    for (m3dOBJECT* c = first->prevSibling; pushed < m3dOBJECT::kWalkLimit; c = c->prevSibling) {
        stack.Push(c);
        ++pushed;
        if (c == first)
            break;
    }
}

}   // namespace

void m3dOBJECT::PushChildren(m3dOBJECT* o, dsVECTOR<m3dOBJECT*>& stack) { PushChildrenOnto(o, stack); }
void m3dOBJECT::PushChildren(m3dOBJECT* o, WALK_STACK& stack) { PushChildrenOnto(o, stack); }

void m3dOBJECT::SetFlagsUp(uint32_t bits, m3dOBJECT* node)
{
    // Stops at the first node that already has any of the bits, on the assumption that its
    // ancestors were marked with it. With several bits this matters: asking for 0x6 on a node that
    // has 0x2 does not add 0x4.
    for (int32_t depth = 0; node && !(node->flags & bits) && depth < kMaxParentDepth; ++depth, node = node->parent)
        node->flags |= bits;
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
    // Each entry pairs a source node with the copy that will be its parent, so a copy can be
    // linked as soon as it is made.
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
        // PushChildren delivers the children last to first, and pushing them in that order puts
        // the first child on top. LinkToParent appends, so the copies end up in the source's
        // order.
        for (int32_t i = 0; i < children.Count(); ++i)
            stack.Push({children[i], copy});
    }
    return top;
}

void m3dOBJECT::DeleteTree(m3dOBJECT* root)
{
    // The whole list is gathered before the first delete, because the links of a deleted node can
    // no longer be followed. The root is not taken out of a ring here: unlink it first if it still
    // has a parent or siblings.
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
    // The bit must go together with the old pointer; left set, the new copy would be taken for the
    // source's and never freed.
    borrowFlags &= ~m3dBORROW_NAME;
    return true;
}

void m3dOBJECT::FreeName()
{
    if (name && !(borrowFlags & m3dBORROW_NAME))
        dsFree(name);
    name = nullptr;
    borrowFlags &= ~m3dBORROW_NAME;
}

bool m3dOBJECT::UnshareName()
{
    if (!(borrowFlags & m3dBORROW_NAME))
        return true;
    // The old pointer is dropped without being freed, since the text belongs to the source.
    name = CopyText(name);
    borrowFlags &= ~m3dBORROW_NAME;
    return true;
}

// --- clones ---------------------------------------------------------------------------

void m3dOBJECT::CopyFields(m3dOBJECT* d, const m3dOBJECT* s)
{
    // A shallow copy: afterwards both nodes hold the same geometry, matrix and name pointers. The
    // caller must replace or mark as borrowed whatever the destination does not own before either
    // node is destroyed.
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
    // Undoes the parts of the shallow copy that must not be shared. The matrix pointers are
    // cleared before the Alloc calls so that these make new slots instead of finding the source's.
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
    // Clears 0x100, 0x200 and 0x400, the prepared bits of the render data, which the copy does not
    // have yet.
    copy->stateFlags &= uint16_t(~0x700u);
    copy->borrowFlags |= m3dBORROW_NAME;

    if (geom) {
        // Copying the holder copies the pointer to the geometry record, not the record, so both
        // nodes see the same streams until one is unshared.
        copy->geom = new m3dOBJ_GEOM(*geom);
        copy->geom->source = this;
        objLINK_MAP::Get().NoteChange();
        copy->geom->counter = 0;
        copy->geom->tagWord = 0;
        copy->geom->cloneHook = nullptr;
        copy->geom->hooks = nullptr;   // hooks stay with the node they attached to
        // The holder owns these or holds a reference to them, so keeping the pointers would
        // release them twice.
        copy->geom->ord = nullptr;
        copy->geom->texUsage = nullptr;
        copy->geom->lightSample = nullptr;
        flags |= m3dOBJ_LENDS;
        // These five bits are set whether or not the stream exists; the ones below only for
        // streams present. Texture sets 0 and 2, for example, add 0x800 and 0x2000.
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

    // An independent copy leaves the instance and takes over its buffers at once. This path never
    // asks the clone hook.
    if (!keepShared) {
        copy->instance = nullptr;
        copy->nodeId = -1;
        copy->MakeUnique();
        return copy;
    }
    // Asked last, so the hook sees a finished copy. It is the source's hook, as the copy's own
    // pointer was cleared above.
    if (geom && geom->cloneHook && !geom->cloneHook->OnClone(copy)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

void m3dOBJECT::TransformVertices(const m3dMATR& matrix)
{
    // Compact positions are left alone because the transform below reads and writes three floats,
    // 12 bytes a vertex.
    if (!GetStream(m3dSTREAM_POSITIONS) || vertexCount <= 0 || HasAnyFlag64(m3dFMT_QUANT_POSITIONS))
        return;
    UnsharePositions();
    // Fetched after unsharing, which can replace the buffer. The stored bounds and normals are not
    // updated here.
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
        // The bounds live in the shared record, so without this a clone would overwrite its
        // source's box. The stream test above already proved that geom exists.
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
    // The box is input as well as output: with neither a table nor a world matrix, its incoming
    // min serves as the pivot. When a table is given, it must have an entry for the node's index.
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
        // Half the length of the cross product, the half taken under the root as 0.25. Legs of 3
        // and 4 give a cross length of 12, and the root of 0.25 x 144 is 6. The corners are in
        // object space, so the node's scale does not count.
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
    // Part counts and first faces are 16-bit, so more than 65,535 faces cannot have a part each.
    if (faceCount <= 0 || faceCount > 0xFFFF)
        return;
    // Already split means that part i holds exactly face i, for every i; an equal count alone does
    // not prove it.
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
        // A missing part gives an empty loop, and a range reaching past the last face is cut
        // there. Where parts overlap, the later one wins; a face in no part keeps a new part's
        // defaults.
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

bool m3dOBJECT::MergeEqualFaceGroups(bool tree)
{
    if (tree) {
        Walk(this, [](m3dOBJECT* o) {
            o->MergeEqualFaceGroups(false);
            return true;
        });
        return true;
    }
    m3dGEOM_PARTS* old = GetParts();
    if (!geom || !old || old->count < 2)
        return true;
    for (int32_t i = 0; i < old->count; ++i)
        if (!old->items[i])
            return true;   // a table with holes is left as it is
    // Counts the runs first so that the table is sized once. The second pass must split by the
    // same comparison, or run would leave the table. Layers A, A, B, A make three runs: only
    // neighbours join, since no face is moved here.
    int32_t runs = 1;
    for (int32_t i = 1; i < old->count; ++i)
        if (old->items[i]->layers.Compare(old->items[i - 1]->layers) != 0)
            ++runs;
    if (runs == old->count)
        return true;

    m3dGEOM_PARTS* table = new m3dGEOM_PARTS();
    table->Resize(runs);
    // A range grows to the end of each group of its run; a group that ends
    // before the range does (groups out of order) leaves it as it is.
    auto extend = [](uint16_t first, uint16_t& count, int32_t groupFirst, int32_t groupCount) {
        // For a range from 10 with 5 faces and a group from 12 with 8, the end becomes max(15, 20)
        // and the count 10.
        count = uint16_t(std::max(int32_t(first) + count, groupFirst + groupCount) - first);
    };
    int32_t run = -1;
    for (int32_t i = 0; i < old->count; ++i) {
        const m3dGEOM_PART& g = *old->items[i];
        if (i == 0 || g.layers.Compare(old->items[i - 1]->layers) != 0) {
            m3dGEOM_PART& part = *table->items[++run];
            part.Assign(g);
            // Assign gave the part an extra record of its own. The pointer is cleared after the
            // free so that the part's destruction does not free it again.
            m3dOBJECT::FreeGroupBlock(part.extra);
            part.extra = nullptr;
            continue;
        }
        m3dGEOM_PART& part = *table->items[run];
        extend(part.firstVertex, part.vertexCount, g.firstVertex, g.vertexCount);
        extend(part.firstFace, part.faceCount, g.firstFace, g.faceCount);
        for (int c = 0; c < 5; ++c) {
            part.rangeMin[c] = std::min(part.rangeMin[c], g.rangeMin[c]);
            part.rangeMax[c] = std::max(part.rangeMax[c], g.rangeMax[c]);
        }
    }
    SetParts(table);
    // With the flag set, PartOfFace answers the face number as the part number, which no longer
    // holds once parts are joined.
    flags &= ~m3dOBJ_PARTS_PER_FACE;
    return true;
}

bool m3dOBJECT::MergeParts(bool reorder)
{
    if (!reorder)
        return MergeEqualFaceGroups(false);
    m3dGEOM_PARTS* old = GetParts();
    if (!geom || faceCount <= 0 || !old)
        return true;
    for (int32_t i = 0; i < old->count; ++i)
        if (!old->items[i])
            return true;   // a table with holes is left as it is
    const int32_t n = old->count;
    // A permutation of part numbers is sorted rather than the table, because the old order and
    // face ranges are still needed to move the faces.
    std::vector<int32_t> order(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i)
        order[size_t(i)] = i;
    auto less = [old](int32_t a, int32_t b) { return old->items[a]->layers.Compare(old->items[b]->layers) < 0; };
    if (reorder) {
        bool sorted = true;
        for (int32_t i = 0; i + 1 < n && sorted; ++i)
            sorted = old->items[order[size_t(i)]]->layers.Compare(old->items[order[size_t(i + 1)]]->layers) <= 0;
        // Stable, so parts with equal layers keep their relative order, and their faces with them.
        if (!sorted)
            std::stable_sort(order.begin(), order.end(), less);
    }

    // One future part, with its counts in 32 bits while they add up. source points into the old
    // table, so its layers must be copied before SetParts.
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
        // Parts of 2, 3 and 4 faces with materials A, B, A are visited as A, A, B and give two
        // records: start 0 with 6 faces, and start 6 with 3.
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
        // The faces are gathered from a copy because source and target ranges share one buffer,
        // and a direct move could overwrite faces not yet read. In the example above, the new
        // order is old faces 0, 1, 5 to 8, then 2 to 4.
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

    // Comes after the face move, which still reads the old parts through order.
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
