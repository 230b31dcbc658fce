// The node's matrix slots, the world matrix rule and its subtree passes,
// placement edits, bounds in object and world space, and the bakes of
// matrices into vertices.
#include <cmath>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"

namespace {

const m3dMATR& XfIdentity()
{
    static const m3dMATR identity = [] {
        m3dMATR m;
        m.SetIdentity();
        return m;
    }();
    return identity;
}

m3dMATR* XfNewIdentity()
{
    m3dMATR* m = new m3dMATR;
    m->SetIdentity();
    return m;
}

m3dV XfRow(const m3dMATR& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

// The matrix a node's world matrix is built on: its parent's world, the
// placement of its instance for a root, or none (null).
bool XfBase(const m3dOBJECT* parent, objINSTANCE* owner, m3dMATR& out)
{
    if (parent) {
        out = parent->GetWorld();
        return true;
    }
    if (owner) {
        owner->GetPlacementMatrix(out);
        return true;
    }
    return false;
}

// The rotation of a matrix: unit axis rows, no position.
m3dMATR XfRotation(const m3dMATR& m)
{
    m3dMATR r = m;
    r.RemoveScale();
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
    r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
    r.m[3][3] = 1.0f;
    return r;
}

// The walk of the subtree passes: visit(node, parent) answers whether to
// descend below the node. Frozen nodes are neither visited nor descended.
template <class VISIT>
void XfWalk(m3dOBJECT* root, const m3dOBJECT* rootParent, VISIT visit)
{
    // Depth first through the tree's own links (first child, the sibling
    // ring, the parent), parents before children and the first child
    // first; no stack, so a walk allocates nothing.
    m3dOBJECT* node = root;
    for (int32_t seen = 0; node && seen < 1000000; ++seen) {
        const m3dOBJECT* parentOf = node == root ? rootParent : node->parent;
        const bool descend = !(node->hideFlags & m3dHIDE_FROZEN) && visit(node, parentOf);
        if (descend && node->firstChild) {
            node = node->firstChild;
            continue;
        }
        // The next sibling of the node or of its nearest ancestor below root.
        while (node != root) {
            m3dOBJECT* up = node->parent;
            if (!up)
                return;
            if (node->nextSibling != up->firstChild) {
                node = node->nextSibling;
                break;
            }
            node = up;
        }
        if (node == root)
            return;
    }
}

}   // namespace

// --- matrix slots -------------------------------------------------------------------

m3dMATR& m3dOBJECT::AllocWorldMatrix()
{
    if (!worldMatrix)
        worldMatrix = XfNewIdentity();
    return *worldMatrix;
}

m3dMATR& m3dOBJECT::AllocLocalMatrix()
{
    if (!localMatrix)
        localMatrix = XfNewIdentity();
    return *localMatrix;
}

m3dMATR& m3dOBJECT::AllocPrevWorldMatrix()
{
    if (!prevWorldMatrix)
        prevWorldMatrix = XfNewIdentity();
    return *prevWorldMatrix;
}

void m3dOBJECT::SavePrevWorldMatrix(const m3dMATR& matrix) { AllocPrevWorldMatrix() = matrix; }

void m3dOBJECT::FreeWorldMatrix()
{
    delete worldMatrix;
    worldMatrix = nullptr;
}

void m3dOBJECT::FreeLocalMatrix()
{
    delete localMatrix;
    localMatrix = nullptr;
}

void m3dOBJECT::FreePrevWorldMatrix()
{
    delete prevWorldMatrix;
    prevWorldMatrix = nullptr;
}

void m3dOBJECT::CopyWorldMatrix(m3dMATR& out) { out = AllocWorldMatrix(); }

const m3dMATR& m3dOBJECT::GetWorld() const { return worldMatrix ? *worldMatrix : XfIdentity(); }
const m3dMATR& m3dOBJECT::GetLocal() const { return localMatrix ? *localMatrix : XfIdentity(); }

// --- world matrix derivation ----------------------------------------------------------

void m3dOBJECT::UpdateWorldMatrix(const m3dOBJECT* parentNode, objINSTANCE* owner)
{
    if (flags & m3dOBJ_SKIN)
        return;
    if (!parentNode)
        parentNode = parent;
    if (!owner)
        owner = instance;
    m3dMATR base;
    const bool hasBase = XfBase(parentNode, owner, base);
    m3dMATR& world = AllocWorldMatrix();
    if (flags & m3dOBJ_PARENT_MATRIX)
        world = hasBase ? base : XfIdentity();
    else if (hasBase)
        m3dMATR::Mul(GetLocal(), base, world);
    else
        world = GetLocal();
}

void m3dOBJECT::UpdateSubtree(objINSTANCE* owner)
{
    XfWalk(this, parent, [owner](m3dOBJECT* node, const m3dOBJECT* p) {
        node->UpdateWorldMatrix(p, owner);
        return true;
    });
}

void m3dOBJECT::UpdateAnimatedSubtree(objINSTANCE* owner)
{
    XfWalk(this, parent, [owner](m3dOBJECT* node, const m3dOBJECT* p) {
        if (!(node->flags & m3dOBJ_ANIMATED))
            return false;
        node->UpdateWorldMatrix(p, owner);
        return true;
    });
}

void m3dOBJECT::UpdateStaticSubtree(objINSTANCE* owner)
{
    XfWalk(this, parent, [owner](m3dOBJECT* node, const m3dOBJECT* p) {
        if (!(node->flags & m3dOBJ_ANIMATED))
            node->UpdateWorldMatrix(p, owner);
        return true;
    });
}

void m3dOBJECT::UpdateTree(const m3dOBJECT* stop, objINSTANCE* owner)
{
    dsVECTOR<m3dOBJECT*> chain;
    for (m3dOBJECT* p = parent; p && chain.Count() < 1000000; p = p->parent) {
        chain.Push(p);
        if (p == stop)
            break;
    }
    for (int32_t i = chain.Count() - 1; i >= 0; --i)
        chain[i]->UpdateWorldMatrix(nullptr, nullptr);
    UpdateWorldMatrix(nullptr, owner);
}

bool m3dOBJECT::GetWorldMatrix(objINSTANCE* owner, m3dMATR* out)
{
    if (!owner)
        owner = instance;
    if (!owner) {
        if (out)
            out->SetIdentity();
        return true;
    }
    owner->Lock();
    // A clean tree holds current world matrices; a dirty one is brought up
    // to date along this node's chain only.
    if (!owner->IsClean(objDIRTY_TREE)) {
        owner->Update(objDIRTY_POSE);
        if (!(owner->GetFlags2() & objINST2_NO_TREE_UPDATE))
            UpdateTree(nullptr, owner);
    }
    if (out) {
        if (flags & (m3dOBJ_NO_MATRIX | m3dOBJ_SKIN))
            out->SetIdentity();
        else
            *out = GetWorld();
    }
    owner->Unlock();
    return true;
}

// --- placement edits ------------------------------------------------------------------

void m3dOBJECT::RotateAroundAxis(float degrees, const m3dV& axis)
{
    const m3dMATR world = AllocWorldMatrix();
    m3dMATR inverse;
    if (!world.Invert(inverse))
        return;
    m3dV unit = axis;
    if (!unit.Normalize())
        return;
    m3dMATR turn, turned;
    turn.SetRotationAround(XfRow(world, 3), unit, degrees);
    m3dMATR::Mul(world, turn, turned);
    // local' = turned world x inverse(base), and base = inverse(local) x world.
    m3dMATR toBase;
    m3dMATR::Mul(inverse, GetLocal(), toBase);   // inverse(base)
    m3dMATR::Mul(turned, toBase, AllocLocalMatrix());
    MarkMatrixChanged();
}

int m3dOBJECT::TurnToward(const m3dOBJECT* reference, const m3dV& direction)
{
    if (!reference)
        return 0;
    m3dV d;
    XfRotation(GetWorld()).RotateVectorTo(XfRow(reference->GetLocal(), 3), d);
    if (!d.Normalize())
        return 0;
    m3dV axis = m3dV::Cross(direction, d);
    if (!axis.Normalize())
        return 0;
    // The turn by the angle between them about their normal carries
    // direction onto d.
    RotateAroundAxis(m3dV::AngleDeg(direction, d), axis);
    return 1;
}

namespace {

// Local matrices of node and (keepFirstChild) its first child after node's
// world matrix becomes target.
void XfPlace(m3dOBJECT* node, const m3dMATR& target, bool keepFirstChild)
{
    const m3dMATR oldWorld = node->GetWorld();
    m3dMATR base;
    if (XfBase(node->parent, node->parent ? nullptr : node->instance, base))
        m3dMATR::MulInverse(target, base, node->AllocLocalMatrix());
    else
        node->AllocLocalMatrix() = target;
    node->AllocWorldMatrix() = target;
    if (keepFirstChild && node->firstChild) {
        // The child's world (local x old world) stays: local x old world x
        // inverse(new world).
        m3dMATR childWorld;
        m3dMATR::Mul(node->firstChild->GetLocal(), oldWorld, childWorld);
        m3dMATR::MulInverse(childWorld, target, node->firstChild->AllocLocalMatrix());
    }
    node->MarkMatrixChanged();
    if (node->instance)
        node->instance->SetDirty(objDIRTY_TREE, true);
}

}   // namespace

void m3dOBJECT::Orient(const m3dV& position, const m3dV* x, const m3dV* y, const m3dV* z, bool keepFirstChild)
{
    m3dMATR frame;
    const int given = (x ? 1 : 0) + (y ? 1 : 0) + (z ? 1 : 0);
    if (given >= 2)
        frame.SetAxes(position, x, y, z);
    else if (x)
        frame.SetDirAsX(position, *x);
    else if (y)
        frame.BuildBasis(position, *y);
    else if (z)
        frame.SetDirUp(position, *z);
    else {
        frame = AllocWorldMatrix();
        frame.m[3][0] = position.x, frame.m[3][1] = position.y, frame.m[3][2] = position.z;
    }
    XfPlace(this, frame, keepFirstChild);
}

void m3dOBJECT::SetWorldPlacement(const m3dMATR& matrix, bool keepFirstChild) { XfPlace(this, matrix, keepFirstChild); }

void m3dOBJECT::RotateWorld(float degrees, const m3dV& axis)
{
    if (!parent)
        return;
    m3dMATR turn, turned, parentInverse, rotation;
    turn.SetRotationAround({0.0f, 0.0f, 0.0f}, axis, degrees);
    m3dMATR::Mul(XfRotation(GetWorld()), turn, turned);
    m3dMATR::TransposeTo(XfRotation(parent->GetWorld()), parentInverse);
    m3dMATR::Mul(turned, parentInverse, rotation);
    m3dMATR& local = AllocLocalMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            local.m[r][c] = rotation.m[r][c];
}

// --- bounds ---------------------------------------------------------------------------

void m3dOBJECT::GetLocalBox(m3dBOX& out) const
{
    if (const m3dGEOM_DESC* d = GetDesc())
        out = d->bounds;
    else
        out = m3dBOX{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
}

void m3dOBJECT::GetCenter(m3dV& out)
{
    if (instance) {
        instance->Update(objDIRTY_TREE);
        if (flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)) {
            instance->GetPos(out);
            return;
        }
    }
    // The local box of the geometry; world-space vertices need no matrix.
    if (const m3dGEOM_DESC* d = GetDesc()) {
        m3dV local;
        d->bounds.GetCenter(local);
        if (worldMatrix && !(flags & m3dOBJ_NO_MATRIX))
            worldMatrix->TransformPointTo(local, out);
        else
            out = local;
        return;
    }
    out = worldMatrix ? XfRow(*worldMatrix, 3) : m3dV{0.0f, 0.0f, 0.0f};
}

void m3dOBJECT::GetOBox(m3dOBOX& out) const
{
    if (instance && (flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT))) {
        out = instance->GetOBox(true);
        return;
    }
    m3dBOX box;
    GetLocalBox(box);
    const m3dV size = box.max - box.min;
    m3dOBOX local;
    local.Set(box.min, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, size);
    if (instance)
        local.Transform(GetWorld(), out);
    else
        out = local;
}

