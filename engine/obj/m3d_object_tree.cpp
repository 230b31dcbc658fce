// Operations on whole subtrees of object nodes and on a node's transformed
// vertices: clones with a skip mask, world boxes and height ranges, the
// scratch points, clearing a node's contents, node filters, the prepared
// bits a video buffer rebuild clears.
#include <algorithm>

#include "engine/obj/m3d_object.h"

namespace {

// Boxes of vertices are at least this big on every axis.
constexpr float kMinBoxSize = 0.01f;
// Kind flags of nodes whose bounds do not come from their vertices.
constexpr uint32_t kNoVertexBounds = m3dOBJ_SKIN_ALT | m3dOBJ_HIDDEN_STATS;
// ClearContents takes these kinds off a node along with its geometry; the node's other flags stay.
constexpr uint32_t kClearedKinds = m3dOBJ_SKIN | m3dOBJ_SKIN_ALT;
// Walks stop after this many nodes, so a damaged tree cannot hang them.
constexpr int32_t kWalkLimit = 1000000;
// The prepared bits: records built, streams uploaded, faces uploaded.
constexpr uint16_t kPreparedBits = 0x100 | 0x200 | 0x400;

// One hook serves all nodes. Setting a new one replaces the last, and null turns the call off.
m3dOBJECT::CONTENTS_RELEASED gContentsReleased = nullptr;

bool Skipped(const m3dOBJECT* node, const uint32_t* skip)
{
    if (!skip)
        return false;
    // The mask holds one bit per node index, 32 to a word: index 37 is bit 5 of word 1. The cast
    // makes an index of -1 into 65535, so the mask must have a word for every index the tree can
    // show, up to 2048 words.
    const uint32_t index = uint16_t(node->nodeIndex);
    return (skip[index >> 5] >> (index & 31)) & 1;
}

// The children of node in ring order.
void Children(const m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out)
{
    out.Clear();
    for (m3dOBJECT* c = node->firstChild; c && out.Count() < kWalkLimit; c = node->NextChild(c))
        out.Push(c);
}

}   // namespace

// Copies parents before children with an explicit stack, so a deep tree cannot exhaust the call
// stack. The mask is not applied to this node itself, only to those below it. With a null parent
// the copy stays unlinked.
m3dOBJECT* m3dOBJECT::CloneTree(m3dOBJECT* parent, const uint32_t* skip)
{
    struct ITEM {
        m3dOBJECT* source;
        m3dOBJECT* parent;
    };
    m3dOBJECT* top = Clone(true);
    if (!top)
        return nullptr;
    if (parent)
        LinkToParent(top, parent);
    dsVECTOR<ITEM> stack;
    dsVECTOR<m3dOBJECT*> children;
    // Pushed last to first, so each parent's copies link in ring order.
    Children(this, children);
    for (int32_t i = children.Count() - 1; i >= 0; --i)
        stack.Push({children[i], top});
    // Skipped nodes count towards the limit too. If the limit is reached, the part copied so far
    // is returned.
    for (int32_t seen = 0; !stack.IsEmpty() && seen < kWalkLimit; ++seen) {
        const ITEM item = stack.Last();
        stack.Pop();
        // The children of a skipped node are never pushed, so its whole subtree is left out.
        if (Skipped(item.source, skip))
            continue;
        m3dOBJECT* copy = item.source->Clone(true);
        if (!copy) {
            // A refused clone fails the whole copy: nothing is left behind.
            top->Unlink();
            // The copy has already been taken out of the parent's ring, so deleting it leaves no
            // link to dead nodes there.
            DeleteTree(top);
            return nullptr;
        }
        LinkToParent(copy, item.parent);
        Children(item.source, children);
        for (int32_t i = children.Count() - 1; i >= 0; --i)
            stack.Push({children[i], copy});
    }
    return top;
}

m3dOBJECT* m3dOBJECT::CloneClearFlags(bool keepShared)
{
    m3dOBJECT* copy = Clone(keepShared);
    if (copy)
        copy->hideFlags &= ~m3dOBJ_CLONE_CLEARED_HIDE_FLAGS;
    return copy;
}

int32_t m3dOBJECT::GetVerticesTransformed(const m3dMATR* matrix, int mode, m3dV* out, int32_t first, int32_t count,
                                          int /*flag*/)
{
    if (!GetStream(m3dSTREAM_POSITIONS) || (GetFormat() & m3dFMT_QUANT_POSITIONS))
        return 0;
    // A negative first means the start and a negative count means the rest. With 10 vertices,
    // first 8 and count 5, two points are returned. They are written from out[0], not from
    // out[first].
    if (first < 0)
        first = 0;
    if (first >= vertexCount)
        return 0;
    if (count < 0 || count > vertexCount - first)
        count = vertexCount - first;
    // The scratch points are shared by all objects, so they hold this result only until the next
    // call that fills them.
    if (!out)
        out = objScratchPoints::ReserveVector(vertexCount);
    for (int32_t i = 0; i < count; ++i)
        GetVertex(first + i, out[i]);
    if (!matrix && (flags & m3dOBJ_NO_MATRIX))
        return count;
    m3dMATR used;
    // Without a matrix the world matrix is used and mode has no effect. With one, mode 2 combines
    // it with the world matrix, and any other mode applies it alone.
    if (!matrix)
        used = AllocWorldMatrix();
    else if (mode == 2)
        m3dMATR::Mul(AllocWorldMatrix(), *matrix, used);
    else
        used = *matrix;
    used.TransformPoints(count, out, int(sizeof(m3dV)), out, int(sizeof(m3dV)));
    return count;
}

