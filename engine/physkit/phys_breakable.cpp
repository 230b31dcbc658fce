/*
 * Builds Bullet shapes from physics asset shapes, works out where the pieces of a breakable tree
 * lie and which leaves break off, and keeps the bodies made from such trees. physPreBreakSelect
 * sorts the held leaves into staying and going ones with their places in the root's frame;
 * physKitShapeOfLeaves turns such a list into one shape. For a part with another frame,
 * physCommonAncestor finds the piece and physHeldLeavesBelow the places under it. A
 * physBREAKABLE_BODY records its leaves and frame and moves its graphics after the rigid body,
 * while physDESTRUCTION_WORLD lists bodies without owning them.
 */
#include "engine/physkit/phys_breakable.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/physkit/phys_breakable_graphics.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_rigid_object.h"

namespace {

btTransform KitTransformOf(const physASSET_TRANSFORM& t)
{
    btQuaternion rotation(t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3]);
    // A quaternion near zero length has no direction to normalise and becomes no rotation. Any
    // other length is accepted: (0, 0, 0, 2) is the same as (0, 0, 0, 1).
    if (rotation.length2() < SIMD_EPSILON)
        rotation = btQuaternion::getIdentity();
    return btTransform(rotation.normalized(), btVector3(t.position[0], t.position[1], t.position[2]));
}

// False for NaN as well, so a shape with such a size is refused.
bool PositiveSize(float x) { return x > 0.0f; }

// A compound over child shapes that it keeps alive.
std::shared_ptr<btCollisionShape>
Compound(const std::vector<std::pair<btTransform, std::shared_ptr<btCollisionShape>>>& parts)
{
    auto* compound = new btCompoundShape(true, int(parts.size()));
    std::vector<std::shared_ptr<btCollisionShape>> kept;
    kept.reserve(parts.size());
    for (const auto& [transform, shape] : parts) {
        compound->addChildShape(transform, shape.get());
        kept.push_back(shape);
    }
    // btCompoundShape holds plain pointers to its children. The deleter carries a reference to
    // each, so they outlive the compound and are released only after it is deleted.
    return std::shared_ptr<btCollisionShape>(compound, [kept](btCollisionShape* s) mutable {
        delete s;
        kept.clear();
    });
}

// Goes down depth first, carrying the place and flags of the pieces above, and adds each held leaf
// to stay or go.
void Walk(const physASSET_BREAKABLE& tree, int32_t piece, const m3dMATR& above, uint8_t flagsAbove,
          const std::vector<int32_t>& held, const std::function<float()>& random,
          const std::function<uint8_t(int32_t)>& flagsOf, float x, std::vector<physPIECE_PLACE>& stay,
          std::vector<physPIECE_PLACE>& go, int32_t depth)
{
    // The tree was checked for cycles when read; the bound keeps a hand-made
    // one from recursing for ever.
    if (depth > int32_t(tree.pieces.size()))
        return;
    physPIECE_PLACE place;
    place.piece = piece;
    const m3dMATR local = physMatrixOf(tree.pieces[size_t(piece)].transform);
    // The piece's own transform comes first and the one above second; physPlaceInFrame multiplies
    // in the same order.
    m3dMATR::Mul(local, above, place.transform);
    // The larger number wins, the bits are not merged: a leaf with 0x2 below a piece with 0x8
    // counts as 0x8 and stays.
    const uint8_t flags = std::max(flagsAbove, flagsOf ? flagsOf(piece) : uint8_t(0));
    const std::vector<int32_t> children = physPieceChildren(tree, piece);
    if (children.empty()) {
        // A leaf the body no longer holds enters neither list and draws no random number.
        if (std::find(held.begin(), held.end(), piece) == held.end())
            return;
        // Bit 0x8 pins the leaf without a draw, so the flags affect how many random numbers are
        // used. With x 0.3, a draw of 0.29 breaks the leaf off and 0.31 leaves it.
        const bool stays = (flags & 0x8) != 0 || !(random() < x);
        (stays ? stay : go).push_back(place);
        return;
    }
    for (int32_t child : children)
        Walk(tree, child, place.transform, flags, held, random, flagsOf, x, stay, go, depth + 1);
}

}   // namespace

