// The kit-based system's breakables: the destruction world, and breakable
// objects made from the physics assets of their templates.
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_breakable_graphics.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destr_library.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// Object flags of nodes that belong to a breakable.
constexpr uint32_t kNodeOfPiece = 0x10000000;
// Set on a body's main node and the nodes below it as the body is bound, then on the rest of the
// instance's nodes once the bodies are in the world.
constexpr uint32_t kNodeOfBody = 0x800000;
// The rigid-body link state bit of a breakable's bodies beside
// physLINK_REPORTS.
constexpr uint8_t kLinkOfBreakable = 0x01;
constexpr int32_t kBreakableLayer = 1;

// The array's size counts the closing zero, so code that cuts the prefix off uses sizeof minus 1:
// three characters here, turning "rb_lid" into "lid".
const char kBodyPrefix[] = "rb_";
const char kRagdollPrefix[] = "ragdoll_";

// rfind with position 0 can match only at the start, so a prefix found later in the text does not
// count. Case matters.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Piece flags from the node's property blocks.
uint8_t PieceFlagsOf(const m3dOBJECT* node)
{
    static const struct {
        const char* block;
        uint8_t flag;
    } kBlocks[] = {
        {"physics_filter_explosion", physPIECE_FILTER_EXPLOSION},
        {"physics_filter_never_skip", physPIECE_FILTER_NEVER_SKIP},
        {"physics_quality_debris", physPIECE_QUALITY_DEBRIS},
        {"physics_disable_break", physPIECE_DISABLE_BREAK},
    };
    uint8_t flags = 0;
    // The blocks are independent of each other: a node naming two of them gets both bits, and one
    // naming none keeps 0.
    for (const auto& b : kBlocks)
        if (dsTestNameAgainstString(node->properties, b.block, false))
            flags |= b.flag;
    return flags;
}

// The node of a named piece: its main node (the name without "rb_") must
// exist; the "rb_" node, when present, is its second part. False without
// the main node. Both get the piece mark; a leaf's are hidden until a body
// binds them.
bool FindPieceNodes(objINSTANCE* instance, const std::string& name, m3dOBJECT*& main, m3dOBJECT*& prefixed)
{
    // For "rb_lid" the second part is the node "rb_lid" and the main node is "lid". For plain
    // "lid" the second part stays null and only "lid" is looked up. A missing "rb_" node is no
    // failure.
    std::string shortName = name;
    prefixed = nullptr;
    if (StartsWith(name, kBodyPrefix)) {
        prefixed = instance->FindObject(name.c_str());
        shortName = name.substr(sizeof kBodyPrefix - 1);
    }
    main = instance->FindObject(shortName.c_str());
    return main != nullptr;
}

// The graphics shape of piece p of a tree: a leaf over its nodes, else a
// compound over its children's (made first, their records found by
// index). Null when a child has none.
std::shared_ptr<physGFX_SHAPE> PieceShapeOf(physGFX_SYSTEM* graphics, const physASSET_BREAKABLE& tree, int32_t p,
                                            const std::vector<std::shared_ptr<physGFX_SHAPE>>& made, m3dOBJECT* main,
                                            m3dOBJECT* prefixed, uint8_t flags)
{
    // The tree alone decides the kind of shape: a piece without children is a leaf even when it is
    // the root, and a piece with children never looks at its own nodes here.
    const std::vector<int32_t> children = physPieceChildren(tree, p);
    if (children.empty()) {
        // -1 stands for no second part. main must not be null; the caller has already left when
        // FindPieceNodes found none.
        std::shared_ptr<physGFX_SHAPE> leaf =
            physGFX_SHAPE::CreateLeaf(graphics, main->nodeIndex, prefixed ? prefixed->nodeIndex : -1);
        // Only a leaf's graphics node takes the flags here; for a compound they are kept in the
        // asset record alone.
        leaf->GetNode()->flags = flags;
        return leaf;
    }
    // Reads made by piece index, so each child's entry must be filled before its parent is
    // handled. The post-order walk in CreateBreakableFrom sees to that.
    std::vector<std::shared_ptr<physGFX_SHAPE>> shapes;
    for (int32_t child : children)
        shapes.push_back(made[size_t(child)]);
    return graphics->CreateCompoundShape(shapes);
}