bool m3dOBJECT::GetBox(m3dBOX& box, const m3dMATR* matrix, const objNODE_FILTER* filter)
{
    if ((filter && !filter->Accept(this)) || (flags & kNoVertexBounds) || vertexCount <= 0)
        return false;
    const int32_t n = GetVerticesTransformed(matrix, 2, nullptr, -1, -1, 0);
    if (n <= 0)
        return false;
    // Reads back the points that the call above left in the scratch buffer; nothing may fill the
    // buffer in between.
    box.FromPointsMin(objScratchPoints::ReserveVector(0), n, kMinBoxSize);
    return true;
}

bool m3dOBJECT::GetTreeBox(m3dOBJECT* node, m3dBOX& box, const m3dMATR* table, const m3dMATR* matrix,
                           const objNODE_FILTER* filter)
{
    bool any = false;
    Walk(node, [&](m3dOBJECT* o) {
        m3dBOX part;
        // Nodes without vertices count through their pivot box, unless their id is -1. A node that
        // has vertices but is refused by GetBox adds nothing. The filter is asked only about nodes
        // with vertices.
        const bool got = o->vertexCount > 0 ? o->GetBox(part, matrix, filter)
                                            : o->nodeId != -1 && GetPivotBox(o, part, table, matrix);
        if (got) {
            // The first box replaces whatever the caller passed in, and later ones extend it. If
            // no node gives a box, the caller's box is untouched.
            if (any)
                box.AddBox(part);
            else
                box = part;
            any = true;
        }
        return true;
    });
    return any;
}

bool m3dOBJECT::GetTreeBoxOrPivot(m3dOBJECT* node, m3dBOX& box, const m3dMATR* table, const m3dMATR* matrix,
                                  const objNODE_FILTER* filter)
{
    return GetTreeBox(node, box, table, matrix, filter) || GetPivotBox(node, box, table, matrix);
}

bool m3dOBJECT::GetHeightRange(float& minY, float& maxY)
{
    const int32_t n = GetVerticesTransformed(nullptr, 2, nullptr, -1, -1, 0);
    if (n <= 0)
        return false;
    const m3dV* points = objScratchPoints::ReserveVector(0);
    // Starting from the first point avoids made-up limits. Both outputs keep their old values when
    // there are no points.
    minY = maxY = points[0].y;
    for (int32_t i = 1; i < n; ++i) {
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    return true;
}

m3dV m3dOBJECT::GetScratchPoint(int32_t i) { return objScratchPoints::ReserveVector(i)[i]; }

// Depends on the scratch buffer holding all vertices of this object from index 0, as
// GetVerticesTransformed leaves them when out is null. All corners are checked before out is
// written.
bool m3dOBJECT::GetScratchTriangle(int32_t face, m3dPOLY& out) const
{
    int32_t corners[3];
    for (int c = 0; c < 3; ++c) {
        corners[c] = GetFaceVertexIndex(face, c);
        if (corners[c] < 0 || corners[c] >= vertexCount)
            return false;
    }
    const m3dV* points = objScratchPoints::ReserveVector(vertexCount);
    out.count = 3;
    for (int c = 0; c < 3; ++c)
        out.points[c] = points[corners[c]];
    return true;
}

void m3dOBJECT::ClearContents()
{
    // Done while the geometry still exists, because DestroyGeometry follows.
    if (geom)
        geom->cloneHook = nullptr;
    DestroyGeometry();
    flags &= ~kClearedKinds;
    vertexCount = 0;
    faceCount = 0;
    params.Release();
    properties = dsSTRING();
    // Runs last, so the hook sees a node that is already empty.
    if (gContentsReleased)
        gContentsReleased(this);
}

void m3dOBJECT::SetContentsReleasedHook(CONTENTS_RELEASED hook) { gContentsReleased = hook; }

// --- filters -----------------------------------------------------------------------------

void objNODE_FILTER::Collect(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out) const
{
    m3dOBJECT::Walk(root, [&](m3dOBJECT* o) {
        // The root is left out, and results are added to what out already holds. Build therefore
        // clears its lists first and tests the two roots itself.
        if (o != root && Accept(o))
            out.Push(o);
        return true;
    });
}

void objNODE_PAIR_SETS::Build(m3dOBJECT* a, m3dOBJECT* b, const objNODE_FILTER& filter)
{
    first.Clear();
    second.Clear();
    filter.Collect(a, first);
    filter.Collect(b, second);
    if (a && filter.Accept(a))
        first.Push(a);
    if (b && filter.Accept(b))
        second.Push(b);
    // Sorted by address, which allows binary search and merging of the two sets; the order of the
    // tree is lost.
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
}

void m3dOBJECT::ClearRenderFlagsTree(m3dOBJECT* root)
{
    if (!root)
        return;
    root->stateFlags = uint16_t(root->stateFlags & ~kPreparedBits);
    // The iterator starts on the root, which is already done, so the condition steps forward
    // before each test.
    for (m3dOBJECT_ITER it(root); it.Next(), it.Current();)
        it.Current()->stateFlags = uint16_t(it.Current()->stateFlags & ~kPreparedBits);
}