// Goes through the Bullet transform, so piece matrices and child shapes treat odd quaternions
// alike.
m3dMATR physMatrixOf(const physASSET_TRANSFORM& transform)
{
    m3dMATR out;
    physFromKit(KitTransformOf(transform), out);
    return out;
}

// Makes a new shape on each call, calling itself for the children of a list. Null means an unknown
// kind or unusable data, and callers must expect it.
std::shared_ptr<btCollisionShape> physKitShapeOf(const physASSET_SHAPE& s)
{
    physUseEngineHeap();
    switch (s.kind) {
    case physASSET_SHAPE_SPHERE:
        return PositiveSize(s.radius) ? std::shared_ptr<btCollisionShape>(new btSphereShape(s.radius)) : nullptr;
    case physASSET_SHAPE_BOX:
        if (!PositiveSize(s.halfExtents[0]) || !PositiveSize(s.halfExtents[1]) || !PositiveSize(s.halfExtents[2]))
            return nullptr;
        return std::shared_ptr<btCollisionShape>(
            new btBoxShape(btVector3(s.halfExtents[0], s.halfExtents[1], s.halfExtents[2])));
    case physASSET_SHAPE_CAPSULE:
        // Bullet takes the whole distance between the cap centres: half height 0.5 and radius 0.2
        // give 1.0 here and a capsule 1.4 long. The cylinder below takes half sizes, so nothing is
        // doubled there.
        return PositiveSize(s.radius)
                   ? std::shared_ptr<btCollisionShape>(new btCapsuleShape(s.radius, 2 * s.halfHeight))
                   : nullptr;
    case physASSET_SHAPE_CYLINDER:
        if (!PositiveSize(s.radius) || !PositiveSize(s.halfHeight))
            return nullptr;
        return std::shared_ptr<btCollisionShape>(new btCylinderShape(btVector3(s.radius, s.halfHeight, s.radius)));
    case physASSET_SHAPE_CONVEX_HULL: {
        if (s.points.size() < 3)
            return nullptr;
        auto* hull = new btConvexHullShape();
        // An incomplete last triple is dropped: 8 floats give 2 points. Passing false puts off the
        // bounds until all points are in, which makes the recalcLocalAabb call after the loop
        // necessary.
        for (size_t i = 0; i + 2 < s.points.size(); i += 3)
            hull->addPoint(btVector3(s.points[i], s.points[i + 1], s.points[i + 2]), false);
        hull->recalcLocalAabb();
        return std::shared_ptr<btCollisionShape>(hull);
    }
    case physASSET_SHAPE_TRIANGLE_MESH: {
        if (s.triangles.size() < 3 || s.points.size() < 3)
            return nullptr;
        auto* mesh = new btTriangleMesh(true, false);
        const size_t points = s.points.size() / 3;
        for (size_t i = 0; i + 2 < s.triangles.size(); i += 3) {
            btVector3 corner[3];
            for (size_t k = 0; k < 3; ++k) {
                // An index past the end uses the last point: with 4 points, index 9 reads point 3.
                // The size test above ensures at least one point, so points - 1 cannot wrap.
                const size_t at = std::min<size_t>(s.triangles[i + k], points - 1) * 3;
                corner[k] = btVector3(s.points[at], s.points[at + 1], s.points[at + 2]);
            }
            mesh->addTriangle(corner[0], corner[1], corner[2]);
        }
        auto* shape = new btBvhTriangleMeshShape(mesh, true);
        // The shape reads its triangles from mesh but does not own it, so mesh is deleted after
        // the shape.
        return std::shared_ptr<btCollisionShape>(shape, [mesh](btCollisionShape* p) {
            delete p;
            delete mesh;
        });
    }
    case physASSET_SHAPE_LIST: {
        std::vector<std::pair<btTransform, std::shared_ptr<btCollisionShape>>> parts;
        for (const physASSET_CHILD& child : s.children)
            if (std::shared_ptr<btCollisionShape> shape = physKitShapeOf(child.shape))
                parts.emplace_back(KitTransformOf(child.transform), std::move(shape));
        // Children without a shape were skipped; if none is left the list counts as no shape, not
        // as an empty compound.
        return parts.empty() ? nullptr : Compound(parts);
    }
    default: return nullptr;
    }
}

