/*
 * Ties the parts of an object instance to the breakable bodies that physics moves. Shapes own a
 * tree of nodes naming parts by index; CreateBody makes a body over such a node and counts itself
 * as its user. BindParts records where each part stands relative to the body, and PlaceParts
 * replays that offset against a later body matrix, while SetTransform only queues a command that
 * marks the owner and the body. DestroyBody hides the parts through the node, so it has to run
 * while the graphics body still exists. A node's lifetime hangs on two facts, released and users,
 * and whichever of shape or last body goes second frees it.
 */
#include "engine/physkit/phys_breakable_graphics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_op_registry.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

std::atomic<int32_t> gLiveNodes{0};

// Kind flag of the nodes of breakable pieces: a placed part's refresh
// leaves their subtrees to their own bodies.
constexpr uint32_t kPieceNodeFlag = 0x10000000;

m3dOBJECT* PartOf(objINSTANCE* instance, int32_t index)
{
    return instance && index >= 0 ? instance->GetObject(index) : nullptr;
}

// Marks the breakable and the body of a piece moved by physics, while the
// breakable body exists.
class physCMD_GFX_MOVED : public physCMD {
public:
    // The command holds its target weakly because it runs later than it is queued: a breakable
    // destroyed in between makes Apply do nothing and Matches answer false.
    explicit physCMD_GFX_MOVED(physBREAKABLE_BODY* breakable) : m_target(breakable) {}
    void Apply() override
    {
        physBREAKABLE_BODY* breakable = m_target.Get();
        if (!breakable)
            return;
        if (physDESTRUCTIBLE* owner = breakable->GetOwner())
            owner->SetGraphicsFlags(physDESTR_MOVED | physDESTR_PIECES_CHANGED);
        if (physRIGID_OBJECT* object = breakable->GetObject())
            physMarkBodyAwake(*object, true);   // moved by physics
    }
    // It stands for the body of its breakable.
    bool Matches(intptr_t value) const override
    {
        // The value is the address of the physBODY base as an integer. DestroyBody makes the same
        // cast before calling RemoveWhere; both sides must keep it, since a cast to a base class
        // can change the address.
        const physBREAKABLE_BODY* breakable = m_target.Get();
        return breakable && reinterpret_cast<intptr_t>(static_cast<physBODY*>(breakable->GetObject())) == value;
    }

private:
    dsWEAK_REF<physBREAKABLE_BODY> m_target;
};

}   // namespace

void physReadCollisionEvent(const m3dOBJECT& part, physBODY_LINK& link)
{
    objPROP_TEXT text(part.properties);
    if (!text.SelectBlock("physics_event_cdt", false))
        return;
    // Only the low 8 bits survive, so a number of 300 is stored as 44.
    link.eventNumber = uint8_t(text.GetIntOr("number", 0) & 0xFF);
}

// --- nodes ------------------------------------------------------------------

physGFX_NODE::physGFX_NODE(bool compound, physGFX_SHAPE* owner) : m_compound(compound), m_owner(owner)
{
    gLiveNodes.fetch_add(1);
}

physGFX_NODE::~physGFX_NODE() { gLiveNodes.fetch_sub(1); }

int32_t physGFX_NODE::CountLive() { return gLiveNodes.load(); }

void physGFX_NODE::FreeIfUnused(physGFX_NODE* node)
{
    // Both conditions are needed: a node with a live shape may get new bodies, and one with users
    // is still read by them.
    if (!node || !node->released || node->users > 0)
        return;
    // Leaves the list before the delete, or the system would keep a dangling pointer.
    if (node->m_parkedIn)
        node->m_parkedIn->Unpark(node);
    delete node;
}

void physGFX_NODE::Bind(objINSTANCE* instance, physBODY_LINK& link) const
{
    if (m_compound) {
        for (const physGFX_NODE* child : children)
            child->Bind(instance, link);
        return;
    }
    m3dOBJECT* first = PartOf(instance, part);
    if (!first)
        return;
    // The first leaf reached with an existing part wins. Later leaves of a compound find the node
    // set and change neither it nor the event number.
    if (!link.GetNode(0)) {
        link.SetNode(0, first);
        physReadCollisionEvent(*first, link);
    }
    // A held link only skips setting the bit; a bit set earlier stays.
    if (!physTestBits(link.flags, physLINK_HELD))
        first->hideFlags |= physPART_PLACED_BY_BODY;
    first->hideFlags &= ~m3dHIDE_NODE;
    if (m3dOBJECT* second = PartOf(instance, secondPart))
        second->hideFlags &= ~m3dHIDE_NODE;
}