// --- vertices -------------------------------------------------------------------------

void m3dOBJECT::BakeToObjectSpace()
{
    if (!instance || !(flags & m3dOBJ_NO_MATRIX))
        return;
    instance->Update(objDIRTY_TREE);
    m3dMATR inverse;
    if (!GetWorld().Invert(inverse))
        return;
    m3dV v;
    for (int32_t i = 0; i < vertexCount; ++i)
        if (GetVertex(i, v)) {
            inverse.TransformPoint(v);
            SetVertex(i, v);
        }
    flags &= ~m3dOBJ_NO_MATRIX;
}

void m3dOBJECT::FreezeLocalMatrix()
{
    const m3dMATR local = GetLocal();
    m3dV v;
    for (int32_t i = 0; i < vertexCount; ++i)
        if (GetVertex(i, v)) {
            local.TransformPoint(v);
            SetVertex(i, v);
        }
    for (m3dOBJECT* c = firstChild; c; c = NextChild(c))
        m3dMATR::Mul(c->GetLocal(), local, c->AllocLocalMatrix());
    AllocLocalMatrix().SetIdentity();
}

m3dOBJECT* m3dOBJECT::FindTemplateNode() const
{
    if (!instance || !instance->tpl)
        return nullptr;
    const int16_t index = nodeIndex;
    return FindIf(instance->tpl->root, [index](m3dOBJECT* o) { return o->nodeIndex == index; });
}