// random must be callable, since it is called unchecked for a held leaf that is not pinned;
// flagsOf may be empty, which means flags of 0 throughout.
void physPreBreakSelect(const physASSET_BREAKABLE& tree, const std::vector<int32_t>& held, float x,
                        const std::function<float()>& random, const std::function<uint8_t(int32_t)>& flagsOf,
                        std::vector<physPIECE_PLACE>& stay, std::vector<physPIECE_PLACE>& go)
{
    stay.clear();
    go.clear();
    if (tree.pieces.empty())
        return;
    m3dMATR identity;
    identity.SetIdentity();
    // The root's own transform is the body's frame.
    const std::vector<int32_t> children = physPieceChildren(tree, 0);
    if (children.empty()) {
        // A tree of one piece: the body is that leaf, and nothing can break
        // off it.
        if (std::find(held.begin(), held.end(), 0) != held.end())
            stay.push_back({0, identity});
        return;
    }
    const uint8_t rootFlags = flagsOf ? flagsOf(0) : uint8_t(0);
    for (int32_t child : children)
        Walk(tree, child, identity, rootFlags, held, random, flagsOf, x, stay, go, 1);
}

std::shared_ptr<btCollisionShape> physKitShapeOfLeaves(const physASSET_BREAKABLE& tree,
                                                       const std::vector<physPIECE_PLACE>& leaves)
{
    std::vector<std::pair<btTransform, std::shared_ptr<btCollisionShape>>> parts;
    for (const physPIECE_PLACE& leaf : leaves)
        if (std::shared_ptr<btCollisionShape> shape = physKitShapeOf(tree.pieces[size_t(leaf.piece)].shape))
            parts.emplace_back(physToKit(leaf.transform), std::move(shape));
    if (parts.empty())
        return nullptr;
    // Only a lone leaf exactly at the identity goes without a compound; any offset needs one to
    // carry it.
    if (parts.size() == 1 && parts[0].first == btTransform::getIdentity())
        return parts[0].second;
    return Compound(parts);
}

// An unbroken body: it holds every piece that has no children. The tree is kept by pointer and
// must outlive the body.
physBREAKABLE_BODY::physBREAKABLE_BODY(const physASSET_BREAKABLE* tree, physRIGID_OBJECT* object)
    : m_tree(tree), m_object(object)
{
    for (size_t i = 0; i < tree->pieces.size(); ++i)
        if (physPieceChildren(*tree, int32_t(i)).empty())
            m_leaves.push_back(int32_t(i));
}

// Takes the leaves and frame as given, without checking that the leaves lie below that frame.
physBREAKABLE_BODY::physBREAKABLE_BODY(const physASSET_BREAKABLE* tree, physRIGID_OBJECT* object,
                                       std::vector<int32_t> leaves, int32_t frame)
    : m_tree(tree), m_object(object), m_leaves(std::move(leaves)), m_frame(frame)
{
}

// Each visited transform is multiplied on after those gathered so far, which is right for a walk
// from the piece upwards. When the result is false, place may hold a partial product and must not
// be used.
bool physPlaceInFrame(const physASSET_BREAKABLE& tree, int32_t frame, int32_t piece, m3dMATR& place)
{
    place.SetIdentity();
    return physWalkToFrame(tree, frame, piece, [&](int32_t at) {
        m3dMATR out;
        m3dMATR::Mul(place, physMatrixOf(tree.pieces[size_t(at)].transform), out);
        place = out;
    });
}

// Leaves outside node are left out, and the rest keep the order of held.
std::vector<physPIECE_PLACE> physHeldLeavesBelow(const physASSET_BREAKABLE& tree, int32_t node,
                                                 const std::vector<int32_t>& held)
{
    std::vector<physPIECE_PLACE> out;
    for (int32_t leaf : held) {
        physPIECE_PLACE place;
        place.piece = leaf;
        if (physPlaceInFrame(tree, node, leaf, place.transform))
            out.push_back(place);
    }
    return out;
}

