// The destruction layer: breakable bodies and the breaking off of their
// pieces.
//
// A breakable body is a body of the world that owns its breakable shape
// tree (a tree of an asset, physASSET_BREAKABLE) and the leaves of it that
// it still holds. Breaking off replaces the body by one body for the
// leaves that stay (when any) and one body for each leaf that goes; each
// new body is a breakable body of its own leaves. The destruction world
// (physDESTRUCTION_WORLD) is the set of breakable bodies of a kit world.
//
// Kit shapes of asset shapes (physKitShapeOf) serve every body made from
// an asset. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/physkit/phys_asset.h"

class btCollisionShape;
class physDESTRUCTIBLE;
class physGFX_BODY;
class physGFX_SHAPE;
class physGFX_SYSTEM;
class physRIGID_OBJECT;

// The kit shape of an asset shape; a list becomes a compound that keeps
// its children alive. Null for kind none, sizes of 0 or a mesh without
// triangles.
std::shared_ptr<btCollisionShape> physKitShapeOf(const physASSET_SHAPE& shape);
// The matrix of an asset transform.
m3dMATR physMatrixOf(const physASSET_TRANSFORM& transform);

// A leaf of a breakable tree placed in its body (the transforms of the
// pieces from the root down to it).
struct physPIECE_PLACE {
    int32_t piece = -1;
    m3dMATR transform;
};

// The pre-break's choice over the leaves a body holds (in tree order): a
// leaf whose flags (its own, or the larger of an ancestor's; flagsOf
// answers a piece's) have 0x8 ("physics_disable_break") always stays; any
// other stays unless random() (uniform in [0, 1]) is below x. Both lists
// carry the leaves' places in the body.
void physPreBreakSelect(const physASSET_BREAKABLE& tree, const std::vector<int32_t>& held, float x,
                        const std::function<float()>& random, const std::function<uint8_t(int32_t)>& flagsOf,
                        std::vector<physPIECE_PLACE>& stay, std::vector<physPIECE_PLACE>& go);

class physBREAKABLE_BODY : public dsWEAK_TARGET {
public:
    // All the tree's leaves, held by object (which the caller owns).
    physBREAKABLE_BODY(const physASSET_BREAKABLE* tree, physRIGID_OBJECT* object);
    // Only these leaves, the body's frame at piece `frame` (0: the tree's
    // frame, the root's own transform left out).
    physBREAKABLE_BODY(const physASSET_BREAKABLE* tree, physRIGID_OBJECT* object, std::vector<int32_t> leaves,
                       int32_t frame = 0);
    physBREAKABLE_BODY(const physBREAKABLE_BODY&) = delete;
    physBREAKABLE_BODY& operator=(const physBREAKABLE_BODY&) = delete;
    // Its graphics go first, then its hold on their shape.
    ~physBREAKABLE_BODY();

    const physASSET_BREAKABLE* GetTree() const { return m_tree; }
    physRIGID_OBJECT* GetObject() const { return m_object; }
    const std::vector<int32_t>& GetLeaves() const { return m_leaves; }
    int32_t GetFrame() const { return m_frame; }
    // The contact-impulse limit: the change of speed a contact must
    // exceed to break the body; below 0 none, and contacts, however hard,
    // do not break it (break requests still do). None when made; the
    // breakable that lists the body gives it one (AddBody).
    void SetImpulseLimit(float limit) { m_impulseLimit = limit; }
    float GetImpulseLimit() const { return m_impulseLimit; }
    // The switch (a frozen body's, the impulse-limit operation's): off
    // takes a limit the body has away and remembers it; on gives a body
    // without a limit the one remembered, when one was (never one the body
    // did not have). Off without a limit and on with one do nothing.
    void SetImpulseLimitOff(bool off);
    bool IsImpulseLimitOff() const { return m_impulseLimit < 0.0f; }
    // The limit the switch remembered; -1 until it switched one off.
    float GetRememberedImpulseLimit() const { return m_rememberedLimit; }
    // The controller kind of the tree's root (1: pieces break off as given).
    uint8_t GetControllerKind() const;