int32_t ConstraintKindOf(uint8_t kind)
{
    // Kinds not named here become generic constraints rather than an error, so an asset with
    // another joint kind still loads.
    switch (kind) {
    case physASSET_BALL_AND_SOCKET:
    // The joint of a ragdoll is a ball and socket here: our constraints
    // have no cone and twist limits.
    case physASSET_RAGDOLL_JOINT: return physCONSTRAINT_BALL;
    case physASSET_HINGE: return physCONSTRAINT_HINGE;
    case physASSET_LIMITED_HINGE: return physCONSTRAINT_LIMITED_HINGE;
    case physASSET_FIXED: return physCONSTRAINT_WELD;
    default: return physCONSTRAINT_GENERIC;
    }
}

}   // namespace

std::string physBreakableAssetName(const std::string& templateName, const std::string& hkxFileName)
{
    // The name "filename__hkx_act.hkx" counts as no name at all, just like an empty one; both fall
    // back to the template's name.
    if (!hkxFileName.empty() && hkxFileName != "filename__hkx_act.hkx")
        return hkxFileName;
    std::string name = templateName;
    // "crate.tpl" gives "crate.hkx", and "crate" gives the same. The ending is matched with its
    // case, so "crate.TPL" gives "crate.TPL.hkx", and a name that is nothing but ".tpl" is kept
    // whole.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tpl") == 0)
        name.resize(name.size() - 4);
    return name + ".hkx";
}

int physSYSTEM_HK::CreateDestructionWorld()
{
    // Needs the physics world first: 1 without it, else 0. A repeated call keeps the destruction
    // world that exists, so pointers to it stay good.
    if (!m_world)
        return 1;
    if (!m_destructionWorld)
        m_destructionWorld = std::make_unique<physDESTRUCTION_WORLD>();
    return 0;
}

void physSYSTEM_HK::DestroyDestructionWorld() { m_destructionWorld.reset(); }

// The set lives inside the physics world, so the pointer must not be kept beyond that world.
physCONSTRAINT_SET* physSYSTEM_HK::GetConstraintSet() const { return m_world ? &m_world->GetConstraints() : nullptr; }

void physSYSTEM_HK::ForgetBreakable(physDESTRUCTIBLE* breakable)
{
    // m_breakables is sorted by address, which is what makes the binary search valid. Only the
    // address is compared, the object is not read, and a breakable that is not in the list changes
    // nothing.
    auto at = std::lower_bound(m_breakables.begin(), m_breakables.end(), breakable);
    if (at != m_breakables.end() && *at == breakable)
        m_breakables.erase(at);
}

physDESTRUCTIBLE* physSYSTEM_HK::CreateBreakable(objINSTANCE* instance, uint32_t descFlags)
{
    physBREAKABLE_DESC desc;
    desc.set.flags = descFlags;
    return CreateBreakableFrom(instance, desc);
}

