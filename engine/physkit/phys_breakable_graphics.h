// The graphics of breakable pieces: which parts (nodes) of a breakable's
// instance a piece shows and moves.
//
// A graphics shape is a tree of graphics nodes: a leaf names one part of
// the instance by its node index (and a second part shown and hidden with
// it, -1 for none), a compound node groups the nodes of other shapes. The
// breakable's asset has one shape for every piece of its trees: a leaf for
// a leaf piece, a compound over its children for any other. A graphics
// body binds a shape's node to one breakable body: it shows the parts
// while the body exists, places them where the body moves them (each part
// keeps its offset from the body as it was bound) and hides them when the
// body goes.
//
// Node ownership: destroying a shape marks its node released; a node no
// graphics body uses is freed at once, one still in use is parked in the
// graphics system (a list sorted by address) until its last body goes,
// which frees it. A compound node keeps the shapes of its children alive.
//
// Main thread, or inside the physics passes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"

class m3dOBJECT;
class objINSTANCE;
class physBODY_LINK;
class physBREAKABLE_BODY;
class physGFX_SHAPE;
class physGFX_SYSTEM;
struct physDESTR_ASSET;

// Flags of a piece from its node's property blocks.
enum : uint8_t {
    physPIECE_FILTER_EXPLOSION = 0x1,    // "physics_filter_explosion"
    physPIECE_FILTER_NEVER_SKIP = 0x2,   // "physics_filter_never_skip"
    physPIECE_QUALITY_DEBRIS = 0x4,      // "physics_quality_debris"
    physPIECE_DISABLE_BREAK = 0x8,       // "physics_disable_break"
};

// Hide word bit a bound part gets unless its link is held (physLINK_HELD):
// the instance's own matrix passes leave it where its body placed it.
constexpr uint32_t physPART_PLACED_BY_BODY = 0x800;
// Body flag of a piece whose breakable shape is one leaf.
constexpr uint32_t physBODY_LEAF_PIECE = 0x200000;

// Reads the part's "physics_event_cdt" block: its "number" key (0 when
// missing) goes to the link's event number, low 8 bits; without the block
// the link keeps its number.
void physReadCollisionEvent(const m3dOBJECT& part, physBODY_LINK& link);

class physGFX_NODE {
public:
    physGFX_NODE(const physGFX_NODE&) = delete;
    physGFX_NODE& operator=(const physGFX_NODE&) = delete;
    ~physGFX_NODE();

    bool IsCompound() const { return m_compound; }
    // Node indices of the instance's parts; -1 in a compound node.
    int32_t part = -1;
    int32_t secondPart = -1;
    // physPIECE_* of the part's property blocks; 0 in a compound node.
    uint8_t flags = 0;
    // Its shape was destroyed.
    bool released = false;
    // The graphics bodies using it.
    int32_t users = 0;
    // The nodes of the child shapes, in order; empty in a leaf.
    std::vector<physGFX_NODE*> children;
    // The asset of the leaf (a compound: of its first child).
    physDESTR_ASSET* asset = nullptr;
    // The shape that made it; null once that shape is gone.
    physGFX_SHAPE* GetOwner() const { return m_owner; }

    // Each applies to every leaf below a compound node, in order. Bind:
    // the part becomes the link's first node when the link has none (and
    // its collision event number is read); unless the link is held the
    // part is marked placed by its body; the parts are shown.
    void Bind(objINSTANCE* instance, physBODY_LINK& link) const;
    void Hide(objINSTANCE* instance) const;
    // The leaf's part index when index is its part or second part; -1
    // otherwise (a compound: the first answer that is not -1).
    int32_t FindPart(int32_t index) const;
    // Appends the part and the second part (when any) of every leaf.
    void CollectParts(objINSTANCE* instance, std::vector<m3dOBJECT*>& out) const;

    // Graphics nodes alive now (tests).
    static int32_t CountLive();

private:
    friend class physGFX_SHAPE;
    friend class physGFX_SYSTEM;
    friend class physGFX_BODY;
    physGFX_NODE(bool compound, physGFX_SHAPE* owner);
    // A released node no body uses any more is freed (and unparked).
    static void FreeIfUnused(physGFX_NODE* node);

    bool m_compound;
    physGFX_SHAPE* m_owner;
    std::vector<std::shared_ptr<physGFX_SHAPE>> m_childShapes;
    physGFX_SYSTEM* m_parkedIn = nullptr;
};