int32_t physCommonAncestor(const physASSET_BREAKABLE& tree, const std::vector<int32_t>& leaves)
{
    if (leaves.empty() || tree.pieces.empty())
        return -1;
    const int32_t count = int32_t(tree.pieces.size());
    // Only the yes or no of physPlaceInFrame matters in this search.
    m3dMATR unused;
    // Walk up from the first leaf until a piece holds every leaf.
    for (int32_t at = leaves[0], steps = 0; at >= 0 && at < count && steps <= count; ++steps) {
        bool all = true;
        for (int32_t leaf : leaves)
            all = all && physPlaceInFrame(tree, at, leaf, unused);
        // Starting from a leaf makes the first match the lowest one. If leaves 3 and 4 have parent
        // 1, whose parent is 0, piece 3 fails for leaf 4 and piece 1 is returned, not 0. The step
        // limit ends the search if the parent links form a ring.
        if (all)
            return at;
        at = tree.pieces[size_t(at)].parent;
    }
    return -1;
}

physBREAKABLE_BODY::~physBREAKABLE_BODY()
{
    // The graphics body was made over the shape, so it goes first.
    m_graphics.reset();
    m_graphicsShape.reset();
}

void physBREAKABLE_BODY::AttachGraphics(physGFX_SYSTEM* system, std::shared_ptr<physGFX_SHAPE> shape)
{
    m_graphics.reset();
    m_graphicsShape = std::move(shape);
    // Without a system or an owner the shape is still kept, but no graphics body exists.
    if (system && m_graphicsShape && m_owner)
        m_graphics = system->CreateBody(m_graphicsShape, m_owner->GetInstance(), this);
}

void physBREAKABLE_BODY::SetImpulseLimitOff(bool off)
{
    // A negative limit means off. Switching off at 50 remembers 50 and stores -1; a second
    // switch-off finds -1 and leaves the 50 alone, and switching on brings it back. Remembered
    // limits are at least 0, so the test against -0.5 tells whether there is one.
    if (off && m_impulseLimit >= 0.0f) {
        m_rememberedLimit = m_impulseLimit;
        m_impulseLimit = -1.0f;
    } else if (!off && m_impulseLimit < 0.0f && m_rememberedLimit > -0.5f) {
        m_impulseLimit = m_rememberedLimit;
    }
}

bool physBREAKABLE_BODY::IsLeafPiece() const { return m_object && (m_object->GetFlags() & physBODY_LEAF_PIECE) != 0; }

int32_t physBREAKABLE_BODY::UpdateGraphics()
{
    if (!m_object || !m_object->GetKitBody())
        return 1;
    // Comes before the sleep test, so a sleeping body with time on its release timer is switched
    // out too.
    if (m_object->GetReleaseTimer() > 0.0f)
        m_object->EnterSwitchOut();
    const bool awake = m_object->GetKitBody()->isActive();
    // The first update after falling asleep still runs, so the graphics get the resting pose;
    // later ones are skipped until the body wakes.
    if (!awake && !m_wasAwake)
        return 1;
    m_wasAwake = awake;
    if (!m_graphics)
        return 1;
    m_graphics->SetTransform();
    m3dMATR at;
    // Parts are placed at the transform between substeps, not at the last computed one.
    m_object->GetProxy()->GetStepTransform(at);
    m_graphics->PlaceParts(at);
    return 1;
}

uint8_t physBREAKABLE_BODY::GetControllerKind() const
{
    return m_tree->pieces.empty() ? uint8_t(0) : m_tree->pieces[0].controller;
}

// A body is listed once, however often it is added. The list keeps a plain pointer, so the body
// must be removed before it is destroyed.
void physDESTRUCTION_WORLD::Add(physBREAKABLE_BODY* body)
{
    if (body && !Contains(body))
        m_bodies.push_back(body);
}

void physDESTRUCTION_WORLD::Remove(physBREAKABLE_BODY* body)
{
    // Removing a body that is not listed changes nothing, and the others keep their order.
    m_bodies.erase(std::remove(m_bodies.begin(), m_bodies.end(), body), m_bodies.end());
}

bool physDESTRUCTION_WORLD::Contains(const physBREAKABLE_BODY* body) const
{
    return std::find(m_bodies.begin(), m_bodies.end(), body) != m_bodies.end();
}