void physGFX_NODE::Hide(objINSTANCE* instance) const
{
    if (m_compound) {
        for (const physGFX_NODE* child : children)
            child->Hide(instance);
        return;
    }
    if (m3dOBJECT* first = PartOf(instance, part))
        first->hideFlags |= m3dHIDE_NODE;
    if (m3dOBJECT* second = PartOf(instance, secondPart))
        second->hideFlags |= m3dHIDE_NODE;
}

int32_t physGFX_NODE::FindPart(int32_t index) const
{
    // Either index answers with the first part: with part 7 and second part 9, asking for 9 gives
    // 7 and asking for 8 gives -1. The test against -1 keeps a missing second part from matching
    // an index of -1.
    if (!m_compound)
        return index == part || (secondPart != -1 && index == secondPart) ? part : -1;
    for (const physGFX_NODE* child : children)
        if (const int32_t found = child->FindPart(index); found != -1)
            return found;
    return -1;
}

void physGFX_NODE::CollectParts(objINSTANCE* instance, std::vector<m3dOBJECT*>& out) const
{
    if (m_compound) {
        for (const physGFX_NODE* child : children)
            child->CollectParts(instance, out);
        return;
    }
    if (m3dOBJECT* first = PartOf(instance, part))
        out.push_back(first);
    if (m3dOBJECT* second = PartOf(instance, secondPart))
        out.push_back(second);
}

// --- shapes -----------------------------------------------------------------

physGFX_SHAPE::physGFX_SHAPE(physGFX_SYSTEM* system, bool compound)
    : m_system(system), m_node(new physGFX_NODE(compound, this))
{
}

physGFX_SHAPE::~physGFX_SHAPE()
{
    // The node is marked before the users check because a node left alive here is later freed by
    // FreeIfUnused, which looks at released. Clearing the owner makes GetGraphicsShape answer null
    // for the bodies that remain.
    physGFX_NODE* node = m_node;
    node->released = true;
    node->m_owner = nullptr;
    if (node->users == 0)
        delete node;
    else if (m_system)
        m_system->Park(node);
}

std::shared_ptr<physGFX_SHAPE> physGFX_SHAPE::CreateLeaf(physGFX_SYSTEM* system, int32_t part, int32_t secondPart)
{
    std::shared_ptr<physGFX_SHAPE> shape(new physGFX_SHAPE(system, false));
    shape->m_node->part = part;
    shape->m_node->secondPart = secondPart;
    return shape;
}

std::shared_ptr<physGFX_SHAPE>
physGFX_SHAPE::CreateCompound(physGFX_SYSTEM* system, const std::vector<std::shared_ptr<physGFX_SHAPE>>& children)
{
    // Also guards the read of children[0] below, which supplies the asset.
    if (children.empty() || std::find(children.begin(), children.end(), nullptr) != children.end())
        return nullptr;
    std::shared_ptr<physGFX_SHAPE> shape(new physGFX_SHAPE(system, true));
    physGFX_NODE* node = shape->m_node;
    for (const std::shared_ptr<physGFX_SHAPE>& child : children)
        node->children.push_back(child->GetNode());
    // The node's children are raw pointers, so these shared references are what keep the child
    // shapes, and through them the child nodes, alive as long as this node.
    node->m_childShapes = children;
    node->asset = children[0]->GetNode()->asset;
    return shape;
}

// --- bodies -----------------------------------------------------------------

physGFX_BODY::physGFX_BODY(objINSTANCE* instance, physGFX_NODE* node, physBREAKABLE_BODY* breakable)
    : m_instance(instance), m_node(node), m_breakable(breakable)
{
    ++m_node->users;
}

physGFX_BODY::~physGFX_BODY()
{
    // The count must drop first, as FreeIfUnused keeps a node that still has users. The node may
    // be gone after that call.
    --m_node->users;
    physGFX_NODE::FreeIfUnused(m_node);
    Destroy();
}

void physGFX_BODY::SetTransform()
{
    physRIGID_OBJECT* object = m_breakable ? m_breakable->GetObject() : nullptr;
    if (!object || !object->GetKitBody() || !object->GetKitBody()->isActive())
        return;
    physCMD::SubmitToList(new physCMD_GFX_MOVED(m_breakable), 0);
}