class physGFX_SHAPE {
public:
    // A leaf over the instance parts part and secondPart (-1: none).
    // system: where its node parks (null: it is freed by its last body).
    static std::shared_ptr<physGFX_SHAPE> CreateLeaf(physGFX_SYSTEM* system, int32_t part, int32_t secondPart);
    // A compound over the nodes of children, in order; null without a
    // first child or with a null child.
    static std::shared_ptr<physGFX_SHAPE> CreateCompound(physGFX_SYSTEM* system,
                                                         const std::vector<std::shared_ptr<physGFX_SHAPE>>& children);
    physGFX_SHAPE(const physGFX_SHAPE&) = delete;
    physGFX_SHAPE& operator=(const physGFX_SHAPE&) = delete;
    // Releases the node: freed when unused, else parked.
    ~physGFX_SHAPE();

    physGFX_NODE* GetNode() const { return m_node; }
    // 0 a leaf, 1 a compound.
    int32_t GetKind() const { return m_node->IsCompound() ? 1 : 0; }

private:
    physGFX_SHAPE(physGFX_SYSTEM* system, bool compound);

    physGFX_SYSTEM* m_system;
    physGFX_NODE* m_node;
};

// A part bound to a graphics body, at its offset from the body.
struct physGFX_PART {
    m3dOBJECT* part = nullptr;
    m3dMATR offset;
};

// One breakable body's graphics.
class physGFX_BODY : public dsWEAK_TARGET {
public:
    physGFX_BODY(objINSTANCE* instance, physGFX_NODE* node, physBREAKABLE_BODY* breakable);
    physGFX_BODY(const physGFX_BODY&) = delete;
    physGFX_BODY& operator=(const physGFX_BODY&) = delete;
    // The node loses a user (freed when released and unused).
    ~physGFX_BODY();

    objINSTANCE* GetInstance() const { return m_instance; }
    physGFX_NODE* GetNode() const { return m_node; }
    // The node's shape; null once it went.
    physGFX_SHAPE* GetGraphicsShape() const { return m_node->GetOwner(); }
    physBREAKABLE_BODY* GetBreakable() const { return m_breakable; }
    bool hideWhenWatched = false;

    // The body moved: while its kit body is active, the moved operation
    // (stage 0 of the post-step pass) marks its breakable and its body
    // moved by physics; an inactive body submits nothing.
    void SetTransform();
    // Binds the node to the body's link (Bind) and keeps each part's
    // offset from the body's transform body: the parts' world matrices
    // as they are now (as the instance places them, for a part no body
    // placed yet).
    void BindParts(const m3dMATR& body);
    // Places every bound part at its offset from the body's transform,
    // its descendants refreshed.
    void PlaceParts(const m3dMATR& body) const;
    const std::vector<physGFX_PART>& GetParts() const { return m_parts; }

private:
    objINSTANCE* m_instance;
    physGFX_NODE* m_node;
    physBREAKABLE_BODY* m_breakable;
    std::vector<physGFX_PART> m_parts;
};

class physGFX_SYSTEM {
public:
    physGFX_SYSTEM() = default;
    physGFX_SYSTEM(const physGFX_SYSTEM&) = delete;
    physGFX_SYSTEM& operator=(const physGFX_SYSTEM&) = delete;
    // Parked nodes are left to their last bodies.
    ~physGFX_SYSTEM();

    // A compound over the children (physGFX_SHAPE::CreateCompound) parking
    // here; its asset is the first child's.
    std::shared_ptr<physGFX_SHAPE> CreateCompoundShape(const std::vector<std::shared_ptr<physGFX_SHAPE>>& children);
    // The graphics of a breakable body over the shape's node, for the
    // instance; the body gets physBODY_LEAF_PIECE when it holds one leaf.
    // Null without a shape or a body.
    std::unique_ptr<physGFX_BODY> CreateBody(const std::shared_ptr<physGFX_SHAPE>& shape, objINSTANCE* instance,
                                             physBREAKABLE_BODY* breakable);
    // The body goes: the operations of stage 0 queued for its body are
    // cancelled, then its parts are hidden.
    void DestroyBody(physGFX_BODY& body);

    int32_t CountParked() const { return int32_t(m_parked.size()); }
    bool IsParked(const physGFX_NODE* node) const;

private:
    friend class physGFX_NODE;
    friend class physGFX_SHAPE;
    void Park(physGFX_NODE* node);
    void Unpark(physGFX_NODE* node);

    std::vector<physGFX_NODE*> m_parked;
};