physDESTRUCTIBLE* physSYSTEM_HK::CreateBreakableFrom(objINSTANCE* instance, const physBREAKABLE_DESC& desc)
{
    // These checks come before anything is made, so a refusal here leaves the instance and the
    // library as they were.
    if (!m_destructionWorld || !instance || !m_destrLibrary)
        return nullptr;
    const std::string name = physBreakableAssetName(instance->GetTemplateName().CStr(), desc.hkxFileName);
    // The library is asked by name first, so instances with the same asset name share one asset,
    // its records and its bound state.
    physDESTR_ASSET* asset = m_destrLibrary->Find(name);
    if (!asset) {
        objTEMPLATE* tpl = instance->GetTemplateRef();
        // A template without blobs has its asset loaded by name; one with blobs has it read from
        // its "hkxData" blob.
        if (!tpl || !tpl->blobList || tpl->blobList->GetCount() == 0) {
            ReportProgress();
            asset = m_destrLibrary->LoadByName(name, std::string());
        } else {
            int32_t size = 0;
            const void* bytes = tpl->blobList->Find("hkxData", size);
            asset = m_destrLibrary->LoadFromMemory(name, size, bytes);
        }
    }
    if (!asset)
        return nullptr;
    ReportProgress();
    // Owned here until release() near the end, so each early return below also destroys the
    // half-built breakable.
    auto breakable = std::make_unique<physDESTRUCTIBLE>(instance, desc, this, asset);
    breakable->StoreStartTransform();
    breakable->ResetToStart(!desc.set.Has(physRB_NO_CHECK_ANIMATE), desc.set.Has(physRB_KEEP_ON_RESET));
    // Taken after the reset above; the bodies below are placed relative to this matrix.
    m3dMATR world;
    instance->GetMatrix(world);

    // Graphics shapes for every piece of every tree, children before their
    // parents; records made by this call are taken back when a piece has
    // no node. A second instance of the asset marks and hides its own
    // nodes.
    const size_t recordsBefore = asset->records.size();
    // True when an earlier call has bound this asset. Its shapes and records are then reused, and
    // the walk below only prepares the nodes of this instance.
    const bool rebind = (asset->state & physDESTR_ASSET::PIECES_BOUND) != 0;
    for (const physASSET_BREAKABLE& tree : asset->data.breakables) {
        // Piece indices, children first. If piece 0 has children 1 and 2, and 1 has child 3, the
        // order is 3, 1, 2, 0.
        std::vector<int32_t> order;
        std::vector<uint8_t> visited(tree.pieces.size(), 0);
        // Post-order from the root; the tree was checked for cycles when
        // read, the visited marks keep a hand-made one finite.
        std::vector<std::pair<int32_t, size_t>> stack;
        if (!tree.pieces.empty())
            stack.push_back({0, 0});
        while (!stack.empty()) {
            // Both names refer into the stack's top element, and a push may move the elements. So
            // next is advanced and child copied before the push, and neither name is used after
            // it.
            auto& [at, next] = stack.back();
            const std::vector<int32_t> children = physPieceChildren(tree, at);
            if (next < children.size()) {
                const int32_t child = children[next++];
                // A child that two parents share is walked once and so gets one shape and one
                // record.
                if (!visited[size_t(child)]) {
                    visited[size_t(child)] = 1;
                    stack.push_back({child, 0});
                }
                continue;
            }
            // Reached only when next has passed the last child, so all the piece's children are in
            // the order already.
            order.push_back(at);
            stack.pop_back();
        }
        // Indexed by piece, not by place in the order, because PieceShapeOf looks children up by
        // their piece index.
        std::vector<std::shared_ptr<physGFX_SHAPE>> made(tree.pieces.size());
        for (int32_t p : order) {
            const physASSET_PIECE& piece = tree.pieces[size_t(p)];
            m3dOBJECT* main = nullptr;
            m3dOBJECT* prefixed = nullptr;
            if (!FindPieceNodes(instance, piece.partName, main, prefixed)) {
                // Cuts back the records of earlier trees too, not just this one's. PIECES_BOUND is
                // still unset on a first binding, so a later call starts the binding afresh.
                asset->records.resize(recordsBefore);
                return nullptr;
            }
            main->AllocWorldMatrix();
            main->flags |= kNodeOfPiece;
            if (prefixed)
                prefixed->flags |= kNodeOfPiece;
            if (rebind)
                continue;
            // Read from the main node only; property blocks on the "rb_" node have no effect on
            // the piece.
            const uint8_t flags = PieceFlagsOf(main);
            made[size_t(p)] = PieceShapeOf(GetGraphicsSystem(), tree, p, made, main, prefixed, flags);
            if (!made[size_t(p)]) {
                asset->records.resize(recordsBefore);
                return nullptr;
            }
            made[size_t(p)]->GetNode()->asset = asset;
            // System, body and piece index together tell the asset's pieces apart; the name is the
            // template's, the same for all records made by this call.
            physDESTR_ASSET_RECORD record;
            record.name = instance->GetTemplateName().CStr();
            record.system = tree.system;
            record.body = tree.body;
            record.piece = p;
            record.shape = made[size_t(p)];
            record.flags = flags;
            asset->AddObject(std::move(record));
        }
    }
    // Goes over all the asset's records, also those of an earlier call, because the shapes are
    // shared while hiding is done per instance.
    for (const physDESTR_ASSET_RECORD& record : asset->records)
        if (record.shape && record.shape->GetKind() == 0)
            record.shape->GetNode()->Hide(instance);
    // Set only after every tree went through, since later calls take this bit as proof that the
    // records are complete.
    asset->state |= physDESTR_ASSET::PIECES_BOUND;

    // Bodies, each system's last to first as they bind to the instance.
    std::vector<std::vector<physRIGID_OBJECT*>> objects(asset->data.systems.size());
    // objects keeps the asset's [system][body] numbering, which the constraints use to name their
    // bodies.
    for (size_t i = 0; i < asset->data.systems.size(); ++i) {
        const physASSET_SYSTEM& system = asset->data.systems[i];
        objects[i].assign(system.bodies.size(), nullptr);
        // The index is unsigned, so it is tested before it is lowered: three bodies are visited as
        // 2, 1, 0, and an empty system is skipped.
        for (size_t j = system.bodies.size(); j-- > 0;) {
            const physASSET_BODY& body = system.bodies[j];
            // Null for a body that does not break. Such a body gets no pieces but has its further
            // nodes linked below.
            const physASSET_BREAKABLE* tree = asset->data.FindBreakable(int32_t(i), int32_t(j));
            std::shared_ptr<btCollisionShape> kitShape = physKitShapeOf(body.shape);
            if (!kitShape)
                return nullptr;
            std::unique_ptr<physSHAPE> shape = physSHAPE::CreatePrimitive(kitShape);
            physBODY_DESC bodyDesc;
            bodyDesc.motionKind = body.motion;
            bodyDesc.mass = body.mass;
            bodyDesc.friction = body.friction;
            bodyDesc.restitution = body.restitution;
            bodyDesc.linearDamping = body.linearDamping;
            bodyDesc.angularDamping = body.angularDamping;
            const m3dMATR local = physMatrixOf(body.transform);
            // With row vectors the left matrix applies first: a body at (0, 1, 0) in an asset
            // whose unrotated instance stands at (10, 0, 0) lands at (10, 1, 0). With the flag set
            // it stays at (0, 1, 0).
            if (desc.set.Has(physRB_NO_TRANSLATE))
                bodyDesc.transform = local;
            else
                m3dMATR::Mul(local, world, bodyDesc.transform);
            physRIGID_OBJECT* object = CreateRigidBody(&bodyDesc, shape.get(), instance);
            if (!object)
                return nullptr;
            physBODY_LINK& link = object->GetLink();
            link.kind = 0;
            link.back = object;
            physSetBits(link.state, kLinkOfBreakable | physLINK_REPORTS);
            object->SetCollisionLayer(kBreakableLayer);

            const std::string bodyName = body.name;
            // Node slot 0 takes the name without "rb_", as for pieces, but here the node may be
            // missing: the body is made all the same.
            const bool prefixed = StartsWith(bodyName, kBodyPrefix);
            const std::string shortName = prefixed ? bodyName.substr(sizeof kBodyPrefix - 1) : bodyName;
            m3dOBJECT* main = instance->FindObject(shortName.c_str());
            link.SetNode(0, main);
            if (!tree) {
                // A body "ragdoll_arm" has the node "ragdoll_arm" in slot 0 and "arm" in slot 1. A
                // name cannot start with both prefixes, so at least one of slots 1 and 2 is null.
                m3dOBJECT* ragdoll = StartsWith(bodyName, kRagdollPrefix)
                                         ? instance->FindObject(bodyName.substr(sizeof kRagdollPrefix - 1).c_str())
                                         : nullptr;
                m3dOBJECT* full = prefixed ? instance->FindObject(bodyName.c_str()) : nullptr;
                link.SetNode(1, ragdoll);
                link.SetNode(2, full);
                for (m3dOBJECT* node : {main, ragdoll, full})
                    if (node)
                        node->flags |= kNodeOfPiece;
            }
            if (main)
                m3dOBJECT::SetFlagsTree(main, kNodeOfBody);
            std::unique_ptr<physBREAKABLE_BODY> piece =
                tree ? std::make_unique<physBREAKABLE_BODY>(tree, object) : nullptr;
            // Taken before the move below empties piece; AddBody receives the ownership, and held
            // is only used to attach the shape.
            physBREAKABLE_BODY* held = piece.get();
            breakable->AddBody(object, int32_t(i), int32_t(j), std::move(piece));
            if (held)
                breakable->AttachPiece(held,
                                       breakable->PieceShape(*tree, int32_t(i), int32_t(j), held->GetLeaves(), 0));
            objects[i][j] = object;
        }
    }

    // The asset's constraints, pivots and axes from body A's frame.
    for (size_t i = 0; i < asset->data.systems.size(); ++i) {
        // Runs after all bodies exist, because a constraint may name any two bodies of its system.
        // A negative bodyB leaves the second place of the pair empty.
        for (const physASSET_CONSTRAINT& c : asset->data.systems[i].constraints) {
            physRIGID_OBJECT* a = objects[i][size_t(c.bodyA)];
            physRIGID_OBJECT* b = c.bodyB >= 0 ? objects[i][size_t(c.bodyB)] : nullptr;
            // The body's placed frame takes the asset's local values to world space. The pivot is
            // a point and uses the whole frame; the axis is a direction, so only the rotation
            // applies.
            const btTransform frame = a->GetKitBody()->getWorldTransform();
            physCONSTRAINT_DESC cd;
            cd.kind = ConstraintKindOf(c.kind);
            // A threshold of 0 or less means the constraint is not marked breakable.
            cd.flags = c.breakThreshold > 0.0f ? physCONSTRAINT_BREAKABLE : 0u;
            cd.pivot = physFromKit(frame * btVector3(c.pivotA[0], c.pivotA[1], c.pivotA[2]));
            cd.axis = physFromKit(frame.getBasis() * btVector3(c.axisA[0], c.axisA[1], c.axisA[2]));
            physBODY_PAIR pair;
            pair.first = a;
            pair.second = b;
            physCONSTRAINT* constraint = CreatePairConstraint(cd, pair, nullptr);
            if (!constraint)
                return nullptr;
            breakable->AddConstraint(constraint, &c);
        }
    }

    // The bodies enter the world asleep.
    for (int32_t k = 0; k < breakable->Count(); ++k) {
        auto* object = static_cast<physRIGID_OBJECT*>(breakable->At(k));
        AddToWorld(object);
        // Bullet does not move a sleeping body until something wakes it, so a freshly placed
        // breakable stays as built instead of settling at once.
        object->GetKitBody()->setActivationState(ISLAND_SLEEPING);
    }
    for (int32_t n = 0; n < instance->GetObjectCount(); ++n)
        if (m3dOBJECT* node = instance->GetObject(n))
            node->flags |= kNodeOfBody;

    // No failure return follows, so ownership can leave the unique_ptr here. m_breakables holds
    // plain pointers and deletes nothing.
    physDESTRUCTIBLE* made = breakable.release();
    physAttachBodySet(instance, made);
    // Inserting at the lower bound keeps the address order that ForgetBreakable searches by.
    m_breakables.insert(std::lower_bound(m_breakables.begin(), m_breakables.end(), made), made);
    made->Update(0.0f);
    // The box is read after the zero-time update, so the centre reflects the state which that
    // update leaves.
    m3dV centre{0.0f, 0.0f, 0.0f};
    instance->GetOBox().GetCenter(centre);
    made->SetCentre(centre);
    return made;
}