    // The breakable that lists the body; null until listed.
    physDESTRUCTIBLE* GetOwner() const { return m_owner; }
    void SetOwner(physDESTRUCTIBLE* owner) { m_owner = owner; }
    // The body's graphics over shape, made by system for its owner's
    // instance (phys_breakable_graphics.h); null shape or system: none.
    void AttachGraphics(physGFX_SYSTEM* system, std::shared_ptr<physGFX_SHAPE> shape);
    physGFX_BODY* GetGraphics() const { return m_graphics.get(); }
    // Whether the body's graphics are one leaf (physBODY_LEAF_PIECE).
    bool IsLeafPiece() const;
    // After a step: a body with a running release timer enters its set's
    // switch-out list; while the body is awake (and once more when it fell
    // asleep) its graphics hear it moved and its parts follow its
    // transform at the world's current time. 1.
    int32_t UpdateGraphics();

private:
    const physASSET_BREAKABLE* m_tree;
    physRIGID_OBJECT* m_object;
    std::vector<int32_t> m_leaves;
    int32_t m_frame = 0;
    float m_impulseLimit = -1.0f;
    float m_rememberedLimit = -1.0f;
    bool m_wasAwake = false;
    physDESTRUCTIBLE* m_owner = nullptr;
    std::shared_ptr<physGFX_SHAPE> m_graphicsShape;
    std::unique_ptr<physGFX_BODY> m_graphics;
};

// The place of piece `piece` in the frame of piece `frame` (an ancestor of
// it or itself; frame 0 leaves out the root's own transform). False when
// frame is not on the way up from piece.
bool physPlaceInFrame(const physASSET_BREAKABLE& tree, int32_t frame, int32_t piece, m3dMATR& place);

// The walk of physPlaceInFrame without its matrices: calls step(at) for
// each piece from `piece` up to, not including, `frame`; true when `frame`
// is reached, false at the root, at an index outside the tree or after
// more steps than the tree has pieces (a hand-made tree cannot loop).
template <class STEP>
bool physWalkToFrame(const physASSET_BREAKABLE& tree, int32_t frame, int32_t piece, STEP&& step)
{
    const int32_t count = int32_t(tree.pieces.size());
    for (int32_t at = piece, steps = 0; steps <= count; ++steps) {
        if (at < 0 || at >= count)
            return false;
        if (at == frame)
            return true;
        if (at == 0)
            return false;
        step(at);
        at = tree.pieces[size_t(at)].parent;
    }
    return false;
}
// The held leaves below piece `node` (or the node itself when it is a held
// leaf), in the order held, at their places in the node's frame.
std::vector<physPIECE_PLACE> physHeldLeavesBelow(const physASSET_BREAKABLE& tree, int32_t node,
                                                 const std::vector<int32_t>& held);
// The lowest piece whose subtree holds every given leaf; -1 for none.
int32_t physCommonAncestor(const physASSET_BREAKABLE& tree, const std::vector<int32_t>& leaves);

// The kit shape of some leaves of a tree at their places: the leaf's own
// shape for one leaf at the origin, else a compound.
std::shared_ptr<btCollisionShape> physKitShapeOfLeaves(const physASSET_BREAKABLE& tree,
                                                       const std::vector<physPIECE_PLACE>& leaves);

class physDESTRUCTION_WORLD {
public:
    physDESTRUCTION_WORLD() = default;
    physDESTRUCTION_WORLD(const physDESTRUCTION_WORLD&) = delete;
    physDESTRUCTION_WORLD& operator=(const physDESTRUCTION_WORLD&) = delete;

    // The breakable bodies of the world, which their owners keep; each
    // once.
    void Add(physBREAKABLE_BODY* body);
    void Remove(physBREAKABLE_BODY* body);
    bool Contains(const physBREAKABLE_BODY* body) const;
    int32_t Count() const { return int32_t(m_bodies.size()); }
    // The controller kind of bodies whose tree names none (0); 1.
    uint8_t GetDefaultControllerKind() const { return 1; }

private:
    std::vector<physBREAKABLE_BODY*> m_bodies;
};