void physGFX_BODY::BindParts(const m3dMATR& body)
{
    std::vector<m3dOBJECT*> parts;
    // Parts are gathered afresh and the old list is cleared, so binding again replaces the offsets
    // instead of adding to them.
    m_node->CollectParts(m_instance, parts);
    m_parts.clear();
    for (m3dOBJECT* part : parts) {
        // A part no body placed yet stands where the instance puts it.
        if (!(part->hideFlags & physPART_PLACED_BY_BODY) || !part->worldMatrix)
            part->UpdateTree(nullptr, m_instance);
        physGFX_PART bound;
        bound.part = part;
        // The offset is the part's world matrix with the body's taken out. Without rotation, a
        // body at x 10 and a part at x 12 give an offset of 2; when the body is at 15, PlaceParts
        // puts the part at 17.
        m3dMATR::MulInverse(part->GetWorld(), body, bound.offset);
        m_parts.push_back(bound);
    }
    // Comes after the loop because Bind sets physPART_PLACED_BY_BODY on the parts, and the loop
    // reads that bit to decide whether a part must first be updated from the instance.
    if (m_breakable && m_breakable->GetObject())
        m_node->Bind(m_instance, m_breakable->GetObject()->GetLink());
}

void physGFX_BODY::PlaceParts(const m3dMATR& body) const
{
    for (const physGFX_PART& bound : m_parts) {
        m3dMATR::Mul(bound.offset, body, bound.part->AllocWorldMatrix());
        // The sibling list may be circular, so the walk ends on reaching the first child again as
        // well as on null. Flagged children are skipped, since refreshing them from this part
        // would override the placing by their own bodies.
        for (m3dOBJECT* child = bound.part->firstChild; child;) {
            if (!(child->flags & kPieceNodeFlag))
                child->UpdateSubtree(m_instance);
            child = child->nextSibling;
            if (child == bound.part->firstChild)
                break;
        }
    }
}

// --- the system -------------------------------------------------------------

physGFX_SYSTEM::~physGFX_SYSTEM()
{
    // The nodes outlive the system here; with the pointer cleared, their last body frees them
    // without calling Unpark on a destroyed system.
    for (physGFX_NODE* node : m_parked)
        node->m_parkedIn = nullptr;
}

std::shared_ptr<physGFX_SHAPE>
physGFX_SYSTEM::CreateCompoundShape(const std::vector<std::shared_ptr<physGFX_SHAPE>>& children)
{
    return physGFX_SHAPE::CreateCompound(this, children);
}

std::unique_ptr<physGFX_BODY> physGFX_SYSTEM::CreateBody(const std::shared_ptr<physGFX_SHAPE>& shape,
                                                         objINSTANCE* instance, physBREAKABLE_BODY* breakable)
{
    if (!shape || !breakable)
        return nullptr;
    auto body = std::make_unique<physGFX_BODY>(instance, shape->GetNode(), breakable);
    // Kind 0 is a leaf shape. The bit is only set here, never cleared, when the shape is a
    // compound.
    if (shape->GetKind() == 0 && breakable->GetObject())
        breakable->GetObject()->SetFlagBits(physBODY_LEAF_PIECE);
    return body;
}

void physGFX_SYSTEM::DestroyBody(physGFX_BODY& body)
{
    physBREAKABLE_BODY* breakable = body.GetBreakable();
    physSYSTEM* system = physGetSystem();
    // Queued commands are dropped before the parts are hidden, matched by the body's address.
    if (system && breakable && breakable->GetObject())
        system->GetOperations().RemoveWhere(reinterpret_cast<intptr_t>(static_cast<physBODY*>(breakable->GetObject())));
    if (breakable && breakable->GetOwner())
        breakable->GetOwner()->SetGraphicsFlags(physDESTR_PIECES_CHANGED);
    body.GetNode()->Hide(body.GetInstance());
}

bool physGFX_SYSTEM::IsParked(const physGFX_NODE* node) const
{
    return std::binary_search(m_parked.begin(), m_parked.end(), node);
}

void physGFX_SYSTEM::Park(physGFX_NODE* node)
{
    // Keeps the list sorted by address, which IsParked's binary search relies on. Parking 0x200
    // into 0x100, 0x300 finds 0x300 and inserts before it; a node already there is not added
    // twice.
    auto at = std::lower_bound(m_parked.begin(), m_parked.end(), node);
    if (at != m_parked.end() && *at == node)
        return;
    m_parked.insert(at, node);
    node->m_parkedIn = this;
}

void physGFX_SYSTEM::Unpark(physGFX_NODE* node)
{
    // Erasing keeps the order of the rest, and a node that is not listed only has its back pointer
    // cleared.
    auto at = std::find(m_parked.begin(), m_parked.end(), node);
    if (at != m_parked.end())
        m_parked.erase(at);
    node->m_parkedIn = nullptr;
    // An empty list holds no memory: the system outlives the worlds.
    if (m_parked.empty())
        std::vector<physGFX_NODE*>().swap(m_parked);
}
